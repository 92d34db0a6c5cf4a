#pragma once

// The program's help: a help key's page of the user guide, shown in the guide's own window. The
// guide and its page index lie in one folder (the program's). Failures end in one warning box
// with the message of their code. GUI thread only.

#include "main_program/core/help_page.h"
#include "main_program/help/help_viewer.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <string>

namespace ondara {

class HelpService final : public QObject, public HelpPageService {
    Q_OBJECT

public:
    explicit HelpService(std::string folder);
    ~HelpService() override;

    // HelpPageService.
    bool ShowHelpPage(const std::string& key) override;
    // The same with the result code (0 shown).
    int Show(const std::string& key);

    HelpViewer* Viewer() const { return m_viewer.data(); }
    bool HelpOpened() const { return m_helpOpened; }
    const std::string& Folder() const { return m_folder; }

    // At program end: closes the guide's window (traced when the guide had been opened).
    void CloseDocument();

private:
    std::string m_folder;
    QPointer<HelpViewer> m_viewer;
    bool m_helpOpened = false;
};

// The folder of the running program, where the guide is installed.
std::string ProgramFolder();

} // namespace ondara

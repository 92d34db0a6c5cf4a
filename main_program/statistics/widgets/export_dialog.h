#pragma once

// The export parameters dialog of either part: whether the part's statistics are exported, to
// which file, for which connections, which statistics, and up to which size. OK checks and stores
// into the part's record; the opener decides what follows (the export status and buttons).

#include "main_program/core/context_image.h"

#include <QDialog>

#include <array>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ondara {

class CMyEdit;
class CSxGroupBox;
class HelpPageService;

class CExportSenderStats final : public QDialog {
    Q_OBJECT

public:
    // The save-file chooser behind Browse: the chosen path, or nothing.
    using FileChooser =
        std::function<std::optional<std::string>(QWidget* parent, const std::string& initialPath)>;

    // `params` is the record to edit; its `part` (0 sender, 1 receiver) is set by the opener.
    // usedUnit: the installation's units (core/units.h); `scenarioRunning`: a refused OK shows no
    // box then; `help` shows the guide; `chooseFile` is asked by Browse (the program's pages give
    // ChooseExportFile).
    CExportSenderStats(ExportParameters& params, QWidget* parent, ContextImage& image, std::uint32_t usedUnit,
                       std::function<bool()> scenarioRunning, HelpPageService& help, FileChooser chooseFile);

    QCheckBox* EnableBox() const { return m_enable; }
    QLineEdit* FileNameEdit() const;
    CMyEdit* SizeEdit() const { return m_size; }
    QCheckBox* ConnectionBox(int i) const { return m_connections[static_cast<std::size_t>(i)]; }
    QCheckBox* StatisticBox(int i) const { return m_statistics[static_cast<std::size_t>(i)]; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* AllButton() const { return m_all; }
    QPushButton* NoneButton() const { return m_none; }
    QPushButton* BrowseButton() const { return m_browse; }
    QPushButton* HelpButton() const { return m_help; }
    QLabel* SizeLabel() const { return m_sizeLabel; }

    void accept() override;

private:
    void UpdateOkButton();
    void EnableExportControls(bool on);
    void OnConnectionBox();
    void OnStatisticBox();
    void OnBrowse();
    void OnFileNameKillFocus();

    bool eventFilter(QObject* watched, QEvent* event) override;

    ExportParameters& m_params;
    ContextImage& m_image;
    const std::uint32_t m_usedUnit;
    std::function<bool()> m_scenarioRunning;
    HelpPageService& m_helpPages;
    const FileChooser m_chooseFile;
    QCheckBox* m_enable = nullptr;
    QLineEdit* m_fileName = nullptr;
    CMyEdit* m_size = nullptr;
    QLabel* m_fileLabel = nullptr;
    QLabel* m_sizeLabel = nullptr;
    std::array<QCheckBox*, kCnxCount> m_connections{};
    std::array<QCheckBox*, kStatisticCount> m_statistics{};
    std::array<CSxGroupBox*, 6> m_groups{};
    QPushButton* m_all = nullptr;
    QPushButton* m_none = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_help = nullptr;
};

// The save-file dialog of the export file, opened in the user's files folder.
std::optional<std::string> ChooseExportFile(QWidget* parent, const std::string& initialPath);

} // namespace ondara

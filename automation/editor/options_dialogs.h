/*
 * Declares dialogs that are filled through their constructors and read back through accessors once
 * they close. The results dialog works on its own ResultsOptionsState and hands out a separate
 * copy of the settings after OK, so a cancelled dialog leaves the caller's settings alone. The
 * widget accessors return pointers the dialog still owns.
 */
#pragma once

// The tool's small modal dialogs: the results options of a scenario, the time reference
// (Edition Options) and the About box.

#include "automation/editor/file_chooser.h"
#include "automation/editor/results_options_state.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QLabel;

namespace ondara {

class CMyEdit;

class ResultsOptionsDialog final : public QDialog {
    Q_OBJECT

public:
    ResultsOptionsDialog(const AutoSaveSettings& settings, FileChooser& files, std::string startFolder,
                         QWidget* parent = nullptr);

    // The settings OK accepted (valid once the dialog returned Accepted).
    const AutoSaveSettings& Accepted() const { return m_accepted; }
    // The working state, which follows each edit, unlike Accepted(), which changes only on a
    // successful OK.
    const ResultsOptionsState& State() const { return m_state; }

    QCheckBox* AutoSave() { return m_autoSave; }
    CMyEdit* Period() { return m_period; }
    QRadioButton* OneFile() { return m_oneFile; }
    QRadioButton* TwoFiles() { return m_twoFiles; }
    QLineEdit* ResultsFile() { return m_resultsFile; }
    QLineEdit* SenderFile() { return m_senderFile; }
    QLineEdit* ReceiverFile() { return m_receiverFile; }
    QPushButton* OkButton() { return m_ok; }

    // Overridden so that OK can be refused: the base version runs only when the state reports no
    // problem.
    void accept() override;

private:
    void Show();
    void Browse(QLineEdit* edit, const char* title);

    ResultsOptionsState m_state;
    // Not owned; it has to stay alive as long as the dialog can open a Browse request.
    FileChooser& m_files;
    std::string m_startFolder;
    AutoSaveSettings m_accepted;
    // True while the code itself fills widgets, so that the period's change handler ignores that
    // text.
    bool m_showing = false;
    QCheckBox* m_autoSave;
    CMyEdit* m_period;
    QLabel* m_periodLabel;
    QRadioButton* m_oneFile;
    QRadioButton* m_twoFiles;
    QLabel* m_resultsLabel;
    QLineEdit* m_resultsFile;
    QPushButton* m_resultsBrowse;
    QLabel* m_senderLabel;
    QLineEdit* m_senderFile;
    QPushButton* m_senderBrowse;
    QLabel* m_receiverLabel;
    QLineEdit* m_receiverFile;
    QPushButton* m_receiverBrowse;
    QPushButton* m_ok;
};

class EditionOptionsDialog final : public QDialog {
    Q_OBJECT

public:
    EditionOptionsDialog(bool useLocalTime, QWidget* parent = nullptr);

    // Meaningful as an answer only after the dialog returned Accepted.
    bool LocalTimeChosen() const;
    QRadioButton* Utc() { return m_utc; }
    QRadioButton* Local() { return m_local; }

private:
    QRadioButton* m_utc;
    QRadioButton* m_local;
};

class AboutDialog final : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

} // namespace ondara

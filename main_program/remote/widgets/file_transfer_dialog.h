#pragma once

// "Ondara V2 Vareveze - File downloading Parameters": fetches one file at a time from another
// running instance. The rules live in FileTransferDialogState; this class shows them.

#include "main_program/remote/file_transfer_dialog_state.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace ondara {

class CACEdit;
class CMyEdit;
class CSxGroupBox;
class CxSkinButton;
class HelpPageService;
struct ContextState;

class FileTransferDialog final : public QDialog {
    Q_OBJECT

public:
    // The host field follows options.autoCompleteActive (none: auto-complete off).
    // `guiReady`: ContextState::guiReady, for the skin buttons; `help` shows the guide.
    FileTransferDialog(const std::atomic<bool>& guiReady, HelpPageService& help, QWidget* parent = nullptr,
                       FileTransferDialogOptions options = {});
    ~FileTransferDialog() override;

    // OnInitDialog: fields, history, then serving stopped. False when serving cannot be stopped
    // (its box was shown): the dialog is then closed as Cancel closes it.
    bool Open();

    // The destination chosen with Browse; nullopt when cancelled. Tests replace the file dialog.
    using FileChooser =
        std::function<std::optional<std::string>(QWidget* parent, const std::string& initial)>;
    void SetFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }

    FileTransferDialogState& State() { return *m_state; }
    QLineEdit* PortField() const;
    QLineEdit* RemoteFileField() const;
    QLineEdit* HostField() const;
    QLineEdit* LocalFileField() const;
    QPushButton* StartButton() const { return m_start; }
    CxSkinButton* StopButton() const { return m_stop; }
    QPushButton* BrowseButton() const { return m_browse; }
    QPushButton* OkButton() const;
    QPushButton* CancelButton() const;
    QPushButton* HelpButton() const;
    QProgressBar* Progress() const { return m_progress; }

public Q_SLOTS:
    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class View;

    FileTransferFields Fields() const;
    void ApplyLook();
    void SetStopLook(bool enabled);
    void OnStart();
    void OnStop();
    void OnBrowse();
    void OnDownloadEnded();
    void OnHostCheck(bool forced);

    const std::atomic<bool>& m_autoComplete;
    const std::atomic<bool>& m_guiReady;
    HelpPageService& m_helpPages;
    std::unique_ptr<FileTransferDialogState> m_state;
    std::unique_ptr<View> m_view;
    FileChooser m_chooser;
    CSxGroupBox* m_portGroup = nullptr;
    CSxGroupBox* m_remoteGroup = nullptr;
    CMyEdit* m_port = nullptr;
    QLineEdit* m_remoteFile = nullptr;
    CACEdit* m_host = nullptr;
    QLineEdit* m_localFile = nullptr;
    QPushButton* m_browse = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_start = nullptr;
    CxSkinButton* m_stop = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    bool m_loading = false;
};

// Menu command "File &Downloading": the dialog on the program's context and file server, modal,
// until it closes.
void ShowFileDownloadDialog(ContextState& state, FileReceivingThread& server, HelpPageService& help,
                            QWidget* parent);

} // namespace ondara

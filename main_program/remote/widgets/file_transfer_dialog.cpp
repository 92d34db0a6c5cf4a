/*
 * Shows the dialog that sets the file transfer port and downloads one file from a remote PC. The
 * decisions lie in m_state: the handlers pass it the field texts, and ApplyLook puts the look it
 * returns on the widgets. Open fills the fields and must succeed before exec. OnStart hands m_view
 * to the download, whose reports come back queued to the GUI thread. Port, OK and Cancel are
 * locked from a successful start until OnDownloadEnded.
 */
#include "main_program/remote/widgets/file_transfer_dialog.h"

#include "common/gui_thread_call.h"
#include "common/trace.h"
#include "common/widgets/color_ref.h"
#include "common/widgets/dialog_units.h"
#include "common/widgets/file_dialog_size.h"
#include "common/widgets/my_edit.h"
#include "main_program/controls/ac_edit.h"
#include "main_program/controls/group_box.h"
#include "main_program/controls/skin_button.h"
#include "main_program/core/context_state.h"
#include "main_program/core/help_page.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <filesystem>

namespace ondara {

namespace {

constexpr const char* kCaption = "Ondara V2 Vareveze - File downloading Parameters";
constexpr const char* kExplanation =
    "This function allows file downloading from a remote Ondara V2 PC to the local Ondara V2 by using a "
    "specific TCP port number. The remote and the local PCs must have the same port number.";
constexpr ColorRef kGroupColour = 0x800000;
constexpr int kCentredCaption = 768;

// Q and S convert between the widgets' QString and the UTF-8 std::string the state works with.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string S(const QString& text) {
    return text.toStdString();
}

// The program's default files folder, where the destination dialog opens.
std::string DefaultFilesFolder() {
    const QString publicFolder = QStandardPaths::writableLocation(QStandardPaths::PublicShareLocation);
    if (publicFolder.isEmpty()) {
        // Without a public folder there is no default, and ChooseDestination then uses the name as
        // it is.
        return {};
    }
    return (std::filesystem::path(S(publicFolder)) / "Corvane" / "Ondara V2" / "Ondara V2 Files").string();
}

std::optional<std::string> ChooseDestination(QWidget* parent, const std::string& initial) {
    std::string start = initial;
    // Only a name without a folder is placed in the default folder: "log.txt" is moved there,
    // "/tmp/log.txt" is kept. An empty name gives the folder itself with a trailing separator, so
    // the dialog opens inside it.
    if (start.empty() || std::filesystem::path(start).parent_path().empty()) {
        const std::string folder = DefaultFilesFolder();
        if (!folder.empty()) {
            start = (std::filesystem::path(folder) / start).string();
        }
    }
    QFileDialog dialog(parent, QStringLiteral("Ondara V2 Vareveze - File transfer destination name"),
                       Q(start), QStringLiteral("All files (*.*)"));
    // Save mode with AnyFile lets the user name a file that does not exist yet.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    SizeFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return S(dialog.selectedFiles().constFirst());
}

// A dialog handed no switch shows no completion.
const std::atomic<bool> kAutoCompleteOff{false};

} // namespace

// The dialog as the download thread sees it: every call is queued to the GUI thread. The dialog
// ends the download before it goes, so no call arrives after it.
class FileTransferDialog::View final : public FileDownloadView {
public:
    explicit View(FileTransferDialog& dialog) : m_dialog(dialog) {}

    void ShowWaitCursor(bool show) override {
        Post([this, show] {
            // Override cursors form a stack in Qt, so each push needs exactly one restore. The
            // flag makes repeated reports harmless: two ShowWaitCursor(true) in a row push one
            // cursor. It is read and written in the queued calls, on the GUI thread, and so needs
            // no lock.
            if (show != m_waitCursor) {
                m_waitCursor = show;
                if (show) {
                    QApplication::setOverrideCursor(Qt::WaitCursor);
                } else {
                    QApplication::restoreOverrideCursor();
                }
            }
        });
    }
    void EnableStop(bool enable) override {
        // Sets the button directly, without working out the whole look again.
        Post([this, enable] { m_dialog.SetStopLook(enable); });
    }
    void StartProgress() override {
        Post([this] {
            m_dialog.m_progress->setEnabled(true);
            m_dialog.m_progress->setRange(0, 100);
            m_dialog.m_progress->setValue(0);
        });
    }
    void SetProgress(int percent) override {
        Post([this, percent] { m_dialog.m_progress->setValue(percent); });
    }
    void OnDownloadEnded() override {
        Post([this] {
            // Puts the cursor back if the download ended without doing so itself.
            if (m_waitCursor) {
                m_waitCursor = false;
                QApplication::restoreOverrideCursor();
            }
            m_dialog.OnDownloadEnded();
        });
    }
    void FileDownloaded() override {
        // Takes the same path as the OK button, so m_state->Accept still sees the fields and can
        // keep the dialog open.
        Post([this] { m_dialog.accept(); });
    }
    // The cursor is put back when the dialog goes.
    ~View() override {
        // An override cursor applies to the whole application and would otherwise outlive the
        // dialog.
        if (m_waitCursor) {
            QApplication::restoreOverrideCursor();
        }
    }

private:
    template <typename F> void Post(F&& f) { PostBehind(&m_dialog, std::forward<F>(f)); }

    FileTransferDialog& m_dialog;
    bool m_waitCursor = false;
};

// Only builds and connects the widgets. The field texts, the completion list and the limits of the
// port field come with Open.
FileTransferDialog::FileTransferDialog(const std::atomic<bool>& guiReady, HelpPageService& help,
                                       QWidget* parent, FileTransferDialogOptions options)
    : QDialog(parent),
      m_autoComplete(options.autoCompleteActive != nullptr ? *options.autoCompleteActive : kAutoCompleteOff),
      m_guiReady(guiReady), m_helpPages(help),
      m_state(std::make_unique<FileTransferDialogState>(std::move(options))),
      m_view(std::make_unique<View>(*this)), m_chooser(ChooseDestination) {
    setWindowTitle(QString::fromUtf8(kCaption));
    const DialogUnits du(this);

    m_portGroup = new CSxGroupBox(QStringLiteral("File downloading Port Number"), this);
    auto* portLabel = new QLabel(QStringLiteral("Local port number (1 to 65,535)"), m_portGroup);
    m_port = new CMyEdit(m_portGroup);
    // Five characters are enough for the highest port, 65535.
    m_port->setMaxLength(5);
    m_port->setFixedWidth(du.X(32));
    portLabel->setBuddy(m_port);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(portLabel);
    portRow->addSpacing(du.X(6));
    portRow->addWidget(m_port);
    portRow->addStretch(1);
    // Peers reach this PC's files through that port: which files they may read.
    auto* served = new QLabel(QString::fromStdString(m_state->ServedFilesText()), m_portGroup);
    served->setObjectName(QStringLiteral("servedFiles"));
    served->setWordWrap(true);
    served->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* port = new QVBoxLayout(m_portGroup);
    port->setContentsMargins(du.Margins(7, 10, 7, 5));
    port->setSpacing(du.Y(4));
    port->addLayout(portRow);
    port->addWidget(served);

    m_remoteGroup = new CSxGroupBox(QStringLiteral("File downloading from a Remote"), this);
    auto* explanation = new QLabel(QString::fromUtf8(kExplanation), m_remoteGroup);
    explanation->setWordWrap(true);
    QPalette navy = explanation->palette();
    navy.setColor(QPalette::WindowText, ColorFromRef(kNavyText));
    explanation->setPalette(navy);
    auto* remoteLabel = new QLabel(QStringLiteral("Remote source filename"), m_remoteGroup);
    m_remoteFile = new QLineEdit(m_remoteGroup);
    auto* hostLabel = new QLabel(QStringLiteral("IP Address or Host Name"), m_remoteGroup);
    m_host = new CACEdit(m_remoteGroup);
    auto* localLabel = new QLabel(QStringLiteral("Local destination filename"), m_remoteGroup);
    m_localFile = new QLineEdit(m_remoteGroup);
    m_browse = new QPushButton(QStringLiteral("Browse"), m_remoteGroup);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a field could then
    // press this one. Start is treated the same way.
    m_browse->setAutoDefault(false);
    // What the records and the request hold; a longer name would name another file.
    m_remoteFile->setMaxLength(static_cast<int>(kDownloadFileNameMaxLength));
    m_localFile->setMaxLength(static_cast<int>(kDownloadFileNameMaxLength));
    m_host->setMaxLength(static_cast<int>(kDownloadHostMaxLength));
    remoteLabel->setBuddy(m_remoteFile);
    hostLabel->setBuddy(m_host);
    localLabel->setBuddy(m_localFile);

    m_progress = new QProgressBar(m_remoteGroup);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(du.Y(10));
    auto* zero = new QLabel(QStringLiteral("0"), m_remoteGroup);
    auto* hundred = new QLabel(QStringLiteral("100"), m_remoteGroup);
    m_start = new QPushButton(QStringLiteral("Start"), m_remoteGroup);
    m_start->setAutoDefault(false);
    m_stop = new CxSkinButton(m_guiReady, QStringLiteral("Stop"), m_remoteGroup);
    m_stop->SetCaptionCentred(true);
    // Side by side, one size and one caption line: the larger of what either asks for.
    QSize actionSize = du.Size(50, 14);
    // Two passes: the first finds the size that fits both captions, the second fixes both buttons
    // to it.
    for (QPushButton* b : {m_start, static_cast<QPushButton*>(m_stop)}) {
        actionSize = actionSize.expandedTo(b->sizeHint());
    }
    for (QPushButton* b : {m_start, static_cast<QPushButton*>(m_stop)}) {
        b->setFixedSize(actionSize);
    }

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(du.X(6));
    grid->setVerticalSpacing(du.Y(4));
    grid->addWidget(remoteLabel, 0, 0);
    grid->addWidget(m_remoteFile, 0, 1, 1, 2);
    grid->addWidget(hostLabel, 1, 0);
    grid->addWidget(m_host, 1, 1, 1, 2);
    grid->addWidget(localLabel, 2, 0);
    grid->addWidget(m_localFile, 2, 1);
    grid->addWidget(m_browse, 2, 2);
    grid->setColumnStretch(1, 1);

    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(zero);
    progressRow->addWidget(m_progress, 1);
    progressRow->addWidget(hundred);

    auto* actionRow = new QHBoxLayout;
    actionRow->addStretch(1);
    actionRow->addWidget(m_start);
    actionRow->addSpacing(du.X(10));
    actionRow->addWidget(m_stop);
    actionRow->addStretch(1);

    auto* remote = new QVBoxLayout(m_remoteGroup);
    remote->setContentsMargins(du.Margins(7, 10, 7, 6));
    remote->setSpacing(du.Y(5));
    remote->addWidget(explanation);
    remote->addLayout(grid);
    remote->addLayout(progressRow);
    remote->addLayout(actionRow);

    m_buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    for (QAbstractButton* b : m_buttons->buttons()) {
        b->setMinimumWidth(du.X(50));
    }

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(du.Margins(7, 7, 7, 7));
    root->setSpacing(du.Y(6));
    root->addWidget(m_portGroup);
    root->addWidget(m_remoteGroup);
    root->addWidget(m_buttons);
    setMinimumWidth(du.X(340));

    // textChanged also fires for texts set by code. That makes a name chosen with Browse update
    // the look, and it is why Open needs m_loading.
    connect(m_port, &QLineEdit::textChanged, this, [this] { ApplyLook(); });
    connect(m_remoteFile, &QLineEdit::textChanged, this, [this] { ApplyLook(); });
    connect(m_localFile, &QLineEdit::textChanged, this, [this] { ApplyLook(); });
    connect(m_host, &CACEdit::userEdited, this, [this] {
        // The state has to know of the edit before ApplyLook asks it for the look, which includes
        // the host's colour.
        m_state->HostEdited();
        ApplyLook();
    });
    // The filter sees Enter and the loss of focus in the host field; both trigger a host check.
    m_host->installEventFilter(this);
    connect(m_start, &QPushButton::clicked, this, &FileTransferDialog::OnStart);
    connect(m_stop, &QPushButton::clicked, this, &FileTransferDialog::OnStop);
    connect(m_browse, &QPushButton::clicked, this, &FileTransferDialog::OnBrowse);
    // OK and Cancel go to the dialog's own accept and reject, where the state can refuse to close.
    connect(m_buttons, &QDialogButtonBox::accepted, this, &FileTransferDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &FileTransferDialog::reject);
    connect(m_buttons, &QDialogButtonBox::helpRequested, this,
            [this] { m_helpPages.ShowHelpPage("HELP-FILEDOWNLOADING"); });
}

// The download holds a plain pointer to m_view. Ending it in the body, before any member is
// destroyed, keeps that pointer valid for as long as it is used.
FileTransferDialog::~FileTransferDialog() {
    // No report of the download thread may reach a dialog that is going.
    m_state->EndDownload();
}

QLineEdit* FileTransferDialog::PortField() const {
    return m_port;
}
QLineEdit* FileTransferDialog::RemoteFileField() const {
    return m_remoteFile;
}
QLineEdit* FileTransferDialog::HostField() const {
    return m_host;
}
QLineEdit* FileTransferDialog::LocalFileField() const {
    return m_localFile;
}
QPushButton* FileTransferDialog::OkButton() const {
    return m_buttons->button(QDialogButtonBox::Ok);
}
QPushButton* FileTransferDialog::CancelButton() const {
    return m_buttons->button(QDialogButtonBox::Cancel);
}
QPushButton* FileTransferDialog::HelpButton() const {
    return m_buttons->button(QDialogButtonBox::Help);
}

// Fills the dialog and stops the serving of files. When it returns false the caller must not run
// exec.
bool FileTransferDialog::Open() {
    m_host->Init(kAcShowAllOnNavigate, &m_state->History(), m_autoComplete);
    m_remoteFile->selectAll();
    m_remoteFile->setFocus();
    // LoadParameters: the texts set now open no completion list.
    m_loading = true;
    // Has to be lifted again after the texts are set, or typing would offer no completions either.
    m_host->SetSuppressCompletion(true);
    const FileTransferFields fields = m_state->Load();
    m_localFile->setText(Q(fields.localFile));
    m_remoteFile->setText(Q(fields.remoteFile));
    m_host->setText(Q(fields.host));
    m_port->setText(Q(fields.port));
    // Long paths show from their beginning, as the fields first appear.
    for (QLineEdit* field : {m_localFile, m_remoteFile, static_cast<QLineEdit*>(m_host)}) {
        field->setCursorPosition(0);
    }
    m_host->SetSuppressCompletion(false);
    // While the flag was set, ApplyLook returned at once. Otherwise each setText would have
    // computed a look from half-filled fields; the single call below does it for the complete set.
    m_loading = false;
    m_port->EnableWindow(true);
    ApplyLook();
    // If serving cannot be stopped, the dialog is given up before it was shown. The state is asked
    // first, as for Cancel, and QDialog::reject is called directly so that it is not asked twice.
    if (!m_state->StopServing()) {
        if (m_state->Reject()) {
            QDialog::reject();
        }
        return false;
    }
    EditOptions& o = m_port->options();
    o.keyFilter = 1;
    o.charFilter = 1;
    o.integerMode = 1;
    // The limits are floats, which hold whole numbers of this size exactly.
    o.minValue = 1.0f;
    o.maxValue = 65535.0f;
    m_port->ApplyOptions();
    for (CSxGroupBox* group : {m_portGroup, m_remoteGroup}) {
        group->SetCaptionColors(kGroupColour, 0);
        group->SetBorderColors(kGroupColour, kGroupColour);
        group->SetAlignment(kCentredCaption);
    }
    return true;
}

FileTransferFields FileTransferDialog::Fields() const {
    // The order must match the members of FileTransferFields: port, remote file, host, local file.
    // All four are strings, so a swapped pair would still compile.
    return {S(m_port->text()), S(m_remoteFile->text()), S(m_host->text()), S(m_localFile->text())};
}

// Keeps the enabled state and the colours of the Stop button together. It is used by ApplyLook, by
// OnStop and by the download's own reports.
void FileTransferDialog::SetStopLook(bool enabled) {
    m_stop->setEnabled(enabled);
    if (enabled) {
        m_stop->SetFaceColor(kHighlightedFace);
        m_stop->SetTextColor(kNavyText);
    } else {
        // Taken from the current application palette on each call, so the button follows a change
        // of theme at its next update.
        m_stop->SetFaceColor(ColorRefOf(QApplication::palette().color(QPalette::Button)));
    }
    m_stop->update();
}

// Brings the widgets in line with the state and the current texts. The port field, OK and Cancel
// are not handled here; OnStart and OnDownloadEnded switch those.
void FileTransferDialog::ApplyLook() {
    if (m_loading) {
        return;
    }
    const FileTransferLook look = m_state->Look(Fields());
    for (QWidget* w : {static_cast<QWidget*>(m_remoteFile), static_cast<QWidget*>(m_host),
                       static_cast<QWidget*>(m_localFile), static_cast<QWidget*>(m_browse)}) {
        w->setEnabled(look.inputsEnabled);
    }
    m_start->setEnabled(look.startEnabled);
    SetStopLook(look.stopEnabled);
    m_progress->setEnabled(look.progressEnabled);
    // Starts from the application's palette every time, so the red of an earlier look disappears
    // once hostRed is false.
    QPalette palette = QApplication::palette(m_host);
    if (look.hostRed) {
        palette.setColor(QPalette::Text, ColorFromRef(kRedText));
        palette.setColor(QPalette::Base, ColorFromRef(kWhite));
    }
    m_host->setPalette(palette);
}

// Runs on the GUI thread, which waits for CheckHost to return; hence the wait cursor. Enter in the
// field passes forced as true, losing the focus passes false.
void FileTransferDialog::OnHostCheck(bool forced) {
    // An open completion list is closed before the wait begins.
    m_host->ShowDropDown(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_state->CheckHost(S(m_host->text()), forced);
    QApplication::restoreOverrideCursor();
    ApplyLook();
}

void FileTransferDialog::OnStart() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The view is passed as a plain pointer and stays owned by the dialog.
    const bool started = m_state->Start(Fields(), m_view.get());
    QApplication::restoreOverrideCursor();
    if (!started) {
        // The look is refreshed after a refused start too, since the attempt may have changed the
        // state; everything stays editable.
        ApplyLook();
        return;
    }
    ApplyLook();
    // Even a download that ends at once cannot undo this lock too early: its report is queued to
    // the GUI thread and runs only after this method has returned.
    m_port->EnableWindow(false);
    OkButton()->setEnabled(false);
    CancelButton()->setEnabled(false);
}

void FileTransferDialog::OnStop() {
    m_state->Stop();
    // Greyed at once so that it cannot be clicked again. Port, OK and Cancel stay locked until
    // OnDownloadEnded arrives.
    SetStopLook(false);
}

void FileTransferDialog::OnBrowse() {
    // A cancelled choice leaves the field as it was.
    if (const std::optional<std::string> chosen = m_chooser(this, S(m_localFile->text()))) {
        m_localFile->setText(Q(*chosen));
    }
}

void FileTransferDialog::OnDownloadEnded() {
    m_progress->setValue(0);
    // The state must leave the running download before ApplyLook asks it for the look, or the
    // inputs would be set as for a running one.
    m_state->DownloadEnded();
    ApplyLook();
    m_port->EnableWindow(true);
    OkButton()->setEnabled(true);
    CancelButton()->setEnabled(true);
}

// Reached from OK and from a finished download. When the state refuses the fields the dialog stays
// open.
void FileTransferDialog::accept() {
    if (m_state->Accept(Fields())) {
        QDialog::accept();
    }
}

// Cancel, Escape and the close box all end here, so the state has its say whichever way the user
// leaves.
void FileTransferDialog::reject() {
    if (m_state->Reject()) {
        QDialog::reject();
    }
}

void FileTransferDialog::closeEvent(QCloseEvent* event) {
    // The close box does nothing while a download runs.
    if (m_state->DownloadRunning()) {
        event->ignore();
        return;
    }
    // The event is ignored in this case too: reject closes the dialog itself, and only if the
    // state agrees.
    event->ignore();
    reject();
}

bool FileTransferDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_host) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // With the completion list open, Enter is passed on, so it can serve the list instead
            // of starting a check.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !m_host->ListVisible()) {
                // Enter checks the host at once and does not close the dialog.
                OnHostCheck(true);
                // Consumes the key; passed on, it could press the dialog's default button.
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // The event is not consumed, so the field still handles its own loss of focus.
            OnHostCheck(false);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ShowFileDownloadDialog(ContextState& state, FileReceivingThread& server, HelpPageService& help,
                            QWidget* parent) {
    FileTransferDialogOptions options;
    // The options point into the caller's state and server. Both only have to live through this
    // call, since exec returns when the dialog closes and the dialog is destroyed here.
    options.image = &state.LiveContextImage;
    options.receiver = &server;
    options.autoCompleteActive = &state.AutoCompleteActive;
    options.globalHistory = &state.downloadHosts;
    FileTransferDialog dialog(state.guiReady, help, parent, std::move(options));
    // Open has already dealt with the state when it fails, so there is nothing left to close.
    if (!dialog.Open()) {
        return;
    }
    dialog.exec();
}

} // namespace ondara

#include "main_program/remote/widgets/serving_progress_window.h"

#include "common/gui_thread_call.h"
#include "common/widgets/dialog_units.h"
#include "common/widgets/window_fit.h"
#include "common/widgets/window_forward.h"

#include <QFont>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>

namespace ondara {

namespace {

struct Row {
    ServingField field;
    const char* label;
};

constexpr Row kRows[] = {
    {ServingField::RemoteAddress, "Remote IP Address:"},
    {ServingField::Port, "Port Number:"},
    {ServingField::FileName, "Local Filename downloaded by the Remote:"},
    {ServingField::VolumeToSend, "Data volume to send (Bytes):"},
    {ServingField::RemainingVolume, "Volume of Data remaining (Bytes):"},
};

int RowOf(ServingField field) {
    for (int i = 0; i < 5; ++i) {
        if (kRows[i].field == field) {
            return i;
        }
    }
    return -1;
}

} // namespace

DownLoadRemote::DownLoadRemote(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("Ondara V2 Vareveze - File downloading in Progress from a Remote"));
    setModal(false);
    // Shown while the main window closes, it must not keep the program alive.
    setAttribute(Qt::WA_QuitOnClose, false);
    QFont font(QStringLiteral("Arial"), 9);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    const DialogUnits du(this);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(du.Margins(7, 7, 7, 7));
    grid->setHorizontalSpacing(du.X(6));
    grid->setVerticalSpacing(du.Y(4));
    for (int i = 0; i < 5; ++i) {
        auto* label = new QLabel(QString::fromUtf8(kRows[i].label), this);
        auto* value = new QLabel(this);
        value->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        value->setMinimumWidth(du.X(i == 2 ? 260 : 200));
        value->setMinimumHeight(du.Y(11));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setBuddy(value);
        grid->addWidget(label, i, 0);
        grid->addWidget(value, i, 1);
        m_fields[static_cast<std::size_t>(i)] = value;
    }
    grid->setColumnStretch(1, 1);
    // Centred on the desktop, once, as the window first appears.
    SetWindowPlacement(*this, WindowPlacement::Centred);
    // It shows how a peer's download goes and takes no input: it never takes the keyboard from the
    // window the user types into, and no question of the program belongs to it.
    SetWindowRole(*this, WindowRole::Companion);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
}

DownLoadRemote::~DownLoadRemote() = default;

template <typename F> void DownLoadRemote::Post(F&& f) {
    PostBehind(this, std::forward<F>(f));
}

QLabel* DownLoadRemote::FieldLabel(ServingField field) const {
    const int row = RowOf(field);
    return row < 0 ? nullptr : m_fields[static_cast<std::size_t>(row)];
}

QString DownLoadRemote::FieldText(ServingField field) const {
    const QLabel* label = FieldLabel(field);
    return label != nullptr ? label->text() : QString();
}

void DownLoadRemote::ClearFields() {
    Post([this] {
        for (QLabel* value : m_fields) {
            value->clear();
        }
    });
}

void DownLoadRemote::ShowOnTop() {
    Post([this] {
        BringForward(*this, ForwardCause::NotTheUser);
        // Above the window the user works in, a modal dialog included, for as long as the download
        // lasts; the program's questions come above it.
        KeepAboveTheWindowsShownBefore(*this);
    });
}

void DownLoadRemote::Hide() {
    Post([this] { hide(); });
}

void DownLoadRemote::SetField(ServingField field, const std::string& text) {
    Post([this, field, text] {
        if (QLabel* label = FieldLabel(field)) {
            label->setText(QString::fromStdString(text));
        }
    });
}

void DownLoadRemote::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace ondara

#include "main_program/controls/skin_button.h"

#include "common/gui_thread_call.h"
#include "main_program/controls/control_geometry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <qdrawutil.h>

namespace ondara {

namespace {

struct MainButtons {
    QPointer<CxSkinButton> start;
    QPointer<CxSkinButton> stop;
    QPointer<CxSkinButton> startAll;
    std::function<StartStopInputs()> provider;
};

MainButtons& Main() {
    static MainButtons buttons;
    return buttons;
}

bool OnGuiThread(const QObject* object) {
    return QThread::currentThread() == object->thread();
}

class MainButtonDriver final : public StartStopButtons {
public:
    void SetStartCaption(const char* text) override { Main().start->setText(QString::fromUtf8(text)); }
    void SetStopCaption(const char* text) override { Main().stop->setText(QString::fromUtf8(text)); }
    void EnableStart(bool enable) override { EnableStopButton(Main().start, enable); }
    void EnableStop(bool enable) override { EnableStopButton(Main().stop, enable); }
    void DisableStartAll() override {
        if (Main().startAll) {
            Main().startAll->EnableWindow(false);
        }
    }
};

QColor SystemFace() {
    return QApplication::palette().color(QPalette::Button);
}

} // namespace

CxSkinButton::CxSkinButton(const QString& text, QWidget* parent, Kind kind)
    : QPushButton(text, parent), m_kind(kind),
      m_textColour(ColorRefOf(QApplication::palette().color(QPalette::ButtonText))),
      m_faceColour(ColorRefOf(SystemFace())) {
    setAutoDefault(false);
}

ColorRef CxSkinButton::SetTextColor(ColorRef colour) {
    return std::exchange(m_textColour, colour);
}
ColorRef CxSkinButton::SetFaceColor(ColorRef colour) {
    return std::exchange(m_faceColour, colour);
}

bool CxSkinButton::EnableWindow(bool enable) {
    if (!GuiReady()) {
        return true;
    }
    if (m_role != Role::Other) {
        UpdateStartStopCaptions(this);
        return true;
    }
    if (!OnGuiThread(this)) {
        PostBehind(this, [this, enable] { EnableWindow(enable); });
        return true;
    }
    const bool wasDisabled = testAttribute(Qt::WA_ForceDisabled);
    setEnabled(enable);
    return wasDisabled;
}

void CxSkinButton::SetCheck(int check) {
    m_check = (check != 0 && m_kind != Kind::Push) ? 1 : 0;
    if (m_kind == Kind::Radio && m_check == 1 && parentWidget() != nullptr) {
        for (CxSkinButton* other : parentWidget()->findChildren<CxSkinButton*>(Qt::FindDirectChildrenOnly)) {
            if (other != this && other->m_kind == Kind::Radio) {
                QMetaObject::invokeMethod(other, "SkinUncheck", Qt::QueuedConnection);
            }
        }
    }
    update();
}

void CxSkinButton::SkinUncheck() {
    if (m_check == 1) {
        m_check = 0;
        update();
    }
}

void CxSkinButton::ReleaseOverButton() {
    if (m_kind == Kind::Check) {
        SetCheck(m_check == 0 ? 1 : 0);
    } else if (m_kind == Kind::Radio) {
        SetCheck(1);
    }
}

void CxSkinButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isDown() && hitButton(event->position().toPoint())) {
        ReleaseOverButton();
    }
    QPushButton::mouseReleaseEvent(event);
}

void CxSkinButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        ReleaseOverButton();
    }
    QPushButton::keyPressEvent(event);
}

void CxSkinButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    const QRect r = rect();
    const QPalette& pal = palette();
    const QString caption = text();
    const bool mainButton = m_role != Role::Other;
    const int oneLine = fontMetrics().horizontalAdvance(QString(caption).replace(u'\n', u' '));
    const QRect textBox = r.adjusted(2, 0, -2, 0);
    constexpr int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic;

    if (!isEnabled()) {
        p.fillRect(r, SystemFace());
        qDrawWinButton(&p, r, pal, false, nullptr);
        const int drop = SkinCaptionDrop(mainButton, oneLine, r.width(), true);
        p.setPen(pal.color(QPalette::Active, QPalette::Light));
        p.drawText(textBox.translated(0, drop), flags, caption);
        p.setPen(pal.color(QPalette::Disabled, QPalette::WindowText));
        p.drawText(textBox.translated(-1, drop - 1), flags, caption);
        return;
    }
    const bool pushed = isDown();
    p.fillRect(r, pushed || m_check == 1 ? SystemFace() : ColorFromRef(m_faceColour));
    qDrawWinButton(&p, r, pal, pushed, nullptr);
    p.setPen(ColorFromRef(m_textColour));
    p.drawText(textBox.translated(0, SkinCaptionDrop(mainButton, oneLine, r.width(), false)), flags, caption);
}

void EnableStopButton(CxSkinButton* button, bool enable) {
    if (button == nullptr || !button->testAttribute(Qt::WA_ForceDisabled) == enable) {
        return;
    }
    button->setEnabled(enable);
    if (button->ButtonRole() == CxSkinButton::Role::MainStop) {
        if (enable) {
            button->SetFaceColor(kHighlightedFace);
            button->SetTextColor(kNavyText);
        } else {
            button->SetFaceColor(ColorRefOf(SystemFace()));
        }
        button->update();
    }
}

void UpdateStartStopCaptions(CxSkinButton* /*caller*/) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    // Threads that start or stop connections ask too; the buttons are only touched on the GUI thread.
    if (!OnGuiThread(app)) {
        PostBehind(app, [] { UpdateStartStopCaptions(); });
        return;
    }
    MainButtons& main = Main();
    if (!main.start || !main.stop || !main.provider) {
        return;
    }
    MainButtonDriver driver;
    MainStartStopCaptions().Update(
        [&main] {
            StartStopInputs in = main.provider();
            in.locked = in.locked || main.start->Busy();
            return in;
        },
        driver);
}

void SetMainStartStopButtons(CxSkinButton* start, CxSkinButton* stop) {
    if (start != nullptr) {
        start->SetRole(CxSkinButton::Role::MainStart);
    }
    if (stop != nullptr) {
        stop->SetRole(CxSkinButton::Role::MainStop);
    }
    Main().start = start;
    Main().stop = stop;
}

void SetStartAllButton(CxSkinButton* startAll) {
    Main().startAll = startAll;
}

void SetStartStopInputsProvider(std::function<StartStopInputs()> provider) {
    Main().provider = std::move(provider);
}

} // namespace ondara

/*
 * Paints the program's buttons, keeps their check marks, and drives the main Start/Stop pair.
 * EnableWindow on a main button does not enable it but asks its MainStartStopButtons to evaluate,
 * which moves to the GUI thread if needed and lets StartStopCaptions set captions and states
 * through MainButtonDriver. The driver enables through EnableStopButton, which does not evaluate
 * again, so the path ends there. The set and its buttons point at each other, and Detach clears
 * the link from the button's side.
 */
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

bool OnGuiThread(const QObject* object) {
    return QThread::currentThread() == object->thread();
}

// Lets the caption rules act on real buttons. Start and Stop must not be enabled through
// EnableWindow here: with a main role that calls Update, which would lead back into this driver
// without end.
class MainButtonDriver final : public StartStopButtons {
public:
    MainButtonDriver(CxSkinButton& start, CxSkinButton& stop, CxSkinButton* startAll)
        : m_start(start), m_stop(stop), m_startAll(startAll) {}
    void SetStartCaption(const char* text) override { m_start.setText(QString::fromUtf8(text)); }
    void SetStopCaption(const char* text) override { m_stop.setText(QString::fromUtf8(text)); }
    void EnableStart(bool enable) override { EnableStopButton(&m_start, enable); }
    void EnableStop(bool enable) override { EnableStopButton(&m_stop, enable); }
    void DisableStartAll() override {
        // Start All is optional, and its QPointer in the set turns null when the button is
        // destroyed.
        if (m_startAll != nullptr) {
            m_startAll->EnableWindow(false);
        }
    }

private:
    CxSkinButton& m_start;
    CxSkinButton& m_stop;
    CxSkinButton* m_startAll;
};

QColor SystemFace() {
    return QApplication::palette().color(QPalette::Button);
}

} // namespace

CxSkinButton::CxSkinButton(const std::atomic<bool>& guiReady, const QString& text, QWidget* parent, Kind kind)
    : QPushButton(text, parent), m_guiReady(guiReady), m_kind(kind),
      m_textColour(ColorRefOf(QApplication::palette().color(QPalette::ButtonText))),
      m_faceColour(ColorRefOf(SystemFace())) {
    // Otherwise, inside a dialog, the button could become the default one and react to Enter.
    setAutoDefault(false);
}

ColorRef CxSkinButton::SetTextColor(ColorRef colour) {
    return std::exchange(m_textColour, colour);
}
ColorRef CxSkinButton::SetFaceColor(ColorRef colour) {
    return std::exchange(m_faceColour, colour);
}

// The result is the earlier state only on the last path. Where the call is ignored, evaluated or
// queued it is simply true, so callers cannot rely on it there.
bool CxSkinButton::EnableWindow(bool enable) {
    if (!m_guiReady.load()) {
        return true;
    }
    if (m_role != Role::Other) {
        if (m_mainButtons != nullptr) {
            m_mainButtons->Update();
        }
        return true;
    }
    // The queued call runs through all the tests again on the GUI thread.
    if (!OnGuiThread(this)) {
        PostBehind(this, [this, enable] { EnableWindow(enable); });
        return true;
    }
    // This attribute records that the button itself was disabled, while isEnabled() is also false
    // when only a parent is.
    const bool wasDisabled = testAttribute(Qt::WA_ForceDisabled);
    setEnabled(enable);
    return wasDisabled;
}

void CxSkinButton::SetCheck(int check) {
    // Any non-zero value is stored as 1, and a Push button stays at 0 whatever is passed.
    m_check = (check != 0 && m_kind != Kind::Push) ? 1 : 0;
    if (m_kind == Kind::Radio && m_check == 1 && parentWidget() != nullptr) {
        // The group consists of the radio buttons that are direct children of the same parent;
        // there is no other grouping.
        for (CxSkinButton* other : parentWidget()->findChildren<CxSkinButton*>(Qt::FindDirectChildrenOnly)) {
            if (other != this && other->m_kind == Kind::Radio) {
                PostBehind(other, [other] { other->SkinUncheck(); });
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

void CxSkinButton::PairForFocus(CxSkinButton* a, CxSkinButton* b) {
    a->m_focusPartner = b;
    b->m_focusPartner = a;
}

// qobject_cast gives null for a null control as well as for other widget types, so both return
// nullptr.
QWidget* FocusPartnerOf(const QWidget* control) {
    const auto* button = qobject_cast<const CxSkinButton*>(control);
    return button != nullptr ? button->FocusPartner() : nullptr;
}

// A check box flips, while a radio button can only be switched on here; it goes off when another
// of its group is checked.
void CxSkinButton::ReleaseOverButton() {
    if (m_kind == Kind::Check) {
        SetCheck(m_check == 0 ? 1 : 0);
    } else if (m_kind == Kind::Radio) {
        SetCheck(1);
    }
}

void CxSkinButton::mouseReleaseEvent(QMouseEvent* event) {
    // Must run before the base handler, which clears the down state and emits clicked, so that
    // slots already see the new check mark. Releasing outside the button changes nothing.
    if (event->button() == Qt::LeftButton && isDown() && hitButton(event->position().toPoint())) {
        ReleaseOverButton();
    }
    QPushButton::mouseReleaseEvent(event);
}

void CxSkinButton::keyPressEvent(QKeyEvent* event) {
    // The mark changes when Space goes down, while Qt emits clicked when it comes up. Auto-repeat
    // is left out because a held key would keep flipping a check box.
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
    // Measures a two-line caption as if it stood on one line, since SkinCaptionDrop takes a single
    // width.
    const int oneLine = fontMetrics().horizontalAdvance(QString(caption).replace(u'\n', u' '));
    const QRect textBox = r.adjusted(2, 0, -2, 0);
    const int flags =
        Qt::AlignHCenter | (m_captionCentred ? Qt::AlignVCenter : Qt::AlignTop) | Qt::TextShowMnemonic;

    if (!isEnabled()) {
        p.fillRect(r, SystemFace());
        qDrawWinButton(&p, r, pal, false, nullptr);
        const int drop = m_captionCentred ? 1 : SkinCaptionDrop(mainButton, oneLine, r.width(), true);
        // The disabled caption is drawn twice for an etched look: a light copy first, then the
        // grey one a pixel to the left and up on top of it. The owner's colours are not used.
        p.setPen(pal.color(QPalette::Active, QPalette::Light));
        p.drawText(textBox.translated(0, drop), flags, caption);
        p.setPen(pal.color(QPalette::Disabled, QPalette::WindowText));
        p.drawText(textBox.translated(-1, drop - 1), flags, caption);
        return;
    }
    const bool pushed = isDown();
    // A checked button shows the system face instead of the owner's; its edge is sunken only while
    // it is held down.
    p.fillRect(r, pushed || m_check == 1 ? SystemFace() : ColorFromRef(m_faceColour));
    qDrawWinButton(&p, r, pal, pushed, nullptr);
    p.setPen(ColorFromRef(m_textColour));
    const int drop = m_captionCentred ? 0 : SkinCaptionDrop(mainButton, oneLine, r.width(), false);
    p.drawText(textBox.translated(0, drop), flags, caption);
}

void EnableStopButton(CxSkinButton* button, bool enable) {
    // Returns when the state would not change: for a disabled button and enable false, the left
    // side is !true, which equals false. The colours are then left alone too.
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

MainStartStopButtons::MainStartStopButtons() = default;

MainStartStopButtons::~MainStartStopButtons() {
    // Buttons may outlive the set and would otherwise keep a dangling pointer that EnableWindow
    // follows.
    Detach(m_start);
    Detach(m_stop);
}

void MainStartStopButtons::Detach(CxSkinButton* button) {
    // The comparison spares a button that another set has taken over in the meantime.
    if (button != nullptr && button->m_mainButtons == this) {
        button->m_mainButtons = nullptr;
    }
}

void MainStartStopButtons::SetButtons(CxSkinButton* start, CxSkinButton* stop) {
    // Detaching comes first, so a button that is installed again ends up linked. No evaluation
    // happens here; the caller follows with Update.
    Detach(m_start);
    Detach(m_stop);
    if (start != nullptr) {
        start->m_role = CxSkinButton::Role::MainStart;
        start->m_mainButtons = this;
    }
    if (stop != nullptr) {
        stop->m_role = CxSkinButton::Role::MainStop;
        stop->m_mainButtons = this;
    }
    if (start != nullptr && stop != nullptr) {
        CxSkinButton::PairForFocus(start, stop);
    }
    m_start = start;
    m_stop = stop;
}

void MainStartStopButtons::SetStartAll(CxSkinButton* startAll) {
    m_startAll = startAll;
}

void MainStartStopButtons::SetInputsProvider(std::function<StartStopInputs()> provider) {
    m_provider = std::move(provider);
}

void MainStartStopButtons::SetFollower(std::function<void()> follower) {
    m_follower = std::move(follower);
}

void MainStartStopButtons::Update() {
    // Threads that start or stop connections ask too; the buttons are only touched on the GUI thread.
    if (!OnGuiThread(&m_guiThread)) {
        PostBehind(&m_guiThread, [this] { Update(); });
        return;
    }
    if (!m_start || !m_stop || !m_provider) {
        return;
    }
    MainButtonDriver driver(*m_start, *m_stop, m_startAll);
    // The provider is passed as a function, not as one result, because the rules ask for fresh
    // inputs while they are being tested.
    m_captions.Update(
        [this] {
            StartStopInputs in = m_provider();
            in.locked = in.locked || m_start->Busy();
            return in;
        },
        driver);
    if (m_follower) {
        m_follower();
    }
}

} // namespace ondara

#pragma once

// The program's painted push button: a solid face in the owner's colour, a raised edge and the
// caption in the owner's text colour. It also stands in for check boxes and radio buttons, whose
// check mark it keeps itself, and it carries the main Start/Stop buttons' caption rules.

#include "common/widgets/color_ref.h"
#include "main_program/controls/start_stop_captions.h"

#include <QPointer>
#include <QPushButton>
#include <atomic>
#include <functional>

namespace ondara {

class MainStartStopButtons;

inline constexpr ColorRef kHighlightedFace = 0xFCFCF8;

class CxSkinButton final : public QPushButton {
    Q_OBJECT

public:
    enum class Kind { Push = 0, Check = 2, Radio = 4 };
    enum class Role { Other, MainStart, MainStop };

    // `guiReady`: set once the main window is ready (ContextState::guiReady); it outlives the button.
    explicit CxSkinButton(const std::atomic<bool>& guiReady, const QString& text = {},
                          QWidget* parent = nullptr, Kind kind = Kind::Push);

    // Return the previous colour; no redraw, the caller updates the button.
    ColorRef SetTextColor(ColorRef colour);
    ColorRef SetFaceColor(ColorRef colour);
    ColorRef TextColor() const { return m_textColour; }
    ColorRef FaceColor() const { return m_faceColour; }

    // Ignored until the main window is ready; on a main Start/Stop button it re-evaluates both
    // buttons' captions (through the set that holds it) instead of enabling.
    bool EnableWindow(bool enable);

    void SetCheck(int check);
    int GetCheck() const { return m_check; }
    Kind ButtonKind() const { return m_kind; }

    // The lock flag, used on the main Start button: while set, both main buttons stay disabled.
    // Threads that start or stop connections write it.
    void SetBusy(bool busy) { m_busy.store(busy); }
    bool Busy() const { return m_busy.load(); }

    Role ButtonRole() const { return m_role; }

    // Beside the system's own push buttons, the caption is drawn in the middle of the face as
    // theirs is, not a few pixels below its top.
    void SetCaptionCentred(bool centred) { m_captionCentred = centred; }

    // Another radio button of the group was checked.
    void SkinUncheck();

    // The two halves of a Start/Stop pair: each takes the focus first when the other is disabled
    // under it (ViewKeepingScrollArea).
    static void PairForFocus(CxSkinButton* a, CxSkinButton* b);
    CxSkinButton* FocusPartner() const { return m_focusPartner; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class MainStartStopButtons;

    void ReleaseOverButton();

    const std::atomic<bool>& m_guiReady;
    Kind m_kind;
    Role m_role = Role::Other;
    MainStartStopButtons* m_mainButtons = nullptr;
    QPointer<CxSkinButton> m_focusPartner;
    int m_check = 0;
    bool m_captionCentred = false;
    std::atomic<bool> m_busy{false};
    ColorRef m_textColour;
    ColorRef m_faceColour;
};

// Plain enabling (never a re-evaluation); the main Stop button is highlighted while enabled.
void EnableStopButton(CxSkinButton* button, bool enable);

// A Start/Stop pair's other half of a control, for ViewKeepingScrollArea; nullptr for any other.
QWidget* FocusPartnerOf(const QWidget* control);

// The main Start/Stop buttons, the sender statistics page's Start All button and the inputs their
// captions follow; the main window owns it and installs the buttons it holds. Created on the GUI
// thread.
class MainStartStopButtons final {
public:
    MainStartStopButtons();
    ~MainStartStopButtons();
    MainStartStopButtons(const MainStartStopButtons&) = delete;
    MainStartStopButtons& operator=(const MainStartStopButtons&) = delete;

    void SetButtons(CxSkinButton* start, CxSkinButton* stop);
    void SetStartAll(CxSkinButton* startAll);
    // Installed once the receiver page exists; the lock flag is the Start button's.
    void SetInputsProvider(std::function<StartStopInputs()> provider);
    // What else follows the running traffic as the buttons do (the menu bar), called on the GUI
    // thread after each evaluation.
    void SetFollower(std::function<void()> follower);

    // Re-evaluates both buttons from the provider's inputs; from another thread the work is queued
    // to the GUI thread. Does nothing until the buttons and the provider are installed.
    void Update();

private:
    void Detach(CxSkinButton* button);

    // Queued evaluations go through it and are dropped with it.
    QObject m_guiThread;
    QPointer<CxSkinButton> m_start;
    QPointer<CxSkinButton> m_stop;
    QPointer<CxSkinButton> m_startAll;
    std::function<StartStopInputs()> m_provider;
    std::function<void()> m_follower;
    StartStopCaptions m_captions;
};

} // namespace ondara

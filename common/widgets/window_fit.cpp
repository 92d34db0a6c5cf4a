#include "common/widgets/window_fit.h"

#include "common/gui_thread_call.h"
#include "common/widgets/window_fit_rules.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace ondara {

namespace {

QRect AvailableArea(const QWidget& window, WindowPlacement placement) {
    const QScreen* screen =
        placement == WindowPlacement::Centred ? QGuiApplication::primaryScreen() : window.screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

QMargins SeenFrame(const QWidget& window) {
    return window.isVisible() ? FrameAround(window.frameGeometry(), window.geometry()) : QMargins();
}

// The window's fit, kept on the window itself: it watches the window until the window manager's
// frame is known and refits then.
class ScreenFit final : public QObject {
public:
    static ScreenFit& Of(QWidget& window) {
        for (QObject* child : window.children()) {
            if (auto* fit = dynamic_cast<ScreenFit*>(child)) {
                return *fit;
            }
        }
        return *new ScreenFit(window);
    }

    // The content a scroll area holds in the window: its smallest size is the window's, as far as
    // the room allows.
    void Scroll(QWidget& content) {
        m_content = &content;
        content.installEventFilter(this);
        UpdateMinimum();
    }

    void Apply(QSize wanted, WindowPlacement placement) {
        m_placement = placement;
        m_placed = false;
        const QRect area = AvailableArea(*m_window, placement);
        const QMargins frame = PlannedFrame(SeenFrame(*m_window));
        BoundMinimum(area, frame);
        const QSize room = ClientRoom(area, frame);
        const QSize size =
            m_content != nullptr ? WithScrollBars(wanted, room, ScrollBarExtent()) : wanted.boundedTo(room);
        m_window->resize(size.expandedTo(m_window->minimumSize()));
        m_frame = QMargins();
        Follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_content && event->type() == QEvent::LayoutRequest) {
            PostBehind(this, [this] { UpdateMinimum(); });
        } else if (watched == m_handle && event->type() == QEvent::Expose) {
            Follow();
        } else if (watched == m_window) {
            switch (event->type()) {
            case QEvent::Show:
                // The window manager frames the window before it shows it: the first exposure
                // is when the frame can be known even where the window neither moves nor resizes.
                if (QWindow* handle = m_window->windowHandle(); handle != nullptr && handle != m_handle) {
                    m_handle = handle;
                    handle->installEventFilter(this);
                }
                Follow();
                break;
            case QEvent::Move:
            case QEvent::Resize:
                Follow();
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    explicit ScreenFit(QWidget& window) : QObject(&window), m_window(&window) {
        setObjectName(QStringLiteral("screenFit"));
        window.installEventFilter(this);
    }

    // Shown, or a frame seen for the first time (or changed): the window fits again with it.
    void Follow() {
        if (!m_window->isVisible()) {
            return;
        }
        const QMargins seen = SeenFrame(*m_window);
        // Once placed, only a frame not seen before moves it again (not the user's moves, nor
        // the moment between unmapped and framed again when it is shown again).
        if (m_placed && (seen.isNull() || seen == m_frame)) {
            return;
        }
        const QMargins frame = PlannedFrame(seen);
        BoundMinimum(AvailableArea(*m_window, m_placement), frame);
        // Where nobody chose a place, the window manager places the window once it frames it.
        if (seen.isNull() && m_placement == WindowPlacement::Kept && !m_window->testAttribute(Qt::WA_Moved)) {
            return;
        }
        m_frame = seen;
        Place(frame);
    }

    int ScrollBarExtent() const {
        return m_window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_window);
    }

    void UpdateMinimum() {
        if (m_content == nullptr) {
            return;
        }
        const QSize least =
            WithScrollBars(m_content->minimumSizeHint(), ScreenRoom(*m_window), ScrollBarExtent());
        if (least != m_window->minimumSize()) {
            // Grown to its new smallest size where it stands, the window may stick out.
            m_window->setMinimumSize(least);
            if (m_window->isVisible() && m_placed) {
                Place(PlannedFrame(SeenFrame(*m_window)));
            }
        }
    }

    void BoundMinimum(const QRect& area, const QMargins& frame) {
        const QSize room = ClientRoom(area, frame);
        const QSize least = m_window->minimumSize();
        if (least.boundedTo(room) != least) {
            m_window->setMinimumSize(least.boundedTo(room));
        }
    }

    // The window it belongs to: the one that is its transient parent now (a modal dialog it
    // follows), or else its parent's.
    const QWidget* Owner() const {
        if (const QWindow* handle = m_window->windowHandle();
            handle != nullptr && handle->transientParent()) {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->windowHandle() == handle->transientParent()) {
                    return top;
                }
            }
        }
        return m_window->parentWidget() != nullptr ? m_window->parentWidget()->window() : nullptr;
    }

    void Place(const QMargins& frame) {
        m_placed = true;
        const QRect area = AvailableArea(*m_window, m_placement);
        QRect client = m_window->geometry();
        if (const QWidget* owner = Owner(); m_placement == WindowPlacement::Beside && owner != nullptr) {
            client = BesideOwner(area, frame, owner->frameGeometry(), client.size());
        } else if (m_placement == WindowPlacement::Centred) {
            const QSize outer = client.size().grownBy(frame);
            client.moveTopLeft(area.center() - QPoint(outer.width() / 2, outer.height() / 2) +
                               QPoint(frame.left(), frame.top()));
        }
        const QRect placed = PlacedInside(area, frame, client);
        if (placed != m_window->geometry()) {
            m_window->setGeometry(placed);
        }
    }

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    QPointer<QWidget> m_content;
    WindowPlacement m_placement = WindowPlacement::Kept;
    QMargins m_frame;      // the frame the last placement saw; empty before the window manager's
    bool m_placed = false; // placed since the size was last asked for
};

} // namespace

QSize ScreenRoom(const QWidget& window) {
    return ClientRoom(AvailableArea(window, WindowPlacement::Kept), PlannedFrame(SeenFrame(window)));
}

void FitToScreen(QWidget& window, QSize wanted, WindowPlacement placement) {
    ScreenFit::Of(window).Apply(wanted, placement);
}

void FitScrollingToScreen(QWidget& window, QSize wanted) {
    ScreenFit& fit = ScreenFit::Of(window);
    if (QLayout* layout = window.layout()) {
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("windowContent"));
        content->setLayout(layout); // takes the layout and its widgets from the window
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("windowScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(content);
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(scroll);
        fit.Scroll(*content);
    }
    fit.Apply(wanted, WindowPlacement::Kept);
}

} // namespace ondara

#include "common/widgets/window_fit.h"

#include "common/gui_thread_call.h"
#include "common/widgets/window_fit_rules.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace ondara {

namespace {

// Where a window states its placement, and the names the scroll area, its content and the row of
// buttons below it go by.
constexpr char kPlacementProperty[] = "ondaraWindowPlacement";
const QLatin1String kScrollName("windowScroll");
const QLatin1String kContentName("windowContent");
const QLatin1String kButtonRowName("windowButtons");

// The row of buttons below a window's scroll area, its margins included.
QLayout* ButtonRowOf(const QWidget& window) {
    return window.layout() != nullptr ? window.layout()->findChild<QLayout*>(kButtonRowName) : nullptr;
}

QSize ButtonRowSize(const QLayout* row) {
    return row != nullptr && !row->isEmpty() ? row->sizeHint() : QSize(0, 0);
}

QSize ButtonRowLeast(const QLayout* row) {
    return row != nullptr && !row->isEmpty() ? row->minimumSize() : QSize(0, 0);
}

// The layout among `layout` and the layouts it holds that has `part` (a widget or a layout) as an
// item, and the item's index there.
std::pair<QLayout*, int> HolderOf(QLayout& layout, const QObject& part) {
    for (int index = 0; index < layout.count(); ++index) {
        QLayoutItem* item = layout.itemAt(index);
        if (item->widget() == &part || item->layout() == &part) {
            return {&layout, index};
        }
        if (QLayout* inner = item->layout()) {
            if (const auto found = HolderOf(*inner, part); found.first != nullptr) {
                return found;
            }
        }
    }
    return {nullptr, -1};
}

WindowPlacement StatedPlacement(const QWidget& window) {
    const QVariant stated = window.property(kPlacementProperty);
    return stated.isValid() ? static_cast<WindowPlacement>(stated.toInt()) : WindowPlacement::Kept;
}

// The window's fit, kept on the window itself: it watches the window until the window manager's
// frame is known and refits then.
class ScreenFit final : public QObject {
public:
    static ScreenFit* Of(const QWidget& window) {
        for (QObject* child : window.children()) {
            if (auto* fit = dynamic_cast<ScreenFit*>(child)) {
                return fit;
            }
        }
        return nullptr;
    }

    // The window is being shown for the first time: it gets the size it gave itself (or its
    // content's size hint) within the room, and the place it stated (`owner`: the window it
    // belongs to).
    static void Start(QWidget& window, QWidget* owner, std::shared_ptr<QMargins> seenFrames) {
        auto* fit = new ScreenFit(window, std::move(seenFrames));
        QWidget* content = nullptr;
        if (auto* scroll = window.findChild<QScrollArea*>(kScrollName, Qt::FindDirectChildrenOnly)) {
            content = scroll->widget();
        }
        // Not the size Qt gave it as it showed (adjustSize): that one may be taller than its content
        // needs, and it stops at two thirds of the screen.
        const QSize wanted = window.testAttribute(Qt::WA_Resized)
                                 ? window.size()
                                 : (content != nullptr ? AroundScrollingContent(window, content->sizeHint())
                                                       : window.sizeHint());
        if (content != nullptr) {
            fit->Scroll(*content);
        } else {
            fit->FollowWrapping();
        }
        const WindowPlacement placement = StatedPlacement(window);
        if (placement == WindowPlacement::Beside || placement == WindowPlacement::OverOwner) {
            // Beside: the window it was asked from; its own frame goes beside that one.
            fit->m_owner = owner;
        }
        fit->Apply(wanted, placement);
    }

    void Apply(QSize wanted, WindowPlacement placement) {
        // Mapped and not yet shown, the window is being taken on by the window manager: a size that
        // reaches it with the map request may be dropped or taken as a size to maximize (mutter)
        // while Qt goes on believing it. It is asked for as the window shows.
        if (BeingTakenOn()) {
            m_pending = Pending{wanted, placement};
            return;
        }
        m_pending.reset();
        m_placement = placement;
        m_placed = false;
        m_settled = m_exposed;
        const QRect area = Area();
        const QMargins frame = Frame();
        // The content's smallest size now, not the one of content it has replaced since, which
        // would hold the window at that content's size.
        m_leastFrame = frame;
        SetContentMinimum();
        BoundMinimum(area, frame);
        const QSize room = ClientRoom(area, frame);
        QSize size = wanted.boundedTo(room);
        if (m_content != nullptr) {
            // What the window wants less its row of buttons is its content's part, as high as its
            // wrapped texts need at that width.
            const QSize row = ButtonRowSize(m_row);
            QSize content(wanted.width(), wanted.height() - row.height());
            if (m_content->hasHeightForWidth()) {
                content.setHeight(std::max(content.height(), m_content->heightForWidth(content.width())));
            }
            size = WithButtonRow(content, row, room, ScrollBarExtent());
        }
        UpdateWrappedMinimum(size.width());
        m_window->resize(size.expandedTo(m_window->minimumSize()));
        m_frame = QMargins();
        Follow();
    }

    // A new size asked for; the place stays as stated.
    void Resize(QSize wanted) { Apply(wanted, m_placement); }

    // The frame to plan the window's size with now.
    QMargins Frame() const { return PlannedFrame(SeenFrame(), *m_seenFrames); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_content && event->type() == QEvent::LayoutRequest) {
            PostBehind(this, [this] { UpdateMinimum(); });
        } else if (watched == m_window && m_content == nullptr && event->type() == QEvent::LayoutRequest) {
            // Once the layout has taken in what changed: a text it wraps may have come or changed.
            PostBehind(this, [this] {
                FollowWrapping();
                UpdateWrappedMinimum(m_window->width());
            });
        } else if (watched == m_handle && event->type() == QEvent::Expose) {
            m_exposed = m_exposed || m_handle->isExposed();
            m_settled = m_settled || m_exposed;
            if (m_exposed && m_pending) {
                Apply(m_pending->size, m_pending->placement);
            } else {
                Follow();
            }
        } else if (watched == m_window) {
            switch (event->type()) {
            case QEvent::Show:
                WatchHandle();
                Follow();
                break;
            case QEvent::Resize:
                // Narrowed, the wrapped texts take more lines: the window may not be lower then.
                UpdateWrappedMinimum(m_window->width());
                Follow();
                break;
            case QEvent::Move:
                Follow();
                break;
            case QEvent::Hide:
                m_exposed = false;
                // Unmapped, the window gets its size straight from the server.
                if (m_pending) {
                    Apply(m_pending->size, m_pending->placement);
                }
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    ScreenFit(QWidget& window, std::shared_ptr<QMargins> seenFrames)
        : QObject(&window), m_window(&window), m_seenFrames(std::move(seenFrames)) {
        setObjectName(QStringLiteral("screenFit"));
        window.installEventFilter(this);
        WatchHandle();
    }

    // The window manager frames the window before it shows it: the first exposure is when the frame
    // can be known even where the window neither moves nor resizes.
    void WatchHandle() {
        if (QWindow* handle = m_window->windowHandle(); handle != nullptr && handle != m_handle) {
            m_handle = handle;
            handle->installEventFilter(this);
        }
    }

    // Asked to be mapped and not shown since: on X11 the window manager takes the request and maps
    // the window once it has taken it on. Elsewhere no window manager stands between.
    bool BeingTakenOn() const {
        return QGuiApplication::platformName() == QLatin1String("xcb") && m_window->isVisible() && m_handle &&
               m_handle->isVisible() && !m_exposed;
    }

    // The content a scroll area holds in the window: its smallest size is the window's, as far as
    // the room allows.
    void Scroll(QWidget& content) {
        m_content = &content;
        m_row = ButtonRowOf(*m_window);
        content.installEventFilter(this);
        UpdateMinimum();
    }

    // The available area of the screen the window goes to.
    QRect Area() const {
        const QScreen* screen = nullptr;
        if (m_placement == WindowPlacement::Centred) {
            screen = QGuiApplication::primaryScreen();
        } else if (m_placement == WindowPlacement::OverOwner && m_owner) {
            screen = m_owner->screen();
        } else {
            screen = m_window->screen();
        }
        if (screen == nullptr) {
            screen = QGuiApplication::primaryScreen();
        }
        return screen != nullptr ? screen->availableGeometry() : QRect();
    }

    // What lies around the window once the window system has shown it, as the window system says
    // now. Not the widget's frameGeometry: Qt reads that frame only as the window moves and keeps
    // it, so a window that moved before the window manager framed it would keep "no frame" and stay
    // where the assumed frame put it. Not asked before it shows: unframed, it is none.
    QMargins SeenFrame() const {
        const QWindow* handle = m_window->windowHandle();
        return m_exposed && m_window->isVisible() && handle != nullptr
                   ? FrameAround(handle->frameGeometry(), handle->geometry())
                   : QMargins();
    }

    // Shown, or a frame seen for the first time (or changed): the window fits again with it.
    void Follow() {
        if (!m_window->isVisible()) {
            return;
        }
        const QMargins seen = SeenFrame();
        // Once placed, only a frame not seen before moves it again (not the user's moves, nor
        // the moment between unmapped and framed again when it is shown again); until it has
        // shown, a size the window gives itself (a message box's as it opens) places it again.
        if (m_placed && (seen.isNull() || seen == m_frame) &&
            (m_settled || m_window->size() == m_placedSize)) {
            return;
        }
        if (!seen.isNull()) {
            *m_seenFrames = LargerFrame(*m_seenFrames, seen);
        }
        const QMargins frame = PlannedFrame(seen, *m_seenFrames);
        // The smallest size was taken within the room of the frame planned then: a frame seen now
        // that differs changes the room, and the window takes its smallest size in it at once, not
        // whenever its layout is next asked (the user may be resizing it by then).
        if (frame != m_leastFrame) {
            m_leastFrame = frame;
            SetContentMinimum();
            UpdateWrappedMinimum(m_window->width());
        }
        BoundMinimum(Area(), frame);
        // Where nobody chose a place, the window manager places the window once it frames it.
        if (seen.isNull() && m_placement == WindowPlacement::Kept && !m_window->testAttribute(Qt::WA_Moved)) {
            return;
        }
        m_frame = seen;
        // The window manager sizes and places a maximized or full-screen window: a geometry of the
        // program's would end that state (a maximized window minimized and restored comes back
        // framed anew).
        if (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
            return;
        }
        Place(frame);
    }

    int ScrollBarExtent() const {
        return m_window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_window);
    }

    // True when the window's smallest size changed to its content's.
    bool SetContentMinimum() {
        if (m_content == nullptr) {
            return false;
        }
        const QSize content = m_content->minimumSizeHint();
        const QSize row = ButtonRowLeast(m_row);
        QSize least = WithButtonRow(content, row, ScreenRoom(*m_window), ScrollBarExtent());
        // Its wrapped texts may make the content higher at its smallest width than its smallest
        // height: there it scrolls down, and the bar beside it must leave it that width.
        if (m_content->hasHeightForWidth() && least.width() < content.width() + ScrollBarExtent() &&
            m_content->heightForWidth(content.width()) > least.height() - row.height()) {
            least.setWidth(std::min(ScreenRoom(*m_window).width(), content.width() + ScrollBarExtent()));
        }
        if (least == m_window->minimumSize()) {
            return false;
        }
        m_window->setMinimumSize(least);
        return true;
    }

    void UpdateMinimum() {
        // Grown to its new smallest size where it stands, the window may stick out.
        if (SetContentMinimum() && m_window->isVisible() && m_placed) {
            Place(Frame());
        }
    }

    // A window without a scroll area whose layout wraps a text: Qt gives it the smallest height of
    // each text on one line, and below the height its layout needs at its width the layout squeezes
    // every control. From now on its smallest size is the fit's.
    void FollowWrapping() {
        const QLayout* layout = m_window->layout();
        if (m_wrapping || layout == nullptr || !layout->hasHeightForWidth() ||
            layout->sizeConstraint() == QLayout::SetNoConstraint ||
            layout->sizeConstraint() == QLayout::SetFixedSize ||
            m_window->minimumHeight() == m_window->maximumHeight()) {
            return;
        }
        m_wrapping = true;
        // What the window asked for itself, or its layout.
        m_ownLeast = m_window->minimumSize();
    }

    // The smallest size of a wrapping window `width` wide: as high as its layout needs at that
    // width. Where that is higher than the room, the window is kept as wide as the texts need to
    // be within the room's height.
    void UpdateWrappedMinimum(int width) {
        QLayout* layout = m_window->layout();
        if (!m_wrapping || layout == nullptr) {
            return;
        }
        const QSize room = ClientRoom(Area(), Frame());
        const QSize layoutLeast = layout->totalMinimumSize();
        QSize least = m_ownLeast.expandedTo(layoutLeast);
        if (layout->hasHeightForWidth()) {
            const int widest = qMax(least.width(), qMin(room.width(), m_window->maximumWidth()));
            // Not lower than the room where even the widest window is higher: its other controls
            // make it so, and a wider window would not help them.
            const int highest = qMax(room.height(), layout->totalHeightForWidth(widest));
            if (layout->totalHeightForWidth(least.width()) > highest) {
                // The narrowest width at which the texts lie within the room's height.
                int narrow = least.width();
                int wide = widest;
                while (narrow < wide) {
                    const int middle = narrow + (wide - narrow) / 2;
                    if (layout->totalHeightForWidth(middle) > highest) {
                        narrow = middle + 1;
                    } else {
                        wide = middle;
                    }
                }
                least.setWidth(narrow);
            }
            const int at = qBound(least.width(), width, widest);
            least.setHeight(qMax(least.height(), layout->totalHeightForWidth(at)));
        }
        least = least.boundedTo(room);
        if (least != m_window->minimumSize()) {
            m_window->setMinimumSize(least);
            // Grown where it stands, it is moved in by the least, not placed again: the user may be
            // narrowing it.
            if (m_window->isVisible() && m_placed) {
                const QRect inside = PlacedInside(Area(), Frame(), m_window->geometry());
                if (inside != m_window->geometry()) {
                    m_window->setGeometry(inside);
                }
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
    // The owner's frame as its own fit has seen it; until then as if framed like this window.
    QRect OwnerFrame(const QWidget& owner) const {
        const ScreenFit* fit = Of(owner);
        const QMargins seen = fit != nullptr ? fit->SeenFrame() : QMargins();
        return owner.geometry().marginsAdded(seen.isNull() ? Frame() : seen);
    }

    void Place(const QMargins& frame) {
        m_placed = true;
        const QRect area = Area();
        QRect client = m_window->geometry();
        switch (m_placement) {
        case WindowPlacement::Kept:
            break;
        case WindowPlacement::Centred:
            client = CentredOver(area, frame, client.size());
            break;
        case WindowPlacement::OverOwner:
            client = CentredOver(m_owner && m_owner->isVisible() ? OwnerFrame(*m_owner) : area, frame,
                                 client.size());
            break;
        case WindowPlacement::Beside:
            if (m_owner && m_owner->isVisible()) {
                client = BesideOwner(area, frame, OwnerFrame(*m_owner), client.size());
            }
            break;
        }
        const QRect placed = PlacedInside(area, frame, client);
        m_placedSize = placed.size();
        if (placed != m_window->geometry()) {
            m_window->setGeometry(placed);
        }
    }

    QPointer<QWidget> m_window;
    std::shared_ptr<QMargins> m_seenFrames; // the frames of the application's windows, the rule's
    QPointer<QWindow> m_handle;
    QPointer<QWidget> m_content;
    QPointer<QLayout> m_row;   // the row of buttons below the scroll area, if the window has one
    QPointer<QWidget> m_owner; // OverOwner, Beside: the window shown when it was asked for
    WindowPlacement m_placement = WindowPlacement::Kept;
    QMargins m_frame;        // the frame the last placement saw; empty before the window manager's
    QMargins m_leastFrame;   // the frame the smallest size was last taken with
    QSize m_placedSize;      // the size the last placement gave
    bool m_placed = false;   // placed since the size was last asked for
    bool m_exposed = false;  // shown by the window system since it was last hidden
    bool m_settled = false;  // shown by the window system since its size was last asked for
    bool m_wrapping = false; // its smallest height follows its layout's height for its width
    QSize m_ownLeast;        // the smallest size the window or its layout gave it before it showed
    struct Pending {
        QSize size;
        WindowPlacement placement;
    };
    std::optional<Pending> m_pending; // asked for while the window manager was taking the window on
};

} // namespace

ScreenFitRule::ScreenFitRule(QApplication& application) {
    application.installEventFilter(this);
}

ScreenFitRule::~ScreenFitRule() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
}

bool ScreenFitRule::eventFilter(QObject* watched, QEvent* event) {
    // Qt has sized the window (adjustSize) and not yet mapped it: the fit's size and place are
    // the ones the window manager first sees.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (IsTopLevelWindow(*widget) && ScreenFit::Of(*widget) == nullptr) {
            ScreenFit::Start(*widget, PlacingWindow(*widget), m_seenFrames);
        }
    }
    return QObject::eventFilter(watched, event);
}

void SetWindowPlacement(QWidget& window, WindowPlacement placement) {
    window.setProperty(kPlacementProperty, static_cast<int>(placement));
}

void PutContentInScrollArea(QWidget& window, QObject* buttonRow) {
    QLayout* layout = window.layout();
    if (layout == nullptr || window.findChild<QScrollArea*>(kScrollName, Qt::FindDirectChildrenOnly)) {
        return;
    }
    auto* content = new QWidget;
    content->setObjectName(kContentName);
    content->setLayout(layout); // takes the layout and its widgets from the window
    auto* scroll = new QScrollArea;
    scroll->setObjectName(kScrollName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(scroll, 1);
    const auto [holder, index] =
        buttonRow != nullptr ? HolderOf(*layout, *buttonRow) : std::pair<QLayout*, int>();
    if (holder == nullptr) {
        return;
    }
    // The row goes below the scroll area as it lay below the content: the layout's side and bottom
    // margins around it, its spacing above it. Moved only now, once its widgets went through the
    // content as all the others did: the tab order stays the window's.
    const QMargins margins = layout->contentsMargins();
    const auto* grid = qobject_cast<const QGridLayout*>(holder);
    const int spacing = std::max(0, grid != nullptr ? grid->verticalSpacing() : holder->spacing());
    layout->setContentsMargins(margins.left(), margins.top(), margins.right(), 0);
    QLayoutItem* item = holder->takeAt(index);
    auto* row = new QVBoxLayout;
    row->setObjectName(kButtonRowName);
    row->setContentsMargins(margins.left(), spacing, margins.right(), margins.bottom());
    outer->addLayout(row);
    if (QWidget* widget = item->widget()) {
        const Qt::Alignment alignment = item->alignment();
        delete item;
        row->addWidget(widget, 0, alignment);
    } else if (QLayout* inner = item->layout()) {
        inner->setParent(nullptr);
        row->addLayout(inner);
    }
}

QSize AroundScrollingContent(const QWidget& window, QSize content) {
    const QSize row = ButtonRowSize(ButtonRowOf(window));
    return {std::max(content.width(), row.width()), content.height() + row.height()};
}

QSize ScreenRoom(const QWidget& window) {
    const QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    const ScreenFit* fit = ScreenFit::Of(window);
    return ClientRoom(screen != nullptr ? screen->availableGeometry() : QRect(),
                      fit != nullptr ? fit->Frame() : kAssumedFrame);
}

void ResizeWithinScreen(QWidget& window, QSize wanted) {
    if (ScreenFit* fit = ScreenFit::Of(window)) {
        fit->Resize(wanted);
    } else {
        window.resize(wanted);
    }
}

} // namespace ondara

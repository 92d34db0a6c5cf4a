#include "common/widgets/view_keeping_scroll_area.h"

#include "common/gui_thread_call.h"
#include "common/widgets/focus_heir_rules.h"

#include <QEvent>
#include <QScrollBar>

#include <vector>

namespace ondara {

ViewKeepingScrollArea::ViewKeepingScrollArea(PartnerOf partnerOf, QWidget* parent)
    : QScrollArea(parent), m_partnerOf(std::move(partnerOf)) {}

ViewKeepingScrollArea::ViewKeepingScrollArea(PartnerOf partnerOf, QWidget* content, const QString& name)
    : ViewKeepingScrollArea(std::move(partnerOf), nullptr) {
    setObjectName(name);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
}

QSize ViewKeepingScrollArea::sizeHint() const {
    const int f = 2 * frameWidth();
    QSize size(f, f);
    if (widget() != nullptr) {
        size += widgetResizable() ? widget()->sizeHint().expandedTo(widget()->minimumSizeHint())
                                  : widget()->size();
    }
    const QMargins margins = viewportMargins();
    return size.grownBy(margins);
}

void ViewKeepingScrollArea::ScrollBeside(QScrollArea& leader) {
    m_leader = &leader;
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar* mine = verticalScrollBar();
    QScrollBar* theirs = leader.verticalScrollBar();
    connect(theirs, &QScrollBar::rangeChanged, this, [this] { FollowLeader(); });
    connect(theirs, &QScrollBar::valueChanged, mine, &QScrollBar::setValue);
    // A wheel turned over this view, or a control reached with Tab, scrolls both.
    connect(mine, &QScrollBar::valueChanged, theirs, &QScrollBar::setValue);
    m_leaderView = leader.viewport();
    m_leaderBar = leader.horizontalScrollBar();
    m_leaderContent = leader.widget();
    for (QObject* part : {m_leaderView.data(), m_leaderBar.data(), m_leaderContent.data()}) {
        if (part != nullptr) {
            part->installEventFilter(this);
        }
    }
    FollowLeader();
}

void ViewKeepingScrollArea::FollowLeader() {
    if (m_leader == nullptr || widget() == nullptr) {
        return;
    }
    // The leader's bar along the bottom takes the height of its view; here that height stays empty.
    const QScrollBar* bar = m_leader->horizontalScrollBar();
    const int below = bar->isVisibleTo(m_leader) ? bar->height() : 0;
    if (viewportMargins().bottom() != below) {
        setViewportMargins(0, 0, 0, below);
    }
    if (m_leader->widget() != nullptr) {
        const int height = m_leader->widget()->height();
        if (widget()->minimumHeight() != height) {
            widget()->setMinimumHeight(height);
        }
    }
    verticalScrollBar()->setValue(m_leader->verticalScrollBar()->value());
}

bool ViewKeepingScrollArea::focusNextPrevChild(bool next) {
    QWidget* holder = window()->focusWidget();
    // Qt asks this way both for Tab and for a focused control that was just disabled.
    if (holder == nullptr || holder->isEnabled() || widget() == nullptr || !widget()->isAncestorOf(holder)) {
        return QScrollArea::focusNextPrevChild(next);
    }
    if (holder == m_standIn && (m_lost != nullptr || m_partner != nullptr)) {
        // The stand-in was disabled by the same work: the control and its pair still take the
        // focus back once one of them is enabled.
        m_standIn = this;
        setFocus(Qt::OtherFocusReason);
        PostBehind(this, [this] { HandOnFocus(); });
        return true;
    }
    Watch(false);
    m_lost = holder;
    m_partner = m_partnerOf(holder);
    m_next = next;
    m_standIn = this;
    setFocus(Qt::OtherFocusReason);
    // The pair's other half is enabled by the same work, after this one was disabled.
    PostBehind(this, [this] { HandOnFocus(); });
    return true;
}

void ViewKeepingScrollArea::Watch(bool watch) {
    for (QWidget* w : {m_lost.data(), m_partner.data()}) {
        if (w != nullptr) {
            watch ? w->installEventFilter(this) : w->removeEventFilter(this);
        }
    }
    if (!watch) {
        m_lost = m_partner = m_standIn = nullptr;
    }
}

bool ViewKeepingScrollArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        // What the content asks for has changed: so has what this view asks for, which the layout
        // holding it only learns this way.
        updateGeometry();
    }
    if (watched != nullptr &&
        (watched == m_leaderView || watched == m_leaderBar || watched == m_leaderContent) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        // Once the leader's layout has settled.
        PostBehind(this, [this] { FollowLeader(); });
    }
    if (event->type() == QEvent::EnabledChange && (watched == m_lost || watched == m_partner)) {
        PostBehind(this, [this] { HandOnFocus(); });
    }
    return QScrollArea::eventFilter(watched, event);
}

void ViewKeepingScrollArea::HandOnFocus() {
    if (m_standIn == nullptr || window()->focusWidget() != m_standIn) {
        Watch(false); // the focus went elsewhere meanwhile: a click, a page's own choice
        return;
    }
    std::vector<QWidget*> controls;
    std::vector<FocusCandidate> candidates;
    const auto add = [&](QWidget* w) {
        FocusCandidate c;
        c.takesFocus = w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus) != 0 &&
                       w->focusProxy() == nullptr;
        c.inContent = widget()->isAncestorOf(w);
        if (c.inContent) {
            c.place = QRect(w->mapTo(viewport(), QPoint(0, 0)), w->size());
        }
        controls.push_back(w);
        candidates.push_back(c);
    };
    for (QWidget* w : {m_lost.data(), m_partner.data()}) {
        if (w != nullptr && w->window() == window()) {
            add(w);
        }
    }
    const std::size_t pairCount = controls.size();
    QWidget* from = m_lost ? m_lost.data() : this;
    // The chain is a ring through the window's widgets; the bound only guards against a broken one.
    const qsizetype bound = window()->findChildren<QWidget*>().size() + 1;
    QWidget* w = m_next ? from->nextInFocusChain() : from->previousInFocusChain();
    for (qsizetype step = 0; w != nullptr && w != from && step < bound; ++step) {
        if (w != this && w->window() == window() && w != m_partner) {
            add(w);
        }
        w = m_next ? w->nextInFocusChain() : w->previousInFocusChain();
    }
    const FocusHeirChoice choice = FocusHeir(candidates, pairCount, viewport()->rect());
    QWidget* heir = choice.heir ? controls[*choice.heir] : this;
    if (heir != window()->focusWidget()) {
        heir->setFocus(Qt::OtherFocusReason);
    }
    if (choice.standIn && pairCount > 0) {
        m_standIn = heir;
        Watch(true);
    } else {
        Watch(false);
    }
}

} // namespace ondara

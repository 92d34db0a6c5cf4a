/*
 * Shows a PDF guide one page at a time and moves through it by buttons, page field and keys. A key
 * press in one of the window's controls passes the event filter to PageByKey, which asks
 * MoveInGuide for the target spot and hands it to GoTo; buttons and field reach GoTo through
 * ShowPage. GoTo turns the page, scrolls, and has UpdateControls bring the controls in line. Pages
 * count from 1 here but from 0 in Qt's navigator, and CurrentPage and GoTo do the conversion.
 */
#include "main_program/help/help_viewer.h"

#include "common/widgets/window_fit.h"
#include "common/widgets/window_modality.h"
#include "main_program/help/help_codes.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace ondara {

// Works on plain numbers alone, without the window. With a maximum of 500, a line step of 20 and a
// value of 490, LineDown stops at 500, and the next LineDown goes to the top of the following
// page. A page that fits the view has maximum 0, so it is at its top and its bottom at once and
// any of the four step keys turns it.
GuideSpot MoveInGuide(GuideKey key, int page, int pages, const GuideScroll& scroll) {
    const bool atTop = scroll.value <= 0;
    const bool atBottom = scroll.value >= scroll.maximum;
    switch (key) {
    case GuideKey::LineDown:
    case GuideKey::ScreenDown:
        if (atBottom) {
            return page < pages ? GuideSpot{page + 1, 0} : GuideSpot{page, scroll.maximum};
        }
        return {page,
                std::min(scroll.maximum,
                         scroll.value + (key == GuideKey::LineDown ? scroll.lineStep : scroll.screenStep))};
    case GuideKey::LineUp:
    case GuideKey::ScreenUp:
        if (atTop) {
            // The height of the previous page isn't known here, so its bottom is asked for as
            // kGuidePageEnd, which the scroll bar later cuts to its real maximum.
            return page > 1 ? GuideSpot{page - 1, kGuidePageEnd} : GuideSpot{page, 0};
        }
        return {page,
                std::max(0, scroll.value - (key == GuideKey::LineUp ? scroll.lineStep : scroll.screenStep))};
    case GuideKey::First:
        return {1, 0};
    case GuideKey::Last:
        // With no pages this still names page 1, never page 0.
        return {std::max(1, pages), kGuidePageEnd};
    }
    return {page, scroll.value};
}

// A plain window of its own, as a separate reader's would be: no owner, so the window manager
// stacks it as the user clicks, gives it its own task bar entry and minimizes it alone.
HelpViewer::HelpViewer() : QWidget(nullptr, Qt::Window) {
    setWindowTitle(QString::fromUtf8(kHelpCaption));
    m_document = new QPdfDocument(this);
    m_view = new QPdfView(this);
    m_view->setObjectName(QStringLiteral("guideView"));
    m_view->setPageMode(QPdfView::PageMode::SinglePage);
    // Read at the window's width: the whole page would leave its text a few pixels high.
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    // No margin above and below: the whole page then fits the view's height, and a key turns it
    // at once.
    m_view->setDocumentMargins(QMargins(6, 0, 6, 0));

    m_previous = new QPushButton(QStringLiteral("< Previous Page"), this);
    m_previous->setObjectName(QStringLiteral("previousPage"));
    m_next = new QPushButton(QStringLiteral("Next Page >"), this);
    m_next->setObjectName(QStringLiteral("nextPage"));
    m_page = new QSpinBox(this);
    m_page->setObjectName(QStringLiteral("page"));
    m_page->setMinimum(1);
    m_pageCount = new QLabel(this);
    m_fitWidth = new QPushButton(QStringLiteral("Fit Width"), this);
    m_fitWidth->setObjectName(QStringLiteral("fitWidth"));
    m_fitPage = new QPushButton(QStringLiteral("Whole Page"), this);
    m_fitPage->setObjectName(QStringLiteral("wholePage"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(m_previous);
    bar->addWidget(m_next);
    bar->addSpacing(12);
    bar->addWidget(new QLabel(QStringLiteral("Page"), this));
    bar->addWidget(m_page);
    bar->addWidget(m_pageCount);
    bar->addStretch();
    bar->addWidget(m_fitWidth);
    bar->addWidget(m_fitPage);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(4, 4, 4, 4);
    main->addLayout(bar);
    main->addWidget(m_view, 1);

    // The keys page through the guide wherever the focus is in it.
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_view, m_previous, m_next, m_page, m_fitWidth, m_fitPage}) {
        w->installEventFilter(this);
    }
    // The buttons need no range check of their own, as ShowPage clamps the page to the guide.
    connect(m_previous, &QPushButton::clicked, this, [this] { ShowPage(CurrentPage() - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { ShowPage(CurrentPage() + 1); });
    connect(m_page, &QSpinBox::valueChanged, this, [this](int page) {
        if (page != CurrentPage()) {
            ShowPage(page);
        }
    });
    connect(m_fitWidth, &QPushButton::clicked, this,
            [this] { m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth); });
    connect(m_fitPage, &QPushButton::clicked, this,
            [this] { m_view->setZoomMode(QPdfView::ZoomMode::FitInView); });
    // Also catches page turns that don't come through GoTo, so the field and buttons can't fall
    // behind the view.
    connect(m_view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this,
            &HelpViewer::UpdateControls);
    resize(720, 900);
    SetWindowPlacement(*this, WindowPlacement::Beside);
    SetWindowRole(*this, WindowRole::Companion);
    UpdateControls();
}

bool HelpViewer::Open(const QString& path, int page) {
    // The same path is loaded again only if the document isn't ready. Otherwise the guide stays as
    // it is, with the zoom the reader chose, and just the page changes.
    if (path != m_loaded || m_document->status() != QPdfDocument::Status::Ready) {
        // The view lets go of the old document before the load replaces it, and m_loaded is
        // emptied so that a failed load is not taken for a shown guide next time.
        m_view->setDocument(nullptr);
        m_loaded.clear();
        if (m_document->load(path) != QPdfDocument::Error::None || m_document->pageCount() < 1) {
            // Closing makes PageCount return 0, even for a file that loaded but has no pages.
            // HelpService relies on that count to hide the empty window.
            m_document->close();
            UpdateControls();
            return false;
        }
        m_loaded = path;
        m_view->setDocument(m_document);
    }
    ShowPage(page);
    m_view->setFocus(Qt::OtherFocusReason);
    return true;
}

void HelpViewer::ShowPage(int page) {
    const int count = PageCount();
    if (count < 1) {
        return;
    }
    // The clamp needs a count of at least 1, hence the return above. In a guide of 12 pages, page
    // 40 shows page 12 and page 0 shows page 1.
    GoTo({std::clamp(page, 1, count), 0});
}

// The page, then the place on it: the view lays out a page as it turns to it.
void HelpViewer::GoTo(GuideSpot spot) {
    if (spot.page != CurrentPage()) {
        // Skipped when the page is already current, so a scroll within the page adds no jump to
        // the navigator's history.
        m_view->pageNavigator()->jump(spot.page - 1, QPointF(), 0);
    }
    m_view->verticalScrollBar()->setValue(spot.scroll); // kept within the page
    // Needed besides the page-changed signal: a guide newly opened at page 1 may already stand
    // there, so no signal comes, yet the page count must be filled in.
    UpdateControls();
}

bool HelpViewer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        // The page field keeps its own keys (Up and Down step its number) but Page Up and Down.
        const bool fieldKey =
            watched == m_page && key.key() != Qt::Key_PageUp && key.key() != Qt::Key_PageDown;
        if (!fieldKey && PageByKey(key)) {
            // Taking the event here keeps the focused widget from acting on the same key a second
            // time, such as the view scrolling after the page has turned.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool HelpViewer::PageByKey(const QKeyEvent& event) {
    // Arrows on the number pad carry the keypad modifier; without removing it they would count as
    // modified keys and be refused below.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    GuideKey key;
    switch (event.key()) {
    case Qt::Key_Down:
        key = GuideKey::LineDown;
        break;
    case Qt::Key_Up:
        key = GuideKey::LineUp;
        break;
    case Qt::Key_PageDown:
        key = GuideKey::ScreenDown;
        break;
    case Qt::Key_PageUp:
        key = GuideKey::ScreenUp;
        break;
    case Qt::Key_Home:
        key = GuideKey::First;
        break;
    case Qt::Key_End:
        key = GuideKey::Last;
        break;
    default:
        return false;
    }
    const bool homeOrEnd = key == GuideKey::First || key == GuideKey::Last;
    // Keys with other modifiers go on to the focused widget. Ctrl+Home and Ctrl+End are let
    // through and do the same as Home and End.
    if (PageCount() < 1 ||
        (modifiers != Qt::NoModifier && !(homeOrEnd && modifiers == Qt::ControlModifier))) {
        return false;
    }
    const QScrollBar* bar = m_view->verticalScrollBar();
    GoTo(MoveInGuide(key, CurrentPage(), PageCount(),
                     {bar->value(), bar->maximum(), bar->singleStep(), bar->pageStep()}));
    return true;
}

int HelpViewer::CurrentPage() const {
    return PageCount() > 0 ? m_view->pageNavigator()->currentPage() + 1 : 0;
}

int HelpViewer::PageCount() const {
    // Any status but Ready counts as no pages, which also makes CurrentPage 0 and turns ShowPage
    // and the paging keys into no-ops.
    return m_document->status() == QPdfDocument::Status::Ready ? m_document->pageCount() : 0;
}

void HelpViewer::UpdateControls() {
    const int count = PageCount();
    const int current = CurrentPage();
    m_previous->setEnabled(current > 1);
    // Without a document current is 0, so both buttons are disabled.
    m_next->setEnabled(current > 0 && current < count);
    m_page->setEnabled(count > 0);
    // Signals are held back because a lower maximum can change the value by itself: with the field
    // at 50 and a new guide of 12 pages, setMaximum would report 12 and the handler would move the
    // guide there. The maximum is set before the value, which would otherwise be cut to the old
    // limit.
    m_page->blockSignals(true);
    m_page->setMaximum(std::max(1, count));
    m_page->setValue(std::max(1, current));
    m_page->blockSignals(false);
    m_pageCount->setText(QStringLiteral("of %1").arg(count));
}

} // namespace ondara

#include "main_program/help/help_viewer.h"

#include "common/widgets/window_fit.h"
#include "main_program/help/help_codes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ondara {

// A plain window of its own, as a separate reader's would be: no owner, so the window manager
// stacks it as the user clicks, gives it its own task bar entry and minimizes it alone.
HelpViewer::HelpViewer() : QWidget(nullptr, Qt::Window) {
    setWindowTitle(QString::fromUtf8(kHelpCaption));
    m_document = new QPdfDocument(this);
    m_view = new QPdfView(this);
    m_view->setObjectName(QStringLiteral("guideView"));
    m_view->setPageMode(QPdfView::PageMode::SinglePage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitInView);

    m_previous = new QPushButton(QStringLiteral("< Previous Page"), this);
    m_previous->setObjectName(QStringLiteral("previousPage"));
    m_next = new QPushButton(QStringLiteral("Next Page >"), this);
    m_next->setObjectName(QStringLiteral("nextPage"));
    m_page = new QSpinBox(this);
    m_page->setObjectName(QStringLiteral("page"));
    m_page->setMinimum(1);
    m_pageCount = new QLabel(this);
    m_fitWidth = new QPushButton(QStringLiteral("Fit Width"), this);
    m_fitPage = new QPushButton(QStringLiteral("Whole Page"), this);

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
    connect(m_view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this,
            &HelpViewer::UpdateControls);
    resize(720, 900);
    SetWindowPlacement(*this, WindowPlacement::Beside);
    UpdateControls();
}

bool HelpViewer::Open(const QString& path, int page) {
    if (path != m_loaded || m_document->status() != QPdfDocument::Status::Ready) {
        m_view->setDocument(nullptr);
        m_loaded.clear();
        if (m_document->load(path) != QPdfDocument::Error::None || m_document->pageCount() < 1) {
            m_document->close();
            UpdateControls();
            return false;
        }
        m_loaded = path;
        m_view->setDocument(m_document);
    }
    ShowPage(page);
    return true;
}

void HelpViewer::ShowPage(int page) {
    const int count = PageCount();
    if (count < 1) {
        return;
    }
    page = std::clamp(page, 1, count);
    m_view->pageNavigator()->jump(page - 1, QPointF(), 0);
    UpdateControls();
}

int HelpViewer::CurrentPage() const {
    return PageCount() > 0 ? m_view->pageNavigator()->currentPage() + 1 : 0;
}

int HelpViewer::PageCount() const {
    return m_document->status() == QPdfDocument::Status::Ready ? m_document->pageCount() : 0;
}

void HelpViewer::UpdateControls() {
    const int count = PageCount();
    const int current = CurrentPage();
    m_previous->setEnabled(current > 1);
    m_next->setEnabled(current > 0 && current < count);
    m_page->setEnabled(count > 0);
    m_page->blockSignals(true);
    m_page->setMaximum(std::max(1, count));
    m_page->setValue(std::max(1, current));
    m_page->blockSignals(false);
    m_pageCount->setText(QStringLiteral("of %1").arg(count));
}

} // namespace ondara

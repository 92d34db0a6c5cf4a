/*
 * Assembles a part window from a scenario list and a results pane in a vertical splitter, and
 * controls its place. Focus changes in the panes are recorded and passed to the host, and resizing
 * divides the height again by the host's current mode. Outside Edit Mode, a move away from the
 * stored placement is undone unless it was announced beforehand.
 */
#include "automation/editor/part_window.h"

#include "automation/editor/frame_rules.h"
#include "automation/editor/tool_icons.h"

#include <QCloseEvent>
#include <QSplitter>

namespace ondara {

namespace {

// CustomizeWindowHint switches off Qt's default title bar hints, so only the buttons named here
// are asked for.
Qt::WindowFlags FlagsWithMenu(bool shown) {
    // A caption, a sizing border and a maximize box; no minimize box.
    Qt::WindowFlags flags = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (shown) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
    }
    return flags;
}

} // namespace

PartWindow::PartWindow(Scenario& scenario, bool sender, PartHost& host, QWidget* parent)
    : QMdiSubWindow(parent, FlagsWithMenu(true)), m_scenarioId(scenario.id), m_sender(sender), m_host(host) {
    setObjectName(sender ? "senderPartWindow" : "receiverPartWindow");
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowIcon(ApplicationIcon());
    m_splitter = new QSplitter(Qt::Vertical);
    m_splitter->setChildrenCollapsible(false);
    m_view = new ScenarioView(scenario, sender, host);
    m_results = new ResultsPane(scenario.Part(sender), sender, host);
    m_splitter->addWidget(m_view);
    m_splitter->addWidget(m_results);
    setWidget(m_splitter);
    setFocusProxy(m_view);
    connect(m_view->List(), &ScenarioListBox::focusEntered, this, [this] {
        m_listFocusPane = true;
        m_host.CommandStateChanged();
    });
    connect(m_results, &ResultsPane::focusEntered, this, [this] {
        m_listFocusPane = false;
        m_host.CommandStateChanged();
    });
    m_autoSave.setTimerType(Qt::CoarseTimer);
    ShowTitle(scenario.Part(sender).title);
}

void PartWindow::ShowTitle(const std::string& title) {
    setWindowTitle(QString::fromStdString(title));
}

void PartWindow::SetSystemMenu(bool shown) {
    // Changing the flags hides the window and may shift it, so the place is saved first, the
    // one-shot pass lets the move through, and show() comes last.
    const QRect place = geometry();
    setWindowFlags(FlagsWithMenu(shown));
    m_oneShotMove = true;
    setGeometry(place);
    show();
}

void PartWindow::ApplySplit(bool editMode) {
    const int total = m_splitter->height();
    // Before the first layout there may be no height to divide.
    if (total <= 0) {
        return;
    }
    const int list = ListPaneHeight(total, editMode);
    // The results pane gets the remainder, so the sizes add up: a list of 280 out of 400 leaves
    // 120.
    m_splitter->setSizes({list, total - list});
}

void PartWindow::StoreRunPlacement() {
    m_runPlacement = geometry();
    m_runPlacementStored = true;
}

void PartWindow::ForgetRunPlacement() {
    m_runPlacementStored = false;
}

void PartWindow::closeEvent(QCloseEvent* event) {
    // Closing either part window closes the whole scenario, after its question.
    event->ignore();
    emit closeRequested(m_scenarioId);
}

void PartWindow::resizeEvent(QResizeEvent* event) {
    QMdiSubWindow::resizeEvent(event);
    ApplySplit(m_host.EditMode());
}

// With a stored corner of (0, 0), a drag to (30, 40) is put back at once. The setGeometry call can
// raise another move event, which m_restoring sends out early instead of into a loop. The one-shot
// pass is used up by whichever move event comes next, and a maximized window is left alone.
void PartWindow::moveEvent(QMoveEvent* event) {
    QMdiSubWindow::moveEvent(event);
    if (m_host.EditMode() || m_restoring) {
        m_oneShotMove = false;
        return;
    }
    if (m_runPlacementStored && !m_oneShotMove && geometry() != m_runPlacement && !isMaximized()) {
        m_restoring = true;
        setGeometry(m_runPlacement);
        m_restoring = false;
    }
    m_oneShotMove = false;
}

} // namespace ondara

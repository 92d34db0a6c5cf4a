/*
 * Runs the main window, whose pages are built one by one after it is shown empty. Queued passes
 * create the next page until the throughput page, whose pass also loads the rows, the start
 * context and the start switches. From then on timers, tab changes, menu commands and the job's
 * calls meet in the GUI thread, and most end by refreshing the buttons, the menu bar or the status
 * groups from the job's live state. The closing routes share one set of steps and one gate, and
 * m_closing marks the point of no return.
 */
#include "main_program/main_window/ondara_dlg.h"

#include "common/gui_thread_call.h"
#include "common/program_names.h"
#include "common/prompt.h"
#include "common/trace.h"
#include "common/widgets/dialog_units.h"
#include "common/widgets/layout_scale.h"
#include "common/widgets/view_keeping_scroll_area.h"
#include "common/widgets/window_fit.h"
#include "common/widgets/window_fit_rules.h"
#include "common/widgets/window_focus.h"
#include "common/widgets/window_forward.h"
#include "common/widgets/window_modality.h"
#include "common/widgets/x11_properties.h"
#include "main_program/app/automation_tool_commands.h"
#include "main_program/app/startup_rules.h"
#include "main_program/controls/control_colors.h"
#include "main_program/controls/en_tab_widget.h"
#include "main_program/controls/group_box.h"
#include "main_program/controls/skin_button.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_file.h"
#include "main_program/core/context_state.h"
#include "main_program/core/help_page.h"
#include "main_program/core/readiness.h"
#include "main_program/core/recent_contexts.h"
#include "main_program/core/settings.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/main_window/about_dialog.h"
#include "main_program/main_window/auto_complete_dialog.h"
#include "main_program/main_window/forewarnings_dialog.h"
#include "main_program/main_window/general_parameters_dialog.h"
#include "main_program/main_window/getting_started_actions.h"
#include "main_program/main_window/getting_started_wizard.h"
#include "main_program/main_window/main_menu.h"
#include "main_program/main_window/program_icon.h"
#include "main_program/main_window/program_services.h"
#include "main_program/main_window/status_counters.h"
#include "main_program/main_window/tcpip_stack_dialog.h"
#include "main_program/pages/receiver_page.h"
#include "main_program/pages/receiver_page_calls.h"
#include "main_program/pages/sender_page_calls.h"
#include "main_program/pages/sender_parameters_page.h"
#include "main_program/remote/automation_state.h"
#include "main_program/remote/file_receiving_thread.h"
#include "main_program/remote/widgets/file_transfer_dialog.h"
#include "main_program/remote/widgets/serving_progress_window.h"
#include "main_program/resources/strings.h"
#include "main_program/statistics/widgets/page_helpers.h"
#include "main_program/statistics/widgets/scenario_pages.h"
#include "main_program/statistics/widgets/sender_statistics_page.h"
#include "main_program/statistics/widgets/statistics_lists.h"
#include "main_program/statistics/widgets/throughput_page.h"
#include "platform/clock.h"
#include "platform/program_path.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QResizeEvent>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace ondara {

namespace {

constexpr ColorRef kTabBackground = 0xA08000;
constexpr int kTabDrawMode = 2;
constexpr int kCentred = 768;
// The graph area holds 330 points; one graph period scrolls it by one.
constexpr int kGraphAreaPoints = 330;
constexpr const char* kStartCaption = "Start Sender and\nReceiver";
constexpr const char* kStopCaption = "Stop Sender and\nReceiver";

// Field order of a status group.
enum StatusField { kActiveField = 0, kProtocolsField = 1, kSendingField = 2, kReceivingField = 3 };

// An answer other than Yes counts as no, so dismissing the box takes the cautious branch.
bool AskYesNo(int id) {
    return CurrentPrompt().Show({kProductTitle, LoadString(id), PromptIcon::Information,
                                 PromptButtons::YesNo}) == PromptAnswer::Yes;
}

// A value of a status group: navy text on white, on the button face while disabled.
QLabel* ValueField(QWidget* parent, int minimumWidth) {
    auto* label = new QLabel(QStringLiteral(" "), parent);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    // Active and Inactive get the same colours, so a value does not change its look when the
    // window loses the focus. The Disabled colour set below then needs no further code: disabling
    // the surrounding group box is enough to turn its values to the button face.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Window, Qt::white);
        pal.setColor(group, QPalette::WindowText, ColorFromRef(kNavyText));
    }
    pal.setColor(QPalette::Disabled, QPalette::Window, QApplication::palette().color(QPalette::Button));
    label->setPalette(pal);
    label->setMinimumWidth(minimumWidth);
    label->setContentsMargins(4, 1, 4, 1);
    return label;
}

// Copies the live state into plain values, so that the menu rules decide on one snapshot. Whether
// the receiver page exists is passed in, because only the window knows it.
MenuStateInputs ReadMenuStateInputs(MainJob& job, const MainSettings& settings,
                                    const MainDialogOptions& options, bool receiverPageExists) {
    MenuStateInputs in;
    in.guiReady = job.State().guiReady.load();
    in.receiverPageExists = receiverPageExists;
    // This looks at each connection's running flag, while runningSenders below counts by the
    // access states. The two are kept apart because they are different sources and the rules
    // receive both.
    for (const SenderCnxStatus& status : job.Traffic().SenderStatus) {
        in.anySenderRunningFlag = in.anySenderRunningFlag || status.running.Load() != 0;
    }
    in.runningSenders = CountRunningSenderCnx(job.Traffic().senderAccess);
    in.receiving = job.State().rows.receivingFlag.load();
    in.automaticRunning = job.AutomaticRunning();
    in.scenarioRunning = job.ScenarioRunning();
    in.multipleInstance = options.multipleInstance;
    in.osClass = options.osClass;
    in.automationToolPathFound = settings.automationToolFound;
    // A window number of 0 stands for a tool that has not registered.
    in.automationToolRegistered = job.Automation().ToolWindow() != 0;
    return in;
}

} // namespace

// The closing steps on this window and the program.
class COndaraDlg::CloseSteps final : public CloseActions {
public:
    explicit CloseSteps(COndaraDlg& window) : m_window(window) {}

    // These answers are read from the running program at the moment of the call, not stored when
    // the closing begins, so a step sees what the steps before it changed.
    bool WindowsEnding() override { return m_window.m_services.SessionEnding(); }
    bool ScenarioRunning() override { return m_window.m_job.ScenarioRunning(); }
    bool TrafficRunning() override { return m_window.m_job.AnyTrafficRunning(); }
    bool StartedAutomatic() override { return m_window.m_options.flags.startAutomaticSwitch; }
    bool FileServingRunning() override { return m_window.m_fileServer.FileReceivingState() != 0; }
    bool StopFileServing() override { return m_window.m_services.StopFileReceivingThread(false); }
    void RestartFileServing() override { m_window.m_services.StartFileReceivingThreadIfStopped(); }
    // The interface has no argument for the time of the user's action, so OnCloseRequest stores it
    // in the window before the steps run.
    void BringWindowForward() override { m_window.OnRaiseRequest(m_window.m_closeRequestTime); }
    // The qualifier is needed: inside this class the plain name means this method, which would
    // call itself without end. AskSaveIfModified below is qualified for the same reason.
    bool AskYesNo(int stringId) override { return ondara::AskYesNo(stringId); }
    void ShowError(int stringId) override {
        CurrentPrompt().Show({kProductTitle, LoadString(stringId), PromptIcon::Error, PromptButtons::Ok});
    }
    // Goes through the window's own handler rather than straight to the job, so the Start and Stop
    // buttons follow the stop even if the closing is refused afterwards.
    void StopAll() override { m_window.OnStopAll(); }
    void KillTimer() override {
        m_window.m_timer->stop();
        m_window.m_durationTimer->stop();
        // Tells closeEvent that both timers are already stopped, so it does not run this step a
        // second time.
        m_window.m_timerStopped = true;
    }
    void AskSaveIfModified() override { ondara::AskSaveIfModified(m_window.m_state, m_window.m_services); }
    // The close command runs later from the event queue, when this call has returned. That is why
    // servingWasRunning travels along by value.
    void PostCloseCommand(bool servingWasRunning) override {
        // Dropped when the window is gone first.
        PostBehind(&m_window, [window = &m_window, servingWasRunning] {
            window->RunCloseCommandNow(servingWasRunning);
        });
    }

private:
    COndaraDlg& m_window;
};

// The window's share of the sender statistics state's calls, from any thread.
class COndaraDlg::StatisticsLink final : public SenderStatisticsWidgets {
public:
    // Calls reach the window through a link that can be cut. The job shares ownership of this
    // object, so it may outlive the window, and Detach must be called before the window goes.
    explicit StatisticsLink(COndaraDlg* window) : m_link(std::make_shared<PageLink<COndaraDlg>>(window)) {}
    void Detach() { m_link->Detach(); }

    void EnableSenderStatistics(bool enable) override {
        m_link->Run([enable](COndaraDlg& w) { w.EnableSenderStatistics(enable); });
    }
    void EnableMainStartButton() override {
        m_link->Run([](COndaraDlg& w) { w.m_start->EnableWindow(true); });
    }

private:
    std::shared_ptr<PageLink<COndaraDlg>> m_link;
};

// Builds the frame, the four tabs and the status band, but no page: the tabs hold empty stacks
// until the page chain fills them. The page pointers are therefore null for a while, which is why
// methods here test them before use.
COndaraDlg::COndaraDlg(MainJob& job, MainSettings& settings, platform::SettingsStore& profile,
                       ProgramServices& services, FileReceivingThread& fileServer,
                       AutoCompleteHistories& histories, DialogOpeners& openers, HelpPageService& help,
                       StatisticsListsRegistry& statisticsLists, MainDialogOptions options, QWidget* parent)
    : QMainWindow(parent), m_job(job), m_settings(settings), m_profile(profile), m_state(job.State()),
      m_services(services), m_fileServer(fileServer), m_histories(histories), m_openers(openers),
      m_helpPages(help), m_statisticsLists(statisticsLists), m_options(std::move(options)),
      m_closeSteps(std::make_unique<CloseSteps>(*this)),
      m_statisticsLink(std::make_shared<StatisticsLink>(this)) {
    setWindowTitle(QString::fromUtf8(kProductTitle));
    setWindowIcon(ProgramIcon());
    SetWindowRole(*this, WindowRole::Main);
    m_content = new QWidget;
    auto* layout = new QVBoxLayout(m_content);
    BuildTabs();
    layout->addWidget(m_tabs, 1);
    auto* strip = new QWidget(m_content);
    BuildStatusGroups(strip);
    layout->addWidget(strip);
    // Each tab's rows scroll in their own view, below the tab strip and above the status band,
    // which stay in view with the pages' Start/Stop buttons. Only a window smaller than what stays
    // in view (one a window manager made smaller than its smallest size) scrolls as a whole. A
    // click on Start or Stop leaves every view where the user scrolled it.
    auto* scroll = new ViewKeepingScrollArea(FocusPartnerOf, this);
    scroll->setObjectName(QStringLiteral("mainScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_content);
    setCentralWidget(scroll);
    // The filter shows when the content's layout needs change, which happens as pages arrive.
    // eventFilter answers by computing the window's smallest size again.
    m_content->installEventFilter(this);

    // Busy until the first page exists; the buttons' enabling waits for that too.
    m_start->SetBusy(true);
    // The shared button logic learns of both buttons here. Its follower is set further down, after
    // m_menu exists, because the follower uses the menu.
    m_mainButtons.SetButtons(m_start, m_stop);
    EnableStopButton(m_stop, false);

    MainMenu::Handlers handlers;
    handlers.command = [this](int id) { OnCommand(id); };
    handlers.recentContext = [this](const std::string& path) {
        OpenDocumentFile(m_state, m_services, path, m_job.RunTimeStatusReset());
    };
    handlers.inputs = [this] {
        // The tool may have written its path since the last look.
        RereadAutomationToolPath(m_profile, m_settings, platform::RunningProgramPath());
        return ReadMenuStateInputs(m_job, m_settings, m_options, m_receiverPage != nullptr);
    };
    m_menu = std::make_unique<MainMenu>(*this, std::move(handlers));
    // An empty path adds nothing to the list. The call just fills the File menu with the contexts
    // stored in the profile.
    AddRecentContext({});
    // The menus grey and come back as traffic starts and stops, whichever tab is shown.
    m_mainButtons.SetFollower([this] { FollowRunningState(); });

    m_job.SetWindowCalls(this);
    m_job.Join(m_statisticsLink);
    // The first pass is queued, not called, so the constructor has finished and the event loop is
    // running before a page is built.
    PostPageChainPass();

    // The one-second heartbeat. A precise timer: a coarse one may come up to 5 % early.
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &COndaraDlg::OnTimer);
    m_timer->start();
    // The sender statistics' duration limits.
    m_durationTimer = new QTimer(this);
    // Twenty looks a second let a connection end close to its limit. With the heartbeat alone it
    // could run on for almost a second.
    m_durationTimer->setInterval(50);
    connect(m_durationTimer, &QTimer::timeout, this, [this] { m_job.SenderStatistics().OnTimer(); });
    m_durationTimer->start();

    // Both status groups start disabled. These calls also write the first counter texts, and they
    // work without pages because the page parts inside are guarded by null tests.
    EnableSenderStatistics(false);
    EnableReceiverStatistics(false);
    UpdateMenuState();
}

COndaraDlg::~COndaraDlg() {
    // COndaraApp destroys the job after this window, so each pointer the job holds to the window
    // or its pages is withdrawn first. The child widgets die after this body, when nothing may
    // call them any more.
    m_job.SetWindowCalls(nullptr);
    m_job.AttachSenderPage(nullptr);
    m_job.AttachReceiverPage(nullptr);
    m_job.Leave(m_statisticsLink.get());
    m_statisticsLink->Detach();
    // Both callbacks captured this window. They are emptied before its members go, so a late
    // button update cannot run them.
    m_mainButtons.SetInputsProvider({});
    m_mainButtons.SetFollower({});
    // The serving thread no longer uses the window once this returns.
    m_fileServer.SetProgress(nullptr);
    // A top-level window without a parent, so Qt does not delete it with the children. It is null
    // if closing came before the receiver page was built, and delete accepts that.
    delete m_servingWindow;
}

bool COndaraDlg::eventFilter(QObject* watched, QEvent* event) {
    // A page was built or shown for the first time: what the content needs may have grown.
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        // The filter sees the event before the content itself does, so its layout is not yet up to
        // date. Queuing the work lets the new minimum be read afterwards.
        PostBehind(this, [this] { UpdateMinimumSize(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void COndaraDlg::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Until MeasureLayoutScales has run, m_naturalSizes holds no measured sizes to choose from, so
    // earlier resizes leave the scale alone.
    if (m_scalesMeasured) {
        // Once the resize is done: the scale changes what the layouts ask for.
        PostBehind(this, [this] { FitLayoutScale(size()); });
    }
}

// Fits the band of status groups and main buttons to one layout scale, where 100 is full size. It
// needs both buttons, both count labels and their spacers, so BuildStatusGroups must have made
// them first.
void COndaraDlg::ScaleBand(int percent) {
    const DialogUnits du(m_start->parentWidget());
    // The main buttons: their full width where there is room, else what their widest caption needs.
    int caption = 0;
    // The captions break into two lines, so the lines are measured singly and the widest one
    // counts.
    for (const char* line : {"Start Sender and", "Stop Sender and", "Start Receiver", "Stop Receiver",
                             "and Receiver", "and Recevier"}) {
        caption = std::max(caption, m_start->fontMetrics().horizontalAdvance(QString::fromUtf8(line)));
    }
    // The caption sets a floor under the scaled width. If 72 units are 144 pixels, 8 units are 16
    // and the widest line takes 100, then 50 percent would give 72 pixels, but the button gets
    // 116.
    const int width = std::max(caption + du.X(8), du.X(72) * percent / 100);
    for (CxSkinButton* button : {m_start, m_stop}) {
        button->setFixedWidth(width);
    }
    // The active count in the column of the values below it, where there is room.
    int labels = 0;
    for (const char* label : {"Total Sending Throughput", "Total Receiving Throughput"}) {
        labels =
            std::max(labels, m_activeLabels[0]->fontMetrics().horizontalAdvance(QString::fromUtf8(label)));
    }
    for (std::size_t part = 0; part < m_activeGaps.size(); ++part) {
        // The gap fills the difference between the widest throughput label and the count's own
        // label: 170 against 120 pixels gives 50. Below 50 percent it is 0, and the count moves
        // left to leave room for the protocols.
        const int gap = percent >= 50 ? std::max(0, labels - m_activeLabels[part]->sizeHint().width()) : 0;
        if (m_activeGaps[part]->sizeHint().width() != gap) {
            // A spacer's new size has no effect until its layout is invalidated, hence the two
            // calls that follow. An unchanged gap skips all of this and causes no new layout pass.
            m_activeGaps[part]->changeSize(gap, 0, QSizePolicy::Fixed);
            QWidget* group = m_activeLabels[part]->parentWidget();
            group->layout()->invalidate();
            group->updateGeometry();
        }
    }
}

// Applies each scale to the real widgets in turn and notes the size the window would then ask for.
// It has to run after the pages exist, since their layouts are part of what is measured.
void COndaraDlg::MeasureLayoutScales() {
    static_assert(std::tuple_size_v<decltype(m_naturalSizes)> == kLayoutScales.size());
    for (std::size_t i = 0; i < kLayoutScales.size(); ++i) {
        ScaleLayouts(*m_content, kLayoutScales[i]);
        ScaleBand(kLayoutScales[i]);
        m_naturalSizes[i] = AroundContent(m_content->sizeHint());
    }
    m_scalesMeasured = true;
    // The loop leaves the widgets at the last scale, and the index has to say so. Otherwise
    // FitLayoutScale could take a needed change for one already made.
    m_layoutScale = kLayoutScales.size() - 1;
}

void COndaraDlg::FitLayoutScale(QSize room) {
    const std::size_t scale = LayoutScaleFor(room, m_naturalSizes);
    // An unchanged scale ends here. Without this test each step of a resize by hand would lay out
    // the whole content again.
    if (scale == m_layoutScale) {
        return;
    }
    m_layoutScale = scale;
    ScaleLayouts(*m_content, kLayoutScales[scale]);
    ScaleBand(kLayoutScales[scale]);
}

// Turns a size of the content into one of the window by adding the menu bar's height: 900 x 600
// with a bar of 24 becomes 900 x 624. A hidden bar adds nothing.
QSize COndaraDlg::AroundContent(QSize content) const {
    if (const QMenuBar* bar = menuBar(); bar != nullptr && !bar->isHidden()) {
        content.rheight() += bar->sizeHint().height();
    }
    return content;
}

QSize COndaraDlg::sizeHint() const {
    // Asks the content directly, because a scroll area caps its own size hint and would report
    // less than the pages want.
    return AroundContent(m_content->sizeHint());
}

void COndaraDlg::UpdateMinimumSize() {
    // The limit comes from what the content needs at least and from the room on the screen, so
    // both are read afresh at each call.
    const QSize least = ScrollingMinimum(AroundContent(m_content->minimumSizeHint()), ScreenRoom(*this));
    if (least != minimumSize()) {
        setMinimumSize(least);
    }
}

void COndaraDlg::BuildTabs() {
    m_tabs = new CEnTabWidget(kProgramTabLook);
    CEnTabCtrl* bar = m_tabs->TabCtrl();
    bar->SetBkgndColor(static_cast<int>(kTabBackground));
    bar->EnableDraw(kTabDrawMode);
    // Tabs 1 and 2 hold their normal page and the scenario page, one shown at a time.
    m_senderTab = new QStackedWidget;
    m_receiverTab = new QStackedWidget;
    // The position in this array is the tab number. Entries 1 and 2 are the same objects as
    // m_senderTab and m_receiverTab, while CreatePage reaches the outer two by index.
    m_stacks = {new QStackedWidget, m_senderTab, m_receiverTab, new QStackedWidget};
    const char* captions[] = {"Sender - Parameters", "Sender - Traffic + Statistics",
                              "Receiver - Traffic + Statistics", "Throughput Graphics"};
    for (std::size_t tab = 0; tab < m_stacks.size(); ++tab) {
        // The pages' rows and columns scroll where the window is smaller than the page; the
        // sender statistics and the scenario pages scroll their rows themselves, beside buttons
        // that stay in view, and fit any view.
        auto* view =
            new ViewKeepingScrollArea(FocusPartnerOf, m_stacks[tab], QStringLiteral("tabView%1").arg(tab));
        QWidget* page = view;
        if (tab == 2) {
            // The receiver page's Start/Stop row comes below the view once the page exists.
            m_receiverTabPage = new QWidget;
            auto* column = new QVBoxLayout(m_receiverTabPage);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            column->addWidget(view, 1);
            page = m_receiverTabPage;
        }
        m_tabs->addTab(page, QString::fromUtf8(captions[tab]));
    }
    m_tabs->setCurrentIndex(0);
    // Connected after the tabs are added and the first is selected, because those steps emit the
    // signal too. OnSelchangeTab uses m_start and m_menu, which do not exist yet at this point.
    connect(m_tabs, &QTabWidget::currentChanged, this, &COndaraDlg::OnSelchangeTab);
    // The desktop's keys between tabs, whatever has the focus: the tab widget only hears them from
    // a focus inside its page, and a tab change leaves the focus on the main buttons outside it.
    const auto tabKeys = [this](const QList<QKeySequence>& keys, int step) {
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(keys);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, step] {
            // setCurrentIndex emits currentChanged, so a tab reached by key passes through
            // OnSelchangeTab just as a clicked one does. The scenario state is read when the key
            // is pressed.
            m_tabs->setCurrentIndex(
                NeighbourTab(m_tabs->currentIndex(), step, m_tabs->count(), m_job.ScenarioRunning()));
        });
    };
    tabKeys({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, 1);
    // Shift with Tab can arrive as Backtab or as Tab, and with or without Shift still set, so the
    // backward step lists each form.
    tabKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::Key_Backtab),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
            -1);
}

void COndaraDlg::BuildStatusGroups(QWidget* strip) {
    const DialogUnits du(strip);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    const char* captions[] = {"Sender Statistics (based on application data)",
                              "Receiver Statistics (based on application data)"};
    // Part 0 is the sender and part 1 the receiver. m_groups, m_fields, m_activeLabels and
    // m_activeGaps all use this index, and so does UpdateStatusCounters.
    for (int part = 0; part < 2; ++part) {
        auto* group = new CSxGroupBox(QString::fromUtf8(captions[part]), strip);
        group->SetCaptionColors(kGroupCaptionColour, 0);
        group->SetBorderColors(kNavyText, kNavyText);
        group->SetAlignment(kCentred);
        auto* grid = new QGridLayout(group);
        grid->setHorizontalSpacing(du.X(4));
        grid->setVerticalSpacing(du.Y(2));
        const int valueWidth = du.X(60);
        auto& fields = m_fields[static_cast<std::size_t>(part)];
        fields[kActiveField] = ValueField(group, du.X(20));
        fields[kSendingField] = ValueField(group, valueWidth);
        fields[kReceivingField] = ValueField(group, valueWidth);
        fields[kProtocolsField] = ColouredLabel(QString(), kNavyText, group);
        // The count and the protocols follow their label: where room is short, the count leaves
        // the column of the values below for the protocols' sake.
        auto* activeRow = new QHBoxLayout;
        activeRow->setSpacing(du.X(4));
        m_activeLabels[static_cast<std::size_t>(part)] =
            ColouredLabel(QStringLiteral("Active Connections"), kNavyText, group);
        activeRow->addWidget(m_activeLabels[static_cast<std::size_t>(part)]);
        // The layout owns the spacer, and the array merely points to it so that ScaleBand can
        // change its width. It starts at 0 and gets its real width from the call below.
        m_activeGaps[static_cast<std::size_t>(part)] = new QSpacerItem(0, 0, QSizePolicy::Fixed);
        activeRow->addSpacerItem(m_activeGaps[static_cast<std::size_t>(part)]);
        activeRow->addWidget(fields[kActiveField]);
        activeRow->addWidget(fields[kProtocolsField], 1);
        // The row spans the three columns, so the grid does not line the count up with the values
        // below it. The spacer does that, and can give it up when room is short.
        grid->addLayout(activeRow, 0, 0, 1, 3);
        grid->addWidget(ColouredLabel(QStringLiteral("Total Sending Throughput"), kNavyText, group), 1, 0);
        grid->addWidget(fields[kSendingField], 1, 1, 1, 2);
        grid->addWidget(ColouredLabel(QStringLiteral("Total Receiving Throughput"), kNavyText, group), 2, 0);
        grid->addWidget(fields[kReceivingField], 2, 1, 1, 2);
        grid->setColumnStretch(2, 1);
        m_groups[static_cast<std::size_t>(part)] = group;
        row->addWidget(group, 1);
    }
    m_start = new CxSkinButton(m_state.guiReady, QString::fromUtf8(kStartCaption), strip);
    m_stop = new CxSkinButton(m_state.guiReady, QString::fromUtf8(kStopCaption), strip);
    m_start->setObjectName(QStringLiteral("mainStart"));
    m_stop->setObjectName(QStringLiteral("mainStop"));
    for (CxSkinButton* button : {m_start, m_stop}) {
        button->setFixedSize(du.X(72), du.Y(30));
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    // Called after the loop and after both buttons exist, since it touches both parts and both
    // buttons. It replaces the fixed width just given with one that also fits the captions.
    ScaleBand(100);
    connect(m_start, &QPushButton::clicked, this, &COndaraDlg::OnStartAll);
    connect(m_stop, &QPushButton::clicked, this, &COndaraDlg::OnStopAll);
    KeepCaptionsVisible(strip);
}

void COndaraDlg::PlaceReceiverBottomRow() {
    // The member is a plain QWidget pointer, so this cast relies on CreatePage having stored the
    // CReceiver there before the call.
    auto* receiver = static_cast<CReceiver*>(m_receiverPage);
    // Moves the page's button row into the tab's outer column, where the page's scrolling no
    // longer carries it away. If the page offers no row, the tab stays as it is.
    QWidget* row = receiver->BottomRow();
    if (row == nullptr || m_receiverTabPage == nullptr) {
        return;
    }
    // Out of the page, as it lay below its rows: the page's side and bottom margins around it.
    const QMargins margins = receiver->layout()->contentsMargins();
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(margins.left(), std::max(0, receiver->layout()->spacing()),
                                     margins.right(), margins.bottom());
    holderLayout->addWidget(row);
    m_receiverTabPage->layout()->addWidget(holder);
    // Shown with the receiver page only, not with the scenario page over the same tab.
    connect(m_receiverTab, &QStackedWidget::currentChanged, holder,
            [this, holder] { holder->setVisible(m_receiverTab->currentWidget() == m_receiverPage); });
}

int COndaraDlg::CurrentTab() const {
    return m_tabs->currentIndex();
}

// A null answer means that the page has not been built yet. The page chain relies on this to find
// what to create next.
QWidget* COndaraDlg::Page(MainPage page) const {
    switch (page) {
    case MainPage::Receiver:
        return m_receiverPage;
    case MainPage::SenderParameters:
        return m_senderParameters;
    case MainPage::ScenarioReceiver:
        return m_scenarioReceiver;
    case MainPage::ScenarioSender:
        return m_scenarioSender;
    case MainPage::SenderStatistics:
        return m_senderStatistics;
    case MainPage::Throughput:
        return m_throughput;
    }
    return nullptr;
}

QWidget* COndaraDlg::VisiblePage() const {
    // The index is -1 while no tab is selected, and a stack without pages has no current widget.
    // Both cases answer null.
    const int tab = m_tabs->currentIndex();
    return tab >= 0 && tab < static_cast<int>(m_stacks.size())
               ? m_stacks[static_cast<std::size_t>(tab)]->currentWidget()
               : nullptr;
}

// ---- the page chain ----

void COndaraDlg::PostPageChainPass() {
    // Dropped with the window.
    PostBehind(this, [this] { OnPageChainPass(); });
}

void COndaraDlg::ContinuePageChain() {
    // The parameter pages ask for the next pass through here once they are built. After the
    // start-up a request is ignored, so the chain cannot begin again.
    if (!m_startUpDone) {
        PostPageChainPass();
    }
}

void COndaraDlg::OnPageChainPass() {
    // Each pass builds at most one page and then returns to the event loop, so the window goes on
    // painting and answering between pages.
    m_start->SetBusy(true);
    std::array<bool, kMainPageCount> exists{};
    for (int p = 0; p < kMainPageCount; ++p) {
        exists[static_cast<std::size_t>(p)] = Page(static_cast<MainPage>(p)) != nullptr;
    }
    bool startUp = false;
    if (const std::optional<MainPage> next = NextPageToCreate(exists)) {
        CreatePage(*next);
        // The two parameter pages ask for the next pass themselves once they are built.
        if (*next != MainPage::Receiver && *next != MainPage::SenderParameters &&
            *next != MainPage::Throughput) {
            PostPageChainPass();
        }
        // The throughput page ends the chain. It posts no further pass, and the start-up work that
        // needs the pages follows directly.
        if (*next == MainPage::Throughput) {
            StartUpWork();
            startUp = true;
        }
    }
    // This happens at the end of each pass, not just the last. Start goes busy again at the top of
    // the next one.
    m_state.guiReady.store(true);
    m_start->SetBusy(false);
    if (startUp) {
        // Every evaluation of the start-up met the lock, also the posted ones that a dialog's own
        // loop (the Getting Started question, a box) took up before the pass ended.
        m_mainButtons.Update();
    }
}

// Builds one page, puts it into its tab's stack and makes it known to whoever calls it: the job,
// the file server or the button logic. Each page is to be created once, which the caller ensures
// by testing Page() for null.
QWidget* COndaraDlg::CreatePage(MainPage page) {
    switch (page) {
    case MainPage::Receiver: {
        // The receiver page of tab 2 is reached through the job and asks for the next page once it
        // is built.
        auto* receiverPage =
            new CReceiver(m_state, m_job, m_openers, m_helpPages, m_statisticsLists, nullptr);
        m_job.AttachReceiverPage(receiverPage);
        m_receiverPage = receiverPage;
        m_receiverTab->insertWidget(0, m_receiverPage);
        PlaceReceiverBottomRow();
        // One progress window serves the whole life of this one, so it is made the first time and
        // then kept.
        if (m_servingWindow == nullptr) {
            m_servingWindow = new DownLoadRemote();
        }
        m_fileServer.SetProgress(m_servingWindow);
        // The provider is called at each button update and reads the state then.
        // ReadStartStopInputs is not handed the automatic mode, so that is filled in separately.
        m_mainButtons.SetInputsProvider([this] {
            StartStopInputs in =
                ReadStartStopInputs(m_state, m_job.Traffic().senderAccess, false, m_job.ScenarioRunning(),
                                    m_state.rows.receivingFlag.load());
            in.automaticRunning = m_job.AutomaticRunning();
            return in;
        });
        return m_receiverPage;
    }
    case MainPage::SenderParameters: {
        QStackedWidget* stack = m_stacks[0];
        m_senderParameters = new CSenderParameters(m_state, m_job, m_job.Traffic().senderAccess, m_openers,
                                                   m_helpPages, stack);
        m_job.AttachSenderPage(m_senderParameters);
        stack->addWidget(m_senderParameters);
        return m_senderParameters;
    }
    case MainPage::ScenarioReceiver:
        m_scenarioReceiver = new CAutoReceiverStats(m_job.Traffic(), nullptr, m_state.LiveContextImage,
                                                    m_state.rows, m_state.usedUnit, m_statisticsLists);
        m_receiverTab->addWidget(m_scenarioReceiver);
        return m_scenarioReceiver;
    case MainPage::ScenarioSender:
        m_scenarioSender = new CAutoSenderStats(m_job.Traffic(), m_job, nullptr, m_state.LiveContextImage,
                                                m_state.rows, m_state.usedUnit, m_statisticsLists);
        m_senderTab->addWidget(m_scenarioSender);
        // Both scenario pages are handed over here, so the receiver's must be created before the
        // sender's. In the other order the link would get a null pointer.
        m_job.ScenarioPages().Attach(m_scenarioSender, m_scenarioReceiver);
        return m_scenarioSender;
    case MainPage::SenderStatistics:
        m_senderStatistics =
            new CSenderStatistics(m_job.SenderStatistics(), m_job, nullptr, m_state.LiveContextImage,
                                  m_state.rows, m_state.guiReady, m_helpPages, m_statisticsLists);
        // The page's own start-all button joins the main pair, so that one evaluation of the
        // running state sets them together.
        m_mainButtons.SetStartAll(m_senderStatistics->StartAllButton());
        m_senderTab->insertWidget(0, m_senderStatistics);
        // Inserting a page in front of one already shown does not bring it up. If the scenario
        // page came first, this call is what makes the normal page visible.
        m_senderTab->setCurrentWidget(m_senderStatistics);
        return m_senderStatistics;
    case MainPage::Throughput: {
        m_throughput = new CThroughput(
            m_job.Traffic(), nullptr, m_state.LiveContextImage, m_state.usedUnit,
            [this] { return m_services.ScenarioRunning(); }, m_helpPages);
        m_stacks[3]->addWidget(m_throughput);
        return m_throughput;
    }
    }
    return nullptr;
}

// The order counts: rows first, then a new context, then the start context over it, then the tab,
// and the switches last because they may start traffic with what was loaded.
void COndaraDlg::StartUpWork() {
    Trace(kTraceThreads, "Ondr:Init of pCReceiver");
    m_job.LoadRows(false);
    Trace(kTraceThreads, "Ondr:Init of pCSenderParameters");
    m_job.LoadRows(true);
    Trace(kTraceThreads, "Ondr:Init of pCThroughput");
    m_throughput->InitControls();
    MarkContextSaved(m_state);
    OnFileNew(m_state, m_services, m_job.RunTimeStatusReset());
    const CommandLineFlags& flags = m_options.flags;
    const StartContextPlan plan = PlanStartContext(flags, ReadLastSessionContext(m_profile));
    // With no path to read, the new context made above stays in use.
    if (!plan.path.empty()) {
        ReadContextFile(m_state, m_services, plan.path, plan.interactive, false, false,
                        m_job.RunTimeStatusReset());
    }
    const int tab = static_cast<int>(StartTabFor(flags));
    // The tab is set without its signal, as OnSelchangeTab would also move the focus. Its other
    // work, showing the page and updating the menus, is therefore done by hand here.
    SelectTabQuietly(tab);
    ShowPage(PageOfTab(tab, false));
    // The Edit menu follows the tab shown.
    UpdateMenuState();
    StartSwitchActions actions;
    actions.startReceiver = [this] { m_job.StartReceiverIfAllowed(); };
    actions.startAutomatic = [this] { m_job.StartAutomaticIfReady(); };
    actions.selectUnitaryMode = [this] { m_job.SelectUnitaryMode(); };
    actions.startSenderIfReady = [this](int n) { m_job.StartSenderCnxIfReady(n); };
    ApplyStartSwitches(flags, actions);
    // From here on ContinuePageChain does nothing, so no page can bring about a second start-up.
    m_startUpDone = true;
    m_services.SetPagesReady(true);
    // The largest scale whose size the screen has room for, and that size, within the screen.
    MeasureLayoutScales();
    // The scale is chosen for the screen first, because sizeHint in the next line answers for the
    // scale in force. Taking the current size as a lower bound keeps the window from shrinking.
    FitLayoutScale(ScreenRoom(*this));
    ResizeWithinScreen(*this, sizeHint().expandedTo(size()));
    // What file serving met during the start-up is said once, over this window at its size and
    // before any question; after switches it is only traced, as the start-up's boxes are.
    m_fileServer.EndStartUp();
    if (m_options.startUpEnded) {
        // COndaraApp uses this hook to end the automation server's start-up and to let boxes show
        // again after a quiet start. It has to come before the wizard, which asks questions.
        m_options.startUpEnded();
    }
    Trace(kTraceGeneral, "Ondr:Main window ready");
    // Nobody could answer the wizard's dialogs in a silent start or without a screen.
    if (ShowsGettingStarted(flags, m_options.startingMode) && m_options.interactive) {
        RunGettingStarted(false);
    }
}

void COndaraDlg::RunGettingStarted(bool fromMenu) {
    // The wizard's tab changes go through setCurrentIndex with its signal, so the page, the focus
    // and the menus follow as they do for the user.
    ProgramWizardActions actions(
        m_job, m_services, m_profile, [this](int tab) { m_tabs->setCurrentIndex(tab); },
        [this] { m_options.startingMode = true; });
    RunGettingStartedWizard(m_state.LiveContextImage, m_profile, this, actions, fromMenu);
}

// ---- tabs ----

void COndaraDlg::SelectTabQuietly(int tab) {
    // Only the tab widget's own signals are held back, so the visible tab still changes. The
    // caller has to show the right page and keep m_lastTab and the menus in step.
    const QSignalBlocker quiet(m_tabs);
    m_tabs->setCurrentIndex(tab);
}

void COndaraDlg::ShowPage(MainPage page) {
    QWidget* widget = Page(page);
    if (widget == nullptr) {
        return;
    }
    // A page's parent is the stack it was added to. This turns that stack and leaves the selected
    // tab alone, so a page can be made ready behind another tab.
    if (auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget())) {
        stack->setCurrentWidget(widget);
    }
}

void COndaraDlg::OnSelchangeTab(int tab) {
    // The focus goes to Start before the page changes, so that no field of the page being left
    // keeps it.
    FocusWithinWindow(*m_start);
    const TabChange change = ChangeTab(tab, m_job.ScenarioRunning(), m_lastTab);
    // Without a page to show, the new tab is refused and the selection returns to the one
    // ChangeTab names. That is done quietly, since the signal would bring control back into this
    // handler.
    if (change.show) {
        ShowPage(*change.show);
    } else {
        SelectTabQuietly(change.selected);
    }
    m_lastTab = change.selected;
    UpdateMenuState();
}

// ---- timer ----

void COndaraDlg::OnTimer() {
    const std::uint64_t now = platform::MonotonicNs() / 1000000u;
    // The job moves first, so the graph and the served files below work with the state of this
    // tick.
    m_job.Tick(now);
    if (m_options.followScenarioTool) {
        m_options.followScenarioTool();
    }
    // Serving follows the export and received-data files the context names now.
    m_fileServer.RefreshContextFiles();
    if (m_graphClock.Due(now, m_state.LiveContextImage.graphRefreshPeriod) && m_throughput != nullptr) {
        CGraphArea* area = m_throughput->GraphArea();
        // Whole division gives the pixels for one point: a width of 990 scrolls by 3. Under 330
        // pixels the result is 0, and the graph is redrawn without scrolling.
        const int point = area->width() / kGraphAreaPoints;
        if (point > 0) {
            area->scroll(-point, 0);
        }
        m_throughput->RedrawGraph(false);
    }
}

// ---- buttons and status groups ----

void COndaraDlg::OnStartAll() {
    // The job starts both sides together, so a click before both pages exist does nothing.
    if (m_senderStatistics == nullptr || m_receiverPage == nullptr) {
        return;
    }
    // Start is busy and disabled while the job works through its connections, so a second click
    // cannot begin the same start again.
    m_start->SetBusy(true);
    m_start->EnableWindow(false);
    m_job.MainStartAll();
    m_start->SetBusy(false);
    // Stop becomes available whatever the job managed to start. Start stays disabled here and
    // comes back through a stop or a later call from the job.
    m_stop->EnableWindow(true);
    m_stop->SetFaceColor(kHighlightedFace);
    m_stop->SetTextColor(kNavyText);
    m_stop->update();
}

void COndaraDlg::OnStopAll() {
    const bool receiving = m_state.rows.receivingFlag.load();
    // If something is running, Start is held busy while it is being stopped. Otherwise there is
    // nothing to wait for, and Stop is switched off at once.
    if (StopAllLocksButtons(receiving, CountRunningSenderCnx(m_job.Traffic().senderAccess),
                            m_job.AutomaticRunning())) {
        m_start->SetBusy(true);
    } else {
        m_start->SetBusy(false);
        EnableStopButton(m_stop, false);
    }
    m_start->EnableWindow(true);
    if (m_senderStatistics != nullptr && m_receiverPage != nullptr) {
        m_job.StopAll();
    }
    // Both branches end alike: whatever was held during the stop is released, and Start is usable
    // again.
    m_start->SetBusy(false);
    m_start->EnableWindow(true);
}

void COndaraDlg::EnableSenderStatistics(bool enable) {
    m_groups[0]->setEnabled(enable);
    m_senderStatsEnabled = enable;
    // The sender's settings open for editing again only when no connection is active and no
    // automatic run is going on. This is tested apart from the argument, so a call with true can
    // open them as well.
    if (m_receiverPage != nullptr && !IsAnySenderCnxActive(m_job.Traffic().senderAccess) &&
        !m_job.AutomaticRunning()) {
        // The statistics page's own share comes with the same call through the hub.
        SenderPageCalls& page = m_job.SenderPage();
        // The automatic parameters make sense only outside unitary mode, so the button follows the
        // mode of the live context.
        page.EnableAutomaticParametersButton(m_state.LiveContextImage.unitaryMode == 0);
        page.EnableModeRadios(true);
        page.SetRowCopyAllowed(true);
        m_start->EnableWindow(true);
    }
    const int ready =
        CountReadySenderCnx(m_state.LiveContextImage, m_state.rows, m_job.Traffic().senderAccess);
    // Start-all is offered while some ready connection is not yet running: 3 ready and 1 running
    // enables it. With 3 of 3 running, or none ready, the button is left as it is.
    if (CountRunningSenderCnx(m_job.Traffic().senderAccess) != ready && !m_job.AutomaticRunning() &&
        m_senderStatistics != nullptr && ready != 0) {
        m_senderStatistics->EnableStartAll(true);
    }
    // Comes last, because the texts depend on m_senderStatsEnabled, which was set above.
    UpdateStatusCounters();
}

void COndaraDlg::EnableReceiverStatistics(bool enable) {
    m_groups[1]->setEnabled(enable);
    m_receiverStatsEnabled = enable;
    UpdateStatusCounters();
    // Start is enabled for either value of the argument, since it must be usable both when
    // receiving begins and when it ends.
    m_start->EnableWindow(true);
}

void COndaraDlg::UpdateStatusCounters() {
    // The unit is read once, so both groups show the same one even if it is changed while the
    // texts are made.
    const std::uint32_t unit = m_state.usedUnit.load();
    const StatusCounterTexts texts[] = {
        SenderCounterTexts(
            ReadSenderCounterInputs(m_job.Traffic(), m_senderStatsEnabled, m_state.LiveContextImage), unit),
        ReceiverCounterTexts(
            ReadReceiverCounterInputs(m_job.Traffic(), m_receiverStatsEnabled, m_state.LiveContextImage),
            unit),
    };
    for (std::size_t part = 0; part < 2; ++part) {
        const StatusCounterTexts& t = texts[part];
        m_fields[part][kActiveField]->setText(QString::fromStdString(t.active));
        m_fields[part][kProtocolsField]->setText(QString::fromStdString(t.protocols));
        m_fields[part][kSendingField]->setText(QString::fromStdString(t.sending));
        m_fields[part][kReceivingField]->setText(QString::fromStdString(t.receiving));
    }
}

void COndaraDlg::ResetStartStopButtons() {
    m_start->EnableWindow(true);
    m_stop->EnableWindow(false);
}

void COndaraDlg::EnableStartButton(bool enable) {
    m_start->EnableWindow(enable);
}

void COndaraDlg::EnableMenuBar(bool enable) {
    // The Automation tool's position is not in this list and keeps its state, whether the bar is
    // being locked or released.
    for (int p : {kMenuFile, kMenuEdit, kMenuConfiguration, kMenuFileDownloading, kMenuHelp}) {
        m_menu->PositionAction(p)->setEnabled(enable);
    }
    if (enable) {
        // Back to the rules of the tab in use (the Edit menu follows it).
        UpdateMenuState();
    }
}

// ---- the sender parameters page's calls ----

void COndaraDlg::RedrawStatisticsAddressList() {
    // The sender page may call before the statistics page exists. Here and in the next two methods
    // such a call is dropped.
    if (m_senderStatistics != nullptr) {
        m_senderStatistics->RedrawLists();
    }
}

void COndaraDlg::ShowStartButton(int n, bool visible, bool enabled) {
    if (m_senderStatistics != nullptr) {
        m_senderStatistics->ShowStartButton(n, visible, enabled);
    }
}

void COndaraDlg::ShowWorkingModeLabels(bool unitary) {
    if (m_senderStatistics != nullptr) {
        m_senderStatistics->ShowWorkingModeLabels(unitary);
    }
}

void COndaraDlg::FocusMainStartButton() {
    FocusWithinWindow(*m_start);
}

// ---- requests, scenario mode, closing ----

void COndaraDlg::OnStopRequest() {
    m_job.OnStopRequest();
}

void COndaraDlg::OnRaiseRequest(std::optional<std::uint32_t> userTime) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        return; // nothing to bring forward
    }
    BringForward(*this, ForwardCause::OtherProgramUserAction, userTime);
}

void COndaraDlg::OnCloseRequest(std::optional<std::uint32_t> userTime) {
    // The window comes forward with the time of the user's action, unless the request is turned away.
    m_closeRequestTime = userTime;
    RunCloseRequest(*m_closeSteps, m_closeGate);
}

void COndaraDlg::OnExit() {
    // Shares its gate with the close request and the close command, so the three routes know of
    // each other while a question is open.
    RunExit(*m_closeSteps, m_closeGate);
}

void COndaraDlg::OnSessionEnd() {
    // The mark must be set before close(), because closeEvent runs inside that call and the
    // closing steps read the mark there.
    m_services.SetSessionEnding();
    close();
}

bool COndaraDlg::RunCloseCommandNow(std::optional<bool> servingWasRunning) {
    // A posted command can arrive when the window is already closing. It then answers true without
    // asking anything again.
    if (m_closing) {
        return true;
    }
    if (!RunCloseCommand(*m_closeSteps, m_closeGate, servingWasRunning)) {
        return false;
    }
    // Set before close(), so that closeEvent accepts straight away. Otherwise it would run the
    // whole command, with its questions, a second time.
    m_closing = true;
    close();
    return true;
}

void COndaraDlg::closeEvent(QCloseEvent* event) {
    // A close from the title bar arrives here without having passed the command, so it runs now. A
    // refusal ignores the event and changes nothing else.
    if (!m_closing && !RunCloseCommand(*m_closeSteps, m_closeGate)) {
        event->ignore();
        return;
    }
    // A route on which the steps did not stop the timers is caught here, so no tick reaches a job
    // that is ending.
    if (!m_timerStopped) {
        m_closeSteps->KillTimer();
    }
    m_closing = true;
    m_job.BeginEnding();
    event->accept();
    // Emitted after the event is accepted and the job knows of the end, while this object still
    // exists for those who listen.
    Q_EMIT closed();
}

void COndaraDlg::OnScenarioStart() {
    SelectTabQuietly(1);
    // The selection above sends no signal, so the remembered tab is set by hand. OnScenarioEnd
    // returns to this value.
    m_lastTab = 1;
    if (m_scenarioSender != nullptr) {
        m_senderTab->setCurrentWidget(m_scenarioSender);
        m_scenarioSender->FillDialog();
    }
    if (m_scenarioReceiver != nullptr) {
        m_receiverTab->setCurrentWidget(m_scenarioReceiver);
        m_scenarioReceiver->FillDialog();
    }
    if (m_throughput != nullptr) {
        m_throughput->RedrawGraph(false);
    }
    // The read-only page takes no focus from the page it replaces.
    FocusWithinWindow(*m_tabs->tabBar());
    UpdateTitle(m_state, m_services);
    m_state.gui.Check();
    // Automatic completion is off during a scenario, whatever the context says. OnScenarioEnd
    // restores it from the context's own setting.
    m_state.AutoCompleteActive.store(false);
    Trace(kTraceThreads, "PrepareODV2ForExecution finished");
    m_start->SetBusy(false);
    m_start->EnableWindow(true);
}

void COndaraDlg::OnScenarioEnd(bool stopAll) {
    SelectTabQuietly(m_lastTab);
    // Both stacks are turned back, not just the visible one, so the other tab does not show a
    // scenario page later.
    if (m_senderStatistics != nullptr) {
        m_senderTab->setCurrentWidget(m_senderStatistics);
    }
    if (m_receiverPage != nullptr) {
        m_receiverTab->setCurrentWidget(m_receiverPage);
    }
    ShowPage(PageOfTab(m_lastTab, false));
    if (m_throughput != nullptr) {
        m_throughput->RedrawGraph(false);
    }
    UpdateTitle(m_state, m_services);
    m_state.gui.Check();
    m_state.AutoCompleteActive.store(m_state.LiveContextImage.autoCompleteEnabled != 0);
    Trace(kTraceThreads, "PrepareODV2ForExecution finished");
    m_start->SetBusy(false);
    // With stopAll the call to OnStopAll below enables Start again. Without it the button stays
    // disabled here.
    m_start->EnableWindow(false);
    // A scenario that ends without stopAll leaves its traffic and exports running.
    if (!stopAll) {
        return;
    }
    OnStopAll();
    // The END rows of the stopped connections carry their final totals.
    m_job.WaitSendersEnded();
    // Ending the export before the wait above would lose those last rows. Clearing the enabled
    // field and setting the status afterwards keeps the context and the page in agreement with the
    // closed export.
    m_job.SenderStatistics().StopExport();
    m_state.LiveContextImage.SenderExportParameters.enabled = 0;
    m_job.SenderStatistics().SetExportStatus(kExportDisabled);
    m_job.ReceiverExportPage().StopExport();
    m_state.LiveContextImage.ReceiverExportParameters.enabled = 0;
    m_job.ReceiverExportPage().SetExportStatus(kExportDisabled);
}

void COndaraDlg::OnAutomationToolInfoPage() {
    m_infoWindow.Show();
}

// ---- menus ----

void COndaraDlg::UpdateMenuState() {
    // The state is read anew at each call, so this can be called after any change without saying
    // what changed.
    const int tab = CurrentTab();
    m_menu->ApplyBarState(
        MenuBarState(ReadMenuStateInputs(m_job, m_settings, m_options, m_receiverPage != nullptr),
                     EditAllowedOnTab(tab), ReceiverTextsOnTab(tab)));
}

void COndaraDlg::FollowRunningState() {
    const int tab = CurrentTab();
    MenuBarUpdate update =
        MenuBarState(ReadMenuStateInputs(m_job, m_settings, m_options, m_receiverPage != nullptr),
                     EditAllowedOnTab(tab), ReceiverTextsOnTab(tab));
    // The tab, so the Edit menu's titles and order, is as it was.
    update.editLayout.reset();
    // Applies the enabling of the bar alone. With the layout left in, the Edit pop-ups would be
    // titled and filled again at each start and stop of traffic.
    m_menu->ApplyBarState(update);
}

void COndaraDlg::AddRecentContext(const std::string& path) {
    // Built from the profile at each call, so the menu shows the stored list and no copy has to be
    // kept in the window.
    RecentContexts recent(m_profile);
    if (!path.empty()) {
        recent.Add(path);
    }
    m_menu->SetRecentContexts(recent.entries());
}

void COndaraDlg::EditCommand(int id) {
    // Tabs other than 0 lead to the receiver page. The Edit menu applies to tabs 0 and 2 only, so
    // in practice this is tab 2.
    if (EditGoesToReceiver(CurrentTab())) {
        m_job.ReceiverPage().ExecuteEditCommand(id);
    } else {
        m_job.SenderPage().ExecuteEditCommand(id);
    }
}

void COndaraDlg::OnCommand(int id) {
    // The Edit commands are recognised by their own table and leave before the switch. An id known
    // to neither falls through to the default and does nothing.
    if (EditCommandOfId(id)) {
        EditCommand(id);
        return;
    }
    switch (id) {
    case kCmdFileNew:
        ondara::OnFileNew(m_state, m_services, m_job.RunTimeStatusReset());
        break;
    case kCmdFileOpen:
        ondara::OnFileOpen(m_state, m_services, m_job.RunTimeStatusReset());
        break;
    case kCmdFileSave:
        OnFileSave(m_state, m_services);
        break;
    case kCmdFileSaveAs:
        OnFileSaveAs(m_state, m_services);
        break;
    case kCmdExit:
        OnExit();
        break;
    case kCmdStackParameters:
        RunTcpipStackDialog(this, m_options.osClass);
        break;
    case kCmdGeneralParameters:
        RunGeneralParametersDialog(m_state, m_profile, this);
        // Whatever the answer: the exports end and the graph takes the new units.
        m_job.ReceiverExportPage().StopExport();
        m_job.SenderStatistics().StopExport();
        if (m_throughput != nullptr) {
            m_throughput->RefreshLabels();
        }
        break;
    case kCmdAutoComplete:
        RunAutoCompleteDialog(m_state, m_histories, this);
        break;
    case kCmdFileDownloading:
        ShowFileDownloadDialog(m_state, m_fileServer, m_helpPages, this);
        break;
    case kCmdAutomationToolInfo:
        // Once the menu has closed; dropped with the window.
        PostBehind(this, [this] { OnAutomationToolInfoPage(); });
        break;
    case kCmdOpenAutomationTool:
        // The menu reads the path again whenever it gathers its inputs, so this is the one found
        // at the last look.
        OnOpenAutomationTool(m_settings.automationToolPath, SystemAutomationToolOperations());
        break;
    case kCmdCloseAutomationTool:
        // The tool's window is looked up at the moment of the command, since it may have
        // registered or gone since the menu was drawn. The time of the last user action goes along
        // for the window system.
        OnCloseAutomationTool(m_job.Automation().ToolWindow(), SystemAutomationToolOperations(),
                              x11::LastUserTime());
        break;
    case kCmdShowAutomationTool:
        OnShowAutomationTool(m_job.Automation().ToolWindow(), SystemAutomationToolOperations(),
                             x11::LastUserTime());
        break;
    case kCmdHelp:
        m_helpPages.ShowHelpPage("HELP-MENU");
        break;
    case kCmdForewarnings:
        RunForewarningsDialog(this);
        break;
    case kCmdGettingStarted:
        RunGettingStarted(true);
        // Whatever the wizard's actions did to the ready flag and the busy mark, both are put back
        // to normal once it returns.
        m_state.guiReady.store(true);
        m_start->SetBusy(false);
        break;
    case kCmdAbout:
        RunAboutDialog(this);
        break;
    default:
        break;
    }
}

} // namespace ondara

// The main window for review: each tab with traffic running, each menu open, the status groups,
// the window at its smallest size, the guide beside the export dialog, scenario mode and the IPv6
// question, rendered into the build's gallery folder.

#include "automation_interface/automation_proxy.h"
#include "main_program/controls/en_tab_widget.h"
#include "main_program/controls/group_box.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/help/help_viewer.h"
#include "main_program/main_window/ipv6_packet_size_dialog.h"
#include "main_program/main_window/main_menu.h"
#include "main_program/main_window/ondara_dlg.h"
#include "main_program/main_window/program_icon.h"
#include "main_program/main_window/program_services.h"
#include "main_program/remote/rpc_server_thread.h"
#include "main_program/resources/strings.h"
#include "main_program/statistics/widgets/scenario_pages.h"
#include "main_program/statistics/widgets/sender_statistics_page.h"
#include "tests/main_window/program_fixture.h"
#include "tests/support/gui_test.h"
#include "tests/support/test_net.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <future>
#include <sys/socket.h>

namespace ondara::mwtest {
namespace {

using namespace std::chrono_literals;

void Save(const QPixmap& picture, const char* name) {
    QDir().mkpath(QStringLiteral(ONDARA_MAIN_WINDOW_GALLERY_DIR));
    const QString path = QStringLiteral(ONDARA_MAIN_WINDOW_GALLERY_DIR "/") + QLatin1String(name);
    ASSERT_TRUE(picture.save(path, "PNG")) << path.toStdString();
    EXPECT_GT(QFileInfo(path).size(), 0);
}

class MainWindowGallery : public ProgramTest {
protected:
    void StartWithTraffic() {
        const int port = test::FreePort();
        auto image = QuietContext();
        image->graphRefreshPeriod = 1;
        UdpReceiverRow(*image, 0, port);
        UdpReceiverRow(*image, 1, test::FreePort());
        UdpSenderRow(*image, 0, port, 1000, 10);
        UdpSenderRow(*image, 1, port, 500, 20);
        UdpSenderRow(*image, 2, port, 200, 50);
        Start({"-CONTEXT:" + SaveContext(*image, "gallery.ctx"), "-R", "-S01", "-S02"});
        AtNaturalSize();
        ASSERT_TRUE(Eventually(
            [this] {
                return Window().StatusField(0, 2)->text().endsWith("b/s") &&
                       Traffic().SenderStatus[1].bytesSent.Load() > 0;
            },
            30000));
        // A few graph points.
        QTest::qWait(4000);
    }
    // A window of the size its pages ask for where a large screen leaves them all the room they
    // take, whatever the offscreen screen is.
    void AtNaturalSize() {
        Window().resize(1920, 1080);
        // The layouts take the scale of the room once the resize is done.
        QApplication::processEvents();
        QApplication::processEvents();
        Window().resize(Window().sizeHint());
        QApplication::processEvents();
        QApplication::processEvents();
    }
    QPixmap Grab() {
        QApplication::processEvents();
        return Window().grab();
    }
    void SelectTab(int tab) {
        ClickTab(tab);
        QTest::qWait(50);
    }
    // The window with one pop-up open below its entry of the menu bar (and one of its sub-menus).
    void SaveMenu(int position, const char* name, QMenu* subMenu = nullptr) {
        QMenuBar* bar = Window().Menu().Bar();
        QMenu* popup = Window().Menu().Popup(position);
        const QRect item = bar->actionGeometry(Window().Menu().PositionAction(position));
        const QPoint at = bar->mapTo(&Window(), item.bottomLeft());
        popup->popup(Window().mapToGlobal(at));
        QApplication::processEvents();
        QPixmap window = Grab();
        QPixmap menu = popup->grab();
        QPoint subAt;
        QPixmap sub;
        if (subMenu != nullptr) {
            const QRect entry = popup->actionGeometry(subMenu->menuAction());
            subAt = at + entry.topRight() + QPoint(2, 0);
            subMenu->popup(Window().mapToGlobal(subAt));
            QApplication::processEvents();
            sub = subMenu->grab();
        }
        QPixmap canvas(std::max({window.width(), at.x() + menu.width(), subAt.x() + sub.width()}),
                       std::max({window.height(), at.y() + menu.height(), subAt.y() + sub.height()}));
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        p.drawPixmap(0, 0, window);
        p.drawPixmap(at, menu);
        if (!sub.isNull()) {
            p.drawPixmap(subAt, sub);
        }
        p.end();
        if (subMenu != nullptr) {
            subMenu->close();
        }
        popup->close();
        Save(canvas, name);
    }
};

TEST_F(MainWindowGallery, TabsWithTrafficAndMenus) {
    StartWithTraffic();
    SelectTab(1);
    Save(Grab(), "main_window_tab1_sender_statistics.png");
    SelectTab(2);
    Save(Grab(), "main_window_tab2_receiver.png");
    SelectTab(3);
    Save(Grab(), "main_window_tab3_graph.png");
    SelectTab(0);
    Save(Grab(), "main_window_tab0_sender_parameters.png");
    // The status groups and the main buttons up close.
    QWidget* strip = Window().StatusGroup(0)->parentWidget();
    Save(strip->grab(), "main_window_status_groups.png");

    // While traffic runs: New, Open, the recent contexts and Getting Started are greyed.
    SaveMenu(kMenuFile, "main_window_menu_file_running.png");
    SaveMenu(kMenuConfiguration, "main_window_menu_configuration.png");
    SaveMenu(kMenuAutomationTool, "main_window_menu_automation_tool.png");
    SaveMenu(kMenuHelp, "main_window_menu_help_running.png");
}

// The window in the room of a 1366x768 laptop under a desktop's top bar and a tall title bar, and of
// a 1024x600 netbook: every tab, as the user sees it at start.
TEST_F(MainWindowGallery, TabsInTheRoomOfLaptopScreens) {
    StartWithTraffic();
    const char* tabs[] = {"tab0_sender_parameters", "tab1_sender_statistics", "tab2_receiver", "tab3_graph"};
    for (const QSize room : {QSize(1366, 700), QSize(1024, 540)}) {
        Window().resize(room);
        // The layouts take the scale of the room once the resize is done.
        ASSERT_TRUE(Eventually([&] {
            QApplication::processEvents();
            return Window().size() == room && Window().centralWidget()->size().height() < room.height();
        }));
        for (int tab = 0; tab < 4; ++tab) {
            SelectTab(tab);
            QTest::qWait(50);
            const std::string name = "main_window_" + std::to_string(room.width()) + "x" +
                                     std::to_string(room.height()) + "_" + tabs[tab] + ".png";
            Save(Grab(), name.c_str());
        }
    }
}

TEST_F(MainWindowGallery, SmallestWindow) {
    StartWithTraffic();
    for (int tab = 0; tab < Window().Tabs()->count(); ++tab) {
        SelectTab(tab);
    }
    Window().resize(1, 1);
    SelectTab(0);
    Save(Grab(), "main_window_smallest_tab0_sender_parameters.png");
    SelectTab(1);
    Save(Grab(), "main_window_smallest_tab1_sender_statistics.png");
}

TEST_F(MainWindowGallery, GuideBesideTheExportDialog) {
    Start({});
    Window().show();
    // The Help button of the export dialog opens the guide; both as they open, side by side.
    QPixmap dialogPicture;
    QPixmap guidePicture;
    auto* poll = new QTimer(&Window());
    QObject::connect(poll, &QTimer::timeout, [&dialogPicture, &guidePicture, poll] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        poll->stop();
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text().remove(QLatin1Char('&')) == QLatin1String("Help")) {
                button->click();
            }
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* guide = qobject_cast<HelpViewer*>(w); guide != nullptr && guide->isVisible()) {
                EXPECT_TRUE(test::WaitForDrawnText(*guide));
                guidePicture = guide->grab();
                guide->close();
            }
        }
        dialogPicture = dialog->grab();
        dialog->reject();
    });
    poll->start(20);
    Window().SenderStatisticsPage()->ExportParametersButton()->click();
    delete poll;
    ASSERT_FALSE(guidePicture.isNull());
    QPixmap canvas(dialogPicture.width() + 12 + guidePicture.width(),
                   std::max(dialogPicture.height(), guidePicture.height()));
    canvas.fill(Qt::darkGray);
    QPainter p(&canvas);
    p.drawPixmap(0, 0, dialogPicture);
    p.drawPixmap(dialogPicture.width() + 12, 0, guidePicture);
    p.end();
    Save(canvas, "help_guide_beside_export_dialog.png");
}

TEST_F(MainWindowGallery, IdleWindowAndScenarioMode) {
    Start({"-FROMAUTOMATION"});
    AtNaturalSize();
    Save(Grab(), "main_window_idle.png");
    // Two contexts saved: the recent list holds them.
    int saved = 0;
    program->Services().SetPathChooser([&](bool, const std::string&) -> std::optional<std::string> {
        return dir.file(saved++ == 0 ? "first.ctx" : "second.ctx");
    });
    Window().Menu().Action(kCmdFileSaveAs)->trigger();
    Window().Menu().Action(kCmdFileSaveAs)->trigger();
    SaveMenu(kMenuFile, "main_window_menu_file.png", Window().Menu().RecentMenu());
    SaveMenu(kMenuEdit, "main_window_menu_edit_sender.png", Window().Menu().EditPopup(2));
    SaveMenu(kMenuHelp, "main_window_menu_help.png");
    SelectTab(2);
    SaveMenu(kMenuEdit, "main_window_menu_edit_receiver.png", Window().Menu().EditPopup(0));
    SelectTab(0);
    ASSERT_TRUE(Eventually([this] { return program->Rpc().Serving(); }));
    AutomationProxy proxy("127.0.0.1", static_cast<std::uint16_t>(rpcPort));
    auto begin = std::async(std::launch::async, [&] { return proxy.PrepareODV2ForExecution(1, 0).value; });
    ASSERT_TRUE(Eventually([&] { return begin.wait_for(0s) == std::future_status::ready; }));
    ASSERT_TRUE(Eventually([this] {
        return Window().VisiblePage() == Window().ScenarioSenderPage() &&
               !Window().Menu().PositionAction(kMenuHelp)->isEnabled();
    }));
    Save(Grab(), "main_window_scenario_sender.png");
    QTabBar* bar = Window().Tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    QApplication::processEvents();
    Save(Grab(), "main_window_scenario_receiver.png");
    // The graph page carries the scenario line too, in the place it keeps for it.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
    ASSERT_TRUE(Eventually([this] { return Window().VisiblePage() == Window().Page(MainPage::Throughput); }));
    Save(Grab(), "main_window_scenario_graph.png");
    auto end = std::async(std::launch::async, [&] { return proxy.PrepareODV2ForExecution(0, 0).value; });
    ASSERT_TRUE(Eventually([&] { return end.wait_for(0s) == std::future_status::ready; }));
}

TEST(MainWindowGalleryDialogs, IPv6Question) {
    IPv6PacketSizeDialog dialog(
        QStringLiteral("Ondara V2 Vareveze - Connection #03"),
        QStringLiteral("The current packet size is 1,460 Bytes. It's the maximum non fragmented "
                       "packet size for IPv4.\nTo continue to send non fragmented packets with "
                       "IPv6, the maximum size should be 1,440 Bytes.\nWould you like Ondara V2 "
                       "changes the packet size to 1,440 Bytes ?"));
    dialog.show();
    QApplication::processEvents();
    Save(dialog.grab(), "ipv6_packet_size_question.png");
    Save(ProgramIcon().pixmap(64, 64), "main_program_icon.png");
}

} // namespace
} // namespace ondara::mwtest

/*
 * Checks the information window, which a holder makes on the first Show and keeps until its own
 * Close. The tests write small pages into a temporary directory, show them through the holder and
 * read the text back from the window's browser view. They cover reuse of the window, where links
 * lead, a page that is missing and the page that comes with the program.
 */
#include "common/widgets/window_modality.h"
#include "main_program/main_window/info_window.h"
#include "main_program/resources/strings.h"
#include "tests/settings_dialogs/dialogs_test_support.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <filesystem>
#include <sys/stat.h>

#include <QTextBrowser>

namespace ondara {
namespace {

TEST(InformationWindow, MadeOnceAndShownAgainAsItWas) {
    test::TempDir dir;
    test::WriteFile(dir.file("AutomationToolInfo.html"),
                    "<html><body><h1>What for</h1><p>Scenarios.</p></body></html>");
    QWidget owner;
    SetWindowRole(owner, WindowRole::Main);
    InfoWindowHolder info;
    owner.show();

    info.Show(QString::fromStdString(dir.file("AutomationToolInfo.html")));
    InfoWindow* window = info.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), LoadString(256));
    // Above the program's windows only, as the main window's: never above another program's.
    EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window->parentWidget(), nullptr) << "a parent widget would have Qt block it with its parent";
    EXPECT_TRUE(window->View()->toPlainText().contains(QStringLiteral("What for")));

    // Minimised, then asked for again: the same window, restored, not read again.
    window->showMinimized();
    QApplication::processEvents();
    // This file does not exist. Had the holder tried to read it, the load count below would no
    // longer be 1.
    info.Show(QString::fromStdString(dir.file("other.html")));
    EXPECT_EQ(info.Window(), window);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(window->LoadCount(), 1);

    // Closing only hides it.
    window->close();
    EXPECT_FALSE(window->isVisible());
    // Without a path, Show brings back the window the holder already has.
    info.Show();
    EXPECT_EQ(info.Window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->LoadCount(), 1);

    // The page fills the window whatever its size.
    window->resize(900, 640);
    QApplication::processEvents();
    // The view's geometry is relative to the window, so equality with rect() means it starts at
    // 0,0 with no margin. A larger and a smaller size are both tried.
    EXPECT_EQ(window->View()->geometry(), window->rect());
    window->resize(420, 300);
    QApplication::processEvents();
    EXPECT_EQ(window->View()->geometry(), window->rect());

    // Unlike closing the window, closing the holder lets go of it, and Window() returns null from
    // then on.
    info.Close();
    EXPECT_EQ(info.Window(), nullptr);
}

// A link to another page of its own is followed in the window; any other goes to the desktop's
// opener, never to Qt's own.
TEST(InformationWindow, LinksOfItsOwnPagesStayAndOthersGoToTheDesktop) {
    test::TempDir dir;
    test::WriteFile(dir.file("AutomationToolInfo.html"), "<html><body><p>First page.</p></body></html>");
    test::WriteFile(dir.file("next.html"), "<html><body><p>Second page.</p></body></html>");
    const std::string opened = dir.file("opened");
    // This script takes the place of the desktop's opener and records its first argument. It
    // writes to a .tmp file and then renames it, so the file polled for below appears only when
    // complete.
    test::WriteFile(dir.file("xdg-open"), "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + ".tmp'\nmv '" +
                                              opened + ".tmp' '" + opened + "'\n");
    ASSERT_EQ(::chmod(dir.file("xdg-open").c_str(), 0755), 0);
    // The directory comes first so that its xdg-open is found before the system's; the other two
    // are kept because the script needs mv.
    const test::ScopedEnv path("PATH", dir.path() + ":/usr/bin:/bin");
    InfoWindowHolder info;
    info.Show(QString::fromStdString(dir.file("AutomationToolInfo.html")));
    QTextBrowser* view = info.Window()->View();

    // Emitting the signal follows the link without having to find its place on the screen.
    Q_EMIT view->anchorClicked(QUrl::fromLocalFile(QString::fromStdString(dir.file("next.html"))));
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("Second page.")));
    Q_EMIT view->anchorClicked(QUrl(QStringLiteral("https://example.org/more")));
    // The opener runs as a process of its own, so its result has to be waited for.
    ASSERT_TRUE(test::Eventually([&] { return std::filesystem::exists(opened); }));
    EXPECT_EQ(test::ReadFile(opened), "https://example.org/more");
    // The outside link left the window on the second page.
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("Second page.")));
    info.Close();
}

TEST(InformationWindow, AMissingPageSaysSo) {
    InfoWindowHolder info;
    info.Show(QStringLiteral("/nonexistent/AutomationToolInfo.html"));
    ASSERT_NE(info.Window(), nullptr);
    // A page that cannot be read still gives a window, with a message in place of the text.
    EXPECT_TRUE(info.Window()->View()->toPlainText().contains(QStringLiteral("cannot be displayed")));
    info.Close();
}

TEST(InformationWindow, TheInstalledPageExplainsTheAutomationTool) {
    InfoWindowHolder info;
    // The macro must expand to a string literal, as QStringLiteral accepts nothing else.
    info.Show(QStringLiteral(ONDARA_INFO_PAGE));
    ASSERT_NE(info.Window(), nullptr);
    const QString text = info.Window()->View()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Automation Tool for Ondara V2 Vareveze, what for?")));
    // Either wording is enough, so the page's text can vary this much.
    EXPECT_TRUE(text.contains(QStringLiteral("SET AND START CONNECTION")) ||
                text.contains(QStringLiteral("scenario")));
    test::SaveGallery(*info.Window(), "information_window.png");
    info.Close();
}

} // namespace
} // namespace ondara

#include "main_program/main_window/info_window.h"
#include "main_program/resources/strings.h"
#include "tests/settings_dialogs/dialogs_test_support.h"
#include "tests/support/test_env.h"

#include <QTextBrowser>

namespace ondara {
namespace {

TEST(InformationWindow, MadeOnceAndShownAgainAsItWas) {
    test::TempDir dir;
    test::WriteFile(dir.file("AutomationToolInfo.html"),
                    "<html><body><h1>What for</h1><p>Scenarios.</p></body></html>");
    QWidget owner;
    InfoWindowHolder info;
    owner.show();

    info.Show(&owner, QString::fromStdString(dir.file("AutomationToolInfo.html")));
    InfoWindow* window = info.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), LoadString(256));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->View()->toPlainText().contains(QStringLiteral("What for")));

    // Minimised, then asked for again: the same window, restored, not read again.
    window->showMinimized();
    QApplication::processEvents();
    info.Show(&owner, QString::fromStdString(dir.file("other.html")));
    EXPECT_EQ(info.Window(), window);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(window->LoadCount(), 1);

    // Closing only hides it.
    window->close();
    EXPECT_FALSE(window->isVisible());
    info.Show(&owner);
    EXPECT_EQ(info.Window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->LoadCount(), 1);

    // The page fills the window whatever its size.
    window->resize(900, 640);
    QApplication::processEvents();
    EXPECT_EQ(window->View()->geometry(), window->rect());
    window->resize(420, 300);
    QApplication::processEvents();
    EXPECT_EQ(window->View()->geometry(), window->rect());

    info.Close();
    EXPECT_EQ(info.Window(), nullptr);
}

TEST(InformationWindow, AMissingPageSaysSo) {
    QWidget owner;
    InfoWindowHolder info;
    info.Show(&owner, QStringLiteral("/nonexistent/AutomationToolInfo.html"));
    ASSERT_NE(info.Window(), nullptr);
    EXPECT_TRUE(info.Window()->View()->toPlainText().contains(QStringLiteral("cannot be displayed")));
    info.Close();
}

TEST(InformationWindow, TheInstalledPageExplainsTheAutomationTool) {
    QWidget owner;
    InfoWindowHolder info;
    info.Show(&owner, QStringLiteral(ONDARA_INFO_PAGE));
    ASSERT_NE(info.Window(), nullptr);
    const QString text = info.Window()->View()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Automation Tool for Ondara V2 Vareveze, what for?")));
    EXPECT_TRUE(text.contains(QStringLiteral("SET AND START CONNECTION")) ||
                text.contains(QStringLiteral("scenario")));
    test::SaveGallery(*info.Window(), "information_window.png");
    info.Close();
}

} // namespace
} // namespace ondara

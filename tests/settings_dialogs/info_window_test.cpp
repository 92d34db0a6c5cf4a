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
    owner.show();

    ShowAutomationToolInfo(&owner, QString::fromStdString(dir.file("AutomationToolInfo.html")));
    InfoWindow* window = CurrentInfoWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), LoadString(256));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->View()->toPlainText().contains(QStringLiteral("What for")));

    // Minimised, then asked for again: the same window, restored, not read again.
    window->showMinimized();
    QApplication::processEvents();
    ShowAutomationToolInfo(&owner, QString::fromStdString(dir.file("other.html")));
    EXPECT_EQ(CurrentInfoWindow(), window);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(window->LoadCount(), 1);

    // Closing only hides it.
    window->close();
    EXPECT_FALSE(window->isVisible());
    ShowAutomationToolInfo(&owner);
    EXPECT_EQ(CurrentInfoWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->LoadCount(), 1);

    // The page fills the window whatever its size.
    window->resize(900, 640);
    QApplication::processEvents();
    EXPECT_EQ(window->View()->geometry(), window->rect());
    window->resize(420, 300);
    QApplication::processEvents();
    EXPECT_EQ(window->View()->geometry(), window->rect());

    CloseInformationWindow();
    EXPECT_EQ(CurrentInfoWindow(), nullptr);
}

TEST(InformationWindow, AMissingPageSaysSo) {
    QWidget owner;
    ShowAutomationToolInfo(&owner, QStringLiteral("/nonexistent/AutomationToolInfo.html"));
    ASSERT_NE(CurrentInfoWindow(), nullptr);
    EXPECT_TRUE(CurrentInfoWindow()->View()->toPlainText().contains(QStringLiteral("cannot be displayed")));
    CloseInformationWindow();
}

TEST(InformationWindow, TheInstalledPageExplainsTheAutomationTool) {
    QWidget owner;
    ShowAutomationToolInfo(&owner, QStringLiteral(ONDARA_INFO_PAGE));
    ASSERT_NE(CurrentInfoWindow(), nullptr);
    const QString text = CurrentInfoWindow()->View()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Automation Tool for Ondara V2 Vareveze, what for?")));
    EXPECT_TRUE(text.contains(QStringLiteral("SET AND START CONNECTION")) ||
                text.contains(QStringLiteral("scenario")));
    test::SaveGallery(*CurrentInfoWindow(), "information_window.png");
    CloseInformationWindow();
}

} // namespace
} // namespace ondara

// The editor as the dialog openers reach it; this file knows only the openers' interface.
#include "main_program/parameters/law_editor_opener.h"
#include "tests/law_editor/live_context_defaults.h"
#include "tests/support/recording_help.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace ondara {
namespace {

// Searches all descendants and compares the whole text, including the & that marks the shortcut
// key, so "OK" would not find "&OK". Returns null when no button matches.
QPushButton* ButtonNamed(QWidget* dialog, const QString& text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}

TEST(LawEditorOpener, OkWithoutChangesKeepsTheCallersLawAndCancelReportsCancelled) {
    const auto image = test::DefaultContextImage();
    const std::atomic<bool> guiReady{true};
    test::RecordingHelp help;
    QString title;
    // RunLawEditor blocks until the dialog closes, so the click is queued beforehand and runs
    // inside the modal loop. The title is copied there, while the dialog still exists.
    QTimer::singleShot(0, [&title] {
        QWidget* d = QApplication::activeModalWidget();
        ASSERT_NE(d, nullptr);
        title = d->windowTitle();
        ButtonNamed(d, QStringLiteral("&OK"))->click();
    });
    const LawEditorResult ok = RunLawEditor(*image, 0, guiReady, help, nullptr, LawTableId::Volume, 2, true);
    EXPECT_EQ(title, "Ondara V2 Vareveze - Data Volume to send");
    EXPECT_TRUE(ok.accepted);
    EXPECT_EQ(ok.selection, 2);

    QTimer::singleShot(
        0, [] { ButtonNamed(QApplication::activeModalWidget(), QStringLiteral("C&ancel"))->click(); });
    // The editor opens on law 1, but a cancelled run must report -1 and not that row, so a caller
    // has to check accepted before it uses the selection.
    const LawEditorResult cancelled =
        RunLawEditor(*image, 0, guiReady, help, nullptr, LawTableId::StartTime, 1, false);
    EXPECT_FALSE(cancelled.accepted);
    EXPECT_EQ(cancelled.selection, -1);
}

} // namespace
} // namespace ondara

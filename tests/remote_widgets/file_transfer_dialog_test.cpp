// The download dialog offscreen, driven by keys and clicks, downloading from a serving thread with
// its serving-progress window on loopback.

#include "common/text_field.h"
#include "common/widgets/color_ref.h"
#include "main_program/controls/skin_button.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/remote/file_receiving_thread.h"
#include "main_program/remote/file_transfer_texts.h"
#include "main_program/remote/widgets/file_transfer_dialog.h"
#include "main_program/remote/widgets/serving_progress_window.h"
#include "main_program/resources/strings.h"
#include "tests/file_transfer/file_transfer_test_support.h"
#include "tests/support/fake_automation_services.h"
#include "tests/support/recording_help.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace ondara {
namespace {

using namespace std::chrono_literals;

// Looks at the palette's Text colour, the one the typed characters are drawn in, so a field counts
// as red only while that colour equals kRedText.
bool Red(const QLineEdit* field) {
    return field->palette().color(QPalette::Text) == ColorFromRef(kRedText);
}

// Counts the times a window appears and disappears.
class ShowCounter final : public QObject {
public:
    // The counter must exist before the window is first shown, since an earlier Show event would
    // go uncounted. Qt drops the filter by itself when the counter is destroyed, so a counter on
    // the stack may go before the window it watches.
    explicit ShowCounter(QWidget* watched) { watched->installEventFilter(this); }
    int shows = 0;
    int hides = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            ++shows;
        } else if (event->type() == QEvent::Hide) {
            ++hides;
        }
        // False lets the event go on to the window; true would swallow it, and counting would
        // change what is being tested.
        return false;
    }
};

// Creates the gallery folder with any missing parents, then renders the widget as it stands at
// this moment into name.png. Nothing compares the pictures, so call it once the wanted state has
// been reached.
void SaveToGallery(QWidget& widget, const char* name) {
    QDir().mkpath(QStringLiteral(ONDARA_GALLERY_DIR));
    widget.grab().save(QStringLiteral(ONDARA_GALLERY_DIR) + QLatin1Char('/') + QLatin1String(name) +
                       QStringLiteral(".png"));
}

// Holds two instances of the program in one process: the local one, whose context the dialog edits
// and whose serving it stops and starts, and a remote one that runs only in tests calling
// StartRemote. Each has its own context state and port, while settings and window are shared by
// both serving threads.
class DownloadDialog : public ::testing::Test {
protected:
    void SetUp() override {
        localPort = test::FreePort();
        remotePort = test::FreePort();
        // The ports come from two separate calls, and the two instances could not both listen on
        // one number.
        ASSERT_NE(localPort, remotePort);
        local = test::DownloadingImage(localPort, dir.path());
        localServing = std::make_unique<FileReceivingThread>(localState, settings, window, test::OwnRights(),
                                                             test::LoopbackServing());
        localServing->SetQuietStartup(true);
        localServing->SetProgress(&localProgress);
        localServing->Start();
        // Listening begins on another thread, so the fixture waits for it; otherwise a test could
        // open the dialog before there is any serving to stop.
        ASSERT_TRUE(test::WaitListening(localPort, false));
    }

    // Serving of the other instance, with its serving-progress window.
    void StartRemote() {
        remote = test::ServingImage(remotePort);
        remoteServing = std::make_unique<FileReceivingThread>(remoteState, settings, window,
                                                              test::OwnRights(), test::LoopbackServing());
        remoteServing->SetProgress(&remoteWindow);
        remoteServing->Start();
        ASSERT_TRUE(test::WaitListening(remotePort, false));
    }

    // Shows the dialog, then calls Open and keeps its answer in opened; the dialog is returned
    // even when Open refuses, so callers check opened themselves. The options hold addresses of
    // fixture members, so the dialog must be gone before TearDown destroys the serving thread; the
    // tests ensure this by keeping it in a local variable.
    std::unique_ptr<FileTransferDialog> OpenDialog() {
        FileTransferDialogOptions options;
        options.image = &local;
        options.autoCompleteActive = &autoComplete;
        options.receiver = localServing.get();
        options.globalHistory = &history;
        options.download.timings = test::FastTimings();
        auto dialog = std::make_unique<FileTransferDialog>(guiReady, help, nullptr, options);
        dialog->show();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        opened = dialog->Open();
        return dialog;
    }

    // Goes through key events instead of setText, so the dialog sees the same signals as with a
    // user, one character at a time: "2500" passes through "2", "25" and "250". An empty text
    // sends no characters after Delete and so leaves the field empty.
    static void Retype(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    // Ends both threads while the states, settings and progress windows they work with still
    // exist. A test that never called StartRemote has a null remoteServing, for which reset does
    // nothing.
    void TearDown() override {
        remoteServing.reset();
        localServing.reset();
    }

    std::atomic<bool> autoComplete{true};
    const std::atomic<bool> guiReady{false};
    test::RecordingHelp help;
    test::TempDir dir;
    // Handed to nothing here; the tests read from it the texts of the message boxes raised during
    // the test, in order.
    test::RecordingPrompt prompt;
    test::RecordingProgress localProgress;
    // The real serving-progress window, given to the remote thread by address, so it has to
    // outlive that thread.
    DownLoadRemote remoteWindow;
    std::vector<std::string> history;
    ContextState localState;
    // An alias, not a copy: what a test writes to local changes localState itself. It must stay
    // declared after localState, which it is bound to.
    ContextImage& local = localState.LiveContextImage;
    ContextState remoteState;
    ContextImage& remote = remoteState.LiveContextImage;
    MainSettings settings;
    test::FakeMainWindow window;
    int localPort = 0;
    int remotePort = 0;
    bool opened = false;
    // The threads are declared last, so they would be destroyed before the members they refer to
    // even without TearDown.
    std::unique_ptr<FileReceivingThread> localServing;
    std::unique_ptr<FileReceivingThread> remoteServing;
};

TEST_F(DownloadDialog, OpeningStopsServingAndClosingStartsItAgain) {
    auto dialog = OpenDialog();
    ASSERT_TRUE(opened);
    // Read without waiting: serving has already stopped by the time Open returns.
    EXPECT_EQ(localServing->FileReceivingState(), kServingStopped);
    EXPECT_EQ(dialog->PortField()->text(), QString::number(localPort));
    EXPECT_EQ(dialog->HostField()->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(dialog->RemoteFileField()->text().toStdString(), dir.file("remote.bin"));
    EXPECT_EQ(dialog->LocalFileField()->text().toStdString(), dir.file("local.bin"));
    EXPECT_TRUE(dialog->StartButton()->isEnabled());
    EXPECT_FALSE(dialog->StopButton()->isEnabled());
    EXPECT_FALSE(dialog->Progress()->isEnabled());
    QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    // Cancel gives up the edits but still has to bring serving back, on the unchanged port.
    EXPECT_TRUE(test::WaitListening(localPort, false));
    EXPECT_TRUE(prompt.Texts().empty());
}

// The note under the port says what peers may download: the own folder with the folders below it
// and the files the context names, a bare name as the file in the working folder; all of it shown,
// with the dialog on the smallest screen the programs serve.
TEST_F(DownloadDialog, TheNoteSaysWhatPeersMayDownload) {
    // Set before the dialog opens, since the note is read from a freshly opened dialog. The
    // expected text in own ends in "and " so that each case can add its second half.
    localServing->SetOwnFolders({"/home/user/Public/Corvane/Ondara V2"});
    const std::string own = "Remote Ondara V2 PCs may download from this PC only the files in "
                            "\"/home/user/Public/Corvane/Ondara V2\" and the folders below it, and ";
    const std::string working = std::filesystem::current_path().string();
    using NameField = decltype(&local.SenderExportParameters.fileName);
    const NameField fields[] = {&local.SenderExportParameters.fileName,
                                &local.ReceiverExportParameters.fileName, &local.SenderCnx[0].destinationFile,
                                &local.ReceiverCnx[2].destinationFile};
    const struct {
        const char* context;
        std::vector<std::pair<NameField, std::string>> names;
        // One name is quoted alone, with the working folder put before a bare name: "receiver.txt"
        // becomes the working folder plus "/receiver.txt". Two are joined by "and", and four give
        // way to a general phrase without names.
        std::string note;
    } cases[] = {
        {"a bare export name",
         {{fields[1], "receiver.txt"}},
         own + "the files the current context names, enabled or not: \"" + working +
             "/receiver.txt\". Nothing else beside them is served."},
        {"full names",
         {{fields[0], "/home/user/stats.txt"}, {fields[3], "/home/user/rx.bin"}},
         own + "the files the current context names, enabled or not: \"/home/user/stats.txt\" and "
               "\"/home/user/rx.bin\". Nothing else beside them is served."},
        {"more names than the note lists",
         {{fields[0], "/home/user/stats.txt"},
          {fields[1], "/home/user/received.txt"},
          {fields[2], "/home/user/echo.bin"},
          {fields[3], "/home/user/rx.bin"}},
         own + "the export and received-data files the context names, enabled or not. Nothing else beside "
               "them is served."},
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.context);
        // Clears what the case before left behind; without it "receiver.txt" of the first case
        // would still be named in the note of the second.
        for (const NameField field : fields) {
            CopyText(*field, "");
        }
        for (const auto& [field, name] : c.names) {
            CopyText(*field, name);
        }
        auto dialog = OpenDialog();
        ASSERT_TRUE(opened);
        // Found by its object name, so renaming the label in the dialog breaks this test and
        // Gallery.
        const auto* served = dialog->findChild<QLabel*>(QStringLiteral("servedFiles"));
        ASSERT_NE(served, nullptr);
        EXPECT_EQ(served->text().toStdString(), c.note);
        EXPECT_TRUE(served->isVisible());
        // heightForWidth gives the height the wrapped text needs at the label's present width; a
        // lower label would cut off its last lines.
        EXPECT_GE(served->height(), served->heightForWidth(served->width()));
        // frameGeometry counts the window frame too, which also has to fit on the screen.
        EXPECT_LE(dialog->frameGeometry().height(), screen.height());
        EXPECT_LE(dialog->frameGeometry().width(), screen.width());
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        // The next round opens another dialog, which again needs a serving thread that is up and
        // listening.
        ASSERT_TRUE(test::WaitListening(localPort, false));
    }
}

TEST_F(DownloadDialog, OpeningWhileAFileIsServedIsRefused) {
    // Connects and sends nothing, which is enough to keep the serving thread busy with a
    // connection. The peer lives to the end of the test, so the state cannot fall back before the
    // dialog asks.
    test::RawClient peer(localPort);
    ASSERT_TRUE(peer.Connected());
    // The connection is accepted on the serving thread, so Connected() alone does not mean that
    // its state has changed yet.
    ASSERT_TRUE(test::Eventually([&] { return localServing->FileReceivingState() == kServingConnection; }));
    auto dialog = OpenDialog();
    EXPECT_FALSE(opened);
    // OpenDialog had already shown the window, so a refusal has to hide it again as well as return
    // false.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{LoadString(126)});
}

TEST_F(DownloadDialog, ButtonsAndFieldsFollowWhatIsTyped) {
    auto dialog = OpenDialog();
    ASSERT_TRUE(opened);
    dialog->activateWindow();
    // Focus events reach a field only in the active window, and the host check hangs on the field
    // losing focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    QLineEdit* host = dialog->HostField();

    // An empty host: Start off, not red.
    Retype(host, QString());
    dialog->RemoteFileField()->setFocus();
    EXPECT_FALSE(dialog->StartButton()->isEnabled());
    EXPECT_FALSE(Red(host));

    // A host that does not resolve turns red when the field is left; typing takes the red away.
    Retype(host, QStringLiteral("1::2::3"));
    // "1::2::3" can be no address, as "::" may stand only once in an IPv6 address, and the colons
    // rule it out as a host name.
    dialog->RemoteFileField()->setFocus();
    EXPECT_TRUE(Red(host));
    EXPECT_FALSE(dialog->StartButton()->isEnabled());
    host->setFocus();
    // Leaves "1::2::", which is still no valid host: the red goes because of the typing, not
    // because the text became right.
    QTest::keyClick(host, Qt::Key_Backspace);
    EXPECT_FALSE(Red(host));

    // Enter checks at once and keeps the dialog open.
    Retype(host, QStringLiteral("127.0.0.1"));
    QTest::keyClick(host, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->StartButton()->isEnabled());
    // The checked host is already in the context here, before OK is pressed.
    EXPECT_EQ(TextOf(local.remoteHost), "127.0.0.1");

    // Empty file names take Start away.
    Retype(dialog->LocalFileField(), QString());
    EXPECT_FALSE(dialog->StartButton()->isEnabled());
    Retype(dialog->LocalFileField(), QString::fromStdString(dir.file("x.bin")));
    EXPECT_TRUE(dialog->StartButton()->isEnabled());

    // A port outside its range leaves only the port to correct; OK refuses it and stays.
    Retype(dialog->PortField(), QStringLiteral("0"));
    EXPECT_FALSE(dialog->RemoteFileField()->isEnabled());
    EXPECT_FALSE(dialog->HostField()->isEnabled());
    EXPECT_FALSE(dialog->LocalFileField()->isEnabled());
    EXPECT_FALSE(dialog->StartButton()->isEnabled());
    dialog->OkButton()->click();
    EXPECT_TRUE(dialog->isVisible());
    // The whole list is compared, so this also proves that the unresolved host and the empty names
    // above raised no box.
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{LoadString(128)});
    EXPECT_EQ(localServing->FileReceivingState(), kServingStopped);
    // StartRemote was not called, so this port is free for the local instance to serve on once the
    // dialog closes.
    Retype(dialog->PortField(), QString::number(remotePort));
    EXPECT_TRUE(dialog->HostField()->isEnabled());

    // OK saves the fields; the host entered the history.
    dialog->OkButton()->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(local.fileTransferPort, remotePort);
    EXPECT_EQ(TextOf(local.localFileName), dir.file("x.bin"));
    EXPECT_NE(std::find(history.begin(), history.end(), "127.0.0.1"), history.end());
    EXPECT_TRUE(test::WaitListening(remotePort, false)); // serving again, on the port just saved
}

TEST_F(DownloadDialog, DownloadArrivesWholeWhileTheServingWindowShowsIt) {
    StartRemote();
    // Created before the download because a loopback transfer of 20,000 bytes may show and hide
    // the window between two polls of isVisible; the counts still catch it.
    ShowCounter counter(&remoteWindow);
    const std::string content = test::Pattern(20000);
    // Both instances run on one disk: remote.bin is the path the dialog already asks for, and the
    // copy arrives beside it as local.bin.
    test::WriteFile(dir.file("remote.bin"), content);
    auto dialog = OpenDialog();
    ASSERT_TRUE(opened);
    // A port changed in the dialog is used at once, before OK.
    Retype(dialog->PortField(), QString::number(remotePort));
    ASSERT_TRUE(dialog->StartButton()->isEnabled());
    QTest::mouseClick(dialog->StartButton(), Qt::LeftButton);
    // Checked straight after the click, with no event loop in between, so the buttons must go off
    // within the click itself. Other tests rely on this when they wait for OK to come back.
    EXPECT_FALSE(dialog->OkButton()->isEnabled());
    EXPECT_FALSE(dialog->CancelButton()->isEnabled());
    EXPECT_FALSE(dialog->StartButton()->isEnabled());
    // No button is pressed here: a finished download closes the dialog by itself as accepted,
    // which also saves the port. The wait runs the event loop, without which the dialog could not
    // get there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 15000));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(test::ReadFile(dir.file("local.bin")), content);
    const std::vector<std::string> texts = prompt.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), LoadString(143)), texts.end());
    EXPECT_EQ(local.fileTransferPort, remotePort);

    // The other instance showed the transfer and hid its window at the end, keeping its figures.
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.hides >= 1 && !remoteWindow.isVisible(); }, 10000));
    EXPECT_GE(counter.shows, 1);
    EXPECT_EQ(remoteWindow.FieldText(ServingField::RemoteAddress), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(remoteWindow.FieldText(ServingField::Port), QString::number(remotePort));
    EXPECT_EQ(remoteWindow.FieldText(ServingField::FileName).toStdString(), dir.file("remote.bin"));
    // The volume to send stays at the file's full size while the remaining volume has counted down
    // from 20000 to 0.
    EXPECT_EQ(remoteWindow.FieldText(ServingField::VolumeToSend), QStringLiteral("20000"));
    EXPECT_EQ(remoteWindow.FieldText(ServingField::RemainingVolume), QStringLiteral("0"));
}

TEST_F(DownloadDialog, FailuresShowTheirBoxAndLeaveNoFile) {
    StartRemote();
    auto dialog = OpenDialog();
    ASSERT_TRUE(opened);
    Retype(dialog->PortField(), QString::number(remotePort));
    // The remote instance is listening, so the failure comes from the missing file and not from
    // the connection.
    Retype(dialog->RemoteFileField(), QString::fromStdString(dir.file("does-not-exist.bin")));
    QTest::mouseClick(dialog->StartButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->State().DownloadRunning(); }, 15000));
    // A second wait, because the end of the download and the buttons coming back need not fall in
    // the same event.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->OkButton()->isEnabled(); }, 5000));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{LoadString(141)});
    EXPECT_FALSE(std::filesystem::exists(dir.file("local.bin")));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->StartButton()->isEnabled());
    EXPECT_FALSE(dialog->StopButton()->isEnabled());
    EXPECT_EQ(dialog->Progress()->value(), 0);

    // Nothing listens on this port of this PC, whose own serving the dialog stopped: the box says so.
    const int closed = test::FreePort();
    Retype(dialog->PortField(), QString::number(closed));
    QTest::mouseClick(dialog->StartButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->OkButton()->isEnabled(); }, 15000));
    // Only the last text is looked at, as the box of the first failure is still in the list.
    EXPECT_EQ(prompt.Texts().back(), kTextThisPcServesNoFiles);
    EXPECT_FALSE(std::filesystem::exists(dir.file("local.bin")));
}

// A server that answers a big size, sends a part and then waits.
std::unique_ptr<test::FakeServer> StalledServer(std::atomic<bool>& release) {
    return std::make_unique<test::FakeServer>([&release](int fd) {
        char request[261];
        std::size_t got = 0;
        // A stream socket may deliver the request in pieces, so reading goes on until the buffer
        // is full. Zero or a negative count means the peer closed or the read failed, and the
        // handler ends without an answer.
        while (got < sizeof request) {
            const ssize_t n = ::recv(fd, request + got, sizeof request - got, 0);
            if (n <= 0) {
                return;
            }
            got += static_cast<std::size_t>(n);
        }
        // Announces 100,000 bytes. MSG_NOSIGNAL on the sends makes writing to a closed connection
        // return an error instead of raising SIGPIPE, which would end the test program.
        const std::string answer = test::Answer(2, 0, 100000);
        ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        // 37,000 of 100,000 bytes is 37 percent, the progress value the tests wait for.
        const std::string part(37000, 'p');
        ::send(fd, part.data(), part.size(), MSG_NOSIGNAL);
        // Keeps the connection open with the rest unsent; closing it would end the download before
        // the test could press Stop.
        while (!release.load()) {
            std::this_thread::sleep_for(10ms);
        }
    });
}

TEST_F(DownloadDialog, StopEndsTheDownloadQuietlyAndDeletesThePartialFile) {
    std::atomic<bool> release{false};
    auto server = StalledServer(release);
    auto dialog = OpenDialog();
    ASSERT_TRUE(opened);
    Retype(dialog->PortField(), QString::number(server->Port()));
    QTest::mouseClick(dialog->StartButton(), Qt::LeftButton);
    // At 37 the sent part has arrived, so Stop acts on a download that is really under way and not
    // on one still connecting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->Progress()->value() >= 37; }, 10000));
    EXPECT_TRUE(dialog->StopButton()->isEnabled());
    EXPECT_EQ(dialog->StopButton()->FaceColor(), kHighlightedFace);
    QTest::mouseClick(dialog->StopButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->OkButton()->isEnabled(); }, 10000));
    release = true;
    // Stopping is the user's own choice and not a failure, so no box may appear.
    EXPECT_TRUE(prompt.Texts().empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("local.bin")));
    EXPECT_TRUE(dialog->StartButton()->isEnabled());
    EXPECT_EQ(dialog->Progress()->value(), 0);
}

// The first row of a button's caption: the highest pixel inside its edges that stands out from
// the face beside it.
int CaptionTop(QWidget* button) {
    const QImage image = button->grab().toImage();
    constexpr int kEdge = 4;
    for (int y = kEdge; y < image.height() - kEdge; ++y) {
        // The face is sampled anew in each row, so a face shaded from top to bottom is not taken
        // for the caption. With a face grey of 200, a pixel counts below 160 or above 240.
        const int face = qGray(image.pixel(kEdge, y));
        for (int x = kEdge; x < image.width() - kEdge; ++x) {
            if (std::abs(qGray(image.pixel(x, y)) - face) > 40) {
                return y;
            }
        }
    }
    // No pixel stood out: the button is too small or its caption too faint.
    return -1;
}

TEST_F(DownloadDialog, StartAndStopLineUpWhetherADownloadRunsOrNot) {
    auto dialog = OpenDialog();
    ASSERT_TRUE(opened);
    QPushButton* start = dialog->StartButton();
    QPushButton* stop = dialog->StopButton();
    const auto expectLinedUp = [&] {
        EXPECT_EQ(start->size(), stop->size());
        EXPECT_EQ(start->y(), stop->y());
        // y() is relative to the parent, so comparing the two values means something only with a
        // shared parent.
        EXPECT_EQ(start->parentWidget(), stop->parentWidget());
        const int startCaption = CaptionTop(start);
        // Rules out -1, which both buttons could return and so seem to line up. A caption that is
        // found gives at least 4.
        EXPECT_GT(startCaption, 0);
        EXPECT_EQ(CaptionTop(stop), startCaption);
    };
    {
        SCOPED_TRACE("idle");
        ASSERT_TRUE(start->isEnabled());
        ASSERT_FALSE(stop->isEnabled());
        expectLinedUp();
    }
    std::atomic<bool> release{false};
    auto server = StalledServer(release);
    Retype(dialog->PortField(), QString::number(server->Port()));
    QTest::mouseClick(start, Qt::LeftButton);
    // Stop coming on marks the running state, the reverse of idle: now Start is the greyed button,
    // and neither caption may have moved.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stop->isEnabled(); }, 10000));
    {
        SCOPED_TRACE("downloading");
        EXPECT_FALSE(start->isEnabled());
        expectLinedUp();
    }
    QTest::mouseClick(stop, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->OkButton()->isEnabled(); }, 10000));
    release = true;
}

TEST_F(DownloadDialog, Gallery) {
    // What a user would have: a results file of the other PC, a destination of one's own.
    const std::string remoteFile = "/home/user/Public/Corvane/Ondara V2/Ondara V2 Files/receiver.txt";
    CopyText(local.remoteFileName, remoteFile);
    CopyText(local.localFileName, dir.file("receiver-of-pc21.txt"));
    // Written after serving has started on localPort, so it only changes what the dialog shows
    // when it opens.
    local.fileTransferPort = 2500;
    localServing->SetOwnFolders({"/home/user/Public/Corvane/Ondara V2"});
    CopyText(local.SenderExportParameters.fileName, "/home/user/Documents/sender-statistics.txt");
    CopyText(local.ReceiverExportParameters.fileName, "/home/user/Documents/receiver-statistics.txt");
    auto dialog = OpenDialog();
    auto* served = dialog->findChild<QLabel*>(QStringLiteral("servedFiles"));
    ASSERT_NE(served, nullptr);
    EXPECT_TRUE(served->text().contains(QStringLiteral("\"/home/user/Public/Corvane/Ondara V2\"")))
        << served->text().toStdString();
    ASSERT_TRUE(opened);
    SaveToGallery(*dialog, "file_download_dialog_idle");

    // Transferring: a peer that announced 100,000 bytes and sent 37,000.
    std::atomic<bool> release{false};
    auto server = StalledServer(release);
    Retype(dialog->PortField(), QString::number(server->Port()));
    dialog->PortField()->setCursorPosition(0);
    QTest::mouseClick(dialog->StartButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->Progress()->value() >= 37; }, 10000));
    SaveToGallery(*dialog, "file_download_dialog_transferring");
    QTest::mouseClick(dialog->StopButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->OkButton()->isEnabled(); }, 10000));
    release = true;

    // After an error: this PC did not answer, and the host typed next does not resolve.
    Retype(dialog->PortField(), QString::number(test::FreePort()));
    QTest::mouseClick(dialog->StartButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->OkButton()->isEnabled(); }, 15000));
    EXPECT_EQ(prompt.Texts().back(), kTextThisPcServesNoFiles);
    Retype(dialog->HostField(), QStringLiteral("pc21.lab::"));
    // Return checks the host at once, so the field turns red without losing the focus.
    QTest::keyClick(dialog->HostField(), Qt::Key_Return);
    EXPECT_TRUE(Red(dialog->HostField()));
    SaveToGallery(*dialog, "file_download_dialog_after_error");

    // A separate window filled by hand, with no transfer behind it. The figures fit together:
    // 20000 less 8192 bytes sent leaves 11808.
    DownLoadRemote window;
    window.ClearFields();
    window.SetField(ServingField::RemoteAddress, "192.168.10.21");
    window.SetField(ServingField::Port, "2500");
    window.SetField(ServingField::FileName, remoteFile);
    window.SetField(ServingField::VolumeToSend, "20000");
    window.SetField(ServingField::RemainingVolume, "11808");
    window.ShowOnTop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 5000));
    EXPECT_EQ(window.FieldText(ServingField::RemainingVolume), QStringLiteral("11808"));
    SaveToGallery(window, "serving_progress_window");
    window.Hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000));
    EXPECT_EQ(window.FieldText(ServingField::Port), QStringLiteral("2500")); // kept until the next
}

TEST_F(DownloadDialog, HelpShowsTheGuideAtTheDialogsPage) {
    auto dialog = OpenDialog();
    ASSERT_TRUE(opened);
    QTest::mouseClick(dialog->HelpButton(), Qt::LeftButton);
    // Exactly one key, so a single click asks for help once, and the dialog stays open behind it.
    EXPECT_EQ(help.keys, std::vector<std::string>{"HELP-FILEDOWNLOADING"});
    EXPECT_TRUE(dialog->isVisible());
}

TEST(ServingWindow, ShownWindowDoesNotKeepTheProgramRunning) {
    // The main window closes while a peer downloads: the program still ends.
    QWidget main;
    main.show();
    DownLoadRemote window;
    window.ShowOnTop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 5000));
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible()); // Escape does not hide it
    // Fires once exec is running; closing main before that would come too early to end the loop.
    QTimer::singleShot(0, &main, [&] { main.close(); });
    // Turns a hang into a failure: if the shown progress window kept the program alive, the loop
    // would end after five seconds with 3 instead of 0.
    QTimer::singleShot(5000, qApp, [] { qApp->exit(3); });
    EXPECT_EQ(qApp->exec(), 0);
}

TEST(ServingWindow, IsHiddenUntilADownloadBegins) {
    DownLoadRemote window;
    // Lets any show request still queued by the constructor take effect, so that the check for
    // hidden means something.
    QApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.HasWindow());
    // CustomizeWindowHint turns off the default title bar buttons, and with the close hint absent
    // the user gets no button to close the window during a transfer.
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(window.testAttribute(Qt::WA_QuitOnClose)); // it never keeps the program running
    EXPECT_EQ(window.windowTitle(),
              QStringLiteral("Ondara V2 Vareveze - File downloading in Progress from a Remote"));
}

} // namespace
} // namespace ondara

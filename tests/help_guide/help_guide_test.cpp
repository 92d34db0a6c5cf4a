/*
 * Tests the help system against the built guide: the PDF, the index that maps help keys to pages,
 * the service that opens them and the window that shows them. The first tests compare guide, index
 * and program sources with each other, so a key, a window title or a page that drifts apart is
 * caught. BrokenGuide then damages a copy in a temporary folder and expects the matching message.
 * The last tests cover paging, first as a plain function on numbers and then in a real window
 * driven by keys and clicks.
 */
#include "main_program/help/help_codes.h"
#include "main_program/help/help_index.h"
#include "main_program/help/help_keys.h"
#include "main_program/help/help_service.h"
#include "main_program/help/help_viewer.h"
#include "main_program/resources/strings.h"
#include "tests/support/gui_test.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPdfView>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <map>

namespace ondara {

// Lets googletest print a readable spot when a comparison fails. It is found by argument-dependent
// lookup, so it has to stay in the type's own namespace and not move into the unnamed one below.
void PrintTo(const GuideSpot& spot, std::ostream* out) {
    *out << "page " << spot.page << " scrolled " << spot.scroll;
}

namespace {

const std::string kGuideFolder = ONDARA_GUIDE_DIR;

// The page's text on one line, as a reader would search it.
QString PageText(const std::string& pdf, int page) {
    // Loads the PDF afresh on each call. Pages are counted from 1 here and from 0 in QPdfDocument.
    // An unreadable file or a failed load gives an empty text, which makes the callers' searches
    // fail rather than pass.
    QPdfDocument document;
    if (document.load(QString::fromStdString(pdf)) != QPdfDocument::Error::None) {
        return {};
    }
    QString text = document.getAllText(page - 1).text();
    // A long title may be broken over lines in the PDF, so each run of white space becomes one
    // space before the text is searched.
    text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    return text;
}

// The title of the window each key belongs to, as the window shows it.
const std::map<std::string, const char*>& WindowTitles() {
    // A new help key needs an entry here: the test below compares the sizes and looks every key up
    // with at(), which throws for a missing one. Two keys may share a title, as the two volume
    // windows do.
    static const std::map<std::string, const char*> titles = {
        {"HELP-MENU", "The main window and its menus"},
        {"HELP-UNITARYPARAM", "Ondara V2 Vareveze - Traffic Generator Parameters for the Unitary Mode"},
        {"HELP-AUTOMATICPARAM", "Ondara V2 Vareveze - Traffic Generator Parameters for the Automatic Mode"},
        {"HELP-EDIT-LAWS-UNITARY-VOLUME", "Ondara V2 Vareveze - Data Volume to send"},
        {"HELP-EDIT-LAWS-AUTOMATIC-VOLUME", "Ondara V2 Vareveze - Data Volume to send"},
        {"HELP-EDIT-LAWS-AUTOMATIC-STARTING", "Ondara V2 Vareveze - Starting Time of the Connections"},
        {"HELP-PARAMCNX-SENDER",
         "Ondara V2 Vareveze - Source IP Address and IP Version selection for connection"},
        {"HELP-PARAMCNX-RECEIVER",
         "Ondara V2 Vareveze - Local IP Address and IP Version selection for connection"},
        {"HELP-EXPORTSTATS-SENDER", "Ondara V2 Vareveze - Export Sender Statistics (Application Level)"},
        {"HELP-EXPORTSTATS-RECEIVER", "Ondara V2 Vareveze - Export Receiver Statistics (Application Level)"},
        {"HELP-FILEDOWNLOADING", "Ondara V2 Vareveze - File downloading Parameters"},
        {"HELP-THROUGHPUT", "Throughput Graphics"},
    };
    return titles;
}

// Goes the whole way for each key: the service opens the guide, the viewer reports its page, and
// the text of that page, read separately from the PDF, must contain the title of the window. One
// service is used for all keys, so moving an open guide to another page is covered too.
TEST(UserGuide, EveryHelpKeyOpensThePageOfItsWindow) {
    test::RecordingPrompt prompt{test::RecordingPrompt::Otherwise::First};
    HelpService help(kGuideFolder);
    ASSERT_EQ(WindowTitles().size(), kHelpKeys.size());
    const std::string pdf = GuidePath(kGuideFolder);
    for (const char* key : kHelpKeys) {
        SCOPED_TRACE(key);
        ASSERT_EQ(help.Show(key), kHelpNoError);
        HelpViewer* viewer = help.Viewer();
        ASSERT_NE(viewer, nullptr);
        EXPECT_TRUE(viewer->isVisible());
        const int page = viewer->CurrentPage();
        EXPECT_GT(page, 2); // past the title page and the contents
        const QString text = PageText(pdf, page);
        EXPECT_TRUE(text.contains(QString::fromUtf8(WindowTitles().at(key)))) << text.left(400).toStdString();
    }
    // No key may have raised a message on the way.
    EXPECT_TRUE(prompt.Requests().empty());
    EXPECT_TRUE(help.HelpOpened());
    EXPECT_EQ(help.Show("help-throughput"), kHelpNoError); // keys are found without case
    // Closing also drops the viewer, so a pointer taken from Viewer() earlier must not be used
    // after this.
    help.CloseDocument();
    EXPECT_EQ(help.Viewer(), nullptr);
}

// Whoever asks for a help key, the guide has its page.
TEST(UserGuide, EveryHelpKeyTheProgramAsksForHasAPage) {
    QFile indexFile(QString::fromStdString(IndexPath(kGuideFolder)));
    ASSERT_TRUE(indexFile.open(QIODevice::ReadOnly));
    const std::optional<HelpIndex> index = ParseHelpIndex(indexFile.readAll().toStdString());
    ASSERT_TRUE(index);
    // Finds the keys by reading the program's sources as text, so a key has to stand there as one
    // whole literal in capitals and hyphens to be seen. A key pieced together at run time is not
    // checked.
    const QRegularExpression literal(QStringLiteral("\"(HELP-[A-Z-]+)\""));
    int found = 0;
    for (QDirIterator it(QStringLiteral(ONDARA_SOURCE_DIR "/main_program"), {"*.cpp", "*.h"}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile source(it.next());
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(source.readAll());
        for (auto m = literal.globalMatch(text); m.hasNext();) {
            const std::string key = m.next().captured(1).toStdString();
            ++found;
            EXPECT_TRUE(PageOfKey(*index, key)) << key << " in " << source.fileName().toStdString();
        }
    }
    // Keeps the test from passing on nothing, for example when the source folder is empty or the
    // pattern no longer matches.
    EXPECT_GE(found, static_cast<int>(kHelpKeys.size()));
}

// Page 2 is the contents. With white space collapsed, a line there reads as the title followed by
// its page number, and that number has to be the one the index holds for the key.
TEST(UserGuide, TheContentsGiveThePagesOfTheHelpKeys) {
    QFile indexFile(QString::fromStdString(IndexPath(kGuideFolder)));
    ASSERT_TRUE(indexFile.open(QIODevice::ReadOnly));
    const std::optional<HelpIndex> index = ParseHelpIndex(indexFile.readAll().toStdString());
    ASSERT_TRUE(index);
    const QString contents = PageText(GuidePath(kGuideFolder), 2);
    ASSERT_TRUE(contents.contains(QStringLiteral("Contents")));
    const int menuPage = index->keyPages.at("HELP-MENU");
    EXPECT_TRUE(contents.contains(QStringLiteral("The main window and its menus %1").arg(menuPage)))
        << contents.toStdString();
    const int graphPage = index->keyPages.at("HELP-THROUGHPUT");
    EXPECT_TRUE(contents.contains(QStringLiteral("Throughput Graphics %1").arg(graphPage)));
    EXPECT_GE(index->pages, 20);
}

// Calls through the base class, as a caller that knows only the interface does. Success is a plain
// true there, not a help code.
TEST(UserGuide, HelpMenuServiceIsTheHelpPageService) {
    test::RecordingPrompt prompt{test::RecordingPrompt::Otherwise::First};
    HelpService service(kGuideFolder);
    HelpPageService& help = service;
    EXPECT_TRUE(help.ShowHelpPage("HELP-MENU"));
    service.CloseDocument();
}

// Each test gets its own empty folder, puts the files it needs there and damages one thing, so
// that the expected code can have a single cause.
class BrokenGuide : public ::testing::Test {
protected:
    // QFile::copy does not overwrite, so this works once per folder. A failed ASSERT leaves only
    // this helper; the calling test goes on and fails further down.
    void CopyGuide() {
        ASSERT_TRUE(QFile::copy(QString::fromStdString(GuidePath(kGuideFolder)),
                                QString::fromStdString(GuidePath(dir.path()))));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(IndexPath(kGuideFolder)),
                                QString::fromStdString(IndexPath(dir.path()))));
    }
    // Asks for a key and checks the code, the one message shown and that no window is left open.
    // The recorded message stays in prompt, so a test can look at its text afterwards.
    void ExpectMessage(int code, const char* key = "HELP-MENU") {
        SCOPED_TRACE(code);
        // A new service for each call reads the folder as it is now, which matters where a test
        // changes the files between two calls.
        HelpService help(dir.path());
        // Messages from an earlier call in the same test would upset the count below.
        prompt.Clear();
        EXPECT_EQ(help.Show(key), code);
        ASSERT_EQ(prompt.Requests().size(), 1u);
        EXPECT_EQ(prompt.Requests()[0].text, HelpErrorText(code, key));
        EXPECT_EQ(prompt.Requests()[0].title, "Ondara V2 Vareveze");
        EXPECT_EQ(prompt.Requests()[0].icon, PromptIcon::Warning);
        // No empty window stays behind the message.
        EXPECT_TRUE(help.Viewer() == nullptr || !help.Viewer()->isVisible());
        EXPECT_FALSE(help.HelpOpened());
    }
    test::TempDir dir;
    test::RecordingPrompt prompt{test::RecordingPrompt::Otherwise::First};
};

// The folder holds neither guide nor index, and the message is about the guide, so its absence is
// reported ahead of that of the index.
TEST_F(BrokenGuide, MissingGuide) {
    ExpectMessage(kHelpFileNotFound);
    EXPECT_EQ(prompt.Requests()[0].text,
              "Ondara V2's help isn't available. The help file was not found in the starting "
              "directory of Ondara V2.");
}

TEST_F(BrokenGuide, MissingOrGarbledIndex) {
    CopyGuide();
    ASSERT_TRUE(QFile::remove(QString::fromStdString(IndexPath(dir.path()))));
    ExpectMessage(kHelpParametersInvalid);
    // This index can be opened but not understood: the fingerprint is empty and the page is a word
    // instead of a number. It has to give the same code as a missing index.
    test::WriteFile(IndexPath(dir.path()), "Fingerprint=\nHELP-MENU=three\n");
    ExpectMessage(kHelpParametersInvalid);
}

// The appended lines change the file's fingerprint while the index keeps the old one. That
// mismatch alone must stop the guide from being opened with page numbers that may not fit it.
TEST_F(BrokenGuide, AnotherGuideThanTheIndexWasMadeFor) {
    CopyGuide();
    QFile pdf(QString::fromStdString(GuidePath(dir.path())));
    ASSERT_TRUE(pdf.open(QIODevice::Append));
    pdf.write("\n% appended\n");
    // Closing writes the buffered bytes to disk before the service computes the fingerprint.
    pdf.close();
    ExpectMessage(kHelpFileInvalid);
}

// Guide and index are intact here and only the key is unknown. The message names the key in square
// brackets.
TEST_F(BrokenGuide, AKeyWithoutAPage) {
    CopyGuide();
    ExpectMessage(kHelpIndexInvalid, "HELP-NO-SUCH-WINDOW");
    EXPECT_NE(prompt.Requests()[0].text.find("[HELP-NO-SUCH-WINDOW]"), std::string::npos);
}

// The index is made to fit the bad file, with its true fingerprint and a page for the key, so the
// earlier checks pass and the failure comes from loading the PDF in the viewer. The file has to be
// written before its fingerprint is taken.
TEST_F(BrokenGuide, AGuideTheViewerCannotRead) {
    test::WriteFile(GuidePath(dir.path()), "%PDF-1.4\nthis is not a PDF document at all\n%%EOF\n");
    HelpIndex index;
    index.guide = kHelpFileName;
    index.fingerprint = FileFingerprint(GuidePath(dir.path()));
    index.pages = 3;
    index.keyPages["HELP-MENU"] = 2;
    test::WriteFile(IndexPath(dir.path()), FormatHelpIndex(index));
    ExpectMessage(kHelpViewerError);
}

// Checks the paging rules without a window. A move stays within 0 and the maximum, so a screen
// down from 700 gives 1000 and not 1100. The page turns only when the scroll already stands at the
// edge, and at the guide's two ends the spot stays as it is.
TEST(GuidePaging, KeysScrollWithinThePageAndTurnItAtItsEdges) {
    // A page scrolled 0..1000, 20 a line and 400 a screen, in a guide of 10 pages.
    const auto at = [](int value) { return GuideScroll{value, 1000, 20, 400}; };
    // With a maximum of 0 the page is at its top and its bottom at once, so any move turns it.
    const GuideScroll whole{0, 0, 20, 400}; // the whole page in the view
    // The height of the page before is not among the arguments, so going back asks for
    // kGuidePageEnd instead of a scroll value.
    const GuideSpot bottomOf3{3, kGuidePageEnd};
    struct Case {
        const char* what;
        GuideKey key;
        int page;
        GuideScroll scroll;
        GuideSpot to;
    };
    const Case cases[] = {
        {"a screen down", GuideKey::ScreenDown, 4, at(0), {4, 400}},
        {"down to the bottom", GuideKey::ScreenDown, 4, at(700), {4, 1000}},
        {"on to the next top", GuideKey::ScreenDown, 4, at(1000), {5, 0}},
        {"a line down", GuideKey::LineDown, 4, at(990), {4, 1000}},
        {"a line on to the next top", GuideKey::LineDown, 4, at(1000), {5, 0}},
        {"a screen up", GuideKey::ScreenUp, 4, at(1000), {4, 600}},
        {"up to the top", GuideKey::ScreenUp, 4, at(300), {4, 0}},
        {"back to the previous bottom", GuideKey::ScreenUp, 4, at(0), bottomOf3},
        {"a line back to the previous bottom", GuideKey::LineUp, 4, at(0), bottomOf3},
        {"a line up", GuideKey::LineUp, 4, at(10), {4, 0}},
        {"nothing before the first page", GuideKey::ScreenUp, 1, at(0), {1, 0}},
        {"nothing after the last page", GuideKey::ScreenDown, 10, at(1000), {10, 1000}},
        {"the whole page turns at once", GuideKey::ScreenDown, 4, whole, {5, 0}},
        {"and back at once", GuideKey::LineUp, 4, whole, bottomOf3},
        {"the first page", GuideKey::First, 4, at(500), {1, 0}},
        {"the last page's bottom", GuideKey::Last, 4, at(500), {10, kGuidePageEnd}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MoveInGuide(c.key, c.page, 10, c.scroll), c.to);
    }
}

// The width of the page the view draws (white on the view's dark ground) across its middle.
int DrawnPageWidth(QPdfView* view) {
    const QImage image = view->viewport()->grab().toImage();
    // One row is enough. Only the outermost pure white pixels count, so text that crosses the row
    // inside the page does no harm. White from column 10 to column 12 gives 12 - 10 + 1 = 3, and a
    // row without white gives 0, which callers take as not drawn yet.
    const int y = image.height() / 2;
    int left = -1;
    int right = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) == qRgb(255, 255, 255)) {
            right = x;
            if (left < 0) {
                left = x;
            }
        }
    }
    return left < 0 ? 0 : right - left + 1;
}

// Opens the real guide at one key before each test and closes it afterwards. The viewer belongs to
// the service, and the pointer kept here is good only until CloseDocument.
class HelpViewerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(help.Show("HELP-UNITARYPARAM"), kHelpNoError);
        viewer = help.Viewer();
        // Keys are sent to the native window, so it has to be on the screen before a test starts
        // typing.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    }
    void TearDown() override { help.CloseDocument(); }

    // A key as the user gives it: to the window, which hands it to the widget with the focus.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Sending to the window handle and not to a widget lets focus and shortcuts decide who
        // gets the key, which is what these tests are about.
        QTest::keyClick(viewer->windowHandle(), key, modifiers);
    }
    QScrollBar* Scroll() const { return viewer->View()->verticalScrollBar(); }
    // The page shown and how far it is scrolled, as the page field and the view show them.
    GuideSpot Shown() const {
        // Besides reading the spot, this checks that the page field and the two buttons agree with
        // the page shown, so each comparison that uses it covers the bar as well.
        EXPECT_EQ(viewer->PageField()->value(), viewer->CurrentPage());
        EXPECT_EQ(viewer->PreviousButton()->isEnabled(), viewer->CurrentPage() > 1);
        EXPECT_EQ(viewer->NextButton()->isEnabled(), viewer->CurrentPage() < viewer->PageCount());
        return {viewer->CurrentPage(), Scroll()->value()};
    }

    test::RecordingPrompt prompt{test::RecordingPrompt::Otherwise::First};
    HelpService help{kGuideFolder};
    HelpViewer* viewer = nullptr;
};

TEST_F(HelpViewerWindow, PagesTurnAndTheGalleryShowsOne) {
    const int page = viewer->CurrentPage();
    QTest::mouseClick(viewer->NextButton(), Qt::LeftButton);
    EXPECT_EQ(viewer->CurrentPage(), page + 1);
    QTest::mouseClick(viewer->PreviousButton(), Qt::LeftButton);
    EXPECT_EQ(viewer->CurrentPage(), page);
    viewer->ShowPage(1);
    EXPECT_FALSE(viewer->PreviousButton()->isEnabled());
    // A page past the end is brought back to the last one, where there is nothing next.
    viewer->ShowPage(10000);
    EXPECT_EQ(viewer->CurrentPage(), viewer->PageCount());
    EXPECT_FALSE(viewer->NextButton()->isEnabled());

    // Goes back to a typical page, since the calls above left the last one open, and the picture
    // should show an ordinary page.
    ASSERT_EQ(help.Show("HELP-UNITARYPARAM"), kHelpNoError);
    // Taller than the test screen: asked for once the guide shows, the size is kept.
    viewer->resize(760, 980);
    // The PDF is drawn in the background, so a picture taken at once could show an empty page.
    ASSERT_TRUE(test::WaitForDrawnText(*viewer));
    QDir().mkpath(QStringLiteral(ONDARA_HELP_GALLERY_DIR));
    const QString path = QStringLiteral(ONDARA_HELP_GALLERY_DIR "/help_viewer.png");
    ASSERT_TRUE(viewer->grab().save(path, "PNG"));
    EXPECT_GT(QFileInfo(path).size(), 0);
}

// The guide opens at its page's top fitted to the window's width, its text drawn at about its
// printed size; the whole page, asked for, is much smaller.
TEST_F(HelpViewerWindow, OpensAtThePageTopFittedToTheWidth) {
    EXPECT_EQ(viewer->View()->zoomMode(), QPdfView::ZoomMode::FitToWidth);
    EXPECT_EQ(Shown().scroll, 0);
    const int page = viewer->CurrentPage();
    const qreal pagePoints = viewer->Document()->pagePointSize(page - 1).width();
    ASSERT_TRUE(test::WaitForDrawnText(*viewer));
    // Measured while the page is fitted to the width, for comparison with the whole page further
    // down.
    const int width = DrawnPageWidth(viewer->View());
    // The page spans the view but for its margins, and a point of it is at least a pixel.
    EXPECT_GT(width, viewer->View()->viewport()->width() - 30);
    EXPECT_GE(width / pagePoints, 1.0) << width;

    QTest::mouseClick(viewer->WholePageButton(), Qt::LeftButton);
    // After the change of zoom the page is drawn again later; until then no white is found and the
    // width is 0.
    ASSERT_TRUE(QTest::qWaitFor([this] { return DrawnPageWidth(viewer->View()) > 0; }));
    EXPECT_GT(width, 1.5 * DrawnPageWidth(viewer->View()));
    QTest::mouseClick(viewer->FitWidthButton(), Qt::LeftButton);
    EXPECT_EQ(viewer->View()->zoomMode(), QPdfView::ZoomMode::FitToWidth);
    EXPECT_EQ(viewer->CurrentPage(), page);
}

// Page Down and Page Up scroll through a page and turn it at its edges, as the arrow keys do a
// line at a time; Home and End go to the guide's ends. The view has the focus as the guide opens.
TEST_F(HelpViewerWindow, KeysScrollThroughThePagesAndTurnThem) {
    EXPECT_EQ(viewer->focusWidget(), viewer->View());
    const int page = viewer->CurrentPage();
    // Both values belong to the first page at the present window size and are used for the whole
    // loop below.
    const int bottom = Scroll()->maximum();
    const int screen = Scroll()->pageStep();
    ASSERT_GT(bottom, 0); // the page is taller than the view
    ASSERT_EQ(Shown(), (GuideSpot{page, 0}));

    int presses = 0;
    // The limit of 50 ends the loop if the key does nothing; the count after the loop then fails.
    for (; viewer->CurrentPage() == page && presses < 50; ++presses) {
        const int before = Scroll()->value();
        Key(Qt::Key_PageDown);
        if (viewer->CurrentPage() == page) {
            EXPECT_EQ(Scroll()->value(), std::min(bottom, before + screen));
        } else {
            EXPECT_EQ(before, bottom); // turned only from the bottom
        }
    }
    // The presses needed to reach the bottom, rounded up, plus one to turn the page. With a bottom
    // of 1000 and a screen of 400 that is 1399 / 400 = 3 and then 1: the page stands at 400, 800
    // and 1000 before it turns.
    EXPECT_EQ(presses, (bottom + screen - 1) / screen + 1);
    EXPECT_EQ(Shown(), (GuideSpot{page + 1, 0}));

    Key(Qt::Key_PageUp);
    // The maximum is read again after each key, since another page may have another height.
    EXPECT_EQ(Shown(), (GuideSpot{page, Scroll()->maximum()}));
    Key(Qt::Key_Up);
    EXPECT_EQ(Shown(), (GuideSpot{page, Scroll()->maximum() - Scroll()->singleStep()}));
    // One line up from the bottom takes one press back to the bottom, and only the second press
    // turns the page.
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    EXPECT_EQ(Shown(), (GuideSpot{page + 1, 0}));
    Key(Qt::Key_Down);
    EXPECT_EQ(Shown(), (GuideSpot{page + 1, Scroll()->singleStep()}));
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    EXPECT_EQ(Shown(), (GuideSpot{page, Scroll()->maximum()}));

    Key(Qt::Key_End);
    EXPECT_EQ(Shown(), (GuideSpot{viewer->PageCount(), Scroll()->maximum()}));
    // At the end of the guide the key changes nothing, just as Page Up changes nothing at its
    // start below.
    Key(Qt::Key_PageDown);
    EXPECT_EQ(Shown(), (GuideSpot{viewer->PageCount(), Scroll()->maximum()}));
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(Shown(), (GuideSpot{1, 0}));
    Key(Qt::Key_PageUp);
    EXPECT_EQ(Shown(), (GuideSpot{1, 0}));

    // The whole page shown, the keys turn it at once.
    QTest::mouseClick(viewer->WholePageButton(), Qt::LeftButton);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(Shown(), (GuideSpot{2, 0}));
    Key(Qt::Key_Up);
    EXPECT_EQ(Shown().page, 1);

    // A help key asked for again shows its page from the top, ready for Page Down.
    viewer->PageField()->setFocus();
    ASSERT_EQ(help.Show("HELP-UNITARYPARAM"), kHelpNoError);
    EXPECT_EQ(Shown(), (GuideSpot{page, 0}));
    EXPECT_EQ(viewer->focusWidget(), viewer->View());
}

// Wherever the focus is in the guide, Page Down goes on through it; the page field keeps Up and
// Down to step its number.
TEST_F(HelpViewerWindow, PageKeysWorkFromTheBarToo) {
    const int page = viewer->CurrentPage();
    QWidget* const holders[] = {viewer->PreviousButton(), viewer->NextButton(), viewer->FitWidthButton(),
                                viewer->WholePageButton(), viewer->PageField()};
    for (QWidget* holder : holders) {
        SCOPED_TRACE(holder->objectName().toStdString() + " " + holder->metaObject()->className());
        // Each round starts from the same page top, whatever the round before left behind.
        viewer->ShowPage(page);
        holder->setFocus();
        // A compound widget such as the spin box may pass the focus to a child, which counts as
        // well.
        ASSERT_TRUE(viewer->focusWidget() == holder || holder->isAncestorOf(viewer->focusWidget()));
        Key(Qt::Key_PageDown);
        // On a page less than one screen taller than the view, a single press ends at the bottom,
        // hence the smaller of the two values.
        EXPECT_EQ(Shown(), (GuideSpot{page, std::min(Scroll()->maximum(), Scroll()->pageStep())}));
        Key(Qt::Key_PageUp);
        EXPECT_EQ(Shown(), (GuideSpot{page, 0}));
    }
    viewer->PageField()->setFocus();
    // In the page field, Down lowers the number by one and so shows the top of the previous page,
    // while the same key on a button, as tested last, scrolls by a line.
    Key(Qt::Key_Down);
    EXPECT_EQ(Shown(), (GuideSpot{page - 1, 0}));
    Key(Qt::Key_Up);
    EXPECT_EQ(Shown(), (GuideSpot{page, 0}));
    viewer->NextButton()->setFocus();
    Key(Qt::Key_Down);
    EXPECT_EQ(Shown(), (GuideSpot{page, Scroll()->singleStep()}));
}

} // namespace
} // namespace ondara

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
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

namespace ondara {
namespace {

const std::string kGuideFolder = ONDARA_GUIDE_DIR;

// The page's text on one line, as a reader would search it.
QString PageText(const std::string& pdf, int page) {
    QPdfDocument document;
    if (document.load(QString::fromStdString(pdf)) != QPdfDocument::Error::None) {
        return {};
    }
    QString text = document.getAllText(page - 1).text();
    text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    return text;
}

// The title of the window each key belongs to, as the window shows it.
const std::map<std::string, const char*>& WindowTitles() {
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
    EXPECT_TRUE(prompt.Requests().empty());
    EXPECT_TRUE(help.HelpOpened());
    EXPECT_EQ(help.Show("help-throughput"), kHelpNoError); // keys are found without case
    help.CloseDocument();
    EXPECT_EQ(help.Viewer(), nullptr);
}

// Whoever asks for a help key, the guide has its page.
TEST(UserGuide, EveryHelpKeyTheProgramAsksForHasAPage) {
    QFile indexFile(QString::fromStdString(IndexPath(kGuideFolder)));
    ASSERT_TRUE(indexFile.open(QIODevice::ReadOnly));
    const std::optional<HelpIndex> index = ParseHelpIndex(indexFile.readAll().toStdString());
    ASSERT_TRUE(index);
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
    EXPECT_GE(found, static_cast<int>(kHelpKeys.size()));
}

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

TEST(UserGuide, HelpMenuServiceIsTheHelpPageService) {
    test::RecordingPrompt prompt{test::RecordingPrompt::Otherwise::First};
    HelpService service(kGuideFolder);
    HelpPageService& help = service;
    EXPECT_TRUE(help.ShowHelpPage("HELP-MENU"));
    service.CloseDocument();
}

class BrokenGuide : public ::testing::Test {
protected:
    void CopyGuide() {
        ASSERT_TRUE(QFile::copy(QString::fromStdString(GuidePath(kGuideFolder)),
                                QString::fromStdString(GuidePath(dir.path()))));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(IndexPath(kGuideFolder)),
                                QString::fromStdString(IndexPath(dir.path()))));
    }
    void ExpectMessage(int code, const char* key = "HELP-MENU") {
        SCOPED_TRACE(code);
        HelpService help(dir.path());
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
    test::WriteFile(IndexPath(dir.path()), "Fingerprint=\nHELP-MENU=three\n");
    ExpectMessage(kHelpParametersInvalid);
}

TEST_F(BrokenGuide, AnotherGuideThanTheIndexWasMadeFor) {
    CopyGuide();
    QFile pdf(QString::fromStdString(GuidePath(dir.path())));
    ASSERT_TRUE(pdf.open(QIODevice::Append));
    pdf.write("\n% appended\n");
    pdf.close();
    ExpectMessage(kHelpFileInvalid);
}

TEST_F(BrokenGuide, AKeyWithoutAPage) {
    CopyGuide();
    ExpectMessage(kHelpIndexInvalid, "HELP-NO-SUCH-WINDOW");
    EXPECT_NE(prompt.Requests()[0].text.find("[HELP-NO-SUCH-WINDOW]"), std::string::npos);
}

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

TEST(HelpViewerWindow, PagesTurnAndTheGalleryShowsOne) {
    test::RecordingPrompt prompt{test::RecordingPrompt::Otherwise::First};
    HelpService help(kGuideFolder);
    ASSERT_EQ(help.Show("HELP-UNITARYPARAM"), kHelpNoError);
    HelpViewer* viewer = help.Viewer();
    const int page = viewer->CurrentPage();
    QTest::mouseClick(viewer->NextButton(), Qt::LeftButton);
    EXPECT_EQ(viewer->CurrentPage(), page + 1);
    QTest::mouseClick(viewer->PreviousButton(), Qt::LeftButton);
    EXPECT_EQ(viewer->CurrentPage(), page);
    viewer->ShowPage(1);
    EXPECT_FALSE(viewer->PreviousButton()->isEnabled());
    viewer->ShowPage(10000);
    EXPECT_EQ(viewer->CurrentPage(), viewer->PageCount());
    EXPECT_FALSE(viewer->NextButton()->isEnabled());

    ASSERT_EQ(help.Show("HELP-UNITARYPARAM"), kHelpNoError);
    // Taller than the test screen: asked for once the guide shows, the size is kept.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    viewer->resize(760, 980);
    ASSERT_TRUE(test::WaitForDrawnText(*viewer));
    QDir().mkpath(QStringLiteral(ONDARA_HELP_GALLERY_DIR));
    const QString path = QStringLiteral(ONDARA_HELP_GALLERY_DIR "/help_viewer.png");
    ASSERT_TRUE(viewer->grab().save(path, "PNG"));
    EXPECT_GT(QFileInfo(path).size(), 0);
    help.CloseDocument();
}

} // namespace
} // namespace ondara

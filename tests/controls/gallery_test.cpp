// Renders each control in its states and writes the pictures under the build folder, so their
// look can be reviewed; checks the colours that matter on the way.

#include "common/widgets/file_dialog_size.h"
#include "common/widgets/my_edit.h"
#include "main_program/controls/ac_edit.h"
#include "main_program/controls/ac_list_wnd.h"
#include "main_program/controls/law_name_list.h"
#include "main_program/controls/named_colors.h"
#include "main_program/controls/numeric_input.h"

#include "common/text_field.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>

namespace ondara {
namespace {

// ONDARA_GALLERY_DIR has to be a string literal, since it is joined with the slash at compile
// time. mkpath also succeeds when the folder exists, so each call may repeat it.
QString GalleryPath(const char* name) {
    QDir().mkpath(QStringLiteral(ONDARA_GALLERY_DIR));
    return QStringLiteral(ONDARA_GALLERY_DIR "/") + QLatin1String(name);
}

// Returns void because ASSERT_TRUE requires it. A failed write ends only this helper; the calling
// test carries on with its colour checks.
void Save(const QPixmap& picture, const char* name) {
    const QString path = GalleryPath(name);
    ASSERT_TRUE(picture.save(path, "PNG")) << path.toStdString();
    EXPECT_GT(QFileInfo(path).size(), 0);
}

// Wants an exact match, so smoothed glyph edges do not count and at least one pixel must carry the
// full colour. An empty image gives false.
bool HasColour(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour) {
                return true;
            }
        }
    }
    return false;
}

TEST(Gallery, ValidatingEditStates) {
    QWidget panel;
    auto* form = new QFormLayout(&panel);
    // The order inside matters: the text is set before setup runs, because setup may check its
    // range, and ApplyOptions comes last so that the options set there show in the picture. The
    // silent beep keeps a range error from making a sound.
    auto add = [&](const char* label, const char* text, const std::function<void(CMyEdit&)>& setup,
                   EditVariant variant = EditVariant::MainProgram) {
        auto* edit = new CMyEdit(&panel, variant);
        edit->SetBeep([] {});
        edit->setText(QLatin1String(text));
        setup(*edit);
        edit->ApplyOptions();
        form->addRow(QLatin1String(label), edit);
        return edit;
    };
    add("Plain", "2009", [](CMyEdit&) {});
    // 70000 lies above the maximum of 65535, so the check marks the field and its text must turn
    // red.
    CMyEdit* invalid = add("Out of range", "70000", [](CMyEdit& e) {
        e.options().keyFilter = e.options().charFilter = e.options().integerMode = 1;
        e.options().minValue = 1.0f;
        e.options().maxValue = 65535.0f;
        e.options().signalErrors = 1;
        e.CheckRange(false);
    });
    add("Navy text", "Export is enabled", [](CMyEdit& e) { e.options().navyText = 1; });
    add("Green text", "Export is running", [](CMyEdit& e) { e.options().greenText = 1; });
    add("Grey caption", "Destination",
        [](CMyEdit& e) { e.options().greyBackground = e.options().arrowCursor = 1; });
    add("Disabled", "1460", [](CMyEdit& e) { e.setEnabled(false); });
    // Row indexes start at 0 although the labels start at #01: index 0 gets the light shade and
    // index 1 the dark one.
    CMyEdit* light = add("Row #01", "192.168.1.10", [](CMyEdit& e) {
        e.options().navyText = 1;
        e.SetRowShade(RowShadeOfRow(0));
    });
    CMyEdit* dark = add("Row #02", "192.168.1.11", [](CMyEdit& e) {
        e.options().navyText = 1;
        e.SetRowShade(RowShadeOfRow(1));
    });
    add(
        "Automation", "1000", [](CMyEdit& e) { e.options().markedInvalid = 1; }, EditVariant::Automation);
    panel.resize(360, panel.sizeHint().height());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    Save(panel.grab(), "validating_edit.png");

    EXPECT_TRUE(HasColour(invalid->grab().toImage(), ColorFromRef(kRedText))) << "red glyphs";
    const QImage lightImage = light->grab().toImage();
    // Samples the middle height, six pixels in from the right edge, where the short address does
    // not reach, so the pixel shows the row shade and not a glyph.
    EXPECT_EQ(lightImage.pixelColor(lightImage.width() - 6, lightImage.height() / 2),
              ColorFromRef(kLightRowColor));
    const QImage darkImage = dark->grab().toImage();
    EXPECT_EQ(darkImage.pixelColor(darkImage.width() - 6, darkImage.height() / 2),
              ColorFromRef(kDarkRowColor));
}

TEST(Gallery, AutoCompleteListOpen) {
    AcHistory history;
    for (int i = 0; i < 12; ++i) {
        history.push_back("192.168.0." + std::to_string(10 + i));
    }
    history.push_back("server.example");
    QWidget dialog;
    auto* form = new QFormLayout(&dialog);
    auto* field = new CACEdit(&dialog);
    field->AttachToControl(&history);
    const std::atomic<bool> active{true};
    field->Init(kAcShowAllOnNavigate, nullptr, active);
    field->SetRowShade(0);
    form->addRow(QStringLiteral("Destination"), field);
    form->addRow(QStringLiteral("Below"), new QLabel(QStringLiteral("(covered by the list)")));
    dialog.resize(320, 240);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    field->setFocus();
    QTest::keyClicks(field, "192");
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    CACListWnd* list = field->List();
    ASSERT_TRUE(list->isVisible());

    // The list is a window of its own: paint it over the dialog where it stands.
    const QPixmap under = dialog.grab();
    const QPixmap popup = list->grab();
    // Both geometries are in screen coordinates and leave out the window frame, as grab does, so
    // their difference is the list's place in the dialog picture.
    const QPoint at = list->geometry().topLeft() - dialog.geometry().topLeft();
    // The list may hang over the dialog's edge, so the canvas grows to hold both. With a
    // 240-pixel-high dialog, a list 220 high that starts at 40 needs 260.
    QPixmap picture(under.size().expandedTo(QSize(at.x() + popup.width(), at.y() + popup.height())));
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, under);
    painter.drawPixmap(at, popup);
    // Painting has to end before the picture is saved.
    painter.end();
    Save(picture, "auto_complete_list.png");

    const QImage image = popup.toImage();
    const QRect selected = list->EntryRect(list->Model().Selected());
    // One pixel in from the left of the row lies ahead of the text, so this reads the highlight
    // itself.
    EXPECT_EQ(image.pixelColor(selected.left() + 1, selected.center().y()),
              list->palette().color(QPalette::Highlight));
    EXPECT_EQ(image.pixelColor(0, 0), list->palette().color(QPalette::WindowText)) << "one-pixel border";
}

TEST(Gallery, NumericInputAndLawNames) {
    QWidget panel;
    auto* form = new QFormLayout(&panel);
    auto* integer = new CInput(&panel);
    // The range is set before the keys arrive, so 250 is typed under the 0 to 1000 rule. QTest
    // sends the keys straight to the widget, which need not be shown yet.
    integer->SetIntegerRange(0, 1000, false);
    QTest::keyClicks(integer, "250");
    auto* real = new CInput(&panel);
    real->SetRealRange(0.0, 1.0, false);
    QTest::keyClicks(real, "0.75");
    form->addRow(QStringLiteral("p1 (integer)"), integer);
    form->addRow(QStringLiteral("p2 (real)"), real);

    // The empty braces zero every law, so only the names differ from an empty definition.
    LawDefinition laws[4] = {};
    const char* names[] = {"Default", "Small volume", "Small volume (1)", "Bursty traffic"};
    for (int i = 0; i < 4; ++i) {
        CopyText(laws[i].name, names[i]);
    }
    auto* list = new gxListCtrl(&panel);
    list->setHeaderLabels({QStringLiteral("Law name")});
    list->LoadLaws(laws, 4);
    list->setCurrentItem(list->topLevelItem(2));
    list->setFixedHeight(120);
    form->addRow(QStringLiteral("Laws"), list);
    panel.resize(360, panel.sizeHint().height());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    Save(panel.grab(), "numeric_input_and_law_names.png");
}

TEST(Gallery, NamedColourSwatches) {
    constexpr int kColumns = 4;
    constexpr int kCellWidth = 210;
    constexpr int kCellHeight = 18;
    // Rounds up so that a last, partly filled row gets its space: 9 colours in 4 columns give (9 +
    // 3) / 4 = 3 rows.
    const int rows = (static_cast<int>(kNamedColorCount) + kColumns - 1) / kColumns;
    QPixmap picture(kColumns * kCellWidth, rows * kCellHeight);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    for (std::size_t i = 0; i < kNamedColorCount; ++i) {
        // Fills row by row: index 5 falls in column 1 of row 1, at x = 210 and y = 18.
        const int x = static_cast<int>(i % kColumns) * kCellWidth;
        const int y = static_cast<int>(i / kColumns) * kCellHeight;
        painter.fillRect(x + 2, y + 2, 28, kCellHeight - 4, ColorFromRef(NamedColorTable[i].value));
        painter.setPen(Qt::black);
        painter.drawText(QRect(x + 36, y, kCellWidth - 36, kCellHeight), Qt::AlignVCenter,
                         QLatin1String(NamedColorTable[i].name));
    }
    painter.end();
    Save(picture, "named_colors.png");
    // The first swatch covers x 2 to 29 and y 2 to 15, so (10, 8) lies well inside it.
    EXPECT_EQ(picture.toImage().pixelColor(10, 8), QColor(0x29, 0x54, 0x8C)) << "CorvaneBlue first";
}

// The file dialog opens wide enough for whole sizes and dates in its list.
TEST(FileDialogGallery, OpensWithItsColumnsWhole) {
    test::TempDir dir;
    test::WriteFile(dir.file("Sender statistics of the night run.Log"), std::string(59660, 'x'));
    test::WriteFile(dir.file("scenario.ctx"), std::string(1200, 'x'));
    QFileDialog dialog(nullptr, QStringLiteral("Ondara V2 Vareveze - Export statitics file"),
                       QString::fromStdString(dir.path()));
    // The test looks inside the dialog for its list, and only Qt's own dialog is built from
    // widgets that can be found.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    SizeFileDialog(dialog);
    dialog.show();
    // treeView is the object name Qt gives its detail list, an inner detail of the dialog, hence
    // the null check.
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    auto* model = qobject_cast<QFileSystemModel*>(list->model());
    ASSERT_NE(model, nullptr);
    // QFileSystemModel reads the folder in the background, so the two rows turn up some time after
    // show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(list->rootIndex()) == 2; }));
    QTest::qWait(50);
    for (int row = 0; row < 2; ++row) {
        // Column 0, the file name, is left out; size, type and date in columns 1 to 3 must fit
        // whole.
        for (int column = 1; column <= 3; ++column) {
            const QString text = model->index(row, column, list->rootIndex()).data().toString();
            EXPECT_GE(list->header()->sectionSize(column), list->fontMetrics().horizontalAdvance(text))
                << text.toStdString();
        }
    }
    Save(dialog.grab(), "file_dialog.png");
}

} // namespace
} // namespace ondara

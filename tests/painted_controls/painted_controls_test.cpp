/*
 * Draws the custom-painted widgets into images and compares single pixels, or searches an area,
 * for the colours each state should show. Render, At and Contains do the reading, Click sends
 * mouse events, and Keep also saves a picture of the widget. Most tests set a state, render and
 * then compare, so a new state needs a new render. The link and text height tests also depend on a
 * started process or on the event loop, and wait for it.
 */
#include "main_program/controls/arrow_static.h"
#include "main_program/controls/brace_static.h"
#include "main_program/controls/colour_check_button.h"
#include "main_program/controls/colour_combo_box.h"
#include "main_program/controls/en_tab_widget.h"
#include "main_program/controls/gradient_progress.h"
#include "main_program/controls/group_box.h"
#include "main_program/controls/html_static.h"
#include "main_program/controls/picture_static.h"
#include "main_program/controls/skin_button.h"
#include "main_program/controls/visual_style.h"
#include "main_program/core/context_image.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QStyle>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <filesystem>
#include <sys/stat.h>
#include <memory>
#include <vector>

namespace ondara {
namespace {

// grab() paints a widget even when it was never shown, so most tests need no window. The fixed
// format drops alpha. Image and widget coordinates agree as long as the device pixel ratio is 1.
QImage Render(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Blue sits in the high byte of a ColorRef, so 0x800000 is navy and 0x00B0FF is orange. The point
// must lie inside the image: in a 300 by 80 picture the last valid one is 299, 79.
ColorRef At(const QImage& image, int x, int y) {
    return ColorRefOf(image.pixelColor(x, y));
}

// The gallery keeps one picture per control for review.
void Keep(QWidget& w, const char* name) {
    const QString dir = QStringLiteral(ONDARA_PAINTED_GALLERY_DIR);
    // mkpath also creates missing parent folders and accepts an existing one. The same name
    // overwrites the earlier picture, so each call needs a name of its own.
    QDir().mkpath(dir);
    Render(w).save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

void Click(QWidget* w, QPoint pos) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // On release the set of buttons still held is empty, which is how Qt reports a real click.
        // sendEvent delivers directly, so the widget has handled both events when Click returns.
        QMouseEvent event(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }
}

// Only an exact match counts, so blended pixels at the edges of letters do not. It is meant for
// text, whose position depends on the font.
bool Contains(const QImage& image, ColorRef colour) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (At(image, x, y) == colour) {
                return true;
            }
        }
    }
    return false;
}

TEST(PaintedControls, ArrowIsWhiteWhenOnAndBlackWhenOff) {
    CArrow arrow;
    arrow.resize(30, 20);
    // Rendered before any SetState call, which shows that a new arrow starts in the off state.
    EXPECT_EQ(At(Render(arrow), 4, 9), 0x000000u);
    arrow.SetState(1);
    const QImage on = Render(arrow);
    EXPECT_EQ(At(on, 4, 9), 0xFFFFFFu);
    EXPECT_NE(At(on, 20, 15), 0xFFFFFFu); // nothing else is painted
    Keep(arrow, "arrow_on");
}

TEST(PaintedControls, BraceIsGreyInUnitaryModeAndBlackInAutomaticMode) {
    ContextImage image{};
    CMetafile brace(image);
    brace.resize(20, 100);
    // Only the image is changed, and the brace is not told: it has to read the mode each time it
    // paints. The image must therefore outlive the widget.
    image.unitaryMode = 0;
    const QImage automatic = Render(brace);
    EXPECT_EQ(At(automatic, 10, 25), 0x000000u); // the vertical stroke at w/2
    EXPECT_EQ(At(automatic, 19, 50), 0x000000u); // the point
    image.unitaryMode = 1;
    EXPECT_NE(At(Render(brace), 10, 25), 0x000000u);
    Keep(brace, "brace_unitary");
}

TEST(PaintedControls, GradientBarShowsTheLeftPartOfTheGradient) {
    CGradientProgressCtrl bar;
    bar.resize(300, 12);
    bar.SetRange(0, 100);
    const ColorRef background = ColorRefOf(QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(At(Render(bar), 150, 6), background);
    // Half of the 300 pixels are filled, up to column 151. The gradient is laid over the full
    // width and then cut off: it falls from 228 to 101, so near the middle it is at 228 - 127 *
    // 151 / 300, about 164. Squeezed into the filled part, it would already be near 101 there.
    bar.SetPos(50);
    EXPECT_EQ(bar.GetPos(), 50);
    const QImage half = Render(bar);
    EXPECT_EQ(At(half, 0, 6), 0xE4E4E4u);
    EXPECT_EQ(At(half, 151, 6), MakeColorRef(164, 164, 164));
    EXPECT_EQ(At(half, 152, 6), background);
    Keep(bar, "gradient_half");
    bar.SetPos(100);
    EXPECT_EQ(At(Render(bar), 299, 6), 0x656565u);
    // A position above the upper limit of 100 leaves the bar empty instead of full.
    bar.SetPos(101);
    EXPECT_EQ(At(Render(bar), 0, 6), background);
}

TEST(PaintedControls, GroupBoxDrawsItsFrameAndCaptionColours) {
    CSxGroupBox box(QStringLiteral("Available columns"));
    box.resize(220, 90);
    box.SetCaptionColors(0x800000, 0);
    box.SetBorderColors(0x800000, 0x800000);
    box.SetAlignment(768);
    EXPECT_EQ(box.CaptionAlignment(), GroupBoxAlignment::Centre);
    const QImage enabled = Render(box);
    EXPECT_EQ(At(enabled, 0, 60), 0x800000u);                      // left line
    EXPECT_EQ(At(enabled, 110, 89), 0x800000u);                    // bottom line
    // The caption is centred, so only the middle strip, x from 60 to 159, is searched. This keeps
    // the side lines, which have the same colour, out of the result.
    EXPECT_TRUE(Contains(enabled.copy(60, 0, 100, 25), 0x800000)); // the caption
    Keep(box, "group_box");

    // Zero does not mean black here: it asks for the default, and the shadow falls back to the
    // dark colour of the palette.
    box.SetBorderColors(0, 0);
    EXPECT_EQ(box.ShadowColor(), ColorRefOf(QApplication::palette().color(QPalette::Dark)));
    box.SetBorderColors(0x009000, 0x009000);
    box.setEnabled(false);
    const QImage disabled = Render(box);
    // The same point on the left line shows that a disabled box does not use the border colour it
    // was given.
    EXPECT_NE(At(disabled, 0, 60), 0x009000u);
    Keep(box, "group_box_disabled");
}

TEST(PaintedControls, ModeRadiosAndRowCombosTakeTheirColours) {
    ContextImage image{};
    image.unitaryMode = 1;
    CMyButton unitary(QStringLiteral("Unitary Mode"), 1700, image);
    CMyButton automatic(QStringLiteral("Automatic Mode"), 1701, image);
    for (CMyButton* b : {&unitary, &automatic}) {
        b->resize(160, 22);
    }
    // As on the page in the unitary mode.
    unitary.setChecked(true);
    // The point 155, 2 is near the right end of a button 160 wide, away from the mark and the
    // text, so it shows the plain background.
    EXPECT_EQ(At(Render(unitary), 155, 2), 0xFFFFFFu);
    EXPECT_EQ(At(Render(automatic), 155, 2), ColorRefOf(QApplication::palette().color(QPalette::Button)));
    EXPECT_TRUE(Contains(Render(unitary), kSelectedModeText));
    EXPECT_TRUE(Contains(Render(automatic), kOtherModeText));
    Keep(unitary, "radio_unitary_selected");
    Keep(automatic, "radio_automatic_other");

    // Gives the mean grey level of an image, from 0 to 255, rounded down. A single pixel would
    // depend on where frame, arrow and text fall.
    auto average = [](const QImage& image) {
        long long sum = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                sum += qGray(image.pixel(x, y));
            }
        }
        return sum / (image.width() * image.height());
    };
    // Both boxes get the same items and size, so the difference in brightness can only come from
    // the number passed to the constructor.
    CMyComboBox light(1005);
    CMyComboBox dark(1019);
    for (CMyComboBox* c : {&light, &dark}) {
        c->addItems({QStringLiteral("TCP"), QStringLiteral("UDP")});
        c->resize(90, 22);
    }
    EXPECT_GT(average(Render(light)), average(Render(dark)));
    EXPECT_EQ(ColorRefOf(dark.view()->palette().color(QPalette::Base)), 0xE4E4E4u); // the open list too
    Keep(light, "combo_light_row");
    Keep(dark, "combo_dark_row");
}

TEST(PaintedControls, TabsPaintTheirFacesAndEdges) {
    CEnTabWidget tabs(kProgramTabLook);
    for (const char* title : {"Sender - Parameters", "Sender - Traffic + Statistics",
                              "Receiver - Traffic + Statistics", "Throughput Graphics", "Extra"}) {
        tabs.addTab(new QWidget, QString::fromUtf8(title));
    }
    tabs.TabCtrl()->SetBkgndColor(0xA08000);
    // An unsupported value is refused with false, and the accepted one follows, so the pixels
    // below are those of look 2.
    EXPECT_FALSE(tabs.TabCtrl()->EnableDraw(3));
    EXPECT_TRUE(tabs.TabCtrl()->EnableDraw(2));
    tabs.TabCtrl()->SetTabEnableFlag(2, false);
    tabs.resize(1100, 120);
    tabs.setCurrentIndex(1);
    tabs.show();
    const QImage image = Render(*tabs.TabCtrl());
    // The sample point is 4 pixels right and 5 below the corner of the tab, inside its edge but
    // before the title. The four points cover an ordinary, the selected and a disabled tab, and a
    // fifth tab that shows the background colour of the bar.
    auto middleOf = [&](int index) {
        const QRect r = tabs.TabCtrl()->tabRect(index);
        return QPoint(r.left() + 4, r.top() + 5);
    };
    EXPECT_EQ(At(image, middleOf(0).x(), middleOf(0).y()), 0x00B0FFu);
    EXPECT_EQ(At(image, middleOf(1).x(), middleOf(1).y()), 0x00E4FFu);
    EXPECT_EQ(At(image, middleOf(2).x(), middleOf(2).y()), 0xE0E0E0u);
    EXPECT_EQ(At(image, middleOf(4).x(), middleOf(4).y()), 0xA08000u);
    const QRect selected = tabs.TabCtrl()->tabRect(1);
    EXPECT_EQ(At(image, selected.left(), selected.top() + 6), 0xFFFF00u);  // light left edge
    // QRect::right() is left + width - 1, so this is still the last column of the tab and not the
    // first one beyond it.
    EXPECT_EQ(At(image, selected.right(), selected.top() + 6), 0xB49000u); // dark right edge
    Keep(tabs, "tabs");
}

// A bar built without the custom look stays without it while another bar has it.
TEST(PaintedControls, TabBarsKeepTheLookTheyAreBuiltWith) {
    const struct {
        int look;
        ColorRef unselectedLeftEdge;
    } cases[] = {{kProgramTabLook, 0xF0C000u}, {0, 0x00B0FFu}}; // a light edge; the bare face
    // All bars stay alive and are rendered only after the last one is built, so a look shared
    // between them would show up in the first. The pointers keep each widget in place when the
    // vector grows.
    std::vector<std::unique_ptr<CEnTabWidget>> bars;
    for (const auto& c : cases) {
        auto& tabs = *bars.emplace_back(std::make_unique<CEnTabWidget>(c.look));
        tabs.addTab(new QWidget, QStringLiteral("Sender - Parameters"));
        tabs.addTab(new QWidget, QStringLiteral("Sender - Traffic + Statistics"));
        tabs.TabCtrl()->SetBkgndColor(0xA08000);
        tabs.TabCtrl()->EnableDraw(2);
        tabs.resize(600, 120);
        tabs.setCurrentIndex(1);
        tabs.show();
    }
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const QImage image = Render(*bars[i]->TabCtrl());
        const QRect unselected = bars[i]->TabCtrl()->tabRect(0);
        EXPECT_EQ(At(image, unselected.left(), unselected.top() + 6), cases[i].unselectedLeftEdge)
            << cases[i].look;
    }
}

TEST(PaintedControls, HtmlStaticDrawsAndOpensLinks) {
    std::vector<QUrl> opened;
    // The callback stands in for the desktop: it records the address and returns true, so no
    // browser is started.
    CXHTMLStatic text([&opened](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    text.resize(300, 80);
    // Both setters return the previous colour, which here is the default from the palette.
    EXPECT_EQ(text.SetTextColor(0x800000), ColorRefOf(QApplication::palette().color(QPalette::WindowText)));
    EXPECT_EQ(text.SetBkColor(QStringLiteral("White")),
              ColorRefOf(QApplication::palette().color(QPalette::Button)));
    text.show();
    text.SetTextAndRedraw(QStringLiteral(R"(<FONT COLOR="Navy"><b>From 1 s to 2 s</b></FONT><BR>)"
                                         R"(<A HREF="https://example.org/guide">guide</A> &copy;<HR>end)"));
    ASSERT_EQ(text.Links().size(), 1u);
    const QRect link = text.Links()[0].rect;
    Click(&text, link.center());
    // This second click lands outside the link, so the list must still hold one address.
    Click(&text, QPoint(290, 75));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.org/guide")));
    const QImage image = Render(text);
    // The last pixel of the widget shows that the named background colour fills the whole area and
    // not just the part behind the text.
    EXPECT_EQ(At(image, 299, 79), 0xFFFFFFu);
    EXPECT_TRUE(Contains(image.copy(0, 0, 300, 16), 0x800000)); // the bold navy line
    Keep(text, "html_static");

    text.EnableAndRedraw(false);
    Keep(text, "html_static_disabled");
}

// A link goes to the desktop's opener (xdg-open, found in PATH), started apart from the program;
// without one, the link is not opened.
TEST(PaintedControls, ALinkGoesToTheDesktopsOpener) {
    const test::TempDir dir;
    const std::string opened = dir.file("opened");
    // The small script writes to a temporary name and then renames it. The test waits for the file
    // to exist, and with the rename it can never see one that is only half written.
    test::WriteFile(dir.file("xdg-open"), "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + ".tmp'\nmv '" + opened +
                                              ".tmp' '" + opened + "'\n");
    ASSERT_EQ(::chmod(dir.file("xdg-open").c_str(), 0755), 0);
    {
        // The temporary folder comes first, so this xdg-open is found before an installed one. The
        // system folders stay in the list because the script calls mv.
        const test::ScopedEnv path("PATH", dir.path() + ":/usr/bin:/bin");
        EXPECT_TRUE(OpenLinkOnDesktop(QUrl(QStringLiteral("https://example.org/the guide?part=2"))));
    }
    // The opener runs as a separate process, so its result can come after the call has returned
    // and has to be waited for. The space in the address arrives encoded as %20.
    ASSERT_TRUE(test::Eventually([&] { return std::filesystem::exists(opened); }));
    EXPECT_EQ(test::ReadFile(opened), "https://example.org/the%20guide?part=2");

    const test::ScopedEnv path("PATH", dir.file("nothing-here"));
    EXPECT_FALSE(OpenLinkOnDesktop(QUrl(QStringLiteral("https://example.org/"))));
}

// Its layout gives it the height its text takes at its width, whenever the text or width changes.
TEST(PaintedControls, HtmlStaticTakesTheHeightOfItsTextAtItsWidth) {
    const QString oneLine = QStringLiteral("To start the <b>Sender</b>.");
    const QString twoSentences = QStringLiteral(
        "The data are generated by the <b>Sender</b> of the Ondara V2 based on the PC #1 and are "
        "received by the<BR><b>Receiver</b> of the Ondara V2 based on the PC #2.");
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    auto* text = new CXHTMLStatic([](const QUrl&) { return false; }, &page);
    column->addWidget(text);
    // The stretch takes the spare height of the page. Without it the layout could give that space
    // to the text, and the height would not tell how much the text needs.
    column->addStretch(1);
    text->setFixedWidth(200);
    text->setText(oneLine);
    page.show();
    // A change of text or width reaches the layout through posted events. qWaitFor runs the event
    // loop until the height fits, or gives up after its time limit and returns false.
    const auto settled = [&] {
        return QTest::qWaitFor([&] { return text->height() == text->heightForWidth(text->width()); });
    };
    ASSERT_TRUE(settled());
    const int lineHeight = text->height();
    // Every part of the text drawn, on lines of their own below the first.
    const auto lastPartBottom = [&] {
        const HtmlLayout layout = text->Layout();
        return layout.items.empty() ? 0 : layout.items.back().pos.y() + QFontMetrics(text->font()).height();
    };

    text->setText(twoSentences);
    ASSERT_TRUE(settled());
    EXPECT_GT(text->height(), 3 * lineHeight);
    EXPECT_LE(lastPartBottom(), text->height());
    EXPECT_TRUE(text->Layout().items.back().text.contains(QStringLiteral("PC #2.")));

    // The text stays the same and only the width shrinks, so the extra lines come from the new
    // wrapping alone.
    text->setFixedWidth(120);
    ASSERT_TRUE(settled());
    const int narrower = text->height();
    EXPECT_GT(narrower, 4 * lineHeight);
    EXPECT_TRUE(text->Layout().items.back().text.contains(QStringLiteral("#2.")));

    // Short text in a wide column must bring the height back to one line, which shows that the
    // earlier, larger height is not kept as a minimum.
    text->setText(oneLine);
    text->setFixedWidth(200);
    ASSERT_TRUE(settled());
    EXPECT_EQ(text->height(), lineHeight);

    // Without a fixed width it asks for its text on one line.
    CXHTMLStatic free([](const QUrl&) { return false; });
    free.setText(twoSentences);
    // The hinted width fits the longer sentence, so only the <BR> breaks the text and there are
    // two lines. If a height is n lines plus a fixed extra, the extra is 2 pixels: two separate
    // one-line heights count it twice, and one is taken off.
    EXPECT_EQ(free.heightForWidth(free.sizeHint().width()), 2 * lineHeight - 2);
}

TEST(PaintedControls, PicturesLoadByResourceId) {
    CEnhMetaFileCtrl picture;
    picture.resize(240, 90);
    // An unknown id returns false and leaves the control without a picture.
    EXPECT_FALSE(picture.LoadFromResource(999));
    EXPECT_FALSE(picture.HasPicture());
    for (int id : {kPictureTwoComputers, kPictureReceiver, kPictureOneComputer}) {
        ASSERT_TRUE(picture.LoadFromResource(id)) << id;
        // Each drawing at its own proportions: the one-PC picture is nearly square.
        picture.resize(id == kPictureOneComputer ? QSize(200, 170) : QSize(240, 90));
        const QImage image = Render(picture);
        EXPECT_TRUE(Contains(image, MakeColorRef(0xFF, 0x45, 0x00))) << id; // the orange-red arrows
        Keep(picture, QStringLiteral("picture_%1").arg(id).toUtf8().constData());
    }
}

TEST(PaintedControls, SkinButtonsInTheirStates) {
    // Declared before the panel, so it is destroyed after it. The panel owns the buttons once they
    // are added to its layout, and they were given this flag.
    const std::atomic<bool> guiReady{false};
    QWidget panel;
    auto* layout = new QVBoxLayout(&panel);
    auto* normal = new CxSkinButton(guiReady, QStringLiteral("Browse"));
    auto* highlighted = new CxSkinButton(guiReady, QStringLiteral("Save"));
    highlighted->SetFaceColor(kHighlightedFace);
    highlighted->SetTextColor(kNavyText);
    auto* disabled = new CxSkinButton(guiReady, QStringLiteral("Stop Sender\nand Receiver"));
    disabled->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(normal), static_cast<QWidget*>(highlighted),
                       static_cast<QWidget*>(disabled)}) {
        w->setFixedSize(110, 34);
        layout->addWidget(w);
    }
    panel.adjustSize();
    // The point is centred across the 110 pixels but only 4 above the lower edge, below the single
    // line of text, so it shows the face colour.
    EXPECT_EQ(At(Render(*highlighted), 55, 30), kHighlightedFace);
    Keep(panel, "skin_buttons");
}

TEST(PaintedControls, ProgramStyleIsFusion) {
    // The style is set for the whole application, so it also applies to tests that run later in
    // the same process.
    ASSERT_TRUE(UseProgramStyle());
    EXPECT_EQ(QApplication::style()->name(), QStringLiteral("fusion"));
}

} // namespace
} // namespace ondara

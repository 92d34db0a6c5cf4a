// A value longer than its room: cut at a character with a visible ellipsis and whole in its
// tooltip, whole again (no tooltip) once it has the room; and the check of the window tests that
// tells a cut text from a whole one, each kind of text in turn.

#include "common/widgets/elided_text.h"

#include "tests/support/whole_texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ondara {
namespace {

const QString kInterface = QStringLiteral(
    "wlx00c0ca9a1b2c (IPv4 Address: 192.168.178.254 - IPv6 Address: fe80::21c:c0ff:fe24:e44e)");

TEST(ElidedText, ShowsWhatFitsWithAnEllipsisAndTheWholeValueInItsTooltip) {
    ElidedText value;
    value.setText(kInterface);
    const QSize whole = value.sizeHint();
    value.resize(whole);
    value.show();
    EXPECT_EQ(value.ShownText(), kInterface);
    EXPECT_TRUE(value.toolTip().isEmpty());

    value.resize(whole.width() / 2, whole.height());
    const QString shown = value.ShownText();
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(kInterface.startsWith(shown.chopped(1)));
    EXPECT_LE(value.fontMetrics().horizontalAdvance(shown), value.width());
    EXPECT_EQ(value.toolTip(), kInterface);
    EXPECT_EQ(value.text(), kInterface);

    // A shorter value in the same room, then the room back.
    value.setText(QStringLiteral("eth0 (IPv4 Address: 10.0.0.1)"));
    EXPECT_EQ(value.ShownText(), value.text());
    EXPECT_TRUE(value.toolTip().isEmpty());
    value.setText(kInterface);
    value.resize(whole);
    EXPECT_EQ(value.ShownText(), kInterface);
    EXPECT_TRUE(value.toolTip().isEmpty());
}

struct TextCase {
    const char* what;
    // Makes the text's widget in the window at the size it is checked at.
    std::function<void(QWidget& window)> make;
    bool cut;
};

QSize Half(const QSize& size) {
    return {size.width() / 2, size.height()};
}

// Qt's own file dialog as a part of the window, the path of the folder it looks in given half the
// room it needs: Qt draws it cut in its middle.
void FolderOfAFileDialogAtHalf(QWidget& window, bool withTooltip) {
    auto* dialog = new QFileDialog(&window, QString(), QDir::currentPath());
    dialog->setWindowFlags(Qt::Widget);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    auto* folder = dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo"));
    ASSERT_NE(folder, nullptr);
    ASSERT_FALSE(folder->currentText().isEmpty());
    folder->resize(Half(folder->sizeHint().expandedTo(
        {folder->fontMetrics().horizontalAdvance(folder->currentText()) + 60, 0})));
    folder->setToolTip(withTooltip ? folder->currentText() : QString());
}

TEST(WholeTexts, TellACutTextFromAWholeOne) {
    const TextCase cases[] = {
        {"label at its size",
         [](QWidget& w) {
             auto* l = new QLabel(kInterface, &w);
             l->resize(l->sizeHint());
         },
         false},
        {"label half as wide",
         [](QWidget& w) {
             auto* l = new QLabel(kInterface, &w);
             l->resize(Half(l->sizeHint()));
         },
         true},
        {"wrapped label as high as its lines",
         [](QWidget& w) {
             auto* l = new QLabel(kInterface, &w);
             l->setWordWrap(true);
             l->resize(200, l->heightForWidth(200));
         },
         false},
        {"wrapped label one line high",
         [](QWidget& w) {
             auto* l = new QLabel(kInterface, &w);
             l->setWordWrap(true);
             l->resize(200, l->fontMetrics().height());
         },
         true},
        {"elided value",
         [](QWidget& w) {
             auto* v = new ElidedText(&w);
             v->setText(kInterface);
             v->resize(Half(v->sizeHint()));
         },
         false},
        {"elided value without its tooltip",
         [](QWidget& w) {
             auto* v = new ElidedText(&w);
             v->setText(kInterface);
             v->resize(Half(v->sizeHint()));
             v->setToolTip(QString());
         },
         true},
        {"read-only field half as wide",
         [](QWidget& w) {
             auto* f = new QLineEdit(kInterface, &w);
             f->setReadOnly(true);
             f->resize(f->fontMetrics().horizontalAdvance(kInterface) / 2, f->sizeHint().height());
         },
         true},
        {"read-only field wide enough",
         [](QWidget& w) {
             auto* f = new QLineEdit(kInterface, &w);
             f->setReadOnly(true);
             f->resize(f->fontMetrics().horizontalAdvance(kInterface) + 40, f->sizeHint().height());
         },
         false},
        {"list half as wide",
         [](QWidget& w) {
             auto* c = new QComboBox(&w);
             c->addItem(kInterface);
             c->resize(Half(c->sizeHint()));
         },
         true},
        {"list at its size",
         [](QWidget& w) {
             auto* c = new QComboBox(&w);
             c->addItem(kInterface);
             c->resize(c->sizeHint());
         },
         false},
        {"file dialog's folder cut in its middle, whole in its tooltip",
         [](QWidget& w) { FolderOfAFileDialogAtHalf(w, true); }, false},
        {"file dialog's folder cut in its middle without its tooltip",
         [](QWidget& w) { FolderOfAFileDialogAtHalf(w, false); }, true},
        {"check box half as wide",
         [](QWidget& w) {
             auto* c = new QCheckBox(kInterface, &w);
             c->resize(Half(c->sizeHint()));
         },
         true},
    };
    for (const TextCase& c : cases) {
        QWidget window;
        c.make(window);
        EXPECT_EQ(!test::CutTexts(window).empty(), c.cut) << c.what;
    }
}

} // namespace
} // namespace ondara

#pragma once

// A shown "Sender - Parameters" page over an image and rows of the test's own, driven through
// real key and mouse events, with the controls found by their object names.

#include "common/text_field.h"
#include "main_program/core/default_context.h"
#include "main_program/pages/sender_parameters_page.h"
#include "tests/pages_rules/pages_fixture.h"
#include "tests/support/fake_dialog_openers.h"
#include "tests/support/gui_test.h"
#include "tests/support/recording_help.h"
#include "tests/support/show_alone.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace ondara::test {

class PageFixture : public testing::Test {
protected:
    PageFixture() {
        FillDefaultContext(image, 0);
        // The offscreen platform activates the completion list's window when it shows, which
        // takes the focus from the field being typed into; the lists are the controls' tests' part.
        image.autoCompleteEnabled = 0;
        context.AutoCompleteActive = false;
    }

    void Show() {
        page = std::make_unique<CSenderParameters>(context, host, status, openers, help, nullptr,
                                                   NoDnsResolver());
        test::ShowAtSizeHint(*page);
        page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
        page->LoadRows();
        QApplication::processEvents();
    }

    template <typename T> T* Find(const QString& name) const {
        T* w = page->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QLineEdit* Address(int n) const { return Find<QLineEdit>(Numbered("address", n)); }
    QLineEdit* Port(int n) const { return Find<QLineEdit>(Numbered("port", n)); }
    QComboBox* Protocol(int n) const { return Find<QComboBox>(Numbered("protocol", n)); }
    QLineEdit* Generator(int n) const { return Find<QLineEdit>(Numbered("generator", n)); }
    QLabel* Label(int n) const { return Find<QLabel>(QStringLiteral("label%1").arg(1214 + n)); }
    QAbstractButton* InterfaceButton(int n) const { return Find<QAbstractButton>(Numbered("interface", n)); }
    QLineEdit* Header(HeaderMenu menu) const {
        return Find<QLineEdit>(QStringLiteral("header%1").arg(kHeaderMenuTitles[static_cast<int>(menu)]));
    }
    CnxParameters& Record(int n) { return image.SenderCnx[n]; }

    // The user's way: click into the field, select its text, type, leave with Tab.
    void Type(QLineEdit* edit, const QString& text) { TypeInto(page.get(), edit, text); }
    void Leave(QLineEdit* edit) { LeaveField(edit); }
    void ClickPageAt(QWidget* w) { test::ClickPageAt(page.get(), w); }
    QImage Grab() const { return page->grab().toImage(); }

    std::unique_ptr<ContextState> ownContext = std::make_unique<ContextState>();
    ContextState& context = *ownContext;
    ContextImage& image = context.LiveContextImage;
    CnxRows& rows = context.rows;
    FakeStatus status;
    RecordingHost host;
    FakeDialogOpeners openers;
    RecordingHelp help;
    std::unique_ptr<CSenderParameters> page;
};

} // namespace ondara::test

/*
 * Gives control tests a dialog whose OK and Cancel buttons accept and reject it. A test adds its
 * widgets first and then calls Show, which puts the Other and OK/Cancel buttons below them and
 * waits until the window is active, as keyboard focus depends on that.
 */
#pragma once

// A shown, active dialog with an OK/Cancel button box, for the controls to live in.

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace ondara::test {

class DialogFixture : public ::testing::Test {
protected:
    DialogFixture() : m_layout(new QVBoxLayout(&m_dialog)) {
        m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &m_dialog);
        QObject::connect(m_buttons, &QDialogButtonBox::accepted, &m_dialog, &QDialog::accept);
        QObject::connect(m_buttons, &QDialogButtonBox::rejected, &m_dialog, &QDialog::reject);
        m_other = new QPushButton(QStringLiteral("Other"), &m_dialog);
        // Push buttons in a dialog are auto-default unless told otherwise; with the focus here,
        // Return would press this one instead of OK.
        m_other->setAutoDefault(false);
    }

    // The layout makes the dialog the widget's parent, so the dialog deletes it.
    template <typename W> W* Add(W* widget) {
        m_layout->addWidget(widget);
        return widget;
    }

    void Show() {
        m_layout->addWidget(m_other);
        m_layout->addWidget(m_buttons);
        m_dialog.show();
        m_dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_dialog));
    }

    // Moves the focus and lets the focus events arrive.
    static void FocusOn(QWidget* widget) {
        widget->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }

    QPushButton* Ok() const { return m_buttons->button(QDialogButtonBox::Ok); }

    QDialog m_dialog;
    QVBoxLayout* m_layout;
    QDialogButtonBox* m_buttons;
    QPushButton* m_other;
};

} // namespace ondara::test

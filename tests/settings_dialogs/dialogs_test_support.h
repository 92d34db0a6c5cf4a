#pragma once

// Driving the settings dialogs offscreen with real mouse and key events, and saving gallery pictures.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace ondara::test {

// Near the left edge: a check box or radio button stretched by its layout only takes clicks on
// its indicator and text.
inline void Click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {},
                      QPoint(std::min(8, widget->width() / 2), widget->height() / 2));
    QApplication::processEvents();
}

// Clicks into the field, replaces its text by typing and leaves the focus there.
inline void Type(QLineEdit* field, const char* text) {
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, QString::fromLatin1(text));
    QApplication::processEvents();
}

inline void ShowActive(QWidget& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Runs action on the next modal dialog of type T once it is the active modal widget (polled,
// bounded at 10 s); from inside its event loop.
template <typename T> void WhenDialogOpens(std::function<void(T*)> action) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, action] {
        T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if ((dialog == nullptr || !dialog->isVisible()) && ++*tries < 500) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        if (dialog != nullptr) {
            action(dialog);
        } else {
            ADD_FAILURE() << "no " << T::staticMetaObject.className() << " opened";
            if (QWidget* other = QApplication::activeModalWidget()) {
                other->close();
            }
        }
    });
    timer->start(20);
}

inline void SaveGallery(QWidget& window, const char* name) {
    window.show();
    QApplication::processEvents();
    QTest::qWait(30);
    QDir().mkpath(QStringLiteral(ONDARA_SETTINGS_GALLERY_DIR));
    const QString path = QStringLiteral(ONDARA_SETTINGS_GALLERY_DIR "/") + QLatin1String(name);
    ASSERT_TRUE(window.grab().save(path, "PNG")) << path.toStdString();
    EXPECT_GT(QFileInfo(path).size(), 0);
}

} // namespace ondara::test

#pragma once

// For GUI tests: waits that keep the event loop running, the next modal dialog, gallery pictures.

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

namespace ondara::test {

// "name01" ... "name16": the object name of row n's control.
inline QString Numbered(const char* name, int n) {
    return QStringLiteral("%1%2").arg(QLatin1String(name)).arg(n + 1, 2, 10, QLatin1Char('0'));
}

// The user's way into a page's field: click into it, select its text, type (the page is made
// active first: a menu or dialog that just closed may have left it inactive, and no field takes
// the focus then).
inline void TypeInto(QWidget* page, QLineEdit* edit, const QString& text) {
    if (!page->isActiveWindow()) {
        page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(page));
    }
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->setFocus(Qt::MouseFocusReason);
    // The offscreen platform has no key binding for "select all".
    edit->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(edit, Qt::Key_Backspace);
    } else {
        QTest::keyClicks(edit, text);
    }
}

// Leaves a field with Tab.
inline void LeaveField(QLineEdit* edit) {
    QTest::keyClick(edit, Qt::Key_Tab);
    QApplication::processEvents();
}

// A click at the centre of a widget of the page, delivered to the page at that point (widgets
// transparent to the mouse, as the row labels, leave it to the page).
inline void ClickPageAt(QWidget* page, QWidget* w) {
    const QPoint point = w->geometry().center();
    QWidget* target = page->childAt(point);
    if (target == nullptr || target->testAttribute(Qt::WA_TransparentForMouseEvents)) {
        target = page;
    }
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(page, point));
    QApplication::processEvents();
}

// Polls until the condition holds or the bound passes; the event loop runs meanwhile.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QTest::qWait(10);
    }
    return true;
}

#ifdef ONDARA_GALLERY_DIR
inline void SaveToGallery(const QImage& picture, const char* name) {
    QDir().mkpath(QStringLiteral(ONDARA_GALLERY_DIR));
    const QString path =
        QStringLiteral(ONDARA_GALLERY_DIR "/") + QLatin1String(name) + QStringLiteral(".png");
    EXPECT_TRUE(picture.save(path, "PNG")) << path.toStdString();
}
#endif

// Runs `act` on the next modal dialog that opens. No dialog within 20 s, or a dialog the action
// left open for 20 s, fails the test instead of holding it forever.
inline void OnNextModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    const auto started = std::chrono::steady_clock::now();
    QObject::connect(timer, &QTimer::timeout, [timer, act, started] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
            QTimer::singleShot(20000, modal, [modal] {
                if (modal->isVisible() && QApplication::activeModalWidget() == modal) {
                    ADD_FAILURE() << "the dialog stayed open";
                    QMetaObject::invokeMethod(modal, "reject");
                }
            });
        } else if (std::chrono::steady_clock::now() - started > std::chrono::seconds(20)) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal dialog opened";
        }
    });
    timer->start();
}

// A scrolled view inside `window` (a document page drawn on another thread, as the guide's) shows
// text: dark pixels, not only the blank page shown while it is drawn. False after the bound.
inline bool WaitForDrawnText(QWidget& window) {
    auto* area = window.findChild<QAbstractScrollArea*>();
    return area != nullptr && QTest::qWaitFor(
                                  [area] {
                                      const QImage image = area->viewport()->grab().toImage();
                                      int dark = 0;
                                      for (int y = 0; y < image.height(); y += 2) {
                                          for (int x = 0; x < image.width(); x += 2) {
                                              if (qGray(image.pixel(x, y)) < 100 && ++dark > 100) {
                                                  return true;
                                              }
                                          }
                                      }
                                      return false;
                                  },
                                  20000);
}

} // namespace ondara::test

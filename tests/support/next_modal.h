#pragma once

// For GUI tests: acts on the next modal dialog a click opens, with bounds on both sides.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

namespace ondara::test {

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

} // namespace ondara::test

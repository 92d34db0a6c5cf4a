#pragma once

// The ways text comes into a line edit besides typing and the paste keys, each as the user's
// action reaches the edit: the middle button over the selection, the context menu's Paste, a drop
// and an input method's commit.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <memory>

namespace ondara::test {

struct InsertionWay {
    const char* name;
    void (*bring)(QLineEdit& edit, const QString& text);
};

inline void MiddleButton(QLineEdit& edit, const QString& text) {
    QClipboard* clipboard = QApplication::clipboard();
    if (clipboard->supportsSelection()) {
        clipboard->setText(text, QClipboard::Selection);
        QTest::mouseClick(&edit, Qt::MiddleButton, {}, QPoint(edit.width() - 4, edit.height() / 2));
        return;
    }
    // Without a selection on this platform: what the edit does on the button's release.
    edit.insert(text);
}

inline void MenuPaste(QLineEdit& edit, const QString& text) {
    QApplication::clipboard()->setText(text);
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    for (QAction* action : menu->actions()) {
        if (action->text().startsWith(QStringLiteral("&Paste")) && action->isEnabled()) {
            action->trigger();
        }
    }
}

// Dragged in and dropped at the end; only a field that takes drops gets the drop.
inline void Drop(QLineEdit& edit, const QString& text) {
    QMimeData data;
    data.setText(text);
    const QPoint at(edit.width() - 4, edit.height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &drop);
}

inline void InputMethodCommit(QLineEdit& edit, const QString& text) {
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(&edit, &commit);
}

inline constexpr InsertionWay kInsertionWays[] = {
    {"middle button", MiddleButton},
    {"context menu", MenuPaste},
    {"drop", Drop},
    {"input method", InputMethodCommit},
};

} // namespace ondara::test

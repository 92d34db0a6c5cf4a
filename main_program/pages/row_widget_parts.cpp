/*
 * Brings row widgets in line with the page's state, setting texts, selections and colours only
 * where they differ, so a repeated render sends no needless signals. Colour looks are compared
 * with an int the caller keeps for each widget. Typing reaches the page through ConnectTyping,
 * which stays quiet while the page's rendering flag is set.
 */
#include "main_program/pages/row_widget_parts.h"

#include "common/widgets/color_ref.h"
#include "common/widgets/my_edit.h"
#include "main_program/controls/ac_edit.h"
#include "main_program/pages/page_headers.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QString>

namespace ondara {

void SetTextIfChanged(QLineEdit* edit, const std::string& text) {
    const QString wanted = QString::fromStdString(text);
    if (edit->text() != wanted) {
        edit->setText(wanted);
    }
}

void SelectIfChanged(QComboBox* box, int index) {
    if (box->currentIndex() != index) {
        box->setCurrentIndex(index);
    }
}

void EnableEdit(CMyEdit* edit, bool enable) {
    if (edit->isEnabled() != enable) {
        edit->EnableWindow(enable);
    }
}

void SetToolTipIfChanged(QWidget* w, const std::string& text) {
    const QString wanted = QString::fromStdString(text);
    if (w->toolTip() != wanted) {
        w->setToolTip(wanted);
    }
}

void ShowLabelPick(QLabel* label, bool picked, int& shown) {
    // A bool converts to 0 or 1, so a `shown` of -1 matches neither and the first call draws.
    if (shown == static_cast<int>(picked)) {
        return;
    }
    shown = picked ? 1 : 0;
    // Starting from the application's palette, not the label's own, drops the colours an earlier
    // pick left.
    QPalette pal = QApplication::palette(label);
    pal.setColor(QPalette::Window, picked ? ColorFromRef(kNavyText) : pal.color(QPalette::Button));
    pal.setColor(QPalette::WindowText, ColorFromRef(picked ? kWhite : kNavyText));
    label->setPalette(pal);
    // Unpicked, the label stands on the page's own face, whatever page or tab holds it.
    label->setAutoFillBackground(picked);
}

void ShowAddressLook(CACEdit* address, int n, bool red, int& shown) {
    if (shown == static_cast<int>(red)) {
        return;
    }
    shown = red ? 1 : 0;
    address->SetRowShade(n);
    QPalette pal = address->palette();
    const QColor text = ColorFromRef(red ? kRedText : kBlackText);
    // The Disabled group is left out, so a disabled field keeps its usual colour even in a marked
    // row.
    pal.setColor(QPalette::Active, QPalette::Text, text);
    pal.setColor(QPalette::Inactive, QPalette::Text, text);
    address->setPalette(pal);
}

void RenderAddress(CACEdit* address, int n, const std::string& text, bool enabled, bool red, int& shown) {
    if (address->text() != QString::fromStdString(text)) {
        // Comes first, because setText emits textChanged before it returns.
        address->SetSuppressCompletion(true);
        address->setText(QString::fromStdString(text));
    }
    address->setEnabled(enabled);
    ShowAddressLook(address, n, red, shown);
}

void CheckPortField(CMyEdit* port, const std::string& text, bool& rendering) {
    {
        RenderGuard guard(rendering);
        SetTextIfChanged(port, text);
    }
    // Its own fill of an emptied field is a change like any other.
    port->OnKillFocus(nullptr);
}

void ConnectTyping(QObject* page, QLineEdit* edit, const bool& rendering,
                   std::function<void(const std::string& text)> typed) {
    // The flag is captured by reference and read at each change, so it must live as long as the
    // connection, which ends with `page` or `edit`.
    QObject::connect(edit, &QLineEdit::textChanged, page,
                     [&rendering, typed = std::move(typed)](const QString& text) {
                         if (!rendering) {
                             typed(text.toStdString());
                         }
                     });
}

} // namespace ondara

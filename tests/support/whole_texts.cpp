#include "tests/support/whole_texts.h"

#include "common/widgets/elided_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <optional>
#include <sstream>

namespace ondara::test {

namespace {

constexpr QChar kEllipsis(0x2026);

std::string Describe(const QWidget& widget, const QString& text, QSize needed) {
    std::ostringstream out;
    out << widget.metaObject()->className();
    if (!widget.objectName().isEmpty()) {
        out << " " << widget.objectName().toStdString();
    }
    out << " \"" << text.toStdString() << "\" is " << widget.width() << "x" << widget.height() << ", needs "
        << needed.width() << "x" << needed.height();
    return out.str();
}

// The size a one-line text needs with `around` pixels of the widget beside it.
QSize TextSize(const QWidget& widget, const QString& text, int around) {
    return {widget.fontMetrics().horizontalAdvance(text) + around, widget.height()};
}

bool Fits(const QWidget& widget, QSize needed) {
    return needed.width() <= widget.width() && needed.height() <= widget.height();
}

// A value drawn in `room` pixels: whole, or cut with a visible ellipsis (at its end, or in its
// middle) and whole in the tooltip.
bool ShownWhole(const QWidget& widget, const QString& text, const QString& shown, int room) {
    if (shown == text) {
        return widget.fontMetrics().horizontalAdvance(text) <= room;
    }
    const qsizetype cut = shown.indexOf(kEllipsis);
    if (cut < 0 || widget.toolTip() != text) {
        return false;
    }
    const QString head = shown.left(cut);
    const QString tail = shown.mid(cut + 1);
    return text.startsWith(head) && text.endsWith(tail) && head.size() + tail.size() < text.size();
}

// Qt's file dialog draws the path of the folder it looks in cut in its middle to the room it has
// beside its icon.
bool DrawsPathCutInMiddle(const QComboBox& list) {
    if (list.objectName() != QLatin1String("lookInCombo")) {
        return false;
    }
    for (const QWidget* w = list.parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (qobject_cast<const QFileDialog*>(w) != nullptr) {
            return true;
        }
    }
    return false;
}

// The text's cut, if it is.
std::optional<std::string> CutText(const QWidget& w) {
    if (const auto* label = qobject_cast<const QLabel*>(&w)) {
        if (label->text().isEmpty()) {
            return std::nullopt;
        }
        const QSize needed =
            label->wordWrap() ? QSize(0, label->heightForWidth(label->width())) : label->minimumSizeHint();
        return Fits(w, needed) ? std::nullopt : std::optional(Describe(w, label->text(), needed));
    }
    if (const auto* value = qobject_cast<const ElidedText*>(&w)) {
        const int room = w.width();
        return ShownWhole(w, value->text(), value->ShownText(), room)
                   ? std::nullopt
                   : std::optional(Describe(w, value->text(), TextSize(w, value->text(), w.width() - room)));
    }
    if (const auto* list = qobject_cast<const QComboBox*>(&w); list != nullptr && !list->isEditable()) {
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.editable = false;
        const QRect field =
            list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
        const QString text = list->currentText();
        if (DrawsPathCutInMiddle(*list)) {
            const int room = field.width() - list->iconSize().width() - 4;
            const QString shown = w.fontMetrics().elidedText(text, Qt::ElideMiddle, room);
            return ShownWhole(w, text, shown, room)
                       ? std::nullopt
                       : std::optional(Describe(w, text, TextSize(w, text, w.width() - room)));
        }
        const int room = field.width() - 2;
        return text.isEmpty() || w.fontMetrics().horizontalAdvance(text) <= room
                   ? std::nullopt
                   : std::optional(Describe(w, text, TextSize(w, text, w.width() - room)));
    }
    if (const auto* field = qobject_cast<const QLineEdit*>(&w); field != nullptr && field->isReadOnly()) {
        // A line edit keeps two pixels each side inside its frame and margins.
        const QMargins margins = field->textMargins();
        const int frame = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
        const int room = field->contentsRect().width() - margins.left() - margins.right() - 2 * frame - 4;
        return ShownWhole(w, field->text(), field->text(), room)
                   ? std::nullopt
                   : std::optional(Describe(w, field->text(), TextSize(w, field->text(), w.width() - room)));
    }
    if (qobject_cast<const QCheckBox*>(&w) != nullptr || qobject_cast<const QRadioButton*>(&w) != nullptr) {
        // The style's hint is higher than its caption and indicator need.
        const auto& button = static_cast<const QAbstractButton&>(w);
        const QSize needed(button.sizeHint().width(), w.fontMetrics().height());
        return button.text().isEmpty() || Fits(w, needed) ? std::nullopt
                                                          : std::optional(Describe(w, button.text(), needed));
    }
    if (const auto* button = qobject_cast<const QPushButton*>(&w); button != nullptr) {
        // Its caption, not the width the style would like it to have.
        const QString caption = QString(button->text()).remove(QLatin1Char('&'));
        const QSize needed(w.fontMetrics().horizontalAdvance(caption) + 4, w.fontMetrics().height());
        return caption.isEmpty() || Fits(w, needed) ? std::nullopt
                                                    : std::optional(Describe(w, caption, needed));
    }
    // Any other control that wraps its text (the HTML texts).
    if (w.layout() == nullptr && w.hasHeightForWidth() && w.height() < w.heightForWidth(w.width())) {
        return Describe(w, QString(), QSize(w.width(), w.heightForWidth(w.width())));
    }
    return std::nullopt;
}

} // namespace

std::vector<std::string> CutTexts(const QWidget& window) {
    std::vector<std::string> cut;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window) || widget->isWindow()) {
            continue;
        }
        if (std::optional<std::string> what = CutText(*widget)) {
            cut.push_back(std::move(*what));
        }
    }
    return cut;
}

} // namespace ondara::test

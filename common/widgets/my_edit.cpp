/*
 * A line edit that filters input, checks its value and keeps the OK button of its dialog in step.
 * Typed keys go through CharPasses; leaving the field, Enter, EnableWindow and a read-only change
 * lead to CheckRange, whose verdict marks or releases the field. Fields with the same validation
 * scope share one InvalidFieldCount, and OK follows that count. The rules themselves are functions
 * over m_options, so the widget holds only the flags, the look and the event handling. Options
 * must be written before the first check and followed by ApplyOptions.
 */
#include "common/widgets/my_edit.h"

#include "common/widgets/typed_char.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

namespace ondara {

CMyEdit::CMyEdit(QWidget* parent, EditVariant variant) : QLineEdit(parent), m_variant(variant) {
    // A Windows edit takes no dropped text.
    setAcceptDrops(false);
    // Both callbacks read m_options when they are called, so options written after construction
    // count without a new validator.
    setValidator(new InsertionFilter(
        *this, [this](std::string_view current, char32_t ch) { return CharPasses(m_options, current, ch); },
        [this] { return m_options.keyFilter != 0; }));
    connect(this, &QLineEdit::textChanged, this, &CMyEdit::OnTextChanged);
    ApplyLook();
}

// m_counted is a QPointer: it is null if the count was deleted before the field, and then there is
// nothing to take back.
CMyEdit::~CMyEdit() {
    // A field that goes while counted must not keep its dialog's OK disabled.
    if (m_options.countedInvalid != 0 && m_counted != nullptr) {
        m_counted->MarkValid();
    }
}

void CMyEdit::ApplyOptions() {
    if (m_options.arrowCursor != 0) {
        setCursor(Qt::ArrowCursor);
    } else {
        unsetCursor();
    }
    // Swallowed or forwarded clicks must not move the focus either.
    setFocusPolicy(m_options.ignoreClick != 0 || Forwards() ? Qt::TabFocus : Qt::StrongFocus);
    // The page follows the mouse over its captions with no button held, too.
    setMouseTracking(Forwards());
    ApplyLook();
}

void CMyEdit::SetRowShade(RowShade shade) {
    m_rowShade = shade;
    ApplyLook();
}

void CMyEdit::SetValidationScope(QWidget* scope) {
    m_scope = scope;
}

// A scope that was set but has since been deleted reads as null here, and the default choice
// applies again.
QWidget* CMyEdit::ValidationScope() const {
    if (m_scope != nullptr) {
        return m_scope;
    }
    if (m_variant == EditVariant::Automation && parentWidget() != nullptr) {
        return parentWidget();
    }
    return window();
}

// Searches the whole window even when the scope is only a page in it. A button box comes before a
// button named "ok"; the result is null where neither exists.
QAbstractButton* CMyEdit::OkButtonOf(QWidget* scope) {
    if (scope == nullptr) {
        return nullptr;
    }
    QWidget* dialog = scope->window();
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
        if (QAbstractButton* ok = box->button(QDialogButtonBox::Ok)) {
            return ok;
        }
    }
    return dialog->findChild<QAbstractButton*>(QStringLiteral("ok"));
}

void CMyEdit::SetOkEnabled(bool enabled) {
    if (QAbstractButton* ok = OkButtonOf(ValidationScope())) {
        ok->setEnabled(enabled);
    }
}

// Adds one on each call. MarkField guards it with countedInvalid, so a field that fails several
// checks in a row still counts once.
void CMyEdit::MarkInvalid() {
    InvalidFieldCount& count = InvalidFieldCount::Of(ValidationScope());
    count.MarkInvalid();
    m_counted = &count;
    SetOkEnabled(false);
}

// With two invalid fields the first call leaves a count of 1 and OK disabled; the second reaches 0
// and enables it. A scope with nothing counted is left alone.
void CMyEdit::MarkValid() {
    InvalidFieldCount* count = InvalidFieldCount::Find(ValidationScope());
    if (count == nullptr || !count->MarkValid()) {
        return;
    }
    if (count->Count() == 0) {
        m_counted = nullptr;
        SetOkEnabled(true);
    }
}

// Sets two separate flags. markedInvalid stands for the visible error and goes with the next text
// change; countedInvalid stays until a check releases the field, so OK remains disabled while the
// user types a correction.
void CMyEdit::MarkField() {
    if (m_options.signalErrors != 0) {
        m_options.markedInvalid = 1;
        if (m_beep) {
            m_beep();
        } else {
            QApplication::beep();
        }
    }
    SetOkEnabled(false);
    if (m_options.countedInvalid == 0) {
        MarkInvalid();
        m_options.countedInvalid = 1;
    }
}

void CMyEdit::CheckRange(bool enableRequest) {
    const std::string text = this->text().toStdString();
    const RangeCheck check = EvaluateRange(m_options, m_variant, text, isEnabled(), enableRequest);
    // The fill must come before the verdict: setText runs OnTextChanged, which would clear a mark
    // set earlier.
    if (check.fillText) {
        setText(QString::fromStdString(*check.fillText));
    }
    switch (check.verdict) {
    case RangeVerdict::NoCheck:
    case RangeVerdict::OutOfRangeIgnored:
        break;
    case RangeVerdict::InRange:
        m_options.markedInvalid = 0;
        if (m_options.countedInvalid != 0) {
            MarkValid();
            m_options.countedInvalid = 0;
        }
        break;
    case RangeVerdict::Release:
        if (m_options.countedInvalid != 0) {
            MarkValid();
            m_options.countedInvalid = 0;
            m_options.markedInvalid = 0;
        }
        break;
    case RangeVerdict::Mark:
        MarkField();
        break;
    }
    ApplyLook();
    // OK comes back only once no field of the dialog is counted any more.
    if (InvalidFieldsOf(ValidationScope()) == 0) {
        SetOkEnabled(true);
    }
}

void CMyEdit::OnKillFocus(QWidget* /*newFocus*/) {
    // While the field still has the focus nothing is filled or checked, also when a page calls
    // this directly.
    if (hasFocus()) {
        return;
    }
    // Filled first, so that the range check below sees the new text.
    if (const auto fill = KillFocusFill(m_options, text().toStdString())) {
        setText(QString::fromStdString(*fill));
    }
    if (m_options.integerMode != 0) {
        CheckRange(false);
    }
    if (m_options.hexMode != 0) {
        PadHex();
    }
}

void CMyEdit::EnableWindow(bool enable) {
    // The check runs while isEnabled() still gives the old state, which is why the new one is
    // passed along.
    CheckRange(enable);
    setEnabled(enable);
}

void CMyEdit::PadHex() {
    if (const auto fill = HexPadFill(text().toStdString())) {
        setText(QString::fromStdString(*fill));
    }
    update();
}

// Runs for typing and for setText alike. Only the mark goes; the field stays counted until the
// next check.
void CMyEdit::OnTextChanged() {
    if (m_options.markedInvalid != 0) {
        m_options.markedInvalid = 0;
        ApplyLook();
    }
}

void CMyEdit::ApplyLook() {
    const EditLook look = ChooseLook(m_options, m_variant, m_rowShade, isEnabled());
    QPalette pal = palette();
    const QColor textColor = ColorFromRef(look.text);
    // A disabled field keeps the style's grey text, as a disabled Windows edit does.
    pal.setColor(QPalette::Active, QPalette::Text, textColor);
    pal.setColor(QPalette::Inactive, QPalette::Text, textColor);
    QColor base;
    switch (look.background) {
    case EditBackground::White:
        base = ColorFromRef(kWhite);
        break;
    case EditBackground::ButtonFace:
        base = QApplication::palette().color(QPalette::Active, QPalette::Button);
        break;
    case EditBackground::Window:
        // Read from the application's palette, because an earlier call has already replaced this
        // field's own Base.
        base = QApplication::palette().color(QPalette::Active, QPalette::Base);
        break;
    case EditBackground::LightRow:
        base = ColorFromRef(kLightRowColor);
        break;
    case EditBackground::DarkRow:
        base = ColorFromRef(kDarkRowColor);
        break;
    }
    // Unlike the text colour, the background is also set for the disabled state, so a row keeps
    // its shade.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, base);
    }
    setPalette(pal);
}

void CMyEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (m_options.integerMode != 0) {
            CheckRange(false);
        }
        if (m_options.hexMode != 0) {
            PadHex();
        }
        // The checks above have just updated the mark: a marked value keeps the focus here for
        // correction, any other hands it to the scope.
        if (m_options.markedInvalid == 0) {
            if (QWidget* scope = ValidationScope(); scope != nullptr && scope != this) {
                scope->setFocus(Qt::OtherFocusReason);
            }
        }
        // The key still reaches the dialog (its default button), as a Windows edit lets it.
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (m_options.keyFilter != 0) {
        switch (EditingKeyOf(event)) {
        case EditingKey::Plain:
            QLineEdit::keyPressEvent(event);
            return;
        case EditingKey::Paste:
            // Pasted text is held to the same CharPasses rule as typed characters.
            PasteThroughFilter(*this, [this](std::string_view current, char32_t ch) {
                return CharPasses(m_options, current, ch);
            });
            event->accept();
            return;
        case EditingKey::None:
            break;
        }
        if (key == Qt::Key_Insert) {
            event->accept();
            return;
        }
        const char32_t ch = TypedChar(event);
        if (AltTyped(event)) {
            // Alt+key is a menu or mnemonic key, never typed text.
            event->ignore();
            return;
        }
        // A refused character is accepted as an event so that it ends here and does not travel on
        // to the parent. A key without a character (0) goes to QLineEdit unfiltered.
        if (ch != 0 && !CharPasses(m_options, text().toStdString(), ch)) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void CMyEdit::focusOutEvent(QFocusEvent* event) {
    // Before the base class, which may emit editingFinished: listeners then find the filled and
    // checked text.
    OnKillFocus(QApplication::focusWidget());
    QLineEdit::focusOutEvent(event);
}

void CMyEdit::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && m_options.allowContextMenu == 0) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        // Tested before forwarding, so a field with both settings passes on no left press, while
        // its mouse moves are still forwarded.
        if (m_options.ignoreClick != 0) {
            event->accept();
            return;
        }
        if (Forwards()) {
            emit mousePressForwarded(mapToParent(event->position().toPoint()), event->buttons());
            event->accept();
            return;
        }
    }
    QLineEdit::mousePressEvent(event);
}

void CMyEdit::mouseMoveEvent(QMouseEvent* event) {
    if (Forwards()) {
        emit mouseMoveForwarded(mapToParent(event->position().toPoint()), event->buttons());
        event->accept();
        return;
    }
    QLineEdit::mouseMoveEvent(event);
}

void CMyEdit::contextMenuEvent(QContextMenuEvent* event) {
    // Blocks only a menu asked for with the mouse; the keyboard's menu key still opens it.
    if (event->reason() == QContextMenuEvent::Mouse && m_options.allowContextMenu == 0) {
        event->accept();
        return;
    }
    QLineEdit::contextMenuEvent(event);
}

void CMyEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    // Enabling only restyles here, since EnableWindow has done the check. The palette change that
    // ApplyLook causes arrives here as another event type and matches neither branch, so this does
    // not loop.
    if (event->type() == QEvent::EnabledChange) {
        ApplyLook();
    } else if (event->type() == QEvent::ReadOnlyChange) {
        CheckRange(true);
    }
}

} // namespace ondara

#pragma once

// The validating edit of nearly every dialog of both programs: filters typed characters,
// checks the value against its range, shows an out-of-range value red with a beep and keeps
// its dialog's OK button disabled while any field of the dialog is out of range.
//
// The dialog's OK button is the Ok button of a QDialogButtonBox in the dialog, or a button
// whose objectName is "ok".

#include "common/widgets/edit_rules.h"
#include "common/widgets/invalid_field_count.h"

#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <utility>

class QAbstractButton;

namespace ondara {

class CMyEdit final : public QLineEdit {
    Q_OBJECT

public:
    explicit CMyEdit(QWidget* parent = nullptr, EditVariant variant = EditVariant::MainProgram);
    ~CMyEdit() override;

    // Dialogs write the options before the field's first check, then call ApplyOptions() for
    // the look, cursor and mouse settings to take effect.
    EditOptions& options() { return m_options; }
    const EditOptions& options() const { return m_options; }
    void ApplyOptions();
    EditVariant variant() const { return m_variant; }

    // Row controls of the connection and scenario pages alternate their backgrounds by row.
    void SetRowShade(RowShade shade);

    // The object whose invalid fields are counted together: the field's window in the main
    // program, the field's parent (a command page) in Automation, unless set here.
    void SetValidationScope(QWidget* scope);
    QWidget* ValidationScope() const;

    void CheckRange(bool enableRequest);
    // The leave-the-field check; pages call it with nullptr to force a row's check.
    void OnKillFocus(QWidget* newFocus);
    void MarkInvalid();
    void MarkValid();
    // Checks the range with the new state first; enable fields through this, not setEnabled.
    void EnableWindow(bool enable);

    static QAbstractButton* OkButtonOf(QWidget* scope);

    // The simple beep of an out-of-range value: the system beep unless whoever builds the
    // field gives its own (an empty hook restores the system beep).
    using BeepHook = std::function<void()>;
    void SetBeep(BeepHook beep) { m_beep = std::move(beep); }

Q_SIGNALS:
    // Column captions hand their mouse input to their page; points are in the parent's
    // coordinates.
    void mouseMoveForwarded(QPoint pointInParent, Qt::MouseButtons buttons);
    void mousePressForwarded(QPoint pointInParent, Qt::MouseButtons buttons);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void OnTextChanged();
    void PadHex();
    void MarkField();
    void SetOkEnabled(bool enabled);
    void ApplyLook();
    // Automation's pages take no mouse input from their fields.
    bool Forwards() const {
        return m_variant == EditVariant::MainProgram &&
               (m_options.forwardToSender != 0 || m_options.forwardToReceiver != 0);
    }

    EditOptions m_options;
    EditVariant m_variant;
    RowShade m_rowShade = RowShade::None;
    QPointer<QWidget> m_scope;
    // The count this field went into; it goes with its dialog, possibly before the field.
    QPointer<InvalidFieldCount> m_counted;
    BeepHook m_beep;
};

} // namespace ondara

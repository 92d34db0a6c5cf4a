/*
 * Puts the AutoComplete switch and the clearing of the histories in a modal dialog, leaving the
 * decisions to AutoCompleteState. The check box starts from the context and is written back only
 * by accept, so Cancel drops a changed tick. Clearing works at once, after its question, and
 * Cancel does not bring the entries back. The Clear History button follows the check box as it
 * stands, before OK is pressed.
 */
#include "main_program/main_window/auto_complete_dialog.h"

#include "common/widgets/dialog_units.h"
#include "main_program/controls/group_box.h"
#include "main_program/main_window/dialog_look.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ondara {

AutoCompleteDialog::AutoCompleteDialog(ContextState& state, AutoCompleteHistories& histories, QWidget* parent)
    : QDialog(parent), m_state(state, histories) {
    UseDialogFont(*this);
    setWindowTitle(QString::fromUtf8(kAutoCompleteTitle));
    Build();
    // Build must have run by now, since it creates the widgets used from here on.
    m_enable->setChecked(m_state.EnabledInContext());
    // Called by hand because setChecked does not emit clicked, the signal connected below.
    UpdateClearButton();
    connect(m_enable, &QCheckBox::clicked, this, &AutoCompleteDialog::UpdateClearButton);
    connect(m_clear, &QPushButton::clicked, this, [this] {
        // After a No the lists are unchanged and the button stays enabled for another try.
        if (m_state.ClearHistory()) {
            m_clear->setEnabled(false);
        }
    });
    connect(m_ok, &QPushButton::clicked, this, &AutoCompleteDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &AutoCompleteDialog::reject);
}

void AutoCompleteDialog::Build() {
    const DialogUnits du(this);

    CSxGroupBox* autoComplete = MakeGroupBox(QStringLiteral("AutoComplete"), this);
    m_enable = new QCheckBox(QStringLiteral("Enable AutoComplete"), autoComplete);
    m_enable->setObjectName(QStringLiteral("enableAutoComplete"));
    SetTextColour(m_enable, kOptionTextColour);
    auto* autoLayout = new QVBoxLayout(autoComplete);
    autoLayout->addWidget(MakeLabel(QString::fromUtf8(kAutoCompleteNote), autoComplete, kNavyText, true));
    autoLayout->addWidget(MakeLabel(QStringLiteral("While it is enabled, the address fields propose the "
                                                   "addresses typed before, from their first characters."),
                                    autoComplete, kNavyText, true));
    autoLayout->addWidget(m_enable);

    CSxGroupBox* history = MakeGroupBox(QStringLiteral("Clear History"), this);
    m_clear = new QPushButton(QStringLiteral("Clear History"), history);
    m_clear->setObjectName(QStringLiteral("clearHistory"));
    // Push buttons in a dialog are auto-default unless told otherwise, and one with the focus
    // would take Enter. Switched off here and for Cancel, so Enter keeps pressing OK.
    m_clear->setAutoDefault(false);
    auto* historyLayout = new QHBoxLayout(history);
    historyLayout->addWidget(
        MakeLabel(QStringLiteral("Removes the addresses and host names typed so far from "
                                 "the AutoComplete lists."),
                  history, kNavyText, true),
        1);
    historyLayout->addWidget(m_clear);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {m_ok, m_cancel}) {
        button->setMinimumWidth(du.X(50));
        buttons->addWidget(button);
    }

    auto* main = new QVBoxLayout(this);
    main->setSpacing(du.Y(5));
    main->addWidget(autoComplete);
    main->addWidget(history);
    main->addStretch();
    main->addLayout(buttons);
    // The height of 0 is a placeholder that expandedTo replaces with the layout's hint; the width
    // is 230 dialog units, or more if the contents need it.
    resize(du.Size(230, 0).expandedTo(sizeHint()));
}

void AutoCompleteDialog::UpdateClearButton() {
    m_clear->setEnabled(m_state.ClearHistoryEnabled(m_enable->isChecked()));
}

void AutoCompleteDialog::accept() {
    // The choice is stored before the dialog closes, so it is in force by the time exec returns to
    // the caller.
    m_state.Ok(m_enable->isChecked());
    QDialog::accept();
}

bool RunAutoCompleteDialog(ContextState& state, AutoCompleteHistories& histories, QWidget* parent) {
    AutoCompleteDialog dialog(state, histories, parent);
    // False means the switch was left alone, not that nothing happened: the histories may have
    // been cleared before Cancel.
    return dialog.exec() == QDialog::Accepted;
}

} // namespace ondara

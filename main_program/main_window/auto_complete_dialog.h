#pragma once

// "Ondara V2 Vareveze - AutoComplete parameters": the AutoComplete switch and Clear History.

#include "main_program/main_window/auto_complete_rules.h"

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace ondara {

class AutoCompleteDialog final : public QDialog {
    Q_OBJECT

public:
    AutoCompleteDialog(ContextState& state, AutoCompleteHistories& histories, QWidget* parent = nullptr);

    QCheckBox* EnableCheck() const { return m_enable; }
    QPushButton* ClearHistoryButton() const { return m_clear; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

    void accept() override;

private:
    void Build();
    void UpdateClearButton();

    AutoCompleteState m_state;
    QCheckBox* m_enable = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Menu Configuration > AutoComplete, on the live context and the program's histories.
bool RunAutoCompleteDialog(ContextState& state, AutoCompleteHistories& histories, QWidget* parent);

} // namespace ondara

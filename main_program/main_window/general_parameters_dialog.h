#pragma once

// "Ondara V2 Vareveze - General Parameters": refresh and sampling periods, echo time-outs, socket
// buffer sizes and the unit system. A thin window over general_parameters_rules.

#include "main_program/core/context_state.h"
#include "main_program/main_window/general_parameters_rules.h"

#include <QDialog>

#include <array>

class QPushButton;
class QRadioButton;

namespace ondara {

class CMyEdit;

class GeneralParametersDialog final : public QDialog {
    Q_OBJECT

public:
    GeneralParametersDialog(ContextState& state, platform::SettingsStore& profile, QWidget* parent = nullptr);

    CMyEdit* Field(GeneralField field) const { return m_fields[static_cast<std::size_t>(field)]; }
    QRadioButton* DecimalRadio() const { return m_decimal; }
    QRadioButton* BinaryRadio() const { return m_binary; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

    // Writes the current values into the fields.
    void LoadFields();
    void accept() override;

private:
    void Build();

    ContextImage& m_image;
    std::atomic<std::uint32_t>& m_usedUnit;
    const CnxRows& m_rows;
    platform::SettingsStore& m_profile;
    std::array<CMyEdit*, kGeneralFieldCount> m_fields{};
    QRadioButton* m_decimal = nullptr;
    QRadioButton* m_binary = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Menu Configuration > General Parameters, on the live context and the user's profile; true when
// OK stored the values. Whatever the result, the menu then stops both statistics exports and
// refreshes the graph's scale labels.
bool RunGeneralParametersDialog(ContextState& state, platform::SettingsStore& profile, QWidget* parent);

} // namespace ondara

/*
 * Declares a page with two radios and an edit for each, where the widgets themselves are the state
 * and no page structure is kept as a member.
 */
#pragma once

// SET SPECIFIC PARAMETERS: the display refresh time or the throughput sampling period.

#include "automation/editor/command_page.h"

class QRadioButton;

namespace ondara {

class SetDelayCommandPage final : public CommandPage {
    Q_OBJECT

public:
    SetDelayCommandPage(const CommandPageEnvironment& environment, QWidget* parent);

    void LoadCommand(const CommandRecord& record) override;
    bool StoreCommand(CommandRecord& record) override;

    QRadioButton* RefreshRadio() const { return m_refreshRadio; }
    QRadioButton* SamplingRadio() const { return m_samplingRadio; }
    CMyEdit* RefreshEdit() const { return m_refresh; }
    CMyEdit* SamplingEdit() const { return m_sampling; }

private:
    // Values and Show are opposites: a change reads with the first and writes back with the
    // second.
    SetDelayPage Values() const;
    void Show(const SetDelayPage& page);

    QRadioButton* m_refreshRadio;
    CMyEdit* m_refresh;
    QRadioButton* m_samplingRadio;
    CMyEdit* m_sampling;
};

} // namespace ondara

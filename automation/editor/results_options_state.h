#pragma once

// The rules of the results options dialog: which controls are ticked and enabled after each
// click, and what OK stores. OK checks everything before anything changes, so a refused OK
// leaves both part windows as they were.

#include "automation/engine/scenario_file.h"

#include <string>

namespace ondara {

struct ResultsOptionsView {
    bool autoSave = false;
    bool periodEnabled = false;
    bool oneFileChecked = false;
    bool oneFileEnabled = false; // the radio "Automatically save results in one file"
    bool twoFilesChecked = false;
    bool twoFilesEnabled = false;
    bool oneFileGroupEnabled = false; // its edit, label and Browse button
    bool twoFilesGroupEnabled = false;
    std::string period;
    std::string resultsFile;
    std::string senderFile;
    std::string receiverFile;

    bool operator==(const ResultsOptionsView&) const = default;
};

struct ResultsOptionsOutcome {
    // 0 when the settings are accepted; else the warning to show (61242, 61241, 61240).
    int problem = 0;
    bool focusPeriod = false;
    AutoSaveSettings settings;
};

class ResultsOptionsState final {
public:
    explicit ResultsOptionsState(const AutoSaveSettings& settings);

    const ResultsOptionsView& View() const { return m_view; }
    // The texts as the user typed them.
    void SetPeriod(std::string text) { m_view.period = std::move(text); }
    void SetResultsFile(std::string path) { m_view.resultsFile = std::move(path); }
    void SetSenderFile(std::string path) { m_view.senderFile = std::move(path); }
    void SetReceiverFile(std::string path) { m_view.receiverFile = std::move(path); }

    void ClickAutoSave(bool ticked);
    // Either radio: the choice swaps.
    void ClickChoice();

    ResultsOptionsOutcome Ok() const;

private:
    AutoSaveSettings m_initial;
    ResultsOptionsView m_view;
};

} // namespace ondara

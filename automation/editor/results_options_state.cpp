/*
 * Holds the state of a settings dialog apart from its widgets. The constructor turns saved
 * settings into a view, clicks and typed texts change that view, and Ok turns it back into
 * settings or into a problem to show. The initial settings stay unchanged, so Ok can be called
 * again after a refusal.
 */
#include "automation/editor/results_options_state.h"

#include "automation/engine/automation_strings.h"
#include "automation/engine/results_file.h"
#include "common/widgets/edit_rules.h"

namespace ondara {

ResultsOptionsState::ResultsOptionsState(const AutoSaveSettings& settings) : m_initial(settings) {
    m_view.resultsFile = settings.resultsFile;
    m_view.senderFile = settings.senderResultsFile;
    m_view.receiverFile = settings.receiverResultsFile;
    if (settings.on) {
        m_view.autoSave = true;
        m_view.periodEnabled = true;
        m_view.period = std::to_string(settings.period);
        m_view.oneFileEnabled = m_view.twoFilesEnabled = true;
        m_view.oneFileChecked = settings.oneFile;
        m_view.twoFilesChecked = !settings.oneFile;
        m_view.oneFileGroupEnabled = settings.oneFile;
        m_view.twoFilesGroupEnabled = !settings.oneFile;
    } else {
        m_view.period = std::to_string(1); // the field shows 1 while automatic save is off
        // The one-file radio is ticked but disabled here, whatever settings.oneFile holds.
        m_view.oneFileChecked = true;
    }
}

// Ticking and unticking both return to the one-file choice, so a user who had two files chosen
// must choose them again. The period and file texts stay as typed.
void ResultsOptionsState::ClickAutoSave(bool ticked) {
    m_view.autoSave = ticked;
    m_view.oneFileChecked = true;
    m_view.oneFileEnabled = ticked;
    m_view.oneFileGroupEnabled = ticked;
    m_view.twoFilesChecked = false;
    m_view.twoFilesEnabled = ticked;
    m_view.twoFilesGroupEnabled = false;
    m_view.periodEnabled = ticked;
}

void ResultsOptionsState::ClickChoice() {
    // The click does not say which radio was hit: the new choice is the opposite of the old one,
    // which keeps exactly one ticked.
    const bool toTwo = m_view.oneFileChecked;
    m_view.oneFileChecked = !toTwo;
    m_view.oneFileGroupEnabled = !toTwo;
    m_view.twoFilesChecked = toTwo;
    m_view.twoFilesGroupEnabled = toTwo;
}

ResultsOptionsOutcome ResultsOptionsState::Ok() const {
    ResultsOptionsOutcome outcome;
    outcome.settings = m_initial;
    // With automatic save off only the switch changes: a typed period or file name is neither
    // checked nor stored.
    if (!m_view.autoSave) {
        outcome.settings.on = false;
        return outcome;
    }
    const std::int32_t period = LeadingInteger(m_view.period);
    outcome.problem = ResultsOptionsProblem(true, period, m_view.oneFileChecked, m_view.resultsFile,
                                            m_view.senderFile, m_view.receiverFile);
    outcome.focusPeriod = outcome.problem == kStrPeriodAboveZero;
    // The upper limit is tested last, so with 61 in the field any other problem is reported first;
    // 60 still passes.
    if (outcome.problem == 0 && period > 60) {
        // The period field refuses such a value itself (its OK stays disabled).
        outcome.problem = kStrPeriodAboveZero;
        outcome.focusPeriod = true;
    }
    if (outcome.problem == 0) {
        outcome.settings.on = true;
        outcome.settings.period = period;
        outcome.settings.oneFile = m_view.oneFileChecked;
        outcome.settings.resultsFile = m_view.resultsFile;
        outcome.settings.senderResultsFile = m_view.senderFile;
        outcome.settings.receiverResultsFile = m_view.receiverFile;
    }
    return outcome;
}

} // namespace ondara

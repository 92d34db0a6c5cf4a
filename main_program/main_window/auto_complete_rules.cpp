/*
 * Holds the rules behind the AutoComplete dialog and the access to the three history lists.
 * AutoCompleteState decides and asks, working through the AutoCompleteHistories interface;
 * ProcessAutoCompleteHistories maps each list to the connection rows or to the host list. Both
 * classes keep references only, so what they are given must outlive them.
 */
#include "main_program/main_window/auto_complete_rules.h"

#include "common/program_names.h"
#include "common/prompt.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/resources/strings.h"

namespace ondara {

std::size_t ProcessAutoCompleteHistories::EntryCount(AutoCompleteList list) {
    switch (list) {
    case AutoCompleteList::Sender:
        return m_rows.History(false).size();
    case AutoCompleteList::Receiver:
        return m_rows.History(true).size();
    case AutoCompleteList::DownloadHosts:
        return m_downloadHosts.size();
    }
    // Reached only by a value outside the enumeration, which counts as an empty list.
    return 0;
}

void ProcessAutoCompleteHistories::Clear(AutoCompleteList list) {
    switch (list) {
    case AutoCompleteList::Sender:
        m_rows.ResetHistory(false, kSenderHistoryDefault);
        break;
    case AutoCompleteList::Receiver:
        m_rows.ResetHistory(true, kReceiverHistoryDefault);
        break;
    case AutoCompleteList::DownloadHosts:
        m_downloadHosts.clear();
        break;
    }
}

AutoCompleteState::AutoCompleteState(ContextState& state, AutoCompleteHistories& histories)
    : m_state(state), m_histories(histories) {}

bool AutoCompleteState::ClearHistoryEnabled(bool enableChecked) {
    if (!enableChecked) {
        return false;
    }
    for (AutoCompleteList list :
         {AutoCompleteList::Sender, AutoCompleteList::Receiver, AutoCompleteList::DownloadHosts}) {
        // An address list keeps its default entry even when cleared, so a count of 1 there means
        // nothing typed; NO_ADDRESS and one typed address make 2.
        if (m_histories.EntryCount(list) > 1) {
            return true;
        }
    }
    return false;
}

bool AutoCompleteState::ClearHistory() {
    const PromptAnswer answer = CurrentPrompt().Show(
        {kProductTitle, LoadString(kStringClearHistoryQuestion), PromptIcon::Question, PromptButtons::YesNo});
    // Any answer but Yes leaves all three lists as they are.
    if (answer != PromptAnswer::Yes) {
        return false;
    }
    m_histories.Clear(AutoCompleteList::Sender);
    m_histories.Clear(AutoCompleteList::Receiver);
    m_histories.Clear(AutoCompleteList::DownloadHosts);
    return true;
}

void AutoCompleteState::Ok(bool enableChecked) {
    m_state.gui.Check();
    // EnabledInContext reads this field when the dialog next opens, so storing the running flag
    // alone would show the old choice again.
    m_state.LiveContextImage.autoCompleteEnabled = enableChecked ? 1 : 0;
    m_state.AutoCompleteActive.store(enableChecked);
}

} // namespace ondara

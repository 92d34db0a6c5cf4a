#pragma once

// The AutoComplete parameters dialog without its window: the enable switch of the context, and the
// three history lists it can clear (the address lists of the sender and receiver pages and the
// host list of the file-downloading dialog).

#include "main_program/core/context_state.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ondara {

inline constexpr char kAutoCompleteTitle[] = "Ondara V2 Vareveze - AutoComplete parameters";
inline constexpr char kAutoCompleteNote[] =
    "The AutoComplete of Ondara V2 Vareveze is available for IP address "
    "entries in the \"Sender - Parameters\" and \"Receiver - Traffic + "
    "Statistics\" tabs.";
inline constexpr int kStringClearHistoryQuestion = 176;
inline constexpr char kSenderHistoryDefault[] = "NO_ADDRESS";
inline constexpr char kReceiverHistoryDefault[] = "ANY_ADDRESS";

enum class AutoCompleteList { Sender, Receiver, DownloadHosts };

// The lists as the program keeps them; used on the GUI thread.
class AutoCompleteHistories {
public:
    virtual ~AutoCompleteHistories() = default;
    virtual std::size_t EntryCount(AutoCompleteList list) = 0;
    // Empties the list but for its default entry ("NO_ADDRESS", "ANY_ADDRESS", none for hosts).
    virtual void Clear(AutoCompleteList list) = 0;
};

// The address lists of the connection rows and the download dialog's host list; both must outlive
// this object.
class ProcessAutoCompleteHistories final : public AutoCompleteHistories {
public:
    ProcessAutoCompleteHistories(CnxRows& rows, std::vector<std::string>& downloadHosts)
        : m_rows(rows), m_downloadHosts(downloadHosts) {}
    std::size_t EntryCount(AutoCompleteList list) override;
    void Clear(AutoCompleteList list) override;

private:
    CnxRows& m_rows;
    std::vector<std::string>& m_downloadHosts;
};

class AutoCompleteState final {
public:
    AutoCompleteState(ContextState& state, AutoCompleteHistories& histories);

    bool EnabledInContext() const { return m_state.LiveContextImage.autoCompleteEnabled != 0; }
    // "Clear History" is offered while AutoComplete is checked and a list holds more than its
    // default entry.
    bool ClearHistoryEnabled(bool enableChecked);
    // Asks string 176; Yes empties the three lists. True when they were emptied.
    bool ClearHistory();
    // OK: the context's switch and the running AutoComplete follow the check box.
    void Ok(bool enableChecked);

private:
    ContextState& m_state;
    AutoCompleteHistories& m_histories;
};

} // namespace ondara

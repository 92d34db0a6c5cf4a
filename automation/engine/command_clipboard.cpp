/*
 * Keeps copied or cut records for each part until they are pasted. Copy duplicates the records,
 * Cut takes over their ownership, and Paste hands out duplicates, so the same content can be
 * pasted repeatedly.
 */
#include "automation/engine/command_clipboard.h"

namespace ondara {

void CommandClipboard::Copy(std::span<const CommandRecord* const> records) {
    // The first record decides the part, so without one the call ends and the previous content and
    // state stay.
    if (records.empty() || records.front() == nullptr) {
        return;
    }
    Clear(records.front());
    std::vector<CommandRecordPtr>& list = ListOf(*records.front());
    for (const CommandRecord* record : records) {
        if (record != nullptr) {
            list.push_back(CopyCommandRecord(*record));
        }
    }
    m_state = ClipboardState::kCopied;
}

void CommandClipboard::Cut(std::vector<CommandRecordPtr> records) {
    if (records.empty() || records.front() == nullptr) {
        return;
    }
    Clear(records.front().get());
    // The list is chosen before the loop moves the first record away.
    std::vector<CommandRecordPtr>& list = ListOf(*records.front());
    for (CommandRecordPtr& record : records) {
        if (record != nullptr) {
            list.push_back(std::move(record));
        }
    }
    m_state = ClipboardState::kCut;
}

std::vector<CommandRecordPtr> CommandClipboard::Paste(bool senderPart) const {
    std::vector<CommandRecordPtr> copies;
    for (const CommandRecordPtr& record : List(senderPart)) {
        copies.push_back(CopyCommandRecord(*record));
    }
    return copies;
}

void CommandClipboard::Clear(const CommandRecord* record) {
    if (record == nullptr) {
        m_sender.clear();
        m_receiver.clear();
    } else {
        ListOf(*record).clear();
    }
    // The state is shared, so it becomes empty only when neither part holds records.
    if (m_sender.empty() && m_receiver.empty()) {
        m_state = ClipboardState::kEmpty;
    }
}

} // namespace ondara

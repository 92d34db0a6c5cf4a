#pragma once

// The Copy/Cut/Paste store of the scenario lists: one list per part and one shared state.
// It always holds its own copies, so a paste never reads a record that a line has freed since.

#include "automation/engine/command_record.h"

#include <span>
#include <vector>

namespace ondara {

enum class ClipboardState { kCopied = 0, kCut = 1, kEmpty = 2 };

class CommandClipboard final {
public:
    // Both fill the list of the first record's part, replacing what it held.
    void Copy(std::span<const CommandRecord* const> records);
    void Cut(std::vector<CommandRecordPtr> records);

    // New copies of the part's list, in order.
    std::vector<CommandRecordPtr> Paste(bool senderPart) const;
    bool HasRecords(bool senderPart) const { return !List(senderPart).empty(); }
    const std::vector<CommandRecordPtr>& List(bool senderPart) const {
        return senderPart ? m_sender : m_receiver;
    }

    // Empties the list of the record's part, or both lists without a record.
    void Clear(const CommandRecord* record);
    ClipboardState State() const { return m_state; }

private:
    std::vector<CommandRecordPtr>& ListOf(const CommandRecord& record) {
        return IsSenderRecord(record) ? m_sender : m_receiver;
    }

    std::vector<CommandRecordPtr> m_sender;
    std::vector<CommandRecordPtr> m_receiver;
    ClipboardState m_state = ClipboardState::kEmpty;
};

} // namespace ondara

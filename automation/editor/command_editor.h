#pragma once

// The Insert/Modify Command dialog as the scenario list sees it. The list view asks for a new
// record and then inserts it before or after the anchor line, or puts it in place of it. The
// tool hands the real dialog to its frame.

#include "automation/engine/command_record.h"

#include <optional>

class QWidget;

namespace ondara {

enum class CommandEditMode : int { InsertBefore = 0, InsertAfter = 1, Modify = 2 };

struct CommandEditRequest {
    bool senderPart = true;
    CommandEditMode mode = CommandEditMode::InsertAfter;
    // Index of the anchor line in the part's list; the placeholder line counts as a line.
    int lineIndex = 0;
    // The anchor line's record (for Modify, the record the dialog opens with).
    const CommandRecord* anchor = nullptr;
};

class CommandEditor {
public:
    virtual ~CommandEditor() = default;
    // Runs the dialog modally; the new record on OK, nothing on Cancel.
    virtual std::optional<CommandRecord> Edit(QWidget* parent, const CommandEditRequest& request) = 0;
};

} // namespace ondara

/*
 * Keeps a part's lines and their selection flags in two vectors of equal length, both ending with
 * the placeholder's entry. Edits find an anchor or the selected command lines first, then insert
 * or erase at the same index in both vectors, so a flag travels with its line. Loops over commands
 * stop before the placeholder, so it is not copied, cut, deleted or indented. During a run a line
 * mark takes over from the selection in the display and the placeholder shows the end marker;
 * leaving the run clears mark and selection and chooses the invitation text again.
 */
#include "automation/editor/scenario_lines.h"

#include "automation/engine/automation_strings.h"
#include "automation/engine/local_commands.h"

#include <climits>

namespace ondara {

// The placeholder goes in at once, so PlaceholderIndex() starts at 0 and rises as lines are
// inserted in front of it.
ScenarioLines::ScenarioLines(bool sender) : m_sender(sender) {
    m_lines.push_back(MakePlaceholderRecord(kPlaceholderShortText));
    m_selected.push_back(false);
}

// The pointers lead to records the list still holds, so they must not be used after their lines
// are removed or replaced.
std::vector<const CommandRecord*> ScenarioLines::Commands() const {
    std::vector<const CommandRecord*> commands;
    for (int i = 0; i < PlaceholderIndex(); ++i) {
        commands.push_back(&Line(i));
    }
    return commands;
}

std::vector<CommandRecord*> ScenarioLines::MutableCommands() {
    std::vector<CommandRecord*> commands;
    for (int i = 0; i < PlaceholderIndex(); ++i) {
        commands.push_back(&Line(i));
    }
    return commands;
}

std::vector<CommandRecord> ScenarioLines::CommandCopies() const {
    std::vector<CommandRecord> copies;
    for (int i = 0; i < PlaceholderIndex(); ++i) {
        copies.push_back(Line(i));
    }
    return copies;
}

std::string_view ScenarioLines::PlaceholderText() const {
    return CommentOf(Line(PlaceholderIndex()));
}

void ScenarioLines::SetPlaceholderText(std::string_view text) {
    SetComment(Line(PlaceholderIndex()), text);
}

void ScenarioLines::Load(std::vector<CommandRecordPtr> records) {
    if (records.empty()) {
        return;
    }
    int at = PlaceholderIndex();
    for (CommandRecordPtr& record : records) {
        InsertLine(at++, std::move(record));
    }
    SetPlaceholderText(kPlaceholderLongText);
}

bool ScenarioLines::Selected(int line) const {
    return Valid(line) && m_selected[static_cast<std::size_t>(line)];
}

std::vector<int> ScenarioLines::Selection() const {
    std::vector<int> lines;
    for (int i = 0; i < Count(); ++i) {
        if (m_selected[static_cast<std::size_t>(i)]) {
            lines.push_back(i);
        }
    }
    return lines;
}

// Clears all flags first, so the given lines replace the old selection; indexes outside the list
// are ignored by Select.
void ScenarioLines::SetSelection(const std::vector<int>& lines) {
    m_selected.assign(m_lines.size(), false);
    for (const int line : lines) {
        Select(line, true);
    }
}

void ScenarioLines::Select(int line, bool selected) {
    if (Valid(line)) {
        m_selected[static_cast<std::size_t>(line)] = selected;
    }
}

void ScenarioLines::ClearSelection() {
    m_selected.assign(m_lines.size(), false);
}

bool ScenarioLines::HasSelection() const {
    for (const bool selected : m_selected) {
        if (selected) {
            return true;
        }
    }
    return false;
}

// Once the list has commands the placeholder loses its selection even when it was the only line
// selected. In an empty part it may stay selected.
bool ScenarioLines::DeselectPlaceholderAmongCommands() {
    if (HasCommands() && Selected(PlaceholderIndex())) {
        Select(PlaceholderIndex(), false);
        return true;
    }
    return false;
}

// Not a plain query: with nothing selected it leaves the placeholder selected, and Paste has to
// undo that afterwards.
int ScenarioLines::BeforeAnchor() {
    for (int i = 0; i < Count(); ++i) {
        if (Selected(i)) {
            return i;
        }
    }
    Select(PlaceholderIndex(), true);
    return PlaceholderIndex();
}

int ScenarioLines::LastSelectedCommand() const {
    for (int i = PlaceholderIndex() - 1; i >= 0; --i) {
        if (Selected(i)) {
            return i;
        }
    }
    return -1;
}

// The placeholder counts too, so the last line accepted is the 4,999th command.
bool ScenarioLines::LineLimitReached(bool silent) const {
    if (Count() < kMaxListLines) {
        return false;
    }
    if (!silent) {
        ShowAutomationMessage(AutomationString(kStrLineLimit));
    }
    return true;
}

// An index outside the list, or past the placeholder, means directly before the placeholder, so
// nothing can be placed after it. The new line starts unselected, and the flags behind it shift
// with their lines.
void ScenarioLines::InsertLine(int index, CommandRecordPtr record) {
    if (index < 0 || index > PlaceholderIndex()) {
        index = PlaceholderIndex();
    }
    m_lines.insert(m_lines.begin() + index, std::move(record));
    m_selected.insert(m_selected.begin() + index, false);
}

// The placeholder's index is refused like one outside the list. The selection flag stays, so a
// replaced line remains selected.
void ScenarioLines::ReplaceLine(int index, CommandRecordPtr record) {
    if (index >= 0 && index < PlaceholderIndex()) {
        m_lines[static_cast<std::size_t>(index)] = std::move(record);
    }
}

void ScenarioLines::Copy(CommandClipboard& clipboard) const {
    std::vector<const CommandRecord*> records;
    for (int i = 0; i < PlaceholderIndex(); ++i) {
        if (Selected(i)) {
            records.push_back(&Line(i));
        }
    }
    clipboard.Copy(records);
}

void ScenarioLines::RemoveSelectedCommands(std::vector<CommandRecordPtr>* taken) {
    for (int i = PlaceholderIndex() - 1; i >= 0; --i) {
        if (!Selected(i)) {
            continue;
        }
        if (taken != nullptr) {
            taken->insert(taken->begin(), std::move(m_lines[static_cast<std::size_t>(i)]));
        }
        m_lines.erase(m_lines.begin() + i);
        m_selected.erase(m_selected.begin() + i);
    }
}

// With no command selected the clipboard is left alone, so an earlier copy survives.
bool ScenarioLines::Cut(CommandClipboard& clipboard) {
    std::vector<CommandRecordPtr> records;
    RemoveSelectedCommands(&records);
    if (records.empty()) {
        return false;
    }
    clipboard.Cut(std::move(records));
    return true;
}

bool ScenarioLines::Paste(const CommandClipboard& clipboard, bool after, bool silent) {
    // Checked before the anchor is sought, because BeforeAnchor may change the selection.
    if (!clipboard.HasRecords(m_sender)) {
        return false;
    }
    const int anchor = after ? LastSelectedCommand() : BeforeAnchor();
    if (anchor < 0) {
        return false;
    }
    int at = after ? anchor + 1 : anchor;
    bool inserted = false;
    for (CommandRecordPtr& record : clipboard.Paste(m_sender)) {
        if (LineLimitReached(silent)) {
            break;
        }
        InsertLine(at++, std::move(record));
        inserted = true;
    }
    // Releases the placeholder that BeforeAnchor may have selected; its index is asked for again
    // because the inserted lines have moved it.
    if (!after) {
        Select(PlaceholderIndex(), false);
    }
    return inserted;
}

bool ScenarioLines::Delete() {
    const int before = Count();
    RemoveSelectedCommands(nullptr);
    return Count() != before;
}

bool ScenarioLines::Indent(int step) {
    for (int i = 0; i < PlaceholderIndex(); ++i) {
        if (!Selected(i)) {
            continue;
        }
        CommandRecord& record = Line(i);
        // A level read from a file may already be the largest one.
        if (step > 0 && record.indent < INT32_MAX) {
            // Adding one to the largest level would overflow a signed integer, so such a line
            // keeps its level.
            ++record.indent;
        } else if (step < 0 && record.indent > 0) {
            --record.indent;
        }
    }
    // The command counts as an edit of the part whenever it had command lines to act on.
    return LastSelectedCommand() >= 0;
}

// A click below the last line (-1) gets the full command menu, since the items act on the
// selection and not on the clicked line.
ContextMenuItems ScenarioLines::ContextMenu(int line, bool clipboardHasRecords) const {
    ContextMenuItems items;
    if (line >= 0 && IsPlaceholder(line)) {
        items.insertBefore = true;
        items.pasteBefore = clipboardHasRecords;
        return items;
    }
    items.cut = items.copy = items.remove = true;
    items.insertBefore = items.insertAfter = items.modify = true;
    items.increaseIndent = items.decreaseIndent = true;
    items.shiftDateTime = items.exportText = true;
    items.pasteBefore = items.pasteAfter = clipboardHasRecords;
    return items;
}

void ScenarioLines::SetCurrentLine(int line) {
    m_markedLine = line;
    m_markIsCurrent = true;
}

void ScenarioLines::SetFailedLine(int line) {
    m_markedLine = line;
    m_markIsCurrent = false;
}

// The selection goes too, because it would show again as soon as the mark is gone.
void ScenarioLines::ClearLineMark() {
    m_markedLine = -1;
    ClearSelection();
}

// A mark hides the selection in the display but does not change it.
bool ScenarioLines::Highlighted(int line) const {
    if (m_markedLine == -1) {
        return Selected(line);
    }
    return line == m_markedLine;
}

void ScenarioLines::EnterExecMode() {
    SetPlaceholderText(kEndMarkerText);
    ClearSelection();
    SetCurrentLine(0);
}

void ScenarioLines::LeaveExecMode() {
    ClearLineMark();
    SetPlaceholderText(HasCommands() ? kPlaceholderLongText : kPlaceholderShortText);
}

bool ScenarioLines::HasDateWait() const {
    for (int i = 0; i < PlaceholderIndex(); ++i) {
        const CommandRecord& record = Line(i);
        const std::int32_t type = TypeOf(record);
        // The type is tested first, so the wait parameters are read only from records of these two
        // types.
        if ((type == 14 || type == 30) && record.message.params.wait.kind == kWaitDateTime) {
            return true;
        }
    }
    return false;
}

} // namespace ondara

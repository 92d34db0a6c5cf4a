#pragma once

// The lines of one scenario part as its list shows them: the command records in order, the
// placeholder line that always ends the list, the user's selection, the run's line mark and the
// countdown of a running WAIT. Every editing rule of the list lives here; the list widget only
// shows this state and forwards the user's clicks.

#include "automation/engine/command_clipboard.h"
#include "automation/engine/command_line_text.h"
#include "automation/engine/command_record.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace ondara {

// A list holds at most this many lines, its placeholder included.
inline constexpr int kMaxListLines = 5000;

// The placeholder's text while the tool is in Exec Mode: 38 dashes, " End ", 43 dashes.
inline constexpr const char* kEndMarkerText =
    "-------------------------------------- End -------------------------------------------";

// Items of the Edit menu shown on a line.
struct ContextMenuItems {
    bool cut = false;
    bool copy = false;
    bool pasteBefore = false;
    bool pasteAfter = false;
    bool remove = false;
    bool insertBefore = false;
    bool insertAfter = false;
    bool modify = false;
    bool increaseIndent = false;
    bool decreaseIndent = false;
    bool shiftDateTime = false;
    bool exportText = false;

    bool operator==(const ContextMenuItems&) const = default;
};

class ScenarioLines final {
public:
    // A new part: the placeholder alone, with the short invitation text.
    explicit ScenarioLines(bool sender);

    bool Sender() const { return m_sender; }
    // Lines, the placeholder included.
    int Count() const { return static_cast<int>(m_lines.size()); }
    int PlaceholderIndex() const { return Count() - 1; }
    bool IsPlaceholder(int line) const { return line == PlaceholderIndex(); }
    bool HasCommands() const { return Count() > 1; }
    bool Valid(int line) const { return line >= 0 && line < Count(); }
    const CommandRecord& Line(int line) const { return *m_lines[static_cast<std::size_t>(line)]; }
    CommandRecord& Line(int line) { return *m_lines[static_cast<std::size_t>(line)]; }

    // The command lines, without the placeholder.
    std::vector<const CommandRecord*> Commands() const;
    std::vector<CommandRecord*> MutableCommands();
    std::vector<CommandRecord> CommandCopies() const;

    std::string_view PlaceholderText() const;
    void SetPlaceholderText(std::string_view text);
    // Records read from a scenario file go in front of the placeholder, which then invites to the
    // edit menu too.
    void Load(std::vector<CommandRecordPtr> records);

    // The user's selection (ascending line indexes).
    bool Selected(int line) const;
    std::vector<int> Selection() const;
    void SetSelection(const std::vector<int>& lines);
    void Select(int line, bool selected);
    void ClearSelection();
    bool HasSelection() const;
    // A selection change while no run is under way: the placeholder never joins command lines.
    // True when it was deselected.
    bool DeselectPlaceholderAmongCommands();

    // The anchor of Insert Before and Paste Before: the first selected line; with none, the
    // placeholder is selected and is the anchor.
    int BeforeAnchor();
    // The anchor of Insert After, Modify and Paste After: the last selected command line, or -1.
    int LastSelectedCommand() const;

    // 61239 (unless silent) and true when the list holds its 5,000 lines.
    bool LineLimitReached(bool silent) const;

    // Editing; each returns true when the lines changed (the part is then modified).
    void InsertLine(int index, CommandRecordPtr record);
    void ReplaceLine(int index, CommandRecordPtr record);
    // Copy and Cut act on the selected command lines; both leave the lines' part list of the
    // clipboard with only them.
    void Copy(CommandClipboard& clipboard) const;
    bool Cut(CommandClipboard& clipboard);
    // Inserts copies of the part's clipboard after the last selected command line or before the
    // first selected line; stops at the line limit (one message) keeping what was pasted.
    bool Paste(const CommandClipboard& clipboard, bool after, bool silent);
    bool Delete();
    // +1 or -1 on every selected command line; levels never go below 0.
    bool Indent(int step);

    // The Edit menu shown on `line` (-1: below the last line).
    ContextMenuItems ContextMenu(int line, bool clipboardHasRecords) const;

    // The run's mark: the line being executed or the line that failed; -1 when none.
    int MarkedLine() const { return m_markedLine; }
    bool MarkIsCurrent() const { return m_markIsCurrent; }
    void SetCurrentLine(int line);
    void SetFailedLine(int line);
    // Back to Edit Mode: no mark and no selection.
    void ClearLineMark();
    // Drawn white on the highlight (or red) background: the marked line, or a selected line
    // while no line is marked.
    bool Highlighted(int line) const;

    const WaitCountdown& Countdown() const { return m_countdown; }
    void SetCountdown(const WaitCountdown& countdown) { m_countdown = countdown; }

    // Exec Mode: the end marker on the placeholder, no selection, the mark on line 0.
    void EnterExecMode();
    // Edit Mode: no mark, no selection, the invitation text that fits the list.
    void LeaveExecMode();

    // A WAIT until a date and time (what Shift Date/Time works on).
    bool HasDateWait() const;

private:
    void RemoveSelectedCommands(std::vector<CommandRecordPtr>* taken);

    bool m_sender;
    std::vector<CommandRecordPtr> m_lines;
    std::vector<bool> m_selected;
    int m_markedLine = -1;
    bool m_markIsCurrent = true;
    WaitCountdown m_countdown;
};

} // namespace ondara

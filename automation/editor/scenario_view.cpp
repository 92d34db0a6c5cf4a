/*
 * Carries out the edit commands of one part of a scenario. A command takes its target from the
 * selection held in the ScenarioLines, changes the lines there, and after a real change goes
 * through Edited, which redraws the list and informs the host. Inserting and modifying share
 * EditAt, which runs the host's command dialog and stores the record it returns. The view keeps
 * references to the scenario and the host, so both must outlive it.
 */
#include "automation/editor/scenario_view.h"

#include "automation/engine/automation_strings.h"
#include "automation/engine/export_text.h"

#include <QMenu>
#include <QVBoxLayout>

namespace ondara {

ScenarioView::ScenarioView(Scenario& scenario, bool sender, PartHost& host, QWidget* parent)
    : QWidget(parent), m_scenario(scenario), m_sender(sender), m_host(host) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Both callbacks hold the host by reference and ask it anew at each call, so the list sees the
    // current text settings and run state, not those from when it was built.
    m_list = new ScenarioListBox(
        Lines(), [&host] { return host.ReadTextSettings(); },
        [&host] { return host.State().State() == kRunIdle; }, this);
    m_list->setObjectName(sender ? "senderList" : "receiverList");
    layout->addWidget(m_list);
    // Focus given to the view lands in the list, so the keyboard works there at once.
    setFocusProxy(m_list);
    connect(m_list, &ScenarioListBox::lineDoubleClicked, this, &ScenarioView::OnDoubleClick);
    connect(m_list, &ScenarioListBox::contextMenuRequested, this, &ScenarioView::ShowContextMenu);
    connect(m_list, &ScenarioListBox::selectionEdited, this, [this] { m_host.CommandStateChanged(); });
}

// Call this only after the lines have changed, because it reports the part as edited to the host.
void ScenarioView::Edited() {
    m_list->Reload();
    m_host.PartEdited(m_scenario.id, m_sender);
    emit linesChanged();
}

bool ScenarioView::EditAt(int anchor, int mode) {
    ScenarioLines& lines = Lines();
    CommandEditRequest request;
    request.senderPart = m_sender;
    request.mode = static_cast<CommandEditMode>(mode);
    request.lineIndex = anchor;
    // The dialog receives the address of the anchor line, so the line must stay in place while
    // Edit runs.
    request.anchor = &lines.Line(anchor);
    const std::optional<CommandRecord> edited = m_host.Editor().Edit(this, request);
    // An empty result changes nothing, and the false return keeps the callers from reporting an
    // edit.
    if (!edited) {
        return false;
    }
    CommandRecordPtr record = CopyCommandRecord(*edited);
    if (request.mode == CommandEditMode::Modify) {
        // A modified line keeps its command, its level and its part.
        const CommandRecord& old = lines.Line(anchor);
        record->message.code = old.message.code;
        record->indent = old.indent;
        record->part = old.part;
        // The three fields are copied before this call because `old` refers to the line being
        // replaced.
        lines.ReplaceLine(anchor, std::move(record));
        return true;
    }
    // This must come before the insertion: a new line put in at the placeholder's index pushes the
    // placeholder to anchor + 1, and `anchor` would then name the new command.
    if (lines.IsPlaceholder(anchor)) {
        lines.SetPlaceholderText(kPlaceholderLongText);
    }
    // A new line starts at level 0 and belongs to this view's part, whatever the dialog returned.
    record->indent = 0;
    record->part = m_sender ? kSenderPart : kReceiverPart;
    lines.InsertLine(request.mode == CommandEditMode::InsertAfter ? anchor + 1 : anchor, std::move(record));
    return true;
}

void ScenarioView::InsertLineBefore() {
    ScenarioLines& lines = Lines();
    // The anchor is read first because the next statement changes the selection.
    const int anchor = lines.BeforeAnchor();
    lines.Select(lines.PlaceholderIndex(), false);
    if (lines.LineLimitReached(m_host.State().silentFlag.load())) {
        // The placeholder was deselected above, so the list is refreshed even though no line was
        // added.
        m_list->ShowState();
        return;
    }
    if (EditAt(anchor, static_cast<int>(CommandEditMode::InsertBefore))) {
        Edited();
    } else {
        m_list->ShowState();
    }
}

void ScenarioView::InsertLineAfter() {
    ScenarioLines& lines = Lines();
    const int anchor = lines.LastSelectedCommand();
    // A negative anchor means that no command is selected; it is tested first, so the line limit
    // is not checked for nothing.
    if (anchor < 0 || lines.LineLimitReached(m_host.State().silentFlag.load())) {
        return;
    }
    if (EditAt(anchor, static_cast<int>(CommandEditMode::InsertAfter))) {
        Edited();
    }
}

void ScenarioView::ModifyLine() {
    const int anchor = Lines().LastSelectedCommand();
    if (anchor >= 0 && EditAt(anchor, static_cast<int>(CommandEditMode::Modify))) {
        Edited();
    }
}

void ScenarioView::CopyLines() {
    if (Lines().LastSelectedCommand() < 0) {
        return;
    }
    Lines().Copy(m_host.Clipboard());
    // Copying changes no line, so Edited is not used, but the host must hear of it because the
    // clipboard decides whether pasting is offered.
    m_host.CommandStateChanged();
}

void ScenarioView::CutLines() {
    if (Lines().Cut(m_host.Clipboard())) {
        Edited();
    }
}

void ScenarioView::PasteLinesAfter() {
    // The second argument picks the side: true pastes after the selection, false before it.
    if (Lines().Paste(m_host.Clipboard(), true, m_host.State().silentFlag.load())) {
        Edited();
    }
}

void ScenarioView::PasteLinesBefore() {
    const bool changed = Lines().Paste(m_host.Clipboard(), false, m_host.State().silentFlag.load());
    if (changed) {
        Edited();
    } else {
        m_list->ShowState();
    }
}

void ScenarioView::DeleteLines() {
    if (Lines().Delete()) {
        Edited();
    }
}

void ScenarioView::IncreaseIndent() {
    if (Lines().Indent(+1)) {
        Edited();
    }
}

void ScenarioView::DecreaseIndent() {
    if (Lines().Indent(-1)) {
        Edited();
    }
}

void ScenarioView::OnDoubleClick() {
    if (!m_host.EditMode()) {
        return;
    }
    ScenarioLines& lines = Lines();
    const int target = lines.HasCommands() ? m_list->CaretLine() : 0;
    if (!lines.Valid(target)) {
        return;
    }
    if (!lines.IsPlaceholder(target)) {
        // ModifyLine works on the last selected command and not on the caret, so the selection is
        // first reduced to the clicked line.
        lines.ClearSelection();
        lines.Select(target, true);
        m_list->ShowState();
        ModifyLine();
        return;
    }
    if (lines.LineLimitReached(m_host.State().silentFlag.load())) {
        return;
    }
    if (EditAt(target, static_cast<int>(CommandEditMode::InsertBefore))) {
        // The new line and the placeholder are left unselected.
        lines.Select(target, false);
        // The placeholder's index is asked for again because the insertion moved it: with target
        // 3, the new line is at 3 and the placeholder at 4.
        lines.Select(lines.PlaceholderIndex(), false);
        Edited();
    }
}

// True means that the id belongs to this view, even if the command then changed nothing. An id
// such as kCmdShiftDateTime gives false, and ShowContextMenu passes it to the host.
bool ScenarioView::RunEditCommand(int commandId) {
    switch (commandId) {
    case kCmdInsertBefore:
        InsertLineBefore();
        return true;
    case kCmdInsertAfter:
        InsertLineAfter();
        return true;
    case kCmdModify:
        ModifyLine();
        return true;
    case kCmdCopy:
        CopyLines();
        return true;
    case kCmdCut:
        CutLines();
        return true;
    case kCmdPasteAfter:
        PasteLinesAfter();
        return true;
    case kCmdPasteBefore:
        PasteLinesBefore();
        return true;
    case kCmdDelete:
        DeleteLines();
        return true;
    case kCmdIncreaseIndent:
        IncreaseIndent();
        return true;
    case kCmdDecreaseIndent:
        DecreaseIndent();
        return true;
    case kCmdExportText:
        ExportPart();
        return true;
    default:
        return false;
    }
}

void ScenarioView::ShowContextMenu(QPoint globalPos, int line) {
    if (!m_host.EditMode()) {
        return;
    }
    const ContextMenuItems items = Lines().ContextMenu(line, m_host.Clipboard().HasRecords(m_sender));
    QMenu menu(this);
    menu.setObjectName("editContextMenu");
    const auto add = [&](const char* text, int id, bool enabled) {
        QAction* action = menu.addAction(QString::fromUtf8(text));
        action->setEnabled(enabled);
        action->setData(id);
    };
    // Text after the tab appears in the menu's shortcut column; it binds no key here.
    add("Cu&t\tCtrl+X", kCmdCut, items.cut);
    add("&Copy\tCtrl+C", kCmdCopy, items.copy);
    add("&Paste Before\tCtrl+B", kCmdPasteBefore, items.pasteBefore);
    add("P&aste After\tCtrl+A", kCmdPasteAfter, items.pasteAfter);
    add("Delete\tDel", kCmdDelete, items.remove);
    menu.addSeparator();
    add("Insert Before\tCtrl+I", kCmdInsertBefore, items.insertBefore);
    add("Insert After\tCtrl+E", kCmdInsertAfter, items.insertAfter);
    add("Modify Command Parameters\tCtrl+M", kCmdModify, items.modify);
    add("Increase Indent\tTAB", kCmdIncreaseIndent, items.increaseIndent);
    add("Decrease Indent\tShift+TAB", kCmdDecreaseIndent, items.decreaseIndent);
    add("Shift Date/Time\tShift + D", kCmdShiftDateTime, items.shiftDateTime);
    menu.addSeparator();
    add("Export in a text file ...", kCmdExportText, items.exportText);
    QAction* chosen = menu.exec(globalPos);
    // No action comes back when the menu is closed without a choice.
    if (chosen == nullptr) {
        return;
    }
    const int id = chosen->data().toInt();
    if (!RunEditCommand(id)) {
        m_host.RunCommand(id);
    }
    m_host.CommandStateChanged();
}

void ScenarioView::ExportPart() {
    FileDialogRequest request;
    request.save = true;
    request.confirmOverwrite = true;
    request.defaultSuffix = "txt";
    request.filter = "Text File (*.txt)";
    request.startFolder = m_host.StartFolder();
    const std::optional<std::string> path = m_host.Files().Choose(request);
    if (!path) {
        return;
    }
    // The message needs both a failed export and a tool that is not silent; the export runs first
    // in either case.
    if (!ExportPartAsText(*path, m_scenario.fileName, m_sender, Lines().Commands(),
                          m_host.LastTextSettings()) &&
        !m_host.State().silentFlag.load()) {
        ShowAutomationMessage(AutomationString(kStrCantCreateTextFile));
    }
}

} // namespace ondara

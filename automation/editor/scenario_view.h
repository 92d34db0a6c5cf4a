#pragma once

// The upper pane of a part window: the part's scenario list and the editing of its lines
// (insert, modify, copy, cut, paste, delete, indent), the Edit menu on a right click, and the
// text export of the part.

#include "automation/editor/part_host.h"
#include "automation/editor/scenario_documents.h"
#include "automation/editor/scenario_list_box.h"

#include <QWidget>

namespace ondara {

// Menu command ids of the Edit menu.
enum EditCommand : int {
    kCmdCut = 57635,
    kCmdCopy = 57634,
    kCmdPasteBefore = 32788,
    kCmdPasteAfter = 32800,
    kCmdDelete = 32814,
    kCmdInsertBefore = 32792,
    kCmdInsertAfter = 32793,
    kCmdModify = 32791,
    kCmdIncreaseIndent = 32789,
    kCmdDecreaseIndent = 32790,
    kCmdShiftDateTime = 32832,
    kCmdExportText = 32831,
};

class ScenarioView final : public QWidget {
    Q_OBJECT

public:
    ScenarioView(Scenario& scenario, bool sender, PartHost& host, QWidget* parent = nullptr);

    ScenarioListBox* List() { return m_list; }
    ScenarioLines& Lines() { return m_scenario.Part(m_sender).lines; }
    int ScenarioId() const { return m_scenario.id; }
    bool Sender() const { return m_sender; }

    // The Edit commands; each acts on the view's selection.
    void InsertLineBefore();
    void InsertLineAfter();
    void ModifyLine();
    void CopyLines();
    void CutLines();
    void PasteLinesAfter();
    void PasteLinesBefore();
    void DeleteLines();
    void IncreaseIndent();
    void DecreaseIndent();
    // Export in a text file ...: the dialog, then the file; 61238 when it cannot be written.
    void ExportPart();
    // Runs an Edit command by its id (the menu bar, the toolbar and the context menu).
    bool RunEditCommand(int commandId);

    // The Edit menu on `line` (-1 below the lines); nothing in Exec Mode.
    void ShowContextMenu(QPoint globalPos, int line);

signals:
    void linesChanged();

private:
    void OnDoubleClick();
    // Runs the Insert/Modify Command dialog; true when a line went in.
    bool EditAt(int anchor, int mode);
    void Edited();

    Scenario& m_scenario;
    const bool m_sender;
    PartHost& m_host;
    ScenarioListBox* m_list;
};

} // namespace ondara

#pragma once

// What a part window's panes ask of the frame around them.

#include "automation/editor/command_editor.h"
#include "automation/editor/file_chooser.h"
#include "automation/engine/command_clipboard.h"
#include "automation/engine/command_text_parts.h"
#include "automation/engine/tool_state.h"

#include <string>

namespace ondara {

class PartHost {
public:
    virtual ~PartHost() = default;

    virtual ToolState& State() = 0;
    // Edit Mode (else Exec Mode).
    virtual bool EditMode() const = 0;
    virtual CommandClipboard& Clipboard() = 0;
    // The tool settings read again, as a scenario list does before it draws its lines.
    virtual LineTextSettings ReadTextSettings() = 0;
    // The settings as they were last read (the text export does not read them again).
    virtual LineTextSettings LastTextSettings() = 0;
    virtual FileChooser& Files() = 0;
    // The Insert/Modify Command dialog.
    virtual CommandEditor& Editor() = 0;
    virtual std::string StartFolder() = 0;

    // A part's lines changed: it is modified (state 5).
    virtual void PartEdited(int scenarioId, bool sender) = 0;
    // A command the panes pass on to the frame and the application (menu command ids).
    virtual void RunCommand(int commandId) = 0;
    // The selection or the focus pane changed: the commands' enabling follows.
    virtual void CommandStateChanged() = 0;
};

} // namespace ondara

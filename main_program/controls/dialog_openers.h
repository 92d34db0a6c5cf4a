#pragma once

// Modal dialogs that one window opens and another library builds: the pages open the traffic
// parameter dialogs, those open the law editor. The main program hands its openers to the pages
// and dialogs it builds. GUI thread only.

class QWidget;

namespace ondara {

// The law tables of the configuration image, numbered as the law editor's modes.
enum class LawTableId : int { StartTime = 0, Volume = 1, InterPacketDelay = 2 };

struct LawEditorResult {
    bool accepted = false; // closed with OK (or the window's close command)
    // The law the caller should choose from now on; -1 for "keep the caller's choice".
    int selection = -1;
};

class DialogOpeners {
public:
    virtual ~DialogOpeners() = default;
    // Unitary traffic parameters of connection `cnx` (0..15) of one side; true on OK.
    virtual bool UnitaryParameters(QWidget* parent, int cnx, bool senderSide) = 0;
    // Automatic-mode parameters; true on OK.
    virtual bool AutomaticParameters(QWidget* parent) = 0;
    // The law editor on one table, opened at `selection` (-1: none); `fromUnitary` as the caller is.
    virtual LawEditorResult LawEditor(QWidget* parent, LawTableId table, int selection, bool fromUnitary) = 0;
};

} // namespace ondara

#pragma once

// The open scenarios of the tool (at most 20): each one's file, names, modified and named
// flags, results auto-save settings, and the lines and results of its two parts; New, Open,
// Save, Save As, the closing question, the active scenario and the results files. No window
// here: the frame shows what this state holds and asks it to act.

#include "automation/editor/file_chooser.h"
#include "automation/editor/part_window_title.h"
#include "automation/editor/recent_scenarios.h"
#include "automation/editor/scenario_lines.h"
#include "automation/engine/result_line.h"
#include "automation/engine/results_file.h"
#include "automation/engine/scenario_file.h"
#include "automation/engine/tool_state.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ondara {

inline constexpr int kMaxOpenScenarios = 20;

struct ScenarioPart {
    explicit ScenarioPart(bool sender) : lines(sender) {}

    ScenarioLines lines;
    std::vector<ResultLine> results;
    bool resultsEnded = false; // the part ended in the last run (the results pane's mark)
    bool modified = false;
    std::string title; // also the document's title
};

struct Scenario {
    explicit Scenario(int scenarioId) : id(scenarioId), sender(true), receiver(false) {}

    ScenarioPart& Part(bool isSender) { return isSender ? sender : receiver; }
    const ScenarioPart& Part(bool isSender) const { return isSender ? sender : receiver; }
    bool Modified() const { return sender.modified || receiver.modified; }

    const int id;         // the scenario counter when it was made; never reused
    std::string fileName; // the file's path, or the default name "Scenario%d"
    bool named = false;   // the scenario has a file
    std::string rootName; // its tree text without the active mark
    AutoSaveSettings autoSave;
    ScenarioPart sender;
    ScenarioPart receiver;
};

enum class OpenSource { kDialog, kCommandLine, kRecent };

// What the windows are told when the texts they show change.
class DocumentsObserver {
public:
    virtual ~DocumentsObserver() = default;
    virtual void TextsChanged(Scenario& /*scenario*/) {}
    virtual void ActiveChanged() {}
};

class ScenarioDocuments final {
public:
    // `finished` says whether a part's executor has ended in the current run (title suffix).
    ScenarioDocuments(ToolState& state, FileChooser& chooser, RecentScenarios& recent,
                      std::string toolFilesFolder,
                      std::function<bool(const Scenario&, bool sender)> finished);

    void SetObserver(DocumentsObserver* observer) { m_observer = observer; }

    int Count() const { return static_cast<int>(m_scenarios.size()); }
    const std::vector<std::unique_ptr<Scenario>>& All() const { return m_scenarios; }
    Scenario* Find(int id);
    Scenario* Active();
    int ActiveId() const { return m_activeId; }
    // The active part window now belongs to this scenario: the mark moves to it.
    void MarkActive(int id);

    // 61220 (unless silent) and true when 20 scenarios are open.
    bool LimitReached() const;

    // New: the next default name, Sender and Receiver parts, the active mark.
    Scenario* NewScenario();
    // Open ...: the dialog, then the file.
    Scenario* OpenScenario();
    // Opens a file into a new scenario after the checks; nullptr when refused.
    Scenario* OpenScenarioFile(const std::string& path, OpenSource source);
    bool SaveScenario(Scenario& scenario);
    bool SaveScenarioAs(Scenario& scenario);
    // Asks to save a modified scenario (saves without asking in a silent run); false on Cancel, and
    // when the save that Yes asked for failed (the user has been told why). With nobody to answer
    // (silent, no screen) a failed save is traced and logged, and the close goes on.
    bool ConfirmClose(Scenario& scenario);
    // Forgets a closed scenario; the active mark moves to the next one, or the previous one.
    void Remove(int id);

    // Rebuilds a part's title and tree text for a part window state (0-9).
    void SetPartWindowState(Scenario& scenario, bool sender, int state);
    // An edit of a part: modified, state 5.
    void MarkModified(Scenario& scenario, bool sender);
    LastPartStates& LastStates() { return m_lastStates; }

    // Saves results by hand (a dialog) or automatically (the configured files; a dialog in Edit
    // Mode). True on success, also when the dialog was cancelled.
    bool SaveResults(Scenario& scenario, bool senderFlag, bool oneFile, bool automatic, bool editMode);
    // The results options accepted by their dialog: both parts take them and are modified.
    void ApplyResultsOptions(Scenario& scenario, const AutoSaveSettings& settings);

    // The folder file dialogs start in.
    const std::string& StartFolder() const { return m_toolFilesFolder; }

private:
    Scenario* CreateScenario(bool opening);
    void TextsChanged(Scenario& scenario);
    bool Silent() const { return m_state.silentFlag.load(); }

    ToolState& m_state;
    FileChooser& m_chooser;
    RecentScenarios& m_recent;
    std::string m_toolFilesFolder;
    std::function<bool(const Scenario&, bool)> m_finished;
    DocumentsObserver* m_observer = nullptr;
    std::vector<std::unique_ptr<Scenario>> m_scenarios;
    int m_counter = 0;
    int m_activeId = 0;
    LastPartStates m_lastStates;
};

} // namespace ondara

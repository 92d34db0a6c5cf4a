/*
 * Owns the open scenarios and carries out creating, opening, saving, closing and retitling them.
 * New and opened scenarios both come from CreateScenario, which also makes them active. Edits,
 * saves and option changes go through SetPartWindowState, which works out the window titles, and
 * an optional observer hears of changed texts and of the active scenario. Closing takes two steps:
 * ConfirmClose asks and saves, and Remove takes the scenario out of the list.
 */
#include "automation/editor/scenario_documents.h"

#include "automation/engine/automation_strings.h"
#include "automation/engine/command_text_parts.h"
#include "common/trace.h"

#include <algorithm>

namespace ondara {

namespace {

constexpr const char* kScenarioFilter = "Ondara V2 Automation Scenario (*.scn)";
constexpr const char* kResultsFilter = "Ondara V2 Scenario results(*.txt)";

// A new scenario gives "Scenario3 - Sender Part"; the ".scn" is added only once the scenario is
// named.
std::string PlainTitle(const Scenario& scenario, bool sender) {
    return BaseNameWithoutExtension(scenario.fileName) + (scenario.named ? ".scn" : "") +
           (sender ? " - Sender Part" : " - Receiver Part");
}

} // namespace

ScenarioDocuments::ScenarioDocuments(ToolState& state, FileChooser& chooser, RecentScenarios& recent,
                                     std::string toolFilesFolder,
                                     std::function<bool(const Scenario&, bool)> finished)
    : m_state(state), m_chooser(chooser), m_recent(recent), m_toolFilesFolder(std::move(toolFilesFolder)),
      m_finished(std::move(finished)) {}

// Each scenario sits in its own unique_ptr, so the pointer returned here stays good while the list
// grows, but not after Remove of that id.
Scenario* ScenarioDocuments::Find(int id) {
    for (const std::unique_ptr<Scenario>& scenario : m_scenarios) {
        if (scenario->id == id) {
            return scenario.get();
        }
    }
    return nullptr;
}

Scenario* ScenarioDocuments::Active() {
    return Find(m_activeId);
}

void ScenarioDocuments::MarkActive(int id) {
    // Activations during closing are ignored, as are unknown ids and the id that is already
    // active, so the observer is told only of a real change.
    if (m_state.closingFlag.load() || id == m_activeId || Find(id) == nullptr) {
        return;
    }
    m_activeId = id;
    if (m_observer != nullptr) {
        m_observer->ActiveChanged();
    }
}

// Shows the warning itself, so callers need only give up. With one fewer than kMaxOpenScenarios
// open, another is still allowed.
bool ScenarioDocuments::LimitReached() const {
    if (Count() < kMaxOpenScenarios) {
        return false;
    }
    if (!Silent()) {
        ShowAutomationMessage(AutomationString(kStrTooManyScenarios), PromptIcon::Warning);
    }
    return true;
}

void ScenarioDocuments::TextsChanged(Scenario& scenario) {
    if (m_observer != nullptr) {
        m_observer->TextsChanged(scenario);
    }
}

Scenario* ScenarioDocuments::CreateScenario(bool opening) {
    // Ids and default names share this counter, and Remove does not lower it. With the counter at
    // 2, a new scenario gets id 3 and the name Scenario3; an opened file uses up a number too.
    ++m_counter;
    auto scenario = std::make_unique<Scenario>(m_counter);
    if (!opening) {
        scenario->fileName = FormatAutomationText("Scenario%d", m_counter);
    }
    scenario->rootName = scenario->fileName;
    scenario->sender.title = PlainTitle(*scenario, true);
    scenario->receiver.title = PlainTitle(*scenario, false);
    Scenario* created = scenario.get();
    m_scenarios.push_back(std::move(scenario));
    // Every new scenario becomes the active one: its windows are the last activated.
    m_activeId = created->id;
    // For a file being opened this call comes before its name and lines are set; OpenScenarioFile
    // sends TextsChanged once they are.
    if (m_observer != nullptr) {
        m_observer->ActiveChanged();
    }
    return created;
}

Scenario* ScenarioDocuments::NewScenario() {
    // Tested before the counter moves, so a refusal uses up no number.
    if (LimitReached()) {
        return nullptr;
    }
    return CreateScenario(false);
}

Scenario* ScenarioDocuments::OpenScenario() {
    if (LimitReached()) {
        return nullptr;
    }
    FileDialogRequest request;
    request.save = false;
    request.defaultSuffix = "scn";
    request.filter = kScenarioFilter;
    request.startFolder = m_toolFilesFolder;
    const std::optional<std::string> path = m_chooser.Choose(request);
    if (!path) {
        return nullptr;
    }
    return OpenScenarioFile(*path, OpenSource::kDialog);
}

Scenario* ScenarioDocuments::OpenScenarioFile(const std::string& path, OpenSource source) {
    // OpenScenario tests the limit before it shows its dialog, so here only the recent list needs
    // the test.
    if (source == OpenSource::kRecent && LimitReached()) {
        return nullptr;
    }
    // Failures on a path from the recent list are shown but not passed to MyReportEvent.
    const bool logged = source != OpenSource::kRecent;
    ScenarioContent content;
    ScenarioFileError error;
    const bool read = ReadScenarioFile(path, content, error);
    // Only a file that can't be opened is reported at once. Other read errors wait until after the
    // search below, so a file with bad content that is already open is reported as already open.
    if (!read && error.messageId == kStrCantOpenScenarioFile) {
        if (!Silent()) {
            ShowAutomationMessage(error.text);
        }
        if (logged) {
            MyReportEvent(error.text.c_str());
        }
        return nullptr;
    }
    for (const std::unique_ptr<Scenario>& open : m_scenarios) {
        if (open->fileName == path) {
            const std::string text =
                FormatAutomationText(AutomationString(kStrFileAlreadyOpened), path.c_str());
            if (!Silent()) {
                ShowAutomationMessage(text, PromptIcon::Warning);
            }
            if (logged) {
                MyReportEvent(text.c_str());
            }
            return nullptr;
        }
    }
    if (!read) {
        if (!Silent()) {
            ShowAutomationMessage(error.text);
        }
        if (logged) {
            MyReportEvent(error.text.c_str());
        }
        return nullptr;
    }
    // Nothing has been changed up to this point, so a failure above leaves the list, the counter
    // and the active scenario as they were.
    Scenario* scenario = CreateScenario(true);
    scenario->named = true;
    scenario->fileName = path;
    scenario->autoSave = content.autoSave;
    scenario->sender.lines.Load(std::move(content.sender));
    scenario->receiver.lines.Load(std::move(content.receiver));
    m_recent.Add(path);
    // The titles from CreateScenario were built without a file name, so they are built again now
    // that fileName and named are set.
    scenario->sender.title = PlainTitle(*scenario, true);
    scenario->receiver.title = PlainTitle(*scenario, false);
    scenario->rootName = ScenarioDisplayName(path);
    TextsChanged(*scenario);
    return scenario;
}

bool ScenarioDocuments::SaveScenarioAs(Scenario& scenario) {
    FileDialogRequest request;
    request.save = true;
    request.confirmOverwrite = true;
    request.defaultSuffix = "scn";
    request.filter = kScenarioFilter;
    // An opened or saved scenario proposes its full path, a new one its default name; the root
    // name serves only when fileName is empty.
    request.proposedName = !scenario.fileName.empty() ? scenario.fileName : scenario.rootName + ".scn";
    request.startFolder = m_toolFilesFolder;
    const std::optional<std::string> path = m_chooser.Choose(request);
    if (!path) {
        return false;
    }
    // This must be set before SaveScenario, which would otherwise call back here and ask for a
    // name again. A cancelled dialog returns earlier and changes nothing.
    scenario.named = true;
    scenario.fileName = *path;
    return SaveScenario(scenario);
}

bool ScenarioDocuments::SaveScenario(Scenario& scenario) {
    if (!scenario.named) {
        return SaveScenarioAs(scenario);
    }
    ScenarioFileError error;
    if (!WriteScenarioFile(scenario.fileName, scenario.autoSave, scenario.sender.lines.Commands(),
                           scenario.receiver.lines.Commands(), error)) {
        if (!Silent()) {
            ShowAutomationMessage(AutomationString(kStrCantCreateScenarioFile));
        }
        // The next Save asks for a name again, proposing this path.
        scenario.named = false;
        return false;
    }
    m_recent.Add(scenario.fileName);
    // The flags are cleared before the two SetPartWindowState calls because the titles are worked
    // out from them.
    scenario.sender.modified = false;
    scenario.receiver.modified = false;
    scenario.named = true;
    scenario.rootName = ScenarioDisplayName(scenario.fileName);
    SetPartWindowState(scenario, true, kPartKeepLastState);
    SetPartWindowState(scenario, false, kPartKeepLastState);
    return true;
}

// Returns true when the scenario may be closed. An unmodified one passes at once, and after No it
// passes with its edits dropped. In silent mode the question is left out and the save is tried as
// if the answer were Yes.
bool ScenarioDocuments::ConfirmClose(Scenario& scenario) {
    if (!scenario.Modified()) {
        return true;
    }
    if (!Silent()) {
        const std::string name = ScenarioDisplayName(scenario.fileName);
        const PromptAnswer answer = ShowAutomationMessage(
            FormatAutomationText(AutomationString(kStrSaveChangesQuestion), name.c_str()),
            PromptIcon::Information, PromptButtons::YesNoCancel);
        if (answer == PromptAnswer::Cancel) {
            return false;
        }
        if (answer == PromptAnswer::No) {
            return true;
        }
    }
    if (SaveScenario(scenario)) {
        return true;
    }
    if (!m_state.BoxesSilent()) {
        // The user asked for the save and saw why it failed (or cancelled its file dialog): the
        // scenario stays open with its edits, as after a Cancel.
        return false;
    }
    // Nobody can be asked again: the close goes on, and the loss is on record.
    const std::string text = std::string(AutomationString(kStrCantCreateScenarioFile)) + " \"" +
                             scenario.fileName + "\" was closed without its changes.";
    Trace(kTraceGeneral, "%s", text.c_str());
    MyReportEvent(text.c_str());
    return true;
}

void ScenarioDocuments::Remove(int id) {
    const auto it = std::find_if(m_scenarios.begin(), m_scenarios.end(),
                                 [id](const std::unique_ptr<Scenario>& s) { return s->id == id; });
    if (it == m_scenarios.end()) {
        return;
    }
    // The next active scenario must be picked before the erase, while the neighbours can still be
    // reached from the iterator. The following one is preferred: of 1, 2, 3, removing an active 2
    // activates 3, and removing an active 3 activates 2. An id of 0 means that none is left.
    if (m_activeId == id) {
        if (std::next(it) != m_scenarios.end()) {
            m_activeId = (*std::next(it))->id;
        } else if (it != m_scenarios.begin()) {
            m_activeId = (*std::prev(it))->id;
        } else {
            m_activeId = 0;
        }
    }
    m_scenarios.erase(it);
    // The observer is called even when a scenario other than the active one was removed.
    if (m_observer != nullptr) {
        m_observer->ActiveChanged();
    }
}

void ScenarioDocuments::SetPartWindowState(Scenario& scenario, bool sender, int state) {
    // The last state is remembered for each side, not for each scenario, and the reference lets
    // the new state be stored in place.
    int& last = m_lastStates.Of(sender);
    // After an edit has stored 5, a save passes kPartKeepLastState and so uses 5 again, this time
    // with the modified flag cleared.
    if (state == kPartKeepLastState) {
        state = last;
    }
    last = state;
    ScenarioPart& part = scenario.Part(sender);
    PartTitleInputs inputs;
    inputs.fileName = scenario.fileName;
    inputs.named = scenario.named;
    inputs.sender = sender;
    inputs.modified = part.modified;
    inputs.state = state;
    // The callback is optional; without one the part counts as not finished.
    inputs.finished = m_finished ? m_finished(scenario, sender) : false;
    inputs.runState = m_state.State();
    // No value means that the part keeps the title it has. The observer is told in either case.
    if (const std::optional<std::string> title = PartWindowTitle(inputs)) {
        part.title = *title;
    }
    TextsChanged(scenario);
}

void ScenarioDocuments::MarkModified(Scenario& scenario, bool sender) {
    // The flag has to be set first, since the title is worked out from it.
    scenario.Part(sender).modified = true;
    SetPartWindowState(scenario, sender, 5);
}

bool ScenarioDocuments::SaveResults(Scenario& scenario, bool senderFlag, bool oneFile, bool automatic,
                                    bool editMode) {
    const std::vector<ResultLine>& sender = scenario.sender.results;
    const std::vector<ResultLine>& receiver = scenario.receiver.results;
    const bool local = m_state.useLocalTime.load();
    // Only an automatic save outside edit mode skips the dialog and takes its targets from the
    // scenario's autoSave settings. The other combinations ask for a path.
    if (automatic && !editMode) {
        return SaveResultsAutomatically(scenario.autoSave, sender, receiver, local);
    }
    // The oneFile flag wins over senderFlag, which matters only when a single part is saved.
    const ResultsSelection selection = oneFile      ? ResultsSelection::kBoth
                                       : senderFlag ? ResultsSelection::kSender
                                                    : ResultsSelection::kReceiver;
    FileDialogRequest request;
    request.save = true;
    request.confirmOverwrite = true;
    request.defaultSuffix = "txt";
    request.filter = kResultsFilter;
    request.proposedName = ProposedResultsFileName(scenario.autoSave, scenario.fileName, selection);
    request.startFolder = m_toolFilesFolder;
    const std::optional<std::string> path = m_chooser.Choose(request);
    if (!path) {
        // A cancelled dialog does not count as a failure; on this path false means that the file
        // could not be written.
        return true;
    }
    if (!WriteResultsFile(*path, sender, receiver, selection, local)) {
        // Saved by hand, the user learns that nothing was written.
        if (!Silent()) {
            ShowAutomationMessage(AutomationString(kStrCantCreateResultsFile));
        }
        return false;
    }
    return true;
}

void ScenarioDocuments::ApplyResultsOptions(Scenario& scenario, const AutoSaveSettings& settings) {
    // The settings are written to the scenario file together with both parts' commands, so both
    // parts are marked modified and retitled, whichever side the options were opened from.
    scenario.autoSave = settings;
    scenario.sender.modified = true;
    scenario.receiver.modified = true;
    SetPartWindowState(scenario, true, 5);
    SetPartWindowState(scenario, false, 5);
}

} // namespace ondara

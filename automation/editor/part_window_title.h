#pragma once

// The texts a scenario shows: the titles of its two part windows with their run-state suffix,
// the texts of its tree items, and the name of its file as the tool writes it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ondara {

// Part window states beyond the run states of the frame services: 8 is never used, 9 rebuilds
// the texts with the part's last state.
inline constexpr int kPartKeepLastState = 9;

inline constexpr const char* kActiveScenarioMark = " (Active Scenario)";

struct PartTitleInputs {
    std::string_view fileName; // the scenario's path, or its default name
    bool named = false;        // the scenario has a file
    bool sender = true;
    bool modified = false;
    int state = 5;
    bool finished = false; // the part's executor has ended
    std::int32_t runState = 0;
};

// The title of a part window (also its document's title); nullopt when the state leaves the
// title as it is (a part reported finished whose executor has not ended).
std::optional<std::string> PartWindowTitle(const PartTitleInputs& inputs);

// "Sender Part" or "Receiver Part", with " *" while the part is modified.
std::string PartTreeText(bool sender, bool modified);

// The scenario's name in the tree, with the mark of the active scenario.
std::string ScenarioRootText(std::string_view name, bool active);

// The file's name without folder and extension, followed by ".scn" whatever its extension.
std::string ScenarioDisplayName(std::string_view path);

// A title without its run suffix: cut before " [Running]", else before " [Finished]".
std::string WithoutRunSuffix(std::string_view title);

// The two parts' last states (both 5 at start), kept for state 9.
struct LastPartStates {
    int sender = 5;
    int receiver = 5;
    int& Of(bool isSender) { return isSender ? sender : receiver; }
};

} // namespace ondara

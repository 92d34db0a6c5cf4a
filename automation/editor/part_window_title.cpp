/*
 * Composes the titles and tree texts of a scenario from its file name, part, modified mark and run
 * state. PartWindowTitle adds the pieces in a fixed order and takes most state texts from
 * StateSuffix, while WithoutRunSuffix cuts a finished title back by searching for two of those
 * suffixes.
 */
#include "automation/editor/part_window_title.h"

#include "automation/engine/command_text_parts.h"

namespace ondara {

namespace {

const char* StateSuffix(int state) {
    switch (state) {
    case 0:
        return " [Running]";
    case 1:
        return " [Waiting for end of Ondara V2 initialisation]";
    case 2:
        return " [Pause]";
    case 3:
        return " [Finished]";
    case 4:
        return " [Break]";
    case 6:
        return " [Running Step by Step Mode]";
    case 7:
        return " [Press key F11 to go to next step]";
    case 10:
        return " [The program on the RPC port does not answer as Ondara V2 does]";
    default:
        return "";
    }
}

} // namespace

// A named, modified sender part of demo in state 2 gives "demo.scn - Sender Part * [Pause]".
std::optional<std::string> PartWindowTitle(const PartTitleInputs& in) {
    std::string title = BaseNameWithoutExtension(in.fileName);
    if (in.named) {
        title += ".scn";
    }
    title += in.sender ? " - Sender Part" : " - Receiver Part";
    if (in.modified) {
        title += " *";
    }
    // A runState of 0 leaves a finished part without a suffix.
    const std::string finishedSuffix = in.runState != 0 ? " [Finished]" : "";
    switch (in.state) {
    case 0:
    case 2:
    case 5:
    case 6:
        // An ended executor outranks these states: state 0 with finished set and runState 1 reads
        // " [Finished]", not " [Running]".
        title += in.finished ? finishedSuffix : StateSuffix(in.state);
        break;
    case 3:
        if (!in.finished) {
            return std::nullopt;
        }
        title += finishedSuffix;
        break;
    default:
        title += StateSuffix(in.state);
        break;
    }
    return title;
}

std::string PartTreeText(bool sender, bool modified) {
    std::string text = sender ? "Sender Part" : "Receiver Part";
    if (modified) {
        text += " *";
    }
    return text;
}

std::string ScenarioRootText(std::string_view name, bool active) {
    std::string text(name);
    if (active) {
        text += kActiveScenarioMark;
    }
    return text;
}

std::string ScenarioDisplayName(std::string_view path) {
    return BaseNameWithoutExtension(path) + ".scn";
}

// The closing bracket is part of the search, so " [Running Step by Step Mode]" is not cut. When
// neither suffix is found, cut is npos and substr returns the whole title.
std::string WithoutRunSuffix(std::string_view title) {
    std::size_t cut = title.find(" [Running]");
    if (cut == std::string_view::npos) {
        cut = title.find(" [Finished]");
    }
    return std::string(title.substr(0, cut));
}

} // namespace ondara

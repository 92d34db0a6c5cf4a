// Scenario files of the three versions: the reader with its conversions of older records, the
// texts every line shows in the list and in the text export, the results file name, and the
// save of what was read, which must read back to the same content.

#include "automation/engine/command_line_text.h"
#include "automation/engine/export_text.h"
#include "automation/engine/results_file.h"
#include "automation/engine/scenario_file.h"
#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace ondara;

std::vector<const CommandRecord*> Pointers(const std::vector<CommandRecordPtr>& records) {
    std::vector<const CommandRecord*> out;
    for (const CommandRecordPtr& record : records) {
        out.push_back(record.get());
    }
    return out;
}

void ShowLines(const std::vector<CommandRecordPtr>& records, bool senderPart) {
    const std::vector<const CommandRecord*> lines = Pointers(records);
    for (const bool binaryUnits : {false, true}) {
        const LineTextSettings settings{binaryUnits, binaryUnits};
        WaitCountdown countdown;
        countdown.shown = binaryUnits;
        countdown.elapsedMs = 1000;
        countdown.remainingMs = 61000;
        for (const CommandRecord* record : lines) {
            CommandLineSegments(*record, settings, binaryUnits, countdown);
            GetExportLineText(record, settings);
            CommandKeyword(*record);
            IsSentToMainProgram(*record);
            LineLeftEdge(record->indent);
        }
        ExportPartText("/fuzz/Night run.scn", senderPart, lines, settings);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool traced = (fuzz::FormatAllTraceLines(), true);
    (void)traced;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ScenarioContent content;
    if (!ParseScenarioFile(bytes, content)) {
        return 0;
    }
    ShowLines(content.sender, true);
    ShowLines(content.receiver, false);
    for (const auto selection :
         {ResultsSelection::kSender, ResultsSelection::kReceiver, ResultsSelection::kBoth}) {
        ProposedResultsFileName(content.autoSave, "/fuzz/Night run.scn", selection);
    }

    // Saving what was read gives a current file that reads back to the same content.
    std::string saved;
    ONDARA_FUZZ_CHECK(
        BuildScenarioFile(content.autoSave, Pointers(content.sender), Pointers(content.receiver), saved));
    ScenarioContent reread;
    ONDARA_FUZZ_CHECK(ParseScenarioFile(saved, reread));
    std::string savedAgain;
    ONDARA_FUZZ_CHECK(
        BuildScenarioFile(reread.autoSave, Pointers(reread.sender), Pointers(reread.receiver), savedAgain));
    ONDARA_FUZZ_CHECK(saved == savedAgain);
    return 0;
}

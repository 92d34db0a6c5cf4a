#pragma once

// Results files: the lines of one or both results panes as text, rewritten whole at each save.

#include "automation/engine/results_list.h"
#include "automation/engine/scenario_file.h"

#include <string>
#include <string_view>
#include <vector>

namespace ondara {

enum class ResultsSelection { kSender, kReceiver, kBoth };

// The file's bytes. A section is written only when its part has lines.
std::string ResultsFileText(const std::vector<ResultLine>& sender, const std::vector<ResultLine>& receiver,
                            ResultsSelection selection, bool useLocalTime);

// "%2.2d/%2.2d/%4.4d %2.2d:%2.2d:%2.2d.%2.2d": the milliseconds with at least two digits.
std::string ResultFileDate(const ResultLine& line, bool useLocalTime);

// Writes through a temporary file renamed over `path`; false with errno in `error` when it cannot.
bool WriteResultsFile(const std::string& path, const std::vector<ResultLine>& sender,
                      const std::vector<ResultLine>& receiver, ResultsSelection selection, bool useLocalTime,
                      int* error = nullptr);

// The name the Save dialog proposes: the configured name, else the scenario's name without folder
// and extension followed by "_Results", "_SenderResults" or "_ReceiverResults".
std::string ProposedResultsFileName(const AutoSaveSettings& settings, std::string_view scenarioFileName,
                                    ResultsSelection selection);

// The automatic save of a run: into the one configured file, or the Sender file then the Receiver
// file. A file that cannot be written shows 61234 and stops the save; returns success.
bool SaveResultsAutomatically(const AutoSaveSettings& settings, const std::vector<ResultLine>& sender,
                              const std::vector<ResultLine>& receiver, bool useLocalTime);

// The checks of the results options at OK; 0 when the settings may be stored, else the id of the
// warning to show (61242, 61241 or 61240).
int ResultsOptionsProblem(bool on, std::int32_t period, bool oneFile, std::string_view resultsFile,
                          std::string_view senderFile, std::string_view receiverFile);

} // namespace ondara

#pragma once

// The text export of one scenario part: a header naming the scenario and the part, then one
// line per command line, indented with tabs. Nothing reads such a file back.

#include "automation/engine/command_text_parts.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ondara {

// Deeper lines are written with this many tabs.
inline constexpr std::int32_t kMaxExportIndent = 1000;

// The parameter text of a command line as the export writes it (its spacing differs from the list's).
std::string FormatCommandLineForExport(const CommandRecord& record, const LineTextSettings& settings);

// The export text of one line, without its tabs; a missing record gives the empty text.
std::string GetExportLineText(const CommandRecord* record, const LineTextSettings& settings);

// The whole export of a part. `lines` are the part's lines without the placeholder.
std::string ExportPartText(std::string_view scenarioFileName, bool senderPart,
                           const std::vector<const CommandRecord*>& lines, const LineTextSettings& settings);

// Writes the export through a temporary file; false (with errno in `error`) when it cannot.
bool ExportPartAsText(const std::string& path, std::string_view scenarioFileName, bool senderPart,
                      const std::vector<const CommandRecord*>& lines, const LineTextSettings& settings,
                      int* error = nullptr);

} // namespace ondara

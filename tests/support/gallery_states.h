#pragma once

// Realistic states of the main program the gallery pictures and the window table open windows in.

#include "common/text_field.h"
#include "main_program/core/context_image.h"

namespace ondara::test {

// The receiver's statistics exported to a long path: three connections, three statistics, 25 MB.
inline void ReceiverExportToFile(ExportParameters& e) {
    e.part = 1;
    CopyText(e.fileName, "/home/user/Public/Corvane/Ondara V2/Ondara V2 Files/receiver statistics.Log");
    e.maxSizeMB = 25;
    e.enabled = 1;
    e.connections[0] = e.connections[1] = e.connections[4] = 1;
    e.statistics[4] = e.statistics[6] = e.statistics[11] = 1;
}

} // namespace ondara::test

#pragma once

// Runs the law editor modally on one law table of a configuration image. Kept apart from
// the configuration records so that callers that only know the dialog openers can include it.

#include <atomic>
#include <cstdint>

class QWidget;

namespace ondara {

struct ContextImage;
class HelpPageService;

struct LawEditorOutcome {
    bool accepted = false; // OK or the window's close command
    int selection = -1;    // the law the caller should choose; -1 keeps its own
};

// mode: 0 starting times, 1 data volumes, 2 inter-packet delays.
// guiReady: ContextState::guiReady; `help` shows the guide.
LawEditorOutcome RunLawEditorDialog(ContextImage& image, std::uint32_t usedUnit,
                                    const std::atomic<bool>& guiReady, HelpPageService& help, QWidget* parent,
                                    int mode, int selection, bool fromUnitary);

} // namespace ondara

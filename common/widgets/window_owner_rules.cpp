/*
 * Works out window ownership from a plain list of facts, and returns positions in that list, not
 * windows. TiesOf runs OwnerOf first and, for a box or dialog, passes its choice through
 * WindowManagerOwnerOf, so the toolkit and the window manager may be told different owners.
 * Nothing is kept between calls, so a position holds only for the list it came from.
 */
#include "common/widgets/window_owner_rules.h"

namespace ondara {

namespace {

// Whether the window may own a box or dialog.
bool MayOwn(const OwnerFacts& window) {
    return window.shown && window.role != WindowRole::Companion && window.role != WindowRole::AboveMain;
}

// The first match in list order wins. A window that may not own is passed over even where `fits`
// holds for it.
std::optional<std::size_t> Find(const std::vector<OwnerFacts>& windows, bool (*fits)(const OwnerFacts&)) {
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (MayOwn(windows[i]) && fits(windows[i])) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> MainOf(const std::vector<OwnerFacts>& windows) {
    return Find(windows, [](const OwnerFacts& w) { return w.role == WindowRole::Main; });
}

} // namespace

OwnerChoice OwnerOf(const std::vector<OwnerFacts>& windows) {
    OwnerChoice choice;
    choice.owner = Find(windows, [](const OwnerFacts& w) { return w.parent && !w.blocked; });
    if (!choice.owner) {
        choice.owner = Find(windows, [](const OwnerFacts& w) { return w.topModal; });
    }
    const std::optional<std::size_t> main = MainOf(windows);
    if (!choice.owner) {
        choice.owner = main;
    }
    if (choice.owner && windows[*choice.owner].minimized) {
        // Example: the main window at 0 and the chosen dialog at 2, both minimized, give {0, 2}.
        // The inequality keeps a main window that is itself the owner from being listed twice.
        if (main && main != choice.owner && windows[*main].minimized) {
            choice.restore.push_back(*main);
        }
        choice.restore.push_back(*choice.owner);
    }
    return choice;
}

std::optional<std::size_t> WindowManagerOwnerOf(std::optional<std::size_t> owner,
                                                const std::vector<OwnerFacts>& windows) {
    if (!owner || windows[*owner].role != WindowRole::Main) {
        return owner;
    }
    // Not through Find, whose MayOwn turns down the very role looked for here.
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].role == WindowRole::AboveMain && windows[i].shown && !windows[i].minimized) {
            return i;
        }
    }
    return owner;
}

WindowTies TiesOf(const ShownWindow& shown, const std::vector<OwnerFacts>& windows) {
    WindowTies ties;
    OwnerChoice choice = OwnerOf(windows);
    ties.placedBy = choice.owner;
    if (shown.role == WindowRole::AboveMain) {
        // A box of the main window blocks it with the main window, and stays above it.
        ties.transientFor = MainOf(windows);
        ties.blocks = ties.transientFor;
    } else if (shown.role == WindowRole::Other && !shown.ownWindow) {
        ties.transientFor = WindowManagerOwnerOf(choice.owner, windows);
        ties.blocks = choice.owner;
        ties.restore = std::move(choice.restore);
    }
    return ties;
}

bool HandOverDue(const HandOverFacts& facts) {
    return facts.blocked && facts.modalShown && !facts.otherProgramActive;
}

} // namespace ondara

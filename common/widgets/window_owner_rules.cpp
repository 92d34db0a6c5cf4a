#include "common/widgets/window_owner_rules.h"

namespace ondara {

namespace {

std::optional<std::size_t> Find(const std::vector<OwnerFacts>& windows, bool (*fits)(const OwnerFacts&)) {
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].shown && windows[i].role != WindowRole::Companion && fits(windows[i])) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace

OwnerChoice OwnerOf(const std::vector<OwnerFacts>& windows) {
    OwnerChoice choice;
    choice.owner = Find(windows, [](const OwnerFacts& w) { return w.parent && !w.blocked; });
    if (!choice.owner) {
        choice.owner = Find(windows, [](const OwnerFacts& w) { return w.topModal; });
    }
    const std::optional<std::size_t> main =
        Find(windows, [](const OwnerFacts& w) { return w.role == WindowRole::Main; });
    if (!choice.owner) {
        choice.owner = main;
    }
    if (choice.owner && windows[*choice.owner].minimized) {
        if (main && main != choice.owner && windows[*main].minimized) {
            choice.restore.push_back(*main);
        }
        choice.restore.push_back(*choice.owner);
    }
    return choice;
}

} // namespace ondara

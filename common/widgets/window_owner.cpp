#include "common/widgets/window_owner.h"

#include "common/widgets/x11_properties.h"

namespace ondara {

void TellWindowOwner(QWindow& window, const QWindow* owner) {
    x11::WriteWindowWord(window, "WM_TRANSIENT_FOR",
                         owner != nullptr ? std::optional<const QWindow*>(owner) : std::nullopt);
}

void TellWindowOwnedByGroup(QWindow& window) {
    // The root window as the owner: the convention for "transient for the group" that window
    // managers follow (the group is the program's, which Qt sets on every window).
    x11::WriteWindowWord(window, "WM_TRANSIENT_FOR", x11::kRoot);
}

} // namespace ondara

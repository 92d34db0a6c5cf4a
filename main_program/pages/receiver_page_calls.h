#pragma once

// The "Receiver - Traffic + Statistics" page as the main window reaches it: the Edit menu's
// commands. Any thread may call; until the page installs itself every call does nothing and
// Exists() is false.

namespace ondara {

class ReceiverPageCalls {
public:
    virtual ~ReceiverPageCalls() = default;

    virtual bool Exists() const { return false; }
    // Edit-menu commands by menu id (32807, 158-163, 32801-32805); false for another id.
    virtual bool ExecuteEditCommand(int /*id*/) { return false; }
};

ReceiverPageCalls& CurrentReceiverPage();
// nullptr restores the empty calls. The page installs itself and removes itself when destroyed.
void SetReceiverPage(ReceiverPageCalls* page);

} // namespace ondara

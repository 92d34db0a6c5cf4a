#pragma once

// Dialog openers that record their calls instead of showing the parameter dialogs. Kept in a file
// of their own: the openers' law-table names and the configuration image's cannot meet in one.

#include <functional>

class QWidget;

namespace ondara::test {

struct OpenerCalls {
    int unitary = 0;
    int automatic = 0;
    int lastCnx = -1;
    bool lastSenderSide = false;
    QWidget* lastParent = nullptr;
    // The answer of the unitary dialog; it may change the record as OK would.
    std::function<bool(int cnx)> unitaryAnswer = [](int) { return true; };
};

// Installs openers that count into `calls`; nullptr restores the program's empty openers.
void InstallRecordingOpeners(OpenerCalls* calls);

} // namespace ondara::test

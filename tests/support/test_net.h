#pragma once

// Ports and waits for the tests that use sockets and threads.

#include <chrono>
#include <functional>
#include <string>

namespace ondara::test {

// A port that nothing is bound to right now, for TCP and UDP, on IPv4 and (where the machine has
// it) IPv6. Taken below the kernel's ephemeral range, so no outgoing connection of another process
// can be given it before the test binds it; 0 when none was found.
int FreePort();

// Polls condition every 2 ms until it holds or the timeout passes; true when it held. The bound is
// generous: tests run in parallel on a loaded machine, also under the sanitizers.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Moves the calling thread into a network namespace of its own with its loopback up, so the
// fixed ports of the programs it starts (children inherit it) are its alone. Empty on success,
// else why not (it needs root).
std::string EnterPrivateNetwork();

} // namespace ondara::test

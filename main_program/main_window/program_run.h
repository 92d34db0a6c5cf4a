#pragma once

// The main program's life in one call: start-up, the main window's loop, shut-down.

namespace ondara {

namespace platform {
class NetworkRights;
}

// `rights` opens raw ICMP sockets and binds to ports below 1024 for the program.
int RunMainProgram(int argc, char** argv, platform::NetworkRights& rights);

} // namespace ondara

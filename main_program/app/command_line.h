#pragma once

// The main program's command line: start switches, a context to load, and the switches that act
// on other running instances. Linux hands the arguments over already split, so only a whole
// argument is a switch.

#include <array>
#include <string>
#include <vector>

namespace ondara {

inline constexpr int kStartSwitchCount = 16;

struct CommandLineFlags {
    bool quietStart = false; // a switch was given: no start-up message boxes
    bool startAutomaticSwitch = false;
    std::array<bool, kStartSwitchCount> startSenderSwitches{};
    bool startReceiverSwitch = false;
    bool stopSwitch = false;
    bool unloadSwitch = false;
    bool fromAutomationSwitch = false;
    bool startRequest = false;      // work was asked for: the start context loads without boxes
    std::string commandLineContext; // a lone path without any switch (words without one, joined)
    std::string startContextPath;   // "-CONTEXT:"

    bool AnySenderSwitch() const;
};

// Longer context paths are refused (traced and ignored).
inline constexpr std::size_t kMaxContextPath = 4095;

// Typographic quotes and dashes, in UTF-8 and in their single-byte Windows-1252 form, made plain.
std::string NormaliseArgument(const std::string& argument);

// The arguments after the program name.
CommandLineFlags ParseCommandLine(const std::vector<std::string>& arguments);

} // namespace ondara

#pragma once

// The context of one program run: the configuration the user edits, the rows of both pages and the
// switches around them. The program creates one and hands it by reference to whoever works on it.
//
// Who writes what:
// - LiveContextImage, SavedContextImage, currentPath: the GUI thread only (`gui.Check()`); remote
//   commands reach them through the program thread. Engine threads copy what they need at start.
// - rows: its own lock (CnxRows); its flags are atomics.
// - the flags below: atomics, written by the GUI thread, read anywhere.
// - ipv6SizeAnswers: the GUI thread only (the pages' row edits).
// - usedUnit: written by the GUI thread (settings load, General Parameters), read by every thread.

#include "common/owning_thread.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_image.h"
#include "main_program/core/ipv6_packet_size.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ondara {

struct ContextState {
    ContextState() = default;
    ContextState(const ContextState&) = delete;
    ContextState& operator=(const ContextState&) = delete;

    // The one live configuration, read and written in place.
    ContextImage LiveContextImage{};
    // Byte copy taken after a load, a save and File New; any difference from it is an unsaved change.
    ContextImage SavedContextImage{};
    // The context file of the session; empty for an unnamed context.
    std::string currentPath;
    CnxRows rows;
    // The host names the download dialog remembers while the program runs (GUI thread only).
    std::vector<std::string> downloadHosts;

    // Auto-complete is active: address fields record their texts in the history only while set.
    std::atomic<bool> AutoCompleteActive{true};
    // Set while the Getting Started wizard resets the context: File New then asks no save question.
    std::atomic<bool> WizardResetting{false};
    // Set once the main window's first page exists; skin buttons ignore enabling before that.
    std::atomic<bool> guiReady{false};
    // Some interface of this machine has an IPv6 address.
    std::atomic<bool> ipv6Available{true};
    // The "All" answers of the IPv6 packet-size question while rows are copied.
    IPv6SizeAnswers ipv6SizeAnswers;
    // The installation's units (0 decimal, else binary; core/units.h), not saved with the context:
    // loaded from the settings at start-up, switched by General Parameters. Receive runs co-own it:
    // a thread that shut-down lets go may still read it after the state is gone.
    const std::shared_ptr<std::atomic<std::uint32_t>> sharedUnit =
        std::make_shared<std::atomic<std::uint32_t>>(0);
    std::atomic<std::uint32_t>& usedUnit = *sharedUnit;

    OwningThread gui;
};

// True when the live image differs from the saved copy in any byte, pad bytes included.
bool ContextModified(const ContextState& state);
void MarkContextSaved(ContextState& state);

} // namespace ondara

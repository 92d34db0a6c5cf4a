#pragma once

// The requests another program sends a running instance through its instance socket, acted on
// in the thread of the program's window.

#include "platform/instance_socket.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

class QObject;

namespace ondara {

struct InstanceRequest {
    enum class Kind { Stop, Close, Raise };
    Kind kind = Kind::Stop;
    // The time of the user's action in the other program that asked for it, where it sent one.
    std::optional<std::uint32_t> userTime;

    bool operator==(const InstanceRequest&) const = default;
};

// "STOP", "CLOSE" or "RAISE", each maybe with the user's time ("RAISE 52761234"); nothing for
// another line.
std::optional<InstanceRequest> InstanceRequestOf(std::string_view line);

// A handler for InstanceSocket::ClaimMarker: each known request is queued behind the work already
// posted to `context` and handed to `act` in its thread; other lines are dropped, and so is what
// is still queued when `context` goes away.
platform::InstanceSocket::RequestHandler QueuedInstanceRequests(QObject* context,
                                                                std::function<void(InstanceRequest)> act);

} // namespace ondara

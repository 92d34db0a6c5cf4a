#pragma once

// The requests another program sends a running instance through its instance socket, acted on
// in the thread of the program's window.

#include "platform/instance_socket.h"

#include <functional>
#include <optional>
#include <string_view>

class QObject;

namespace ondara {

enum class InstanceRequest { Stop, Close, Raise };

// "STOP", "CLOSE" or "RAISE"; nothing for another word.
std::optional<InstanceRequest> InstanceRequestOf(std::string_view word);

// A handler for InstanceSocket::ClaimMarker: each known request is queued behind the work already
// posted to `context` and handed to `act` in its thread; other words are dropped, and so is what
// is still queued when `context` goes away.
platform::InstanceSocket::RequestHandler QueuedInstanceRequests(QObject* context,
                                                                std::function<void(InstanceRequest)> act);

} // namespace ondara

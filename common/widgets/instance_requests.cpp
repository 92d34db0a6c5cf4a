/*
 * Turns a line from the instance socket into a typed request and posts it to the given action; a
 * line that does not parse is dropped.
 */
#include "common/widgets/instance_requests.h"

#include "common/gui_thread_call.h"

#include <utility>

namespace ondara {

std::optional<InstanceRequest> InstanceRequestOf(std::string_view line) {
    const std::optional<platform::InstanceRequestLine> parsed = platform::ParseInstanceRequest(line);
    if (!parsed) {
        return std::nullopt;
    }
    InstanceRequest request;
    request.userTime = parsed->userTime;
    if (parsed->word == "STOP") {
        request.kind = InstanceRequest::Kind::Stop;
    } else if (parsed->word == "CLOSE") {
        request.kind = InstanceRequest::Kind::Close;
    } else {
        // Every other word that parses ends up here, and the comparison is case-sensitive.
        request.kind = InstanceRequest::Kind::Raise;
    }
    return request;
}

platform::InstanceSocket::RequestHandler QueuedInstanceRequests(QObject* context,
                                                                std::function<void(InstanceRequest)> act) {
    // The context is held as a plain pointer and must outlive the handler's calls. Each post
    // copies the action, so the handler can run repeatedly.
    return [context, act = std::move(act)](const std::string& line, pid_t /*sender*/) {
        if (const std::optional<InstanceRequest> request = InstanceRequestOf(line)) {
            PostBehind(context, [act, request = *request] { act(request); });
        }
    };
}

} // namespace ondara

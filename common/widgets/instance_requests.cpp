#include "common/widgets/instance_requests.h"

#include "common/gui_thread_call.h"

#include <utility>

namespace ondara {

std::optional<InstanceRequest> InstanceRequestOf(std::string_view word) {
    if (word == "STOP")
        return InstanceRequest::Stop;
    if (word == "CLOSE")
        return InstanceRequest::Close;
    if (word == "RAISE")
        return InstanceRequest::Raise;
    return std::nullopt;
}

platform::InstanceSocket::RequestHandler QueuedInstanceRequests(QObject* context,
                                                                std::function<void(InstanceRequest)> act) {
    return [context, act = std::move(act)](const std::string& word, pid_t /*sender*/) {
        if (const std::optional<InstanceRequest> request = InstanceRequestOf(word)) {
            PostBehind(context, [act, request = *request] { act(request); });
        }
    };
}

} // namespace ondara

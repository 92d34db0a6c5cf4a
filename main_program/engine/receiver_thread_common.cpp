/*
 * Prepares a receiver row for traffic and reports how it fails or ends. The destination file and
 * the IP options both work on the row's ReceiveContext, the first leaving its descriptor there for
 * later writes. A file that can't be created makes the caller stop, while a refused socket option
 * is only reported and the set-up goes on. Option failures go through one function that marks the
 * run log before it tells the observer.
 */
#include "main_program/engine/receiver_thread_common.h"

#include "common/text_field.h"
#include "common/trace.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/net_errors.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/resources/strings.h"
#include "platform/user_file.h"

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>

namespace ondara {

bool OpenDestinationFile(ReceiveContext& ctx, const char* kind, const char* openedTrace) {
    const std::string path(TextOf(ctx.record.destinationFile));
    const bool fileMode =
        ctx.record.receiverMode == kReceiverAbsorberFile || ctx.record.receiverMode == kReceiverEchoerFile;
    // An empty path in a file mode counts as success: destFile stays closed and the row runs
    // without writing.
    if (!fileMode || path.empty())
        return true;
    ctx.destFile.Reset(platform::OpenUserFile(path, O_WRONLY | O_CREAT | O_TRUNC));
    if (!ctx.destFile.Valid()) {
        // errno is copied first because the formatting and tracing below may change it.
        const int error = errno;
        const std::string text =
            FormatText("Can't create destination file '%s' - connection aborted", path.c_str());
        Trace(kTraceGeneral, "%s %s (err %d)", kind, text.c_str(), error);
        ctx.Observer().ShowReceiverMessage(
            FormatText("Ondara V2 Vareveze - Connection #%2.2d", CnxNumber(ctx.cnx)), text);
        return false;
    }
    Trace(kTraceThreads, openedTrace, path.c_str());
    return true;
}

void ApplyReceiverIpOptions(ReceiveContext& ctx, bool ipv6, bool multicastHops) {
    EngineObserver& observer = ctx.Observer();
    if (ipv6) {
        Trace(kTraceGeneral, "Ondr:setsockopt IP_TOS (flow label) not available for IPv6");
    } else {
        int tos = 0;
        if (const int e = ctx.socket.GetOption(IPPROTO_IP, IP_TOS, tos); e != 0) {
            const std::string text = FormatText("Ondr:Getsockopt IPPROTO_IP failed (%d)", WinsockError(e));
            Trace(kTraceGeneral, "%s", text.c_str());
            ReportReceiverFailure(ctx.Traffic(), observer, ctx.cnx, text);
        }
    }
    const int ttl = ctx.record.generator.ttl;
    // A ttl of 0 means the row sets none, so the socket keeps the system's value.
    if (ttl == 0)
        return;
    // Both the caller's flag and the row's multicast destination are needed. With ttl 5 on IPv6,
    // both set give IPV6_MULTICAST_HOPS 5; either one missing gives IPV6_UNICAST_HOPS 5.
    const bool multicast = multicastHops && ctx.record.ipv6MulticastDestination != 0;
    const char* name;
    int level;
    int option;
    if (ipv6) {
        name = multicast ? "IPV6_MULTICAST_HOPS" : "IPV6_UNICAST_HOPS";
        level = IPPROTO_IPV6;
        option = multicast ? IPV6_MULTICAST_HOPS : IPV6_UNICAST_HOPS;
    } else {
        name = multicast ? "IP_MULTICAST_TTL" : "IP_TTL";
        level = IPPROTO_IP;
        option = multicast ? IP_MULTICAST_TTL : IP_TTL;
    }
    if (const int e = ctx.socket.SetOption(level, option, ttl); e != 0) {
        const std::string text =
            FormatText("Ondr:setsockopt %s for value %d failed (%d)", name, ttl, WinsockError(e));
        Trace(kTraceGeneral, "%s", text.c_str());
        ReportReceiverFailure(ctx.Traffic(), observer, ctx.cnx, text);
    } else {
        Trace(kTraceSocketOptions, multicast ? "Ondr:setsockopt %s value %d " : "Ondr:setsockopt %s value %d",
              name, ttl);
    }
}

void ReportReceiverFailure(TrafficState& traffic, EngineObserver& observer, int cnx,
                           const std::string& text) {
    // The clock is passed rather than a time, so that the log can read it under its own lock and
    // keep its marks in time order.
    MarkRunFailed(traffic, RowPart::Receiver, cnx, text, WallClockNow);
    observer.ReceiverErrorRow(cnx, text);
}

void ReportReceiverEnded(ReceiveContext& ctx) {
    EngineObserver& observer = ctx.Observer();
    observer.RefreshReceiverRow(ctx.cnx);
    // The caller's own row must already be inactive here, or this scan finds it and the page is
    // not told.
    for (const ReceiverCnxStatus& status : ctx.Traffic().ReceiverStatus) {
        if (status.active != 0)
            return;
    }
    // The page shows it only while its receiver export runs and for the rows it exports.
    observer.ShowReceiverExportStatus(1);
}

} // namespace ondara

#pragma once

// Steps the receiver threads share: the destination file, the IP options of a receiving socket,
// and the end of a connection as the page sees it.

#include "main_program/engine/receive_context.h"

#include <string>

namespace ondara {

// Opens the row's destination file in the file modes (created, truncated). False after a failure,
// which is traced (the kind: "Ondr:RcvUDP" or "Ondr:Thrd RcvTCP") and shown to the user.
bool OpenDestinationFile(ReceiveContext& ctx, const char* kind, const char* openedTrace);
// TOS query and the TTL or hop limit of the row's generator block; failures give ERROR rows.
void ApplyReceiverIpOptions(ReceiveContext& ctx, bool ipv6, bool multicastHops);
// A failure of receiver row cnx for its ERROR export row: kept in the row's run log at once, on the
// thread that met it, so the row goes with the run it belongs to however late the page writes it.
void ReportReceiverFailure(TrafficState& traffic, EngineObserver& observer, int cnx, const std::string& text);
// Tells the page that the export may show "Export is enabled" once no receiver row is active.
void ReportReceiverEnded(ReceiveContext& ctx);

} // namespace ondara

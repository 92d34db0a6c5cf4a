#pragma once

// Steps the receiver threads share: the destination file, the IP options of a receiving socket,
// and the end of a connection as the page sees it.

#include "main_program/engine/receive_context.h"

namespace ondara {

// Opens the row's destination file in the file modes (created, truncated). False after a failure,
// which is traced (the kind: "Ondr:RcvUDP" or "Ondr:Thrd RcvTCP") and shown to the user.
bool OpenDestinationFile(ReceiveContext& ctx, const char* kind, const char* openedTrace);
// TOS query and the TTL or hop limit of the row's generator block; failures give ERROR rows.
void ApplyReceiverIpOptions(ReceiveContext& ctx, bool ipv6, bool multicastHops);
// Tells the page that the export may show "Export is enabled" once no receiver row is active.
void ReportReceiverEnded(ReceiveContext& ctx);

} // namespace ondara

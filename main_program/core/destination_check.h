#pragma once

// The address checks of the connection rows: resolve what the row's address field holds, classify
// it (multicast, broadcast, IPv6) into the record, mark the row and write its summary texts.

#include "main_program/core/address.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_image.h"
#include "main_program/core/readiness.h"

#include <string>

namespace ondara {

struct DestinationKind {
    bool multicast = false;
    bool broadcast = false;
    bool ipv6 = false;
};

// IPv6: multicast is ff00::/8. IPv4: multicast is 224.0.0.0/4, broadcast any address ending in 255.
DestinationKind ClassifyDestination(const ResolvedAddress& address);

// Sender row n, when its address field changed or force is set. Returns true when the row has a
// usable destination. recordHistory: the checked text goes into the page's address history (the
// context's auto-complete switch). The pages hear of every check that ran. senders: an idle
// connection's interface button invites a pick.
bool CheckDestination(int n, bool force, ContextImage& image, CnxRows& rows, bool recordHistory,
                      CnxPageServices& pages, const SenderStatusAccess& senders,
                      const AddressResolver& resolver = SystemResolver());

// Receiver row n, when its address field changed or forced is set. Returns true when the row has
// a usable address.
bool CheckRowAddress(int n, bool forced, ContextImage& image, CnxRows& rows, bool recordHistory,
                     CnxPageServices& pages, const AddressResolver& resolver = SystemResolver());

// The tooltip of a row's interface button: the invitation to pick an interface, then the summary.
std::string InterfaceButtonTooltip(int n, const std::string& summary);

// Fills a row's fields from its record, as the pages do when they load their rows, and marks the
// row for a check.
void LoadRowFromRecord(bool receiver, int n, const ContextImage& image, CnxRows& rows);

} // namespace ondara

#pragma once

// Shared set-up of the connection-row tests: an image with the connection defaults these checks
// read, a fake for the engine's status records, the pages' fake, and a resolver that never asks DNS.

#include "common/text_field.h"
#include "main_program/core/address.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_image.h"
#include "main_program/core/readiness.h"
#include "tests/support/fake_cnx_page_services.h"

#include <netdb.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ondara::test {

inline std::unique_ptr<ContextImage> MakeImage() {
    auto image = std::make_unique<ContextImage>();
    std::memset(image.get(), 0, sizeof(ContextImage));
    image->unitaryMode = 1;
    image->fileTransferPort = 2500;
    for (int n = 0; n < kCnxCount; ++n) {
        for (bool receiver : {false, true}) {
            CnxParameters& c = receiver ? image->ReceiverCnx[n] : image->SenderCnx[n];
            CopyText(c.address, receiver ? "ANY_ADDRESS" : "NO_ADDRESS");
            CopyText(c.interfaceText, "Undefined");
            c.ipVersion = kIpVersionEither;
            c.port = 2009;
            c.protocol = kProtocolTcp;
            c.isReceiverRecord = receiver ? 1 : 0;
        }
    }
    return image;
}

// Numeric addresses and "localhost" resolve for real; every other name fails without a query.
inline const AddressResolver& NoDnsResolver() {
    static const AddressResolver resolver{
        [](const char* host, const char* service, const addrinfo* hints, addrinfo** result) {
            addrinfo local = *hints;
            if (std::strcmp(host, "localhost") != 0) {
                local.ai_flags |= AI_NUMERICHOST;
            }
            return ::getaddrinfo(host, service, &local, result);
        },
        [](addrinfo* result) { ::freeaddrinfo(result); }};
    return resolver;
}

class FakeStatus final : public SenderStatusAccess {
public:
    SenderRunState RunState(int n) const override { return states[static_cast<std::size_t>(n)]; }
    void ReportRefusal(int n, std::string_view text) override { refusals.emplace_back(n, std::string(text)); }

    std::array<SenderRunState, kCnxCount> states{};
    std::vector<std::pair<int, std::string>> refusals;
};

} // namespace ondara::test

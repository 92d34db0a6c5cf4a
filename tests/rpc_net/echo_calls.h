#pragma once

// Calls on the echo interface over a real connection: bounded bindings and the stubs of the
// add-one operation.

#include "platform/rpc/pdu.h"
#include "platform/rpc/rpc_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace ondara::test {

// A binding that gives up after ten seconds, so a broken server fails the test instead of hanging it.
inline platform::rpc::RpcBindingOptions Bounded() {
    platform::rpc::RpcBindingOptions options;
    options.timeout = std::chrono::seconds(10);
    return options;
}

inline std::vector<std::uint8_t> Int(std::int32_t value) {
    platform::rpc::NdrWriter w;
    w.I32(value);
    return w.Take();
}

inline std::int32_t IntOf(const std::vector<std::uint8_t>& stub) {
    platform::rpc::NdrReader r(stub);
    const std::int32_t value = r.I32();
    EXPECT_TRUE(r.Ok());
    return value;
}

} // namespace ondara::test

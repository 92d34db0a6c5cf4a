/*
 * Dispatch serves all three operations: it reads arguments from the stub, writes the reply and
 * returns 0 or a fault status. A blocked call and the test's thread share a counter and a flag
 * under one mutex, so a test can wait with WaitEntered until calls are inside and then let them go
 * with Release.
 */
#pragma once

// A small interface the runtime tests serve: add one, reverse a byte block, and a call that
// blocks until released or until the server stops.

#include "platform/rpc/pdu.h"
#include "platform/rpc/rpc_interface.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ondara::test {

class EchoInterface final : public platform::rpc::RpcInterface {
public:
    static platform::rpc::SyntaxId Id() {
        return {*platform::rpc::ParseUuid("3c0b5e6a-41f2-4c1e-9d7a-5b2e8f9c0a11"), 1, 2};
    }
    platform::rpc::SyntaxId Syntax() const override { return Id(); }
    std::uint16_t OperationCount() const override { return 3; }

    // Any opnum other than 0 and 1 blocks, so the caller has to turn away numbers from
    // OperationCount() on.
    std::uint32_t Dispatch(std::uint16_t opnum, platform::rpc::NdrReader& in, platform::rpc::NdrWriter& out,
                           const platform::rpc::RpcCallContext& context) override {
        if (opnum == 0) {
            const std::int32_t value = in.I32();
            if (!in.Ok()) {
                return platform::rpc::kFaultBadStubData;
            }
            out.I32(value + 1);
            return 0;
        }
        if (opnum == 1) {
            const std::uint32_t size = in.U32();
            // The count is checked against the bytes that are there before the vector is
            // allocated, so a count of 0x7fffffff with one byte behind it costs a fault and no
            // memory.
            if (!in.Ok() || size > in.Remaining()) {
                return platform::rpc::kFaultBadStubData;
            }
            std::vector<std::uint8_t> bytes(size);
            in.Bytes(bytes.data(), size);
            out.U32(size);
            out.Bytes(std::vector<std::uint8_t>(bytes.rbegin(), bytes.rend()).data(), size);
            return 0;
        }
        std::unique_lock lock(m_mutex);
        ++m_entered;
        m_changed.notify_all();
        // Nothing here signals m_changed when the server stops, hence the look at Stopping() every
        // 10 ms. The wait gives up the mutex, so other calls can enter and Release can run.
        while (!m_released && !context.Stopping()) {
            m_changed.wait_for(lock, std::chrono::milliseconds(10));
        }
        // The reply tells the two ways out apart: 1 after Release, 0 when the server stopped.
        out.I32(m_released ? 1 : 0);
        return 0;
    }

    // Counts calls that have entered since construction, including those that have returned. Gives
    // false after 10 seconds.
    bool WaitEntered(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_entered >= count; });
    }
    void Release() {
        std::lock_guard lock(m_mutex);
        // The flag stays set, so later blocking calls return at once.
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_entered = 0;
    bool m_released = false;
};

} // namespace ondara::test

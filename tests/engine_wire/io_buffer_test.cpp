#include "main_program/engine/io_buffer.h"
#include "main_program/engine/receive_context.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace ondara {
namespace {

std::size_t PageOffsetOf(const std::uint8_t* p) {
    return reinterpret_cast<std::uintptr_t>(p) % kIoPageSize;
}

// Each buffer starts where it was asked to in its page, and every byte of it is usable.
TEST(IoBufferTest, StartsAtTheAskedPageOffset) {
    struct Case {
        std::size_t size;
        std::size_t offset;
    };
    for (const Case c : {Case{1, 0}, Case{4096, 0}, Case{655360, 0}, Case{65536, kSendPageOffset},
                         Case{524288, kSendPageOffset}, Case{4096, 4095}}) {
        SCOPED_TRACE(testing::Message() << c.size << " at " << c.offset);
        const IoBuffer buffer = MakeIoBuffer(c.size, c.offset);
        ASSERT_NE(buffer.get(), nullptr);
        EXPECT_EQ(PageOffsetOf(buffer.get()), c.offset);
        std::memset(buffer.get(), 0x5a, c.size);
        EXPECT_EQ(buffer[c.size - 1], 0x5a);
    }
}

// The receive slots the kernel copies TCP and UDP data into all start on a page, and the echo's
// and generator's outgoing bytes where back-to-back packets are copied at full speed.
TEST(IoBufferTest, ReceiveContextBuffersArePlaced) {
    ReceiveContext ctx;
    ctx.Reserve();
    for (int i = 0; i < kRecvSlots; ++i)
        EXPECT_EQ(PageOffsetOf(ctx.RecvBuffer(i)), 0u) << i;
    EXPECT_EQ(PageOffsetOf(ctx.echoSendBuffer.get()), kSendPageOffset);
    EXPECT_EQ(PageOffsetOf(ctx.sendBuffer.get()), kSendPageOffset);
}

} // namespace
} // namespace ondara

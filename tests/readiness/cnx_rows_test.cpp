/*
 * Checks the row store shared between threads: a status text and its failed flag are written and
 * read as one unit, and row numbers outside the table are harmless.
 */
#include "main_program/core/cnx_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace ondara {
namespace {

TEST(CnxRows, StatusTextAndFailedAreNeverSeenTorn) {
    CnxRows rows;
    const std::string failure(200, 'F');
    const std::string fine(120, 'o');
    // The first write comes before the thread starts, so the reader cannot meet the initial empty
    // text and count it as torn.
    rows.SetSenderStatus(9, fine, false);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            rows.SetSenderStatus(9, i % 2 == 0 ? failure : fine, i % 2 == 0);
        }
        done = true;
    });
    int torn = 0;
    while (!done) {
        const SenderRow row = rows.Sender(9);
        if (!((row.failed && row.statusText == failure) || (!row.failed && row.statusText == fine))) {
            ++torn;
        }
    }
    writer.join();
    EXPECT_EQ(torn, 0);
}

TEST(CnxRows, RowsOutsideTheTableAreIgnored) {
    CnxRows rows;
    rows.SetSenderStatus(16, "x", true);
    rows.UpdateReceiver(-1, [](ReceiverRow& r) { r.addressText = "x"; });
    // Reading outside the table yields an empty default row, matching the writes above that were
    // dropped.
    EXPECT_TRUE(rows.Sender(16).statusText.empty());
    EXPECT_TRUE(rows.Receiver(-1).addressText.empty());
    InterfaceBinding b;
    b.ipv6IfIndex = 7;
    rows.SetBinding(true, 3, b);
    EXPECT_EQ(rows.Binding(true, 3), b);
    // Sender and receiver bindings with the same number are separate.
    EXPECT_EQ(rows.Binding(false, 3), InterfaceBinding{});
}

} // namespace
} // namespace ondara

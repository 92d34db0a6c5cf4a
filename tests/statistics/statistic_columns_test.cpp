/*
 * Checks which statistic each list position shows and what its titles are. Positions map to
 * statistic numbers through the column arrays of the context image, and a number outside the known
 * range reads as an empty column. The same number can name different statistics for senders and
 * receivers.
 */
#include "main_program/statistics/statistic_columns.h"

#include "tests/statistics/statistics_test_support.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

TEST(StatisticColumns, DefaultsMatchTheDefaultConfiguration) {
    auto image = test::DefaultImage();
    for (int k = 0; k < kSenderShownColumns; ++k) {
        EXPECT_EQ(image->SenderStatsColumns[k], kDefaultSenderColumns[static_cast<std::size_t>(k)]);
    }
    for (int k = 0; k < kReceiverShownColumns; ++k) {
        EXPECT_EQ(image->ReceiverStatsColumns[k], kDefaultReceiverColumns[static_cast<std::size_t>(k)]);
    }
    const auto titles = ShownColumnTitles(*image, true);
    EXPECT_EQ(titles[0], "Rx Throughput");
    EXPECT_EQ(titles[4], "\nJitter");
    EXPECT_EQ(titles[5], ""); // a receiver list has five columns
}

TEST(StatisticColumns, OutOfRangeColumnsAreEmpty) {
    // Valid statistics are 0 to 12, so 13 is the first one too high. The largest 32-bit value must
    // be refused as well, not used as an index. Position 5 holds a valid 5, but a receiver list
    // ends at position 4.
    std::int32_t columns[kStatisticCount] = {-1, 13, -2, 12, 0, 5, 2147483647, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ShownStatistic(columns, 0, false), -1);
    EXPECT_EQ(ShownStatistic(columns, 1, false), -1);
    EXPECT_EQ(ShownStatistic(columns, 2, false), -1);
    EXPECT_EQ(ShownStatistic(columns, 3, false), 12);
    EXPECT_EQ(ShownStatistic(columns, 6, false), -1);
    EXPECT_EQ(ShownStatistic(columns, 5, true), -1); // beyond the receiver's five
    EXPECT_STREQ(ColumnName(false, 13), "");
}

TEST(StatisticColumns, ExportTitlesCarryTheirUnits) {
    const char* sender[] = {
        "\tTx Throughput (kb/s)",  "\tTx Pkts Throughput (Pkts/s)", "\tTx Volume (kB)", "\tTx Packets (Pkts)",
        "\tRx Throughput (kb/s)",  "\tRx Pkts Throughput (Pkts/s)", "\tRx Volume (kB)", "\tRx Packets (Pkts)",
        "\tRemaining Volume (kB)", "\tVolume To Send (kB)",         "\tRTT (ms)",       "\tJitter (ms)",
        "\tSeq. Num. Errors"};
    for (int i = 0; i < kStatisticCount; ++i) {
        EXPECT_EQ(ExportTitleField(false, i, 0), sender[i]) << i;
    }
    // Receivers have no RTT. Data Not Echoed takes number 8, so Volume To Send moves from 9 to 10.
    // The last argument picks the units: 0 gives kB, 1 gives KiB.
    EXPECT_EQ(ExportTitleField(true, 8, 0), "\tData Not Echoed (kB)");
    EXPECT_EQ(ExportTitleField(true, 10, 0), "\tVolume To Send (kB)");
    EXPECT_EQ(ExportTitleField(true, 0, 1), "\tTx Throughput (Kib/s)");
    EXPECT_EQ(ExportTitleField(false, 9, 1), "\tVolume To Send (KiB)");
}

} // namespace
} // namespace ondara

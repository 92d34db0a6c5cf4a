#include "common/text_field.h"
#include "main_program/core/context_image.h"

#include <cstring>
#include <gtest/gtest.h>

namespace ondara {
namespace {

TEST(ContextImage, ModifiedDetectsAnyByteIncludingPadding) {
    MarkContextSaved();
    EXPECT_FALSE(ContextModified());
    LiveContextImage.pad5 = 1;
    EXPECT_TRUE(ContextModified());
    MarkContextSaved();
    EXPECT_FALSE(ContextModified());
    LiveContextImage.graphView = 2;
    EXPECT_TRUE(ContextModified());
}

TEST(TextField, CopyAlwaysLeavesZeroAndReadStaysInField) {
    char field[6];
    std::memset(field, 'x', sizeof field);
    CopyText(field, "abc");
    EXPECT_EQ(TextOf(field), "abc");
    EXPECT_EQ(field[4], 'x'); // bytes after the terminator are not significant and kept
    CopyText(field, "abcdefgh");
    EXPECT_EQ(TextOf(field), "abcde");
    EXPECT_EQ(field[5], '\0');
    std::memset(field, 'y', sizeof field); // no terminator at all
    EXPECT_EQ(TextOf(field), "yyyyyy");
}

} // namespace
} // namespace ondara

/*
 * Checks that the comparison of a context state with its saved copy notices a changed padding byte
 * as well as a changed real field, and that fixed-size text fields are cut on writing and bounded
 * on reading.
 */
#include "common/text_field.h"
#include "main_program/core/context_image.h"
#include "main_program/core/context_state.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace ondara {
namespace {

TEST(ContextImage, ModifiedDetectsAnyByteIncludingPadding) {
    auto state = std::make_unique<ContextState>();
    MarkContextSaved(*state);
    EXPECT_FALSE(ContextModified(*state));
    state->LiveContextImage.pad5 = 1;
    EXPECT_TRUE(ContextModified(*state));
    MarkContextSaved(*state);
    EXPECT_FALSE(ContextModified(*state));
    state->LiveContextImage.graphView = 2;
    EXPECT_TRUE(ContextModified(*state));
}

TEST(TextField, CopyAlwaysLeavesZeroAndReadStaysInField) {
    char field[6];
    std::memset(field, 'x', sizeof field);
    CopyText(field, "abc");
    EXPECT_EQ(TextOf(field), "abc");
    EXPECT_EQ(field[4], 'x'); // bytes after the terminator are not significant and kept
    CopyText(field, "abcdefgh");
    // Six bytes hold five characters, as the last one is kept for the terminator.
    EXPECT_EQ(TextOf(field), "abcde");
    EXPECT_EQ(field[5], '\0');
    std::memset(field, 'y', sizeof field); // no terminator at all
    EXPECT_EQ(TextOf(field), "yyyyyy");
}

} // namespace
} // namespace ondara

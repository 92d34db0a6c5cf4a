// The automatic-mode dialog without its window: the law choices with their descriptions, the
// packet size, and OK writing the three values at once.

#include "common/text_field.h"
#include "main_program/core/default_context.h"
#include "main_program/core/formatting.h"
#include "main_program/parameters/automatic_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace ondara {
namespace {

// Every test gets its own image filled with the default context, so a test can overwrite stored
// indexes or wipe a law without disturbing the next one. The image lives on the heap and outlives
// the AutomaticState objects, which the tests build on it as locals.
class AutomaticStateTest : public ::testing::Test {
protected:
    AutomaticStateTest() : m_image(std::make_unique<ContextImage>()) { FillDefaultContext(*m_image, 0); }
    std::unique_ptr<ContextImage> m_image;
};

TEST_F(AutomaticStateTest, NewContextShowsTheDefaults) {
    AutomaticState s(*m_image, 0);
    s.Open();
    ASSERT_EQ(s.StartChoices().size(), 4u);
    EXPECT_EQ(s.StartChoices()[0].name, "Default");
    EXPECT_EQ(s.StartChoices()[3].name, "Variable connection law");
    ASSERT_EQ(s.VolumeChoices().size(), 4u);
    EXPECT_EQ(s.StartSelection(), 0);
    EXPECT_EQ(s.VolumeSelection(), 0);
    EXPECT_EQ(s.StartDescription(), "Uniform Law\nRange: 20 ms to 50 ms");
    // The expected range comes from the same formatter, so this checks how the two lines are put
    // together, not the wording of volume ranges.
    EXPECT_EQ(s.VolumeDescription(),
              "Uniform Law\n" + FormatLawRange(m_image->VolumeLaws[0].parameters, kLawKindVolume, 0));
    // This reads the description held in the table, not the state's text. An upper limit of 100 s
    // shows as 1 mn 40 s.
    EXPECT_EQ(TextString(m_image->StartTimeLaws[3].description), "Uniform Law\nRange: 1 ms to 1 mn 40 s");
    EXPECT_EQ(s.PacketSizeText(), "1460");
    EXPECT_TRUE(s.OkEnabled());
}

TEST_F(AutomaticStateTest, PacketSizeRange) {
    AutomaticState s(*m_image, 0);
    s.Open();
    // Both ends of the range and the first value past each: 1 and 65535 pass, 0 and 65536 do not.
    // Empty text and trailing letters also block OK.
    for (const auto& [text, ok] : {std::pair{"65535", true},
                                   {"1", true},
                                   {"65536", false},
                                   {"0", false},
                                   {"", false},
                                   {"12a", false}}) {
        s.PacketSizeChanged(text);
        EXPECT_EQ(s.OkEnabled(), ok) << text;
    }
    s.PacketSizeChanged("65535");
    ASSERT_TRUE(s.Commit());
    EXPECT_EQ(m_image->automaticPacketSize, 65535);
}

// Choices stay in the state object until Commit. The image still holds 0 and 0 after laws 2 and 3
// are picked, so dropping the state without Commit leaves the context as it was.
TEST_F(AutomaticStateTest, ChoicesWaitForOk) {
    AutomaticState s(*m_image, 0);
    s.Open();
    s.ChooseStartLaw(2);
    s.ChooseVolumeLaw(3);
    EXPECT_EQ(s.StartDescription(), "Uniform Law\nRange: 10 s to 20 s");
    EXPECT_EQ(m_image->automaticStartLaw, 0);
    EXPECT_EQ(m_image->automaticVolumeLaw, 0);
    s.PacketSizeChanged("1000");
    ASSERT_TRUE(s.Commit());
    EXPECT_EQ(m_image->automaticStartLaw, 2);
    EXPECT_EQ(m_image->automaticVolumeLaw, 3);
    EXPECT_EQ(m_image->automaticPacketSize, 1000);
}

// A negative index and one that names no law both read as selection -1 with an empty description.
// Commit must refuse by itself and leave the stored 37 alone, even if the caller ignores
// OkEnabled.
TEST_F(AutomaticStateTest, StoredIndexesNamingNoLaw) {
    m_image->automaticStartLaw = -1;
    m_image->automaticVolumeLaw = 37;
    AutomaticState s(*m_image, 0);
    s.Open();
    EXPECT_EQ(s.StartSelection(), -1);
    EXPECT_EQ(s.VolumeSelection(), -1);
    EXPECT_EQ(s.StartDescription(), "");
    EXPECT_FALSE(s.OkEnabled());
    EXPECT_FALSE(s.Commit());
    EXPECT_EQ(m_image->automaticVolumeLaw, 37);
    // The default packet size is valid, so choosing a law in both lists is enough to make Commit
    // succeed.
    s.ChooseStartLaw(1);
    s.ChooseVolumeLaw(1);
    EXPECT_TRUE(s.Commit());
    EXPECT_EQ(m_image->automaticVolumeLaw, 1);
}

TEST_F(AutomaticStateTest, BackFromTheLawEditor) {
    AutomaticState s(*m_image, 0);
    s.Open();
    s.ChooseStartLaw(1);
    // No to the editor's save question: nothing changed, the choice stays.
    s.StartLawEditorClosed(false, 3);
    EXPECT_EQ(s.StartSelection(), 1);
    // Saved with a new law chosen in the editor.
    LawDefinition& added = m_image->StartTimeLaws[4];
    CopyText(added.name, "Fast");
    added.parameters.type = kLawExponential;
    added.parameters.p1 = 0.5;
    // The choices are listed again here: slot 4 has just been filled, so four items become five
    // and the index passed in becomes the selection.
    s.StartLawEditorClosed(true, 4);
    ASSERT_EQ(s.StartChoices().size(), 5u);
    EXPECT_EQ(s.StartSelection(), 4);
    // A description without a line break keeps only the range.
    EXPECT_EQ(s.StartDescription(), FormatLawRange(added.parameters, kLawKindStartTime, 0));
    // The editor deleted the chosen law: no selection, OK waits for a choice.
    s.ChooseVolumeLaw(3);
    // A zeroed entry stands for a deleted law. The start law is still valid, so the missing volume
    // law alone disables OK.
    std::memset(&m_image->VolumeLaws[3], 0, sizeof(LawDefinition));
    s.VolumeLawEditorClosed(true, -1);
    EXPECT_EQ(s.VolumeSelection(), -1);
    EXPECT_FALSE(s.OkEnabled());
}

} // namespace
} // namespace ondara

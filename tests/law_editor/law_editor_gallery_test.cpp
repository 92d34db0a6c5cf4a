/*
 * Puts the law editor into its typical states and saves a picture of each one for people to look
 * at. The checks before a picture make sure that it shows the state its name promises. The last
 * test needs no dialog: it checks the size and depth of the theory pictures and saves them too.
 */
#include "main_program/parameters/law_theory_pictures.h"
#include "tests/law_editor/law_editor_gui_support.h"
#include "tests/support/recording_prompt.h"

#include <gtest/gtest.h>

namespace ondara::test {
namespace {

TEST(LawEditorGallery, EveryTypeOnBothTabsAndACheckMessage) {
    RecordingPrompt prompt{RecordingPrompt::Otherwise::First};
    EditorFixture f(1, 1);
    LawEditorDialog& d = *f.dialog;
    // The index is the law type, so the rows must stay in the order of the type list.
    const char* const names[][2] = {
        {"law_editor_uniform", "law_editor_theory_uniform"},
        {"law_editor_exponential", "law_editor_theory_exponential"},
        {"law_editor_pareto", "law_editor_theory_pareto"},
        {"law_editor_gauss", "law_editor_theory_gauss"},
    };
    for (int type = 0; type < 4; ++type) {
        ChooseType(d.TypeList(), type);
        ASSERT_EQ(d.State().Laws()[1].parameters.type, type);
        Keep(d, names[type][0]);
        ClickTab(d, 1);
        ASSERT_EQ(d.Tabs()->currentIndex(), 1);
        Keep(d, names[type][1]);
        // Back to the parameters tab, because the next round takes its first picture there.
        ClickTab(d, 0);
    }
    ChooseType(d.TypeList(), kLawUniform);
    TypeInto(d.ParametersPage()->ParameterField(0), "50");
    // Beta 20 is below Alpha 50, which raises the check message and locks the editor.
    TypeInto(d.ParametersPage()->ParameterField(1), "20");
    ASSERT_TRUE(d.State().Locked());
    Keep(d, "law_editor_check_message");
}

TEST(LawEditorGallery, StartTimeAndDelayEditors) {
    RecordingPrompt prompt{RecordingPrompt::Otherwise::First};
    EditorFixture starts(0, 0, false);
    Keep(*starts.dialog, "law_editor_start_times");
    EditorFixture delays(2, 3);
    Keep(*delays.dialog, "law_editor_delays");
}

TEST(LawEditorGallery, TheoryPicturesHaveTheirSizes) {
    const char* const names[] = {"law_picture_uniform", "law_picture_exponential", "law_picture_pareto",
                                 "law_picture_gauss"};
    const QSize sizes[] = {{299, 363}, {327, 357}, {430, 362}, {298, 365}};
    for (int type = 0; type < 4; ++type) {
        const QImage image = LawTheoryPicture(type);
        EXPECT_EQ(image.size(), sizes[type]);
        EXPECT_EQ(image.depth(), 24);
        KeepImage(image, names[type]);
    }
    // Types run from 0 to 3, so 4 is the first one without a picture and must give a null image.
    EXPECT_TRUE(LawTheoryPicture(4).isNull());
}

} // namespace
} // namespace ondara::test

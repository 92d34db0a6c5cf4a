/*
 * Follows a table of laws through the editor as laws are added, copied, dragged, deleted, saved or
 * abandoned. LawEditorState works on a copy of the caller's table, so changes reach m_image when
 * Save() runs or Close() is answered with Yes. The used laws stand together at the front of a
 * table of fixed size, the first one keeps its place, and a row number is also the index of its
 * entry. Questions and errors go to the recording prompt, where the tests queue answers beforehand
 * and count the requests afterwards.
 */
#include "main_program/parameters/law_editor_state.h"
#include "main_program/parameters/law_table.h"
#include "tests/law_editor_rules/law_test_support.h"
#include "tests/support/recording_prompt.h"

#include <gtest/gtest.h>

namespace ondara::test {
namespace {

// A question with no queued answer gets the first one, which is Yes for a Yes/No box. A test that
// needs No has to queue it with Answer() before the call.
class LawTableTest : public ::testing::Test {
protected:
    std::unique_ptr<ContextImage> m_image = DefaultImage();
    RecordingPrompt m_prompt{RecordingPrompt::Otherwise::First};
};

TEST_F(LawTableTest, NewAndCopiedLawsGetUniqueNames) {
    LawEditorState state(1, m_image->VolumeLaws, 0, true, 0);
    state.Open();
    for (int i = 0; i < 3; ++i) {
        state.NewLaw();
    }
    state.SelectLaw(0);
    state.CopyLaw();
    // Adding or copying selects the new law, so row 0 has to be selected again before it can be
    // copied a second time.
    state.SelectLaw(0);
    state.CopyLaw();
    // A copy of a copy takes the copy's name as its base.
    state.CopyLaw();
    EXPECT_EQ(Names(state.Laws(), state.RowCount()),
              (std::vector<std::string>{"Default", "Small volume", "High volume", "Variable", "New Law",
                                        "New Law (1)", "New Law (2)", "Copy of Default",
                                        "Copy of Default (1)", "Copy of Copy of Default (1)"}));
    // Four default laws, three new ones and three copies make ten rows, and the last one added is
    // current.
    EXPECT_EQ(state.CurrentLaw(), 9);
    // A copy is the source entry with its own name.
    EXPECT_EQ(std::memcmp(&state.Laws()[9].parameters, &state.Laws()[0].parameters, sizeof(LawParameters)),
              0);
    EXPECT_TRUE(m_prompt.Requests().empty());
}

TEST_F(LawTableTest, LongNamesAreCutSoTheCounterFits) {
    // Names are held to 39 characters. "Copy of " takes 8, which leaves 31 of the source name; the
    // counter " (1)" takes 4 more and leaves 27.
    const std::string long39(39, 'x');
    EXPECT_EQ(CopyLawName({"Default"}, long39), "Copy of " + std::string(31, 'x'));
    const std::string first = CopyLawName({"Default"}, long39);
    const std::string second = CopyLawName({"Default", first}, long39);
    EXPECT_EQ(second, "Copy of " + std::string(27, 'x') + " (1)");
    EXPECT_EQ(second.size(), 39u);
    EXPECT_EQ(NewLawName({"New Law", "New Law (1)"}), "New Law (2)");
    // Names compare without regard to case, as in-place renaming does.
    EXPECT_EQ(NewLawName({"new law"}), "New Law (1)");
}

TEST_F(LawTableTest, NewLawIsAValidUniformLawOnEitherTab) {
    for (int tab : {0, 1}) {
        SCOPED_TRACE(tab);
        auto image = DefaultImage();
        LawEditorState state(2, image->InterPacketDelayLaws, 1, true, 0);
        state.Open();
        state.ChangeTab(tab);
        state.NewLaw();
        // The four default delay laws fill rows 0 to 3, so the new law lands at index 4.
        const LawDefinition& law = state.Laws()[4];
        EXPECT_EQ(state.CurrentLaw(), 4);
        EXPECT_EQ(law.parameters.type, kLawUniform);
        EXPECT_EQ(law.parameters.p1, 1.0);
        EXPECT_EQ(law.parameters.p2, 10.0);
        EXPECT_EQ(TextString(law.description), "Uniform Law\nRange: 1 ms to 10 ms");
        EXPECT_EQ(state.TypeSelection(), kLawUniform);
        EXPECT_FALSE(state.Locked());
        EXPECT_EQ(state.CurrentTab(), tab);
        EXPECT_EQ(state.RowTexts(4), (std::array<std::string, 3>{"New Law", "Uniform Law", "1 ms to 10 ms"}));
    }
}

TEST_F(LawTableTest, DraggedLawsLandAboveTheRowTheyAreDroppedOn) {
    struct Case {
        int source;
        int drop;
        std::vector<std::string> order; // empty: nothing moves
        int current;
    };
    // The drop row is counted before the move. Dragging L1 onto row 4 takes L1 out first, which
    // shifts L4 to row 3, and L1 then lands at 3, just above it. Dragging upwards needs no such
    // correction: L4 dropped on row 1 lands at 1.
    const Case cases[] = {
        {4, 1, {"L0", "L4", "L1", "L2", "L3"}, 1},
        {1, 4, {"L0", "L2", "L3", "L1", "L4"}, 3},
        {3, 2, {"L0", "L1", "L3", "L2", "L4"}, 2},
        {1, 2, {}, 1}, // just above the next row: where it already is
        {2, 2, {}, 2},
        {2, 0, {}, 2}, // nothing lands above the first law
        {0, 3, {}, 0}, // the first law stays first
        {2, 5, {}, 2}, // below the last row
        {2, -1, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.source << " onto " << c.drop);
        FillNamedLaws(m_image->VolumeLaws, 5, kLawKindVolume);
        LawEditorState state(1, m_image->VolumeLaws, c.source, true, 0);
        state.Open();
        const bool moved = state.MoveLaw(c.source, c.drop);
        EXPECT_EQ(moved, !c.order.empty());
        EXPECT_EQ(Names(state.Laws(), 5),
                  c.order.empty() ? (std::vector<std::string>{"L0", "L1", "L2", "L3", "L4"}) : c.order);
        EXPECT_EQ(state.CurrentLaw(), c.current);
        // A refused drop must not count as a change, or closing would ask about saving an
        // untouched table.
        EXPECT_EQ(state.Modified(), moved);
    }
}

TEST_F(LawTableTest, DeletingAsksAndMovesTheLaterLawsUp) {
    FillNamedLaws(m_image->InterPacketDelayLaws, 5, kLawKindDelay);
    LawEditorState state(2, m_image->InterPacketDelayLaws, 3, true, 0);
    state.Open();
    // One answer is queued, so the first deletion is declined and the second falls back to Yes.
    m_prompt.Answer({PromptAnswer::No});
    state.DeleteLaw();
    ASSERT_EQ(m_prompt.Requests().size(), 1u);
    EXPECT_EQ(m_prompt.Requests()[0].text, "Do you confirm that you want to delete the law \"L3\"? ");
    EXPECT_EQ(m_prompt.Requests()[0].title, "Ondara V2 Vareveze");
    EXPECT_EQ(m_prompt.Requests()[0].icon, PromptIcon::Question);
    EXPECT_EQ(m_prompt.Requests()[0].buttons, PromptButtons::YesNo);
    EXPECT_EQ(state.RowCount(), 5);

    state.DeleteLaw(); // Yes
    // Deleting row 3 moves L4 up from 4 to 3 and selects the row before the deleted one.
    EXPECT_EQ(state.RowCount(), 4);
    EXPECT_EQ(state.CurrentLaw(), 2);
    EXPECT_EQ(Names(state.Laws(), 4), (std::vector<std::string>{"L0", "L1", "L2", "L4"}));
    LawDefinition freed{};
    freed.parameters.type = 2; // the number of the law mode
    // The entry freed at the end is compared byte by byte: apart from the type it must be zero,
    // with no remains of the law that moved up.
    EXPECT_EQ(std::memcmp(&state.Laws()[4], &freed, sizeof freed), 0);

    // The last law leaves a zeroed entry.
    state.SelectLaw(3);
    state.DeleteLaw();
    EXPECT_EQ(state.CurrentLaw(), 2);
    const LawDefinition zero{};
    EXPECT_EQ(std::memcmp(&state.Laws()[3], &zero, sizeof zero), 0);

    // The first law is never deleted, and nothing is asked.
    state.SelectLaw(0);
    // The count is taken just before the call, as the earlier deletions have already left requests
    // behind.
    const std::size_t asked = m_prompt.Requests().size();
    state.DeleteLaw();
    EXPECT_EQ(m_prompt.Requests().size(), asked);
    EXPECT_EQ(state.RowCount(), 3);
}

TEST_F(LawTableTest, TheTwentyFirstLawIsRefused) {
    LawEditorState state(1, m_image->VolumeLaws, 0, true, 0);
    state.Open();
    // Filling the table up to its limit raises no prompt; the first request beyond it is the one
    // refused.
    while (state.RowCount() < kLawCount) {
        state.NewLaw();
    }
    EXPECT_TRUE(m_prompt.Requests().empty());
    // This snapshot shows that the two refused calls write nothing, not even into the last entry.
    LawDefinition before[kLawCount];
    std::memcpy(before, state.Laws(), sizeof before);
    state.NewLaw();
    state.CopyLaw();
    ASSERT_EQ(m_prompt.Requests().size(), 2u);
    for (const PromptRequest& r : m_prompt.Requests()) {
        EXPECT_EQ(r.text, "The law list is full. Please delete an existing law before adding a new one.");
        EXPECT_EQ(r.title, "Ondara V2 Vareveze");
        EXPECT_EQ(r.icon, PromptIcon::Error);
        EXPECT_EQ(r.buttons, PromptButtons::Ok);
    }
    EXPECT_EQ(std::memcmp(before, state.Laws(), sizeof before), 0);
    EXPECT_EQ(state.RowCount(), kLawCount);
}

TEST_F(LawTableTest, OkWithYesSavesTheTableAndTheSelectedLaw) {
    LawEditorState state(1, m_image->VolumeLaws, 2, true, 0);
    state.Open();
    EXPECT_FALSE(state.Modified());
    EXPECT_FALSE(state.Controls().save);
    // The editor opened on row 2. The selection handed back after saving must be the row current
    // at closing, which is 1.
    state.SelectLaw(1);
    state.EditParameter(1, "20000000");
    EXPECT_TRUE(state.Modified());
    EXPECT_TRUE(state.Controls().save);
    // No answer is queued, so Close() gets Yes and writes the whole table back.
    state.Close();
    ASSERT_EQ(m_prompt.Requests().size(), 1u);
    EXPECT_EQ(m_prompt.Requests()[0].text, "Would you like to save the changes? ");
    EXPECT_EQ(std::memcmp(m_image->VolumeLaws, state.Laws(), sizeof(LawTable)), 0);
    EXPECT_EQ(m_image->VolumeLaws[1].parameters.p2, 20000000.0);
    EXPECT_EQ(state.ResultSelection(), 1);
}

TEST_F(LawTableTest, OkWithNoLeavesTheTableByteIdentical) {
    // A second default image serves as the reference. Comparing whole images also shows that
    // nothing outside the edited table has changed.
    const auto saved = DefaultImage();
    LawEditorState state(0, m_image->StartTimeLaws, 1, false, 0);
    state.Open();
    state.NewLaw();
    state.MoveLaw(4, 1);
    m_prompt.Answer({PromptAnswer::No});
    state.Close();
    EXPECT_EQ(m_prompt.Requests().size(), 1u);
    EXPECT_EQ(std::memcmp(m_image.get(), saved.get(), sizeof(ContextImage)), 0);
    // After No the caller gets no selection, since row numbers of the discarded table need not
    // match its own.
    EXPECT_EQ(state.ResultSelection(), -1);
}

TEST_F(LawTableTest, UnchangedTablesCloseWithoutAQuestionAndKeepTheSelection) {
    struct Case {
        int opening;
        int current;
        int result;
    };
    // A selection that is not a used law opens on the first law and is not handed back.
    for (const Case& c : {Case{2, 2, 2}, Case{-1, 0, -1}, Case{7, 0, -1}, Case{25, 0, -1}}) {
        // Of the unusable selections, -1 is before the table, 7 is inside it but not in use, and
        // 25 is past its end.
        SCOPED_TRACE(c.opening);
        LawEditorState state(1, m_image->VolumeLaws, c.opening, true, 0);
        state.Open();
        EXPECT_EQ(state.CurrentLaw(), c.current);
        // Moving the selection is not a change, so no question is asked and the opening selection
        // is handed back instead of row 1.
        state.SelectLaw(3);
        state.SelectLaw(1);
        state.Close();
        EXPECT_TRUE(m_prompt.Requests().empty());
        EXPECT_EQ(state.ResultSelection(), c.result);
    }
}

TEST_F(LawTableTest, CancelAsksOnlyWithUnsavedChanges) {
    LawEditorState state(1, m_image->VolumeLaws, 0, true, 0);
    state.Open();
    // Cancel() returns whether the window may close.
    EXPECT_TRUE(state.Cancel());
    EXPECT_TRUE(m_prompt.Requests().empty());

    state.NewLaw();
    // No keeps the window open and Yes lets it close. In both cases the new law stays out of the
    // caller's table, which still counts 4.
    m_prompt.Answer({PromptAnswer::No, PromptAnswer::Yes});
    EXPECT_FALSE(state.Cancel());
    EXPECT_TRUE(state.Cancel());
    ASSERT_EQ(m_prompt.Requests().size(), 2u);
    EXPECT_EQ(m_prompt.Requests()[0].text,
              "Are you sure to want to close this window without saving all your changes?");
    EXPECT_EQ(CountLaws(m_image->VolumeLaws), 4);

    // What was saved stays saved.
    state.Save();
    EXPECT_EQ(CountLaws(m_image->VolumeLaws), 5);
    EXPECT_FALSE(state.Modified());
    // Save() has cleared the modified flag, so this Cancel() asks nothing and the count of
    // requests stays at 2.
    EXPECT_TRUE(state.Cancel());
    EXPECT_EQ(m_prompt.Requests().size(), 2u);
}

TEST_F(LawTableTest, HelpKeysFollowTheModeAndTheCaller) {
    // In mode 1 the key depends on the caller, while mode 0 gives the same key for both.
    const struct {
        int mode;
        bool fromUnitary;
        const char* key;
    } cases[] = {
        {0, false, "HELP-EDIT-LAWS-AUTOMATIC-STARTING"},
        {0, true, "HELP-EDIT-LAWS-AUTOMATIC-STARTING"},
        {1, true, "HELP-EDIT-LAWS-UNITARY-VOLUME"},
        {1, false, "HELP-EDIT-LAWS-AUTOMATIC-VOLUME"},
        {2, true, "HELP-MENU"},
    };
    for (const auto& c : cases) {
        LawEditorState state(c.mode, LawTableOf(*m_image, c.mode), 0, c.fromUnitary, 0);
        state.Open();
        EXPECT_EQ(state.HelpKey(), c.key);
    }
}

TEST_F(LawTableTest, RowsShowNameTypeAndRangeInTheUnitOfTheMode) {
    // Rows can be read before Open(). Sizes use decimal units with three digits, so 2,500,000
    // bytes show as 2.50 MB.
    LawEditorState volumes(1, m_image->VolumeLaws, 0, true, 0);
    EXPECT_EQ(volumes.RowCount(), 4);
    EXPECT_EQ(volumes.RowTexts(0),
              (std::array<std::string, 3>{"Default", "Uniform Law", "10.0 kB to 2.50 MB"}));
    LawEditorState starts(0, m_image->StartTimeLaws, 0, false, 0);
    EXPECT_EQ(starts.RowTexts(2),
              (std::array<std::string, 3>{"Far off connection law", "Uniform Law", "10 s to 20 s"}));
    // Row 4 is past the last used law and gives three empty texts.
    EXPECT_EQ(starts.RowTexts(4), (std::array<std::string, 3>{}));
    // Named entries after a free one are not rows: every row addresses its own entry.
    CopyText(m_image->VolumeLaws[6].name, "Stray");
    // Entries 4 and 5 are free, so counting stops at 4 and never reaches the name at 6.
    EXPECT_EQ(CountLaws(m_image->VolumeLaws), 4);
}

} // namespace
} // namespace ondara::test

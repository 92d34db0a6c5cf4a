/*
 * Checks which prompt answers a question put through CurrentPrompt(), and what the recording test
 * prompt replies and keeps. Questions go through Ask, which sends the same title, text and icon
 * with the buttons under test, so the answer shows which prompt was in force. A PromptScope puts a
 * prompt in force while it lasts; with none in place a built-in answer comes back, such as No for
 * a YesNo box, and the tests use that to tell when no prompt is installed.
 */
#include "common/prompt.h"
#include "tests/support/recording_prompt.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ondara {
namespace {

// Ignores the request, so it can give an answer the box has no button for. A different answer for
// each instance then tells which one was asked.
class FixedPrompt final : public Prompt {
public:
    explicit FixedPrompt(PromptAnswer answer) : m_answer(answer) {}
    PromptAnswer Show(const PromptRequest&) override { return m_answer; }

private:
    PromptAnswer m_answer;
};

PromptAnswer Ask(PromptButtons buttons) {
    return CurrentPrompt().Show({"title", "text", PromptIcon::Question, buttons});
}

TEST(Prompt, WithNothingInstalledNothingGoesAheadUnasked) {
    const struct {
        PromptButtons buttons;
        PromptAnswer answer;
    } cases[] = {
        {PromptButtons::Ok, PromptAnswer::Ok},
        {PromptButtons::OkCancel, PromptAnswer::Cancel},
        {PromptButtons::YesNo, PromptAnswer::No},
        {PromptButtons::YesNoCancel, PromptAnswer::Cancel},
        {PromptButtons::YesNoYesAllNoAll, PromptAnswer::No},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ask(c.buttons), c.answer) << static_cast<int>(c.buttons);
    }
}

TEST(Prompt, TheNewestScopeStillInPlaceAnswersWhateverOrderScopesEnd) {
    FixedPrompt outer(PromptAnswer::Yes);
    FixedPrompt middle(PromptAnswer::YesAll);
    FixedPrompt inner(PromptAnswer::NoAll);
    {
        const PromptScope outerScope(outer);
        auto middleScope = std::make_unique<PromptScope>(middle);
        {
            const PromptScope innerScope(inner);
            EXPECT_EQ(Ask(PromptButtons::YesNo), PromptAnswer::NoAll);
            middleScope.reset(); // ends out of order: the inner one still answers
            EXPECT_EQ(Ask(PromptButtons::YesNo), PromptAnswer::NoAll);
        }
        // The middle scope is already gone, so the end of the inner one falls back to the outer:
        // Yes, not YesAll.
        EXPECT_EQ(Ask(PromptButtons::YesNo), PromptAnswer::Yes);
    }
    EXPECT_EQ(Ask(PromptButtons::YesNo), PromptAnswer::No);
}

using test::RecordingPrompt;
using Otherwise = RecordingPrompt::Otherwise;

TEST(RecordingPrompt, AnswersItsQueueThenItsStatedAnswerAndRecordsEveryBox) {
    const struct {
        Otherwise otherwise;
        PromptButtons buttons;
        PromptAnswer answer;
    } cases[] = {
        {Otherwise::Fixed, PromptButtons::YesNo, PromptAnswer::Ok},
        {Otherwise::First, PromptButtons::OkCancel, PromptAnswer::Ok},
        {Otherwise::First, PromptButtons::YesNoCancel, PromptAnswer::Yes},
        {Otherwise::Refusing, PromptButtons::YesNo, PromptAnswer::No},
        {Otherwise::Refusing, PromptButtons::YesNoCancel, PromptAnswer::Cancel},
    };
    for (const auto& c : cases) {
        // Installed by its own construction, with one queued answer: the first question takes
        // NoAll, the second finds the queue empty and gets the answer that the case's Otherwise
        // leads to.
        RecordingPrompt prompt(c.otherwise, {PromptAnswer::NoAll});
        EXPECT_EQ(Ask(c.buttons), PromptAnswer::NoAll);
        EXPECT_EQ(Ask(c.buttons), c.answer);
        EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{"text", "text"}));
    }
}

TEST(RecordingPrompt, AnUnexpectedBoxFailsTheTestAndIsRefused) {
    RecordingPrompt prompt(Otherwise::Fail);
    PromptAnswer answer = PromptAnswer::Yes;
    // The macro catches the failure the box reports and passes only if there is exactly one and it
    // contains this text. As `answer` starts as Yes, the No below must come from the box.
    EXPECT_NONFATAL_FAILURE(answer = Ask(PromptButtons::YesNo), "unexpected box: text");
    EXPECT_EQ(answer, PromptAnswer::No);
}

TEST(RecordingPrompt, HandedToAProgramItAnswersOnlyWhileThatInstallsIt) {
    RecordingPrompt prompt(Otherwise::Fixed, {}, RecordingPrompt::Install::ByProgram);
    prompt.SetAnswer(PromptAnswer::Yes);
    // ByProgram leaves the installing to the scope below, so this question gets the built-in No
    // and is not recorded: Count() is 1 after two questions.
    EXPECT_EQ(Ask(PromptButtons::YesNo), PromptAnswer::No);
    {
        const PromptScope program(prompt);
        EXPECT_EQ(Ask(PromptButtons::YesNo), PromptAnswer::Yes);
    }
    EXPECT_EQ(prompt.Count(), 1u);
    // The recorded text is "text", so %s here stands for its last letter.
    EXPECT_TRUE(prompt.Showed("tex%s"));
    EXPECT_FALSE(prompt.Showed("other %s"));
}

} // namespace
} // namespace ondara

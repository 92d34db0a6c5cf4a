#include "common/prompt.h"

#include <gtest/gtest.h>

#include <memory>

namespace ondara {
namespace {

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
        EXPECT_EQ(Ask(PromptButtons::YesNo), PromptAnswer::Yes);
    }
    EXPECT_EQ(Ask(PromptButtons::YesNo), PromptAnswer::No);
}

} // namespace
} // namespace ondara

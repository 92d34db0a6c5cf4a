#pragma once

// Auto-complete histories that hold a few entries each and forget nothing.

#include "main_program/main_window/auto_complete_rules.h"

namespace ondara::test {

class SomeHistories final : public AutoCompleteHistories {
public:
    std::size_t EntryCount(AutoCompleteList) override { return 3; }
    void Clear(AutoCompleteList) override {}
};

} // namespace ondara::test

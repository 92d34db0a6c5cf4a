#pragma once

// A help viewer that only records the keys it is asked for.

#include "main_program/core/help_page.h"

#include <string>
#include <vector>

namespace ondara::test {

class RecordingHelp final : public HelpPageService {
public:
    bool ShowHelpPage(const std::string& key) override {
        keys.push_back(key);
        return true;
    }
    std::vector<std::string> keys;
};

} // namespace ondara::test

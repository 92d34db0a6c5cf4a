#pragma once

// The user guide shown at the page of a help key ("HELP-UNITARYPARAM"). The program owns the
// viewer and hands it to every window with a Help button. Called on the GUI thread.

#include <string>

namespace ondara {

class HelpPageService {
public:
    virtual ~HelpPageService() = default;
    // Opens the guide at the key's page and reports its own failures; false when nothing opened.
    virtual bool ShowHelpPage(const std::string& key) = 0;
};

} // namespace ondara

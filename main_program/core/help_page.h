#pragma once

// The user guide shown at the page of a help key ("HELP-UNITARYPARAM"). The program installs
// the viewer; until then a request is only traced. Called on the GUI thread.

#include <atomic>
#include <string>

namespace ondara {

class HelpPageService {
public:
    virtual ~HelpPageService() = default;
    // Opens the guide at the key's page and reports its own failures; false when nothing opened.
    virtual bool ShowHelpPage(const std::string& key) = 0;
};

// nullptr restores the tracing default. The service must outlive its use.
void SetHelpPageService(HelpPageService* service);
bool ShowHelpPage(const std::string& key);

} // namespace ondara

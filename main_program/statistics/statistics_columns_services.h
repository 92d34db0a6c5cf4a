#pragma once

// The statistics lists as the remote procedures reach them: after a SELECT COLUMNS command has
// written a part's column array, the lists of that part set their columns up again (titles of
// every page of the part, rows redrawn). The widgets' implementation runs on the GUI thread.

namespace ondara {

class StatisticsColumnsServices {
public:
    virtual ~StatisticsColumnsServices() = default;
    // SetupColumns on both statistics lists of the part (the page's and the scenario page's).
    virtual void SetupColumns(bool receiverPart) = 0;
};

} // namespace ondara

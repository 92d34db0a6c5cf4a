#pragma once

// The two scenario statistics pages as the rest of the program reaches them: the automation
// procedures (call threads), the receiver page and the main window. The pages' implementation
// queues every call to the GUI thread.

namespace ondara {

class ScenarioPagesServices {
public:
    virtual ~ScenarioPagesServices() = default;

    // Sender scenario page: all 16 rows from the sender parameters page's rows and the records,
    // then the column titles; one row's destination and port, and the statistics list.
    virtual void FillScenarioSenderPage() = 0;
    virtual void RefreshScenarioSenderRow(int n) = 0;

    // Receiver scenario page: all 16 rows from the records and the receiver page's rows; one row's
    // refresh (the statistics list, and every row field greyed while the receiver receives); all 16.
    virtual void FillScenarioReceiverPage() = 0;
    virtual void RefreshScenarioReceiverRow(int n) = 0;
    virtual void RefreshScenarioReceiverRows() = 0;
};

} // namespace ondara

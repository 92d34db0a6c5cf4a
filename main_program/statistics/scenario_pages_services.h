#pragma once

// The two scenario statistics pages as the rest of the program reaches them: the automation
// procedures (call threads), the receiver page and the main window. The pages install their
// implementation, which queues every call to the GUI thread; until then every call does nothing.

#include <atomic>

namespace ondara {

class ScenarioPagesServices {
public:
    virtual ~ScenarioPagesServices() = default;

    // Sender scenario page: all 16 rows from the sender parameters page's rows and the records,
    // then the column titles; one row's destination and port, and the statistics list.
    virtual void FillScenarioSenderPage() {}
    virtual void RefreshScenarioSenderRow(int /*n*/) {}

    // Receiver scenario page: all 16 rows from the records and the receiver page's rows; one row's
    // refresh (the statistics list, and every row field greyed while the receiver receives); all 16.
    virtual void FillScenarioReceiverPage() {}
    virtual void RefreshScenarioReceiverRow(int /*n*/) {}
    virtual void RefreshScenarioReceiverRows() {}
};

namespace detail {
inline ScenarioPagesServices g_defaultScenarioPagesServices;
inline std::atomic<ScenarioPagesServices*> g_scenarioPagesServices{nullptr};
} // namespace detail

inline ScenarioPagesServices& CurrentScenarioPagesServices() {
    ScenarioPagesServices* s = detail::g_scenarioPagesServices.load();
    return s != nullptr ? *s : detail::g_defaultScenarioPagesServices;
}

// nullptr restores the empty services. The services must outlive their use.
inline void SetScenarioPagesServices(ScenarioPagesServices* services) {
    detail::g_scenarioPagesServices.store(services);
}

} // namespace ondara

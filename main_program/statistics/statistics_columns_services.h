#pragma once

// The statistics lists as the remote procedures reach them: after a SELECT COLUMNS command has
// written a part's column array, the lists of that part set their columns up again (titles of
// every page of the part, rows redrawn). The widgets install their implementation, which runs on
// the GUI thread; until then the call does nothing.

#include <atomic>

namespace ondara {

class StatisticsColumnsServices {
public:
    virtual ~StatisticsColumnsServices() = default;
    // SetupColumns on both statistics lists of the part (the page's and the scenario page's).
    virtual void SetupColumns(bool /*receiverPart*/) {}
};

namespace detail {
inline StatisticsColumnsServices g_defaultStatisticsColumnsServices;
inline std::atomic<StatisticsColumnsServices*> g_statisticsColumnsServices{nullptr};
} // namespace detail

inline StatisticsColumnsServices& CurrentStatisticsColumnsServices() {
    StatisticsColumnsServices* s = detail::g_statisticsColumnsServices.load();
    return s != nullptr ? *s : detail::g_defaultStatisticsColumnsServices;
}

// nullptr restores the empty services. The services must outlive their use.
inline void SetStatisticsColumnsServices(StatisticsColumnsServices* services) {
    detail::g_statisticsColumnsServices.store(services);
}

} // namespace ondara

/*
 * Keeps the tallies in a hash map where a missing entry means 0, so every stored count is above 0.
 */
#include "common/widgets/invalid_field_table.h"

namespace ondara {

void InvalidFieldTable::MarkInvalid(const void* dialog) {
    ++m_counts[dialog];
}

bool InvalidFieldTable::MarkValid(const void* dialog) {
    const auto it = m_counts.find(dialog);
    if (it == m_counts.end()) {
        return false;
    }
    // From a count of 1 the decrement gives 0 and drops the entry; a further call then returns
    // false.
    if (--it->second <= 0) {
        m_counts.erase(it);
    }
    return true;
}

int InvalidFieldTable::Count(const void* dialog) const {
    const auto it = m_counts.find(dialog);
    return it == m_counts.end() ? 0 : it->second;
}

void InvalidFieldTable::Forget(const void* dialog) {
    m_counts.erase(dialog);
}

InvalidFieldTable& InvalidFields() {
    static InvalidFieldTable table;
    return table;
}

} // namespace ondara

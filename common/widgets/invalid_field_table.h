#pragma once

// How many fields of each dialog are out of range. A dialog's OK stays disabled while its count
// is above 0. Entries are keyed by the dialog object and dropped when the dialog goes away, so a
// new dialog never inherits a closed one's count and there is no limit on open dialogs.

#include <cstddef>
#include <unordered_map>

namespace ondara {

class InvalidFieldTable final {
public:
    void MarkInvalid(const void* dialog);
    // Counts one field less; the entry is freed at 0. Returns false when the dialog had no entry.
    bool MarkValid(const void* dialog);
    int Count(const void* dialog) const;
    // The dialog is gone: forget whatever it still counted.
    void Forget(const void* dialog);
    std::size_t DialogCount() const { return m_counts.size(); }
    void Clear() { m_counts.clear(); }

private:
    std::unordered_map<const void*, int> m_counts;
};

// The table of this process. Used from the GUI thread only, like the fields themselves.
InvalidFieldTable& InvalidFields();

} // namespace ondara

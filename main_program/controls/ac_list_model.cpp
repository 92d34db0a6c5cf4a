/*
 * Keeps the entries, highlight and scroll position of an auto-complete list, with no window
 * involved. Filtering copies matches out of the shared history, and selection and scrolling then
 * work on that copy and its count. MoveSelection ends in ScrollToEntry, which relies on the row
 * count last given to UpdateScrollRange, so the window must report its height first. Appended
 * entries reach the copy only at the next filtering.
 */
#include "main_program/controls/ac_list_model.h"

#include <algorithm>
#include <cctype>

namespace ondara {

namespace {

char Upper(char c) {
    // std::toupper is undefined for negative values other than EOF, and a plain char above 127 can
    // be negative, hence the cast.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Upper(text[i]) != Upper(prefix[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

// Entries that differ only in case compare equal. When one is a prefix of the other the shorter
// comes first, so "ab" sorts before "ABC".
bool LessNoCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) {
            return ca < cb;
        }
    }
    return a.size() < b.size();
}

int AcListModel::FilterHistory(int start, std::string_view text, bool showAll) {
    const int before = m_count;
    // With showAll the list filled by ShowWholeHistory is kept, and just the count, highlight and
    // order are brought up to date.
    if (!showAll) {
        if (m_history == nullptr || start > static_cast<int>(m_history->size()) || text.empty()) {
            return -1;
        }
        m_shown.clear();
        // The entry at start is itself skipped: -1 searches from entry 0, while 0 searches from
        // entry 1.
        for (int i = std::max(start + 1, 0); i < static_cast<int>(m_history->size()); ++i) {
            const std::string& entry = (*m_history)[static_cast<std::size_t>(i)];
            if (StartsWithNoCase(entry, text)) {
                m_shown.push_back(entry);
            }
        }
    }
    m_count = static_cast<int>(m_shown.size());
    if (m_count == 0) {
        return -1;
    }
    if (m_count != before) {
        m_selected = -1;
    }
    // A stable sort keeps entries that are equal but for case in their history order.
    std::stable_sort(m_shown.begin(), m_shown.end(), LessNoCase);
    return 1;
}

int AcListModel::ShowWholeHistory() {
    m_shown = m_history != nullptr ? *m_history : std::vector<std::string>{};
    m_count = static_cast<int>(m_shown.size());
    return m_count != 0 ? FilterHistory(0, "", true) : -1;
}

// Unlike the filter, this match is exact in case, and the result indexes the history, not the
// sorted shown list.
int AcListModel::IndexOfEntry(int start, std::string_view text) const {
    if (m_history == nullptr || start > static_cast<int>(m_history->size())) {
        return -1;
    }
    for (int i = std::max(start + 1, 0); i < static_cast<int>(m_history->size()); ++i) {
        if ((*m_history)[static_cast<std::size_t>(i)] == text) {
            return i;
        }
    }
    return -1;
}

void AcListModel::AppendEntry(std::string_view text) {
    if (m_history == nullptr || text.empty() || text == " ") {
        return;
    }
    m_history->emplace_back(text);
}

void AcListModel::ClearEntries() {
    if (m_history != nullptr) {
        m_history->clear();
    }
    m_shown.clear();
}

std::string AcListModel::MoveSelection(ListKey key) {
    int selection = m_selected;
    switch (key) {
    case ListKey::PageUp:
        selection = std::max(selection - m_visibleRows, 0);
        break;
    case ListKey::PageDown:
        selection = std::min(selection + m_visibleRows, m_count - 1);
        break;
    case ListKey::End:
        selection = m_count - 1;
        break;
    case ListKey::Home:
        selection = 0;
        break;
    case ListKey::Up:
        --selection;
        break;
    case ListKey::Down:
        ++selection;
        break;
    }
    // Stepping past an end wraps: with 5 entries, Down from 4 gives 5 and lands on 0, and Up from
    // 0 lands on 4. Page moves were clamped above, so they stop at the ends instead.
    if (selection < 0) {
        selection = m_count - 1;
    } else if (selection >= m_count) {
        selection = 0;
    }
    m_selected = selection;
    ScrollToEntry(selection);
    return SelectedText();
}

std::string AcListModel::SelectedText() const {
    if (m_count == 0 || m_shown.empty()) {
        return {};
    }
    if (m_selected < 0 || m_selected >= static_cast<int>(m_shown.size())) {
        return m_shown.front();
    }
    return m_shown[static_cast<std::size_t>(m_selected)];
}

bool AcListModel::SetSelection(int index) {
    if (index > m_count) {
        return false;
    }
    if (index == -1) {
        ScrollToEntry(m_selected);
        return false;
    }
    m_selected = index;
    ScrollToEntry(index);
    return true;
}

bool AcListModel::ScrollToEntry(int index) {
    if (m_top < index && index < m_top + m_visibleRows) {
        return false;
    }
    if (index > m_top) {
        // Scrolls just far enough to make the entry the last visible row: with top 0, 8 rows and
        // index 9, the top steps to 2.
        while (m_top < m_count - m_visibleRows && m_top + m_visibleRows <= index) {
            ++m_top;
        }
        return true;
    }
    if (index < m_top) {
        while (m_top > 0 && index < m_top) {
            --m_top;
        }
        return true;
    }
    return false;
}

std::optional<bool> AcListModel::UpdateScrollRange(int visibleRows) {
    if (m_count == 0) {
        return std::nullopt;
    }
    m_visibleRows = std::max(visibleRows, 0);
    // Pulls the top back when more rows fit: 10 entries, top 5 and 8 rows give top 2, so no blank
    // rows follow the last entry.
    if (m_top + m_visibleRows > m_count) {
        m_top = std::max(m_count - m_visibleRows, 0);
    }
    return m_visibleRows <= m_count - 1;
}

bool AcListModel::SetTop(int top) {
    // MaxTop is never negative, which keeps the bounds in the order std::clamp requires.
    const int clamped = std::clamp(top, 0, MaxTop());
    if (clamped == m_top) {
        return false;
    }
    m_top = clamped;
    return true;
}

void AcListModel::OnHidden() {
    m_selected = -1;
    m_top = 0;
}

} // namespace ondara

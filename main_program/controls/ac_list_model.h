#pragma once

// The drop-down list of an auto-complete field without its window: which history entries it
// shows, which one is highlighted and which one is at the top.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondara {

// A dialog's address history, owned by the dialog and shared by its fields.
using AcHistory = std::vector<std::string>;

enum class ListKey { Up, Down, PageUp, PageDown, Home, End };

inline constexpr int kAcMaxVisibleRows = 8;

class AcListModel final {
public:
    void Setup(AcHistory* history) { m_history = history; }
    AcHistory* History() const { return m_history; }

    // Shows the history entries after `start` that begin with text, ignoring case, sorted the
    // same way. Returns 1 when the list is to be shown, -1 when it is to be hidden.
    int FilterHistory(int start, std::string_view text, bool showAll);
    int ShowWholeHistory();

    int IndexOfEntry(int start, std::string_view text) const;
    void AppendEntry(std::string_view text);
    void ClearEntries();

    std::string MoveSelection(ListKey key);
    std::string SelectedText() const;
    bool SetSelection(int index);
    // Brings an entry into view; true when the top entry may have moved.
    bool ScrollToEntry(int index);
    // The client area holds visibleRows rows; returns whether the scroll bar shows, nothing
    // while the list is empty.
    std::optional<bool> UpdateScrollRange(int visibleRows);
    // A scroll bar move; true when the top entry changed.
    bool SetTop(int top);
    void SetHover(int entry) { m_selected = entry; }
    void OnHidden();

    const std::vector<std::string>& Shown() const { return m_shown; }
    int Count() const { return m_count; }
    int Top() const { return m_top; }
    int Selected() const { return m_selected; }
    int VisibleRows() const { return m_visibleRows; }
    // Rows the list is sized for when the user has not sized it.
    int PreferredRows() const { return m_count > kAcMaxVisibleRows ? kAcMaxVisibleRows : m_count; }
    int MaxTop() const { return m_count - m_visibleRows > 0 ? m_count - m_visibleRows : 0; }

private:
    AcHistory* m_history = nullptr;
    std::vector<std::string> m_shown;
    int m_top = 0;
    int m_visibleRows = 0;
    int m_selected = -1;
    int m_count = 0;
};

// Case-insensitive ordering of the shown entries.
bool LessNoCase(std::string_view a, std::string_view b);

} // namespace ondara

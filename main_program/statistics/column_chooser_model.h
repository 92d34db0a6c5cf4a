#pragma once

// The "Show Columns" dialog without its window: three sorted source lists (transmitting, receiving,
// other statistics), the chosen list in column order, the selection of each list, which buttons
// are enabled, the help text of the selection, and what OK writes into the part's column array.

#include "main_program/core/context_image.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ondara {

inline constexpr int kChooserSourceLists = 3;
inline constexpr char kNoColumnSelected[] = "No column has been selected.";

class ColumnChooserModel final {
public:
    ColumnChooserModel(bool senderPart, const std::int32_t (&columns)[kStatisticCount]);

    bool SenderPart() const { return m_senderPart; }
    // 7 for the sender part, 5 for the receiver part.
    int Limit() const;
    std::string WindowTitle() const;
    std::string NoteText() const; // string 229 or 230

    // Items are the one-line statistic titles; source list i holds statistics 0-3, 4-7 or 8-12,
    // in alphabetical order without case.
    const std::vector<std::string>& Source(int list) const;
    const std::vector<std::string>& Chosen() const { return m_chosen; }
    // -1: no selection.
    int SourceSelection(int list) const;
    int ChosenSelection() const { return m_chosenSelection; }

    // A selection change in a source list (index -1 clears it) or in the chosen list.
    void SelectSource(int list, int index);
    void SelectChosen(int index);

    void Add();
    void Remove();
    void MoveUp();
    void MoveDown();

    bool AddEnabled() const { return m_addEnabled; }
    bool RemoveEnabled() const { return m_removeEnabled; }
    bool MoveUpEnabled() const { return m_upEnabled; }
    bool MoveDownEnabled() const { return m_downEnabled; }
    // 1 to Limit() chosen items; the chosen list is red while it is not.
    bool OkEnabled() const;
    const std::string& HelpText() const { return m_help; }

    // OK: entries 0..Limit()-1 become the chosen statistics in order, the rest of them -1.
    void Store(std::int32_t (&columns)[kStatisticCount]) const;

    // The statistic whose one-line title is `text` (case-sensitive), -1 for none.
    int StatisticOf(const std::string& text) const;
    // The help text of a one-line title; "No column has been selected." for an empty text.
    std::string HelpOf(const std::string& text) const;

private:
    void InsertSorted(int list, const std::string& text);
    void ShowHelp(const std::string& text) { m_help = HelpOf(text); }
    void ChosenSelectionChanged();

    bool m_senderPart;
    std::array<std::vector<std::string>, kChooserSourceLists> m_sources;
    std::array<int, kChooserSourceLists> m_sourceSelection{-1, -1, -1};
    std::vector<std::string> m_chosen;
    int m_chosenSelection = -1;
    bool m_addEnabled = false;
    bool m_removeEnabled = false;
    bool m_upEnabled = false;
    bool m_downEnabled = false;
    std::string m_help;
};

} // namespace ondara

/*
 * Moves statistic titles between three sorted source lists and one ordered chosen list. The
 * constructor fills the sources and takes out the columns already shown; after that the Select
 * calls set the single live selection that Add, Remove, MoveUp and MoveDown act on. Items are kept
 * as titles, not numbers, so StatisticOf has to map a title back for its help, for the list it
 * returns to and for Store. The column array is untouched until Store writes it.
 */
#include "main_program/statistics/column_chooser_model.h"

#include "main_program/core/formatting.h"
#include "main_program/resources/strings.h"
#include "main_program/statistics/statistic_columns.h"

#include <algorithm>
#include <cctype>

namespace ondara {

namespace {

constexpr int kStringSenderLimit = 229;
constexpr int kStringReceiverLimit = 230;

// Help strings by statistic number.
constexpr std::array<int, kStatisticCount> kSenderHelp = {233, 234, 235, 236, 237, 238, 239,
                                                          246, 240, 241, 242, 247, 244};
// Differs from the sender table at statistics 8 to 11 only, so a new statistic needs its entry in
// both tables at the same index.
constexpr std::array<int, kStatisticCount> kReceiverHelp = {233, 234, 235, 236, 237, 238, 239,
                                                            246, 245, 240, 241, 243, 244};

// The list boxes sort their items alphabetically without regard to case.
bool SortsBefore(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The casts keep a negative char out of tolower, whose behaviour is undefined for such
        // values.
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

int SourceListOf(int statistic) {
    return statistic <= 3 ? 0 : statistic > 7 ? 2 : 1;
}

// ColumnName takes a receiver flag while the model keeps a sender flag, hence the negation here
// and in the ShownStatistic call.
std::string FlatTitle(bool senderPart, int statistic) {
    return FlattenColumnTitle(ColumnName(!senderPart, statistic));
}

} // namespace

ColumnChooserModel::ColumnChooserModel(bool senderPart, const std::int32_t (&columns)[kStatisticCount])
    : m_senderPart(senderPart) {
    // Every statistic goes into its source first, so that the next loop can find and take out the
    // shown ones.
    for (int s = 0; s < kStatisticCount; ++s) {
        InsertSorted(SourceListOf(s), FlatTitle(senderPart, s));
    }
    // The columns already shown move to the chosen list, packed together in their order.
    for (int k = 0; k < Limit(); ++k) {
        const std::int32_t s = ShownStatistic(columns, k, !senderPart);
        // An empty position is skipped and leaves no gap: shown statistics 5, none, 2 become
        // chosen items 0 and 1.
        if (s == -1) {
            continue;
        }
        const std::string title = FlatTitle(senderPart, s);
        std::vector<std::string>& source = m_sources[static_cast<std::size_t>(SourceListOf(s))];
        const auto it = std::find(source.begin(), source.end(), title);
        if (it == source.end()) {
            continue; // the same statistic twice (a file or a remote command): shown once
        }
        source.erase(it);
        m_chosen.push_back(title);
    }
}

int ColumnChooserModel::Limit() const {
    return m_senderPart ? kSenderShownColumns : kReceiverShownColumns;
}

std::string ColumnChooserModel::WindowTitle() const {
    return m_senderPart
               ? "Ondara V2 Vareveze - Sender Statistics (Application Data Statistics) - Show Columns"
               : "Ondara V2 Vareveze - Receiver Statistics (Application Data Statistics) - Show Columns";
}

std::string ColumnChooserModel::NoteText() const {
    return LoadString(m_senderPart ? kStringSenderLimit : kStringReceiverLimit);
}

const std::vector<std::string>& ColumnChooserModel::Source(int list) const {
    // An out-of-range list number gives the nearest list, whereas SourceSelection answers -1 for
    // it.
    return m_sources[static_cast<std::size_t>(std::clamp(list, 0, kChooserSourceLists - 1))];
}

int ColumnChooserModel::SourceSelection(int list) const {
    return list >= 0 && list < kChooserSourceLists ? m_sourceSelection[static_cast<std::size_t>(list)] : -1;
}

void ColumnChooserModel::InsertSorted(int list, const std::string& text) {
    std::vector<std::string>& source = m_sources[static_cast<std::size_t>(list)];
    // The insertion point keeps the list sorted without a new sort; a title that compares equal
    // goes after the ones already there.
    source.insert(std::upper_bound(source.begin(), source.end(), text, SortsBefore), text);
}

// Compares against the titles of this part only. They must differ from each other, since the
// lowest matching number wins.
int ColumnChooserModel::StatisticOf(const std::string& text) const {
    for (int s = 0; s < kStatisticCount; ++s) {
        if (FlatTitle(m_senderPart, s) == text) {
            return s;
        }
    }
    return -1;
}

std::string ColumnChooserModel::HelpOf(const std::string& text) const {
    if (text.empty()) {
        return kNoColumnSelected;
    }
    const int s = StatisticOf(text);
    if (s < 0) {
        return {};
    }
    const auto& table = m_senderPart ? kSenderHelp : kReceiverHelp;
    return LoadString(table[static_cast<std::size_t>(s)]);
}

bool ColumnChooserModel::OkEnabled() const {
    const auto n = static_cast<int>(m_chosen.size());
    return n >= 1 && n <= Limit();
}

void ColumnChooserModel::SelectSource(int list, int index) {
    if (list < 0 || list >= kChooserSourceLists) {
        return;
    }
    // A source selection and a chosen selection never stand together, so the buttons of the chosen
    // list go off here.
    if (m_chosenSelection != -1) {
        m_chosenSelection = -1;
        m_removeEnabled = m_upEnabled = m_downEnabled = false;
    }
    // Clears this list too, so an index of -1 or one past the end leaves nothing selected
    // anywhere.
    for (int other = 0; other < kChooserSourceLists; ++other) {
        m_sourceSelection[static_cast<std::size_t>(other)] = -1;
    }
    const auto& source = m_sources[static_cast<std::size_t>(list)];
    if (index < 0 || index >= static_cast<int>(source.size())) {
        m_addEnabled = false;
        ShowHelp({});
        return;
    }
    m_sourceSelection[static_cast<std::size_t>(list)] = index;
    m_addEnabled = true;
    ShowHelp(source[static_cast<std::size_t>(index)]);
}

void ColumnChooserModel::SelectChosen(int index) {
    m_chosenSelection = index >= 0 && index < static_cast<int>(m_chosen.size()) ? index : -1;
    ChosenSelectionChanged();
}

// Brings the buttons and the help in line with m_chosenSelection, and drops any source selection.
// With three chosen items, index 0 allows only down, 1 allows both and 2 only up; a single item
// allows neither.
void ColumnChooserModel::ChosenSelectionChanged() {
    m_sourceSelection = {-1, -1, -1};
    m_addEnabled = false;
    if (m_chosenSelection == -1) {
        m_upEnabled = m_downEnabled = m_removeEnabled = false;
        ShowHelp({});
        return;
    }
    const int n = static_cast<int>(m_chosen.size());
    m_removeEnabled = true;
    m_upEnabled = m_chosenSelection > 0;
    m_downEnabled = m_chosenSelection < n - 1;
    ShowHelp(m_chosen[static_cast<std::size_t>(m_chosenSelection)]);
}

// Appends the selected source item to the end of the chosen list. Limit() is not checked here: the
// list may grow past it, and OkEnabled then turns false.
void ColumnChooserModel::Add() {
    for (int list = 0; list < kChooserSourceLists; ++list) {
        const int selected = m_sourceSelection[static_cast<std::size_t>(list)];
        if (selected == -1) {
            continue;
        }
        std::vector<std::string>& source = m_sources[static_cast<std::size_t>(list)];
        // The title is copied before the erase, which shifts the later items of the source down.
        m_chosen.push_back(source[static_cast<std::size_t>(selected)]);
        source.erase(source.begin() + selected);
        m_sourceSelection[static_cast<std::size_t>(list)] = -1;
        break;
    }
    m_addEnabled = false;
    ShowHelp({});
    // While a source item was selected m_chosenSelection is already -1, so this ends with no
    // selection and all four buttons off.
    ChosenSelectionChanged();
}

void ColumnChooserModel::Remove() {
    if (m_chosenSelection == -1) {
        return;
    }
    // A copy, not a reference, because the erase below would invalidate it.
    const std::string text = m_chosen[static_cast<std::size_t>(m_chosenSelection)];
    const int s = StatisticOf(text);
    // The same ranges as SourceListOf: statistic 9 goes back to list 2, at its sorted place.
    InsertSorted(s <= 3 ? 0 : s > 7 ? 2 : 1, text);
    m_chosen.erase(m_chosen.begin() + m_chosenSelection);
    m_chosenSelection = -1;
    m_removeEnabled = false;
    ShowHelp({});
    ChosenSelectionChanged();
}

void ColumnChooserModel::MoveUp() {
    if (m_chosenSelection <= 0) {
        return;
    }
    std::swap(m_chosen[static_cast<std::size_t>(m_chosenSelection)],
              m_chosen[static_cast<std::size_t>(m_chosenSelection - 1)]);
    // The selection follows the moved item, so repeated calls carry it on to the top, where the up
    // button goes off.
    --m_chosenSelection;
    ChosenSelectionChanged();
}

void ColumnChooserModel::MoveDown() {
    if (m_chosenSelection == -1 || m_chosenSelection >= static_cast<int>(m_chosen.size()) - 1) {
        return;
    }
    std::swap(m_chosen[static_cast<std::size_t>(m_chosenSelection)],
              m_chosen[static_cast<std::size_t>(m_chosenSelection + 1)]);
    ++m_chosenSelection;
    ChosenSelectionChanged();
}

void ColumnChooserModel::Store(std::int32_t (&columns)[kStatisticCount]) const {
    // Only the first Limit() entries are cleared. With a limit of 7 and three chosen items,
    // entries 0 to 2 get statistics, 3 to 6 get -1 and the rest keep their old values.
    for (int k = 0; k < Limit(); ++k) {
        columns[k] = -1;
    }
    for (int k = 0; k < static_cast<int>(m_chosen.size()) && k < Limit(); ++k) {
        columns[k] = StatisticOf(m_chosen[static_cast<std::size_t>(k)]);
    }
}

} // namespace ondara

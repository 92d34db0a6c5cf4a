/*
 * Holds the rules of two statistics pages, one a set of check boxes, the other a pair of lists
 * between which column titles move. The column page is built with the titles of one part, then
 * loaded from a record, edited, validated and stored. A title leaves one list when it enters the
 * other, and at most one list has a selection, which the edit functions rely on. Records hold
 * columns as statistic indexes while the lists hold titles, so loading and storing translate
 * between them through ColumnTitle.
 */
#include "automation/engine/command_page_statistics_rules.h"

#include "automation/engine/command_text_parts.h"
#include "common/text_field.h"

#include <algorithm>
#include <cctype>

namespace ondara {

namespace {

constexpr std::size_t kParams = offsetof(CommandMessage, params);

// A sorted list box compares without case.
bool TitleLess(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // tolower needs a value in the unsigned char range; a plain char above 0x7F may be
        // negative.
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

std::vector<std::string> StatisticTitles(bool senderPart) {
    std::vector<std::string> titles;
    for (int i = 0; i < kStatisticTitleCount; ++i) {
        titles.push_back(ColumnTitle(i, senderPart));
    }
    return titles;
}

void LoadRegisterStatistics(const CommandRecord& record, RegisterStatisticsPage& page) {
    const RegisterStatisticsParams& arm = record.message.params.registerStatistics;
    for (int i = 0; i < kStatisticTitleCount; ++i) {
        page.statistics[i] = arm.statisticFlags[i] == 1;
    }
    page.connections = LoadConnectionBoxes(arm.cnxFlags);
    page.maxSize = std::to_string(arm.maxSizeMB);
    page.file = ReadArmText(record, kParams + offsetof(RegisterStatisticsParams, file), kExportFileMaxLength);
}

std::vector<int> ValidateRegisterStatistics(const RegisterStatisticsPage& page) {
    std::vector<int> messages;
    const bool anyStatistic =
        std::find(page.statistics.begin(), page.statistics.end(), true) != page.statistics.end();
    // An empty size counts as missing here and reads as 0 below, so it yields both messages.
    if (page.file.empty() || !AnyChecked(page.connections) || !anyStatistic || page.maxSize.empty()) {
        messages.push_back(kStrRegisterStatisticsMissing);
    }
    // A size below 1 can only come from a damaged line; it is refused like 0.
    if (ControlValue(page.maxSize) < 1) {
        messages.push_back(kStrMaxSizeAboveZero);
    }
    return messages;
}

void StoreRegisterStatistics(const RegisterStatisticsPage& page, CommandRecord& record) {
    RegisterStatisticsParams& arm = record.message.params.registerStatistics;
    // The path goes first: should the zero of a 255-byte path land past its field, the values
    // written after it still end up right.
    WriteArmText(record, kParams + offsetof(RegisterStatisticsParams, file), kExportFileMaxLength, page.file);
    arm.maxSizeMB = ControlValue(page.maxSize);
    StoreConnectionBoxes(page.connections, arm.cnxFlags);
    for (int i = 0; i < kStatisticTitleCount; ++i) {
        arm.statisticFlags[i] = page.statistics[i] ? 1 : 0;
    }
}

SelectColumnsPage::SelectColumnsPage(bool senderPart) : m_senderPart(senderPart) {
    m_available = StatisticTitles(senderPart);
    SortAvailable();
}

void SelectColumnsPage::SortAvailable() {
    std::stable_sort(m_available.begin(), m_available.end(), TitleLess);
}

int SelectColumnsPage::IndexOfTitle(const std::string& title) const {
    for (int i = 0; i < kStatisticTitleCount; ++i) {
        if (ColumnTitle(i, m_senderPart) == title) {
            return i;
        }
    }
    return -1;
}

void SelectColumnsPage::SelectAvailable(int index) {
    // An index outside the list becomes -1, so Add can use the selection without an upper range
    // check of its own.
    m_availableSelection = index >= 0 && index < static_cast<int>(m_available.size()) ? index : -1;
    m_shownSelection = -1;
}

void SelectColumnsPage::SelectShown(int index) {
    m_shownSelection = index >= 0 && index < static_cast<int>(m_shown.size()) ? index : -1;
    m_availableSelection = -1;
}

void SelectColumnsPage::Add() {
    if (m_availableSelection < 0) {
        return;
    }
    m_shown.push_back(m_available[m_availableSelection]);
    m_available.erase(m_available.begin() + m_availableSelection);
    // The index would now point at the next title, so the selection is dropped. Taking a title out
    // leaves the rest in order, so no sort is needed.
    m_availableSelection = -1;
}

void SelectColumnsPage::Remove() {
    if (m_shownSelection < 0) {
        return;
    }
    m_available.push_back(m_shown[m_shownSelection]);
    m_shown.erase(m_shown.begin() + m_shownSelection);
    // The title was appended at the end, so the list needs sorting again. No selection in it can
    // go stale, because selecting a shown title cleared it.
    SortAvailable();
    m_shownSelection = -1;
}

void SelectColumnsPage::MoveUp() {
    if (m_shownSelection <= 0) {
        return;
    }
    std::swap(m_shown[m_shownSelection], m_shown[m_shownSelection - 1]);
    // The selection follows its title: with A, B, C and C selected at 2, the list becomes A, C, B
    // and the selection 1.
    --m_shownSelection;
}

void SelectColumnsPage::MoveDown() {
    if (m_shownSelection < 0 || m_shownSelection + 1 >= static_cast<int>(m_shown.size())) {
        return;
    }
    std::swap(m_shown[m_shownSelection], m_shown[m_shownSelection + 1]);
    ++m_shownSelection;
}

SelectColumnsPage::Buttons SelectColumnsPage::ButtonStates() const {
    Buttons buttons;
    buttons.add = m_availableSelection >= 0;
    if (m_shownSelection >= 0) {
        buttons.remove = true;
        buttons.moveUp = m_shownSelection > 0;
        buttons.moveDown = m_shownSelection + 1 < static_cast<int>(m_shown.size());
    }
    return buttons;
}

void SelectColumnsPage::Load(const CommandRecord& record) {
    const SelectColumnsParams& arm = record.message.params.selectColumns;
    for (int place = 0; place < Limit(); ++place) {
        const std::int32_t index = arm.columns[place];
        if (index < 0 || index >= kStatisticTitleCount) {
            continue;
        }
        const std::string title = ColumnTitle(index, m_senderPart);
        const auto available = std::find(m_available.begin(), m_available.end(), title);
        // A title no longer available is a repeated column. In a zeroed record every place holds
        // 0, so statistic 0 is shown once and the later places find it gone.
        if (available == m_available.end()) {
            continue;
        }
        m_available.erase(available);
        m_shown.push_back(title);
    }
    m_availableSelection = -1;
    m_shownSelection = -1;
    m_senderPart = record.part != kReceiverPart;
}

std::vector<int> SelectColumnsPage::Validate() const {
    if (m_senderPart && m_shown.size() > 7) {
        return {kStrMaxSevenItems};
    }
    if (!m_senderPart && m_shown.size() > 5) {
        return {kStrMaxFiveItems};
    }
    if (m_shown.empty()) {
        return {kStrSelectOneColumn};
    }
    return {};
}

void SelectColumnsPage::Store(CommandRecord& record) const {
    SelectColumnsParams& arm = record.message.params.selectColumns;
    for (std::int32_t& column : arm.columns) {
        // -1 marks an unused place, which Load skips; a leftover 0 would load as the first
        // statistic.
        column = -1;
    }
    const std::size_t places = std::min(m_shown.size(), std::size(arm.columns));
    for (std::size_t i = 0; i < places; ++i) {
        arm.columns[i] = IndexOfTitle(m_shown[i]);
    }
}

} // namespace ondara

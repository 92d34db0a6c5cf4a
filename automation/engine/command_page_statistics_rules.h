#pragma once

// The statistics command pages without any window: REGISTER STATISTICS (one layout for both
// parts) and SELECT STATISTICS COLUMNS.

#include "automation/engine/automation_strings.h"
#include "automation/engine/command_page_rules.h"

#include <array>
#include <string>
#include <vector>

namespace ondara {

inline constexpr NumericField kMaxSizeField{3, 1, 999};
inline constexpr int kExportFileMaxLength = 255;

// The 13 statistic boxes in index order, as the three groups hold them.
using StatisticBoxes = std::array<bool, kStatisticTitleCount>;
inline constexpr int kTransmittingStatistics = 4; // indexes 0-3
inline constexpr int kReceivingStatistics = 4;    // indexes 4-7; the rest are "Other Statistics"

struct RegisterStatisticsPage {
    std::string file;
    std::string maxSize;
    ConnectionBoxes connections{};
    StatisticBoxes statistics{};

    bool operator==(const RegisterStatisticsPage&) const = default;
};

// The captions of the 13 boxes: the part's statistic titles on one line.
std::vector<std::string> StatisticTitles(bool senderPart);

void LoadRegisterStatistics(const CommandRecord& record, RegisterStatisticsPage& page);
std::vector<int> ValidateRegisterStatistics(const RegisterStatisticsPage& page);
void StoreRegisterStatistics(const RegisterStatisticsPage& page, CommandRecord& record);

// SELECT STATISTICS COLUMNS: the available titles (kept in alphabetical order) and the titles to
// show, in display order, with the selection of each list and the buttons that follow from them.
class SelectColumnsPage final {
public:
    // The Sender part shows up to 7 columns, the Receiver part up to 5.
    explicit SelectColumnsPage(bool senderPart);

    bool SenderPart() const { return m_senderPart; }
    int Limit() const { return m_senderPart ? 7 : 5; }
    const std::vector<std::string>& Available() const { return m_available; }
    const std::vector<std::string>& Shown() const { return m_shown; }
    int AvailableSelection() const { return m_availableSelection; }
    int ShownSelection() const { return m_shownSelection; }

    // A selection in one list clears the other list's selection; -1 selects nothing.
    void SelectAvailable(int index);
    void SelectShown(int index);
    void Add();
    void Remove();
    void MoveUp();
    void MoveDown();

    struct Buttons {
        bool add = false;
        bool remove = false;
        bool moveUp = false;
        bool moveDown = false;

        bool operator==(const Buttons&) const = default;
    };
    Buttons ButtonStates() const;
    // More titles shown than the part allows: the dialog's OK is greyed and the list drawn red.
    bool OverLimit() const { return static_cast<int>(m_shown.size()) > Limit(); }

    // The stored columns in their order; an index outside 0-12, or one already shown, is skipped.
    void Load(const CommandRecord& record);
    std::vector<int> Validate() const;
    void Store(CommandRecord& record) const;

private:
    void SortAvailable();
    int IndexOfTitle(const std::string& title) const;

    bool m_senderPart;
    std::vector<std::string> m_available;
    std::vector<std::string> m_shown;
    int m_availableSelection = -1;
    int m_shownSelection = -1;
};

} // namespace ondara

/*
 * Passes a column change on to the statistics lists of one part and to the title labels above
 * them. SetupColumns posts SetupColumnsOfPart to the GUI thread. Lists and labels are held as
 * QPointer, so a deleted widget reads as null and is skipped or pruned.
 */
#include "main_program/statistics/widgets/statistics_lists_registry.h"

#include "common/gui_thread_call.h"
#include "main_program/statistics/statistic_columns.h"
#include "main_program/statistics/widgets/statistics_lists.h"

#include <QLabel>

#include <algorithm>

namespace ondara {

void StatisticsListsRegistry::RegisterColumnTitles(bool receiverPart, const std::vector<QLabel*>& labels) {
    // Only groups without a living label go. all_of is also true for an empty group, so one
    // registered without labels is dropped at the next call.
    std::erase_if(m_titleGroups, [](const TitleGroup& g) {
        return std::all_of(g.labels.begin(), g.labels.end(), [](const auto& l) { return l.isNull(); });
    });
    TitleGroup group;
    group.receiverPart = receiverPart;
    for (QLabel* label : labels) {
        group.labels.emplace_back(label);
    }
    m_titleGroups.push_back(std::move(group));
}

void StatisticsListsRegistry::WriteColumnTitles(bool receiverPart, const ContextImage& image) {
    const auto titles = ShownColumnTitles(image, receiverPart);
    const int shown = receiverPart ? kReceiverShownColumns : kSenderShownColumns;
    for (const TitleGroup& group : m_titleGroups) {
        if (group.receiverPart != receiverPart) {
            continue;
        }
        // Bounded by both counts: a page with two labels takes just the first two titles.
        for (int k = 0; k < shown && k < static_cast<int>(group.labels.size()); ++k) {
            if (QLabel* label = group.labels[static_cast<std::size_t>(k)]) {
                label->setText(QString::fromStdString(titles[static_cast<std::size_t>(k)]));
            }
        }
    }
}

void StatisticsListsRegistry::AddList(CMyListCtrl* list) {
    m_lists.emplace_back(list);
}

void StatisticsListsRegistry::SetupColumnsOfPart(bool receiverPart) {
    // Must come before the loop, which dereferences the lists without a null check.
    std::erase_if(m_lists, [](const QPointer<CMyListCtrl>& list) { return list.isNull(); });
    for (const QPointer<CMyListCtrl>& list : m_lists) {
        if (list->SenderList() == !receiverPart) {
            list->SetupColumns();
        }
    }
}

void StatisticsListsRegistry::SetupColumns(bool receiverPart) {
    // Post and forget, to the registry on the GUI thread: dropped if the registry goes first.
    PostAndForget(this, [this, receiverPart] { SetupColumnsOfPart(receiverPart); });
}

} // namespace ondara

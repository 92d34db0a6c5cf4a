#pragma once

// The statistics lists of the program and the column titles over them. A column change (the
// column chooser, or a remote SELECT COLUMNS) reaches every list of the part and the titles of
// every page that shows the part. The program owns one and hands it to the pages that show a
// part's statistics, which hand it to their lists. GUI thread only, except SetupColumns.

#include "main_program/statistics/statistics_columns_services.h"

#include <QObject>
#include <QPointer>

#include <vector>

class QLabel;

namespace ondara {

class CMyListCtrl;
struct ContextImage;

class StatisticsListsRegistry final : public QObject, public StatisticsColumnsServices {
public:
    StatisticsListsRegistry() = default;

    // A page's column title labels; WriteColumnTitles writes the part's titles into them.
    void RegisterColumnTitles(bool receiverPart, const std::vector<QLabel*>& labels);
    void WriteColumnTitles(bool receiverPart, const ContextImage& image);

    // Every list of the part sets its columns up again.
    void AddList(CMyListCtrl* list);
    void SetupColumnsOfPart(bool receiverPart);

    // From any thread: SetupColumnsOfPart on the GUI thread.
    void SetupColumns(bool receiverPart) override;

private:
    struct TitleGroup {
        bool receiverPart = false;
        std::vector<QPointer<QLabel>> labels;
    };
    std::vector<TitleGroup> m_titleGroups;
    std::vector<QPointer<CMyListCtrl>> m_lists;
};

} // namespace ondara

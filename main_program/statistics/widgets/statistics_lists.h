#pragma once

// The owner-drawn lists of 16 rows that show the statistics: CMyListCtrl draws a part's statistics
// columns, CMyListCtrl2 beside it the sender destinations, or bare separator marks and the row
// stripes behind the scenario pages' fields. What each row shows is decided GUI-free (row views);
// a refresh rebuilds the views and repaints only the rows whose view changed.

#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_image.h"
#include "main_program/statistics/statistic_cells.h"
#include "main_program/statistics/statistics_list_rows.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

namespace ondara {

class StatisticsListsRegistry;
struct TrafficState;

class CMyListCtrl final : public QWidget {
    Q_OBJECT

public:
    // Volumes and rates in the installation's units (usedUnit, core/units.h). The list joins
    // `lists`, whose column changes it follows, and writes its part's titles through it.
    CMyListCtrl(TrafficState& traffic, QWidget* parent, ContextImage& image, CnxRows& rows,
                const std::atomic<std::uint32_t>& usedUnit, StatisticsListsRegistry& lists);

    // 1 for a sender list (the default), 0 for a receiver list; set before the first SetupColumns.
    void SetSenderList(bool sender) { m_senderList = sender; }
    bool SenderList() const { return m_senderList; }

    // Builds the list on the first call, then writes the chosen columns' titles into the title
    // labels of every page of the part and rebuilds the rows.
    void SetupColumns();
    // The column chooser for the list's part; on OK the new titles, then the list redrawn.
    void ChooseColumns();
    // Rebuilds every row's view from the live records; repaints the rows that changed.
    void Refresh();

    // A sender row's drawing enables or disables its Start/Stop button on the page.
    void SetRowButtonHook(std::function<void(int, bool)> hook) { m_rowButtonHook = std::move(hook); }

    const StatisticsRowView& RowView(int n) const { return m_views[static_cast<std::size_t>(n)]; }
    bool Initialised() const { return m_initialised; }
    // How many rows the last Refresh repainted (the rest were unchanged).
    int LastRepaintedRows() const { return m_lastRepainted; }
    QRect RowRect(int n) const;
    // Row n's text as drawn: whole where it fits, else cut with a "…" and whole in the row's tooltip.
    QString ShownText(int n) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    StatisticsRowView BuildView(int n);
    void PaintRow(QPainter& p, int n);
    // The room of a row's text: from its x to the list's border.
    QRect TextRect(int n) const;

    TrafficState& m_traffic;
    ContextImage& m_image;
    CnxRows& m_rows;
    const std::atomic<std::uint32_t>& m_usedUnit;
    StatisticsListsRegistry& m_lists;
    bool m_senderList = true;
    bool m_initialised = false;
    std::array<StatisticsRowView, kListRows> m_views{};
    std::array<bool, kStatisticCount> m_separators{};
    std::function<void(int, bool)> m_rowButtonHook;
    int m_lastRepainted = 0;
};

class CMyListCtrl2 final : public QWidget {
    Q_OBJECT

public:
    CMyListCtrl2(TrafficState& traffic, QWidget* parent, ContextImage& image, CnxRows& rows);

    // Set before SetupRows. Destination mode (the default) draws the sender destinations; marker
    // mode draws bars; with neither only the row stripes are drawn.
    void SetDestinationMode(bool on) { m_destinationMode = on; }
    void SetMarkerMode(bool on, bool a = false, bool b = false, bool c = false);
    // Fields laid over the rows, one column of 16 per call, sharing the width by `stretch`; in
    // marker mode the bars then fall between the columns.
    void AddFieldColumn(const std::array<QWidget*, kListRows>& fields, int stretch);

    void SetupRows();
    void Refresh();

    bool DestinationMode() const { return m_destinationMode; }
    bool MarkerMode() const { return m_markerMode; }
    std::vector<int> MarkerPositions() const;
    const DestinationRowView& RowView(int n) const { return m_views[static_cast<std::size_t>(n)]; }
    QRect RowRect(int n) const;
    // The address shown in row n after fitting it into its column.
    QString ShownAddress(int n) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct FieldColumn {
        std::array<QPointer<QWidget>, kListRows> fields;
        int stretch = 1;
    };
    void PlaceFields();
    std::vector<int> ColumnEdges() const;

    TrafficState& m_traffic;
    ContextImage& m_image;
    CnxRows& m_rows;
    bool m_initialised = false;
    bool m_destinationMode = true;
    bool m_markerMode = false;
    bool m_markerA = false;
    bool m_markerB = false;
    bool m_markerC = false;
    std::vector<FieldColumn> m_columns;
    std::array<DestinationRowView, kListRows> m_views{};
};

// Sixteen widgets placed on the rows of a list of the same height: the row labels and the row
// buttons beside the lists.
class ListRowStrip final : public QWidget {
    Q_OBJECT

public:
    explicit ListRowStrip(QWidget* parent = nullptr);
    void SetRowWidget(int row, QWidget* widget);
    QWidget* RowWidget(int row) const { return m_widgets[static_cast<std::size_t>(row)]; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::array<QWidget*, kListRows> m_widgets{};
};

} // namespace ondara

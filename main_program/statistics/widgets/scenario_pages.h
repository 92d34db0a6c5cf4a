#pragma once

// The read-only pages shown in place of the sender statistics page and the receiver page while the
// automation tool runs a scenario: each row's parameters in fields, the part's statistics list, the
// scenario line and an activity bar.

#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_image.h"
#include "main_program/statistics/scenario_pages_services.h"

#include <QWidget>

#include <array>
#include <memory>

class QLabel;
class QTimer;

namespace ondara {

struct TrafficState;

class CGradientProgressCtrl;
class CMyEdit;
class CMyListCtrl;
class CMyListCtrl2;
class SenderStatisticsHub;
class StatisticsListsRegistry;

class CAutoSenderStats final : public QWidget {
    Q_OBJECT

public:
    // The page's statistics list and column titles join `lists`.
    CAutoSenderStats(TrafficState& traffic, SenderStatisticsHub& hub, QWidget* parent, ContextImage& image,
                     CnxRows& rows, const std::atomic<std::uint32_t>& usedUnit,
                     StatisticsListsRegistry& lists);
    ~CAutoSenderStats() override;

    // All 16 rows from the sender parameters page's rows and the records, then the column titles.
    void FillDialog();
    // Row n's destination and port, and the statistics list.
    void RefreshRow(int n);

    CMyEdit* DestinationField(int n) const { return m_destination[static_cast<std::size_t>(n)]; }
    CMyEdit* PortField(int n) const { return m_port[static_cast<std::size_t>(n)]; }
    CMyEdit* ProtocolField(int n) const { return m_protocol[static_cast<std::size_t>(n)]; }
    CMyEdit* TrafficSourceField(int n) const { return m_source[static_cast<std::size_t>(n)]; }
    QLabel* RowLabel(int n) const { return m_labels[static_cast<std::size_t>(n)]; }
    CMyListCtrl* StatisticsList() const { return m_statistics; }
    CMyListCtrl2* FieldList() const { return m_fieldList; }
    QLabel* ColumnTitle(int k) const { return m_titles[static_cast<std::size_t>(k)]; }
    CGradientProgressCtrl* ActivityBar() const { return m_bar; }

private:
    class Services;

    TrafficState& m_traffic;
    ContextImage& m_image;
    CnxRows& m_rows;
    const std::atomic<std::uint32_t>& m_usedUnit;
    SenderStatisticsHub& m_hub;
    std::shared_ptr<Services> m_services;
    std::array<QLabel*, kCnxCount> m_labels{};
    std::array<CMyEdit*, kCnxCount> m_destination{};
    std::array<CMyEdit*, kCnxCount> m_port{};
    std::array<CMyEdit*, kCnxCount> m_protocol{};
    std::array<CMyEdit*, kCnxCount> m_source{};
    std::array<QLabel*, 7> m_titles{};
    CMyListCtrl2* m_fieldList = nullptr;
    CMyListCtrl2* m_sourceList = nullptr;
    CMyListCtrl* m_statistics = nullptr;
    CGradientProgressCtrl* m_bar = nullptr;
    QTimer* m_timer = nullptr;
};

class CAutoReceiverStats final : public QWidget {
    Q_OBJECT

public:
    // The page's statistics list and column titles join `lists`.
    CAutoReceiverStats(TrafficState& traffic, QWidget* parent, ContextImage& image, CnxRows& rows,
                       const std::atomic<std::uint32_t>& usedUnit, StatisticsListsRegistry& lists);

    void FillDialog();
    void RefreshRows();
    // The statistics list, and every row field greyed while the receiver receives.
    void RefreshRow(int n);

    CMyEdit* PortField(int n) const { return m_port[static_cast<std::size_t>(n)]; }
    CMyEdit* AddressField(int n) const { return m_address[static_cast<std::size_t>(n)]; }
    CMyEdit* ProtocolField(int n) const { return m_protocol[static_cast<std::size_t>(n)]; }
    CMyEdit* ModeField(int n) const { return m_mode[static_cast<std::size_t>(n)]; }
    QLabel* RowLabel(int n) const { return m_labels[static_cast<std::size_t>(n)]; }
    CMyListCtrl* StatisticsList() const { return m_statistics; }
    QLabel* ColumnTitle(int k) const { return m_titles[static_cast<std::size_t>(k)]; }
    CGradientProgressCtrl* ActivityBar() const { return m_bar; }

private:
    TrafficState& m_traffic;
    ContextImage& m_image;
    CnxRows& m_rows;
    const std::atomic<std::uint32_t>& m_usedUnit;
    std::array<QLabel*, kCnxCount> m_labels{};
    std::array<CMyEdit*, kCnxCount> m_port{};
    std::array<CMyEdit*, kCnxCount> m_address{};
    std::array<CMyEdit*, kCnxCount> m_protocol{};
    std::array<CMyEdit*, kCnxCount> m_mode{};
    std::array<QLabel*, 5> m_titles{};
    CMyListCtrl* m_statistics = nullptr;
    CGradientProgressCtrl* m_bar = nullptr;
    QTimer* m_timer = nullptr;
};

// The scenario pages as the automation procedures, the receiver page and the main window reach
// them from any thread; every call runs on the GUI thread while its page exists. The program
// makes the link before the window makes the pages.
class ScenarioPagesLink final : public ScenarioPagesServices {
public:
    ScenarioPagesLink();
    ScenarioPagesLink(CAutoSenderStats* sender, CAutoReceiverStats* receiver);
    ~ScenarioPagesLink() override;

    // The pages once they exist; GUI thread.
    void Attach(CAutoSenderStats* sender, CAutoReceiverStats* receiver);

    void FillScenarioSenderPage() override;
    void RefreshScenarioSenderRow(int n) override;
    void FillScenarioReceiverPage() override;
    void RefreshScenarioReceiverRow(int n) override;
    void RefreshScenarioReceiverRows() override;

private:
    struct Links;
    std::unique_ptr<Links> m_links;
};

} // namespace ondara

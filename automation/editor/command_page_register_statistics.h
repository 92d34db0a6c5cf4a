#pragma once

// REGISTER STATISTICS: the export file, its size limit, the connections and the statistics the
// main program exports. One layout for both parts, titled with the part's statistics.

#include "automation/editor/command_page.h"
#include "automation/engine/command_page_statistics_rules.h"

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace ondara {

class ConnectionBoxesGroup;

class RegisterStatisticsCommandPage final : public CommandPage {
    Q_OBJECT

public:
    RegisterStatisticsCommandPage(bool senderPart, const CommandPageEnvironment& environment,
                                  QWidget* parent);

    void LoadCommand(const CommandRecord& record) override;
    bool StoreCommand(CommandRecord& record) override;

    RegisterStatisticsPage Values() const;
    QLineEdit* FileEdit() const { return m_file; }
    QPushButton* BrowseButton() const { return m_browse; }
    CMyEdit* MaxSizeEdit() const { return m_maxSize; }
    ConnectionBoxesGroup* Connections() const { return m_connections; }
    QCheckBox* StatisticBox(int index) const { return m_statistics[static_cast<std::size_t>(index)]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnBrowse();

    const bool m_senderPart;
    QLineEdit* m_file;
    QPushButton* m_browse;
    CMyEdit* m_maxSize;
    ConnectionBoxesGroup* m_connections;
    std::array<QCheckBox*, kStatisticTitleCount> m_statistics{};
};

} // namespace ondara

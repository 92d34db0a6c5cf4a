/*
 * Edits the export file, its size limit, the connections and the statistics of one part, sender or
 * receiver. The constructor lays out the check boxes from the part's titles and keeps them in an
 * array whose index is the statistic's number, which loading, storing and the object names all
 * share. Values collects every control into a RegisterStatisticsPage; loading overwrites such a
 * struct from the record and spreads it back, and storing checks it before it touches the record.
 */
#include "automation/editor/command_page_register_statistics.h"

#include "automation/editor/command_page_widgets.h"
#include "common/widgets/dialog_units.h"
#include "common/widgets/my_edit.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ondara {

RegisterStatisticsCommandPage::RegisterStatisticsCommandPage(bool senderPart,
                                                             const CommandPageEnvironment& environment,
                                                             QWidget* parent)
    : CommandPage(environment, parent), m_senderPart(senderPart) {
    const DialogUnits units(this);
    auto* layout = new QVBoxLayout(this);
    auto* fileRow = new QGridLayout;
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("file"));
    LimitToField(m_file, kExportFileMaxLength);
    // The page watches the edit's events itself, which spares a subclass of QLineEdit just for the
    // focus change handled in eventFilter.
    m_file->installEventFilter(this);
    m_browse = new QPushButton(QStringLiteral("Browse ..."), this);
    m_browse->setObjectName(QStringLiteral("browse"));
    m_maxSize = NumericEdit(this, kMaxSizeField);
    m_maxSize->setObjectName(QStringLiteral("maxSize"));
    m_maxSize->setFixedWidth(units.X(26));
    fileRow->addWidget(new QLabel(QStringLiteral("Filename:"), this), 0, 0);
    fileRow->addWidget(m_file, 0, 1, 1, 2);
    fileRow->addWidget(m_browse, 0, 3);
    fileRow->addWidget(new QLabel(QStringLiteral("Max Size (in MB):"), this), 1, 0);
    fileRow->addWidget(m_maxSize, 1, 1);
    // The file name spans columns 1 and 2 while the size edit sits in column 1 alone. Stretching
    // column 2 therefore gives spare width to the file name and leaves the size edit narrow.
    fileRow->setColumnStretch(2, 1);
    layout->addLayout(fileRow);

    m_connections = new ConnectionBoxesGroup(QStringLiteral("Connections to export"), false, this);
    layout->addWidget(m_connections);

    const std::vector<std::string> titles = StatisticTitles(senderPart);
    auto* statisticsRow = new QHBoxLayout;
    struct Group {
        const char* caption;
        int first;
        int count;
    };
    // The groups are consecutive index ranges, and the last takes what remains, so together they
    // cover every title once. With, say, 5 transmitting and 4 receiving titles out of 12, they
    // would hold 0 to 4, 5 to 8 and 9 to 11. A gap would leave a null pointer in m_statistics,
    // which Values and LoadCommand use without a check.
    const Group groups[] = {{"Transmitting Statistics", 0, kTransmittingStatistics},
                            {"Receiving Statistics", kTransmittingStatistics, kReceivingStatistics},
                            {"Other Statistics", kTransmittingStatistics + kReceivingStatistics,
                             kStatisticTitleCount - kTransmittingStatistics - kReceivingStatistics}};
    for (const Group& group : groups) {
        auto* box = new QGroupBox(QLatin1String(group.caption), this);
        auto* boxLayout = new QVBoxLayout(box);
        for (int i = group.first; i < group.first + group.count; ++i) {
            auto* statistic = new QCheckBox(QString::fromStdString(titles[static_cast<std::size_t>(i)]), box);
            // Numbered across all groups, not within one, so the name matches the index that
            // StatisticBox takes.
            statistic->setObjectName(QStringLiteral("statistic%1").arg(i));
            boxLayout->addWidget(statistic);
            m_statistics[static_cast<std::size_t>(i)] = statistic;
        }
        boxLayout->addStretch(1);
        statisticsRow->addWidget(box);
    }
    layout->addLayout(statisticsRow);
    layout->addStretch(1);
    connect(m_browse, &QPushButton::clicked, this, &RegisterStatisticsCommandPage::OnBrowse);
}

bool RegisterStatisticsCommandPage::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the file name shows the end of a long path.
    if (watched == m_file && event->type() == QEvent::FocusOut && !m_file->text().isEmpty()) {
        // An empty text is excluded above because the position would come out as -1.
        m_file->setCursorPosition(static_cast<int>(m_file->text().size()) - 1);
    }
    // The focus event is not swallowed here, so the edit can still do its own work on losing
    // focus.
    return CommandPage::eventFilter(watched, event);
}

RegisterStatisticsPage RegisterStatisticsCommandPage::Values() const {
    RegisterStatisticsPage page;
    page.file = EditText(m_file);
    page.maxSize = EditText(m_maxSize);
    page.connections = m_connections->Boxes();
    for (std::size_t i = 0; i < m_statistics.size(); ++i) {
        page.statistics[i] = m_statistics[i]->isChecked();
    }
    return page;
}

void RegisterStatisticsCommandPage::OnBrowse() {
    PageFileRequest request;
    // The part changes only the dialog's title here; the filter and the start folder are the same
    // for sender and receiver.
    request.title =
        m_senderPart ? "Export Sender statistics into a file" : "Export Receiver statistics into a file";
    request.defaultSuffix = "txt";
    request.filter = "Log files (*.Log)";
    request.initialName = EditText(m_file);
    request.initialFolder = Environment().productFilesFolder;
    if (const auto path = ChooseFile(request)) {
        ShowChosen(m_file, *path, kExportFileMaxLength);
    }
}

void RegisterStatisticsCommandPage::LoadCommand(const CommandRecord& record) {
    // Taking the current values first gives the rule a fully filled struct, so anything it does
    // not set keeps its shown state.
    RegisterStatisticsPage page = Values();
    LoadRegisterStatistics(record, page);
    for (std::size_t i = 0; i < m_statistics.size(); ++i) {
        m_statistics[i]->setChecked(page.statistics[i]);
    }
    m_connections->SetBoxes(page.connections);
    SetEditText(m_maxSize, page.maxSize, kMaxSizeField.maxLength);
    SetEditText(m_file, page.file, kExportFileMaxLength);
}

bool RegisterStatisticsCommandPage::StoreCommand(CommandRecord& record) {
    const RegisterStatisticsPage page = Values();
    // The checks and the store work on one snapshot, so what is written is exactly what passed. On
    // failure the record is left alone and the dialog stays open.
    if (!Passed(ValidateRegisterStatistics(page))) {
        return false;
    }
    StoreRegisterStatistics(page, record);
    return true;
}

} // namespace ondara

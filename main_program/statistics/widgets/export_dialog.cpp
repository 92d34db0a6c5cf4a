/*
 * Edits one part's export record: the switch, file, size limit, connections and statistics. The
 * constructor builds the widgets, fills them from ExportDialogStart and then connects the handlers
 * that follow the user's edits. Those handlers end in UpdateOkButton, which combines the two text
 * fields with the record's anyConnection and anyStatistic flags; the box handlers write these
 * flags straight into the record while the dialog is open. On OK, accept gathers all widget values
 * and hands them to ApplyExportDialog, which accepts them or names the field to correct.
 */
#include "main_program/statistics/widgets/export_dialog.h"

#include "common/product_folders.h"
#include "common/program_names.h"
#include "common/prompt.h"
#include "common/text_field.h"
#include "common/widgets/dialog_units.h"
#include "common/widgets/file_dialog_size.h"
#include "common/widgets/my_edit.h"
#include "main_program/controls/group_box.h"
#include "main_program/core/help_page.h"
#include "main_program/statistics/export_parameters_rules.h"
#include "main_program/statistics/export_writer.h"
#include "main_program/statistics/widgets/page_helpers.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace ondara {

namespace {

// Dark blue, as blue is the high byte. It marks the three outer groups; the inner ones keep
// CaptionedGroup's default colour.
constexpr ColorRef kOuterGroupColour = 0x800000;

} // namespace

// Gives no value when the user cancels, so the caller can keep the name it had.
std::optional<std::string> ChooseExportFile(QWidget* parent, const std::string& initialPath) {
    QFileDialog dialog(parent, QStringLiteral("Ondara V2 Vareveze - Export statitics file"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added when the typed name has no extension: "report" becomes "report.Log".
    dialog.setDefaultSuffix(QStringLiteral("Log"));
    dialog.setNameFilter(QStringLiteral("Log files (*.Log)"));
    const std::string folder = CreateDefaultFolders(PublicShareFolder()).userFilesFolder;
    if (!folder.empty()) {
        dialog.setDirectory(QString::fromStdString(folder));
    }
    // Comes after setDirectory: a bare file name is then looked for in that folder, while a full
    // path moves the dialog to its own folder.
    if (!initialPath.empty()) {
        dialog.selectFile(QString::fromStdString(initialPath));
    }
    SizeFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first().toStdString();
}

// `params`, `image` and `help` are kept as references and must outlive the dialog. `params.part`
// must be set beforehand: it picks the texts here and, in accept, the record to compare with.
CExportSenderStats::CExportSenderStats(ExportParameters& params, QWidget* parent, ContextImage& image,
                                       std::uint32_t usedUnit, std::function<bool()> scenarioRunning,
                                       HelpPageService& help, FileChooser chooseFile)
    : QDialog(parent), m_params(params), m_image(image), m_usedUnit(usedUnit),
      m_scenarioRunning(std::move(scenarioRunning)), m_helpPages(help), m_chooseFile(std::move(chooseFile)) {
    const bool receiverPart = params.part == 1;
    const ExportDialogTexts texts = ExportDialogTextsFor(receiverPart, usedUnit);
    setWindowTitle(QString::fromStdString(texts.title));
    const DialogUnits du(this);

    // Export Statistics: the switch, the explanation, the file and its size limit.
    auto* exportGroup = CaptionedGroup(QStringLiteral("Export Statistics"), kOuterGroupColour);
    m_enable = new QCheckBox(QString::fromStdString(texts.enableText));
    SetTextColour(m_enable, kGroupCaptionColour);
    auto* explanation = new QLabel(QString::fromStdString(texts.explanation));
    explanation->setWordWrap(true);
    explanation->setFixedWidth(du.X(270));
    // The width has to be fixed first, since the height of a wrapped text depends on it.
    explanation->setMinimumHeight(explanation->heightForWidth(explanation->width()));
    m_fileLabel = new QLabel(QStringLiteral("Filename:"));
    m_fileName = new QLineEdit;
    m_fileName->setMinimumWidth(du.X(200));
    m_fileName->installEventFilter(this);
    m_browse = new QPushButton(QStringLiteral("Browse"));
    m_sizeLabel = new QLabel(QString::fromStdString(texts.sizeLabel));
    m_size = new CMyEdit;
    m_size->setFixedWidth(du.X(30));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_fileLabel);
    fileRow->addWidget(m_fileName, 1);
    fileRow->addWidget(m_browse);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(m_sizeLabel);
    sizeRow->addWidget(m_size);
    sizeRow->addStretch(1);
    auto* exportLayout = new QVBoxLayout(exportGroup);
    exportLayout->addWidget(m_enable);
    exportLayout->addWidget(explanation);
    exportLayout->addLayout(fileRow);
    exportLayout->addLayout(sizeRow);

    // Connections to export.
    auto* connectionsGroup = CaptionedGroup(QStringLiteral("Connections to export"), kOuterGroupColour);
    auto* subset = CaptionedGroup(QStringLiteral("Connections Subset"));
    auto* subsetLayout = new QGridLayout(subset);
    for (int i = 0; i < kCnxCount; ++i) {
        auto* box = new QCheckBox(QString::number(i + 1));
        m_connections[static_cast<std::size_t>(i)] = box;
        // Eight boxes to a row: connection 11 has i = 10 and lands in row 1, column 2, both
        // counted from 0.
        subsetLayout->addWidget(box, i / 8, i % 8);
        // clicked is emitted for the user's clicks but not for setChecked, so filling the boxes by
        // program does not run the handler.
        connect(box, &QCheckBox::clicked, this, &CExportSenderStats::OnConnectionBox);
    }
    m_all = new QPushButton(QStringLiteral("All"));
    m_none = new QPushButton(QStringLiteral("None"));
    auto* allNone = new QVBoxLayout;
    allNone->addWidget(m_all);
    allNone->addWidget(m_none);
    auto* connectionsLayout = new QHBoxLayout(connectionsGroup);
    connectionsLayout->addWidget(subset, 1);
    connectionsLayout->addLayout(allNone);

    // Parameters to export: sending, receiving and other statistics.
    auto* parametersGroup = CaptionedGroup(QStringLiteral("Parameters to export"), kOuterGroupColour);
    auto* parametersLayout = new QHBoxLayout(parametersGroup);
    const char* parts[] = {"Sending Statistics", "Receiving Statistics", "Other Statistics"};
    // Group g takes the statistics from firsts[g] up to, but not including, firsts[g + 1]: 0 to 3,
    // 4 to 7, then 8 to the last. The fourth entry only closes the third range.
    const int firsts[] = {0, 4, 8, kStatisticCount};
    std::array<CSxGroupBox*, 3> statisticGroups{};
    for (int g = 0; g < 3; ++g) {
        auto* group = CaptionedGroup(QString::fromUtf8(parts[g]));
        statisticGroups[static_cast<std::size_t>(g)] = group;
        auto* layout = new QVBoxLayout(group);
        for (int i = firsts[g]; i < firsts[g + 1]; ++i) {
            auto* box =
                new QCheckBox(QString::fromStdString(texts.statisticTitles[static_cast<std::size_t>(i)]));
            m_statistics[static_cast<std::size_t>(i)] = box;
            layout->addWidget(box);
            connect(box, &QCheckBox::clicked, this, &CExportSenderStats::OnStatisticBox);
        }
        layout->addStretch(1);
        parametersLayout->addWidget(group);
    }
    // The groups that EnableExportControls greys. The "Export Statistics" group is left out
    // because it holds the switch itself, which must stay usable to turn the export on again.
    m_groups = {connectionsGroup,   parametersGroup,    subset,
                statisticGroups[0], statisticGroups[1], statisticGroups[2]};

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_help = buttons->button(QDialogButtonBox::Help);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The key is copied into the lambda, as `texts` is gone once the constructor returns.
    connect(buttons, &QDialogButtonBox::helpRequested, this,
            [this, key = texts.helpKey] { m_helpPages.ShowHelpPage(key); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(exportGroup);
    layout->addWidget(connectionsGroup);
    layout->addWidget(parametersGroup);
    layout->addWidget(buttons);
    KeepCaptionsVisible(this);

    // The record as it stands.
    const ExportDialogInput start = ExportDialogStart(m_params);
    for (int i = 0; i < kCnxCount; ++i) {
        m_connections[static_cast<std::size_t>(i)]->setChecked(
            start.connections[static_cast<std::size_t>(i)]);
    }
    for (int i = 0; i < kStatisticCount; ++i) {
        m_statistics[static_cast<std::size_t>(i)]->setChecked(start.statistics[static_cast<std::size_t>(i)]);
    }
    m_fileName->setText(QString::fromStdString(start.fileName));
    EditOptions& o = m_size->options();
    o.keyFilter = 1;
    o.charFilter = 1;
    o.integerMode = 1;
    o.minValue = 1.0f;
    o.maxValue = 999.0f;
    o.signalErrors = 1;
    // Three characters are enough for the largest value, 999.
    m_size->setMaxLength(3);
    m_size->ApplyOptions();
    m_size->setText(QString::fromStdString(start.sizeText));

    // setChecked does not run OnConnectionBox, so All and None set the flag themselves, before
    // UpdateOkButton reads it.
    connect(m_all, &QPushButton::clicked, this, [this] {
        for (QCheckBox* box : m_connections) {
            box->setChecked(true);
        }
        m_params.anyConnection = 1;
        UpdateOkButton();
    });
    connect(m_none, &QPushButton::clicked, this, [this] {
        for (QCheckBox* box : m_connections) {
            box->setChecked(false);
        }
        m_params.anyConnection = 0;
        UpdateOkButton();
    });
    // Connected after the fields have their starting texts, so that filling them triggers none of
    // these handlers.
    connect(m_browse, &QPushButton::clicked, this, &CExportSenderStats::OnBrowse);
    connect(m_enable, &QCheckBox::clicked, this, [this](bool on) { EnableExportControls(on); });
    connect(m_fileName, &QLineEdit::textChanged, this, &CExportSenderStats::UpdateOkButton);
    connect(m_size, &QLineEdit::textChanged, this, &CExportSenderStats::UpdateOkButton);

    UpdateOkButton();
    // setChecked emits no clicked signal, so the controls are brought in line by the explicit call
    // that follows.
    m_enable->setChecked(start.enableChecked);
    EnableExportControls(start.enableChecked);
}

QLineEdit* CExportSenderStats::FileNameEdit() const {
    return m_fileName;
}

// The texts are read from the fields, but the ticks come from the record's two flags. A handler
// that changes boxes must therefore update its flag before calling this.
void CExportSenderStats::UpdateOkButton() {
    const std::string file = m_fileName->text().toStdString();
    const std::string size = m_size->text().toStdString();
    // The size field's own range (1..999) holds as well: a value outside it keeps OK greyed.
    m_ok->setEnabled(ExportOkEnabled(file, m_params.anyConnection != 0, m_params.anyStatistic != 0, size) &&
                     ExportSizeValid(size));
}

void CExportSenderStats::EnableExportControls(bool on) {
    for (QCheckBox* box : m_connections) {
        box->setEnabled(on);
    }
    for (QCheckBox* box : m_statistics) {
        box->setEnabled(on);
    }
    m_fileName->setEnabled(on);
    m_size->EnableWindow(on);
    for (QWidget* w : std::initializer_list<QWidget*>{m_all, m_none, m_browse, m_fileLabel, m_sizeLabel}) {
        w->setEnabled(on);
    }
    // In Qt a disabled group disables its children too, whatever their own setting. When switching
    // on, the boxes set above therefore come alive only once their group is enabled here.
    for (CSxGroupBox* group : m_groups) {
        group->setEnabled(on);
    }
    UpdateOkButton();
}

// Looks at all boxes, not just the clicked one. With 3 and 5 ticked, unticking 3 leaves the flag
// at 1; unticking 5 as well makes it 0.
void CExportSenderStats::OnConnectionBox() {
    m_params.anyConnection =
        std::any_of(m_connections.begin(), m_connections.end(), [](QCheckBox* b) { return b->isChecked(); })
            ? 1
            : 0;
    UpdateOkButton();
}

// The statistics have no All and None buttons, so among the dialog's handlers this one alone keeps
// anyStatistic current.
void CExportSenderStats::OnStatisticBox() {
    m_params.anyStatistic =
        std::any_of(m_statistics.begin(), m_statistics.end(), [](QCheckBox* b) { return b->isChecked(); })
            ? 1
            : 0;
    UpdateOkButton();
}

void CExportSenderStats::OnBrowse() {
    // m_chooseFile must hold a function, since calling an empty std::function throws. With no path
    // returned, the name in the field stays.
    if (const auto path = m_chooseFile(this, m_fileName->text().toStdString())) {
        m_fileName->setText(QString::fromStdString(*path));
        // setText is no loss of focus, so the cursor is placed by a direct call.
        OnFileNameKillFocus();
    }
    UpdateOkButton();
}

void CExportSenderStats::OnFileNameKillFocus() {
    // The end of a long path stays in view.
    const QString text = m_fileName->text();
    // An empty text would give position -1. With "C:/a.Log", 8 characters, the cursor goes to 7,
    // just before the last one, and the field scrolls there.
    if (!text.isEmpty()) {
        m_fileName->setCursorPosition(static_cast<int>(text.size()) - 1);
    }
}

bool CExportSenderStats::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_fileName && event->type() == QEvent::FocusOut) {
        OnFileNameKillFocus();
    }
    // The event is passed on, not swallowed, so the field still does its own focus-out handling.
    return QDialog::eventFilter(watched, event);
}

void CExportSenderStats::accept() {
    ExportDialogInput input;
    input.enableChecked = m_enable->isChecked();
    input.fileName = m_fileName->text().toStdString();
    input.sizeText = m_size->text().toStdString();
    for (int i = 0; i < kCnxCount; ++i) {
        input.connections[static_cast<std::size_t>(i)] =
            m_connections[static_cast<std::size_t>(i)]->isChecked();
    }
    for (int i = 0; i < kStatisticCount; ++i) {
        input.statistics[static_cast<std::size_t>(i)] =
            m_statistics[static_cast<std::size_t>(i)]->isChecked();
    }
    // The record of the opposite part: the receiver's dialog (part 1) is checked against the
    // sender's, and the other way round.
    const ExportParameters& other =
        m_params.part == 1 ? m_image.SenderExportParameters : m_image.ReceiverExportParameters;
    const ExportDialogOutcome outcome = ApplyExportDialog(m_params, other, input, m_usedUnit);
    if (!outcome.accepted) {
        // No box while a scenario runs: nobody is there to answer it.
        if (!m_scenarioRunning()) {
            CurrentPrompt().Show({kProductTitle, outcome.message, PromptIcon::Error, PromptButtons::Ok});
        }
        // The cursor goes to the field at fault even when no box was shown. The file name is
        // selected whole, so typing replaces it.
        if (outcome.focus == ExportDialogFocus::Size) {
            m_size->setFocus();
        } else {
            m_fileName->selectAll();
            m_fileName->setFocus();
        }
        return;
    }
    // Reached only with accepted input; the opener sees the Accepted result and can act on the
    // stored record.
    QDialog::accept();
}

} // namespace ondara

/*
 * Edits a connection command whose controls depend on each other: the protocol decides the list of
 * modes, and the page values decide which controls are shown or enabled. A user action goes
 * through Change, which reads the widgets into m_page, alters that page and lets Show write all of
 * it back. Values therefore has to run before Show, or text just typed would be lost. Loading and
 * storing use the same page structure, and storing validates it first.
 */
#include "automation/editor/command_page_set_cnx.h"

#include "automation/editor/command_page_widgets.h"
#include "common/widgets/dialog_units.h"
#include "common/widgets/my_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace ondara {

SetCnxCommandPage::SetCnxCommandPage(const CommandPageEnvironment& environment, QWidget* parent)
    : CommandPage(environment, parent) {
    const DialogUnits units(this);
    auto* layout = new QVBoxLayout(this);

    m_connections = new ConnectionBoxesGroup(QStringLiteral("Connections to set"), true, this);
    layout->addWidget(m_connections);

    auto* addressGroup = new QGroupBox(QStringLiteral("Remote IP Address or Host Name"), this);
    auto* addressLayout = new QVBoxLayout(addressGroup);
    m_address = new QLineEdit(addressGroup);
    m_address->setObjectName(QStringLiteral("address"));
    m_address->setMaxLength(kAddressMaxLength);
    addressLayout->addWidget(m_address);
    layout->addWidget(addressGroup);

    auto* listenGroup =
        new QGroupBox(QStringLiteral("Listening to Port and Protocol with a Working Mode"), this);
    auto* listenLayout = new QHBoxLayout(listenGroup);
    m_port = NumericEdit(listenGroup, kPortField);
    m_port->setObjectName(QStringLiteral("port"));
    m_port->setFixedWidth(units.X(34));
    m_protocol = new QComboBox(listenGroup);
    m_protocol->setObjectName(QStringLiteral("protocol"));
    for (const char* name : kSetProtocolNames) {
        m_protocol->addItem(QLatin1String(name));
    }
    m_mode = new QComboBox(listenGroup);
    m_mode->setObjectName(QStringLiteral("mode"));
    listenLayout->addWidget(new QLabel(QStringLiteral("Port:"), listenGroup));
    listenLayout->addWidget(m_port);
    listenLayout->addWidget(new QLabel(QStringLiteral("Protocol: "), listenGroup));
    listenLayout->addWidget(m_protocol);
    listenLayout->addWidget(m_mode);
    listenLayout->addStretch(1);
    layout->addWidget(listenGroup);

    // The generator values and the file controls take the same place.
    auto* modeArea = new QWidget(this);
    m_modeArea = new QStackedLayout(modeArea);
    // This empty widget is the stack's entry for modes that have neither generator values nor a
    // file.
    m_nothing = new QWidget(modeArea);
    m_generator = new QWidget(modeArea);
    m_generator->setObjectName(QStringLiteral("generator"));
    auto* generatorLayout = new QVBoxLayout(m_generator);
    generatorLayout->setContentsMargins(0, 0, 0, 0);
    m_mean = NumericEdit(this, kMeanThroughputField);
    auto* meanFrame = new MeanThroughputFrame(kMeanThroughputCaption, m_mean, units.X(36), m_generator);
    m_meanBox = meanFrame->Box();
    m_valueLabel = meanFrame->ValueLabel();
    m_sizeAdjustable = meanFrame->SizeAdjustable();
    m_delayAdjustable = meanFrame->DelayAdjustable();
    // Values does not read this box, so the click flips the flag kept in m_page, and Show then
    // sets the box to match it.
    connect(meanFrame, &MeanThroughputFrame::boxClicked, this,
            [this] { Change([](SetCnxPage& page) { page.meanChecked = !page.meanChecked; }); });
    // The signal carries true when the data size is to be the adjustable value and false when the
    // delay is. Show sets both radios from this one flag.
    connect(meanFrame, &MeanThroughputFrame::adjustmentChosen, this, [this](bool dataSize) {
        Change([dataSize](SetCnxPage& page) { page.dataSizeAdjustable = dataSize; });
    });
    generatorLayout->addWidget(meanFrame);
    auto* sizeGroup = new QGroupBox(QLatin1String(kDelayGroupCaption), m_generator);
    auto* sizeLayout = new QHBoxLayout(sizeGroup);
    m_dataSize = NumericEdit(sizeGroup, kDataSizeField);
    m_dataSize->setObjectName(QStringLiteral("dataSize"));
    m_dataSize->setFixedWidth(units.X(34));
    m_delay = NumericEdit(sizeGroup, kDelayField);
    m_delay->setObjectName(QStringLiteral("delay"));
    m_delay->setFixedWidth(units.X(30));
    sizeLayout->addWidget(new QLabel(QStringLiteral("Data Size (in bytes): "), sizeGroup));
    sizeLayout->addWidget(m_dataSize);
    sizeLayout->addWidget(new QLabel(QStringLiteral("IPD (in ms): "), sizeGroup));
    sizeLayout->addWidget(m_delay);
    sizeLayout->addStretch(1);
    generatorLayout->addWidget(sizeGroup);
    generatorLayout->addStretch(1);

    m_fileGroup = new QGroupBox(QStringLiteral("Filename"), modeArea);
    m_fileGroup->setObjectName(QStringLiteral("fileGroup"));
    auto* fileLayout = new QGridLayout(m_fileGroup);
    m_file = new QLineEdit(m_fileGroup);
    m_file->setObjectName(QStringLiteral("file"));
    LimitToField(m_file, kReceiverFileMaxLength);
    m_browse = new QPushButton(QStringLiteral("Browse ..."), m_fileGroup);
    m_browse->setObjectName(QStringLiteral("browse"));
    fileLayout->addWidget(m_file, 0, 0);
    fileLayout->addWidget(m_browse, 0, 1);
    fileLayout->setRowStretch(1, 1);
    m_modeArea->addWidget(m_nothing);
    m_modeArea->addWidget(m_generator);
    m_modeArea->addWidget(m_fileGroup);
    layout->addWidget(modeArea, 1);

    // A change of the boxes affects no other control, so the values are just taken over, without a
    // Show that would write every widget again.
    connect(m_connections, &ConnectionBoxesGroup::boxesChanged, this, [this] { m_page = Values(); });
    // The activated signal comes from a choice of the user and not from setCurrentIndex, so Show
    // can set the list without ending up here again. When ChangeSetCnxProtocol runs, Values has
    // already put the new index into page.protocol, while page.mode still comes from the mode list
    // of the previous protocol.
    connect(m_protocol, &QComboBox::activated, this,
            [this](int index) { Change([index](SetCnxPage& page) { ChangeSetCnxProtocol(page, index); }); });
    // The change is empty because Values has already read the new mode; the call is there for
    // Show, which swaps the mode area and enables the controls to suit.
    connect(m_mode, &QComboBox::activated, this, [this](int) { Change([](SetCnxPage&) {}); });
    connect(m_browse, &QPushButton::clicked, this, &SetCnxCommandPage::OnBrowse);
    // The protocol list and the three stacked widgets must exist by now, as Show selects among
    // them.
    Show(m_page);
}

// Starts from m_page because meanChecked and dataSizeAdjustable are not read from the widgets
// here; they change through Change or a load. The other fields set below come from what the
// widgets hold now, including text in edits that are greyed or hidden.
SetCnxPage SetCnxCommandPage::Values() const {
    SetCnxPage page = m_page;
    page.connections = m_connections->Boxes();
    page.address = EditText(m_address);
    page.port = EditText(m_port);
    page.protocol = m_protocol->currentIndex();
    // The mode list is rebuilt for every protocol; its entries carry their mode.
    if (m_mode->currentIndex() >= 0) {
        page.mode = m_mode->currentData().toInt();
    }
    page.meanThroughput = EditText(m_mean);
    page.dataSize = EditText(m_dataSize);
    page.delay = EditText(m_delay);
    page.file = EditText(m_file);
    return page;
}

// Reading comes first, so that edits made since the last Show survive it; the change then works on
// current values, and Show brings the dependent controls into line.
void SetCnxCommandPage::Change(const std::function<void(SetCnxPage&)>& change) {
    m_page = Values();
    change(m_page);
    Show(m_page);
}

void SetCnxCommandPage::Show(const SetCnxPage& page) {
    m_page = page;
    m_connections->SetBoxes(page.connections);
    SetEditText(m_address, page.address, kAddressMaxLength);
    SetEditText(m_port, page.port, kPortField.maxLength);
    m_protocol->setCurrentIndex(page.protocol);
    const std::vector<int> modes = ModeListOf(page.protocol);
    // Rebuilding the list drops its selection, so the mode is looked up again by value and not by
    // its old position, which may mean another mode under another protocol.
    m_mode->clear();
    for (int mode : modes) {
        m_mode->addItem(QLatin1String(ModeText(mode)), mode);
    }
    const auto chosen = std::find(modes.begin(), modes.end(), page.mode);
    // The distance from the start is the row: a mode found as the third of the list gives 2. A
    // mode the protocol does not offer falls back to row 0, and the next Values takes the mode
    // from that entry.
    m_mode->setCurrentIndex(chosen != modes.end() ? static_cast<int>(chosen - modes.begin()) : 0);
    m_meanBox->setChecked(page.meanChecked);
    SetEditText(m_mean, page.meanThroughput, kMeanThroughputField.maxLength);
    m_sizeAdjustable->setChecked(page.dataSizeAdjustable);
    m_delayAdjustable->setChecked(!page.dataSizeAdjustable);
    SetEditText(m_dataSize, page.dataSize, kDataSizeField.maxLength);
    SetEditText(m_delay, page.delay, kDelayField.maxLength);
    SetEditText(m_file, page.file, kReceiverFileMaxLength);

    const SetCnxStates states = StatesOf(page);
    // The generator is tested first and so wins over the file group; if neither is wanted, the
    // empty widget is shown.
    m_modeArea->setCurrentWidget(states.generatorShown ? m_generator
                                 : states.fileShown    ? static_cast<QWidget*>(m_fileGroup)
                                                       : m_nothing);
    m_fileGroup->setTitle(QString::fromStdString(states.fileGroupCaption));
    m_valueLabel->setEnabled(states.meanControls);
    // The mean throughput edit, its label and both radios follow one state, while the data size
    // and the delay each have their own. Greyed edits keep their text.
    EnableEdit(m_mean, states.meanControls);
    m_sizeAdjustable->setEnabled(states.meanControls);
    m_delayAdjustable->setEnabled(states.meanControls);
    EnableEdit(m_dataSize, states.dataSize);
    EnableEdit(m_delay, states.delay);
}

void SetCnxCommandPage::OnBrowse() {
    PageFileRequest request;
    request.title = "Data file";
    request.defaultSuffix = "txt";
    request.filter = "All files (*)";
    request.initialName = EditText(m_file);
    // Without a chosen path the edit stays as it is. A chosen one need not be copied to m_page,
    // since Values reads the edit.
    if (const auto path = ChooseFile(request)) {
        ShowChosen(m_file, *path, kReceiverFileMaxLength);
    }
}

void SetCnxCommandPage::LoadCommand(const CommandRecord& record) {
    // The record is loaded over the current values, so a field that LoadSetCnx does not set stays
    // as the page shows it.
    SetCnxPage page = Values();
    LoadSetCnx(record, page);
    Show(page);
}

bool SetCnxCommandPage::StoreCommand(CommandRecord& record) {
    const SetCnxPage page = Values();
    // The validation sees the same page that is stored, and a refusal leaves the record unchanged.
    if (!Passed(ValidateSetCnx(page))) {
        return false;
    }
    StoreSetCnx(page, record);
    return true;
}

} // namespace ondara

/*
 * Edits a connection command with a destination, optional limits and generator values, many of
 * which enable or relabel one another. The page keeps its state in m_page; a user action runs
 * Change, which reads the widgets into it, applies the change and lets Show write it back and set
 * the dependent controls from StatesOf. Values must come before Show, or typed text would be lost.
 * LoadCommand and StoreCommand carry the same structure from and to the record, with a validation
 * before the store.
 */
#include "automation/editor/command_page_start_cnx.h"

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
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace ondara {

namespace {

// Counts from midnight, so 3661 seconds become 01:01:01. QTime wraps after a day: 86400 gives
// 00:00:00 again, so a duration must stay below that to come back unchanged from Values.
QTime TimeOfSeconds(int seconds) {
    return QTime(0, 0).addSecs(seconds);
}

} // namespace

StartCnxCommandPage::StartCnxCommandPage(const CommandPageEnvironment& environment, QWidget* parent)
    : CommandPage(environment, parent) {
    const DialogUnits units(this);
    auto* layout = new QVBoxLayout(this);

    m_connections = new ConnectionBoxesGroup(QString(), false, this);
    layout->addWidget(m_connections);

    auto* destinationRow = new QHBoxLayout;
    auto* destinationGroup = new QGroupBox(QStringLiteral("Destination IP Address or Host Name"), this);
    auto* destinationLayout = new QGridLayout(destinationGroup);
    m_destination = new QLineEdit(destinationGroup);
    m_destination->setObjectName(QStringLiteral("destination"));
    m_destination->setMaxLength(kAddressMaxLength);
    destinationLayout->addWidget(m_destination, 0, 0, 1, 3);
    m_portLabel = new QLabel(QStringLiteral("Port:"), destinationGroup);
    m_port = NumericEdit(destinationGroup, kPortField);
    m_port->setObjectName(QStringLiteral("port"));
    m_port->setFixedWidth(units.X(34));
    m_protocol = new QComboBox(destinationGroup);
    m_protocol->setObjectName(QStringLiteral("protocol"));
    for (const char* name : kStartProtocolNames) {
        m_protocol->addItem(QLatin1String(name));
    }
    destinationLayout->addWidget(m_portLabel, 1, 0);
    destinationLayout->addWidget(m_port, 1, 1);
    destinationLayout->addWidget(m_protocol, 1, 2, Qt::AlignLeft);
    destinationLayout->setColumnStretch(2, 1);
    destinationRow->addWidget(destinationGroup, 1);
    auto* dscpGroup = new QGroupBox(QStringLiteral("DSCP"), this);
    auto* dscpLayout = new QVBoxLayout(dscpGroup);
    m_dscp = HexEdit(dscpGroup, kDscpMaxLength);
    m_dscp->setObjectName(QStringLiteral("dscp"));
    m_dscp->setFixedWidth(units.X(20));
    dscpLayout->addWidget(m_dscp);
    dscpLayout->addStretch(1);
    destinationRow->addWidget(dscpGroup);
    layout->addLayout(destinationRow);

    auto* limits = new QGridLayout;
    m_volumeBox = new QCheckBox(QStringLiteral("Volume per connection"), this);
    m_volumeBox->setObjectName(QStringLiteral("volumeBox"));
    m_volume = NumericEdit(this, kVolumeField);
    m_volume->setObjectName(QStringLiteral("volume"));
    m_volume->setFixedWidth(units.X(30));
    m_unit = new QComboBox(this);
    m_unit->setObjectName(QStringLiteral("unit"));
    m_durationBox = new QCheckBox(QStringLiteral("Duration"), this);
    m_durationBox->setObjectName(QStringLiteral("durationBox"));
    m_duration = new QTimeEdit(this);
    m_duration->setObjectName(QStringLiteral("duration"));
    m_duration->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    limits->addWidget(m_volumeBox, 0, 0);
    limits->addWidget(m_volume, 0, 1);
    limits->addWidget(m_unit, 0, 2, Qt::AlignLeft);
    limits->addWidget(m_durationBox, 1, 0);
    limits->addWidget(m_duration, 1, 1, 1, 2, Qt::AlignLeft);
    limits->setColumnStretch(3, 1);
    layout->addLayout(limits);

    m_sizeGroup = new QGroupBox(QLatin1String(kDelayGroupCaption), this);
    auto* sizeLayout = new QGridLayout(m_sizeGroup);
    m_dataSize = NumericEdit(m_sizeGroup, kDataSizeField);
    m_dataSize->setObjectName(QStringLiteral("dataSize"));
    m_dataSize->setFixedWidth(units.X(34));
    m_delayLabel = new QLabel(QStringLiteral("IPD (in ms): "), m_sizeGroup);
    m_delay = NumericEdit(m_sizeGroup, kDelayField);
    m_delay->setObjectName(QStringLiteral("delay"));
    m_delay->setFixedWidth(units.X(30));
    sizeLayout->addWidget(new QLabel(QStringLiteral("Data Size (in bytes): "), m_sizeGroup), 0, 0);
    sizeLayout->addWidget(m_dataSize, 0, 1);
    sizeLayout->addWidget(m_delayLabel, 0, 2);
    sizeLayout->addWidget(m_delay, 0, 3);
    sizeLayout->setColumnStretch(4, 1);

    layout->addWidget(m_sizeGroup);

    m_mean = NumericEdit(this, kMeanThroughputField);
    auto* meanFrame = new MeanThroughputFrame(kMeanThroughputCaption, m_mean, units.X(36), this);
    m_meanBox = meanFrame->Box();
    m_valueLabel = meanFrame->ValueLabel();
    m_sizeAdjustable = meanFrame->SizeAdjustable();
    m_delayAdjustable = meanFrame->DelayAdjustable();
    // The click flips the flag in the page and does not read the box, because Values leaves
    // meanChecked as m_page has it; Show then sets the box to the result.
    connect(meanFrame, &MeanThroughputFrame::boxClicked, this,
            [this] { Change([](StartCnxPage& page) { page.meanChecked = !page.meanChecked; }); });
    connect(meanFrame, &MeanThroughputFrame::adjustmentChosen, this, [this](bool dataSize) {
        Change([dataSize](StartCnxPage& page) { page.dataSizeAdjustable = dataSize; });
    });
    layout->addWidget(meanFrame);
    layout->addStretch(1);

    // The unit names follow the setting the tool holds now; the mean throughput's caption the
    // setting read again as the page opens.
    const bool binaryUnits = environment.UsedUnit();
    // The page stores the unit as its row in this list, so both name tables need their five
    // entries in the same order. The setting changes the names shown, not the stored row.
    for (int i = 0; i < 5; ++i) {
        m_unit->addItem(QLatin1String(binaryUnits ? kBinaryUnitNames[i] : kUnitTokens[i]));
    }
    // Reloading is optional, and without it the first answer is used again. If UsedUnit gave false
    // and the reload gives true, the list keeps the names from kUnitTokens while the caption is
    // the binary one.
    const bool binaryNow = environment.reloadSettings ? environment.reloadSettings() : binaryUnits;
    m_meanBox->setText(QLatin1String(binaryNow ? kMeanThroughputBinaryCaption : kMeanThroughputCaption));

    // The boxes affect no other control, so their values are taken over without a Show.
    connect(m_connections, &ConnectionBoxesGroup::boxesChanged, this, [this] { m_page = Values(); });
    // Values has already read the new protocol, so nothing is left to change; Show is needed to
    // enable and relabel the controls for it.
    connect(m_protocol, &QComboBox::activated, this, [this](int) { Change([](StartCnxPage&) {}); });
    // Values does not read the volume and duration boxes either, so these two functions work on
    // the page as kept in m_page, and Show sets the boxes to the outcome.
    connect(m_volumeBox, &QCheckBox::clicked, this, [this] { Change(ToggleVolume); });
    connect(m_durationBox, &QCheckBox::clicked, this, [this] { Change(ToggleDuration); });
    // This has to follow the filling of the protocol and unit lists, since a row cannot be
    // selected in an empty list and Values would then read -1.
    Show(m_page);
}

// Starts from m_page to keep the four flags that are not read here: volumeChecked,
// durationChecked, meanChecked and dataSizeAdjustable. The rest comes from the widgets, greyed
// ones included, so a value typed before its control was greyed is still in the page.
StartCnxPage StartCnxCommandPage::Values() const {
    StartCnxPage page = m_page;
    page.connections = m_connections->Boxes();
    page.destination = EditText(m_destination);
    page.port = EditText(m_port);
    page.protocol = m_protocol->currentIndex();
    page.dscp = EditText(m_dscp);
    page.volume = EditText(m_volume);
    page.unit = m_unit->currentIndex();
    // The reverse of TimeOfSeconds: 01:30:00 on the picker gives 5400.
    page.durationSeconds = QTime(0, 0).secsTo(m_duration->time());
    page.dataSize = EditText(m_dataSize);
    page.delay = EditText(m_delay);
    page.meanThroughput = EditText(m_mean);
    return page;
}

// Brings m_page up to date before the change, so the change sees what the user has typed, and then
// shows the result in full because one flag can affect several controls.
void StartCnxCommandPage::Change(const std::function<void(StartCnxPage&)>& change) {
    m_page = Values();
    change(m_page);
    Show(m_page);
}

// Writes the values first and the states after them. The signals connected to the protocol list
// and the check boxes react to the user and not to setCurrentIndex or setChecked, so showing a
// page does not start another Change through them.
void StartCnxCommandPage::Show(const StartCnxPage& page) {
    m_page = page;
    m_connections->SetBoxes(page.connections);
    SetEditText(m_destination, page.destination, kAddressMaxLength);
    SetEditText(m_port, page.port, kPortField.maxLength);
    m_protocol->setCurrentIndex(page.protocol);
    SetEditText(m_dscp, page.dscp, kDscpMaxLength);
    m_volumeBox->setChecked(page.volumeChecked);
    SetEditText(m_volume, page.volume, kVolumeField.maxLength);
    m_unit->setCurrentIndex(page.unit);
    m_durationBox->setChecked(page.durationChecked);
    m_duration->setTime(TimeOfSeconds(page.durationSeconds));
    SetEditText(m_dataSize, page.dataSize, kDataSizeField.maxLength);
    SetEditText(m_delay, page.delay, kDelayField.maxLength);
    m_meanBox->setChecked(page.meanChecked);
    SetEditText(m_mean, page.meanThroughput, kMeanThroughputField.maxLength);
    m_sizeAdjustable->setChecked(page.dataSizeAdjustable);
    m_delayAdjustable->setChecked(!page.dataSizeAdjustable);

    // The states are worked out from the page being shown, so the rules for what is enabled stay
    // in StatesOf and this method just applies them.
    const StartCnxStates states = StatesOf(page);
    m_portLabel->setEnabled(states.port);
    EnableEdit(m_port, states.port);
    // The box has a state of its own, apart from the controls it governs: it can be enabled while
    // the value and the radios are greyed.
    m_meanBox->setEnabled(states.meanBox);
    m_valueLabel->setEnabled(states.meanControls);
    EnableEdit(m_mean, states.meanControls);
    m_sizeAdjustable->setEnabled(states.meanControls);
    m_delayAdjustable->setEnabled(states.meanControls);
    m_volumeBox->setEnabled(states.volumeBox);
    EnableEdit(m_volume, states.volumeControls);
    m_unit->setEnabled(states.volumeControls);
    // Only the time picker is greyed here; the duration box stays usable so that the limit can be
    // switched on.
    m_duration->setEnabled(states.durationPicker);
    EnableEdit(m_dataSize, states.dataSize);
    EnableEdit(m_delay, states.delay);
    // The delay's label and the group's title depend on the page as well, so they are set on every
    // Show and not just once in the constructor.
    m_delayLabel->setText(QLatin1String(states.delayLabel));
    m_sizeGroup->setTitle(QLatin1String(states.sizeGroupCaption));
}

void StartCnxCommandPage::LoadCommand(const CommandRecord& record) {
    // The record is loaded over the current values, so a field that LoadStartCnx leaves alone
    // keeps what the page shows.
    StartCnxPage page = Values();
    LoadStartCnx(record, page);
    Show(page);
}

bool StartCnxCommandPage::StoreCommand(CommandRecord& record) {
    const StartCnxPage page = Values();
    // The check comes before the store, so a refused page returns false with the record untouched.
    if (!Passed(ValidateStartCnx(page))) {
        return false;
    }
    StoreStartCnx(page, record);
    return true;
}

} // namespace ondara

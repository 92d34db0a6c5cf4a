/*
 * Holds the parameters of one command in two places: m_page keeps the check boxes and radios,
 * while the other values stay in their controls. The editing dialog builds the page, calls
 * LoadCommand when it modifies an existing line, and calls StoreCommand on OK. Values() returns
 * its result by value, so a caller's copy does not follow later edits. The control pointers must
 * not be kept beyond the page, which the dialog deletes when another command is picked.
 */
#pragma once

// SET AND START CONNECTION(S) (Sender part): the connections, their destination, port and
// protocol, DSCP, a volume or a duration, the data size and delay, and a mean throughput.

#include "automation/editor/command_page.h"
#include "automation/engine/command_page_connection_rules.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTimeEdit;

namespace ondara {

class ConnectionBoxesGroup;

class StartCnxCommandPage final : public CommandPage {
    Q_OBJECT

public:
    StartCnxCommandPage(const CommandPageEnvironment& environment, QWidget* parent);

    // Not called for an inserted command, so a new page has to be usable without it.
    void LoadCommand(const CommandRecord& record) override;
    // Returning false keeps the dialog open; the dialog passes in a zeroed record.
    bool StoreCommand(CommandRecord& record) override;

    StartCnxPage Values() const;
    ConnectionBoxesGroup* Connections() const { return m_connections; }
    QLineEdit* DestinationEdit() const { return m_destination; }
    CMyEdit* PortEdit() const { return m_port; }
    QComboBox* ProtocolList() const { return m_protocol; }
    CMyEdit* DscpEdit() const { return m_dscp; }
    QCheckBox* VolumeBox() const { return m_volumeBox; }
    CMyEdit* VolumeEdit() const { return m_volume; }
    QComboBox* UnitList() const { return m_unit; }
    QCheckBox* DurationBox() const { return m_durationBox; }
    QTimeEdit* DurationPicker() const { return m_duration; }
    CMyEdit* DataSizeEdit() const { return m_dataSize; }
    CMyEdit* DelayEdit() const { return m_delay; }
    QLabel* DelayLabel() const { return m_delayLabel; }
    QGroupBox* SizeGroup() const { return m_sizeGroup; }
    QCheckBox* MeanBox() const { return m_meanBox; }
    CMyEdit* MeanEdit() const { return m_mean; }
    QRadioButton* DataSizeAdjustableRadio() const { return m_sizeAdjustable; }
    QRadioButton* DelayAdjustableRadio() const { return m_delayAdjustable; }

private:
    void Show(const StartCnxPage& page);
    void Change(const std::function<void(StartCnxPage&)>& change);

    // The check boxes and radios the page sets itself; the rest is read from the controls.
    StartCnxPage m_page;
    // This pointer and those below have no default value, so the constructor must set them before
    // anything reads them.
    ConnectionBoxesGroup* m_connections;
    QLineEdit* m_destination;
    QLabel* m_portLabel;
    CMyEdit* m_port;
    QComboBox* m_protocol;
    CMyEdit* m_dscp;
    QCheckBox* m_volumeBox;
    CMyEdit* m_volume;
    QComboBox* m_unit;
    QCheckBox* m_durationBox;
    QTimeEdit* m_duration;
    QGroupBox* m_sizeGroup;
    CMyEdit* m_dataSize;
    QLabel* m_delayLabel;
    CMyEdit* m_delay;
    QCheckBox* m_meanBox;
    QLabel* m_valueLabel;
    CMyEdit* m_mean;
    QRadioButton* m_sizeAdjustable;
    QRadioButton* m_delayAdjustable;
};

} // namespace ondara

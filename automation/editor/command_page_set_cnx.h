/*
 * Declares a page that keeps a SetCnxPage beside its widgets: Values reads the widgets over it,
 * Change alters it and Show writes it back to them.
 */
#pragma once

// SET CONNECTION(S) (Receiver part): the connections, their remote address, port, protocol and
// working mode, with the generator values or the file of the file modes.

#include "automation/editor/command_page.h"
#include "automation/engine/command_page_connection_rules.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedLayout;

namespace ondara {

class ConnectionBoxesGroup;

class SetCnxCommandPage final : public CommandPage {
    Q_OBJECT

public:
    SetCnxCommandPage(const CommandPageEnvironment& environment, QWidget* parent);

    void LoadCommand(const CommandRecord& record) override;
    bool StoreCommand(CommandRecord& record) override;

    // Returns what a store would validate now, including text typed since m_page was last updated.
    SetCnxPage Values() const;
    ConnectionBoxesGroup* Connections() const { return m_connections; }
    QLineEdit* AddressEdit() const { return m_address; }
    CMyEdit* PortEdit() const { return m_port; }
    QComboBox* ProtocolList() const { return m_protocol; }
    QComboBox* ModeList() const { return m_mode; }
    QWidget* GeneratorControls() const { return m_generator; }
    QCheckBox* MeanBox() const { return m_meanBox; }
    CMyEdit* MeanEdit() const { return m_mean; }
    QRadioButton* DataSizeAdjustableRadio() const { return m_sizeAdjustable; }
    QRadioButton* DelayAdjustableRadio() const { return m_delayAdjustable; }
    CMyEdit* DataSizeEdit() const { return m_dataSize; }
    CMyEdit* DelayEdit() const { return m_delay; }
    QGroupBox* FileGroup() const { return m_fileGroup; }
    QLineEdit* FileEdit() const { return m_file; }
    QPushButton* BrowseButton() const { return m_browse; }

private:
    // Takes the page over into m_page and writes it to the widgets, so anything typed but not yet
    // read by Values is overwritten.
    void Show(const SetCnxPage& page);
    void Change(const std::function<void(SetCnxPage&)>& change);
    void OnBrowse();

    // The values as last read or shown. It is the only place Values can take meanChecked and
    // dataSizeAdjustable from; the text fields in it can lag behind the edits.
    SetCnxPage m_page;
    ConnectionBoxesGroup* m_connections;
    QLineEdit* m_address;
    CMyEdit* m_port;
    QComboBox* m_protocol;
    QComboBox* m_mode;
    // Holds m_nothing, m_generator and m_fileGroup, one of which is visible at a time.
    QStackedLayout* m_modeArea;
    QWidget* m_nothing;
    QWidget* m_generator;
    QCheckBox* m_meanBox;
    QLabel* m_valueLabel;
    CMyEdit* m_mean;
    QRadioButton* m_sizeAdjustable;
    QRadioButton* m_delayAdjustable;
    CMyEdit* m_dataSize;
    CMyEdit* m_delay;
    QGroupBox* m_fileGroup;
    QLineEdit* m_file;
    QPushButton* m_browse;
};

} // namespace ondara

#pragma once

// The interface, IP-version and source-port dialog of one connection row (both pages open it),
// and the picker of one address of a multihomed interface. The widgets show the dialog's state
// object and forward the user's choices to it.

#include "main_program/pages/config_cnx_state.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace ondara {

class CMyEdit;
class CSxGroupBox;
class DialogUnits;
class ElidedText;
class HelpPageService;

class CConfigCnx final : public QDialog {
    Q_OBJECT

public:
    // record: the row's sender or receiver record; row: its interface values; addressInvalid:
    // the row's unresolved flag; interfaces: where the list comes from; help: shows the guide.
    // Opening fills the dialog (and may already refresh record and row).
    CConfigCnx(int cnx, CnxParameters& record, RowInterfaceValues& row, bool addressInvalid,
               InterfaceSource& interfaces, std::atomic<bool>& ipv6Available, HelpPageService& help,
               QWidget* parent = nullptr, const AddressResolver& resolver = SystemResolver());
    ~CConfigCnx() override;

    ConfigCnxState& State() { return m_state; }
    QComboBox* InterfaceList() const { return m_interfaces; }
    QRadioButton* VersionRadio(IpVersionChoice choice) const;
    QPushButton* SelectAddressButton() const { return m_selectAddress; }
    QCheckBox* SourcePortCheck() const { return m_sourcePortCheck; }
    CMyEdit* SourcePortEdit() const { return m_sourcePortEdit; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* HelpButton() const { return m_help; }
    // Texts shown in the summary, and the selected address, for the tests and the gallery.
    QString SummaryText(int controlId) const;

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    CSxGroupBox* BuildInterfaceGroup(const DialogUnits& du);
    CSxGroupBox* BuildVersionGroup();
    CSxGroupBox* BuildAddressGroup(const DialogUnits& du);
    CSxGroupBox* BuildSourcePortGroup(const DialogUnits& du);
    CSxGroupBox* BuildSummaryGroup(const DialogUnits& du);
    QDialogButtonBox* BuildButtons();
    void Connect(QDialogButtonBox* buttons);
    void Render();
    void OnSelectIPAddress();

    HelpPageService& m_helpPages;
    ConfigCnxState m_state;
    bool m_rendering = false;
    CSxGroupBox* m_interfaceGroup = nullptr;
    QComboBox* m_interfaces = nullptr;
    QLabel* m_note = nullptr;
    CSxGroupBox* m_versionGroup = nullptr;
    QLabel* m_versionText1 = nullptr;
    QLabel* m_versionText2 = nullptr;
    QButtonGroup* m_versions = nullptr;
    QRadioButton* m_ipv4Only = nullptr;
    QRadioButton* m_ipv6Only = nullptr;
    QRadioButton* m_automatic = nullptr;
    CSxGroupBox* m_addressGroup = nullptr;
    QPushButton* m_selectAddress = nullptr;
    QLabel* m_addressLabel = nullptr;
    QLabel* m_selectedAddress = nullptr;
    CSxGroupBox* m_sourcePortGroup = nullptr;
    QCheckBox* m_sourcePortCheck = nullptr;
    QLabel* m_sourcePortCheckText = nullptr;
    CMyEdit* m_sourcePortEdit = nullptr;
    CSxGroupBox* m_summaryGroup = nullptr;
    QLabel* m_sourcePortLabel = nullptr;
    QLabel* m_sourcePortValue = nullptr;
    QLabel* m_hostName = nullptr;
    QLabel* m_resolvedAddress = nullptr;
    QLabel* m_ipProtocol = nullptr;
    ElidedText* m_selectedInterface = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_help = nullptr;
};

class CSelect_IPAddr final : public QDialog {
    Q_OBJECT

public:
    CSelect_IPAddr(InterfaceEntry& entry, bool ipv6Mode, QWidget* parent = nullptr);

    QComboBox* AddressList() const { return m_addresses; }
    void accept() override;

private:
    InterfaceEntry& m_entry;
    bool m_ipv6Mode;
    QComboBox* m_addresses = nullptr;
};

} // namespace ondara

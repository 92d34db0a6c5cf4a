/*
 * Edits a command that holds connections, an IP version and an address, using a
 * SelectInterfacePage as the carrier between record and widgets. Loading goes from the record to a
 * page to the widgets, and storing goes back the same way with a validation before the record is
 * touched. The page is built anew each time, so the widgets alone hold the state in between.
 */
#include "automation/editor/command_page_select_interface.h"

#include "automation/editor/command_page_widgets.h"
#include "automation/engine/command_page_connection_rules.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ondara {

SelectInterfaceCommandPage::SelectInterfaceCommandPage(const CommandPageEnvironment& environment,
                                                       QWidget* parent)
    : CommandPage(environment, parent) {
    auto* layout = new QVBoxLayout(this);
    m_connections = new ConnectionBoxesGroup(QStringLiteral("Connections to set"), true, this);
    layout->addWidget(m_connections);
    auto* versionGroup = new QGroupBox(QStringLiteral("IP Version"), this);
    auto* versionLayout = new QHBoxLayout(versionGroup);
    m_ipv4 = new QRadioButton(QStringLiteral("IPv4"), versionGroup);
    m_ipv6 = new QRadioButton(QStringLiteral("IPv6"), versionGroup);
    m_ipv4->setObjectName(QStringLiteral("ipv4"));
    m_ipv6->setObjectName(QStringLiteral("ipv6"));
    versionLayout->addWidget(m_ipv4);
    versionLayout->addWidget(m_ipv6);
    versionLayout->addStretch(1);
    layout->addWidget(versionGroup);
    auto* addressGroup = new QGroupBox(QStringLiteral("Local IP Address (optional)"), this);
    auto* addressLayout = new QVBoxLayout(addressGroup);
    m_address = new QLineEdit(addressGroup);
    m_address->setObjectName(QStringLiteral("address"));
    m_address->setMaxLength(kAddressMaxLength);
    addressLayout->addWidget(m_address);
    layout->addWidget(addressGroup);
    layout->addStretch(1);
    // The two radios share their group: exactly one of them stays checked.
    m_ipv4->setChecked(true);
}

void SelectInterfaceCommandPage::LoadCommand(const CommandRecord& record) {
    // Loading starts from a default page and not from the widgets, so nothing shown for an earlier
    // command gets into this one.
    SelectInterfacePage page;
    LoadSelectInterface(record, page);
    m_connections->SetBoxes(page.connections);
    (page.ipv6 ? m_ipv6 : m_ipv4)->setChecked(true);
    SetEditText(m_address, page.address, kAddressMaxLength);
}

bool SelectInterfaceCommandPage::StoreCommand(CommandRecord& record) {
    // One radio is enough to tell the version, because exactly one of the two is checked: IPv4 off
    // means IPv6.
    const SelectInterfacePage page{m_connections->Boxes(), !m_ipv4->isChecked(), EditText(m_address)};
    // A failed check returns before the store, so the record keeps its old values.
    if (!Passed(ValidateSelectInterface(page))) {
        return false;
    }
    StoreSelectInterface(page, record);
    return true;
}

} // namespace ondara

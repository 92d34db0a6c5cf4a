/*
 * Declares a page that moves its values between a command record and its widgets; the accessors
 * hand out those widgets without giving up ownership.
 */
#pragma once

// SELECT INTERFACE FOR CONNECTION(S): the connections, the IP version and a local address.

#include "automation/editor/command_page.h"

class QLineEdit;
class QRadioButton;

namespace ondara {

class ConnectionBoxesGroup;

class SelectInterfaceCommandPage final : public CommandPage {
    Q_OBJECT

public:
    SelectInterfaceCommandPage(const CommandPageEnvironment& environment, QWidget* parent);

    void LoadCommand(const CommandRecord& record) override;
    bool StoreCommand(CommandRecord& record) override;

    ConnectionBoxesGroup* Connections() const { return m_connections; }
    QRadioButton* Ipv4Radio() const { return m_ipv4; }
    QRadioButton* Ipv6Radio() const { return m_ipv6; }
    QLineEdit* AddressEdit() const { return m_address; }

private:
    // The widgets are created under the page as their Qt ancestor and are deleted with it, so
    // these pointers need no delete.
    ConnectionBoxesGroup* m_connections;
    QRadioButton* m_ipv4;
    QRadioButton* m_ipv6;
    QLineEdit* m_address;
};

} // namespace ondara

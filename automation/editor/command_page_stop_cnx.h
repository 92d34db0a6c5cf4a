/*
 * Declares a page whose sole state is its group of connection boxes; it keeps no second copy, so
 * what is stored is what the boxes show.
 */
#pragma once

// STOP CONNECTION(S) (Sender part): the connections to stop.

#include "automation/editor/command_page.h"

namespace ondara {

class ConnectionBoxesGroup;

class StopCnxCommandPage final : public CommandPage {
    Q_OBJECT

public:
    StopCnxCommandPage(const CommandPageEnvironment& environment, QWidget* parent);

    void LoadCommand(const CommandRecord& record) override;
    bool StoreCommand(CommandRecord& record) override;

    ConnectionBoxesGroup* Connections() const { return m_connections; }

private:
    ConnectionBoxesGroup* m_connections;
};

} // namespace ondara

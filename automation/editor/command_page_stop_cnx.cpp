/*
 * Moves the connection choice between a command record and the check boxes, with a StopCnxPage as
 * the step between, so the load, check and store rules work without widgets.
 */
#include "automation/editor/command_page_stop_cnx.h"

#include "automation/editor/command_page_widgets.h"
#include "automation/engine/command_page_connection_rules.h"

#include <QVBoxLayout>

namespace ondara {

StopCnxCommandPage::StopCnxCommandPage(const CommandPageEnvironment& environment, QWidget* parent)
    : CommandPage(environment, parent) {
    auto* layout = new QVBoxLayout(this);
    m_connections = new ConnectionBoxesGroup(QStringLiteral("Connections to stop"), true, this);
    layout->addWidget(m_connections);
    layout->addStretch(1);
}

void StopCnxCommandPage::LoadCommand(const CommandRecord& record) {
    StopCnxPage page;
    LoadStopCnx(record, page);
    m_connections->SetBoxes(page.connections);
}

// The check comes before the store, so a refused page leaves the record untouched.
bool StopCnxCommandPage::StoreCommand(CommandRecord& record) {
    const StopCnxPage page{m_connections->Boxes()};
    if (!Passed(ValidateStopCnx(page))) {
        return false;
    }
    StoreStopCnx(page, record);
    return true;
}

} // namespace ondara

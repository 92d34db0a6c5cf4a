#pragma once

// The interface dialog of a connection row in the state the gallery pictures and the window table
// opens: a machine with three interfaces, sender row #03 to 127.0.0.1 from source port 40000, eth1
// chosen in IPv4 only.

#include "common/text_field.h"
#include "main_program/pages/config_cnx_dialog.h"
#include "tests/readiness/cnx_fixture.h"
#include "tests/support/fake_interfaces.h"

#include <QComboBox>
#include <QRadioButton>

namespace ondara::test {

inline void SourcePortRow(CnxParameters& record) {
    CopyText(record.address, "127.0.0.1");
    record.useSourcePort = 1;
    record.sourcePort = 40000;
}

// The user's choice in the open dialog: eth1, IPv4 only.
inline void ChooseEth1InIPv4(CConfigCnx& dialog) {
    dialog.State().OnSelchangeInterface(2);
    dialog.InterfaceList()->setCurrentIndex(2);
    dialog.VersionRadio(IpVersionChoice::IPv4Only)->click();
}

} // namespace ondara::test

#pragma once

// The main program's icon: the throughput graph's Tx and Rx curves on its black area.

#include <QIcon>

namespace ondara {

QIcon ProgramIcon();

} // namespace ondara

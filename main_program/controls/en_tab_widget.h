#pragma once

#include "main_program/controls/en_tab_control.h"

#include <QTabWidget>

namespace ondara {

// A tab widget whose bar is a CEnTabCtrl of the given custom look.
class CEnTabWidget final : public QTabWidget {
    Q_OBJECT

public:
    explicit CEnTabWidget(int customLook, QWidget* parent = nullptr);
    CEnTabCtrl* TabCtrl() const { return m_tabs; }

private:
    CEnTabCtrl* m_tabs;
};

} // namespace ondara

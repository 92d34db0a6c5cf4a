#include "main_program/controls/en_tab_widget.h"

namespace ondara {

CEnTabWidget::CEnTabWidget(QWidget* parent) : QTabWidget(parent), m_tabs(new CEnTabCtrl(this)) {
    setTabBar(m_tabs);
}

} // namespace ondara

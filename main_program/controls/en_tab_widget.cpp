/*
 * Installs the custom bar in the constructor, because QTabWidget needs its bar set before pages
 * are added.
 */
#include "main_program/controls/en_tab_widget.h"

namespace ondara {

CEnTabWidget::CEnTabWidget(int customLook, QWidget* parent)
    : QTabWidget(parent), m_tabs(new CEnTabCtrl(customLook, this)) {
    setTabBar(m_tabs);
}

} // namespace ondara

#pragma once

// The main window's menu bar: File (with the recent contexts), Edit (three pop-ups retitled for the
// tab in use), Configuration, File Downloading, Automation Tool and Help. Every command reaches the
// window by its id; the enabling follows main_menu_rules, for the bar after a tab change and for
// each pop-up as it opens.

#include "main_program/main_window/main_menu_rules.h"

#include <QObject>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;

namespace ondara {

class MainMenu final : public QObject {
    Q_OBJECT

public:
    struct Handlers {
        std::function<void(int id)> command;
        std::function<void(const std::string& path)> recentContext;
        std::function<MenuStateInputs()> inputs;
    };

    MainMenu(QMainWindow& window, Handlers handlers);

    QMenuBar* Bar() const { return m_bar; }
    // The pop-up at a position of the bar; nullptr for File Downloading, a command of the bar.
    QMenu* Popup(int position) const;
    // The bar's entry at a position.
    QAction* PositionAction(int position) const;
    QAction* Action(int id) const;
    QMenu* RecentMenu() const { return m_recent; }
    QMenu* EditPopup(int index) const { return m_editPopups[static_cast<std::size_t>(index)]; }

    void ApplyBarState(const MenuBarUpdate& update);
    void ApplyEditLayout(const EditMenuLayout& layout);
    void SetRecentContexts(const std::vector<std::string>& paths);
    // The pass of a pop-up about to open: the state of each of its commands.
    void UpdatePopup(QMenu* popup);

private:
    QAction* AddCommand(QMenu* menu, int id, const char* text);
    QMenu* AddPopup(const char* title);

    Handlers m_handlers;
    QMenuBar* m_bar = nullptr;
    std::vector<QAction*> m_positions;
    std::vector<QMenu*> m_popups;
    std::map<int, QAction*> m_actions;
    QMenu* m_recent = nullptr;
    std::array<QMenu*, 3> m_editPopups{};
};

} // namespace ondara

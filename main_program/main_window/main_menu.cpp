/*
 * Builds the window's menu bar once and keeps it in step with the program's state. The constructor
 * fills two lists indexed by bar position and a map from command id to action, and later calls
 * look entries up there. A chosen command leaves through the handlers with its id, a recent
 * context with its path. Enabling takes two paths: ApplyBarState for the bar's own entries, and
 * UpdatePopup, run as a pop-up opens, for the commands inside it.
 */
#include "main_program/main_window/main_menu.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace ondara {

MainMenu::MainMenu(QMainWindow& window, Handlers handlers)
    : QObject(&window), m_handlers(std::move(handlers)) {
    m_bar = window.menuBar();

    // The order in which entries join the bar fixes their positions, from 0 for File, and must
    // agree with the kMenu constants that index MenuBarUpdate.
    QMenu* file = AddPopup("&File");
    AddCommand(file, kCmdFileNew, "&New");
    AddCommand(file, kCmdFileOpen, "&Open ...");
    AddCommand(file, kCmdFileSave, "&Save");
    AddCommand(file, kCmdFileSaveAs, "Save &As ...");
    m_recent = file->addMenu(QStringLiteral("Recent &Contexts ..."));
    AddCommand(file, kCmdExit, "E&xit");

    QMenu* edit = AddPopup("&Edit");
    for (std::size_t i = 0; i < m_editPopups.size(); ++i) {
        m_editPopups[i] = edit->addMenu(QString());
        connect(m_editPopups[i], &QMenu::aboutToShow, this, [this, i] { UpdatePopup(m_editPopups[i]); });
    }
    // Owned by this object, not by a pop-up, so they survive being moved. They carry no id in
    // data(), which makes UpdatePopup pass over them. Their ids share m_actions with the kCmd ids
    // and must differ from those, or one action would replace the other.
    for (EditCommand c : kEditCommands) {
        auto* action = new QAction(QString::fromUtf8(EditCommandText(c)), this);
        const int id = static_cast<int>(c);
        connect(action, &QAction::triggered, this, [this, id] { m_handlers.command(id); });
        m_actions[id] = action;
    }
    ApplyEditLayout(EditMenuLayoutFor(false));

    QMenu* configuration = AddPopup("&Configuration");
    AddCommand(configuration, kCmdStackParameters, "&Stack Parameters ");
    AddCommand(configuration, kCmdGeneralParameters, "&General Parameters");
    AddCommand(configuration, kCmdAutoComplete, "&AutoComplete ...");

    // A command on the bar itself.
    QAction* downloading = AddCommand(nullptr, kCmdFileDownloading, "File &Downloading");
    // The nullptr pop-up keeps both lists the same length, so position 3 means this entry in each.
    m_bar->addAction(downloading);
    m_positions.push_back(downloading);
    m_popups.push_back(nullptr);

    QMenu* tool = AddPopup("&Automation Tool");
    AddCommand(tool, kCmdAutomationToolInfo, "Automation Tool, what for? ...");
    AddCommand(tool, kCmdOpenAutomationTool, "&Open the Automation Tool ...");
    AddCommand(tool, kCmdCloseAutomationTool, "&Close the Automation Tool");
    AddCommand(tool, kCmdShowAutomationTool, "&Bring the Automation Tool to the Top");

    QMenu* help = AddPopup("&Help");
    AddCommand(help, kCmdHelp, "Help");
    AddCommand(help, kCmdForewarnings, "Forewarnings...");
    AddCommand(help, kCmdGettingStarted, "Getting Started (IPv4) ...");
    AddCommand(help, kCmdAbout, "About Ondara V2 Vareveze");

    SetRecentContexts({});
}

QMenu* MainMenu::AddPopup(const char* title) {
    QMenu* menu = m_bar->addMenu(QString::fromUtf8(title));
    m_positions.push_back(menu->menuAction());
    m_popups.push_back(menu);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdatePopup(menu); });
    return menu;
}

// The id is kept in data() for UpdatePopup and as the map key for Action. With a null menu the
// caller places the action itself.
QAction* MainMenu::AddCommand(QMenu* menu, int id, const char* text) {
    auto* action = new QAction(QString::fromUtf8(text), this);
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { m_handlers.command(id); });
    if (menu != nullptr) {
        menu->addAction(action);
    }
    m_actions[id] = action;
    return action;
}

QMenu* MainMenu::Popup(int position) const {
    return position >= 0 && position < static_cast<int>(m_popups.size())
               ? m_popups[static_cast<std::size_t>(position)]
               : nullptr;
}

QAction* MainMenu::PositionAction(int position) const {
    return position >= 0 && position < static_cast<int>(m_positions.size())
               ? m_positions[static_cast<std::size_t>(position)]
               : nullptr;
}

QAction* MainMenu::Action(int id) const {
    const auto it = m_actions.find(id);
    return it != m_actions.end() ? it->second : nullptr;
}

// An empty position leaves that entry as it is. PositionAction's result is used unchecked, so
// kMenuPositions must not exceed the number of entries the constructor added.
void MainMenu::ApplyBarState(const MenuBarUpdate& update) {
    for (int p = 0; p < kMenuPositions; ++p) {
        if (const std::optional<bool>& state = update.positions[static_cast<std::size_t>(p)]; state) {
            PositionAction(p)->setEnabled(*state);
        }
    }
    if (update.editLayout) {
        ApplyEditLayout(*update.editLayout);
    }
}

// Going from sender to receiver layout, pop-up 0 takes the port commands while pop-up 2 still
// holds them; this works because removeAction detaches an action from one menu without deleting
// it.
void MainMenu::ApplyEditLayout(const EditMenuLayout& layout) {
    for (std::size_t i = 0; i < m_editPopups.size(); ++i) {
        QMenu* popup = m_editPopups[i];
        popup->setTitle(QString::fromStdString(layout[i].title));
        // The same actions move between the pop-ups; separators are made afresh.
        for (QAction* old : popup->actions()) {
            // The loop runs over a copy of the list, so removal does not disturb it. A separator
            // belongs to its pop-up and would pile up with each layout change if not deleted.
            popup->removeAction(old);
            if (old->isSeparator()) {
                delete old;
            }
        }
        for (const std::optional<EditCommand>& item : layout[i].items) {
            if (item) {
                popup->addAction(Action(static_cast<int>(*item)));
            } else {
                popup->addSeparator();
            }
        }
    }
}

void MainMenu::SetRecentContexts(const std::vector<std::string>& paths) {
    m_recent->clear();
    if (paths.empty()) {
        QAction* empty = m_recent->addAction(QStringLiteral("Empty ..."));
        empty->setData(kCmdRecentEmpty);
        empty->setEnabled(false);
        return;
    }
    int number = 1;
    for (const std::string& path : paths) {
        // The path goes in last, so a "%1" inside it is not taken for a place marker. Doubling "&"
        // shows it literally: "/a&b" in second place becomes "&2 /a&&b".
        QAction* entry = m_recent->addAction(QStringLiteral("&%1 %2").arg(number++).arg(
            QString::fromStdString(path).replace(u'&', QStringLiteral("&&"))));
        connect(entry, &QAction::triggered, this, [this, path] { m_handlers.recentContext(path); });
    }
}

void MainMenu::UpdatePopup(QMenu* popup) {
    if (popup == nullptr || !m_handlers.inputs) {
        return;
    }
    const MenuStateInputs in = m_handlers.inputs();
    const QList<QAction*> items = popup->actions();
    // File is recognised by its first item, so New must stay at the top.
    if (!items.isEmpty() && items.front() == Action(kCmdFileNew)) {
        // The File pop-up: every item, the recent contexts with them, follows the idle state first.
        const bool idle = AllIdle(in);
        for (QAction* item : items) {
            if (!item->isSeparator()) {
                item->setEnabled(idle);
            }
        }
    }
    // Runs after the idle pass because it overrides it: with the receiver page present and
    // receiving on, File is first greyed whole, then Save, Save As and Exit come back. The recent
    // contexts submenu is skipped here and keeps the idle state.
    for (QAction* item : items) {
        if (item->isSeparator() || item->menu() != nullptr) {
            continue;
        }
        bool ok = false;
        const int id = item->data().toInt(&ok);
        if (!ok) {
            continue;
        }
        // No value means CommandState has no rule for the id, and the item keeps its state.
        if (const std::optional<bool> state = CommandState(id, in)) {
            item->setEnabled(*state);
        }
    }
}

} // namespace ondara

#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;

namespace ui {

/// How an entry of the main menu follows the window's state.
enum MenuRule : unsigned {
    kPlain = 0,
    /// Enabled only while the administrator lock is open.
    kUnlockedOnly = 1u << 0,
    /// Disabled while the dispatch software holds the window.
    kNotInDispatch = 1u << 1,
    /// A check item.
    kCheckable = 1u << 2,
    /// Built but never shown.
    kHidden = 1u << 3,
};

/// One entry of the main-menu tree. Entries come in menu order; a menu's
/// entries follow it. A separator has the name "-".
struct MenuEntry {
    const char* name;    ///< object name ("m…" for a menu, "mi…" for an item)
    const char* parent;  ///< object name of the menu it sits in; nullptr on the bar
    const char* caption; ///< the text the operator sees (UTF-8)
    bool menu;           ///< opens a menu of its own
    unsigned rules;      ///< MenuRule flags
    const char* owner;   ///< the folder whose installation attaches the command
};

/// The whole main-menu tree of the workstation, fixed at build time. Every
/// feature finds its items here by object name; an item whose feature is
/// not built answers with notYetAvailableText().
const QList<MenuEntry>& mainMenuTable();

/// The table as text, one entry a line, indented by depth (the golden dump).
QString dumpMenuTable(const QList<MenuEntry>& table = mainMenuTable());
/// The menus as built on a menu bar, in the same form: what the operator
/// gets must be what the table says.
QString dumpMenuBar(const QMenuBar& bar, const QList<MenuEntry>& table = mainMenuTable());

/// The uniform answer of a command that is not built in this version.
QString notYetAvailableText(const QString& caption);

/// The main menu of the window: built from the table, it applies the lock
/// and dispatch rules and records which items a feature has taken.
class MainMenu : public QObject {
    Q_OBJECT
public:
    /// Builds every menu and item of `table` on `bar`.
    explicit MainMenu(QMenuBar& bar, const QList<MenuEntry>& table = mainMenuTable());

    /// The item (or the menu's own action) with this object name; throws
    /// std::logic_error for a name the table does not have, so that a
    /// feature never attaches to nothing.
    QAction* item(const QString& name) const;
    QMenu* menu(const QString& name) const;

    /// Attaches `command` to the item: it runs on every trigger. The item
    /// counts as built from then on.
    QAction* attach(const QString& name, QObject* context, std::function<void()> command);
    /// Marks the item as built by a feature that connects it itself.
    QAction* take(const QString& name);

    /// Every leaf item nobody has taken answers with the not-yet-available
    /// message through `show`; an item a feature takes afterwards stops
    /// doing so. Called once.
    void finishInstallation(std::function<void(const QString&)> show);
    bool isTaken(const QString& name) const { return m_taken.contains(name); }

    /// The lock: items with kUnlockedOnly are enabled only while unlocked.
    void setUnlocked(bool unlocked);
    /// Dispatch mode: items with kNotInDispatch are disabled in it.
    void setDispatchMode(bool on);

private:
    QHash<QString, QAction*> m_items;
    QHash<QString, QMenu*> m_menus;
    QHash<QString, unsigned> m_rules;
    QList<QString> m_leaves;
    QSet<QString> m_taken;
};

} // namespace ui

#pragma once

#include <QObject>

class QAction;

namespace ui {
class Shell;
}

namespace browser {

class BrowserPages;
class ChannelCommands;

/// The three-step browser as the main window carries it: the pages inside
/// the window's page hosts, the commands on the chosen channel and the
/// searches of "Дополнительно".
class BrowserFeature : public QObject {
    Q_OBJECT
public:
    explicit BrowserFeature(ui::Shell& shell);

    BrowserPages& pages() const { return *m_pages; }
    ChannelCommands& commands() const { return *m_commands; }

    /// Builds the house tree of Step 1 and shows Step 1 (sorted on the server
    /// while "Сортировка адресов (Сервер)" is enabled and checked).
    void rebuildHouseTree();
    /// "Коды параметров": writes "DBase/params.txt" and shows it.
    void showParameterCodes();

private:
    /// What Step 1 shows of a new connection, in the order the connection
    /// used to build it: region mode, house tree, region label, heat points.
    void showConnection();
    void showNoConnection();

    ui::Shell& m_shell;
    QAction* m_serverSort = nullptr;
    BrowserPages* m_pages = nullptr;
    ChannelCommands* m_commands = nullptr;
};

/// The browser's installation entry: fills the page hosts, attaches the
/// searches, "Сортировка адресов (Сервер)" and "Коды параметров" to their
/// menu items and follows the shell's events (the connection, which builds
/// or releases the trees of Step 1, changed addresses and regions, the lock,
/// the dispatch requests, the polling service's executed commands, the
/// state of "Разрешить" under "Мгновеные значения"). The feature lives as
/// long as the main window.
BrowserFeature& install(ui::Shell& shell);

} // namespace browser

#pragma once

#include <QObject>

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

private:
    ui::Shell& m_shell;
    BrowserPages* m_pages = nullptr;
    ChannelCommands* m_commands = nullptr;
};

/// The browser's installation entry: fills the page hosts, attaches the
/// searches to their menu items and follows the shell's events (the lock,
/// the dispatch requests, the polling service's executed commands, the
/// state of "Разрешить" under "Мгновеные значения"). The feature lives as
/// long as the main window.
BrowserFeature& install(ui::Shell& shell);

} // namespace browser

#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace app {
class Tdm;
}
namespace browser {
struct QuickModeRecord;
}

namespace ui {

class MainMenu;
class Operator;

/// What happens in the main window that a feature may want to follow.
/// The window emits them; features connect in their installation entry.
class ShellEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    /// The shared connection is open (after start-up, "Подключиться к БД"
    /// or a maintenance command's reconnect).
    void connected();
    /// The shared connection was closed or failed to open.
    void disconnected();
    /// The administrator lock opened (true) or closed (false).
    void lockChanged(bool unlocked);
    /// Step 1 chose a house (0: none).
    void houseSelected(int house);
    /// The dispatch software asks for the system of `concentrator` and
    /// `service` (1 cold water, 2 hot water, 3 heating) on Step 2.
    void dispatchRequest(int concentrator, int service);
    /// Registration changed addresses, concentrators or heat points: Step 1
    /// reads its trees again.
    void addressesChanged();
    /// The region list changed: Step 1 reads its region label again.
    void regionsChanged();
    /// The polling service executed a command for `concentrator`.
    void commandExecuted(int concentrator, int errorCode);
};

/// The main window as a feature sees it. A feature folder offers one
/// installation entry taking this; it attaches its commands to the menu
/// items by object name, connects to the events, and reads and writes the
/// database through the shared data module. Every call comes on the main
/// thread.
class Shell {
public:
    virtual ~Shell() = default;

    /// Parents every window and box of the feature.
    virtual QWidget* mainWindow() = 0;
    virtual MainMenu& menu() = 0;
    virtual ShellEvents& events() = 0;
    /// Boxes, questions, file choices, the wait window and the status bar.
    virtual Operator& person() = 0;
    /// The shared data module (nullptr until the window has one).
    virtual app::Tdm* dataModule() const = 0;
    /// The current selection of Step 2 that reports and commands read.
    virtual browser::QuickModeRecord& selection() = 0;
    /// The host widget of wizard page `step` (0..2), with a vertical layout.
    virtual QWidget* pageHost(int step) = 0;

    virtual bool isConnected() const = 0;
    virtual bool isUnlocked() const = 0;
    /// The schema version of the open database (0 before a connection).
    virtual int databaseVersion() const = 0;
    /// No operator watches: no box may wait for an answer.
    virtual bool unattended() const = 0;
    /// Started with command-line parameters.
    virtual bool hasCommandLineParameters() const = 0;

    /// Moves the wizard to page `step`; answers whether it got there.
    virtual bool showStep(int step) = 0;
    virtual void setStatusText(const QString& text) = 0;
    /// The wait window (and pending window events run once it shows).
    virtual void waitShow(const QString& text) = 0;
    virtual void waitHide() = 0;
    /// The text window with a file of the site folder.
    virtual void showTextFile(const QString& fileName) = 0;

    // --- what database maintenance does to the shell --------------------
    /// The connection was closed behind the window's back.
    virtual void markDisconnected() = 0;
    /// Opens the shared connection again, as "Подключиться к БД" does.
    virtual bool reconnect() = 0;
    /// The schema version the window keeps in memory changed.
    virtual void setDatabaseVersion(int version) = 0;
    /// The status bar after the version changed: the update offer below the
    /// current version, the database name otherwise.
    virtual void showVersionStatus() = 0;
    /// Ends the program (a completed update needs a fresh start).
    virtual void endProgram() = 0;
};

} // namespace ui

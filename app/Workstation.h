#pragma once

#include <QApplication>

namespace app {

/// The application object: every error that escapes an event handler
/// (a command) comes through notify(), hides the wait window and is shown;
/// the program keeps running.
class OrvelApplication : public QApplication {
    Q_OBJECT
public:
    OrvelApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

/// The whole life of the workstation process: the site folder, the
/// switches, the wait object, the main window's creation, the data module,
/// the show step and the message loop. Answers the exit code.
/// The hidden viewer switch turns the process into the progress viewer.
int runWorkstation(int argc, char** argv);

} // namespace app

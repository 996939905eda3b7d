#pragma once

#include "app/TOrvelBaseWindow.h"
#include "ui/ErrorBox.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

/// Every test of the shell runs in a site folder of its own, records the
/// message boxes instead of showing them and uses a D-Bus name of its own,
/// so that tests running side by side on one bus never meet.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString site() const { return m_dir.path(); }
    QString sitePath(const QString& name) const { return m_dir.filePath(name); }

    /// The main window after its creation steps, with `parameters` as its
    /// command line.
    std::unique_ptr<app::TOrvelBaseWindow> makeWindow(const QStringList& parameters = {});

    /// Writes "settings/database.ini" with the default connection.
    void writeSettings(const QString& dbPath);

    /// The debug trace "DBase/!a.txt" (empty when missing).
    QString traceText() const;

    QStringList m_messages;
    QTemporaryDir m_dir;
    QString m_oldCurrent;
};

/// True when a session bus answers (the tests run under dbus-run-session).
bool sessionBusAvailable();

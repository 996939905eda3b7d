// Current values on a real database: "Разрешить" through the real command and
// isql-fb on an embedded version-188 database, with the file in a private
// subfolder of the installation's current-values folder. Runs only where the
// server's configuration names that folder (scripts/deps sets it up).
#include "Fakes.h"

#include "db/Schema.h"
#include "db/update/Commands.h"
#include "db/update/FirebirdTools.h"
#include "db/update/ScriptTable.h"
#include "fb/Attachment.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <optional>

namespace db::update {
namespace {

// Runs the query in a read-only committed transaction and turns each row into its fields joined by
// '|', with NULL written as "NULL" and other values trimmed. A row of 1001 and 10030 thus compares
// as "1001|10030|...".
QStringList lines(fb::Attachment& a, const QString& sql)
{
    fb::Transaction tx(a, fb::TransactionOptions::readOnlyCommitted());
    fb::Statement st(tx, sql);
    QStringList out;
    for (const fb::Row& r : st.fetchAll()) {
        QStringList fields;
        for (const QVariant& v : r)
            fields << (v.isNull() ? QStringLiteral("NULL") : v.toString().trimmed());
        out << fields.join(u'|');
    }
    return out;
}

TEST(CurrentValuesReal, RecordingOnWritesTheFileAndOffDropsTheTable)
{
    const CurrentValuesPlace installation;
    const QString conf = platform::textfile::readText(installation.firebirdConf);
    // The test runs only where the server's configuration names the installation's folder for
    // external files and that folder is writable.
    if (!externalFileAccessAllows(conf, installation.folder))
        GTEST_SKIP() << installation.firebirdConf.toStdString()
                     << " has no ExternalFileAccess naming " << installation.folder.toStdString()
                     << " (scripts/deps adds it)";
    if (!QFileInfo(installation.folder).isWritable())
        GTEST_SKIP() << installation.folder.toStdString() << " is not writable here";

    // The server accepts files in subfolders of a restricted folder; the
    // command checks the folder it is given by name, so its copy of the
    // configuration lists the private subfolder beside the installation's.
    CurrentValuesPlace place;
    // A random subfolder name keeps repeated or parallel runs from sharing one data file.
    place.folder = installation.folder + QStringLiteral("/test-")
                   + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QTemporaryDir work, site;
    place.firebirdConf = work.filePath(QStringLiteral("firebird.conf"));
    {
        QFile f(place.firebirdConf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The copied configuration keeps every line of the installation's and adds a Restrict line
        // naming both folders, separated by ';'.
        f.write((conf + QStringLiteral("\nExternalFileAccess = Restrict %1;%2\n")
                            .arg(installation.folder, place.folder))
                    .toUtf8());
    }
    // Cleanup is declared after the temporary directories, so it is destroyed before them. It
    // deletes the private subfolder and restores the previous site folder even when an ASSERT
    // returns early.
    struct Cleanup {
        QString folder, previousSite;
        ~Cleanup()
        {
            QDir(folder).removeRecursively();
            platform::paths::setSiteFolder(previousSite);
        }
    } cleanup{place.folder, platform::paths::siteFolder()};
    // Anything resolved against the site folder lands in a temporary directory during the test.
    platform::paths::setSiteFolder(site.path());

    const QString path = work.filePath(QStringLiteral("orvel.fdb"));
    {
        // The fresh database is detached before the command runs, so the host and the tools can
        // attach to it.
        fb::Attachment a = fb::Attachment::create(path, {});
        db::buildFreshDatabase(a);
        a.detach();
    }

    testing::AttachedHost host;
    host.location = path;
    host.reconnect();
    FirebirdTools tools(path, {});
    ASSERT_TRUE(tools.missingTool().isEmpty()) << tools.missingTool().toStdString();
    const ScriptLoader carried;

    EXPECT_TRUE(setCurrentValuesRecording(host, tools, carried, place, {true, 188, path, 1}))
        << host.errors.join(u'\n').toStdString();
    ASSERT_TRUE(host.errors.isEmpty()) << host.errors.join(u'\n').toStdString();
    ASSERT_TRUE(host.connection);
    fb::Attachment& a = *host.connection;
    // Enabling recording must leave the RASHOD_M table in place.
    EXPECT_EQ(lines(a, QStringLiteral("select count(*) from RDB$RELATIONS "
                                      "where RDB$RELATION_NAME = 'RASHOD_M'")),
              QStringList{QStringLiteral("1")});

    {
        fb::Transaction tx(a);
        fb::Statement(tx, QStringLiteral("execute procedure UCV (1001, 21.5, '2024-02-01 10:00', 10030, 2)"))
            .execute();
        tx.commit();
    }
    // A value passed to UCV must show up as a row of the external table, with the numeric cast to
    // keep its five decimals.
    EXPECT_EQ(lines(a, QStringLiteral("select CHANNEL_ID, PARAM, REC_DATE, cast(RASHOD_VALUE as varchar(24)) from RASHOD_M")),
              QStringList{QStringLiteral("1001|10030|2024-02-01T10:00:00.000|21.50000")});
    EXPECT_TRUE(QFileInfo(place.file()).size() > 0);
    // One row is far below a megabyte, so the reported size is 0.
    EXPECT_EQ(currentValuesInfo(place), QStringLiteral("Размер файла данных (мб): 0"));

    EXPECT_FALSE(setCurrentValuesRecording(host, tools, carried, place, {false, 188, path, 1}))
        << host.errors.join(u'\n').toStdString();
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join(u'\n').toStdString();
    ASSERT_TRUE(host.connection);
    fb::Attachment& after = *host.connection;
    EXPECT_EQ(lines(after, QStringLiteral("select count(*) from RDB$RELATIONS "
                                          "where RDB$RELATION_NAME = 'RASHOD_M'")),
              QStringList{QStringLiteral("0")});
    // Disabling rewrites UCV_M so that its body exits without inserting.
    const QStringList body = lines(after, QStringLiteral("select RDB$PROCEDURE_SOURCE from RDB$PROCEDURES "
                                                         "where RDB$PROCEDURE_NAME = 'UCV_M'"));
    ASSERT_EQ(body.size(), 1);
    EXPECT_TRUE(body.first().contains(QStringLiteral("EXIT"))) << body.first().toStdString();
    EXPECT_FALSE(body.first().contains(QStringLiteral("INSERT"))) << body.first().toStdString();
    {
        // Values still pass through UCV, nothing goes to the file any more.
        const qint64 size = QFileInfo(place.file()).size();
        fb::Transaction tx(after);
        fb::Statement(tx, QStringLiteral("execute procedure UCV (1001, 22.5, '2024-02-01 11:00', 10030, 2)"))
            .execute();
        tx.commit();
        // The file size must stay the same after UCV is called with recording off.
        EXPECT_EQ(QFileInfo(place.file()).size(), size);
    }

    // "Запретить" again finds no table and still succeeds.
    EXPECT_FALSE(setCurrentValuesRecording(host, tools, carried, place, {false, 188, path, 1}));
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join(u'\n').toStdString();
    // A "Запретить" that stopped at its DROP TABLE left the table behind;
    // "Разрешить" still succeeds and records again.
    host.connection->execute(QStringLiteral("create table RASHOD_M external file '%1' (CHANNEL_ID integer, "
                                            "PARAM smallint, REC_DATE timestamp, RASHOD_VALUE numeric(18,5))")
                                 .arg(place.file()));
    // A table left behind by a half-finished disable must not stop recording from being enabled
    // again.
    EXPECT_TRUE(setCurrentValuesRecording(host, tools, carried, place, {true, 188, path, 1}));
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join(u'\n').toStdString();
    {
        const qint64 size = QFileInfo(place.file()).size();
        fb::Transaction tx(*host.connection);
        fb::Statement(tx, QStringLiteral("execute procedure UCV (1001, 23.5, '2024-02-01 12:00', 10030, 2)"))
            .execute();
        tx.commit();
        // The file must grow again once recording is back on.
        EXPECT_GT(QFileInfo(place.file()).size(), size);
    }
    // The connection is detached before the temporary directories and the data file are removed.
    host.connection->detach();
}

} // namespace
} // namespace db::update

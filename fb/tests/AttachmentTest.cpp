/*
 * GoogleTest cases for Attachment and Service, run against throwaway databases from TempDatabase.
 * They cover counting the attachments of a database, the character set and page size of a new
 * database, reading and setting generators by name, error codes and messages on failed opens, and
 * what detach, forceDetach and dropDatabase do while transactions or other attachments exist. The
 * embedded service manager is tested too, and the path through a loopback server is skipped when
 * no password or server is available.
 */
#include "fb/Attachment.h"
#include "fb/Error.h"
#include "fb/Service.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"
#include "fb/testing/TempDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(Attachment, CountsAttachmentsOfTheDatabase)
{
    fb::testing::TempDatabase db;
    // Only the fixture's own attachment exists at this point.
    EXPECT_EQ(db.attachment().attachmentCount(), 1);
    {
        fb::Attachment second = db.attachAgain();
        EXPECT_EQ(db.attachment().attachmentCount(), 2);
        EXPECT_EQ(second.attachmentCount(), 2);
        second.detach();
        EXPECT_FALSE(second.isAttached());
        // Once detached, the count is std::nullopt rather than 0.
        EXPECT_EQ(second.attachmentCount(), std::nullopt) << "a failure is not \"none\"";
    }
    // The second attachment was detached inside the block, so the count is back to one.
    EXPECT_EQ(db.attachment().attachmentCount(), 1);
}

TEST(Attachment, NewDatabaseTalksWin1251AndKeepsItsCredentials)
{
    fb::testing::TempDatabase db;
    // This holds only when ORVEL_TEST_FB_SERVER is unset, since TempDatabase otherwise goes
    // through a server.
    EXPECT_TRUE(db.attachment().isEmbedded());
    EXPECT_EQ(db.attachment().params().user, QStringLiteral("SYSDBA"));
    fb::Transaction tr(db.attachment(), fb::TransactionOptions::readOnlyCommitted());
    fb::Statement s(tr, QStringLiteral(
        "select trim(d.rdb$character_set_name), trim(c.rdb$character_set_name), m.mon$page_size"
        " from rdb$database d, mon$attachments a join rdb$character_sets c"
        " on c.rdb$character_set_id = a.mon$character_set_id, mon$database m"
        " where a.mon$attachment_id = current_connection"));
    s.execute();
    ASSERT_TRUE(s.fetch());
    EXPECT_EQ(s.getString(0), QStringLiteral("WIN1251")) << "default character set";
    EXPECT_EQ(s.getString(1), QStringLiteral("WIN1251")) << "connection character set";
    EXPECT_EQ(s.getInt32(2), 8192);
}

TEST(Attachment, GeneratorsReadAndSetByName)
{
    fb::testing::TempDatabase db;
    db.attachment().execute(QStringLiteral("create generator DBVersion"));
    // The generator was created unquoted, and the lookups succeed with "DBVERSION" and "dbversion"
    // as well as "DBVersion".
    EXPECT_EQ(db.attachment().generatorValue(QStringLiteral("DBVersion")), 0);
    db.attachment().setGenerator(QStringLiteral("DBVERSION"), 188);
    EXPECT_EQ(db.attachment().generatorValue(QStringLiteral("dbversion")), 188);

    EXPECT_THROW(db.attachment().generatorValue(QStringLiteral("NO_SUCH_GEN")), fb::Error);
    try {
        db.attachment().setGenerator(QStringLiteral("DBVersion to 0; --"), 1);
        FAIL() << "a name that is not an identifier must not reach the server";
    } catch (const fb::Error& e) {
        // An error code of 0 is what this test expects for the rejected name, unlike the nonzero
        // code of the server's refusal checked below.
        EXPECT_EQ(e.errorCode(), 0);
    }
    // The value is still 188, so the rejected call changed nothing.
    EXPECT_EQ(db.attachment().generatorValue(QStringLiteral("DBVersion")), 188);
}

TEST(Attachment, FailuresToOpenCarryTheServerMessage)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.fdb"));
    try {
        fb::Attachment::attach(missing, {});
        FAIL() << "expected an error";
    } catch (const fb::Error& e) {
        // A failed open carries a nonzero code and a message that names the file.
        EXPECT_NE(e.errorCode(), 0);
        EXPECT_TRUE(e.message().contains(QStringLiteral("missing.fdb"))) << e.what();
    }

    fb::testing::TempDatabase db;
    EXPECT_THROW(fb::Attachment::create(db.path(), db.params()), fb::Error) << "never overwrites a database";
}

TEST(Attachment, DetachedAttachmentFailsCleanly)
{
    fb::testing::TempDatabase db;
    fb::Attachment second = db.attachAgain();
    fb::Transaction tr(second);
    fb::Statement s(tr, QStringLiteral("select 1 from rdb$database"));
    // A detach is refused while the transaction is open, and the attachment stays usable.
    EXPECT_THROW(second.detach(), fb::Error) << "a transaction is still active";
    EXPECT_TRUE(second.isAttached());
    // forceDetach succeeds where detach failed. Afterwards the transaction, the statement and any
    // new Transaction on this attachment all throw.
    second.forceDetach();
    EXPECT_FALSE(second.isAttached());
    EXPECT_FALSE(tr.isActive()) << "rolled back by the forced detach";
    EXPECT_THROW(s.execute(), fb::Error);
    EXPECT_THROW(tr.start(), fb::Error);
    EXPECT_THROW(fb::Transaction{second}, fb::Error);
}

TEST(Attachment, DropRemovesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("drop.fdb"));
    fb::Attachment att = fb::Attachment::create(path, {}, fb::CreateOptions{4096});
    ASSERT_TRUE(QFile::exists(path));
    {
        fb::Attachment other = fb::Attachment::attach(path, {});
        // The drop is refused while another attachment exists. That attachment goes at the end of
        // the block, so the later drop succeeds.
        EXPECT_THROW(att.dropDatabase(), fb::Error) << "in use by another attachment";
        EXPECT_TRUE(att.isAttached());
    }
    // The attachment's own open transaction does not block the drop, and it ends up inactive.
    fb::Transaction open(att);
    att.dropDatabase();
    EXPECT_FALSE(att.isAttached());
    EXPECT_FALSE(open.isActive());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(Service, EmbeddedServiceManagerAnswers)
{
    // An empty host with default parameters attaches to the embedded service manager.
    fb::Service service = fb::Service::attach(QString(), fb::ConnectionParams{});
    EXPECT_TRUE(service.serverVersion().contains(QStringLiteral("Firebird 3"))) << service.serverVersion().toStdString();
    service.detach();
    EXPECT_FALSE(service.isAttached());
    EXPECT_THROW(service.serverVersion(), fb::Error);
}

TEST(Attachment, ServerPathOverLoopback)
{
    const std::optional<fb::testing::TestServer> server = fb::testing::loopbackServer();
    // Missing credentials or a missing server skip the test instead of failing it.
    if (!server)
        GTEST_SKIP() << "no SYSDBA password readable (run as root or set ORVEL_TEST_FB_PASSWORD)";
    QString why;
    if (!fb::testing::serverReachable(*server, &why))
        GTEST_SKIP() << "no Firebird server on localhost (scripts/fbserver start): " << why.toStdString();

    EXPECT_TRUE(fb::Service::attach(server->host, server->params).serverVersion().contains(QStringLiteral("Firebird 3")));
    fb::ConnectionParams wrong = server->params;
    // One extra character is enough to make the password wrong.
    wrong.password += QStringLiteral("x");
    EXPECT_THROW(fb::Service::attach(server->host, wrong), fb::Error) << "the server checks the password";

    fb::testing::TempDatabase db(*server);
    EXPECT_FALSE(db.attachment().isEmbedded());
    EXPECT_TRUE(db.location().startsWith(QStringLiteral("localhost:")));
    db.attachment().execute(QStringLiteral("create table T (ID integer, V varchar(30))"));
    {
        fb::Transaction tr(db.attachment());
        fb::Statement ins(tr, QStringLiteral("insert into T values (:id, :v)"));
        ins.setInt32(QStringLiteral("id"), 1);
        // This Cyrillic text goes through the server path and is read back by a second attachment.
        ins.setString(QStringLiteral("v"), QStringLiteral("Сервер на петле"));
        ins.execute();
        tr.commit();
    }
    fb::Attachment second = db.attachAgain();
    EXPECT_EQ(db.attachment().attachmentCount(), 2);
    fb::Transaction tr(second, fb::TransactionOptions::readOnlyCommitted());
    fb::Statement sel(tr, QStringLiteral("select V from T where ID = 1"));
    sel.execute();
    ASSERT_TRUE(sel.fetch());
    EXPECT_EQ(sel.getString(0), QStringLiteral("Сервер на петле"));
}

} // namespace

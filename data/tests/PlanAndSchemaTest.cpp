// The shared queries against the carried schema of a fresh database: the
// plan of the archive reads, the procedures the named queries call.
#include "DmFixture.h"

#include "fb/Error.h"

#include <firebird/Interface.h>

#include <QRegularExpression>

#include "db/testing/FreshDatabase.h"

namespace app::testing {
namespace {

QString planOf(fb::Statement& statement)
{
    Firebird::IMaster* master = Firebird::fb_get_master_interface();
    Firebird::ThrowStatusWrapper status(master->getStatus());
    QString plan;
    try {
        const char* text = statement.handle()->getPlan(&status, false);
        plan = QString::fromLatin1(text ? text : "");
    } catch (const Firebird::FbException&) {
    }
    status.dispose();
    return plan;
}

/// The data module on a fresh copy of the complete current database.
class CurrentDatabaseTest : public DmTest {
protected:
    void SetUp() override
    {
        DmTest::SetUp();
        settings.databaseName = fresh.path();
        settings.user = fb::ConnectionParams{}.user;
        settings.password.clear();
    }

    db::testing::FreshCopy fresh;
};

TEST_F(CurrentDatabaseTest, ArchiveQueriesReadThroughTheArchiveIndex)
{
    connect();
    for (const char* name : {"QrViewParam", "ibsqlRashodValue", "ibdtstRashoValueP", "ibdtstRashodValueT"}) {
        fb::Statement st = dm.query(QString::fromLatin1(name));
        const QString plan = planOf(st);
        EXPECT_TRUE(plan.contains(QStringLiteral("RASHOD2004_IDX1"))) << name << ": " << plan.toStdString();
        EXPECT_FALSE(plan.contains(QStringLiteral("NATURAL"))) << name << ": " << plan.toStdString();
    }
}

TEST_F(CurrentDatabaseTest, ConnectsQuietlyAtTheCurrentVersion)
{
    connect();
    expectQuietConnect();
    EXPECT_FALSE(dm.currentValuesAllowed());
    EXPECT_FALSE(dm.isServerDatabase());
}

// A named query whose procedure the schema carries must fit it (parameters,
// output columns of the ordering); one whose procedure is not carried fails
// only for that reason.
TEST_F(CurrentDatabaseTest, NamedQueriesFitTheCarriedProcedures)
{
    connect();
    static const QRegularExpression procedureCall(QStringLiteral("from\\s+(\\w+)\\s*\\("),
                                                  QRegularExpression::CaseInsensitiveOption);
    for (const QString& name : Tdm::namedQueries()) {
        const QString text = Tdm::namedQueryText(name);
        const QRegularExpressionMatch call = procedureCall.match(text);
        bool carried = true;
        if (call.hasMatch()) {
            fb::Statement known = dm.readStatement(QStringLiteral(
                "select count(*) from RDB$PROCEDURES where RDB$PROCEDURE_NAME = :p"));
            known.setString(QStringLiteral("p"), call.captured(1).toUpper());
            known.execute();
            known.fetch();
            carried = known.getInt32(0).value_or(0) > 0;
            known.close();
        }
        if (carried)
            EXPECT_NO_THROW(dm.query(name)) << name.toStdString();
        else
            EXPECT_THROW(dm.query(name), fb::Error) << name.toStdString();
    }
}

} // namespace
} // namespace app::testing

// The shared queries against real schemas: the plan of the archive reads,
// and the carried schema of a fresh database.
#include "DmFixture.h"

#include "fb/Error.h"

#include <firebird/Interface.h>

#include <QRegularExpression>

#ifdef ORVEL_DM_HAVE_DB
#include "db/Schema.h"
#endif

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

TEST_F(DmSchemaTest, ArchiveQueriesReadThroughTheArchiveIndex)
{
    connect();
    for (const char* name : {"QrViewParam", "ibsqlRashodValue", "ibdtstRashoValueP", "ibdtstRashodValueT"}) {
        fb::Statement st = dm.query(QString::fromLatin1(name));
        const QString plan = planOf(st);
        EXPECT_TRUE(plan.contains(QStringLiteral("RASHOD2004_IDX1"))) << name << ": " << plan.toStdString();
        EXPECT_FALSE(plan.contains(QStringLiteral("NATURAL"))) << name << ": " << plan.toStdString();
    }
}

#ifdef ORVEL_DM_HAVE_DB

class FreshDatabaseTest : public DmTest {
protected:
    void SetUp() override
    {
        DmTest::SetUp();
        db::buildFreshDatabase(db->attachment());
    }
};

TEST_F(FreshDatabaseTest, ConnectsQuietlyAtTheCurrentVersion)
{
    connect();
    expectQuietConnect();
    EXPECT_FALSE(dm.currentValuesAllowed());
    EXPECT_FALSE(dm.isServerDatabase());
}

// A named query whose procedure the schema carries must fit it (parameters,
// output columns of the ordering); one whose procedure is not carried fails
// only for that reason.
TEST_F(FreshDatabaseTest, NamedQueriesFitTheCarriedProcedures)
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

#endif

} // namespace
} // namespace app::testing

/*
 * Fills the catalogues of an existing database only where rows are missing. Most inserts are
 * insert … select from RDB$DATABASE where not exists, so repeated runs add nothing and never
 * change rows that are already there. The work runs in three committed transactions on one
 * Transaction object. The first renumbers a legacy device row and adds meter types and
 * concentrator models. The second replays seed-script parameter rows, but only while the DEV_PARAM
 * table is absent. The third adds the fixed services.
 */
#include "db/update/CatalogueSeeding.h"

#include "db/Codes.h"
#include "db/Schema.h"
#include "fb/Attachment.h"
#include "fb/Script.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"

#include <QRegularExpression>

namespace db::update {

namespace {

// The parameter rows of the carried seed script with a number up to 100;
// the rows above come with the update scripts.
QStringList baseParameterStatements()
{
    // Anchored on the trimmed statement, it captures the first VALUES item as the parameter
    // number. DotMatchesEverything lets a column list that spans lines still match. Example:
    // "update or insert into PARAMETR (ID, NAME) values (42, …" is kept because 42 ≤ 100; a row
    // starting "(410," is dropped.
    static const QRegularExpression row(
        QStringLiteral("^UPDATE OR INSERT INTO PARAMETR\\s*\\(.*\\)\\s*VALUES\\s*\\((\\d+)\\s*,"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QStringList statements;
    for (const fb::ScriptStatement& st : fb::splitScript(db::scriptText(QStringLiteral("seed.sql")))) {
        const QRegularExpressionMatch m = row.match(st.text.trimmed());
        // The original, untrimmed statement text is kept, not the trimmed copy used for matching.
        if (m.hasMatch() && m.captured(1).toInt() <= 100)
            statements << st.text;
    }
    return statements;
}

} // namespace

void seedCatalogues(fb::Attachment& attachment)
{
    fb::Transaction tx(attachment);

    // Runs before the type inserts, so the insert for 1012 then finds that row and leaves it
    // alone. The not exists guard keeps the renumbering from colliding with an existing 1012.
    fb::Statement(tx, QStringLiteral("update DEVICE set ID_DEVICE = 1012 where ID_DEVICE = 1016 "
                                     "and NAME = 'СПТ 943' and not exists "
                                     "(select 1 from DEVICE where ID_DEVICE = 1012)"))
        .execute();
    // The casts give the selected parameters a type. :id appears twice in the statement but is one
    // named parameter bound once per type.
    fb::Statement type(tx, QStringLiteral("insert into DEVICE (ID_DEVICE, NAME, MAX_DIGIT) "
                                          "select cast(:id as integer), cast(:name as varchar(32)), "
                                          "cast(:digits as integer) from RDB$DATABASE "
                                          "where not exists (select 1 from DEVICE where ID_DEVICE = :id)"));
    for (const db::MeterType& t : db::builtinMeterTypes()) {
        type.setInt32(QStringLiteral("id"), t.id);
        type.setString(QStringLiteral("name"), t.name);
        type.setInt32(QStringLiteral("digits"), t.maxDigit);
        type.execute();
    }

    fb::Statement model(tx, QStringLiteral("insert into CONCENTRATOR (ID_MODEL, NAME, CLASS_ID) "
                                           "select cast(:id as integer), cast(:name as varchar(32)), "
                                           "cast(:class as integer) from RDB$DATABASE where not "
                                           "exists (select 1 from CONCENTRATOR where ID_MODEL = :id)"));
    for (const db::ConcentratorModel& m : db::builtinConcentratorModels()) {
        model.setInt32(QStringLiteral("id"), m.id);
        model.setString(QStringLiteral("name"), m.name);
        model.setInt32(QStringLiteral("class"), m.classId);
        model.execute();
    }
    tx.commit();

    // Once version 147 has moved parameters 70..79, 84 and 90..99 to the
    // 400s (DEV_PARAM marks the move), seeding them again would bring back
    // rows a database reset below 147 no longer has.
    tx.start();
    fb::Statement moved(tx, QStringLiteral("select count(*) from RDB$RELATIONS "
                                           "where RDB$RELATION_NAME = 'DEV_PARAM'"));
    moved.execute();
    moved.fetch();
    // A NULL count is treated as zero, that is, as the table being absent. Only then are the base
    // parameter rows replayed, each as its own statement with fb::Syntax::Verbatim.
    if (moved.getInt64(0).value_or(0) == 0)
        for (const QString& sql : baseParameterStatements())
            fb::Statement(tx, sql, fb::Syntax::Verbatim).execute();
    tx.commit();

    tx.start();
    // New services get zero day and night tariffs and the server's current time as their install
    // date. Existing services keep their own values.
    fb::Statement service(tx, QStringLiteral(
                                  "insert into SERVICE (ID_SERV, NAME, DAY_TARIFF, NIGHT_TARIFF, "
                                  "DATE_INSTALL) select cast(:id as integer), cast(:name as varchar(20)), "
                                  "0, 0, current_timestamp "
                                  "from RDB$DATABASE where not exists "
                                  "(select 1 from SERVICE where ID_SERV = :id)"));
    for (const db::ServiceRow& s : db::fixedServices()) {
        service.setInt32(QStringLiteral("id"), s.code);
        service.setString(QStringLiteral("name"), s.name);
        service.execute();
    }
    tx.commit();
}

} // namespace db::update

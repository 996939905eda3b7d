#pragma once

#include "data/Tdm.h"
#include "db/testing/FreshDatabase.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <ostream>

namespace registry::zuv::testing {

/// Lines as one readable text, for comparisons whose failures must show the texts.
inline std::string joined(const QStringList& list) { return list.join(QLatin1Char('\n')).toStdString(); }

/// A fresh complete database with two houses and three pulse meter types,
/// the data module connected to it, and a private site folder.
///
/// House 1 "Садовая, д 1"; house 2 "Садовая, д 2" with wired ZUV-16 700
/// (input 1: flat 9, cold water, serial "900"). Meter types: 1 "ВСКМ"
/// (0.01), 2 "ВСГд" (0.01), 10 "Меркурий" (1000 pulses per kWh).
class ZuvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::paths::setSiteFolder(site.path());
        database = std::make_unique<db::testing::FreshCopy>();
        for (const char* sql : {
                 "insert into DEVICE (ID_DEVICE, NAME, FACTOR, MAX_DIGIT) values (1, 'ВСКМ', 0.01, 1)",
                 "insert into DEVICE (ID_DEVICE, NAME, FACTOR, MAX_DIGIT) values (2, 'ВСГд', 0.01, 1)",
                 "insert into DEVICE (ID_DEVICE, NAME, FACTOR, MAX_DIGIT) values (10, 'Меркурий', 1000, 1)",
                 "insert into STREET (ID_STREET, REGION_ID, NAME) values (1, 2, 'Садовая')",
                 "insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER) values (1, 1, '1')",
                 "insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER) values (2, 1, '2')",
                 "insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, UIN) values (700, 2, 2, '0')",
                 "insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT) "
                 "values (7001, 700, 1, 1, 1, '900', 9, 0)",
             })
            exec(QString::fromUtf8(sql));
        app::TdmSettings settings;
        settings.databaseName = database->path();
        settings.user = QStringLiteral("SYSDBA");
        dm.setSettingsSource([settings] { return settings; });
        ASSERT_EQ(dm.Connect(), 0);
    }
    void TearDown() override { dm.Disconnect(); }

    void exec(const QString& sql)
    {
        fb::Transaction tr(database->attachment());
        {
            fb::Statement st(tr, sql);
            st.execute();
        }
        tr.commit();
    }

    /// Every row of a query as "a|b|c" lines, read in a fresh transaction.
    QStringList dump(const QString& sql)
    {
        fb::Transaction tr(database->attachment(), fb::TransactionOptions::readOnlyCommitted());
        QStringList out;
        {
            fb::Statement st(tr, sql);
            for (const fb::Row& row : st.fetchAll()) {
                QStringList cells;
                for (const QVariant& v : row)
                    cells << (v.isNull() ? QStringLiteral("null") : v.toString().trimmed());
                out << cells.join(QLatin1Char('|'));
            }
        }
        tr.commit();
        return out;
    }

    /// The registrations the tests compare before and after.
    QStringList registrations()
    {
        return dump(QStringLiteral("select 'K', ID_CONC, MODEL_ID, HOUSE_ID, UIN, RADIO_ID from CONC "
                                   "union all select 'C', CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID || ':' || UIN "
                                   "|| ':' || FLAT || ':' || coalesce(WINP, '') || ':' || coalesce(PERSONALACCOUNT, ''), "
                                   "0 from CHANNEL order by 1, 2, 3"));
    }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = files.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    QTemporaryDir site;
    QTemporaryDir files;
    std::unique_ptr<db::testing::FreshCopy> database;
    app::Tdm dm;
};

} // namespace registry::zuv::testing

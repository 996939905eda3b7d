#pragma once

// Test databases with the complete current schema, for the tests of every
// folder (link orvel_db_testing):
//
//     db::testing::FreshCopy database;              // a private copy, attached
//     db::testing::Seed(database.attachment())
//         .street(1, "Ленина")
//         .house({.id = 7, .street = 1, .number = "10"})
//         .concentrator({.id = 345, .house = 7})
//         .meterType({.id = 5, .name = "СВ-15", .factor = 100})
//         .channel({.id = 1, .concentrator = 345, .input = 1, .meterType = 5, .service = 1, .serial = "777"})
//         .latest(1, 1, 1234, db::testing::at("2024-03-01 05:00"))
//         .archive(1, 1, db::testing::at("2024-03-01 04:00"), 100)
//         .commit();
//
// A test that needs a database of an older shape builds that shape itself
// and says so in its name; everything else starts from a fresh copy.

#include "fb/Attachment.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <vector>

namespace db::testing {

/// A complete version-188 database built from the carried scripts, as a
/// private copy for one test, attached as SYSDBA on the embedded engine and
/// removed with its folder at the end.
///
/// Building takes many seconds (hundreds of DDL commits), so the first test
/// builds a template named after the digest of the scripts and every later
/// test copies it. The templates live under the build folder
/// (ORVEL_TEST_DB_CACHE); a changed script gives a new digest, and building
/// its template removes the old ones. Throws std::runtime_error when the copy
/// cannot be made, fb::Error when it cannot be attached.
class FreshCopy {
public:
    FreshCopy();
    ~FreshCopy();

    FreshCopy(const FreshCopy&) = delete;
    FreshCopy& operator=(const FreshCopy&) = delete;

    fb::Attachment& attachment() { return *m_attachment; }
    const QString& path() const { return m_path; }

    /// The template of the current scripts, built first when missing.
    static QString templatePath();
    /// Copies the template to `path` (owner read and write only), for a
    /// database the test attaches and removes itself.
    static void copyTemplateTo(const QString& path);

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::optional<fb::Attachment> m_attachment;
};

/// "yyyy-MM-dd hh:mm" as a local time: the way tests write their stamps.
QDateTime at(const QString& text);

// The rows a Seed writes. Fields left out take the defaults below; the
// address parts and the serial are stored as given ("" stays ""), the texts
// marked so are null when empty.

struct House {
    int id = 0;
    int street = 0;
    QString number;
    QString building;
    QString korpus;
    int sortNumber = 1;
    /// PA1CRARUS, the personal-account pattern; null when empty.
    QString accountPattern;
};

struct Concentrator {
    int id = 0;
    /// Null places the concentrator in no house.
    std::optional<int> house;
    int model = 111;
    /// Null when empty.
    QString ipAddress;
};

/// A DEVICE row; one with the id of a carried meter type replaces it.
struct MeterType {
    int id = 0;
    QString name;
    double factor = 1;
    int maxDigit = 8;
};

struct Channel {
    int id = 0;
    int concentrator = 0;
    int input = 1;
    int meterType = 0;
    int service = 0;
    QString serial;
    int flat = 0;
    int direction = 0;
    int transformerRatio = 1;
    /// WINP, the input's description; null when empty.
    QString inputName;
};

/// Writes an installation into a test database: streets, houses,
/// concentrators, meter types, channels, latest values and archive rows.
///
/// Over an attachment the seed keeps its own transaction: `commit()` stores
/// the rows, a seed destroyed without it rolls them back. Over the caller's
/// transaction it only writes; the caller decides. A failing statement
/// throws fb::Error (the test fails with the server's message).
class Seed {
public:
    explicit Seed(fb::Attachment& attachment);
    explicit Seed(fb::Transaction& transaction);

    Seed& street(int id, const QString& name, int region = 2);
    Seed& house(const House& house);
    Seed& concentrator(const Concentrator& concentrator);
    Seed& meterType(const MeterType& type);
    Seed& channel(const Channel& channel);
    /// A LASTRHV row: the latest value of a code.
    Seed& latest(int channel, int param, double value, const QDateTime& time);
    /// A RASHOD2004 row: an archive value of a code.
    Seed& archive(int channel, int param, const QDateTime& time, double value);
    /// Any other statement, in the same transaction.
    Seed& exec(const QString& sql);

    /// Commits the seed's own transaction (only over an attachment).
    void commit();

private:
    fb::Transaction& transaction() { return m_own ? *m_own : *m_borrowed; }

    std::optional<fb::Transaction> m_own;
    fb::Transaction* m_borrowed = nullptr;
};

/// A test on a fresh copy of the complete database, with one writing
/// transaction that is rolled back at the end.
class FreshDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { tr.emplace(database.attachment()); }
    void TearDown() override { tr.reset(); }

    void exec(const QString& sql);
    std::vector<fb::Row> rows(const QString& sql);
    std::optional<double> scalar(const QString& sql);
    /// Rows written into the test's transaction.
    Seed seed() { return Seed(*tr); }

    /// Sends one value the way the polling service does.
    void ucv2(int conc, int input, double value, const QString& time, int param, int type);

    static QDateTime at(const QString& text) { return db::testing::at(text); }

    FreshCopy database;
    std::optional<fb::Transaction> tr;
};

} // namespace db::testing

#include "db/update/Location.h"
#include "db/update/ScriptTable.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <set>

namespace db::update {
namespace {

TEST(ScriptTable, EntriesCountOrderGapsAndTwins)
{
    const auto& table = scriptTable();
    ASSERT_EQ(table.size(), 150u);
    EXPECT_EQ(QString::fromLatin1(table.front().resource), u"FIXDB");
    EXPECT_EQ(QString::fromLatin1(table[1].resource), u"FIXDBI");
    EXPECT_EQ(table[1].version, 31);
    EXPECT_EQ(table.back().version, 188);
    EXPECT_EQ(QString::fromLatin1(table.back().resource), u"FIX188");

    std::set<int> versions;
    QStringList twins;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const QString name = QString::fromLatin1(table[i].resource);
        if (i > 0) {
            EXPECT_GE(table[i].version, table[i - 1].version) << name.toStdString();
        }
        if (name.endsWith(u'I')) {
            twins << name;
            // A twin follows its plain entry of the same version.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(table[i - 1].version, table[i].version);
            EXPECT_EQ(QString::fromLatin1(table[i - 1].resource) + u'I', name);
        } else if (i > 0) {
            // Only plain entries after the first reach this check; the first, FIXDB, does not
            // follow the FIX-plus-number pattern.
            EXPECT_EQ(name, QStringLiteral("FIX%1").arg(table[i].version));
        }
        versions.insert(table[i].version);
    }
    EXPECT_EQ(twins, (QStringList{"FIXDBI", "FIX44I", "FIX67I"}));

    const std::set<int> gaps{33, 37, 49, 50, 51, 60, 63, 75, 120, 179, 182};
    for (int v = 31; v <= 188; ++v)
        EXPECT_EQ(versions.count(v), gaps.count(v) ? 0u : 1u) << "version " << v;
}

TEST(ScriptTable, ILineTwinsReplaceOnlyThreeScripts)
{
    struct Case {
        ScriptEntry entry;
        bool iLine;
        const char* expected;
    };
    const Case cases[] = {
        {{31, "FIXDB"}, true, "FIXDBI"}, {{31, "FIXDB"}, false, "FIXDB"},
        {{44, "FIX44"}, true, "FIX44I"}, {{67, "FIX67"}, true, "FIX67I"},
        {{67, "FIX67"}, false, "FIX67"}, {{45, "FIX45"}, true, "FIX45"},
        {{188, "FIX188"}, true, "FIX188"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scriptFor(c.entry, c.iLine), QString::fromLatin1(c.expected)) << c.entry.resource;
}

// A ScriptLoader built without a folder reads the scripts carried with the program by name, and
// returns an empty optional for an unknown name.
TEST(ScriptTable, LoaderReadsCarriedScripts)
{
    const ScriptLoader carried;
    const std::optional<QString> allow = carried.text(QStringLiteral("UCV_M_ALLOW"));
    ASSERT_TRUE(allow);
    EXPECT_TRUE(allow->contains(QStringLiteral("RASHOD_M")));
    EXPECT_TRUE(carried.text(QStringLiteral("UCV_M_DEALLOW")));
    EXPECT_FALSE(carried.text(QStringLiteral("NO_SUCH_SCRIPT")));
}

TEST(Location, LocalOnlyWithoutHostOrOnLoopback)
{
    struct Case {
        const char* location;
        bool local;
        const char* host;
    };
    const Case cases[] = {
        {"/srv/db/orvel.fdb", true, ""},
        {"localhost:/srv/db/orvel.fdb", true, "localhost"},
        {"LOCALHOST:/srv/db/orvel.fdb", true, "LOCALHOST"},
        {"localhost/3051:/srv/db/orvel.fdb", true, "localhost/3051"},
        {"127.0.0.1:/srv/db/orvel.fdb", true, "127.0.0.1"},
        {"::1:/srv/db/orvel.fdb", true, "::1"},
        // A computer name may be any machine on the network.
        {"dispatch:/srv/db/orvel.fdb", false, "dispatch"},
        {"10.0.0.5:/srv/db/orvel.fdb", false, "10.0.0.5"},
        {"127.0.0.2:/srv/db/orvel.fdb", false, "127.0.0.2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isLocalLocation(QString::fromUtf8(c.location)), c.local) << c.location;
        EXPECT_EQ(splitLocation(QString::fromUtf8(c.location)).host, QString::fromUtf8(c.host))
            << c.location;
    }
    // The path is everything after that colon, leading slash included.
    EXPECT_EQ(splitLocation(QStringLiteral("h:/a/b.fdb")).path, u"/a/b.fdb");
}

} // namespace
} // namespace db::update

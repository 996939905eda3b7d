/*
 * Drives UpdateRun against fake database, tools and host, each test in a temporary site folder of
 * its own. The fixture points the fake database and tools at one shared log, so backup, pre-steps,
 * procedure drop and scripts appear in the order the run called them, and expectedLog rebuilds
 * that order from a start version. The tests cover the full walk from several start versions,
 * cancel and refusals, failures at each stage, the backup file named in errors, pruning of old
 * backups, and the next run finishing one cut short from the update_run.ini mark.
 */
#include "Fakes.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <QDateTime>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace db::update {
namespace {

using testing::FakeDatabase;
using testing::FakeHost;
using testing::FakeScripts;
using testing::FakeTools;

/// One update run against fakes, in a site folder of its own.
class UpdateRunTest : public ::testing::Test {
protected:
    // The site folder is process-wide, so it is saved here and given back in TearDown. The fake
    // database and tools write to the same log, and the tools also hold a pointer to the fake
    // database.
    void SetUp() override
    {
        m_previousSite = platform::paths::siteFolder();
        platform::paths::setSiteFolder(m_site.path());
        db.log = &log;
        tools.db = &db;
        tools.log = &log;
    }
    void TearDown() override { platform::paths::setSiteFolder(m_previousSite); }

    // The fake's version is set to the start before each run, so a test that runs several times
    // starts where it says. The backup path is kept for later checks.
    UpdateRun::Outcome run(int start, const QString& location = QStringLiteral("/srv/db/orvel.fdb"))
    {
        db.version = start;
        UpdateRun update(host, db, tools, loader);
        const UpdateRun::Outcome outcome = update.run({location, start, true});
        backupFile = update.backupFile();
        return outcome;
    }

    QTemporaryDir m_site;
    QString m_previousSite;
    FakeScripts scripts;
    // Declared after scripts, so scripts is already built when its folder is read; members are
    // initialised in declaration order.
    ScriptLoader loader{scripts.folder()};
    FakeHost host;
    FakeDatabase db;
    FakeTools tools;
    QStringList log;
    QString backupFile;
};

// What a run from `start` must do, written from the rules an operator knows:
// pre-steps below 97 and 147, the backup, the procedures dropped before the
// base script, the function library at 162, then one script per version
// that has one, the "I" twins in place of FIXDB, FIX44 and FIX67.
QStringList expectedLog(int start, bool iLine)
{
    // The versions with no script, the same set the script table test checks.
    const std::set<int> gaps{33, 37, 49, 50, 51, 60, 63, 75, 120, 179, 182};
    // The backup comes before anything changes.
    QStringList expected{"backup"};
    // The ZUV step below 97 and the seed step below 147 both come right after the backup and
    // before any script.
    if (start < 97)
        expected << "zuv";
    if (start < 147)
        expected << "seed";
    for (int v = 31; v <= 188; ++v) {
        if (v <= start || gaps.count(v))
            continue;
        // The function library goes in just before FIX163, and only when the run starts at or
        // below 162.
        if (v == 163 && start <= 162)
            expected << "functions";
        if (v == 31)
            expected << "drop" << (iLine ? "FIXDBI" : "FIXDB");
        else if (iLine && (v == 44 || v == 67))
            expected << QStringLiteral("FIX%1I").arg(v);
        else
            expected << QStringLiteral("FIX%1").arg(v);
    }
    return expected;
}

// From each start and line flavour, the run must reach 188 with exactly the log expectedLog
// predicts. It must disconnect once and never reconnect, since the program ends instead. The mark
// must be set, there must be one final message, the question must name the start version, a wait
// text must name 188, and the tools must hold nothing at the end.
TEST_F(UpdateRunTest, WalkFromEachStartVersion)
{
    struct Case {
        int start;
        bool iLine;
    };
    const Case cases[] = {{0, false}, {0, true},   {30, false},  {30, true},  {44, false},
                          {44, true}, {96, false}, {146, false}, {162, true}, {187, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("start %1, I line %2").arg(c.start).arg(c.iLine).toStdString());
        log.clear();
        // The host is reset on each pass; the fake database keeps its state, and run() resets its
        // version.
        host = FakeHost{};
        db.iLine = c.iLine;
        EXPECT_EQ(run(c.start), UpdateRun::Outcome::Completed);
        EXPECT_EQ(log, expectedLog(c.start, c.iLine));
        EXPECT_EQ(db.version, 188);
        EXPECT_EQ(host.currentVersion, 188);
        EXPECT_EQ(host.mark, true);
        EXPECT_EQ(host.disconnects, 1);
        EXPECT_EQ(host.reconnects, 0);
        EXPECT_TRUE(host.ended);
        EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join(u'\n').toStdString();
        ASSERT_EQ(host.messages.size(), 1);
        EXPECT_EQ(host.messages.front(), u"Обновление завершено. Программа будет завершена.");
        EXPECT_EQ(host.confirms.front(),
                  QStringLiteral("-== Обновление Базы Данных ==-\r\nТекущая версия: %1\r\n"
                                 "Доступно обновление: 188\r\nВыполнить?")
                      .arg(c.start));
        EXPECT_TRUE(host.waits.contains(u"Выполнение обновления БД - 188"));
        EXPECT_EQ(tools.held, 0);
    }
    // The last script the tool read is still there, in code page 1251.
    QFile last(QDir(m_site.path()).filePath(QStringLiteral("DBase/Updates/fix_db.sp")));
    // The file is checked as raw bytes, so text written in another encoding would not match.
    ASSERT_TRUE(last.open(QIODevice::ReadOnly));
    EXPECT_TRUE(last.readAll().contains(QByteArray("\xce\xe1\xed\xee\xe2\xeb\xe5\xed\xe8\xe5")));
    EXPECT_FALSE(backupFile.isEmpty());
}

// For a server database a second line is appended to the completion message after a CR LF.
TEST_F(UpdateRunTest, ServerDatabaseGetsTheReminder)
{
    db.serverDb = true;
    EXPECT_EQ(run(187), UpdateRun::Outcome::Completed);
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_EQ(host.messages.front(), u"Обновление завершено. Программа будет завершена.\r\n"
                                     u"Внимание. Не забудьте выполнить rserver.exe /update");
}

// At 188 the run only reports, and nothing is logged or ended. Above 188, with the last request
// field false, it does not even report.
TEST_F(UpdateRunTest, CurrentDatabaseNeedsNothing)
{
    EXPECT_EQ(run(188), UpdateRun::Outcome::AlreadyCurrent);
    EXPECT_EQ(host.messages, QStringList{u"Текущая версия файла БД: 188\r\nобновление не требуется"_qs});
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(host.ended);

    // Started from the label: silent.
    host = FakeHost{};
    db.version = 190;
    UpdateRun update(host, db, tools, loader);
    EXPECT_EQ(update.run({QStringLiteral("/db.fdb"), 190, false}), UpdateRun::Outcome::AlreadyCurrent);
    EXPECT_TRUE(host.messages.isEmpty());
}

// Refusing the question clears the mark, and the run returns before any disconnect, so the log
// stays empty.
TEST_F(UpdateRunTest, CancelClearsTheMarkAndTouchesNothing)
{
    host.answerOk = false;
    EXPECT_EQ(run(100), UpdateRun::Outcome::Cancelled);
    EXPECT_EQ(host.mark, false);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(host.disconnects, 0);
}

// Each refusal produces exactly its own error text before any question, disconnect or step: the
// dispatcher is running, the program started embedded, other attachments exist or their count is
// unknown, or the location is remote.
TEST_F(UpdateRunTest, RefusalsLeaveTheConnectionAlone)
{
    struct Case {
        const char* why;
        bool dispatch;
        bool embedded;
        std::optional<int> attachments;
        const char* location;
        QString error;
    };
    const Case cases[] = {
        {"dispatch", true, false, 1, "/db.fdb", texts::kDispatchRunning},
        {"embedded", false, true, 1, "/db.fdb", texts::kEmbeddedStart},
        {"attachments", false, false, 2, "/db.fdb", texts::kOtherAttachments},
        {"unknown attachments", false, false, std::nullopt, "/db.fdb", texts::kAttachmentsUnknown},
        {"remote", false, false, 1, "dispatch:/db.fdb", texts::kOnlyLocal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        host = FakeHost{};
        host.dispatchRunning = c.dispatch;
        host.embedded = c.embedded;
        db.attachments = c.attachments;
        log.clear();
        EXPECT_EQ(run(100, QString::fromUtf8(c.location)), UpdateRun::Outcome::Refused);
        EXPECT_EQ(host.errors, QStringList{c.error});
        EXPECT_TRUE(host.confirms.isEmpty());
        EXPECT_EQ(host.disconnects, 0);
        EXPECT_TRUE(log.isEmpty());
    }
}

// The polling service must not attach while procedures are dropped: when
// the database cannot be held for the run, nothing happens.
TEST_F(UpdateRunTest, DatabaseThatCannotBeHeldIsNotTouched)
{
    // The hold is tried after the disconnect. So a failed hold still shows one disconnect and one
    // reconnect, and its error starts with the other-attachments text.
    tools.holdFails = true;
    EXPECT_EQ(run(100), UpdateRun::Outcome::Refused);
    EXPECT_TRUE(log.isEmpty());
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_TRUE(host.errors.front().startsWith(texts::kOtherAttachments));
    EXPECT_EQ(host.disconnects, 1);
    EXPECT_EQ(host.reconnects, 1);
}

// Three ways a script fails. A nonzero exit: FIX45 from 40 stops at 44. A clean exit that leaves
// the version unraised: FIX100 from 96 stops at 99. The base script from 0 stops at 0. In each
// case host and database hold the last good version, the error names it, the program does not end,
// the connection comes back, and no hold remains.
TEST_F(UpdateRunTest, FailingScriptStopsAtTheLastGoodVersion)
{
    struct Case {
        const char* why;
        int start;
        QStringList failing;
        QStringList silent;
        int stoppedAt;
        const char* lastScript;
    };
    const Case cases[] = {
        {"exit code", 40, {"FIX45"}, {}, 44, "FIX45"},
        {"version not raised", 96, {}, {"FIX100"}, 99, "FIX100"},
        {"base script", 0, {"FIXDB"}, {}, 0, "FIXDB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        host = FakeHost{};
        log.clear();
        tools.failing = c.failing;
        tools.silent = c.silent;
        EXPECT_EQ(run(c.start), UpdateRun::Outcome::Failed);
        EXPECT_EQ(log.last(), QString::fromLatin1(c.lastScript));
        EXPECT_EQ(host.currentVersion, c.stoppedAt);
        EXPECT_EQ(db.version, c.stoppedAt);
        EXPECT_FALSE(host.ended);
        EXPECT_EQ(host.reconnects, 1);
        EXPECT_EQ(tools.held, 0);
        EXPECT_TRUE(host.messages.isEmpty());
        ASSERT_EQ(host.errors.size(), 1);
        EXPECT_TRUE(host.errors.front().contains(QStringLiteral("Версия БД: %1").arg(c.stoppedAt)));
        // Only exit-code failures carry tool output; the silent case has none to show.
        if (!c.failing.isEmpty()) {
            EXPECT_TRUE(host.errors.front().contains(u"Table unknown"));
        }
    }
}

// From 90 both the ZUV and seed steps would follow the backup, so the single logged line proves
// nothing ran after the failed backup. The error carries the tool's output, and no unfinished-run
// mark is left.
TEST_F(UpdateRunTest, FailedBackupStopsBeforeAnythingChanges)
{
    tools.backupFails = true;
    // Below 97 and 147 the ZUV models and the catalogues would change first.
    EXPECT_EQ(run(90), UpdateRun::Outcome::Failed);
    EXPECT_EQ(log, QStringList{"backup"});
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_TRUE(host.errors.front().contains(u"I/O error"));
    EXPECT_TRUE(host.errors.front().contains(u"Обновление не выполнялось"));
    EXPECT_EQ(host.reconnects, 1);
    EXPECT_EQ(host.currentVersion, 90);
    EXPECT_FALSE(unfinishedRun(QStringLiteral("/srv/db/orvel.fdb")));
}

// Every failure after the backup says where the database as it was is kept.
TEST_F(UpdateRunTest, FailuresNameTheBackup)
{
    // From 90 FIX121 fails after the backup. The backup path is the site folder plus
    // DBase/Updates/, the database's base name, _before_update_, the start version and a suffix,
    // and the error must quote that path in full.
    tools.failing = {"FIX121"};
    EXPECT_EQ(run(90), UpdateRun::Outcome::Failed);
    ASSERT_EQ(host.errors.size(), 1);
    ASSERT_FALSE(backupFile.isEmpty());
    EXPECT_TRUE(backupFile.startsWith(m_site.path() + QStringLiteral("/DBase/Updates/orvel_before_update_90_")))
        << backupFile.toStdString();
    EXPECT_TRUE(host.errors.front().contains(backupFile)) << host.errors.front().toStdString();
    // A run that stopped on its own leaves no mark of a run cut short.
    EXPECT_FALSE(unfinishedRun(QStringLiteral("/srv/db/orvel.fdb")));
}

// The script file of an earlier step (or of an update months ago) is never
// run in place of one that could not be written.
TEST_F(UpdateRunTest, UnwrittenScriptFileIsNeverRun)
{
    // A directory at the script file's path makes the write fail. The run must stop right after
    // the backup with the missing-file error, and the version must stay at 150.
    const QString file = QDir(m_site.path()).filePath(QStringLiteral("DBase/Updates/fix_db.sp"));
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/held")));  // cannot be replaced
    EXPECT_EQ(run(150), UpdateRun::Outcome::Failed);
    EXPECT_EQ(log, QStringList{"backup"});
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_TRUE(host.errors.front().startsWith(texts::kUpdateFileMissing));
    EXPECT_EQ(db.version, 150);
}

// The run goes by the version the database holds now; a version that
// cannot be read is no version 0.
TEST_F(UpdateRunTest, VersionIsReadAgainAndAReadErrorRefuses)
{
    // The request says 0 but the database holds 185, so only FIX186 to FIX188 run. The second run,
    // on the same UpdateRun, fails to read the version and refuses before any question, disconnect
    // or step.
    db.version = 185;
    UpdateRun update(host, db, tools, loader);
    EXPECT_EQ(update.run({QStringLiteral("/srv/db/orvel.fdb"), 0, true}), UpdateRun::Outcome::Completed);
    EXPECT_EQ(log, (QStringList{"backup", "FIX186", "FIX187", "FIX188"}));

    host = FakeHost{};
    log.clear();
    db.readFails = true;
    EXPECT_EQ(update.run({QStringLiteral("/srv/db/orvel.fdb"), 0, true}), UpdateRun::Outcome::Refused);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(host.confirms.isEmpty());
    EXPECT_EQ(host.disconnects, 0);
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_TRUE(host.errors.front().contains(u"Не удалось прочитать версию БД"));
}

// Five backups of one database, 180 to 184, are written a minute apart, plus a backup of another
// database and an unrelated file. Pruning for that database keeps its three newest, 182 to 184,
// and leaves the other two files alone. The prefix comes from the base name of the location, with
// the host part set aside.
TEST(UpdateBackups, NewestThreeOfEachDatabaseAreKept)
{
    QTemporaryDir site;
    const QString previous = platform::paths::siteFolder();
    platform::paths::setSiteFolder(site.path());
    QDir folder(site.path());
    ASSERT_TRUE(folder.mkpath(QStringLiteral("DBase/Updates")));
    folder.cd(QStringLiteral("DBase/Updates"));
    const QDateTime now = QDateTime::currentDateTime();
    QStringList names;
    for (int i = 0; i < 5; ++i)
        names << QStringLiteral("site_before_update_%1_x.fbk").arg(180 + i);
    names << QStringLiteral("other_before_update_100_x.fbk") << QStringLiteral("notes.txt");
    for (int i = 0; i < names.size(); ++i) {
        QFile f(folder.filePath(names[i]));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.flush();
        // Modification times one minute apart give a strict newest-first order, which the
        // three-newest rule depends on.
        f.setFileTime(now.addSecs(i * 60), QFileDevice::FileModificationTime);
    }
    pruneBackups(QStringLiteral("localhost:/srv/db/site.fdb"));
    EXPECT_EQ(folder.entryList(QDir::Files, QDir::Name),
              (QStringList{"notes.txt", "other_before_update_100_x.fbk", "site_before_update_182_x.fbk",
                           "site_before_update_183_x.fbk", "site_before_update_184_x.fbk"}));
    platform::paths::setSiteFolder(previous);
}

/// The mark an update cut short leaves behind.
void leaveUnfinishedRun(const QString& location, const QString& backup, int version)
{
    // Writes Database, Backup and Version under [Update] in DBase/Updates/update_run.ini, creating
    // the folder first.
    platform::paths::ensureFolder(QStringLiteral("DBase/Updates"));
    platform::IniFile mark(platform::paths::resolve(QStringLiteral("DBase/Updates/update_run.ini")));
    mark.writeString(QStringLiteral("Update"), QStringLiteral("Database"), location);
    mark.writeString(QStringLiteral("Update"), QStringLiteral("Backup"), backup);
    mark.writeInteger(QStringLiteral("Update"), QStringLiteral("Version"), version);
}

// An update cut short is finished by the next run without a person: a sound
// database goes on from where it stopped; a damaged one, or one on which the
// scripts then fail, is restored from the backup taken before the cut-short
// run and updated from there.
TEST_F(UpdateRunTest, RunCutShortIsFinishedByTheNext)
{
    // With a mark at 184 and a run from 185, each case works as follows. Sound: validate passes
    // and the run goes on from 185. Damaged: validation text forces a restore to 184, then FIX185
    // onward. Scripts fail: FIX187 fails, the restore follows and all four scripts run again.
    // Restore fails: the run fails, names the backup and keeps the mark.
    struct Case {
        const char* why;
        QString damage;
        QStringList failing;
        std::optional<int> restoredVersion;
        QStringList expected;
        UpdateRun::Outcome outcome;
    };
    const Case cases[] = {
        {"sound", {}, {}, 100, {"validate", "FIX186", "FIX187", "FIX188"}, UpdateRun::Outcome::Completed},
        {"damaged", "Summary of validation errors", {}, 184,
         {"validate", "restore /b/before.fbk", "FIX185", "FIX186", "FIX187", "FIX188"},
         UpdateRun::Outcome::Completed},
        {"scripts fail", {}, {"FIX187"}, 184,
         {"validate", "FIX186", "FIX187", "restore /b/before.fbk", "FIX185", "FIX186", "FIX187", "FIX188"},
         UpdateRun::Outcome::Completed},
        {"restore fails", "orphan pages", {}, std::nullopt, {"validate", "restore /b/before.fbk"},
         UpdateRun::Outcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        host = FakeHost{};
        log.clear();
        leaveUnfinishedRun(QStringLiteral("/srv/db/orvel.fdb"), QStringLiteral("/b/before.fbk"), 184);
        tools.damage = c.damage;
        tools.failing = c.failing;
        tools.restoredVersion = c.restoredVersion;
        EXPECT_EQ(run(185), c.outcome);
        EXPECT_EQ(log, c.expected);
        if (c.outcome == UpdateRun::Outcome::Completed) {
            EXPECT_EQ(db.version, 188);
            EXPECT_FALSE(unfinishedRun(QStringLiteral("/srv/db/orvel.fdb")));
        } else {
            ASSERT_EQ(host.errors.size(), 1);
            EXPECT_TRUE(host.errors.front().contains(u"/b/before.fbk"));
            EXPECT_TRUE(unfinishedRun(QStringLiteral("/srv/db/orvel.fdb")));
        }
        if (c.expected.contains(u"restore /b/before.fbk"_qs) && c.outcome == UpdateRun::Outcome::Completed) {
            ASSERT_FALSE(host.messages.isEmpty());
            EXPECT_TRUE(host.messages.front().contains(u"восстановлена из резервной копии /b/before.fbk"));
        }
    }
    // The mark of another database is not ours.
    host = FakeHost{};
    log.clear();
    tools.damage.clear();
    // A mark left for another database is ignored: at 188 nothing is validated, restored or run.
    leaveUnfinishedRun(QStringLiteral("/srv/db/other.fdb"), QStringLiteral("/b/other.fbk"), 10);
    EXPECT_EQ(run(188), UpdateRun::Outcome::AlreadyCurrent);
    EXPECT_TRUE(log.isEmpty());
}

// With FIX150.sql removed, a run from 148 does FIX149 and then stops at 149, with an error naming
// FIX150.
TEST_F(UpdateRunTest, MissingScriptStops)
{
    QFile::remove(QDir(scripts.folder()).filePath(QStringLiteral("FIX150.sql")));
    EXPECT_EQ(run(148), UpdateRun::Outcome::Failed);
    EXPECT_EQ(log, (QStringList{"backup", "FIX149"}));
    EXPECT_EQ(host.currentVersion, 149);
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_TRUE(host.errors.front().contains(u"FIX150"));
}

} // namespace
} // namespace db::update

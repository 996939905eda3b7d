// The driver's settings file: where it is looked for, how its lines read,
// and what the pause setting does to a ZUV-8RS.
#include "driver/DriverConfig.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// The rows pin where settingsPath points: a host path containing "lorixlogger", as the file name
// or as a folder, gets "settings/" under the working folder. Any other path, including a
// differently cased one and the empty string, gets "../settings/".
TEST(DriverSettings, PathDependsOnTheHostExecutable)
{
    struct Row {
        const char* exe;
        const char* path;
    } rows[] = {
        {"/opt/lorix/lorixlogger", "settings/lxlog_rszuv.ini"},
        {"/srv/lorixlogger/bin/logger", "settings/lxlog_rszuv.ini"},
        {"/opt/lorix/LorixLogger", "../settings/lxlog_rszuv.ini"},  // letter case counts
        {"/usr/bin/orvelbase", "../settings/lxlog_rszuv.ini"},
        {"", "../settings/lxlog_rszuv.ini"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(rszuv::settingsPath(row.exe), row.path) << row.exe;
}

TEST(DriverSettings, LinesOfNameAndValue)
{
    // One text covers every reading case at once: CRLF line ends, a section header, a ";" comment
    // line, a value holding "=", a non-numeric value, padded spaces, a negative number and a comma
    // decimal.
    const auto config = rszuv::DriverConfig::fromText(
        "[main]\r\n; comment\r\nPause=3\r\nname=a=b\r\nbad=x1\r\nspaced= 4 \r\nneg=-2\r\nf=2,5\r\n");
    EXPECT_TRUE(config->isLoaded());
    struct Row {
        const char* key;
        const char* value;
        // The expected getInt result: -1 stands for a missing key or a value that is not a whole
        // number, while getValue gives an empty string for a missing key.
        int number;
    } rows[] = {
        {"pause", "3", 3},  // names compare without letter case
        {"name", "a=b", -1},
        {"bad", "x1", -1},
        {"spaced", " 4 ", 4},
        {"neg", "-2", -2},
        {"missing", "", -1},
        {"[main]", "", -1},  // lines without "=" carry no key
    };
    for (const auto& row : rows) {
        // getValue keeps the text after the first "=" untouched, spaces included, yet getInt still
        // reads " 4 " as 4.
        EXPECT_EQ(config->getValue(row.key), row.value) << row.key;
        EXPECT_EQ(config->getInt(row.key), row.number) << row.key;
    }
    // getFloat reads a comma as the decimal separator, so "2,5" gives 2.5; text that is no number
    // gives -1, as with getInt.
    EXPECT_DOUBLE_EQ(config->getFloat("f"), 2.5);
    EXPECT_DOUBLE_EQ(config->getFloat("bad"), -1);
}

TEST(DriverSettings, MissingFileLeavesDefaults)
{
    // load on a path that does not exist still returns an object, only not loaded, and each lookup
    // falls back to -1.
    const auto config = rszuv::DriverConfig::load("/nonexistent/settings/lxlog_rszuv.ini");
    EXPECT_FALSE(config->isLoaded());
    EXPECT_EQ(config->getInt("pause"), -1);
}

// The real library reads its settings once when it is loaded, so each case
// runs the probe host as its own process, from a folder whose name decides
// where the file is looked for.
class SettingsFromHost : public ::testing::Test {
protected:
    QTemporaryDir root;

    // Copies the probe to root/folder/probe so that folder becomes part of the host executable's
    // path, which settingsPath decides on. The old copy is removed first because QFile::copy does
    // not overwrite an existing file.
    QString placeProbe(const QString& folder)
    {
        const QString dir = root.path() + QLatin1Char('/') + folder;
        QDir().mkpath(dir);
        const QString exe = dir + QStringLiteral("/probe");
        QFile::remove(exe);
        EXPECT_TRUE(QFile::copy(QStringLiteral(RSZUV_PROBE_PATH), exe));
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return exe;
    }

    // Writes folder/settings/lxlog_rszuv.ini, the file the relative paths reach from folder itself
    // or from one of its child folders.
    void writeSettings(const QString& folder, const QByteArray& text)
    {
        const QString dir = root.path() + QLatin1Char('/') + folder + QStringLiteral("/settings");
        QDir().mkpath(dir);
        QFile f(dir + QStringLiteral("/lxlog_rszuv.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // The working folder is what the relative settings path resolves against; a run longer than 30
    // seconds or a non-zero exit fails the case, and stdout comes back as non-empty lines.
    QStringList run(const QString& exe, const QString& workFolder)
    {
        const QString work = root.path() + QLatin1Char('/') + workFolder;
        QDir().mkpath(work);
        QProcess p;
        p.setWorkingDirectory(work);
        p.start(exe, {QStringLiteral(RSZUV_DRV_PATH)});
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

// The probe's simulated device starts at pause 2, so the configured 5 is logged, reported as a
// mismatch and written, and both the description and the device end up at 5.
TEST_F(SettingsFromHost, LoggerFindsItsFileBesideIt)
{
    const QString exe = placeProbe(QStringLiteral("lorixlogger"));
    writeSettings(QStringLiteral("site"), "[rszuv]\r\npause=5\r\n");
    const QStringList out = run(exe, QStringLiteral("site"));
    EXPECT_TRUE(out.contains(QStringLiteral("log: Значение паузы из файла конфигурации: 5"))) << out.join('\n').toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("log: Длительность паузы 2 не соотв. конфигурации 5")));
    EXPECT_TRUE(out.contains(QStringLiteral("log: Значение паузы обновлено")));
    EXPECT_TRUE(out.contains(QStringLiteral("info: Тип=8-канальный|Длит.паузы=5")));
    EXPECT_TRUE(out.contains(QStringLiteral("device pause: 5")));
}

TEST_F(SettingsFromHost, OtherHostsLookOneFolderUp)
{
    // "LorixLogger" is not the logger: the file is looked for through "..".
    const QString exe = placeProbe(QStringLiteral("LorixLogger"));
    // From site/bin, "../settings" resolves to site/settings, so the 4 there must win over the 6
    // beside the working folder.
    writeSettings(QStringLiteral("site"), "pause=4\n");
    writeSettings(QStringLiteral("site/bin"), "pause=6\n");
    const QStringList out = run(exe, QStringLiteral("site/bin"));
    EXPECT_TRUE(out.contains(QStringLiteral("log: Значение паузы из файла конфигурации: 4"))) << out.join('\n').toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("info: Тип=8-канальный|Длит.паузы=4")));
}

TEST_F(SettingsFromHost, PauseOutsideItsRangeOrMissingIsNotApplied)
{
    const QString exe = placeProbe(QStringLiteral("lorixlogger"));
    struct Row {
        QByteArray file;
        const char* logged;  // null: nothing about a configured pause
    } rows[] = {
        {"pause=9\r\n", "log: Значение паузы из файла конфигурации: 9"},
        {"other=1\r\n", "log: Значение паузы из файла конфигурации: -1"},
        {"pause=2\r\n", "log: Значение паузы из файла конфигурации: 2"},  // already in force
        {QByteArray(), nullptr},
    };
    // Each row gets its own site folder, so a file written for an earlier row is never found by a
    // later one.
    int n = 0;
    for (const auto& row : rows) {
        const QString site = QStringLiteral("site%1").arg(n++);
        // The null row writes no file at all, unlike "other=1", which loads but lacks the key and
        // so logs -1.
        if (row.logged)
            writeSettings(site, row.file);
        const QStringList out = run(exe, site);
        const QString all = out.join('\n');
        if (row.logged) {
            EXPECT_TRUE(out.contains(QString::fromUtf8(row.logged))) << all.toStdString();
        } else {
            EXPECT_FALSE(all.contains(QStringLiteral("конфигурации"))) << all.toStdString();
        }
        // No row rewrites the pause: 9 is outside the range, -1 means unset, and 2 is already what
        // the device holds.
        EXPECT_FALSE(all.contains(QStringLiteral("обновлено"))) << all.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("info: Тип=8-канальный|Длит.паузы=2")));
        EXPECT_TRUE(out.contains(QStringLiteral("device pause: 2")));
    }
}

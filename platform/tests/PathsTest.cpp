/*
 * Checks the paths helpers. These cover the site folder that relative names resolve against, the
 * mapping of backslash names to one spelling per folder, and the choice of site from parameters or
 * the environment. They also cover turning outside names into file names and checking IPv4 text.
 * The site folder, the current folder and ORVEL_SITE are process-wide, so the fixture sets the
 * site folder to a fresh temporary folder before each test and restores all three afterwards.
 */
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace platform;

namespace {

// Each test leaves the site folder and the current folder as it found them.
class PathsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Taken when the fixture is built, before any test moves the current folder through
    // initSiteFolder.
    QString savedCurrent = QDir::currentPath();
    void SetUp() override { paths::setSiteFolder(dir.path()); }
    void TearDown() override
    {
        paths::setSiteFolder({});
        QDir::setCurrent(savedCurrent);
        qunsetenv("ORVEL_SITE");
    }
};

} // namespace

TEST_F(PathsTest, BackslashNamesGetOneSpellingPerFolder)
{
    struct Case {
        QString in;
        QString out;
    };
    // Backslashes become slashes, and each folder gets a fixed spelling whatever case it comes in
    // ("dbase" → "DBase", "Settings" → "settings", "DRV" under "Extensions" → "drv"). Other
    // folders and file names keep their case, and absolute paths and empty text pass through.
    const Case cases[] = {
        {"DBase\\Reports\\", "DBase/Reports/"},
        {"dbase\\RAW\\LASTRHV.raw", "DBase/RAW/LASTRHV.raw"},
        {"Settings\\database.ini", "settings/database.ini"},
        {"settings\\80020_points.txt", "settings/80020_points.txt"},
        {"DBASE\\энерго\\x.txt", "DBase/ЭНЕРГО/x.txt"},
        {"Extensions\\DRV\\rszuv.drv", "extensions/drv/rszuv.drv"},
        {"DBase\\other\\Reports", "DBase/other/Reports"},
        {"a-read.txt", "a-read.txt"},
        {"/var/lib/x\\y", "/var/lib/x/y"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paths::normalize(c.in), c.out) << c.in.toStdString();
}

TEST_F(PathsTest, RelativeNamesResolveAgainstTheSiteFolder)
{
    // Relative names are joined to the site folder; absolute names come back as given.
    EXPECT_EQ(paths::resolve("DBase\\!a.txt"), dir.path() + "/DBase/!a.txt");
    EXPECT_EQ(paths::resolve("/etc/x.ini"), "/etc/x.ini");
    // ensureFolder creates the nested folders under the site folder and accepts a trailing
    // backslash.
    ASSERT_TRUE(paths::ensureFolder("DBase\\Trubles\\"));
    EXPECT_TRUE(QDir(dir.path() + "/DBase/Trubles").exists());
}

TEST_F(PathsTest, SiteOptionWinsOverTheEnvironmentAndKeepsSwitchesInPlace)
{
    const QString fromOption = dir.filePath("option site");
    qputenv("ORVEL_SITE", dir.filePath("env").toLocal8Bit());

    // The "--site" switch and its value are removed from the list, leaving the other switches in
    // their order. The site becomes the option's folder, and the current folder moves there too.
    QStringList parameters{"--site", fromOption, "/debug", "/silent"};
    ASSERT_TRUE(paths::initSiteFolder(parameters));
    EXPECT_EQ(parameters, (QStringList{"/debug", "/silent"}));
    EXPECT_EQ(paths::siteFolder(), fromOption);
    EXPECT_EQ(QDir::currentPath(), fromOption);

    // The "--site=value" form works the same way.
    parameters = QStringList{"/debug", "--site=" + dir.filePath("eq")};
    ASSERT_TRUE(paths::initSiteFolder(parameters));
    EXPECT_EQ(parameters, QStringList{"/debug"});
    EXPECT_EQ(paths::siteFolder(), dir.filePath("eq"));

    // Without the option, ORVEL_SITE is used, and the folder is created if it is missing.
    parameters = QStringList{"/set"};
    ASSERT_TRUE(paths::initSiteFolder(parameters));
    EXPECT_EQ(paths::siteFolder(), dir.filePath("env"));
    EXPECT_TRUE(QDir(dir.filePath("env")).exists());
}

TEST_F(PathsTest, AnUnusableSiteFolderIsRefused)
{
    QStringList parameters{"--site", "/proc/orvel-no-such-site"};
    EXPECT_FALSE(paths::initSiteFolder(parameters));
    // A refused site leaves the previous site folder in place.
    EXPECT_EQ(paths::siteFolder(), dir.path());
}

TEST_F(PathsTest, NamesFromOutsideBecomeSafeFileNames)
{
    struct Case {
        QString in;
        QString out;
    };
    // Slashes, backslashes, "..", control characters and each of : * ? " < > | become '_'.
    // Surrounding spaces and dots are trimmed, and empty text becomes "_". For example,
    // "../../etc/passwd" gives "_" "_" "_" "_" "etc" "_" "passwd".
    const Case cases[] = {
        {"ул. Ленина, д. 5", "ул. Ленина, д. 5"},
        {"../../etc/passwd", "____etc_passwd"},
        {"..", "_"},
        {"a\\b/c", "a_b_c"},
        {"tab\there\nnl", "tab_here_nl"},
        {"  .hidden. ", "hidden"},
        {"map:1*?\"<>|", "map_1______"},
        {"", "_"},
        {"x..y", "x_y"},
    };
    for (const Case& c : cases) {
        const QString safe = paths::safeFileName(c.in);
        EXPECT_EQ(safe, c.out) << c.in.toStdString();
        EXPECT_FALSE(safe.contains("/") || safe.contains("\\") || safe.contains(".."));
    }
    // Long names are cut to 200 characters.
    EXPECT_EQ(paths::safeFileName(QString(500, 'a')).size(), 200);
}

TEST_F(PathsTest, OnlyDottedQuadsPassAsAddresses)
{
    // Leading zeros are accepted. Spaces, signs, suffixes, parts above 255, parts of four digits
    // and any count of parts other than four are refused.
    for (const char* good : {"10.0.0.5", "0.0.0.0", "255.255.255.255", "192.168.001.010"})
        EXPECT_TRUE(paths::isValidIPv4(good)) << good;
    for (const char* bad : {"", "10.0.0", "10.0.0.5.1", "256.1.1.1", "1.2.3.-4", "1.2.3.4 ", " 1.2.3.4",
                            "a.b.c.d", "1..2.3", "../../x", "1.2.3.1000", "+1.2.3.4", "1.2.3.4/24"})
        EXPECT_FALSE(paths::isValidIPv4(bad)) << bad;
}

/*
 * Checks that IniFile reads and edits INI text while keeping every byte it does not change. Names
 * match without regard to case. Missing or malformed values fall back to defaults. New keys join
 * the end of their section and new sections join the end of the file. A write that would lose data
 * throws FileError instead. Each test builds one file in a fresh temporary folder with put and
 * compares raw bytes afterwards, so line ends and untouched lines are checked exactly; the tests
 * on file modes drop root powers in a child process so that permission bits apply.
 */
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "platform/Trace.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

// Members are initialized in declaration order, and each initializer uses the one before it: dir
// must exist before path is taken from it, and path before ini is built on it.
class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath("test.ini");
    IniFile ini{path};

    // ASSERT_TRUE inside a void helper returns only from the helper, so a failed open here does
    // not stop the calling test.
    void put(const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A missing or unreadable file gives an empty array, which a test cannot tell apart from an
    // empty file.
    QByteArray bytes() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(IniFileTest, NamesAreComparedWithoutCase)
{
    // "[ПАРАМЕТРЫ]" and "Ключ=1" in code page 1251.
    put("[Main database]\r\nServerIP=10.0.0.1\r\n[\xCF\xC0\xD0\xC0\xCC\xC5\xD2\xD0\xDB]\r\n\xCA\xEB\xFE\xF7=1\r\n");
    EXPECT_EQ(ini.readString("main DATABASE", "serverip"), "10.0.0.1");
    // The file holds cp1251 bytes while the lookup is given QStrings, so the file is decoded and
    // case is folded beyond ASCII before names are compared.
    EXPECT_EQ(ini.readString(QStringLiteral("параметры"), QStringLiteral("КЛЮЧ")), "1");
    // The lookup is case-blind, but the stored spellings "Main database" and "ServerIP" stay as
    // they were; only the value text changes.
    ini.writeString("MAIN DATABASE", "SERVERIP", "10.0.0.2");
    EXPECT_EQ(bytes(), QByteArray("[Main database]\r\nServerIP=10.0.0.2\r\n[\xCF\xC0\xD0\xC0\xCC\xC5\xD2\xD0\xDB]\r\n\xCA\xEB\xFE\xF7=1\r\n"));
}

TEST_F(IniFileTest, AMissingFileReadsDefaultsAndTheFirstWriteCreatesIt)
{
    // A missing file reads as empty and gives defaults; the first write creates it with CRLF and a
    // final line end.
    EXPECT_FALSE(ini.exists());
    EXPECT_EQ(ini.readString("S", "k", "def"), "def");
    EXPECT_TRUE(ini.sections().isEmpty());
    ini.writeInteger("S", "k", 5);
    EXPECT_EQ(bytes(), QByteArray("[S]\r\nk=5\r\n"));
}

TEST_F(IniFileTest, WritesTouchOnlyTheirLine)
{
    const QByteArray before =
        "; a comment\r\n"
        "orphan line before any section\n"
        "[A]\r\n"
        "  key  =  old value  \r\n"
        "\r\n"
        "=stray\r\n"
        "other=1\r"
        "[Unknown]\r\n"
        "x = y";
    put(before);
    // The key line keeps its leading spaces and its own spelling of the key, but everything after
    // '=' is replaced, so the old spacing around the value is lost. The comment, the orphan line,
    // the line starting with '=', the lone CR and the last line without a line end all stay byte
    // for byte.
    ini.writeString("A", "KEY", "new");
    EXPECT_EQ(bytes(), QByteArray(before).replace("  key  =  old value  ", "  key  =new"));
    // Spaces around the key and the value are trimmed on read, so "x = y" gives "y".
    EXPECT_EQ(ini.readString("Unknown", "x"), "y");
}

TEST_F(IniFileTest, NewKeysGoToTheEndOfTheirSectionAndNewSectionsToTheEnd)
{
    put("[A]\r\na=1\r\n\r\n[B]\r\nb=2");
    // The new key goes right after the last key line of A, so the blank line that separated A from
    // B stays between them.
    ini.writeString("a", "second", "x");
    EXPECT_EQ(bytes(), QByteArray("[A]\r\na=1\r\nsecond=x\r\n\r\n[B]\r\nb=2"));
    // The last line had no line end: the file keeps that shape.
    ini.writeString("B", "c", "3");
    EXPECT_EQ(bytes(), QByteArray("[A]\r\na=1\r\nsecond=x\r\n\r\n[B]\r\nb=2\r\nc=3"));
    // The file has no final line end, so a line end is written before the new section header, and
    // the file again ends without one.
    ini.writeString("C", "d", "4");
    EXPECT_EQ(bytes(), QByteArray("[A]\r\na=1\r\nsecond=x\r\n\r\n[B]\r\nb=2\r\nc=3\r\n[C]\r\nd=4"));
    // Both lists come in file order with the stored spelling, whatever case the section is asked
    // in.
    EXPECT_EQ(ini.keys("a"), (QStringList{"a", "second"}));
    EXPECT_EQ(ini.sections(), (QStringList{"A", "B", "C"}));
}

TEST_F(IniFileTest, TypedValuesFallBackToTheirDefaults)
{
    put("[S]\r\n"
        "b1=1\r\nb0=0\r\nbYes=yes\r\nb2=2\r\nbEmpty=\r\n"
        "i1= 42 \r\ni2=-7\r\ni3=12a\r\ni4=99999999999\r\ni5=\r\n"
        "d1=05.03.2024\r\nd2=2024-03-05\r\nd3=31.02.2024\r\n");
    // Only "1" and "0" are read as booleans. "yes", "2" and an empty value give the default, which
    // is why "bYes" is checked with both defaults.
    struct BoolCase { const char* key; bool def; bool expected; };
    for (const BoolCase c : {BoolCase{"b1", false, true}, {"b0", true, false}, {"bYes", false, false},
                             {"bYes", true, true}, {"b2", false, false}, {"bEmpty", true, true},
                             {"missing", true, true}})
        EXPECT_EQ(ini.readBool("S", c.key, c.def), c.expected) << c.key;
    struct IntCase { const char* key; int expected; };
    // Surrounding spaces are trimmed (" 42 " gives 42). Trailing letters, a value beyond the int
    // range and an empty value all give the default 9.
    for (const IntCase c : {IntCase{"i1", 42}, {"i2", -7}, {"i3", 9}, {"i4", 9}, {"i5", 9}, {"missing", 9}})
        EXPECT_EQ(ini.readInteger("S", c.key, 9), c.expected) << c.key;
    const QDate def(2000, 1, 1);
    // Only the dd.MM.yyyy form is read. The ISO form and an impossible date such as 31 February
    // give the default.
    EXPECT_EQ(ini.readDate("S", "d1", def), QDate(2024, 3, 5));
    EXPECT_EQ(ini.readDate("S", "d2", def), def);
    EXPECT_EQ(ini.readDate("S", "d3", def), def);

    ini.writeBool("S", "b2", true);
    ini.writeDate("S", "d2", QDate(2023, 12, 1));
    // writeBool stores "1", and writeDate stores dd.MM.yyyy with leading zeros: 1 December 2023
    // becomes "01.12.2023".
    EXPECT_EQ(ini.readString("S", "b2"), "1");
    EXPECT_EQ(ini.readString("S", "d2"), "01.12.2023");
}

TEST_F(IniFileTest, DeleteKeyRemovesOnlyThatLine)
{
    put("[S]\r\na=1\r\nb=2\r\n[T]\r\nb=3");
    // deleteKey matches names without case and removes the whole line along with its line end; the
    // "b" in T is untouched.
    ini.deleteKey("s", "B");
    EXPECT_EQ(bytes(), QByteArray("[S]\r\na=1\r\n[T]\r\nb=3"));
    // Removing the last line, which had no line end, also removes the line end before it, so the
    // file again ends without one.
    ini.deleteKey("T", "b");
    EXPECT_EQ(bytes(), QByteArray("[S]\r\na=1\r\n[T]"));
    // Deleting a key that does not exist leaves the file byte for byte as it was.
    ini.deleteKey("T", "missing");
    EXPECT_EQ(bytes(), QByteArray("[S]\r\na=1\r\n[T]"));
}

TEST_F(IniFileTest, FirstOccurrenceOfDuplicatesIsTheOneUsed)
{
    put("[S]\r\nk=1\r\nk=2\r\n[s]\r\nk=3\r\n");
    // Within a section, the first "k" wins for both reading and writing. The later "[s]" is the
    // same section by name, so it is neither listed again nor read.
    EXPECT_EQ(ini.readString("S", "k"), "1");
    ini.writeString("S", "k", "9");
    EXPECT_EQ(bytes(), QByteArray("[S]\r\nk=9\r\nk=2\r\n[s]\r\nk=3\r\n"));
    EXPECT_EQ(ini.sections(), QStringList{"S"});
}

TEST_F(IniFileTest, AValueIsAlwaysOneLine)
{
    put("[S]\r\n");
    // Each CR and each LF in a value becomes a space ("\r\n" turns into two spaces), so a value
    // can never open a new section or key line.
    ini.writeString("S", "k", "a\r\n[Main database]\nServerIP=evil");
    EXPECT_EQ(ini.keys("S"), QStringList{"k"});
    EXPECT_FALSE(ini.sectionExists("Main database"));
    EXPECT_EQ(ini.readString("S", "k"), "a  [Main database] ServerIP=evil");
}

TEST_F(IniFileTest, HandDamagedFilesLoseNothing)
{
    // The file mixes NUL and high bytes, an unclosed "[S" header, a 300000-byte line and an empty
    // section name "[]".
    QByteArray junk("\x00\xFF\xFE[\x01=\x02\r\x00", 9);
    const QByteArray longLine = "long=" + QByteArray(300000, 'x');
    const QByteArray before = "no section here\r\n= only value\r\n" + junk + "\r\n[S\r\n" + longLine
                              + "\r\n[S]\r\n[]\r\nk=v\r\n";
    put(before);
    EXPECT_EQ(ini.readString("S", "long"), QString());
    // The empty name "[]" counts as a section, so "k" is found under it.
    EXPECT_EQ(ini.readString("", "k"), "v");
    ini.writeString("S", "new", "1");
    QByteArray expected = before;
    // The new key lands right after the only complete "[S]" header, and every damaged byte
    // elsewhere is kept.
    expected.replace("[S]\r\n[]", "[S]\r\nnew=1\r\n[]");
    EXPECT_EQ(bytes(), expected);
}

TEST_F(IniFileTest, AFileThatCannotBeWrittenThrows)
{
    IniFile broken(QStringLiteral("/nonexistent/orvel/database.ini"));
    // Reading from a folder that does not exist gives the default without throwing; only the write
    // throws.
    EXPECT_EQ(broken.readString("S", "k", "d"), "d");
    EXPECT_THROW(broken.writeString("S", "k", "v"), FileError);
}

namespace {

/// Runs `body` as a user without the powers of root, so that file modes
/// count (the tests may run as root): in a child process that becomes
/// "nobody". Answers whether `body` answered true.
bool asOrdinaryUser(const std::function<bool()>& body)
{
    // Without root, file modes already apply, so body runs in this process.
    if (::geteuid() != 0)
        return body();
    const pid_t child = ::fork();
    if (child == 0) {
        bool ok = false;
        // Supplementary groups and the gid are dropped before the uid, because after setuid the
        // process may no longer change its groups. If any step fails, ok stays false.
        if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0) {
            try {
                ok = body();
            } catch (...) {
                ok = false;
            }
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    // A failed fork (-1), a failed wait, death by a signal or a nonzero exit all count as false.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// Gives a file or folder to the user asOrdinaryUser runs as.
void giveAway(const QString& path, mode_t mode)
{
    // Only root can hand the file over; an ordinary user already owns what it created, so only the
    // mode is set.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

} // namespace

TEST_F(IniFileTest, AFileThatCannotBeReadIsNeverWritten)
{
    const QByteArray settings = "[Main database]\r\nDBPath=/srv/orvel.fdb\r\n[PARAMS]\r\nlw=2\r\n";
    put(settings);
    giveAway(dir.path(), 0777);
    // Mode 0200 lets the owner write but not read, so any write would have to discard settings it
    // cannot see.
    giveAway(path, 0200); // writable, not readable
    const bool refused = asOrdinaryUser([this] {
        IniFile unreadable(path, true);
        try {
            unreadable.writeString("PARAMS", "Zoom", "1");
        } catch (const FileError& e) {
            // The refusal must come as a FileError whose message names the file.
            return e.message().contains(path);
        }
        return false;
    });
    EXPECT_TRUE(refused);
    EXPECT_EQ(bytes(), settings) << "the other settings are still there";
}

TEST_F(IniFileTest, InPlaceWriteOnlyWhenNoFileCanBeMadeBesideAndTraced)
{
    // The site folder belongs to the child user, so the trace can be written there.
    QTemporaryDir site;
    giveAway(site.path(), 0700);
    put("[S]\r\na=1\r\n");
    giveAway(path, 0600);
    // The folder stays owned by root with mode 0755, so the child cannot create a file beside the
    // ini file, while the file itself (0600, given away) is still writable in place.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0); // no new files for others
    const bool written = asOrdinaryUser([&] {
        paths::setSiteFolder(site.path());
        tracing::setEnabled(true);
        IniFile(path, true).writeString("S", "b", "2");
        return true;
    });
    EXPECT_TRUE(written);
    EXPECT_EQ(bytes(), QByteArray("[S]\r\na=1\r\nb=2\r\n"));
    QFile trace(site.filePath("DBase/!a.txt"));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly)) << "the in-place write is traced";
    // The trace goes to DBase/!a.txt under the site folder and must name the file that was written
    // in place.
    EXPECT_TRUE(QString::fromUtf8(trace.readAll()).contains(path));

    // Where a file can be made beside it, the write replaces the file whole
    // (a new inode) and traces nothing.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    struct stat before{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    trace.remove();
    EXPECT_TRUE(asOrdinaryUser([&] {
        paths::setSiteFolder(site.path());
        tracing::setEnabled(true);
        IniFile(path, true).writeString("S", "c", "3");
        return true;
    }));
    struct stat after{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    // A different inode shows the file was replaced rather than rewritten.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_FALSE(QFile::exists(site.filePath("DBase/!a.txt")));
}

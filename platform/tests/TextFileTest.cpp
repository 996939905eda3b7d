/*
 * Checks the textfile helpers. They split text on any line end, write and read code page 1251 with
 * CRLF, and append lines. They replace files whole or in place, throw FileError naming the file
 * when a write fails, and tighten or keep file modes as asked.
 */
#include "platform/TextFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace platform;

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST(TextFile, SplitsEveryKindOfLineEnd)
{
    struct Case {
        const char* text;
        QStringList lines;
    };
    // CRLF counts as one line end; a lone CR or LF counts as one each. A final line end adds no
    // empty line, and "\n\r" is two ends.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},   // LF then a lone CR: two line ends
        {"\r\n", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textfile::splitLines(QString::fromLatin1(c.text)), c.lines) << c.text;
}

TEST(TextFile, WritesCp1251WithCrLfAndReadsItBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    textfile::writeLines(path, {QStringLiteral("Улица"), QStringLiteral("кв. 5")});
    // Each line is encoded in cp1251 and followed by CRLF, the last one included.
    EXPECT_EQ(bytesOf(path), QByteArray("\xD3\xEB\xE8\xF6\xE0\r\n\xEA\xE2. 5\r\n"));
    EXPECT_EQ(textfile::readLines(path), (QStringList{QStringLiteral("Улица"), QStringLiteral("кв. 5")}));

    // finalLineEnd false drops only the last CRLF.
    textfile::writeLines(path, {"x", "y"}, {.finalLineEnd = false});
    EXPECT_EQ(bytesOf(path), QByteArray("x\r\ny"));

    // appendLine creates the missing file, then adds each line with its own CRLF.
    textfile::appendLine(path + "2", QStringLiteral("Ё"));
    textfile::appendLine(path + "2", QStringLiteral("b"));
    EXPECT_EQ(bytesOf(path + "2"), QByteArray("\xA8\r\nb\r\n"));
}

TEST(TextFile, ReadingAMissingFileTellsSo)
{
    bool ok = true;
    EXPECT_TRUE(textfile::readLines("/nonexistent/orvel/x.txt", &ok).isEmpty());
    EXPECT_FALSE(ok);
}

TEST(TextFile, AtomicReplaceLeavesNoTemporaryFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.conf");
    put(path, "old");
    textfile::writeBytes(path, "new content");
    EXPECT_EQ(bytesOf(path), QByteArray("new content"));
    // Only the target file is left in the folder, so the replacement left no temporary file
    // behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.conf"});
}

TEST(TextFile, FailedWriteThrowsAndNamesTheFile)
{
    const QString path = QStringLiteral("/nonexistent/orvel/out.txt");
    // Both the replace-whole and the in-place paths must throw and name the path.
    for (bool atomic : {true, false}) {
        try {
            textfile::writeBytes(path, "x", {.atomic = atomic});
            FAIL() << "no error for an unwritable file";
        } catch (const FileError& e) {
            EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
        }
    }
    EXPECT_THROW(textfile::appendLine(path, "x"), FileError);
}

TEST(TextFile, OwnerOnlyFilesAreOwnerOnlyAfterEveryWriteOthersKeepTheirMode)
{
    QTemporaryDir dir;
    const auto modeOf = [](const QString& path) {
        struct stat st{};
        // Mode bits are masked to 07777, and 0 stands for a failed stat.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    const QString fresh = dir.filePath("secret.ini");
    textfile::writeBytes(fresh, "a", {.ownerOnly = true});
    EXPECT_EQ(modeOf(fresh), 0600u);

    // A settings file found readable by all, written in place or replaced.
    for (const bool atomic : {true, false}) {
        SCOPED_TRACE(atomic);
        const QString found = dir.filePath("found.ini");
        put(found, "a");
        ASSERT_EQ(::chmod(QFile::encodeName(found).constData(), 0644), 0);
        // An existing 0644 file becomes 0600 whether it is replaced or written in place.
        textfile::writeBytes(found, "b", {.atomic = atomic, .ownerOnly = true});
        EXPECT_EQ(modeOf(found), 0600u);
        EXPECT_EQ(bytesOf(found), QByteArray("b"));
    }

    const QString shared = dir.filePath("shared.txt");
    put(shared, "a");
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0644), 0);
    // Without ownerOnly, a replaced file keeps its old 0644 mode.
    textfile::writeBytes(shared, "b");
    EXPECT_EQ(modeOf(shared), 0644u);
    EXPECT_EQ(bytesOf(shared), QByteArray("b"));
}

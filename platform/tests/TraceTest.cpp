/*
 * Checks the trace. It writes nothing while off; when on, it appends dated cp1251 lines with CRLF
 * to DBase/!a.txt under the site folder. A trace that cannot be written does not stop the caller.
 * report writes to standard error only in unattended runs, and the trace file is kept owner-only.
 * The site folder and the tracing switch are process-wide, so the fixture sets one per test and
 * turns the other off afterwards.
 */
#include "platform/Trace.h"

#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

class TraceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    void SetUp() override { paths::setSiteFolder(dir.path()); }
    void TearDown() override
    {
        tracing::setEnabled(false);
        paths::setSiteFolder({});
    }
    QByteArray written() const
    {
        QFile f(dir.path() + "/DBase/!a.txt");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(TraceTest, OnlyAFirstDebugParameterTurnsItOn)
{
    // Only an exact "/debug" in first place turns tracing on; case counts, and an empty list does
    // not.
    EXPECT_TRUE(tracing::requestedBy({"/debug"}));
    EXPECT_TRUE(tracing::requestedBy({"/debug", "/silent"}));
    EXPECT_FALSE(tracing::requestedBy({"/silent", "/debug"}));
    EXPECT_FALSE(tracing::requestedBy({"/DEBUG"}));
    EXPECT_FALSE(tracing::requestedBy({}));
}

TEST_F(TraceTest, OffWritesNothing)
{
    trace("C1");
    EXPECT_FALSE(QFile::exists(tracing::filePath()));
}

TEST_F(TraceTest, OnAppendsDatedCp1251Lines)
{
    tracing::setEnabled(true);
    EXPECT_EQ(tracing::filePath(), dir.path() + "/DBase/!a.txt");
    trace("C1");
    trace(QStringLiteral("WaitForm: Проверка"));
    const QByteArray bytes = written();
    // Each line is dd.MM.yyyy HH:mm:ss, a space, the text and CRLF. The file is decoded as
    // Latin-1, one character per byte, so the pattern can name the expected cp1251 bytes.
    const QRegularExpression re(QStringLiteral(
        "^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d C1\r\n"
        "\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d WaitForm: \\x{CF}\\x{F0}\\x{EE}\\x{E2}\\x{E5}\\x{F0}\\x{EA}\\x{E0}\r\n$"));
    EXPECT_TRUE(re.match(QString::fromLatin1(bytes)).hasMatch()) << bytes.toStdString();
}

TEST_F(TraceTest, AnUnwritableTraceDoesNotStopTheWork)
{
    // The site folder cannot be created, so the trace write fails; the test passes by getting past
    // trace without throwing or stopping.
    paths::setSiteFolder("/proc/orvel-no-such-site");
    tracing::setEnabled(true);
    trace("still running");
    SUCCEED();
}

// Unattended runs show no boxes: their messages reach standard error (and
// the trace when it is on); interactive runs keep standard error quiet.
TEST_F(TraceTest, UnattendedMessagesGoToStandardError)
{
    const QString capture = dir.filePath("stderr.txt");
    auto reportCaptured = [&capture](bool unattended, const QString& text) {
        // Buffered stderr is flushed first so earlier output does not land in the capture.
        // Descriptor 2 is saved, pointed at the file for the report, then restored.
        std::fflush(stderr);
        const int saved = ::dup(2);
        FILE* sink = std::fopen(capture.toLocal8Bit().constData(), "w");
        ::dup2(::fileno(sink), 2);
        tracing::setUnattended(unattended);
        tracing::report(text);
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        std::fclose(sink);
        tracing::setUnattended(false);
        QFile f(capture);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    tracing::setEnabled(true);
    // The unattended message arrives in the local 8-bit encoding with a newline added.
    EXPECT_EQ(reportCaptured(true, QStringLiteral("Нет связи с БД")), QStringLiteral("Нет связи с БД\n").toLocal8Bit());
    EXPECT_EQ(reportCaptured(false, QStringLiteral("quiet")), QByteArray());
    // An interactive report still reaches the trace while tracing is on.
    EXPECT_TRUE(written().contains("quiet"));
}

TEST_F(TraceTest, TheTraceIsForItsOwnerOnly)
{
    const QString path = dir.path() + "/DBase/!a.txt";
    const auto modeOf = [&path] {
        struct stat st{};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    tracing::setEnabled(true);
    trace("S1");
    EXPECT_EQ(modeOf(), 0600u);

    // A trace left readable by all from before is closed at the next line.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    // The next trace line sets the mode back to 0600 and is still appended at the end.
    trace("S2");
    EXPECT_EQ(modeOf(), 0600u);
    EXPECT_TRUE(written().endsWith(" S2\r\n"));
}

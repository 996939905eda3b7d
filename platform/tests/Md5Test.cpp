/*
 * Checks md5Hex on bytes in memory and md5OfFile on the same bytes written to a file against known
 * digests, both given as upper-case hex.
 */
#include "platform/Md5.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace platform;

// The test suite of RFC 1321, in upper case.
TEST(Md5, RfcVectorsOfBytesAndFiles)
{
    struct Case {
        QByteArray input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        EXPECT_EQ(md5Hex(c.input), c.digest);
        // The same file name is reused for each case; Truncate drops the longer content left by
        // the previous case.
        QFile f(dir.filePath("f"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.input);
        f.close();
        EXPECT_EQ(md5OfFile(f.fileName()), c.digest);
    }
    // A file that cannot be opened gives an empty string rather than a digest.
    EXPECT_EQ(md5OfFile(dir.filePath("missing")), "");
}

/*
 * Tests TContDecoReader, which reads contdeco.txt from the site settings folder, or from the path
 * in PARAMS/ContDeco when that is set. value(section, key) answers the text "0" for a missing
 * file, section or key. km5Sections and configSections collect values from sections in numeric
 * order: the first by their N name, the second from paired _SPC/_CFG keys.
 */
#include "settings/ContDecoReader.h"

#include "SiteFixture.h"

using namespace settings;

namespace {

using ContDecoReaderTest = SiteFixture;

// "КМ-5" in code page 1251.
const QByteArray kKm5 = "\xCA\xCC-5";

} // namespace

TEST_F(ContDecoReaderTest, AMissingFileAnswersZeroOrNothing)
{
    const TContDecoReader reader;
    EXPECT_EQ(reader.fileName(), sitePath("settings/contdeco.txt"));
    // With no file, every lookup gives "0", not an empty string.
    EXPECT_EQ(reader.value(1, 2), "0");
    EXPECT_TRUE(reader.km5Sections().isEmpty());
    EXPECT_TRUE(reader.configSections().isEmpty());
}

TEST_F(ContDecoReaderTest, ThePlaceIsASetting)
{
    put(sitePath("settings/database.ini"), "[PARAMS]\r\nContDeco=/srv/deco/contdeco.txt\r\n");
    EXPECT_EQ(TContDecoReader().fileName(), "/srv/deco/contdeco.txt");
}

TEST_F(ContDecoReaderTest, ValuesAndEnumerationsInNumericOrder)
{
    // Sections appear out of numeric order (10 before 2), and section 10 has no key 3, so key 4
    // lies past a gap.
    put(sitePath("settings/contdeco.txt"),
        "[10]\r\nN=" + kKm5 + " 10\r\n1=a10\r\n2=b10\r\n4=skipped\r\n"
        "[2]\r\nN=" + kKm5 + "\r\n1=a2\r\n1_SPC0=s0\r\n1_CFG0=c0\r\n1_SPC1=s1\r\n1_CFG1=c1\r\n2_SPC1=s2\r\n2_CFG1=c2\r\n3_SPC1=s3\r\n"
        "[3]\r\nN=other\r\n1=x\r\n1_SPC0=t0\r\n1_CFG0=d0\r\n"
        "[7]\r\n1_spc0=u0\r\n1_cfg0=e0\r\n1_spc1=u1\r\n1_cfg1=e1\r\n");
    const TContDecoReader reader;
    EXPECT_EQ(reader.value(10, 2), "b10");
    EXPECT_EQ(reader.value(10, 3), "0");
    EXPECT_EQ(reader.value(99, 1), "0");
    // Only sections whose N carries kKm5 take part, and section 3 named "other" is left out.
    // Section 2 comes before 10, and each list stops at its first missing number, which drops
    // 4=skipped.
    EXPECT_EQ(reader.km5Sections(), (QList<QStringList>{{"a2"}, {"a10", "b10"}}));
    // Keys match in either letter case, the unpaired 3_SPC1 is dropped, and section 3 contributes
    // nothing.
    EXPECT_EQ(reader.configSections(),
              (QList<QStringList>{{"s0", "c0", "s1", "c1", "s2", "c2"}, {"u0", "e0", "u1", "e1"}}));
}

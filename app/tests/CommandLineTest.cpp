/*
 * Checks how CommandLine::parse turns a parameter list into the silent and debug flags, a mode and
 * an unattended verdict, and how the version text and window title are built. Both groups run
 * table-driven cases, so adding a case needs only a new row.
 */
#include "app/CommandLine.h"
#include "ui/Version.h"

#include <gtest/gtest.h>

using app::CommandLine;
using Mode = CommandLine::Mode;

TEST(CommandLine, SwitchesByPosition)
{
    // One row per parameter list, with the flags, mode and unattended() result it must produce.
    struct Case {
        QStringList parameters;
        bool silent;
        bool debug;
        Mode mode;
        bool unattended;
    };
    // The rows pin the position rules. "/silent" counts wherever it stands. "/debug" and the job
    // switches count only as the first parameter, so "/debug /backup_l" stays Interactive.
    // Matching is case-sensitive, so "/SILENT" is ignored.
    const Case cases[] = {
        {{}, false, false, Mode::Interactive, false},
        {{"/silent"}, true, false, Mode::Interactive, true},
        // "/silent" counts anywhere.
        {{"/debug", "/silent"}, true, true, Mode::Interactive, true},
        // "/debug" counts only first.
        {{"/silent", "/debug"}, true, false, Mode::Interactive, true},
        {{"/set"}, false, false, Mode::Set, false},
        {{"/restore"}, false, false, Mode::Restore, false},
        {{"/backup_l", "/silent"}, true, false, Mode::BackupLastValues, true},
        // A job switch only counts first, but alone it is unattended already.
        {{"/backup_ce"}, false, false, Mode::BackupEtalon, true},
        {{"/debug", "/backup_l"}, false, true, Mode::Interactive, false},
        {{"/auto", "cm", "5", "12", "out.csv"}, false, false, Mode::Auto, true},
        {{"/SILENT"}, false, false, Mode::Interactive, false},
    };
    for (const Case& c : cases) {
        const CommandLine line = CommandLine::parse(c.parameters);
        // Names the parameter list in any failure, since the rows share one set of expectations.
        SCOPED_TRACE(c.parameters.join(' ').toStdString());
        EXPECT_EQ(line.silent, c.silent);
        EXPECT_EQ(line.debug, c.debug);
        EXPECT_EQ(line.mode, c.mode);
        EXPECT_EQ(line.unattended(), c.unattended);
    }
}

TEST(Version, TextFromFileVersion)
{
    const QPair<QString, QString> cases[] = {
        {"1.1.5.106", "1.5-106"},
        {"1.1.6.1", "1.6-1"},
        {"", "0.0"},
    };
    for (const auto& [version, text] : cases)
        EXPECT_EQ(app::versionText(version), text) << version.toStdString();
}

TEST(Version, TitleCarriesTheBuildVersion)
{
    // The project is version 1.1.6.1; two blanks before the bracket.
    EXPECT_EQ(app::windowTitle(), QStringLiteral("OrvelBase  [версия 1.6-1]"));
}

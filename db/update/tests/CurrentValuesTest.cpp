/*
 * Tests the current-values recording commands. externalFileAccessAllows reads a server
 * configuration text, and currentValuesScript builds the enable or disable SQL from a place's
 * folder. setCurrentValuesRecording checks a request, then runs that script through the tools
 * between a host disconnect and reconnect. newCurrentValuesFile and currentValuesInfo act on the
 * data file and its copy. The fixture points the site folder at a temporary directory and shares
 * one log between RecordingTools and FakeDatabase, so an empty log proves no script or database
 * work ran.
 */
#include "Fakes.h"

#include "db/update/Commands.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace db::update {
namespace {

// Commented lines are ignored. Restrict takes a ';' list and tolerates a trailing slash and CRLF.
// A parent folder or a sibling that only shares the prefix (dbx) does not cover the folder.
TEST(CurrentValues, ExternalFileAccessMustNameTheFolder)
{
    struct Case {
        const char* conf;
        bool allowed;
    };
    const Case cases[] = {
        {"#ExternalFileAccess = None\n", false},
        {"ExternalFileAccess = None\n", false},
        {"ExternalFileAccess = Full\n", true},
        {"ExternalFileAccess = Restrict /var/lib/orvelbase/db\n", true},
        {"ExternalFileAccess = Restrict /var/lib/orvelbase/db/\n", true},
        {"ExternalFileAccess = Restrict /srv/ext;/var/lib/orvelbase/db\r\n", true},
        {"ExternalFileAccess = Restrict /var/lib/orvelbase\n", false},
        {"ExternalFileAccess = Restrict /var/lib/orvelbase/dbx\n", false},
        // The last setting counts, as for the server.
        {"ExternalFileAccess = Full\nExternalFileAccess = None\n", false},
        {"ExternalFileAccess = Full\n#ExternalFileAccess = None\n", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(externalFileAccessAllows(QString::fromUtf8(c.conf),
                                           QStringLiteral("/var/lib/orvelbase/db")),
                  c.allowed)
            << c.conf;
}

TEST(CurrentValues, ScriptNamesTheFileOnlyWhenItIsSafeInSql)
{
    const ScriptLoader carried;
    CurrentValuesPlace place;
    place.folder = QStringLiteral("/srv/ext");
    // The second argument picks enable (true) or disable (false); disable yields the DROP script.
    const std::optional<QString> allow = currentValuesScript(carried, true, place);
    ASSERT_TRUE(allow);
    EXPECT_TRUE(allow->contains(QStringLiteral("EXTERNAL FILE '/srv/ext/rashod_m'")));
    EXPECT_TRUE(currentValuesScript(carried, false, place)->contains(u"DROP TABLE RASHOD_M"));
    // A single quote in the folder would end the SQL string literal, so enabling yields no script
    // at all rather than an escaped one.
    place.folder = QStringLiteral("/srv/it's");
    EXPECT_FALSE(currentValuesScript(carried, true, place));
}

class CurrentValuesCommand : public ::testing::Test {
protected:
    // The site folder is process-wide, so it is saved here and restored in TearDown. firebird.conf
    // does not exist until writeConf creates it.
    void SetUp() override
    {
        m_previousSite = platform::paths::siteFolder();
        platform::paths::setSiteFolder(m_site.path());
        place.folder = m_data.filePath(QStringLiteral("db"));
        place.firebirdConf = m_data.filePath(QStringLiteral("firebird.conf"));
        tools.log = &log;
        tools.db = &db;
        db.log = &log;
    }
    void TearDown() override { platform::paths::setSiteFolder(m_previousSite); }

    // Overwrites the configuration with UTF-8 text on each call, so a test can change it between
    // requests.
    void writeConf(const QString& text)
    {
        QFile f(place.firebirdConf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }

    // The defaults pass every check (version 188, a local path, one attachment), so each case
    // changes only the value it tests.
    bool request(bool enable, int version = 188, const QString& location = QStringLiteral("/db.fdb"),
                 std::optional<int> attachments = 1)
    {
        return setCurrentValuesRecording(host, tools, carried, place,
                                         {enable, version, location, attachments});
    }

    struct RecordingTools : testing::FakeTools {
        // The script is decoded from CP1251 as the command wrote it. Only the last script run is
        // kept.
        ToolResult runScript(const QString& file) override
        {
            QFile f(file);
            f.open(QIODevice::ReadOnly);
            script = platform::cp1251::decode(f.readAll());
            *log << QStringLiteral("script");
            return {true, 0, {}};
        }
        QString script;
    };

    QTemporaryDir m_site, m_data;
    QString m_previousSite;
    CurrentValuesPlace place;
    ScriptLoader carried;
    testing::FakeHost host;
    testing::FakeDatabase db;
    RecordingTools tools;
    QStringList log;
};

TEST_F(CurrentValuesCommand, RefusalsKeepThePreviousState)
{
    writeConf(QStringLiteral("ExternalFileAccess = Full\n"));
    struct Case {
        const char* why;
        bool answer;
        int version;
        const char* location;
        std::optional<int> attachments;
        QString error;
        QString message;
    };
    const Case cases[] = {
        {"cancelled", false, 188, "/db.fdb", 1, {}, {}},
        {"old database", true, 58, "/db.fdb", 1, {},
         QStringLiteral("Необходимо предварительно обновить БД до версии 59")},
        {"remote", true, 188, "10.0.0.5:/db.fdb", 1, texts::kOnlyLocal, {}},
        {"attachments", true, 188, "/db.fdb", 3, texts::kOtherAttachments, {}},
    };
    // host is reset for each case, so after the loop it holds the attachments case. Its non-empty
    // confirms show the warning is asked before that check refuses.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        host = testing::FakeHost{};
        host.answerOk = c.answer;
        log.clear();
        EXPECT_FALSE(request(true, c.version, QString::fromUtf8(c.location), c.attachments));
        // Version 58 yields a message naming 59, not an error. A remote address and extra
        // attachments yield errors.
        EXPECT_EQ(host.errors, c.error.isEmpty() ? QStringList{} : QStringList{c.error});
        EXPECT_EQ(host.messages, c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        EXPECT_EQ(host.disconnects, 0);
        EXPECT_TRUE(log.isEmpty());
    }
    ASSERT_FALSE(host.confirms.isEmpty());
    EXPECT_TRUE(host.confirms.front().startsWith(u"Внимание! Данная функция является ДОПОЛНИТЕЛЬНОЙ!"));
    EXPECT_TRUE(host.confirms.front().endsWith(u"Продолжить включение функции?"));
}

TEST_F(CurrentValuesCommand, ServerWithoutExternalFilesIsToldWhatIsMissing)
{
    writeConf(QStringLiteral("#ExternalFileAccess = None\n"));
    // The error quotes the exact Restrict line to add, naming place.folder.
    EXPECT_FALSE(request(true));
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_TRUE(host.errors.front().contains(QStringLiteral("ExternalFileAccess = Restrict ")
                                             + place.folder));
    EXPECT_EQ(host.disconnects, 0);
    EXPECT_TRUE(log.isEmpty());
    // The server's configuration is never edited.
    QFile conf(place.firebirdConf);
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    EXPECT_EQ(conf.readAll(), QByteArray("#ExternalFileAccess = None\n"));
}

TEST_F(CurrentValuesCommand, EnableAndDisableRunTheirScripts)
{
    writeConf(QStringLiteral("ExternalFileAccess = Restrict ") + place.folder + u'\n');
    // Enabling creates the data folder and runs the script between one disconnect and one
    // reconnect.
    EXPECT_TRUE(request(true));
    EXPECT_TRUE(QDir(place.folder).exists());
    EXPECT_TRUE(tools.script.contains(QStringLiteral("EXTERNAL FILE '") + place.file() + u'\''));
    EXPECT_EQ(host.messages, QStringList{u"Обработка мгновенных значений возобновлена"_qs});
    EXPECT_EQ(host.disconnects, 1);
    EXPECT_EQ(host.reconnects, 1);

    // Switching off works whatever the server's configuration says now.
    writeConf(QStringLiteral("ExternalFileAccess = None\n"));
    // The host is not reset, so the reconnect count reaches 2 here.
    EXPECT_FALSE(request(false));
    EXPECT_TRUE(tools.script.contains(u"DROP TABLE RASHOD_M"));
    EXPECT_EQ(host.messages.last(), u"Обработка мгновенных значений остановлена");
    EXPECT_EQ(host.reconnects, 2);
}

TEST_F(CurrentValuesCommand, NewFileAndInformation)
{
    ASSERT_TRUE(QDir().mkpath(place.folder));
    QFile data(place.file());
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    // 3 MiB plus 5 bytes: the information shows whole megabytes, so 3145733 bytes reads as 3.
    ASSERT_TRUE(data.resize(3 * 1024 * 1024 + 5));
    data.close();
    QFile old(place.copy());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    EXPECT_EQ(currentValuesInfo(place), u"Размер файла данных (мб): 3");
    // Refused with 2 before any disconnect. With 1 the data file replaces the existing copy, so
    // the copy takes its size.
    EXPECT_FALSE(newCurrentValuesFile(host, place, 2));
    EXPECT_EQ(host.disconnects, 0);
    EXPECT_TRUE(newCurrentValuesFile(host, place, 1));
    EXPECT_EQ(host.messages, QStringList{u"Текущий Файл данных переименован"_qs});
    EXPECT_FALSE(QFile::exists(place.file()));
    EXPECT_EQ(QFileInfo(place.copy()).size(), 3 * 1024 * 1024 + 5);
    EXPECT_EQ(host.reconnects, 1);
    // Nothing to rename now.
    EXPECT_FALSE(newCurrentValuesFile(host, place, 1));
    EXPECT_EQ(host.errors.last(), u"Ошибка доступа к файлу");
}

} // namespace
} // namespace db::update

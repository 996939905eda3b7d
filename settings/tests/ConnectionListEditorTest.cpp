/*
 * Tests ConnectionListEditor against a database.ini that is written fresh for each test. The file
 * holds remote connections 3 (Archive) and 1 (Office), a DefaultConnection of 1, and a Main
 * database section that supplies the "Default" entry. Each test builds an editor on that file and
 * drives it through names, select, add, change, remove, accept or close. It then rereads the file
 * through a new TConfigReader to see what was stored. List rows and connection numbers differ, and
 * numberAt maps a row to its number.
 */
#include "settings/ConnectionListEditor.h"

#include "SiteFixture.h"
#include "settings/CryptoClass.h"

using namespace settings;

namespace {

class ConnectionListEditorTest : public SiteFixture {
protected:
    QString file;
    void SetUp() override
    {
        SiteFixture::SetUp();
        // sitePath places the file in the fixture's own temporary site folder, so each test writes
        // to its own copy.
        file = sitePath("settings/database.ini");
        // Office's password is scrambled at set-up. Scramble's output differs per call, so only
        // its unscrambled value "op" is ever compared.
        put(file, "[RemoteConnections]\r\n"
                  "3=Archive;10.0.0.7;/db/arch.fdb;;\r\n"
                  "1=Office;srv;/db/office.fdb;OPER;" + TCryptoClass::instance().Scramble("op").toLatin1() + "\r\n"
                  "[PARAMS]\r\nDefaultConnection=1\r\n"
                  "[Main database]\r\nServerIP=127.0.0.1\r\nDBPath=/db/main.fdb");
    }
    // Builds a new reader from the path for each check, so the checks read what the editor wrote
    // to the file.
    TConfigReader cfg() const { return TConfigReader(file); }
};

} // namespace

TEST_F(ConnectionListEditorTest, LoadsDefaultFirstAndSelectsTheDefaultConnection)
{
    ConnectionListEditor editor(file);
    EXPECT_EQ(editor.names(), (QStringList{"Default", "Archive", "Office"}));
    // Row 2 is Office, the entry numbered 1 that DefaultConnection names.
    EXPECT_EQ(editor.selected(), 2);
    // 4 is one above the highest number in the file, which is 3.
    EXPECT_EQ(editor.nextNumber(), 4);
    const ConnectionFields f = editor.fieldsOf(2);
    EXPECT_EQ(f.server, "srv");
    EXPECT_EQ(f.user, "OPER");
    EXPECT_EQ(f.password, "op");
    // select returns the fields of the chosen row. For row 0 they come from the Main database
    // section, not from RemoteConnections.
    const ConnectionFields d = editor.select(0);
    EXPECT_EQ(d.name, "Default");
    EXPECT_EQ(d.server, "127.0.0.1");
    EXPECT_EQ(d.path, "/db/main.fdb");
}

TEST_F(ConnectionListEditorTest, AMissingDefaultConnectionSelectsNothingAndKeepsTheSetting)
{
    // Number 8 matches no entry, so nothing can be selected. Closing the editor must still leave 8
    // in the file.
    TConfigReader(file).set(keys::DefaultConnection, 8);
    ConnectionListEditor editor(file);
    EXPECT_EQ(editor.selected(), ConnectionListEditor::kNone);
    editor.close();
    EXPECT_EQ(cfg().get(keys::DefaultConnection), 8);
}

TEST_F(ConnectionListEditorTest, AddNamesTheEntryAndKeepsCredentialsOnlyAsAPair)
{
    struct Case {
        QString name;
        QString user;
        QString password;
        QString expectedValue;
    };
    // Stored lines read name;server;path;user;password. In the first four cases the name becomes
    // "[server] path" and both credential fields stay empty. The Cyrillic name is kept as given.
    const Case cases[] = {
        {"", "", "", "[10.0.0.5] D:\\DB\\BASE.GDB;10.0.0.5;D:\\DB\\BASE.GDB;;"},
        {"Default", "", "", "[10.0.0.5] D:\\DB\\BASE.GDB;10.0.0.5;D:\\DB\\BASE.GDB;;"},
        {"?", "USER", "", "[10.0.0.5] D:\\DB\\BASE.GDB;10.0.0.5;D:\\DB\\BASE.GDB;;"},
        {"[old] name", "", "pw", "[10.0.0.5] D:\\DB\\BASE.GDB;10.0.0.5;D:\\DB\\BASE.GDB;;"},
        {QStringLiteral("Склад"), "", "", QStringLiteral("Склад;10.0.0.5;D:\\DB\\BASE.GDB;;")},
    };
    ConnectionListEditor editor(file);
    // New entries start at nextNumber, 4, and each add takes the following number.
    int number = 4;
    for (const Case& c : cases) {
        ASSERT_EQ(editor.add({c.name, "10.0.0.5", "D:\\DB\\BASE.GDB", c.user, c.password}), "");
        EXPECT_EQ(cfg().readConnection(number), c.expectedValue) << c.name.toStdString();
        // add leaves the row it created selected.
        EXPECT_EQ(editor.numberAt(editor.selected()), number);
        ++number;
    }

    // With both user and password given, the pair is stored and the password is scrambled.
    ASSERT_EQ(editor.add({"Paired", "h", "/p.fdb", "OPER", "pw"}), "");
    const ConnectionEntry stored = cfg().connection(number);
    EXPECT_EQ(stored.user, "OPER");
    // The password is checked after unscrambling, because the scrambled text varies per call.
    EXPECT_EQ(TCryptoClass::instance().Unscramble(stored.scrambledPassword), "pw");
    EXPECT_EQ(editor.fieldsOf(editor.selected()).password, "pw");
}

TEST_F(ConnectionListEditorTest, RefusedInputChangesNothing)
{
    ConnectionListEditor editor(file);
    // A snapshot of the file bytes; every refused edit must leave it byte-for-byte equal.
    const QByteArray before = bytes(file);
    // A non-empty return is the refusal message. The name may not hold ';', which separates the
    // stored fields.
    EXPECT_FALSE(editor.add({"a;b", "h", "/p", "", ""}).isEmpty());
    // 61 characters is one more than Scramble accepts.
    EXPECT_FALSE(editor.add({"n", "h", "/p", "U", QString(61, u'x')}).isEmpty());
    editor.select(0);
    // The Default row refuses ';' in the server too.
    EXPECT_FALSE(editor.change({"Default", "h;x", "/p", "", ""}).isEmpty());
    EXPECT_EQ(bytes(file), before);
    EXPECT_EQ(editor.count(), 3);
}

TEST_F(ConnectionListEditorTest, ChangeWritesTheSelectedEntry)
{
    ConnectionListEditor editor(file);
    editor.select(1);
    // change writes to the selected entry's number (3 for Archive) and renames its row.
    ASSERT_EQ(editor.change({"Archive 2", "10.0.0.8", "/db/arch2.fdb", "U", "p"}), "");
    EXPECT_EQ(editor.names().at(1), "Archive 2");
    EXPECT_EQ(cfg().connection(3).server, "10.0.0.8");
    EXPECT_EQ(cfg().connection(3).user, "U");

    editor.select(0);
    // For Default the given name is ignored and the row stays "Default". Server and path go to
    // ServerIP and DBPath.
    ASSERT_EQ(editor.change({"whatever", "db-host", "/db/new.fdb", "ADMIN", ""}), "");
    EXPECT_EQ(editor.names().at(0), "Default");
    EXPECT_EQ(cfg().get(keys::ServerIP), "db-host");
    EXPECT_EQ(cfg().get(keys::DBPath), "/db/new.fdb");
    EXPECT_EQ(cfg().get(keys::db_user), "");   // no password: neither is kept
    EXPECT_EQ(cfg().get(keys::db_pass), "");

    // When a password is given, the user is kept and dbPassword reads the password back.
    ASSERT_EQ(editor.change({"", "db-host", "/db/new.fdb", "ADMIN", "secret"}), "");
    EXPECT_EQ(cfg().get(keys::db_user), "ADMIN");
    EXPECT_EQ(cfg().dbPassword(), "secret");
}

TEST_F(ConnectionListEditorTest, RemoveNeverTakesDefaultAndSelectsItAfterwards)
{
    ConnectionListEditor editor(file);
    editor.select(0);
    // Row 0 cannot be removed, and remove reports false.
    EXPECT_FALSE(editor.remove());
    editor.select(1);
    EXPECT_TRUE(editor.remove());
    EXPECT_EQ(editor.names(), (QStringList{"Default", "Office"}));
    EXPECT_EQ(editor.selected(), 0);
    EXPECT_EQ(cfg().readConnection(3), "");
    // Numbers are never reused while the list is open.
    ASSERT_EQ(editor.add({"n", "h", "/p", "", ""}), "");
    // The new entry gets 4 even though 3 was freed.
    EXPECT_EQ(editor.numberAt(editor.selected()), 4);
}

TEST_F(ConnectionListEditorTest, OkAddsTheEditsWhenTheyNameAnotherDatabase)
{
    ConnectionListEditor same(file);
    // Server and path match Office, so accept adds nothing, even though the user and password
    // differ from Office's.
    ASSERT_EQ(same.accept({"Office", "srv", "/db/office.fdb", "", ""}), "");
    EXPECT_EQ(same.count(), 3);

    ConnectionListEditor other(file);
    // A different path counts as another database. accept adds it as entry 4, and close makes it
    // the default.
    ASSERT_EQ(other.accept({"Office", "srv", "/db/other.fdb", "", ""}), "");
    EXPECT_EQ(other.count(), 4);
    other.close();
    EXPECT_EQ(cfg().get(keys::DefaultConnection), 4);
    // databaseName joins server and path with a colon.
    EXPECT_EQ(cfg().resolveConnection().databaseName, "srv:/db/other.fdb");
}

TEST_F(ConnectionListEditorTest, TheChosenFileNamesTheEntry)
{
    const ConnectionFields start{"Office", "10.1.1.1", "/old.fdb", "U", "P"};
    // fileChosen names the entry "[server] path" from the chosen file. An empty choice clears the
    // path but keeps the old name.
    const ConnectionFields chosen = ConnectionListEditor::fileChosen(start, "/db/new.fdb");
    EXPECT_EQ(chosen.path, "/db/new.fdb");
    EXPECT_EQ(chosen.name, "[10.1.1.1] /db/new.fdb");
    const ConnectionFields cancelled = ConnectionListEditor::fileChosen(start, "");
    EXPECT_EQ(cancelled.path, "");
    EXPECT_EQ(cancelled.name, "Office");
}

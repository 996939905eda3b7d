/*
 * Drives the Tcform connection dialog as a user would. Tests find child widgets and actions by
 * object name, type into line edits, trigger actions, click buttons and press keys, then check the
 * list, the fields and database.ini. The fixture holds connections 1 (Office) and 2 (Archive) with
 * 2 as the default, so the dialog opens on row 2. setFileChooser replaces file browsing, and an
 * unwritable path checks that write failures appear in lastMessage.
 */
#include "settings/Tcform.h"

#include "SiteFixture.h"
#include "settings/CryptoClass.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace settings;

namespace {

class TcformTest : public SiteFixture {
protected:
    QString file;
    void SetUp() override
    {
        SiteFixture::SetUp();
        file = sitePath("settings/database.ini");
        put(file, "[RemoteConnections]\r\n1=Office;srv;/db/office.fdb;;\r\n2=Archive;10.0.0.7;/db/arch.fdb;;\r\n"
                  "[PARAMS]\r\nDefaultConnection=2\r\n"
                  "[Main database]\r\nServerIP=127.0.0.1\r\nDBPath=/db/main.fdb");
    }

    template <typename T>
    static T* child(QWidget& w, const char* name)
    {
        // EXPECT rather than ASSERT: a missing widget is reported by name, and the helper returns
        // null.
        T* found = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static void type(QLineEdit* edit, const QString& text) { edit->setText(text); }
    // Reads DefaultConnection straight from the file, as the dialog last wrote it.
    int defaultConnection() const { return TConfigReader(file).get(keys::DefaultConnection); }
};

} // namespace

TEST_F(TcformTest, ShowsTheListWithTheSelectedConnection)
{
    Tcform form(nullptr, file);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Конфигуратор");
    auto* list = child<QListWidget>(form, "lbConnections");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), "Default");
    // Row 2 is Archive, number 2, the stored default.
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_EQ(child<QLineEdit>(form, "eConnectionName")->text(), "Archive");
    EXPECT_EQ(child<QLineEdit>(form, "eIP")->text(), "10.0.0.7");
    EXPECT_EQ(child<QLineEdit>(form, "eDBPath")->text(), "/db/arch.fdb");
    EXPECT_EQ(child<QLineEdit>(form, "edtPwd")->echoMode(), QLineEdit::Password);
    EXPECT_NE(child<QLineEdit>(form, "edtLogin"), nullptr);
    EXPECT_EQ(child<QPushButton>(form, "btnOK")->text(), "OK");
    EXPECT_EQ(child<QPushButton>(form, "btnCancel")->text(), "Cancel");

    QStringList captions;
    for (QGroupBox* box : form.findChildren<QGroupBox*>())
        captions << box->title();
    EXPECT_EQ(captions, (QStringList{"Информация о подключении", "Доступные подключения"}));
    QStringList actions;
    for (const char* name : {"actAdd", "actChange", "actDelete"})
        actions << child<QAction>(form, name)->text();
    EXPECT_EQ(actions, (QStringList{"Добавить", "Изменить", "Удалить"}));
    EXPECT_EQ(child<QLabel>(form, "lNote")->text(), "* - при использовании логина по умолчанию поля не заполнять");

    // Changing the row refills the fields, and row 0 shows the Main database values.
    list->setCurrentRow(0);
    EXPECT_EQ(child<QLineEdit>(form, "eConnectionName")->text(), "Default");
    EXPECT_EQ(child<QLineEdit>(form, "eDBPath")->text(), "/db/main.fdb");
}

TEST_F(TcformTest, AddFromTheMenuAndDeleteWithTheKey)
{
    Tcform form(nullptr, file);
    form.show();
    auto* list = child<QListWidget>(form, "lbConnections");
    // An empty name lets add fill in "[server] path".
    type(child<QLineEdit>(form, "eConnectionName"), "");
    type(child<QLineEdit>(form, "eIP"), "10.0.0.9");
    type(child<QLineEdit>(form, "eDBPath"), "/db/new.fdb");
    child<QAction>(form, "actAdd")->trigger();
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->currentRow(), 3);
    EXPECT_EQ(list->item(3)->text(), "[10.0.0.9] /db/new.fdb");
    // Entry 3 is the next number after 1 and 2; user and password stay empty.
    EXPECT_EQ(TConfigReader(file).readConnection(3), "[10.0.0.9] /db/new.fdb;10.0.0.9;/db/new.fdb;;");

    list->setFocus();
    // Delete removes the selected row, and the selection returns to Default.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(TConfigReader(file).readConnection(3), "");
    QTest::keyClick(list, Qt::Key_Delete);   // "Default" stays
    EXPECT_EQ(list->count(), 3);
}

TEST_F(TcformTest, ChangeRenamesTheEntryInTheList)
{
    Tcform form(nullptr, file);
    auto* list = child<QListWidget>(form, "lbConnections");
    list->setCurrentRow(1);
    // Login and password are given together, so both are stored.
    type(child<QLineEdit>(form, "eConnectionName"), "Office West");
    type(child<QLineEdit>(form, "edtLogin"), "OPER");
    type(child<QLineEdit>(form, "edtPwd"), "pw");
    child<QAction>(form, "actChange")->trigger();
    EXPECT_EQ(list->item(1)->text(), "Office West");
    const ConnectionEntry stored = TConfigReader(file).connection(1);
    EXPECT_EQ(stored.name, "Office West");
    EXPECT_EQ(TCryptoClass::instance().Unscramble(stored.scrambledPassword), "pw");
}

TEST_F(TcformTest, OkWithEditedLocationAddsItAndMakesItTheConnection)
{
    Tcform form(nullptr, file);
    form.show();
    type(child<QLineEdit>(form, "eDBPath"), "/db/elsewhere.fdb");
    QTest::mouseClick(child<QPushButton>(form, "btnOK"), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(defaultConnection(), 3);
    EXPECT_EQ(TConfigReader(file).resolveConnection().databaseName, "10.0.0.7:/db/elsewhere.fdb");
}

TEST_F(TcformTest, DoubleClickAcceptsTheClickedEntry)
{
    Tcform form(nullptr, file);
    form.show();
    auto* list = child<QListWidget>(form, "lbConnections");
    list->setCurrentRow(1);
    // The signal is emitted directly. Its handler accepts with the clicked entry and adds nothing,
    // since no field was edited.
    emit list->itemDoubleClicked(list->item(1));
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(defaultConnection(), 1);
    EXPECT_EQ(TConfigReader(file).connections().size(), 2);
}

TEST_F(TcformTest, CancelStillStoresTheSelection)
{
    Tcform form(nullptr, file);
    form.show();
    child<QListWidget>(form, "lbConnections")->setCurrentRow(0);
    QTest::mouseClick(child<QPushButton>(form, "btnCancel"), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    // Cancel still saves the current row: Default, stored as 0.
    EXPECT_EQ(defaultConnection(), 0);
}

TEST_F(TcformTest, RefusedInputKeepsTheWindowOpen)
{
    Tcform form(nullptr, file);
    form.show();
    // ';' in the path is refused: the dialog stays open, the message names the character, and
    // neither the entries nor the default change.
    type(child<QLineEdit>(form, "eDBPath"), "/db/a;b.fdb");
    QTest::mouseClick(child<QPushButton>(form, "btnOK"), Qt::LeftButton);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.lastMessage().contains(";"));
    EXPECT_EQ(TConfigReader(file).connections().size(), 2);
    EXPECT_EQ(defaultConnection(), 2);
}

TEST_F(TcformTest, BrowseFillsThePathAndTheName)
{
    Tcform form(nullptr, file);
    QString askedFrom;
    // The chooser records the folder it was opened at and always answers the same file.
    form.setFileChooser([&askedFrom](QWidget*, const QString& start) {
        askedFrom = start;
        return QStringLiteral("/srv/data/BASE.GDB");
    });
    QTest::mouseClick(child<QPushButton>(form, "btnBrowse"), Qt::LeftButton);
    EXPECT_EQ(askedFrom, "/");   // "/db" does not exist here
    EXPECT_EQ(child<QLineEdit>(form, "eDBPath")->text(), "/srv/data/BASE.GDB");
    EXPECT_EQ(child<QLineEdit>(form, "eConnectionName")->text(), "[10.0.0.7] /srv/data/BASE.GDB");

    // Once the path's folder exists, browsing opens there.
    QDir().mkpath(sitePath("data"));
    type(child<QLineEdit>(form, "eDBPath"), sitePath("data/old.fdb"));
    form.browse();
    EXPECT_EQ(askedFrom, sitePath("data"));
    EXPECT_EQ(child<QLineEdit>(form, "eDBPath")->text(), "/srv/data/BASE.GDB");
    EXPECT_EQ(child<QLineEdit>(form, "eConnectionName")->text(), "[10.0.0.7] /srv/data/BASE.GDB");

    // A cancelled choice returns empty text, which clears the path field.
    form.setFileChooser([](QWidget*, const QString&) { return QString(); });
    form.browse();
    EXPECT_EQ(child<QLineEdit>(form, "eDBPath")->text(), "");
}

TEST_F(TcformTest, ASettingsFileThatCannotBeWrittenIsToldNotThrown)
{
    // The folder does not exist, so loading finds only Default and every write fails. The failure
    // must reach lastMessage with the file name rather than escape as an exception.
    Tcform form(nullptr, QStringLiteral("/nonexistent/orvel/database.ini"));
    form.show();
    EXPECT_EQ(form.editor().names(), QStringList{"Default"});
    child<QLineEdit>(form, "eDBPath")->setText("/db/x.fdb");
    child<QAction>(form, "actAdd")->trigger();
    EXPECT_TRUE(form.lastMessage().contains("/nonexistent/orvel/database.ini"));
    EXPECT_EQ(form.editor().count(), 1);
    QTest::mouseClick(child<QPushButton>(form, "btnCancel"), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

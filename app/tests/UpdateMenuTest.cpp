// The database maintenance items of the main window, run from the menu on a
// real embedded database: the operator's answers come from the test through
// the window's dialog seam, the messages through the recorded boxes.
#include "AppFixture.h"
#include "HouseDatabase.h"

#include "data/Tdm.h"
#include "db/Schema.h"
#include "db/update/FbUpdateDatabase.h"
#include "db/update/UpdateRun.h"
#include "fb/Attachment.h"
#include "fb/Script.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"
#include "maintenance/UpdateCommands.h"
#include "settings/ConfigReader.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>

using app::TOrvelBaseWindow;
using maintenance::UpdateCommands;

namespace {

// The operator's side of the dialog seam. Every question text or title is recorded in `questions`,
// and `endRequests` counts calls to end the program.
struct Answers {
    QStringList questions;
    QList<bool> confirms;  // answered in order; missing answers are Cancel
    // Returned as it stands each time a text is asked; nullopt plays the operator's Cancel.
    std::optional<QString> text;
    int endRequests = 0;
};

} // namespace

// A copy of the template database at the site, opened by the window through `dm`; helpers open
// their own attachments to read and write the file outside the window.
class UpdateMenu : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        m_path = sitePath(QStringLiteral("menus.fdb"));
        ASSERT_TRUE(QFile::copy(db::testing::FreshCopy::templatePath(), m_path));
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
        // The lambda captures `this` and reads `m_path` whenever the data module asks for
        // settings, which happens after the copy above.
        dm.setSettingsSource([this] { return apptest::connectionTo(m_path); });
    }

    void TearDown() override
    {
        // The window is destroyed before the data module it was given disconnects.
        window.reset();
        dm.Disconnect();
        AppFixture::TearDown();
    }

    /// Runs `sql` in an attachment of its own, before the window connects.
    void execute(const QStringList& statements)
    {
        fb::Attachment a = fb::Attachment::attach(m_path, {});
        {
            fb::Transaction tx(a);
            for (const QString& sql : statements)
                fb::Statement(tx, sql).execute();
            tx.commit();
        }
        a.detach();
    }

    // Returns every row of `sql` from a read-only transaction on a separate attachment, so the
    // result shows what is stored in the file.
    std::vector<fb::Row> rows(const QString& sql)
    {
        fb::Attachment a = fb::Attachment::attach(m_path, {});
        std::vector<fb::Row> out;
        {
            fb::Transaction tx(a, fb::TransactionOptions::readOnlyCommitted());
            fb::Statement st(tx, sql);
            out = st.fetchAll();
        }
        a.detach();
        return out;
    }

    // Reads the version through a fresh attachment, so tests can compare the file against the
    // window's own `databaseVersion`.
    int storedVersion()
    {
        fb::Attachment a = fb::Attachment::attach(m_path, {});
        const int version = db::update::readStoredVersion(a);
        a.detach();
        return version;
    }

    /// The window connected to the database, its questions answered from `answers`.
    void openWindow()
    {
        window = makeWindow();
        window->setDataModule(&dm);
        UpdateCommands::Dialogs dialogs;
        dialogs.confirm = [this](const QString& text, const QString&) {
            answers.questions << text;
            // Each confirmation takes the next queued answer; once the queue is empty every
            // further question is answered false, i.e. Cancel.
            return answers.confirms.isEmpty() ? false : answers.confirms.takeFirst();
        };
        dialogs.askText = [this](const QString& title, const QString&, const QString&) {
            answers.questions << title;
            return answers.text;
        };
        dialogs.endProgram = [this] { ++answers.endRequests; };
        window->updateCommands().setDialogs(dialogs);
        ASSERT_TRUE(window->connectDatabase());
        // Messages recorded while connecting are dropped, so each test sees only what its menu
        // item produced.
        m_messages.clear();
    }

    void trigger(const char* name)
    {
        QAction* item = window->action(QString::fromLatin1(name));
        // An ASSERT inside a void helper returns only from `trigger`, and the calling test carries
        // on.
        ASSERT_NE(item, nullptr) << name;
        item->trigger();
    }

    QString m_path;
    app::Tdm dm;
    std::unique_ptr<TOrvelBaseWindow> window;
    Answers answers;
};

TEST_F(UpdateMenu, ItemsSitInTheirMenus)
{
    // No `openWindow` here, so the items and menus are checked with no database connection.
    window = makeWindow();
    const QList<std::pair<const char*, QString>> items = {
        {"miDbUpdate", QStringLiteral("Обновление")},
        {"miDbResetVersion", QStringLiteral("Сброс версии")},
        {"miCheckZuvModels", QStringLiteral("Проверить типы ЗУВ-ов")},
        {"miInstantAllow", QStringLiteral("Разрешить")},
        {"miInstantNewFile", QStringLiteral("Новый файл")},
        {"miInstantInfo", QStringLiteral("Информация")},
    };
    for (const auto& [name, text] : items) {
        QAction* item = window->action(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        EXPECT_EQ(item->text(), text) << name;
    }
    auto inMenu = [&](const char* menu, const char* item) {
        return window->findChild<QMenu*>(QString::fromLatin1(menu))->actions().contains(
            window->action(QString::fromLatin1(item)));
    };
    for (const char* item : {"miDbUpdate", "miDbResetVersion"})
        EXPECT_TRUE(inMenu("mDbWork", item)) << item;
    EXPECT_TRUE(inMenu("mZuvConcentrators", "miCheckZuvModels"));
    for (const char* item : {"miInstantAllow", "miInstantNewFile", "miInstantInfo"})
        EXPECT_TRUE(inMenu("mInstantValues", item)) << item;
    EXPECT_TRUE(window->action(QStringLiteral("miInstantAllow"))->isCheckable());
}

TEST_F(UpdateMenu, CurrentDatabaseNeedsNoUpdate)
{
    openWindow();
    trigger("miDbUpdate");
    // The template already stores version 188, the current one, so the item only reports that and
    // asks nothing.
    EXPECT_EQ(m_messages, QStringList{db::update::texts::alreadyCurrent(188)});
    EXPECT_TRUE(answers.questions.isEmpty());
    EXPECT_EQ(answers.endRequests, 0);
    EXPECT_TRUE(window->databaseConnected());
    EXPECT_EQ(storedVersion(), 188);
}

TEST_F(UpdateMenu, UpdateIsRefusedWhileAnotherProgramIsAttached)
{
    // Attached before the window connects and held through the trigger, so the update sees a
    // second attachment and refuses while the window stays connected.
    fb::Attachment other = fb::Attachment::attach(m_path, {});
    openWindow();
    trigger("miDbUpdate");
    EXPECT_EQ(m_messages, QStringList{db::update::texts::kOtherAttachments});
    EXPECT_TRUE(answers.questions.isEmpty());
    EXPECT_TRUE(window->databaseConnected());
    EXPECT_EQ(window->statusText(), QStringLiteral("БД: ") + m_path);
    other.detach();
}

TEST_F(UpdateMenu, RecordingSwitchKeepsItsStateWhenCancelledOrRefused)
{
    fb::Attachment other = fb::Attachment::attach(m_path, {});
    openWindow();
    QAction* allow = window->action(QStringLiteral("miInstantAllow"));
    const bool before = allow->isChecked();
    // Cancelled at the question, then refused for the other attachment.
    const QList<std::pair<bool, QStringList>> cases = {
        {false, {}},
        {true, {db::update::texts::kOtherAttachments}},
    };
    for (const auto& [answer, expected] : cases) {
        m_messages.clear();
        answers.questions.clear();
        // A single queued answer per round, so the one question consumes it.
        answers.confirms = {answer};
        trigger("miInstantAllow");
        EXPECT_EQ(allow->isChecked(), before) << answer;
        EXPECT_EQ(m_messages, expected) << answer;
        EXPECT_EQ(answers.questions.size(), 1) << answer;
        EXPECT_TRUE(window->databaseConnected()) << answer;
    }
    other.detach();
}

TEST_F(UpdateMenu, VersionResetStoresTheAnswer)
{
    struct Case {
        std::optional<QString> answer;
        QList<bool> confirms; // the second confirmation below version 31
        int expected;
        QString message;
    };
    // Worked cases: "150" stores 150; "-5" ends at 187; Cancel (nullopt) keeps 188 with no
    // message; a non-number leads to the second confirmation, where refusing keeps 188 and
    // accepting stores 0.
    const QList<Case> cases = {
        {QStringLiteral("150"), {}, 150, QStringLiteral("Версия сброшена на 150")},
        {QStringLiteral("-5"), {}, 187, QStringLiteral("Версия сброшена на 187")},
        {std::nullopt, {}, 188, QString()},
        {QStringLiteral("нет"), {false}, 188, QString()},
        {QStringLiteral("нет"), {true}, 0, QStringLiteral("Версия сброшена на 0")},
    };
    for (const Case& c : cases) {
        const QString label = c.answer.value_or(QStringLiteral("<cancel>"));
        // Each round starts from version 188 on a file with no window attached, because the
        // previous round dropped the window and the connection.
        execute({QStringLiteral("set generator DBVERSION to 188")});
        openWindow();
        // Cleared first, so answers and recorded questions from the round before do not carry
        // over.
        answers = {};
        answers.text = c.answer;
        answers.confirms = c.confirms;
        trigger("miDbResetVersion");
        EXPECT_EQ(storedVersion(), c.expected) << label.toStdString();
        EXPECT_EQ(window->databaseVersion(), c.expected) << label.toStdString();
        EXPECT_EQ(m_messages, c.message.isEmpty() ? QStringList() : QStringList{c.message}) << label.toStdString();
        // Below 188 the status bar shows the update-available text for that version, e.g. 150
        // gives `updateAvailableText(150)`; at 188 it shows the database path.
        const QString status = c.expected < 188 ? app::Tdm::updateAvailableText(c.expected)
                                                : QStringLiteral("БД: ") + m_path;
        EXPECT_EQ(window->statusText(), status) << label.toStdString();
        window.reset();
        dm.Disconnect();
    }
}

// Ids 100 and 101 lie below 2^24 = 16777216 and 16777300 and 16777301 lie above it; the check must
// give the first pair model 2 and the second pair model 4.
TEST_F(UpdateMenu, ZuvModelCheckCorrectsTheModels)
{
    // Radio concentrators carry numbers from 2^24 up.
    execute({
        QStringLiteral("insert into CONC (ID_CONC, MODEL_ID) values (100, 4)"),
        QStringLiteral("insert into CONC (ID_CONC, MODEL_ID) values (101, 2)"),
        QStringLiteral("insert into CONC (ID_CONC, MODEL_ID) values (16777300, 2)"),
        QStringLiteral("insert into CONC (ID_CONC, MODEL_ID) values (16777301, 4)"),
    });
    const QString models = QStringLiteral("select ID_CONC, MODEL_ID from CONC where ID_CONC in "
                                          "(100, 101, 16777300, 16777301) order by ID_CONC");
    auto modelList = [&] {
        QList<int> out;
        for (const fb::Row& r : rows(models))
            out << r.at(1).toInt();
        return out;
    };

    openWindow();
    // No confirmations are queued, so the question is answered Cancel and the models stay as
    // inserted.
    trigger("miCheckZuvModels"); // cancelled
    EXPECT_EQ(modelList(), (QList<int>{4, 2, 2, 4}));
    EXPECT_EQ(answers.questions, QStringList{QStringLiteral("Проверить автоматически правильность указания типов ЗУВ?")});
    EXPECT_TRUE(m_messages.isEmpty());

    answers.confirms = {true};
    trigger("miCheckZuvModels");
    // Accepted: 100 goes from 4 to 2 and 16777300 from 2 to 4, while the already correct rows keep
    // their models.
    EXPECT_EQ(modelList(), (QList<int>{2, 2, 4, 4}));
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("Выполнено")});
}

TEST_F(UpdateMenu, UpdateFromAnOlderVersionEndsTheProgram)
{
    // One version behind the current 188, so the window offers the update and asks a single
    // confirmation.
    execute({QStringLiteral("set generator DBVERSION to 187")});
    openWindow();
    EXPECT_EQ(window->statusText(), app::Tdm::updateAvailableText(187));
    answers.confirms = {true};
    trigger("miDbUpdate");
    ASSERT_EQ(answers.questions.size(), 1);
    EXPECT_EQ(answers.questions.value(0), db::update::texts::confirmation(187));
    EXPECT_EQ(m_messages.value(m_messages.size() - 1), db::update::texts::kUpdateDone)
        << m_messages.join('\n').toStdString();
    // A finished update asks to end the program exactly once.
    EXPECT_EQ(answers.endRequests, 1);
    EXPECT_EQ(window->databaseVersion(), 188);
    EXPECT_EQ(storedVersion(), 188);
    // The mark stays set until the program ends after the update.
    EXPECT_TRUE(settings::TConfigReader().get(
        settings::BoolKey{UpdateCommands::updateMarkSection(), UpdateCommands::updateMarkName(), false}));
    // After the update the DBase/Updates folder must contain at least one file.
    EXPECT_FALSE(QDir(sitePath(QStringLiteral("DBase/Updates"))).entryList(QDir::Files).isEmpty());
}

TEST_F(UpdateMenu, UpdateFromTheBaseSchemaReachesTheCurrentVersion)
{
    // A database as the polling service's installer leaves it: the base
    // schema only, no version stored, one house in it.
    ASSERT_TRUE(QFile::remove(m_path));
    {
        fb::Attachment a = fb::Attachment::create(m_path, {});
        fb::runScript(a, db::scriptText(QStringLiteral("base.sql")));
        a.detach();
    }
    // The house row must survive the update run from the base schema up to 188.
    execute({QStringLiteral("insert into STREET (ID_STREET, REGION_ID, NAME) values (1, 2, 'Ленина')"),
             QStringLiteral("insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER) values (7, 1, '10')")});
    openWindow();
    EXPECT_LT(window->databaseVersion(), 188);
    answers.confirms = {true};
    trigger("miDbUpdate");
    EXPECT_EQ(m_messages.value(m_messages.size() - 1), db::update::texts::kUpdateDone)
        << m_messages.join('\n').toStdString();
    EXPECT_EQ(answers.endRequests, 1);
    EXPECT_EQ(storedVersion(), 188);
    EXPECT_EQ(rows(QStringLiteral("select NUMBER from HOUSE where ID_HOUSE = 7")).size(), 1u);
}

TEST_F(UpdateMenu, NewCurrentValuesFileKeepsTheOldOneAsCopy)
{
    QDir(site()).mkpath(QStringLiteral("values"));
    db::update::CurrentValuesPlace place;
    place.folder = sitePath(QStringLiteral("values"));
    {
        QFile file(place.file());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Exactly 3 MiB of filler, so the info message reports 3 and the renamed copy's size can
        // be compared byte for byte.
        file.write(QByteArray(3 * 1024 * 1024, 'x'));
    }
    openWindow();
    // The window's commands are pointed at the test folder, so the info and new-file items work on
    // the file written above.
    window->updateCommands().setCurrentValuesPlace(place);

    trigger("miInstantInfo");
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages.value(0).startsWith(QStringLiteral("Размер файла данных (мб): 3")))
        << m_messages.value(0).toStdString();

    m_messages.clear();
    trigger("miInstantNewFile");
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("Текущий Файл данных переименован")});
    // The current file is renamed, not copied: it is gone, and its copy keeps the full size.
    EXPECT_FALSE(QFileInfo::exists(place.file()));
    EXPECT_EQ(QFileInfo(place.copy()).size(), 3 * 1024 * 1024);
    EXPECT_TRUE(window->databaseConnected());
}

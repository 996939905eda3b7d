/*
 * Exercises the data module `dm` against a scratch database: the checks that block an operation,
 * the start-up clean-ups, the address and channel look-ups, and the editable meter-type dataset
 * `DevDS`. The fixtures provide `dm`, the database `db` and `host`, which collects the errors and
 * messages shown to the operator. Each test seeds rows with `fb::runScript` before `connect()`,
 * calls the module, then reads the committed result through `countOf` on the test's own
 * attachment. Many tests also check that `dm.Tr2()` is inactive afterwards, so no writing
 * transaction outlives a call, whether it succeeded or threw.
 */
#include "DmFixture.h"

#include "data/DevDS.h"
#include "fb/Error.h"
#include "fb/Script.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace app::testing {
namespace {

// Opens its own read-only read-committed transaction, so it sees only what the module has
// committed. It returns the first column of the first row, or -1 when that value is null. For
// example, `min(CODE)` over an empty table gives -1.
int countOf(fb::Attachment& attachment, const QString& sql)
{
    fb::Transaction tr(attachment, fb::TransactionOptions::readOnlyCommitted());
    fb::Statement st(tr, sql);
    st.execute();
    st.fetch();
    return st.getInt32(0).value_or(-1);
}

// --- exclusive-access checks ------------------------------------------------

const QString kOtherAttachments = QStringLiteral(
    "Более 1-го подключения к БД.\r\nНеобходимо закрыть приложения подключенные к БД:\r\n"
    "SCADA, LorixLogger\r\nВыполнить запуск конфигуратора ОРС: \"Настройки OPC-сервера\"\r\n"
    "свернуть его и повторить операцию");

// After `connect()` the database has two attachments, the test's and the module's. By default the
// check reports the exact operator message; passing false keeps the same answer but stays silent.
TEST_F(DmSchemaTest, OtherAttachmentsBlockTheOperation)
{
    connect();
    // The test database keeps an attachment of its own: two in all.
    EXPECT_TRUE(dm.otherAttachments());
    EXPECT_EQ(host.errors, QStringList{kOtherAttachments});

    host.errors.clear();
    EXPECT_TRUE(dm.otherAttachments(false));
    EXPECT_TRUE(host.errors.isEmpty());
}

// The test's attachment is dropped before `connect()`, so the module's attachment is the only one
// left.
TEST_F(DmSchemaTest, SingleAttachmentLetsTheOperationRun)
{
    // Only the module is attached once the test's own attachment is gone.
    db->attachment().forceDetach();
    connect();
    EXPECT_FALSE(dm.otherAttachments());
    EXPECT_TRUE(host.errors.isEmpty());
}

// Without `connect()` the count cannot be read, and the check then treats the operation as
// blocked.
TEST_F(DmTest, AttachmentCountThatCannotBeReadBlocksTheOperation)
{
    // Not connected: nobody can tell whether others are attached.
    EXPECT_TRUE(dm.otherAttachments());
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_EQ(host.errors[0],
              QStringLiteral("Не удалось определить число подключений к БД.\r\nОперация не выполнена."));
}

// The default start-up does not block. The flags `{false, true}` make `embeddedStart` report true
// along with its message.
TEST_F(DmTest, EmbeddedStartBlocksTheOperation)
{
    EXPECT_FALSE(dm.embeddedStart());
    dm.setStartup({false, true});
    EXPECT_TRUE(dm.embeddedStart());
    EXPECT_EQ(host.errors, QStringList{QStringLiteral(
        "Для выполнения операции программа должна быть\r\nзапущена как отдельное приложение.")});
}

// Detection goes by executable name. A copy of `/bin/sleep` under that name is enough, kept alive
// for up to 30 seconds while the check runs.
TEST_F(DmTest, RunningDispatchProgramBlocksTheOperation)
{
    EXPECT_FALSE(dm.dispatchProgramRunning());
    EXPECT_TRUE(host.errors.isEmpty());

    // A process whose executable carries the dispatch program's name.
    QTemporaryDir dir;
    const QString fake = dir.filePath(QStringLiteral("Vigiro.exe"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), fake));
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess process;
    process.start(fake, {QStringLiteral("30")});
    ASSERT_TRUE(process.waitForStarted());

    EXPECT_TRUE(dm.dispatchProgramRunning());
    EXPECT_EQ(host.errors, QStringList{QStringLiteral("Перед выполнением операции необходимо закрыть Vigiro.")});

    // The process is killed and reaped so it cannot outlive the test or be seen by a later one.
    process.kill();
    process.waitForFinished();
}

// --- start-up clean-ups ------------------------------------------------------

TEST_F(DmSchemaTest, OldEventsAreDeleted)
{
    // The reference date 2024-09-04 is day 248 of the year, and 2024-02-17 is day 48, exactly 200
    // days earlier. Codes 1 and 2 are older and go; 3 and 4 stay. The row with a NULL time also
    // goes, leaving 2 rows with smallest code 3.
    fb::runScript(db->attachment(), QStringLiteral(
        "INSERT INTO EVENTS (CODE, TIME1) VALUES (1, '2024-01-01 00:00');"  // older than 200 days
        "INSERT INTO EVENTS (CODE, TIME1) VALUES (2, '2024-02-16 23:59');"
        "INSERT INTO EVENTS (CODE, TIME1) VALUES (3, '2024-02-17 00:00');"  // exactly 200 days
        "INSERT INTO EVENTS (CODE, TIME1) VALUES (4, '2024-09-03 12:00');"
        "INSERT INTO EVENTS (CODE, TIME1) VALUES (5, NULL);"));
    connect();
    EXPECT_TRUE(dm.deleteOldEvents(QDate(2024, 9, 4)));
    EXPECT_EQ(countOf(db->attachment(), QStringLiteral("select count(*) from EVENTS")), 2);
    EXPECT_EQ(countOf(db->attachment(), QStringLiteral("select min(CODE) from EVENTS")), 3);
    EXPECT_FALSE(dm.Tr2().isActive());
}

// With the table dropped the delete fails. The call returns false, shows nothing to the operator
// and leaves no transaction open.
TEST_F(DmSchemaTest, EventsCleanUpFailureIsSilent)
{
    db->attachment().execute(QStringLiteral("DROP TABLE EVENTS"));
    connect();
    EXPECT_FALSE(dm.deleteOldEvents());
    EXPECT_FALSE(dm.Tr2().isActive());
    EXPECT_TRUE(host.errors.isEmpty());
}

// Three copies of 1015/69 lose two, and two copies of 1027/10 lose one, so 3 are removed and 4 of
// 7 rows remain. A second run finds nothing, which shows the clean-up is idempotent.
TEST_F(DmSchemaTest, DevParamCleanUpKeepsOneRowOfEachDuplicate)
{
    fb::runScript(db->attachment(), QStringLiteral(
        "INSERT INTO DEV_PARAM VALUES (1015, 69, 0, 0);"
        "INSERT INTO DEV_PARAM VALUES (1015, 69, 0, 0);"
        "INSERT INTO DEV_PARAM VALUES (1015, 69, 0, 0);"
        "INSERT INTO DEV_PARAM VALUES (1027, 10, 1, 5);"
        "INSERT INTO DEV_PARAM VALUES (1027, 10, 1, 5);"
        "INSERT INTO DEV_PARAM VALUES (1027, 11, -1, 1);"
        "INSERT INTO DEV_PARAM VALUES (1044, 69, 0, 0);"));
    connect();
    EXPECT_EQ(dm.removeDevParamDuplicates(), 3);
    EXPECT_EQ(countOf(db->attachment(), QStringLiteral("select count(*) from DEV_PARAM")), 4);
    EXPECT_EQ(countOf(db->attachment(), QStringLiteral(
                  "select count(*) from (select DEVICE_ID, PARAM_ID from DEV_PARAM "
                  "group by DEVICE_ID, PARAM_ID having count(*) > 1)")),
              0);
    EXPECT_EQ(dm.removeDevParamDuplicates(), 0);
}

// --- shared look-ups ---------------------------------------------------------

class LookupTest : public DmSchemaTest {
protected:
    // Region 2 is the district that `concAddress` leaves out of addresses. Concentrator 100 sits
    // in it, and 200 sits in region 3. Channel columns follow the order that `ChannelRecord`
    // checks below: id, concentrator, input, meter type, service, serial, flat, direction,
    // comment, account, kt.
    void SetUp() override
    {
        DmSchemaTest::SetUp();
        fb::runScript(db->attachment(), QStringLiteral(
            "INSERT INTO REGION VALUES (2, 'Тестовый район');"
            "INSERT INTO REGION VALUES (3, 'Северный');"
            "INSERT INTO STREET VALUES (1, 2, 'Тестовая ул.');"
            "INSERT INTO STREET VALUES (2, 3, 'Лесная ул.');"
            "INSERT INTO HOUSE VALUES (10, 1, '5', NULL, NULL);"
            "INSERT INTO HOUSE VALUES (20, 2, '7', NULL, NULL);"
            "INSERT INTO CONC VALUES (100, 2, 10, NULL);"
            "INSERT INTO CONC VALUES (200, 2, 20, NULL);"
            "INSERT INTO DEVICE VALUES (5, 'СГВ-15', 0.01, 1);"
            "INSERT INTO SERVICE (ID_SERV, NAME) VALUES (1, 'ХВС');"
            "INSERT INTO SERVICE (ID_SERV, NAME) VALUES (2, 'ГВС');"
            "INSERT INTO CHANNEL VALUES (1, 100, 1, 5, 1, 'A-1', 12, 0, 'кухня', '4401', 1);"
            "INSERT INTO CHANNEL VALUES (2, 200, 3, 5, 2, 'B-7', 45, 1, NULL, NULL, 1);"
            "INSERT INTO CHANNEL VALUES (3, 200, 1, 5, 2, 'C-9', 46, 0, NULL, NULL, 1);"));
        makeCurrent(db->attachment());
        connect();
    }
};

// Arguments are channel, meter type, serial and an output for the conflicting channel. A serial
// counts as taken only on another channel with the same meter type. Channel 2 already holds B-7
// for type 5, so channel 1 is refused. The output then describes channel 2 by region, street,
// house, flat, service name, and concentrator with its input.
TEST_F(LookupTest, SerialNumberDuplicateNamesTheOtherChannel)
{
    QString other;
    EXPECT_TRUE(dm.serialNumberIsFree(0, 5, QStringLiteral("Z-0"), &other));
    EXPECT_TRUE(dm.serialNumberIsFree(2, 5, QStringLiteral("B-7"), &other)); // its own serial
    EXPECT_TRUE(dm.serialNumberIsFree(0, 6, QStringLiteral("B-7"), &other)); // other meter type

    EXPECT_FALSE(dm.serialNumberIsFree(1, 5, QStringLiteral("B-7"), &other));
    EXPECT_EQ(other, QStringLiteral("Северный. Лесная ул., д.7, кв. 45, ГВС, Концентратор 200 (вход 3)"));
}

// Concentrator 100 lies in the district that is left out, so its address has no region prefix. An
// unknown concentrator gives an empty string.
TEST_F(LookupTest, ConcentratorAddressDropsTheTestDistrict)
{
    EXPECT_EQ(dm.concAddress(100), QStringLiteral("Тестовая ул., д.5"));
    EXPECT_EQ(dm.concAddress(200), QStringLiteral("Северный. Лесная ул., д.7"));
    EXPECT_EQ(dm.concAddress(999), QString());
}

// Channel 1 is read through its concentrator (house 10) and its meter type (name). A missing
// channel gives no value rather than an error.
TEST_F(LookupTest, ChannelRecordJoinsConcentratorAndMeterType)
{
    const std::optional<ChannelRecord> r = dm.channelRecord(1);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->deviceId, 5);
    EXPECT_EQ(r->deviceName, QStringLiteral("СГВ-15"));
    EXPECT_EQ(r->houseId, 10);
    EXPECT_EQ(r->concId, 100);
    EXPECT_EQ(r->serviceId, 1);
    EXPECT_EQ(r->serial, QStringLiteral("A-1"));
    EXPECT_EQ(r->flat, 12);
    EXPECT_EQ(r->direction, 0);
    EXPECT_EQ(r->comment, QStringLiteral("кухня"));
    EXPECT_EQ(r->personalAccount, QStringLiteral("4401"));
    EXPECT_EQ(r->kt, 1);
    EXPECT_EQ(r->inputNumber, 1);
    EXPECT_FALSE(dm.channelRecord(77).has_value());
}

// The information text sits on the channel at input 1 of the concentrator, here channel 3 for
// concentrator 200. It is made of CRLF-separated `key=value` lines. Reading QF1 must not match
// QF12, and a value keeps any further `=` signs it contains.
TEST_F(LookupTest, ChannelInfoValueIsReadReplacedAndAdded)
{
    fb::runScript(db->attachment(), QStringLiteral(
        "INSERT INTO DEV_INFO (ID_CHANNEL, INFO) VALUES (3, 'Модель=ТЭМ-106' || ASCII_CHAR(13) || ASCII_CHAR(10) "
        "|| 'QF1=Q = m1 * (h1 - h2)' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'QF12=x');"));
    EXPECT_EQ(dm.channelInfoValue(200, 1), QStringLiteral("Q = m1 * (h1 - h2)"));
    EXPECT_EQ(dm.channelInfoValue(200, 12), QStringLiteral("x"));
    EXPECT_EQ(dm.channelInfoValue(200, 2), QString());

    dm.setChannelInfoValue(200, 1, QStringLiteral("Q = m1*h1 - m2*h2"));
    dm.setChannelInfoValue(200, 2, QStringLiteral("Q = m1 * (h1 - h2)"));
    EXPECT_FALSE(dm.Tr2().isActive());
    EXPECT_EQ(dm.channelInfoValue(200, 1), QStringLiteral("Q = m1*h1 - m2*h2"));
    EXPECT_EQ(dm.channelInfoValue(200, 2), QStringLiteral("Q = m1 * (h1 - h2)"));
    EXPECT_EQ(dm.channelInfoValue(200, 12), QStringLiteral("x"));

    // The raw text shows how writes land: an existing key is replaced in place, and a new key is
    // appended at the end.
    fb::Statement info = dm.readStatement(QStringLiteral("select INFO from DEV_INFO where ID_CHANNEL = 3"));
    info.execute();
    ASSERT_TRUE(info.fetch());
    EXPECT_EQ(info.getString(0), QStringLiteral(
        "Модель=ТЭМ-106\r\nQF1=Q = m1*h1 - m2*h2\r\nQF12=x\r\nQF2=Q = m1 * (h1 - h2)"));

    // An input 1 without information gets its row; no input 1 is an error.
    dm.setChannelInfoValue(100, 1, QStringLiteral("f"));
    EXPECT_EQ(dm.channelInfoValue(100, 1), QStringLiteral("f"));
    // Concentrator 999 has no input-1 channel, so the write throws, and it still leaves no
    // transaction open.
    EXPECT_THROW(dm.setChannelInfoValue(999, 1, QStringLiteral("f")), fb::Error);
    EXPECT_FALSE(dm.Tr2().isActive());
}

// --- editable datasets -------------------------------------------------------

class DevDSTest : public DmSchemaTest {
protected:
    // Type 1001 is seeded but does not appear in the dataset, which shows two rows. Channel 1 uses
    // type 5 and channel 2 uses type 7. Each type has readings in COUNTER_ETALON and LASTRHV, so a
    // post can be checked for which rows it removes.
    void SetUp() override
    {
        DmSchemaTest::SetUp();
        fb::runScript(db->attachment(), QStringLiteral(
            "INSERT INTO DEVICE VALUES (5, 'СГВ-15', 0.01, 1);"
            "INSERT INTO DEVICE VALUES (7, 'Меркурий', 1000, 2);"
            "INSERT INTO DEVICE VALUES (1001, 'ВИС.Т', 1, 1);"
            "INSERT INTO CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID) VALUES (1, 100, 1, 5);"
            "INSERT INTO CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID) VALUES (2, 100, 2, 7);"
            "INSERT INTO COUNTER_ETALON VALUES (1, 1, 0, '2024-01-01', 10, 1, 1);"
            "INSERT INTO COUNTER_ETALON VALUES (2, 1, 0, '2024-01-02', 11, 3, 0);"
            "INSERT INTO COUNTER_ETALON VALUES (3, 2, 0, '2024-01-02', 12, 3, 0);"
            "INSERT INTO LASTRHV VALUES (1, 11001, 11, '2024-01-02');"
            "INSERT INTO LASTRHV VALUES (1, 13001, 1, '2024-01-02');"
            "INSERT INTO LASTRHV VALUES (1, 10030, 50, '2024-01-02');"
            "INSERT INTO LASTRHV VALUES (2, 11001, 12, '2024-01-02');"));
        makeCurrent(db->attachment());
        connect();
        ASSERT_TRUE(host.messages.isEmpty());
        model = std::make_unique<DevDS>(dm);
        // The tester is attached before `open()` so that it checks the signals sent while rows
        // load. Fatal mode aborts on any model inconsistency.
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        model->open();
    }

    // Reads the committed value, and -1 when it is null.
    int storedMaxDigit(int device)
    {
        return countOf(db->attachment(),
                       QStringLiteral("select MAX_DIGIT from DEVICE where ID_DEVICE = %1").arg(device));
    }

    std::unique_ptr<DevDS> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(DevDSTest, ShowsPulseMeterTypesOnly)
{
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->columnNames(),
              (QStringList{QStringLiteral("ID_DEVICE"), QStringLiteral("NAME"), QStringLiteral("FACTOR"),
                           QStringLiteral("MAX_DIGIT")}));
    EXPECT_EQ(model->value(1, QStringLiteral("name")).toString(), QStringLiteral("Меркурий"));
    EXPECT_FALSE(dm.Tr2().isActive());
}

// MAX_DIGIT 5 is out of range and is stored as 1, and the row in the model shows 1 too.
// COUNTER_ETALON drops only CE_ID 2, going from 3 rows to 2. LASTRHV keeps one of channel 1's
// three rows plus channel 2's row.
TEST_F(DevDSTest, PostOfAnEditFixesMaxDigitAndDropsComputedReadings)
{
    model->setValue(0, QStringLiteral("MAX_DIGIT"), 5);
    model->setValue(0, QStringLiteral("FACTOR"), 0.1);
    EXPECT_TRUE(model->isModified(0));
    EXPECT_EQ(storedMaxDigit(5), 1) << "nothing is written before the post";

    model->post(0);

    EXPECT_FALSE(model->isModified(0));
    EXPECT_FALSE(dm.Tr2().isActive());
    EXPECT_EQ(storedMaxDigit(5), 1);
    EXPECT_EQ(model->value(0, QStringLiteral("MAX_DIGIT")).toInt(), 1);
    EXPECT_DOUBLE_EQ(model->value(0, QStringLiteral("FACTOR")).toDouble(), 0.1);
    EXPECT_EQ(host.messages, QStringList{DevDS::recomputeNotice()});
    // Only the type's computed readings go; the initial reading and the
    // other type's rows stay.
    EXPECT_EQ(countOf(db->attachment(), QStringLiteral("select count(*) from COUNTER_ETALON")), 2);
    EXPECT_EQ(countOf(db->attachment(), QStringLiteral("select count(*) from COUNTER_ETALON where CE_ID = 2")), 0);
    EXPECT_EQ(countOf(db->attachment(), QStringLiteral("select count(*) from LASTRHV")), 2);
    EXPECT_EQ(countOf(db->attachment(), QStringLiteral("select count(*) from LASTRHV where CHANNEL_ID = 1")), 1);
    // The device cache follows.
    EXPECT_DOUBLE_EQ(dm.deviceCoefficient(5), 0.1);
}

// Type 7 starts at 2. Only 1 and 2 are kept as entered; 0, 3, 11, -2 and null are all stored as 1.
// NAME changes with each case, so every post carries an edit besides MAX_DIGIT.
TEST_F(DevDSTest, MaxDigitRule)
{
    const struct {
        QVariant entered;
        int stored;
    } cases[] = {{1, 1}, {2, 2}, {0, 1}, {3, 1}, {11, 1}, {-2, 1}, {QVariant(), 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entered.toString().toStdString());
        model->setValue(1, QStringLiteral("MAX_DIGIT"), c.entered);
        model->setValue(1, QStringLiteral("NAME"), QStringLiteral("Меркурий ") + c.entered.toString());
        model->post(1);
        EXPECT_EQ(storedMaxDigit(7), c.stored);
    }
}

// New rows go after the two existing ones, so the first is at index 2. Its unset MAX_DIGIT is
// stored and shown as 1.
TEST_F(DevDSTest, InsertCancelAndDelete)
{
    const int row = model->appendRow();
    EXPECT_EQ(row, 2);
    model->setValue(row, QStringLiteral("ID_DEVICE"), 9);
    model->setValue(row, QStringLiteral("NAME"), QStringLiteral("Газ G4"));
    model->setValue(row, QStringLiteral("FACTOR"), 0.01);
    model->post(row);
    EXPECT_TRUE(host.messages.isEmpty()) << "a new type has nothing to recompute";
    EXPECT_EQ(storedMaxDigit(9), 1);
    EXPECT_EQ(model->value(row, QStringLiteral("MAX_DIGIT")).toInt(), 1);

    // A new row that is cancelled never reaches the table.
    const int dropped = model->appendRow();
    model->setValue(dropped, QStringLiteral("ID_DEVICE"), 10);
    model->cancel(dropped);
    EXPECT_EQ(model->rowCount(), 3);

    // An edit that is cancelled comes back.
    model->setValue(0, QStringLiteral("NAME"), QStringLiteral("другое"));
    model->cancel(0);
    EXPECT_EQ(model->value(0, QStringLiteral("NAME")).toString(), QStringLiteral("СГВ-15"));

    // Deleting removes the row from the table as well as from the model, as `reopen()` confirms.
    model->deleteRow(row);
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(countOf(db->attachment(), QStringLiteral("select count(*) from DEVICE where ID_DEVICE = 9")), 0);

    model->reopen();
    EXPECT_EQ(model->rowCount(), 2);
}

// The duplicate key makes the post fail. The rollback undoes any reading clean-up, so all 3
// COUNTER_ETALON rows remain. The failed edit stays pending, so only ID_DEVICE has to change
// before the retry, and type 8 keeps type 7's MAX_DIGIT of 2.
TEST_F(DevDSTest, FailedPostRollsBackAndKeepsTheEdit)
{
    // Type 7 may not take the id of type 5.
    model->setValue(1, QStringLiteral("ID_DEVICE"), 5);
    EXPECT_THROW(model->post(1), fb::Error);
    EXPECT_FALSE(dm.Tr2().isActive());
    EXPECT_TRUE(model->isModified(1));
    EXPECT_EQ(countOf(db->attachment(), QStringLiteral("select count(*) from COUNTER_ETALON")), 3);

    model->setValue(1, QStringLiteral("ID_DEVICE"), 8); // the key itself can change
    model->post(1);
    EXPECT_EQ(storedMaxDigit(8), 2);
}

TEST_F(DevDSTest, TheNoticeWaitsOutsideTheWritingTransaction)
{
    bool writingWhileShown = true;
    // The callback runs while the notice is shown and records whether the writing transaction is
    // still open at that moment.
    host.onMessage = [&](const QString&) { writingWhileShown = dm.Tr2().isActive(); };
    model->setValue(0, QStringLiteral("FACTOR"), 0.1);
    model->post(0);
    ASSERT_EQ(host.messages, QStringList{DevDS::recomputeNotice()});
    EXPECT_FALSE(writingWhileShown) << "no question may wait inside an open writing transaction";
}

// A second attachment commits the change after the dataset was read. The post must then fail with
// `rowChangedText`, keep the edit, and refuse the delete, while the counts stay exactly as they
// were.
TEST_F(DevDSTest, ARowChangedAtAnotherWorkstationIsNeverReportedAsStored)
{
    // What the other workstation does to type 5 between our read and our post.
    const struct {
        const char* name;
        const char* other;
    } cases[] = {
        {"key changed", "UPDATE DEVICE SET ID_DEVICE = 50 WHERE ID_DEVICE = 5"},
        {"deleted", "DELETE FROM DEVICE WHERE ID_DEVICE = 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case after the first rebuilds the fixture. The tester goes before the model it
        // watches, the model before `Disconnect()`, and that before the database.
        // `ASSERT_TRUE(model)` catches a `SetUp` that stopped at one of its own assertions.
        if (&c != &cases[0]) {
            // A fresh database and dataset for each case.
            tester.reset();
            model.reset();
            dm.Disconnect();
            db.reset();
            host = ConnectOperator();
            SetUp();
            ASSERT_TRUE(model);
        }
        const auto snapshot = [&] {
            return QStringList{QString::number(countOf(db->attachment(), QStringLiteral("select count(*) from DEVICE"))),
                               QString::number(countOf(db->attachment(), QStringLiteral("select count(*) from COUNTER_ETALON"))),
                               QString::number(countOf(db->attachment(), QStringLiteral("select count(*) from LASTRHV")))};
        };
        fb::Attachment other = db->attachAgain();
        {
            fb::Transaction tr(other);
            fb::Statement st(tr, QString::fromUtf8(c.other));
            st.execute();
            tr.commit();
        }
        const QStringList before = snapshot();

        model->setValue(0, QStringLiteral("NAME"), QStringLiteral("СГВ-20"));
        try {
            model->post(0);
            ADD_FAILURE() << "the post reported success";
        } catch (const fb::Error& e) {
            EXPECT_EQ(e.message(), EditableDataset::rowChangedText());
        }
        EXPECT_TRUE(model->isModified(0)) << "the edit stays for the operator";
        EXPECT_FALSE(dm.Tr2().isActive());

        model->cancel(0);
        EXPECT_THROW(model->deleteRow(0), fb::Error);
        EXPECT_EQ(model->rowCount(), 2);
        EXPECT_EQ(snapshot(), before) << "nothing was written";
        // The extra attachment is detached so that it does not count against the next case's
        // fixture.
        other.forceDetach();
    }
}

} // namespace
} // namespace app::testing

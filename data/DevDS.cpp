/*
 * Binds an editable dataset to DEVICE rows with ids below 1000 through five SQL statements and
 * hooks its edit cycle. beforeUnit warns the operator before an existing type is changed, and
 * beforePost normalises MAX_DIGIT. afterPost deletes readings derived from channels of that type.
 * afterCommit reloads the data module's device cache.
 */
#include "data/DevDS.h"

#include "data/Tdm.h"
#include "ui/Operator.h"

namespace app {

namespace {

// Update and remove match the row by OLD_ID_DEVICE, so the type id itself can be edited. Refresh
// re-reads the row by its current ID_DEVICE.
DatasetStatements devStatements()
{
    DatasetStatements s;
    s.select = QStringLiteral(
        "select ID_DEVICE, NAME, FACTOR, MAX_DIGIT from DEVICE where ID_DEVICE < 1000 order by ID_DEVICE");
    s.insert = QStringLiteral(
        "insert into DEVICE (ID_DEVICE, NAME, FACTOR, MAX_DIGIT) values (:ID_DEVICE, :NAME, :FACTOR, :MAX_DIGIT)");
    s.update = QStringLiteral(
        "update DEVICE set ID_DEVICE = :ID_DEVICE, NAME = :NAME, FACTOR = :FACTOR, MAX_DIGIT = :MAX_DIGIT "
        "where ID_DEVICE = :OLD_ID_DEVICE");
    s.remove = QStringLiteral("delete from DEVICE where ID_DEVICE = :OLD_ID_DEVICE");
    s.refresh = QStringLiteral(
        "select ID_DEVICE, NAME, FACTOR, MAX_DIGIT from DEVICE where ID_DEVICE = :ID_DEVICE");
    return s;
}

} // namespace

DevDS::DevDS(Tdm& dm, QObject* parent) : EditableDataset(dm, devStatements(), parent) {}

QString DevDS::recomputeNotice()
{
    return QStringLiteral(
        "Будут удалены текущие показания в окне Шаг 2, \r\nдля всех приборов учета данного типа.\r\n"
        "(Показания будут пересчитаны при следующем опросе)\r\n\r\n"
        "Будут удалены ранее вычисленные показания\r\n(за исключением Корректирующих)");
}

void DevDS::beforeUnit(const Values&, bool inserting)
{
    // A new type has no channels and no computed readings yet.
    if (inserting)
        return;
    // With no operator attached, the change goes ahead without the notice.
    if (ui::Operator* person = dm().person())
        person->message(recomputeNotice());
}

void DevDS::beforePost(Values& values, bool)
{
    // A pulse meter has one or two tariff registers; anything else is one.
    const QVariant digits = values.value(QStringLiteral("MAX_DIGIT"));
    // A null value counts as 0 and so becomes 1. For example, 3 becomes 1, while 2 is kept.
    const int n = digits.isNull() ? 0 : digits.toInt();
    if (n != 1 && n != 2)
        values.insert(QStringLiteral("MAX_DIGIT"), 1);
}

void DevDS::afterPost(const Values& values, bool inserting)
{
    if (inserting)
        return; // a new type has no channels and no computed readings yet
    const int device = values.value(QStringLiteral("ID_DEVICE")).toInt();
    // Both deletes run on dm().Tr2() and select the channels through the DEVICE_ID equal to the
    // posted ID_DEVICE.
    fb::Statement etalon(dm().Tr2(), QStringLiteral(
        "delete from COUNTER_ETALON where A = 3 and CHANNEL_ID in "
        "(select ID_CHANNEL from CHANNEL where DEVICE_ID = :d)"));
    etalon.setInt32(QStringLiteral("d"), device);
    etalon.execute();
    fb::Statement readings(dm().Tr2(), QStringLiteral(
        "delete from LASTRHV where PARAM in (11001, 13001) and CHANNEL_ID in "
        "(select ID_CHANNEL from CHANNEL where DEVICE_ID = :d)"));
    readings.setInt32(QStringLiteral("d"), device);
    readings.execute();
}

void DevDS::afterCommit(const Values&, bool)
{
    // Runs after every commit the dataset reports, whether for an insert or an update.
    dm().loadDeviceCache();
}

} // namespace app

/*
 * Carries out the systems grid's registration menu commands against Tdm: the channel's service,
 * serial and comment, the heat formula, and deleting a channel's data or its whole registration.
 * Database changes go through Tdm's writeUnit. Questions, messages and the wait window go through
 * a ui::Operator, which setPerson can swap. Both delete commands then clear the replica archive in
 * a transaction of its own, and they hide the wait window whether they succeed or throw.
 */
#include "browser/commands/ChannelEdits.h"

#include "browser/BoxCaption.h"
#include "data/Tdm.h"
#include "fb/Error.h"
#include "settings/ContDecoReader.h"

namespace commands {

namespace {
// Heat meters of this type keep one serial for the whole concentrator.
constexpr int kConcentratorSerialType = 1001;
// Meters of this type take their proposed serial from the controller description file.
constexpr int kContDecoSerialType = 1005;

void run(fb::Statement st, std::initializer_list<std::pair<const char*, QVariant>> values)
{
    // Binds each named value and then executes the statement once.
    for (const auto& [name, value] : values)
        st.setValue(QLatin1String(name), value);
    st.execute();
}
} // namespace

ChannelEdits::ChannelEdits(app::Tdm& dm, ui::Operator& person)
    : m_dm(dm)
    , m_person(&person)
{
}

bool ChannelEdits::moveToService(const ChannelRow& row, int service)
{
    // Only services 1..3 are accepted. Any other value writes nothing and answers false.
    if (service < 1 || service > 3)
        return false;
    m_dm.writeUnit([&] {
        run(m_dm.writeStatement(QStringLiteral("update channel set serv_id = :i where id_channel = :c")),
            {{"i", service}, {"c", row.channel}});
    });
    return true;
}

QString ChannelEdits::proposedSerial(const browser::QuickModeRecord& selection, const ChannelRow& row,
                                     const QString& contDecoFile) const
{
    // Every type but 1005 proposes the serial already held by the selection.
    if (row.meterType != kContDecoSerialType)
        return selection.serial;
    // Without a file name the reader is default-constructed rather than opened on a path.
    const settings::TContDecoReader reader = contDecoFile.isEmpty() ? settings::TContDecoReader()
                                                                    : settings::TContDecoReader(contDecoFile);
    return reader.value(row.concentrator, row.channelNumber);
}

bool ChannelEdits::editSerial(const browser::QuickModeRecord& selection, const ChannelRow& row,
                              const QString& contDecoFile)
{
    const auto answer = m_person->askText(QStringLiteral("Идентификационный номер"), QStringLiteral("Серийный номер"),
                                       proposedSerial(selection, row, contDecoFile));
    // An empty answer means the operator cancelled, and nothing is written.
    if (!answer)
        return false;
    return setSerial(selection, row, *answer);
}

bool ChannelEdits::setSerial(const browser::QuickModeRecord& selection, const ChannelRow& row, const QString& serial)
{
    // The duplicate check runs only for pulse meter types of the selection. `other` receives the
    // text naming the clashing registration, for the error box.
    if (selection.meterType <= browser::kLastPulseMeterType) {
        QString other;
        if (!m_dm.serialNumberIsFree(row.channel, selection.meterType, serial, &other)) {
            m_person->error(duplicateText(serial, other));
            return false;
        }
    }
    m_dm.writeUnit([&] {
        // Type 1001 writes the serial to every channel sharing the row's concentrator. Any other
        // type writes only the row's own channel.
        if (row.meterType == kConcentratorSerialType)
            run(m_dm.writeStatement(QStringLiteral("update channel set uin = :u where conc_id = :c")),
                {{"u", serial}, {"c", row.concentrator}});
        else
            run(m_dm.writeStatement(QStringLiteral("update channel set uin = :u where id_channel = :c")),
                {{"u", serial}, {"c", row.channel}});
    });
    return true;
}

bool ChannelEdits::editComment(const ChannelRow& row)
{
    const auto answer = m_person->askText(QStringLiteral("Изменение комментария"), QStringLiteral("Комменатрий"),
                                       row.comment);
    if (!answer)
        return false;
    m_dm.writeUnit([&] {
        run(m_dm.writeStatement(QStringLiteral("update channel set winp = :w where id_channel = :c")),
            {{"w", *answer}, {"c", row.channel}});
    });
    return true;
}

bool ChannelEdits::editHeatFormula(const browser::QuickModeRecord& selection)
{
    // Refused unless the meter type is at least 1000, the flat is exactly "0" (house level) and
    // the service is 2 or 3. A selection with flat "12" is refused.
    if (selection.meterType < 1000 || selection.flat != QLatin1String("0")
        || (selection.service != 2 && selection.service != 3)) {
        m_person->error(heatFormulaRefusedText());
        return false;
    }
    // The notice appears before the question, even if the operator then cancels.
    m_person->message(heatFormulaNoticeText());
    // The formula is keyed by concentrator and channel number, not by the channel id.
    const QString current = m_dm.channelInfoValue(selection.concentrator, selection.channelNumber);
    const auto answer = m_person->askText(QStringLiteral("Изменение формулы расчета Q"), QStringLiteral("Формула"), current);
    if (!answer)
        return false;
    m_dm.setChannelInfoValue(selection.concentrator, selection.channelNumber, *answer);
    return true;
}

bool ChannelEdits::deleteData(const ChannelRow& row)
{
    // A declined confirmation deletes nothing and answers false.
    if (!m_person->confirm(deleteDataQuestion(), browser::pageCaption()))
        return false;
    m_person->waitShow(QString());
    try {
        // Both deletes are in one unit, so they commit or roll back together.
        m_dm.writeUnit([&] {
            run(m_dm.writeStatement(QStringLiteral("delete from RASHOD2004 where channel_id = :c")), {{"c", row.channel}});
            run(m_dm.writeStatement(QStringLiteral("delete from LASTRHV where channel_id = :c")), {{"c", row.channel}});
        });
        deleteReplicaRows(row.channel);
    } catch (...) {
        m_person->waitHide();
        throw;
    }
    m_person->waitHide();
    return true;
}

bool ChannelEdits::deleteCircuit(const ChannelRow& row, const std::function<void()>& showStep2)
{
    if (!m_person->confirm(deleteCircuitQuestion(), browser::pageCaption()))
        return false;
    m_person->waitShow(QString());
    try {
        // The channel row itself is deleted last, after the rows that carry its id.
        m_dm.writeUnit([&] {
            // Everything keyed by the channel goes with it: ids can be given
            // again by the registration, and a new channel must not show the
            // old one's archive, bounds or queued commands.
            for (const char* sql : {"delete from LASTRHV where channel_id = :c",
                                    "delete from RASHOD2004 where channel_id = :c",
                                    "delete from BOUNDS where channel_id = :c",
                                    "delete from COMMANDS where cid = :c",
                                    "delete from channel where id_channel = :c"})
                run(m_dm.writeStatement(QString::fromLatin1(sql)), {{"c", row.channel}});
        });
        deleteReplicaRows(row.channel);
        // This runs inside the try while the wait window is still shown, so an exception from it
        // also hides the window before travelling on.
        if (showStep2)
            showStep2();
    } catch (...) {
        m_person->waitHide();
        throw;
    }
    m_person->waitHide();
    return true;
}

void ChannelEdits::deleteReplicaRows(int channel)
{
    // The replica table exists only where replication is set up; anywhere
    // else this fails and is rolled back without a word.
    try {
        // This transaction is separate and starts only after the main unit has committed, so a
        // failure here leaves those deletes in place.
        fb::Transaction tr(m_dm.DB());
        {
            fb::Statement st(tr, QStringLiteral("delete from REP_RASHOD2004 where channel_id = :c"));
            st.setInt32(QStringLiteral("c"), channel);
            st.execute();
        }
        // Only fb::Error is swallowed; any other exception propagates to the caller.
        tr.commit();
    } catch (const fb::Error&) {
    }
}

QString ChannelEdits::duplicateText(const QString& serial, const QString& other)
{
    return QStringLiteral("Дублирование номера: ") + serial + QStringLiteral("\r\n") + other;
}

QString ChannelEdits::heatFormulaRefusedText()
{
    return QStringLiteral("Только для общедомовых приборов учета тепла");
}

QString ChannelEdits::heatFormulaNoticeText()
{
    return QStringLiteral("Данная формула используется только для информации в отчете Архим системы");
}

QString ChannelEdits::deleteDataQuestion()
{
    return QStringLiteral("Внимание!!!\r\nБудет выполнено удаление всех накопленных \r\nданных по данному контуру?");
}

QString ChannelEdits::deleteCircuitQuestion()
{
    return QStringLiteral("Внимание!!!\r\nБудет выполнено удаление всех накопленных \r\nданных по данному контуру и "
                          "регистрационная \r\nзапись контура?");
}

} // namespace commands

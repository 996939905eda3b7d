/*
 * Reads and writes per-channel and per-concentrator details for the Tdm data module. These are
 * whether a meter serial is already used, the text address of a concentrator, one CHANNEL row with
 * its house and device name, and the computed-heat formula lines in DEV_INFO. Reads go through
 * readStatement; the one write, setChannelInfoValue, runs inside writeUnit on Tr2. The formula
 * text is a list of name=value lines. infoLines and findLine parse it, and the writer replaces or
 * appends one line and stores the whole text back through platform::cp1251::encode.
 */
#include "data/Tdm.h"

#include "fb/Error.h"
#include "platform/Cp1251.h"

namespace app {

namespace {

/// The line name of a system's computed-heat formula in DEV_INFO.
QString formulaName(int systemNumber)
{
    // Example: system 2 gives "QF2".
    return QStringLiteral("QF") + QString::number(systemNumber);
}

QStringList infoLines(const QString& info)
{
    // CRLF and LF breaks split the same way. Trailing empty lines, such as the one after a final
    // break, are removed so an appended line leaves no gap. Example: "A=1\r\nB=2\r\n" gives
    // ["A=1", "B=2"], and an empty text gives an empty list.
    QString text = info;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

/// Index of the line "name=..." (name compared without case), or -1.
int findLine(const QStringList& lines, const QString& name)
{
    // Only the text before the first '=' is the name, trimmed, so " qf1 =x" matches "QF1". A line
    // without '=' never matches, and the first match wins.
    for (int i = 0; i < lines.size(); ++i) {
        const int eq = lines[i].indexOf(QLatin1Char('='));
        if (eq >= 0 && lines[i].left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

bool Tdm::serialNumberIsFree(int excludeChannel, int deviceId, const QString& serial, QString* otherText)
{
    // Looks for another channel of the same device type with the same serial, skipping the channel
    // being edited. When there are several, the lowest ID_CHANNEL is reported.
    fb::Statement st = readStatement(QStringLiteral(
        "select first 1 c.FLAT, s.NAME, c.CONC_ID, c.CHANNEL_NUMBER from CHANNEL c "
        "left join SERVICE s on s.ID_SERV = c.SERV_ID "
        "where c.DEVICE_ID = :d and c.UIN = :u and c.ID_CHANNEL <> :id "
        "order by c.ID_CHANNEL"));
    st.setInt32(QStringLiteral("d"), deviceId);
    st.setString(QStringLiteral("u"), serial);
    st.setInt32(QStringLiteral("id"), excludeChannel);
    st.execute();
    // No match means the serial is free, and otherText is left untouched.
    if (!st.fetch())
        return true;
    const int flat = st.getInt32(0).value_or(0);
    const QString service = st.getString(1).value_or(QString());
    const int conc = st.getInt32(2).value_or(0);
    const int input = st.getInt32(3).value_or(0);
    st.close();
    // otherText may be null when only the answer is wanted. Example: flat 12, concentrator 7,
    // input 3 gives "<address>, кв. 12, <service>, Концентратор 7 (вход 3)".
    if (otherText) {
        *otherText = concAddress(conc) + QStringLiteral(", ")
                     + QStringLiteral("кв. %1, %2, Концентратор %3 (вход %4)")
                           .arg(flat)
                           .arg(service)
                           .arg(conc)
                           .arg(input);
    }
    return false;
}

QString Tdm::concAddress(int concId)
{
    // The procedure gets the concentrator and the abbreviations for house, building and block as
    // parameters; the 1 is passed as it stands.
    fb::Statement st = readStatement(QStringLiteral("select * from FULLADDRESS_CONCID (:C,1,:N,:B,:K)"));
    st.setInt32(QStringLiteral("C"), concId);
    st.setString(QStringLiteral("N"), QStringLiteral("д"));
    st.setString(QStringLiteral("B"), QStringLiteral("стр"));
    st.setString(QStringLiteral("K"), QStringLiteral("корп"));
    st.execute();
    QString address;
    if (st.fetch()) {
        // The ADDRESS column is preferred, else the first column is used; no row gives an empty
        // address.
        const int column = st.columnIndex(QStringLiteral("ADDRESS"));
        address = st.getString(column >= 0 ? column : 0).value_or(QString());
    }
    st.close();
    // Addresses of the test district read "<district>. <street>, ...": only
    // the street part is meaningful.
    if (address.contains(QStringLiteral("Тестовая"))) {
        // Example: "Тестовая. Street, 5" becomes "Street, 5"; without ". " the address stays
        // whole.
        const int dot = address.indexOf(QStringLiteral(". "));
        if (dot >= 0)
            address = address.mid(dot + 2);
    }
    return address;
}

std::optional<ChannelRecord> Tdm::channelRecord(int channelId)
{
    fb::Statement st = readStatement(QStringLiteral(
        "select c.ID_CHANNEL, c.DEVICE_ID, d.NAME, cn.HOUSE_ID, c.CONC_ID, c.SERV_ID, c.UIN, c.FLAT, "
        "c.IN_OUT, c.WINP, c.PERSONALACCOUNT, c.KT, c.CHANNEL_NUMBER "
        "from CHANNEL c left join CONC cn on cn.ID_CONC = c.CONC_ID "
        "left join DEVICE d on d.ID_DEVICE = c.DEVICE_ID where c.ID_CHANNEL = :id"));
    st.setInt32(QStringLiteral("id"), channelId);
    st.execute();
    // An unknown channel answers nullopt instead of a record of zeros.
    if (!st.fetch())
        return std::nullopt;
    // Nulls become 0 or an empty string, except KT, which defaults to 1. The house and device name
    // come through left joins, so a channel lacking them still yields a record.
    ChannelRecord r;
    r.channelId = st.getInt32(0).value_or(0);
    r.deviceId = st.getInt32(1).value_or(0);
    r.deviceName = st.getString(2).value_or(QString());
    r.houseId = st.getInt32(3).value_or(0);
    r.concId = st.getInt32(4).value_or(0);
    r.serviceId = st.getInt32(5).value_or(0);
    r.serial = st.getString(6).value_or(QString());
    r.flat = st.getInt32(7).value_or(0);
    r.direction = st.getInt32(8).value_or(0);
    r.comment = st.getString(9).value_or(QString());
    r.personalAccount = st.getString(10).value_or(QString());
    r.kt = st.getInt32(11).value_or(1);
    r.inputNumber = st.getInt32(12).value_or(0);
    st.close();
    return r;
}

QString Tdm::channelInfoValue(int concId, int systemNumber)
{
    // The formulas of all systems live in the DEV_INFO text of the concentrator's input 1.
    fb::Statement st = readStatement(QStringLiteral(
        "select i.INFO from DEV_INFO i join CHANNEL c on c.ID_CHANNEL = i.ID_CHANNEL "
        "where c.CONC_ID = :c and c.CHANNEL_NUMBER = 1"));
    st.setInt32(QStringLiteral("c"), concId);
    st.execute();
    QString info;
    if (st.fetch())
        info = st.getString(0).value_or(QString());
    st.close();
    const QStringList lines = infoLines(info);
    const int i = findLine(lines, formulaName(systemNumber));
    // The value is everything after the first '=', so "QF1=a=b" yields "a=b"; a missing line gives
    // an empty string.
    return i < 0 ? QString() : lines[i].mid(lines[i].indexOf(QLatin1Char('=')) + 1);
}

void Tdm::setChannelInfoValue(int concId, int systemNumber, const QString& text)
{
    writeUnit([&] {
        // A left join, unlike the reader, so input 1 is found even without a DEV_INFO row. A
        // concentrator without input 1 aborts the unit with an fb::Error.
        fb::Statement input(Tr2(), QStringLiteral(
            "select c.ID_CHANNEL, i.INFO from CHANNEL c left join DEV_INFO i on i.ID_CHANNEL = c.ID_CHANNEL "
            "where c.CONC_ID = :c and c.CHANNEL_NUMBER = 1"));
        input.setInt32(QStringLiteral("c"), concId);
        input.execute();
        if (!input.fetch())
            throw fb::Error(QStringLiteral("Концентратор %1: нет входа 1").arg(concId));
        const int channel = input.getInt32(0).value_or(0);
        QStringList lines = infoLines(input.getString(1).value_or(QString()));
        input.close();

        // An existing line of the system is replaced in place, keeping the other lines and their
        // order; otherwise the line goes at the end.
        const QString line = formulaName(systemNumber) + QLatin1Char('=') + text;
        const int i = findLine(lines, formulaName(systemNumber));
        if (i >= 0)
            lines[i] = line;
        else
            lines.append(line);
        // Lines are joined with CRLF; the trailing empty lines infoLines dropped are not restored.
        const QByteArray blob = platform::cp1251::encode(lines.join(QStringLiteral("\r\n")));

        fb::Statement update(Tr2(), QStringLiteral("update DEV_INFO set INFO = :P where id_channel = :CID"));
        update.setBlob(QStringLiteral("P"), blob);
        update.setInt32(QStringLiteral("CID"), channel);
        update.execute();
        // No updated row means the channel has no DEV_INFO row yet, so one is inserted with the
        // same text.
        if (update.affectedRows() == 0) {
            // An input the polling service has not described yet: the
            // formula must not be lost.
            fb::Statement insert(Tr2(), QStringLiteral(
                "insert into DEV_INFO (ID_CHANNEL, INFO) values (:CID, :P)"));
            insert.setBlob(QStringLiteral("P"), blob);
            insert.setInt32(QStringLiteral("CID"), channel);
            insert.execute();
        }
    });
}

} // namespace app

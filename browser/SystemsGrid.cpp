/*
 * The Step 2 systems grid and its surroundings are described here as SQL text, a column layout and
 * the strings of labels and boxes. Queries list the channels of a house's flat or of one
 * concentrator. Others list the flats of a house, split at 1000 into residential and
 * non-residential, and a concentrator's connection settings. The helpers turn row values into
 * display text: the concentrator cell, the flat box items and back into a flat number, and the
 * house and ID labels. They also build the connection box text from masterName and interfaceText.
 */
#include "browser/SystemsGrid.h"

#include "platform/Format.h"

#include <cmath>
#include <iterator>

namespace browser {

// Lists the channels of one flat in a house, found through the house's concentrators. The
// concentrator cell is concatenated as "conc(channel)", and rows come ordered by concentrator,
// then channel number. The column order matches systemsGridColumns.
const char* const kSystemsSql =
    "select c.id_channel, c.in_out, s.name, d.name,c.uin, c.conc_id || '(' || c.channel_number || ')', "
    "c.channel_number, d.id_device ,c.winp, c.conc_id, c.kt from channel c, conc con, device d, "
    "service s where con.house_id = :house_id and c.conc_id = con.id_conc and c.flat = :flat and "
    "c.device_id = d.id_device and c.serv_id = s.id_serv order by c.conc_id, c.channel_number";

// The same eleven columns for every channel of one concentrator, ordered by channel number.
const char* const kDispatchSystemsSql =
    "select c.id_channel, c.in_out, s.name, d.name,c.uin, c.conc_id || '(' || c.channel_number || ')', "
    "c.channel_number, d.id_device ,c.winp, c.conc_id, c.kt from channel c, device d, service s "
    "where c.conc_id = :conc_id and c.device_id = d.id_device and c.serv_id = s.id_serv "
    "order by c.channel_number";

const char* const kResidentialFlatsSql =
    "select distinct flat from channel, conc where "
    "conc_id = id_conc and house_id=:h and flat < 1000 order by flat";

// Numbers from 1000 up are non-residential premises, read with their input description winp.
const char* const kNonResidentialFlatsSql =
    "select distinct flat, winp from channel, conc where "
    "conc_id = id_conc and house_id=:h and flat >= 1000 order by flat";

QList<GridColumn> systemsGridColumns()
{
    // The four fixed shares take 0.706 of the width, leaving 0.294 for the comment column, so the
    // sized shares total 1.
    const double sized = 0.207 + 0.173 + 0.173 + 0.153;
    return {
        {QStringLiteral("ID_CHANNEL"), QString(), 0.0, false},
        {QStringLiteral("IN_OUT"), QStringLiteral(" СТ."), 0.0, true},
        {QStringLiteral("NAME"), QStringLiteral("Cистема"), 0.207, true},
        {QStringLiteral("NAME1"), QStringLiteral(" Прибор"), 0.173, true},
        {QStringLiteral("UIN"), QStringLiteral(" Идент."), 0.173, true},
        {QStringLiteral("CONCAT"), QStringLiteral(" Конц."), 0.153, true},
        {QStringLiteral("CHANNEL_NUMBER"), QStringLiteral("Канал"), 0.0, true},
        {QStringLiteral("ID_DEVICE"), QString(), 0.0, false},
        {QStringLiteral("WINP"), QStringLiteral("Комментарий"), 1.0 - sized, true},
        {QStringLiteral("CONC_ID"), QString(), 0.0, true},
        {QStringLiteral("KT"), QStringLiteral("KT"), 0.0, false},
    };
}

// For example, share 0.207 of an 800-pixel grid is 165.6, rounded to 166.
int columnWidth(double share, int gridWidth)
{
    return int(std::lround(share * gridWidth));
}

QString concentratorText(int concId, int channelNumber)
{
    // Concentrators above kRadioConcentratorBase are shown as "$" and upper-case hex, so 300, if
    // above the base, reads "$12C"; others stay decimal.
    const QString conc = concId > kRadioConcentratorBase
                             ? QStringLiteral("$") + QString::number(concId, 16).toUpper()
                             : QString::number(concId);
    return conc + u'(' + QString::number(channelNumber) + u')';
}

std::optional<int> dispatchRowIndex(const QList<SystemRow>& rows, int concId, int serviceCode)
{
    static const char* const labels[] = {"ХВС", "ГВС", "ОТО"};
    // Service codes 1..3 map to ХВС, ГВС and ОТО in that order; any other code finds no row.
    if (serviceCode < 1 || serviceCode > 3)
        return std::nullopt;
    const QString label = QString::fromUtf8(labels[serviceCode - 1]);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The first row of the concentrator with that service name wins.
        if (rows[i].concId == concId && rows[i].serviceName == label)
            return int(i);
    }
    return std::nullopt;
}

std::optional<QString> transformerLabel(int service, int kt)
{
    // Only service 4 with a ratio above 1 gets a label; for example, kt 40 gives
    // "Kt=K(I)*K(U)=40".
    if (service != 4 || kt <= 1)
        return std::nullopt;
    return QStringLiteral("Kt=K(I)*K(U)=") + QString::number(kt);
}

QStringList flatBoxItems(const QList<int>& flats, const QList<NonResidentialFlat>& premises)
{
    QStringList items;
    for (int f : flats)
        items.append(QString::number(f));
    for (const NonResidentialFlat& p : premises)
        items.append(p.meterInput + QStringLiteral(" (") + QString::number(p.flat) + u')');
    // A house whose only flat is 0 gets no items, so the box is left empty.
    if (items.size() == 1 && items.first() == QStringLiteral("0"))
        items.clear();
    return items;
}

std::optional<QString> flatBoxSizingText(const QStringList& items)
{
    bool bracketed = false;
    QString longest;
    for (const QString& item : items) {
        bracketed = bracketed || item.contains(u'(');
        if (item.size() > longest.size())
            longest = item;
    }
    // Only items with a bracket, the premises, call for a sizing text; for example, "5" and "Щит
    // (1001)" give "Щит (1001)(1000)".
    if (!bracketed)
        return std::nullopt;
    return longest + QStringLiteral("(1000)");
}

std::optional<int> flatOfItem(const QString& item)
{
    QString text = item.trimmed();
    if (text.endsWith(u')')) {
        const qsizetype open = text.lastIndexOf(u'(');
        if (open < 0)
            return std::nullopt;
        // Takes the text between the last "(" and the closing ")": "Щит (1001)" has size 10 and
        // open 4, so mid(5, 4) gives "1001".
        text = text.mid(open + 1, text.size() - open - 2).trimmed();
    }
    bool ok = false;
    // A plain residential item such as "12" is parsed as it is; anything that is not an integer
    // gives no flat.
    const int flat = text.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return flat;
}

QString houseLabel(const QString& address, int flat, bool specialAddressFormat)
{
    if (flat == 0)
        return address;
    // specialAddressFormat drops the "кв." prefix, giving "address, 12" instead of "address,
    // кв.12".
    return address + (specialAddressFormat ? QStringLiteral(", ") : QStringLiteral(", кв."))
           + QString::number(flat);
}

QString systemHint(int channel)
{
    return QStringLiteral("ID: ") + QString::number(channel);
}

QString idLabel(int channel, int house)
{
    return QStringLiteral("CID: ") + QString::number(channel) + QStringLiteral(" ID  дом: ")
           + QString::number(house);
}

bool rereadAllowed(int concId)
{
    return concId > 900;
}

bool pulseReadingsButtonVisible(int meterType)
{
    return meterType <= kLastPulseMeterType;
}

const char* const kConnectionSql =
    "select c.ip_address, c.rs_num, cip.master, cip.rs_interface,"
    "cip.rs_interface_num, cip.rs_baud, cip.rs_data, cip.rs_parity, cip.rs_stopbit, cip.INTERVAL_OPROSA"
    " from conc c, conc_ip_nastr cip"
    " where c.id_conc = :id and c.id_conc = cip.conc_id";
// Gives the channel with the lowest number on the concentrator, whose device information
// readConnection reads.
const char* const kFirstChannelSql =
    "select first 1 id_channel from channel where conc_id = :c order by channel_number asc";
const char* const kDeviceInfoSql = "select info, update_time from DEV_INFO where id_channel = :cid ";

QString masterName(int master)
{
    static const char* const names[] = {"ЛОРИКС-IP", "ЖУМ-IPM", "ЛОРИКС-IPM", "прямое-IP", "РУЛ-RS",
                                        "Пульсар Mb2E"};
    // Indexes outside the six names give an empty name.
    if (master < 0 || master >= int(std::size(names)))
        return QString();
    return QString::fromUtf8(names[master]);
}

QString interfaceText(const ConcentratorConnection& c)
{
    QString text;
    // Interface values other than 0 and 1 leave no prefix, so the text then starts with the space.
    if (c.rsInterface == 0) {
        text = QStringLiteral("RS-232");
    } else if (c.rsInterface == 1) {
        text = QStringLiteral("RS-485");
        if (c.rsInterfaceNumber == 1)
            text += QStringLiteral(" (A0-B0)");
        else if (c.rsInterfaceNumber == 2)
            text += QStringLiteral(" (A1-B1)");
    }
    // For example, RS-485 on inputs 2 at 9600 baud, 8 data bits, parity 2 and 1 stop bit reads
    // "RS-485 (A1-B1) 9600 8-E-1"; a parity outside 0..2 is left out.
    static const char* const parity[] = {"-N", "-O", "-E"};
    text += u' ' + QString::number(c.baud) + u' ' + QString::number(c.dataBits);
    if (c.parity >= 0 && c.parity <= 2)
        text += QString::fromLatin1(parity[c.parity]);
    text += u'-' + QString::number(c.stopBits);
    return text;
}

QString connectionInfoText(const ConcentratorConnection& c)
{
    // Update times that are invalid or earlier than a fixed earliest date count as unknown.
    const bool known = c.updateTime.isValid() && c.updateTime.date() >= QDate(1980, 1, 18);
    const QString updated = known ? platform::fmt::dateTime(c.updateTime)
                                  : QStringLiteral("(нет данных)");
    // Lines are joined with CRLF; the polling interval is stored in seconds and shown in whole
    // minutes, so 150 shows as 2.
    return QStringLiteral("Информация о подключении : \r\n%1: %2\r\nИнтерфейс: %3 RS-номер: %4 \r\n"
                          "Интервал опроса (мин): %5\r\nИнформация о приборе: \r\n%6\r\n"
                          "Последнее обновление информации:\r\n%7")
        .arg(masterName(c.master), c.ipAddress, interfaceText(c), QString::number(c.rsNumber),
             QString::number(c.pollingSeconds / 60), c.deviceInfo, updated);
}

} // namespace browser

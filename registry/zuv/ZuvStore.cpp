/*
 * Database access for ZUV registration. Reads use dm.readStatement. Each write runs through
 * dm.writeUnit around a stored procedure: SHOW_RADIO_ZUVS lists a house, ADD_RADIO_ZUV inserts or
 * changes a channel, and DELETE_RADIO_ZUV removes one. Small queries return a concentrator's
 * channels, a service code by name and a house's address. Each statement is closed before its
 * function returns.
 */
#include "registry/zuv/ZuvStore.h"

#include "data/Tdm.h"

namespace registry::zuv {

std::vector<ZuvRow> houseZuvRows(app::Tdm& dm, int house)
{
    fb::Statement st = dm.readStatement(QStringLiteral(
        "select FLAT, SERV, DEV, UIN, KM_MAC, KM_CHANNEL, COMMENT, RP_NUM, RP_MAC, RP_CHANNEL, CID "
        "from SHOW_RADIO_ZUVS (:h)"));
    st.setInt32(QStringLiteral("h"), house);
    st.execute();
    std::vector<ZuvRow> rows;
    // One ZuvRow per procedure row, in the order the procedure returns them. NULL numbers become 0
    // and NULL strings become empty.
    while (st.fetch()) {
        ZuvRow r;
        r.flat = st.getInt32(0).value_or(0);
        r.service = st.getString(1).value_or(QString());
        r.meterType = st.getString(2).value_or(QString());
        r.serial = st.getString(3).value_or(QString());
        r.concentrator = st.getInt32(4).value_or(0);
        r.input = st.getInt32(5).value_or(0);
        r.comment = st.getString(6).value_or(QString());
        r.rpNumber = st.getString(7).value_or(QString());
        r.rpMac = st.getString(8).value_or(QString());
        r.rpPosition = st.getInt32(9).value_or(0);
        r.channel = st.getInt32(10).value_or(0);
        rows.push_back(std::move(r));
    }
    st.close();
    return rows;
}

ZuvResult addRadioZuv(app::Tdm& dm, const ZuvRegistration& r)
{
    return dm.writeUnit([&] {
        fb::Statement st = dm.writeStatement(QStringLiteral(
            "select RES, NEW_CID from ADD_RADIO_ZUV (:hid, :flat, :serv, :dev, :uin, :km, :kc, :cmt, :rn, :rm, :rc, "
            ":cid, :mv)"));
        st.setInt32(QStringLiteral("hid"), r.house);
        st.setInt32(QStringLiteral("flat"), r.flat);
        st.setInt32(QStringLiteral("serv"), r.service);
        st.setInt32(QStringLiteral("dev"), r.meterType);
        st.setString(QStringLiteral("uin"), r.serial);
        // The 64-bit concentrator number and RP MAC are bound as 32-bit integers.
        st.setInt32(QStringLiteral("km"), int(r.concentrator));
        st.setInt32(QStringLiteral("kc"), r.input);
        st.setString(QStringLiteral("cmt"), r.comment);
        st.setInt32(QStringLiteral("rn"), r.rpNumber);
        st.setInt32(QStringLiteral("rm"), int(r.rpMac));
        st.setInt32(QStringLiteral("rc"), r.rpPosition);
        st.setInt32(QStringLiteral("cid"), r.channel);
        st.setInt32(QStringLiteral("mv"), r.moveMode);
        st.execute();
        ZuvResult result;
        if (st.fetch()) {
            // A NULL RES reads as -1, which resultMessage turns into "Ошибка -1". A NULL NEW_CID
            // reads as 0.
            result.res = st.getInt32(0).value_or(-1);
            result.newChannel = st.getInt32(1).value_or(0);
        }
        st.close();
        return result;
    });
}

QString resultMessage(int res)
{
    switch (res) {
    case kDone:
        // Success maps to an empty string, so a caller can treat a non-empty message as failure.
        // Codes without a case come out as "Ошибка " plus the number.
        return {};
    case kNumberInUse:
        return QStringLiteral("Номер ЗУВ-16 (МАС ЗУВ-КМ) уже используется.");
    case kInputInUse:
        return QStringLiteral("Вход ЗУВ уже используется.");
    case kNoMeterType:
        return QStringLiteral("Прибор учета не найден.");
    case kDuplicateSerial:
        return QStringLiteral("Дубль идентификатора счетчика ");
    case kChannelGone:
        return QStringLiteral("Запись изменена или удалена на другом рабочем месте и не сохранена.");
    default:
        return QStringLiteral("Ошибка ") + QString::number(res);
    }
}

void deleteRadioZuv(app::Tdm& dm, int channel, qint64 concentrator, int rpNumber)
{
    // The deletion runs as one write unit. The caller gets no result code back.
    dm.writeUnit([&] {
        fb::Statement st = dm.writeStatement(
            QStringLiteral("select RES from DELETE_RADIO_ZUV (:cid, :km, :rn, 1, 1)"));
        st.setInt32(QStringLiteral("cid"), channel);
        st.setInt32(QStringLiteral("km"), int(concentrator));
        st.setInt32(QStringLiteral("rn"), rpNumber);
        st.execute();
        st.fetch();
        st.close();
    });
}

QStringList concentratorChannelLines(app::Tdm& dm, qint64 concentrator)
{
    fb::Statement st = dm.readStatement(QStringLiteral(
        "select c.CHANNEL_NUMBER, c.FLAT, c.SERV_ID, s.NAME from CHANNEL c left join SERVICE s on s.ID_SERV = "
        "c.SERV_ID where c.CONC_ID = :c order by c.CHANNEL_NUMBER"));
    st.setInt32(QStringLiteral("c"), int(concentrator));
    st.execute();
    QStringList lines;
    // Each line is "channel<TAB>flat<TAB>service", ordered by channel number. Because of the left
    // join, a channel whose service has no name row shows the numeric SERV_ID instead.
    while (st.fetch())
        lines << QString::number(st.getInt32(0).value_or(0)) + u'\t' + QString::number(st.getInt32(1).value_or(0))
                     + u'\t' + st.getString(3).value_or(QString::number(st.getInt32(2).value_or(0)));
    st.close();
    return lines;
}

std::optional<int> serviceByName(app::Tdm& dm, const QString& name)
{
    fb::Statement st = dm.readStatement(
        QStringLiteral("select first 1 ID_SERV from SERVICE where upper(trim(NAME)) = upper(trim(:n)) order by ID_SERV"));
    // Only the first 20 characters of the name are sent.
    st.setString(QStringLiteral("n"), name.left(20));
    st.execute();
    std::optional<int> code;
    if (st.fetch())
        code = st.getInt32(0);
    st.close();
    return code;
}

QString houseAddress(app::Tdm& dm, int house)
{
    fb::Statement st = dm.readStatement(QStringLiteral(
        "select s.NAME, h.NUMBER from HOUSE h left join STREET s on s.ID_STREET = h.STREET_ID where h.ID_HOUSE = :h"));
    st.setInt32(QStringLiteral("h"), house);
    st.execute();
    QString text;
    if (st.fetch())
        text = st.getString(0).value_or(QString()).trimmed() + QStringLiteral(", д ")
               + st.getString(1).value_or(QString()).trimmed();
    st.close();
    return text;
}

} // namespace registry::zuv

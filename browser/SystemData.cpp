/*
 * Step 2 reads and writes the database through app::Tdm with named-parameter statements. It reads
 * the flats of a house in two queries and a concentrator's connection joined with its first
 * channel's device information. It deletes values inside one write unit. Each statement is
 * executed, fetched and closed before the next is opened, which is why the first reads sit in
 * their own blocks. NULL columns become the fallbacks given in each value_or.
 */
#include "browser/SystemData.h"

#include "data/Tdm.h"
#include "fb/Statement.h"

namespace browser {

HouseFlats readFlats(app::Tdm& dm, int house)
{
    HouseFlats out;
    {
        fb::Statement st = dm.readStatement(QString::fromUtf8(kResidentialFlatsSql));
        st.setInt32(QStringLiteral("h"), house);
        st.execute();
        // Flats arrive ordered by number; a NULL flat becomes 0.
        while (st.fetch())
            out.flats.append(st.getInt32(0).value_or(0));
        st.close();
    }
    fb::Statement st = dm.readStatement(QString::fromUtf8(kNonResidentialFlatsSql));
    st.setInt32(QStringLiteral("h"), house);
    st.execute();
    while (st.fetch())
        out.premises.append({st.getInt32(0).value_or(0), st.getString(1).value_or(QString()).trimmed()});
    st.close();
    return out;
}

std::optional<ConcentratorConnection> readConnection(app::Tdm& dm, int concentrator)
{
    ConcentratorConnection c;
    {
        fb::Statement st = dm.readStatement(QString::fromUtf8(kConnectionSql));
        st.setInt32(QStringLiteral("id"), concentrator);
        st.execute();
        // No joined row for the concentrator, such as when conc_ip_nastr has no entry for it,
        // gives no connection.
        if (!st.fetch())
            return std::nullopt;
        c.ipAddress = st.getString(0).value_or(QString()).trimmed();
        c.rsNumber = st.getInt32(1).value_or(0);
        c.master = st.getInt32(2).value_or(0);
        c.rsInterface = st.getInt32(3).value_or(0);
        c.rsInterfaceNumber = st.getInt32(4).value_or(0);
        c.baud = st.getInt32(5).value_or(0);
        // NULL data bits and stop bits fall back to 8 and 1; the other numbers fall back to 0.
        c.dataBits = st.getInt32(6).value_or(8);
        c.parity = st.getInt32(7).value_or(0);
        c.stopBits = st.getInt32(8).value_or(1);
        c.pollingSeconds = st.getInt32(9).value_or(0);
        st.close();
    }
    // An empty IP address also gives no connection, even though the row exists.
    if (c.ipAddress.isEmpty())
        return std::nullopt;
    fb::Statement first = dm.readStatement(QString::fromUtf8(kFirstChannelSql));
    first.setInt32(QStringLiteral("c"), concentrator);
    first.execute();
    // Without any channel the connection is still returned, with empty device information and an
    // invalid update time, which connectionInfoText shows as "(нет данных)".
    if (!first.fetch())
        return c;
    const int channel = first.getInt32(0).value_or(0);
    first.close();
    fb::Statement info = dm.readStatement(QString::fromUtf8(kDeviceInfoSql));
    info.setInt32(QStringLiteral("cid"), channel);
    info.execute();
    if (info.fetch()) {
        c.deviceInfo = info.getString(0).value_or(QString());
        c.updateTime = info.getDateTime(1).value_or(QDateTime());
    }
    info.close();
    return c;
}

void deleteValues(app::Tdm& dm, int channel, const QList<ValueRow>& rows, bool wholeArchive)
{
    // Every row's statements run inside this single write unit.
    dm.writeUnit([&] {
        for (const ValueRow& r : rows) {
            if (!r.code)
                continue;
            // The latest value of the code is deleted in both modes; only the archive statement
            // depends on wholeArchive.
            fb::Statement last =
                dm.writeStatement(QStringLiteral("delete from LASTRHV where channel_id = :id and param = :p"));
            last.setInt32(QStringLiteral("id"), channel);
            last.setInt32(QStringLiteral("p"), *r.code);
            last.execute();
            fb::Statement archive = dm.writeStatement(
                wholeArchive ? QStringLiteral("delete from RASHOD2004 where channel_id = :id and param = :p")
                             : QStringLiteral("delete from RASHOD2004 where channel_id = :id and param = :p"
                                              " and rec_date = :d"));
            archive.setInt32(QStringLiteral("id"), channel);
            archive.setInt32(QStringLiteral("p"), *r.code);
            // Only the single-record statement has :d, so it is bound only then.
            if (!wholeArchive)
                archive.setTimestamp(QStringLiteral("d"), r.time);
            archive.execute();
        }
    });
}

} // namespace browser

/*
 * Finds concentrators and meters for the two search boxes. parseSearchKey reads an answer as a
 * number or an address. searchConcentrator turns that into a concentrator id directly, through a
 * channel id, or through CONC.IP_ADDRESS. It then requires the concentrator to have an address and
 * lists its channels by channel number. findMeter locates a serial's house and flat. Every query
 * is a Tdm read statement, and nothing is kept between calls.
 */
#include "browser/commands/Searches.h"

#include "data/Tdm.h"

#include <QStringList>

#include <limits>

namespace commands {

namespace {
// CONC.IP_ADDRESS holds at most this many characters.
constexpr int kAddressLength = 15;
// CHANNEL.UIN likewise.
constexpr int kSerialLength = 32;

// Surrounding spaces are ignored. Any other non-digit text, or a number outside the int range,
// gives nullopt.
std::optional<int> toInt(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Answers the first column of the first row, or 0 when there is no row or the value is null. The
// statement is closed either way.
int firstInt(fb::Statement& st)
{
    st.execute();
    int v = 0;
    if (st.fetch())
        v = st.getInt32(0).value_or(0);
    st.close();
    return v;
}
} // namespace

SearchKey parseSearchKey(const QString& answer)
{
    // The smallest integer has no positive counterpart: it names no channel.
    if (const auto n = toInt(answer); n && *n != 0 && *n != std::numeric_limits<int>::min())
        return {SearchKey::Kind::Number, *n, {}};
    const QStringList parts = answer.split(QLatin1Char('.'));
    // Only the first four parts must be integers. Further parts and the size of each part are not
    // checked, and the trimmed whole answer is kept.
    if (parts.size() >= 4) {
        bool all = true;
        for (int i = 0; i < 4; ++i)
            all = all && toInt(parts.at(i)).has_value();
        if (all)
            return {SearchKey::Kind::Address, 0, answer.trimmed()};
    }
    return {};
}

ConcentratorSearch searchConcentrator(app::Tdm& dm, const QString& answer)
{
    ConcentratorSearch result;
    if (answer.isEmpty())
        return result;
    const SearchKey key = parseSearchKey(answer);
    if (key.kind == SearchKey::Kind::None) {
        result.kind = ConcentratorSearch::Kind::BadFormat;
        result.text = badFormatText();
        return result;
    }
    // For a positive number the number itself is the concentrator.
    int conc = key.number;
    if (key.kind == SearchKey::Kind::Address && key.address.size() > kAddressLength) {
        conc = 0; // longer than any stored address
    } else if (key.kind == SearchKey::Kind::Address) {
        fb::Statement st = dm.readStatement(QStringLiteral("select id_conc from conc where ip_address = :ip"));
        st.setString(QStringLiteral("ip"), key.address);
        conc = firstInt(st);
    } else if (key.number < 0) {
        fb::Statement st = dm.readStatement(QStringLiteral("select conc_id  from channel where id_channel = :cid"));
        st.setInt32(QStringLiteral("cid"), -key.number);
        conc = firstInt(st);
    }
    result.concentrator = conc;
    // Concentrator 0 skips the lookup, and an empty address also counts as not found.
    const QString address = conc != 0 ? dm.concAddress(conc) : QString();
    if (address.isEmpty()) {
        result.kind = ConcentratorSearch::Kind::NotFound;
        result.text = QStringLiteral("Концентратор ") + QString::number(conc) + QStringLiteral(" не найден в БД");
        return result;
    }
    result.text = QStringLiteral("Концентратор ") + QString::number(conc) + QStringLiteral(" зарегистрирован: ") + address;
    fb::Statement st = dm.readStatement(QStringLiteral(
        "select ID_CHANNEL, CHANNEL_NUMBER, UIN, FLAT, DEVICE_ID from CHANNEL where CONC_ID = :CN order by CHANNEL_NUMBER"));
    st.setInt32(QStringLiteral("CN"), conc);
    for (const fb::Row& r : st.fetchAll())
        result.channels << FoundChannel{r.at(0).toInt(), r.at(1).toInt(), r.at(2).toString(), r.at(3).toInt()};
    // Message is chosen when there are no channels or the channel with the lowest number has a
    // flat of 0 or less; Grid is chosen otherwise.
    result.kind = result.channels.isEmpty() || result.channels.first().flat <= 0 ? ConcentratorSearch::Kind::Message
                                                                                  : ConcentratorSearch::Kind::Grid;
    return result;
}

std::optional<MeterPlace> findMeter(app::Tdm& dm, const QString& serial)
{
    // Longer than any stored serial: not in the database.
    if (serial.size() > kSerialLength)
        return std::nullopt;
    fb::Statement st = dm.readStatement(QStringLiteral(
        "select  c.flat, co.house_id from channel c, conc co  where co.id_conc = c.conc_id and c.uin = :id"));
    st.setString(QStringLiteral("id"), serial);
    st.execute();
    std::optional<MeterPlace> place;
    if (st.fetch()) {
        // Column 1 is house_id and column 0 is flat. Only the first row is read, and the query
        // sets no order.
        const MeterPlace p{st.getInt32(1).value_or(0), st.getInt32(0).value_or(0)};
        // A null or zero house counts as not found.
        if (p.house != 0)
            place = p;
    }
    st.close();
    return place;
}

QString badFormatText()
{
    return QStringLiteral("Формат номера неверен");
}

QString meterNotFoundText()
{
    return QStringLiteral("Номер не найден в БД");
}

QStringList foundChannelHeadings()
{
    return {QStringLiteral("ID"), QStringLiteral("Канал"), QStringLiteral("Ид.прибора"), QStringLiteral("Квартира")};
}

} // namespace commands

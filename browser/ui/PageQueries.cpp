/*
 * Runs the database reads the pages need and the channel import, using the data module's
 * statements and transactions so that no SQL sits in the widgets. The two lookups catch fb::Error
 * and answer an empty or absent value. The catalogue read lets errors pass to the caller. The
 * import rolls back its transaction on any exception and then rethrows it. parameterCodeLines only
 * formats the rows it is given, so it expects the output of parameterRows, or rows built by a
 * test.
 */
#include "browser/ui/PageQueries.h"

#include "browser/ValuesGrid.h"
#include "data/Tdm.h"
#include "fb/Error.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"

namespace browser {

QString accountPattern(app::Tdm& dm, int house)
{
    try {
        // An fb::Error thrown while preparing, binding, executing or fetching lands in the catch
        // below and yields an empty pattern, so the caller never sees a failure here.
        fb::Statement st = dm.readStatement(QStringLiteral("select PA1CRARUS from HOUSE where ID_HOUSE = :h"));
        st.setInt32(QStringLiteral("h"), house);
        st.execute();
        QString pattern;
        if (st.fetch())
            pattern = st.getString(0).value_or(QString()).trimmed();
        st.close();
        return pattern;
    } catch (const fb::Error&) {
        return {};
    }
}

std::optional<int> availableArchiveKinds(app::Tdm& dm, int channel)
{
    try {
        fb::Statement st = dm.readStatement(QString::fromLatin1(kArchiveKindsSql));
        st.setInt32(QStringLiteral("CID"), channel);
        st.execute();
        // When no row is fetched the mask stays empty, which is the same answer as a failed call.
        std::optional<int> mask;
        if (st.fetch())
            mask = st.getInt32(0);
        st.close();
        return mask;
    } catch (const fb::Error&) {
        return std::nullopt;
    }
}

db::transfer::ImportResult importChannelFile(app::Tdm& dm, const QString& file, int channel)
{
    fb::Transaction& tr = dm.Tr2();
    try {
        return db::transfer::importChannel(tr, file, channel);
    } catch (...) {
        // The shared second transaction is rolled back before the exception travels on, so its
        // next user does not inherit the failed batch.
        tr.rollbackQuietly();
        throw;
    }
}

QList<ParameterRow> parameterRows(app::Tdm& dm)
{
    QList<ParameterRow> rows;
    fb::Statement st = dm.readStatement(QStringLiteral(
        "select ID_PARAMETR, NAME, SMALLNAME, UNIT from PARAMETR where ID_PARAMETR < 500 order by ID_PARAMETR"));
    st.execute();
    while (st.fetch())
        rows.append({st.getInt32(0).value_or(0), st.getString(1).value_or(QString()).trimmed(),
                     st.getString(2).value_or(QString()).trimmed(), st.getString(3).value_or(QString()).trimmed()});
    st.close();
    return rows;
}

QStringList parameterCodeLines(const QList<ParameterRow>& rows)
{
    auto line = [](int number, const ParameterRow& r) {
        // Each line is tab-separated: the number, the short name, the unit in parentheses, then
        // the full name.
        return QString::number(number) + u'\t' + r.shortName + u'\t' + u'(' + r.unit + u')' + u'\t' + r.name;
    };
    QStringList lines{QStringLiteral("Коды параметров для всех типов Cистем"), QString()};
    for (const ParameterRow& r : rows)
        if (r.id < 400)
            lines << line(r.id, r);
    lines << QString() << QStringLiteral("Коды параметров для системы: ЭЛЕКТРОЭНЕРГИИ") << QString();
    for (const ParameterRow& r : rows)
        if (r.id >= 400 && r.id <= 499)
            lines << line(r.id - 400, r);
    return lines;
}

} // namespace browser

#include "app/ShellQueries.h"

#include "data/Tdm.h"
#include "fb/Statement.h"

namespace app {

std::optional<int> houseOfConcentrator(Tdm& dm, int concentrator)
{
    std::optional<int> house;
    fb::Statement statement = dm.readStatement(QStringLiteral("select house_id from CONC where id_conc = :c"));
    statement.setInt32(QStringLiteral("c"), concentrator);
    statement.execute();
    if (statement.fetch())
        house = statement.getInt32(0);
    statement.close();
    return house;
}

QList<ParameterRow> parameterRows(Tdm& dm)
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

} // namespace app

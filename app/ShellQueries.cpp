/*
 * Looks up a concentrator's house with a parameterised read statement. The first fetched row gives
 * the answer, and no row gives std::nullopt.
 */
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

} // namespace app

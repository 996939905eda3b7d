/*
 * Step 1's data access: reads fetch rows through the data module's read statements and hand them
 * to the pure tree builders of AddressTree, which do all the grouping and labelling. Writes go
 * through the file-local exec, always inside dm.writeUnit, so each public write function is one
 * unit of work. The heat-point tree is the one place where a builder calls back into the database:
 * one prepared statement is re-run for each heat point while the tree is built.
 */
#include "browser/AddressData.h"

#include "data/Tdm.h"
#include "fb/Statement.h"

namespace browser {

namespace {

// A null column reads as an empty string before trimming, so callers never see a missing value;
// every text column here goes through it except the heat-point name and contract.
QString trimmedText(fb::Statement& st, int column)
{
    return st.getString(column).value_or(QString()).trimmed();
}

QList<SortedAddressRow> sortedAddressRows(app::Tdm& dm)
{
    QList<SortedAddressRow> rows;
    // The column indexes below follow kSortedAddressSql: street id, code, house id, number,
    // building, block, street name.
    fb::Statement st = dm.readStatement(QString::fromUtf8(kSortedAddressSql));
    st.execute();
    while (st.fetch()) {
        SortedAddressRow r;
        // A null id becomes 0, which isHouseKey treats as no house.
        r.streetId = st.getInt32(0).value_or(0);
        // CODE_OMK is text in the database; only a number groups streets.
        bool ok = false;
        // A code such as "12 " trims to 12; a code that is not a number leaves codeOmk empty, and
        // buildSortedHouseTree then opens a street node of its own for that row.
        const int code = trimmedText(st, 1).toInt(&ok);
        if (ok)
            r.codeOmk = code;
        r.houseId = st.getInt32(2).value_or(0);
        r.number = trimmedText(st, 3);
        r.building = trimmedText(st, 4);
        r.korpus = trimmedText(st, 5);
        r.streetName = trimmedText(st, 6);
        rows.append(r);
    }
    st.close();
    return rows;
}

QList<AddressRow> addressRows(app::Tdm& dm)
{
    // Regions came with version 78; a server database holds every region.
    const bool allRegions = dm.dbVersion() < 78 || dm.isServerDatabase();
    // The three text parameters are the prefixes the procedure puts before the house number, the
    // building and the block.
    fb::Statement st = dm.readStatement(allRegions
                                            ? QStringLiteral("select A_TYPE, ADDRESS from FULL_ADDRESS (:n, :b, :k)")
                                            : QStringLiteral("select A_TYPE, ADDRESS from FULL_ADDRESS_REGION (:r, :n, :b, :k)"));
    // Only the region procedure has the :r parameter, so it is bound only on that branch.
    if (!allRegions)
        st.setInt32(QStringLiteral("r"), dm.currentRegion());
    st.setString(QStringLiteral("n"), QStringLiteral("д"));
    st.setString(QStringLiteral("b"), QStringLiteral("стр"));
    st.setString(QStringLiteral("k"), QStringLiteral("корп"));
    st.execute();
    QList<AddressRow> rows;
    while (st.fetch())
        rows.append({st.getInt32(0).value_or(0), trimmedText(st, 1)});
    st.close();
    return rows;
}

// Binds each named parameter in the given order and executes, with no commit of its own; callers
// run it inside dm.writeUnit, which decides the commit.
void exec(app::Tdm& dm, const QString& sql, const QList<std::pair<QString, QVariant>>& parameters)
{
    fb::Statement st = dm.writeStatement(sql);
    for (const auto& [name, value] : parameters)
        st.setValue(name, value);
    st.execute();
}

} // namespace

QList<TreeNode> readHouseTree(app::Tdm& dm, bool sorted)
{
    return sorted ? buildSortedHouseTree(sortedAddressRows(dm)) : buildHouseTree(addressRows(dm));
}

QList<TreeNode> readHeatPointTree(app::Tdm& dm)
{
    QList<HeatPointRow> points;
    {
        // The ordering by name here is the order of the roots in the finished tree.
        fb::Statement st = dm.readStatement(QStringLiteral("select ID_CTP, NAME, DOGOVOR from CTP order by name"));
        st.execute();
        while (st.fetch())
            // The name keeps its blanks: "ЦТП-1 " before "(" reads back as typed.
            points.append({st.getInt32(0).value_or(0), st.getString(1).value_or(QString()),
                           st.getString(2).value_or(QString())});
        st.close();
    }
    // Prepared once and re-executed for each heat point by the lambda; the lambda captures it by
    // reference, which holds because buildHeatPointTree calls it before returning, and close()
    // after each run lets the next execute start clean.
    fb::Statement houses = dm.readStatement(QStringLiteral(
        "select name, number, building, korpus, id_house from street, house where ctp_id = :id and "
        "street_id = id_street order by name, sortnum, number, building, korpus"));
    return buildHeatPointTree(points, [&houses](int id) {
        QList<HeatPointHouseRow> rows;
        houses.setInt32(QStringLiteral("id"), id);
        houses.execute();
        while (houses.fetch())
            rows.append({trimmedText(houses, 0), trimmedText(houses, 1), trimmedText(houses, 2),
                         trimmedText(houses, 3), houses.getInt32(4).value_or(0)});
        houses.close();
        return rows;
    });
}

int createHeatPoint(app::Tdm& dm, const HeatPointAnswer& answer)
{
    // writeUnit hands back the lambda's result, so the id found or made is the return value.
    return dm.writeUnit([&] {
        fb::Statement find = dm.writeStatement(QStringLiteral("select id_ctp from CTP where name = :p1"));
        find.setString(QStringLiteral("p1"), answer.name);
        find.execute();
        // An existing name returns its id as it is; the contract in the answer is not written on
        // this path.
        if (find.fetch())
            return find.getInt32(0).value_or(0);
        find.close();
        // gen_id advances the CTPID generator by one and yields the new value, read as 64 bits and
        // narrowed to int.
        fb::Statement next = dm.writeStatement(QStringLiteral("select gen_id(CTPID, 1) from rdb$database"));
        next.execute();
        const int fresh = next.fetch() ? int(next.getInt64(0).value_or(0)) : 0;
        next.close();
        // When no id came back, fresh is 0 and nothing is inserted.
        if (fresh)
            exec(dm, QStringLiteral("insert into CTP (ID_CTP, NAME, DOGOVOR) values (:id, :n, :d)"),
                 {{QStringLiteral("id"), fresh}, {QStringLiteral("n"), answer.name},
                  {QStringLiteral("d"), answer.contract}});
        return fresh;
    });
}

void updateHeatPoint(app::Tdm& dm, int heatPoint, const HeatPointAnswer& answer)
{
    dm.writeUnit([&] {
        exec(dm, QStringLiteral("update CTP set name = :p1, dogovor = :p2 where id_ctp = :p3"),
             {{QStringLiteral("p1"), answer.name}, {QStringLiteral("p2"), answer.contract},
              {QStringLiteral("p3"), heatPoint}});
    });
}

void setOneContract(app::Tdm& dm, const QString& contract)
{
    // The update has no where clause, so it hits every CTP row; left(15) cuts a longer contract to
    // the column's width.
    dm.writeUnit([&] { exec(dm, QStringLiteral("update ctp set dogovor = :p"), {{QStringLiteral("p"), contract.left(15)}}); });
}

void removeHeatPoint(app::Tdm& dm, int heatPoint)
{
    dm.writeUnit([&] {
        // Houses are detached before the delete, so none keeps the id of a heat point that no
        // longer exists.
        exec(dm, QStringLiteral("update HOUSE set ctp_id = 0 where ctp_id = :p3"), {{QStringLiteral("p3"), heatPoint}});
        exec(dm, QStringLiteral("delete from CTP where id_ctp = :p1"), {{QStringLiteral("p1"), heatPoint}});
    });
}

void removeAllHeatPoints(app::Tdm& dm)
{
    dm.writeUnit([&] {
        // Same order as removeHeatPoint, applied to every house and every heat point.
        exec(dm, QStringLiteral("update HOUSE set ctp_id = 0"), {});
        exec(dm, QStringLiteral("delete from CTP"), {});
    });
}

void attachHouse(app::Tdm& dm, int heatPoint, int house)
{
    dm.writeUnit([&] {
        exec(dm, QStringLiteral("update house set ctp_id = :p where id_house = :h"),
             {{QStringLiteral("p"), heatPoint}, {QStringLiteral("h"), house}});
    });
}

void detachHouse(app::Tdm& dm, int house)
{
    dm.writeUnit([&] {
        exec(dm, QStringLiteral("update HOUSE set ctp_id = null where id_house = :h"), {{QStringLiteral("h"), house}});
    });
}

} // namespace browser

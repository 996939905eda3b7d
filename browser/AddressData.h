#pragma once

#include "browser/AddressTree.h"

#include <QList>
#include <QString>

namespace app {
class Tdm;
}

namespace browser {

// What Step 1 reads and writes: the house tree and the heat points with the
// houses they supply. Reads run on the reading transaction; every write is
// one unit of work on the shared connection, committed, or rolled back and
// rethrown on an error.

/// The house tree: sorted on the server's street codes when `sorted`,
/// otherwise from the address procedure of the database (of the current
/// region on a local database of version 78 or later, of every region on
/// older and server databases).
QList<TreeNode> readHouseTree(app::Tdm& dm, bool sorted);

/// One root per heat point, by name, with the houses it supplies.
QList<TreeNode> readHeatPointTree(app::Tdm& dm);

/// The heat point of this name, or a new one with its contract; 0 when the
/// generator gives no id (nothing is written then).
int createHeatPoint(app::Tdm& dm, const HeatPointAnswer& answer);
void updateHeatPoint(app::Tdm& dm, int heatPoint, const HeatPointAnswer& answer);
/// One contract for every heat point (cut to the column's 15 characters).
void setOneContract(app::Tdm& dm, const QString& contract);
/// Deletes the heat point; its houses are left with heat point 0.
void removeHeatPoint(app::Tdm& dm, int heatPoint);
/// Deletes every heat point; every house is left with heat point 0.
void removeAllHeatPoints(app::Tdm& dm);
void attachHouse(app::Tdm& dm, int heatPoint, int house);
/// The house is supplied by no heat point (null, unlike a deleted heat point's 0).
void detachHouse(app::Tdm& dm, int house);

} // namespace browser

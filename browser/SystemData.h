#pragma once

#include "browser/SystemsGrid.h"
#include "browser/ValuesGrid.h"

#include <QList>

#include <optional>

namespace app {
class Tdm;
}

namespace browser {

// What Step 2 reads and writes besides its two grids: the flats of a house,
// the connection of a concentrator, and the deletion of values.

/// The flats of a house with meters: house-level and apartments (below
/// 1000), then the non-residential premises with their input description.
struct HouseFlats {
    QList<int> flats;
    QList<NonResidentialFlat> premises;
};
HouseFlats readFlats(app::Tdm& dm, int house);

/// The connection of a concentrator with the information of its first
/// channel's device; std::nullopt when it has no connection row or no IP
/// address (only concentrators on IP have a box to show).
std::optional<ConcentratorConnection> readConnection(app::Tdm& dm, int concentrator);

/// Deletes the latest value of each row's code of the channel, and its
/// archive records: all of them with `wholeArchive`, otherwise only the
/// record stamped with the row's time. Rows without a code are skipped.
/// One unit of work: all rows or none.
void deleteValues(app::Tdm& dm, int channel, const QList<ValueRow>& rows, bool wholeArchive);

} // namespace browser

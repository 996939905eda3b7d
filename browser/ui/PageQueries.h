#pragma once

#include "db/transfer/ChannelTransfer.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace app {
class Tdm;
}

namespace browser {

// What the pages and the channel commands read and write, apart from the
// widgets that show it; each runs on the shared connection.

/// The personal-account pattern of a house; empty when the house has none
/// or the database is older than the column (the house is chosen all the same).
QString accountPattern(app::Tdm& dm, int house);

/// The archive kinds AHP3 offers for a channel, as its bit mask;
/// std::nullopt when the call fails (then every kind counts as available).
std::optional<int> availableArchiveKinds(app::Tdm& dm, int channel);

/// Loads a channel's data file through the intake procedure on the second
/// writing transaction; a failure rolls back what the last batch wrote.
db::transfer::ImportResult importChannelFile(app::Tdm& dm, const QString& file, int channel);

/// One catalogue row of the parameter code list.
struct ParameterRow {
    int id = 0;
    QString name;
    QString shortName;
    QString unit;
};

/// The parameter catalogue below 500 in ascending order, texts trimmed.
QList<ParameterRow> parameterRows(app::Tdm& dm);

/// The lines of "params.txt": the general codes (below 400), then those of
/// electricity (400..499, numbered from 0).
QStringList parameterCodeLines(const QList<ParameterRow>& rows);

} // namespace browser

#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace app {

class Tdm;

/// The house a concentrator is placed in (the dispatch software names a
/// concentrator); std::nullopt when it is unknown or placed nowhere.
std::optional<int> houseOfConcentrator(Tdm& dm, int concentrator);

/// One catalogue row of the parameter code list.
struct ParameterRow {
    int id = 0;
    QString name;
    QString shortName;
    QString unit;
};

/// The parameter catalogue below 500 in ascending order, texts trimmed.
QList<ParameterRow> parameterRows(Tdm& dm);

} // namespace app

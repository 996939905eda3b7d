#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace app {

class Tdm;

/// The house a concentrator is placed in (the dispatch software names a
/// concentrator); std::nullopt when it is unknown or placed nowhere.
std::optional<int> houseOfConcentrator(Tdm& dm, int concentrator);

} // namespace app

#pragma once

#include <QString>

namespace db::update {

/// A named moment of the update for the tests of an update cut short.
///
/// When the environment variable ORVEL_UPDATE_KILL_AT names `point`
/// ("FIX100", "backup", "functions"), optionally with a delay in
/// milliseconds ("FIX188@800"), the process group (the update and the tool
/// it runs) is killed with SIGKILL that long after the point is reached, as
/// an operator's kill would end it. Without the variable nothing happens.
void killPoint(const QString& point);

} // namespace db::update

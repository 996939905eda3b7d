#pragma once

namespace app {
class Tdm;
}

namespace maintenance {

/// Closes the shared connection before a maintenance step needs the
/// database alone: what the pages read is finished, the rest is rolled back.
void closeSharedConnection(app::Tdm& dm);

} // namespace maintenance

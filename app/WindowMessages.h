#pragma once

namespace app {

/// Messages other programs post to the main window (through the D-Bus port).
/// The dispatch software's request; parameter 2 shows a concentrator, 3 closes.
inline constexpr int kMsgDispatch = 1042;
/// Show Step 2 for the dispatch request's house.
inline constexpr int kMsgShowStep2 = 1135;
/// The polling service executed a command: concentrator, error code.
inline constexpr int kMsgCommandDone = 2825;

} // namespace app

#pragma once

// What the workstation and the polling service agree on, apart from the
// database rows themselves. The polling service is not ours; anything that
// stands in for it (orvel-sim serve) honours exactly these names and numbers.
// docs/polling-contract.md tells the same in words.

namespace polling::contract {

// --- messages posted to the workstation's main window ------------------------

/// The dispatch software's request (parameter 2 shows a concentrator, 3 closes).
inline constexpr int kMsgDispatch = 1042;
/// Show Step 2 for the dispatch request's house (the window posts it to itself).
inline constexpr int kMsgShowStep2 = 1135;
/// The polling service executed a command: first parameter the concentrator
/// number, second the error code (0 = done).
inline constexpr int kMsgCommandDone = 2825;
/// Error code of kMsgCommandDone for a command carried out.
inline constexpr int kCommandDoneOk = 0;

// --- the workstation's port on the D-Bus session bus --------------------------

/// Well-known name owned by the running workstation once its start-up is done
/// (tests may choose another through ORVEL_DBUS_NAME).
inline constexpr const char* kDbusService = "org.orvel.OrvelBase";
inline constexpr const char* kDbusPath = "/OrvelBase";
inline constexpr const char* kDbusInterface = "org.orvel.OrvelBase";
/// PostMessage(int32 msg, int32 wParam, int32 lParam), no reply: stands where
/// a posted window message stood.
inline constexpr const char* kDbusPostMessage = "PostMessage";
/// Environment variable that names another well-known name.
inline constexpr const char* kDbusNameVariable = "ORVEL_DBUS_NAME";

// --- the command queue ----------------------------------------------------------

/// The statement the workstation queues a command with; the service reads the
/// committed rows of COMMANDS (ID, CID, PARAM, VAL) and deletes what it executed.
inline constexpr const char* kInsertCommandSql =
    "insert into COMMANDS (CID, PARAM, VAL) values (:p1,:p2,:p3)";
/// PARAM 0: poll the device again (VAL 0).
inline constexpr int kParamPollAgain = 0;
/// A command for a channel whose channel number n is not 1 carries the code
/// plus n × kChannelCodeOffset; the service splits it back.
inline constexpr int kChannelCodeOffset = 1000000;
/// Code 10069, the device clock deviation in minutes: a command with this code
/// (VAL 0) synchronises the device clock with the service's.
inline constexpr int kCodeClockDeviation = 10069;
/// Code 10082, the polling state: a latest value above 0 says the service
/// polls the device, so commands for it can be queued.
inline constexpr int kCodePollingState = 10082;

// --- values -----------------------------------------------------------------------

/// Every value is stored through this procedure (CC, CH, LV, LVT, PARAM,
/// TYPE_CONC); it keeps LASTRHV and RASHOD2004.
inline constexpr const char* kUcv2Sql =
    "execute procedure UCV2 (:cc, :ch, :lv, :lvt, :p, :t)";

// --- files and processes of the polling side (relative to the site folder) -------

/// Folder of the driver files the service's logger loads ("*.drv").
inline constexpr const char* kDriverFolder = "extensions/drv";
/// The serial concentrator driver the workstation installs there.
inline constexpr const char* kSerialDriverFile = "extensions/drv/rszuv.drv";
/// The IP addresses the service polls, one per line.
inline constexpr const char* kLoggerIpList = "settings/lorixlogger_ip.conf";
/// The polling side's IP library with the export DoSimpleWork2.
inline constexpr const char* kIpLibrary = "extensions/lorixip.dll";
inline constexpr const char* kIpLibraryEntry = "DoSimpleWork2";
/// The service's logger process: while it runs the driver file is in use.
inline constexpr const char* kLoggerProcess = "lorixlogger";
/// The OPC server process: while it runs, test polls of listed addresses are refused.
inline constexpr const char* kOpcServerProcess = "opcsrv";
/// The driver entry point every driver file exports.
inline constexpr const char* kDriverEntry = "PS_GETDriver";

} // namespace polling::contract

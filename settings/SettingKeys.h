#pragma once

// Every key of "database.ini": its section, type and default, written down
// once. Readers and writers go through TConfigReader::get/set with these.

namespace settings {

inline constexpr char kMainDatabase[] = "Main database";
inline constexpr char kParams[] = "PARAMS";
inline constexpr char kRemoteConnections[] = "RemoteConnections";

/// When set, a write first reads the key and writes only if the value differs.
enum class Write { Always, OnlyWhenChanged };

struct TextKey {
    const char* section;
    const char* name;
    const char* def;
    Write write = Write::Always;
};
struct BoolKey {
    const char* section;
    const char* name;
    bool def;
    Write write = Write::Always;
};
struct IntKey {
    const char* section;
    const char* name;
    int def;
    Write write = Write::Always;
};
/// A date stored "dd.MM.yyyy"; the default is today.
struct DateKey {
    const char* section;
    const char* name;
};

namespace keys {

// "Main database": the default connection and report settings.
inline constexpr TextKey ServerIP{kMainDatabase, "ServerIP", ""};
inline constexpr TextKey DBPath{kMainDatabase, "DBPath", ""};
inline constexpr TextKey db_user{kMainDatabase, "db_user", ""};
/// Scrambled; read and write it through TConfigReader::dbPassword().
inline constexpr TextKey db_pass{kMainDatabase, "db_pass", ""};
/// Scrambled; the password used when a connection has none of its own.
/// Read it through TConfigReader::defaultPassword().
inline constexpr TextKey DefaultPass{kMainDatabase, "DefaultPass", ""};
/// Scrambled; the administrator code that unlocks the program while no
/// password file exists. Read it through TConfigReader::initialAdminCode().
inline constexpr TextKey AdminCode{kMainDatabase, "AdminCode", ""};
inline constexpr BoolKey SchedulerNewUpd{kMainDatabase, "SchedulerNewUpd", false};
inline constexpr TextKey Phone{kMainDatabase, "Phone", ""};
inline constexpr BoolKey bas{kMainDatabase, "bas", false};
inline constexpr BoolKey m_cal{kMainDatabase, "m-cal", false};
/// 16-bit organisation code of the readings file for the energy retailer.
inline constexpr IntKey menergo{kMainDatabase, "menergo", 0};
inline constexpr TextKey menergo_comment{kMainDatabase, "menergo_comment", ""};
inline constexpr IntKey flatcount{kMainDatabase, "flatcount", 999};
inline constexpr BoolKey teplo_flat{kMainDatabase, "teplo_flat", true};
inline constexpr IntKey elepoint{kMainDatabase, "elepoint", 3};

// "Main database": the energy-market XML export.
inline constexpr TextKey ME80020Code{kMainDatabase, "ME80020Code", ""};
inline constexpr TextKey ME80020Inn{kMainDatabase, "ME80020Inn", ""};
inline constexpr TextKey ME80020OrgName{kMainDatabase, "ME80020OrgName", ""};
inline constexpr TextKey ME80020InnObj{kMainDatabase, "ME80020InnObj", ""};
inline constexpr TextKey ME80020OrgNameObj{kMainDatabase, "ME80020OrgNameObj", ""};
inline constexpr BoolKey ME80020A1{kMainDatabase, "ME80020A1", true};
inline constexpr BoolKey ME80020A2{kMainDatabase, "ME80020A2", false};
inline constexpr BoolKey ME80020K{kMainDatabase, "ME80020K", false};
inline constexpr BoolKey ME80020R1{kMainDatabase, "ME80020R1", false};
inline constexpr BoolKey ME80020R2{kMainDatabase, "ME80020R2", false};
inline constexpr TextKey ME80020DecimalSeparator{kMainDatabase, "ME80020DecimalSeparator", ","};
inline constexpr IntKey ME80020Znak{kMainDatabase, "ME80020Znak", 2};
inline constexpr BoolKey ME80020Group{kMainDatabase, "ME80020Group", false};
inline constexpr TextKey ME80020OnlyConc{kMainDatabase, "ME80020OnlyConc", ""};
inline constexpr DateKey ME80020LastDate{kMainDatabase, "ME80020LastDate"};
inline constexpr IntKey ME80020LastMessageID{kMainDatabase, "ME80020LastMessageID", 1};

// "PARAMS": main window and connection list.
inline constexpr IntKey DefaultConnection{kParams, "DefaultConnection", 0};
inline constexpr IntKey lw{kParams, "lw", 1};
inline constexpr BoolKey Zoom{kParams, "Zoom", false, Write::OnlyWhenChanged};
/// Main window size; a stored 0 counts as 623 × 481 when comparing.
inline constexpr IntKey fw{kParams, "fw", 0};
inline constexpr IntKey hw{kParams, "hw", 0};
inline constexpr TextKey Region{kParams, "Region", ""};
inline constexpr BoolKey ZUV_8{kParams, "ZUV_8", false};
/// Where the optional controller description file lives (a relative name
/// resolves against the site folder).
inline constexpr TextKey ContDeco{kParams, "ContDeco", "settings/contdeco.txt"};

// "PARAMS": report settings.
inline constexpr IntKey KM5{kParams, "KM5", 0, Write::OnlyWhenChanged};
/// Also read as text (TConfigReader::text).
inline constexpr IntKey NormaGVS{kParams, "NormaGVS", 0};
inline constexpr IntKey NormaHVS{kParams, "NormaHVS", 0};
inline constexpr TextKey Person{kParams, "Person", "", Write::OnlyWhenChanged};
inline constexpr TextKey Potreb{kParams, "Potreb", "", Write::OnlyWhenChanged};
inline constexpr TextKey EIRC{kParams, "EIRC", ""};
inline constexpr IntKey mvmask{kParams, "mvmask", 4};
inline constexpr IntKey qmask{kParams, "qmask", 4};
inline constexpr IntKey tpmask{kParams, "tpmask", 1};
inline constexpr TextKey AO{kParams, "AO", ""};
inline constexpr TextKey dogovor{kParams, "dogovor", ""};
inline constexpr IntKey auto_eirc{kParams, "auto_eirc", 0};
inline constexpr BoolKey all_address{kParams, "all_address", false};
inline constexpr BoolKey old_ve{kParams, "old_ve", true};
inline constexpr BoolKey ctp_sort{kParams, "ctp_sort", false};
inline constexpr BoolKey tem106{kParams, "tem106", false};
inline constexpr BoolKey km5rep_new{kParams, "km5rep_new", false};
inline constexpr BoolKey vkt7rep_new{kParams, "vkt7rep_new", false};
inline constexpr BoolKey spr8{kParams, "spr8", false};
inline constexpr BoolKey spr_f{kParams, "spr_f", false};
inline constexpr BoolKey allow_spr{kParams, "allow_spr", false};
inline constexpr BoolKey spr_5h{kParams, "spr_5h", false};
inline constexpr BoolKey spr_no_nedorab{kParams, "spr_no_nedorab", false};
inline constexpr BoolKey spr_move_i{kParams, "spr_move_i", false};
inline constexpr BoolKey block_qm_mode{kParams, "block_qm_mode", false};
inline constexpr BoolKey updateKPU{kParams, "updateKPU", false};
inline constexpr BoolKey eirctype2{kParams, "eirctype2", false};
inline constexpr BoolKey exp_csv{kParams, "exp_csv", false};
inline constexpr BoolKey hide_ipu{kParams, "hide_ipu", true};
inline constexpr BoolKey m_hvs_gvs{kParams, "m_hvs_gvs", false};
inline constexpr BoolKey auto_update{kParams, "auto_update", true};
inline constexpr BoolKey specaddress{kParams, "specaddress", false};
inline constexpr BoolKey hidezelmar{kParams, "hidezelmar", false};
inline constexpr IntKey merc230{kParams, "merc230", 2};
inline constexpr TextKey meteo{kParams, "meteo", "(...)"};

} // namespace keys
} // namespace settings

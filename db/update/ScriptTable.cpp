/*
 * Lists the carried update scripts and loads their text. scriptTable is a fixed, ordered array of
 * version and name pairs. scriptFor swaps in the "I"-line name for three of the entries.
 * ScriptLoader reads "<name>.sql" from its folder as UTF-8.
 */
#include "db/update/ScriptTable.h"

#include <QFile>

namespace db::update {

const std::array<ScriptEntry, kScriptCount>& scriptTable()
{
    // Built at compile time, so the returned reference is valid for the whole program. More
    // initializers than kScriptCount fail to compile, while fewer would leave trailing entries
    // with a null resource, so the list and the count must change together. Versions ascend; 44
    // and 67 appear twice, and versions such as 33 have no entry.
    static constexpr std::array<ScriptEntry, kScriptCount> table{{
    {31, "FIXDB"}, {31, "FIXDBI"}, {32, "FIX32"}, {34, "FIX34"}, {35, "FIX35"},
    {36, "FIX36"}, {38, "FIX38"}, {39, "FIX39"}, {40, "FIX40"}, {41, "FIX41"},
    {42, "FIX42"}, {43, "FIX43"}, {44, "FIX44"}, {44, "FIX44I"}, {45, "FIX45"},
    {46, "FIX46"}, {47, "FIX47"}, {48, "FIX48"}, {52, "FIX52"}, {53, "FIX53"},
    {54, "FIX54"}, {55, "FIX55"}, {56, "FIX56"}, {57, "FIX57"}, {58, "FIX58"},
    {59, "FIX59"}, {61, "FIX61"}, {62, "FIX62"}, {64, "FIX64"}, {65, "FIX65"},
    {66, "FIX66"}, {67, "FIX67"}, {67, "FIX67I"}, {68, "FIX68"}, {69, "FIX69"},
    {70, "FIX70"}, {71, "FIX71"}, {72, "FIX72"}, {73, "FIX73"}, {74, "FIX74"},
    {76, "FIX76"}, {77, "FIX77"}, {78, "FIX78"}, {79, "FIX79"}, {80, "FIX80"},
    {81, "FIX81"}, {82, "FIX82"}, {83, "FIX83"}, {84, "FIX84"}, {85, "FIX85"},
    {86, "FIX86"}, {87, "FIX87"}, {88, "FIX88"}, {89, "FIX89"}, {90, "FIX90"},
    {91, "FIX91"}, {92, "FIX92"}, {93, "FIX93"}, {94, "FIX94"}, {95, "FIX95"},
    {96, "FIX96"}, {97, "FIX97"}, {98, "FIX98"}, {99, "FIX99"}, {100, "FIX100"},
    {101, "FIX101"}, {102, "FIX102"}, {103, "FIX103"}, {104, "FIX104"}, {105, "FIX105"},
    {106, "FIX106"}, {107, "FIX107"}, {108, "FIX108"}, {109, "FIX109"}, {110, "FIX110"},
    {111, "FIX111"}, {112, "FIX112"}, {113, "FIX113"}, {114, "FIX114"}, {115, "FIX115"},
    {116, "FIX116"}, {117, "FIX117"}, {118, "FIX118"}, {119, "FIX119"}, {121, "FIX121"},
    {122, "FIX122"}, {123, "FIX123"}, {124, "FIX124"}, {125, "FIX125"}, {126, "FIX126"},
    {127, "FIX127"}, {128, "FIX128"}, {129, "FIX129"}, {130, "FIX130"}, {131, "FIX131"},
    {132, "FIX132"}, {133, "FIX133"}, {134, "FIX134"}, {135, "FIX135"}, {136, "FIX136"},
    {137, "FIX137"}, {138, "FIX138"}, {139, "FIX139"}, {140, "FIX140"}, {141, "FIX141"},
    {142, "FIX142"}, {143, "FIX143"}, {144, "FIX144"}, {145, "FIX145"}, {146, "FIX146"},
    {147, "FIX147"}, {148, "FIX148"}, {149, "FIX149"}, {150, "FIX150"}, {151, "FIX151"},
    {152, "FIX152"}, {153, "FIX153"}, {154, "FIX154"}, {155, "FIX155"}, {156, "FIX156"},
    {157, "FIX157"}, {158, "FIX158"}, {159, "FIX159"}, {160, "FIX160"}, {161, "FIX161"},
    {162, "FIX162"}, {163, "FIX163"}, {164, "FIX164"}, {165, "FIX165"}, {166, "FIX166"},
    {167, "FIX167"}, {168, "FIX168"}, {169, "FIX169"}, {170, "FIX170"}, {171, "FIX171"},
    {172, "FIX172"}, {173, "FIX173"}, {174, "FIX174"}, {175, "FIX175"}, {176, "FIX176"},
    {177, "FIX177"}, {178, "FIX178"}, {180, "FIX180"}, {181, "FIX181"}, {183, "FIX183"},
    {184, "FIX184"}, {185, "FIX185"}, {186, "FIX186"}, {187, "FIX187"}, {188, "FIX188"},
    }};
    return table;
}

QString scriptFor(const ScriptEntry& entry, bool iLine)
{
    const QString name = QString::fromLatin1(entry.resource);
    // Only three scripts differ on the "I" line (which writes ATIME with
    // every value and keeps REM_ADDRESS and REM_VALUES).
    if (iLine && (name == u"FIXDB" || name == u"FIX44" || name == u"FIX67"))
        return name + u'I';
    return name;
}

ScriptLoader::ScriptLoader(QString folder) : m_folder(std::move(folder)) {}

std::optional<QString> ScriptLoader::text(const QString& name) const
{
    // For the default folder and "FIX40" this opens ":/dbupdate/FIX40.sql".
    QFile file(m_folder + u'/' + name + QStringLiteral(".sql"));
    // Any failure to open counts as absent. A readable empty file gives an empty string, not
    // std::nullopt.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

} // namespace db::update

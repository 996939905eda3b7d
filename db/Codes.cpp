/*
 * Translates numeric parameter codes to and from their parts (base number, archive kind,
 * running-total flag, tariff), maps service codes and names to each other, classifies flat
 * numbers, and supplies the built-in catalogues of meter types and concentrator models.
 * decodeParam first strips whole tariff steps and then looks the rest up in kKindRanges.
 * encodeParam reverses that through kindOffset, which reads the same table, so both directions
 * share one set of offsets. Service names come from kServiceNames, where a code plus 10 selects
 * the short form. nextIpDeviceNumber picks the next free number in the 901..999, 1901..1999, …
 * series.
 */
#include "db/Codes.h"

#include <algorithm>

namespace db {

namespace {

// One inclusive band first..last of codes of one kind; a code in the band decodes to base = code -
// offset, e.g. 1105 in {1101, 1200, Daily, true, 1100} gives a cumulative daily base 5.
struct KindRange {
    int first;
    int last;
    ArchiveKind kind;
    bool cumulative;
    int offset;
};

// The ranges of the values grid, in the order it tests them.
constexpr KindRange kKindRanges[] = {
    {10001, 10999, ArchiveKind::Current, false, 10000},
    {11001, 11100, ArchiveKind::Current, true, 11000},
    {1, 100, ArchiveKind::Hourly, false, 0},
    {1001, 1100, ArchiveKind::Hourly, true, 1000},
    {101, 200, ArchiveKind::Daily, false, 100},
    {1101, 1200, ArchiveKind::Daily, true, 1100},
    {201, 300, ArchiveKind::Monthly, false, 200},
    {1201, 1300, ArchiveKind::Monthly, true, 1200},
};

// Worked example: 5101 is above 2000, so two steps take it to 1101 (tariff 3), which is the
// cumulative daily band, base 1; encodeParam gives 1100 + 1 + 2 * 2000 = 5101 back.
constexpr int kTariffStep = 2000;

struct ServiceName {
    int code;
    const char* name;
    const char* letter;
};

// For each fixed service, its full name and its short form; serviceName returns the short form for
// the code plus 10 (e.g. 14 gives "Э", 112 gives "Го").
const ServiceName kServiceNames[] = {
    {service::ColdWater, "ХВС", "Х"},   {service::HotWater, "ГВС", "Г"},
    {service::Heating, "ОТО", "О"},     {service::Electricity, "ЭЛЕ", "Э"},
    {service::Gas, "ГАЗ", "Га"},        {service::HotWaterHeat, "ГВСо", "Го"},
};

} // namespace

ParamCode decodeParam(int code)
{
    ParamCode result;
    int steps = 0;
    if (code < 10000) {
        // The loop stops at 2000 or less, so a code of exactly 2000 keeps tariff 1 and, matching
        // no band, falls to the current-value fallback below.
        while (code > 2000) {
            code -= kTariffStep;
            ++steps;
        }
    } else {
        // Above 10000 the steps are counted from 12000, e.g. 13001 becomes 11001 with tariff 2, a
        // cumulative current base 1.
        while (code > 12000) {
            code -= kTariffStep;
            ++steps;
        }
    }
    result.tariff = steps + 1;
    // The bands do not overlap, so the first match is the only match.
    for (const KindRange& range : kKindRanges) {
        if (code >= range.first && code <= range.last) {
            result.kind = range.kind;
            result.cumulative = range.cumulative;
            result.base = code - range.offset;
            return result;
        }
    }
    // Anything else is a current value (the site's special parameters 500..999
    // and Modbus registers among them).
    result.kind = ArchiveKind::Current;
    // E.g. 500 gives base 500, not cumulative; 11000 gives a cumulative base 0; 11500 gives a
    // cumulative base 500.
    result.cumulative = code >= 11000;
    result.base = code - (code >= 11000 ? 11000 : code >= 10000 ? 10000 : 0);
    return result;
}

int kindOffset(ArchiveKind kind, bool cumulative)
{
    // Every kind/flag pair has exactly one row, so 0 comes back only for a kind value outside the
    // four named ones.
    for (const KindRange& range : kKindRanges)
        if (range.kind == kind && range.cumulative == cumulative)
            return range.offset;
    return 0;
}

int encodeParam(const ParamCode& param)
{
    // A tariff below 1 counts as 1; the result decodes back to the same ParamCode only while base
    // stays inside its kind's band.
    return kindOffset(param.kind, param.cumulative) + param.base
           + (std::max(param.tariff, 1) - 1) * kTariffStep;
}

int parameterRow(int base, int service)
{
    // E.g. base 70 on electricity is row 470; every other service uses the base itself.
    return service == service::Electricity ? base + 400 : base;
}

bool scaledByTransformerRatio(int row)
{
    // All three bounds are inclusive.
    return (row >= 470 && row <= 474) || (row >= 450 && row <= 455) || (row >= 496 && row <= 498);
}

QList<ServiceRow> fixedServices()
{
    // The order in which the catalogue seeding inserts them.
    static const int order[] = {service::Electricity, service::Gas, service::HotWaterHeat,
                                service::ColdWater, service::HotWater, service::Heating};
    // serviceName gets no special systems here, so each row carries its fixed name.
    QList<ServiceRow> rows;
    for (int code : order)
        rows.append({code, serviceName(code)});
    return rows;
}

QString serviceName(int code, const QList<SpecialSystem>& specials)
{
    // Each entry is checked for its own code first, then for the code plus 10.
    for (const ServiceName& s : kServiceNames) {
        if (s.code == code)
            return QString::fromUtf8(s.name);
        if (s.code + 10 == code)
            return QString::fromUtf8(s.letter);
    }
    for (const SpecialSystem& special : specials)
        if (special.code == code)
            return special.name;
    // An unknown code gets the heating name, matching serviceCode's fallback to Heating.
    return QStringLiteral("ОТО");
}

int serviceCode(const QString& name, const QList<SpecialSystem>& specials)
{
    // The long electricity name is accepted besides its short names.
    if (name == QStringLiteral("Электроэнергия"))
        return service::Electricity;
    for (const ServiceName& s : kServiceNames)
        if (name == QString::fromUtf8(s.name) || name == QString::fromUtf8(s.letter))
            return s.code;
    for (const SpecialSystem& special : specials)
        if (special.name == name)
            return special.code;
    return service::Heating;
}

FlatClass flatClass(int flat)
{
    // Bounds are inclusive: 1000 is an apartment, 1001 non-residential, 2001 common area; zero and
    // negatives are house level.
    if (flat <= 0)
        return FlatClass::HouseLevel;
    if (flat <= 1000)
        return FlatClass::Apartment;
    if (flat <= 2000)
        return FlatClass::NonResidential;
    return FlatClass::CommonArea;
}

double pulseWeight(double factor)
{
    // E.g. factor 10 gives 0.1 per pulse; 0.01 stays 0.01; 1 stays 1.
    return factor > 1 ? 1.0 / factor : factor;
}

int normalizedPulseMaxDigit(int maxDigit)
{
    return maxDigit == 1 || maxDigit == 2 ? maxDigit : 1;
}

const QList<MeterType>& builtinMeterTypes()
{
    // Built once on first call; the returned reference stays valid for the program's life.
    static const QList<MeterType> types = {
        {1001, "ВИС.Т", 1},       {1002, "SA-94", 1},          {1003, "ТЭМ-05", 1},
        {1004, "ТРЭМ", 1},        {1005, "КМ-5", 1},           {1006, "ТЭМ-106", 1},
        {1007, "ВКТ-7", 1},       {1008, "КМ-5М", 1},          {1009, "Multical601", 1},
        {1010, "Multical66", 1},  {1011, "ВКТ-5", 1},          {1012, "СПТ 943", 1},
        {1013, "M-bus", 1},       {1014, "Меркурий200", 11},   {1015, "Меркурий230", 1},
        {1016, "Меркурий236", 11}, {1017, "Меркурий203.2T", 11}, {1020, "CE-301", 11},
        {1021, "CE-102", 11},     {1022, "ЦЭ-6822(Z)", 11},    {1023, "ЦЭ-6822(B6)", 11},
        {1024, "Милур-104", 11},  {1025, "Милур-304", 11},     {1026, "Милур-305", 11},
        {1030, "СТД", 1},         {1031, "ZennerWR3_A", 1},    {1032, "ZennerWR3", 1},
        {1033, "Smalt-15", 1},    {1034, "Supercal 539", 1},   {1035, "СТК-15", 1},
        {1036, "Пульс", 1},       {1100, "Датчик", 1},         {1199, "OPC-сервер", 1},
        {1200, "Практика", 1},    {1201, "ModBusTCP", 1},      {1202, "ModBusRTU", 1},
        {1203, "HD67044-B2", 1},  {1204, "SNMP", 1},
    };
    return types;
}

const QList<ConcentratorModel>& builtinConcentratorModels()
{
    static const QList<ConcentratorModel> models = {
        {3, "ЗУВ-РП", 1},      {4, "ЗУВ-КМ", 1},      {5, "ЗУВ-RS", 1},
        {101, "ЛОРИКС", 2},    {111, "ЛОРИКС-IP", 2}, {201, "КТП", 3},
        {1001, "OPC-Клиент", 10}, {1002, "Вирт.ЛОРИКС", 10},
    };
    return models;
}

int nextIpDeviceNumber(const QSet<int>& numbersInUse)
{
    // Only numbers in 901..16777215 count, so a radio device numbered above that range never
    // steers the result.
    int largest = 0;
    for (int n : numbersInUse)
        if (n >= 901 && n <= 16777215)
            largest = std::max(largest, n);

    int candidate = 901;
    if (largest > 0) {
        // The loop leaves r in 1..1000, never 0: for 2000 it stays 1000 with thousand 1000.
        int r = largest;
        while (r > 1000)
            r -= 1000;
        const int thousand = largest - r;
        // E.g. largest 1950 gives 1951; 1500 gives 1901; 1999 or 2000 gives 2901; 950 gives 951.
        if (r + 1 >= 1000)
            candidate = thousand + 1000 + 901;
        else if (r + 1 < 900)
            candidate = thousand + 901;
        else
            candidate = thousand + r + 1;
    }
    // Move on along 901..999, 1901..1999, ... past numbers already taken.
    while (numbersInUse.contains(candidate)) {
        // Reaching a multiple of 1000 jumps to that thousand's 901, e.g. 2000 becomes 2901.
        ++candidate;
        if (candidate % 1000 == 0)
            candidate += 901;
    }
    return candidate;
}

} // namespace db

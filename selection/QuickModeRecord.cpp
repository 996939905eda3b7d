/*
 * Builds the current Step 2 selection from a chosen systems-grid row, the window's context and the
 * data module's look-ups. Row and context fields are copied straight over; only the service code
 * and the coefficient are derived through the look-ups.
 */
#include "selection/QuickModeRecord.h"

namespace browser {

QuickModeRecord fillQuickModeRecord(const SystemRow& row, const SelectionContext& context,
                                    const SelectionLookups& lookups)
{
    QuickModeRecord r;
    r.channel = row.channelId;
    r.house = context.house;
    r.serial = row.serial;
    r.dateFrom = context.dateFrom;
    r.dateTo = context.dateTo;
    r.meterType = row.meterType;
    r.address = context.address;
    r.meterName = row.meterName;
    // An unset serviceCode look-up leaves service at 0 instead of calling an empty std::function,
    // which would throw std::bad_function_call.
    r.service = lookups.serviceCode ? lookups.serviceCode(row.serviceName) : 0;
    r.concentrator = row.concId;
    r.channelNumber = row.channelNumber;
    r.meterInput = row.meterInput;
    r.direction = row.direction;
    // Starting at 1 means types above 999, and an unset pulseWeight, keep 1. For example, type
    // 1016 never reaches the look-up.
    r.coefficient = 1.0;
    if (row.meterType <= kLastPulseMeterType && lookups.pulseWeight)
        r.coefficient = lookups.pulseWeight(row.meterType);
    r.archiveKind = context.archiveKind;
    r.flat = context.flat;
    r.transformerRatio = row.kt;
    return r;
}

} // namespace browser

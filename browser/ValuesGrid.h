#pragma once

#include "browser/SystemsGrid.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

namespace browser {

/// One row of AHP3 as the values grid holds it. The texts of its name, unit,
/// value and time columns are the data module's display rules
/// (app::DisplayRules); this module adds the colours and the layout.
struct ValueRow {
    std::optional<int> code; ///< PARAM; rows without a code are drawn plainly
    QString name;            ///< NAMEPARAM
    QString unit;            ///< PARAMUNIT
    double value = 0.0;      ///< RVALUES
    QDateTime time;          ///< TTTIME
    double vmin = -100000.0; ///< lower bound from BOUNDS, -100000 when none
    double vmax = 100000.0;  ///< upper bound from BOUNDS, 100000 when none
    QString fullName;        ///< FULLNAME, the grid's hint
    int allowWrite = 0;      ///< ALLOWRITE
    double writeMin = 0.0;   ///< WRITEMIN, the lowest value a command may write
    double writeMax = 0.0;   ///< WRITEMAX
};

/// Bounds at or beyond these values mean "no bound".
inline constexpr double kNoLowerBound = -100000.0;
inline constexpr double kNoUpperBound = 100000.0;
bool hasLowerBound(double vmin);
bool hasUpperBound(double vmax);

/// The values statement; " where rvalues <> 0" is appended while "Скрыть
/// значения = 0" is checked. Parameters :cid, :did, :io, :rtype.
QString valuesSql(bool hideZeros);

/// The statement of the archive-kind buttons; parameter :CID.
inline constexpr const char* kArchiveKindsSql = "select subj from AHP3_PARAM (:CID)";

/// The available archive kinds of a channel (AHP3_PARAM's bit set: bit 0
/// "Мгн.", 1 "Час.", 2 "Сут.", 3 "Мес."); a failed call counts as 15.
struct ArchiveButtons {
    std::array<bool, 4> enabled{};
    /// The first enabled kind in button order; nullopt when none is, and the
    /// pressed button then stays as it was.
    std::optional<int> pressed;
};
ArchiveButtons archiveButtons(std::optional<int> mask);

/// Columns of the values grid: code (one pixel while locked), "Параметр",
/// "Ед. изм.", "Значение", "Время"; the rest are hidden but read.
QList<GridColumn> valuesGridColumns();
/// Width of the code column: 1 pixel while locked.
inline constexpr int kLockedCodeWidth = 1;

/// Colours of the values grid.
inline const QColor kSkyBlue{0xA6, 0xCA, 0xF0};
inline const QColor kAlarmRed{0xFF, 0x00, 0x00};
inline const QColor kAlarmBlue{0x00, 0x00, 0xFF};

/// The cell colour rule of a value (also used by the summary reports):
/// bounds for the codes that can have them (below 1001 and 10000..11000
/// except 10082) — below the lower bound blue, above the upper bound red —
/// then a battery state other than 0 and 4 red (not on electricity), then a
/// clock difference (10069) beyond 180 minutes blue. For the other codes:
/// running hours (11060) below 48 blue, state code (10082) 0 blue, error
/// hours (11066) above 0 on a pulse meter red. nullopt: drawn normally.
std::optional<QColor> valueCellColour(int code, int service, int meterType, double vmin,
                                      double vmax, double value);
std::optional<QColor> valueCellColour(const ValueRow& row, int service, int meterType);

/// The parameter name cell of a writable parameter is sky blue.
std::optional<QColor> nameCellColour(const ValueRow& row);

/// A coloured cell's text is drawn right-aligned with this margin; other
/// cells keep the grid's own alignment.
inline constexpr int kColouredCellMargin = 2;
inline constexpr Qt::Alignment kColouredCellAlignment = Qt::AlignRight | Qt::AlignVCenter;

/// The caption of the write command for a chosen value row: "Коррекция
/// времени" for the clock difference, else "Записать значение".
QString writeCommandCaption(int code);

/// The grid's hint for a value row: FULLNAME, and while unlocked
/// " (ID: " + code + ")".
QString valueHint(const ValueRow& row, bool unlocked);

/// The interval a chosen value row sets unless "Фикс. дат." is checked:
/// end = the row's day; start = the same day (current and hourly kinds),
/// the first of that month (daily) or 1 January of that year (monthly).
struct DateInterval {
    QDate from;
    QDate to;
    bool operator==(const DateInterval&) const = default;
};
DateInterval intervalOfValueRow(const QDate& rowDate, int archiveKind);

/// Meter types whose parameter names and units are shown as delivered and
/// whose coefficient is 1.
bool isDriverMeterType(int meterType);

} // namespace browser

#pragma once

#include "browser/ValuesGrid.h"
#include "selection/QuickModeRecord.h"

#include <QList>
#include <QString>

#include <array>

namespace browser {

/// One place of the chart buffer: a parameter of a channel with the texts
/// the chart shows for it. Meter type, service and bounds are those of the
/// channel and row the place was filled from, so that a chart of two
/// channels applies each one's own rules whatever row is chosen later.
struct ChartPlace {
    int channel = 0; ///< 0: the place is empty
    int code = 0;
    double coefficient = 1.0; ///< multiplier of the values
    QString label1;           ///< parameter name and unit, at most 61 characters
    QString label2;           ///< system and meter, at most 61 characters
    QString address;          ///< at most 63 characters
    int meterType = 0;
    int service = 0;
    double vmin = kNoLowerBound;
    double vmax = kNoUpperBound;
    bool isEmpty() const { return channel == 0; }
};

inline constexpr int kLabelLength = 61;
inline constexpr int kAddressLength = 63;

/// What the charts need of the current selection to fill a place.
struct PlaceSource {
    QuickModeRecord selection;
    QString serviceName; ///< the chosen system row's service name
    ValueRow row;        ///< the value row charted
    bool heatInGcal = false; ///< report setting "Квартиры тепло в ГКал"
};

/// The two-place chart buffer of Step 3. "Добавить график" fills the places
/// in turn (0, 1, 0, ...); showing Step 1 or 2 and "Очистить буфер" empty it.
class ChartBuffer {
public:
    const ChartPlace& place(int index) const { return m_places[index]; }
    ChartPlace& place(int index) { return m_places[index]; }
    /// The place "Добавить график" fills next.
    int position() const { return m_position; }
    bool isEmpty() const { return m_places[0].isEmpty() && m_places[1].isEmpty(); }
    /// Both places filled.
    bool hasTwo() const { return !m_places[0].isEmpty() && !m_places[1].isEmpty(); }

    void clear();

    /// "Добавить график": nullopt and the place filled, or the refusal
    /// "Необходимо выбрать параметр" when the row has no code.
    std::optional<QString> add(const PlaceSource& source);

    /// Entering Step 3 with an empty buffer: the chosen value rows, at most
    /// two, in selection order.
    void fillFromSelection(const QList<PlaceSource>& rows);

    /// "Просмотр": "Построение графиков по двум параметрам:\r\n" and the
    /// label 1, label 2 and address of each place.
    QString viewText() const;

private:
    std::array<ChartPlace, 2> m_places;
    int m_position = 0;
};

/// A place as "Добавить график" fills it: label 1 = name + "(" + unit +
/// ") ", label 2 = service + " [" + meter + " " + serial + "]".
ChartPlace placeForAdd(const PlaceSource& source);

/// A place as entering Step 3 fills it from a selected value row (meter
/// type 1100 and pulse counts have their own labels; the pulse weight only
/// for base numbers 1 and 81 of pulse meters).
ChartPlace placeForChart(const PlaceSource& source);

/// The chart title: the address, a line break and the label line of the
/// places (first place only, or both).
QString chartTitle(const QString& address, const ChartPlace& first, const ChartPlace* second);

/// The second title line while "Дельта" is on or off again.
QString deltaTitleLine(const ChartPlace& first, const ChartPlace& second, bool deltaOn);

} // namespace browser

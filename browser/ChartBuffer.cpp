/*
 * Builds the chart places of Step 3 from a selection and keeps the two-place buffer. basePlace
 * copies the fields every place shares, then placeForAdd or placeForChart adds its own labels and
 * coefficient. ChartBuffer::add and fillFromSelection store the result, and viewText, chartTitle
 * and deltaTitleLine turn filled places into texts. add writes at m_position and moves it on, so
 * places fill 0, 1, 0, 1, while clear and fillFromSelection set it back to 0.
 */
#include "browser/ChartBuffer.h"

namespace browser {

namespace {

// Fields every place takes alike: a row without a code gives code 0, and the address is cut to
// kAddressLength characters.
ChartPlace basePlace(const PlaceSource& s)
{
    ChartPlace p;
    p.channel = s.selection.channel;
    p.code = s.row.code.value_or(0);
    p.address = s.selection.address.left(kAddressLength);
    p.meterType = s.selection.meterType;
    p.service = s.selection.service;
    p.vmin = s.row.vmin;
    p.vmax = s.row.vmax;
    return p;
}

QString meterPart(const QuickModeRecord& sel)
{
    return QStringLiteral(" [") + sel.meterName + u' ' + sel.serial + u']';
}

} // namespace

ChartPlace placeForAdd(const PlaceSource& s)
{
    ChartPlace p = basePlace(s);
    p.label1 = (s.row.name + u'(' + s.row.unit + QStringLiteral(") ")).left(kLabelLength);
    p.label2 = (s.serviceName + meterPart(s.selection)).left(kLabelLength);
    // Meter types from 1000 up chart their values unscaled, and below that the selection's
    // coefficient applies.
    p.coefficient = s.selection.meterType >= 1000 ? 1.0 : s.selection.coefficient;
    return p;
}

ChartPlace placeForChart(const PlaceSource& s)
{
    ChartPlace p = basePlace(s);
    const QuickModeRecord& sel = s.selection;
    if (sel.meterType == 1100) {
        p.label1 = s.row.name;
        p.label2 = meterPart(sel);
    } else {
        // Pulse-count rows are relabelled by service: 1 and 2 as volume, 3 as heat in the unit the
        // report setting picks, 4 as electrical energy. Other services keep the row's name with
        // the pulse unit.
        if (s.row.unit == QStringLiteral("имп.")) {
            QString name = s.row.name;
            QString unit = s.row.unit;
            const bool water = sel.service == 1 || sel.service == 2;
            const bool heating = sel.service == 3;
            if (water) {
                name = QStringLiteral("V");
                unit = QStringLiteral("куб.м");
            } else if (heating) {
                name = QStringLiteral("Q");
                unit = s.heatInGcal ? QStringLiteral("Гкал") : QStringLiteral("кВт*ч");
            } else if (sel.service == 4) {
                name = QStringLiteral("W");
                unit = QStringLiteral("кВт*ч");
            }
            p.label1 = name + QStringLiteral(" (") + unit + u')';
            // For water and heating a code of 3181 is stored as 1181, which keeps base 81 and so
            // keeps the coefficient below.
            if ((water || heating) && p.code == 3181)
                p.code = 1181;
        } else {
            p.label1 = s.row.name + u'(' + s.row.unit + u')';
        }
        p.label2 = sel.meterInput + u' ' + s.serviceName + meterPart(sel);
    }
    p.label1 = p.label1.left(kLabelLength);
    p.label2 = p.label2.left(kLabelLength);
    // Only base numbers 1 and 81 of pulse meters take the selection's coefficient; code 1181 gives
    // base 81 and keeps it, code 1125 gives base 25 and gets 1.0.
    const int base = p.code % 100;
    p.coefficient = sel.meterType > kLastPulseMeterType ? 1.0
                    : (base == 1 || base == 81)        ? sel.coefficient
                                                        : 1.0;
    return p;
}

void ChartBuffer::clear()
{
    m_places = {};
    m_position = 0;
}

std::optional<QString> ChartBuffer::add(const PlaceSource& source)
{
    // A refused add changes neither the places nor the position.
    if (source.row.code.value_or(0) == 0)
        return QStringLiteral("Необходимо выбрать параметр");
    m_places[m_position] = placeForAdd(source);
    // Alternates 0 and 1, so a third add overwrites place 0.
    m_position = (m_position + 1) % 2;
    return std::nullopt;
}

void ChartBuffer::fillFromSelection(const QList<PlaceSource>& rows)
{
    // Clearing first leaves the next add at place 0 and empties place 1 when only one row is
    // given; rows past the second are ignored.
    clear();
    for (qsizetype i = 0; i < rows.size() && i < 2; ++i)
        m_places[i] = placeForChart(rows[i]);
}

QString ChartBuffer::viewText() const
{
    const ChartPlace& a = m_places[0];
    const ChartPlace& b = m_places[1];
    // Both places are listed even when empty, as blank labels and address.
    return QStringLiteral("Построение графиков по двум параметрам:\r\n") + a.label1 + u' ' + a.label2
           + u' ' + a.address + QStringLiteral("\r\n") + b.label1 + u' ' + b.label2 + u' ' + b.address;
}

QString chartTitle(const QString& address, const ChartPlace& first, const ChartPlace* second)
{
    QString line;
    // Three forms: one place gives "label1 label2", two places of different systems give each
    // place's labels joined, and two places sharing label 2 name it once at the end.
    if (!second || second->isEmpty())
        line = first.label1 + u' ' + first.label2;
    else if (first.label2 != second->label2)
        line = first.label1 + first.label2 + QStringLiteral(", ") + second->label1 + second->label2;
    else
        line = first.label1 + QStringLiteral(", ") + second->label1 + u' ' + first.label2;
    return address + u'\n' + line;
}

QString deltaTitleLine(const ChartPlace& first, const ChartPlace& second, bool deltaOn)
{
    return first.label1 + (deltaOn ? QStringLiteral(" - ") : QStringLiteral(", ")) + second.label1
           + u' ' + first.label2;
}

} // namespace browser

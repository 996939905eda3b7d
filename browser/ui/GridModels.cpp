/*
 * Table models for the two Step 2 grids. Each load runs one read statement on the data module,
 * collects the fetched rows into a local list and closes the statement. Only then does it swap the
 * list in between beginResetModel and endResetModel, so views never see a half-filled list.
 * SystemsModel shows the row fields as read, except one column built from the concentrator and
 * channel number. ValuesModel keeps the Context of its last load and uses it to turn codes, values
 * and bounds into texts, hints, colours and alignment through the display rules.
 */
#include "browser/ui/GridModels.h"

#include "data/DisplayRules.h"
#include "data/Tdm.h"

#include <QBrush>

namespace browser {

// The column list is taken once and fixes both columnCount and the header titles.
SystemsModel::SystemsModel(app::Tdm& dm, QObject* parent)
    : QAbstractTableModel(parent), m_dm(dm), m_columns(systemsGridColumns())
{
}

void SystemsModel::loadHouse(int house, int flat)
{
    // House and flat are both bound as parameters.
    load(QString::fromUtf8(kSystemsSql), QStringLiteral("house_id"), house, flat, true);
}

void SystemsModel::loadConcentrator(int concId)
{
    // Only the concentrator is bound here; the flat argument goes unused.
    load(QString::fromUtf8(kDispatchSystemsSql), QStringLiteral("conc_id"), concId, 0, false);
}

void SystemsModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void SystemsModel::load(const QString& sql, const QString& key, int value, int flat, bool withFlat)
{
    QList<SystemRow> rows;
    fb::Statement st = m_dm.readStatement(sql);
    st.setInt32(key, value);
    if (withFlat)
        st.setInt32(QStringLiteral("flat"), flat);
    st.execute();
    while (st.fetch()) {
        SystemRow r;
        // Missing numbers become 0 and missing texts become empty, with all texts trimmed. The one
        // exception is kt, which defaults to 1. Result column 5 is not read.
        r.channelId = st.getInt32(0).value_or(0);
        r.direction = st.getInt32(1).value_or(0);
        r.serviceName = st.getString(2).value_or(QString()).trimmed();
        r.meterName = st.getString(3).value_or(QString()).trimmed();
        r.serial = st.getString(4).value_or(QString()).trimmed();
        r.channelNumber = st.getInt32(6).value_or(0);
        r.meterType = st.getInt32(7).value_or(0);
        r.meterInput = st.getString(8).value_or(QString()).trimmed();
        r.concId = st.getInt32(9).value_or(0);
        r.kt = st.getInt32(10).value_or(1);
        rows.append(r);
    }
    st.close();
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

// A flat table: any valid parent has no children.
int SystemsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SystemsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

// Display text only. Column 5 is the one column computed from two fields.
QVariant SystemsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    const SystemRow& r = m_rows.at(index.row());
    switch (index.column()) {
    case 0: return r.channelId;
    case 1: return r.direction;
    case 2: return r.serviceName;
    case 3: return r.meterName;
    case 4: return r.serial;
    case 5: return concentratorText(r.concId, r.channelNumber);
    case 6: return r.channelNumber;
    case 7: return r.meterType;
    case 8: return r.meterInput;
    case 9: return r.concId;
    case 10: return r.kt;
    default: return {};
    }
}

QVariant SystemsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Sections past the column list fall back to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_columns.size())
        return m_columns.at(section).title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

ValuesModel::ValuesModel(app::Tdm& dm, QObject* parent) : QAbstractTableModel(parent), m_dm(dm) {}

void ValuesModel::load(const Context& context)
{
    QList<ValueRow> rows;
    // The hideZeros flag chooses between the statement texts.
    fb::Statement st = m_dm.readStatement(valuesSql(context.hideZeros));
    st.setInt32(QStringLiteral("cid"), context.channel);
    st.setInt32(QStringLiteral("did"), context.meterType);
    st.setInt32(QStringLiteral("io"), context.direction);
    st.setInt32(QStringLiteral("rtype"), context.archiveKind);
    st.execute();
    while (st.fetch()) {
        ValueRow r;
        r.code = st.getInt32(QStringLiteral("PARAM"));
        r.name = st.getString(QStringLiteral("NAMEPARAM")).value_or(QString()).trimmed();
        r.unit = st.getString(QStringLiteral("PARAMUNIT")).value_or(QString()).trimmed();
        r.value = st.getDouble(QStringLiteral("RVALUES")).value_or(0.0);
        r.time = st.getDateTime(QStringLiteral("TTTIME")).value_or(QDateTime());
        // Missing bounds become the no-bound constants, so such a value is not coloured as out of
        // range.
        r.vmin = st.getDouble(QStringLiteral("VMIN")).value_or(kNoLowerBound);
        r.vmax = st.getDouble(QStringLiteral("VMAX")).value_or(kNoUpperBound);
        r.fullName = st.getString(QStringLiteral("FULLNAME")).value_or(QString()).trimmed();
        r.allowWrite = st.getInt32(QStringLiteral("ALLOWRITE")).value_or(0);
        r.writeMin = st.getDouble(QStringLiteral("WRITEMIN")).value_or(0.0);
        r.writeMax = st.getDouble(QStringLiteral("WRITEMAX")).value_or(0.0);
        rows.append(r);
    }
    st.close();
    // Sets the pulse weight on the data module as a side effect of every load.
    m_dm.setPulseWeight(context.pulseWeight);
    beginResetModel();
    // Context and rows change within the same reset, so views never pair new rows with an old
    // context.
    m_context = context;
    m_rows = rows;
    endResetModel();
}

// Clearing keeps the last context.
void ValuesModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int ValuesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ValuesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QString ValuesModel::nameText(const ValueRow& row) const
{
    // Rows without a code, and every row of a driver meter type, keep the name read from the
    // database.
    if (!row.code || isDriverMeterType(m_context.meterType))
        return row.name;
    return app::DisplayRules::channelNameText(*row.code, m_context.service, m_context.meterType,
                                              row.name, m_context.heatInGcal);
}

QString ValuesModel::unitText(const ValueRow& row) const
{
    if (!row.code || isDriverMeterType(m_context.meterType))
        return row.unit;
    return app::DisplayRules::channelUnitText(*row.code, m_context.service, m_context.meterType,
                                              row.unit, m_context.heatInGcal);
}

QString ValuesModel::valueText(const ValueRow& row) const
{
    // Driver meter types show the raw value, with a weight of 1.0. Other types scale it by the
    // pulse weight of the last load.
    const double weight = isDriverMeterType(m_context.meterType) ? 1.0 : m_context.pulseWeight;
    return app::DisplayRules::channelValueText(row.code.value_or(0), m_context.service, row.value, weight);
}

QVariant ValuesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const ValueRow& r = m_rows.at(index.row());
    // Rows with a null code or code 0 get no colour and no special alignment.
    const bool plain = r.code.value_or(0) == 0;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case kCode: return r.code ? QVariant(*r.code) : QVariant();
        case kName: return nameText(r);
        case kUnit: return unitText(r);
        case kValue: return valueText(r);
        case kTime: return app::DisplayRules::timeText(r.time);
        default: return {};
        }
    case Qt::ToolTipRole:
        // The same hint appears over every column of a row and depends on the lock state.
        return valueHint(r, m_context.unlocked);
    case Qt::BackgroundRole: {
        if (plain)
            return {};
        std::optional<QColor> colour;
        // Only the name and value columns are coloured.
        if (index.column() == kName)
            colour = nameCellColour(r);
        else if (index.column() == kValue)
            colour = valueCellColour(r, m_context.service, m_context.meterType);
        return colour ? QVariant(QBrush(*colour)) : QVariant();
    }
    case Qt::TextAlignmentRole:
        // A value cell is realigned only when it is coloured.
        if (!plain && index.column() == kValue && valueCellColour(r, m_context.service, m_context.meterType))
            return QVariant(int(kColouredCellAlignment));
        return {};
    default:
        return {};
    }
}

QVariant ValuesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        const QList<GridColumn> columns = valuesGridColumns();
        if (section < columns.size())
            return columns.at(section).title;
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace browser

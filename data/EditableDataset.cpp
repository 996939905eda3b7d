/*
 * Keeps the rows of one select in memory as a Qt table model and writes them back one row at a
 * time. open() fetches every row inside m_dm.writeUnit on Tr2 and keeps a copy of each row as
 * `original`. setData marks a stored row Edited, and appendRow adds an Inserted one. post(),
 * deleteRow() and refresh() bind their statement parameters through bindRow, which resolves each
 * name against the row's columns, then the OLD_ copies, then the setParam values. After a
 * successful post the row becomes Stored, `original` takes the posted values and readBack rereads
 * it.
 */
#include "data/EditableDataset.h"

#include "data/Tdm.h"
#include "fb/Attachment.h"
#include "fb/Error.h"

#include <utility>

namespace app {

EditableDataset::EditableDataset(Tdm& dm, DatasetStatements statements, QObject* parent)
    : QAbstractTableModel(parent), m_dm(dm), m_statements(std::move(statements))
{
}

EditableDataset::~EditableDataset() = default;

void EditableDataset::setParam(const QString& name, const QVariant& value)
{
    // Names are stored upper case, and open() and bindRow look them up upper case, so "hid" and
    // "HID" are the same parameter.
    m_params.insert(name.toUpper(), value);
}

void EditableDataset::open()
{
    // Rows are gathered into locals and swapped in only between beginResetModel and endResetModel.
    // A fetch that throws therefore leaves the previous rows and m_open untouched, and the view
    // never sees a half-read table.
    QStringList columns;
    QVector<RowData> rows;
    m_dm.writeUnit([&] {
        fb::Statement select(m_dm.Tr2(), m_statements.select);
        // A select parameter never set with setParam is bound as an invalid QVariant, the default
        // QHash::value gives.
        for (int i = 0; i < select.parameterCount(); ++i)
            select.setValue(i, m_params.value(select.parameterName(i).toUpper()));
        select.execute();
        columns = select.columnNames();
        while (select.fetch()) {
            RowData row;
            row.values = select.row();
            // The copy in `original` is what OLD_ parameters, cancel() and deleteRow() work from.
            row.original = row.values;
            rows.push_back(std::move(row));
        }
    });
    beginResetModel();
    m_columns = columns;
    m_rows = std::move(rows);
    m_open = true;
    endResetModel();
}

void EditableDataset::close()
{
    beginResetModel();
    m_rows.clear();
    m_columns.clear();
    m_open = false;
    endResetModel();
}

void EditableDataset::reopen()
{
    close();
    open();
}

int EditableDataset::column(const QString& name) const
{
    // Column names hold the server's upper case, so the name is upper-cased before the search; an
    // absent name gives -1.
    return m_columns.indexOf(name.toUpper());
}

QVariant EditableDataset::value(int row, const QString& columnName) const
{
    const int c = column(columnName);
    // An unknown column or a row outside 0..rowCount()-1 answers an invalid QVariant.
    if (row < 0 || row >= m_rows.size() || c < 0)
        return {};
    return m_rows[row].values.value(c);
}

void EditableDataset::setValue(int row, const QString& columnName, const QVariant& value)
{
    const int c = column(columnName);
    // Going through setData keeps the state change and the dataChanged signal in one place; an
    // unknown column is ignored, and setData rejects a bad row.
    if (c >= 0)
        setData(index(row, c), value);
}

int EditableDataset::appendRow()
{
    // The new row goes at the end, so its index is the old row count: 5 rows give index 5.
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    RowData data;
    // One null per column keeps `values` as long as m_columns, because data(), setData and post
    // index it by position.
    for (int c = 0; c < m_columns.size(); ++c)
        data.values.append(QVariant());
    data.original = data.values;
    data.state = State::Inserted;
    m_rows.push_back(std::move(data));
    endInsertRows();
    return row;
}

EditableDataset::Values EditableDataset::valuesOf(const RowData& row) const
{
    // Gives the hooks the values keyed by column name instead of position.
    Values values;
    for (int c = 0; c < m_columns.size(); ++c)
        values.insert(m_columns[c], row.values.value(c));
    return values;
}

void EditableDataset::bindRow(fb::Statement& statement, const RowData& row) const
{
    // Each parameter is resolved in turn. A select column gives the row's current value, and OLD_X
    // (X a column) gives the value as read. Anything else falls back to the setParam values.
    // Example: an update can set :ID to a new key and still find the row through :OLD_ID.
    for (int i = 0; i < statement.parameterCount(); ++i) {
        const QString name = statement.parameterName(i).toUpper();
        int c = m_columns.indexOf(name);
        if (c >= 0) {
            statement.setValue(i, row.values.value(c));
            continue;
        }
        // Tried only after the direct match, so a select column really named OLD_X still binds its
        // own value.
        if (name.startsWith(QLatin1String("OLD_"))) {
            c = m_columns.indexOf(name.mid(4));
            if (c >= 0) {
                statement.setValue(i, row.original.value(c));
                continue;
            }
        }
        statement.setValue(i, m_params.value(name));
    }
}

void EditableDataset::post(int row)
{
    // Out-of-range rows and rows with nothing pending are ignored, so posting an unchanged row
    // writes nothing.
    if (row < 0 || row >= m_rows.size() || m_rows[row].state == State::Stored)
        return;
    const bool inserting = m_rows[row].state == State::Inserted;
    // The work is done on a copy, and m_rows changes only after the unit returns. A throw
    // therefore leaves the pending edit and its Inserted or Edited state as they were.
    RowData written = m_rows[row];
    Values values = valuesOf(written);
    // beforeUnit runs before writeUnit starts; beforePost runs inside it and may rewrite `values`.
    beforeUnit(values, inserting);
    m_dm.writeUnit([&] {
        beforePost(values, inserting);
        const QString key = m_statements.keyColumn.toUpper();
        // A key is drawn only for a new row whose key column is still null; a key the operator
        // typed is kept.
        if (inserting && !m_statements.generator.isEmpty() && values.value(key).isNull()) {
            // The generator name is spliced into the SQL text, so anything but a plain identifier
            // is refused with an fb::Error before a statement is prepared.
            if (!fb::isPlainIdentifier(m_statements.generator))
                throw fb::Error(QStringLiteral("Недопустимое имя генератора: ") + m_statements.generator);
            fb::Statement gen(m_dm.Tr2(), QStringLiteral("select gen_id(%1, 1) from rdb$database")
                                              .arg(m_statements.generator));
            gen.execute();
            gen.fetch();
            // An empty generator result becomes key 0.
            values.insert(key, QVariant::fromValue<qint64>(gen.getInt64(0).value_or(0)));
        }
        // Copies the hook-adjusted values and any generated key back into the positional row, so
        // the write binds them.
        for (int c = 0; c < m_columns.size(); ++c)
            written.values[c] = values.value(m_columns[c]);
        fb::Statement write(m_dm.Tr2(), inserting ? m_statements.insert : m_statements.update);
        bindRow(write, written);
        write.execute();
        // An update that matches no row means the OLD_ or key values no longer match the stored
        // row. Throwing inside the unit keeps the edit pending. Inserts are not checked this way.
        if (!inserting && write.affectedRows() == 0)
            throw fb::Error(rowChangedText());
        afterPost(values, inserting);
    });
    // From here on the row counts as written. `original` takes the posted values, so readBack and
    // later OLD_ parameters use them.
    written.state = State::Stored;
    written.original = written.values;
    readBack(written);
    m_rows[row] = written;
    // qMax keeps the last column at 0 when the dataset has no columns.
    emit dataChanged(index(row, 0), index(row, qMax(0, int(m_columns.size()) - 1)));
    // The hook gets the values after readBack, which may differ from the posted ones where the
    // refresh statement returned other values.
    afterCommit(valuesOf(written), inserting);
}

void EditableDataset::readBack(RowData& row)
{
    // Without a refresh statement the posted values stand as they are.
    if (m_statements.refresh.isEmpty())
        return;
    m_dm.writeUnit([&] {
        fb::Statement refresh(m_dm.Tr2(), m_statements.refresh);
        bindRow(refresh, row);
        refresh.execute();
        // When no row is found `row` keeps its values; the return only leaves the lambda.
        if (!refresh.fetch())
            return;
        for (int c = 0; c < m_columns.size(); ++c) {
            // Columns are matched by name, so the refresh statement may return only some of them;
            // the others keep their values.
            const int rc = refresh.columnIndex(m_columns[c]);
            if (rc >= 0)
                row.values[c] = refresh.value(rc);
        }
        row.original = row.values;
        refresh.close();
    });
}

void EditableDataset::cancel(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    RowData& data = m_rows[row];
    // A new row has no database counterpart and just leaves the model. An edited row gets its read
    // values back, and a Stored row has nothing to undo.
    if (data.state == State::Inserted) {
        beginRemoveRows({}, row, row);
        m_rows.remove(row);
        endRemoveRows();
    } else if (data.state == State::Edited) {
        data.values = data.original;
        data.state = State::Stored;
        emit dataChanged(index(row, 0), index(row, qMax(0, int(m_columns.size()) - 1)));
    }
}

void EditableDataset::deleteRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // A row that was only appended never reached the database, so only the model loses it.
    if (m_rows[row].state != State::Inserted) {
        // The stored row is the one the database knows: delete by what was read.
        RowData stored = m_rows[row];
        stored.values = stored.original;
        m_dm.writeUnit([&] {
            fb::Statement remove(m_dm.Tr2(), m_statements.remove);
            bindRow(remove, stored);
            remove.execute();
            if (remove.affectedRows() == 0)
                throw fb::Error(rowChangedText());
        });
    }
    // The model row goes only after writeUnit returned; a throw from the delete leaves it in
    // place.
    beginRemoveRows({}, row, row);
    m_rows.remove(row);
    endRemoveRows();
}

void EditableDataset::refresh(int row)
{
    // A new row has no stored key to read by, so it is skipped.
    if (row < 0 || row >= m_rows.size() || m_rows[row].state == State::Inserted)
        return;
    RowData data = m_rows[row];
    // Resetting to `original` first drops any pending edit. It also binds the refresh parameters
    // with the key as read, so the row is found even when the edit changed the key.
    data.values = data.original;
    readBack(data);
    data.state = State::Stored;
    m_rows[row] = data;
    emit dataChanged(index(row, 0), index(row, qMax(0, int(m_columns.size()) - 1)));
}

QString EditableDataset::rowChangedText()
{
    return QStringLiteral("Запись изменена или удалена на другом рабочем месте и не сохранена.\r\n"
                          "Обновите данные и повторите ввод.");
}

bool EditableDataset::isModified(int row) const
{
    // Edited and Inserted rows count as modified; a row out of range does not.
    return row >= 0 && row < m_rows.size() && m_rows[row].state != State::Stored;
}

int EditableDataset::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int EditableDataset::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant EditableDataset::data(const QModelIndex& index, int role) const
{
    // Rejects invalid indexes, child indexes and indexes of other models before m_rows is indexed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return m_rows[index.row()].values.value(index.column());
}

bool EditableDataset::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    RowData& row = m_rows[index.row()];
    // Nullness is compared apart from equality, so a null replacing a non-null value that compares
    // equal, or the reverse, still counts as a change. An unchanged value answers true without
    // marking the row Edited.
    if (row.values[index.column()] == value && row.values[index.column()].isNull() == value.isNull())
        return true;
    row.values[index.column()] = value;
    // An Inserted row stays Inserted, so post() still inserts it.
    if (row.state == State::Stored)
        row.state = State::Edited;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

QVariant EditableDataset::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_columns.size() ? QVariant(m_columns[section]) : QVariant();
    // Vertical headers number the rows from 1.
    return section + 1;
}

Qt::ItemFlags EditableDataset::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid cell is editable; whether the edit can be written is decided only in post().
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// The hooks do nothing here; a subclass overrides the ones it needs.
void EditableDataset::beforeUnit(const Values&, bool) {}
void EditableDataset::beforePost(Values&, bool) {}
void EditableDataset::afterPost(const Values&, bool) {}
void EditableDataset::afterCommit(const Values&, bool) {}

} // namespace app

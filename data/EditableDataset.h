#pragma once

#include "fb/Statement.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace app {

class Tdm;

/// The fixed statements of an editable dataset. Parameters are named after
/// the columns of the select (":NAME"); ":OLD_NAME" is the value the row had
/// when it was read, so a key can be changed. `select` may carry its own
/// parameters (the house, the channel...), set with setParam.
struct DatasetStatements {
    QString select;
    QString insert;
    QString update;
    QString remove;
    /// Reads one row back after a post, by the key columns.
    QString refresh;
    /// Generator of the key of new rows; empty when the user enters the key.
    QString generator;
    /// The key column filled from the generator when a new row has none.
    QString keyColumn;
};

/// A grid-ready table over a fixed select with its insert, update, delete
/// and refresh statements, on the data module's writing transaction `Tr2`.
///
/// Rows are read at open(). Edits (setData) and new rows (appendRow) stay in
/// the model until post(row), which writes that one row as one unit of work:
/// before-post hook, insert or update, after-post hook, commit; then the row
/// is read back. Any failure rolls the unit back, keeps the edit pending and
/// rethrows fb::Error for the error box. cancel(row) drops the pending edit;
/// removeRow(row) deletes a stored row at once (committed).
///
/// An update or delete that finds no row (another workstation changed its
/// key or deleted it meanwhile) writes nothing and throws fb::Error with
/// rowChangedText(). Nothing waits on the operator while the unit is open:
/// a notice goes in beforeUnit(), outside the transaction.
class EditableDataset : public QAbstractTableModel {
    Q_OBJECT
public:
    EditableDataset(Tdm& dm, DatasetStatements statements, QObject* parent = nullptr);
    ~EditableDataset() override;

    Tdm& dm() const { return m_dm; }
    const DatasetStatements& statements() const { return m_statements; }

    /// A parameter of the select (kept across reopenings).
    void setParam(const QString& name, const QVariant& value);

    /// Reads the rows. Throws fb::Error.
    void open();
    void close();
    bool isOpen() const { return m_open; }
    /// close() and open().
    void reopen();

    /// Column names of the select, upper case as the server reports them.
    const QStringList& columnNames() const { return m_columns; }
    /// Index of a column name (case-insensitive), or -1.
    int column(const QString& name) const;

    /// The value of a row by column name (the pending edit, if any).
    QVariant value(int row, const QString& column) const;
    void setValue(int row, const QString& column, const QVariant& value);

    /// Adds an empty new row at the end (state inserted, not yet stored) and
    /// answers its index.
    int appendRow();
    /// Writes the pending edit or new row; does nothing for an unchanged row.
    /// Throws fb::Error (the edit stays pending).
    void post(int row);
    /// Drops the pending edit (a new row disappears).
    void cancel(int row);
    /// Deletes the row from the table (committed) and from the model; a new
    /// row only leaves the model. Throws fb::Error.
    void deleteRow(int row);
    /// Reads a stored row again from the database.
    void refresh(int row);
    /// True while the row holds an edit or is new.
    bool isModified(int row) const;

    /// The refusal of an update or delete whose row is gone.
    static QString rowChangedText();

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    /// The values of one row by column name.
    using Values = QHash<QString, QVariant>;

    /// Called before the unit of work starts (no writing transaction open):
    /// the place for a notice to the operator. Throwing cancels the post.
    virtual void beforeUnit(const Values& values, bool inserting);
    /// Called inside the unit of work before the row is written; may change
    /// `values`. Throwing cancels the post.
    virtual void beforePost(Values& values, bool inserting);
    /// Called inside the unit of work after the row was written (before the
    /// commit); the dataset's own follow-up writes go here.
    virtual void afterPost(const Values& values, bool inserting);
    /// Called after a successful post and commit (no transaction open):
    /// caches to reload, messages.
    virtual void afterCommit(const Values& values, bool inserting);

private:
    enum class State { Stored, Edited, Inserted };
    struct RowData {
        QVariantList values;
        QVariantList original;
        State state = State::Stored;
    };

    Values valuesOf(const RowData& row) const;
    void bindRow(fb::Statement& statement, const RowData& row) const;
    void readBack(RowData& row);

    Tdm& m_dm;
    DatasetStatements m_statements;
    QHash<QString, QVariant> m_params;
    QStringList m_columns;
    QVector<RowData> m_rows;
    bool m_open = false;
};

} // namespace app

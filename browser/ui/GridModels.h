#pragma once

#include "browser/SystemsGrid.h"
#include "browser/ValuesGrid.h"

#include <QAbstractTableModel>
#include <QList>

namespace app {
class Tdm;
}

namespace browser {

/// The systems of the chosen house and flat, one row per channel, read by
/// one statement. The columns follow systemsGridColumns().
class SystemsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SystemsModel(app::Tdm& dm, QObject* parent = nullptr);

    /// The channels of a house and flat (flat bound, never spliced).
    void loadHouse(int house, int flat);
    /// All channels of a concentrator, for a dispatch request.
    void loadConcentrator(int concId);
    void clear();

    const QList<SystemRow>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void load(const QString& sql, const QString& key, int value, int flat, bool withFlat);

    app::Tdm& m_dm;
    QList<SystemRow> m_rows;
    QList<GridColumn> m_columns;
};

/// The latest values of one channel and archive kind (AHP3), with the
/// texts of the data module's display rules and the colours of the grid.
class ValuesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ValuesModel(app::Tdm& dm, QObject* parent = nullptr);

    struct Context {
        int channel = 0;
        int meterType = 0;
        int direction = 0;
        int service = 0;
        int archiveKind = kCurrent;
        double pulseWeight = 1.0;
        bool hideZeros = false;
        bool heatInGcal = false;
        bool unlocked = false;
    };
    /// One statement for the whole grid.
    void load(const Context& context);
    void clear();
    /// The lock changed: the hints follow at once.
    void setUnlocked(bool unlocked) { m_context.unlocked = unlocked; }

    const QList<ValueRow>& rows() const { return m_rows; }
    const Context& context() const { return m_context; }

    /// Column indexes of the shown columns.
    enum Column { kCode = 0, kName, kUnit, kValue, kTime, kColumnCount };

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    /// The text a value cell shows.
    QString valueText(const ValueRow& row) const;
    QString nameText(const ValueRow& row) const;
    QString unitText(const ValueRow& row) const;

private:
    app::Tdm& m_dm;
    Context m_context;
    QList<ValueRow> m_rows;
};

} // namespace browser

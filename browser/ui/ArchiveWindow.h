#pragma once

#include "ui/Operator.h"

#include <QDateTime>
#include <QDialog>
#include <QList>

class QLineEdit;
class QTableWidget;

namespace app {
class Tdm;
}

namespace browser {

/// One archive record of a parameter.
struct ArchiveRecord {
    QDateTime time;
    double value = 0.0;
};

/// The archive window of one parameter of a channel ("?"): its records
/// over the interval, an edit for a new value and the buttons "Удалить"
/// and "Обновить", each acting on the record under the cursor in its own
/// committed unit. The grid is not re-read afterwards.
class TTestForm : public QDialog {
    Q_OBJECT
public:
    /// `instant`: the records are current values, which "Удалить" and
    /// "Обновить" (archive records only) must not touch.
    TTestForm(app::Tdm& dm, int channel, int code, const QList<ArchiveRecord>& records, ui::Operator& person,
              QWidget* parent = nullptr, bool instant = false);

    /// Reads the records of `code` between the whole days `from` and `to`
    /// (inclusive): from the current values when `instant`, else the archive.
    static QList<ArchiveRecord> read(app::Tdm& dm, int channel, int code, const QDate& from, const QDate& to,
                                     bool instant);

    QTableWidget* grid() const { return m_grid; }
    QLineEdit* valueEdit() const { return m_value; }
    void deleteCurrent();
    void updateCurrent();

private:
    const ArchiveRecord* current() const;

    app::Tdm& m_dm;
    int m_channel;
    int m_code;
    bool m_instant = false;
    QList<ArchiveRecord> m_records;
    ui::Operator* m_person;
    QTableWidget* m_grid = nullptr;
    QLineEdit* m_value = nullptr;
};

} // namespace browser

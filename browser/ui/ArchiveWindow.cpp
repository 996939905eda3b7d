#include "browser/ui/ArchiveWindow.h"

#include "browser/BoxCaption.h"
#include "data/Tdm.h"
#include "platform/Format.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace browser {

// Shows one channel's records of one parameter in a read-only grid and lets the operator delete or
// overwrite the record under the cursor. The static read fetches the records, and the constructor
// keeps a copy in m_records while filling the grid row for row. current maps the grid's current
// row back to that copy, and deleteCurrent and updateCurrent act on that record inside a write
// unit of the data module. Neither method refreshes the grid or the copy, so both keep showing
// values from before the change.
TTestForm::TTestForm(app::Tdm& dm, int channel, int code, const QList<ArchiveRecord>& records, ui::Operator& person,
                     QWidget* parent, bool instant)
    : QDialog(parent), m_dm(dm), m_channel(channel), m_code(code), m_instant(instant), m_records(records),
      m_person(&person)
{
    setObjectName(QStringLiteral("TTestForm"));
    setWindowTitle(QStringLiteral("TestForm"));
    setModal(true);
    // The dialog frees itself when closed, so a caller must not use the pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    // Rows are filled in the order of records and never sorted, so grid row i is m_records[i],
    // which current relies on.
    m_grid = new QTableWidget(int(records.size()), 2, this);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("REC_DATE"), QStringLiteral("RASHOD_VALUE")});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->verticalHeader()->hide();
    for (int i = 0; i < records.size(); ++i) {
        m_grid->setItem(i, 0, new QTableWidgetItem(platform::fmt::dateTime(records[i].time)));
        m_grid->setItem(i, 1, new QTableWidgetItem(platform::fmt::trimmed(records[i].value, 4)));
    }
    // Selecting the first row lets the buttons act without a click. An empty list leaves the
    // current row at -1.
    if (!records.isEmpty())
        m_grid->setCurrentCell(0, 0);
    layout->addWidget(m_grid);
    auto* bottom = new QHBoxLayout;
    m_value = new QLineEdit(this);
    auto* remove = new QPushButton(QStringLiteral("Удалить"), this);
    auto* update = new QPushButton(QStringLiteral("Обновить"), this);
    bottom->addWidget(m_value);
    bottom->addWidget(remove);
    bottom->addWidget(update);
    layout->addLayout(bottom);
    // Current values are shown, never edited here: the buttons change the
    // archive, where a record of the same hour may be something else.
    for (QWidget* w : {static_cast<QWidget*>(m_value), static_cast<QWidget*>(remove), static_cast<QWidget*>(update)})
        w->setEnabled(!instant);
    connect(remove, &QPushButton::clicked, this, &TTestForm::deleteCurrent);
    connect(update, &QPushButton::clicked, this, &TTestForm::updateCurrent);
    resize(420, 480);
}

QList<ArchiveRecord> TTestForm::read(app::Tdm& dm, int channel, int code, const QDate& from, const QDate& to,
                                     bool instant)
{
    fb::Statement st = dm.readStatement(
        QStringLiteral("select rec_date, rashod_value from %1 where channel_id = :id and param = :p "
                       "and rec_date between :d1 and :d2 order by rec_date")
            .arg(instant ? QStringLiteral("rashod_m") : QStringLiteral("rashod2004")));
    st.setInt32(QStringLiteral("id"), channel);
    st.setInt32(QStringLiteral("p"), code);
    st.setTimestamp(QStringLiteral("d1"), QDateTime(from, QTime(0, 0)));
    // between is inclusive at both ends. An upper bound at midnight after `to` takes every time of
    // the last day, plus a record stamped exactly at that midnight.
    st.setTimestamp(QStringLiteral("d2"), QDateTime(to.addDays(1), QTime(0, 0)));
    st.execute();
    QList<ArchiveRecord> records;
    while (st.fetch())
        records.append({st.getDateTime(0).value_or(QDateTime()), st.getDouble(1).value_or(0.0)});
    st.close();
    return records;
}

const ArchiveRecord* TTestForm::current() const
{
    const int row = m_grid->currentRow();
    // Returns null when there is no current row (-1) or the row lies past the copy.
    return row >= 0 && row < m_records.size() ? &m_records.at(row) : nullptr;
}

void TTestForm::deleteCurrent()
{
    const ArchiveRecord* record = current();
    // The check is repeated here because the slot is public and can be called while the buttons
    // are disabled.
    if (!record || m_instant)
        return;
    // The first answer only chooses the scope: yes deletes every parameter of the channel at that
    // time, no deletes only m_code. Declining the second question cancels either way.
    const bool wholeHour = m_person->confirm(QStringLiteral("Удалить все записи на этот час?"));
    if (!m_person->confirm(QStringLiteral("Вы уверены?")))
        return;
    m_dm.writeUnit([&] {
        // Both statements delete from RASHOD2004, whichever table read used.
        fb::Statement st = m_dm.writeStatement(
            wholeHour ? QStringLiteral("delete from RASHOD2004 where channel_id = :id and rec_date = :d")
                      : QStringLiteral("delete from RASHOD2004 where channel_id = :id and rec_date = :d"
                                       " and param = :p"));
        st.setInt32(QStringLiteral("id"), m_channel);
        st.setTimestamp(QStringLiteral("d"), record->time);
        if (!wholeHour)
            st.setInt32(QStringLiteral("p"), m_code);
        st.execute();
    });
}

void TTestForm::updateCurrent()
{
    const ArchiveRecord* record = current();
    if (!record || m_instant)
        return;
    // The value is bound as a number; a text that is none writes nothing.
    const std::optional<double> value = platform::fmt::parseNumber(m_value->text());
    if (!value) {
        m_person->warning(QStringLiteral("Неверное значение: ") + m_value->text(), pageCaption());
        return;
    }
    m_dm.writeUnit([&] {
        fb::Statement st = m_dm.writeStatement(QStringLiteral(
            "update RASHOD2004 set rashod_value = :r where channel_id = :id and rec_date = :d and param = :p"));
        st.setDouble(QStringLiteral("r"), *value);
        st.setInt32(QStringLiteral("id"), m_channel);
        st.setTimestamp(QStringLiteral("d"), record->time);
        st.setInt32(QStringLiteral("p"), m_code);
        st.execute();
    });
}

} // namespace browser

/*
 * Builds the read-only "Информационное окно" dialog and loads a concentrator search result into
 * it: a label over a table, with a "Закрыть" button that accepts the dialog. fill() puts the
 * search text in the label and one row per found channel under the headings from
 * foundChannelHeadings().
 */
#include "browser/commands/TfrmSampleGrid.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace commands {

TfrmSampleGrid::TfrmSampleGrid(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSampleGrid"));
    setWindowTitle(QStringLiteral("Информационное окно"));
    m_lbl1 = new QLabel(this);
    m_lbl1->setObjectName(QStringLiteral("lbl1"));
    m_ag1 = new QTableWidget(this);
    m_ag1->setObjectName(QStringLiteral("ag1"));
    // Cells cannot be edited, and the row-number header is hidden, so the grid only displays the
    // search.
    m_ag1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_ag1->verticalHeader()->hide();
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lbl1);
    layout->addWidget(m_ag1);
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmSampleGrid::fill(const ConcentratorSearch& search)
{
    m_lbl1->setText(search.text);
    const QStringList headings = foundChannelHeadings();
    // clear() drops the old items and header labels, so a reused window keeps no rows from an
    // earlier search; the counts are then set anew.
    m_ag1->clear();
    m_ag1->setColumnCount(int(headings.size()));
    m_ag1->setHorizontalHeaderLabels(headings);
    m_ag1->setRowCount(int(search.channels.size()));
    for (int i = 0; i < search.channels.size(); ++i) {
        const FoundChannel& c = search.channels.at(i);
        // The cell order must follow the heading order. For channel 82 of the test seed the row
        // reads "82", its channel number, "778", "12".
        const QStringList cells{QString::number(c.channel), QString::number(c.channelNumber), c.serial,
                                QString::number(c.flat)};
        for (int col = 0; col < cells.size(); ++col)
            m_ag1->setItem(i, col, new QTableWidgetItem(cells.at(col)));
    }
    // Widths are computed only after every item is set, so each column fits its longest cell.
    m_ag1->resizeColumnsToContents();
}

} // namespace commands

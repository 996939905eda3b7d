#pragma once

#include "browser/commands/Searches.h"

#include <QDialog>

class QLabel;
class QTableWidget;

namespace commands {

/// The information window "Информационное окно": a text over a grid of the
/// found concentrator's channels, and "Закрыть".
class TfrmSampleGrid : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSampleGrid(QWidget* parent = nullptr);

    /// The label and one row per channel ("ID", "Канал", "Ид.прибора",
    /// "Квартира"), columns sized to their content.
    void fill(const ConcentratorSearch& search);

    QLabel* lbl1() const { return m_lbl1; }
    QTableWidget* ag1() const { return m_ag1; }

private:
    QLabel* m_lbl1;
    QTableWidget* m_ag1;
};

} // namespace commands

#pragma once

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTableWidget;

namespace app {
class Tdm;
}
namespace ui {
class Operator;
}

namespace registry::zuv {

/// "Регистрация Радио-ЗУВ" / "Регистрация ЗУВ": the pulse meters of one house
/// on radio ZUV-KM modules (mode 0) or wired ZUV-16 (mode 1), one row per
/// channel, edited in the fields below the grid and written at once by
/// "Ok". One instance, shown non-modally; opening it again reloads it for
/// the house and mode asked for.
class TFRadioZUV : public QWidget {
    Q_OBJECT
public:
    enum Mode { kRadio = 0, kWired = 1 };

    TFRadioZUV(app::Tdm& dm, ui::Operator& person, QWidget* parent = nullptr);

    /// Called after every registration change (Step 1 reads its trees again).
    void setChangedHandler(std::function<void()> handler) { m_changed = std::move(handler); }

    /// Sets the mode and the house and fills the grid.
    void open(int house, Mode mode);
    void reload();

    int house() const { return m_house; }
    Mode mode() const { return m_mode; }
    QTableWidget* grid() const { return m_grid; }

    // The buttons (tests press them through these too).
    void addRow(bool above);
    void copyRow();
    void ok();
    void deleteRow();
    void fetchConcentrator();
    /// Copies a grid row into the edit fields.
    void showRow(int row);

private:
    enum Column { cFlat, cService, cType, cSerial, cConc, cInput, cComment, cRpNum, cRpMac, cRpPos, cCid, cCount };
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    bool rowEmpty(int row) const;
    void removeEmptyRows();
    void selectChannel(int channel);
    void showWeight();
    void setHeaders();

    app::Tdm& m_dm;
    ui::Operator& m_person;
    std::function<void()> m_changed;
    int m_house = 0;
    Mode m_mode = kRadio;

    QTableWidget* m_grid = nullptr;
    QLineEdit* m_flat = nullptr;
    QComboBox* m_service = nullptr;
    QComboBox* m_type = nullptr;
    QLineEdit* m_serial = nullptr;
    QLabel* m_concLabel = nullptr;
    QLineEdit* m_conc = nullptr;
    QLabel* m_inputLabel = nullptr;
    QSpinBox* m_input = nullptr;
    QLineEdit* m_comment = nullptr;
    QWidget* m_rpBox = nullptr;
    QLineEdit* m_rpNumber = nullptr;
    QLineEdit* m_rpMac = nullptr;
    QSpinBox* m_rpPosition = nullptr;
    QLabel* m_weight = nullptr;
    QLineEdit* m_getNumber = nullptr;
    QPlainTextEdit* m_memo = nullptr;
};

} // namespace registry::zuv

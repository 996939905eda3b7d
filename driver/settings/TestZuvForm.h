#pragma once
// TfrmTestZuv, the settings and test window of the concentrator driver: the
// pause grid, the single poll, the bus sweep and the clearing of counters.
// It only shows what ZuvTester does on the line and SweepGrid keeps; message
// boxes and input boxes go through replaceable functions so that a test can
// answer them.

#include "driver/settings/TestZuvModel.h"
#include "driver/settings/TestZuvOps.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace rszuv::settings {

class TfrmTestZuv : public QDialog {
    Q_OBJECT
public:
    /// The timer's period: ten minutes, as its box says.
    static constexpr int kTimerMs = 10 * 60 * 1000;

    TfrmTestZuv(ZuvTester& tester, const Opening& opening, QWidget* parent = nullptr);

    /// A text the engineer types: (caption, prompt, proposed) → text, or
    /// nothing on Cancel.
    std::function<std::optional<QString>(const QString&, const QString&, const QString&)> askText;
    /// A message box.
    std::function<void(const QString&)> inform;
    /// A question with Cancel as the default answer; true for OK.
    std::function<bool(const QString&)> confirm;

    bool busy() const { return m_busy; }
    const SweepGrid& sweepGrid() const { return m_grid; }
    int timerSweeps() const { return m_timerSweeps; }
    QTimer* timer() const { return m_timer; }

    void queryPause();
    void writePause();
    void writeAll();
    void clearCounters();
    void pollOnce();
    void sweep();
    void restartSweeps();
    /// A tick of the sweep timer: skipped while busy, one sweep otherwise;
    /// the timer restarts while its box is ticked.
    void timerTick();

    /// Escape and the close button alike: during a sweep the window closes
    /// after the current address.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setBusy(bool busy);
    void showGrid();
    void setWriteButtons(bool enabled);

    ZuvTester& m_tester;
    Opening m_opening;
    SweepGrid m_grid;
    bool m_busy = false;
    bool m_closing = false;
    bool m_writesEnabled = false;
    int m_timerSweeps = 0;

    QLabel* m_pauseTitle;
    QTableWidget* m_pauseGrid;
    QPushButton* m_pauseQuery;
    QPushButton* m_write;
    QPushButton* m_writeAll;
    QTableWidget* m_pollGrid;
    QPushButton* m_poll;
    QPushButton* m_pollAgain;
    QLineEdit* m_first;
    QLineEdit* m_last;
    QProgressBar* m_progress;
    QPushButton* m_sweep;
    QTableWidget* m_sweepGrid;
    QCheckBox* m_hideClock;
    QCheckBox* m_hideBattery;
    QCheckBox* m_hideHours;
    QCheckBox* m_byTimer;
    QPushButton* m_sweepAgain;
    QLabel* m_clearTitle;
    QPushButton* m_clear;
    QTimer* m_timer;
};

} // namespace rszuv::settings

#pragma once

#include "browser/ChartBuffer.h"
#include "browser/ChartModel.h"
#include "browser/ChartScale.h"
#include "browser/ChartStatement.h"
#include "browser/Interval.h"

#include "ui/DialogOperator.h"

#include <QWidget>

#include <array>

class QAction;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace app {
class Tdm;
}

namespace browser {

/// What Step 2 hands to the chart when Step 3 is shown.
struct ChartRequest {
    DateInterval interval;
    int startHour = kPresetStartHour;
    int endHour = kPresetEndHour;
    int meterType = 0;
    QString address;
    QString serviceName;
    /// Bounds of the chosen value row ("Границы").
    double vmin = kNoLowerBound;
    double vmax = kNoUpperBound;
    bool instantValuesAllowed = false;
    /// The chosen system row's channel, where "Записать средний расход"
    /// stores its reading (0: the channel of the first place).
    int channel = 0;
    /// The flat box of Step 2 is enabled (the house has more than one flat
    /// item): only then is "Записать средний расход" offered.
    bool flatBoxEnabled = false;
};

/// The page "Шаг 3. Графики": draws what ChartModel holds, reads each
/// place with one statement of ChartStatement through the data module, and
/// re-reads the model after every command.
class Step3Page : public QWidget {
    Q_OBJECT
public:
    Step3Page(app::Tdm& dm, ChartBuffer& buffer, QWidget* parent = nullptr);

    /// The title before anything is drawn.
    void clearChart();
    /// Draws the places of the buffer over the request's interval. False
    /// when nothing could be drawn (the reason was shown).
    bool draw(const ChartRequest& request);

    // Commands of the chart and its controls.
    void setScaleMode(ScaleMode mode);
    /// "Выбор" with the two answers of its dialog.
    void chooseScale(const QString& minimum, const QString& maximum);
    void setMarks(bool on);
    void setLineWidth(const QString& answer);
    void setDelta(bool on);
    void setAverage(bool on);
    void setBounds(bool on);
    void averageGaps();
    void setZoomAllowed(bool on);
    /// Zooms into a rectangle of values (the rubber band does the same),
    /// then re-applies the left scale's mode on un-zoom.
    void zoomIn(const QRectF& plotRect);
    void unzoom();
    /// "Записать средний расход": asks the tariff ("Выбор тарифа") and
    /// stores the average per day of series 0 as the average-consumption
    /// reference reading (kind 4) of the request's channel and that tariff,
    /// dated today: the newest such reading is overwritten, or a new one
    /// inserted, in one unit of work. Cancel, a tariff other than 0 or 1 or
    /// a chart without points writes nothing. True when a reading was stored.
    bool recordAverageConsumption();

    const ChartModel& model() const { return m_model; }
    /// The chart title as text: the address, a line break, the labels.
    const QString& title() const { return m_title; }
    const ChartScale& scale() const { return m_scale; }
    QChart* chart() const { return m_chart; }
    QLineSeries* series(int index) const { return m_series[index]; }
    QValueAxis* leftAxis() const { return m_left; }
    QDateTimeAxis* bottomAxis() const { return m_bottom; }
    /// The statement each place was read with (for the table view).
    const std::array<std::optional<SeriesStatement>, 2>& statements() const { return m_statements; }
    AlarmTag alarmTag() const { return m_alarm; }
    /// The line width of the series ("Толщина линий"), stored as `lw` when
    /// the main window closes.
    int lineWidth() const { return m_lineWidth; }
    /// The chart menu's item of that caption, or nullptr.
    QAction* menuAction(const QString& text) const;
    void setPerson(ui::Operator& person) { m_person = &person; }

signals:
    /// "Авария" was pressed: the alarm file to show in the text window.
    void alarmFileRequested(const QString& fileName);

private:
    // The panels of the page.
    QHBoxLayout* makeStatistics();
    /// The chart with its axes and series, before its view.
    void makeChart();
    /// The view with the series' colour choice and the "Авария" button.
    QChartView* makeChartView();
    /// The scale box and "Метки".
    QHBoxLayout* makeControls();
    /// The chart's context menu.
    void makeChartMenu();
    /// "Толщина линий", also a double click on the chart.
    void askLineWidth();

    ChartSeriesPoints readPlace(int index, const ChartRequest& request);
    void render();
    void applyScale();
    void showStatistics();
    void applyPens();
    void setTitle(const QString& text);
    double plotWidth() const;
    /// One date label per step of the interval's plan, or per few steps
    /// when they would not fit side by side.
    void layoutBottomAxis();
    /// Value marks only where they can be read.
    void fitMarks();
    /// After a zoom or its undoing: labels, the left scale's mode, marks.
    void afterZoom();

    app::Tdm& m_dm;
    ChartBuffer& m_buffer;
    /// The boxes and questions: standard dialogs until the shell lends its operator.
    ui::DialogOperator m_dialogs{this};
    ui::Operator* m_person = &m_dialogs;
    ChartModel m_model;
    ChartScale m_scale;
    ChartRequest m_request;
    std::array<std::optional<SeriesStatement>, 2> m_statements;
    AlarmTag m_alarm = AlarmTag::None;
    std::array<std::optional<QColor>, kSeriesCount> m_colours{};
    int m_lineWidth = 1;
    QString m_title;
    /// The times of the first and last point drawn (ms), first > last when none.
    qint64 m_dataFirst = 1;
    qint64 m_dataLast = 0;
    bool m_marks = true;

    QChart* m_chart = nullptr;
    QChartView* m_view = nullptr;
    std::array<QLineSeries*, kSeriesCount> m_series{};
    QDateTimeAxis* m_bottom = nullptr;
    QValueAxis* m_left = nullptr;
    std::array<QLabel*, 4> m_statistics{};
    QComboBox* m_scaleBox = nullptr;
    QCheckBox* m_marksBox = nullptr;
    QPushButton* m_alarmButton = nullptr;
    QAction* m_deltaAction = nullptr;
    QAction* m_averageAction = nullptr;
    QAction* m_boundsAction = nullptr;
    QAction* m_gapsAction = nullptr;
    QAction* m_zoomAction = nullptr;
    QAction* m_recordAverageAction = nullptr;
};

} // namespace browser

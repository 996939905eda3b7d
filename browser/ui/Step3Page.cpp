/*
 * Builds the Step 3 chart page: a row of four statistic labels, a Qt Charts view and the scale and
 * "Метки" controls, plus a context menu of chart commands. draw() takes a request from Step 2,
 * reads each non-empty place of the shared ChartBuffer with the statement that seriesStatement
 * builds, loads the points into ChartModel and calls render(). render() copies every model series
 * into its QLineSeries, then sets pens, the date axis, the value marks, the left scale and the
 * statistics from the model. Menu commands change the model and call render() again, so the drawn
 * chart always follows the model; zooms and plot-area changes only re-lay the axes and marks.
 * recordAverageConsumption writes the per-day average of series 0 back through the data module in
 * one write unit.
 */
#include "browser/ui/Step3Page.h"

#include "browser/BoxCaption.h"
#include "data/Tdm.h"
#include "platform/Format.h"
#include "ui/ErrorBox.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

namespace browser {

namespace {

const char* const kSeriesNames[kSeriesCount] = {"", "", "AVERAGESER1", "NormaValues", "", "Delta", "MinVal",
                                                "MaxVal"};

/// Reference readings of kind 4 hold the average consumption per day that
/// the readings procedures use where a pulse meter has no data.
constexpr int kAverageReadingKind = 4;

// Only the first row fetched is used: the newest kind-4 reading of the channel and tariff, with
// CE_ID deciding between readings of the same date.
const char* const kNewestReadingSql =
    "select CE_ID from COUNTER_ETALON where CHANNEL_ID = :ID and DAY_NIGHT = :D and A = :A "
    "order by REC_DATE desc, CE_ID desc";
const char* const kUpdateReadingSql = "update COUNTER_ETALON set r_value = :rv, rec_date = :rd where CE_ID = :ID";
// An inserted reading always gets B = 0.
const char* const kInsertReadingSql =
    "insert into COUNTER_ETALON (REC_DATE, R_VALUE, CHANNEL_ID, DAY_NIGHT, A, B) values (:rd, :rv, :cid, :d, :a, 0)";

/// The chart view; zooming by rubber band or the right button re-applies
/// the left scale afterwards, so that an un-zoomed chart is back at the
/// operator's scale.
class ChartView : public QChartView {
public:
    // Both callbacks run after the base handler, so the chart has already zoomed, or taken the
    // click, by the time the page reacts.
    ChartView(QChart* chart, std::function<void()> afterZoom, std::function<void()> doubleClicked,
              QWidget* parent)
        : QChartView(chart, parent), m_afterZoom(std::move(afterZoom)), m_doubleClicked(std::move(doubleClicked))
    {
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        QChartView::mouseDoubleClickEvent(event);
        m_doubleClicked();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QChartView::mouseReleaseEvent(event);
        // With no rubber band a release cannot have changed the zoom, so the axes are left as they
        // are.
        if (rubberBand() != QChartView::NoRubberBand)
            m_afterZoom();
    }

private:
    std::function<void()> m_afterZoom;
    std::function<void()> m_doubleClicked;
};

} // namespace

// The order of steps matters: the view needs m_chart and its series, the menu's actions are added
// to m_view, and applyPens needs the series to exist.
Step3Page::Step3Page(app::Tdm& dm, ChartBuffer& buffer, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_buffer(buffer)
{
    setObjectName(QStringLiteral("Step3Page"));
    auto* layout = new QVBoxLayout(this);
    // The panels are made in the order the Tab key visits them.
    layout->addLayout(makeStatistics());
    makeChart();
    layout->addWidget(makeChartView(), 1);
    layout->addLayout(makeControls());
    makeChartMenu();
    applyPens();
    // A new size of the plot changes how many date labels and value marks
    // have room.
    connect(m_chart, &QChart::plotAreaChanged, this, [this] {
        layoutBottomAxis();
        fitMarks();
    });
}

QHBoxLayout* Step3Page::makeStatistics()
{
    auto* statistics = new QHBoxLayout;
    const char* const names[] = {"lValue", "lSr", "lmin", "lSum"};
    // Label i shows caption i of kStatisticsCaptions; showStatistics fills them in the same order
    // with max, average, min and sum.
    for (int i = 0; i < 4; ++i) {
        m_statistics[i] = new QLabel(QString::fromLatin1(kStatisticsCaptions[i]), this);
        m_statistics[i]->setObjectName(QString::fromLatin1(names[i]));
        statistics->addWidget(m_statistics[i], 1);
    }
    return statistics;
}

void Step3Page::makeChart()
{
    m_chart = new QChart;
    m_chart->legend()->hide();
    // Numbers on the axes and the marks read as everywhere else in the
    // program: decimal comma.
    m_chart->setLocalizeNumbers(true);
    // The Russian locale writes numbers with a decimal comma.
    m_chart->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    setTitle(QString::fromUtf8(kNoParametersTitle));
    m_bottom = new QDateTimeAxis(m_chart);
    // Vertical labels are what layoutBottomAxis counts on when it spaces them by one font height
    // each.
    m_bottom->setLabelsAngle(-90);
    m_left = new QValueAxis(m_chart);
    m_chart->addAxis(m_bottom, Qt::AlignBottom);
    m_chart->addAxis(m_left, Qt::AlignLeft);
    // Every series is made once, attached to both axes and hidden; render() only replaces its
    // points, visibility and pen, so indexes into m_series stay fixed.
    for (int i = 0; i < kSeriesCount; ++i) {
        auto* s = new QLineSeries(m_chart);
        s->setName(QString::fromLatin1(kSeriesNames[i]));
        m_chart->addSeries(s);
        s->attachAxis(m_bottom);
        s->attachAxis(m_left);
        s->setVisible(false);
        m_series[i] = s;
    }
    m_series[kFirstSeries]->setPointsVisible(true);
    m_series[kSecondSeries]->setPointsVisible(true);
    m_series[kSecondSeries]->setMarkerSize(6);
    // "@yPoint" makes each mark show the point's value.
    for (int i : {kFirstSeries, kSecondSeries, kDeltaSeries})
        m_series[i]->setPointLabelsFormat(QStringLiteral("@yPoint"));
}

QChartView* Step3Page::makeChartView()
{
    // A double click on the chart opens the line width question.
    m_view = new ChartView(m_chart, [this] { afterZoom(); }, [this] { askLineWidth(); }, this);
    // Clicking a series gives it a colour of the operator's choice until
    // the next draw.
    for (int i = 0; i < kSeriesCount; ++i) {
        // i is captured by value; the chosen colour lives in m_colours until draw() clears it.
        connect(m_series[i], &QLineSeries::clicked, this, [this, i] {
            const QColor colour = QColorDialog::getColor(m_series[i]->pen().color(), this);
            if (colour.isValid()) {
                m_colours[i] = colour;
                render();
            }
        });
    }
    m_view->setObjectName(QStringLiteral("DBChart1"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setContextMenuPolicy(Qt::ActionsContextMenu);

    // The button is a child of the view, laid over its top-left corner, and render() shows it only
    // while an alarm tag is set.
    m_alarmButton = new QPushButton(QStringLiteral("Авария"), m_view);
    m_alarmButton->setObjectName(QStringLiteral("btAlarm"));
    m_alarmButton->move(8, 8);
    m_alarmButton->hide();
    connect(m_alarmButton, &QPushButton::clicked, this,
            [this] { emit alarmFileRequested(alarmFileName(m_alarm)); });
    return m_view;
}

QHBoxLayout* Step3Page::makeControls()
{
    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("Масштаб:"), this));
    m_scaleBox = new QComboBox(this);
    m_scaleBox->setObjectName(QStringLiteral("GraphSize"));
    for (const char* caption : kScaleCaptions)
        m_scaleBox->addItem(QString::fromUtf8(caption));
    // Items are added in ScaleMode order, so a box index converts straight to a ScaleMode.
    m_scaleBox->setCurrentIndex(int(ScaleMode::ZeroToMax));
    controls->addWidget(m_scaleBox);
    m_marksBox = new QCheckBox(QStringLiteral("Метки"), this);
    m_marksBox->setObjectName(QStringLiteral("cbMarks"));
    m_marksBox->setChecked(true);
    controls->addWidget(m_marksBox);
    controls->addStretch();

    // activated fires only on the operator's choice, so setCurrentIndex in setScaleMode or
    // chooseScale does not call back here.
    connect(m_scaleBox, &QComboBox::activated, this, [this](int index) {
        // "Выбор" asks for two strings; a cancel at either question changes nothing in the scale.
        if (index == int(ScaleMode::Choice)) {
            const auto minimum = m_person->askText(QStringLiteral("Настройка интервала значений"),
                                                QStringLiteral("Минимум"), QString::fromLatin1(kChoiceMinimumDefault));
            if (!minimum)
                return;
            const auto maximum = m_person->askText(QStringLiteral("Настройка интервала значений"),
                                                QStringLiteral("Максимум"), QString::fromLatin1(kChoiceMaximumDefault));
            if (!maximum)
                return;
            chooseScale(*minimum, *maximum);
        } else {
            setScaleMode(ScaleMode(index));
        }
    });
    // setMarks sets the box only when it differs, so this connection does not loop.
    connect(m_marksBox, &QCheckBox::toggled, this, &Step3Page::setMarks);
    return controls;
}

void Step3Page::makeChartMenu()
{
    // Actions go on the view in the order they are made, and ActionsContextMenu shows them in that
    // order; menuAction finds them by caption.
    auto addAction = [this](const QString& text, bool checkable) {
        auto* a = new QAction(text, m_view);
        a->setCheckable(checkable);
        m_view->addAction(a);
        return a;
    };
    QAction* table = addAction(QStringLiteral("Таблицей"), false);
    connect(table, &QAction::triggered, this,
            [this] { m_person->message(QStringLiteral("Просмотр графика таблицей пока не доступен."), pageCaption()); });
    m_zoomAction = addAction(QStringLiteral("Разрешить Zoom"), true);
    connect(m_zoomAction, &QAction::toggled, this, &Step3Page::setZoomAllowed);
    QAction* width = addAction(QStringLiteral("Толщина линий"), false);
    connect(width, &QAction::triggered, this, &Step3Page::askLineWidth);
    m_averageAction = addAction(QStringLiteral("Среднее значение"), true);
    // These use triggered rather than toggled, so draw() can uncheck them without running the
    // commands.
    connect(m_averageAction, &QAction::triggered, this, &Step3Page::setAverage);
    m_deltaAction = addAction(QStringLiteral("Дельта"), true);
    connect(m_deltaAction, &QAction::triggered, this, &Step3Page::setDelta);
    m_boundsAction = addAction(QStringLiteral("Границы"), true);
    connect(m_boundsAction, &QAction::triggered, this, &Step3Page::setBounds);
    m_gapsAction = addAction(QStringLiteral("Усреднить разрывы (КМ-5)"), false);
    connect(m_gapsAction, &QAction::triggered, this, &Step3Page::averageGaps);
    m_recordAverageAction = addAction(QStringLiteral("Записать средний расход"), false);
    // Hidden until draw() finds the request's flat box enabled.
    m_recordAverageAction->setVisible(false);
    connect(m_recordAverageAction, &QAction::triggered, this, [this] {
        // A failed write is the server's message in the error box; the
        // unit has been rolled back by then.
        app::messages::guarded([this] { recordAverageConsumption(); }, this);
    });
}

void Step3Page::askLineWidth()
{
    // The current width is the default answer; a cancel leaves it as it is.
    if (const auto answer = m_person->askText(QStringLiteral("Изменение толщины линий"),
                                              QStringLiteral("Новое значение"), QString::number(m_lineWidth)))
        setLineWidth(*answer);
}

void Step3Page::setTitle(const QString& text)
{
    // m_title keeps the plain text; the chart gets it escaped, so "A\nB" becomes
    // "<center>A<br>B</center>".
    m_title = text;
    // The chart draws its title as rich text: the line break is a tag there.
    m_chart->setTitle(QStringLiteral("<center>%1</center>")
                          .arg(text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
}

void Step3Page::clearChart()
{
    // Unlike draw(), the operator's colours and the checked commands are left as they are.
    m_model.reset();
    m_statements = {};
    m_alarm = AlarmTag::None;
    m_alarmButton->hide();
    setTitle(QString::fromUtf8(kNoParametersTitle));
    render();
}

ChartSeriesPoints Step3Page::readPlace(int index, const ChartRequest& request)
{
    // index is 0 or 1, the place whose series is read.
    const ChartPlace& place = m_buffer.place(index);
    SeriesStatement s = seriesStatement(place.channel, place.code, request.meterType, request.interval,
                                        request.startHour, request.endHour);
    fb::Statement st = m_dm.readStatement(s.sql);
    // Parameters in the statement's order: channel, code, start, end, kind.
    const QStringList& names = s.parameterNames;
    // Names are bound by position, and a statement with fewer names gets fewer parameters; a
    // missing kind is bound as 1.
    if (names.size() > 0)
        st.setInt32(names[0], s.channel);
    if (names.size() > 1)
        st.setInt32(names[1], s.code);
    if (names.size() > 2)
        st.setTimestamp(names[2], s.start);
    if (names.size() > 3)
        st.setTimestamp(names[3], s.end);
    if (names.size() > 4)
        st.setInt32(names[4], s.kind.value_or(1));
    st.execute();
    ChartSeriesPoints points;
    while (st.fetch()) {
        // Rows without a date are dropped; a null value is drawn as 0.
        const std::optional<QDateTime> x = st.getDateTime(QStringLiteral("RD"));
        if (x)
            points.append({*x, st.getDouble(QStringLiteral("RV")).value_or(0.0)});
    }
    st.close();
    // The statement is kept only after a full read; recordAverageConsumption takes its start and
    // end from it.
    m_statements[index] = s;
    return points;
}

bool Step3Page::draw(const ChartRequest& request)
{
    // Everything is reset first, so each return below leaves an empty chart with the default
    // title.
    m_request = request;
    m_recordAverageAction->setVisible(request.flatBoxEnabled);
    m_model.reset();
    m_colours = {};
    m_statements = {};
    m_alarm = AlarmTag::None;
    m_alarmButton->hide();
    m_deltaAction->setChecked(false);
    m_averageAction->setChecked(false);
    m_boundsAction->setChecked(false);
    m_chart->zoomReset();
    setTitle(QString::fromUtf8(kNoParametersTitle));
    // With no first place there is nothing to draw and no message.
    if (m_buffer.place(0).isEmpty()) {
        render();
        return false;
    }
    if (const auto refusal = instantValuesRefusal(m_buffer, request.instantValuesAllowed)) {
        m_person->warning(*refusal, pageCaption());
        render();
        return false;
    }
    // An exception from reading or from the model is shown as an internal error, and whatever the
    // model holds by then is drawn.
    try {
        if (m_buffer.place(1).isEmpty() && request.serviceName == QStringLiteral("ХВС"))
            m_model.useColdWaterColour();
        // The axis format is set once here; layoutBottomAxis works the plan out again for its
        // step.
        const BottomAxisPlan plan = bottomAxisPlan(intervalDays(request.interval), m_buffer.place(0).code);
        m_bottom->setFormat(plan.format);
        for (int i = 0; i < 2; ++i)
            if (!m_buffer.place(i).isEmpty())
                m_model.loadPlace(i, m_buffer.place(i), readPlace(i, request));
        setTitle(chartTitle(request.address, m_buffer.place(0),
                            m_buffer.place(1).isEmpty() ? nullptr : &m_buffer.place(1)));
        // A single series gets its bounds on at once, and the alarm tag comes from that call.
        if (!m_model.hasTwoSeries()) {
            m_alarm = m_model.setBounds(true, request.vmin, request.vmax);
            m_boundsAction->setChecked(true);
        }
        const ChartCommands commands = chartCommands(m_buffer);
        m_deltaAction->setEnabled(commands.delta);
        m_gapsAction->setEnabled(commands.averageGaps);
        m_boundsAction->setEnabled(commands.bounds);
        // The chart is drawn before the warnings below, so it shows behind the box.
        render();
        const TimeRange range = seriesRange(request.interval, request.startHour, request.endHour,
                                            request.meterType);
        // At most one warning is given, for the first place read without points; draw() still
        // returns true.
        for (int i = 0; i < 2; ++i) {
            if (!m_buffer.place(i).isEmpty() && m_model.series(i).points.isEmpty()) {
                m_person->warning(QStringLiteral("    На выбранном временном интервале\r\n          c ")
                                   + platform::fmt::date(range.start.date()) + QStringLiteral(" по ")
                                   + platform::fmt::date(request.interval.to)
                                   + QStringLiteral("\r\nнет данных по анализируемому параметру"), QStringLiteral("Внимание"));
                break;
            }
        }
        return true;
    } catch (const std::exception& e) {
        m_person->warning(QStringLiteral("Внутренняя ошибка вычислений:\r\n") + QString::fromLocal8Bit(e.what()), QStringLiteral("Внимание"));
        render();
        return false;
    }
}

void Step3Page::render()
{
    // The starting values are inverted, so when no active series has points first stays above
    // last, which layoutBottomAxis reads as nothing drawn.
    qint64 first = std::numeric_limits<qint64>::max();
    qint64 last = std::numeric_limits<qint64>::min();
    for (int i = 0; i < kSeriesCount; ++i) {
        const ChartSeries& s = m_model.series(i);
        QList<QPointF> points;
        points.reserve(s.points.size());
        for (const ChartPoint& p : s.points) {
            const qint64 ms = p.x.toMSecsSinceEpoch();
            points.append(QPointF(double(ms), p.y));
            // Only active series count toward the time span of the axis.
            if (s.active) {
                first = std::min(first, ms);
                last = std::max(last, ms);
            }
        }
        // Inactive series get their points too; visibility alone hides them.
        m_series[i]->replace(points);
        // Series 3 and 4 are kept for their index but never drawn.
        m_series[i]->setVisible(s.active && i != kNormaSeries && i != kSpareSeries);
        QPen pen = m_series[i]->pen();
        // Colour precedence: the model's colour or black, then the fixed colour of the lower
        // bound, then the operator's own choice over both.
        pen.setColor(s.colour.isValid() ? s.colour : QColor(Qt::black));
        if (i == kMinBoundSeries)
            pen.setColor(QColor(0x80, 0x40, 0x40));
        if (m_colours[i])
            pen.setColor(*m_colours[i]);
        if (i == kAverageSeries)
            pen.setStyle(Qt::DashDotLine);
        m_series[i]->setPen(pen);
    }
    m_dataFirst = first;
    m_dataLast = last;
    layoutBottomAxis();
    // Re-applies the current marks setting, which re-runs fitMarks on the new points.
    setMarks(m_marks);
    m_alarmButton->setVisible(m_alarm != AlarmTag::None);
    // The scale comes after visibility is set, since the automatic range uses only visible series.
    applyScale();
    showStatistics();
}

double Step3Page::plotWidth() const
{
    // Before the first layout the plot area has no width; a 600-pixel view then gives 500, and a
    // very narrow one never less than 100.
    const double width = m_chart->plotArea().width();
    // Before the first layout the plot is the view less the left axis.
    return width > 1.0 ? width : std::max(100.0, m_view->width() - 100.0);
}

void Step3Page::layoutBottomAxis()
{
    // Nothing drawn: the axis keeps its range.
    if (m_dataFirst > m_dataLast)
        return;
    const BottomAxisPlan plan = bottomAxisPlan(intervalDays(m_request.interval), m_buffer.place(0).code);
    const qint64 step = qint64(plan.stepSeconds) * 1000;
    // A zoomed axis widens to whole steps counted from the first point, so
    // that its labels fall on days (or hours) as well.
    qint64 first = m_dataFirst;
    qint64 last = m_dataLast;
    if (m_chart->isZoomed()) {
        // Counts whole steps from the first point, rounding toward minus infinity; with one-day
        // steps a zoom start 1.5 days before the first point gives -2, and 1.5 days after gives 1.
        const auto stepsFromStart = [&](qint64 ms) {
            const qint64 d = ms - m_dataFirst;
            return d >= 0 ? d / step : -((-d + step - 1) / step);
        };
        first = m_dataFirst + stepsFromStart(m_bottom->min().toMSecsSinceEpoch()) * step;
        // The end of a zoomed axis is taken as it stands; the rounding below extends it.
        last = m_bottom->max().toMSecsSinceEpoch();
    }
    // At least one step, so a single point still gets an axis.
    const qint64 span = std::max(last - first, step);
    // The labels are turned on their side, so each needs a line's height of
    // room; with more steps than that a label stands every few steps, and
    // the axis runs on to a whole number of them so that every label still
    // falls on a step.
    const int room = std::max(2, int(plotWidth() / (QFontMetrics(m_bottom->labelsFont()).height() + 10)));
    const qint64 steps = (span + step - 1) / step;
    // every is steps divided by room - 1, rounded up: 46 daily steps with room 20 give every = 3,
    // labels = 16, and an axis of 48 days ending on a label.
    const qint64 every = std::max<qint64>(1, (steps + room - 2) / (room - 1));
    const qint64 labels = (steps + every - 1) / every;
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(first);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(first + labels * every * step);
    // Range and tick count are set only when they differ, since this runs on every plot-area
    // change.
    if (m_bottom->min() != from || m_bottom->max() != to)
        m_bottom->setRange(from, to);
    if (m_bottom->tickCount() != int(labels) + 1)
        m_bottom->setTickCount(int(labels) + 1);
}

void Step3Page::fitMarks()
{
    // Marks that would run into each other are left off until the operator
    // zooms in far enough for them to be read; "Метки" stays as it is.
    const qint64 from = m_bottom->min().toMSecsSinceEpoch();
    const qint64 to = m_bottom->max().toMSecsSinceEpoch();
    for (int i : {kFirstSeries, kSecondSeries, kDeltaSeries}) {
        bool show = m_marks && m_series[i]->isVisible();
        if (show) {
            const QFontMetrics metrics(m_series[i]->pointLabelsFont());
            int shown = 0;
            int widest = 0;
            for (const ChartPoint& p : m_model.series(i).points) {
                const qint64 ms = p.x.toMSecsSinceEpoch();
                if (ms < from || ms > to)
                    continue;
                ++shown;
                // Each value is measured as the chart's locale writes it with six significant
                // digits.
                widest = std::max(widest, metrics.horizontalAdvance(m_chart->locale().toString(p.y, 'g', 6)));
            }
            // Marks stay when each point's share of the plot fits the widest value plus 4 pixels:
            // 50 points on 500 pixels give 10, too little for a 30-pixel value. With no points in
            // view they are left on.
            show = shown == 0 || plotWidth() / shown >= widest + 4;
        }
        // Set only on change, as this runs on every plot-area change.
        if (m_series[i]->pointLabelsVisible() != show)
            m_series[i]->setPointLabelsVisible(show);
    }
}

void Step3Page::applyScale()
{
    // ChartScale decides from the model whether the range is automatic or given.
    const AxisScale axis = m_scale.axis(m_model);
    if (axis.automatic) {
        double lo = std::numeric_limits<double>::max();
        double hi = std::numeric_limits<double>::lowest();
        for (int i = 0; i < kSeriesCount; ++i) {
            if (!m_series[i]->isVisible())
                continue;
            for (const ChartPoint& p : m_model.series(i).points) {
                lo = std::min(lo, p.y);
                hi = std::max(hi, p.y);
            }
        }
        // No visible points give 0 to 1; a single value y gives y - 1 to y + 1; otherwise 5% is
        // added each side, so 10 to 30 becomes 9 to 31.
        if (lo > hi) {
            lo = 0.0;
            hi = 1.0;
        } else if (lo == hi) {
            lo -= 1.0;
            hi += 1.0;
        } else {
            const double pad = (hi - lo) * 0.05;
            lo -= pad;
            hi += pad;
        }
        m_left->setTickType(QValueAxis::TicksFixed);
        m_left->setRange(lo, hi);
        m_left->setLabelFormat(QStringLiteral("%.4g"));
        return;
    }
    // Ends entered the wrong way round are swapped.
    m_left->setRange(std::min(axis.min, axis.max), std::max(axis.min, axis.max));
    if (axis.step) {
        m_left->setTickType(QValueAxis::TicksDynamic);
        // Dynamic ticks start at the given minimum and repeat at the given step.
        m_left->setTickAnchor(axis.min);
        m_left->setTickInterval(*axis.step);
    } else {
        m_left->setTickType(QValueAxis::TicksFixed);
    }
    // With two decimals the format is "%.2f".
    m_left->setLabelFormat(axis.labelDecimals ? QStringLiteral("%.%1f").arg(*axis.labelDecimals)
                                              : QStringLiteral("%.4g"));
}

void Step3Page::showStatistics()
{
    // The statistics depend on the code of place 0.
    const ChartStatistics s = m_model.statistics(m_buffer.place(0).code);
    const std::optional<double> values[] = {s.max, s.avg, s.min, s.sum};
    for (int i = 0; i < 4; ++i)
        m_statistics[i]->setText(QString::fromLatin1(kStatisticsCaptions[i]) + u' ' + statisticText(values[i]));
}

void Step3Page::applyPens()
{
    // The stored width goes through the same parsing as an answer; markers are twice the point
    // sizes it returns.
    const LineWidths w = lineWidths(QString::number(m_lineWidth));
    for (int i = 0; i < kSeriesCount; ++i) {
        QPen pen = m_series[i]->pen();
        pen.setWidth(w.line);
        m_series[i]->setPen(pen);
    }
    m_series[kFirstSeries]->setMarkerSize(2.0 * w.firstPoints);
    m_series[kSecondSeries]->setMarkerSize(2.0 * w.secondPoints);
}

void Step3Page::setScaleMode(ScaleMode mode)
{
    m_scale.setMode(mode);
    // Keeps the box in step when the mode is set from outside it.
    m_scaleBox->setCurrentIndex(int(mode));
    applyScale();
}

void Step3Page::chooseScale(const QString& minimum, const QString& maximum)
{
    m_scale.choose(minimum, maximum);
    m_scaleBox->setCurrentIndex(int(ScaleMode::Choice));
    applyScale();
}

void Step3Page::setMarks(bool on)
{
    m_marks = on;
    if (m_marksBox->isChecked() != on)
        m_marksBox->setChecked(on);
    fitMarks();
}

void Step3Page::setLineWidth(const QString& answer)
{
    // Only the parsed line width is kept; applyPens works the rest out from it.
    m_lineWidth = lineWidths(answer).line;
    applyPens();
}

void Step3Page::setDelta(bool on)
{
    // The model may refuse; the item is then shown unchecked.
    const bool done = m_model.setDelta(on);
    m_deltaAction->setChecked(done ? on : false);
    // Only a two-series chart gets the delta line under the address.
    if (done && m_model.hasTwoSeries())
        setTitle(m_request.address + u'\n' + deltaTitleLine(m_buffer.place(0), m_buffer.place(1), m_model.deltaOn()));
    render();
}

void Step3Page::setAverage(bool on)
{
    m_model.setAverage(on);
    m_averageAction->setChecked(on);
    render();
}

void Step3Page::setBounds(bool on)
{
    // The alarm tag follows the bounds on every change; render() shows or hides "Авария".
    m_alarm = m_model.setBounds(on, m_request.vmin, m_request.vmax);
    m_boundsAction->setChecked(on);
    render();
}

void Step3Page::averageGaps()
{
    // On an error nothing is redrawn.
    if (const auto error = m_model.averageGaps(m_request.meterType)) {
        m_person->warning(*error, pageCaption());
        return;
    }
    render();
}

void Step3Page::setZoomAllowed(bool on)
{
    // Keeps the menu item in step when called from outside it.
    m_zoomAction->setChecked(on);
    m_view->setRubberBand(on ? QChartView::RectangleRubberBand : QChartView::NoRubberBand);
}

void Step3Page::zoomIn(const QRectF& plotRect)
{
    // A zoom on a chart not laid out yet, or outside its plot area, would
    // give the axes an empty range; it is ignored.
    const QRectF rect = plotRect.intersected(m_chart->plotArea());
    if (rect.isEmpty())
        return;
    m_chart->zoomIn(rect);
    afterZoom();
}

void Step3Page::afterZoom()
{
    // The axis is laid out first; fitMarks reads the bottom range it leaves.
    layoutBottomAxis();
    applyScale();
    fitMarks();
}

void Step3Page::unzoom()
{
    m_chart->zoomReset();
    afterZoom();
}

bool Step3Page::recordAverageConsumption()
{
    const std::optional<QString> answer =
        m_person->askText(QStringLiteral("Выбор тарифа"), QStringLiteral("0 - дневной, 1 - ночной"), QStringLiteral("0"));
    if (!answer)
        return false;
    const std::optional<int> tariff = parseTariff(*answer);
    if (!tariff) {
        m_person->warning(QStringLiteral("Неверный тариф: \"%1\"\r\n0 - дневной, 1 - ночной").arg(*answer), pageCaption());
        return false;
    }
    const ChartSeriesPoints& points = m_model.series(kFirstSeries).points;
    // The channel series 0 was read from: the systems row chosen in Step 2
    // may be another one when the buffer was filled by "Добавить график".
    const int channel = m_buffer.place(0).channel != 0 ? m_buffer.place(0).channel : m_request.channel;
    // An empty chart has no average: a zero would replace a good reading.
    if (points.isEmpty() || channel == 0 || !m_statements[0]) {
        m_person->warning(noDataMessage(m_request.interval.from, m_request.interval.to), QStringLiteral("Внимание"));
        return false;
    }
    const std::optional<double> average =
        averageConsumption(points, TimeRange{m_statements[0]->start, m_statements[0]->end});
    // No average: nothing is written and no message is given.
    if (!average)
        return false;
    // The reading is dated today at midnight.
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    // The lookup and the write run in one unit, so a failure writes neither.
    m_dm.writeUnit([&] {
        fb::Statement newest = m_dm.writeStatement(QString::fromLatin1(kNewestReadingSql));
        newest.setInt32(QStringLiteral("ID"), channel);
        newest.setInt32(QStringLiteral("D"), *tariff);
        newest.setInt32(QStringLiteral("A"), kAverageReadingKind);
        newest.execute();
        // The first column of the newest row, or none when no reading exists.
        const std::optional<int> id = newest.fetch() ? newest.getInt32(0) : std::nullopt;
        newest.close();
        if (id) {
            fb::Statement update = m_dm.writeStatement(QString::fromLatin1(kUpdateReadingSql));
            update.setDouble(QStringLiteral("rv"), *average);
            update.setTimestamp(QStringLiteral("rd"), today);
            update.setInt32(QStringLiteral("ID"), *id);
            update.execute();
        } else {
            fb::Statement insert = m_dm.writeStatement(QString::fromLatin1(kInsertReadingSql));
            insert.setTimestamp(QStringLiteral("rd"), today);
            insert.setDouble(QStringLiteral("rv"), *average);
            insert.setInt32(QStringLiteral("cid"), channel);
            insert.setInt32(QStringLiteral("d"), *tariff);
            insert.setInt32(QStringLiteral("a"), kAverageReadingKind);
            insert.execute();
        }
    });
    return true;
}

QAction* Step3Page::menuAction(const QString& text) const
{
    // Returns the first action whose caption matches exactly.
    for (QAction* a : m_view->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace browser

/*
 * Current values of an electricity meter, keyed by code, are turned into three phases and then
 * into drawing geometry for two boxes: a voltage–current diagram and the power plane. Both
 * pictures share one dial, the largest centred square inside the box. Points are placed with
 * pointAt, which measures angles counter-clockwise with y growing down. The functions return lines
 * and labels only; painting is left to the caller.
 */
#include "browser/PhaseDiagram.h"

#include "platform/Format.h"

#include <QtMath>

#include <cmath>

namespace browser {

namespace {

// Magnitudes at or below this count as zero, both for a phase's validity and for the total power
// arrow.
constexpr double kZero = 1e-6;
constexpr double kHeadLength = 15.0;
constexpr double kHeadAngle = 163.0;
constexpr int kInset = 5;

bool nonZero(double v)
{
    return std::fabs(v) > kZero;
}

} // namespace

bool Phase::valid() const
{
    return nonZero(s) && nonZero(p);
}

double Phase::powerFactor() const
{
    // powerFactorText and voltageDiagram call this and shift only after valid(), so S and P are
    // non-zero there.
    return p / s;
}

double Phase::shift() const
{
    // atan keeps φ within ±90°, so the current arrow stays within a quarter turn of its voltage.
    return qRadiansToDegrees(std::atan(q / p));
}

PhaseSet readPhases(const QHash<int, double>& values)
{
    PhaseSet set;
    for (int i = 0; i < 3; ++i) {
        Phase& ph = set.phases[i];
        ph.p = values.value(10096 + i, 0.0);
        ph.s = values.value(10050 + i, 0.0);
        ph.q = values.value(10053 + i, 0.0);
        ph.u = values.value(10090 + i, 0.0);
    }
    // A missing angle row falls back to 120°, so phase 3 defaults to 240°.
    const double a12 = values.value(10075, 120.0);
    const double a23 = values.value(10077, 120.0);
    set.phases[0].angle = 0.0;
    set.phases[1].angle = a12;
    set.phases[2].angle = a12 + a23;
    // Only the presence of the S codes of phases 2 and 3 decides this; their values do not matter.
    set.threePhase = values.contains(10051) || values.contains(10052);
    return set;
}

QString powerFactorText(const PhaseSet& set)
{
    QString text = QStringLiteral("Кмощн. = ");
    for (const Phase& ph : set.phases) {
        text += u'\t';
        text += ph.valid() ? platform::fmt::fixed(ph.powerFactor(), 2) : QStringLiteral(" -- ");
    }
    return text;
}

QPointF pointAt(const QPointF& centre, double radius, double degrees)
{
    const double r = qDegreesToRadians(degrees);
    // The sine is subtracted because screen y grows downwards: 90° gives the point straight above
    // the centre.
    return {centre.x() + radius * std::cos(r), centre.y() - radius * std::sin(r)};
}

Arrow makeArrow(const QPointF& from, const QPointF& to, const QString& label)
{
    Arrow a;
    a.shaft = QLineF(from, to);
    a.label = label;
    // Direction of the shaft in the same counter-clockwise sense as pointAt.
    const double shaft = qRadiansToDegrees(std::atan2(from.y() - to.y(), to.x() - from.x()));
    a.head1 = QLineF(to, pointAt(to, kHeadLength, shaft + kHeadAngle));
    a.head2 = QLineF(to, pointAt(to, kHeadLength, shaft - kHeadAngle));
    return a;
}

QRectF diagramSquare(const QRectF& box)
{
    // For example, a 200×100 box gives a 90-pixel square centred on the box; a box smaller than
    // twice the inset gives side 0 rather than a negative one.
    const double side = std::max(0.0, std::min(box.width(), box.height()) - 2 * kInset);
    QRectF square(0, 0, side, side);
    square.moveCenter(box.center());
    return square;
}

namespace {

/// The circle of a box with its centre and radius.
struct Dial {
    QRectF circle;
    QPointF c;
    double r;
};

Dial dialOf(const QRectF& box)
{
    const QRectF circle = diagramSquare(box);
    return {circle, circle.center(), circle.width() / 2};
}

} // namespace

PhaseDiagramPicture voltageDiagram(const PhaseSet& set, const QRectF& box)
{
    const auto [circle, c, r] = dialOf(box);
    PhaseDiagramPicture pic;
    pic.circle = circle;
    for (int i = 0; i < 3; ++i) {
        const Phase& ph = set.phases[i];
        if (!ph.valid())
            continue;
        // The voltage arrow reaches the circle; the current arrow, half as long, is turned from it
        // by φ.
        pic.arrows.append(makeArrow(c, pointAt(c, r, ph.angle), QStringLiteral("U%1").arg(i + 1)));
        pic.arrows.append(makeArrow(c, pointAt(c, r / 2, ph.angle + ph.shift())));
    }
    return pic;
}

PowerPlanePicture powerPlane(const PhaseSet& set, const QRectF& box)
{
    const auto [circle, c, r] = dialOf(box);
    PowerPlanePicture pic;
    pic.circle = circle;
    // The Q axis runs from the bottom (270°) to the top and the P axis from left to right, both
    // across the full diameter.
    pic.axes.append(makeArrow(pointAt(c, r, 270), pointAt(c, r, 90), QStringLiteral("Q")));
    pic.axes.append(makeArrow(pointAt(c, r, 180), pointAt(c, r, 0), QStringLiteral("P")));
    double sp = 0, sq = 0;
    for (const Phase& ph : set.phases) {
        sp += ph.p;
        sq += ph.q;
    }
    if (nonZero(sp) && nonZero(sq)) {
        // The quadrant matters: power given back to the network points left.
        const double angle = qRadiansToDegrees(std::atan2(sq, sp));
        pic.total = makeArrow(c, pointAt(c, r, angle));
    }
    return pic;
}

} // namespace browser

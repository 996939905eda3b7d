#pragma once

#include <QHash>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>

namespace browser {

/// One phase of a three-phase electricity meter, from the current values.
struct Phase {
    double p = 0.0;        ///< active power
    double s = 0.0;        ///< apparent power
    double q = 0.0;        ///< reactive power
    double u = 0.0;        ///< voltage
    double angle = 0.0;    ///< where its voltage is drawn, degrees
    /// S and P both non-zero: power factor and shift can be computed.
    bool valid() const;
    double powerFactor() const; ///< P / S
    double shift() const;       ///< φ = arctan(Q / P), degrees
};

/// The phases of a meter read from the rows of the current kind (code →
/// value): P 10096..10098, S 10050..10052, Q 10053..10055, U 10090..10092,
/// angles 10075 (1–2), 10076 (1–3) and 10077 (2–3), defaulting to 120, 240
/// and 120 degrees. Phase 1 lies at 0°, phase 2 at the 1–2 angle, phase 3 at
/// the 1–2 angle plus the 2–3 angle.
struct PhaseSet {
    std::array<Phase, 3> phases;
    /// A second or third phase is metered (its S is among the rows); only
    /// then are the diagrams shown.
    bool threePhase = false;
};
PhaseSet readPhases(const QHash<int, double>& values);

/// `lblEleInfo`: "Кмощн. = " and, per phase, a tab and the power factor
/// with 2 decimals, or a tab and " -- " for an invalid phase.
QString powerFactorText(const PhaseSet& set);

/// An arrow: its shaft and the two strokes of its head (15 pixels long, at
/// ±163° from the shaft, drawn from the tip).
struct Arrow {
    QLineF shaft;
    QLineF head1;
    QLineF head2;
    QString label;
};
Arrow makeArrow(const QPointF& from, const QPointF& to, const QString& label = QString());

/// The square drawing area of a box: 5 pixels inside the box, as large as
/// its shorter side allows, centred.
QRectF diagramSquare(const QRectF& box);

/// Where an angle (degrees, counter-clockwise from the right) meets a
/// circle of `radius` around `centre`, in screen coordinates (y down).
QPointF pointAt(const QPointF& centre, double radius, double degrees);

/// The voltage–current box (`pbUI`): for each valid phase a voltage arrow
/// from the centre to the circle at its angle, labelled "U1".."U3", and a
/// current arrow of half length at its angle plus φ.
struct PhaseDiagramPicture {
    QRectF circle;
    QList<Arrow> arrows;
};
PhaseDiagramPicture voltageDiagram(const PhaseSet& set, const QRectF& box);

/// The power plane (`pbS`): a vertical arrow "Q", a horizontal arrow "P",
/// and, when ΣP and ΣQ are both non-zero, the total power arrow (drawn red)
/// in the direction of (ΣP, ΣQ).
struct PowerPlanePicture {
    QRectF circle;
    QList<Arrow> axes;
    std::optional<Arrow> total;
};
PowerPlanePicture powerPlane(const PhaseSet& set, const QRectF& box);

} // namespace browser

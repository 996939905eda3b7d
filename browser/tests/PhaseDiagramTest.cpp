/*
 * Checks how readPhases turns a hash of parameter codes and values into a PhaseSet, how
 * powerFactorText prints its factors, and how voltageDiagram and powerPlane place arrows in a
 * rectangle using diagramSquare, makeArrow and pointAt. Each expected number can be worked out by
 * hand from the sample rows.
 */
#include "browser/PhaseDiagram.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace browser;

namespace {

void expectNear(const QPointF& a, const QPointF& b)
{
    EXPECT_NEAR(a.x(), b.x(), 1e-9);
    EXPECT_NEAR(a.y(), b.y(), 1e-9);
}

// Nine rows for three phases. The expected factors match 100/200, 200/250 and 300/300 taken from
// the first two triples. The expected shifts match atan2 of the third triple over the first.
QHash<int, double> threePhaseRows()
{
    return {{10096, 100}, {10097, 200}, {10098, 300}, {10050, 200}, {10051, 250},
            {10052, 300}, {10053, 100}, {10054, -200}, {10055, 0}};
}

} // namespace

TEST(Phases, AnglesFactorsAndShifts)
{
    PhaseSet set = readPhases(threePhaseRows());
    EXPECT_TRUE(set.threePhase);
    EXPECT_DOUBLE_EQ(set.phases[0].angle, 0);
    EXPECT_DOUBLE_EQ(set.phases[1].angle, 120);
    EXPECT_DOUBLE_EQ(set.phases[2].angle, 240);
    EXPECT_DOUBLE_EQ(set.phases[0].powerFactor(), 0.5);
    EXPECT_NEAR(set.phases[0].shift(), 45.0, 1e-9);
    EXPECT_NEAR(set.phases[1].shift(), -45.0, 1e-9);
    EXPECT_NEAR(set.phases[2].shift(), 0.0, 1e-9);
    EXPECT_EQ(powerFactorText(set), QStringLiteral("Кмощн. = \t0,50\t0,80\t1,00"));

    QHash<int, double> rows = threePhaseRows();
    // When codes 10075 and 10077 are present, the angles are no longer 120 and 240. The third
    // angle is their sum: 118 + 121.5 = 239.5.
    rows[10075] = 118;
    rows[10077] = 121.5;
    rows[10096] = 0.0000001; // no active power: no factor
    set = readPhases(rows);
    EXPECT_DOUBLE_EQ(set.phases[1].angle, 118);
    EXPECT_DOUBLE_EQ(set.phases[2].angle, 239.5);
    EXPECT_FALSE(set.phases[0].valid());
    // A phase without a factor prints " -- " in its column instead of a number.
    EXPECT_EQ(powerFactorText(set), QStringLiteral("Кмощн. = \t -- \t0,80\t1,00"));
}

TEST(Phases, SinglePhaseMeterShowsNoDiagrams)
{
    const PhaseSet set = readPhases({{10096, 100}, {10050, 120}, {10053, 10}, {10090, 230}});
    EXPECT_FALSE(set.threePhase);
    EXPECT_FALSE(set.phases[1].valid());
    EXPECT_EQ(powerFactorText(set), QStringLiteral("Кмощн. = \t0,83\t -- \t -- "));
}

TEST(PhaseGeometry, SquareArrowsAndHeads)
{
    const QRectF square = diagramSquare(QRectF(0, 0, 300, 200));
    // The largest centred square that keeps a 5-pixel margin: 200 − 2·5 = 190 wide, so x = (300 −
    // 190) / 2 = 55.
    EXPECT_EQ(square, QRectF(55, 5, 190, 190));

    const Arrow right = makeArrow(QPointF(0, 0), QPointF(100, 0), "P");
    EXPECT_EQ(right.label, QStringLiteral("P"));
    // Heads point back from the tip at ±163° from the shaft, 15 pixels long.
    EXPECT_NEAR(right.head1.length(), 15.0, 1e-9);
    const double back = 15.0 * std::cos(qDegreesToRadians(163.0));
    const double side = 15.0 * std::sin(qDegreesToRadians(163.0));
    expectNear(right.head1.p2(), QPointF(100 + back, -side));
    expectNear(right.head2.p2(), QPointF(100 + back, side));

    expectNear(pointAt(QPointF(100, 100), 50, 90), QPointF(100, 50)); // up on screen
    // Angles run counterclockwise from the positive x axis with screen y flipped, so 180° points
    // left.
    expectNear(pointAt(QPointF(100, 100), 50, 180), QPointF(50, 100));
}

TEST(PhaseGeometry, VoltageDiagramAndPowerPlane)
{
    const PhaseSet set = readPhases(threePhaseRows());
    const PhaseDiagramPicture ui = voltageDiagram(set, QRectF(0, 0, 210, 210));
    ASSERT_EQ(ui.arrows.size(), 6);
    const QPointF c(105, 105);
    EXPECT_EQ(ui.arrows[0].label, QStringLiteral("U1"));
    // The square of a 210 rectangle is 200 wide, so the radius is 100 around (105,105) and U1 at
    // 0° ends at (205,105).
    expectNear(ui.arrows[0].shaft.p2(), QPointF(205, 105));
    // The current of phase 1 is half as long, 45° further on.
    expectNear(ui.arrows[1].shaft.p2(), pointAt(c, 50, 45));
    EXPECT_EQ(ui.arrows[2].label, QStringLiteral("U2"));
    expectNear(ui.arrows[2].shaft.p2(), pointAt(c, 100, 120));
    // Phase 2's current sits at its angle plus its shift, 120 − 45 = 75, again at half the
    // voltage's length.
    expectNear(ui.arrows[3].shaft.p2(), pointAt(c, 50, 75));

    const PowerPlanePicture s = powerPlane(set, QRectF(0, 0, 210, 210));
    ASSERT_EQ(s.axes.size(), 2);
    EXPECT_EQ(s.axes[0].label, QStringLiteral("Q"));
    // The Q axis runs from the centre up to the top margin.
    expectNear(s.axes[0].shaft.p2(), QPointF(105, 5));
    ASSERT_TRUE(s.total.has_value());
    // ΣP = 600, ΣQ = -100.
    expectNear(s.total->shaft.p2(), pointAt(c, 100, qRadiansToDegrees(std::atan2(-100.0, 600.0))));

    QHash<int, double> noQ = threePhaseRows();
    noQ[10053] = 0;
    noQ[10054] = 0;
    // With the other two codes of the third triple cleared as well, every Q is zero and the plane
    // draws no total arrow.
    EXPECT_FALSE(powerPlane(readPhases(noQ), QRectF(0, 0, 100, 100)).total.has_value());

    // Power given back to the network points into the left half.
    QHash<int, double> back = threePhaseRows();
    back[10096] = back[10097] = back[10098] = -100;
    const PowerPlanePicture backPlane = powerPlane(readPhases(back), QRectF(0, 0, 210, 210));
    ASSERT_TRUE(backPlane.total.has_value());
    EXPECT_LT(backPlane.total->shaft.p2().x(), 105);
}

#include "browser/commands/HeatFormula.h"

#include <gtest/gtest.h>

namespace commands {
namespace {

// Values of the polynomial itself, computed apart from this code.
TEST(HeatFormula, EnthalpyFollowsThePolynomial)
{
    struct Row { double t, p, h; };
    for (const Row& r : {Row{0, 1, 0.05877208412175252}, Row{20, 1, 83.93981934076125}, Row{50, 6, 209.8320079993522},
                         Row{70, 6, 293.5884856958265}, Row{100, 1, 419.15543627563625},
                         Row{130, 10, 546.6173614383421}, Row{150, 16, 632.5012591039887}})
        EXPECT_NEAR(waterEnthalpy(r.t, r.p), r.h, 1e-9) << r.t << " °C, " << r.p << " atm";
}

// Liquid water as the steam tables give it: within 1 kJ/kg.
TEST(HeatFormula, EnthalpyIsPlausibleAgainstSteamTables)
{
    struct Row { double t, p, h; };
    for (const Row& r : {Row{20, 1, 84.0}, Row{50, 6, 209.8}, Row{100, 1, 419.1}, Row{130, 10, 546.8},
                         Row{150, 16, 632.3}})
        EXPECT_NEAR(waterEnthalpy(r.t, r.p), r.h, 1.0) << r.t << " °C";
}

TEST(HeatFormula, HeatInGcalForBothFormulas)
{
    EXPECT_EQ(heatFormulaText(0), QStringLiteral("Q = m1 * (h1 - h2)"));
    EXPECT_EQ(heatFormulaText(1), QStringLiteral("Q = m1*h1 - m2*h2"));
    EXPECT_TRUE(heatFormulaText(2).isEmpty());

    // 100 t supplied at 95 °C, returned at 70 °C (98 t back for formula 1), 6 atm.
    EXPECT_NEAR(heatByFormula(0, 100, 98, 95, 70, 6), 2.5057500792951637, 1e-12);
    EXPECT_NEAR(heatByFormula(1, 100, 98, 95, 70, 6), 2.6459948895062206, 1e-12);
    // Formula 0 ignores the return mass; equal masses give the same heat either way.
    EXPECT_DOUBLE_EQ(heatByFormula(0, 100, 0, 95, 70, 6), heatByFormula(0, 100, 98, 95, 70, 6));
    EXPECT_NEAR(heatByFormula(1, 100, 100, 95, 70, 6), heatByFormula(0, 100, 100, 95, 70, 6), 1e-12);
    EXPECT_EQ(heatByFormula(5, 100, 100, 95, 70, 6), 0.0);

    EXPECT_DOUBLE_EQ(gcalToKwh(2.0), 2326.0);
}

TEST(HeatFormula, RunningMeanAndToleranceBand)
{
    EXPECT_DOUBLE_EQ(runningMean(10, 20, 2), 15.0);
    EXPECT_DOUBLE_EQ(runningMean(10, 40, 4), 17.5);
    EXPECT_DOUBLE_EQ(runningMean(10, 40, 0), 0.0);
    EXPECT_DOUBLE_EQ(runningMean(10, 40, -1), 0.0);
    const ToleranceBand band = toleranceBand(200, 5);
    EXPECT_DOUBLE_EQ(band.low, 190.0);
    EXPECT_DOUBLE_EQ(band.high, 210.0);
}

} // namespace
} // namespace commands

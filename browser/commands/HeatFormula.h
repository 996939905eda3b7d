#pragma once

#include <QString>

namespace commands {

/// The two formula texts a house heat meter's heat is computed by, by index.
inline constexpr int kFormulaSupplyMinusReturn = 0; ///< "Q = m1 * (h1 - h2)"
inline constexpr int kFormulaTwoMasses = 1;         ///< "Q = m1*h1 - m2*h2"

/// The formula text of an index; empty for another index.
QString heatFormulaText(int formula);

/// 1 Gcal in kWh, for heat shown in kWh.
inline constexpr double kKwhPerGcal = 1163.0;
/// 1 Gcal in MJ: heat from enthalpies in kJ/kg and masses in tonnes.
inline constexpr double kMjPerGcal = 4186.8;

/// Specific enthalpy of liquid water in kJ/kg at `temperature` °C and
/// `pressureAtm` atm, by the polynomial the heat sheets have always used.
double waterEnthalpy(double temperature, double pressureAtm);

/// Heat in Gcal for masses in tonnes and temperatures in °C; both enthalpies
/// use the supply pressure `p1Atm`. Formula 0: m1·(h(t1) − h(t2)); formula
/// 1: m1·h(t1) − m2·h(t2). Nothing is rounded. Another formula index gives 0.
double heatByFormula(int formula, double m1, double m2, double t1, double t2, double p1Atm);

/// Gcal to kWh.
double gcalToKwh(double gcal);

/// Running mean after the n-th value: ((n − 1)·previous + value) / n; 0 when n ≤ 0.
double runningMean(double previousMean, double value, int n);

/// The band of `percent` per cent around x: (1 − p/100)·x and (1 + p/100)·x.
struct ToleranceBand {
    double low = 0.0;
    double high = 0.0;
};
ToleranceBand toleranceBand(double x, double percent);

} // namespace commands

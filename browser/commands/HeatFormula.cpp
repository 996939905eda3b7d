/*
 * Computes heat for house heat meters. It covers the formula texts by index, water enthalpy from
 * temperature and pressure by a fixed polynomial, and heat in Gcal from masses and enthalpies. It
 * also converts Gcal to kWh and gives a running mean and a percentage band. The functions keep no
 * state; heatByFormula calls waterEnthalpy twice.
 */
#include "browser/commands/HeatFormula.h"

namespace commands {

QString heatFormulaText(int formula)
{
    switch (formula) {
    case kFormulaSupplyMinusReturn:
        return QStringLiteral("Q = m1 * (h1 - h2)");
    case kFormulaTwoMasses:
        return QStringLiteral("Q = m1*h1 - m2*h2");
    default:
        return {};
    }
}

double waterEnthalpy(double temperature, double pressureAtm)
{
    // Reduced to the critical point of water: 647.14 K and 22.064 MPa
    // (1 atm is taken as 0.1 MPa here, as the heat sheets always did).
    const double th = (temperature + 273.15) / 647.14;
    const double pi = (pressureAtm / 10.0) / 22.064;
    return 12725.22 / th + 7809.096 * th - 13868.72 - 6370.893 / (th * th)
           + 1595.86 / (th * th * th) - 159.9064 / (th * th * th * th) + 9.488789 * pi / th
           + pi * pi * (-148.1135 * th + 224.3027 - 111.4602 / th + 18.15823 / (th * th));
}

double heatByFormula(int formula, double m1, double m2, double t1, double t2, double p1Atm)
{
    const double h1 = waterEnthalpy(t1, p1Atm);
    const double h2 = waterEnthalpy(t2, p1Atm);
    double q = 0.0;
    if (formula == kFormulaSupplyMinusReturn)
        q = (h1 - h2) * m1;
    else if (formula == kFormulaTwoMasses)
        q = h1 * m1 - h2 * m2;
    // Enthalpy in kJ/kg times mass in tonnes gives MJ, which is divided into Gcal. An unknown
    // formula leaves q at 0, so the result is 0.
    return q / kMjPerGcal;
}

double gcalToKwh(double gcal)
{
    return gcal * kKwhPerGcal;
}

double runningMean(double previousMean, double value, int n)
{
    if (n <= 0)
        return 0.0;
    // Example: previous mean 10, value 16, n 3 gives (2·10 + 16) / 3 = 12.
    return ((n - 1) * previousMean + value) / n;
}

ToleranceBand toleranceBand(double x, double percent)
{
    // Example: x 200 and percent 5 give low 190 and high 210.
    return {(1.0 - percent / 100.0) * x, (1.0 + percent / 100.0) * x};
}

} // namespace commands

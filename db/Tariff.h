#pragma once

#include <QList>
#include <QString>

namespace fb {
class Transaction;
}
namespace platform {
class IniFile;
}

namespace db {

/// One group of flats of "tariff.ini": "Kvar" (apartments) or "Org" (from
/// its FlatStart on). T1 is the first hour of the day zone, T2 the first hour
/// of the night zone; the lists hold dates "d.m;" that force a whole day into
/// the day zone (DayT1, DayCalendarT1) or the night zone (DayT2,
/// DayCalendarT2).
struct TariffSection {
    QString name;
    int flatStart = 1;
    int t1 = 7;
    int t2 = 23;
    QString dayT1;
    QString dayT2;
    QString dayCalendarT1;
    QString dayCalendarT2;
};

/// The two sections with their defaults (FlatStart 1 and 30000, T1 7, T2 23,
/// empty lists) where the file has no value.
QList<TariffSection> readTariffIni(const platform::IniFile& ini);

/// Writes the sections into TARIFF_SETT, which the tariff-zone function of
/// the database reads. Runs in `transaction`; the caller commits.
void storeTariffSettings(fb::Transaction& transaction, const QList<TariffSection>& sections);

} // namespace db

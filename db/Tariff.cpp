/*
 * Carries tariff-zone settings from an ini file into the TARIFF_SETT table. readTariffIni always
 * yields the two sections "Kvar" and "Org", with defaults for absent keys. storeTariffSettings
 * writes each one, updating the row that has the same SECTION or inserting it.
 */
#include "db/Tariff.h"

#include "fb/Statement.h"
#include "fb/Transaction.h"
#include "platform/IniFile.h"

namespace db {

QList<TariffSection> readTariffIni(const platform::IniFile& ini)
{
    QList<TariffSection> sections;
    // The two fixed sections with their FlatStart defaults, always in this order.
    for (const auto& [name, flatStart] : {std::pair{QStringLiteral("Kvar"), 1},
                                          std::pair{QStringLiteral("Org"), 30000}}) {
        TariffSection s;
        s.name = name;
        s.flatStart = ini.readInteger(name, QStringLiteral("FlatStart"), flatStart);
        s.t1 = ini.readInteger(name, QStringLiteral("T1"), 7);
        s.t2 = ini.readInteger(name, QStringLiteral("T2"), 23);
        s.dayT1 = ini.readString(name, QStringLiteral("DayT1"));
        s.dayT2 = ini.readString(name, QStringLiteral("DayT2"));
        s.dayCalendarT1 = ini.readString(name, QStringLiteral("DayCalendarT1"));
        s.dayCalendarT2 = ini.readString(name, QStringLiteral("DayCalendarT2"));
        sections.append(s);
    }
    return sections;
}

void storeTariffSettings(fb::Transaction& transaction, const QList<TariffSection>& sections)
{
    transaction.ensureStarted();
    // Prepared once and run for each section with fresh bindings; the cast gives each list
    // parameter a declared type inside coalesce, which stores a null list as an empty string.
    fb::Statement st(transaction,
                     QStringLiteral("update or insert into TARIFF_SETT (SECTION, FLATSTART, T1, T2, DAYT1, "
                                    "DAYT2, DAYCALENDART1, DAYCALENDART2) values (:s, :fs, :t1, :t2, "
                                    "coalesce(cast(:d1 as varchar(2000)), ''), "
                                    "coalesce(cast(:d2 as varchar(2000)), ''), "
                                    "coalesce(cast(:c1 as varchar(2000)), ''), "
                                    "coalesce(cast(:c2 as varchar(2000)), '')) matching (SECTION)"));
    for (const TariffSection& s : sections) {
        st.setString(QStringLiteral("s"), s.name);
        st.setInt32(QStringLiteral("fs"), s.flatStart);
        st.setInt32(QStringLiteral("t1"), s.t1);
        st.setInt32(QStringLiteral("t2"), s.t2);
        st.setString(QStringLiteral("d1"), s.dayT1);
        st.setString(QStringLiteral("d2"), s.dayT2);
        st.setString(QStringLiteral("c1"), s.dayCalendarT1);
        st.setString(QStringLiteral("c2"), s.dayCalendarT2);
        st.execute();
    }
}

} // namespace db

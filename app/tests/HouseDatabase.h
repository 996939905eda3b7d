#pragma once

#include "data/Tdm.h"
#include "db/testing/FreshDatabase.h"

namespace apptest {

/// The house of the shell's tests: "Ленина, д.10" (house 7) with
/// concentrator 345 carrying a cold-water and a hot-water meter; a second
/// street with house 8 and no equipment; concentrator 346 placed nowhere.
constexpr int kHouse = 7;
constexpr int kOtherHouse = 8;
constexpr int kConc = 345;
constexpr int kHomelessConc = 346;
constexpr int kColdWaterChannel = 1; // service 1, "ХВС"
constexpr int kHotWaterChannel = 2;  // service 2, "ГВС"

inline void prepareHouse(fb::Attachment& attachment)
{
    fb::Transaction tr(attachment);
    for (const char* sql : {
             "insert into STREET (ID_STREET, REGION_ID, NAME) values (1, 2, 'Ленина')",
             "insert into STREET (ID_STREET, REGION_ID, NAME) values (2, 2, 'Мира')",
             "insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER, BUILDING, KORPUS, SORTNUM) values (7, 1, '10', '', '', 1)",
             "insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER, BUILDING, KORPUS, SORTNUM) values (8, 2, '3', '', '', 1)",
             "insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (345, 111, 7)",
             "insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (346, 111, null)",
             "update or insert into DEVICE (ID_DEVICE, NAME, FACTOR, MAX_DIGIT) values (5, 'СВ-15', 100, 8) "
             "matching (ID_DEVICE)",
             "insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT) "
             "values (1, 345, 1, 5, 1, '777', 0, 0)",
             "insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT) "
             "values (2, 345, 2, 5, 2, '778', 0, 0)",
             "insert into LASTRHV (CHANNEL_ID, PARAM, R_VALUE, REC_DATE) values (1, 1, 1234, '2024-03-01 05:00')",
             "insert into LASTRHV (CHANNEL_ID, PARAM, R_VALUE, REC_DATE) values (2, 1, 567, '2024-03-01 05:00')",
         }) {
        fb::Statement st(tr, QString::fromUtf8(sql));
        st.execute();
    }
    tr.commit();
}

/// The data module's connection to the test database at `path`.
inline app::TdmSettings connectionTo(const QString& path, const QString& password = {})
{
    app::TdmSettings s;
    s.databaseName = path;
    s.user = fb::ConnectionParams{}.user;
    s.password = password;
    return s;
}

} // namespace apptest

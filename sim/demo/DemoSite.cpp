/*
 * Fills a freshly built database with a demo site, then with hourly readings over options.days
 * days ending at options.lastDay. Site first registers regions, streets, devices and Modbus
 * settings. Each house gets a ZUV-16 with apartment pulse inputs, plus IP masters for a heat meter
 * and an electricity meter, and each fed source is recorded in a vector; this part is committed
 * once. feedValues then walks every hour, advances running totals with noise from a seeded
 * mt19937, and passes each reading to the UCV2 procedure through one prepared statement,
 * committing once per day.
 */
#include "sim/demo/DemoSite.h"

#include "db/Codes.h"
#include "fb/Attachment.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"

#include <QDateTime>
#include <QSet>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace simdemo {

namespace {

// Pulse meter types of the site ("Импульсные расходомеры").
constexpr int kColdWaterMeter = 1;    // 0.01 m3 per pulse
constexpr int kHotWaterMeter = 2;     // 0.01 m3 per pulse
constexpr int kElectricityMeter = 10; // 1000 pulses per kWh

// A wired pulse input whose cumulative count grows each hour.
struct PulseInput {
    int conc;
    int input;
    int service;
    // The average before the hourly profile and noise scale it, for example 1.2 for cold water.
    double meanPulsesPerHour;
    double pulses = 0;  // the concentrator's running count
};

// The running totals a heat meter reports as cumulative values.
struct HeatMeter {
    int conc;
    int type;  // 1001, 1007, 1012
    double q = 0, v1 = 0, v2 = 0, hours = 0;  // running totals
};

struct ElectricityMeter {
    int conc;
    double day = 0, night = 0;  // tariff registers, kWh
};

/// The share of a day's water consumption that falls on an hour.
double waterProfile(int hour)
{
    // Twenty-four shares, indexed by hour 0..23. They sum to 24.5, so the mean share is just above
    // 1.
    static const double profile[24] = {0.2, 0.1, 0.1, 0.1, 0.2, 0.5, 1.5, 2.2, 1.8, 1.2, 1.0, 1.0,
                                       1.1, 1.0, 0.9, 0.9, 1.0, 1.3, 1.8, 2.0, 1.8, 1.4, 0.9, 0.5};
    return profile[hour];
}

/// Outdoor temperature of a day and hour: a year's swing around 5 °C and a
/// small swing over the day.
double outdoorTemperature(const QDateTime& t)
{
    const double dayOfYear = t.date().dayOfYear();
    // The yearly term is lowest on day 20 (5 - 17 = -12 °C) and highest half a year later (22 °C).
    // The daily term adds -3 at 04:00 and +3 at 16:00, so day 20 at 04:00 gives 5 - 17 - 3 = -15
    // °C.
    return 5 - 17 * std::cos((dayOfYear - 20) / 365.0 * 2 * M_PI) - 3 * std::cos((t.time().hour() - 4) / 24.0 * 2 * M_PI);
}

// One transaction serves the whole run. m_ucv2 points at a statement only while feedValues runs.
class Site {
public:
    Site(fb::Attachment& attachment, const DemoOptions& options)
        : m_att(attachment), m_options(options), m_random(options.seed), m_tr(attachment)
    {
    }

    // Registration is committed before feeding, which restarts the transaction and commits day by
    // day.
    DemoSummary run()
    {
        registerSite();
        m_tr.commit();
        feedValues();
        return m_summary;
    }

private:
    void exec(const QString& sql)
    {
        fb::Statement st(m_tr, sql);
        st.execute();
    }

    // Inserts one channel and returns its generated ID_CHANNEL, or 0 if none comes back. It also
    // counts the channel in the summary.
    int channel(int conc, int input, int device, int service, int flat, const QString& uin, int kt = 1,
                const QString& place = {})
    {
        fb::Statement st(m_tr, QStringLiteral("insert into CHANNEL (CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, "
                                              "FLAT, IN_OUT, WINP, KT) values (:c, :n, :d, :s, :u, :f, 0, :w, :kt) "
                                              "returning ID_CHANNEL"));
        st.setString(QStringLiteral("w"), place);
        st.setInt32(QStringLiteral("c"), conc);
        st.setInt32(QStringLiteral("n"), input);
        st.setInt32(QStringLiteral("d"), device);
        st.setInt32(QStringLiteral("s"), service);
        st.setString(QStringLiteral("u"), uin);
        st.setInt32(QStringLiteral("f"), flat);
        st.setInt32(QStringLiteral("kt"), kt);
        st.execute();
        ++m_summary.channels;
        return st.getInt32(0).value_or(0);
    }

    // A concentrator without an IP gets a null port, and one with an IP gets port 4001. Its number
    // goes into m_concNumbers, so later nextIpDeviceNumber calls see it as taken.
    void conc(int number, int model, int house, const QString& ip = {}, int mbDevice = 0)
    {
        fb::Statement st(m_tr, QStringLiteral("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, UIN, INSTALL_DATE, "
                                              "IP_ADDRESS, IP_PORT, RS_NUM, MB_DEVICE) values (:n, :m, :h, :u, :d, "
                                              ":ip, :port, 1, :mb)"));
        st.setInt32(QStringLiteral("n"), number);
        st.setInt32(QStringLiteral("m"), model);
        st.setInt32(QStringLiteral("h"), house);
        st.setString(QStringLiteral("u"), QString::number(number));
        // Installation is dated 30 days before the first fed day, at 10:00.
        st.setTimestamp(QStringLiteral("d"), QDateTime(start().addDays(-30), QTime(10, 0)));
        st.setString(QStringLiteral("ip"), ip.isEmpty() ? QString() : ip);
        if (ip.isEmpty())
            st.setNull(QStringLiteral("port"));
        else
            st.setInt32(QStringLiteral("port"), 4001);
        st.setInt32(QStringLiteral("mb"), mbDevice);
        st.execute();
        m_concNumbers.insert(number);
    }

    // Stores a meter's reference reading, dated the day before the first fed day.
    void reference(int channelId, double value)
    {
        fb::Statement st(m_tr, QStringLiteral("insert into COUNTER_ETALON (CHANNEL_ID, DAY_NIGHT, REC_DATE, R_VALUE, "
                                              "A, B) values (:c, 0, :d, :v, 1, 1)"));
        st.setInt32(QStringLiteral("c"), channelId);
        st.setDate(QStringLiteral("d"), start().addDays(-1));
        st.setDouble(QStringLiteral("v"), value);
        st.execute();
    }

    // First fed day is lastDay minus (days - 1). For example, 31.12 with 365 days gives 01.01 of
    // that year in a non-leap year.
    QDate start() const { return m_options.lastDay.addDays(1 - m_options.days); }

    void registerSite()
    {
        exec("update REGION set NAME = 'Центральный' where ID_REGION = 2");
        exec("insert into REGION (ID_REGION, NAME) values (3, 'Северный')");
        exec("insert into STREET (ID_STREET, REGION_ID, NAME, CODE_OMK) values (1, 2, 'ул. Садовая', '101')");
        exec("insert into STREET (ID_STREET, REGION_ID, NAME, CODE_OMK) values (2, 2, 'ул. Лесная', '102')");
        exec("insert into STREET (ID_STREET, REGION_ID, NAME, CODE_OMK) values (3, 3, 'пр. Мира', '201')");
        exec("insert into CTP (ID_CTP, NAME, DOGOVOR) values (1, 'ЦТП-1', 'Д-17')");
        exec("insert into DEVICE (ID_DEVICE, NAME, FACTOR, MAX_DIGIT) values (1, 'ВСКМ 90-15', 0.01, 1)");
        exec("insert into DEVICE (ID_DEVICE, NAME, FACTOR, MAX_DIGIT) values (2, 'ВСГд-15', 0.01, 1)");
        exec("insert into DEVICE (ID_DEVICE, NAME, FACTOR, MAX_DIGIT) values (10, 'СО-505', 1000, 1)");
        // The heat meters let the dispatcher set their cold-water temperature.
        for (const char* type : {"1001", "1007", "1012"})
            exec(QStringLiteral("update or insert into DEV_PARAM (DEVICE_ID, PARAM_ID, MIN_VAL, MAX_VAL) "
                                "values (%1, 39, 0, 30) matching (DEVICE_ID, PARAM_ID)").arg(QLatin1String(type)));
        exec("insert into MODBUS_INFO (ID, DEVNAME, BASE_REGISTER, RMTONE, ALLOW_HOLE) values (1, 'Регулятор ТРМ', 0, 16, 0)");
        exec("insert into MODBUS_SETT (INFO_ID, MBREGTYPE, MBADDRESS, MBTYPE, BITOPTION, PARAM, SMALLNAME, FULLNAME, "
             "MINW_VAL, MAXW_VAL, ALLOW_WRITE) values (1, 'HoldReg', 1, 'WORD', 1, 600, 'Уставка', "
             "'Уставка температуры ГВС', 40, 75, 1)");
        exec("insert into MODBUS_SETT (INFO_ID, MBREGTYPE, MBADDRESS, MBTYPE, BITOPTION, PARAM, SMALLNAME, FULLNAME) "
             "values (1, 'InpReg', 2, 'FLOAT', 1, 601, 'Tгвс', 'Температура ГВС')");

        static const int heatTypes[] = {1001, 1007, 1012};
        for (int h = 1; h <= m_options.houses; ++h) {
            // Every third house goes to street 3, other odd houses to street 1 and even houses to
            // street 2, so houses 1..6 get 1, 2, 3, 2, 1, 3.
            const int street = h % 3 == 0 ? 3 : (h % 2 ? 1 : 2);
            // The house number is 2h-1, only house 2 gets a building value, people are 60+7h, and
            // street-3 houses have a null CTP.
            exec(QStringLiteral("insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER, BUILDING, KORPUS, SORTNUM, "
                                "TOTAL_PEOPLE, DN, QN, CTP_ID) values (%1, %2, '%3', '%4', '', %1, %5, 2, 0.8, %6)")
                     .arg(h).arg(street).arg(h * 2 - 1).arg(h == 2 ? QStringLiteral("2") : QString())
                     .arg(60 + h * 7).arg(street == 3 ? QStringLiteral("null") : QStringLiteral("1")));

            // Wired ZUV-16 with the apartment meters.
            const int zuv = 100 + h;
            conc(zuv, db::model::Zuv16, h);
            int input = 1;
            // Four flats with a cold and a hot input each fill inputs 1..8. The pharmacy and
            // lighting inputs follow as 9 and 10.
            for (int flat = 1; flat <= 4; ++flat) {
                for (int service : {db::service::ColdWater, db::service::HotWater}) {
                    const int id = channel(zuv, input, service == db::service::ColdWater ? kColdWaterMeter
                                                                                        : kHotWaterMeter,
                                           service, flat + (h - 1) * 100,
                                           QStringLiteral("%1%2").arg(h * 1000 + flat).arg(service));
                    reference(id, 20 + flat * 3.5 + service);
                    m_pulses.push_back({zuv, input, service, service == db::service::ColdWater ? 1.2 : 0.8});
                    ++input;
                }
            }
            // Non-residential premises and the common areas' electricity.
            reference(channel(zuv, input, kColdWaterMeter, db::service::ColdWater, 1001, QStringLiteral("N%1").arg(h), 1,
                              QStringLiteral("Аптека")),
                      5);
            // input++ comes after its use here, so the pulse entry reuses the channel's input
            // before moving on.
            m_pulses.push_back({zuv, input++, db::service::ColdWater, 3.0});
            reference(channel(zuv, input, kElectricityMeter, db::service::Electricity, 2001, QStringLiteral("M%1").arg(h),
                              1, QStringLiteral("Освещение МОП")),
                      1500);
            m_pulses.push_back({zuv, input++, db::service::Electricity, 4000});

            // Heat meter and house electricity meter on an IP master.
            const int heatConc = db::nextIpDeviceNumber(m_concNumbers);
            conc(heatConc, 111, h, QStringLiteral("192.168.10.%1").arg(h));
            // Houses cycle through the three types, so houses 1, 4 and 7 get 1001.
            const int heatType = heatTypes[(h - 1) % 3];
            const int heatChannel = channel(heatConc, 1, heatType, db::service::Heating, 0, QStringLiteral("T%1").arg(70000 + h));
            // The dispatcher watches the supply temperature: the coldest
            // days of the year run above the upper bound.
            exec(QStringLiteral("insert into BOUNDS (CHANNEL_ID, PARAM, VMIN, VMAX) values (%1, %2, %3, %4)")
                     .arg(heatChannel)
                     .arg(kSupplyTemperatureCode)
                     .arg(kSupplyTemperatureMin)
                     .arg(kSupplyTemperatureMax));
            m_heat.push_back({heatConc, heatType});
            const int eleConc = db::nextIpDeviceNumber(m_concNumbers);
            conc(eleConc, 111, h, QStringLiteral("192.168.10.%1").arg(h));
            channel(eleConc, 1, 1015, db::service::Electricity, 0, QStringLiteral("E%1").arg(3300 + h), 20);
            m_electricity.push_back({eleConc});
        }
        // The heat point: outdoor temperature sensor and a Modbus controller.
        conc(201, 201, 1);
        channel(201, 1, 1100, db::service::Heating, 0, QStringLiteral("TN1"));
        const int mb = db::nextIpDeviceNumber(m_concNumbers);
        conc(mb, 111, 1, QStringLiteral("192.168.10.200"), 1);
        channel(mb, 1, 1201, db::service::HotWater, 0, QStringLiteral("MB1"));
        // Kept for feedValues, which sends the controller's readings to this number.
        m_modbusConc = mb;
    }

    // Binds the six UCV2 parameters by position and runs the shared prepared statement. It must
    // only be called while feedValues has set m_ucv2.
    void send(int conc, int input, double value, const QDateTime& time, int param, int type)
    {
        m_ucv2->setInt32(0, conc);
        m_ucv2->setInt32(1, input);
        m_ucv2->setDouble(2, value);
        m_ucv2->setTimestamp(3, time);
        m_ucv2->setInt32(4, param);
        m_ucv2->setInt32(5, type);
        m_ucv2->execute();
        ++m_summary.values;
    }

    void feedValues()
    {
        m_tr.start();
        // Prepared once and reused for every reading. m_ucv2 points at this local, so it is
        // cleared before the function returns.
        fb::Statement ucv2(m_tr, QStringLiteral("execute procedure UCV2 (:cc, :ch, :lv, :lvt, :p, :t)"));
        m_ucv2 = &ucv2;
        // STARTEVENT with 10 at the start and 11 at the end brackets the fed period.
        fb::Statement event(m_tr, QStringLiteral("execute procedure STARTEVENT (0, 10, :t)"));
        event.setTimestamp(0, QDateTime(start(), QTime(0, 1)));
        event.execute();
        // Uniform over 0..2 with mean 1, so scaled quantities keep their average.
        std::uniform_real_distribution<double> noise(0.0, 2.0);

        for (QDate day = start(); day <= m_options.lastDay; day = day.addDays(1)) {
            for (int hour = 0; hour < 24; ++hour) {
                const QDateTime stamp(day, QTime(hour, 0));
                // Registers and pulse counts are stamped 5 minutes past the hour, while hourly
                // archive values are stamped on the hour.
                const QDateTime polled = stamp.addSecs(5 * 60);
                const double outdoor = outdoorTemperature(stamp);
                for (PulseInput& p : m_pulses) {
                    const double share = p.service == db::service::Electricity ? 1.0 : waterProfile(hour);
                    // floor keeps counts whole. For example, cold water at 07:00 adds
                    // floor(1.2*2.2*noise), between 0 and 5 pulses.
                    p.pulses += std::floor(p.meanPulsesPerHour * share * noise(m_random));
                    // The ZUV-16 reports 0 when it has nothing: counts start at 1.
                    send(p.conc, p.input, std::max(1.0, p.pulses), polled, 0, 2);
                }
                // Grows 0.004 per degree below 18 °C with a floor of 0.01, so -12 °C gives
                // 30*0.004 + 0.01 = 0.13.
                const double heatLoad = std::max(0.0, (18 - outdoor) * 0.004) + 0.01;
                for (HeatMeter& m : m_heat) {
                    const double g1 = 2.5 + noise(m_random) * 0.2;
                    // The second flow is 3 % below the first.
                    const double g2 = g1 * 0.97;
                    const double q = heatLoad * (0.9 + noise(m_random) * 0.1);
                    // 70 plus 0.9 per degree of frost, so -15 °C gives 83.5. The value sent 22
                    // lower follows it.
                    const double t1 = 70 + std::max(0.0, -outdoor) * 0.9;
                    m.q += q;
                    m.v1 += g1;
                    m.v2 += g2;
                    m.hours += 1;
                    // A VIS.T keeps its times in minutes.
                    const double timeUnit = m.type == 1001 ? 60 : 1;
                    const int type = 1;
                    send(m.conc, 1, g1, stamp, 1, type);
                    send(m.conc, 1, g2, stamp, 2, type);
                    send(m.conc, 1, t1, stamp, 30, type);
                    send(m.conc, 1, t1 - 22, stamp, 31, type);
                    send(m.conc, 1, q, stamp, 50, type);
                    send(m.conc, 1, 1 * timeUnit, stamp, 60, type);
                    send(m.conc, 1, m.q, stamp, 1050, type);
                    send(m.conc, 1, m.hours * timeUnit, stamp, 1060, type);
                    send(m.conc, 1, t1, polled, 10030, type);
                    // Daily values are sent at hour 0, from totals that already include that hour.
                    if (hour == 0) {
                        // The cold-water temperature programmed into the meter.
                        send(m.conc, 1, 5.0, polled, 10039, type);
                        send(m.conc, 1, m.v1, stamp, 1101, type);
                        send(m.conc, 1, m.v2, stamp, 1102, type);
                        send(m.conc, 1, m.q, stamp, 1150, type);
                        send(m.conc, 1, m.hours * timeUnit, stamp, 1160, type);
                    }
                }
                // The night tariff covers 23:00 to 06:59.
                const bool night = hour < 7 || hour >= 23;
                for (ElectricityMeter& e : m_electricity) {
                    // 0.4 kWh at night and 1.1 by day, times a factor of 0.8..1.2.
                    const double kwh = (night ? 0.4 : 1.1) * (0.8 + noise(m_random) * 0.2);
                    (night ? e.night : e.day) += kwh;
                    send(e.conc, 1, kwh, stamp, 1, 1);
                    send(e.conc, 1, e.day + e.night, polled, 11070, 1);
                    if (hour == 0) {
                        send(e.conc, 1, e.day, polled, 11071, 1);
                        send(e.conc, 1, e.night, polled, 13071, 1);
                        const double volts = 225 + noise(m_random) * 5;
                        // The three phases: voltage, active, reactive and
                        // apparent power, from the hour's consumption.
                        const double load = kwh * 4;
                        const double phases[][3] = {{volts, load * 0.96, load * 0.28},
                                                    {volts + 2.5, load * 0.86, load * 0.35},
                                                    {volts - 1.5, load * 1.00, load * 0.22}};
                        for (int i = 0; i < 3; ++i) {
                            const double p = phases[i][1];
                            const double q = phases[i][2];
                            send(e.conc, 1, phases[i][0], polled, 10090 + i, 1);
                            send(e.conc, 1, p, polled, 10096 + i, 1);
                            send(e.conc, 1, q, polled, 10053 + i, 1);
                            // Apparent power is the square root of active squared plus reactive
                            // squared.
                            send(e.conc, 1, std::sqrt(p * p + q * q), polled, 10050 + i, 1);
                        }
                        send(e.conc, 1, e.day, stamp, 1171, 1);
                        send(e.conc, 1, e.night, stamp, 3171, 1);
                        // Month values are sent on the first day of each month.
                        if (day.day() == 1) {
                            send(e.conc, 1, e.day, stamp, 1271, 1);
                            send(e.conc, 1, e.night, stamp, 3271, 1);
                        }
                    }
                }
                // Outdoor sensor of the heat point: two readings an hour.
                for (int minute : {0, 30})
                    send(201, 1, outdoorTemperature(stamp.addSecs(minute * 60)) + noise(m_random) * 0.2,
                         stamp.addSecs(minute * 60 + 30), 10033, 6);
                // A reading of 55..57 every hour, and a fixed 60 at hour 0.
                send(m_modbusConc, 1, 55 + noise(m_random), polled, 10601, 1);
                if (hour == 0)
                    send(m_modbusConc, 1, 60, polled, 10600, 1);
            }
            // Each day commits separately. Progress fires on a month's first day after its commit,
            // then a new transaction starts.
            m_tr.commit();
            if (m_progress && day.day() == 1)
                m_progress(day);
            m_tr.start();
        }
        fb::Statement stop(m_tr, QStringLiteral("execute procedure STARTEVENT (0, 11, :t)"));
        // The closing event is stamped 23:59 on the last day.
        stop.setTimestamp(0, QDateTime(m_options.lastDay, QTime(23, 59)));
        stop.execute();
        m_tr.commit();
        // Cleared because the statement it points to goes out of scope here.
        m_ucv2 = nullptr;
    }

    fb::Attachment& m_att;
    DemoOptions m_options;
    std::mt19937 m_random;
    fb::Transaction m_tr;
    fb::Statement* m_ucv2 = nullptr;
    QSet<int> m_concNumbers;
    std::vector<PulseInput> m_pulses;
    std::vector<HeatMeter> m_heat;
    std::vector<ElectricityMeter> m_electricity;
    int m_modbusConc = 0;
    DemoSummary m_summary;
public:
    // Public so generateDemoSite can set it before run.
    std::function<void(const QDate&)> m_progress;
};

} // namespace

// Builds the Site, gives it the progress callback, and runs registration then feeding. It returns
// the counts of channels and values written.
DemoSummary generateDemoSite(fb::Attachment& attachment, const DemoOptions& options,
                             const std::function<void(const QDate&)>& progress)
{
    Site site(attachment, options);
    site.m_progress = progress;
    return site.run();
}

} // namespace simdemo

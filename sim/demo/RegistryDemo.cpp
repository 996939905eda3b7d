/*
 * Adds registration demo data to an existing database in one transaction and then may write a
 * street list file. It reads the IP devices, appends two new electricity-meter concentrators on a
 * shared master address, gives each device in the combined list an RS number and a
 * polling-settings row, and sets street codes. It commits before it touches the file system.
 */
#include "sim/demo/RegistryDemo.h"

#include "fb/Attachment.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace simdemo {

void addRegistryDemo(fb::Attachment& attachment, const QString& databasePath)
{
    fb::Transaction tr(attachment);
    // Each call prepares and runs its own statement inside the shared transaction.
    auto exec = [&tr](const QString& sql) {
        fb::Statement st(tr, sql);
        st.execute();
    };
    // Every IP device gets its polling settings; devices on one master
    // address are told apart by their RS identifiers.
    QList<QPair<int, QString>> devices;
    {
        fb::Statement st(tr, QStringLiteral("select ID_CONC, IP_ADDRESS from CONC where IP_ADDRESS is not null "
                                            "and IP_ADDRESS <> '' order by IP_ADDRESS, ID_CONC"));
        st.execute();
        while (st.fetch())
            devices.append({st.getInt32(0).value_or(0), st.getString(1).value_or(QString())});
    }
    const int houses = [&] {
        fb::Statement st(tr, QStringLiteral("select min(ID_HOUSE), max(ID_HOUSE) from HOUSE"));
        st.execute();
        st.fetch();
        // Only the maximum is used. With an empty HOUSE table it is null and falls back to 1, so
        // both new meters go to house 1.
        return st.getInt32(1).value_or(1);
    }();
    // Two electricity meters of the houses 1 and 2 on one RS-485 line of
    // the master 192.168.10.250.
    int next = 0;
    for (const auto& d : devices)
        next = std::max(next, d.first);
    // New IDs start above every listed device and never below 950. With a highest ID of 903 the
    // meters get 950 and 951; with 960 they get 961 and 962.
    next = std::max(next + 1, 950);
    for (int house : {1, std::min(2, houses)}) {
        const int number = next++;
        fb::Statement st(tr, QStringLiteral("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, IP_ADDRESS, IP_PORT, MB_DEVICE) "
                                            "values (:n, 111, :h, '192.168.10.250', 4001, 0)"));
        st.setInt32(QStringLiteral("n"), number);
        st.setInt32(QStringLiteral("h"), house);
        st.execute();
        fb::Statement ch(tr, QStringLiteral("insert into CHANNEL (CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, "
                                            "IN_OUT, WINP, KT) values (:c, 1, 1015, 4, :u, 0, 0, 'ВРУ', 1)"));
        ch.setInt32(QStringLiteral("c"), number);
        ch.setString(QStringLiteral("u"), QStringLiteral("R%1").arg(number));
        ch.execute();
        // These rows come after the sorted query rows, so the RS pass below numbers them as well.
        devices.append({number, QStringLiteral("192.168.10.250")});
    }
    QString lastIp;
    int rs = 0;
    for (const auto& [conc, ip] : devices) {
        // RS numbers count up within each run of consecutive equal addresses and restart at 1 on a
        // new address: A, A, B gives 1, 2, 1.
        rs = ip == lastIp ? rs + 1 : 1;
        lastIp = ip;
        fb::Statement st(tr, QStringLiteral("update CONC set RS_NUM = :rs where ID_CONC = :c"));
        st.setInt32(QStringLiteral("rs"), rs);
        st.setInt32(QStringLiteral("c"), conc);
        st.execute();
        // Matching on CONC_ID keeps one settings row per device when this runs again.
        fb::Statement n(tr, QStringLiteral(
            "update or insert into CONC_IP_NASTR (CONC_ID, MASTER, ARCTYPE, INTERVAL_OPROSA, RS_INTERFACE, "
            "RS_INTERFACE_NUM, RS_BAUD, RS_DATA, RS_PARITY, RS_STOPBIT, DOP_INFO) "
            "values (:c, 0, 3, 3600, 1, :line, 9600, 8, 0, 1, '') matching (CONC_ID)"));
        n.setInt32(QStringLiteral("c"), conc);
        n.setInt32(QStringLiteral("line"), ip == QLatin1String("192.168.10.250") ? 2 : 1);
        n.execute();
    }
    // Codes are built from each street's ID, so street 3 gets Б3 and Ф3, the same form that the
    // street.dat entries use.
    exec(QStringLiteral("update STREET set CODE_BTI = 'Б' || ID_STREET, CODE_F0 = 'Ф' || ID_STREET"));
    tr.commit();

    // The street list of the code look-up: name;CODE_BTI;CODE_OMK;CODE_F0.
    const QFileInfo file(databasePath);
    // The file goes into the parent of the database folder only when that folder is named DBase in
    // any letter case. A database in site/DBase yields site/street.dat; otherwise nothing is
    // written.
    if (file.absoluteDir().dirName().compare(QLatin1String("DBase"), Qt::CaseInsensitive) == 0) {
        QDir site = file.absoluteDir();
        site.cdUp();
        platform::textfile::writeLines(site.filePath(QStringLiteral("street.dat")),
                             {QStringLiteral("ул. Садовая;Б1;101;Ф1"), QStringLiteral("ул. Лесная;Б2;102;Ф2"),
                              QStringLiteral("пр. Мира;Б3;201;Ф3"), QStringLiteral("ул. Новая;Б10;110;Ф10")});
    }
}

} // namespace simdemo

// orvel-sim host: loads rszuv.drv, puts one simulated concentrator on a
// line and runs a polling cycle, printing every frame both ways, the
// driver's log and the records it returns.
#include "sim/SimCommand.h"
#include "sim/host/DriverHost.h"
#include "platform/Cp1251.h"

#include <QCoreApplication>
#include <QTextStream>

namespace simhost {
namespace {

// Uppercase two-digit bytes joined by spaces, e.g. {0x0A, 0xFF} gives "0A FF"; trimmed drops the
// trailing space.
QString hex(const std::vector<uint8_t>& bytes)
{
    QString s;
    for (uint8_t b : bytes)
        s += QStringLiteral("%1 ").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return s.trimmed();
}

int runHost(const QStringList& args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    // By default the driver is taken from the executable's own directory.
    QString drv = QCoreApplication::applicationDirPath() + QStringLiteral("/rszuv.drv");
    QString model = QStringLiteral("rs");
    int address = 1;
    QStringList ops = {QStringLiteral("open"), QStringLiteral("current"), QStringLiteral("info"),
                       QStringLiteral("archive")};
    qint64 clockOffsetMin = 0;
    int archiveDays = 3;
    int lastDaysAgo = 2;
    // Every option takes the next argument as its value and the ++i below skips it; a final option
    // without one gets an empty string, so "--address" alone gives 0.
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString v = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == QLatin1String("--drv"))
            drv = v;
        else if (a == QLatin1String("--model"))
            model = v;
        else if (a == QLatin1String("--address"))
            address = v.toInt();
        else if (a == QLatin1String("--ops"))
            ops = v.split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (a == QLatin1String("--clock-offset"))
            clockOffsetMin = v.toLongLong();
        else if (a == QLatin1String("--archive-days"))
            archiveDays = v.toInt();
        else if (a == QLatin1String("--last-archive-days-ago"))
            lastDaysAgo = v.toInt();
        else {
            err << "orvel-sim host: unknown argument " << a << "\n";
            return 2;
        }
        ++i;
    }

    // A library that fails to load ends with 1; argument errors end with 2.
    DriverLibrary library(drv.toStdString());
    if (!library.ok()) {
        err << "orvel-sim host: " << QString::fromStdString(library.errorText()) << "\n";
        return 1;
    }
    simzuv::Model m = simzuv::Model::ZuvRs;
    if (model == QLatin1String("rs8"))
        m = simzuv::Model::Zuv8RsPause;
    else if (model == QLatin1String("tl16"))
        m = simzuv::Model::Zuv16Tl;
    else if (model != QLatin1String("rs")) {
        err << "orvel-sim host: model is rs, rs8 or tl16\n";
        return 2;
    }
    // The address is cut to one byte, so 257 becomes 1.
    simzuv::Concentrator device(m, static_cast<uint8_t>(address));
    for (int i = 0; i < 16; ++i) {
        // Input i counts 1000*(i+1)+17, e.g. 1017 for input 0 and 16017 for input 15; loop states
        // cycle 0, 1, 2.
        device.counters[static_cast<size_t>(i)] = 1000u * static_cast<uint32_t>(i + 1) + 17;
        device.loops[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 3);
    }
    device.operatingMinutes = 123456;
    // The option is in minutes, the device keeps seconds.
    device.clockOffsetSecs = clockOffsetMin * 60;
    device.status = 0x10;
    device.fillDailyArchive(archiveDays);

    simzuv::Line line;
    line.attach(device);
    // Frames are printed as they pass by onFrame instead of being stored.
    line.keepFrames = false;
    line.onFrame = [&out](const simzuv::Line::Frame& f) {
        out << (f.toDevice ? "-> " : "<- ") << hex(f.bytes) << "\n";
        out.flush();
    };
    // The session holds a reference to the line and is declared after it, so it is destroyed
    // first.
    Session session(library, line);
    session.onLog = [&out](const QString& text) {
        out << "   log: " << text << "\n";
        out.flush();
    };
    out << "driver " << drv << " version "
        << QString::fromStdString(library.versionInfo().count("FileVersion")
                                      ? library.versionInfo().at("FileVersion") : std::string("?"))
        << "\n";
    int failures = 0;
    // Any nonzero result counts as a failure and makes the exit code 1.
    auto report = [&](const char* op, int32_t code) {
        out << op << ": result " << code << "\n";
        if (code != 0)
            ++failures;
    };
    // Records are read from the session's block after the call, as many as the driver reported.
    auto printRecords = [&](int32_t count) {
        for (int i = 0; i < count; ++i)
            out << "   " << describe(session.buffer().record(i)) << "\n";
    };
    for (const QString& op : ops) {
        int32_t n = 0;
        if (op == QLatin1String("open")) {
            report("Open", session.open(address));
        } else if (op == QLatin1String("current")) {
            report("ReadCurrent", session.readCurrent(n));
            printRecords(n);
        } else if (op == QLatin1String("info")) {
            report("ReadDeviceInfo", session.readDeviceInfo(n));
            // bytes() returns nothing when n is negative or exceeds the block.
            const std::string text = session.buffer().bytes(n);
            out << platform::cp1251::decode(text.data(), static_cast<qsizetype>(text.size()))
                << "\n";
        } else if (op == QLatin1String("archive")) {
            // The last archive time is now minus the given days, in local day units; archive kind
            // 2 is passed through as is.
            const double last = toDayTime(QDateTime::currentDateTime().addDays(-lastDaysAgo));
            report("ReadArchive", session.readArchive(2, last, n));
            printRecords(n);
        } else {
            err << "orvel-sim host: unknown operation " << op << "\n";
            // An unknown operation stops the run with 2 before the statistics are printed.
            return 2;
        }
    }
    int32_t good = 0, retries = 0;
    session.statistics(good, retries);
    out << "statistics: good " << good << " retries " << retries << "\n";
    return failures == 0 ? 0 : 1;
}

} // namespace
} // namespace simhost

// Registers the runner under the name "host" with its usage line.
ORVEL_SIM_COMMAND(host, "host",
                  "[--drv FILE] [--model rs|rs8|tl16] [--address N] [--ops open,current,info,archive] "
                  "[--clock-offset MIN] [--archive-days N] [--last-archive-days-ago N]: "
                  "poll a simulated concentrator through the driver, printing frames, log and records",
                  simhost::runHost);

// The workstation's start, from the process start to a usable Step 1 (the
// connection made, the address tree filled, the event loop running), on the
// big site of the data benchmarks against a fresh installation with the same
// houses and one day of values. Each iteration starts the real program
// offscreen on a site folder of its own and waits for its "ready" line
// (ORVEL_EXIT_WHEN_READY); the time to that line and the process's peak
// resident memory are what is compared. Nothing at start-up reads the
// archive, so its size must not show in either.
#include "bench/DataSite.h"
#include "bench/Ratio.h"

#include "db/Schema.h"
#include "fb/Attachment.h"
#include "sim/demo/DemoSite.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

/// Bumped whenever the way the fresh installation is made changes.
constexpr int kFreshFormat = 1;
constexpr int kStartTimeoutMs = 120'000;

QString binFolder()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
}

QString dataFolder()
{
    static std::unique_ptr<QTemporaryDir> temp;
    QString folder = qEnvironmentVariable("ORVEL_BENCH_DATA_DIR");
    if (folder.isEmpty()) {
        if (!temp)
            temp = std::make_unique<QTemporaryDir>();
        folder = temp->path();
    }
    QDir().mkpath(folder);
    return folder;
}

/// A fresh installation: the complete schema and the demo site's houses,
/// concentrators and meters with one day of values. Kept beside the big
/// site while its stamp matches.
QString freshInstallation()
{
    const QString file = QDir(dataFolder()).filePath(QStringLiteral("fresh-1d.fdb"));
    const QString stampFile = QDir(dataFolder()).filePath(QStringLiteral("fresh-1d.stamp"));
    const QByteArray stamp = QStringLiteral("format %1 schema %2\n").arg(kFreshFormat).arg(db::kSchemaVersion).toLatin1();
    QFile in(stampFile);
    if (QFile::exists(file) && in.open(QIODevice::ReadOnly) && in.readAll() == stamp)
        return file;
    in.close();
    QFile::remove(stampFile);
    QFile::remove(file);
    {
        fb::Attachment att = fb::Attachment::create(file, fb::ConnectionParams{});
        db::buildFreshDatabase(att);
        simdemo::DemoOptions options;
        options.days = 1;
        options.houses = 2;  // as the big site
        simdemo::generateDemoSite(att, options);
        att.detach();
    }
    QFile out(stampFile);
    if (out.open(QIODevice::WriteOnly))
        out.write(stamp);
    return file;
}

/// A site folder whose settings point at `database` (opened by the embedded
/// engine), written by the simulator's own command.
std::unique_ptr<QTemporaryDir> siteFolderFor(const QString& database)
{
    auto dir = std::make_unique<QTemporaryDir>();
    QProcess sim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    env.insert(QStringLiteral("ISC_PASSWORD"), QString());
    sim.setProcessEnvironment(env);
    sim.start(binFolder() + QStringLiteral("/orvel-sim"), {QStringLiteral("site-settings"), dir->path(), database});
    if (!sim.waitForFinished(60'000) || sim.exitCode() != 0)
        throw std::runtime_error("orvel-sim site-settings failed: " + sim.readAllStandardError().toStdString());
    return dir;
}

struct StartResult {
    double seconds = 0;     // process start to the "ready" line
    long peakKb = 0;        // peak resident memory of the whole run
    std::string readyLine;  // empty: it never came
};

/// Starts the workstation on `site` and waits for it to be ready and gone.
StartResult startOnce(const QString& site)
{
    static const std::string program = (binFolder() + QStringLiteral("/orvelbase")).toStdString();
    const std::string siteArg = site.toStdString();
    std::vector<std::string> env;
    auto setHere = [](const std::string& item) {
        for (const char* own : {"QT_QPA_PLATFORM=", "ORVEL_TEST=", "ORVEL_EXIT_WHEN_READY=", "ORVEL_DBUS_NAME=",
                                "ORVEL_SITE="})
            if (item.rfind(own, 0) == 0)
                return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!setHere(*e))
            env.emplace_back(*e);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("ORVEL_TEST=1");  // never the crontab of the user who runs it
    env.push_back("ORVEL_EXIT_WHEN_READY=1");
    env.push_back("ORVEL_DBUS_NAME=org.orvel.OrvelBase.bench" + std::to_string(getpid()));
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string a0 = program, a1 = "--site", a2 = siteArg;
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, devNull, STDERR_FILENO);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(devNull);
    if (spawned != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start " + program);
    }

    StartResult result;
    std::string text;
    bool ready = false;
    while (!ready) {
        const auto waited = std::chrono::steady_clock::now() - start;
        const int left = kStartTimeoutMs - int(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count());
        pollfd p{out[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0)
            break;
        char chunk[256];
        const ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        text.append(chunk, size_t(n));
        const size_t at = text.find("ready ");
        if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
            result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            result.readyLine = text.substr(at, text.find('\n', at) - at);
            ready = true;
        }
    }
    if (!ready)
        kill(child, SIGKILL);  // hung on a question or never connected
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    close(out[0]);
    result.peakKb = usage.ru_maxrss;
    return result;
}

void runStarts(benchmark::State& state, const QString& database)
{
    const std::unique_ptr<QTemporaryDir> site = siteFolderFor(database);
    // The first start creates the site's folders and settings and meets a
    // cold file cache; it is not measured.
    const StartResult first = startOnce(site->path());
    if (first.readyLine.empty() || first.readyLine.find("connected=1") == std::string::npos
        || first.readyLine.find("nodes=0") != std::string::npos) {
        state.SkipWithError(("the workstation did not reach a filled Step 1: " + first.readyLine).c_str());
        return;
    }
    std::fprintf(stderr, "startup on %s: %s\n", qPrintable(database), first.readyLine.c_str());
    double peakKb = 0;
    for (auto _ : state) {
        const StartResult r = startOnce(site->path());
        if (r.readyLine.empty()) {
            state.SkipWithError("the workstation did not become ready");
            return;
        }
        state.SetIterationTime(r.seconds);
        peakKb += double(r.peakKb);
    }
    state.counters["peak_kb"] = benchmark::Counter(peakKb, benchmark::Counter::kAvgIterations);
}

void BM_StartupBigSite(benchmark::State& state)
{
    runStarts(state, bench::releasedDataSiteFile());
}

void BM_StartupFreshInstallation(benchmark::State& state)
{
    runStarts(state, freshInstallation());
}

} // namespace

BENCHMARK(BM_StartupBigSite)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupFreshInstallation)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

static const int startupRatios = [] {
    // The names as the library reports them, with the fixed iteration count.
    const std::string big = "BM_StartupBigSite/iterations:5/manual_time";
    const std::string fresh = "BM_StartupFreshInstallation/iterations:5/manual_time";
    bench::addRatio("startup_10m_time", big, fresh, 1.5);
    bench::addCounterRatio("startup_10m_memory", big, fresh, "peak_kb", 1.5);
    bench::addWorstRatio("startup_10m", {"startup_10m_time", "startup_10m_memory"}, 1.5);
    return 0;
}();

// Opening a house in the registration window on a generated site of 1,000
// houses, 50,000 concentrators and 100,000 channels: the address tree and
// the house's devices with their channels as the window reads them, against
// the plain fetch of the same rows in the same order.
#include "bench/Ratio.h"

#include "data/Tdm.h"
#include "db/Schema.h"
#include "fb/Attachment.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"
#include "registry/Registrar.h"
#include "ui/testing/FakeOperator.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>

namespace {

// The site's size follows from these counts: 1,000 houses times 50 concentrators gives 50,000
// concentrators, and times 2 channels gives 100,000 channels.
constexpr int kStreets = 50;
constexpr int kHouses = 1000;
constexpr int kConcsPerHouse = 50;
constexpr int kChannelsPerConc = 2;
/// The house opened: in the middle of the site.
constexpr int kHouse = kHouses / 2;

// The temporary folder owns the database file, so the file lasts exactly as long as this object.
struct RegistrySite {
    QTemporaryDir dir;
    QString path;
};

RegistrySite& registrySite()
{
    // Built once, on the first call, and kept in a function-local static until the process exits,
    // so every benchmark of the run shares one site.
    static std::unique_ptr<RegistrySite> site = [] {
        auto s = std::make_unique<RegistrySite>();
        s->path = s->dir.filePath(QStringLiteral("registry.fdb"));
        fb::Attachment att = fb::Attachment::create(s->path, fb::ConnectionParams{});
        db::buildFreshDatabase(att);
        fb::Transaction tr(att);
        // REGION_ID 2 must match the region filter of the raw tree query in BM_RegistryTreeRaw, or
        // that query would return no streets.
        fb::Statement street(tr, QStringLiteral("insert into STREET (ID_STREET, REGION_ID, NAME) values (:id, 2, :n)"));
        for (int i = 1; i <= kStreets; ++i) {
            street.setInt32(QStringLiteral("id"), i);
            street.setString(QStringLiteral("n"), QStringLiteral("Улица %1").arg(i));
            street.execute();
        }
        fb::Statement house(tr, QStringLiteral("insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER) values (:id, :s, :n)"));
        fb::Statement conc(tr, QStringLiteral("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (:id, 2, :h)"));
        fb::Statement channel(tr, QStringLiteral("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, "
                                                 "SERV_ID, UIN, FLAT, IN_OUT) values (:id, :c, :n, 1, 1, '0', :f, 0)"));
        // Ids run on across houses, so house h owns concentrators (h-1)*50+1 to h*50, and each
        // concentrator c owns channels 2c-1 and 2c.
        int concId = 0;
        int channelId = 0;
        for (int h = 1; h <= kHouses; ++h) {
            house.setInt32(QStringLiteral("id"), h);
            // Houses are dealt round the streets: house 1 goes to street 1 as number 1, and house
            // 51 to street 1 as number 2, giving each street 20 houses.
            house.setInt32(QStringLiteral("s"), (h - 1) % kStreets + 1);
            house.setString(QStringLiteral("n"), QString::number((h - 1) / kStreets + 1));
            house.execute();
            for (int c = 0; c < kConcsPerHouse; ++c) {
                conc.setInt32(QStringLiteral("id"), ++concId);
                conc.setInt32(QStringLiteral("h"), h);
                conc.execute();
                for (int n = 1; n <= kChannelsPerConc; ++n) {
                    channel.setInt32(QStringLiteral("id"), ++channelId);
                    channel.setInt32(QStringLiteral("c"), concId);
                    channel.setInt32(QStringLiteral("n"), n);
                    // Flats within a house run 1 to 100: concentrator index c with channel n gives
                    // flat c*2+n.
                    channel.setInt32(QStringLiteral("f"), c * kChannelsPerConc + n);
                    channel.execute();
                }
            }
        }
        // One transaction holds every insert. The detach then frees the file so that Connected can
        // open it again through app::Tdm.
        tr.commit();
        att.detach();
        return s;
    }();
    return *site;
}

struct Connected {
    app::Tdm dm;
    ui::testing::FakeOperator person;
    // Each benchmark opens its own connection through the settings source, which always returns
    // this site's path. A non-zero result from Connect() throws.
    Connected()
    {
        const QString path = registrySite().path;
        dm.setSettingsSource([path] {
            app::TdmSettings s;
            s.databaseName = path;
            s.user = QStringLiteral("SYSDBA");
            return s;
        });
        if (dm.Connect() != 0)
            throw std::runtime_error("cannot open the registry site");
    }
};

void BM_RegistryTree(benchmark::State& state)
{
    Connected c;
    registry::Registrar registrar(c.dm, c.person);
    std::int64_t nodes = 0;
    for (auto _ : state) {
        // Each iteration reads the whole address tree and then the devices of house 500.
        const auto tree = registrar.addressTree();
        const auto devices = registrar.devices(kHouse);
        nodes += tree.size() + devices.size();
        benchmark::DoNotOptimize(devices);
    }
    // kAvgIterations divides the sum by the iteration count, so the counter reports the nodes read
    // per iteration.
    state.counters["nodes"] = benchmark::Counter(double(nodes), benchmark::Counter::kAvgIterations);
    c.dm.Disconnect();
}

void BM_RegistryTreeRaw(benchmark::State& state)
{
    Connected c;
    std::int64_t rows = 0;
    for (auto _ : state) {
        // The statements are made again on every iteration, so their preparation is measured along
        // with the fetch.
        fb::Statement tree = c.dm.readStatement(QStringLiteral(
            "select s.ID_STREET, s.NAME, h.ID_HOUSE, h.NUMBER, h.BUILDING, h.KORPUS "
            "from STREET s left join HOUSE h on h.STREET_ID = s.ID_STREET where s.REGION_ID = 2 "
            "order by s.NAME, s.ID_STREET, h.SORTNUM, h.NUMBER, h.BUILDING, h.KORPUS, h.ID_HOUSE"));
        for (const fb::Row& row : tree.fetchAll())
            rows += row.size() > 0;
        fb::Statement devices = c.dm.readStatement(QStringLiteral(
            "select c.ID_CONC, c.MODEL_ID, ch.ID_CHANNEL, ch.CHANNEL_NUMBER, ch.DEVICE_ID, ch.SERV_ID, ch.IN_OUT, "
            "ch.FLAT, d.NAME from CONC c left join CHANNEL ch on ch.CONC_ID = c.ID_CONC "
            "left join DEVICE d on d.ID_DEVICE = ch.DEVICE_ID where c.HOUSE_ID = :h order by c.ID_CONC, ch.CHANNEL_NUMBER"));
        // The same house as BM_RegistryTree, so both benchmarks read the same rows.
        devices.setInt32(QStringLiteral("h"), kHouse);
        for (const fb::Row& row : devices.fetchAll())
            rows += row.size() > 0;
    }
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
    c.dm.Disconnect();
}

} // namespace

BENCHMARK(BM_RegistryTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegistryTreeRaw)->Unit(benchmark::kMillisecond);

// Compares the real time per iteration of BM_RegistryTree with BM_RegistryTreeRaw from the same
// run. The result is printed after the run against a limit of 2.0.
static const bench::RatioRegistrar kRegistryTreeRatio("registry_tree", "BM_RegistryTree", "BM_RegistryTreeRaw", 2.0);

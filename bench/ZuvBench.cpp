// ZUV registration on a generated site (1,000 houses, 50,000 concentrators,
// 100,000 channels): the registration grid of a house with 600 radio meters
// (SHOW_RADIO_ZUVS read into the grid's rows) against a plain select of the
// same rows with their service and meter-type names, in the grid's order, and a 2,000-line registration file
// against 2,000 prepared ADD_RADIO_ZUV calls with the same commits.
#include "bench/Ratio.h"

#include "data/Tdm.h"
#include "db/Schema.h"
#include "fb/Attachment.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"
#include "registry/zuv/RegistrationFiles.h"
#include "registry/zuv/ZuvStore.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace {

// Houses get ids and numbers 1 to 1000; house 1 holds only the radio modules, and mod(c, 999) + 2
// spreads the wired concentrators over houses 2 to 1000.
constexpr int kHouses = 1000;
constexpr int kConcentrators = 50000;
constexpr int kRadioModules = 300;  ///< of house 1, two meters each
// The 300 radio modules take consecutive ids from here, above both the wired ids and the file's
// concentrators, so clearFile never removes them.
constexpr int kFirstModule = 0x1000001;
// With 16 inputs per concentrator, 2,000 lines use concentrators 60001 to 60125, all inside the
// range clearFile deletes.
constexpr int kFileLines = 2000;
constexpr int kFileFirstConc = 60001;  ///< the file's wired ZUV-16, 16 inputs each, in house 2

// Members are destroyed in reverse order, so the data module and the attachment close before the
// temporary directory and its database file are removed.
struct Site {
    QTemporaryDir dir;
    std::optional<fb::Attachment> attachment;
    app::Tdm dm;
};

// Each statement runs in a transaction of its own and is committed at once, so every later setup
// step sees the rows of the earlier ones.
void run(fb::Attachment& att, const QString& sql)
{
    fb::Transaction tr(att);
    {
        // The inner scope ends the statement before the commit.
        fb::Statement st(tr, sql, fb::Syntax::Verbatim);
        st.execute();
    }
    tr.commit();
}

Site& site()
{
    // Built on the first call and shared by all four benchmarks; each calls site() before its
    // timed loop, so the setup is never timed.
    static std::unique_ptr<Site> s;
    if (s)
        return *s;
    s = std::make_unique<Site>();
    const QString path = QDir(s->dir.path()).filePath(QStringLiteral("zuv-site.fdb"));
    s->attachment.emplace(fb::Attachment::create(path, fb::ConnectionParams{}));
    fb::Attachment& att = *s->attachment;
    // The schema must exist before any of the inserts below.
    db::buildFreshDatabase(att);
    run(att, "insert into DEVICE (ID_DEVICE, NAME, FACTOR, MAX_DIGIT) values (1, 'ВСКМ', 0.01, 1)");
    run(att, "insert into STREET (ID_STREET, REGION_ID, NAME) values (1, 2, 'Садовая')");
    run(att, QStringLiteral("execute block as declare h integer = 1; begin while (h <= %1) do begin "
                            "insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER) values (:h, 1, :h); h = h + 1; end end")
                 .arg(kHouses));
    // Wired concentrators (1000..50699) spread over the houses, two meters
    // each; house 1 gets the radio modules behind repeater 310.
    run(att, QStringLiteral("execute block as declare c integer = 1; begin while (c <= %1) do begin "
                            "insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, UIN, RADIO_ID) values (:c + 999, 2, mod(:c, %2) + 2, "
                            "'0', 0); c = c + 1; end end")
                 .arg(kConcentrators - kRadioModules).arg(kHouses - 1));
    // Model 3 gets no channels, because the channel insert takes only models 2 and 4.
    run(att, "insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, UIN) values (310, 3, 1, '520231429')");
    // RADIO_ID cycles 1 to 16 over the 300 modules of house 1.
    run(att, QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                            "insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, UIN, RADIO_ID) values (%2 + :i, 4, 1, '310', "
                            "mod(:i, 16) + 1); i = i + 1; end end")
                 .arg(kRadioModules).arg(kFirstModule));
    // Two channels for each of the 49,700 wired and 300 radio concentrators make 100,000 channels;
    // house 1 gets 600 of them, the grid's rows, and FLAT cycles 0 to 119.
    run(att, "execute block as declare c integer; declare n integer = 0; begin "
             "for select ID_CONC from CONC where MODEL_ID in (2, 4) into :c do begin "
             "insert into CHANNEL (CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT, WINP) "
             "values (:c, 1, 1, 1, 'S' || :c || '-1', mod(:n, 120), 0, '');"
             "insert into CHANNEL (CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT, WINP) "
             "values (:c, 2, 1, 2, 'S' || :c || '-2', mod(:n, 120), 0, ''); n = n + 1; end end");
    // Selectivity as a site that has lived a while has it.
    run(att, "execute block as declare n varchar(63); begin for select trim(RDB$INDEX_NAME) from RDB$INDICES "
             "where RDB$RELATION_NAME in ('CONC', 'CHANNEL') into :n do "
             "execute statement 'set statistics index \"' || n || '\"'; end");
    app::TdmSettings settings;
    settings.databaseName = path;
    settings.user = QStringLiteral("SYSDBA");
    s->dm.setSettingsSource([settings] { return settings; });
    // A non-zero result from Connect is taken as failure and stops the bench.
    if (s->dm.Connect() != 0)
        throw std::runtime_error("the bench site cannot be opened by the data module");
    return *s;
}

void BM_RadioZuvGrid(benchmark::State& state)
{
    Site& s = site();
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = registry::zuv::houseZuvRows(s.dm, 1).size();
        // Ends each pass on the data module's read-only transaction, as the raw select commits its
        // own transaction each pass.
        s.dm.ibtrReadOnly().commitRetaining();
    }
    // Both grid benchmarks report their row count, so a mismatch between the grid and the select
    // shows in the output.
    state.counters["rows"] = double(rows);
}

void BM_RadioZuvRawSelect(benchmark::State& state)
{
    Site& s = site();
    std::size_t rows = 0;
    for (auto _ : state) {
        // A fresh read-only, read-committed transaction for each pass.
        fb::Transaction tr(*s.attachment, fb::TransactionOptions::readOnlyCommitted());
        // The same house, columns and order as the grid: flat, concentrator, channel number.
        fb::Statement st(tr, QStringLiteral(
            "select c.FLAT, s.NAME, d.NAME, c.UIN, c.CONC_ID, c.CHANNEL_NUMBER, c.WINP, k.UIN, k.RADIO_ID, "
            "c.ID_CHANNEL from CONC k join CHANNEL c on c.CONC_ID = k.ID_CONC "
            "left join DEVICE d on d.ID_DEVICE = c.DEVICE_ID left join SERVICE s on s.ID_SERV = c.SERV_ID "
            "where k.HOUSE_ID = 1 order by c.FLAT, c.CONC_ID, c.CHANNEL_NUMBER"));
        rows = st.fetchAll().size();
        tr.commit();
    }
    state.counters["rows"] = double(rows);
}

std::vector<registry::zuv::FileLine> fileLines()
{
    std::vector<registry::zuv::FileLine> lines;
    // Line i goes to flat i / 4 + 1, concentrator 60001 + i / 16 and input i % 16 + 1, with a
    // unique UIN "F" + i; for i = 17 that is flat 5, concentrator 60002, input 2.
    for (int i = 0; i < kFileLines; ++i)
        lines.push_back({i + 1,
                         {QString::number(i / 4 + 1), QStringLiteral("ХВС"), QStringLiteral("F%1").arg(i),
                          QStringLiteral("1"), QString::number(kFileFirstConc + i / 16), QString::number(i % 16 + 1),
                          QString(), QString(), QString(), QString()},
                         false});
    return lines;
}

void clearFile(Site& s)
{
    // Deletes channels before their concentrators, so each pass imports into an empty range of
    // house 2.
    run(*s.attachment, QStringLiteral("execute block as begin delete from CHANNEL where CONC_ID between %1 and %2; "
                                      "delete from CONC where ID_CONC between %1 and %2; end")
                           .arg(kFileFirstConc).arg(kFileFirstConc + kFileLines / 16));
}

void BM_ImportKind0(benchmark::State& state)
{
    Site& s = site();
    const auto lines = fileLines();
    registry::zuv::HouseTarget target;
    target.house = 2;
    for (auto _ : state) {
        // The cleanup is kept out of the measured time.
        state.PauseTiming();
        clearFile(s);
        state.ResumeTiming();
        const auto report = registry::zuv::importRegistration(s.dm, lines, target, 0);
        // importRegistration reports problems as lines, so any line marks the run as failed
        // instead of timing a partial import.
        if (!report.lines.isEmpty())
            state.SkipWithError(report.lines.first().toStdString().c_str());
    }
}

void BM_ImportKind0RawCalls(benchmark::State& state)
{
    Site& s = site();
    const auto lines = fileLines();
    for (auto _ : state) {
        state.PauseTiming();
        clearFile(s);
        state.ResumeTiming();
        fb::Transaction tr(*s.attachment);
        // House 2 and the fixed arguments stay in the text; only flat, UIN, concentrator and input
        // change per line, taken from the same fields the importer reads.
        fb::Statement st(tr, QStringLiteral("select RES, NEW_CID from ADD_RADIO_ZUV (2, :f, 1, 1, :u, :c, :i, '', 0, 0, "
                                            "0, 0, 1)"));
        for (const auto& line : lines) {
            st.setInt32(QStringLiteral("f"), line.fields[0].toInt());
            st.setString(QStringLiteral("u"), line.fields[2]);
            st.setInt32(QStringLiteral("c"), line.fields[4].toInt());
            st.setInt32(QStringLiteral("i"), line.fields[5].toInt());
            st.execute();
            // The RES and NEW_CID row is fetched but not checked.
            st.fetch();
            st.close();
            // Commits after every call, matching the per-line commits the header gives the
            // importer.
            tr.commitRetaining();
        }
        tr.commit();
    }
}

} // namespace

BENCHMARK(BM_RadioZuvGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RadioZuvRawSelect)->Unit(benchmark::kMillisecond);
// Each iteration clears and re-imports 2,000 lines, so the count is fixed at 3.
BENCHMARK(BM_ImportKind0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportKind0RawCalls)->Unit(benchmark::kMillisecond)->Iterations(3);

// Registers each measured path with its raw counterpart under a named ratio and the factor given
// last.
static const bench::RatioRegistrar kGridRatio("radio_zuv_grid", "BM_RadioZuvGrid", "BM_RadioZuvRawSelect", 2.0);
static const bench::RatioRegistrar kImportRatio("import_kind0", "BM_ImportKind0", "BM_ImportKind0RawCalls", 1.5);

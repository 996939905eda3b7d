// Arbitrary replies fed to the protocol core: garbage, silence, frames with
// wrong addresses, commands, lengths and checksums, truncated frames and
// random high bits. A fixed seed keeps the run repeatable. Whatever arrives,
// the driver must answer with one of its codes, never ask the host for more
// bytes than its buffer holds, and never write outside the host's block.
// Built with -DRSZUV_ASAN=ON the same loop runs under AddressSanitizer.
#include "driver/rsdev.h"
#include "sim/host/DriverHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <random>
#include <set>

namespace {

constexpr int32_t kTimeout = 1460;

struct FuzzLine {
    std::mt19937 rng{20261215};
    std::deque<uint8_t> pending;
    uint8_t address = 1;
    int badReads = 0;
    int requests = 0;

    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

    int expectedLength(uint8_t command)
    {
        switch (command) {
        case 1: return 3;
        case 3: return 6;
        case 4: return 1 + pick(2);
        case 5: return pick(2) ? 80 : 79;
        case 6: return pick(2) ? 2 : 4;
        case 7: return 72;
        case 9: return 1;
        case 12:
        case 13: return 2;
        default: return 0;
        }
    }

    void reply(const uint8_t* request)
    {
        pending.clear();
        const int kind = pick(12);
        if (kind == 0) {  // line noise
            const int n = pick(300);
            for (int i = 0; i < n; ++i)
                pending.push_back(static_cast<uint8_t>(rng()));
            return;
        }
        if (kind == 1)  // silence
            return;
        std::vector<uint8_t> f;
        f.push_back(pick(10) == 0 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(address | 0x80));
        f.push_back(pick(10) == 0 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(request[1] | 0x80));
        int n;
        switch (pick(5)) {
        case 0: n = pick(256); break;       // any announced length
        case 1: n = pick(8); break;         // short
        case 2: n = 60 + pick(30); break;   // around the current-value sizes
        default: n = expectedLength(request[1]); break;
        }
        f.push_back(static_cast<uint8_t>(n));
        const int highBitOdds = 1 + pick(8);
        for (int i = 0; i < n; ++i) {
            uint8_t b = static_cast<uint8_t>(rng());
            if (pick(highBitOdds) != 0)
                b &= 0x7F;
            // Plausible dates now and then, so the deeper paths run too.
            if (pick(3) == 0)
                b = static_cast<uint8_t>(1 + pick(28));
            f.push_back(b);
        }
        // Known types, real dates and small archive counts often enough for
        // the deeper paths to run. The computer's clock stands at 9 December
        // 2025, 12:00.
        if (pick(3) != 0) {
            auto put = [&f](size_t at, std::initializer_list<int> bytes) {
                for (int b : bytes)
                    if (at < f.size())
                        f[at++] = static_cast<uint8_t>(b);
            };
            switch (request[1]) {
            case 1: put(3, {pick(2) ? 1 : 10}); break;
            case 3: put(3, {pick(60), pick(60), pick(24), 1 + pick(28), 12, 25}); break;
            case 5:
            case 7: put(67, {pick(60), pick(24), 1 + pick(28), 12, 25}); break;
            case 6: put(3, {pick(40), 0, pick(40), 0}); break;
            default: break;
            }
        }
        uint8_t sum = 0;
        for (uint8_t b : f)
            sum = static_cast<uint8_t>(sum + b);
        f.push_back(pick(8) == 0 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(-sum));
        if (pick(10) == 0)  // cut short on the wire
            f.resize(static_cast<size_t>(pick(static_cast<int>(f.size()))));
        pending.insert(pending.end(), f.begin(), f.end());
    }
};

FuzzLine* g_fuzz = nullptr;

int32_t fuzzWrite(uint32_t, const void* data, int32_t length)
{
    if (length < 4)
        return 9999;
    ++g_fuzz->requests;
    g_fuzz->reply(static_cast<const uint8_t*>(data));
    return 0;
}

int32_t fuzzRead(uint32_t, void* buffer, int32_t capacity, int32_t count)
{
    if (count > capacity || count < 0) {
        ++g_fuzz->badReads;
        return 9998;
    }
    if (g_fuzz->pending.size() < static_cast<size_t>(count))
        return kTimeout;
    auto* out = static_cast<uint8_t*>(buffer);
    for (int i = 0; i < count; ++i) {
        out[i] = g_fuzz->pending.front();
        g_fuzz->pending.pop_front();
    }
    return 0;
}

} // namespace

TEST(Fuzz, ArbitraryRepliesNeverBreakTheDriver)
{
    FuzzLine line;
    g_fuzz = &line;
    const std::set<int32_t> codes = {0, 100, 101, 132, 601, 602, 603, 701, 908, kTimeout};
    const double now = 46000.5;
    int operations = 0;
    std::map<std::pair<int, int32_t>, int> outcomes;  // (operation, result) -> times
    long archiveRecords = 0;
    for (int round = 0; round < 3000; ++round) {
        const int32_t records = line.pick(4) == 0 ? line.pick(10) : 40 + line.pick(60);
        simhost::ResultBuffer buffer(records * 24 + line.pick(24));
        rszuv::RSDevice::Options options;
        options.retryWaitMs = 0;
        options.clock = [now] { return now; };
        rszuv::RSDevice device(1, rszuv::HostLine{0, &fuzzWrite, &fuzzRead}, buffer.data(),
                               rszuv::DriverConfig::fromText("pause=3\n"), [](const std::string&) {},
                               options);
        const int steps = 1 + line.pick(6);
        for (int s = 0; s < steps; ++s) {
            int32_t r = 0;
            int32_t n = -1;
            const int kindOf = line.pick(s == 0 ? 1 : 6);
            switch (kindOf) {
            case 0: {
                auto* status = static_cast<uint8_t*>(buffer.data());
                r = device.initDevice(status, buffer.size());
                n = 0;
                break;
            }
            case 1:
                r = device.readCurrent(n);
                EXPECT_LE(n, buffer.size() / 24);
                break;
            case 2:
                r = device.readArchive(2, now - line.pick(40), now - 1, n);
                EXPECT_LE(n, buffer.size() / 24);
                EXPECT_EQ(n % 24, 0);
                archiveRecords += n;
                break;
            case 3:
                r = device.readDeviceInfo(n);
                EXPECT_LE(n, buffer.size());
                break;
            case 4:
                r = device.clockCheck();
                n = 0;
                break;
            default:
                r = device.tariffCheck();
                n = 0;
                break;
            }
            ++operations;
            ++outcomes[{kindOf, r}];
            EXPECT_TRUE(codes.count(r)) << "round " << round << " result " << r;
            EXPECT_GE(n, 0);
            ASSERT_TRUE(buffer.guardIntact()) << "round " << round;
        }
    }
    EXPECT_EQ(line.badReads, 0);
    // The deeper paths ran: values, archive entries and descriptions came back.
    EXPECT_GT(outcomes[std::make_pair(1, 0)], 20);
    EXPECT_GT(archiveRecords, 0);
    EXPECT_GT(outcomes[std::make_pair(3, 0)], 20);
    if (std::getenv("RSZUV_FUZZ_REPORT"))
        for (const auto& [key, times] : outcomes)
            std::printf("operation %d result %d: %d times\n", key.first, key.second, times);
}

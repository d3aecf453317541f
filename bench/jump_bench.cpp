// The jump sweep: 1000 random jumps over a field of 500 ledges and poles
// in the markup manager; each PLAYER_LedgeSweep finds the link and edge the
// flight catches. Against a plain loop sampling each parabola every 0.05
// frames against every edge of every link, applying the same tests to the
// sampled nearest moment. Reports how many jumps the two answer alike.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/paired.h"
#include "core/general_data.h"
#include "core/math/angles.h"
#include "player/ledge_sweep.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/markup/markup.h"
#include "world/markup/markup_format.h"

namespace {

constexpr int32_t kLedges = 400;
constexpr int32_t kPoles = 100;
constexpr int32_t kLinks = kLedges + kPoles;
constexpr int32_t kJumps = 1000;
constexpr uint32_t kLedgeKind = 0x40000000;
constexpr uint32_t kPoleKind = 0x4000000;
constexpr float kGravity = -5.72443f;
constexpr float kBelow = 60.0f, kAbove = 60.0f, kReach = 40.0f;
constexpr float kSampleStep = 0.05f;

float Scatter(uint32_t i, uint32_t salt) {
    uint32_t x = i * 2654435761u + salt * 40503u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return float(x % 10000u) / 10000.0f;
}

struct Jump {
    Vector start;
    Vector launch;  // heading frame
    float heading;
};

struct Choice {
    const MarkupRecord* record = nullptr;
    int32_t edge = -1;
    bool operator==(const Choice& o) const { return record == o.record && (!record || edge == o.edge); }
};

class JumpBench {
public:
    JumpBench() : general(512, 0), block(2048, 0) {
        MARKUP_Create(kLinks, 40 * kLinks);
        records.resize(kLinks);
        lines.resize(size_t(kLinks) * 48);
        for (int32_t i = 0; i < kLinks; ++i) {
            MarkupPolyline* line = reinterpret_cast<MarkupPolyline*>(lines.data() + size_t(i) * 48);
            line->count = 2;
            Vector* p = MARKUP_PolylinePoints(line);
            const float x = 2000.0f * Scatter(uint32_t(i), 1) - 1000.0f, y = 2000.0f * Scatter(uint32_t(i), 2) - 1000.0f;
            const float z = 300.0f * Scatter(uint32_t(i), 3) - 100.0f;
            MarkupRecord& r = records[size_t(i)];
            r = MarkupRecord{};
            r.segment = -1;
            r.polyline = line;
            if (i < kLedges) {
                const float a = 6.2831855f * Scatter(uint32_t(i), 4);
                p[0] = Vector(x, y, z);
                p[1] = Vector(x + 200.0f * std::cos(a), y + 200.0f * std::sin(a), z);
                r.flags = kLedgeKind;
            } else {
                p[0] = Vector(x, y, z);
                p[1] = Vector(x, y, z + 250.0f);
                r.flags = kPoleKind;
            }
        }
        // Both kinds' margins (their rows of the general data) and reach
        // records (their slots in her object's data): a fixed reach and a
        // wide window over the edge.
        const float margins[3] = {kBelow, kAbove, kReach};
        for (uint32_t row : {228u, 168u}) memcpy(general.data() + row, margins, sizeof margins);
        savedGeneral = g_generalGameData;
        g_generalGameData = general.data();
        reach[53] = 0x80;
        const int16_t low = -1000, high = 1000;
        memcpy(reach + 56, &low, 2);
        memcpy(reach + 62, &high, 2);
        const uint32_t address = uint32_t(uintptr_t(reach));
        for (uint32_t slot : {1464u, 1472u}) memcpy(block.data() + slot, &address, 4);
        her = Instance{};
        her.objectBlock = block.data();
        savedPlayer = g_gameTracker.playerInstance.Get();
        g_gameTracker.playerInstance = &her;
        MARKUP_AddRecords(g_markupManager, records.data(), kLinks, kMarkupAllKinds, nullptr);

        for (int32_t j = 0; j < kJumps; ++j) {
            const uint32_t u = uint32_t(j) + 1000u;
            jumps.push_back({Vector(1600.0f * Scatter(u, 5) - 800.0f, 1600.0f * Scatter(u, 6) - 800.0f,
                                    200.0f * Scatter(u, 7) - 100.0f),
                             Vector(0.0f, -(5.0f + 15.0f * Scatter(u, 8)), 10.0f + 30.0f * Scatter(u, 9)),
                             6.2831855f * Scatter(u, 10)});
        }
    }
    ~JumpBench() {
        g_gameTracker.playerInstance = savedPlayer;
        g_generalGameData = savedGeneral;
        MARKUP_Destroy(g_markupManager);
    }

    void Query(const Jump& jump, LedgeSweepQuery* q) const {
        q->start = jump.start;
        q->launchVelocity = jump.launch;
        q->extraVelocity = Vector(0.0f, 0.0f, 0.0f);
        q->gravity = kGravity;
        q->launchHeading = jump.heading;
        q->minimumTime = 0.0f;
        q->minimumDistance = 0.0f;
        q->coneAngle = 3.2f;
        q->jumpKind = 1;
    }

    Choice Ours(const Jump& jump) const {
        LedgeSweepQuery q{};
        Query(jump, &q);
        LedgeSweepHit hit{};
        if (!PLAYER_LedgeSweep(q, &hit)) return {};
        return {hit.link->record, hit.edge};
    }

    // The sweep's tests for these kinds (reach, height band, apex, the
    // ledge's side) at a moment; its score, or no score when one fails.
    static float Test(const MarkupRecord& r, const Vector& a, const Vector& b, const Vector& e, const Jump& jump,
                      const Vector& apex, float t, const Vector& point, const Vector& at) {
        constexpr float kNone = 3.4e38f;
        const float miss = std::hypot(at.x - point.x, at.y - point.y);
        if (!(miss < kReach)) return kNone;
        const float lo = std::fmin(a.z, b.z);
        if (at.z < lo - kBelow || at.z > lo + kAbove) return kNone;
        if (apex.z < point.z) return kNone;
        const Vector d(point.x - jump.start.x, point.y - jump.start.y, 0.0f);
        if ((r.flags & kLedgeKind) && !(d.x * -e.y + d.y * e.x > 0.0f)) return kNone;
        return 100.0f * t + miss;
    }

    // Every link: each sampled moment of closest approach to its segment,
    // tested, the best scored as the sweep scores.
    Choice Plain(const Jump& jump) const {
        Vector v;
        MATH_RotateXY(&v, jump.launch, jump.heading);
        const JumpTrajectory flight{jump.start, v, kGravity, 30.0f};
        float apexTime = -v.z / kGravity;
        if (apexTime < 0.0f) apexTime = 0.0f;
        Vector apex;
        flight.PositionAt(&apex, apexTime);
        Choice best;
        float bestScore = 3.4e38f;
        for (const MarkupRecord& r : records) {
            const Vector* p = MARKUP_PolylinePoints(r.polyline.Get());
            const Vector a = p[0], b = p[1];
            const Vector e(b.x - a.x, b.y - a.y, b.z - a.z);
            const float l2 = e.x * e.x + e.y * e.y + e.z * e.z;
            // Every sampled moment nearer than both neighbours is a moment of
            // closest approach; each is tested as the sweep tests its own.
            float previous = 3.4e38f, current = 3.4e38f;
            Vector currentPoint{}, currentAt{};
            for (float t = 0.0f; t < 30.0f + kSampleStep; t += kSampleStep) {
                Vector at;
                flight.PositionAt(&at, t);
                float s = ((at.x - a.x) * e.x + (at.y - a.y) * e.y + (at.z - a.z) * e.z) / l2;
                s = s < 0.0f ? 0.0f : s > 1.0f ? 1.0f : s;
                const Vector c(a.x + s * e.x, a.y + s * e.y, a.z + s * e.z);
                const float d = (c.x - at.x) * (c.x - at.x) + (c.y - at.y) * (c.y - at.y) + (c.z - at.z) * (c.z - at.z);
                const float before = t - kSampleStep;
                // Moments inside the flight only: the start and the 30th
                // frame are no approach the sweep takes.
                if (before > 0.0f && before < 30.0f && current < previous && current <= d) {
                    const float score = Test(r, a, b, e, jump, apex, before, currentPoint, currentAt);
                    if (score < bestScore) {
                        bestScore = score;
                        best = {&r, 0};
                    }
                }
                previous = current;
                current = d;
                currentPoint = c;
                currentAt = at;
            }
        }
        return best;
    }

    std::vector<Jump> jumps;

private:
    std::vector<MarkupRecord> records;
    std::vector<uint8_t> lines;
    std::vector<uint8_t> general;
    std::vector<uint8_t> block;
    alignas(16) uint8_t reach[72] = {};
    Instance her{};
    Instance* savedPlayer = nullptr;
    uint8_t* savedGeneral = nullptr;
};

void BM_JumpSweep(benchmark::State& state) {
    JumpBench bench;
    int32_t same = 0, caught = 0;
    for (const Jump& jump : bench.jumps) {
        const Choice ours = bench.Ours(jump);
        same += ours == bench.Plain(jump);
        caught += ours.record != nullptr;
    }
    BENCH_RunPaired(
        state, double(kJumps), "ledge_sweep", "plain_sampling",
        [&] {
            for (const Jump& jump : bench.jumps) benchmark::DoNotOptimize(bench.Ours(jump));
        },
        [&] {
            for (const Jump& jump : bench.jumps) benchmark::DoNotOptimize(bench.Plain(jump));
        });
    state.counters["ledge_sweep_us"] = state.counters["ledge_sweep_ns_per_op"] / 1000.0;
    state.counters["plain_sampling_us"] = state.counters["plain_sampling_ns_per_op"] / 1000.0;
    state.counters["same_choice"] = same;
    state.counters["jumps_catching"] = caught;
}
BENCHMARK(BM_JumpSweep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

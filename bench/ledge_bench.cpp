// Her ledge search: 200 ledges (straight edges scattered over a
// 4000-unit square at heights in and out of her band) on the markup holder;
// each frame PLAYER_FindNearLedges picks the best two and PLAYER_CanGrabLink
// tests the best one. Against a plain loop over every polyline finding the
// same two nearest in-band points by brute force. The two must agree.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/paired.h"
#include "player/blend/interpo_blend.h"
#include "player/markup/markup_search.h"
#include "player/markup_hang_geometry.h"
#include "player/markup_reach.h"
#include "player/player_tuning.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/markup/markup.h"
#include "world/markup/markup_format.h"

namespace {

constexpr int32_t kLedges = 200;
// One segment each: a ledge's own second-nearest segment, which the search
// may also offer, does not arise.
constexpr int32_t kPointsPerLedge = 2;
constexpr float kBandLow = 50.0f, kBandHigh = 200.0f, kNear = 2000.0f;

// Records and their polylines in one block, as a unit's data would hold them.
struct LedgeField {
    std::vector<MarkupRecord> records;
    std::vector<uint8_t> lines;
    MarkupPolyline* Line(int32_t i) {
        return reinterpret_cast<MarkupPolyline*>(lines.data() + size_t(i) * (16 + 16 * kPointsPerLedge));
    }
};

// A fixed scatter: no random source is needed for a benchmark's layout.
float Scatter(uint32_t i, uint32_t salt) {
    uint32_t x = i * 2654435761u + salt * 40503u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return float(x % 10000u) / 10000.0f;
}

struct Found {
    const MarkupRecord* record = nullptr;
    float distance = 1e30f;
};

class LedgeBench {
public:
    LedgeBench() : tuning(kPlayerTuningSize), block(2048) {
        INSTANCE_InitPool();
        holder = INSTANCE_Alloc();
        INSTANCE_RefSet(&gMarkupSearchHolder, holder);
        MARKUP_Create(2 * kLedges, 4 * kLedges);
        field.records.resize(kLedges);
        field.lines.resize(size_t(kLedges) * (16 + 16 * kPointsPerLedge));
        for (int32_t i = 0; i < kLedges; ++i) {
            MarkupPolyline* line = field.Line(i);
            line->count = kPointsPerLedge;
            Vector* p = MARKUP_PolylinePoints(line);
            const float x = 4000.0f * Scatter(uint32_t(i), 1) - 2000.0f, y = 4000.0f * Scatter(uint32_t(i), 2) - 2000.0f;
            const float z = 300.0f * Scatter(uint32_t(i), 3);
            p[0] = Vector(x, y, z);
            p[1] = Vector(x + 150.0f, y + 40.0f, z);
            MarkupRecord& r = field.records[size_t(i)];
            r = MarkupRecord{};
            r.flags = 0x40000000;
            r.segment = -1;
            r.polyline = line;
        }
        MARKUP_AddRecords(g_markupManager, field.records.data(), kLedges, kMarkupAllKinds, holder);

        auto set = [this](auto field, auto value) { memcpy(tuning.data() + field.offset, &value, sizeof value); };
        set(kTuningLedgeBandLow, int16_t(kBandLow));
        set(kTuningLedgeBandHigh, int16_t(kBandHigh));
        set(kTuningLedgeNearDistance, int16_t(kNear));
        set(kTuningStickTowardAngle, 360.0f);
        savedTuning = g_playerTuningBlock;
        g_playerTuningBlock = PlayerTuning{tuning.data()};

        reach.facingAngle = 120.0f;
        reach.maxDistance = 300.0f;
        reach.maxHeightGap = 300.0f;
        reach.releaseDistance = 3000.0f;
        reach.holdStart = 10;
        reach.holdMinimum = 4;
        reach.holdFrames = 3;
        reach.flags = kReachGrabByWalking;
        const uint32_t address = uint32_t(uintptr_t(&reach));
        memcpy(block.data() + 1464, &address, 4);
        her = Instance{};
        her.position = Vector(0.0f, 0.0f, 0.0f);
        her.objectBlock = block.data();
        savedPlayer = g_gameTracker.playerInstance.Get();
        g_gameTracker.playerInstance = &her;
        g_gameTracker.timeMult = 1.0f;
    }
    ~LedgeBench() {
        g_gameTracker.playerInstance = savedPlayer;
        g_playerTuningBlock = savedTuning;
        MARKUP_Destroy(g_markupManager);
        gMarkupSearchHolder = InstanceRef{};
    }

    int32_t Ours() {
        NearLedgeResult best{}, second{};
        const int32_t n = PLAYER_FindNearLedges(&her, &best, &second);
        if (n > 0) grabbed += PLAYER_CanGrabLink(static_cast<MarkupLink*>(const_cast<void*>(best.link)));
        oursBest = n > 0 ? static_cast<const MarkupLink*>(best.link)->record : nullptr;
        oursSecond = n > 1 ? static_cast<const MarkupLink*>(second.link)->record : nullptr;
        return n;
    }

    // Every segment of every polyline: the nearest point of each ledge, the
    // two nearest ledges whose point lies in the band.
    void Plain() {
        Found first, next;
        const Vector& q = her.position;
        for (const MarkupRecord& r : field.records) {
            const MarkupPolyline* line = r.polyline.Get();
            const Vector* p = MARKUP_PolylinePoints(line);
            float nearest = 1e30f;
            Vector at = p[0];
            for (uint32_t k = 0; k + 1 < line->count; ++k) {
                const Vector& a = p[k];
                const Vector& b = p[k + 1];
                const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
                const float l2 = dx * dx + dy * dy + dz * dz;
                float t = l2 > 0.0f ? ((q.x - a.x) * dx + (q.y - a.y) * dy + (q.z - a.z) * dz) / l2 : 0.0f;
                t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
                const Vector c(a.x + t * dx, a.y + t * dy, a.z + t * dz);
                const float d = (c.x - q.x) * (c.x - q.x) + (c.y - q.y) * (c.y - q.y) + (c.z - q.z) * (c.z - q.z);
                if (d < nearest) {
                    nearest = d;
                    at = c;
                }
            }
            const float gap = fabsf(at.z - q.z);
            if (gap < kBandLow || gap >= kBandHigh) continue;
            const float flat = hypotf(at.x - q.x, at.y - q.y);
            if (flat >= kNear) continue;
            if (flat < first.distance) {
                next = first;
                first = Found{&r, flat};
            } else if (flat < next.distance) {
                next = Found{&r, flat};
            }
        }
        plainBest = first.record;
        plainSecond = next.record;
    }

    // The same two ledges, in either order (ours puts the one more squarely
    // across her first).
    bool Agree() const {
        return (oursBest == plainBest && oursSecond == plainSecond) ||
               (oursBest == plainSecond && oursSecond == plainBest);
    }

    Instance her{};
    int32_t grabbed = 0;

private:
    LedgeField field;
    std::vector<uint8_t> tuning;
    std::vector<uint8_t> block;
    PlayerMarkupReach reach{};
    Instance* holder = nullptr;
    Instance* savedPlayer = nullptr;
    PlayerTuning savedTuning{};
    const MarkupRecord* oursBest = nullptr;
    const MarkupRecord* oursSecond = nullptr;
    const MarkupRecord* plainBest = nullptr;
    const MarkupRecord* plainSecond = nullptr;
};

void BM_NearLedges(benchmark::State& state) {
    LedgeBench bench;
    bench.Ours();
    bench.Plain();
    if (!bench.Agree()) {
        state.SkipWithError("the ledge search and the plain loop found different ledges");
        return;
    }
    BENCH_RunPaired(
        state, 1.0, "near_ledges", "plain_polylines", [&] { benchmark::DoNotOptimize(bench.Ours()); },
        [&] { bench.Plain(); });
    state.counters["near_ledges_us"] = state.counters["near_ledges_ns_per_op"] / 1000.0;
    state.counters["plain_polylines_us"] = state.counters["plain_polylines_ns_per_op"] / 1000.0;
}
BENCHMARK(BM_NearLedges)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

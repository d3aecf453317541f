// 10,000 key-track sets (a looping Bezier position track and a rotation
// track) advanced a frame and evaluated, against a plain loop over the same
// keys that keeps its own times and segments and evaluates them inline.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "anim/key_tracks.h"
#include "bench/paired.h"
#include "tools/anim/key_track_writer.h"

namespace {

constexpr int kSets = 10000;
constexpr int kKeys = 5;

// Draws one set from a linear congruential generator, so equal seeds give equal sets. Both tracks
// get the same key times, which lets the plain loop use one segment index for position and
// rotation alike.
KitSplineSet BenchSet(uint32_t seed) {
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // Fifteen bits of the state, scaled to 0 through 1 with both ends possible.
        return float((seed >> 16) & 0x7FFF) / 32767.0f;
    };
    KitVectorTrack position;
    position.flags = kTrackBezier | 2;
    KitRotationTrack rotation;
    rotation.flags = 2;
    float time = 0.0f;
    for (int k = 0; k < kKeys; ++k) {
        KitVectorKey key;
        key.time = time;
        // The order in which the arguments draw is up to the compiler, so components may differ
        // between builds; both sides are still built from one description and hold the same keys.
        key.value = Vector(next() * 1000.0f, next() * 1000.0f, next() * 1000.0f, 0.0f);
        key.handle1 = Vector(next() * 1000.0f, next() * 1000.0f, next() * 1000.0f, 0.0f);
        key.handle2 = Vector(next() * 1000.0f, next() * 1000.0f, next() * 1000.0f, 0.0f);
        position.keys.push_back(key);
        Quaternion q;
        // The fixed z of 1 keeps the axis from having zero length.
        q.FromAxisAngle(Vector(next(), next(), 1.0f), next() * 3.0f);
        rotation.keys.push_back({time, q});
        // Gaps run from 7 to 27, so key times strictly increase and a step of 1 is shorter than
        // any segment.
        time += 7.0f + next() * 20.0f;
    }
    return KitSplineSet{position, rotation, {}, next() * 10.0f};
}

// The reference's own clock of one set.
struct PlainClock {
    float time;
    // Index of the key that opens the current segment; it must restart at 0 when the time wraps,
    // because the search only moves forward.
    int key;
};

// One frame of the reference: wrap the time, step to the segment, and
// evaluate the Bezier and the slerp with the keys' stored reciprocals.
inline void PlainFrame(const VectorTrack* position, const RotationTrack* rotation, PlainClock* clock, Vector* p,
                       Quaternion* q) {
    const VectorKey* keys = position->Keys();
    const int last = position->count - 1;
    float t = clock->time + 1.0f;
    int k = clock->key;
    // With a length of 60, a time of 59.5 steps to 60.5 and wraps to 0.5 in segment 0.
    if (t >= position->length) {
        t -= position->length;
        k = 0;
    }
    while (k < last && t >= keys[k].end) ++k;
    clock->time = t;
    clock->key = k;
    const VectorKey& a = keys[k];
    // On the last key there is no successor, so it stands in for its own end instead of reading
    // past the array.
    const VectorKey& b = keys[k < last ? k + 1 : k];
    const float u = (t - a.start) * a.inverseLength, v = 1.0f - u;
    // Bernstein weights, which sum to 1: at u = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
    const float w0 = v * v * v, w1 = 3.0f * u * v * v, w2 = 3.0f * u * u * v, w3 = u * u * u;
    *p = Vector(w0 * a.value.x + w1 * a.handle2.x + w2 * b.handle1.x + w3 * b.value.x,
                w0 * a.value.y + w1 * a.handle2.y + w2 * b.handle1.y + w3 * b.value.y,
                w0 * a.value.z + w1 * a.handle2.z + w2 * b.handle1.z + w3 * b.value.z,
                w0 * a.value.w + w1 * a.handle2.w + w2 * b.handle1.w + w3 * b.value.w);
    const RotationKey* r = rotation->Keys();
    if (k < last)
        Quaternion::Slerp(q, r[k].value, r[k + 1].value, (t - r[k].start) * r[k].inverseLength);
    else
        *q = r[k].value;
}

void BM_KeyTrackSets(benchmark::State& state) {
    std::vector<std::unique_ptr<KitSplineMemory>> ours;
    std::vector<std::unique_ptr<KitSplineMemory>> theirs;
    std::vector<PlainClock> clocks;
    for (int i = 0; i < kSets; ++i) {
        const KitSplineSet desc = BenchSet(uint32_t(i) * 7919u + 1u);
        ours.push_back(std::make_unique<KitSplineMemory>(desc));
        theirs.push_back(std::make_unique<KitSplineMemory>(desc));
        const SplineSet* set = theirs.back()->Set();
        // Starts the plain clock where the set's own cursor stands, so both sides begin at the
        // same time and segment.
        clocks.push_back({set->positionCursor.time, set->positionCursor.key});
    }
    std::vector<SplineSet*> sets;
    for (auto& m : ours) sets.push_back(m->Set());
    // Both loops add into this, so the evaluated results are used and the work cannot be dropped.
    Vector sink(0.0f, 0.0f, 0.0f, 0.0f);
    BENCH_RunPaired(
        state, kSets, "sets", "plain",
        [&] {
            for (SplineSet* set : sets) {
                SPLINE_AdvanceTime(set, 1.0f);
                Vector p;
                Quaternion q;
                SPLINE_EvalPosition(set, &p);
                SPLINE_EvalOrientation(set, &q);
                sink.x += p.x + q.x;
            }
            benchmark::DoNotOptimize(sink);
        },
        [&] {
            for (int i = 0; i < kSets; ++i) {
                SplineSet* set = theirs[size_t(i)]->Set();
                Vector p;
                Quaternion q;
                PlainFrame(set->position, set->rotation, &clocks[size_t(i)], &p, &q);
                sink.x += p.x + q.x;
            }
            benchmark::DoNotOptimize(sink);
        });
}
BENCHMARK(BM_KeyTrackSets)->Name("KeyTracks/SetsOverPlain")->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

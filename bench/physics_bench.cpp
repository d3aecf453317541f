// The physics engine against ODE, run side by side on the same scenes.
//
// Broad phase: 350 boxes (the game world's geometry count) drifting 1 to 3
// units a frame and bouncing inside a cube of 4000 units, for 300 frames.
// Ours moves each box and walks every pair list; ODE's sweep-and-prune space
// moves the same boxes (geometries without bodies) and collides with a
// callback that only counts. Odd runs play the frames forward, even runs
// backward, so every run starts where the last one ended.
#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <cstdint>
#include <vector>

#include "bench/paired.h"
#include "core/util/random.h"
#include "physics/sweep_and_prune.h"

namespace {

constexpr int32_t kBoxes = 350;
constexpr int32_t kFrames = 300;
constexpr float kCube = 4000.0f;

struct Scene {
    std::vector<Vector> half;     // per box
    std::vector<Vector> centres;  // per frame, per box
    const Vector& Centre(int32_t frame, int32_t box) const { return centres[size_t(frame) * kBoxes + size_t(box)]; }
};

const Scene& BoxScene() {
    static const Scene scene = [] {
        Scene s;
        RandomGenerator random;
        random.Seed(3401);
        auto unit = [&random] { return float(random.Next() % 100000u) / 100000.0f; };
        std::vector<Vector> at(kBoxes), velocity(kBoxes);
        for (int32_t i = 0; i < kBoxes; ++i) {
            s.half.push_back(Vector(20 + 180 * unit(), 20 + 180 * unit(), 20 + 180 * unit()));
            at[i] = Vector(kCube * unit(), kCube * unit(), kCube * unit());
            Vector direction(unit() - 0.5f, unit() - 0.5f, unit() - 0.5f);
            direction.Normalize();
            const float speed = 1.0f + 2.0f * unit();
            velocity[i] = Vector(direction.x * speed, direction.y * speed, direction.z * speed);
        }
        s.centres.reserve(size_t(kFrames) * kBoxes);
        for (int32_t frame = 0; frame < kFrames; ++frame)
            for (int32_t i = 0; i < kBoxes; ++i) {
                float* p = &at[i].x;
                float* v = &velocity[i].x;
                for (int k = 0; k < 3; ++k) {
                    p[k] += v[k];
                    if (p[k] < 0.0f || p[k] > kCube) v[k] = -v[k];
                }
                s.centres.push_back(at[i]);
            }
        return s;
    }();
    return scene;
}

Vector Min(const Vector& c, const Vector& h) {
    return Vector(c.x - h.x, c.y - h.y, c.z - h.z);
}

Vector Max(const Vector& c, const Vector& h) {
    return Vector(c.x + h.x, c.y + h.y, c.z + h.z);
}

struct OurBroadPhase {
    SweepAndPrune* sap;
    std::vector<SapBox*> boxes;
    int64_t pairs = 0;

    explicit OurBroadPhase(const Scene& scene) : sap(SweepAndPrune::Create(kBoxes, 4 * kBoxes)) {
        for (int32_t i = 0; i < kBoxes; ++i)
            boxes.push_back(
                sap->AddBox(Min(scene.Centre(0, i), scene.half[i]), Max(scene.Centre(0, i), scene.half[i]), 0));
    }
    ~OurBroadPhase() { SweepAndPrune::Destroy(sap); }

    void Frame(const Scene& scene, int32_t frame) {
        for (int32_t i = 0; i < kBoxes; ++i) {
            const Vector& c = scene.Centre(frame, i);
            sap->MoveBox(boxes[i], Min(c, scene.half[i]), Max(c, scene.half[i]));
        }
        int64_t entries = 0;
        for (const SapBox* box : boxes)
            for (const SapPair* p = box->pairs; p; p = p->next) ++entries;
        pairs += entries / 2;
    }
};

struct OdeBroadPhase {
    dSpaceID space;
    std::vector<dGeomID> geoms;
    int64_t pairs = 0;

    explicit OdeBroadPhase(const Scene& scene) : space(dSweepAndPruneSpaceCreate(nullptr, dSAP_AXES_XYZ)) {
        for (int32_t i = 0; i < kBoxes; ++i) {
            const Vector& h = scene.half[i];
            dGeomID g = dCreateBox(space, 2.0 * h.x, 2.0 * h.y, 2.0 * h.z);
            const Vector& c = scene.Centre(0, i);
            dGeomSetPosition(g, c.x, c.y, c.z);
            geoms.push_back(g);
        }
    }
    ~OdeBroadPhase() { dSpaceDestroy(space); }

    static void Count(void* data, dGeomID, dGeomID) { ++*static_cast<int64_t*>(data); }

    void Frame(const Scene& scene, int32_t frame) {
        for (int32_t i = 0; i < kBoxes; ++i) {
            const Vector& c = scene.Centre(frame, i);
            dGeomSetPosition(geoms[i], c.x, c.y, c.z);
        }
        dSpaceCollide(space, &pairs, Count);
    }
};

void BM_SweepAndPruneOverOde(benchmark::State& state) {
    static const bool odeStarted = dInitODE2(0) != 0;
    if (!odeStarted) {
        state.SkipWithError("ODE did not start");
        return;
    }
    const Scene& scene = BoxScene();
    OurBroadPhase ours(scene);
    OdeBroadPhase ode(scene);
    bool forward = true;
    int64_t runs = 0;
    auto play = [&](auto& side) {
        for (int32_t f = 0; f < kFrames; ++f) side.Frame(scene, forward ? f : kFrames - 1 - f);
    };
    BENCH_RunPaired(
        state, kFrames, "ours", "ode", [&] { play(ours); },
        [&] {
            play(ode);
            forward = !forward;
            ++runs;
        });
    const double frames = double(runs) * kFrames;
    state.counters["ours_us_per_frame"] = state.counters["ours_ns_per_op"] / 1000.0;
    state.counters["ode_us_per_frame"] = state.counters["ode_ns_per_op"] / 1000.0;
    state.counters["ours_pairs_per_frame"] = double(ours.pairs) / frames;
    state.counters["ode_pairs_per_frame"] = double(ode.pairs) / frames;
}
BENCHMARK(BM_SweepAndPruneOverOde)
    ->Name("Physics/SweepAndPruneOverOde")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

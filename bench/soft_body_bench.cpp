// 64 soft bodies of 16 particles with 24 distance constraints each (a chain
// and every second particle linked), one step and write-back per frame,
// against a plain Verlet loop over the same particles and constraints.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/paired.h"
#include "fx/softbody/soft_body.h"
#include "tools/units/soft_body_writer.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

constexpr int32_t kBodies = 64;
constexpr int32_t kParticles = 16;
constexpr int32_t kSegments = 2;

// Time is a counter moved on by hand once per frame, so the bodies' clock does not depend on how
// fast the benchmark runs.
uint32_t s_now;
uint32_t BenchClock() {
    return s_now;
}

KitSoftBody Body() {
    KitSoftBody k = SOFTKIT_Chain(kParticles, 0, 4.0f, 1.0f);
    k.drag = 0.02f;
    for (int32_t i = 0; i < kParticles; ++i) k.anchors[size_t(i)].offset[0] = 4.0f * float(i);
    // Adds links between every second particle until there are 24 in all. The longest allowed
    // length is 8 (64 squared), just the distance between such particles at a spacing of 4, so
    // these links start out satisfied. Particle 0 carries flag 1, which the plain loop reads as an
    // end that does not move.
    for (uint16_t i = 0; i + 2 < kParticles && k.distances.size() < 24; ++i)
        k.distances.push_back({i, uint16_t(i + 2), uint16_t(i == 0 ? 1 : 0), 0, 0, 0.0f, 64.0f});
    return k;
}

// The plain loop: positions, previous positions and the same constraints.
struct Plain {
    std::vector<Vector> cur, prev;
    std::vector<SoftDistance> links;
    void Step() {
        const float g = -0.5f, f = 0.98f;
        for (int32_t b = 0; b < kBodies; ++b) {
            Vector* p = &cur[size_t(b) * kParticles];
            Vector* q = &prev[size_t(b) * kParticles];
            // Particle 0 is left out and so stays where it was placed, holding up the rest of the
            // chain.
            for (int32_t i = 1; i < kParticles; ++i) {
                const Vector v(p[i].x - q[i].x, p[i].y - q[i].y, p[i].z - q[i].z);
                // The old position is saved after the velocity is taken and before the move; in
                // any other order the velocity would be lost.
                q[i] = p[i];
                p[i] = Vector(p[i].x + v.x * f, p[i].y + v.y * f, p[i].z + v.z * f + g, 1.0f);
            }
            for (int pass = 0; pass < 2; ++pass)
                for (const SoftDistance& d : links) {
                    Vector& a = p[d.i];
                    Vector& c = p[d.j];
                    const float dx = c.x - a.x, dy = c.y - a.y, dz = c.z - a.z;
                    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
                    const float rmin = std::sqrt(d.minLengthSq), rmax = std::sqrt(d.maxLengthSq);
                    // Limits are slack between minimum and maximum, so most of the work is skipped
                    // there; the zero test also keeps the division below from dividing by zero.
                    if (length == 0.0f || (length >= rmin && length <= rmax)) continue;
                    // The share of the offset to take back. At length 10 with a maximum of 8 it is
                    // 0.2; halved between two free ends, each moves by 1 and the length becomes 8.
                    // A fixed end leaves the whole correction to the other. Below the minimum it
                    // is negative and pushes the ends apart.
                    float k = (length - (length < rmin ? rmin : rmax)) / length;
                    const bool aMoves = !(d.flagsI & 1), cMoves = !(d.flagsJ & 1);
                    if (aMoves && cMoves) k *= 0.5f;
                    if (aMoves) a = Vector(a.x + dx * k, a.y + dy * k, a.z + dz * k, 1.0f);
                    if (cMoves) c = Vector(c.x - dx * k, c.y - dy * k, c.z - dz * k, 1.0f);
                }
        }
    }
};

void BM_SoftBodies(benchmark::State& state) {
    static ModelSegment segments[kSegments];
    static ObjectModel model{};
    static Ptr32<ObjectModel> models[1];
    static ObjectData object{};
    static Matrix block[2 * (kSegments + 1)];
    model.segmentCount = kSegments;
    model.segments = segments;
    models[0] = &model;
    object.models = models;
    object.modelCount = 1;
    // The library may call this function several times while it settles on an iteration count, and
    // the statics survive between calls, so matrices and host are set afresh.
    for (Matrix& m : block) m.SetIdentity();
    static Instance host;
    host = Instance{};
    host.object = &object;
    // Two buffers of three matrices lie end to end. The matrix pointers start one past each
    // buffer's beginning, at block[1] and block[4], which leaves one matrix in front of the
    // segments.
    host.matrixBuffers[0] = block;
    host.matrixBuffers[1] = block + kSegments + 1;
    host.matrices = block + 1;
    host.previousMatrices = block + kSegments + 2;
    host.flags = INSTANCE_FLAG_DRAWN;

    const KitSoftBody kit = Body();
    // The definition only points into the kit's vectors, so the kit has to outlive every body
    // started from it.
    SoftBodyDef def{};
    def.gravity = kit.gravity;
    def.drag = kit.drag;
    def.flags = kit.flags;
    def.particleCount = kit.particleCount;
    def.distanceCount = uint16_t(kit.distances.size());
    def.freeCount = uint16_t(kit.freeParticles.size());
    def.anchors = const_cast<SoftAnchor*>(kit.anchors.data());
    def.distances = const_cast<SoftDistance*>(kit.distances.data());
    def.freeParticles = const_cast<SoftFreeParticle*>(kit.freeParticles.data());

    FX_SetSoftBodyClock(BenchClock);
    g_gameTracker.timeMult = 1.0f;
    s_now = 1;
    std::vector<SoftBodyPart> parts(kBodies);
    for (SoftBodyPart& p : parts) {
        FX_InitSoftBody(&host, &def, 1, &p);
        FX_StartSoftBody(&p);
    }
    host.softParts = parts.data();
    host.softPartCount = kBodies;

    Plain plain;
    plain.links = kit.distances;
    for (int32_t b = 0; b < kBodies; ++b)
        for (int32_t i = 0; i < kParticles; ++i) {
            // The same spacing as the anchors, with the previous position equal to the current
            // one, so the particles start at rest.
            plain.cur.push_back(Vector(4.0f * float(i), 0.0f, 0.0f, 1.0f));
            plain.prev.push_back(plain.cur.back());
        }

    BENCH_RunPaired(
        state, 1.0, "soft_bodies", "plain_verlet",
        [&] {
            ++s_now;
            FX_UpdateSoftBodies(&host);
            benchmark::DoNotOptimize(parts[0].current);
        },
        [&] {
            plain.Step();
            benchmark::DoNotOptimize(plain.cur.data());
        });

    for (SoftBodyPart& p : parts) FX_StopSoftBody(&p);
    // The host is static but the parts are local to this call; without this it would keep a
    // pointer to freed memory.
    host.softParts = nullptr;
    host.softPartCount = 0;
    FX_SetSoftBodyClock(nullptr);
}

}  // namespace

BENCHMARK(BM_SoftBodies)->UseManualTime();

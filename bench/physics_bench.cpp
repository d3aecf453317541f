// The physics engine against ODE, run side by side on the same scenes.
//
// Broad phase: 350 boxes (the game world's geometry count) drifting 1 to 3
// units a frame and bouncing inside a cube of 4000 units, for 300 frames.
// Ours moves each box and walks every pair list; ODE's sweep-and-prune space
// moves the same boxes (geometries without bodies) and collides with a
// callback that only counts. Odd runs play the frames forward, even runs
// backward, so every run starts where the last one ended.
//
// Dynamics: whole steps of 300 frames (gravity (0, 0, -3), dt 1) of boxes of
// mass 10 falling on a static plane: (a) a stack of ten 100-unit cubes, (b)
// 200 cubes of 50 units dropped in a 10 by 20 grid from staggered heights,
// every other column onto its neighbours, into a pile. Both sides solve 5
// iterations with error reduction 0.1, a depth allowance (ODE: surface
// layer) of 1, bounce threshold 5, friction 1 (ODE: the friction pyramid),
// at most 4 points a pair, and sleep after 30 frames below 0.01 in speed and
// spin; ODE steps with dWorldQuickStep, collides through a sweep-and-prune
// space and empties its contact group each frame. A step's time includes
// collision on both sides. Beside the times each side reports its own
// invariants from a separate untimed run: the frame when every body
// sleeps (-1: never), the deepest penetration of any contact, and the
// horizontal drift of the box that started highest.
#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/paired.h"
#include "core/util/random.h"
#include "physics/collision_geometry.h"
#include "physics/contact.h"
#include "physics/mass.h"
#include "physics/mesh_queries.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/sweep_and_prune.h"
#include "platform/host/host.h"
#include "tests/physics/mesh_test_data.h"
#include "tests/physics/mesh_test_kit.h"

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

// The dynamic scenes: where each box starts.
struct DropScene {
    float side;
    std::vector<Vector> starts;
};

const DropScene& StackScene() {
    static const DropScene scene = [] {
        DropScene s{100.0f, {}};
        for (int i = 0; i < 10; ++i) s.starts.push_back(Vector(0, 0, 50.0f + 100.0f * i));
        return s;
    }();
    return scene;
}

// Columns 40 apart overlap by 10 in x: the odd ones start 120 higher and
// land across the even ones; rows are 55 apart.
const DropScene& PileScene() {
    static const DropScene scene = [] {
        DropScene s{50.0f, {}};
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 20; ++j)
                s.starts.push_back(
                    Vector(40.0f * i, 55.0f * j, 60.0f + 120.0f * (i % 2) + 9.0f * ((3 * i + 7 * j) % 7)));
        return s;
    }();
    return scene;
}

constexpr float kBoxMass = 10.0f;

// What an untimed run finds.
struct Invariants {
    int32_t allAsleep = -1;  // the first frame after which every body sleeps
    double deepest = 0.0;    // penetration, positive
    double drift = 0.0;      // of the box that started highest
};

size_t Highest(const DropScene& scene) {
    size_t highest = 0;
    for (size_t i = 1; i < scene.starts.size(); ++i)
        if (scene.starts[i].z > scene.starts[highest].z) highest = i;
    return highest;
}

float s_ourDeepest;
int32_t NoteOurDepth(ContactPoint* points, int32_t count) {
    for (int32_t i = 0; i < count; ++i) s_ourDeepest = std::min(s_ourDeepest, points[i].depth);
    return 1;
}

struct OurDrop {
    PhysicsWorld* world;
    std::vector<RigidBody*> bodies;

    explicit OurDrop(const DropScene& scene) {
        const int32_t n = int32_t(scene.starts.size());
        // The plane meets every box: it keeps a cache slot for each.
        world = PHYS_CreateWorld(PhysicsLimits{n, n + 1, 0, 8 * n, n + 8, 0, 0});
        PHYS_SetBounceThreshold(world, 5.0f);
        CollisionGeometry* plane = PHYS_CreateGeom(world);
        plane->type = kGeomPlane;
        plane->shape = Vector(0, 0, 1, 0);
        PHYS_RegisterGeom(plane);
        MassProperties mass;
        MASS_SetBox(&mass, kBoxMass, Vector(scene.side, scene.side, scene.side));
        for (const Vector& start : scene.starts) {
            RigidBody* body = PHYS_CreateBody(world);
            PHYS_SetBodyMass(body, mass);
            PHYS_SetBodyPosition(body, start);
            CollisionGeometry* g = PHYS_CreateGeom(world);
            PHYS_AttachGeom(body, g);
            PHYS_SetGeomBox(g, Vector(scene.side, scene.side, scene.side));
            bodies.push_back(body);
        }
    }
    ~OurDrop() { PHYS_DestroyWorld(world); }

    void Step() { PHYS_StepWorld(world, 1.0f, 0); }
    bool AllAsleep() const {
        for (const RigidBody* body : bodies)
            if (!PHYS_IsBodyDisabled(body)) return false;
        return true;
    }
    Vector Position(size_t i) const { return PHYS_GetBodyPosition(bodies[i]); }
    void WatchDepth() {
        s_ourDeepest = 0.0f;
        PHYS_SetPairHandler(world, 1, 1, NoteOurDepth);
    }
    double Deepest() const { return -double(s_ourDeepest); }
};

struct OdeDrop {
    dWorldID world;
    dSpaceID space;
    dJointGroupID contacts;
    std::vector<dBodyID> bodies;
    bool watch = false;
    double deepest = 0.0;

    explicit OdeDrop(const DropScene& scene)
        : world(dWorldCreate()),
          space(dSweepAndPruneSpaceCreate(nullptr, dSAP_AXES_XYZ)),
          contacts(dJointGroupCreate(0)) {
        dWorldSetGravity(world, 0, 0, -3);
        dWorldSetERP(world, 0.1);
        dWorldSetQuickStepNumIterations(world, 5);
        dWorldSetContactSurfaceLayer(world, 1.0);
        dWorldSetAutoDisableFlag(world, 1);
        dWorldSetAutoDisableLinearThreshold(world, 0.01);
        dWorldSetAutoDisableAngularThreshold(world, 0.01);
        dWorldSetAutoDisableSteps(world, 30);
        dWorldSetAutoDisableTime(world, 0);
        dWorldSetAutoDisableAverageSamplesCount(world, 1);
        dCreatePlane(space, 0, 0, 1, 0);
        dMass mass;
        dMassSetBoxTotal(&mass, kBoxMass, scene.side, scene.side, scene.side);
        for (const Vector& start : scene.starts) {
            dBodyID body = dBodyCreate(world);
            dBodySetMass(body, &mass);
            dBodySetPosition(body, start.x, start.y, start.z);
            dGeomSetBody(dCreateBox(space, scene.side, scene.side, scene.side), body);
            bodies.push_back(body);
        }
    }
    ~OdeDrop() {
        dJointGroupDestroy(contacts);
        dSpaceDestroy(space);
        dWorldDestroy(world);
    }

    static void Near(void* data, dGeomID a, dGeomID b) {
        OdeDrop* self = static_cast<OdeDrop*>(data);
        dContact found[4];
        const int n = dCollide(a, b, 4, &found[0].geom, sizeof(dContact));
        for (int i = 0; i < n; ++i) {
            dContact& c = found[i];
            c.surface.mode = dContactBounce | dContactApprox1;
            c.surface.mu = 1.0;
            c.surface.bounce = 0.0;
            c.surface.bounce_vel = 5.0;
            if (self->watch) self->deepest = std::max(self->deepest, double(c.geom.depth));
            dJointAttach(dJointCreateContact(self->world, self->contacts, &c), dGeomGetBody(a), dGeomGetBody(b));
        }
    }
    void Step() {
        dSpaceCollide(space, this, Near);
        dWorldQuickStep(world, 1.0);
        dJointGroupEmpty(contacts);
    }
    bool AllAsleep() const {
        for (dBodyID body : bodies)
            if (dBodyIsEnabled(body)) return false;
        return true;
    }
    Vector Position(size_t i) const {
        const dReal* p = dBodyGetPosition(bodies[i]);
        return Vector(float(p[0]), float(p[1]), float(p[2]));
    }
    void WatchDepth() { watch = true; }
    double Deepest() const { return deepest; }
};

template <class Side>
Invariants Watch(const DropScene& scene) {
    Side side(scene);
    side.WatchDepth();
    Invariants found;
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        side.Step();
        if (found.allAsleep < 0 && side.AllAsleep()) found.allAsleep = frame + 1;
    }
    const size_t top = Highest(scene);
    const Vector end = side.Position(top);
    found.drift = std::hypot(double(end.x - scene.starts[top].x), double(end.y - scene.starts[top].y));
    found.deepest = side.Deepest();
    return found;
}

template <class Side>
double TimedRun(const DropScene& scene) {
    Side side(scene);
    const uint64_t t0 = HOST_MonotonicNanoseconds();
    for (int32_t frame = 0; frame < kFrames; ++frame) side.Step();
    return double(HOST_MonotonicNanoseconds() - t0) * 1e-9;
}

void RunDrop(benchmark::State& state, const DropScene& scene) {
    static const bool odeStarted = dInitODE2(0) != 0;
    if (!odeStarted) {
        state.SkipWithError("ODE did not start");
        return;
    }
    double oursSeconds = 0, odeSeconds = 0;
    for (auto _ : state) {
        const double ours = TimedRun<OurDrop>(scene);
        const double ode = TimedRun<OdeDrop>(scene);
        oursSeconds += ours;
        odeSeconds += ode;
        state.SetIterationTime(ours + ode);
    }
    const double steps = double(state.iterations()) * kFrames;
    state.counters["ours_us_per_step"] = oursSeconds * 1e6 / steps;
    state.counters["ode_us_per_step"] = odeSeconds * 1e6 / steps;
    state.counters["ours_over_ode"] = oursSeconds / odeSeconds;
    const Invariants ours = Watch<OurDrop>(scene), ode = Watch<OdeDrop>(scene);
    state.counters["ours_asleep_frame"] = ours.allAsleep;
    state.counters["ode_asleep_frame"] = ode.allAsleep;
    state.counters["ours_deepest"] = ours.deepest;
    state.counters["ode_deepest"] = ode.deepest;
    state.counters["ours_top_drift"] = ours.drift;
    state.counters["ode_top_drift"] = ode.drift;
}

void BM_StackOverOde(benchmark::State& state) {
    RunDrop(state, StackScene());
}
BENCHMARK(BM_StackOverOde)->Name("Physics/TenBoxStackOverOde")->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PileOverOde(benchmark::State& state) {
    RunDrop(state, PileScene());
}
BENCHMARK(BM_PileOverOde)->Name("Physics/TwoHundredBoxPileOverOde")->UseManualTime()->Unit(benchmark::kMillisecond);

// Terrain: a kit-built height field of about 50 000 faces with steps, the
// same faces handed to ODE as a trimesh.
constexpr int32_t kTerrainCells = 158;
constexpr float kTerrainCell = 40.0f;

struct Terrain {
    KitMesh ours{MESHTEST_RoughTerrain(kTerrainCells, kTerrainCell, 99)};
    std::vector<float> vertices;  // x, y, z per corner, in world coordinates
    std::vector<dTriIndex> indices;
    dTriMeshDataID data = nullptr;

    Terrain() {
        const CollisionMesh* m = ours.mesh;
        for (uint32_t v = 0; v < m->vertexCount; ++v) {
            const Vector p = COLL_MeshVertex(*m, v);
            vertices.insert(vertices.end(), {p.x + m->origin.x, p.y + m->origin.y, p.z + m->origin.z});
        }
        for (uint32_t f = 0; f < m->faceCount; ++f)
            for (uint16_t c : m->faces[f].corners) indices.push_back(dTriIndex(c));
        data = dGeomTriMeshDataCreate();
        dGeomTriMeshDataBuildSingle(data, vertices.data(), 3 * sizeof(float), int(m->vertexCount), indices.data(),
                                    int(indices.size()), 3 * sizeof(dTriIndex));
    }
    ~Terrain() { dGeomTriMeshDataDestroy(data); }
    float Extent() const { return float(kTerrainCells) * kTerrainCell; }
};

Terrain& TheTerrain() {
    static Terrain terrain;
    return terrain;
}

constexpr int32_t kRays = 1000;

void BM_TerrainRaysOverOde(benchmark::State& state) {
    static const bool odeStarted = dInitODE2(0) != 0;
    if (!odeStarted) {
        state.SkipWithError("ODE did not start");
        return;
    }
    Terrain& terrain = TheTerrain();
    RandomGenerator rng;
    rng.Seed(2024);
    std::vector<Vector> starts, ends;
    for (int32_t i = 0; i < kRays; ++i) {
        const float e = terrain.Extent();
        starts.push_back(
            Vector(MESHTEST_Uniform(&rng, 0, e), MESHTEST_Uniform(&rng, 0, e), MESHTEST_Uniform(&rng, 0, 1200)));
        ends.push_back(
            Vector(MESHTEST_Uniform(&rng, 0, e), MESHTEST_Uniform(&rng, 0, e), MESHTEST_Uniform(&rng, -100, 800)));
    }
    dSpaceID space = dSimpleSpaceCreate(nullptr);
    dGeomID mesh = dCreateTriMesh(space, terrain.data, nullptr, nullptr, nullptr);
    dGeomID ray = dCreateRay(nullptr, 1.0);
    dGeomRaySetFirstContact(ray, 0);
    dGeomRaySetBackfaceCull(ray, 1);
    dGeomRaySetClosestHit(ray, 1);
    int32_t oursHits = 0, odeHits = 0;
    BENCH_RunPaired(
        state, kRays, "ours", "ode",
        [&] {
            for (int32_t i = 0; i < kRays; ++i) {
                Vector point, normal;
                oursHits += COLL_RayMeshNearest(terrain.ours.mesh, &point, &normal, starts[i], ends[i], 255) != nullptr;
            }
        },
        [&] {
            for (int32_t i = 0; i < kRays; ++i) {
                const Vector d(ends[i].x - starts[i].x, ends[i].y - starts[i].y, ends[i].z - starts[i].z);
                const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                dGeomRaySetLength(ray, length);
                dGeomRaySet(ray, starts[i].x, starts[i].y, starts[i].z, d.x, d.y, d.z);
                dContactGeom hit;
                odeHits += dCollide(ray, mesh, 1, &hit, sizeof hit) > 0;
            }
        });
    state.counters["ours_us_per_ray"] = state.counters["ours_ns_per_op"] / 1000.0;
    state.counters["ode_us_per_ray"] = state.counters["ode_ns_per_op"] / 1000.0;
    state.counters["ours_hit_share"] = double(oursHits) / double(odeHits ? odeHits : 1);
    dGeomDestroy(ray);
    dGeomDestroy(mesh);
    dSpaceDestroy(space);
}
BENCHMARK(BM_TerrainRaysOverOde)->Name("Physics/TerrainRaysOverOde")->UseManualTime()->Unit(benchmark::kMicrosecond);

// 200 boxes of 50 falling onto the terrain, as the pile falls onto a plane.
DropScene TerrainDropScene() {
    DropScene s{50.0f, {}};
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 20; ++j)
            s.starts.push_back(
                Vector(500.0f + 140.0f * i, 500.0f + 140.0f * j, 1000.0f + 9.0f * ((3 * i + 7 * j) % 7)));
    return s;
}

struct OurTerrainDrop {
    PhysicsWorld* world;
    std::vector<RigidBody*> bodies;

    explicit OurTerrainDrop(const DropScene& scene) {
        const int32_t n = int32_t(scene.starts.size());
        world = PHYS_CreateWorld(PhysicsLimits{n, n, 0, 8 * n, 8, 1, 1});
        PHYS_SetBounceThreshold(world, 5.0f);
        CollisionMesh* list[] = {TheTerrain().ours.mesh};
        PHYS_SetMeshList(world, 0, list, 1);
        MassProperties mass;
        MASS_SetBox(&mass, kBoxMass, Vector(scene.side, scene.side, scene.side));
        for (const Vector& start : scene.starts) {
            RigidBody* body = PHYS_CreateBody(world);
            PHYS_SetBodyMass(body, mass);
            PHYS_SetBodyPosition(body, start);
            CollisionGeometry* g = PHYS_CreateGeom(world);
            PHYS_AttachGeom(body, g);
            PHYS_SetGeomBox(g, Vector(scene.side, scene.side, scene.side));
            bodies.push_back(body);
        }
    }
    ~OurTerrainDrop() { PHYS_DestroyWorld(world); }
    void Step() { PHYS_StepWorld(world, 1.0f, 0); }
};

struct OdeTerrainDrop {
    dWorldID world;
    dSpaceID space;
    dJointGroupID contacts;
    dGeomID mesh;

    explicit OdeTerrainDrop(const DropScene& scene)
        : world(dWorldCreate()), space(dSimpleSpaceCreate(nullptr)), contacts(dJointGroupCreate(0)) {
        dWorldSetGravity(world, 0, 0, -3);
        dWorldSetERP(world, 0.1);
        dWorldSetQuickStepNumIterations(world, 5);
        dWorldSetContactSurfaceLayer(world, 1.0);
        dWorldSetAutoDisableFlag(world, 1);
        dWorldSetAutoDisableLinearThreshold(world, 0.01);
        dWorldSetAutoDisableAngularThreshold(world, 0.01);
        dWorldSetAutoDisableSteps(world, 30);
        dWorldSetAutoDisableTime(world, 0);
        mesh = dCreateTriMesh(space, TheTerrain().data, nullptr, nullptr, nullptr);
        for (const Vector& start : scene.starts) {
            dBodyID body = dBodyCreate(world);
            dMass m;
            dMassSetBoxTotal(&m, kBoxMass, scene.side, scene.side, scene.side);
            dBodySetMass(body, &m);
            dBodySetPosition(body, start.x, start.y, start.z);
            dGeomID box = dCreateBox(space, scene.side, scene.side, scene.side);
            dGeomSetBody(box, body);
        }
    }
    ~OdeTerrainDrop() {
        dJointGroupDestroy(contacts);
        dSpaceDestroy(space);
        dWorldDestroy(world);
    }
    static void Near(void* data, dGeomID a, dGeomID b) {
        OdeTerrainDrop* self = static_cast<OdeTerrainDrop*>(data);
        if (!dGeomGetBody(a) && !dGeomGetBody(b)) return;
        dContact found[8];
        const int n = dCollide(a, b, 8, &found[0].geom, sizeof(dContact));
        for (int i = 0; i < n; ++i) {
            dContact& c = found[i];
            c.surface.mode = dContactBounce | dContactApprox1;
            c.surface.mu = 1.0;
            c.surface.bounce = 0.0;
            c.surface.bounce_vel = 5.0;
            dJointAttach(dJointCreateContact(self->world, self->contacts, &c), dGeomGetBody(a), dGeomGetBody(b));
        }
    }
    void Step() {
        dSpaceCollide(space, this, Near);
        dWorldQuickStep(world, 1.0);
        dJointGroupEmpty(contacts);
    }
};

void BM_TerrainDropOverOde(benchmark::State& state) {
    static const bool odeStarted = dInitODE2(0) != 0;
    if (!odeStarted) {
        state.SkipWithError("ODE did not start");
        return;
    }
    const DropScene scene = TerrainDropScene();
    double oursSeconds = 0, odeSeconds = 0;
    for (auto _ : state) {
        const double ours = TimedRun<OurTerrainDrop>(scene);
        const double ode = TimedRun<OdeTerrainDrop>(scene);
        oursSeconds += ours;
        odeSeconds += ode;
        state.SetIterationTime(ours + ode);
    }
    const double steps = double(state.iterations()) * kFrames;
    state.counters["ours_us_per_step"] = oursSeconds * 1e6 / steps;
    state.counters["ode_us_per_step"] = odeSeconds * 1e6 / steps;
    state.counters["ours_over_ode"] = oursSeconds / odeSeconds;
}
BENCHMARK(BM_TerrainDropOverOde)
    ->Name("Physics/TwoHundredBoxesOnTerrainOverOde")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

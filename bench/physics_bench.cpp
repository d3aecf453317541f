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
//
// Ragdoll: the tests' 15-bone humanoid of the data kit dropped lying from
// 200 units onto a static plane, 300 steps. ODE gets capsule bodies of the
// same sizes, masses, damping and sleep thresholds, hinges for our hinges
// (ODE measures their angle the other way round, so it gets the axis
// reversed), universal joints for ours, and for our swing-twist joints a
// ball joint with an angular motor in Euler mode whose first two angles hold
// the cone and whose third holds the twist limits; the joints' friction is
// their motors of target 0 with our force bound. Contacts between jointed
// bones are skipped on both sides; friction 0.8. Each side reports its time
// per step and the frame after which every bone sleeps, and, since a side
// that sleeps early has little left to do, also its time per step over the
// steps before ours sleeps.
//
// Proxies on terrain (ours only): 20 character proxies (capsules of radius
// 20 and length 60 in the game world) walking 10 units a frame across the
// terrain side by side for 300 frames: each frame every proxy takes its new
// base (precomputed 50 above the ground) and its update, the world steps
// once, and every proxy makes its kinematic move with its probes. Reported
// as microseconds per proxy per frame.
//
// Rope swing: 300 frames of a climber swinging on a rope of 300 units that
// hangs from a fixed top with its bottom free, pushed across the rope for 10
// frames out of every 40, alternately forward and back (force 40 at her
// body), gravity 3. Ours is the rope proxy with its climber: the rope body,
// the climber body on its sliding joint and the drawn chain, updated and
// stepped each frame. ODE gets a chain of ten capsules of 30 units (radius
// 2) on ball joints under a world ball joint, and a capsule climber (radius
// 20, length 100, mass 50) held on the chain's middle capsule by a slider
// along it, with the same pushes; dWorldQuickStep with 5 iterations. Reported
// as microseconds per step each and ours over ODE.
#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/ode_scene.h"
#include "bench/paired.h"
#include "bench/terrain_scene.h"
#include "core/util/random.h"
#include "physics/character_proxy.h"
#include "physics/coupled_joints.h"
#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/contact.h"
#include "physics/mass.h"
#include "physics/game_world.h"
#include "physics/mesh_queries.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "physics/ragdoll.h"
#include "physics/rope_proxy.h"
#include "physics/rigid_body.h"
#include "physics/sweep_and_prune.h"
#include "physics/vector_ops.h"
#include "player/death_ragdoll.h"
#include "platform/host/host.h"
#include "player/player_tuning.h"
#include "player/states/push_roll_states.h"
#include "tests/physics/mesh_test_data.h"
#include "tests/physics/mesh_test_kit.h"
#include "tools/physics/ragdoll_humanoid.h"
#include "tools/player/player_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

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

// The kit-built terrain below (ours and ODE's trimesh of the same faces).
CollisionMesh* TerrainMesh();
dTriMeshDataID TerrainData();

struct OdeDrop : OdeScene {
    explicit OdeDrop(const DropScene& scene) : OdeScene(1.0) {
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

template <class Side, class SceneOf>
double TimedRun(const SceneOf& scene, int32_t frames = kFrames) {
    Side side(scene);
    const uint64_t t0 = HOST_MonotonicNanoseconds();
    for (int32_t frame = 0; frame < frames; ++frame) side.Step();
    return double(HOST_MonotonicNanoseconds() - t0) * 1e-9;
}

// Times whole runs of both sides, back to back in every iteration; false
// when ODE cannot start.
template <class Ours, class Theirs, class SceneOf>
bool TimeBothSides(benchmark::State& state, const SceneOf& scene) {
    static const bool odeStarted = dInitODE2(0) != 0;
    if (!odeStarted) {
        state.SkipWithError("ODE did not start");
        return false;
    }
    double oursSeconds = 0, odeSeconds = 0;
    for (auto _ : state) {
        const double ours = TimedRun<Ours>(scene);
        const double ode = TimedRun<Theirs>(scene);
        oursSeconds += ours;
        odeSeconds += ode;
        state.SetIterationTime(ours + ode);
    }
    const double steps = double(state.iterations()) * kFrames;
    state.counters["ours_us_per_step"] = oursSeconds * 1e6 / steps;
    state.counters["ode_us_per_step"] = odeSeconds * 1e6 / steps;
    state.counters["ours_over_ode"] = oursSeconds / odeSeconds;
    return true;
}

void RunDrop(benchmark::State& state, const DropScene& scene) {
    if (!TimeBothSides<OurDrop, OdeDrop>(state, scene)) return;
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

struct RagdollScene {
    RagdollBone bones[kHumanoidBones];
    bool onTerrain = false;  // else on the plane z = 0
};

const RagdollScene& HumanoidScene() {
    static const RagdollScene scene = [] {
        RagdollScene s;
        RAGDOLLKIT_Humanoid(Vector(0, 0, 200), s.bones);
        return s;
    }();
    return scene;
}

struct OurRagdoll {
    PhysicsWorld* world;
    Ragdoll ragdoll;

    explicit OurRagdoll(const RagdollScene& scene) {
        // The plane meets every bone: it keeps a cache slot for each.
        const int32_t lists = scene.onTerrain ? 1 : 0;
        world = PHYS_CreateWorld(PhysicsLimits{kHumanoidBones, kHumanoidBones + 1, kHumanoidBones, 8 * kHumanoidBones,
                                               kHumanoidBones + 1, lists, lists});
        PHYS_SetBounceThreshold(world, 5.0f);
        if (scene.onTerrain) {
            CollisionMesh* list[] = {TerrainMesh()};
            PHYS_SetMeshList(world, 0, list, 1);
        } else {
            CollisionGeometry* plane = PHYS_CreateGeom(world);
            plane->type = kGeomPlane;
            plane->shape = Vector(0, 0, 1, 0);
            PHYS_RegisterGeom(plane);
        }
        RAGDOLL_Init(&ragdoll);
        RagdollParams params = ragdoll.params;
        params.world = world;
        RAGDOLL_Reset(&ragdoll, params);
        for (const RagdollBone& bone : scene.bones) RAGDOLL_AddBone(&ragdoll, bone);
    }
    ~OurRagdoll() { PHYS_DestroyWorld(world); }

    void Step() { PHYS_StepWorld(world, 1.0f, 0); }
    bool AllAsleep() const {
        for (int32_t i = 0; i < ragdoll.boneCount; ++i)
            if (!PHYS_IsBodyDisabled(ragdoll.bones[i].body)) return false;
        return true;
    }
};

struct OdeRagdoll : OdeScene {
    explicit OdeRagdoll(const RagdollScene& scene) : OdeScene(0.8, scene.onTerrain ? TerrainData() : nullptr) {
        skipJoined = true;
        Ragdoll defaults;
        RAGDOLL_Init(&defaults);
        const RagdollParams& params = defaults.params;
        for (const RagdollBone& bone : scene.bones) {
            const Vector along = PHYS_Sub(bone.end, bone.start);
            const float length = std::sqrt(PHYS_LengthSquared(along));
            Quaternion turn;
            Quaternion::FromTwoVectors(&turn, Vector(0, 0, 1), along);
            dBodyID body = dBodyCreate(world);
            dMass mass;
            dMassSetCapsuleTotal(&mass, bone.mass, 3, bone.radius, length);
            dBodySetMass(body, &mass);
            const Vector centre = PHYS_Scale(PHYS_Add(bone.start, bone.end), 0.5f);
            dBodySetPosition(body, centre.x, centre.y, centre.z);
            const dQuaternion q = {turn.w, turn.x, turn.y, turn.z};
            dBodySetQuaternion(body, q);
            dBodySetLinearDamping(body, params.linearDamping);
            dBodySetAngularDamping(body, params.angularDamping);
            dBodySetAutoDisableLinearThreshold(body, params.sleep.sleepSpeed);
            dBodySetAutoDisableAngularThreshold(body, params.sleep.sleepSpin);
            dGeomSetBody(dCreateCapsule(space, bone.radius, length), body);
            const dBodyID parent = bone.parent >= 0 ? bodies[size_t(bone.parent)] : nullptr;
            Join(bone, parent, body, along, length);
            bodies.push_back(body);
        }
    }

    void Join(const RagdollBone& bone, dBodyID parent, dBodyID body, const Vector& along, float length) {
        const Vector& a = bone.anchor;
        const dReal friction = std::max(bone.jointFriction, 0.01f);
        if (bone.jointKind == 1) {
            dJointID j = dJointCreateHinge(world, nullptr);
            dJointAttach(j, parent, body);
            dJointSetHingeAnchor(j, a.x, a.y, a.z);
            dJointSetHingeAxis(j, -bone.axis1.x, -bone.axis1.y, -bone.axis1.z);
            dJointSetHingeParam(j, dParamLoStop, bone.limit1Low);
            dJointSetHingeParam(j, dParamHiStop, bone.limit1High);
            dJointSetHingeParam(j, dParamVel, 0);
            dJointSetHingeParam(j, dParamFMax, friction);
        } else if (bone.jointKind == 2) {
            dJointID j = dJointCreateUniversal(world, nullptr);
            dJointAttach(j, parent, body);
            dJointSetUniversalAnchor(j, a.x, a.y, a.z);
            // Second axis first: ODE's default second axis is the humanoid's
            // first, and two parallel axes make it complain.
            dJointSetUniversalAxis2(j, bone.axis2.x, bone.axis2.y, bone.axis2.z);
            dJointSetUniversalAxis1(j, bone.axis1.x, bone.axis1.y, bone.axis1.z);
            dJointSetUniversalParam(j, dParamLoStop, bone.limit1Low);
            dJointSetUniversalParam(j, dParamHiStop, bone.limit1High);
            dJointSetUniversalParam(j, dParamLoStop2, bone.limit2Low);
            dJointSetUniversalParam(j, dParamHiStop2, bone.limit2High);
            for (int p : {dParamVel, dParamVel2}) dJointSetUniversalParam(j, p, 0);
            for (int p : {dParamFMax, dParamFMax2}) dJointSetUniversalParam(j, p, friction);
        } else if (bone.jointKind == 3) {
            dJointID ball = dJointCreateBall(world, nullptr);
            dJointAttach(ball, parent, body);
            dJointSetBallAnchor(ball, a.x, a.y, a.z);
            const Vector twist = length > 0.0f ? PHYS_Scale(along, 1.0f / length) : bone.axis1;
            Vector p, q;
            PHYS_PerpendicularBasis(twist, &p, &q);
            dJointID motor = dJointCreateAMotor(world, nullptr);
            dJointAttach(motor, parent, body);
            dJointSetAMotorMode(motor, dAMotorEuler);
            dJointSetAMotorAxis(motor, 0, 1, p.x, p.y, p.z);
            dJointSetAMotorAxis(motor, 2, 2, twist.x, twist.y, twist.z);
            const float cone = std::min(bone.cone, 1.4835298f);
            dJointSetAMotorParam(motor, dParamLoStop, -cone);
            dJointSetAMotorParam(motor, dParamHiStop, cone);
            dJointSetAMotorParam(motor, dParamLoStop2, -cone);
            dJointSetAMotorParam(motor, dParamHiStop2, cone);
            dJointSetAMotorParam(motor, dParamLoStop3, bone.limit1Low);
            dJointSetAMotorParam(motor, dParamHiStop3, bone.limit1High);
            for (int v : {dParamVel, dParamVel2, dParamVel3}) dJointSetAMotorParam(motor, v, 0);
            for (int f : {dParamFMax, dParamFMax2, dParamFMax3}) dJointSetAMotorParam(motor, f, bone.jointFriction);
        }
    }
};

template <class Side>
int32_t SettlingFrame(const RagdollScene& scene) {
    Side side(scene);
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        side.Step();
        if (side.AllAsleep()) return frame + 1;
    }
    return -1;
}

void BM_RagdollOverOde(benchmark::State& state) {
    const RagdollScene& scene = HumanoidScene();
    if (!TimeBothSides<OurRagdoll, OdeRagdoll>(state, scene)) return;
    const int32_t ours = SettlingFrame<OurRagdoll>(scene);
    state.counters["ours_asleep_frame"] = ours;
    state.counters["ode_asleep_frame"] = SettlingFrame<OdeRagdoll>(scene);
    // The steps before ours sleeps, when both sides still work on every bone.
    if (ours <= 0) return;
    constexpr int32_t kRuns = 20;
    double oursAwake = 0, odeAwake = 0;
    for (int32_t run = 0; run < kRuns; ++run) {
        oursAwake += TimedRun<OurRagdoll>(scene, ours);
        odeAwake += TimedRun<OdeRagdoll>(scene, ours);
    }
    state.counters["ours_us_per_awake_step"] = oursAwake * 1e6 / (kRuns * ours);
    state.counters["ode_us_per_awake_step"] = odeAwake * 1e6 / (kRuns * ours);
    state.counters["ours_over_ode_awake"] = oursAwake / odeAwake;
}
BENCHMARK(BM_RagdollOverOde)->Name("Physics/RagdollOverOde")->UseManualTime()->Unit(benchmark::kMillisecond);
CollisionMesh* TerrainMesh() {
    return TheTerrain().ours.mesh;
}

dTriMeshDataID TerrainData() {
    return TheTerrain().data;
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

// The ragdoll dropped onto the middle of the terrain from above its highest
// steps, its bones against the faces (ODE's against its trimesh).
void BM_RagdollOnTerrainOverOde(benchmark::State& state) {
    static const RagdollScene scene = [] {
        RagdollScene s;
        const float middle = 0.5f * TheTerrain().Extent();
        RAGDOLLKIT_Humanoid(Vector(middle, middle, 1100.0f), s.bones);
        s.onTerrain = true;
        return s;
    }();
    if (!TimeBothSides<OurRagdoll, OdeRagdoll>(state, scene)) return;
    state.counters["ours_asleep_frame"] = SettlingFrame<OurRagdoll>(scene);
    state.counters["ode_asleep_frame"] = SettlingFrame<OdeRagdoll>(scene);
}
BENCHMARK(BM_RagdollOnTerrainOverOde)
    ->Name("Physics/RagdollOnTerrainOverOde")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

constexpr int32_t kWalkers = 20;
constexpr float kWalkerStride = 10.0f;

// Where each walker's base is in every frame: 50 above the ground under it.
std::vector<Vector> WalkerBases() {
    const CollisionMesh* mesh = TerrainMesh();
    std::vector<Vector> bases;
    for (int32_t frame = 0; frame <= kFrames; ++frame)
        for (int32_t w = 0; w < kWalkers; ++w) {
            const float x = 400.0f + kWalkerStride * float(frame), y = 400.0f + 150.0f * float(w);
            Vector point(x, y, 0.0f), normal;
            COLL_RayMeshNearest(mesh, &point, &normal, Vector(x, y, 5000.0f), Vector(x, y, -5000.0f), 255);
            bases.push_back(Vector(x, y, point.z + 50.0f));
        }
    return bases;
}

void BM_ProxiesWalkingOnTerrain(benchmark::State& state) {
    const std::vector<Vector> bases = WalkerBases();
    const float savedFactor = g_gameTracker.timeMult;
    g_gameTracker.timeMult = 1.0f;
    std::vector<ObjectData> objects(kWalkers);
    std::vector<Instance> instances(kWalkers);
    std::vector<CharacterProxy> proxies(kWalkers);
    double seconds = 0.0;
    int64_t contacts = 0;
    for (auto _ : state) {
        PHYS_CreateGameWorld();
        CollisionMesh* list[] = {TerrainMesh()};
        PHYS_SetMeshList(g_gameWorld, 0, list, 1);
        for (int32_t w = 0; w < kWalkers; ++w) {
            objects[size_t(w)] = ObjectData{};
            instances[size_t(w)] = Instance{};
            instances[size_t(w)].object = &objects[size_t(w)];
            CharacterProxy* p = &proxies[size_t(w)];
            PHYS_InitCharacterProxy(p);
            PHYS_CreateCharacterProxy(p, &instances[size_t(w)], 20.0f, 60.0f, 28.82383f, 5.72443f, 3.4028235e38f,
                                      3.4028235e38f, kClassPlayer, 1);
            PHYS_SetCharacterProxyBase(p, bases[size_t(w)]);
            PHYS_SyncCharacterProxy(p);
        }
        const uint64_t t0 = HOST_MonotonicNanoseconds();
        for (int32_t frame = 1; frame <= kFrames; ++frame) {
            for (int32_t w = 0; w < kWalkers; ++w) {
                PHYS_SetCharacterProxyBase(&proxies[size_t(w)], bases[size_t(frame * kWalkers + w)]);
                PHYS_UpdateCharacterProxy(&proxies[size_t(w)]);
            }
            PHYS_StepGameWorld(1.0f);
            for (int32_t w = 0; w < kWalkers; ++w) {
                Vector velocity(kWalkerStride, 0.0f, 0.0f);
                PHYS_MoveCharacterProxy(&proxies[size_t(w)], &velocity, 0.5f, 0.0f);
                contacts += proxies[size_t(w)].contactCount;
            }
        }
        const double run = double(HOST_MonotonicNanoseconds() - t0) * 1e-9;
        seconds += run;
        state.SetIterationTime(run);
        PHYS_DestroyGameWorld();
    }
    g_gameTracker.timeMult = savedFactor;
    const double proxyFrames = double(state.iterations()) * kFrames * kWalkers;
    state.counters["ours_us_per_proxy_frame"] = seconds * 1e6 / proxyFrames;
    state.counters["move_contacts_per_proxy_frame"] = double(contacts) / proxyFrames;
}
BENCHMARK(BM_ProxiesWalkingOnTerrain)
    ->Name("Physics/TwentyProxiesWalkingOnTerrain")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// --- Rope swing --------------------------------------------------------------------------------

constexpr float kRopeTop = 390.0f;
constexpr float kRopeLength = 300.0f;
constexpr float kSwingPush = 40.0f;

// The push of a frame: forward for 10 frames, rest, back for 10, rest.
float SwingPush(int32_t frame) {
    const int32_t phase = frame % 80;
    if (phase < 10) return kSwingPush;
    if (phase >= 40 && phase < 50) return -kSwingPush;
    return 0.0f;
}

struct OurRopeSwing {
    ObjectData object{};
    Instance climber{};
    RopeProxy proxy{};
    int32_t frame = 0;
    float widest = 0.0f;  // the largest swing angle

    explicit OurRopeSwing(int32_t) {
        PHYS_CreateGameWorld();
        climber.object = &object;
        climber.position = Vector(0.0f, 0.0f, kRopeTop - 250.0f);
        ROPE_ConstructProxy(&proxy);
        RopeDescription d{};
        d.endA = Vector(0.0f, 0.0f, kRopeTop);
        d.endB = Vector(0.0f, 0.0f, kRopeTop - kRopeLength);
        d.fixedA = true;
        d.gravity = 3.0f;
        d.density = 0.1f;
        d.insetA = d.insetB = 10.0f;
        d.referenceLength = 22.0f;
        ROPE_InitProxy(&proxy, d);
        ClimberDescription c{};
        c.climber = &climber;
        c.grabPoint = Vector(0.0f, 0.0f, 100.0f);
        c.sides = Vector(50.0f, 50.0f, 300.0f);
        c.mass = 50.0f;
        c.size = 200.0f;
        c.pushLimitForward = c.pushLimitBackward = 0.1f;
        c.pushGainForward = c.pushGainBackward = 0.01f;
        ROPE_AttachClimber(&proxy, c, false, 20.0f);
    }
    ~OurRopeSwing() {
        ROPE_DestroyProxy(&proxy);
        PHYS_DestroyGameWorld();
    }
    void Step() {
        const float push = SwingPush(frame++);
        if (push != 0.0f) {
            ROPE_SetSwingInput(&proxy);
            ROPE_PushClimber(&proxy, push);
        } else {
            ROPE_ClearSwingInput(&proxy);
        }
        ROPE_UpdateProxy(&proxy);
        PHYS_StepGameWorld(1.0f);
        widest = std::max(widest, std::fabs(proxy.swingAngle));
    }
};

struct OdeRopeSwing {
    dWorldID world;
    std::vector<dBodyID> links;
    dBodyID climber;
    int32_t frame = 0;
    float widest = 0.0f;  // the largest angle of the climber off the vertical below the top

    explicit OdeRopeSwing(int32_t) {
        constexpr int32_t kLinks = 10;
        constexpr float kLink = kRopeLength / kLinks;
        world = dWorldCreate();
        dWorldSetGravity(world, 0, 0, -3);
        dWorldSetERP(world, 0.1);
        dWorldSetQuickStepNumIterations(world, 5);
        dBodyID above = nullptr;
        for (int32_t i = 0; i < kLinks; ++i) {
            dBodyID body = dBodyCreate(world);
            dMass mass;
            dMassSetCapsuleTotal(&mass, 1.0, 3, 2.0, kLink);
            dBodySetMass(body, &mass);
            dBodySetPosition(body, 0, 0, kRopeTop - kLink * (float(i) + 0.5f));
            dJointID joint = dJointCreateBall(world, nullptr);
            dJointAttach(joint, body, above);
            dJointSetBallAnchor(joint, 0, 0, kRopeTop - kLink * float(i));
            links.push_back(body);
            above = body;
        }
        climber = dBodyCreate(world);
        dMass mass;
        dMassSetCapsuleTotal(&mass, 50.0, 3, 20.0, 100.0);
        dBodySetMass(climber, &mass);
        dBodySetPosition(climber, 0, 0, kRopeTop - 150.0f);
        dJointID slider = dJointCreateSlider(world, nullptr);
        dJointAttach(slider, climber, links[kLinks / 2]);
        dJointSetSliderAxis(slider, 0, 0, 1);
        // She slides within her capsule's reach of the link, not off it.
        dJointSetSliderParam(slider, dParamLoStop, -kLink / 2);
        dJointSetSliderParam(slider, dParamHiStop, kLink / 2);
    }
    ~OdeRopeSwing() { dWorldDestroy(world); }
    void Step() {
        const float push = SwingPush(frame++);
        if (push != 0.0f) dBodyAddForce(climber, push, 0, 0);
        dWorldQuickStep(world, 1.0);
        const dReal* p = dBodyGetPosition(climber);
        widest = std::max(widest, float(std::atan2(std::hypot(p[0], p[1]), kRopeTop - p[2])));
    }
};

void BM_RopeSwingOverOde(benchmark::State& state) {
    static const bool odeStarted = dInitODE2(0) != 0;
    if (!odeStarted) {
        state.SkipWithError("ODE did not start");
        return;
    }
    const float savedFactor = g_gameTracker.timeMult;
    g_gameTracker.timeMult = 1.0f;
    double ours = 0.0, theirs = 0.0;
    float oursSwing = 0.0f, odeSide = 0.0f;
    for (auto _ : state) {
        OurRopeSwing a(0);
        OdeRopeSwing b(0);
        const uint64_t t0 = HOST_MonotonicNanoseconds();
        for (int32_t frame = 0; frame < kFrames; ++frame) a.Step();
        const uint64_t t1 = HOST_MonotonicNanoseconds();
        for (int32_t frame = 0; frame < kFrames; ++frame) b.Step();
        const uint64_t t2 = HOST_MonotonicNanoseconds();
        ours += double(t1 - t0) * 1e-9;
        theirs += double(t2 - t1) * 1e-9;
        state.SetIterationTime(double(t2 - t0) * 1e-9);
        // That both sides swing: the widest angle each reached.
        oursSwing = a.widest;
        odeSide = b.widest;
    }
    state.counters["ours_widest_swing"] = oursSwing;
    state.counters["ode_widest_swing"] = odeSide;
    g_gameTracker.timeMult = savedFactor;
    const double steps = double(state.iterations()) * kFrames;
    state.counters["ours_us_per_step"] = ours * 1e6 / steps;
    state.counters["ode_us_per_step"] = theirs * 1e6 / steps;
    state.counters["ours_over_ode"] = ours / theirs;
}
BENCHMARK(BM_RopeSwingOverOde)->Name("Physics/RopeSwingOverOde")->UseManualTime()->Unit(benchmark::kMillisecond);

// Death ragdoll: her fifteen bones as her death builds them from the kit's
// skeleton, standing on the hall's floor (the plane z = 0, feet just above
// it), with her ragdoll's parameters; 300 steps. ODE gets the same bones,
// sizes and limits as the ragdoll benchmark gives it (with its default
// damping and sleep thresholds). Microseconds per step each and ours over
// ODE.
struct DeathScene {
    RagdollScene scene;
    std::vector<ModelSegment> segments = PLAYERKIT_DeathSkeleton();
    DeathScene() {
        ObjectModel model{};
        model.segmentCount = int32_t(segments.size());
        model.segments = segments.data();
        DEATHRAGDOLL_RestBones(&model, scene.bones);
        const Vector lift(0.0f, 0.0f, 20.0f, 0.0f);
        for (RagdollBone& bone : scene.bones) {
            bone.start = PHYS_Add(bone.start, lift);
            bone.end = PHYS_Add(bone.end, lift);
            bone.anchor = PHYS_Add(bone.anchor, lift);
        }
    }
};

const RagdollScene& DeathRagdollScene() {
    static const DeathScene death;
    return death.scene;
}

struct OurDeathRagdoll {
    PhysicsWorld* world;
    Ragdoll ragdoll;

    explicit OurDeathRagdoll(const RagdollScene& scene) {
        world = PHYS_CreateWorld(PhysicsLimits{kRagdollBones, kRagdollBones + 1, kRagdollBones, 8 * kRagdollBones,
                                               kRagdollBones + 1, 0, 0});
        PHYS_SetBounceThreshold(world, 5.0f);
        CollisionGeometry* floor = PHYS_CreateGeom(world);
        floor->type = kGeomPlane;
        floor->shape = Vector(0, 0, 1, 0);
        PHYS_RegisterGeom(floor);
        RAGDOLL_Init(&ragdoll);
        RAGDOLL_Reset(&ragdoll, DEATHRAGDOLL_Params(world));
        for (const RagdollBone& bone : scene.bones) RAGDOLL_AddBone(&ragdoll, bone);
    }
    ~OurDeathRagdoll() { PHYS_DestroyWorld(world); }

    void Step() { PHYS_StepWorld(world, 1.0f, 0); }
};

void BM_DeathRagdollOverOde(benchmark::State& state) {
    const RagdollScene& scene = DeathRagdollScene();
    TimeBothSides<OurDeathRagdoll, OdeRagdoll>(state, scene);
}
BENCHMARK(BM_DeathRagdollOverOde)
    ->Name("Physics/DeathRagdollOverOde")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// --- Crate push ---------------------------------------------------------------------------------
//
// 300 frames of the heroine pushing the kit crate (a box of 100 units, mass
// 50) along the floor: a proxy sphere (radius 20, mass 1, so that its
// holding force of 3 carries it)
// welded by a fixed joint to the crate's near face, 135 units out; each
// frame the push law drives the crate's velocity at the anchor towards 4
// units a frame ahead (a quarter of the mass times the difference, flat,
// at most 2 times the mass), and the proxy is held up by a force of 3.
// Friction 0.2 under gravity 3 holds back 0.6 per unit of mass, less than
// the push's 1 at rest, so the crate slides (about 1.6 units a frame once
// the two balance) and both worlds have a contact that slips to solve.
// Ours runs the game world with the push states' own force routine; ODE
// gets the same bodies, fixed joint, plane and force law, collided through
// its sweep-and-prune space and quick-stepped. Reported as microseconds
// per step each, ours over ODE, and how far each crate went.

constexpr float kCrateSide = 100.0f, kCrateMass = 50.0f, kPushProxyRadius = 20.0f;
constexpr float kPushOut = 135.0f, kPushLimit = 2.0f, kPushProxyMass = 1.0f, kCrateFriction = 0.2f;
const Vector kPushWanted(0.0f, 4.0f, 0.0f, 0.0f);

struct OurCratePush {
    ObjectData object{};
    std::vector<uint8_t> tuning = std::vector<uint8_t>(kPlayerTuningSize, 0);
    PlayerTuning savedTuning = g_playerTuningBlock;
    RigidBody* crate = nullptr;
    RigidBody* proxy = nullptr;

    explicit OurCratePush(int32_t) {
        memcpy(tuning.data() + kTuningPushForceLimit.offset, &kPushLimit, sizeof kPushLimit);
        g_playerTuningBlock = PlayerTuning{tuning.data()};
        PHYS_CreateGameWorld();
        CollisionGeometry* plane = PHYS_CreateGeom(g_gameWorld);
        plane->type = kGeomPlane;
        plane->shape = Vector(0, 0, 1, 0);
        PHYS_SetGeomFriction(plane, kCrateFriction);
        PHYS_RegisterGeom(plane);
        crate = PHYS_CreateBody(g_gameWorld);
        MassProperties mass;
        MASS_SetBox(&mass, kCrateMass, Vector(kCrateSide, kCrateSide, kCrateSide));
        PHYS_SetBodyMass(crate, mass);
        PHYS_SetBodyPosition(crate, Vector(0.0f, 0.0f, kCrateSide * 0.5f));
        CollisionGeometry* box = PHYS_CreateGeom(g_gameWorld);
        PHYS_AttachGeom(crate, box);
        PHYS_SetGeomBox(box, Vector(kCrateSide, kCrateSide, kCrateSide));
        PHYS_SetGeomFriction(box, kCrateFriction);
        proxy = PHYS_CreateBody(g_gameWorld);
        MASS_SetSphere(&mass, kPushProxyMass, kPushProxyRadius);
        PHYS_SetBodyMass(proxy, mass);
        PHYS_SetBodyPosition(proxy, Vector(0.0f, -kCrateSide * 0.5f - kPushOut, kCrateSide * 0.5f));
        CollisionGeometry* sphere = PHYS_CreateGeom(g_gameWorld);
        PHYS_AttachGeom(proxy, sphere);
        PHYS_SetGeomSphere(sphere, kPushProxyRadius);
        PhysicsJoint* weld = PHYS_CreateJoint(g_gameWorld);
        PHYS_InitFixedJoint(weld, proxy, crate, Anchor());
    }
    ~OurCratePush() {
        PHYS_DestroyGameWorld();
        g_playerTuningBlock = savedTuning;
    }
    Vector Anchor() const {
        const Vector c = PHYS_GetBodyPosition(crate);
        return Vector(c.x, c.y - kCrateSide * 0.5f, c.z, 0.0f);
    }
    void Step() {
        PHYS_AddBodyForce(proxy, Vector(0.0f, 0.0f, 3.0f, 0.0f));
        PLAYER_ApplyPushForce(crate, Anchor(), kPushWanted, false);
        PHYS_StepGameWorld(1.0f);
    }
    float Moved() const { return PHYS_GetBodyPosition(crate).y; }
};

struct OdeCratePush : OdeScene {
    dBodyID crate, proxy;

    explicit OdeCratePush(int32_t) : OdeScene(kCrateFriction) {
        skipJoined = true;
        dMass mass;
        crate = dBodyCreate(world);
        dMassSetBoxTotal(&mass, kCrateMass, kCrateSide, kCrateSide, kCrateSide);
        dBodySetMass(crate, &mass);
        dBodySetPosition(crate, 0, 0, kCrateSide * 0.5f);
        dGeomSetBody(dCreateBox(space, kCrateSide, kCrateSide, kCrateSide), crate);
        proxy = dBodyCreate(world);
        dMassSetSphereTotal(&mass, kPushProxyMass, kPushProxyRadius);
        dBodySetMass(proxy, &mass);
        dBodySetPosition(proxy, 0, -kCrateSide * 0.5f - kPushOut, kCrateSide * 0.5f);
        dGeomSetBody(dCreateSphere(space, kPushProxyRadius), proxy);
        dJointID weld = dJointCreateFixed(world, nullptr);
        dJointAttach(weld, proxy, crate);
        dJointSetFixed(weld);
        bodies = {crate, proxy};
    }
    void Step() {
        dBodyAddForce(proxy, 0, 0, 3);
        dVector3 anchor, v;
        dBodyGetRelPointPos(crate, 0, -kCrateSide * 0.5f, 0, anchor);
        dBodyGetPointVel(crate, anchor[0], anchor[1], anchor[2], v);
        double g[2] = {0.25 * kCrateMass * (kPushWanted.x - v[0]), 0.25 * kCrateMass * (kPushWanted.y - v[1])};
        const double length = std::hypot(g[0], g[1]), limit = kCrateMass * kPushLimit;
        if (length > limit) g[0] *= limit / length, g[1] *= limit / length;
        dBodyEnable(crate);
        dBodyAddForceAtPos(crate, g[0], g[1], 0, anchor[0], anchor[1], anchor[2]);
        OdeScene::Step();
    }
    float Moved() const { return float(dBodyGetPosition(crate)[1]); }
};

void BM_CratePushOverOde(benchmark::State& state) {
    static const bool odeStarted = dInitODE2(0) != 0;
    if (!odeStarted) {
        state.SkipWithError("ODE did not start");
        return;
    }
    const float savedFactor = g_gameTracker.timeMult;
    g_gameTracker.timeMult = 1.0f;
    double ours = 0.0, theirs = 0.0;
    float oursMoved = 0.0f, odeMoved = 0.0f;
    for (auto _ : state) {
        double run[2];
        {
            OurCratePush a(0);
            const uint64_t t0 = HOST_MonotonicNanoseconds();
            for (int32_t frame = 0; frame < kFrames; ++frame) a.Step();
            run[0] = double(HOST_MonotonicNanoseconds() - t0) * 1e-9;
            oursMoved = a.Moved();
        }
        {
            OdeCratePush b(0);
            const uint64_t t0 = HOST_MonotonicNanoseconds();
            for (int32_t frame = 0; frame < kFrames; ++frame) b.Step();
            run[1] = double(HOST_MonotonicNanoseconds() - t0) * 1e-9;
            odeMoved = b.Moved();
        }
        ours += run[0];
        theirs += run[1];
        state.SetIterationTime(run[0] + run[1]);
    }
    g_gameTracker.timeMult = savedFactor;
    state.counters["ours_crate_moved"] = oursMoved;
    state.counters["ode_crate_moved"] = odeMoved;
    const double steps = double(state.iterations()) * kFrames;
    state.counters["ours_us_per_step"] = ours * 1e6 / steps;
    state.counters["ode_us_per_step"] = theirs * 1e6 / steps;
    state.counters["ours_over_ode"] = ours / theirs;
}
BENCHMARK(BM_CratePushOverOde)->Name("Physics/CratePushOverOde")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

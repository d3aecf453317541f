// Articulated objects built from kit data: the joints' units, the parts a
// data block makes, the snapshot, and the messages that break joints and
// switch limits.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "objects/articulated/articulated.h"
#include "audio/effects/contact_sounds.h"
#include "objects/articulated/articulated_state.h"
#include "objects/families/ropes.h"
#include "platform/pc/fatal_error.h"
#include "physics/coupled_joints.h"
#include "physics/game_world.h"
#include "physics/instance_physics.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "tests/objects/physob_test_kit.h"
#include "tools/anim/key_track_writer.h"
#include "world/instance/instance_messages.h"
#include "world/instance/lite_instance.h"
#include "world/messages/message_ring.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace physobtest;

constexpr int32_t kGateId = 1;
constexpr float kPi = 3.14159265358979f;

class ArticulatedTest : public PhysObTest {
public:
    ArticulatedTest() {
        LITE_InitPool();
        PHYS_CreateGameWorld();
    }
    ~ArticulatedTest() override {
        for (Instance* g : gates) PHYSOB_ArticulatedUninit(g);
        for (Instance* i = g_instanceActiveList; i; i = i->next) PHYS_FreeInstancePhysics(i);
        while (g_liteActiveList) INSTANCE_RemoveLite(g_liteActiveList);
        PHYS_DestroyGameWorld();
    }

    // Objects of `models` models, one box each, from the kit's blocks (ids
    // 1 on), each born once; the first is the gate.
    void Build(const std::vector<KitArticulated>& blocks, int16_t models, std::vector<uint16_t> animations = {}) {
        for (size_t k = 0; k < blocks.size(); ++k) {
            ObjectDesc o = Object("gate" + std::to_string(k), kGateId + int32_t(k));
            o.flags = kObjectPhysical;
            o.flags2 = kObjectMayBuildBody | (animations.empty() ? kObjectNoAnimations : 0);
            o.modelCount = models;
            o.collision = {{0, 1, 0, 0}};
            KitBox box;
            box.sides[0] = box.sides[1] = box.sides[2] = 20.0f;
            box.mass = 10;
            o.boxes = {box};
            const KitArticulated a = blocks[k];
            o.dataBlock = [a](SectionBuilder& b) { return PHYSOBKIT_PutArticulated(b, a); };
            if (!animations.empty()) AddAnimations(&o, animations);
            kit.objects.push_back(o);
        }
        Open();
        for (size_t k = 0; k < blocks.size(); ++k) {
            gates.push_back(Born(Load(kGateId + int32_t(k)), Vector(float(200 * k), 0, 0)));
            ASSERT_NE(PHYSOB_Articulated(gates.back()), nullptr);
        }
        Use(0);
    }
    void Build(const KitArticulated& a, int16_t models, std::vector<uint16_t> animations = {}) {
        Build(std::vector<KitArticulated>{a}, models, animations);
    }
    void Use(size_t k) {
        gate = gates[k];
        record = PHYSOB_Articulated(gate);
    }

    void Post(uint32_t code, std::vector<int32_t> words) {
        auto* payload = static_cast<int32_t*>(MSG_Alloc(uint32_t(4 * words.size())));
        memcpy(payload, words.data(), 4 * words.size());
        INSTANCE_Post(gate, code, MSG_Word(payload));
    }
    uint64_t Ask(uint32_t code, std::vector<int32_t> words) {
        auto* payload = static_cast<int32_t*>(MSG_Alloc(uint32_t(4 * words.size())));
        memcpy(payload, words.data(), 4 * words.size());
        return INSTANCE_QueryWithData(gate, code, MSG_Word(payload));
    }

    std::vector<Instance*> gates;
    Instance* gate = nullptr;
    ArticulatedRecord* record = nullptr;
};

KitJoint Joint(uint8_t kind, uint8_t part1, uint8_t part2, uint32_t flags = 0) {
    KitJoint j;
    j.kind = kind;
    j.part1 = part1;
    j.part2 = part2;
    j.flags = flags;
    return j;
}

// The data's degrees and per-second values become radians and amounts per
// physics step of 1/30 s; a force limit of 0 or less is unlimited; a gear
// between a hinge and a slider takes its ratio in degrees.
TEST_F(ArticulatedTest, JointValuesAreConvertedToTheStepsUnits) {
    KitArticulated a;
    a.parts = {{}, {}, {}};
    a.parts[1].model = 1;
    a.parts[2].model = 2;
    KitJoint hinge = Joint(kArtHinge, kArtWorld, 0, kArtJointLimit0 | kArtJointMotor0);
    hinge.limits[0][0] = -45.0f;
    hinge.limits[0][1] = 45.0f;
    hinge.motors[0][0] = 90.0f;
    hinge.motors[0][1] = 500.0f;
    KitJoint slider = Joint(kArtSlider, 0, 1, kArtJointMotor0);
    slider.motors[0][0] = 30.0f;
    KitJoint second = Joint(kArtHinge, 1, 2);
    KitJoint mixed = Joint(kArtGear, 0, 0);
    mixed.gearRatio = 2.0f;
    mixed.gearJoints[0] = 0;
    mixed.gearJoints[1] = 1;
    KitJoint hinges = mixed;
    hinges.gearJoints[1] = 2;
    KitJoint dangling = mixed;
    dangling.gearJoints[1] = 255;
    a.joints = {hinge, slider, second, mixed, hinges, dangling};
    Build(a, 3);

    float low, high;
    PhysicsJoint* j0 = record->joints[0];
    ASSERT_NE(j0, nullptr);
    PHYS_GetJointLimits(j0, 0, &low, &high);
    EXPECT_NEAR(low, -kPi / 4, 1e-6f);
    EXPECT_NEAR(high, kPi / 4, 1e-6f);
    EXPECT_NEAR(PHYS_GetJointMotorTarget(j0, 0), (kPi / 2) / 30.0f, 1e-7f);
    EXPECT_EQ(PHYS_GetJointMotorMaxForce(j0, 0), 500.0f);
    EXPECT_TRUE(PHYS_IsJointLimitEnabled(j0, 0));
    EXPECT_TRUE(PHYS_IsJointMotorEnabled(j0, 0));

    PhysicsJoint* j1 = record->joints[1];
    ASSERT_NE(j1, nullptr);
    EXPECT_NEAR(PHYS_GetJointMotorTarget(j1, 0), 1.0f, 1e-6f);
    EXPECT_EQ(PHYS_GetJointMotorMaxForce(j1, 0), FLT_MAX);

    ASSERT_NE(record->joints[3], nullptr);
    ASSERT_NE(record->joints[4], nullptr);
    EXPECT_NEAR(record->joints[3]->ratio, 2.0f * kPi / 180.0f, 1e-7f);
    EXPECT_EQ(record->joints[4]->ratio, 2.0f);
    EXPECT_EQ(record->joints[5], nullptr);

    // The same units back through the queries: degrees per second.
    EXPECT_EQ(int32_t(Ask(283, {0, 0})), 90);
    EXPECT_EQ(int32_t(Ask(286, {0, 0})), -45);
    EXPECT_EQ(int32_t(Ask(287, {0, 0})), 45);
    // 30 a second is 1.0 a step; back, 1.0 x 29.999998 truncates to 29.
    EXPECT_EQ(int32_t(Ask(283, {1, 0})), 29);
    // A target of 90 set by message is stored as it was built.
    Post(0x8000a3, {0, 0, 45});
    EXPECT_NEAR(PHYS_GetJointMotorTarget(j0, 0), (kPi / 4) / 30.0f, 1e-7f);
}

// Without a part list there is one part per model, each showing its own
// model; without part body data there are no parts and no joints at all.
TEST_F(ArticulatedTest, WithoutAPartListThereIsOnePartPerModel) {
    KitArticulated a;
    a.joints = {Joint(kArtBall, kArtWorld, 2)};
    Build(a, 3);
    ASSERT_EQ(record->parts.count, 3);
    for (int32_t i = 0; i < 3; ++i) {
        const Instance* part = record->parts.parts[i].Get();
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->model, i);
        EXPECT_NE(part->physicsBody, nullptr);
        EXPECT_EQ(record->parts.states[i].state, kPartAttached);
    }
    EXPECT_EQ(record->brokenMask, 0u);
    EXPECT_NE(record->joints[0], nullptr);
    EXPECT_EQ(MSG_Query<kQueryPartCount>(gate), 3u);
}

TEST_F(ArticulatedTest, WithoutPartBodyDataThereAreNoParts) {
    KitArticulated a;
    a.withBody = false;
    a.joints = {Joint(kArtBall, kArtWorld, 0)};
    Build(a, 2);
    EXPECT_EQ(record->parts.count, 0);
    EXPECT_EQ(record->joints[0], nullptr);
    EXPECT_EQ(record->brokenMask, 0xFFFFFFFFu);
    // Messages and queries naming parts and joints find nothing.
    Post(0x8000a0, {0});
    Post(0x8000a2, {0, 0, 1});
    EXPECT_EQ(Ask(282, {0, 0}), 0u);
    EXPECT_EQ(MSG_Query<kQueryPartReadingA>(gate, 0), 0u);
}

// Breaking a joint releases a part only when no other unbroken joint holds
// it.
TEST_F(ArticulatedTest, TheLastHoldingJointReleasesItsPart) {
    KitArticulated a;
    a.parts = {{}, {}, {}};
    a.parts[1].model = 1;
    a.parts[2].model = 2;
    a.joints = {Joint(kArtBall, kArtWorld, 0), Joint(kArtBall, 0, 1), Joint(kArtBall, 1, 2)};
    Build(a, 3);
    auto states = [&] {
        std::vector<int32_t> s;
        for (int32_t i = 0; i < 3; ++i) s.push_back(record->parts.states[i].state);
        return s;
    };
    MSG_Post<kMsgBreakJoint>(gate, 1);
    EXPECT_EQ(record->joints[1], nullptr);
    EXPECT_EQ(states(), (std::vector<int32_t>{kPartAttached, kPartAttached, kPartAttached}));
    EXPECT_EQ(MSG_Query<kQueryPartBroken>(gate, 1), 1u);
    EXPECT_EQ(MSG_Query<kQueryPartBroken>(gate, 2), 0u);
    MSG_Post<kMsgBreakJoint>(gate, 2);
    EXPECT_EQ(states(), (std::vector<int32_t>{kPartAttached, kPartReleased, kPartReleased}));
    MSG_Post<kMsgBreakJoint>(gate, 0);
    EXPECT_EQ(states(), (std::vector<int32_t>{kPartReleased, kPartReleased, kPartReleased}));
}

// A hinge driven by its motor into its limit knocks there when its data
// names contact sounds: the limit reaches the sounds as an impact of the
// joint. A silent hinge makes no joint record, and a sounding hinge's row
// goes with its object.
TEST_F(ArticulatedTest, ASoundingJointKnocksAtItsLimit) {
    auto gateOf = [](bool sound) {
        KitArticulated a;
        a.parts = {{}};
        KitJoint hinge = Joint(kArtHinge, kArtWorld, 0, kArtJointLimit0 | kArtJointMotor0 | kArtJointActive);
        hinge.limits[0][0] = -10.0f;
        hinge.limits[0][1] = 10.0f;
        hinge.motors[0][0] = 90.0f;  // 3 degrees a step: at the limit within 4
        hinge.motors[0][1] = 1000.0f;
        hinge.sound = sound;
        a.joints = {hinge};
        return a;
    };
    Build({gateOf(true), gateOf(false)}, 1);
    int32_t rows[2];
    for (size_t k = 0; k < 2; ++k) {
        PhysicsJoint* joint = PHYSOB_Articulated(gates[k])->joints[0];
        ASSERT_NE(joint, nullptr);
        rows[k] = PHYS_GetJointIndex(g_gameWorld, joint);
        ASSERT_GE(rows[k], 0);
        ASSERT_LT(rows[k], g_contactSounds.rowCount);
    }
    EXPECT_NE(g_contactSounds.rows[rows[0]].joint, nullptr);
    EXPECT_EQ(g_contactSounds.rows[rows[1]].joint, nullptr);
    // The step hands the sounds what it reports; the frame's pass after it
    // (not run here) would play them.
    for (int32_t frame = 0; frame < 30; ++frame) PHYS_StepGameWorld(1.0f);
    bool knocked[2] = {false, false}, heard[2] = {false, false};
    for (int32_t i = 0; i < g_contactSounds.currentCount; ++i) {
        const ContactSoundRecord* r = g_contactSounds.current[i];
        if (!(r->key & kContactKeyJoint)) continue;
        for (size_t k = 0; k < 2; ++k) {
            if (int32_t(r->key & kContactKeyNoBody) != rows[k]) continue;
            heard[k] = true;
            knocked[k] = knocked[k] || r->hasImpact;
        }
    }
    EXPECT_TRUE(knocked[0]);
    EXPECT_FALSE(heard[1]);
    PHYSOB_ArticulatedUninit(gates[0]);
    EXPECT_EQ(g_contactSounds.rows[rows[0]].joint, nullptr);
}

// A rope's end named on an articulated object hangs on the named part's
// body (255 is part 0); the parts are light-weight instances.
TEST_F(ArticulatedTest, ARopeEndOnAnArticulatedObjectHangsOnThePartsBody) {
    KitArticulated a;
    a.parts = {{}, {}};
    a.parts[1].model = 1;
    a.joints = {Joint(kArtHinge, kArtWorld, 0), Joint(kArtBall, 0, 1)};
    Build(a, 2);
    const struct {
        uint8_t part;
        int32_t expected;
    } cases[] = {{255, 0}, {0, 0}, {1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.part));
        RopePlacement placement{};
        placement.topPart = c.part;
        Instance* part = record->parts.parts[c.expected].Get();
        ASSERT_NE(part, nullptr);
        ASSERT_NE(part->physicsBody, nullptr);
        EXPECT_EQ(PHYSOB_RopeAttachBody(&placement, true, gate), part);
    }
}

// With behaviour 0x4 the start animation stops only when every joint has
// broken; with 0x2 at the first break.
TEST_F(ArticulatedTest, TheAnimationStopsWhenTheBehaviourSaysSo) {
    struct Case {
        uint16_t behaviour;
        std::vector<bool> runningAfter;  // after each of three breaks
    };
    const Case cases[] = {
        {kArtPlayAtInit | kArtBrokenOnAllBroken, {true, true, false}},
        {kArtPlayAtInit | kArtBrokenOnAnyBreak, {false, false, false}},
        {kArtPlayAtInit, {true, true, true}},
    };
    std::vector<KitArticulated> blocks;
    for (const Case& c : cases) {
        KitArticulated a;
        a.behaviour = c.behaviour;
        a.startAnim = 0;
        a.joints = {Joint(kArtBall, kArtWorld, 0), Joint(kArtBall, kArtWorld, 0), Joint(kArtBall, kArtWorld, 0)};
        blocks.push_back(a);
    }
    Build(blocks, 1, {100});
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.behaviour);
        Use(k);
        ASSERT_TRUE(record->flags & kArtAnimRunning);
        for (int32_t n = 0; n < 3; ++n) {
            MSG_Post<kMsgBreakJoint>(gate, uint32_t(n));
            EXPECT_EQ((record->flags & kArtAnimRunning) != 0, bool(c.runningAfter[n])) << "after break " << n;
        }
    }
}

// 0x8000a8 switches the joint's active flag and the named axis's limit.
TEST_F(ArticulatedTest, DeactivatingAJointAlsoSwitchesItsAxisLimit) {
    KitArticulated a;
    a.joints = {Joint(kArtUniversal, kArtWorld, 0, kArtJointActive | (kArtJointLimit0 << 1) | kArtJointLimit0)};
    Build(a, 1);
    PhysicsJoint* joint = record->joints[0];
    ASSERT_NE(joint, nullptr);
    ASSERT_TRUE(PHYS_IsJointLimitEnabled(joint, 1));
    ASSERT_NE(joint->flags & kJointCollide, 0u);
    Post(0x8000a8, {0, 1, 0});
    EXPECT_EQ(joint->flags & kJointCollide, 0u);
    EXPECT_FALSE(PHYS_IsJointLimitEnabled(joint, 1));
    EXPECT_TRUE(PHYS_IsJointLimitEnabled(joint, 0));
}

// Joint numbers outside the object's joints do nothing and answer 0.
TEST_F(ArticulatedTest, JointNumbersOutsideItsJointsAreIgnored) {
    KitArticulated a;
    a.joints = {Joint(kArtHinge, kArtWorld, 0, kArtJointMotor0)};
    Build(a, 1);
    for (int32_t n : {40, 32, -1, 1}) {
        SCOPED_TRACE(n);
        MSG_Post<kMsgBreakJoint>(gate, uint32_t(n));
        Post(0x8000a2, {n, 0, 0});
        Post(0x8000a3, {n, 0, 10});
        Post(0x8000a6, {n, 0, -5, 5});
        Post(0x8000a2, {0, n, 0});
        EXPECT_EQ(MSG_Query<kQueryJointReading256>(gate, uint32_t(n)), 0u);
        EXPECT_EQ(Ask(283, {n, 0}), 0u);
        EXPECT_EQ(MSG_Query<kQueryPartBroken>(gate, uint32_t(n)), 0u);
    }
    ASSERT_NE(record->joints[0], nullptr);
    EXPECT_TRUE(PHYS_IsJointMotorEnabled(record->joints[0], 0));
    EXPECT_EQ(record->brokenMask, 0u);
}

// 8 parts and 12 joints take (8 + 2) x 32 + 12 x 72 bytes; a snapshot taken
// after a joint broke restores the bodies, the motors and the broken joint;
// a record shorter than the object's counts is ignored.
TEST_F(ArticulatedTest, TheSnapshotRoundTripsAfterABrokenJoint) {
    KitArticulated a;
    for (uint8_t i = 0; i < 8; ++i) {
        KitPart p;
        p.model = i;
        a.parts.push_back(p);
    }
    for (uint8_t n = 0; n < 12; ++n) {
        // Eight to the world, then four between neighbours.
        KitJoint j = n < 8 ? Joint(kArtHinge, kArtWorld, n, kArtJointMotor0)
                           : Joint(kArtHinge, uint8_t(n - 8), uint8_t(n - 7), kArtJointMotor0);
        j.motors[0][0] = 30.0f;
        a.joints.push_back(j);
    }
    Build(a, 8);
    EXPECT_EQ(PHYSOB_ArticulatedSnapshotSize(8, 12), 1184u);
    MSG_Post<kMsgBreakJoint>(gate, 3);
    const uint32_t word = MSG_Word(MSG_Query<kQuerySavedData>(gate));
    ASSERT_NE(word, 0u);
    const uint8_t* block = reinterpret_cast<const uint8_t*>(uintptr_t(word));
    uint32_t size;
    memcpy(&size, block, 4);
    ASSERT_EQ(size, 1184u);
    std::vector<uint8_t> saved(block + 16, block + 16 + size);
    const ArticulatedSnapshotHeader* header = reinterpret_cast<const ArticulatedSnapshotHeader*>(saved.data());
    EXPECT_EQ(header->partsOffset, 64u);
    EXPECT_EQ(header->jointsOffset, 64u + 8u * 32u);

    RigidBody* body = record->parts.parts[5].Get()->physicsBody;
    const Vector before = PHYS_GetBodyPosition(body);
    PHYS_SetBodyPosition(body, Vector(before.x + 100.0f, before.y, before.z));
    Post(0x8000a3, {7, 0, 90});
    Post(0x8000a2, {7, 0, 0});

    // One byte short: nothing changes.
    void* copy = MSG_Alloc(size);
    memcpy(copy, saved.data(), size);
    MSG_Post<kMsgRestoreState>(gate, Restore(size - 1, copy));
    EXPECT_NEAR(PHYS_GetBodyPosition(body).x, before.x + 100.0f, 1e-3f);

    copy = MSG_Alloc(size);
    memcpy(copy, saved.data(), size);
    MSG_Post<kMsgRestoreState>(gate, Restore(size, copy));
    body = record->parts.parts[5].Get()->physicsBody;
    EXPECT_NEAR(PHYS_GetBodyPosition(body).x, before.x, 1e-3f);
    EXPECT_EQ(record->joints[3], nullptr);
    ASSERT_NE(record->joints[7], nullptr);
    EXPECT_TRUE(PHYS_IsJointMotorEnabled(record->joints[7], 0));
    // 30 degrees a second: a degree a step, in radians.
    EXPECT_NEAR(PHYS_GetJointMotorTarget(record->joints[7], 0), kPi / 180.0f, 1e-7f);
}

// The spline drive on a straight spline of 10 units a frame over 3 frames,
// built once the gate's intro carries it. Each physics step advances the
// spline by the step (1 frame) the way the drive runs; ping-pong turns at
// each end, clamp holds the end, and the part is pulled at the spline's
// speed the way its time runs.
class SplineDriveTest : public ArticulatedTest {
public:
    ~SplineDriveTest() override {
        for (Instance* g : gates) g->intro = nullptr;
    }
    // One gate per mode, each on a spline of its own (the given one, or
    // the straight one).
    void BuildDrives(const std::vector<uint8_t>& modes, const KitSplineSet& set = KitSplineSet{Straight(3.0f), {}, {}, 0.0f}) {
        std::vector<KitArticulated> blocks;
        for (uint8_t mode : modes) {
            KitArticulated a;
            KitJoint j = Joint(kArtSplineDrive, kArtWorld, 0);
            j.splineSpeed = 30.0f;
            j.splineMode = mode;
            a.joints = {j};
            blocks.push_back(a);
        }
        Build(blocks, 1);
        intros.resize(modes.size());
        for (size_t k = 0; k < modes.size(); ++k) {
            Use(k);
            // No spline at birth: no drive.
            EXPECT_EQ(record->joints[0], nullptr);
            splines.push_back(std::make_unique<KitSplineMemory>(set));
            intros[k].splineSet = splines.back()->Set();
            gate->intro = &intros[k];
            PHYSOB_ArticulatedBuildJoint(PHYSOB_ArticulatedData(gate), 0, gate, record);
        }
        Use(0);
    }
    static KitVectorTrack Straight(float length) {
        KitVectorTrack t;
        const Vector along(10.0f * length, 0.0f, 0.0f, 0.0f);
        t.keys = {{0.0f, Vector(0.0f, 0.0f, 0.0f, 0.0f), along, along}, {length, along, along, along}};
        return t;
    }
    std::vector<std::unique_ptr<KitSplineMemory>> splines;
    std::vector<Intro> intros;
};

TEST_F(SplineDriveTest, TheDriveRunsAlongTheSplineAndPingPongTurnsAtEachEnd) {
    // The end state is the one noted before the step's advance; at the
    // spline's end its tangent is zero, so the axis is the up axis and
    // the speed 0.
    struct Step {
        float x, speed;
        uint8_t direction;  // after the step
        int8_t endState;
    };
    struct Case {
        const char* name;
        uint8_t mode;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"ping-pong",
         0,
         {{10, 10, 0, 1}, {20, 10, 0, 0}, {30, 0, 0, 0}, {30, 0, 1, 2},
          {20, -10, 1, 2}, {10, -10, 1, 0}, {0, -10, 1, 0}, {0, -10, 0, 1}}},
        {"clamp", 1, {{10, 10, 0, 1}, {20, 10, 0, 0}, {30, 0, 0, 0}, {30, 0, 0, 2}, {30, 0, 0, 2}}},
    };
    BuildDrives({cases[0].mode, cases[1].mode});
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        Use(k);
        PhysicsJoint* joint = record->joints[0];
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(PHYS_GetJointType(joint), kJointTarget);
        EXPECT_EQ(record->driveJoint, 0);
        EXPECT_EQ(record->endState, 1);
        EXPECT_FLOAT_EQ(record->driveSpeed, 1.0f);  // 30 a second, 30 steps a second
        for (size_t n = 0; n < c.steps.size(); ++n) {
            SCOPED_TRACE(n);
            const Step& step = c.steps[n];
            TargetPose pose;
            PHYSOB_ArticulatedSplineRows(&pose, joint, 1.0f);
            EXPECT_NEAR(pose.point.x, step.x, 1e-3f);
            EXPECT_NEAR(pose.point.y, 0.0f, 1e-3f);
            EXPECT_NEAR(pose.speed, step.speed, 1e-3f);
            EXPECT_NEAR(pose.direction.x, step.speed != 0.0f ? 1.0f : 0.0f, 1e-5f);
            EXPECT_NEAR(pose.direction.y, step.speed != 0.0f ? 0.0f : 1.0f, 1e-5f);
            EXPECT_EQ(pose.highForce, FLT_MAX);
            EXPECT_EQ(record->direction, step.direction);
            EXPECT_EQ(record->endState, step.endState);
        }
    }
}

// Modes 0 and 1 play the tracks once (clamped), 2 wraps them, 3 and above
// leave their mode clear; message 0x8000b4 sets the mode the same way.
TEST_F(SplineDriveTest, ThePlayModeSetsTheTracksWrapBits) {
    BuildDrives({2});
    const VectorTrack* track = splines[0]->Position();
    EXPECT_EQ(track->flags & kTrackModeMask, 2);
    const uint8_t expected[] = {1, 1, 2, 0, 0};
    for (uint8_t mode = 0; mode < 5; ++mode) {
        MSG_Post<kMsgSplineMode>(gate, mode);
        EXPECT_EQ(record->playMode, mode);
        EXPECT_EQ(track->flags & kTrackModeMask, expected[mode]) << int(mode);
    }
}

// A spline with neither a position nor a rotation track leaves no joint.
TEST_F(SplineDriveTest, ASplineWithoutTracksLeavesNoDrive) {
    BuildDrives({0}, KitSplineSet{std::nullopt, std::nullopt, Straight(3.0f), 0.0f});
    EXPECT_EQ(record->joints[0], nullptr);
    EXPECT_EQ(record->driveJoint, -1);
}

// Counts and indices the object cannot hold end the load naming the object.
TEST_F(ArticulatedTest, DamagedDataEndsTheLoadNamingTheObject) {
    struct Case {
        const char* what;
        std::function<void(KitArticulated*)> change;
        const char* message;
    };
    const Case cases[] = {
        {"33 joints", [](KitArticulated* a) { a->joints.assign(33, Joint(kArtBall, kArtWorld, 0)); },
         "object gate0: articulated data holds more joints than an object may have"},
        {"29 parts", [](KitArticulated* a) { a->parts.assign(29, KitPart{}); },
         "object gate0: articulated data holds more parts than an object may have"},
        {"a part past the models", [](KitArticulated* a) { a->parts = {KitPart{}}; a->parts[0].model = 2; },
         "object gate0: part list names a model the object does not have"},
        {"a joint to part 2 of 2", [](KitArticulated* a) { a->joints = {Joint(kArtBall, 0, 2)}; },
         "object gate0: joint names a part the object does not have"},
        {"kind 11", [](KitArticulated* a) { a->joints = {Joint(11, kArtWorld, 0)}; },
         "object gate0: joint is of no known kind"},
        {"a gear of joint 3 of 2", [](KitArticulated* a) {
             KitJoint gear = Joint(kArtGear, 0, 0);
             gear.gearJoints[1] = 3;
             a->joints = {Joint(kArtHinge, kArtWorld, 0), gear};
         },
         "object gate0: joint couples a joint the object does not have"},
        {"an endless limit", [](KitArticulated* a) {
             KitJoint j = Joint(kArtHinge, kArtWorld, 0);
             j.limits[0][1] = 1.0f / 0.0f;
             a->joints = {j};
         },
         "object gate0: joint holds a limit or motor that is not finite"},
        {"a sound list of entries it does not have", [](KitArticulated* a) {
             KitJoint j = Joint(kArtHinge, kArtWorld, 0);
             j.sound = true;
             j.soundCount = 1 << 20;
             a->joints = {j};
         },
         "object gate0: contact sounds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                KitArticulated a;
                c.change(&a);
                Build(a, 2);
            },
            testing::ExitedWithCode(PC_FATAL_EXIT_CODE), c.message);
    }
}

}  // namespace

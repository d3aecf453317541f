// Kinematics of instances that physics does not move, their rotation, the
// playback of their intro's spline, the blend of one segment toward another
// and the camera placed behind its target.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "anim/anim_component.h"
#include "anim/spline_sets.h"
#include "camera/camera.h"
#include "core/util/little_endian.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "player/player.h"
#include "tests/anim/anim_test_kit.h"
#include "tools/anim/key_track_writer.h"
#include "world/instance/instance_motion.h"
#include "world/save/save_records_format.h"
#include "world/save/saved_memory.h"
#include "world/save/saved_records.h"

namespace {

using namespace instancetest;
using namespace worldtest;

void ExpectNear(const Vector& a, const Vector& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class MotionTest : public InstanceTest {
public:
    MotionTest() {
        saved = g_gameTracker.timeMultCopy;
        g_gameTracker.timeMultCopy = 1.0f;
        instance = Bare(1);
        instance->velocity = instance->acceleration = MATH_VectorZero;
    }
    ~MotionTest() override { g_gameTracker.timeMultCopy = saved; }
    Instance* instance = nullptr;
    float saved = 1.0f;
};

TEST_F(MotionTest, VelocityAndGravityIntegrateByTheFrameFactor) {
    instance->velocity = Vector(1.0f, 0.0f, 0.0f);
    instance->acceleration = Vector(0.0f, 0.0f, -2.0f);
    Vector p = MATH_VectorZero;
    EXPECT_EQ(INSTANCE_IntegrateMotion(instance, &p, 2.0f), &instance->velocity);
    ExpectNear(p, Vector(2.0f, 0.0f, -4.0f));
    ExpectNear(instance->velocity, Vector(1.0f, 0.0f, -4.0f));
    // Two half frames go as far as one whole frame under constant gravity.
    Vector halves = MATH_VectorZero, whole = MATH_VectorZero;
    instance->velocity = Vector(3.0f, 0.0f, 5.0f);
    INSTANCE_IntegrateMotion(instance, &halves, 0.5f);
    INSTANCE_IntegrateMotion(instance, &halves, 0.5f);
    const Vector after = instance->velocity;
    instance->velocity = Vector(3.0f, 0.0f, 5.0f);
    INSTANCE_IntegrateMotion(instance, &whole, 1.0f);
    ExpectNear(halves, whole);
    ExpectNear(after, instance->velocity);
}

TEST_F(MotionTest, ADecelerationStopsExactlyAtItsTarget) {
    instance->velocity = Vector(10.0f, -10.0f, 0.0f);
    instance->acceleration = Vector(-4.0f, 4.0f, 0.0f);
    std::vector<float> speeds;
    for (int frame = 0; frame < 4; ++frame) {
        Vector p = MATH_VectorZero;
        INSTANCE_IntegrateMotion(instance, &p, 1.0f);
        INSTANCE_ClampVelocity(instance, 2.0f, -2.0f, 0.0f);
        speeds.push_back(instance->velocity.x);
    }
    EXPECT_EQ(speeds, (std::vector<float>{6.0f, 2.0f, 2.0f, 2.0f}));
    EXPECT_EQ(instance->acceleration.x, 0.0f);
    EXPECT_EQ(instance->velocity.y, -2.0f);
    EXPECT_EQ(instance->acceleration.y, 0.0f);
}

TEST_F(MotionTest, TimesAndProductsOfZeroOrOppositeSignsGiveZero) {
    EXPECT_FLOAT_EQ(INSTANCE_AccelerationToCover(100.0f, 10.0f), 2.0f);
    EXPECT_EQ(INSTANCE_AccelerationToCover(100.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(INSTANCE_SpeedToReach(2.0f, 100.0f), 20.0f);
    EXPECT_FLOAT_EQ(INSTANCE_SpeedToReach(-2.0f, -100.0f), 20.0f);
    EXPECT_EQ(INSTANCE_SpeedToReach(0.0f, 100.0f), 0.0f);
    EXPECT_EQ(INSTANCE_SpeedToReach(-2.0f, 100.0f), 0.0f);  // would be the root of a negative number
}

// Forward is -y of the rotation; the planar velocity of a heading runs
// along that same axis of an instance turned to the heading.
TEST_F(MotionTest, ForwardAndThePlanarVelocityRunAlongMinusYOfTheRotation) {
    INSTANCE_SetForwardVelocity(instance, Vector(0.0f, 0.0f, 0.0f), 5.0f);
    ExpectNear(instance->velocity, Vector(0.0f, -5.0f, 0.0f));
    INSTANCE_SetForwardMotion(instance, Vector(0.0f, 0.0f, float(M_PI)), 5.0f, 0.0f);
    ExpectNear(instance->velocity, Vector(0.0f, 5.0f, 0.0f));
    EXPECT_EQ(instance->acceleration.y, 0.0f);
    const float headings[] = {0.0f, float(M_PI_2), 1.0f, float(M_PI), -2.5f, 5.0f};
    for (float heading : headings) {
        SCOPED_TRACE(heading);
        instance->velocity.z = 7.0f;
        INSTANCE_SetPlanarVelocity(instance, heading, 10.0f);
        Matrix turned;
        turned.FromEulerZYX(Vector(0.0f, 0.0f, heading));
        const Vector y = turned.Row(1);
        ExpectNear(instance->velocity, Vector(-10.0f * y.x, -10.0f * y.y, 7.0f));
    }
    // Heading 0 faces -y, a quarter turn faces +x.
    INSTANCE_SetPlanarVelocity(instance, 0.0f, 10.0f);
    ExpectNear(instance->velocity, Vector(0.0f, -10.0f, 7.0f));
    INSTANCE_SetPlanarVelocity(instance, float(M_PI_2), 10.0f);
    ExpectNear(instance->velocity, Vector(10.0f, 0.0f, 7.0f));
}

TEST_F(MotionTest, ACappedMoveKeepsTheCarriersExcessAndHoldsTheFall) {
    instance->velocity = Vector(0.0f, 250.0f, -500.0f);
    INSTANCE_MoveCapped(instance, Vector(300.0f, 0.0f, 0.0f), 1.0f, 200.0f, 100.0f);
    // The own speed is capped to 200 apart from the carrier's 100 beyond its
    // cap, which stays on top.
    const float ownX = -100.0f * 200.0f / sqrtf(100.0f * 100.0f + 250.0f * 250.0f);
    const float ownY = 250.0f * 200.0f / sqrtf(100.0f * 100.0f + 250.0f * 250.0f);
    ExpectNear(instance->velocity, Vector(ownX + 100.0f, ownY, -100.0f), 1e-3f);
    ExpectNear(instance->position, Vector(0.0f, -250.0f, -500.0f));  // the step's y turned round
}

TEST_F(MotionTest, ABobAboveTheSurfaceOnlyAdvancesItsPhase) {
    g_gameTracker.timeMultCopy = 2.0f;
    float phase = 4000.0f;
    INSTANCE_Bob(instance, &phase, 10.0f, 20.0f, 50.0f);
    EXPECT_FLOAT_EQ(phase, 4000.0f + 160.0f - 4096.0f);
    EXPECT_EQ(instance->position.z, 0.0f);
}

// 4096 phase units are one turn of the bob: a quarter turn is level, half
// a turn the low point, and the wrap at a whole turn is smooth.
TEST_F(MotionTest, ABobBelowTheSurfaceTurnsOnceIn4096Units) {
    struct Case {
        float phase;  // held: the rate is 0
        float rise;   // of a full-depth bob of amplitude 50
    };
    const Case cases[] = {
        {0.0f, 50.0f}, {1024.0f, 0.0f}, {2048.0f, -50.0f}, {3072.0f, 0.0f}, {512.0f, 50.0f * float(M_SQRT1_2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        instance->position.z = 0.0f;
        float phase = c.phase;
        INSTANCE_Bob(instance, &phase, -6000.0f, 0.0f, 50.0f);
        EXPECT_NEAR(instance->position.z, c.rise, 1e-3f);
    }
    // Across the wrap the height moves by as little as one step anywhere.
    g_gameTracker.timeMultCopy = 1.0f;
    float phase = 4090.0f;
    instance->position.z = 0.0f;
    INSTANCE_Bob(instance, &phase, -3072.0f, 1.0f, 50.0f);  // to 4094
    const float before = instance->position.z;
    instance->position.z = 0.0f;
    INSTANCE_Bob(instance, &phase, -3072.0f, 1.0f, 50.0f);  // past 4096, to 2
    EXPECT_NEAR(instance->position.z, before, 0.01f);
    EXPECT_NEAR(before, 50.0f, 0.01f);
}

TEST_F(MotionTest, RotationsReachThePlayerRecordAndTheBody) {
    PlayerData player{};
    gPlayer = &player;
    g_gameTracker.playerInstance = instance;
    PhysicsWorld* world = PHYS_CreateWorld(PhysicsLimits{1, 0, 0, 0, 0, 0, 0});
    instance->physicsBody = PHYS_CreateBody(world);
    INSTANCE_SetRotation(instance, Vector(0.0f, 0.0f, 1.5f));
    EXPECT_EQ(player.facing, 1.5f);
    EXPECT_EQ(player.heading, 1.5f);
    // Turned 1.5 about z: its x axis points to (cos 1.5, sin 1.5, 0).
    Vector x;
    PHYS_GetBodyQuaternion(instance->physicsBody).RotateVector(&x, Vector(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(x.x, cosf(1.5f), 1e-6f);
    EXPECT_NEAR(x.y, sinf(1.5f), 1e-6f);
    EXPECT_NEAR(x.z, 0.0f, 1e-6f);
    instance->physicsBody = nullptr;
    PHYS_DestroyWorld(world);
    g_gameTracker.playerInstance = nullptr;
    gPlayer = nullptr;
}

TEST_F(MotionTest, TheCameraStandsBehindItsTargetOrWhereItLastWas) {
    g_camera.target = instance;
    g_camera.distance = 100.0f;
    g_camera.rotation = Vector(0.0f, 0.0f, float(M_PI));
    g_camera.targetOffsetX = g_camera.targetOffsetY = 0.0f;
    g_camera.targetHeight = 256.0f;
    g_camera.mode = CAMERA_MODE_FOLLOW;
    instance->position = Vector(10.0f, 0.0f, 0.0f);
    CAMERA_PlaceBehindTarget();
    ExpectNear(g_camera.position, Vector(10.0f, 100.0f, 256.0f), 1e-3f);
    g_camera.mode = CAMERA_MODE_FROZEN;
    instance->position = Vector(500.0f, 0.0f, 0.0f);
    CAMERA_PlaceBehindTarget();
    ExpectNear(g_camera.position, Vector(10.0f, 100.0f, 256.0f), 1e-3f);
}

// A spline of 20 frames along x, 10 units a frame.
class SplineTest : public MotionTest {
public:
    SplineTest() {
        KitSplineSet desc;
        desc.position = KitVectorTrack{};
        desc.position->keys = {{0.0f, Vector(0.0f, 0.0f, 0.0f, 0.0f), Vector(200.0f, 0.0f, 0.0f, 0.0f)},
                               {20.0f, Vector(200.0f, 0.0f, 0.0f, 0.0f), {}, Vector(200.0f, 0.0f, 0.0f, 0.0f)}};
        memory = std::make_unique<KitSplineMemory>(desc);
        set = memory->Set();
        intro = Intro{};
        intro.splineSet = set;
        instance->intro = &intro;
        instance->flags &= ~INSTANCE_FLAG_NO_SPLINE;
    }

    // Plays from a frame in a direction for a number of frames of the given
    // factor; answers the frames seen.
    std::vector<int32_t> Play(int32_t from, bool reverse, int frames, float factor = 1.0f) {
        g_gameTracker.timeMult = g_gameTracker.timeMultCopy = factor;
        SPLINE_SetInstanceTime(instance, from);
        instance->flags |= INSTANCE_FLAG_SPLINE_PLAYING;
        instance->flags =
            reverse ? instance->flags | INSTANCE_FLAG_SPLINE_REVERSE : instance->flags & ~INSTANCE_FLAG_SPLINE_REVERSE;
        std::vector<int32_t> seen;
        for (int i = 0; i < frames; ++i) {
            INSTANCE_UpdateSplinePlayback(instance, set);
            seen.push_back(SPLINE_GetCurrentFrame(set));
        }
        return seen;
    }

    std::unique_ptr<KitSplineMemory> memory;
    SplineSet* set = nullptr;
    Intro intro;
};

TEST_F(SplineTest, PlayedToATargetItStopsExactlyThere) {
    instance->splineFlags = 0x1;
    instance->splineTarget = 12;
    EXPECT_EQ(Play(10, false, 1, 4.0f), std::vector<int32_t>{12});
    EXPECT_EQ(instance->flags & INSTANCE_FLAG_SPLINE_PLAYING, 0u);
    EXPECT_EQ(instance->splineFlags & 0x1, 0);
    EXPECT_FLOAT_EQ(instance->position.x, 120.0f);
    // Backwards from 15 with target 3, three frames at a time.
    instance->splineFlags = 0x1;
    instance->splineTarget = 3;
    EXPECT_EQ(Play(15, true, 4, 3.0f), (std::vector<int32_t>{12, 9, 6, 3}));
    EXPECT_EQ(instance->flags & INSTANCE_FLAG_SPLINE_PLAYING, 0u);
}

TEST_F(SplineTest, PingPongTurnsAtEachEndAndKeepsPlaying) {
    instance->splineFlags = 0x80;
    EXPECT_EQ(Play(16, false, 8, 2.0f), (std::vector<int32_t>{18, 20, 18, 16, 14, 12, 10, 8}));
    EXPECT_NE(instance->flags & INSTANCE_FLAG_SPLINE_PLAYING, 0u);
    EXPECT_NE(instance->flags & INSTANCE_FLAG_SPLINE_REVERSE, 0u);
    EXPECT_EQ(Play(4, true, 4, 2.0f), (std::vector<int32_t>{2, 0, 2, 4}));
    EXPECT_EQ(instance->flags & INSTANCE_FLAG_SPLINE_REVERSE, 0u);
}

TEST_F(SplineTest, WithoutPingPongTheEndStopsPlaybackAndTheMovingBit) {
    instance->splineFlags = 0x200;
    EXPECT_EQ(Play(18, false, 3, 1.0f), (std::vector<int32_t>{19, 20, 20}));
    EXPECT_EQ(instance->flags & INSTANCE_FLAG_SPLINE_PLAYING, 0u);
    EXPECT_EQ(instance->splineFlags & 0x200, 0);
}

TEST_F(SplineTest, ARangeHoldsAtItsEndOrLoopsWithALoopingTrack) {
    instance->splineFlags = 0x2;
    instance->splineRangeStart = 5;
    instance->splineRangeEnd = 10;
    EXPECT_EQ(Play(7, false, 2, 2.0f), (std::vector<int32_t>{9, 10}));
    EXPECT_EQ(instance->flags & INSTANCE_FLAG_SPLINE_PLAYING, 0u);
    set->position->flags = 2;
    EXPECT_EQ(Play(7, false, 3, 2.0f), (std::vector<int32_t>{9, 5, 7}));
    EXPECT_NE(instance->flags & INSTANCE_FLAG_SPLINE_PLAYING, 0u);
}

TEST_F(SplineTest, PlaybackStartsFromTheIntroOrFromTheSavedRecord) {
    Record();
    intro.flags = 0x200 | 0x1 | 0x20;  // playing, stop at a target, loop mode 2
    intro.splineRangeEnd = 15;
    INSTANCE_StartSpline(instance);
    EXPECT_EQ(NotedOf({"EVENT_SetSplineFrame", "EVENT_SetSplineMoving", "EVENT_SetSplineReverse", "EVENT_MoveSplineTo",
                       "EVENT_SetSplineMode"}),
              (std::vector<std::string>{"EVENT_SetSplineFrame", "EVENT_SetSplineMoving", "EVENT_SetSplineReverse",
                                        "EVENT_MoveSplineTo", "EVENT_SetSplineMode"}));
    EXPECT_EQ(instance->splineTarget, 15);
    EXPECT_NE(instance->flags & INSTANCE_FLAG_SPLINE_PLAYING, 0u);
    EXPECT_EQ(instance->flags & INSTANCE_FLAG_NO_SPLINE, 0u);
    EXPECT_EQ(set->position->flags, 2);

    // A saved record puts the spline where it was and as it played; its first
    // loop mode makes the tracks loop.
    SAVE_InitSavedMemory();
    instance->introId = 77;
    uint8_t* record = SAVE_AllocRecord(SAVEREC_SPLINE, kSplineRecordSize);
    ASSERT_NE(record, nullptr);
    LE_Put16(record, kSplineRecordIntroId, 77);
    LE_Put16(record, kSplineRecordPathWord, 0x100 | 0x2 | 0x40);  // reverse, a range, loop mode 4
    LE_Put16(record, kSplineRecordFrame, 8);
    LE_Put16(record, kSplineRecordWord2, 2);
    LE_Put16(record, kSplineRecordWord3, 9);
    instance->flags |= INSTANCE_FLAG_SPLINE_PLAYING;
    INSTANCE_StartSpline(instance);
    EXPECT_EQ(SPLINE_GetCurrentFrame(set), 8);
    EXPECT_FLOAT_EQ(instance->position.x, 80.0f);
    EXPECT_EQ(instance->previousPosition.x, 80.0f);
    EXPECT_EQ(instance->splineFlags, 0x142);
    EXPECT_EQ(instance->splineRangeStart, 2);
    EXPECT_EQ(instance->splineRangeEnd, 9);
    EXPECT_NE(instance->flags & INSTANCE_FLAG_SPLINE_REVERSE, 0u);
    EXPECT_EQ(instance->flags & INSTANCE_FLAG_SPLINE_PLAYING, 0u);
    // The record's loop bit joins the one the intro's mode gave.
    EXPECT_EQ(set->position->flags, 2 | 4);
    SAVE_RemoveRecord(record);

    // Without a spline set, or for an object that plays none: still.
    intro.splineSet = nullptr;
    INSTANCE_StartSpline(instance);
    EXPECT_NE(instance->flags & INSTANCE_FLAG_NO_SPLINE, 0u);
    EXPECT_EQ(instance->flags & INSTANCE_FLAG_SPLINE_PLAYING, 0u);
}

}  // namespace

namespace {

class SegmentBlendTest : public animtest::AnimWorldTest {};

TEST_F(SegmentBlendTest, TheTargetSegmentGetsAnActiveRotationControllerWithTheRequest) {
    AnimEntryDesc still;
    still.anims = {0};
    kit.objects = {Animated("arm", 1, 3, {animtest::Still(3, 4, 100)}, {still})};
    Start();
    instance->matrices[1].RotateZ(0.8f);
    const SegmentBlendRequest request{instance, 0, 2, 1, 10.0f, 0, 0.5f};
    INSTANCE_ApplySegmentBlend(&request);
    EXPECT_TRUE(Section().IsControllerActive(2, 10));
    EXPECT_FALSE(Section().IsControllerActive(1, 10));
}

}  // namespace

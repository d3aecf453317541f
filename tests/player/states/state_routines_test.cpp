// Routines the player's states share: the solvers, the launch table, the
// tuning curve, random numbers, the grabbed object and the camera's query;
// and the movement blend and carrier of the push and roll states.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "core/util/random.h"
#include "player/markup/path_geometry.h"
#include "player/motion/move_blend.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "player/states/state_routines.h"
#include "tests/player/player_test_kit.h"
#include "tests/world/instance/instance_test_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/markup/markup.h"

namespace {

using namespace instancetest;
using namespace worldtest;

constexpr float kG = -5.72443f;

// The height reached at time t from vertical speed u under g.
float HeightAt(float u, float t, float g) {
    return u * t + 0.5f * g * t * t;
}

TEST(BallisticLaunch, ReachesTheTargetAtTheTimeItAnswers) {
    // displacement, wanted vertical speed, early flag → which root.
    struct Case {
        Vector d;
        float u;
        int32_t early;
        bool rising;  // arrives while still rising
    } cases[] = {
        {Vector(100, 0, 50, 0), 40.0f, 1, true},    // high enough to meet it on the way up
        {Vector(100, 0, 50, 0), 40.0f, 0, false},   // the same on the way down
        {Vector(0, 80, -50, 0), 10.0f, 1, false},   // below her: even early, the falling root
        {Vector(30, -40, 0, 0), 5.0f, 1, false},    // level: the early flag is dropped
    };
    for (const Case& c : cases) {
        int32_t early = c.early;
        Vector v(0.0f, 0.0f, c.u, 0.0f);
        float t = -1.0f;
        ASSERT_TRUE(PLAYER_SolveBallisticLaunch(c.d, &early, &v, kG, &t)) << c.d.z;
        EXPECT_GT(t, 0.0f);
        EXPECT_NEAR(HeightAt(v.z, t, kG), c.d.z, 1e-3f) << c.d.z;
        EXPECT_NEAR(v.x * t, c.d.x, 1e-3f);
        EXPECT_NEAR(v.y * t, c.d.y, 1e-3f);
        // Rising at arrival: the vertical speed then is still above 0.
        EXPECT_EQ(v.z + kG * t > 0.0f, c.rising) << c.d.z << " early " << c.early;
        if (c.d.z == 0.0f) EXPECT_EQ(early, 0);
    }
}

TEST(BallisticLaunch, EdgeCases) {
    // From where she stands with no speed: 0.1 up, back after −0.2 / g.
    int32_t early = 1;
    Vector v(0.0f, 0.0f, 0.0f, 0.0f);
    float t = 0.0f;
    ASSERT_TRUE(PLAYER_SolveBallisticLaunch(Vector(0, 0, 0, 0), &early, &v, kG, &t));
    EXPECT_NEAR(t, -0.2f / kG, 1e-6f);
    EXPECT_FLOAT_EQ(v.z, 0.1f);
    // Out of reach of the speed asked for: the least speed that gets there,
    // arriving at the apex.
    v = Vector(0.0f, 0.0f, 1.0f, 0.0f);
    early = 0;
    ASSERT_TRUE(PLAYER_SolveBallisticLaunch(Vector(0, 0, 100, 0), &early, &v, kG, &t));
    EXPECT_NEAR(v.z, sqrtf(-2.0f * kG * 100.0f), 1e-3f);
    EXPECT_NEAR(t, -v.z / kG, 1e-4f);
    // No gravity: no arc.
    Vector before(0.0f, 0.0f, 3.0f, 0.0f);
    v = before;
    t = -7.0f;
    EXPECT_FALSE(PLAYER_SolveBallisticLaunch(Vector(10, 0, 0, 0), &early, &v, 0.0f, &t));
    EXPECT_EQ(t, -7.0f);
    EXPECT_EQ(v.z, 3.0f) << "nothing written";
}

TEST(TakeoffPoint, TheLaunchFromItReachesTheTarget) {
    const TakeoffLaunch launch{Vector(0, 0, 10, 0), Vector(2.0f, 3.0f, 20.0f, 0.0f), kG};
    const Vector target(100.0f, 50.0f, 30.0f, 0.0f);
    for (bool early : {false, true}) {
        const Vector p = PLAYER_SolveTakeoffPoint(&launch, target, early);
        EXPECT_EQ(p.z, 10.0f) << "at the start's height";
        // The flight time by the same launch: from p, v t lands on the target.
        const float t = (target.x - p.x) / launch.velocity.x;
        EXPECT_GT(t, 0.0f);
        EXPECT_NEAR(target.y - p.y, launch.velocity.y * t, 1e-3f);
        EXPECT_NEAR(10.0f + HeightAt(launch.velocity.z, t, kG), target.z, 1e-2f) << early;
    }
    // A target too high: the apex, above the target.
    const Vector high(100.0f, 50.0f, 1000.0f, 0.0f);
    const Vector p = PLAYER_SolveTakeoffPoint(&launch, high, false);
    EXPECT_NEAR(high.x - p.x, 2.0f * (-20.0f / kG), 1e-3f);
}

class TuningRoutinesTest : public ::testing::Test {
protected:
    TuningRoutinesTest() : bytes((kPlayerTuningSize + 15) & ~15u, 0) {
        saved = g_playerTuningBlock;
        g_playerTuningBlock = PlayerTuning{bytes.data()};
        gPlayer = &data;
    }
    ~TuningRoutinesTest() override {
        g_playerTuningBlock = saved;
        gPlayer = nullptr;
    }
    template <class T>
    void Put(uint32_t offset, T value) {
        memcpy(bytes.data() + offset, &value, sizeof value);
    }
    std::vector<uint8_t> bytes;
    PlayerTuning saved;
    PlayerData data{};
};

TEST_F(TuningRoutinesTest, LaunchTableByJumpKind) {
    // Kind n's record holds n in every launch value and −n in the alternate.
    std::vector<JumpKindRecord> records(27);
    for (int32_t kind = 1; kind <= 26; ++kind) {
        for (float& f : records[kind].launch) f = float(kind);
        for (float& f : records[kind].alternate) f = -float(kind);
        Put(uint32_t(2716 + 4 * kind), uint32_t(uintptr_t(&records[kind])));
    }
    Vector launch, alternate;
    for (int32_t kind : {0, 27, -5, 1}) {
        EXPECT_TRUE(PLAYER_GetJumpKindLaunch(kind, &launch, &alternate));
        EXPECT_EQ(launch.z, 1.0f) << kind;
        EXPECT_EQ(alternate.x, -1.0f) << kind;
    }
    PLAYER_GetJumpKindLaunch(7, &launch, &alternate);
    EXPECT_EQ(launch.y, 7.0f);
    // Kind 18: her own launch velocity, in both.
    data.launchVelocity = Vector(4.0f, 5.0f, 6.0f, 0.0f);
    PLAYER_GetJumpKindLaunch(18, &launch, &alternate);
    EXPECT_EQ(launch.y, 5.0f);
    EXPECT_EQ(alternate.z, 6.0f);
    // Kind 24 with the stick at rest: straight up.
    PLAYER_GetJumpKindLaunch(24, &launch, &alternate);
    EXPECT_EQ(launch.x, 0.0f);
    EXPECT_EQ(launch.y, 0.0f);
    EXPECT_EQ(launch.z, 24.0f);
    EXPECT_EQ(alternate.y, 0.0f);
    EXPECT_EQ(alternate.z, -24.0f);
}

TEST_F(TuningRoutinesTest, TuningCurveClampsItsIndex) {
    EXPECT_EQ(PLAYER_GetTuningCurveValue(0), 0.0f) << "no curve";
    Put(3516, int32_t(3));
    Put(3520, 1.5f);
    Put(3524, 2.5f);
    Put(3528, 3.5f);
    struct Case {
        int32_t index;
        float value;
    } cases[] = {{-1, 1.5f}, {0, 1.5f}, {1, 2.5f}, {2, 3.5f}, {3, 3.5f}, {1000, 3.5f}};
    for (const Case& c : cases) EXPECT_EQ(PLAYER_GetTuningCurveValue(c.index), c.value) << c.index;
}

TEST_F(TuningRoutinesTest, MarkupTargetSkew) {
    const float right = 1.5707964f, degree = 0.017453292f;
    EXPECT_FALSE(PLAYER_IsMarkupTargetSkewed()) << "no target";
    int marker = 0;
    data.markupTarget = &marker;
    struct Case {
        float angle;
        bool skewed;
    } cases[] = {{right, false}, {-right, false}, {right + 0.5f * degree, false}, {right + 2.0f * degree, true},
                 {-right - 2.0f * degree, true}, {0.0f, true}};
    for (const Case& c : cases) {
        data.markupTargetAngle = c.angle;
        EXPECT_EQ(PLAYER_IsMarkupTargetSkewed(), c.skewed) << c.angle;
    }
}

TEST(PlayerRandom, RangesAndUnits) {
    const RandomGenerator saved = g_randomGenerator;
    for (int i = 0; i < 50; ++i) EXPECT_EQ(PLAYER_RandomRange(3, 3), 3);
    EXPECT_EQ(PLAYER_RandomRange(5, 2), 5) << "high below low";
    std::set<int32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        const int32_t r = PLAYER_RandomRange(-4, 5);
        EXPECT_GE(r, -4);
        EXPECT_LE(r, 5);
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 10u);
    PLAYER_RandomRange(INT32_MIN, INT32_MAX);  // the whole range does not divide by 0
    // The largest draw of 23 bits still lies below 1.
    RandomGenerator forced = g_randomGenerator;
    forced.ring[forced.k] = 0x7FFFFF;
    forced.ring[forced.j] = 0;
    g_randomGenerator = forced;
    const float top = PLAYER_RandomUnit();
    EXPECT_LT(top, 1.0f);
    EXPECT_GT(top, 0.9999f);
    g_randomGenerator = saved;
}

class GrabbedObjectTest : public InstanceTest {
protected:
    GrabbedObjectTest() { gPlayer = &data; }
    ~GrabbedObjectTest() override {
        gPlayer = nullptr;
        g_gameTracker.playerInstance = nullptr;
    }
    PlayerData data{};
};

TEST_F(GrabbedObjectTest, AStaleHoldIsForgotten) {
    Instance* player = Bare(1);
    Instance* object = Bare(1);
    g_gameTracker.playerInstance = player;
    EXPECT_EQ(PLAYER_GetGrabbedObject(), nullptr);
    INSTANCE_RefSet(&data.grabToolTarget, object);
    object->parent = player;
    EXPECT_EQ(PLAYER_GetGrabbedObject(), object);
    EXPECT_EQ(PLAYER_GetGrabbedObject(), object) << "asking again keeps it";
    EXPECT_EQ(PLAYER_GetGrabbedLinkedObject(), nullptr) << "control flag 0x800 clear";
    // No longer hers, or dead: forgotten, and asked again nothing.
    for (int variant = 0; variant < 2; ++variant) {
        INSTANCE_RefSet(&data.grabToolTarget, object);
        object->parent = variant == 0 ? nullptr : player;
        object->flags = variant == 1 ? INSTANCE_FLAG_DEAD : 0;
        EXPECT_EQ(PLAYER_GetGrabbedObject(), nullptr) << variant;
        EXPECT_EQ(data.grabToolTarget.instance, nullptr) << variant;
    }
    object->flags = 0;
}

TEST(MarkupCursor, SnapshotAndClear) {
    PlayerData data{};
    gPlayer = &data;
    MarkupLink link{};
    link.flags = 0x40000;
    data.markupTarget = &link;
    data.markupTargetParam = 2.5f;
    data.markupPoint = Vector(1.0f, 2.0f, 3.0f);
    PathCursor cursor;
    PLAYER_SnapshotMarkupTarget(&cursor);
    EXPECT_EQ(cursor.link, &link);
    EXPECT_EQ(cursor.parameter, 2.5f);
    EXPECT_EQ(cursor.position.y, 2.0f);
    EXPECT_EQ(cursor.kinds, 0x40000u);
    PathQuery query{};
    query.eventCount = 4;
    for (PathEvent& e : query.events) {
        e.link = &link;
        e.kind = 3;
    }
    MarkupCandidateList::Clear(&query);
    EXPECT_EQ(query.eventCount, 0);
    for (const PathEvent& e : query.events) {
        EXPECT_EQ(e.link, nullptr);
        EXPECT_EQ(e.kind, 0);
    }
    gPlayer = nullptr;
}

TEST(MoveBlend, BlendPointsByGeometry) {
    // Heading 0 faces −y; the side axis up × facing is +x.
    const Vector facing(0, -1, 0, 0), side(1, 0, 0, 0), up(0, 0, 1, 0);
    const float s = 10.0f, h = 0.35355339f;  // half of √2 / 2
    struct Case {
        Vector v;
        float x, y;
    } cases[] = {
        {Vector(0, 0, 0, 0), 0.5f, 0.5f},
        {Vector(0, -s, 0, 0), 0.5f - h, 0.5f - h},       // along the facing
        {Vector(0, s, 0, 0), 0.5f + h, 0.5f + h},        // against it
        {Vector(s, 0, 0, 0), 0.5f + h, 0.5f - h},        // along the side
        {Vector(0, -1.2f * s, 0, 0), 0.5f - 1.2f * h, 0.5f - 1.2f * h},
        {Vector(0, -100 * s, 0, 0), 0.0f, 0.0f},         // clamped at the corner
    };
    for (const Case& c : cases) {
        Vector out;
        PLAYER_DirectionBlendPoint(&out, &c.v, s, &facing, &side, &up);
        EXPECT_NEAR(out.x, c.x, 1e-5f) << c.v.x << "," << c.v.y;
        EXPECT_NEAR(out.y, c.y, 1e-5f) << c.v.x << "," << c.v.y;
        EXPECT_FLOAT_EQ(out.w, 1.0f / (2.0f * s));
    }
}

class CarrierTest : public InstanceTest {
protected:
    CarrierTest() {
        gPlayer = &data;
        savedTimeMult = g_gameTracker.timeMult;
        g_gameTracker.timeMult = 1.0f;
    }
    ~CarrierTest() override {
        gPlayer = nullptr;
        g_gameTracker.timeMult = savedTimeMult;
        g_gameTracker.playerInstance = nullptr;
    }
    PlayerData data{};
    float savedTimeMult;
};

TEST_F(CarrierTest, TheBlendPointFollowsAtABoundedSpeed) {
    Instance* player = Bare(1);
    g_gameTracker.playerInstance = player;
    const MoveAnimParams params{10.0f, 0.1f, 0, 1, 0.1f, 0.05f};
    Vector point(0.5f, 0.5f, 0.0f, 0.0f);
    const Vector alongFacing(0.0f, -10.0f, 0.0f, 0.0f);
    PLAYER_UpdateMoveAnimation(&alongFacing, &point, &params);
    // The goal lies 0.5 away along the diagonal: 0.1 of it is covered.
    EXPECT_NEAR(point.x, 0.5f - 0.1f * 0.70710678f, 1e-5f);
    EXPECT_NEAR(point.y, 0.5f - 0.1f * 0.70710678f, 1e-5f);
    const MoveAnimParams fast{10.0f, 10.0f, 0, 1, 0.1f, 0.05f};
    PLAYER_UpdateMoveAnimation(&alongFacing, &point, &fast);
    EXPECT_NEAR(point.x, 0.5f - 0.35355339f, 1e-5f) << "within reach it jumps to the goal";
}

TEST_F(CarrierTest, SetCarrier) {
    Instance* player = Bare(1, Vector(10.0f, 0.0f, 0.0f));
    Instance* object = Bare(1, Vector(4.0f, 0.0f, 0.0f));
    Matrix now[1] = {MATH_IdentityMatrix}, before[1] = {MATH_IdentityMatrix};
    now[0].SetTranslation(Vector(4.0f, 0.0f, 0.0f));
    before[0].SetTranslation(Vector(3.0f, 0.5f, 0.0f));
    Matrix* savedNow = object->matrices;
    Matrix* savedBefore = object->previousMatrices;
    object->matrices = now;
    object->previousMatrices = nullptr;
    PLAYER_SetCarrier(player, object);
    EXPECT_EQ(data.carrier, nullptr) << "never through a matrix update: nothing";
    object->previousMatrices = before;
    PLAYER_SetCarrier(player, object);
    EXPECT_EQ(data.carrier, object);
    EXPECT_FLOAT_EQ(data.carrierMotion.x, 1.0f);
    EXPECT_FLOAT_EQ(data.carrierMotion.y, -0.5f);
    EXPECT_FLOAT_EQ(data.carrierPlacement.Row(3).x, 6.0f) << "her place in its frame";
    object->matrices = savedNow;
    object->previousMatrices = savedBefore;
}

}  // namespace

namespace {

using namespace playertest;

// The shared operations of the pushed states hand down to the local state at
// the bottom, past any global between.
TEST_F(PlayerTest, SharedSlotBodiesReachTheBottomState) {
    Birth();
    Base(35);
    machine->PushState(object, 80, 0);
    machine->PushState(object, 81, 0);
    ASSERT_EQ(machine->TopIndex(), 81);
    auto* top = static_cast<PlayerState*>(object->top);
    Take();

    StateMessage plain{0x123456, 0};
    EXPECT_EQ(top->HandleMessageByBottom(object, &plain), &plain) << "the bottom's answer: passed on";
    top->ProcessByBottom(object, 0);
    EXPECT_EQ(Take(), (std::vector<std::string>{"35 sees 0x123456", "process 35"}));

    // Any other message than the animation's end goes to the bottom too.
    EXPECT_EQ(top->FallOnAnimEnd(object, &plain), &plain);
    EXPECT_EQ(Take(), std::vector<std::string>{"35 sees 0x123456"});

    // The animation's end: she stops and falls at once, with no change left
    // waiting.
    gPlayer->velocity = Vector(3.0f, 4.0f, 5.0f);
    gPlayerDeferredState = 17;
    StateMessage end{0x8000005, 0};
    EXPECT_EQ(top->FallOnAnimEnd(object, &end), nullptr) << "consumed";
    EXPECT_EQ(machine->BaseIndex(), 2);
    EXPECT_EQ(gPlayer->velocity.x, 0.0f);
    EXPECT_EQ(gPlayer->velocity.z, 0.0f);
    EXPECT_EQ(gPlayerDeferredState, -1);

    gPlayer->heldActionValue = 2.5f;
    top = static_cast<PlayerState*>(object->top);
    top->ExitClearHeldValue(object, end);
    EXPECT_EQ(gPlayer->heldActionValue, 0.0f);
}

}  // namespace

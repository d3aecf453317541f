// The movement states on a kit navigation mesh: a move order becomes a
// path query and a walk, the walk's time limit and give-up rule, the gait of
// the looking walk and the side step that finds no way.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/behaviour/behaviour_tree.h"
#include "ai/behaviour/state_requests.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/states/classes/move_states.h"
#include "ai/states/perception.h"
#include "ai/states/services/move_services.h"
#include "core/math/angles.h"
#include "tests/ai/states/paths/path_fixture.h"
#include "ai/states/classes/link_states.h"
#include "ai/states/follow_module.h"
#include "tools/nav/nav_demo.h"
#include "world/game_tracker.h"
#include "world/messages/message_ring.h"

namespace {

using pathtest::PathFixture;

constexpr float kDegree = 3.1415927f / 180.0f;
constexpr float kStride = 20.0f;  // what the walk's animation would move a tick

struct SpyLeaf : BehaviourNode {
    bool Leave(Instance*, BehaviourNode*, bool interrupted, bool flag, BehaviourNode*) override {
        if (interrupted) left |= kBTInterrupted | (flag ? kBTInterruptFlag : 0u);
        return true;
    }
    uint32_t left = 0;
};

class MoveStatesTest : public PathFixture {
protected:
    void SetUp() override {
        PathFixture::SetUp();
        AI_ResetClocks();
        g_gameTracker.timeMult = 1.0f;
        g_gameTracker.gameTimeMs = 0;
        Mesh(Floor());
        anims = MoveAnimSet{Anim(1), Anim(2), Anim(3), Anim(4), {Anim(5), Anim(6)}};
        data = MoveData{};
        data.anims = &anims;
        data.walkTurnRate = 10.0f;
        data.followTurnRate = 10.0f;
        data.lookTurnRate = 360.0f;
        data.arrival = 100.0f;
        data.lookArrival = 100.0f;
        data.secondLookArrival = -1.0f;
        data.replanDistance = -1;
        data.sideStep = 150;
        enemy = Walker(Vector(200, 200, 0, 1));
        enemy->unitId = pathtest::kUnitId;
        r = Record(enemy);
        r->health = 100.0f;
    }
    virtual NavKitMesh Floor() { return NavGrid("yard", 10, 10, 400); }
    void TearDown() override {
        g_gameTracker.gameTimeMs = 0;
        PathFixture::TearDown();
    }
    MoveChoiceRequest Order(const Vector& to) {
        MoveChoiceRequest q{};
        q.from = enemy->position;
        q.to = to;
        q.fromArea = q.toArea = pathtest::kUnitId;
        q.style = &data;
        q.limitA = q.limitB = -1.0f;
        q.moveCode = 1;
        q.flags[1] = q.flags[2] = q.flags[4] = 1;
        q.urgency = -2.0f;  // ordered: the walk looks at nothing
        q.holdTime = -1;
        return q;
    }
    // A walk request on a path already stored toward the point.
    PathMoveRequest Walk(const Vector& to) {
        EXPECT_EQ(r->requester->Request(&r->path, enemy->position, pathtest::kUnitId, to, pathtest::kUnitId, 0), 1);
        EXPECT_FALSE(r->requester->Failed());
        PathMoveRequest w{};
        w.from = enemy->position;
        w.to = to;
        w.fromUnit = w.goalUnit = pathtest::kUnitId;
        w.moveData = &data;
        w.lookDistance = -2.0f;
        w.timeLimit = -1;
        enemy->rotation.z = MATH_HeadingBetweenPoints(enemy->position, to);
        return w;
    }
    void Enter(int32_t row, const void* request, int32_t kind) {
        const StateParams p{const_cast<void*>(request), kind};
        r->stateMachine.channels[0].flags |= kChannelAcceptAny;
        ASSERT_TRUE(r->stateMachine.Request(0, row, request ? &p : nullptr));
        r->stateMachine.UpdateJob();
        ASSERT_EQ(r->stateMachine.channels[0].current, row);
        interrupts = 0;
    }
    // One AI frame; a walking row moves the enemy along its heading as its
    // animation would.
    void Frame() {
        PATH_BeginFrame();
        EnemyStateMachine& m = r->stateMachine;
        m.UpdateJob();
        const int32_t row = m.channels[0].current;
        if (rows.empty() || rows.back() != row) rows.push_back(row);
        Update();
        if (row == kStateRowMoveToPoint) {
            Vector dir;
            MATH_DirectionFromHeading(&dir, enemy->rotation.z);
            enemy->position.x += dir.x * kStride;
            enemy->position.y += dir.y * kStride;
        }
        AI_AdvanceClocks(1.0f);
        g_gameTracker.gameTimeMs += 33;
    }
    // The states' update under a leaf of the tree, which notes how it was
    // left when a state interrupts the tree.
    void Update() {
        r->tree.flags = 0;
        r->tree.currentLeaf = &leaf;
        r->stateMachine.AnimJob();
        r->tree.currentLeaf = nullptr;
        interrupts |= leaf.left;
        leaf.left = 0;
    }
    uint32_t Interrupted() const { return interrupts; }
    bool Plays(int32_t anim) {
        return ENEMY_GetRequestedAnim(enemy, 0) == anim || ENEMY_GetPlayingAnim(enemy, 0) == anim;
    }
    PerceptionTarget& Target(Instance* who, uint32_t flags) {
        PerceptionTarget& slot = r->perception.slots[0];
        slot.target = InstanceRef{who, who->serial};
        slot.flags = 0x1 | 0x2 | 0x4 | flags;
        slot.position = slot.point = who->position;
        slot.lastSeen = AI_Clock;
        return slot;
    }
    stateblock::Move* Block() { return static_cast<stateblock::Move*>(ENEMY_GetStateBlock(enemy, 0)); }

    MoveAnimSet anims;
    MoveData data;
    Instance* enemy = nullptr;
    EnemyRecord* r = nullptr;
    std::vector<int32_t> rows;
    uint32_t interrupts = 0;
    SpyLeaf leaf;
};

// An order across the yard: the query, the dispatcher, the plain walk to
// the goal, where the tree is asked again; the walk keeps the goal in the
// record and stores the move for replaying.
TEST_F(MoveStatesTest, AnOrderWalksTheEnemyAlongItsPathToTheGoal) {
    const Vector goal(3400, 2600, 0, 1);
    const MoveChoiceRequest order = Order(goal);
    Enter(kStateRowChooseMove, &order, 13);
    EXPECT_EQ(r->moveDestination.x, goal.x);
    for (int32_t f = 0; f < 400 && !Interrupted(); ++f) Frame();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(std::vector<int32_t>(rows.begin(), rows.begin() + 3),
              (std::vector<int32_t>{kStateRowChooseMove, kStateRowMoveToTarget, kStateRowMoveToPoint}));
    EXPECT_EQ(Interrupted(), kBTInterrupted | kBTInterruptFlag) << "arrived: the tree chooses again";
    EXPECT_LT(std::hypot(enemy->position.x - goal.x, enemy->position.y - goal.y), data.arrival + kStride);
    EXPECT_TRUE(Plays(Anim(1))) << "the forward gait";
    // The stored move replays the same order.
    EXPECT_EQ(r->storedMove.word, 1u);
    EXPECT_EQ(r->storedMove.to.x, goal.x);
    EXPECT_EQ(r->storedMove.style, &data);
}

// A goal the mesh does not reach: the enemy stands and the tree chooses
// again without the re-select flag.
TEST_F(MoveStatesTest, AFailingQueryStandsAndReselectsWithoutTheFlag) {
    const MoveChoiceRequest order = Order(Vector(9000, 9000, 0, 1));
    Enter(kStateRowChooseMove, &order, 13);
    Frame();
    Frame();
    EXPECT_EQ(r->stateMachine.channels[0].current, kStateRowStand);
    EXPECT_TRUE(Plays(Anim(2))) << "the stand animation";
    EXPECT_EQ(Interrupted(), kBTInterrupted);
}

// A time limit of -1 never ends the walk; 0 ends it at its first update,
// a limit of 10 ticks at the tenth.
TEST_F(MoveStatesTest, TheTimeLimitEndsTheWalk) {
    struct Case {
        int16_t limit;
        int32_t endsAt;  // frames; 0: never within 60
    };
    const Case cases[] = {{-1, 0}, {0, 1}, {10, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        PATH_BeginFrame();
        enemy->position = Vector(200, 200, 0, 1);
        PathMoveRequest w = Walk(Vector(3400, 200, 0, 1));
        w.timeLimit = c.limit;
        Enter(kStateRowMoveToPoint, &w, 12);
        int32_t ended = 0;
        for (int32_t f = 1; f <= 60 && !ended; ++f) {
            Frame();
            if (Interrupted()) ended = f;
        }
        EXPECT_EQ(ended, c.endsAt);
        if (ended) EXPECT_EQ(Interrupted(), kBTInterrupted | kBTInterruptFlag);
    }
}

// The give-up rule counts game milliseconds: once the clock passes the
// give-up time, the walk hands back unless the best target hides.
TEST_F(MoveStatesTest, TheWalkGivesUpByTheGameClock) {
    Instance* other = Walker(Vector(2000, 2000, 0, 1));
    struct Case {
        const char* what;
        int32_t ms;
        int32_t targetFlags;  // -1: no target
        bool givesUp;
    };
    constexpr uint32_t kClear = kTargetSeenClear | kTargetInnerLeftClear | kTargetProbesAtMemory | kTargetInnerRightClear;
    const Case cases[] = {
        {"before the time, no target", 1900, -1, false},
        {"past the time, no target", 2100, -1, true},
        {"past the time, target in clear view", 2100, int32_t(kClear), true},
        {"past the time, target hidden", 2100, 0, false},
        {"past the time, a side probe blocked", 2100, int32_t(kTargetSeenClear), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PATH_BeginFrame();
        r->perception.ClearTargets();
        if (c.targetFlags >= 0) Target(other, uint32_t(c.targetFlags));
        enemy->position = Vector(200, 200, 0, 1);
        PathMoveRequest w = Walk(Vector(3400, 200, 0, 1));
        w.giveUpSeconds = 2.0f;
        Enter(kStateRowMoveToPoint, &w, 12);
        g_gameTracker.gameTimeMs = c.ms;
        Update();
        EXPECT_EQ(Interrupted() != 0, c.givesUp);
    }
}

// The looking walk keeps its forward gait while the path lies within 56.25
// degrees of the look heading: at 50 degrees it stays, at 60 it steps
// sideways.
TEST_F(MoveStatesTest, AForwardGaitStaysTo56DegreesOffTheLook) {
    struct Case {
        float degrees;
        int32_t gait;
    };
    const Case cases[] = {{50.0f, 1}, {-50.0f, 1}, {60.0f, 3}, {-60.0f, 4}};
    Instance* face = Walker(Vector(0, 0, 0, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        PATH_BeginFrame();
        enemy->position = Vector(200, 200, 0, 1);
        PathMoveRequest w = Walk(Vector(3400, 200, 0, 1));
        const float path = MATH_HeadingBetweenPoints(enemy->position, w.to);
        enemy->rotation.z = path;
        w.lookDistance = -1.0f;
        INSTANCE_RefSet(&w.face, face);
        // First straight ahead along the path: forward.
        Vector dir;
        MATH_DirectionFromHeading(&dir, path);
        face->position = Vector(200 + dir.x * 1000, 200 + dir.y * 1000, 0, 1);
        Enter(kStateRowMoveAlongPath, &w, 12);
        Frame();
        ASSERT_EQ(Block()->gait, 1);
        // Then the look point swings off the path.
        MATH_DirectionFromHeading(&dir, MATH_WrapAngle2Pi(path + c.degrees * kDegree));
        face->position = Vector(200 + dir.x * 1000, 200 + dir.y * 1000, 0, 1);
        for (int32_t f = 0; f < 3; ++f) Frame();
        const float offset = MATH_WrapAnglePi(path - Block()->lookHeading);
        EXPECT_NEAR(std::fabs(offset), std::fabs(c.degrees) * kDegree, 1e-3f) << "the look swung";
        EXPECT_EQ(Block()->gait, c.gait == 1 ? 1 : (offset > 0.0f ? 3 : 4));
        EXPECT_EQ(r->moveMode, Block()->gait);
    }
}

// Pushed on every update, the side step sweeps its way to one side and the
// other and, finding both blocked, stands and hands back to the tree.
TEST_F(MoveStatesTest, ASideStepBlockedBothWaysStands) {
    PathMoveRequest w = Walk(Vector(3400, 200, 0, 1));
    Enter(kStateRowMoveToTarget, &w, 12);
    MoveAsideRequest aside{Vector(0.0f, 50.0f, 0.0f), 0};
    Enter(kStateRowMoveAside, &aside, 20);
    int32_t frames = 0;
    while (frames < 140 && r->stateMachine.channels[0].current == kStateRowMoveAside) {
        auto* push = static_cast<Vector*>(MSG_Alloc(sizeof(Vector)));
        *push = Vector(0.0f, 50.0f, 0.0f);
        const uint32_t pushed[2] = {kStateMsgPush, MSG_Word(push)};
        EXPECT_TRUE(r->stateMachine.DispatchMessage(enemy, pushed));
        Frame();
        ++frames;
    }
    EXPECT_EQ(r->stateMachine.channels[0].current, kStateRowStand) << frames << " frames";
    EXPECT_LT(frames, 140) << "before its 150 ticks ran out";
    EXPECT_GT(frames, 20) << "after sweeping past a quarter turn on each side";
    EXPECT_EQ(Interrupted(), kBTInterrupted);
}

// The demo's yard: two floors either side of a gap that a leap crosses.
class DemoYardMoveTest : public MoveStatesTest {
protected:
    NavKitMesh Floor() override { return NAVKIT_DemoYard(); }
    // A frame as the game runs it: the take-off and the landing end with
    // their animations, the floor at z 0 is found under an enemy that is not
    // rising.
    void LinkFrame() {
        const int32_t row = r->stateMachine.channels[0].current;
        if (row == kStateRowLeapPrepare || row == kStateRowLeapLand) {
            const uint32_t ended[2] = {kStateMsgAnimEnded, 0};
            r->stateMachine.DispatchMessage(enemy, ended);
        }
        Frame();
        if (enemy->position.z <= 0.0f && enemy->velocity.z <= 0.0f) {
            enemy->position.z = 0.0f;
            r->follow.flags |= kFollowOnGround;
        } else {
            r->follow.flags &= ~kFollowOnGround;
        }
    }
};

// Ordered across the gap, the enemy walks to the leap, takes it, lands and
// walks on to the goal on the far floor.
TEST_F(DemoYardMoveTest, AnEnemyOrderedAcrossTheGapLeapsAndArrives) {
    data.leapAnims[0] = Anim(7);
    data.leapAnims[1] = Anim(8);
    data.leapAnims[2] = Anim(9);
    data.leapGravity = -3.0f;
    r->follow.flags = kFollowOnGround;
    enemy->position = Vector(400, 0, 0, 1);
    const Vector goal(900, 0, 0, 1);
    enemy->rotation.z = MATH_HeadingBetweenPoints(enemy->position, goal);
    const MoveChoiceRequest order = Order(goal);
    Enter(kStateRowChooseMove, &order, 13);
    for (int32_t f = 0; f < 400 && !Interrupted(); ++f) LinkFrame();
    const std::vector<int32_t> expected = {kStateRowChooseMove, kStateRowMoveToTarget, kStateRowMoveToPoint,
                                           kStateRowLeapPrepare, kStateRowLeap,         kStateRowLeapLand,
                                           kStateRowMoveToTarget};
    ASSERT_GE(rows.size(), expected.size());
    EXPECT_EQ(std::vector<int32_t>(rows.begin(), rows.begin() + expected.size()), expected);
    EXPECT_EQ(Interrupted(), kBTInterrupted | kBTInterruptFlag) << "arrived";
    EXPECT_GT(enemy->position.x, 752.0f) << "on the far floor";
    EXPECT_LT(std::hypot(enemy->position.x - goal.x, enemy->position.y - goal.y), 250.0f);
}

}  // namespace

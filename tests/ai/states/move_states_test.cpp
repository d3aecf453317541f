// The movement states on a kit navigation mesh: a move order becomes a
// path query and a walk, the walk's time limit and give-up rule, the gait of
// the looking walk and the side step that finds no way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ai/behaviour/behaviour_tree.h"
#include "ai/behaviour/nodes/move_nodes.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/state_requests.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/states/classes/move_states.h"
#include "ai/states/perception.h"
#include "ai/states/state_registry.h"
#include "ai/states/services/move_services.h"
#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "core/math/angles.h"
#include "tests/ai/states/paths/path_fixture.h"
#include "ai/states/classes/link_states.h"
#include "ai/states/follow_module.h"
#include "tools/nav/nav_demo.h"
#include "world/game_tracker.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"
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

// The record's hand-over with the tree's move nodes: the walk keeps its goal
// as the record's destination and goes where a spline follower moves it
// (beyond the re-plan distance); the stored move is what the replaying node
// asks for again.
TEST_F(MoveStatesTest, TheDestinationAndTheStoredMoveHandOverToTheMoveNodes) {
    data.replanDistance = 100;
    const Vector goal(3400, 2600, 0, 1);
    enemy->rotation.z = MATH_HeadingBetweenPoints(enemy->position, goal);
    const MoveChoiceRequest order = Order(goal);
    Enter(kStateRowChooseMove, &order, 13);
    for (int32_t f = 0; f < 10 && r->stateMachine.channels[0].current != kStateRowMoveToPoint; ++f) Frame();
    ASSERT_EQ(r->stateMachine.channels[0].current, kStateRowMoveToPoint);
    EXPECT_EQ(r->moveDestination.y, goal.y);

    struct Case {
        float y;
        bool newPath;
    };
    for (const Case& c : {Case{2550.0f, false}, Case{1800.0f, true}}) {
        SCOPED_TRACE(c.y);
        const int32_t serial = r->path.serial;
        r->moveDestination = Vector(goal.x, c.y, 0, 1);
        Frame();
        EXPECT_EQ(r->path.serial != serial, c.newPath);
        EXPECT_EQ(Block()->points[1].y, c.newPath ? c.y : goal.y);
        if (c.newPath) {
            EXPECT_EQ(r->path.goal.y, c.y);
        }
    }

    BTNodeTacticalMove24 replay;
    r->stateMachine.channels[0].flags |= kChannelAcceptAny;
    replay.Start(enemy);
    const EnemyStateChannel& ch = r->stateMachine.channels[0];
    ASSERT_EQ(ch.pending, kStateRowChooseMove);
    const auto* again = static_cast<const MoveChoiceRequest*>(ch.pendingBlock.Data());
    EXPECT_EQ(again->to.x, goal.x);
    EXPECT_EQ(again->to.y, goal.y);
    EXPECT_EQ(again->style, &data);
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
        if (ended) {
            EXPECT_EQ(Interrupted(), kBTInterrupted | kBTInterruptFlag);
        }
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
        const uint32_t pushed[2] = {kMsgProxyTouchedWorld, MSG_Word(push)};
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
            const uint32_t ended[2] = {kMsgAnimEnd, 0};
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

// The directional move: a line record, a target ahead to face.
class DirectionalMoveTest : public MoveStatesTest {
protected:
    void SetUp() override {
        MoveStatesTest::SetUp();
        enemy->position = Vector(2000, 2000, 0, 1);
        enemy->rotation.z = 0.0f;  // faces -y
        line = TuningAimLine{};
        line.hold = Anim(10);
        line.forward = Anim(11);
        line.tracking = Anim(12);
        line.left = Anim(13);
        line.right = Anim(14);
        line.turnRate = 9.0f;
        line.moveTicks = 10;
        foe = Walker(Vector(2000, 1000, 0, 1));
        Target(foe, kTargetSeenClear | kTargetInnerLeftClear | kTargetProbesAtMemory | kTargetInnerRightClear);
        r->nav.RunJob();  // located on the floor
    }
    void Start(int32_t direction) {
        const AimLineRequest request{&line, direction, 0};
        Enter(kStateRowDirectionalMove, &request, 14);
    }
    uint32_t Flags() {
        uint32_t flags;
        std::memcpy(&flags, static_cast<const uint8_t*>(ENEMY_GetStateBlock(enemy, 0)) + 64, sizeof flags);
        return flags;
    }

    TuningAimLine line;
    Instance* foe = nullptr;
};

// The request's value picks the step (modulo 5; 0 the hold).
TEST_F(DirectionalMoveTest, TheRequestedDirectionPlaysItsStep) {
    struct Case {
        int32_t value;
        int32_t anim;
    };
    const Case cases[] = {{1, 11}, {2, 12}, {3, 13}, {4, 14}, {0, 10}, {5, 10}, {6, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Start(c.value);
        EXPECT_TRUE(Plays(Anim(c.anim)));
    }
}

// It turns toward the target at the record's rate and, when its time is up,
// marks its block for the tree's node and lets any request in.
TEST_F(DirectionalMoveTest, ItFacesTheTargetAndEndsAfterItsTime) {
    foe->position = Vector(1000, 2000, 0, 1);  // a quarter turn aside
    Target(foe, kTargetSeenClear | kTargetInnerLeftClear | kTargetProbesAtMemory | kTargetInnerRightClear);
    const float toward = MATH_HeadingBetweenPoints(enemy->position, foe->position);
    Start(1);
    for (int32_t f = 0; f < 5; ++f) Frame();
    const float partway = std::fabs(MATH_WrapAnglePi(toward - enemy->rotation.z));
    EXPECT_GT(partway, 20.0f * kDegree) << "9 degrees a tick, not at once";
    EXPECT_LT(partway, 70.0f * kDegree);
    for (int32_t f = 0; f < 4; ++f) Frame();
    EXPECT_FALSE(Flags() & kDirectionalDone) << "before its 10 ticks";
    EXPECT_FALSE(r->stateMachine.channels[0].flags & kChannelAcceptAny);
    Frame();
    Frame();
    EXPECT_TRUE(Flags() & kDirectionalDone);
    EXPECT_TRUE(r->stateMachine.channels[0].flags & kChannelAcceptAny);
    EXPECT_NEAR(MATH_WrapAnglePi(toward - enemy->rotation.z), 0.0f, 1e-4f) << "11 ticks of 9 degrees cover 90";
}

// Off the mesh it steps the other way once and waits to be located again;
// a push also reverses it.
TEST_F(DirectionalMoveTest, OffTheMeshOrPushedItStepsTheOtherWay) {
    Start(1);
    Frame();
    EXPECT_TRUE(Plays(Anim(11)));
    EXPECT_FALSE(Flags() & kDirectionalOffMesh);
    r->nav.ResetLocation();
    Frame();
    EXPECT_TRUE(Plays(Anim(12))) << "backward";
    EXPECT_TRUE(Flags() & kDirectionalOffMesh);
    Frame();
    EXPECT_TRUE(Plays(Anim(12))) << "once, not back and forth";
    r->nav.RunJob();
    Frame();
    EXPECT_FALSE(Flags() & kDirectionalOffMesh);
    const uint32_t pushed[2] = {kMsgProxyTouchedObject, 0};
    EXPECT_TRUE(r->stateMachine.DispatchMessage(enemy, pushed));
    EXPECT_TRUE(Plays(Anim(11))) << "forward again";
}

// Mounted and losing sight of the target, it gets off with the use record.
TEST_F(DirectionalMoveTest, AMountedEnemyThatLosesSightGetsOff) {
    TuningRecord* base = kit.Record(0);
    const TuningUseObject* use = kit.Sub(base, 192, TuningUseObject{Anim(8), Anim(9)});
    r->chain.current = base;
    struct Case {
        uint8_t mounted;
        uint32_t flags;
        bool getsOff;
    };
    const Case cases[] = {{1, 0, true}, {0, 0, false}, {1, kTargetSeenClear | kTargetInnerLeftClear |
                                                               kTargetProbesAtMemory | kTargetInnerRightClear, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mounted) << " " << c.flags);
        r->mounted = c.mounted;
        Start(1);
        Target(foe, c.flags);
        Frame();
        const EnemyStateChannel& ch = r->stateMachine.channels[0];
        EXPECT_EQ(ch.pending == kStateRowUseObject, c.getsOff);
        if (c.getsOff) {
            const auto* off = static_cast<const ActionRequest*>(ch.pendingBlock.Data());
            EXPECT_EQ(off->a, use);
            EXPECT_EQ(off->value, 0) << "getting off";
        }
        r->stateMachine.UpdateJob();
    }
}

// A walk that reaches the target it followed starts the companion tuning's
// arrival attack only when that target is the player and the tuning names
// one; otherwise the tree chooses again.
TEST_F(MoveStatesTest, ArrivingAtThePlayerStartsTheArrivalAttack) {
    Instance* player = Walker(Vector(1000, 200, 0, 1));
    Instance* other = Walker(Vector(1000, 600, 0, 1));
    Instance* const savedPlayer = g_gameTracker.playerInstance.Get();
    g_gameTracker.playerInstance = player;
    static uint8_t arrivalAttack[sizeof(EnemyAttackRecord)] = {};
    TuningRecord* base = kit.Record(0);
    TuningType10 companion{};
    companion.arrivalAttack = arrivalAttack;
    kit.Sub(base, 244, companion);
    struct Case {
        Instance* followed;
        bool named;
        bool attacks;
    };
    const Case cases[] = {{player, true, true}, {other, true, false}, {player, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.followed == player ? "player" : "other") << " " << c.named);
        r->chain.current = c.named ? base : nullptr;
        PATH_BeginFrame();
        enemy->position = Vector(200, 200, 0, 1);
        PathMoveRequest w = Walk(Vector(800, 200, 0, 1));
        INSTANCE_RefSet(&w.target, c.followed);
        Enter(kStateRowMoveToPoint, &w, 12);
        EnemyStateChannel& ch = r->stateMachine.channels[0];
        bool attacked = false;
        for (int32_t f = 0; f < 60 && !Interrupted() && !attacked; ++f) {
            Frame();
            attacked = ch.pending == kStateRowAttackMelee;
        }
        EXPECT_EQ(attacked, c.attacks);
        EXPECT_EQ(Interrupted() != 0, !c.attacks) << "else the tree chooses again";
        if (attacked) {
            const auto* request = static_cast<const AttackRequest*>(ch.pendingBlock.Data());
            EXPECT_EQ(INSTANCE_RefGet(&request->instance), player);
            EXPECT_EQ(request->data, arrivalAttack);
            EXPECT_EQ(request->value, 8);
        }
        ch.pending = -1;
        ch.pendingPriority = -1;
    }
    r->chain.current = nullptr;
    g_gameTracker.playerInstance = savedPlayer;
}

// A walk hit by a blow of kind 0 flinches its upper body on channel 1 while
// it walks on, once the reaction clock allows; the flinch sets that clock,
// so a second blow at once does not flinch again. A blow of another kind
// is left to the enemy's own hit handling.
TEST_F(MoveStatesTest, AHitWalkFlinchesOnChannelOneOncePerReactionClock) {
    Instance* attacker = Walker(Vector(200, 800, 0, 1));
    Target(attacker, 0);
    TuningRecord* base = kit.Record(0);
    TuningHealth reactions{};
    reactions.flinch[0] = reactions.flinch[1] = reactions.flinch[2] = reactions.flinch[3] = Anim(7);
    reactions.cooldown = 30;
    kit.Sub(base, 72, reactions);
    r->chain.current = base;
    PathMoveRequest w = Walk(Vector(3400, 200, 0, 1));
    Enter(kStateRowMoveToPoint, &w, 12);
    EnemyStateChannel& upper = r->stateMachine.channels[1];
    struct Case {
        int32_t kind;
        bool flinches;
    };
    const Case cases[] = {{3, false}, {0, true}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", flinches " << c.flinches);
        HitPayload* hit = MSG_NewHit(attacker, attacker, 0, 1.0f, 0, 0, 0, -1, c.kind, 0, -1, 0, nullptr, nullptr,
                                     255, -1, 0, nullptr, 0, 1.0f);
        const uint32_t message[2] = {kMsgHit, MSG_Word(hit)};
        EXPECT_EQ(r->stateMachine.DispatchMessage(enemy, message), c.kind == 0);
        EXPECT_EQ(upper.pending == kStateRowOverlay, c.flinches);
        Frame();
        EXPECT_EQ(r->stateMachine.channels[0].current, kStateRowMoveToPoint) << "the legs walk on";
        if (c.flinches) {
            EXPECT_EQ(upper.current, kStateRowOverlay);
        }
    }
    r->chain.current = nullptr;
}

// Free movement: a flyer's or a swimmer's +236 tuning on the record.
class MoveFreeTest : public MoveStatesTest {
protected:
    void SetUp() override {
        MoveStatesTest::SetUp();
        TuningRecord* base = kit.Record(0);
        TuningBehaviourFlags f{};
        f.bits = 0x1;
        f.free.turnLimit = 10.0f;
        f.free.shallowest = 100.0f;
        f.free.deepest = 300.0f;
        f.free.leash = 100000.0f;
        f.free.cruise = 900.0f;  // 30 units a frame at full speed
        f.free.speedNear = 1.0f;
        f.free.speedFar = 1.0f;
        freeTuning = kit.Sub(base, 236, f);
        r->chain.current = base;
        data.freeAnimation = Anim(10);
        enemy->initialPosition = enemy->position;
    }
    PathMoveRequest Fly(const Vector& to) {
        PathMoveRequest w{};
        w.from = enemy->position;
        w.to = to;
        w.moveData = &data;
        w.lookDistance = -2.0f;
        w.timeLimit = -1;
        return w;
    }
    float Distance(const Vector& to) const {
        return std::sqrt((enemy->position.x - to.x) * (enemy->position.x - to.x) +
                         (enemy->position.y - to.y) * (enemy->position.y - to.y) +
                         (enemy->position.z - to.z) * (enemy->position.z - to.z));
    }

    TuningBehaviourFlags* freeTuning = nullptr;
};

// Ordered to move, a flyer needs no path: it flies the straight line to the
// goal, its heading along the way.
TEST_F(MoveFreeTest, AFlyerOrderedToMoveFliesStraightToTheGoal) {
    const Vector start = enemy->position;
    const Vector goal(2000, 2000, 1500, 1);
    const int32_t serial = r->path.serial;
    const MoveChoiceRequest order = Order(goal);
    Enter(kStateRowChooseMove, &order, 13);
    float closest = Distance(goal);
    float offLine = 0.0f;
    for (int32_t f = 0; f < 200; ++f) {
        Frame();
        // Past the goal it turns back at its turn limit: the line is the
        // first approach.
        const bool approaching = Distance(goal) < closest;
        closest = std::fmin(closest, Distance(goal));
        if (!approaching) continue;
        // Distance from the start-goal line.
        const Vector d(goal.x - start.x, goal.y - start.y, goal.z - start.z);
        const Vector p(enemy->position.x - start.x, enemy->position.y - start.y, enemy->position.z - start.z);
        const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const float along = (p.x * d.x + p.y * d.y + p.z * d.z) / len;
        {
            const float px = p.x - d.x / len * along, py = p.y - d.y / len * along, pz = p.z - d.z / len * along;
            offLine = std::fmax(offLine, std::sqrt(px * px + py * py + pz * pz));
        }
    }
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(std::vector<int32_t>(rows.begin(), rows.begin() + 2),
              (std::vector<int32_t>{kStateRowChooseMove, kStateRowMoveFree}));
    EXPECT_EQ(r->path.serial, serial) << "no path was asked for";
    EXPECT_TRUE(Plays(Anim(10))) << "the free-movement animation";
    EXPECT_LT(offLine, 0.5f);
    EXPECT_LE(closest, 15.5f) << "steps of 30 pass within half a step";
}

// A goal beyond the leash is held at the leash's edge around where the
// enemy was placed: it passes through the edge point and turns there.
TEST_F(MoveFreeTest, TheGoalStaysOnTheLeash) {
    freeTuning->free.leash = 1000.0f;
    enemy->initialPosition = Vector(200, 200, 0, 1);
    const PathMoveRequest w = Fly(Vector(5200, 200, 0, 1));
    Enter(kStateRowMoveFree, &w, 12);
    float closest = 1e9f;
    float farthest = 0.0f;
    for (int32_t f = 0; f < 120; ++f) {
        Frame();
        closest = std::fmin(closest, Distance(Vector(1200, 200, 0, 1)));
        farthest = std::fmax(farthest, enemy->position.x);
    }
    EXPECT_LE(closest, 15.5f);
    // Past the edge it turns back on a circle of 30 / (10 degrees) = 172.
    EXPECT_LT(farthest, 1200.0f + 2.0f * 172.0f + 30.0f) << "it circles the edge, not the goal";
}

// A swimmer stays between its two depths under the surface, the velocity
// following the corrected move; out of the water it hands back.
TEST_F(MoveFreeTest, ASwimmerKeepsBetweenItsDepths) {
    freeTuning->bits = 0x2;
    r->membership.submerged = 1;
    r->membership.surfaceHeight = 1000.0f;
    struct Case {
        float goalZ;
        float z;  // surface - 100 or surface - 300
    };
    for (const Case& c : {Case{5000.0f, 900.0f}, Case{-5000.0f, 700.0f}}) {
        SCOPED_TRACE(c.goalZ);
        enemy->position = Vector(200, 200, 800, 1);
        r->freeVelocity = Vector(0.0f, 0.0f, 0.0f);
        const PathMoveRequest w = Fly(Vector(200, 200, c.goalZ, 1));
        Enter(kStateRowMoveFree, &w, 12);
        for (int32_t f = 0; f < 30; ++f) Frame();
        EXPECT_FLOAT_EQ(enemy->position.z, c.z);
        EXPECT_EQ(r->freeVelocity.z, 0.0f) << "held at the limit, it moves no more";
        EXPECT_EQ(Interrupted(), 0u);
    }
    r->membership.submerged = 0;
    Frame();
    EXPECT_EQ(Interrupted(), kBTInterrupted | kBTInterruptFlag);
    EXPECT_TRUE(r->stateMachine.channels[0].flags & kChannelAcceptAny) << "finished";
}

// The free-movement animation plays at the flyer's speed: from a standstill
// toward a far goal the speed climbs 0.2 an update to the far speed of 1.0
// and stays there.
TEST_F(MoveFreeTest, TheAnimationRateFollowsTheSpeed) {
    AnimComponent body{};
    ASSERT_TRUE(body.Init(enemy, 1));
    enemy->anim = &body;
    r->freeSpeed = 0.0f;
    const PathMoveRequest w = Fly(Vector(100000, 0, 0, 1));
    Enter(kStateRowMoveFree, &w, 12);
    std::vector<float> rates;
    for (int32_t f = 0; f < 6; ++f) {
        Frame();
        rates.push_back(body.sections[0].layers[0].rate);
    }
    enemy->anim = nullptr;
    body.Destroy();
    const std::vector<float> expected{0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f};
    ASSERT_EQ(rates.size(), expected.size());
    for (size_t i = 0; i < rates.size(); ++i) EXPECT_NEAR(rates[i], expected[i], 1e-5f) << i;
}

// A flyer that comes down in water heads 500 above the surface and gives
// the tree its choice again.
TEST_F(MoveFreeTest, AFlyerInWaterClimbsOut) {
    r->membership.submerged = 1;
    r->membership.surfaceHeight = 1000.0f;
    enemy->position = Vector(200, 200, 900, 1);
    const PathMoveRequest w = Fly(Vector(3000, 200, 900, 1));
    Enter(kStateRowMoveFree, &w, 12);
    Frame();
    EXPECT_TRUE(Interrupted());
    EXPECT_TRUE(r->stateMachine.channels[0].flags & kChannelAcceptAny);
    EXPECT_GT(r->freeVelocity.z, 0.0f) << "toward 1500, above it";
}

}  // namespace

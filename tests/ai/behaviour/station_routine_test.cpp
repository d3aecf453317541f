// A guard walks its station routine: the tree {1: {28: [32, 30, 31, 33,
// 29]}, 35} over three stations of its own and a fourth with a look point.
#include <map>
#include <string>

#include "ai/behaviour/behaviour_tree.h"
#include "tests/ai/behaviour/tree_records.h"
#include "ai/behaviour/nodes/composite_nodes.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/state_requests.h"
#include "ai/enemy/stations.h"
#include "ai/states/paths/path_request.h"
#include "anim/anim_registry.h"
#include "core/math/angles.h"
#include "core/memory/allocator.h"
#include "core/util/random.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "world/game_tracker.h"
#include "world/messages/message_catalogue.h"

namespace {

using Records = treetest::Records;

constexpr int32_t kDefaultAnimation = 7;
constexpr int32_t kGuardWait = 9;
constexpr int16_t kDefaultSeconds = 2;

// What the machine entered, with the parts of its request that tell which
// station the node meant.
struct Entered {
    int32_t row;
    int32_t station;
    float x, y;         // a turn's point
    int32_t animation;  // a wait's or a play's
    int32_t duration;   // ticks
    bool operator==(const Entered&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Entered& e) {
    return o << "{row " << e.row << " station " << e.station << " (" << e.x << ", " << e.y << ") anim "
             << e.animation << " for " << e.duration << "}";
}

class StationRoutineTest : public enemytest::EnemyFixture {
protected:
    StationRoutineTest() {
        AI_ResetClocks();
        g_gameTracker.timeMult = 1.0f;
        // Turn animations that turn the root a quarter turn: the turn set's
        // 45-degree pair names two of them.
        GiveAnimations();
        // The 45-degree turns: an eighth of a turn over 15 ticks.
        for (int32_t i = 0; i < 2; ++i) {
            AnimData* turn = ANIM_GetRowData(animIds[i].row);
            turn->rotation[2] = i ? -kMathPi / 4.0f : kMathPi / 4.0f;
            turn->frameCount = 15;
            turn->ticksPerFrame = 100;
        }
        stationAnims = StationAnimRecord{};
        stationAnims.defaultAnimation = kDefaultAnimation;
        stationAnims.turnSet.entries[0].SetRaw(uint32_t(Anim(0)));
        stationAnims.turnSet.entries[1].SetRaw(uint32_t(Anim(1)));
        stationAnims.turnSet.largestRate = 6.0f;
        stationAnims.turnSet.acceleration = 1000.0f;
        TuningRecord* base = kit.Record(0);
        TuningStations stations{};
        stations.animations = &stationAnims;
        stations.defaultDuration = kDefaultSeconds;
        kit.Sub(base, 60, stations);
        kit.Sub(base, 64, TuningGuardAnims{0, kGuardWait, 0});
        kit.List({base}, base);
        for (int16_t& p : priorities) p = 5;
        priorities[35] = 1;  // the routine wins while it can run

        source.Add(1, 1, {2, 8});
        source.Add(2, 28, {3, 4, 5, 6, 7});
        source.Add(3, 32, {});
        source.Add(4, 30, {});
        source.Add(5, 31, {});
        source.Add(6, 33, {});
        source.Add(7, 29, {});
        source.Add(8, 35, {});

        guard = Enemy();
        guard->position = Vector(0.0f, 0.0f, 0.0f, 1.0f);
        r = Record(guard);
        r->chain.current = base;
    }
    ~StationRoutineTest() override {
        r->tree.Destroy();
        ANIM_ResetRegistry();
    }
    void Build() {
        r->tree.tables = BTPriorityTables{priorities, 64, priorities, 64};
        BT_CheckTreeData("guard", 1, r->tree.tables, source);
        r->tree.Build(BehaviourTree::BuildContext{nullptr, 1}, source);
        sequence = static_cast<BTNodeSequence*>(r->tree.root->firstChild);
        ASSERT_EQ(sequence->type, 28);
    }
    // One frame: the runner, then the enemy's machine; what was entered is
    // logged.
    void Frame() {
        // The frame's path searches start over, as at every AI frame.
        PATH_BeginFrame();
        r->tree.Run();
        EnemyStateMachine& m = r->stateMachine;
        const AiClock before = m.channels[0].entered;
        // The request the switch applies, as the node made it.
        const StateParamBlock pending = m.channels[0].pendingBlock;
        const bool hasParams = m.pendingMask & 1;
        m.UpdateJob();
        if (!(m.channels[0].entered == before) || m.channels[0].entered == AI_Clock) {
            Entered e{m.channels[0].current, r->stations.current, 0, 0, 0, 0};
            const void* p = hasParams ? pending.Data() : nullptr;
            if (e.row == 57 && p) {
                e.x = static_cast<const TurnRequest*>(p)->point.x;
                e.y = static_cast<const TurnRequest*>(p)->point.y;
            } else if (e.row == 4 && p) {
                e.animation = static_cast<const WaitRequest*>(p)->animation;
                e.duration = static_cast<const WaitRequest*>(p)->duration;
            } else if (e.row == 5 && p) {
                e.animation = static_cast<const PlayAnimRequest*>(p)->index;
                e.duration = static_cast<const PlayAnimRequest*>(p)->duration;
            }
            log.push_back(e);
            skips.push_back(sequence->skipCount);
        }
        AI_AdvanceClocks(1.0f);
        m.AnimJob();
    }

    StationAnimRecord stationAnims;
    int16_t priorities[64];
    Records source;
    Instance* guard;
    EnemyRecord* r;
    BTNodeSequence* sequence = nullptr;
    std::vector<Entered> log;
    std::vector<int32_t> skips;
};

TEST_F(StationRoutineTest, TheGuardTurnsToEachStationWaitsAndMovesOn) {
    const Vector points[3] = {Vector(300, 0, 0), Vector(0, 300, 0), Vector(-300, 0, 0)};
    for (const Vector& p : points) ASSERT_TRUE(r->stations.Add(StationEntry{p, Vector(), 0, 0, -1, 0}));
    // A fourth with a look point, its own duration and animation.
    ASSERT_TRUE(r->stations.Add(StationEntry{Vector(0, -300, 0), Vector(0, -600, 0), 1, 1, 4, 2}));
    r->stations.mode = kStationLoop;
    r->stations.SetCurrent(0);
    Build();
    for (int32_t f = 0; f < 700; ++f) Frame();

    // A wait of 2 s is 60 ticks.
    const int32_t wait = kDefaultSeconds * 30;
    // Each station lies 300 away, outside the walk's arrival radius (0), so
    // the walk (row 28) follows every turn toward a station.
    const std::vector<Entered> expected = {
        {57, 0, 300, 0, 0, 0},  {28, 0, 0, 0, 0, 0},    {4, 0, 0, 0, kDefaultAnimation, wait},
        {57, 1, 0, 300, 0, 0},  {28, 1, 0, 0, 0, 0},    {4, 1, 0, 0, kDefaultAnimation, wait},
        {57, 2, -300, 0, 0, 0}, {28, 2, 0, 0, 0, 0},    {4, 2, 0, 0, kDefaultAnimation, wait},
        {57, 3, 0, -300, 0, 0}, {28, 3, 0, 0, 0, 0},    {57, 3, 0, -600, 0, 0},
        {5, 3, 0, 0, 4, 30},    {-1, 0, 0, 0, 0, 0},    {57, 0, 300, 0, 0, 0},
    };
    ASSERT_GE(log.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(log[i], expected[i]) << i;
    // The skip count as each was entered: a turn to the station gives 0, the
    // walk 1, a look 2, the animation 3.
    const std::vector<int32_t> expectedSkips = {0, 1, 3, 0, 1, 3, 0, 1, 3, 0, 1, 2, 3, 0, 0};
    EXPECT_EQ(std::vector<int32_t>(skips.begin(), skips.begin() + 15), expectedSkips);
    // The turn state turned the guard by what its 45-degree animation does
    // not cover (the animation's share comes with the root motion, which
    // this fixture does not apply): it stops an eighth of a turn short of
    // the point of the last turn it finished, less the catch-up of a last
    // tick the animation's end cuts off.
    for (size_t i = log.size(); i-- > 1;)
        if (log[i - 1].row == 57 && log[i].row != 57) {
            const Vector p(log[i - 1].x, log[i - 1].y, 0.0f);
            const float left = MATH_WrapAnglePi(MATH_HeadingBetweenPoints(guard->position, p) - guard->rotation.z);
            EXPECT_NEAR(std::fabs(left), kMathPi / 4.0f, 1e-3f);
            break;
        }
}

TEST_F(StationRoutineTest, AnInterruptedLeaveSkipsOnAndANormalOneStartsOver) {
    ASSERT_TRUE(r->stations.Add(StationEntry{Vector(300, 0, 0), Vector(), 0, 0, -1, 0}));
    r->stations.SetCurrent(0);
    Build();
    r->tree.Run();
    r->stateMachine.UpdateJob();  // the turn is entered
    ASSERT_EQ(r->stateMachine.channels[0].current, 57);
    ASSERT_EQ(sequence->skipCount, 0);
    // A leave that is not an interrupt (another leaf takes over) starts over.
    sequence->skipCount = 3;
    r->tree.LeavePath(guard, r->tree.currentLeaf, nullptr);
    EXPECT_EQ(sequence->skipCount, 0);
    EXPECT_EQ(r->tree.active, nullptr);
    // The leaf-release messages are taken by the routine and release the
    // leaf.
    r->tree.Run();
    ASSERT_NE(r->tree.currentLeaf, nullptr);
    r->tree.DispatchMessage(guard, kMsgClearStations, nullptr);
    EXPECT_EQ(r->tree.currentLeaf, nullptr);
}

TEST_F(StationRoutineTest, WithoutStationsTheGuardFallsBackToItsGuardWait) {
    Build();
    for (int32_t f = 0; f < 5; ++f) Frame();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], (Entered{4, -1, 0, 0, kGuardWait, -1}));
    EXPECT_EQ(r->tree.currentLeaf->type, 35);
}

// Advancing by mode, from a current index; random draws follow the shared
// generator.
TEST(StationListTest, AdvanceFollowsTheMode) {
    struct Case {
        int32_t mode;
        int32_t count;
        std::vector<int32_t> visits;  // from station 0
    } cases[] = {
        {kStationLoop, 3, {1, 2, 0, 1}},
        {kStationOnce, 3, {1, 2, -1, -1}},
        {kStationBackAndForth, 3, {1, 2, 1, 0, 1}},
        {kStationBackAndForth, 2, {1, 0, 1, 0}},
        {kStationLoop, 0, {-1}},
    };
    for (const Case& c : cases) {
        StationList list(nullptr);
        for (int32_t i = 0; i < c.count; ++i) ASSERT_TRUE(list.Add(StationEntry{}));
        list.mode = c.mode;
        list.current = c.count ? 0 : 5;
        std::vector<int32_t> got;
        for (size_t i = 0; i < c.visits.size(); ++i) {
            list.Advance();
            got.push_back(list.current);
        }
        EXPECT_EQ(got, c.visits) << "mode " << c.mode << ", " << c.count << " stations";
    }
}

TEST(StationListTest, ARandomSingleStationComesBackAfterSixDrawsAndANinthIsRefused) {
    StationList list(nullptr);
    ASSERT_TRUE(list.Add(StationEntry{}));
    list.mode = kStationRandom;
    list.current = 0;
    g_randSeed = 99;
    enemytest::RandModel model{99};
    list.Advance();
    for (int32_t i = 0; i < 6; ++i) model.Next();
    EXPECT_EQ(g_randSeed, model.seed);
    EXPECT_EQ(list.current, 0);
    for (int32_t i = 1; i < kStationCapacity; ++i) ASSERT_TRUE(list.Add(StationEntry{}));
    EXPECT_FALSE(list.Add(StationEntry{}));
    EXPECT_EQ(list.count, 8);
    StationEntry e;
    EXPECT_FALSE(list.GetEntry(&e, 8));
    EXPECT_TRUE(list.GetEntry(&e, 7));
}

}  // namespace

// The type-12 enemy's goal choices and routines in a loaded unit whose four
// corner markers stand at (0, 0), (1000, 0), (1000, 1000) and (0, 1000).
#include <cmath>
#include <memory>

#include "ai/behaviour/nodes/enemy_type_nodes.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_record.h"
#include "ai/jobs/ai_scheduler.h"
#include "core/util/random.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "tests/ai/behaviour/tree_records.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "tests/physics/mesh_test_kit.h"
#include "tests/world/markers/wave_test_kit.h"
#include "world/game_tracker.h"

namespace {

using namespace wavetest;
using namespace worldtest;

// Checks where the type-12 enemy chooses to go and how two of its tree nodes run. Tests place the
// player, set fields of the enemy's type data by hand, call ENEMY_Type12PickMovePoint, a bare
// combat node or a small tree, and then read back the goal and the request pending on the record's
// channel 0. The type data remembers things between calls, such as the last edge, the blend and
// the top speed, so the order of calls inside a test matters.
constexpr int16_t kCorners[4] = {21, 22, 23, 24};
constexpr float kBeyond = 100.0f;
constexpr float kHeight = 50.0f;
constexpr float kQuarterRadius = 300.0f;
// A successful choice leaves this row pending on channel 0. Requested() compares with exactly this
// number, so a request for another row counts as none.
constexpr int32_t kRowType12Action = 72;

class Type12Test : public WaveTest {
public:
    // Ties the pieces together: the object's data block is the kit's data, the record's chain
    // starts at base, and d points to the variant's data, so d is good only until the destructor
    // releases the variant.
    Type12Test() {
        AI_CreateScheduler();
        AI_ResetClocks();
        UnitDesc a = Unit("alpha", 1, {0.0f, 0.0f, 0.0f});
        a.markers = {Marker(kCorners[0], {0.0f, 0.0f, 0.0f}), Marker(kCorners[1], {1000.0f, 0.0f, 0.0f}),
                     Marker(kCorners[2], {1000.0f, 1000.0f, 0.0f}), Marker(kCorners[3], {0.0f, 1000.0f, 0.0f})};
        LoadUnits({a});
        base = kit.Record(0);
        TuningType12 t{};
        for (int32_t i = 0; i < 4; ++i) t.corners[i] = kCorners[i];
        t.beyond = kBeyond;
        t.liftHeight = kHeight;
        t.quarterRadius = kQuarterRadius;
        tuning = kit.Sub(base, 252, t);
        kit.List({base}, base);
        object = ObjectData{};
        object.flags2 = kObjectNoAnimations | kObjectEnemy;
        object.classIndex = -1;
        object.dataBlock = reinterpret_cast<uint8_t*>(&kit.data);
        enemy = Bare(1, Vector(500.0f, 500.0f, 0.0f), &object);
        record = new EnemyRecord(enemy);
        enemy->classData = record;
        record->chain.current = base;
        ENEMY_CreateType12Variant(&record->variant);
        d = ENEMY_GetTypeVariant4(&record->variant);
        player = Bare(1, Vector(100.0f, 100.0f, 0.0f));
        g_gameTracker.playerInstance = player;
    }
    // The variant is released while the record that holds it still exists. Clearing classData
    // afterwards keeps later teardown from reaching the deleted record through the enemy.
    ~Type12Test() override {
        ENEMY_ReleaseTypeVariant(&record->variant);
        delete record;
        enemy->classData = nullptr;
        AI_DestroyScheduler();
    }
    Vector Goal() const { return Vector(d->goal[0], d->goal[1], d->goal[2], 0.0f); }
    bool Requested() const { return record->stateMachine.channels[0].pending == kRowType12Action; }
    // Resets the priority together with the row, so that the next case starts with nothing pending
    // and cannot pass on a request left by the case before it.
    void ClearRequest() {
        record->stateMachine.channels[0].pending = -1;
        record->stateMachine.channels[0].pendingPriority = -1;
    }

    enemytest::EnemyDataKit kit;
    ObjectData object;
    TuningRecord* base;
    TuningType12* tuning;
    Instance* enemy;
    Instance* player;
    EnemyRecord* record;
    EnemyType12Data* d;
};

void ExpectNear(const Vector& got, float x, float y, float z, const char* what) {
    EXPECT_NEAR(got.x, x, 0.01f) << what;
    EXPECT_NEAR(got.y, y, 0.01f) << what;
    EXPECT_NEAR(got.z, z, 0.01f) << what;
}

TEST_F(Type12Test, TheFarMarkerRuleWeighsAllFourAndKeepsTheEarlierOfEquals) {
    constexpr float h = 70.710678f;  // 100 / sqrt 2
    struct Case {
        const char* what;
        float px, py;
        int32_t corner;
        float gx, gy;  // the goal: 100 beyond the corner, away from the player
    } cases[] = {
        {"the last corner", 100, 100, 2, 1000 + h, 1000 + h},
        {"the first corner", 900, 900, 0, -h, -h},
        {"a tie of the last two keeps the third", 500, 100, 2, 1000 + 100 * 0.485643f, 1000 + 100 * 0.874157f},
        {"all four equal keep the first", 500, 500, 0, -h, -h},
    };
    const Vector corners[4] = {Vector(0, 0, 0), Vector(1000, 0, 0), Vector(1000, 1000, 0), Vector(0, 1000, 0)};
    // In the tie, the player at (500, 100) is 1029.6 from both corner 2 and corner 3, and corner 2
    // wins. The direction (500, 900) / 1029.6 is (0.4856, 0.8742), and 100 times that is added to
    // (1000, 1000).
    for (const Case& c : cases) {
        ClearRequest();
        player->position = Vector(c.px, c.py, 0.0f);
        ENEMY_Type12PickMovePoint(enemy, 0);
        // The chosen marker is stored at its own height of 0, while the goal derived from it is
        // raised by kHeight.
        ExpectNear(Vector(d->chosenMarker[0], d->chosenMarker[1], d->chosenMarker[2]), corners[c.corner].x,
                   corners[c.corner].y, 0.0f, c.what);
        ExpectNear(Goal(), c.gx, c.gy, kHeight, c.what);
        EXPECT_TRUE(Requested()) << c.what;
    }
}

TEST_F(Type12Test, TheFarEdgeRuleNeverRepeatsItsLastEdge) {
    struct Step {
        float px, py;
        uint8_t edge;
        float gx, gy;
    };
    // From the middle every candidate lies 600 away: the lowest edge but
    // the last one wins.
    const Step even[] = {{500, 500, 0, 500, -100}, {500, 500, 1, 1100, 500}, {500, 500, 0, 500, -100}};
    // From (500, 200) the top edge's candidate lies farthest (900); with it
    // barred, from (600, 200) the left one's (771) beats the right (600)
    // and the bottom (324).
    const Step uneven[] = {{500, 200, 2, 500, 1100}, {600, 200, 3, -89.4427f, 544.7214f}};
    // 255 matches none of the edges 0 to 3, so the first choice has nothing barred.
    d->lastEdge = 255;
    // Edge 0 wins, is barred for the next call so that edge 1 wins, and is free again for the
    // third. The player never moves, so the remembered edge alone changes the result.
    for (const Step& e : even) {
        ClearRequest();
        player->position = Vector(e.px, e.py, 0.0f);
        ENEMY_Type12PickMovePoint(enemy, 2);
        EXPECT_EQ(d->lastEdge, e.edge);
        ExpectNear(Goal(), e.gx, e.gy, 0.0f, "the goal keeps the midpoint's height");
        EXPECT_TRUE(Requested());
    }
    d->lastEdge = 255;
    // The second step relies on the first having stored edge 2: from (600, 200) that edge's
    // candidate would still be farthest, at about 906. Edge 3's midpoint (0, 500) lies 670.8 away,
    // and 100 more along (-600, 300) gives (-89.44, 544.72).
    for (const Step& e : uneven) {
        player->position = Vector(e.px, e.py, 0.0f);
        ENEMY_Type12PickMovePoint(enemy, 2);
        EXPECT_EQ(d->lastEdge, e.edge);
        ExpectNear(Goal(), e.gx, e.gy, 0.0f, "the farthest candidate");
    }
}

TEST_F(Type12Test, TheQuarterRuleTakesTheFirstFreePointInDrawOrderAndNothingWhenAllAreBlocked) {
    player->rotation.z = 0.5f;
    const float rc = kQuarterRadius * std::cos(0.5f), rs = kQuarterRadius * std::sin(0.5f);
    // The four offsets mirror one point, 300 out at her heading of 0.5 radians, across both axes:
    // about (263, 144) with each combination of signs. Their order must match the index drawn
    // below.
    const float dx[4] = {rc, rc, -rc, -rc}, dy[4] = {rs, -rs, rs, -rs};
    // No world to hit: the first point drawn.
    for (uint32_t seed : {1u, 77u, 4000u}) {
        ClearRequest();
        g_randSeed = seed;
        enemytest::RandModel model{seed};
        // The model repeats the generator's sequence from the same seed, so its first draw, cut to
        // 0 to 3, tells which point the rule tries first.
        const int32_t i = model.Next() & 3;
        ENEMY_Type12PickMovePoint(enemy, 1);
        ExpectNear(Goal(), 100 + dx[i], 100 + dy[i], kHeight, "first drawn");
        EXPECT_TRUE(Requested());
    }
    // Walls on every side, 150 out: each point lies behind one.
    PHYS_CreateGameWorld();
    CollisionMeshDesc walls;
    const float lo = -50.0f, hi = 250.0f;
    const MeshKitPoint p[4] = {{lo, lo, -1000}, {hi, lo, -1000}, {hi, hi, -1000}, {lo, hi, -1000}};
    // Joins each corner to the next, with & 3 leading the last back to the first. Each wall is
    // added twice with opposite winding, so it has a face towards the player and one away from
    // her.
    for (int32_t k = 0; k < 4; ++k) {
        const MeshKitPoint a = p[k], b = p[(k + 1) & 3];
        const MeshKitPoint c{b.x, b.y, 1000}, e{a.x, a.y, 1000};
        KIT_AddQuadFaces(&walls, a, b, c, e);
        KIT_AddQuadFaces(&walls, e, c, b, a);
    }
    auto mesh = std::make_unique<KitMesh>(walls, true);
    CollisionMesh* list[1] = {mesh->mesh};
    PHYS_SetMeshList(g_gameWorld, 0, list, 1);
    ClearRequest();
    // The goal still holds the point chosen for the last seed, which shows whether a fully blocked
    // call writes anything.
    const Vector before = Goal();
    ENEMY_Type12PickMovePoint(enemy, 1);
    ExpectNear(Goal(), before.x, before.y, before.z, "the goal stays");
    EXPECT_FALSE(Requested());
    // The world is given an empty list before the mesh is freed, so it never holds a pointer to a
    // deleted mesh.
    PHYS_SetMeshList(g_gameWorld, 0, nullptr, 0);
    mesh.reset();
    PHYS_DestroyGameWorld();
}

TEST_F(Type12Test, TheStrafeBlendSwingsFullyInTwentyFiveSecondsAndStaysInItsRange) {
    BTNodeType12Combat node;
    node.type = 59;
    d->phase = 4;
    d->chosenMarker[0] = 1000.0f;
    d->chosenMarker[1] = 1000.0f;
    d->sideOffset = 200.0f;
    d->blend = 1.0f;
    d->strafeArmed = 1;
    d->clockA = d->clockC = AiClock{0, 1000000};  // never reached
    // Equal positions mean that she has no velocity while the blend is being measured.
    player->position = player->previousPosition = Vector(0.0f, 0.0f, 0.0f);
    g_gameTracker.timeMult = 3.0f;  // a tenth of a second a frame
    // The full swing takes 25 s, so a frame of 0.1 s lowers the blend by 0.004. After 249 frames 1
    // - 0.996 = 0.004 is left.
    for (int32_t frame = 0; frame < 249; ++frame) node.Start(enemy);
    EXPECT_GT(d->blend, 0.0f);
    EXPECT_LT(d->blend, 0.01f);
    // Twenty more frames would bring the blend to about -0.076 if it were not held at 0, hence the
    // exact comparison.
    for (int32_t frame = 0; frame < 20; ++frame) node.Start(enemy);
    EXPECT_EQ(d->blend, 0.0f);
    // At blend 0 the enemy stands 100 beyond the marker, away from her.
    constexpr float h = 70.710678f;
    ExpectNear(enemy->position, 1000 + h, 1000 + h, kHeight, "beyond the marker");
    // The tracker is global, so the normal frame time is put back for the tests that follow.
    g_gameTracker.timeMult = 1.0f;
}

TEST_F(Type12Test, AFrameOfNoTimeGivesTheRoutinesAZeroPlayerVelocity) {
    BTNodeType12Combat node;
    d->phase = 99;
    player->previousPosition = Vector(0.0f, 0.0f, 0.0f);
    player->position = Vector(30.0f, 40.0f, 10.0f);
    g_gameTracker.timeMult = 3.0f;
    node.Start(enemy);
    // 50 units in a tenth of a second, the height left out.
    EXPECT_NEAR(d->playerVelocity[0], 300.0f, 0.01f);
    EXPECT_NEAR(d->playerVelocity[1], 400.0f, 0.01f);
    // She rose by 10 in that frame, yet the vertical part must be exactly 0.
    EXPECT_EQ(d->playerVelocity[2], 0.0f);
    EXPECT_NEAR(d->topSpeed, 500.0f, 0.01f);
    // With no time elapsed, distance over time has no value, so the velocity must become 0 instead
    // of infinite or not a number.
    g_gameTracker.timeMult = 0.0f;
    node.Start(enemy);
    for (float v : d->playerVelocity) EXPECT_EQ(v, 0.0f);
    EXPECT_NEAR(d->topSpeed, 500.0f, 0.01f) << "the largest speed seen stays";
    g_gameTracker.timeMult = 1.0f;
}

TEST_F(Type12Test, TheSpecialRoutineRequestsForItsOwnNodeAndLeavesNoScratchNodeBehind) {
    // {1: {60}}, the routine's node the one leaf.
    treetest::Records source;
    source.Add(1, 1, {2});
    source.Add(2, 60, {});
    // The tree's tables are given this local array, so the tree is destroyed before the test
    // returns.
    int16_t priorities[64];
    for (int16_t& p : priorities) p = 5;
    record->tree.tables = BTPriorityTables{priorities, 64, priorities, 64};
    BT_CheckTreeData("type12", 1, record->tree.tables, source);
    record->tree.Build(BehaviourTree::BuildContext{nullptr, 1}, source);
    BehaviourNode* routine = record->tree.root->firstChild;
    ASSERT_EQ(routine->type, 60);
    // Waiting in phase 4 with a forced reaction to run: the reaction's
    // request is made on a scratch node.
    d->mode = 1;
    d->phase = 4;
    d->clockB = AiClock{0, 1000000};
    kit.Sub(base, 232, TuningReaction{0, 5, 0, 0, 0, 0, 0, 0, 0, {}});
    // The slot describes a hostile target seen at this very moment, with the instance's serial
    // beside its pointer so that the reference counts as current.
    PerceptionTarget& s = record->perception.slots[0];
    s.flags = kTargetSeen | kTargetSensed | kTargetHostile;
    s.target = InstanceRef{player, player->serial};
    s.point = player->position;
    s.lastSeen = AI_Clock;
    record->reactionArmed = record->reactionForced = 1;
    record->tree.Run();
    EXPECT_EQ(record->stateMachine.channels[0].pending, 65);
    EXPECT_EQ(record->tree.pendingLeaf, routine);
    // A scratch node is gone once the run ends, so a tree pointer still naming it would dangle.
    // Null, the routine and the root are the only values accepted.
    for (BehaviourNode* p : {record->tree.requesting, record->tree.currentLeaf, record->tree.active})
        EXPECT_TRUE(p == nullptr || p == routine || p == record->tree.root);
    record->tree.Destroy();
}

}  // namespace

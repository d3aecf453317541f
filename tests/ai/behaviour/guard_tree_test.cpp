// The data kit's guard with its whole tree and its fighting tuning: seeing
// the heroine within its melee reach, it strikes at her.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <vector>

#include "ai/behaviour/behaviour_tree.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/enemy/enemy_class.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_registries.h"
#include "ai/jobs/ai_scheduler.h"
#include "ai/states/perception.h"
#include "tools/ai/enemy_kit.h"
#include "world/game_tracker.h"

namespace {

class KitTree : public BTRecordSource {
public:
    KitTree() {
        for (const EnemyKitNode& node : ENEMYKIT_GuardTree()) records[node.id] = ENEMYKIT_NodeSection(node).data;
    }
    BTNodeRecordView Get(int32_t id) const override {
        auto it = records.find(id);
        if (it == records.end()) return BTNodeRecordView{nullptr, 0};
        return BTNodeRecordView{it->second.data(), uint32_t(it->second.size())};
    }
    std::map<int32_t, std::vector<uint8_t>> records;
};

class GuardTreeTest : public testing::Test {
protected:
    GuardTreeTest() {
        INSTANCE_InitPool();
        AI_CreateScheduler();
        AI_CreateEnemyKindRegistry();
        AI_ResetClocks();
        EnemyKitData kit = ENEMYKIT_GuardData();
        ENEMYKIT_AddGuardCombat(&kit);
        data = ENEMYKIT_Place(kit, &memory);
        object.flags = kObjectCharacter;
        object.flags2 = kObjectNoAnimations | kObjectEnemy;
        object.classIndex = -1;
        object.objectId = kGuardObjectIds[0];
        object.dataBlock = reinterpret_cast<uint8_t*>(data);
        saved = g_gameTracker.timeMult;
        g_gameTracker.timeMult = 1.0f;
        priorities = ENEMYKIT_GuardPriorities();
        guard = INSTANCE_Alloc();
        INSTANCE_InitFromObject(guard, &object, 0, 0);
        ENEMY_Create(guard);
        r = ENEMY_GetRecord(guard);
        r->tree.tables = BTPriorityTables{priorities.data(), int32_t(priorities.size()), priorities.data(),
                                          int32_t(priorities.size())};
        r->tree.Build(BehaviourTree::BuildContext{nullptr, kGuardTreeRoot}, source);
        heroine = INSTANCE_Alloc();
        INSTANCE_InitFromObject(heroine, &object, 0, 0);
        // The heroine's kind; nothing keeps the guard off her.
        heroine->queryHandler = [](Instance*, uint32_t code) -> uint64_t { return code == 204 ? 1 : 0; };
    }
    ~GuardTreeTest() override {
        ENEMY_Destroy(guard);
        AI_DestroyEnemyKindRegistry();
        AI_DestroyScheduler();
        INSTANCE_InitPool();
        AI_ResetClocks();
        g_gameTracker.timeMult = saved;
    }
    // The guard sees her at the point.
    void SeeHeroineAt(const Vector& at) {
        heroine->position = at;
        PerceptionTarget& seen = r->perception.slots[0];
        seen.flags = kTargetSeen | kTargetSensed | kTargetHostile | kTargetSeenNow | kTargetSeenClear;
        INSTANCE_RefSet(&seen.target, heroine);
        seen.position = at;
        seen.point = Vector(at.x, at.y, at.z + 400.0f);
        seen.lastSeen = AI_Clock;
    }
    // A frame of its tuning refresh (which rolls its attack bits), its tree
    // and its machine; the type of the leaf it then follows.
    int32_t Frame() {
        r->tuningRefresh.Run();
        r->tree.Run();
        r->stateMachine.UpdateJob();
        AI_AdvanceClocks(1.0f);
        return r->tree.currentLeaf ? r->tree.currentLeaf->type : -1;
    }

    std::vector<uint8_t> memory;
    EnemyData* data = nullptr;
    ObjectData object{};
    KitTree source;
    std::vector<int16_t> priorities;
    Instance* guard = nullptr;
    Instance* heroine = nullptr;
    EnemyRecord* r = nullptr;
    float saved = 1.0f;
};

// Seen 90 away, within its reach of 120, she is struck at: once the hold
// after its birth (2 s) is over its attack bit rolls, and the engaged
// branch's attack asks for the melee row. Until then it may search for her
// (this fixture has no navigation mesh, so she is out of its reach).
TEST_F(GuardTreeTest, SeeingHerWithinItsReachItStrikes) {
    guard->position = Vector(0.0f, 0.0f, 0.0f);
    SeeHeroineAt(Vector(0.0f, -90.0f, 0.0f));
    int32_t leaf = -1;
    int32_t frames = 0;
    for (; frames < 90 && leaf != 7; ++frames) leaf = Frame();
    EXPECT_EQ(leaf, 7);
    EXPECT_EQ(r->stateMachine.channels[0].current, 18);
    EXPECT_GE(frames, 60);
}

// The approach walks to a point within its outer bound of her and ends
// there within its walk's arrival: it must then stand within the distance
// at which it stops approaching and within its melee reach, or it would
// approach again at once, frame after frame, and never strike.
TEST(GuardKitTest, TheApproachEndsWithinItsStopAndItsReach) {
    EnemyKitData kit = ENEMYKIT_GuardData();
    ENEMYKIT_AddGuardCombat(&kit);
    const EnemyKitTuning& base = kit.records[0];
    TuningTactics tactics;
    ASSERT_GE(base.subs.at(144).size(), sizeof tactics);
    memcpy(&tactics, base.subs.at(144).data(), sizeof tactics);
    const std::vector<uint8_t>& walkBytes = base.links.at({144, uint32_t(offsetof(TuningTactics, approachStyle))});
    MoveData walk;
    ASSERT_GE(walkBytes.size(), sizeof walk);
    memcpy(&walk, walkBytes.data(), sizeof walk);
    const float farthest = tactics.approachOuter + walk.arrival;
    EXPECT_LE(farthest, float(tactics.approachNear[0]));
    EXPECT_LE(farthest, float(kGuardMeleeReach));
}

}  // namespace

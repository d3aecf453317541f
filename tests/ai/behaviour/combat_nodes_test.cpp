// The combat leaves (types 2, 3, 6, 7, 11, 12, 25, 26) on an enemy record
// with hand-made attack tunings; what they request is read back from the
// state machine's pending channel 0.
#include <cstdint>
#include <map>
#include <utility>

#include "ai/behaviour/nodes/combat_nodes.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/state_requests.h"
#include "core/util/random.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "world/game_tracker.h"

namespace {

// Wide enough for any target in front.
constexpr HeadingArc kWideArc{RangeBand{-1, 30000, 10000, -10000}, -179, 179};

// Sets up one enemy whose tuning record holds attacks at known offsets, and one hostile target in
// perception slot 0. Tests call the nodes directly, without a tree or a state machine update, so a
// request stays pending on channel 0 where it can be read.
class CombatNodesTest : public enemytest::EnemyFixture {
protected:
    CombatNodesTest() {
        AI_ResetClocks();
        g_gameTracker.gameTimeMs = 100000;
        base = kit.Record(0);
        // The chooser's seven kinds by slot, with the weights of the draw.
        for (const auto& [offset, weight] : kWeights) attacks[offset] = kit.Sub(base, offset, Attack(weight));
        // Attacks are hung on the base record by byte offset. The record must also be the chain's
        // current one, set below, for the nodes to find them.
        kit.List({base}, base);
        enemy = Enemy();
        r = Record(enemy);
        r->chain.current = base;
        // One bit per attack kind, all set, so no kind is held back at first. Starting an attack
        // clears its bit.
        r->tactical.conditionMasks[0] = 0xFFFF;
        other = Enemy();
        // A distance of 500 lies well within the wide arc's range.
        other->position = Vector(0.0f, -500.0f, 0.0f);
        PerceptionTarget& s = r->perception.slots[0];
        s.flags = kTargetSeen | kTargetSensed | kTargetHostile | kTargetSeenClear;
        s.target = InstanceRef{other, other->serial};
        s.position = other->position;
        s.point = other->position;
        s.lastSeen = AI_Clock;
        // Points into the enemy's record, so tests change what the enemy perceives by changing the
        // flags through it.
        best = &s;
    }
    static EnemyAttackRecord Attack(int16_t weight) {
        // Zero initialisation leaves rest and ready at 0, and the tests that need them set them on
        // their own copy.
        EnemyAttackRecord a{};
        a.arc = kWideArc;
        a.weight = weight;
        a.cooldown = 10;
        return a;
    }
    void Order(int32_t code, const EnemyAttackRecord* record) {
        r->forcedOrderPending = 1;
        // The order is live while this lies ahead of the game time. Once the time reaches it, the
        // order counts as expired.
        r->forcedOrderExpiry = g_gameTracker.gameTimeMs + 5000;
        r->forcedOrderKind = code;
        r->forcedOrderRecord = reinterpret_cast<const uint8_t*>(record);
    }
    EnemyStateChannel& Channel() { return r->stateMachine.channels[0]; }
    template <class T>
    const T* Pending() {
        // The cast is unchecked, so T has to be the block type of the row that is pending. Check
        // the row before reading the block.
        return static_cast<const T*>(Channel().pendingBlock.Data());
    }
    // A request of priority 8 already pending: every combat row is refused.
    void BlockRequests() {
        // Both fields go back to -1 to lift the block. The same reset is needed between two
        // requests in one test, so that the first does not compete with the second.
        Channel().pending = 58;
        Channel().pendingPriority = 8;
    }

    // Offset and weight of each kind. The draw divides by 100 in whole numbers, so 450 counts as 4
    // and the shares add up to 10. The zero weights are there to show that orders ignore them.
    static constexpr std::pair<int32_t, int16_t> kWeights[] = {{108, 100}, {104, 200}, {100, 0}, {112, 300},
                                                                {116, 0}, {120, 0}, {140, 450}};
    TuningRecord* base;
    std::map<int32_t, EnemyAttackRecord*> attacks;
    Instance* enemy;
    Instance* other;
    EnemyRecord* r;
    PerceptionTarget* best;
};

// --- Type 7: the attack chooser --------------------------------------------------------------

TEST_F(CombatNodesTest, ForcedCodesPickTheirKindEvenAtWeightZeroAndCodeZeroDraws) {
    EnemyAttackRecord ordered = Attack(0);
    struct Case {
        int32_t code;
        bool starts;
        int32_t kind;
        const EnemyAttackRecord* record;  // null: the kind's tuning
        int32_t mode;                     // of the attack request
    };
    // Kinds 13, 14 and 15 are requested with modes 5, 6 and 7, and the other kinds with 0. Codes
    // 10 and 12 resolve to kind 16, which does not start.
    const Case cases[] = {
        {1, true, 5, nullptr, 0},  {2, true, 4, nullptr, 0},   {3, true, 6, nullptr, 0},  // weight 0
        {4, true, 8, nullptr, 0},  {5, true, 13, nullptr, 5},  {6, true, 14, &ordered, 6},
        {7, true, 15, &ordered, 7}, {8, true, 9, nullptr, 0},  {9, true, 10, &ordered, 0},
        {10, false, 16, nullptr, 0}, {12, false, 16, nullptr, 0},
    };
    // Kinds 10, 14 and 15 have no slot here because they take the record carried by the order.
    const std::map<int32_t, int32_t> slotOfKind = {{4, 108}, {5, 104}, {6, 100}, {7, 112},
                                                   {8, 116}, {9, 120}, {13, 140}};
    for (const Case& c : cases) {
        // Drops the request left by the previous case, with -1 standing for no row and no
        // priority.
        Channel() = EnemyStateChannel{};
        Channel().current = -1;
        Channel().pending = -1;
        Channel().pendingPriority = -1;
        // The record is passed with every code, so the kinds with their own tuning are also shown
        // to ignore it.
        Order(c.code, &ordered);
        BTNodeCombatB node;
        // CanStart makes the choice and stores the kind and record that Start then requests, so it
        // has to run first on the same node.
        ASSERT_EQ(node.CanStart(enemy), c.starts) << "code " << c.code;
        if (!c.starts) continue;
        EXPECT_EQ(node.chosenKind, c.kind) << "code " << c.code;
        const EnemyAttackRecord* expected = c.record ? c.record : attacks[slotOfKind.at(c.kind)];
        EXPECT_EQ(node.chosenRecord, expected) << "code " << c.code;
        node.Start(enemy);
        EXPECT_EQ(Channel().pending, 18);
        EXPECT_EQ(Pending<TargetRequest>()->value, c.mode) << "code " << c.code;
        EXPECT_EQ(Pending<TargetRequest>()->data, expected);
        // Setting the expiry to the current time ends the order, so one order yields one attack.
        EXPECT_EQ(r->forcedOrderExpiry, g_gameTracker.gameTimeMs) << "the order is used up";
        EXPECT_EQ(r->tactical.lastAttackKind, c.kind);
        EXPECT_FALSE(r->tactical.conditionMasks[0] & (1u << c.kind));
        // Start cleared the bit of the kind just used. Restoring the full mask gives the next
        // case, and the draws below, all kinds again.
        r->tactical.conditionMasks[0] = 0xFFFF;
    }

    // Code 0 draws by weight / 100 in the order 4, 5, 6, 7, 8, 9, 13.
    const int32_t weights[] = {1, 2, 0, 3, 0, 0, 4};
    const int32_t kinds[] = {4, 5, 6, 7, 8, 9, 13};
    for (uint32_t seed : {1u, 7u, 99u, 12345u, 4242u}) {
        Order(0, nullptr);
        // The game's generator and the model get the same seed, so the model's first number
        // predicts the draw CanStart makes.
        g_randSeed = seed;
        enemytest::RandModel model{seed};
        // Example: for 5, taking off 1 and 2 leaves 2, the zero weight takes nothing, and 2 is
        // below 3, so index 3 gives kind 7. The weights add up to 10, so the walk ends within the
        // list, and a zero weight is never picked.
        int32_t x = model.Next() % 10;
        int32_t i = 0;
        while (x >= weights[i]) x -= weights[i++];
        BTNodeCombatB node;
        EXPECT_TRUE(node.CanStart(enemy));
        EXPECT_EQ(node.chosenKind, kinds[i]) << "seed " << seed;
    }
}

TEST_F(CombatNodesTest, WithoutWeightsTheChooserNeverScoresUnlessAnOrderNamesAnAttack) {
    for (auto& [offset, attack] : attacks) attack->weight = 0;
    // The hold ends at the current time, so the scores below depend on weights and orders alone.
    AI_GlobalHoldUntil = AI_Clock;
    BTNodeCombatB node;
    EXPECT_EQ(node.GetStartScore(enemy), -1);
    EXPECT_FALSE(node.CanStart(enemy));
    // Code 9 names its attack through the order's record.
    Order(9, nullptr);
    EXPECT_EQ(node.GetStartScore(enemy), -1);
    EnemyAttackRecord ordered = Attack(0);
    Order(9, &ordered);
    // An order that names a usable attack gives the fixed score 77, even though every weight is 0.
    EXPECT_EQ(node.GetStartScore(enemy), 77);
    Order(2, nullptr);
    // Code 2 needs no record, as its attack comes from the enemy's own tuning.
    EXPECT_EQ(node.GetStartScore(enemy), 77);
    // An expired order is no order.
    g_gameTracker.gameTimeMs += 5000;
    EXPECT_EQ(node.GetStartScore(enemy), -1);
}

// --- Type 2 ----------------------------------------------------------------------------------

TEST_F(CombatNodesTest, TheFirstAttackOutranksItsEqualsDuringItsCooldownButWaitsItsRest) {
    EnemyAttackRecord a = Attack(0);
    a.rest = 3;
    a.cooldown = 10;
    // Offset 124 holds the tuning of this node's attack, which is recorded as kind 12.
    kit.Sub(base, 124, a);
    TuningBehaviourFlags behaviour{};
    behaviour.bits = 0x1;  // may attack from anywhere
    kit.Sub(base, 236, behaviour);
    best->flags |= kTargetInnerLeftClear | kTargetProbesAtMemory | kTargetInnerRightClear;
    // The node is type 2, so its default priority is the third entry, 40. During the cooldown it
    // scores 41, one above nodes with an equal priority.
    int16_t priorities[8] = {5, 5, 40, 5, 5, 5, 5, 5};
    r->startPriorities = priorities;
    r->startPriorityCount = 8;
    AI_GlobalHoldUntil = AI_Clock;

    BTNodeCombatA node;
    // Before the first attack there is no cooldown, so the node asks for its default with -2.
    EXPECT_EQ(node.GetStartScore(enemy), -2);
    ASSERT_TRUE(node.CanStart(enemy));
    node.Start(enemy);
    EXPECT_EQ(Channel().pending, 16);
    EXPECT_EQ(Pending<TargetRequest>()->value, 3);
    EXPECT_EQ(r->tactical.lastAttackKind, 12);
    EXPECT_FALSE(r->tactical.conditionMasks[0] & (1u << 12));
    // The attack ends now; the bit is rolled again.
    r->tactical.windowStart = AI_Clock;
    // Start cleared this bit. It is set again so that only the rest time decides CanStart in the
    // steps below.
    r->tactical.conditionMasks[0] |= 1u << 12;
    struct Step {
        int32_t seconds;  // since the start
        int16_t score;
        bool canStart;
    };
    // The rest of 3 seconds blocks the start at 0 and 2 but no longer at 3. The cooldown of 10
    // keeps the raised score up to 9, and at 10 it falls back to -2.
    const Step steps[] = {{0, 41, false}, {2, 41, false}, {3, 41, true}, {9, 41, true}, {10, -2, true}};
    // A copy, because the loop overwrites the clock. Each step is measured from here and does not
    // add to the one before.
    const AiClock start = AI_Clock;
    for (const Step& s : steps) {
        start.PlusSeconds(&AI_Clock, s.seconds);
        EXPECT_EQ(node.GetStartScore(enemy), s.score) << s.seconds << " s";
        EXPECT_EQ(node.CanStart(enemy), s.canStart) << s.seconds << " s";
    }
    // The target must be probed on both inner sides.
    best->flags &= ~kTargetInnerLeftClear;
    // One missing inner side is enough to rule the attack out, whatever the clock says.
    EXPECT_EQ(node.GetStartScore(enemy), -1);
}

// --- Attack requests -------------------------------------------------------------------------

TEST_F(CombatNodesTest, ACarryingEnemyFirstUsesWhatItHoldsWithTheAttackAsFollowUp) {
    const EnemyAttackRecord* attack = attacks[108];
    // Only the address matters: the request has to hand back this very pointer.
    const int secondary = 0;
    r->carrying = 1;
    // The enemy carries something but the flag argument is false, so the two differ and the use
    // row is requested in place of the attack.
    ASSERT_TRUE(ENEMY_RequestAttackOrUse(enemy, best, nullptr, nullptr, attack, &secondary, 18, false, false, 0));
    EXPECT_EQ(Channel().pending, 49);
    const ActionRequest* use = Pending<ActionRequest>();
    EXPECT_EQ(use->a, &secondary);
    EXPECT_EQ(use->b, attack);
    // The row of the follow-up attack travels in a pointer-sized field, so it is cast back to a
    // number.
    EXPECT_EQ(intptr_t(use->c), 18);
    EXPECT_EQ(use->target.slot, best);
    EXPECT_EQ(use->value, 0);

    // Once the carrying byte matches, the attack row itself, with the mode
    // its flags give.
    struct Case {
        uint8_t carrying;
        bool flag, b;
        int32_t c, mode;
    };
    // In every case carrying equals the flag, so the attack row is requested directly. Mode 5
    // comes from b, 6 and 7 from c at -1 and 1, and 2 from the carrying flag.
    const Case cases[] = {{0, false, false, 0, 0}, {0, false, true, 0, 5}, {0, false, false, -1, 6},
                          {0, false, false, 1, 7}, {1, true, false, 0, 2}};
    for (const Case& c : cases) {
        Channel().pending = -1;
        Channel().pendingPriority = -1;
        r->carrying = c.carrying;
        // This time the target is given as an instance and not as a perception slot, and the
        // request has to refer to that instance.
        ASSERT_TRUE(ENEMY_RequestAttackOrUse(enemy, nullptr, other, nullptr, attack, &secondary, 18, c.flag, c.b, c.c));
        EXPECT_EQ(Channel().pending, 18);
        EXPECT_EQ(Pending<TargetRequest>()->value, c.mode);
        EXPECT_EQ(INSTANCE_RefGet(&Pending<TargetRequest>()->instance), other);
    }
}

// --- Types 25 and 26 -------------------------------------------------------------------------

TEST_F(CombatNodesTest, DodgeAndTauntConsumeTheirOrderOnlyWhenAccepted) {
    AiClock later;
    AI_Clock.PlusSeconds(&later, 5);
    // Both orders need a clock that still lies ahead, so each gets 5 seconds from now.
    r->dodgeUntil = later;
    r->dodgeValue = 7;
    r->dodgeData[11] = 0xABCD;
    r->rememberedAttackClock = later;
    INSTANCE_RefSet(&r->rememberedAttacker, other);
    r->rememberedAttackRecord = reinterpret_cast<const uint8_t*>(attacks[104]);
    BTNodeDodge dodge;
    BTNodeTaunt taunt;
    EXPECT_EQ(dodge.GetStartScore(enemy), -2);
    EXPECT_EQ(taunt.GetStartScore(enemy), -2);

    BlockRequests();
    // The pending priority 8 refuses both requests. Start must then leave the stored order alone,
    // so that it can be tried again later.
    dodge.Start(enemy);
    taunt.Start(enemy);
    EXPECT_EQ(r->dodgeValue, 7);
    EXPECT_EQ(dodge.GetStartScore(enemy), -2) << "refused: still ordered";
    EXPECT_EQ(taunt.GetStartScore(enemy), -2);
    EXPECT_EQ(INSTANCE_RefGet(&r->rememberedAttacker), other);

    Channel().pending = -1;
    Channel().pendingPriority = -1;
    dodge.Start(enemy);
    EXPECT_EQ(Channel().pending, 53);
    EXPECT_EQ(Pending<DodgeRequest>()->value, 7);
    // An entry further along the array shows that the data is copied into the request and not just
    // the value.
    EXPECT_EQ(Pending<DodgeRequest>()->data[11], 0xABCDu);
    // Acceptance zeroes the value, which is what makes the score drop to -1.
    EXPECT_EQ(r->dodgeValue, 0);
    EXPECT_EQ(dodge.GetStartScore(enemy), -1);

    // Clears the dodge request, so the taunt is judged on its own.
    Channel().pending = -1;
    Channel().pendingPriority = -1;
    taunt.Start(enemy);
    EXPECT_EQ(Channel().pending, 54);
    EXPECT_EQ(INSTANCE_RefGet(&Pending<TauntRequest>()->attacker), other);
    EXPECT_EQ(Pending<TauntRequest>()->record, attacks[104]);
    EXPECT_EQ(taunt.GetStartScore(enemy), -1);
    // Acceptance also clears the remembered attacker, while the request keeps its own reference to
    // it.
    EXPECT_EQ(INSTANCE_RefGet(&r->rememberedAttacker), nullptr);
}

// --- Types 3, 6 and 12 -----------------------------------------------------------------------

TEST_F(CombatNodesTest, ReadyIdleAndAimHoldRequestTheirRowsWithTheirTuning) {
    EnemyAttackRecord ready = Attack(0);
    ready.ready = 1;
    // +092 readies, +088 does not: the first that readies is taken.
    kit.Sub(base, 88, Attack(0));
    const EnemyAttackRecord* second = kit.Sub(base, 92, ready);
    // The search passes over the tuning at 88, which exists but has ready at 0, and returns the
    // one at 92.
    EXPECT_EQ(ENEMY_FindReadyTuning(enemy), second);
    BTNodeCombatReady node;
    EXPECT_EQ(node.GetStartScore(enemy), -1) << "record flag 0x20 clear";
    r->flags |= 0x20;
    EXPECT_EQ(node.GetStartScore(enemy), -2);
    node.Start(enemy);
    EXPECT_EQ(Channel().pending, 21);
    EXPECT_EQ(Pending<TargetRequest>()->data, second);

    Channel().pending = -1;
    Channel().pendingPriority = -1;
    BTNodeIdle idle;
    idle.Start(enemy);
    EXPECT_EQ(Channel().pending, 2);
    Channel().pending = -1;
    Channel().pendingPriority = -1;
    // Adding this tuning alone moves the idle request from row 2 to row 3.
    kit.Sub(base, 56, TuningIdleVariants{});
    idle.Start(enemy);
    EXPECT_EQ(Channel().pending, 3);

    Channel().pending = -1;
    Channel().pendingPriority = -1;
    BTNodeAimHold hold;
    EXPECT_EQ(hold.GetStartScore(enemy), -1) << "no tuning";
    const TuningDormant* aim = kit.Sub(base, 148, TuningDormant{});
    EXPECT_EQ(hold.GetStartScore(enemy), -2);
    r->carrying = 1;
    // Carrying something rules the node out even though its tuning is present.
    EXPECT_EQ(hold.GetStartScore(enemy), -1);
    // Start does not repeat the check on carrying and still makes its request, so the score is
    // what keeps a carrying enemy out of this row.
    hold.Start(enemy);
    EXPECT_EQ(Channel().pending, 46);
    EXPECT_EQ(Pending<AimHoldRequest>()->record, aim);
}

}  // namespace

// The leaves of enemy types 9 to 12: the type-9 action (48), the type-10 action,
// attack and control nodes (49 to 51) and the type-11 nodes (52 to 55),
// each on an enemy record with its type's variant and hand-made tuning.
#include <cstring>

#include "ai/behaviour/behaviour_tree.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/nodes/enemy_type_nodes.h"
#include "ai/behaviour/state_requests.h"
#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/tuning_chain.h"
#include "core/util/random.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "world/game_tracker.h"
#include "world/messages/message_catalogue.h"

namespace {

// An arc that holds every point around the enemy.
constexpr HeadingArc kWideArc{{-1, 30000, 30000, -30000}, -181, 181};

// Shared ground for the node tests: an enemy on a base record, a second record numbered 100
// derived from it, and another instance 500 units away to serve as target. Each derived fixture
// adds its own type's variant to the enemy and its own tuning to the base record, and releases the
// variant when it ends.
class SpecialNodesTest : public enemytest::EnemyFixture {
protected:
    SpecialNodesTest() {
        AI_ResetClocks();
        // A hold that ends at now blocks nothing; the tests push it ahead when they want the
        // refusal.
        AI_GlobalHoldUntil = AI_Clock;
        base = kit.Record(0);
        stance = kit.Record(100, base);
        kit.List({base, stance}, base);
        enemy = Enemy();
        r = Record(enemy);
        r->chain.current = base;
        other = Enemy();
        other->position = Vector(0.0f, -500.0f, 0.0f, 0.0f);
    }

    // Everything but the arc and the weight is zero. The arc accepts any heading, so a refused
    // attack is never refused for its direction.
    EnemyAttackRecord* AttackRecordOf(int16_t weight = 0) {
        attacks.emplace_back();
        EnemyAttackRecord* a = &attacks.back();
        *a = EnemyAttackRecord{};
        a->arc = kWideArc;
        a->weight = weight;
        return a;
    }
    // `other` as the enemy's best target, seen just now.
    PerceptionTarget* SeeOther(uint32_t flags = kTargetSeen) {
        // Slot 0 is reused, so a second call replaces the earlier sighting and does not add a
        // target.
        PerceptionTarget& s = r->perception.slots[0];
        s.flags = flags | kTargetSensed | kTargetHostile;
        s.target = InstanceRef{other, other->serial};
        s.point = other->position;
        s.lastSeen = AI_Clock;
        return &s;
    }
    // A clock the given seconds from now; negative values lie in the past. At 30 ticks a second,
    // In(-0.1f) is three ticks ago.
    static AiClock In(float seconds) {
        AiClock c = AI_Clock;
        c.Advance(seconds * float(kAiTicksPerSecond));
        return c;
    }

    // A deque, because the tuning keeps raw pointers to these records and appending to a deque
    // does not move the elements already in it. A vector could reallocate and leave those pointers
    // dangling.
    std::deque<EnemyAttackRecord> attacks;
    TuningRecord* base;
    TuningRecord* stance;
    Instance* enemy;
    Instance* other;
    EnemyRecord* r;
};

// --- Type 48 ----------------------------------------------------------------------------------

class Type9Test : public SpecialNodesTest {
protected:
    Type9Test() {
        ENEMY_CreateType9Variant(&r->variant);
        d = ENEMY_GetType9Data(&r->variant);
        TuningType9 t{};
        t.actionsPerStance = 3;
        t.actionAttack = reinterpret_cast<uint8_t*>(AttackRecordOf());
        t.actionDelay = 4;
        // The first chance applies out of the stance and the second within it. With 0 and 100 the
        // outcome of the draw is certain whatever the seed.
        t.actionChance[0] = 0;
        t.actionChance[1] = 100;
        t.cycleSeconds = 10;
        t.cycleEndScore = 40;
        t.cycleEndDelay = 3;
        // The tests edit the tuning through the returned pointer; the local they were built from
        // ends with the constructor.
        tuning = kit.Sub(base, 240, t);
    }
    ~Type9Test() override { ENEMY_ReleaseTypeVariant(&r->variant); }

    EnemyType9Data* d;
    TuningType9* tuning;
    BTNodeType9Action node;
};

// Only a leave with actionDone at 0 counts. The three passes of the loop bring the count to 2, and
// the fourth leave makes it 3, the tuned actionsPerStance, which ends the stance, empties the
// meter and moves the chain to record 100.
TEST_F(Type9Test, TheStanceEndsAfterExactlyTheTunedNumberOfCountedActions) {
    r->tactical.SetMeterRising(true);
    r->tactical.meter = 50.0f;
    // Two counted actions and one that began a cycle end: still in stance.
    for (uint8_t done : {0, 1, 0}) {
        d->actionDone = done;
        EXPECT_TRUE(node.Leave(enemy, &node, false, false, nullptr));
        // The leave clears the mark, so it excuses one action only and the next one counts again.
        EXPECT_EQ(d->actionDone, 0);
        ASSERT_TRUE(r->tactical.meterRising);
    }
    EXPECT_EQ(d->actionCount, 2u);
    EXPECT_TRUE(node.Leave(enemy, &node, false, false, nullptr));
    EXPECT_FALSE(r->tactical.meterRising);
    EXPECT_EQ(r->tactical.meter, 0.0f);
    EXPECT_EQ(d->actionCount, 0u);
    EXPECT_EQ(r->chain.setId, 100);
    EXPECT_EQ(r->chain.current, stance);
    // Out of the stance nothing counts.
    EXPECT_TRUE(node.Leave(enemy, &node, false, false, nullptr));
    EXPECT_EQ(d->actionCount, 0u);
}

// In these nodes -1 is a refusal and -2 the answer when no gate objects; a value of zero or more,
// like the 40 below, is a fixed score. Each gate is closed alone and opened again before the next,
// so every -1 has a single cause.
TEST_F(Type9Test, ItsScoreFollowsTheCycleTheHoldAndTheNextActionClock) {
    EXPECT_EQ(node.GetStartScore(enemy), -1) << "without a target";
    SeeOther();
    EXPECT_EQ(node.GetStartScore(enemy), -2);
    d->nextAction = In(1.0f);
    EXPECT_EQ(node.GetStartScore(enemy), -1);
    d->nextAction = AI_Clock;
    AI_GlobalHoldUntil = In(1.0f);
    EXPECT_EQ(node.GetStartScore(enemy), -1);
    AI_GlobalHoldUntil = AI_Clock;
    r->flags |= 0x80000;
    EXPECT_EQ(node.GetStartScore(enemy), -1);
    // A cycle that ran its length, past its end clock, scores the tuned
    // value whatever else holds.
    d->cycleActive = 1;
    d->cycleClock = AI_Clock;
    // Ten seconds back is exactly the tuned cycleSeconds, so the cycle counts as complete. The
    // flag set above stays on, which shows that the cycle's score comes before that gate.
    d->cycleClock.whole -= 10 * kAiTicksPerSecond;
    d->cycleEnd = AI_Clock;
    EXPECT_EQ(node.GetStartScore(enemy), 40);
    // With the end clock still ahead the cycle gives no score, and the flag that is still set
    // brings back the -1.
    d->cycleEnd = In(0.5f);
    EXPECT_EQ(node.GetStartScore(enemy), -1);
}

TEST_F(Type9Test, ItsCanStartStampsTheNextActionAndDrawsItsChanceByStance) {
    SeeOther();
    // Without the stance the chance is 0; with it, 100.
    EXPECT_FALSE(node.CanStart(enemy));
    // The stamp is made even though the start was refused: a failed chance costs the full
    // actionDelay of 4 seconds before the score lets the node try again.
    EXPECT_EQ(d->nextAction, In(4.0f));
    r->tactical.SetMeterRising(true);
    reinterpret_cast<EnemyAttackRecord*>(tuning->actionAttack.Get())->flags = kAttackStance;
    // The action clock still lies 4 seconds ahead here, yet the start succeeds. Waiting for that
    // clock is the score's task, and CanStart does not repeat it.
    EXPECT_TRUE(node.CanStart(enemy));
    // A cycle past its length starts at once and sets its end.
    d->cycleActive = 1;
    d->cycleClock = AI_Clock;
    d->cycleClock.whole -= 10 * kAiTicksPerSecond;
    d->nextAction = AI_Clock;
    EXPECT_TRUE(node.CanStart(enemy));
    // The end clock is now plus cycleEndDelay, 3 seconds. Until it passes, the score above does
    // not offer the cycle's end again.
    EXPECT_EQ(d->cycleEnd, In(3.0f));
    EXPECT_EQ(d->nextAction, AI_Clock) << "a cycle end leaves the action clock";
    node.Start(enemy);
    // This is the mark that keeps the following leave from counting toward the stance.
    EXPECT_EQ(d->actionDone, 1);
}

// --- Types 49 to 51 ---------------------------------------------------------------------------

class Type10Test : public SpecialNodesTest {
protected:
    Type10Test() {
        ENEMY_CreateType10Variant(&r->variant);
        d = ENEMY_GetType10Data(&r->variant);
        TuningType10 t{};
        for (Type10Block& b : t.blocks) {
            b.attack = reinterpret_cast<uint8_t*>(AttackRecordOf());
            // These two times are the waits of the control node: holdSeconds for phase 6 and
            // lingerSeconds for phase 8.
            b.holdSeconds = 2.0f;
            b.lingerSeconds = 3.0f;
            for (int32_t i = 0; i < 6; ++i) b.animations[i] = Anim(i + 1);
        }
        for (CompanionAnchor& a : t.anchors) a.attack = reinterpret_cast<uint8_t*>(AttackRecordOf());
        t.attack = reinterpret_cast<uint8_t*>(AttackRecordOf());
        t.carryAttack = reinterpret_cast<uint8_t*>(AttackRecordOf());
        tuning = kit.Sub(base, 244, t);
    }
    ~Type10Test() override {
        // The tests point the tree at nodes on their own stack, which are gone by now, so the
        // pointer is dropped before anything else is torn down.
        r->tree.active = nullptr;
        // The partner's record is null unless the test called Pair, hence the check.
        for (EnemyRecord* e : {r, partnerRecord})
            if (e) ENEMY_ReleaseTypeVariant(&e->variant);
    }
    // A live type-10 partner, paired both ways.
    Instance* Pair() {
        Instance* p = Enemy();
        partnerRecord = Record(p);
        partnerRecord->chain.current = base;
        partnerRecord->health = 10.0f;
        ENEMY_CreateType10Variant(&partnerRecord->variant);
        // Each side refers to the other. The record is also kept in the fixture, so that the
        // destructor can release the partner's variant.
        INSTANCE_RefSet(&d->partner, p);
        INSTANCE_RefSet(&ENEMY_GetType10Data(&partnerRecord->variant)->partner, enemy);
        return p;
    }

    EnemyType10Data* d;
    TuningType10* tuning;
    EnemyRecord* partnerRecord = nullptr;
};

TEST_F(Type10Test, AForcedAttackScores999AndEveryOtherGateHolds) {
    BTNodeType10Attack node;
    d->partnerFlag = 0;
    // Forced: 999 with no stance and no target at all.
    d->forcedAttack = 1;
    EXPECT_EQ(node.GetStartScore(enemy), 999);
    // The score and the start ask different questions: forcing lifts the gates of the score, but
    // the start must still have someone to attack.
    EXPECT_FALSE(node.CanStart(enemy)) << "it still needs a target";
    SeeOther();
    EXPECT_TRUE(node.CanStart(enemy));
    d->forcedAttack = 0;

    // All three marks must be on the target together; the third case drops one of them and is
    // refused.
    const uint32_t marks = 0x1000 | 0x2000 | 0x4000;
    struct Case {
        const char* what;
        bool stance;
        uint8_t partnerFlag;
        uint32_t targetFlags;
        float seenAgo;  // seconds
        int16_t memory;
        int16_t expected;
    } cases[] = {
        {"out of stance", false, 0, marks | kTargetSeen, 0, 0, -1},
        {"flagged", true, 1, marks | kTargetSeen, 0, 0, -1},
        {"a mark missing", true, 0, 0x1000 | 0x2000 | kTargetSeen, 0, 0, -1},
        {"a crowded line", true, 0, marks | 0x800 | kTargetSeen, 0, 0, -1},
        {"seen clear past its memory", true, 0, marks | kTargetSeen | kTargetSeenClear, 2, 1, -2},
        {"seen clear within its memory", true, 0, marks | kTargetSeen | kTargetSeenClear, 0, 1, -1},
        {"seen, sensed clear past its memory", true, 0, marks | kTargetSeen | kTargetSensedClear, 2, 1, -2},
        {"seen, nothing else", true, 0, marks | kTargetSeen, 2, 1, -1},
    };
    for (const Case& c : cases) {
        r->tactical.meterRising = c.stance;
        d->partnerFlag = c.partnerFlag;
        PerceptionTarget* t = SeeOther(0);
        // Replaces the flags outright, so that nothing from the previous case, nor a default of
        // the helper, decides the result.
        t->flags = c.targetFlags | kTargetSensed | kTargetHostile;
        t->lastSeen = AI_Clock;
        t->lastSeen.whole -= uint32_t(c.seenAgo * kAiTicksPerSecond);
        // The memory is read from the attack of the second anchor, not from the tuning's own
        // attack, so the case has to write it there.
        reinterpret_cast<EnemyAttackRecord*>(tuning->anchors[1].attack.Get())->memory = c.memory;
        EXPECT_EQ(node.GetStartScore(enemy), c.expected) << c.what;
    }
    // The near-carrier flag takes the entry attack's memory-free bit.
    PerceptionTarget* t = SeeOther(0);
    t->flags = marks | kTargetSeen | kTargetNearCarrier | kTargetSensed | kTargetHostile;
    r->tactical.meterRising = 1;
    d->partnerFlag = 0;
    // The target was seen just now and carries neither clear flag, so being near a carrier is not
    // enough until the attack itself does without memory.
    EXPECT_EQ(node.GetStartScore(enemy), -1);
    reinterpret_cast<EnemyAttackRecord*>(tuning->anchors[1].attack.Get())->flags = kAttackWithoutMemory;
    EXPECT_EQ(node.GetStartScore(enemy), -2);
    AI_GlobalHoldUntil = In(1.0f);
    // The global hold refuses even a target that has just passed every other gate.
    EXPECT_EQ(node.GetStartScore(enemy), -1);
}

TEST_F(Type10Test, TheControlLeavesItsWaitingPhasesOnlyByTheTimedInterrupt) {
    Instance* partner = Pair();
    BTNodeType10Control node;
    node.type = 51;
    BTNodeType10Control partnerNode;
    partnerNode.type = 51;
    // Phase 8 lasts only while the partner is in its own control node, so the partner needs an
    // active one or the timed case would end too early.
    partnerRecord->tree.active = &partnerNode;
    struct Case {
        int32_t phase;
        float seconds;  // the block's wait
    } cases[] = {{6, 2.0f}, {8, 3.0f}};
    for (const Case& c : cases) {
        r->tree.flags = 0;
        node.phase = c.phase;
        // Both clocks start together because the two phases are timed from different ones: phase 6
        // from clockA, phase 8 from clockB.
        node.clockA = node.clockB = AI_Clock;
        const AiClock start = AI_Clock;
        // Up to the wait and exactly at it: the phase holds.
        for (float t : {0.0f, c.seconds * 0.5f, c.seconds}) {
            // Each step is measured afresh from the same start, so the times are offsets from it
            // and do not add up.
            AI_Clock = start;
            AI_Clock.Advance(t * kAiTicksPerSecond);
            node.Continue(enemy);
            EXPECT_EQ(r->tree.flags & kBTInterrupted, 0u) << "phase " << c.phase << " at " << t;
            EXPECT_EQ(node.phase, c.phase);
        }
        AI_Clock = start;
        AI_Clock.Advance((c.seconds + 0.1f) * kAiTicksPerSecond);
        node.Continue(enemy);
        EXPECT_NE(r->tree.flags & kBTInterrupted, 0u) << "phase " << c.phase;
        AI_Clock = start;
    }
    // Phase 8 also ends at once when the partner left its control node.
    r->tree.flags = 0;
    node.phase = 8;
    // The linger has only just begun, so time cannot be what ends the phase below.
    node.clockB = AI_Clock;
    partnerRecord->tree.active = nullptr;
    node.Continue(enemy);
    EXPECT_NE(r->tree.flags & kBTInterrupted, 0u);
    (void)partner;
}

TEST_F(Type10Test, TheGrabMessagesTouchOnlyAType10Record) {
    BTNodeType10Control node;
    Instance* grabber = Enemy();
    // The first instance is the one to be grabbed, the second the one that will hold it.
    const InstancePairMessage grab{enemy, grabber};
    // Not ready to carry: nothing is grabbed.
    EXPECT_FALSE(node.HandleMessage(enemy, kMsgPairOffer, &grab));
    EXPECT_EQ(d->grabbed, 0);
    d->carryReady = 1;
    // The answer is false even when the grab takes effect, so success has to be read from the
    // enemy's data.
    EXPECT_FALSE(node.HandleMessage(enemy, kMsgPairOffer, &grab));
    EXPECT_EQ(d->grabbed, 1);
    EXPECT_EQ(INSTANCE_RefGet(&d->holder), grabber);
    // A holder that is gone is never placed again.
    INSTANCE_Remove(grabber, 0, 1);
    // Phase 9 is where a grabbed enemy follows its holder. The holder has been removed, so the
    // reference must resolve to null and the step must cope with that.
    node.phase = 9;
    node.Continue(enemy);
    EXPECT_EQ(INSTANCE_RefGet(&d->holder), nullptr);
    EXPECT_FALSE(node.HandleMessage(enemy, kMsgLetGo, nullptr));
    EXPECT_EQ(d->grabbed, 0);

    // The same messages on a type-9 enemy change nothing and answer false.
    Instance* nine = Enemy();
    EnemyRecord* r9 = Record(nine);
    ENEMY_CreateType9Variant(&r9->variant);
    // A copy of the whole type-9 block. The node knows only the type-10 layout, and a write
    // through it would land somewhere in these bytes, so all of them are compared afterwards.
    EnemyType9Data before = *ENEMY_GetType9Data(&r9->variant);
    // The type-9 enemy is named as the one to be grabbed, so only its type can make the node
    // ignore the message.
    const InstancePairMessage grab9{nine, enemy};
    for (uint32_t id : {kMsgLetGo.code, kMsgType10Throw.code, kMsgPairOffer.code, kMsgChargeTrigger.code})
        EXPECT_FALSE(node.HandleMessage(nine, id, &grab9)) << std::hex << id;
    EXPECT_EQ(memcmp(&before, ENEMY_GetType9Data(&r9->variant), sizeof before), 0);
    // The fixture's destructor knows only the enemy and its partner, so this variant has to be
    // released here.
    ENEMY_ReleaseTypeVariant(&r9->variant);
}

TEST_F(Type10Test, TheCarryMessageWaitsAndTheAnimationEndMovesThePhases) {
    BTNodeType10Control node;
    node.type = 51;
    r->tree.active = &node;
    // The charge message makes the enemy ready to carry, stamps the carry clock, enters phase 5
    // and requests state 4. The animation's end then leads from phase 5 to 6, and from phase 2 to
    // 8.
    EXPECT_TRUE(node.HandleMessage(enemy, kMsgChargeTrigger, nullptr));
    EXPECT_EQ(d->carryReady, 1);
    EXPECT_EQ(d->carryClock, AI_Clock);
    EXPECT_EQ(node.phase, 5);
    EXPECT_EQ(r->stateMachine.channels[0].pending, 4);
    EXPECT_EQ(r->tree.flags & (kBTStateHold | kBTContinuing), 0u) << "the hold ends with the request";
    // Moves the clock on so that the stamp of clockA below cannot be mistaken for the time at
    // which the carry began.
    AI_AdvanceClocks(3.0f);
    node.HandleMessage(enemy, kMsgAnimEnd, nullptr);
    EXPECT_EQ(node.phase, 6);
    EXPECT_EQ(node.clockA, AI_Clock);
    // Another node's animation end is not this node's.
    node.phase = 2;
    BTNodeType10Attack attack;
    attack.type = 50;
    r->tree.active = &attack;
    node.HandleMessage(enemy, kMsgAnimEnd, nullptr);
    EXPECT_EQ(node.phase, 2);
    r->tree.active = &node;
    node.HandleMessage(enemy, kMsgAnimEnd, nullptr);
    EXPECT_EQ(node.phase, 8);
}

TEST_F(Type10Test, ThePairedAttackUsesWhatItCarriesFirstAndMarksItsKind) {
    BTNodeType10Action node;
    const int32_t secondary = 0;
    kit.Sub(base, 192, secondary);
    // Only the address of this block matters: the request must carry this same pointer, so its
    // content is left at zero.
    const uint8_t* second = ENEMY_FindTuning192(base);
    const auto* attack = reinterpret_cast<const EnemyAttackRecord*>(tuning->anchors[1].attack.Get());
    PerceptionTarget* best = SeeOther();
    EnemyStateChannel& c = r->stateMachine.channels[0];
    struct Case {
        uint8_t carrying;
        int32_t row;
    } cases[] = {{1, 49}, {0, 18}};
    for (const Case& k : cases) {
        // The state and its priority are both cleared, or the request left by the first case could
        // stand in the way of the second.
        c.pending = -1;
        c.pendingPriority = -1;
        r->carrying = k.carrying;
        // With all sixteen bits set, the result 0xFFFE shows that the attack spends bit 0 and
        // leaves the others alone.
        r->tactical.conditionMasks[0] = 0xFFFFu;
        r->tactical.lastAttackKind = 7;
        r->tactical.meterRising = 1;
        node.Start(enemy);
        // Stops the test on a mismatch, because the type to which the pending block is cast below
        // depends on this row: 49 holds an action request, 18 a target request.
        ASSERT_EQ(c.pending, k.row);
        if (k.carrying) {
            const auto* use = static_cast<const ActionRequest*>(c.pendingBlock.Data());
            EXPECT_EQ(use->a, second);
            EXPECT_EQ(use->b, attack);
            // The field is a pointer but carries a plain row number, 18, the same row that the
            // empty-handed case requests directly.
            EXPECT_EQ(intptr_t(use->c), 18) << "the attack follows the use";
            EXPECT_EQ(use->target.slot, best);
        } else {
            const auto* strike = static_cast<const TargetRequest*>(c.pendingBlock.Data());
            EXPECT_EQ(strike->data, attack);
            EXPECT_EQ(strike->value, 0);
        }
        EXPECT_EQ(r->tactical.conditionMasks[0], 0xFFFEu);
        EXPECT_EQ(r->tactical.lastAttackKind, 0);
        EXPECT_EQ(g_enemyType10Shared.stanceWord, 1);
    }
}

// --- Types 52 to 55 ---------------------------------------------------------------------------

class Type11Test : public SpecialNodesTest {
protected:
    Type11Test() {
        ENEMY_CreateType11Variant(&r->variant);
        d = ENEMY_GetType11Data(&r->variant);
        TuningType11 t{};
        // The tuning starts empty, with no attack in any slot; each test fills just the slots it
        // needs.
        tuning = kit.Sub(base, 248, t);
        // The creation clocks lie at now; drawn clocks must lie before it.
        for (AiClock& c : d->clocks) c.whole -= 1;
    }
    ~Type11Test() override { ENEMY_ReleaseTypeVariant(&r->variant); }

    EnemyType11Data* d;
    TuningType11* tuning;
};

// The generator's pick by running sums, as the draw must make it.
int32_t ModelPick(uint32_t seed, std::initializer_list<int32_t> weights) {
    // Starts its own generator at the given seed, so the shared one is left untouched. With
    // weights 30 and 10 the draw runs from 0 to 39: 0 to 29 picks the first and 30 to 39 the
    // second. The sum must be positive, since the draw is taken modulo it.
    enemytest::RandModel rand{seed};
    int32_t sum = 0;
    for (int32_t w : weights) sum += w;
    const int32_t r = rand.Next() % sum;
    int32_t running = 0, i = 0;
    for (int32_t w : weights) {
        running += w;
        if (running > r) return i;
        ++i;
    }
    return -1;
}

TEST_F(Type11Test, ADrawnAttackWaitsASecondAndTheWinnerItsCooldown) {
    EnemyAttackRecord* a = AttackRecordOf(30);
    EnemyAttackRecord* b = AttackRecordOf(10);
    a->drawCooldown = 5;
    b->drawCooldown = 7;
    // The gap in the middle is deliberate. Clocks are matched to records by position, so the
    // second attack uses clock 2 although it is only the second weight in the model.
    const EnemyAttackRecord* records[3] = {a, nullptr, b};
    int32_t seen[2] = {0, 0};
    // The unsigned seed may wrap around, which does no harm; the 24 seeds only have to differ
    // enough for both attacks to win at least once, as checked after the loop.
    for (uint32_t k = 0, seed = 3; k < 24; ++k, seed += 2654435761u) {
        AiClock clocks[3];
        for (AiClock& c : clocks) c = In(-0.1f);
        g_randSeed = seed;
        const int32_t expected = ModelPick(seed, {30, 10});
        const EnemyAttackRecord* got = AI_PickWeightedAttack(records, 3, clocks);
        ASSERT_EQ(got, expected == 0 ? a : b) << "seed " << seed;
        ++seen[expected];
        const AiClock winner = In(expected == 0 ? 5.0f : 7.0f);
        EXPECT_EQ(clocks[expected == 0 ? 0 : 2], winner);
        EXPECT_EQ(clocks[expected == 0 ? 2 : 0], In(1.0f)) << "the loser waits a second";
        EXPECT_EQ(clocks[1], In(-0.1f)) << "an empty entry is not stamped";
        // At once again: nothing is eligible and nothing is drawn.
        const uint32_t before = g_randSeed;
        EXPECT_EQ(AI_PickWeightedAttack(records, 3, clocks), nullptr);
        EXPECT_EQ(g_randSeed, before);
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    // A clock exactly at now is not before it.
    AiClock clocks[3] = {AI_Clock, AI_Clock, AI_Clock};
    // Nothing is ready here, so the pick has to return null before it divides by a total weight of
    // zero.
    EXPECT_EQ(AI_PickWeightedAttack(records, 3, clocks), nullptr);
}

TEST_F(Type11Test, AQueuedAttackIsUsedOnceAndFutureClocksChooseNothing) {
    EnemyAttackRecord* queued = AttackRecordOf(10);
    d->queuedAttack = queued;
    // A fresh node is used for each call: the queued and the chosen attack live in the enemy's
    // variant data, so they survive from one node object to the next.
    EXPECT_TRUE(BTNodeType11Combat().CanStart(enemy)) << "even without a target";
    EXPECT_EQ(d->chosenAttack, queued);
    EXPECT_EQ(d->queuedAttack, nullptr);
    // Next time it is a normal choice: no target, no attack.
    d->chosenAttack = nullptr;
    EXPECT_FALSE(BTNodeType11Combat().CanStart(enemy));
    EXPECT_EQ(d->chosenAttack, nullptr);

    // Six normal attacks, all cooling down: none is chosen.
    SeeOther();
    // The order matters, because entry i is timed by clock i. Clock 3 therefore belongs to
    // normalC[1], the attack expected at the end.
    Ptr32<uint8_t>* slots[6] = {&tuning->normalA,    &tuning->normalB,    &tuning->normalC[0],
                                &tuning->normalC[1], &tuning->normalC[2], &tuning->normalC[3]};
    for (Ptr32<uint8_t>* s : slots) *s = reinterpret_cast<uint8_t*>(AttackRecordOf(10));
    for (int32_t i = 0; i < 6; ++i) d->clocks[i] = In(0.5f);
    const uint32_t seed = g_randSeed;
    EXPECT_FALSE(BTNodeType11Combat().CanStart(enemy));
    EXPECT_EQ(d->chosenAttack, nullptr);
    // With every attack cooling down no number is drawn, so a refused start does not shift the
    // random sequence for others.
    EXPECT_EQ(g_randSeed, seed);
    // One ready: it is chosen and, in its arc, usable.
    d->clocks[3] = In(-0.1f);
    EXPECT_TRUE(BTNodeType11Combat().CanStart(enemy));
    EXPECT_EQ(d->chosenAttack, reinterpret_cast<const EnemyAttackRecord*>(tuning->normalC[1].Get()));
}

TEST_F(Type11Test, TheSpecialPickDrawsAndStampsEvenWithoutCharges) {
    SeeOther();
    d->specialMode = 1;
    d->specialEnd = AI_Clock;  // reached: the mode no longer blocks
    for (Ptr32<uint8_t>& s : tuning->special) {
        EnemyAttackRecord* a = AttackRecordOf(10);
        a->drawCooldown = 4;
        s = reinterpret_cast<uint8_t*>(a);
    }
    d->specialCharges = 0;
    const uint32_t seed = g_randSeed;
    // Missing charges are noticed only after the pick. The start fails, yet the draw is spent, the
    // choice is stored and the cooldowns are running.
    EXPECT_FALSE(BTNodeType11Combat().CanStart(enemy));
    EXPECT_NE(g_randSeed, seed) << "a draw was made";
    EXPECT_NE(d->chosenAttack, nullptr);
    int32_t stamped = 0;
    // Clocks 6 to 8 belong to the three specials. All end up ahead of now: the winner by its
    // cooldown of 4 seconds, the two losers by one second.
    for (int32_t i = 6; i < 9; ++i) stamped += d->clocks[i].IsAfter(AI_Clock);
    EXPECT_EQ(stamped, 3);
    // With a charge the next ready special starts; its leave spends it.
    for (int32_t i = 6; i < 9; ++i) d->clocks[i] = In(-0.1f);
    d->specialCharges = 1;
    BTNodeType11Combat node;
    EXPECT_TRUE(node.CanStart(enemy));
    EXPECT_TRUE(node.Leave(enemy, &node, false, false, nullptr));
    EXPECT_EQ(d->specialCharges, 0);
    // Before the mode's end clock nothing is chosen at all.
    d->specialEnd = In(1.0f);
    // Emptied so that the check below can tell this refusal from a lack of charges, which would
    // have left a choice behind.
    d->chosenAttack = nullptr;
    EXPECT_FALSE(node.CanStart(enemy));
    EXPECT_EQ(d->chosenAttack, nullptr);
}

TEST_F(Type11Test, TheChosenAttackIsRequestedWithTheRectangleFlagAndEndsAForcedOrder) {
    Instance* player = Enemy();
    // The rectangle is tested against the player's position, not the target's, so the player is an
    // instance separate from the one the enemy sees.
    g_gameTracker.playerInstance = player;
    // The rectangle from (-100, -100) to (100, 100).
    tuning->rect[0] = -100.0f;
    tuning->rect[1] = 100.0f;
    tuning->rect[2] = -100.0f;
    tuning->rect[3] = 100.0f;
    EnemyAttackRecord* inRect = AttackRecordOf(10);
    // Hides the fixture's instance of the same name inside this test; SeeOther still uses the
    // fixture's.
    EnemyAttackRecord* other = AttackRecordOf(10);
    inRect->cooldown = other->cooldown = 3;
    // Only the attack in this slot can earn the flag. The three cases show that both conditions
    // are needed: this attack with the player at 50 gives 5, while the player at 150 or another
    // attack gives 0.
    tuning->normalB = reinterpret_cast<uint8_t*>(inRect);
    SeeOther();
    EnemyStateChannel& c = r->stateMachine.channels[0];
    struct Case {
        const EnemyAttackRecord* attack;
        float px;
        int32_t mode;  // 5: the flag set
    } cases[] = {{inRect, 50.0f, 5}, {inRect, 150.0f, 0}, {other, 50.0f, 0}};
    for (const Case& k : cases) {
        c.pending = -1;
        c.pendingPriority = -1;
        player->position = Vector(k.px, 0.0f, 0.0f, 0.0f);
        d->chosenAttack = k.attack;
        BTNodeType11Combat().Start(enemy);
        ASSERT_EQ(c.pending, 18);
        const auto* strike = static_cast<const TargetRequest*>(c.pendingBlock.Data());
        EXPECT_EQ(strike->data, k.attack);
        EXPECT_EQ(strike->value, k.mode) << k.px;
        EXPECT_EQ(r->tactical.lastAttackKind, 10);
    }
    // A live forced order lets the request past any hold and ends.
    r->forcedOrderPending = 1;
    // The order is live because its expiry lies a second ahead in game time, a clock in
    // milliseconds separate from the AI ticks.
    r->forcedOrderExpiry = g_gameTracker.gameTimeMs + 1000;
    c.pending = -1;
    c.pendingPriority = -1;
    BTNodeType11Combat().Start(enemy);
    EXPECT_EQ(r->forcedOrderPending, 0);
    EXPECT_EQ(r->forcedOrderExpiry, g_gameTracker.gameTimeMs);
    // The tracker is global and would otherwise keep pointing at this test's instance after the
    // fixture is gone.
    g_gameTracker.playerInstance = nullptr;
}

// The four rows cover every combination of the two bytes. The idle node follows specialMode alone,
// the guard follows guardMode alone, and the open guard runs only when both are zero.
TEST_F(Type11Test, TheGatesFollowTheModeBytes) {
    BTNodeType11Idle idle;
    BTNodeType11Guard guard;
    BTNodeType11Guard55 open;
    struct Case {
        uint8_t special, guardMode;
        int16_t idleScore, guardScore, openScore;
        bool guardRuns, openRuns;
    } cases[] = {
        {0, 0, -1, -1, -2, false, true},
        {1, 0, -2, -1, -1, false, false},
        {0, 1, -1, -2, -1, true, false},
        {1, 1, -2, -2, -1, true, false},
    };
    for (const Case& c : cases) {
        d->specialMode = c.special;
        d->guardMode = c.guardMode;
        EXPECT_EQ(idle.GetStartScore(enemy), c.idleScore);
        EXPECT_EQ(idle.CanContinue(enemy), c.special != 0);
        EXPECT_EQ(guard.GetStartScore(enemy), c.guardScore);
        EXPECT_EQ(guard.CanStart(enemy), c.guardRuns);
        EXPECT_EQ(guard.CanContinue(enemy), c.guardRuns);
        EXPECT_EQ(open.GetStartScore(enemy), c.openScore);
        EXPECT_EQ(open.CanStart(enemy), c.openRuns);
    }
    d->busy = 0;
    guard.Continue(enemy);
    // The two guard nodes share this byte: continuing the closed guard sets it and starting the
    // open one clears it.
    EXPECT_EQ(d->busy, 1);
    open.Start(enemy);
    EXPECT_EQ(d->busy, 0);
    // Another enemy type never runs them.
    Instance* plain = Enemy();
    EXPECT_EQ(idle.GetStartScore(plain), -1);
    EXPECT_EQ(open.GetStartScore(plain), -1);
    // Both mode bytes at zero would let a type-11 enemy run this node, so the refusal must come
    // from the type check, made before any type-11 data is read.
    EXPECT_FALSE(open.CanStart(plain));
}

}  // namespace

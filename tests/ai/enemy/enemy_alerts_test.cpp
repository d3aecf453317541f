/*
 * Checks how an enemy answers an attack, a nearby projectile and an announced attack, and the
 * range and heading tests for bands and arcs. The fixture hangs alert and counter-attack settings
 * on one tuning record, makes that record current for an enemy and places an attacker 200 units
 * away along x. Tests then edit the settings in place and call the functions directly or through
 * the enemy's message callback. Where chance matters they set g_randSeed just before the call, so
 * the outcome, or the number of draws used, can be checked exactly.
 */
#include "ai/enemy/enemy_alerts.h"

#include <cmath>
#include <vector>

#include "ai/enemy/enemy_messages.h"
#include "core/math/angles.h"
#include "core/util/random.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "world/game_tracker.h"

namespace {

// The alert settings with their entries, as one loaded block.
struct AlertBlock {
    TuningAlert alert{};
    AlertEntry entries[2]{};
};

struct AttackBlock {
    TuningAttacks attacks{};
    AttackEntry entries[1]{};
};

// Handed over as raw bytes, so the arc has to stay behind the leading integer.
struct AttackRecord {
    int32_t spare;
    HeadingArc arc;
};

class EnemyAlertsTest : public enemytest::EnemyFixture {
protected:
    EnemyAlertsTest() {
        AI_ResetClocks();
        root = kit.Record(0);
        AlertBlock block{};
        block.alert.entryCount = 2;
        block.entries[0] = AlertEntry{1, 30, 20, 10, 0, {}};
        block.entries[1] = AlertEntry{7, 0, 0, 0, 1, {}};  // kind 7: immune
        alert = kit.Sub(root, 156, block);
        // A counter-attack whose arc takes the whole circle around it.
        counter = AttackRecord{0, HeadingArc{RangeBand{-1, 30000, 10000, -10000}, -179, 179}};
        AttackBlock attacks{};
        // Points at the fixture's member rather than a local, because the reactions read it after
        // this constructor has returned.
        attacks.attacks.counterRecord = reinterpret_cast<uint8_t*>(&counter);
        kit.Sub(root, 180, attacks);
        kit.List({root}, root);
        enemy = Enemy();
        r = Record(enemy);
        r->chain.current = root;
        ENEMY_SetDefaultMessageHandler(r);
        attacker = Enemy();
        attacker->position = Vector(200.0f, 0.0f, 0.0f, 0.0f);
    }
    // A seed whose next draw gives the roll.
    static uint32_t SeedFor(int32_t roll) {
        // The roll must lie in 0..99: a remainder of 100 can't match a larger one, and a match is
        // the only way out of the loop.
        for (uint32_t seed = 1;; ++seed) {
            enemytest::RandModel m{seed};
            if (m.Next() % 100 == roll) return seed;
        }
    }
    // Sets or clears the flag explicitly, so the case doesn't depend on what NoteTarget left in
    // the slot. A failed ASSERT leaves only this helper, not the calling test.
    void SeeAttacker(bool clearly) {
        PerceptionTarget* slot = r->perception.NoteTarget(attacker, attacker->position, attacker->position, true);
        ASSERT_NE(slot, nullptr);
        if (clearly)
            slot->flags |= kTargetSeenClear;
        else
            slot->flags &= ~kTargetSeenClear;
    }

    TuningRecord* root = nullptr;
    AlertBlock* alert = nullptr;
    AttackRecord counter{};
    Instance* enemy = nullptr;
    Instance* attacker = nullptr;
    EnemyRecord* r = nullptr;
};

TEST_F(EnemyAlertsTest, TheRollPicksTheReactionAndUnseenAttackersAreNeitherEvadedNorCountered) {
    struct Case {
        int32_t roll;
        bool seenClearly;
        AttackReaction code;
    };
    // The chances 30, 20 and 10 are stacked: a roll of 0..29 evades, 30..49 counters, 50..59
    // signals and 60 up does nothing. For an unseen attacker the first two shrink to nothing, so
    // only 0..9 signals.
    const Case cases[] = {
        {45, true, kAttackArmed},       // 30 <= 45 < 30 + 20
        {45, false, kAttackNone},       // e and a count 0: 45 is past s = 10
        {5, false, kAttackSignalled},   // the signal keeps its chance
        {65, true, kAttackNone},        // past e + a + s
        {10, true, kAttackNone},        // an evade without a best target fails
    };
    // A fresh enemy per case keeps an order or signal left pending by one roll out of the next.
    for (const Case& c : cases) {
        enemy = Enemy();
        r = Record(enemy);
        r->chain.current = root;
        ENEMY_SetDefaultMessageHandler(r);
        SeeAttacker(c.seenClearly);
        g_randSeed = SeedFor(c.roll);
        EXPECT_EQ(ENEMY_ReactToAttack(enemy, 1, attacker), c.code) << "roll " << c.roll;
        EXPECT_EQ(r->forcedOrderPending, c.code == kAttackArmed ? 1 : 0) << "roll " << c.roll;
        EXPECT_EQ(r->stateMachine.channels[0].pending == kStateRowSignal, c.code == kAttackSignalled);
    }
}

TEST_F(EnemyAlertsTest, AnImmuneEnemyAnswersWithoutADraw) {
    g_randSeed = 777;
    EXPECT_EQ(ENEMY_ReactToAttack(enemy, 7, attacker), kAttackImmune);
    EXPECT_EQ(g_randSeed, 777u);
    // Kind 1 has an entry that isn't immune, so this answer can come only from the block-wide
    // switch.
    alert->alert.immuneToAll = 1;
    EXPECT_EQ(ENEMY_ReactToAttack(enemy, 1, attacker), kAttackImmune);
    EXPECT_EQ(g_randSeed, 777u);
}

TEST_F(EnemyAlertsTest, ChancesComeFromTheLastEntryOfTheKindElseTheDefaults) {
    alert->alert.defaults[0] = 5;
    alert->alert.kind2Defaults[1] = 6;
    // This also replaces the kind 7 entry, leaving two entries of kind 1.
    alert->entries[1] = AlertEntry{1, 1, 2, 3, 0, {}};  // a later kind-1 entry wins
    struct Case {
        int32_t kind, e, a, s;
    };
    const Case cases[] = {{1, 1, 2, 3}, {4, 5, 0, 0}, {2, 0, 6, 0}, {3, -1, -1, -1}};
    for (const Case& c : cases) {
        int32_t e = -1, a = -1, s = -1;
        // Kind 3 has neither an entry nor defaults here; starting from -1 shows that its outputs
        // come back as they went in, where zeros would look like a chance of 0.
        if (c.kind == 3) {
            ENEMY_GetReactionChances(&e, &a, &s, enemy, c.kind);
        } else {
            e = a = s = 0;
            ENEMY_GetReactionChances(&e, &a, &s, enemy, c.kind);
        }
        EXPECT_EQ(e, c.e) << "kind " << c.kind;
        EXPECT_EQ(a, c.a) << "kind " << c.kind;
        EXPECT_EQ(s, c.s) << "kind " << c.kind;
    }
}

TEST_F(EnemyAlertsTest, AnArcAcrossTheBackTakesTheBackOnly) {
    const Vector a(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector b(0.0f, 300.0f, 0.0f, 0.0f);
    const float toB = MATH_HeadingBetweenPoints(a, b);
    struct Case {
        int16_t lower, upper;
        float relative;  // degrees of b off the facing
        bool inside;
    };
    // A lower limit above the upper one wraps through 180, so 150..-150 holds 170 and -170 but not
    // 0. Equal limits hold nothing, not even their own angle.
    const Case cases[] = {
        {150, -150, 170.0f, true}, {150, -150, -170.0f, true}, {150, -150, 0.0f, false},
        {-30, 30, 20.0f, true},    {-30, 30, 40.0f, false},    {30, 30, 30.0f, false},
    };
    for (const Case& c : cases) {
        const HeadingArc arc{RangeBand{100, 500, 50, -50}, c.lower, c.upper};
        // Turning the facing back from the heading to b by the wanted angle puts b exactly that
        // far off it. The distance of 300 is inside 100..500, so the angle alone decides.
        const Vector rotation(0.0f, 0.0f, toB - c.relative * 0.017453292f, 0.0f);
        EXPECT_EQ(AI_IsHeadingInArc(a, rotation, b, arc), c.inside) << c.lower << ".." << c.upper << " at " << c.relative;
    }
    // Out of the band nothing is in the arc.
    const HeadingArc arc{RangeBand{400, 500, 50, -50}, -30, 30};
    // The facing is straight at b, so only the distance, 300 against a near limit of 400, can
    // refuse it.
    EXPECT_FALSE(AI_IsHeadingInArc(a, Vector(0.0f, 0.0f, toB, 0.0f), b, arc));
}

TEST_F(EnemyAlertsTest, TheBandsLimitsAreStrict) {
    const RangeBand band{100, 200, 50, -50};
    const Vector a(0.0f, 0.0f, 0.0f, 0.0f);
    struct Case {
        Vector b;
        bool inside;
    };
    // Distance is taken in the plane and height on its own: (120, 160) is exactly 200 away and
    // fails, as does a height of exactly 50.
    const Case cases[] = {
        {Vector(150.0f, 0.0f, 0.0f, 0.0f), true},   {Vector(100.0f, 0.0f, 0.0f, 0.0f), false},
        {Vector(120.0f, 160.0f, 0.0f, 0.0f), false},  // 200 in the plane
        {Vector(150.0f, 0.0f, 50.0f, 0.0f), false},  {Vector(150.0f, 0.0f, -49.0f, 0.0f), true},
    };
    for (const Case& c : cases) EXPECT_EQ(AI_IsInRangeBand(a, c.b, band), c.inside) << c.b.x << "," << c.b.y << "," << c.b.z;
}

TEST_F(EnemyAlertsTest, AProjectileReportedTwiceIsLookedAtOnce) {
    alert->alert.projectileChance = 100;
    Instance* projectile = Enemy();
    const uint32_t seed = 4321;
    g_randSeed = seed;
    ENEMY_OnProjectileNear(enemy, projectile, nullptr, 1);
    ENEMY_OnProjectileNear(enemy, projectile, nullptr, 1);
    // Stepping the model once gives the seed expected after a single draw; a second draw would
    // move g_randSeed past it.
    enemytest::RandModel model{seed};
    model.Next();
    EXPECT_EQ(g_randSeed, model.seed) << "one chance drawn for the two reports";
    EXPECT_EQ(INSTANCE_RefGet(&r->projectileRing[0]), projectile);
    EXPECT_EQ(r->projectileRingNext, 1);
}

TEST_F(EnemyAlertsTest, TheAnnouncementMessageActsAndTheReplyComesBack) {
    // Static because a lambda used as a plain callback can't capture; it is cleared since its
    // contents would outlive a repeated run.
    static std::vector<uint32_t> s_ids;
    s_ids.clear();
    r->messageCallback = [](Instance* instance, const void* message) -> uint64_t {
        // The id is noted before the message is handled, so a reply sent during handling is listed
        // after the message that caused it.
        s_ids.push_back(static_cast<const uint32_t*>(message)[0]);
        return ENEMY_HandleMessage(instance, message);
    };
    AttackAnnouncement announcement{};
    // Kind 7 is immune in the fixture's settings, so the answer needs no roll and no seed.
    announcement.kind = 7;
    announcement.attacker = attacker;
    const uint32_t message[2] = {0x2000004, PTR32_Address(&announcement)};
    ENEMY_DeliverMessage(enemy, message);
    EXPECT_EQ(s_ids, (std::vector<uint32_t>{0x2000004, 0x2000005})) << "the reply reaches the enemy too";
}

}  // namespace

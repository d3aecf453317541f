// The boss types' own messages and queries: type 11's armour meter, type
// 12's armour parts, finisher and swaying lead aim, their boss meters, and
// the lead aim and weak points of the other types that the player's shots
// ask about.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ai/enemy/boss_types.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_queries.h"
#include "ai/enemy/type_variants.h"
#include "anim/anim_object_data.h"
#include "core/math/matrix.h"
#include "objects/physical_objects.h"
#include "objects/weapons/weapon.h"
#include "player/equipment/equipment.h"
#include "player/player_object.h"
#include "player/player_utility.h"
#include "player/targets/aim_point.h"
#include "player/targets/target_lists.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "ui/hud/hud.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"

namespace {

// Drives bosses of types 10, 11 and 12 through the messages and queries that the game sends them,
// and checks their meters, weak-point answers, aim points and boss meters. Tests set the type
// data, the tuning and the player's place by hand, deliver a hit, an order or a query, and read
// the answer or the changed fields. One fixture builds the enemy, its tuning root and the player,
// and two derived ones add the tuning of types 11 and 12. The player, the boss reference and the
// HUD's meter source are globals, which the fixture sets up and clears again.
constexpr uint32_t kHit = 0x1000000;
constexpr uint32_t kCombatOrder = 0x1000073;
constexpr uint32_t kBossMeterIfAllowed = 0x2000025;

// The hit settings with their weak points (the ids of the pairs' second
// words).
struct HitSettings {
    TuningHealth health;
    // The pairs have to follow the health settings directly, as both are stored as one block under
    // key 72, and pairCount says how many of the eight are in use.
    TuningPair points[8];
};

class BossTypeCallbacksTest : public enemytest::EnemyFixture {
protected:
    // The chain points at the tuning root, so whatever a test later adds with kit.Sub(root, ...)
    // is found from the record. The player block is emptied and the boss reference cleared, so a
    // test starts without a target, control flags or a boss.
    BossTypeCallbacksTest() {
        AI_ResetClocks();
        enemy = Enemy();
        r = Record(enemy);
        enemy->position = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        root = kit.Record(0);
        kit.List({root}, root);
        r->chain.current = root;
        r->health = 100.0f;
        r->vulnerable = 1;
        player = PlayerData{};
        gPlayer = &player;
        her = INSTANCE_Alloc();
        INSTANCE_InitFromObject(her, &herObject, 0, 0);
        g_gameTracker.playerInstance = her;
        g_gameTracker.timeMult = 1.0f;
        BossReference = InstanceRef{nullptr, 0};
        g_hud.SetBossMeterSource(nullptr);
    }
    // gPlayer points at a member of this fixture, so it has to be cleared before the member goes.
    // The manual target is dropped first, while the player block is still in place.
    ~BossTypeCallbacksTest() override {
        PLAYER_ClearManualTarget();
        gPlayer = nullptr;
        g_gameTracker.playerInstance = nullptr;
        ENEMY_ReleaseTypeVariant(&r->variant);
        BossReference = InstanceRef{nullptr, 0};
        g_hud.SetBossMeterSource(nullptr);
    }
    // The object type is set before the variant and the callbacks are made. Type 0 and others get
    // callbacks but no variant here. A test that changes from one type to another must release the
    // old variant first, since both use the same r->variant.
    void BecomeType(int32_t type) {
        kit.data.objectType = type;
        if (type == 10) ENEMY_CreateType10Variant(&r->variant);
        if (type == 11) ENEMY_CreateType11Variant(&r->variant);
        if (type == 12) ENEMY_CreateType12Variant(&r->variant);
        ENEMY_InstallTypeCallbacks(r, type);
    }
    // Writes each id with its position in the list, because the types tell their points apart by
    // position. At most eight ids fit. A second call gives the root a new block under key 72,
    // which is how a test changes the points halfway.
    HitSettings* GiveWeakPoints(std::initializer_list<int32_t> ids) {
        HitSettings s{};
        s.health.pairCount = int32_t(ids.size());
        int32_t i = 0;
        for (int32_t id : ids) {
            s.points[i] = TuningPair{i, id};
            ++i;
        }
        return kit.Sub(root, 72, s);
    }
    // Segment 0 of the enemy: the identity, so its second axis is +y.
    void GiveAimSegment() {
        // Two buffers of one segment each share this vector, and the enemy holds raw pointers into
        // it, so the vector must not be resized while the enemy is in use.
        segments.assign(2, Matrix{});
        for (Matrix& m : segments) m.SetIdentity();
        enemy->matrixBuffers[0] = segments.data();
        enemy->matrixBuffers[1] = segments.data() + 1;
        enemy->matrixBufferIndex = 0;
        enemy->matrices = segments.data();
    }
    bool Deliver(uint32_t id, uint32_t payload) {
        const uint32_t message[2] = {id, payload};
        return ENEMY_DeliverMessage(enemy, message);
    }
    // The type's own callback, which answers whether it handled the message.
    uint64_t Callback(uint32_t id, uint32_t payload) {
        // Calls the installed callback directly, where Deliver goes through ENEMY_DeliverMessage,
        // because the answer wanted here is the callback's own.
        const uint32_t message[2] = {id, payload};
        return r->messageCallback(enemy, message);
    }
    // A hit of the player's of this damage, with this weapon byte.
    void Hit(float damage, uint8_t weapon = 0) {
        HitPayload* hit = MSG_NewHit(her, her, 0, damage, 0, 0, 0, -1, 1, 0, -1, 0, nullptr, nullptr, weapon, -1, 0,
                                     nullptr, 0, 1.0f);
        // The message carries the payload's address as a 32-bit word, so the payload must lie
        // where 32 bits can name it. The same holds for the instances passed through Word().
        Deliver(kHit, uint32_t(reinterpret_cast<uintptr_t>(hit)));
    }
    // ENEMY_DeliverQuery takes the code alone, so the data has to be handed over by the call
    // before it.
    uint64_t Ask(uint32_t code, uint32_t data) {
        INSTANCE_QueryWithData(enemy, code, data);
        return ENEMY_DeliverQuery(enemy, code);
    }
    // A hand-held weapon lying in the world, as the instance a shot names.
    Instance* Weapon(float ballisticTime, int16_t projectileSpeed) {
        // The weapon's numbers live in one member that each call overwrites. An instance made
        // earlier points at the same block and takes on the new numbers, so a test asks about one
        // weapon before making the next.
        weaponData = WeaponData{};
        weaponData.header.family = int16_t(kFamilyWeapon);
        weaponData.header.magic = kPhysObMagic;
        weaponData.ballisticTime = ballisticTime;
        weaponData.projectileSpeed = projectileSpeed;
        Instance* weapon = INSTANCE_Alloc();
        INSTANCE_InitFromObject(weapon, &weaponObject, 0, 0);
        weapon->objectBlock = reinterpret_cast<uint8_t*>(&weaponData);
        return weapon;
    }
    static uint32_t Word(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }
    static const float* Point(uint64_t answer) { return reinterpret_cast<const float*>(uintptr_t(answer)); }

    Instance* enemy = nullptr;
    EnemyRecord* r = nullptr;
    TuningRecord* root = nullptr;
    PlayerData player;
    ObjectData herObject{};
    Instance* her = nullptr;
    ObjectData weaponObject{};
    WeaponData weaponData{};
    std::vector<Matrix> segments;
};

// The time a shot of speed s from the origin meets a target at (x, 0, 0)
// moving across the line of fire at u: x^2 + u^2 t^2 = s^2 t^2.
float CrossingTime(float x, float u, float s) {
    // Needs s greater than the size of u, or the shot never catches the target. For x = 1000, u =
    // 300 and s = 800 the root is 741.6 and the time about 1.35 s.
    return x / std::sqrt(s * s - u * u);
}

TEST_F(BossTypeCallbacksTest, Type10LeadsHerAcrossTheLineOfFireByTheWeaponsFlightTime) {
    BecomeType(10);
    TuningType10 t{};
    const float scale = 1.0f;
    // The extras are raw words, so the float's bits are copied in unchanged. A scale of 1 asks for
    // the full lead.
    std::memcpy(t.extras[1], &scale, sizeof scale);  // the lead scale while alone
    kit.Sub(root, 244, t);
    enemy->position = Vector(0.0f, 0.0f, 50.0f, 0.0f);
    her->position = Vector(1000.0f, 0.0f, 0.0f, 0.0f);
    // At a timeMult of 1 a frame lasts a thirtieth of a second, so 10 units a frame make 300 a
    // second along y, square to the line of fire.
    her->previousPosition = Vector(1000.0f, -10.0f, 0.0f, 0.0f);  // 300 a second
    // 1000 in 1.25 s: a shot of 800 a second.
    const float* aim = Point(Ask(213, Word(Weapon(1.25f, 0))));
    ASSERT_NE(aim, nullptr);
    const float time = CrossingTime(1000.0f, 300.0f, 800.0f);
    EXPECT_NEAR(aim[0], 1000.0f, 1e-3f);
    // She covers 300 * 1.348, about 404.5 units, before the shot arrives, and the aim point lies
    // that far along y.
    EXPECT_NEAR(aim[1], 300.0f * time, 0.5f);
    EXPECT_EQ(aim[2], 50.0f) << "at its own height";
    const float* still = Point(Ask(213, Word(Weapon(0.0f, 0))));
    EXPECT_NEAR(still[1], 0.0f, 1e-6f) << "a weapon of no flight time leads nothing";
}

TEST_F(BossTypeCallbacksTest, UnderHerHeldTargetOverrideOnlyTheEnemySheHoldsRefusesItsPoints) {
    TuningHealth h{};
    h.overrideValues[0] = 41;
    h.overrideValues[1] = 42;
    kit.Sub(root, 72, h);
    // The enemy has been given no type here, so the default handler is installed by hand.
    ENEMY_SetDefaultQueryHandler(r);
    TargetRecord held;
    INSTANCE_RefSet(&held.instance, enemy);
    struct Case {
        bool flag29;
        bool heldByHer;
        uint32_t id;
        uint64_t answer;
    };
    // Without flag 29 the listed ids 41 and 42 answer 1 and others 0, whether she holds the enemy
    // or not. With the flag the answer is 1, except for a listed id on the enemy that she holds.
    const Case cases[] = {
        {false, false, 41, 1}, {false, false, 43, 0}, {false, true, 42, 1},
        {true, false, 41, 1},  {true, false, 43, 1},  {true, true, 41, 0}, {true, true, 42, 0}, {true, true, 43, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flag 29 " << c.flag29 << ", held " << c.heldByHer << ", id " << c.id);
        player.controlFlags = c.flag29 ? PLAYERCTRL_29 : 0;
        player.lockRecord.Assign(c.heldByHer ? &held : nullptr);
        EXPECT_EQ(Ask(193, c.id), c.answer);
    }
    // The held record is a local, and the player block outlives it, so the lock must let go of it
    // before the test returns.
    player.lockRecord.Assign(nullptr);
}

// Gives the boss a step of 10 for its first meter and widths of 1, 2, 3 and 4 for its second, so
// band limits are round numbers. A damage factor of 1 makes the meter rise by the damage itself.
class BossType11Test : public BossTypeCallbacksTest {
protected:
    BossType11Test() {
        BecomeType(11);
        TuningType11 t{};
        t.stageThreshold = 10.0f;
        t.damageFactor = 1.0f;
        t.hurtingWeaponId = 3;
        t.stageWidths[0] = 1.0f;
        t.stageWidths[1] = 2.0f;
        t.stageWidths[2] = 3.0f;
        t.stageWidths[3] = 4.0f;
        tuning = kit.Sub(root, 248, t);
        d = ENEMY_GetType11Data(&r->variant);
    }
    TuningType11* tuning = nullptr;
    EnemyType11Data* d = nullptr;
};

TEST_F(BossType11Test, HitsOfItsWeaponStepTheArmourMeterOnePhaseAtMost) {
    struct Case {
        const char* what;
        // In the first case 9 + 12 = 21 would pass both 10 and 20, so the meter is set back to 10
        // and only phase 1 is entered. In the second 15 + 10 = 25 passes 20 alone, so the meter
        // keeps the whole 25.
        float before, damage;
        uint8_t weapon, armour;
        float after;
        int32_t clearedBit;  // -1: no phase entered
    };
    // The step is 10.
    const Case cases[] = {
        {"0.9 to 2.1 steps takes the first", 9.0f, 12.0f, 3, 1, 10.0f, 1},
        {"1.5 to 2.5 steps takes the second", 15.0f, 10.0f, 3, 1, 25.0f, 2},
        {"within a phase", 2.0f, 3.0f, 3, 1, 5.0f, -1},
        {"another weapon", 2.0f, 30.0f, 4, 1, 2.0f, -1},
        {"armour not active", 2.0f, 30.0f, 3, 0, 2.0f, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d->damageMeter = c.before;
        d->armourActive = c.armour;
        d->phaseChanged = d->stateChange = 0;
        // Every filter bit starts set, so the one bit that entering a phase clears stands out, and
        // the loop below also proves that the other one was left alone.
        enemy->filterMask = 0xFFFFFFFFu;
        r->health = 100.0f;
        Hit(c.damage, c.weapon);
        EXPECT_FLOAT_EQ(d->damageMeter, c.after);
        EXPECT_EQ(d->phaseChanged, c.clearedBit >= 0 ? 1 : 0);
        EXPECT_EQ(d->stateChange, c.clearedBit >= 0 ? 1 : 0);
        for (int32_t bit : {1, 2})
            EXPECT_EQ((enemy->filterMask >> bit) & 1u, bit == c.clearedBit ? 0u : 1u) << "filter bit " << bit;
        EXPECT_EQ(r->health, 100.0f) << "its health goes only by a one-hit kill";
    }
}

TEST_F(BossType11Test, ItsCombatOrderStartsSixPhasesAndItKeepsItsMeterFromLevelCode) {
    // The order leaves request 71 pending and sets six phases, the same six steps that make up the
    // full length of this type's boss meter.
    Deliver(kCombatOrder, 0);
    EXPECT_EQ(d->phaseCounter, 6);
    EXPECT_EQ(d->stateChange, 1);
    EXPECT_EQ(r->stateMachine.channels[0].pending, 71);
    // The callback claims the boss meter message as handled without acting on it: the boss
    // reference and the HUD's meter source both stay empty.
    EXPECT_EQ(Callback(kBossMeterIfAllowed, 1), 1u) << "handled";
    EXPECT_EQ(INSTANCE_RefGet(&BossReference), nullptr);
    EXPECT_EQ(g_hud.GetBossMeterSource(), nullptr);
}

TEST_F(BossType11Test, ItsWeakPointsOpenByTheMetersPhase) {
    // Index i is the id 500 + i, but index 1 is the id her held target
    // keeps open.
    GiveWeakPoints({500, 1000, 502, 503, 504, 505, 506, 507});
    struct Case {
        const char* what;
        uint32_t id;
        uint8_t armour, stateChange, second, cap, shut;
        float meter, secondMeter;
        bool flag29;
        uint64_t answer;
    };
    // Steps: 10 (first phase); 1, 2, 3, 4 (second: bands from 0, 1, 3, 6, 10).
    const Case cases[] = {
        {"no weak point", 999, 1, 0, 0, 0, 0, 5.0f, 0.0f, false, 1},
        {"first point open", 500, 0, 0, 0, 0, 0, 0.0f, 0.0f, false, 1},
        {"first point shut", 500, 0, 0, 0, 0, 1, 0.0f, 0.0f, false, 0},
        {"point 1 in its band", 1000, 1, 0, 0, 0, 0, 5.0f, 0.0f, false, 0},
        {"point 1 past its band", 1000, 1, 0, 0, 0, 0, 10.0f, 0.0f, false, 1},
        {"point 2 in its band", 502, 1, 0, 0, 0, 0, 10.0f, 0.0f, false, 0},
        {"point 2 past its band", 502, 1, 0, 0, 0, 0, 25.0f, 0.0f, false, 1},
        {"changing state, second phase: 1 open", 1000, 1, 1, 1, 0, 0, 5.0f, 0.0f, false, 1},
        {"changing state, second phase: 2 shut", 502, 1, 1, 1, 0, 0, 10.0f, 0.0f, false, 0},
        {"no armour nor second phase", 502, 0, 0, 0, 0, 0, 10.0f, 0.0f, false, 1},
        {"point 4 in its band", 504, 0, 0, 1, 0, 0, 0.0f, 2.0f, false, 0},
        {"point 4 past its band", 504, 0, 0, 1, 0, 0, 0.0f, 3.0f, false, 1},
        {"point 6 in its band", 506, 0, 0, 1, 0, 0, 0.0f, 9.5f, false, 0},
        {"point 6 without second phase", 506, 0, 0, 0, 0, 0, 0.0f, 9.5f, false, 1},
        {"point 7 in the second phase", 507, 0, 0, 1, 0, 0, 0.0f, 0.0f, false, 1},
        {"point 7 capped", 507, 0, 0, 0, 1, 0, 0.0f, 0.0f, false, 1},
        {"point 7 otherwise", 507, 0, 0, 0, 0, 0, 0.0f, 0.0f, false, 0},
        {"held override opens point 2", 502, 1, 0, 0, 0, 0, 10.0f, 0.0f, true, 1},
        {"held override keeps the held id's answer", 1000, 1, 0, 0, 0, 0, 5.0f, 0.0f, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every field that the answer depends on is written for each case, so no case leans on the
        // one before it.
        d->armourActive = c.armour;
        d->stateChange = c.stateChange;
        d->secondPhase = c.second;
        d->meterCap = c.cap;
        d->firstPointShut = c.shut;
        d->damageMeter = c.meter;
        d->secondMeter = c.secondMeter;
        player.controlFlags = c.flag29 ? PLAYERCTRL_29 : 0;
        EXPECT_EQ(Ask(193, c.id), c.answer);
    }
}

// Gives the boss two armour parts of 30 and a finisher of 40, an aim cone around +y and three weak
// points. Point 600 belongs to values[1] and point 601 to values[0], so ids and array places run
// crosswise; 602 is the point that counts once the armour is gone.
class BossType12Test : public BossTypeCallbacksTest {
protected:
    BossType12Test() {
        BecomeType(12);
        TuningType12 t{};
        t.value = 30.0f;
        t.word = 40;
        t.finisherFactor = 0.5f;
        t.aimConeDegrees = 30.0f;
        t.wobbleBefore = 100;
        t.wobbleAfter = 50;
        t.aimSpread = 40.0f;
        t.nearDistance = 100.0f;
        t.farDistance = 500.0f;
        t.nearGain = 10.0f;
        t.farGain = 2.0f;
        t.animations[1] = Anim(1);
        t.animations[2] = Anim(2);
        t.aimSegment = 0;
        tuning = kit.Sub(root, 252, t);
        d = ENEMY_GetTypeVariant4(&r->variant);
        // The variant is made by BecomeType before this tuning exists, so the parts and the
        // finisher are filled in by hand.
        d->values[0] = d->values[1] = 30.0f;
        d->finisherHealth = 40.0f;
        GiveWeakPoints({600, 601, 602});
        GiveAimSegment();
        r->tactical.meterLimit = 100.0f;
    }
    // Sets the player's manual target to a weak-point id of the enemy. The type's hit handling
    // goes by this target, as the hit payload does not name a point.
    void Aim(int32_t part) { PLAYER_SetManualTarget(enemy, nullptr, part); }
    TuningType12* tuning = nullptr;
    EnemyType12Data* d = nullptr;
};

TEST_F(BossType12Test, HitsOnItsArmourPartsFellThemAndTheLastFallingEndsTheArmour) {
    struct Case {
        const char* what;
        int32_t aim;
        float left, right;
        float leftAfter, rightAfter;
        uint8_t mode;
        std::vector<int32_t> set, cleared;
    };
    // Each hit does 25. A part of 30 is left with 5, while a part of 20 stops at 0 instead of
    // going to -5. A falling left part sets bit 5 and clears bit 1; a falling right part sets bit
    // 4 and clears bit 8. When both are at 0 the mode becomes 1 and bit 10 is cleared too, even if
    // the hit was aimed at the third point.
    const Case cases[] = {
        {"the left part takes the damage", 601, 30.0f, 30.0f, 5.0f, 30.0f, 0, {}, {}},
        {"the left part falls", 601, 20.0f, 30.0f, 0.0f, 30.0f, 0, {5}, {1}},
        {"the right part falls", 600, 30.0f, 20.0f, 30.0f, 0.0f, 0, {4}, {8}},
        {"the third point while armoured", 602, 30.0f, 30.0f, 30.0f, 30.0f, 0, {}, {}},
        {"the last part falls", 600, 0.0f, 10.0f, 0.0f, 0.0f, 1, {4, 5}, {1, 8, 10}},
        {"no parts left, aimed at the third point", 602, 0.0f, 0.0f, 0.0f, 0.0f, 1, {4, 5}, {1, 8, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d->mode = 0;
        d->values[0] = c.left;
        d->values[1] = c.right;
        d->attackMode = 8;  // a finisher never runs while armoured
        d->finisherHealth = 40.0f;
        r->tactical.meter = 50.0f;
        enemy->filterMask = 0x2u;  // only bit 1 shown, so each change is seen
        const uint32_t before = enemy->filterMask;
        r->health = 100.0f;
        Aim(c.aim);
        // With attack mode 8 set and the player in the cone, the armour is the one thing left that
        // keeps the hit from the finisher.
        her->position = Vector(0.0f, 300.0f, 0.0f, 0.0f);  // in its aim cone
        Hit(25.0f);
        EXPECT_EQ(d->values[0], c.leftAfter);
        EXPECT_EQ(d->values[1], c.rightAfter);
        EXPECT_EQ(d->mode, c.mode);
        EXPECT_EQ(d->finisherHealth, 40.0f) << "the armour's hits never reach the finisher";
        // A fallen part selects its attribute set, which sets the health anew.
        if (c.set.empty()) {
            EXPECT_EQ(r->health, 100.0f) << "its hits are never passed on";
        }
        // The end of the armour also ends the attack that was running.
        if (c.mode) {
            EXPECT_EQ(d->attackMode, 0);
        }
        // Applies the expected changes to the mask from before the hit. From 0x2, the left part's
        // fall gives 0x20, the right part's 0x12, and the end of the armour 0x30.
        uint32_t expected = before;
        for (int32_t bit : c.set) expected |= 1u << bit;
        for (int32_t bit : c.cleared) expected &= ~(1u << bit);
        EXPECT_EQ(enemy->filterMask, expected);
        if (c.aim != 602) {
            EXPECT_EQ(r->tactical.meter, 0.0f) << "armoured hits empty the meter";
        }
    }
}

TEST_F(BossType12Test, OnceUnarmouredItsThirdPointFillsTheMeterByHerDistance) {
    d->mode = 1;
    struct Case {
        float distance, meterBefore, meterAfter;
        bool rising;
    };
    // Gains 10 at 100 and nearer, 2 at 500 and beyond, linear between.
    const Case cases[] = {{50.0f, 0.0f, 10.0f, false},
                          {300.0f, 0.0f, 6.0f, false},
                          {900.0f, 0.0f, 2.0f, false},
                          {300.0f, 95.0f, 100.0f, true}};
    Aim(602);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        r->tactical.meter = c.meterBefore;
        // The flag stays set once the limit is reached, so it is cleared by hand to show what this
        // hit alone does.
        r->tactical.SetMeterRising(false);
        her->position = Vector(c.distance, 0.0f, 0.0f, 0.0f);
        Hit(25.0f);
        EXPECT_FLOAT_EQ(r->tactical.meter, c.meterAfter);
        EXPECT_EQ(r->tactical.meterRising != 0, c.rising);
    }
    r->tactical.meter = 10.0f;
    // She still stands at 300, where a hit on the third point would have added 6, so the unchanged
    // 10 is due to the point aimed at.
    Aim(601);
    Hit(25.0f);
    EXPECT_EQ(r->tactical.meter, 10.0f) << "its other points count no more";
}

TEST_F(BossType12Test, TheFinisherTakesHitsWhileSheStandsInItsConeAndItsLastHitKills) {
    GiveAnimations();
    // The finisher's animation: 8 frames of 100 ticks, so its start frame
    // moves on by 3 up to 5.
    auto* finisher = const_cast<AnimData*>(OBJECT_GetAnimEntry(&object, animRows[2].anims[0]));
    ASSERT_NE(finisher, nullptr);
    finisher->frameCount = 8;
    finisher->ticksPerFrame = 100;
    d->mode = 1;
    d->finisherHealth = 10.0f;
    // A limit this high keeps the meter from filling during the few hits below, so that they test
    // the finisher alone.
    r->tactical.meterLimit = 1000.0f;
    her->position = Vector(300.0f, 0.0f, 0.0f, 0.0f);
    // At (300, 0) she is 90 degrees off the cone's axis, so the order starts no finisher. The same
    // order at (0, 300), straight along the axis, starts attack mode 8.
    Deliver(kCombatOrder, 0);
    EXPECT_EQ(d->attackMode, 0) << "she stands outside its cone";
    her->position = Vector(0.0f, 300.0f, 0.0f, 0.0f);
    Deliver(kCombatOrder, 0);
    ASSERT_EQ(d->attackMode, 8);
    Aim(602);
    struct Step {
        float health, taken;
        uint8_t startFrame;
    };
    // Half of each hit of 8.
    const Step steps[] = {{6.0f, 4.0f, 3}, {2.0f, 8.0f, 5}};
    for (const Step& s : steps) {
        Hit(8.0f);
        EXPECT_EQ(d->finisherHealth, s.health);
        EXPECT_EQ(d->finisherDamage, s.taken);
        EXPECT_EQ(d->finisherEntry.startFrame, s.startFrame);
        // The start frame is changed in the boss's own copy and the request points there, since
        // the loaded row is shared and must keep its 0.
        EXPECT_EQ(r->anim.pending[0], &d->finisherEntry) << "the finisher restarts from its own copy";
        EXPECT_GT(r->health, 0.0f);
    }
    EXPECT_EQ(animRows[2].startFrame, 0) << "the loaded entry is left alone";
    // Only 2 is left and the hit takes 4, so the finisher's health stops at 0 and the enemy's own
    // health goes with it.
    Hit(8.0f);
    EXPECT_EQ(d->finisherHealth, 0.0f);
    EXPECT_LE(r->health, 0.0f) << "the finisher's last hit kills";
    // Health is restored by hand to show that a further hit on a spent finisher does not kill a
    // second time.
    r->health = 100.0f;
    finisher->ticksPerFrame = 0;  // data of no frame length
    Hit(8.0f);
    EXPECT_EQ(d->finisherHealth, 0.0f);
    EXPECT_EQ(r->health, 100.0f) << "a finisher already at 0 kills no more";
    EXPECT_EQ(d->finisherEntry.startFrame, 5) << "an animation of no frame length does not move on";
}

TEST_F(BossType12Test, TheAimConeIsAroundItsAimSegmentsSecondAxis) {
    struct Case {
        Vector at;
        bool inside;
    };
    // 30 degrees around +y.
    const Case cases[] = {{Vector(0.0f, 100.0f, 0.0f), true},
                          {Vector(50.0f, 100.0f, 0.0f), true},    // 26.6 degrees
                          {Vector(100.0f, 100.0f, 30.0f), false},  // 47 degrees
                          {Vector(0.0f, -100.0f, 0.0f), false},
                          {Vector(0.0f, 0.0f, 0.0f), false}};
    for (const Case& c : cases) {
        her->position = c.at;
        EXPECT_EQ(ENEMY_IsPlayerInAimCone(enemy), c.inside) << c.at.x << " " << c.at.y << " " << c.at.z;
    }
    // She is put straight on the axis, so nothing but the segment number can turn the answer to
    // false.
    tuning->aimSegment = 5;
    her->position = Vector(0.0f, 100.0f, 0.0f);
    EXPECT_FALSE(ENEMY_IsPlayerInAimCone(enemy)) << "a segment it does not have";
}

TEST_F(BossType12Test, Query355AcceptsOnlyItsThirdPointAndDuringItsAttacksOnlyInItsCone) {
    struct Case {
        const char* what;
        int32_t aim;  // -2: no aim target
        uint8_t mode;
        int32_t attackMode;
        bool flag29, inCone;
        uint64_t answer;
    };
    // While armoured the third point is accepted even from outside the cone. Once unarmoured,
    // attack mode 8 asks for the cone in any case, and attack mode 6 asks for it only while flag
    // 29 is set.
    const Case cases[] = {
        {"no aim target", -2, 0, 0, false, true, 0},
        {"another point", 601, 0, 0, false, true, 0},
        {"armoured", 602, 0, 8, false, false, 1},
        {"unarmoured, no attack", 602, 1, 0, false, false, 1},
        {"finisher, outside the cone", 602, 1, 8, false, false, 0},
        {"finisher, in the cone", 602, 1, 8, false, true, 1},
        {"attack under her override, outside", 602, 1, 6, true, false, 0},
        {"attack without it", 602, 1, 6, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.aim == -2)
            PLAYER_ClearManualTarget();
        else
            Aim(c.aim);
        d->mode = c.mode;
        d->attackMode = c.attackMode;
        player.controlFlags = c.flag29 ? PLAYERCTRL_29 : 0;
        her->position = c.inCone ? Vector(0.0f, 300.0f, 0.0f) : Vector(300.0f, 0.0f, 0.0f);
        EXPECT_EQ(ENEMY_DeliverQuery(enemy, 355), c.answer);
    }
    // Hit settings of two weak points have no third for this query.
    GiveWeakPoints({600, 601});
    d->mode = 0;
    // Id 601 is the last of two points, not a third. Id 0 equals the zeroed id in the unused third
    // place, so it would be accepted if pairCount were ignored.
    for (int32_t part : {601, 0}) {
        Aim(part);
        EXPECT_EQ(ENEMY_DeliverQuery(enemy, 355), 0u) << part;
    }
}

TEST_F(BossType12Test, ItsLeadAimSwaysThroughNoLeadThenAheadThenHalfBehind) {
    her->position = Vector(1000.0f, 0.0f, 0.0f, 0.0f);
    // The velocity is written directly, as no node runs here to work it out from her positions.
    d->playerVelocity[1] = 300.0f;  // across the line of fire
    d->topSpeed = 0.0f;             // no random spread
    Instance* weapon = Weapon(0.0f, 500);
    struct Case {
        uint8_t mode;
        float lead;  // of her velocity
        float height;
    };
    // Armoured: 100 percent, then -50; unarmoured: 50, then -25.
    const Case cases[] = {{0, 0.0f, 20.0f}, {0, 1.0f, 20.0f}, {0, -0.5f, 20.0f}, {0, 0.0f, 20.0f},
                          {1, 0.5f, 40.0f}, {1, -0.25f, 40.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << ", lead " << c.lead);
        d->mode = c.mode;
        const float* aim = Point(Ask(213, Word(weapon)));
        ASSERT_NE(aim, nullptr);
        // A full lead gives 300 * 1000 / 400 = 750 along y. Half behind gives u = -150 and a time
        // of 2.097 s, which puts the point at about -314.5. The sign of u is lost in the time and
        // kept in the product.
        const float u = 300.0f * c.lead;
        EXPECT_NEAR(aim[0], 1000.0f, 1e-3f);
        EXPECT_NEAR(aim[1], u * CrossingTime(1000.0f, u, 500.0f), 0.5f);
        EXPECT_EQ(aim[2], c.height);
    }
}

TEST_F(BossType12Test, ItsAimSpreadsByHerSpeedAgainstTheFastestSeen) {
    her->position = Vector(1000.0f, 0.0f, 0.0f, 0.0f);
    d->playerVelocity[1] = 300.0f;
    // Her speed of 300 over the fastest of 600 is 0.5, and 0.5 * 40 = 20.
    d->topSpeed = 600.0f;  // half the fastest: half the spread of 40
    const float* aim = Point(Ask(213, 0));  // step 0: no lead
    ASSERT_NE(aim, nullptr);
    // The direction of the spread is random, so only its distance from her is checked. This is the
    // fixture's first aim query, which stands at the step without lead.
    EXPECT_NEAR(std::hypot(aim[0] - 1000.0f, aim[1]), 20.0f, 1e-3f);
}

TEST_F(BossType12Test, ItsOtherQueriesFollowTheArmour) {
    struct Case {
        uint8_t mode;
        float left, right;
        bool acting;
        uint32_t id;
        uint64_t answer;
    };
    // Point 600 answers 1 once the right part is at 0, and 601 once the left part is. Action 72
    // turns the answers for 600 and 602 to 1 while it runs, and an id that is no weak point
    // answers 1.
    const Case cases[] = {
        {0, 30.0f, 30.0f, false, 600, 0}, {0, 30.0f, 0.0f, false, 600, 1}, {0, 30.0f, 30.0f, true, 600, 1},
        {0, 0.0f, 30.0f, false, 601, 1},  {0, 30.0f, 30.0f, false, 601, 0}, {1, 30.0f, 30.0f, false, 601, 1},
        {1, 0.0f, 0.0f, false, 602, 0},   {1, 0.0f, 0.0f, true, 602, 1},    {0, 30.0f, 30.0f, false, 999, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << ", id " << c.id << ", acting " << c.acting);
        d->mode = c.mode;
        d->values[0] = c.left;
        d->values[1] = c.right;
        // Row 72 as the current action of channel 0 is what counts as acting; -1 means no action.
        r->stateMachine.channels[0].current = c.acting ? 72 : -1;
        EXPECT_EQ(Ask(193, c.id), c.answer);
    }
    r->stateMachine.channels[0].current = -1;
    d->mode = 0;
    EXPECT_EQ(ENEMY_DeliverQuery(enemy, 207), 1u);
    d->mode = 1;
    EXPECT_EQ(ENEMY_DeliverQuery(enemy, 207), 2u);
    const float* zero = Point(ENEMY_DeliverQuery(enemy, 211));
    ASSERT_NE(zero, nullptr);
    // The answer is a pointer to a vector and not a null pointer, so its squared length is
    // compared with 0.
    EXPECT_EQ(zero[0] * zero[0] + zero[1] * zero[1] + zero[2] * zero[2], 0.0f) << "unarmoured: no aim offset";
    EXPECT_EQ(Callback(kBossMeterIfAllowed, 1), 1u) << "handled";
    EXPECT_EQ(INSTANCE_RefGet(&BossReference), nullptr);
    EXPECT_EQ(g_hud.GetBossMeterSource(), nullptr);
}

TEST_F(BossTypeCallbacksTest, TheBossMetersShowWhatEachTypeHasLeft) {
    // The -1 values show which outputs a call writes: without a boss, meter and limit must still
    // hold them afterwards.
    float value = -1.0f, maximum = -1.0f, meter = -1.0f, limit = -1.0f;
    ENEMY_BossMeterType11(&value, &maximum, &meter, &limit);
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(maximum, 1.0f);
    EXPECT_EQ(meter, -1.0f) << "without a boss nothing else is written";

    BecomeType(11);
    TuningType11 t11{};
    t11.stageThreshold = 10.0f;
    kit.Sub(root, 248, t11);
    ENEMY_GetType11Data(&r->variant)->damageMeter = 25.0f;
    INSTANCE_RefSet(&BossReference, enemy);
    EXPECT_EQ(ENEMY_BossMeterFor(enemy), ENEMY_BossMeterType11);
    ENEMY_BossMeterType11(&value, &maximum, &meter, &limit);
    EXPECT_EQ(maximum, 60.0f) << "six steps";
    // The meter counts down from the full length: 6 * 10 - 25 = 35.
    EXPECT_EQ(value, 35.0f);
    // The type 11 data is released before BecomeType makes the type 12 data in the same variant.
    // BossReference still names the enemy, so the second half reads the same boss under its new
    // type.
    ENEMY_ReleaseTypeVariant(&r->variant);

    BecomeType(12);
    TuningType12 t12{};
    t12.value = 5.0f;
    t12.word = 40;
    kit.Sub(root, 252, t12);
    EnemyType12Data* d = ENEMY_GetTypeVariant4(&r->variant);
    // The fallen part adds nothing to what is left: 5 + 0 + 30 = 35, out of 5 + 5 + 40 = 50.
    d->values[0] = 5.0f;
    d->values[1] = 0.0f;
    d->finisherHealth = 30.0f;
    EXPECT_EQ(ENEMY_BossMeterFor(enemy), ENEMY_BossMeterType12);
    ENEMY_BossMeterType12(&value, &maximum, &meter, &limit);
    EXPECT_EQ(maximum, 50.0f) << "two parts of 5 and a finisher of 40";
    EXPECT_EQ(value, 35.0f);
}

}  // namespace

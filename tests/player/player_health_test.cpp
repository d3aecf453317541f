// The heroine's health: the difficulty factors of the general data, the
// priorities that let a hit through while she is hurt, the words that keep
// her alive, healing, and the way into the death state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/loop/main_loop.h"
#include "core/util/little_endian.h"
#include "player/player.h"
#include "player/player_damage.h"
#include "player/player_machine.h"
#include "tests/player/player_test_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"

namespace {

using namespace playertest;

constexpr int32_t kGameVarHealth = 63;
constexpr int32_t kGameVarNoDamage = 42;

// A general data record holding only difficulty rows: easy, normal, hard
// by the difficulty variable's value.
struct DifficultyData {
    alignas(16) uint8_t record[kGeneralGameDataSize];
    GeneralDifficultyRow rows[3];
    uint8_t* saved = nullptr;

    void Install() {
        memset(record, 0, sizeof record);
        memset(rows, 0, sizeof rows);
        rows[0].healthFactor = 1.5f, rows[0].damageFactor = 0.5f;
        rows[1].healthFactor = 1.0f, rows[1].damageFactor = 1.0f;
        rows[2].healthFactor = 0.8f, rows[2].damageFactor = 2.0f;
        LE_Put32(record, kGeneralDifficultyRowsOffset, uint32_t(reinterpret_cast<uintptr_t>(rows)));
        saved = g_generalGameData;
        g_generalGameData = record;
    }
    void Remove() { g_generalGameData = saved; }
};
DifficultyData s_difficulty;

class PlayerHealthTest : public PlayerTest {
public:
    PlayerHealthTest() { savedFlags = g_gameTracker.gameFlags; }
    ~PlayerHealthTest() override {
        GAMEVAR_Set(GV_DIFFICULTY, 0.0f, false);
        GAMEVAR_Set(kGameVarNoDamage, 0.0f, false);
        g_gameTracker.gameFlags = savedFlags;
        g_gameTracker.playerFlags = 0;
        g_healthEnabled = 1;
    }
    // Born with health on and full, not hurt.
    void Start(const PlayerKitTuning& tuning = {}) {
        Birth(tuning);
        ASSERT_NE(gPlayer, nullptr);
        ASSERT_TRUE(g_gameTracker.gameFlags & kGameFlagHealthActive);
        gPlayer->hurtTimer = 0.0f;
    }
    uint32_t savedFlags;
};

// The row of the difficulty variable scales her maximum health and the
// damage she takes; a fall's damage is taken as it comes. The hard row is
// the variable's value 2; a value of 3 takes the normal row.
TEST_F(PlayerHealthTest, DifficultyScalesHerMaximumAndTheDamageSheTakes) {
    s_difficulty.Install();
    struct Case {
        float difficulty;
        int32_t type;
        float maximum;  // 100 of her tuning, scaled
        float after;    // health after 20 of the type from full
    } cases[] = {
        {0.0f, 1, 150.0f, 140.0f}, {1.0f, 1, 100.0f, 80.0f}, {2.0f, 1, 80.0f, 40.0f},
        {3.0f, 1, 100.0f, 80.0f},  {2.0f, kDamageTypeFall, 80.0f, 60.0f},
        {0.0f, kDamageTypeFall, 150.0f, 130.0f},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.difficulty) + " type " + std::to_string(c.type));
        GAMEVAR_Set(GV_DIFFICULTY, c.difficulty, false);
        PLAYER_ResetHealth();
        gPlayer->hurtTimer = 0.0f;
        EXPECT_FLOAT_EQ(PLAYER_GetMaxHealth(), c.maximum);
        EXPECT_FLOAT_EQ(gPlayer->health, c.maximum);
        PLAYER_ApplyDamage(20.0f, c.type, nullptr);
        EXPECT_FLOAT_EQ(gPlayer->health, c.after);
        EXPECT_FLOAT_EQ(GAMEVAR_Get(kGameVarHealth), c.after);
        EXPECT_FLOAT_EQ(gPlayer->damageCounter, -20.0f) << "the counter takes the amount as given";
    }
    s_difficulty.Remove();
}

// While she is hurt a hit gets through only with a priority above that of
// the hit that hurt her; type 7 and falls always do, grabs never change
// health. The priorities by type: 0 1 2 4 4 0 3 5 4 4 5 1 1 4 1.
TEST_F(PlayerHealthTest, WhileHurtOnlyAStrongerKindOfHitGetsThrough) {
    Start();
    const int32_t priority[kDamageTypeCount] = {0, 1, 2, 4, 4, 0, 3, 5, 4, 4, 5, 1, 1, 4, 1};
    for (int32_t type = 0; type < kDamageTypeCount; ++type) EXPECT_EQ(PLAYER_DamagePriority(type), priority[type]) << type;
    EXPECT_EQ(PLAYER_DamagePriority(-1), 0);
    EXPECT_EQ(PLAYER_DamagePriority(kDamageTypeCount), 0);
    struct Case {
        int32_t hurtBy;  // -1: not hurt
        int32_t type;
        bool through;
    } cases[] = {
        {-1, 0, true},  {-1, 5, true},  {3, 1, false}, {3, 6, false}, {3, 13, false}, {3, 7, true},
        {3, 10, true},  {6, 3, true},   {6, 6, false}, {7, 10, true}, {0, 11, true},  {1, 11, false},
        {-1, 14, false}, {2, 14, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hurtBy) + " then " + std::to_string(c.type));
        PLAYER_ResetHealth();
        gPlayer->hurtTimer = c.hurtBy < 0 ? 0.0f : 10.0f;
        gPlayer->hurtKind = c.hurtBy < 0 ? 0 : c.hurtBy;
        PLAYER_ApplyDamage(10.0f, c.type, nullptr);
        EXPECT_FLOAT_EQ(gPlayer->health, c.through ? 90.0f : 100.0f);
        if (c.through) {
            EXPECT_EQ(gPlayer->hurtKind, c.type);
            EXPECT_FLOAT_EQ(gPlayer->hurtTimer, 30.0f) << "her tuning's hurt time";
        }
    }
}

// What keeps her health: health switched off, the invulnerable move flag,
// game variable 42 (which still publishes the value), her tuning's
// cannot-die byte (full again at 0) and the tracker's floor (1 at 0).
struct KeepCase {
    const char* what;
    bool healthOn;
    uint32_t moveFlags;
    float noDamage;
    uint8_t floor;
    float damage;
    float after;
};

void RunKeepCases(const std::vector<KeepCase>& cases) {
    for (const KeepCase& c : cases) {
        SCOPED_TRACE(c.what);
        PLAYER_ResetHealth();
        GAMEVAR_Set(kGameVarHealth, -5.0f, false);
        if (!c.healthOn) g_gameTracker.gameFlags &= ~kGameFlagHealthActive;
        gPlayerMoveFlags = c.moveFlags;
        GAMEVAR_Set(kGameVarNoDamage, c.noDamage, false);
        g_gameTracker.playerFlags = c.floor;
        gPlayer->hurtTimer = 0.0f;
        PLAYER_ApplyDamage(c.damage, 1, nullptr);
        EXPECT_FLOAT_EQ(gPlayer->health, c.after);
        if (c.noDamage != 0.0f) EXPECT_FLOAT_EQ(GAMEVAR_Get(kGameVarHealth), 100.0f);
        GAMEVAR_Set(kGameVarNoDamage, 0.0f, false);
        g_gameTracker.playerFlags = 0;
        g_gameTracker.gameFlags |= kGameFlagHealthActive;
        gPlayerMoveFlags = 0;
    }
}

TEST_F(PlayerHealthTest, TheWordsThatKeepHerAlive) {
    Start();
    RunKeepCases({
        {"plain", true, 0, 0.0f, 0, 30.0f, 70.0f},
        {"to zero", true, 0, 0.0f, 0, 130.0f, -30.0f},
        {"health off", false, 0, 0.0f, 0, 30.0f, 100.0f},
        {"invulnerable", true, PLAYERMOVE_INVULNERABLE, 0.0f, 0, 30.0f, 100.0f},
        {"variable 42", true, 0, 1.0f, 0, 30.0f, 100.0f},
        {"floor", true, 0, 0.0f, 0x2, 130.0f, 1.0f},
        {"floor exactly", true, 0, 0.0f, 0x2, 100.0f, 1.0f},
        {"floor, not dying", true, 0, 0.0f, 0x2, 30.0f, 70.0f},
    });
}

TEST_F(PlayerHealthTest, HerTuningCanKeepHerFromDying) {
    PlayerKitTuning tuning;
    tuning.cannotDie = 1;
    Start(tuning);
    RunKeepCases({
        {"cannot die", true, 0, 0.0f, 0, 130.0f, 100.0f},
        {"cannot die, exactly", true, 0, 0.0f, 0, 100.0f, 100.0f},
        {"cannot die, not dying", true, 0, 0.0f, 0, 30.0f, 70.0f},
        {"over the floor", true, 0, 0.0f, 0x2, 130.0f, 100.0f},
    });
}

// She is born with her health and her air full: the tuning's full air, not
// the kit's usual figure.
TEST_F(PlayerHealthTest, SheIsBornWithHerAirFull) {
    PlayerKitTuning tuning;
    tuning.air[0] = 45;
    Start(tuning);
    EXPECT_FLOAT_EQ(gPlayer->health, 100.0f);
    EXPECT_FLOAT_EQ(gPlayer->air, 45.0f);
}

// -NOHEALTH: born with health off, she takes no damage and heals nothing.
TEST_F(PlayerHealthTest, WithoutHealthSheIsBornUnhurtable) {
    g_healthEnabled = 0;
    Birth();
    EXPECT_FALSE(g_gameTracker.gameFlags & kGameFlagHealthActive);
    PLAYER_ApplyDamage(50.0f, kDamageTypeAlways, nullptr);
    EXPECT_FLOAT_EQ(gPlayer->health, 100.0f);
    gPlayer->health = 10.0f;
    PLAYER_Heal(20.0f);
    EXPECT_FLOAT_EQ(gPlayer->health, 10.0f);
}

// Healing stops at her maximum and says what it did; damage says its type.
TEST_F(PlayerHealthTest, HealingStopsAtTheMaximumAndEveryChangeIsReported) {
    Start();
    testing::internal::CaptureStderr();
    PLAYER_ApplyDamage(25.0f, 1, nullptr);
    PLAYER_Heal(10.0f);
    PLAYER_Heal(40.0f);
    PLAYER_Heal(5.0f);  // already full: nothing to report
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_FLOAT_EQ(gPlayer->health, 100.0f);
    EXPECT_NE(out.find("Player health: 100.0 -> 75.0 (damage type 1)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Player health: 75.0 -> 85.0 (heal)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Player health: 85.0 -> 100.0 (heal)\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("100.0 -> 100.0"), std::string::npos) << out;
}

// With no health left she is sent toward death (0x40017) every frame until
// the death state is on top; the hurt timer runs down by the frame factor
// and forgets the attacker when it ends.
TEST_F(PlayerHealthTest, NoHealthLeftSendsHerTowardDeathUntilSheIsThere) {
    Start();
    Base(1);
    g_onMessage = [](MachineState*, StateMessage*) -> StateMessage* { return nullptr; };
    gPlayer->health = 0.0f;
    const float savedFixed = g_gameTracker.timeMultFixed;
    g_gameTracker.timeMultFixed = 2048;  // half a frame
    gPlayer->hurtTimer = 0.75f;
    gPlayer->attacker = player;
    PLAYER_DamageTick(player);
    EXPECT_FLOAT_EQ(gPlayer->hurtTimer, 0.25f);
    EXPECT_EQ(gPlayer->attacker, player);
    PLAYER_DamageTick(player);
    EXPECT_FLOAT_EQ(gPlayer->hurtTimer, 0.0f);
    EXPECT_EQ(gPlayer->attacker, nullptr);
    g_gameTracker.timeMultFixed = savedFixed;
    // The request reaches the state on top at once.
    auto deaths = [&] {
        int32_t n = 0;
        for (const std::string& line : Take()) n += line.ends_with(" sees 0x40017");
        return n;
    };
    EXPECT_EQ(deaths(), 2);
    Base(16);
    PLAYER_DamageTick(player);
    EXPECT_EQ(deaths(), 0);
    // Over the death state, a pushed state does not count as being there.
    machine->PushState(object, 64, 0);
    PLAYER_DamageTick(player);
    EXPECT_EQ(deaths(), 1);
}

// Hit records reaching her. The first hit hurts her and makes her react
// (a type-1 hit knocks her down); while she is hurt, her attacker's hits
// only damage, and only when of a stronger kind; a weaker hit of another
// does nothing; a stronger one of another makes it her attacker.
TEST_F(PlayerHealthTest, WhileHurtHerAttackersHitsDoNotMakeHerReact) {
    Start();
    Base(1);
    Instance* first = Born(Load(kCrate), Vector(300.0f, 0.0f, 0.0f));
    Instance* second = Born(Load(kCrate), Vector(-300.0f, 0.0f, 0.0f));
    gPlayer->touchFlags |= PLAYERTOUCH_KNOCKDOWN;
    struct Case {
        Instance* source;
        int32_t kind;
        float health;
        Instance* attacker;
        int32_t base;
    } cases[] = {
        {first, 1, 90.0f, first, 12},   // reacts
        {first, 1, 90.0f, first, 1},    // the same kind again: nothing
        {first, 2, 80.0f, first, 1},    // stronger: damage, no reaction
        {second, 1, 80.0f, first, 1},   // weaker than the kind that hurt her
        {second, 3, 70.0f, second, 1},  // stronger: a new attacker
    };
    int32_t step = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(step++);
        PLAYER_ReceiveHit(MSG_NewHit(c.source, nullptr, 0, 10.0f, 0, 0, 0, -1, c.kind, 0, 0, 0, nullptr, nullptr, 0,
                                     0, 0, nullptr, 0, 1.0f));
        EXPECT_FLOAT_EQ(gPlayer->health, c.health);
        EXPECT_EQ(gPlayer->attacker, c.attacker);
        EXPECT_EQ(machine->BaseIndex(), c.base);
        Base(1);
    }
}

// Enemies hold off (query 348 answers 1) while she is knocked down (base
// states 13, 14, 47, 48) and for 500 ms after she gets up; before her first
// knock-down and afterwards they may attack.
TEST_F(PlayerHealthTest, EnemiesHoldOffWhileSheIsDownAndHalfASecondAfter) {
    Start();
    PlayerData& d = *gPlayer;
    const int32_t savedTime = g_gameTracker.gameTimeMs;
    struct Step {
        int32_t ms;
        int32_t base;
        uint64_t holdOff;
    };
    const Step steps[] = {
        {10000, 33, 0}, {10100, 33, 0}, {11000, 13, 1}, {11400, 14, 1},
        {11500, 33, 1}, {11999, 33, 1}, {12000, 33, 0}, {15000, 33, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.ms << " ms, state " << s.base);
        g_gameTracker.gameTimeMs = s.ms;
        Base(s.base);
        PLAYER_TrackKnockStates(&d);
        EXPECT_EQ(INSTANCE_Query(player, 348), s.holdOff);
    }
    g_gameTracker.gameTimeMs = savedTime;
}

}  // namespace

// Whom a hit is for is its word at +72. Turrets, projectiles, enemies and
// water put the sender in the second instance slot as well; those hits hurt
// her. A hit aimed at another instance does not, and a word naming no live
// instance aims at nobody.
TEST_F(PlayerHealthTest, AHitHurtsHerUnlessItIsAimedAtAnotherInstance) {
    Start();
    Instance* sender = Born(Load(kCrate), Vector(300.0f, 0.0f, 0.0f));
    Instance* other = Born(Load(kCrate), Vector(-300.0f, 0.0f, 0.0f));
    static int32_t notAnInstance;
    struct Case {
        const char* what;
        Instance* second;
        uint32_t aimedAt;
        float loss;
    } cases[] = {
        {"the sender named twice", sender, 0, 10.0f},
        {"aimed at her", sender, uint32_t(uintptr_t(player)), 10.0f},
        {"aimed at another", sender, uint32_t(uintptr_t(other)), 0.0f},
        {"a word that is no instance", sender, uint32_t(uintptr_t(&notAnInstance)), 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Base(1);
        gPlayer->hurtTimer = 0.0f;
        gPlayer->attacker = nullptr;
        const float before = gPlayer->health;
        HitPayload* hit = MSG_NewHit(sender, c.second, 0, 10.0f, 0, 0, 0, -1, 3, 0, -1, 0, nullptr, nullptr, 255, -1,
                                     0, nullptr, 0, 1.0f);
        hit->data = c.aimedAt;
        PLAYER_ReceiveHit(hit);
        EXPECT_FLOAT_EQ(before - gPlayer->health, c.loss);
    }
}

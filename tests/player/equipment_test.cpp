// The heroine's equipment with kit equipment objects in her slots: the
// heads-up game variables of her weapons and items, and collecting
// ammunition from a pickup up to the reserve's most.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/game_variables.h"
#include "player/equipment/aim_record.h"
#include "player/equipment/equipment.h"
#include "player/equipment/equipment_data.h"
#include "player/player_input.h"
#include "tests/player/equipment_test_kit.h"
#include "tests/player/held_actions_kit.h"
#include "world/game_tracker.h"
#include "world/save/saved_memory.h"
#include "tests/player/player_test_kit.h"

namespace {

using namespace playertest;

constexpr int32_t kWeaponObject = 30, kItemObject = 31;
constexpr float kUnset = -77.0f;
// The variables the weapons and items publish.
constexpr int32_t kShown[] = {67, 68, 69, 71, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84};

class EquipmentTest : public PlayerTest {
public:
    // Her, a weapon kind (ammunition type 0, clip 10) and an item kind
    // (slot 5, at most 3, one a pickup).
    void Start() {
        kit.objects = {PLAYERKIT_Object("nyra", kNyra, PlayerKitTuning{}),
                       PLAYERKIT_EquipmentObject("weapon", kWeaponObject, equiptest::Weapon(1, 0, 10)),
                       PLAYERKIT_EquipmentObject("item", kItemObject, equiptest::Item(5, 3, 1))};
        Open();
        weapon = Load(kWeaponObject);
        item = Load(kItemObject);
        player = Born(Load(kNyra), Vector(0.0f, 0.0f, 0.0f));
        ASSERT_NE(gPlayer, nullptr);
    }
    // Both objects of a slot: weapons with their rounds loaded.
    void Pair(int32_t slot, int loadedA, int loadedB) {
        PLAYER_SetSlotInstance(slot, 0, Weapon(uint8_t(loadedA)));
        if (loadedB >= 0) PLAYER_SetSlotInstance(slot, 1, Weapon(uint8_t(loadedB)));
    }
    Instance* Weapon(uint8_t loaded, int16_t count = 0) {
        return equiptest::MakeEquipment(Born(weapon), true, count, loaded);
    }
    void Items(int32_t slot, int16_t count) {
        PLAYER_SetSlotInstance(slot, 0, equiptest::MakeEquipment(Born(item), false, count, 0));
    }
    // Every shown variable marked unset, then the equipment published.
    static void Publish() {
        for (int32_t v : kShown) GAMEVAR_Set(v, kUnset, true);
        PLAYER_UpdateWeaponGameVariables();
        PLAYER_UpdateAmmoGameVariables();
    }

    ObjectData* weapon = nullptr;
    ObjectData* item = nullptr;
};

// Each case sets her slots and reserve and names the variables it expects;
// every other shown variable keeps the unset mark (or 0 for the item counts,
// which are always written).
TEST_F(EquipmentTest, HeadsUpVariablesFollowTheSlots) {
    struct Case {
        const char* what;
        std::function<void(EquipmentTest&)> state;
        std::vector<std::pair<int32_t, float>> expected;
    } cases[] = {
        {"the first pair armed: 20 in reserve, 4 and 3 loaded of 10 each",
         [](EquipmentTest& t) {
             t.Pair(1, 4, 3);
             gPlayer->ammoReserve[0] = 20;
             gPlayer->weaponSlot = 1;
         },
         {{75, 27}, {67, 27}, {68, 7}, {77, 4}, {78, 3}, {69, 0.35f}, {71, 0.3f}}},
        {"the first pair not armed shows no armed values",
         [](EquipmentTest& t) {
             t.Pair(1, 4, 3);
             gPlayer->ammoReserve[0] = 20;
         },
         {{75, 27}, {77, 4}, {78, 3}, {69, 0.35f}, {71, 0.3f}}},
        {"a pair missing its second object publishes nothing", [](EquipmentTest& t) { t.Pair(1, 4, -1); }, {}},
        {"an empty first pair shows its reserve", [](EquipmentTest&) { gPlayer->ammoReserve[0] = 12; }, {{75, 12}}},
        {"an empty single weapon's slot shows its reserve", [](EquipmentTest&) { gPlayer->ammoReserve[1] = 9; },
         {{73, 9}}},
        {"slot 0's pair armed: no count, 6 loaded",
         [](EquipmentTest& t) {
             t.Pair(0, 5, 1);
             gPlayer->weaponSlot = 0;
         },
         {{67, -1}, {68, 6}, {69, 0.3f}, {71, 0.1f}}},
        {"an item count below 0 shows as 999", [](EquipmentTest& t) { t.Items(5, -3); }, {{83, 999}}},
        {"the held item's count", [](EquipmentTest& t) {
             t.Items(6, 2);
             gPlayer->itemSlot = 6;
         },
         {{82, 2}, {84, 2}}},
    };
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t slot = 0; slot < kPlayerSlotCount; ++slot)
            for (int32_t second = 0; second < 2; ++second) PLAYER_SetSlotInstance(slot, second, nullptr);
        for (uint16_t& r : gPlayer->ammoReserve) r = 0;
        gPlayer->weaponSlot = gPlayer->itemSlot = -1;
        c.state(*this);
        Publish();
        for (int32_t v : kShown) {
            float wanted = v == 81 ? kUnset : (v >= 82 ? 0.0f : kUnset);
            for (const auto& [variable, value] : c.expected)
                if (variable == v) wanted = value;
            EXPECT_NEAR(GAMEVAR_Get(v), wanted, 1e-5f) << "variable " << v;
        }
    }
}

// A pickup of 10 rounds one below the reserve's most (the kit's 60 for type
// 0) adds one; at the most it is refused and changes nothing.
TEST_F(EquipmentTest, APickupFillsTheReserveUpToItsMost) {
    Start();
    Instance* pickup = Weapon(10);  // ten cartridges loaded
    gPlayer->ammoReserve[0] = 59;
    GAMEVAR_Set(81, kUnset, true);
    EXPECT_TRUE(PLAYER_CollectAmmoOrItem(PLAYER_GetPlayerObject(player), pickup));
    EXPECT_EQ(gPlayer->ammoReserve[0], 60);
    EXPECT_EQ(GAMEVAR_Get(81), 1.0f) << "what the pickup added";
    GAMEVAR_Set(81, kUnset, true);
    EXPECT_FALSE(PLAYER_CollectAmmoOrItem(PLAYER_GetPlayerObject(player), pickup));
    EXPECT_EQ(gPlayer->ammoReserve[0], 60);
    EXPECT_EQ(GAMEVAR_Get(81), kUnset);
}

// An item pickup adds its count up to the slot's most.
TEST_F(EquipmentTest, AnItemPickupStopsAtTheSlotsMost) {
    Start();
    Items(5, 2);
    Instance* pickup = equiptest::MakeEquipment(Born(item), false, 0, 0);
    EXPECT_TRUE(PLAYER_CollectAmmoOrItem(PLAYER_GetPlayerObject(player), pickup));
    EXPECT_EQ(EQUIP_GetRecord(PLAYER_GetSlotInstance(5, 0))->count, 3);
    EXPECT_FALSE(PLAYER_CollectAmmoOrItem(PLAYER_GetPlayerObject(player), pickup)) << "full";
    EXPECT_EQ(EQUIP_GetRecord(PLAYER_GetSlotInstance(5, 0))->count, 3);
}

}  // namespace

namespace {

// A weapon whose aim values all differ: base 11, close A 12, close B 13,
// low 14, far 15 past a stance radius of 100, its range 500.
EquipmentData AimWeapon() {
    EquipmentData data = equiptest::Weapon(1, 0, 10);
    data.baseAimValue = 11.0f;
    data.closeAimA = 12.0f;
    data.closeAimB = 13.0f;
    data.lowAimValue = 14.0f;
    data.farAimValue = 15.0f;
    data.stanceRadius = 100.0f;
    data.effectiveRange = 500.0f;
    return data;
}

// Which value the aim record answers, in precedence: automatic fire (0 in
// its phase, else -2.5) even unarmed; unarmed 0; the weapon idle's close
// values by her close limit; outside the aim mode the base value; low
// stance or crouch the low or far value by the aim point's distance; the
// fixed value while the first countdown runs (the kit's is 0); the spread.
TEST_F(EquipmentTest, TheAimValueFollowsItsPrecedence) {
    kit.objects = {PLAYERKIT_Object("nyra", kNyra, PlayerKitTuning{}),
                   PLAYERKIT_EquipmentObject("weapon", kWeaponObject, AimWeapon())};
    Open();
    weapon = Load(kWeaponObject);
    player = Born(Load(kNyra), Vector(0.0f, 0.0f, 0.0f));
    ASSERT_NE(gPlayer, nullptr);
    ASSERT_NE(g_playerStateMachine, nullptr);
    g_playerStateMachine->Step();
    g_playerStateMachine->Step();
    for (StateFactory& f : g_playerStateMachine->localFactoryTable) f = MakeLoggingState;
    PLAYER_SetSlotInstance(1, 0, Weapon(10));
    PlayerData& d = *gPlayer;
    struct Case {
        const char* what;
        bool armed;
        uint16_t aimFlags;
        int32_t base;  // her base state
        float closeLimit;
        uint8_t mode;
        uint32_t control;
        float aimPointX;
        float countdown;
        float expected;
    } cases[] = {
        {"automatic fire in its phase", true, AIMREC_AUTO_FIRE | AIMREC_AUTO_PHASE, 30, 600, 1, 0, 0, 1, 0.0f},
        {"automatic fire out of it", true, AIMREC_AUTO_FIRE, 30, 600, 1, 0, 0, 1, -2.5f},
        {"automatic fire unarmed", false, AIMREC_AUTO_FIRE, 33, 0, 0, 0, 0, 0, -2.5f},
        {"unarmed", false, 0, 30, 600, 1, PLAYERCTRL_LOW_TARGET, 0, 1, 0.0f},
        {"weapon idle, range below the close limit", true, 0, 30, 600, 1, PLAYERCTRL_LOW_TARGET, 0, 1, 13.0f},
        {"weapon idle, range at the close limit", true, 0, 30, 500, 1, 0, 0, 0, 12.0f},
        {"outside the aim mode", true, 0, 33, 600, 0, PLAYERCTRL_LOW_TARGET, 0, 1, 11.0f},
        {"special aiming counts as the aim mode", true, 0, 33, 0, 0, PLAYERCTRL_SPECIAL_AIMING, 0, 0, 7.0f},
        {"low stance, aim point within the radius", true, 0, 33, 0, 1, PLAYERCTRL_LOW_TARGET, 100, 1, 14.0f},
        {"crouch, aim point past the radius", true, 0, 33, 0, 1, PLAYERCTRL_CROUCH_TARGET, 101, 1, 15.0f},
        {"the first countdown runs", true, 0, 33, 0, 1, 0, 0, 1, 0.0f},
        {"the spread", true, 0, 33, 0, 1, 0, 0, 0, 7.0f},
    };
    for (const Case& c : cases) {
        PLAYER_SetState(g_playerStateMachine, c.base, 0);
        d.weaponSlot = c.armed ? 1 : -1;
        d.closeLimit = c.closeLimit;
        d.targetingMode = c.mode;
        d.controlFlags = c.control;
        d.manualAimPoint = Vector(c.aimPointX, 0.0f, 0.0f);
        AimRecord aim;
        aim.flags = c.aimFlags;
        aim.spread = 7.0f;
        aim.countdowns[0] = c.countdown;
        EXPECT_EQ(aim.GetAimValue(), c.expected) << c.what;
    }
    d.weaponSlot = -1;
    d.controlFlags = 0;
}

}  // namespace

namespace {

// Selecting a slot: an empty one changes nothing; a weapon's arms it (slot
// 3's moves the weapon group's cursor to 1); the grapple (slot 4) and other
// items arm nothing; -1 and numbers outside the slots disarm her.
TEST_F(EquipmentTest, SelectingASlot) {
    Start();
    PLAYER_SetSlotInstance(1, 0, Weapon(10));
    PLAYER_SetSlotInstance(3, 0, Weapon(10));
    PLAYER_SetSlotInstance(4, 0, equiptest::MakeEquipment(Born(item), false, 1, 0));
    PlayerData& d = *gPlayer;
    struct Case {
        const char* what;
        int32_t before, select;
        int32_t armed, cursor;
    } cases[] = {
        {"a weapon", -1, 1, 1, 0},
        {"slot 3's weapon", 1, 3, 3, 1},
        {"an empty slot keeps slot 1", 1, 2, 1, 0},
        {"an empty slot keeps nothing armed", -1, 0, -1, 0},
        {"the grapple", 1, 4, -1, 0},
        {"-1", 3, -1, -1, 0},
        {"a number past the slots", 1, 99, -1, 0},
    };
    for (const Case& c : cases) {
        PLAYER_SelectEquipment(c.before);
        ASSERT_EQ(d.weaponSlot, c.before) << c.what;
        PLAYER_SelectEquipment(c.select);
        EXPECT_EQ(d.weaponSlot, c.armed) << c.what;
        EXPECT_EQ(d.hudSlot, c.armed) << c.what;
        EXPECT_EQ(d.groups[4].cursor, c.cursor) << c.what;
    }
    PLAYER_SelectEquipment(-1);
}

// Showing the weapons of slot 0, 1 or 2 hides the other two slots' pairs and
// shows that slot's; any other number leaves every item as it was.
TEST_F(EquipmentTest, ShowingASlotsWeaponsHidesTheOtherPairs) {
    Start();
    Instance* items[3][2];
    for (int32_t s = 0; s < 3; ++s) {
        Pair(s, 5, 5);
        for (int32_t i = 0; i < 2; ++i) items[s][i] = PLAYER_GetSlotInstance(s, i);
    }
    // The pattern an ignored number must leave alone: slot 1 shown, the
    // first items of slots 0 and 2 hidden, the second ones not.
    const bool kStart[3][2] = {{true, false}, {false, false}, {true, false}};
    struct Case {
        const char* what;
        int32_t slot;
        int32_t shown;  // the slot left visible; -1 = nothing changes
    } cases[] = {
        {"slot 0", 0, 0}, {"slot 1", 1, 1}, {"slot 2", 2, 2}, {"slot 3", 3, -1}, {"-1", -1, -1}, {"slot 40", 40, -1},
    };
    for (const Case& c : cases) {
        for (int32_t s = 0; s < 3; ++s)
            for (int32_t i = 0; i < 2; ++i) {
                if (kStart[s][i])
                    items[s][i]->flags |= INSTANCE_FLAG_HIDDEN;
                else
                    items[s][i]->flags &= ~INSTANCE_FLAG_HIDDEN;
            }
        PLAYER_ShowSlotWeapons(c.slot);
        for (int32_t s = 0; s < 3; ++s)
            for (int32_t i = 0; i < 2; ++i) {
                const bool hidden = c.shown < 0 ? kStart[s][i] : s != c.shown;
                EXPECT_EQ((items[s][i]->flags & INSTANCE_FLAG_HIDDEN) != 0, hidden)
                    << c.what << ": slot " << s << " item " << i;
            }
    }
}

// A weapon change is marked only in play (mode 4 or 6) with input on, the
// selector's action held and another slot armed than the one shown.
TEST_F(EquipmentTest, ShowingAnotherSlotWhileTheSelectorIsHeldMarksAChange) {
    Start();
    HeldActions actions;
    for (int32_t s = 0; s < 3; ++s) Pair(s, 5, -1);
    const uint8_t savedMode = g_gameTracker.playState;
    const uint8_t savedInput = g_playerInputEnabled;
    struct Case {
        const char* what;
        uint8_t mode, input;
        bool held;
        int32_t armed, shown;
        uint8_t marked;
    } cases[] = {
        {"play, another slot", 4, 1, true, 0, 1, 1},
        {"mode 6", 6, 1, true, 2, 0, 1},
        {"the armed slot itself", 4, 1, true, 1, 1, 0},
        {"mode 5", 5, 1, true, 0, 1, 0},
        {"input off", 4, 0, true, 0, 1, 0},
        {"the selector let go", 4, 1, false, 0, 1, 0},
        {"slot 3 is not shown", 4, 1, true, 0, 3, 0},
        {"nothing armed", 4, 1, true, -1, 2, 1},
    };
    for (const Case& c : cases) {
        gPlayer->weaponSlot = int8_t(c.armed);
        gPlayer->weaponSwitchRequest = 0;
        g_gameTracker.playState = c.mode;
        g_playerInputEnabled = c.input;
        actions.Hold(189, c.held);
        PLAYER_ShowSlotWeapons(c.shown);
        EXPECT_EQ(gPlayer->weaponSwitchRequest, c.marked) << c.what;
    }
    g_gameTracker.playState = savedMode;
    g_playerInputEnabled = savedInput;
    gPlayer->weaponSlot = -1;
}

}  // namespace

namespace {

// Resetting clears every slot and puts the groups back ({4}, {5}, {6}, {},
// {0, 1, 2, 3}, cursors 0) and variable 60 to 0. Only with a saved-game
// record whose chapter field is set (outside the "ma" units) are the
// objects of slots 0 to 6 killed and variable 61 set to -1; otherwise they
// stay alive, merely out of the slots.
TEST_F(EquipmentTest, ResetClearsTheSlotsAndStripsOnlyWithAChapter) {
    Start();
    uint8_t* const savedLive = g_savedMemoryLive;
    alignas(4) uint8_t record[64] = {};
    struct Case {
        const char* what;
        bool saved;
        int16_t chapter;
        bool stripped;
    } cases[] = {
        {"no saved record", false, 3, false},
        {"a record of chapter 0", true, 0, false},
        {"a record of chapter 3", true, 3, true},
    };
    PlayerData& d = *gPlayer;
    for (const Case& c : cases) {
        std::vector<Instance*> objects;
        for (int32_t s = 0; s <= 6; ++s) {
            Instance* o = s <= 3 ? Weapon(10) : equiptest::MakeEquipment(Born(item), false, 1, 0);
            ASSERT_NE(o, nullptr);
            PLAYER_SetSlotInstance(s, 0, o);
            objects.push_back(o);
        }
        for (PlayerEquipmentGroup& g : d.groups) {
            for (int8_t& s : g.slots) s = 9;
            g.cursor = 2;
        }
        GAMEVAR_Set(60, 5.0f, true);
        GAMEVAR_Set(61, 7.0f, true);
        record[10] = uint8_t(c.chapter);
        record[11] = 0;
        g_savedMemoryLive = c.saved ? record : nullptr;
        PLAYER_ResetEquipment();
        g_savedMemoryLive = savedLive;
        for (int32_t s = 0; s <= 6; ++s) {
            EXPECT_EQ(PLAYER_GetSlotInstance(s, 0), nullptr) << c.what << ", slot " << s;
            EXPECT_EQ((objects[s]->flags & INSTANCE_FLAG_DEAD) != 0, c.stripped) << c.what << ", slot " << s;
        }
        const std::vector<std::vector<int8_t>> groups = {{4}, {5}, {6}, {}, {0, 1, 2, 3}};
        for (size_t g = 0; g < groups.size(); ++g) {
            std::vector<int8_t> want = groups[g];
            want.resize(8, -1);
            EXPECT_EQ(std::vector<int8_t>(d.groups[g].slots, d.groups[g].slots + 8), want) << c.what << ", group " << g;
            EXPECT_EQ(d.groups[g].cursor, 0) << c.what << ", group " << g;
        }
        EXPECT_EQ(GAMEVAR_Get(60), 0.0f) << c.what;
        EXPECT_EQ(GAMEVAR_Get(61), c.stripped ? -1.0f : 7.0f) << c.what;
    }
}

}  // namespace

// The heroine's equipment with kit equipment objects in her slots: the
// heads-up game variables of her weapons and items, and collecting
// ammunition from a pickup up to the reserve's most.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/game_variables.h"
#include "player/equipment/equipment.h"
#include "player/equipment/equipment_data.h"
#include "tests/player/equipment_test_kit.h"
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
    Instance* pickup = Weapon(0, 10);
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

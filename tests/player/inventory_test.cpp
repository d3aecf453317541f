// The inventory record with the real equipment items: restoring a record
// fills her slots, the saved game's writer gives the same record back, the
// cheats of variable 41 change this game only, and a record claiming more
// than a slot or a clip holds is cut to it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/game_variables.h"
#include "player/equipment/equipment.h"
#include "player/equipment/equipment_data.h"
#include "player/equipment_slots.h"
#include "player/inventory_record.h"
#include "tests/player/player_test_kit.h"
#include "tools/player/equipment_kit.h"
#include "world/instance/instance_messages.h"
#include "world/save/game_progress.h"
#include "world/save/saved_memory.h"
#include "platform/pc/fatal_error.h"
#include "world/units/object_tracker.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace playertest;

constexpr int32_t kPairId = 60, kSingleId = 61, kToolId = 62, kHealthId = 63;

EquipmentData Weapon(int8_t slot, int8_t ammoType, uint8_t clip, uint32_t flags) {
    EquipmentData data = PLAYERKIT_EmptyEquipment();
    data.slot = slot;
    data.ammoType = ammoType;
    data.clipSize = clip;
    data.weaponFlags = flags;
    return data;
}

EquipmentData Item(int8_t slot, int16_t maxCount) {
    EquipmentData data = PLAYERKIT_EmptyEquipment();
    data.slot = slot;
    data.maxCount = maxCount;
    return data;
}

class InventoryTest : public PlayerTest {
public:
    // Her objects named as the slots' table names them: the slot-1 pair
    // (type 0, clip 10), the slot-3 weapon (type 1, clip 8), the grab tool
    // and the slot-5 health pack (at most 3).
    void Start() {
        kit.objects = {PLAYERKIT_Object("nyra", kNyra),
                       PLAYERKIT_WeaponObject("magnum_rbweapon", kPairId, Weapon(1, 0, 10, WEAPONFLAG_SECOND_OBJECT), 1000.0f),
                       PLAYERKIT_WeaponObject("shotgun_rbweapon", kSingleId, Weapon(3, 1, 8, 0), 1000.0f),
                       PLAYERKIT_EquipmentObject("grapple_hook", kToolId, Item(4, 1)),
                       PLAYERKIT_EquipmentObject("g_healthpack", kHealthId, Item(5, 3))};
        Open();
        for (int32_t id : {kPairId, kSingleId, kToolId, kHealthId}) ASSERT_NE(Load(id), nullptr);
        player = Born(Load(kNyra), Vector(0.0f, 0.0f, 0.0f));
        ASSERT_NE(gPlayer, nullptr);
        SAVE_InitSavedMemory();
        ASSERT_NE(g_savedMemoryLive, nullptr);
        for (int32_t v : {38, 39, 40, 41, 44, 45}) GAMEVAR_Set(v, 0.0f, true);
    }
    static int32_t Amount(int32_t slot, int32_t hand = 0) {
        Instance* item = PLAYER_GetSlotInstance(slot, hand);
        return item ? int32_t(INSTANCE_Query(item, kQueryAmount)) : -1;
    }

    // The pair with 15 cartridges and 40 in reserve, the slot-3 weapon
    // selected with 6 and 30, the tool and two health packs.
    static InventoryRecord Sample() {
        InventoryRecord r{};
        r.flags = INVENTORY_GRAB_TOOL | INVENTORY_PAIR1;
        r.slot0Variant = -1;
        r.slot3Variant = 0;
        r.selectSlot3 = 1;
        r.slot3Loaded = 6;
        r.slot3Reserve = 30;
        r.slot1Loaded = 15;
        r.slot1Reserve = 40;
        r.counts[5 - kInventoryFirstCountSlot] = 2;
        return r;
    }
    void ExpectSample() {
        EXPECT_EQ(Amount(1, 0), 7);  // half rounded down
        EXPECT_EQ(Amount(1, 1), 8);
        EXPECT_EQ(gPlayer->ammoReserve[0], 40);
        EXPECT_EQ(Amount(3), 6);
        EXPECT_EQ(gPlayer->ammoReserve[1], 30);
        EXPECT_EQ(Amount(5), 2);
        EXPECT_NE(PLAYER_GetSlotInstance(4, 0), nullptr);
        EXPECT_EQ(PLAYER_GetSlotInstance(2, 0), nullptr);
        EXPECT_EQ(gPlayer->weaponSlot, 3);
        EXPECT_EQ(gPlayer->itemSlot, 4);
    }
};

TEST_F(InventoryTest, TheSavedRecordRestoresTheSameSlotsCountsAndReserves) {
    Start();
    PLAYER_RestoreInventoryFrom(Sample());
    ExpectSample();
    // Items made while restoring stay off her body.
    EXPECT_TRUE(PLAYER_GetSlotInstance(5, 0)->flags & INSTANCE_FLAG_HIDDEN);

    SAVE_PrepareHeader();
    InventoryRecord saved;
    memcpy(&saved, g_savedMemoryLive + kSaveItems, sizeof saved);
    const InventoryRecord want = Sample();
    EXPECT_EQ(saved.flags & 0x0E, want.flags & 0x0E);
    EXPECT_EQ(saved.slot0Variant, -1);
    EXPECT_EQ(saved.slot3Variant, 0);
    EXPECT_EQ(saved.selectSlot3, 1);
    EXPECT_EQ(saved.slot3Loaded, 6);
    EXPECT_EQ(saved.slot3Reserve, 30);
    EXPECT_EQ(saved.slot1Loaded, 15);
    EXPECT_EQ(saved.slot1Reserve, 40);
    EXPECT_EQ(saved.counts[0], 2);

    // The saved record rebuilds the same inventory.
    PLAYER_RestoreInventoryFrom(saved);
    ExpectSample();
}

TEST_F(InventoryTest, VariableFortyOneChangesThisGameButNotTheSavedRecord) {
    Start();
    InventoryRecord header = Sample();
    header.flags = 0;  // no pair
    memcpy(g_savedMemoryLive + kSaveItems, &header, sizeof header);
    g_savedMemoryLive[kSaveChapter] = 1;  // a game under way: the header's record counts
    uint8_t before[sizeof(InventoryRecord)];
    memcpy(before, g_savedMemoryLive + kSaveItems, sizeof before);

    GAMEVAR_Set(41, 1.0f, true);
    PLAYER_RestoreInventory();
    // Both pairs with 15 cartridges each; only the kit's slot-1 pair exists.
    EXPECT_EQ(Amount(1, 0), 7);
    EXPECT_EQ(Amount(1, 1), 8);
    EXPECT_EQ(0, memcmp(before, g_savedMemoryLive + kSaveItems, sizeof before));
    EXPECT_EQ(kStartingInventory.flags, INVENTORY_GRAB_TOOL);

    GAMEVAR_Set(41, 0.0f, true);
    PLAYER_RestoreInventory();
    EXPECT_EQ(PLAYER_GetSlotInstance(1, 0), nullptr);
}

TEST_F(InventoryTest, CountsBeyondASlotOrAClipAreCutToIt) {
    Start();
    InventoryRecord r = Sample();
    r.slot3Loaded = 255;
    r.slot3Reserve = 30000;
    r.slot1Loaded = 255;
    r.counts[5 - kInventoryFirstCountSlot] = 255;
    PLAYER_RestoreInventoryFrom(r);
    EXPECT_EQ(Amount(3), 8);
    EXPECT_EQ(Amount(1, 0), 10);
    EXPECT_EQ(Amount(1, 1), 10);
    EXPECT_EQ(gPlayer->ammoReserve[1], 200);  // the kit's most of type 1
    EXPECT_EQ(Amount(5), 3);
}

}  // namespace

namespace {

using EquipmentDeathTest = PlayerTest;

// Each broken item ends its load with a message naming the object and the
// field; a short block (a pickup's) is not read that far and loads.
// The debug menu's give: the slot's item is created and its weapon made
// unlimited; the slot-3 weapon is selected only while weapons may be used
// and the slot-0 weapon is not in her hand; a slot outside 0 to 39 gives
// nothing.
TEST_F(InventoryTest, TheDebugGiveCreatesSelectsAndMakesUnlimited) {
    const struct {
        const char* what;
        int8_t slot;
        bool weaponsAllowed;
        int8_t held;
        int8_t selected;  // the weapon slot afterwards
    } cases[] = {
        {"slot 3, weapons in use", 3, true, -1, 3},
        {"slot 3, weapons out of use", 3, false, -1, -1},
        {"slot 3, slot 0 in hand", 3, true, 0, -1},
        {"the pair of slot 1", 1, true, -1, -1},
    };
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PLAYER_ResetEquipment();
        gPlayer->weaponSlot = -1;
        gPlayer->heldSlot = c.held;
        gPlayer->weaponsAllowed = c.weaponsAllowed ? 1 : 0;
        GAMEVAR_Set(66, 0.0f, true);
        // The flag lives in the loaded data: start from a limited weapon.
        uint32_t flags = 0;
        PLAYER_SetSlotItem(c.slot, 0, 0);
        PLAYER_SetSlotInfiniteAmmo(c.slot, 0, false);
        PLAYER_RemoveSlotObjects(c.slot);
        PLAYER_GiveItemDebug(c.slot, 0);
        ASSERT_NE(PLAYER_GetSlotInstance(c.slot, 0), nullptr);
        ASSERT_TRUE(PLAYER_GetSlotWeaponFlags(c.slot, &flags));
        EXPECT_TRUE(flags & WEAPONFLAG_UNLIMITED);
        EXPECT_EQ(GAMEVAR_Get(66), 1.0f);
        EXPECT_EQ(gPlayer->weaponSlot, c.selected);
    }
    PLAYER_ResetEquipment();
    for (int8_t slot : {int8_t(-1), int8_t(40)}) {
        PLAYER_GiveItemDebug(slot, 0);
        EXPECT_EQ(PLAYER_GetSlotInstance(slot, 0), nullptr);
    }
    PLAYER_SetSlotItem(3, 0, 0);
    PLAYER_SetSlotInfiniteAmmo(3, 0, false);
    PLAYER_SetSlotItem(1, 0, 0);
    PLAYER_SetSlotInfiniteAmmo(1, 0, false);
    PLAYER_ResetEquipment();
}

TEST_F(EquipmentDeathTest, ABrokenItemEndsTheLoadNamingTheField) {
    struct Case {
        const char* name;
        std::function<void(EquipmentData&)> change;
        const char* message;
    } cases[] = {
        {"uzi_rbweapon", [](EquipmentData& d) { d.ammoType = 9; }, "equipment ammunition type is 9, not -1 to 8"},
        {"magnum_rbweapon", [](EquipmentData& d) { d.ammoType = -2; }, "equipment ammunition type is -2"},
        {"shotgun_rbweapon", [](EquipmentData& d) { d.fireAnim = 0; },
         "equipment fire animation is 0, beyond the object's 0 animations"},
        {"g_healthpack", [](EquipmentData& d) { d.reloadAnim = -5; }, "equipment reload animation is -5"},
    };
    constexpr int32_t kBroken = 70;
    kit.objects = {worldtest::Object("crate", kCrate)};
    for (size_t n = 0; n < std::size(cases); ++n) {
        EquipmentData data = PLAYERKIT_EmptyEquipment();
        data.ammoType = 0;
        cases[n].change(data);
        kit.objects.push_back(PLAYERKIT_EquipmentObject(cases[n].name, kBroken + int32_t(n), data));
    }
    Open();
    for (size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(cases[n].name);
        const std::string message = std::string("Bad data in object ") + cases[n].name + ": " + cases[n].message;
        EXPECT_EXIT(Load(kBroken + int32_t(n)), testing::ExitedWithCode(PC_FATAL_EXIT_CODE), message);
    }
}

}  // namespace

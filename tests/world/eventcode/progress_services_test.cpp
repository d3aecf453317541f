// The progress level code keeps: counters and flags in the saved header,
// objectives, the dialogue log, game variables, the carried items kept and
// restored, the profile's bits and the flags of the tracker, the enemies and
// the player. Every test runs natively and from level code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/tools/locals_table.h"
#include "ai/enemy_records.h"
#include "core/game_variables.h"
#include "player/player.h"
#include "player/equipment/equipment.h"
#include "tests/player/equipment_test_kit.h"
#include "tests/world/instance/instance_test_kit.h"
#include "tests/world/eventcode/slot_caller.h"
#include "tests/world/progress/general_data_fixture.h"
#include "ui/localization.h"
#include "world/eventcode/progress_services.h"
#include "world/game_tracker.h"
#include "world/save/game_progress.h"
#include "world/save/profile_data.h"
#include "world/save/saved_memory.h"

namespace {

using slotcall::BothWays;
using slotcall::SlotCaller;

GeneralDataFixture s_general;

class ProgressServicesTest : public instancetest::InstanceTest {
protected:
    // A new game at chapter 0 of a two-chapter table.
    static void Reset() {
        s_general.Install();
        s_general.SetChapterCount(2);
        SAVE_InitSavedMemory();
        SAVE_ResetGameState(1);
    }
    void TearDown() override {
        g_generalGameData = nullptr;
        while (g_instanceActiveList) INSTANCE_Remove(g_instanceActiveList, 0, 1);
        gPlayer = nullptr;
        LoadKitLocals(nullptr, 0);
        SAVE_InitSavedMemory();
    }
    static uint8_t* Live() { return g_savedMemoryLive; }
};

TEST_F(ProgressServicesTest, CountersAndFlagsGoToTheSavedHeader) {
    void (*const counters[])(int32_t) = {
        EVENT_SetProgressCounter1, EVENT_SetProgressCounter2, EVENT_SetProgressCounter3, EVENT_SetProgressCounter4,
        EVENT_SetProgressCounter5, EVENT_SetProgressCounter6, EVENT_SetProgressCounter7, EVENT_SetProgressCounter8,
        EVENT_SetProgressCounter9, EVENT_SetProgressCounter10};
    void (*const flags[])(uint8_t) = {EVENT_SetProgressFlag0, EVENT_SetProgressFlag1, EVENT_SetProgressFlag2,
                                      EVENT_SetProgressFlag3, EVENT_SetProgressFlag4, EVENT_SetProgressFlag5,
                                      EVENT_SetProgressFlag6, EVENT_SetProgressFlag7, EVENT_SetProgressFlag8,
                                      EVENT_SetProgressFlag9};
    BothWays([&](SlotCaller& c) {
        Reset();
        for (int32_t k = 0; k < 10; ++k) c(220 + k, counters[k], 100 * k - 300);
        c(229, EVENT_SetProgressCounter10, 70000);  // kept in 16 bits
        for (int32_t k = 0; k < 10; ++k) {
            const int16_t expected = k == 9 ? int16_t(70000 - 65536) : int16_t(100 * k - 300);
            EXPECT_EQ(LE_GetS16(Live(), kSaveCounters + 2 * uint32_t(k)), expected) << "counter " << k + 1;
            EXPECT_EQ(GAMEVAR_GetCounter(k + 1), expected) << "counter " << k + 1;
        }
        for (int32_t n : {0, 3, 7, 8, 9}) c(237 + n, flags[n], uint8_t(1));
        c(240, EVENT_SetProgressFlag3, uint8_t(0));
        c(246, EVENT_SetProgressFlag9, uint8_t(0));
        EXPECT_EQ(LE_Get8(Live(), kSaveProgressFlags), 0x81u);
        EXPECT_EQ(LE_Get8(Live(), kSaveProgressFlags + 1), 0x01u);
    });
}

// Slots outside 0 to 63 are refused by all three operations: slot 64 of a
// chapter row would read the next row's name as a record address.
TEST_F(ProgressServicesTest, ObjectivesOfTheCurrentChapter) {
    BothWays([&](SlotCaller& c) {
        Reset();
        s_general.SetObjective(0, 0, 40, 1);
        s_general.SetObjective(0, 5, 0, 1);
        ObjectiveRecord& seven = s_general.SetObjective(0, 7, 70, 1);
        s_general.SetObjective(0, 9, 90, 1).shown = 1;
        const std::vector<uint8_t> nextRow(s_general.Chapter(1), s_general.Chapter(1) + kChapterRowSize);
        auto published = [] { return std::vector<float>{GAMEVAR_Get(48), GAMEVAR_Get(49), GAMEVAR_Get(50)}; };

        c(231, EVENT_SelectObjective, 9, 0);
        EXPECT_EQ(published(), (std::vector<float>{9, 1, 90})) << "shown before, so complete";
        c(231, EVENT_SelectObjective, 5, 1);
        EXPECT_EQ(published(), (std::vector<float>{9, 1, 90})) << "a text of 0 changes nothing";
        for (int32_t slot : {-1, 64, 1000}) {
            c(231, EVENT_SelectObjective, slot, 1);
            EXPECT_EQ(published(), (std::vector<float>{9, 1, 90})) << "slot " << slot << " changes nothing";
            c(236, EVENT_SetObjectiveDone, slot, 1);
            EXPECT_FALSE(c(235, EVENT_IsObjectiveDone, slot)) << slot;
        }
        EXPECT_EQ(std::vector<uint8_t>(s_general.Chapter(1), s_general.Chapter(1) + kChapterRowSize), nextRow);

        c(231, EVENT_SelectObjective, 7, 0);
        EXPECT_EQ(published(), (std::vector<float>{7, 0, 70}));
        EXPECT_FALSE(c(233, EVENT_IsObjectiveComplete));
        EXPECT_EQ(c(234, EVENT_GetObjectiveIndex), 7);
        EXPECT_FALSE(c(235, EVENT_IsObjectiveDone, 7));
        c(231, EVENT_SelectObjective, 7, 1);
        EXPECT_TRUE(c(233, EVENT_IsObjectiveComplete));
        EXPECT_TRUE(c(235, EVENT_IsObjectiveDone, 7));
        c(236, EVENT_SetObjectiveDone, 7, 0);
        EXPECT_EQ(seven.shown, 0);
        c(236, EVENT_SetObjectiveDone, 7, 0x102);  // the flag is a byte
        EXPECT_EQ(seven.shown, 2);

        c(232, EVENT_ResetObjective);
        EXPECT_EQ(published(), (std::vector<float>{0, 0, 40}));
    });
}

TEST_F(ProgressServicesTest, AnEleventhDialogueLineDropsTheFiveOldest) {
    static const char* const texts[] = {"line 0", "line 1", "line 2", "line 3", "line 4", "line 5",
                                        "line 6", "line 7", "line 8", "line 9", "line 10"};
    BothWays([&](SlotCaller& c) {
        Reset();
        LoadKitLocals(texts, 11);
        for (int32_t id = 0; id < 10; ++id) c(230, EVENT_AddDialogueLogLine, id);
        EXPECT_EQ(SAVE_DialogueLogCount(), 10);
        c(230, EVENT_AddDialogueLogLine, 10);
        ASSERT_EQ(SAVE_DialogueLogCount(), 6);
        EXPECT_STREQ(SAVE_DialogueLogLine(0), "line 5\n");
        EXPECT_STREQ(SAVE_DialogueLogLine(5), "line 10\n");
    });
}

// Rows outside the table read 0, wherever the index comes from.
TEST_F(ProgressServicesTest, GameVariables) {
    BothWays([&](SlotCaller& c) {
        Reset();
        GAMEVAR_Set(0, 3.0f, false);
        GAMEVAR_Set(574, -2.5f, false);
        const struct {
            int32_t index;
            float value;
        } reads[] = {{0, 3.0f}, {574, -2.5f}, {-1, 0.0f}, {575, 0.0f}, {INT32_MIN, 0.0f}, {0x7FFFFFFF, 0.0f}};
        for (const auto& r : reads) EXPECT_EQ(c(436, EVENT_GetGameVariable, r.index), r.value) << r.index;

        c(248, EVENT_SetVariable128, -7);
        EXPECT_EQ(GAMEVAR_Get(128), -7.0f);
        c(347, EVENT_SetVariable126, 2.5f);
        EXPECT_EQ(c(348, EVENT_GetVariable126), 2.5f);
        // Row 36 tells the profile of its value.
        GAMEVAR_Set(36, 1.0f, true);
        ASSERT_EQ(LE_Get8(g_profileData, kProfileOption36), 1u);
        c(433, EVENT_ClearVariable36);
        EXPECT_EQ(GAMEVAR_Get(36), 0.0f);
        EXPECT_EQ(LE_Get8(g_profileData, kProfileOption36), 0u);
        GAMEVAR_Set(GV_SEPARATE_MODE, 1.0f, false);
        EXPECT_TRUE(c(418, EVENT_IsSeparateMode));
        GAMEVAR_Set(GV_SEPARATE_MODE, 0.0f, false);
        EXPECT_FALSE(c(418, EVENT_IsSeparateMode));
    });
}

// Item slots 5, 6 and 8 to 39 have count variables (83, 84, 87 to 118);
// slot 7 has none and is stored as 0. Her single weapon (slot 3, a kit
// weapon of ammunition type 1) keeps its rounds in its own record.
TEST_F(ProgressServicesTest, TheCarriedItemsAreKeptAndRestored) {
    constexpr int32_t kShotgun = 50;
    kit.objects = {PLAYERKIT_EquipmentObject("single", kShotgun, equiptest::Weapon(3, 1, 20))};
    Open();
    ObjectData* single = Load(kShotgun);
    const struct {
        const char* what;
        int32_t weapon;       // game variable 62
        int32_t selection;    // the heads-up flag is 0 for selection 3, else -1
        uint8_t held;         // stored: a slot-3 weapon exists and is the one shown
        uint8_t restoredHeld;
    } cases[] = {
        {"weapon 0 with selection 3", 0, 3, 1, 1},
        {"weapon 2 with selection 3", 2, 3, 1, 1},
        {"weapon 0 with selection 1", 0, 1, 0, 1},
        {"no weapon, selection 2", -1, 2, 0, 0},
        {"no weapon, selection 3", -1, 3, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        BothWays([&](SlotCaller& c) {
            Reset();
            while (g_instanceActiveList) INSTANCE_Remove(g_instanceActiveList, 0, 1);
            PlayerData player{};
            gPlayer = &player;
            player.hudSlot = int8_t(k.selection);
            PLAYER_SetSlotInstance(3, 0, equiptest::MakeEquipment(Born(single), true));
            GAMEVAR_Set(61, 3.0f, true);
            GAMEVAR_Set(62, float(k.weapon), true);
            PLAYER_SetSingleWeaponAmmo(12);
            PLAYER_SetSingleWeaponReserve(300);
            const std::vector<std::pair<int32_t, int32_t>> counts = {{83, 4}, {84, 5}, {87, 9}, {118, 2}};
            for (auto [row, n] : counts) GAMEVAR_Set(row, float(n), true);
            GAMEVAR_Set(86, 77.0f, true);  // not an item count
            uint8_t* items = Live() + kSaveItems;
            items[kItemsFlags] = 0x0A;
            LE_Put16(items, kItemsAmmo + 4, 55);  // the second pair's ammunition, copied as it is

            c(398, EVENT_SaveInventory);
            const uint8_t* copy = Live() + kSaveItemsCopy;
            EXPECT_EQ(copy[kItemsFlags], 0x0A);
            EXPECT_EQ(copy[kItemsVariable61], 3);
            EXPECT_EQ(int8_t(copy[kItemsWeapon]), k.weapon);
            EXPECT_EQ(copy[kItemsWeaponHeld], k.held);
            EXPECT_EQ(LE_GetS16(copy, kItemsAmmo), 12);
            EXPECT_EQ(LE_GetS16(copy, kItemsAmmo + 2), 300);
            EXPECT_EQ(LE_GetS16(copy, kItemsAmmo + 4), 55);
            const uint8_t stored[] = {4, 5, 0, 9};  // slots 5 to 8
            EXPECT_EQ(0, memcmp(copy + kItemsCounts, stored, sizeof stored));
            EXPECT_EQ(copy[kItemsCounts + 34], 2);

            // Play goes on: everything changes, then level code goes back.
            GAMEVAR_Set(61, 1.0f, true);
            GAMEVAR_Set(62, 5.0f, true);
            PLAYER_SetSingleWeaponAmmo(0);
            PLAYER_SetSingleWeaponReserve(0);
            for (auto [row, n] : counts) GAMEVAR_Set(row, 0.0f, true);
            memset(items, 0xEE, kSaveItemsSize);

            c(399, EVENT_RestoreInventory);
            EXPECT_EQ(GAMEVAR_Get(61), 3.0f);
            EXPECT_EQ(GAMEVAR_Get(62), float(k.weapon));
            EXPECT_EQ(PLAYER_GetSingleWeaponAmmo(), 12);
            EXPECT_EQ(PLAYER_GetSingleWeaponReserve(), 300);
            for (auto [row, n] : counts) EXPECT_EQ(GAMEVAR_Get(row), float(n)) << "row " << row;
            EXPECT_EQ(GAMEVAR_Get(86), 77.0f);
            EXPECT_EQ(items[kItemsWeaponHeld], k.restoredHeld);
            EXPECT_EQ(items[kItemsFlags], 0x0A);
            EXPECT_EQ(LE_GetS16(items, kItemsAmmo + 4), 55);
            gPlayer = nullptr;
        });
    }
}

// Bit numbers outside 0 to 15, negative ones too, are refused.
TEST_F(ProgressServicesTest, ProfileFlagsAreTakenOnce) {
    BothWays([&](SlotCaller& c) {
        Reset();
        LE_Put16(g_profileData, kProfileLevelCodeBits, 0x8028);  // pending 3, 5 and 15
        LE_Put16(g_profileData, kProfileLevelCodeCommitted, 0x0001);
        EXPECT_TRUE(c(47, EVENT_TakeProfileFlag, 3));
        EXPECT_FALSE(c(47, EVENT_TakeProfileFlag, 3));
        EXPECT_FALSE(c(47, EVENT_TakeProfileFlag, 4)) << "not pending";
        for (int32_t n : {16, -1, -16, INT32_MIN}) EXPECT_FALSE(c(47, EVENT_TakeProfileFlag, n)) << n;
        EXPECT_EQ(LE_Get16(g_profileData, kProfileLevelCodeBits), 0x8020u);
        EXPECT_EQ(LE_Get16(g_profileData, kProfileLevelCodeCommitted), 0x0009u);
        // Pending and already taken: not taken again.
        LE_Put16(g_profileData, kProfileLevelCodeCommitted, 0x0029);
        EXPECT_FALSE(c(47, EVENT_TakeProfileFlag, 5));

        for (int32_t n : {5, 3, 16, -1}) c(48, EVENT_ClearProfileFlag, n);
        EXPECT_EQ(LE_Get16(g_profileData, kProfileLevelCodeBits), 0x8000u);
        EXPECT_EQ(LE_Get16(g_profileData, kProfileLevelCodeCommitted), 0x0001u);

        uint8_t* profile = g_profileData;
        g_profileData = nullptr;
        EXPECT_FALSE(c(47, EVENT_TakeProfileFlag, 15));
        c(48, EVENT_ClearProfileFlag, 15);
        g_profileData = profile;
        EXPECT_EQ(LE_Get16(g_profileData, kProfileLevelCodeBits), 0x8000u);
    });
}

TEST_F(ProgressServicesTest, FlagsOfTheTrackerTheEnemiesAndThePlayer) {
    BothWays([&](SlotCaller& c) {
        Reset();
        g_gameTracker.gameFlags = 0x1;
        c(346, EVENT_SetTrackerFlag22, 1);
        EXPECT_EQ(g_gameTracker.gameFlags, 0x400001u);
        c(346, EVENT_SetTrackerFlag22, 2);  // only 1 sets it
        EXPECT_EQ(g_gameTracker.gameFlags, 0x1u);
        g_gameTracker.gameFlags = 0;
        c(419, EVENT_SetTrackerByte, 0x1F3);
        EXPECT_EQ(g_gameTracker.levelMenuFlag, 0xF3);
        g_gameTracker.levelMenuFlag = 0;

        ENEMY_TakeOneShotFlag();
        c(49, EVENT_SetEnemyOneShotFlag);
        EXPECT_TRUE(ENEMY_TakeOneShotFlag());
        EXPECT_FALSE(ENEMY_TakeOneShotFlag());

        c(437, EVENT_SetPlayerWord, 5);  // no player: nothing
        PlayerData player{};
        gPlayer = &player;
        c(437, EVENT_SetPlayerWord, -9);
        EXPECT_EQ(player.aimWord, -9);
        gPlayer = nullptr;
    });
}

}  // namespace

// The condition table's rows over the state they read: the tracker, the main
// state, game variables, the saved game and the profile, the player's
// equipment slots (kit equipment objects put in them) and the general
// data's list of units where saving is not allowed.
#include <gtest/gtest.h>

#include <cstring>

#include "core/game_variables.h"
#include "core/loop/main_loop.h"
#include "player/player.h"
#include "tests/player/equipment_test_kit.h"
#include "tests/world/instance/instance_test_kit.h"
#include "tests/world/progress/general_data_fixture.h"
#include "ui/hud/hud_text.h"
#include "ui/menus/menu_tables.h"
#include "world/game_tracker.h"
#include "world/save/profile_data.h"
#include "world/save/saved_memory.h"

namespace {

// The slots the conditions name.
constexpr int32_t kSlotFirstWeapon = 0, kSlotFirstPair = 1, kSlotSecondPair = 2, kSlotSingle = 3, kSlotGrapple = 4;

// Installed again by SetUp for each test, and edited in place by the list-count test at the end of
// the file. It outlives the tests, so TearDown has to clear g_generalGameData to keep a later test
// from reading it.
GeneralDataFixture s_general;

// Rows of game variables the cases write; each is put back to 0.
constexpr int32_t kTouchedVariables[] = {44, 45, 51, 52, 53, 56, 57, 67, 126, 200, 302, 315, 508, 509, 510};
// It also stands in kTouchedVariables, as must the variables that the table's cases write: one
// left out of that list would keep its value and could change the answers of the cases that
// follow.
constexpr int32_t kSpare = 200;  // a row no subsystem reads

// Takes a float so that cases can sit just beside a threshold. On row 75, for example, 0.9995 and
// 1.0009 must count as 1 while 0.998 must not.
void Set(int32_t row, float value) {
    GAMEVAR_Set(row, value, false);
}

void SetUnit(const char* name) {
    // The bound is the size of the tracker's own array, so a name that is too long is cut and
    // still ends in a zero byte.
    snprintf(g_gameTracker.unitName, sizeof g_gameTracker.unitName, "%s", name);
}

void SetSavedChapter(int16_t chapter) {
    // The field is 16 bits wide and the cast keeps the bit pattern: chapter -1 is stored as
    // 0xFFFF, which row 10 has to take as no saved chapter.
    LE_Put16(g_savedMemoryLive, kSaveChapter, uint16_t(chapter));
}

// Cases write their unlock bytes straight through the returned pointer, for example byte 3 of row
// 2. The change lands in the live profile and lasts until ResetState calls PROFILE_Reset.
uint8_t* ChapterRow(int32_t chapter) {
    return PROFILE_GetChapterRow(chapter);
}

// The kit's equipment objects the cases put in her slots: one weapon kind
// (ammunition type 0, clip 10) and one item kind (slot 5, at most 3).
constexpr int32_t kWeaponObject = 40, kItemObject = 41;
// Both object pointers are refreshed by SetUp and live outside the fixture because the cases are
// plain function pointers: their lambdas can capture nothing, so they cannot reach fixture
// members.
ObjectData* s_weaponObject;
ObjectData* s_itemObject;

// Births an instance of the object at the origin, gives it its equipment record and places it in
// the player's slot. second picks the object within a pair, 0 for the first and 1 for the other.
// The caller has nothing to release, since ResetState empties the active instance list. gPlayer
// has to point at a player record before this runs.
Instance* Put(ObjectData* object, int32_t slot, int32_t second, bool weapon, int16_t count, uint8_t loaded) {
    Instance* i = INSTANCE_BirthObject(1, Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f), nullptr, object, 0, 0);
    equiptest::MakeEquipment(i, weapon, count, loaded);
    PLAYER_SetSlotInstance(slot, second, i);
    return i;
}

// The object's weapon flags live in its loaded data.
void SetWeaponFlags(uint32_t flags) {
    // Every instance made from the weapon object shares this block, so two held weapons cannot
    // have different flags within one case: the last write counts for both.
    reinterpret_cast<EquipmentData*>(s_weaponObject->dataBlock.Get())->weaponFlags = flags;
}

// The defaults suit rows that only ask whether a slot is filled. Rows that read the weapon's flags
// need weaponRecord true; row 110 has a case showing that a filled slot without the record answers
// false.
void Hold(int32_t slot, bool weaponRecord = false, uint32_t flags = 0) {
    // Written on each call, even when flags is 0, because ResetState does not clear the flags and
    // those of a preceding case would otherwise remain.
    SetWeaponFlags(flags);
    Put(s_weaponObject, slot, 0, weaponRecord, 0, 0);
}

// Both objects of a pair, the first with the rounds given.
void Pair(int32_t slot, uint8_t loaded) {
    // Cleared so that bit 23 cannot decide the answer. With that bit set, row 105 shows the first
    // pair even without ammunition, and the rounds given here would prove nothing.
    SetWeaponFlags(0);
    Put(s_weaponObject, slot, 0, true, 0, loaded);
    // The second object stays empty, so a pair that counts as loaded can do so only through the
    // first. Pair(kSlotFirstPair, 1) therefore makes row 36 answer false on a single round,
    // although 6 are in reserve.
    Put(s_weaponObject, slot, 1, true, 0, 0);
}

// The index is the ammunition type, not the slot. On row 36 the first pair (argument 1) draws on
// type 0, the second pair (argument 2) on type 2 and the single weapon (argument 3) on type 1. The
// index is not checked here, so it must lie within the array.
void Reserve(int32_t type, uint16_t rounds) {
    gPlayer->ammoReserve[type] = rounds;
}

void Items(int16_t count) {
    // The kit's item object allows at most 3, so a count of 3 is full and 2 leaves room. It has no
    // clip, hence the loaded count of 0.
    Put(s_itemObject, 5, 0, false, count, 0);
}

// Puts the globals the cases change back to a neutral baseline, so that a case states only what
// differs from it. It does not touch the player record or the weapon flags: the case loop renews
// the first, Hold and Pair the second. The instance loop ends only because each removal takes the
// head off the active list, so INSTANCE_Remove must unlink at once.
void ResetState() {
    GameTracker& t = g_gameTracker;
    t.debugFlags4 = 0;
    t.gameFlags = 0;
    t.gameFlags2 = 0;
    t.cineJump = 0;
    t.cinePlayback = nullptr;
    t.pauseHold = 0;
    t.exitRequest = 0;
    t.playState = 0;
    t.skipBlock = 0;
    for (FadeChannel& channel : t.fadeChannels) channel = FadeChannel{};
    // This name is neither on the no-save list nor of the hub form, ma and a digit in any case.
    // Saving is therefore allowed and the hub rows answer false until a case changes the unit.
    SetUnit("demo_hall");
    // The front-end state would by itself turn rows 14 and 20 true and row 67 false, so the
    // baseline is play.
    g_mainLoop.state = MAINSTATE_PLAY;
    for (int32_t row : kTouchedVariables) Set(row, 0.0f);
    while (g_instanceActiveList) INSTANCE_Remove(g_instanceActiveList, 0, 1);
    g_hudText = HudText{};
    // Locks the chapter rows again after cases that wrote bytes through ChapterRow; without it,
    // later cases that expect a locked row would fail.
    PROFILE_Reset(0);
    // 0 is a real chapter, so the baseline does not trip row 10's refusal for a missing one, which
    // takes a negative value.
    SetSavedChapter(0);
    LE_Put16(g_savedMemoryLive, kSaveProgressFlags, 0);
    for (int32_t n = 1; n < kGameCounterCount; ++n) GAMEVAR_SetCounter(n, 0);
}

// Runs each test with two equipment objects loaded, general data installed and saved memory set
// up, then puts the borrowed globals back. It relies on the instance kit of its base class to load
// the objects.
class MenuConditionsTest : public instancetest::InstanceTest {
protected:
    void SetUp() override {
        EquipmentData weapon = equiptest::Weapon(1, 0, 10);
        // The list has to be complete before Open, because the objects are fetched by these ids
        // right after it.
        kit.objects = {PLAYERKIT_EquipmentObject("weapon", kWeaponObject, weapon),
                       PLAYERKIT_EquipmentObject("item", kItemObject, equiptest::Item(5, 3, 1))};
        Open();
        s_weaponObject = Load(kWeaponObject);
        s_itemObject = Load(kItemObject);
        // Comes ahead of ResetState, which writes the saved chapter and the progress flags into
        // this memory.
        SAVE_InitSavedMemory();
        s_general.Install();
        // The order matters: the list-count test shortens the list to one name and expects
        // demo_yard to stay in it and MA01 to drop out.
        s_general.SetNoSaveUnits({"demo_yard", "MA01"});
        // The two rewards differ only in the unlocked flag, which is what row 50 tells apart.
        // Neither has conditions, so row 89 accepts the locked reward 8 as well. Number 99 is left
        // out to serve as the unknown reward.
        s_general.AddReward(7, 0, 0, {}, REWARD_UNLOCKED);
        s_general.AddReward(8, 0, 0, {}, 0);
        // Copied into a string of its own, and before ResetState, which overwrites the tracker's
        // name and the main state.
        m_unit = std::string(g_gameTracker.unitName);
        m_state = g_mainLoop.state;
        m_player = gPlayer;
        ResetState();
    }
    void TearDown() override {
        // Has to run first: it sets the unit and the main state to the baseline, and the lines
        // after it then put the values from before the test back.
        ResetState();
        snprintf(g_gameTracker.unitName, sizeof g_gameTracker.unitName, "%s", m_unit.c_str());
        g_mainLoop.state = m_state;
        gPlayer = m_player;
        g_generalGameData = nullptr;
    }
    std::string m_unit;
    int32_t m_state = 0;
    PlayerData* m_player = nullptr;
};

// One row of the condition table with the state it is asked in. For example, row 17 with a saved
// chapter of 2 answers true for argument 1, since 1 is before 2, and false for argument 2.
struct Case {
    int32_t row;
    // Applied on top of the baseline, so it sets only what the case is about.
    void (*state)();
    int32_t argument;
    bool expected;
    const char* what;
};

// For cases that ask about the bare baseline. The loop calls state without a null check, so a case
// must name a function here even when it changes nothing.
void None() {}

// Expected answers worked out from each row's rule by hand.
const Case kCases[] = {
    {1, [] { g_gameTracker.debugFlags4 = 0x40000; }, 0, true, "debug menus on"},
    {1, [] { g_gameTracker.debugFlags4 = 0x400000; }, 0, false, "only unlock-all"},
    {2, None, 0, false, "never"},
    {5, None, 0, true, "always"},
    {43, None, 0, true, "always"},
    {90, None, 0, true, "always"},
    {88, None, 0, false, "never"},

    // Saving: the hall of chapter 0 allows it; each rule on its own refuses.
    {10, None, 0, true, "in the hall"},
    {10, [] { SetUnit("demo_yard"); }, 0, false, "a no-save unit"},
    {10, [] { SetUnit("demo_yar"); }, 0, true, "a name is compared whole"},
    {10, [] { SetUnit("ma01"); }, 0, true, "case counts: only MA01 is listed"},
    {10, [] { SetUnit("MA01"); }, 0, false, "the listed name"},
    {10, [] { g_gameTracker.cineJump = 1; }, 0, false, "a cinematic requested"},
    {10, [] { g_gameTracker.gameFlags2 = 0x4; }, 0, false, "saving blocked"},
    {10, [] { SetSavedChapter(-1); }, 0, false, "no saved chapter"},
    {10, [] { Set(57, 1), Set(126, 30); }, 0, false, "a timed separate run without its screens"},
    {10, [] { Set(57, 1), Set(126, 0); }, 0, true, "a separate run with no countdown"},
    {11, [] { SetUnit("demo_yard"); }, 0, false, "a no-save unit"},
    {11, None, 0, true, "in the hall"},
    {12, [] { Set(57, 2); }, 0, true, "separate mode"},
    {13, [] { g_gameTracker.cineJump = 1; }, 0, true, "cinematic requested"},

    // Skipping a cinematic.
    {14, [] { g_mainLoop.state = MAINSTATE_FRONT_END, g_gameTracker.gameFlags = 0x800000; }, 0, true, "front end"},
    {14, [] { g_gameTracker.gameFlags = 0x800000; }, 0, false, "no cinematic"},
    {14, [] { g_gameTracker.gameFlags = 0x800000, g_gameTracker.cineJump = 1; }, 0, true, "cinematic, skippable"},
    {14, [] { g_gameTracker.cineJump = 1; }, 0, false, "cinematic, skip bit clear"},
    {14, [] { g_gameTracker.gameFlags = 0x800000, g_gameTracker.cineJump = 1, g_gameTracker.skipBlock = 1; }, 0,
     false, "skip blocked"},
    {14, [] {
         // These two settings alone make the cinematic skippable, as a case above shows, so a
         // refusal here can come only from the overlay.
         g_gameTracker.gameFlags = 0x800000, g_gameTracker.cineJump = 1;
         // The current level comes first and the target second. With both at 50 the overlay is not
         // moving and still covers part of the picture, which refuses the skip.
         g_gameTracker.fadeChannels[10] = FadeChannel{50, 50, 1};
     }, 0, false, "black overlay at rest above 0"},
    {14, [] {
         g_gameTracker.gameFlags = 0x800000, g_gameTracker.cineJump = 1;
         // The level is the same 50, but the target of 0 means the overlay is already clearing, so
         // it no longer stands in the way.
         g_gameTracker.fadeChannels[10] = FadeChannel{50, 0, 1};
     }, 0, true, "black overlay falling"},
    {15, [] { g_gameTracker.cineJump = 1; }, 0, true, "cinematic busy"},
    {15, None, 0, false, "nothing playing"},
    {16, [] { Set(52, 1.5f); }, 0, true, "chapter 1.5"},
    {16, [] { Set(52, 2); }, 0, false, "chapter 2"},
    {17, [] { SetSavedChapter(2); }, 1, true, "1 before chapter 2"},
    {17, [] { SetSavedChapter(2); }, 2, false, "2 is not before 2"},
    {19, None, -4, true, "non-zero"},
    {19, None, 0, false, "zero"},
    {20, [] { g_mainLoop.state = MAINSTATE_FRONT_END; }, 0, true, "front end"},
    {20, None, 0, false, "play"},
    {21, [] { SetUnit("MA3x"); }, 0, true, "hub names in any case"},
    {21, [] { SetUnit("ma3"); }, 1, false, "only with argument 0"},
    {21, [] { SetUnit("max"); }, 0, false, "no digit"},
    {23, [] { g_gameTracker.pauseHold = 1; }, 0, true, "saving from the menu"},

    // Chapter rows of the profile: byte 3 unlocked, 4 every level, 5 hard.
    {24, [] { g_gameTracker.debugFlags4 = 0x400000; }, 9, true, "unlock-all past 4"},
    {24, [] { ChapterRow(2)[3] = 1; }, 2, true, "row 2 unlocked"},
    {24, [] { ChapterRow(2)[3] = 1; }, 3, false, "row 3 locked"},
    {24, [] { ChapterRow(2)[3] = 1, SetSavedChapter(2); }, -1, true, "negative: the saved chapter"},
    {24, None, 5, false, "past the rows"},
    {25, [] { ChapterRow(4)[3] = 1; }, 4, true, "row 4 unlocked"},
    {26, [] { ChapterRow(1)[5] = 1; }, 1, true, "row 1 hard"},
    {26, [] { ChapterRow(1)[4] = 1; }, 1, false, "byte 4 is not byte 5"},
    {26, [] { ChapterRow(0)[5] = 1; }, 666, true, "666 is chapter 0"},
    {26, [] { ChapterRow(1)[5] = 1, SetSavedChapter(1); }, -1, true, "-1 with variable 56 at 0"},
    {26, [] { ChapterRow(3)[5] = 1, Set(56, 3), SetSavedChapter(1); }, -1, true, "-1 is variable 56"},
    {26, None, 5, false, "past the rows"},
    {27, [] { ChapterRow(2)[4] = 1; }, 2, true, "row 2 every level"},
    {28, [] { LE_Put16(g_profileData, kProfileFlags, 0x40); }, 0, true, "game completed"},
    {28, [] { LE_Put16(g_profileData, kProfileFlags, 0x80); }, 0, false, "another bit"},
    {29, [] { gPlayer = nullptr; }, 0, false, "no player"},

    // The hands: 31 slot 4, 32 slot 0, 33 first pair, 34 second pair, 35 single.
    {31, [] { Hold(kSlotGrapple); }, 0, true, "slot 4"},
    {31, [] { Hold(kSlotFirstWeapon); }, 0, false, "slot 0 is not slot 4"},
    {32, [] { Hold(kSlotFirstWeapon); }, 0, true, "slot 0"},
    {33, [] { Hold(kSlotFirstPair); }, 0, true, "first pair"},
    {34, [] { Hold(kSlotSecondPair); }, 0, true, "second pair"},
    {35, [] { Hold(kSlotSingle); }, 0, true, "single"},
    {35, [] { Hold(kSlotFirstPair); }, 0, false, "another slot"},
    {36, [] { Reserve(0, 6); }, 1, true, "empty pair, reserve left"},
    {36, [] { Reserve(0, 6), Pair(kSlotFirstPair, 1); }, 1, false, "still loaded"},
    {36, [] { Reserve(2, 6); }, 2, true, "second pair"},
    {36, [] { Reserve(1, 6); }, 3, true, "single weapon"},
    {36, [] { Reserve(1, 6); }, 4, false, "no such weapon"},
    {37, [] { Items(3); }, 83, true, "full"},
    {37, [] { Items(2); }, 83, false, "room left"},
    {37, None, 83, false, "no entry"},
    {37, None, 4000, false, "past the entries"},

    // Game variables named by the data: outside the table is false.
    {38, [] { Set(kSpare, 0); }, kSpare, true, "zero"},
    {38, [] { Set(kSpare, 0.5f); }, kSpare, false, "not zero"},
    {38, None, kGameVariableCount, false, "past the table"},
    {38, None, -1, false, "below the table"},
    {39, [] { Set(kSpare, 99.5f); }, kSpare, true, "below 100"},
    {39, [] { Set(kSpare, 100); }, kSpare, false, "100"},
    {39, None, kGameVariableCount, false, "past the table"},
    {75, [] { Set(kSpare, 0.9995f); }, kSpare, true, "0.9995 counts as 1"},
    {75, [] { Set(kSpare, 1.0009f); }, kSpare, true, "1.0009 counts as 1"},
    {75, [] { Set(kSpare, 0.998f); }, kSpare, false, "0.998 does not"},
    {75, None, kGameVariableCount + 3, false, "past the table"},
    {76, [] { Set(kSpare, 1.9995f); }, kSpare, true, "2"},
    {77, [] { Set(kSpare, 3); }, kSpare, true, "3"},
    {78, [] { Set(kSpare, 3); }, kSpare, false, "3 is not 4"},
    {79, [] { Set(kSpare, 5.0005f); }, kSpare, true, "5"},

    // Fade group levels: ids outside 1 to 27 are always hidden.
    {40, None, 0, true, "group 0"},
    {40, None, 28, true, "group 28"},
    {40, None, 5, false, "group 5 shown"},
    {42, [] { g_gameTracker.exitRequest = 3; }, 0, true, "game over"},
    {42, [] { g_gameTracker.exitRequest = 12; }, 0, true, "game-over screens"},
    {42, [] { g_gameTracker.exitRequest = 7; }, 0, false, "next chapter"},
    {50, None, 7, true, "unlocked reward"},
    {50, None, 8, false, "reward still locked"},
    {50, None, 99, false, "no such reward"},
    {89, None, 8, true, "reward without conditions"},
    {89, None, 99, false, "no such reward"},
    {51, [] { GAMEVAR_SetCounter(13, 1); }, 13, true, "counter 13"},
    {51, [] { GAMEVAR_SetCounter(14, 1); }, 14, false, "counter 14 is outside"},
    {51, [] { GAMEVAR_SetCounter(3, 0); }, 3, false, "counter at 0"},
    {52, [] { LE_Put16(g_savedMemoryLive, kSaveProgressFlags, 0x0200); }, 9, true, "flag 9"},
    {52, [] { LE_Put16(g_savedMemoryLive, kSaveProgressFlags, 0x0200); }, 8, false, "flag 8"},
    {52, [] { LE_Put16(g_savedMemoryLive, kSaveProgressFlags, 0xFFFF); }, 16, false, "flag 16 is outside"},

    // Chapter choice: 66 refuses chapter 0 in a hub, 67 the locked saved chapter.
    {66, [] { SetUnit("ma01"), g_gameTracker.debugFlags4 = 0x400000; }, 0, false, "chapter 0 in a hub"},
    {66, [] { g_gameTracker.debugFlags4 = 0x400000; }, 9, true, "unlock-all"},
    {66, [] { ChapterRow(3)[3] = 1; }, 3, true, "row 3 unlocked"},
    {66, None, 3, false, "row 3 locked"},
    {67, [] { SetSavedChapter(1); }, 0, true, "saved chapter locked"},
    {67, [] { SetSavedChapter(1), ChapterRow(1)[3] = 1; }, 0, false, "saved chapter unlocked"},
    {67, [] { SetSavedChapter(1), g_mainLoop.state = MAINSTATE_FRONT_END; }, 0, false, "front end"},
    {67, [] { SetSavedChapter(1), g_gameTracker.debugFlags4 = 0x400000; }, 0, false, "unlock-all"},

    // Variables 508 to 510.
    {80, [] { Set(509, 1); }, 0, true, "509 is 1"},
    {80, None, 0, false, "all 0"},
    {81, [] { Set(508, 1); }, 0, false, "508 is 1"},
    {82, [] { Set(508, 1); }, 0, true, "508 is not 2"},
    {83, None, 0, true, "508 is 0"},
    {84, [] { Set(508, 2); }, 0, true, "508 is 2"},
    {85, [] { Set(510, 2); }, 0, true, "510 above 1"},
    {85, [] { Set(510, 1); }, 0, false, "510 at 1"},
    {86, [] { Set(57, 1); }, 0, true, "separate mode"},
    {96, [] { g_gameTracker.playState = 6; }, 6, true, "paused"},
    {96, [] { g_gameTracker.playState = 6; }, 0, false, "not running"},
    {104, [] { g_hudText.textId = 12, g_hudText.kind = 4; }, 0, true, "kind-4 prompt"},
    {104, [] { g_hudText.textId = 12, g_hudText.kind = 3; }, 0, false, "kind-3 prompt"},

    // The weapon display, by argument.
    {105, [] { Hold(kSlotFirstWeapon); }, 0, true, "slot 0 held"},
    {105, None, 0, false, "slot 0 empty"},
    {105, [] { Hold(kSlotFirstPair); }, 1, false, "first pair without ammunition"},
    {105, [] { Hold(kSlotFirstPair), Reserve(0, 1); }, 1, true, "first pair with a reserve"},
    {105, [] { Hold(kSlotFirstPair), gPlayer->weaponSlot = 1; }, 1, true, "first pair chosen"},
    {105, [] { Hold(kSlotFirstPair, true, 1u << 23); }, 1, true, "first pair needs none"},
    {105, [] { Pair(kSlotSecondPair, 4); }, 2, true, "second pair loaded"},
    {105, [] { Pair(kSlotSecondPair, 4), Set(44, 1); }, 2, false, "second pair's other weapon chosen"},
    {105, [] { Pair(kSlotSecondPair, 4), Set(44, 1); }, 4, true, "second pair's other weapon"},
    {105, [] { Hold(kSlotSingle), gPlayer->weaponSlot = 3; }, 3, true, "single chosen"},
    {105, [] { Hold(kSlotSingle), gPlayer->weaponSlot = 3; }, 5, false, "single's other unchosen"},
    {105, [] { Hold(kSlotSingle), gPlayer->weaponSlot = 5, Set(45, 1); }, 5, true, "single's other chosen"},
    {105, [] { Hold(kSlotFirstWeapon); }, 6, false, "no such argument"},
    {106, [] { Hold(kSlotSecondPair), Set(67, 2); }, 0, true, "weapon and slot"},
    {106, [] { Hold(kSlotGrapple), Set(67, 2); }, 0, false, "slot 4 is no weapon slot"},
    {107, [] { Hold(kSlotFirstWeapon), Set(67, -1); }, 0, true, "weapon without slot"},
    {107, [] { Hold(kSlotFirstWeapon), Set(67, 0); }, 0, false, "slot 0"},
    {108, [] { Set(51, 3.7f); }, 3, true, "whole part 3"},
    {108, [] { Set(51, 3.7f); }, 4, false, "not rounded"},
    {109, [] { Hold(kSlotSingle, true, 1u << 23); }, 0, true, "bit 23 set"},
    {109, [] { Hold(kSlotSingle, true, 1u << 22); }, 0, false, "bit 22 only"},
    {110, [] { Hold(kSlotSingle, true, 1u << 22); }, 0, true, "bit 23 clear"},
    {110, None, 0, false, "empty slot"},
    {110, [] { Hold(kSlotSingle); }, 0, false, "no weapon record"},
    {111, [] { Hold(kSlotSecondPair, true, 1u << 23); }, 0, true, "second pair bit set"},
    {112, [] { Hold(kSlotSingle, true, 0); }, 0, false, "second pair empty"},
    {113, [] { Hold(kSlotFirstPair, true, 0xFFFFFFFF); }, 0, true, "first pair bit set"},
    {114, [] { Hold(kSlotFirstPair, true, 0); }, 0, true, "first pair bit clear"},
    {115, [] { Set(53, 2), Set(302, 1); }, 0, true, "level 2 done"},
    {115, [] { Set(53, 2); }, 0, false, "level 2 not done"},
    {115, [] { Set(53, 15), Set(315, 1); }, 0, false, "level 15 is outside"},
    {115, [] { Set(53, -1); }, 0, false, "negative level"},
    {116, [] { SetUnit("demo_yard"); }, 0, true, "no-save unit"},
    {116, [] { g_gameTracker.gameFlags = 0x800000, g_gameTracker.cineJump = 1; }, 0, true, "skippable cinematic"},
    {116, None, 0, false, "neither"},
    {117, [] { SetUnit("Ma2"); }, 0, true, "hub"},
    {117, [] { Set(57, 1); }, 0, true, "separate mode"},
    {117, None, 0, false, "neither"},
    {118, [] { g_gameTracker.skipBlock = 1; }, 0, true, "skip blocked"},
};

// Walks the whole table in one test, rebuilding the state for each case. A wrong answer is
// reported with its row and description and the walk goes on, so one run shows all the rows that
// fail.
TEST_F(MenuConditionsTest, RowsAnswerTheStateTheyRead) {
    PlayerData player{};
    for (const Case& c : kCases) {
        // Set anew for each case, because the case for row 29 leaves gPlayer null.
        gPlayer = &player;
        ResetState();
        // Follows ResetState, which removes the instances that the slots of this record may still
        // refer to from the case before.
        player = PlayerData{};
        // Slots count from 0, so -1 is needed to mean that nothing is chosen. Cases that depend on
        // a choice set their own, as those of row 105 do with 1, 3 and 5.
        player.weaponSlot = -1;
        player.itemSlot = -1;
        // Runs after all the clearing, which would wipe what it sets.
        c.state();
        const MenuCondition test = MENU_GetConditionCallback(c.row);
        // Stops the test rather than going on, because the next line calls through this pointer.
        ASSERT_NE(test, nullptr) << c.row;
        // Only the low byte of an answer counts as its truth value: 0x100 would be false, so
        // comparing the whole number with zero would be wrong.
        EXPECT_EQ((test(c.argument) & 0xFF) != 0, c.expected) << "row " << c.row << ": " << c.what;
    }
}

// The option snapshot: no snapshot, or one that still matches, is no change.
TEST_F(MenuConditionsTest, OptionChangesCountOnlyAgainstASnapshot) {
    const MenuCondition changed = MENU_GetConditionCallback(41);
    // A menu test before this one may have left a snapshot held: taking one
    // and restoring it at once lets it go without changing an option.
    GAMEVAR_SnapshotOptions();
    GAMEVAR_RestoreOptions();
    // Read once the snapshot is gone, so it is the value really in force. If it is 0, the test
    // sets 1, snapshots 1, goes back to 0 to make a difference, gets 1 from the restore and
    // finally leaves 0.
    const float before = GAMEVAR_Get(GV_PROFILE_OPTION_33);
    // Changes an option while no snapshot is held: with nothing to compare against, row 41 must
    // not report a change.
    Set(GV_PROFILE_OPTION_33, before + 1.0f);
    EXPECT_FALSE(changed(0) & 0xFF) << "no snapshot";
    // Taken with the option already at before + 1, so that value, not the one the test began with,
    // is what later counts as unchanged.
    GAMEVAR_SnapshotOptions();
    EXPECT_FALSE(changed(0) & 0xFF) << "unchanged";
    Set(GV_PROFILE_OPTION_33, before);
    EXPECT_TRUE(changed(0) & 0xFF) << "changed";
    GAMEVAR_RestoreOptions();
    // Shows that restoring brings back the snapshot's value and not the one set after it.
    EXPECT_EQ(GAMEVAR_Get(GV_PROFILE_OPTION_33), before + 1.0f);
    // This option is not in kTouchedVariables, so ResetState would not put it back. The checks
    // above do not stop the test when they fail, so this line is still reached.
    Set(GV_PROFILE_OPTION_33, before);
}

// Without general data, or with a list that holds fewer names than the
// units around, only listed names count.
TEST_F(MenuConditionsTest, NoSaveListReadsOnlyItsCount) {
    // Looked up once and then called while the data changes beneath it, so the condition has to
    // read the unit and the list afresh on each call.
    const MenuCondition canSave = MENU_GetConditionCallback(11);
    // Lowers only the count; both names stay in the list. A reader that ran on to the end of the
    // names would still find MA01 and refuse.
    LE_Put32(s_general.record, kGeneralNoSaveCountOffset, 1);  // "MA01" lies past the count
    SetUnit("MA01");
    EXPECT_TRUE(canSave(0) & 0xFF);
    SetUnit("demo_yard");
    // The first name is still within the count of 1, which shows that the list was shortened and
    // not switched off.
    EXPECT_FALSE(canSave(0) & 0xFF);
    // The unit is still demo_yard, refused just above, so the changed answer can come only from
    // the missing data. SetUp installs the data again for the next test.
    g_generalGameData = nullptr;
    EXPECT_TRUE(canSave(0) & 0xFF);
}

}  // namespace

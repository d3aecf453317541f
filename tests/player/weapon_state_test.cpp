// The weapon state machine with kit weapons in her slots: a fire press
// while holstered, the fire phases, the hand a pair fires from, reloading,
// refused requests, and the weapon keys' cycling and the use of items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game_variables.h"
#include "player/equipment/aim_record.h"
#include "player/equipment/equipment.h"
#include "player/equipment/equipment_data.h"
#include "player/equipment_slots.h"
#include "player/targets/aim_point.h"
#include "player/targets/target_lists.h"
#include "player/weapon_state.h"
#include "camera/camera.h"
#include "tests/player/equipment_test_kit.h"
#include "tests/player/markup/markup_records_kit.h"
#include "tests/player/player_test_kit.h"

namespace {

using namespace playertest;

constexpr int32_t kPairObject = 40, kInstantObject = 41, kDrawnObject = 42, kHealthObject = 43;

// A pair of slot 1 (ammunition type 0, clip 10) whose four phases last 3,
// 2, 2 and 2 frames.
EquipmentData PairData() {
    EquipmentData data = equiptest::Weapon(1, 0, 10, WEAPONFLAG_SECOND_OBJECT);
    data.phaseTimes[0] = 3.0f;
    data.phaseTimes[1] = data.phaseTimes[2] = data.phaseTimes[3] = 2.0f;
    return data;
}

class WeaponTest : public PlayerTest {
public:
    void Start(uint8_t aimHold = 0) {
        PlayerKitTuning tuning;
        tuning.aimHoldTime = aimHold;
        tuning.aimFadeFrames[0] = 10;
        tuning.aimFadeFrames[1] = 20;
        EquipmentData instant = equiptest::Weapon(2, 0, 10);  // every phase 0
        EquipmentData drawn = PairData();
        drawn.drawAnim = 0;  // a draw animation to wait for
        kit.objects = {PLAYERKIT_Object("nyra", kNyra, tuning),
                       PLAYERKIT_EquipmentObject("pair", kPairObject, PairData()),
                       PLAYERKIT_EquipmentObject("instant", kInstantObject, instant),
                       PLAYERKIT_EquipmentObject("drawn", kDrawnObject, drawn),
                       PLAYERKIT_EquipmentObject("health", kHealthObject, equiptest::Item(5, 3, 1))};
        Open();
        player = Born(Load(kNyra), Vector(0.0f, 0.0f, 0.0f));
        ASSERT_NE(gPlayer, nullptr);
        gPlayer->weaponsAllowed = 1;
        gPlayer->targetingMode = 0;
        gPlayer->weaponHoldTimer = 0.0f;
        gPlayer->controlFlags = 0;
    }
    Instance* Weapon(int32_t object, uint8_t loaded) {
        return equiptest::MakeEquipment(Born(Load(object)), true, 0, loaded);
    }
    // A weapon in slot `slot`, selected and shown; a pair gets its second
    // hand when loadedB is not negative.
    void Arm(int32_t slot, int32_t object, int loadedA, int loadedB = -1) {
        hands[0] = Weapon(object, uint8_t(loadedA));
        hands[1] = loadedB >= 0 ? Weapon(object, uint8_t(loadedB)) : nullptr;
        PLAYER_SetSlotInstance(slot, 0, hands[0]);
        PLAYER_SetSlotInstance(slot, 1, hands[1]);
        gPlayer->weaponSlot = gPlayer->hudSlot = int8_t(slot);
    }
    // The weapon drawn and ready in her hands.
    void Ready(int32_t slot) {
        gPlayer->heldSlot = int8_t(slot);
        gPlayer->weaponState = WEAPON_READY;
    }
    static int32_t Loaded(Instance* hand) { return equiptest::RecordOf(hand)->record.loaded; }
    // The state changes the machine printed.
    static std::vector<std::string> Changes(const std::string& out) {
        std::vector<std::string> lines;
        size_t at = 0;
        while ((at = out.find("Player weapon: ", at)) != std::string::npos) {
            const size_t end = out.find(" (", at);
            lines.push_back(out.substr(at + 15, end - at - 15));
            at = end;
        }
        return lines;
    }

    Instance* hands[2] = {nullptr, nullptr};
};

TEST_F(WeaponTest, AFirePressWhileHolsteredDrawsAndFiresWhenTheDrawEnds) {
    Start();
    Arm(1, kDrawnObject, 4, 4);
    ASSERT_TRUE(PLAYER_PressFire(false));
    EXPECT_EQ(gPlayer->weaponState, WEAPON_DRAW);
    EXPECT_EQ(gPlayer->heldSlot, 1);
    EXPECT_TRUE(gPlayer->controlFlags & WEAPONCTRL_FIRE_PENDING);
    // A second press during the draw only keeps the fire pending.
    EXPECT_TRUE(PLAYER_PressFire(false));
    EXPECT_EQ(gPlayer->weaponState, WEAPON_DRAW);
    EXPECT_TRUE(PLAYER_OnWeaponAnimDone(player));
    EXPECT_EQ(gPlayer->weaponState, WEAPON_FIRE1);
    EXPECT_FALSE(gPlayer->controlFlags & WEAPONCTRL_FIRE_PENDING);
    EXPECT_FLOAT_EQ(gPlayer->weaponPhaseTime, 3.0f);
    // The end was handled this frame: a second report changes nothing.
    EXPECT_TRUE(PLAYER_OnWeaponAnimDone(player));
    EXPECT_EQ(gPlayer->weaponState, WEAPON_FIRE1);
}

TEST_F(WeaponTest, PhasesRunOutInTurnAndZeroTimesPassInOneCall) {
    Start(10);
    Arm(1, kPairObject, 4, 4);
    Ready(1);
    PLAYER_PressFire(false);
    EXPECT_EQ(gPlayer->weaponState, WEAPON_FIRE1);
    // The timers leave a run-out phase at exactly 0; the advance moves on.
    std::vector<int32_t> seen;
    for (int frame = 0; frame < 20 && gPlayer->weaponState != WEAPON_READY; ++frame) {
        gPlayer->weaponPhaseTime = 0.0f;
        PLAYER_AdvanceWeaponPhase();
        seen.push_back(gPlayer->weaponState);
    }
    // Phase 4 runs out into the end, which (the aim still held) goes back
    // to ready.
    EXPECT_EQ(seen, (std::vector<int32_t>{WEAPON_FIRE2, WEAPON_FIRE3, WEAPON_FIRE4, WEAPON_READY}));

    Arm(2, kInstantObject, 4);
    Ready(2);
    testing::internal::CaptureStderr();
    PLAYER_PressFire(false);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Changes(out), (std::vector<std::string>{"2 -> 3", "3 -> 4", "4 -> 5", "5 -> 6", "6 -> 7", "7 -> 2"}));
}

TEST_F(WeaponTest, RequestsThatChangeNothing) {
    Start();
    Arm(1, kPairObject, 4, 4);
    Ready(1);
    testing::internal::CaptureStderr();
    PLAYER_SetWeaponState(WEAPON_READY);  // the current state replays nothing
    EXPECT_EQ(Changes(testing::internal::GetCapturedStderr()), std::vector<std::string>{});
    for (int32_t bad : {12, -1, 1000}) {
        testing::internal::CaptureStderr();
        PLAYER_SetWeaponState(bad);
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(gPlayer->weaponState, WEAPON_READY) << bad;
        EXPECT_NE(out.find("refused"), std::string::npos) << bad;
    }
    // With the held slot emptied any request falls back to state 0.
    PLAYER_SetSlotInstance(1, 0, nullptr);
    PLAYER_SetWeaponState(WEAPON_FIRE1);
    EXPECT_EQ(gPlayer->weaponState, WEAPON_NONE);
}

// Each case loads the two hands, fires once and names the hand expected to
// fire (-1: refused) and what the shot spends.
TEST_F(WeaponTest, APairFiresFromTheFullerHandAndAnEmptyOneOnlyUnderThePhaseCamera) {
    struct Case {
        const char* what;
        int a, b;
        bool phaseCamera;
        int hand;           // -1 refused
        int reserveSpent;
    } cases[] = {
        {"second hand fuller", 3, 5, false, 1, 0},
        {"first hand fuller", 5, 3, false, 0, 0},
        {"equal hands: the first", 4, 4, false, 0, 0},
        {"first empty, second loaded", 0, 2, false, 1, 0},
        {"both empty", 0, 0, false, -1, 0},
        {"both empty under the phase camera: a reserve cartridge", 0, 0, true, 0, 1},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gPlayer->controlFlags = 0;
        gPlayer->eventFlags = 0;
        Arm(1, kPairObject, c.a, c.b);
        Ready(1);
        gPlayer->ammoReserve[0] = 20;
        if (c.phaseCamera) gPlayer->controlFlags |= PLAYERCTRL_29;
        const bool pressed = PLAYER_PressFire(false);
        EXPECT_EQ(pressed, c.hand >= 0);
        if (!pressed) {
            EXPECT_EQ(gPlayer->weaponState, WEAPON_READY);
            continue;
        }
        ASSERT_TRUE(PLAYER_FireWeapon());
        // One shot a phase.
        EXPECT_FALSE(PLAYER_FireWeapon());
        const int before[2] = {c.a, c.b};
        for (int h = 0; h < 2; ++h) {
            const int spent = h == c.hand && before[h] > 0 ? 1 : 0;
            EXPECT_EQ(Loaded(hands[h]), before[h] - spent) << "hand " << h;
        }
        EXPECT_EQ(gPlayer->ammoReserve[0], 20 - c.reserveSpent);
        EXPECT_TRUE(gPlayer->eventFlags & PLAYEREVENT_SHOT);
    }
}

// Both hands empty: a reload needs cartridges in the reserve unless the
// weapon is unlimited, which variable 66 shows.
TEST_F(WeaponTest, ReloadingFillsTheHandsFromTheReserveOrIsRefused) {
    struct Case {
        const char* what;
        uint32_t weaponFlags;
        int reserve;
        int loadedAfter;  // each hand
        int reserveAfter;
        float variable66;
    } cases[] = {
        {"a reserve of 25 fills both clips of 10", 0, 25, 10, 5, 0.0f},
        {"a reserve of 15 fills the first clip and half the second", 0, 15, -1, 0, 0.0f},
        {"an empty reserve is refused", 0, 0, 0, 0, 0.0f},
        {"an unlimited weapon reloads from nothing", WEAPONFLAG_UNLIMITED, 0, 10, 0, 1.0f},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gPlayer->controlFlags = 0;
        Arm(1, kPairObject, 0, 0);
        Ready(1);
        // The flag lives in the loaded object data; set it for this case.
        const_cast<EquipmentData*>(EQUIP_GetData(hands[0]))->weaponFlags = WEAPONFLAG_SECOND_OBJECT | c.weaponFlags;
        gPlayer->ammoReserve[0] = uint16_t(c.reserve);
        GAMEVAR_Set(66, -5.0f, true);
        EXPECT_TRUE(PLAYER_TryReload());
        EXPECT_FLOAT_EQ(GAMEVAR_Get(66), c.variable66);
        if (c.loadedAfter >= 0) {
            EXPECT_EQ(Loaded(hands[0]), c.loadedAfter);
            EXPECT_EQ(Loaded(hands[1]), c.loadedAfter);
        } else {
            EXPECT_EQ(Loaded(hands[0]) + Loaded(hands[1]), 15);
        }
        EXPECT_EQ(gPlayer->ammoReserve[0], c.reserveAfter);
        if (c.loadedAfter == 0) EXPECT_EQ(gPlayer->weaponState, WEAPON_READY);
    }
}

TEST_F(WeaponTest, AReloadIsNotNeededWhileAHandHoldsCartridges) {
    Start();
    Arm(1, kPairObject, 0, 3);
    Ready(1);
    gPlayer->ammoReserve[0] = 20;
    EXPECT_FALSE(PLAYER_TryReload());
    EXPECT_EQ(gPlayer->weaponState, WEAPON_READY);
    // The reload request tops up a hand short of its clip.
    gPlayer->controlFlags |= WEAPONCTRL_RELOAD_REQUEST;
    EXPECT_TRUE(PLAYER_TryReload());
    EXPECT_FALSE(gPlayer->controlFlags & WEAPONCTRL_RELOAD_REQUEST);
    EXPECT_EQ(Loaded(hands[0]), 10);
    EXPECT_EQ(Loaded(hands[1]), 10);
    EXPECT_EQ(gPlayer->ammoReserve[0], 3);
}

// The weapon keys' group 4 holds slots 0 to 3 and four empty places; each
// case fills some slots and steps from an index.
TEST_F(WeaponTest, CyclingSkipsEmptyPlacesAndEmptySlots) {
    struct Case {
        const char* what;
        std::vector<int32_t> filled;
        int32_t from, step;
        int32_t cursor;  // expected
        int32_t hudSlot;
    } cases[] = {
        {"back from 0 wraps to 7 and walks down to the last weapon", {0, 1, 2}, 0, -1, 2, 2},
        {"forward from the last weapon wraps past the empty places to 0", {0, 1, 2}, 2, 1, 0, 0},
        {"an empty slot is skipped", {0, 2}, 0, 1, 2, 2},
        {"a lone weapon stays chosen", {1}, 1, 1, 1, 1},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PLAYER_ResetEquipment();
        for (int32_t slot : c.filled) PLAYER_SetSlotInstance(slot, 0, Weapon(kInstantObject, 1));
        gPlayer->groups[4].cursor = c.from;
        gPlayer->hudSlot = -1;
        PLAYER_CycleEquipment(4, int8_t(c.step));
        EXPECT_EQ(gPlayer->groups[4].cursor, c.cursor);
        EXPECT_EQ(gPlayer->hudSlot, c.hudSlot);
        // The weapon chosen is the one on show; the others are put out of sight.
        for (int32_t slot : c.filled)
            EXPECT_EQ((PLAYER_GetSlotInstance(slot, 0)->flags & INSTANCE_FLAG_HIDDEN) != 0, slot != c.hudSlot)
                << "slot " << slot;
    }
    // Groups outside 0 to 4 are refused.
    const int32_t cursor = gPlayer->groups[4].cursor;
    PLAYER_CycleEquipment(5, 1);
    PLAYER_CycleEquipment(-1, 1);
    EXPECT_EQ(gPlayer->groups[4].cursor, cursor);
}

TEST_F(WeaponTest, UsingAHealthItemTellsItAndAnEmptyOneIsRefused) {
    Start();
    Instance* health = equiptest::MakeEquipment(Born(Load(kHealthObject)), false, 2);
    PLAYER_SetSlotInstance(5, 0, health);
    PLAYER_UseItem(5);
    EXPECT_EQ(equiptest::RecordOf(health)->lastMessage, kMessageItemUse);
    EXPECT_TRUE(gPlayer->eventFlags & 0x200);
    const int32_t told = equiptest::RecordOf(health)->messages;
    equiptest::RecordOf(health)->record.count = 0;
    PLAYER_UseItem(5);
    EXPECT_EQ(equiptest::RecordOf(health)->messages, told);
    // Slots outside 0 to 39 are refused.
    const int8_t held = gPlayer->heldSlot;
    PLAYER_UseItem(40);
    PLAYER_UseItem(-2);
    EXPECT_EQ(gPlayer->heldSlot, held);
}

}  // namespace

namespace {

// A leap's configuration holds category 0 against the weapons' per-frame
// reconfiguring until it is restored; then the category is free again.
// Only the two contact words on their own let her go while she aims: a
// word that carries either bit among others keeps the aim and the weapon.
// Targeting mode 1 with its second timer running keeps every other release
// out of the way; with nothing to aim at the aim is merely armed.
TEST_F(WeaponTest, TheLetGoContactWordsCountOnlyAlone) {
    const struct {
        uint32_t contact;
        bool letGo;
    } cases[] = {
        {0x40000, true}, {0x100, true}, {0x40100, false}, {0x40001, false}, {0x140, false}, {0, false},
    };
    Start();
    GAMEVAR_Set(17, 1.0f, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contact);
        Arm(2, kInstantObject, 5);
        Ready(2);
        gPlayer->targetingMode = 1;
        gPlayer->weaponTimerB = 5.0f;
        gPlayer->controlFlags = PLAYERCTRL_AIMING | PLAYERCTRL_IN_HANDS;
        gPlayer->contactFlags = c.contact;
        PLAYER_UpdateEquipment(player);
        if (c.letGo) {
            EXPECT_EQ(gPlayer->weaponState, WEAPON_NONE);
            EXPECT_EQ(gPlayer->heldSlot, -1);
            EXPECT_FALSE(gPlayer->controlFlags & PLAYERCTRL_SPECIAL_AIMING);
        } else {
            EXPECT_EQ(gPlayer->weaponState, WEAPON_READY);
            EXPECT_EQ(gPlayer->heldSlot, 2);
            EXPECT_TRUE(gPlayer->controlFlags & PLAYERCTRL_AIM_ARMED);
        }
    }
    GAMEVAR_Set(17, 0.0f, false);
}

TEST_F(WeaponTest, ALeapConfigurationHoldsUntilRestored) {
    Start();
    PlayerTargetCategory* aim = PLAYER_GetTargetCategory(0);
    ASSERT_NE(aim, nullptr);
    const TargetCategoryConfig* before = aim->active;
    static const TargetCategoryConfig leap{0, 0};
    static const TargetCategoryConfig other{0, 0};
    PLAYER_SetLeapTargetConfig(&leap);
    EXPECT_EQ(aim->active, &leap);
    // What the aiming code sets each frame does not take it over.
    PLAYER_SetCategoryActiveConfig(0, &other, false);
    EXPECT_EQ(aim->active, &leap);
    PLAYER_RestoreLeapTargetConfig(&leap);
    // Not aiming: the category goes back to its own configuration.
    EXPECT_EQ(aim->active, aim->base);
    PLAYER_SetCategoryActiveConfig(0, &other, false);
    EXPECT_EQ(aim->active, &other);
    PLAYER_SetCategoryActiveConfig(0, before, false);
}

// The reticle fades in over 10 frames as the aim begins and out over 20 as
// it ends; a fade reversed half-way goes on from the matching point.
TEST_F(WeaponTest, TheReticleFadesInAndOutWithTheAim) {
    Start();
    Arm(1, kPairObject, 4, 4);
    Ready(1);
    AimRecord* aim = gPlayer->aimController;
    ASSERT_NE(aim, nullptr);
    TargetRecord* target = PLAYER_GetManualTarget();
    gPlayer->controlFlags = PLAYERCTRL_AIM_ARMED;
    aim->target = target;
    PLAYER_BeginAim();
    ASSERT_TRUE(gPlayer->controlFlags & PLAYERCTRL_AIMING);
    EXPECT_EQ(aim->countdowns[1], 10.0f);
    EXPECT_TRUE(aim->flags & AIMREC_COUNTDOWN2_MODE);
    // Already aiming: a second begin leaves the fade alone.
    aim->countdowns[1] = 5.0f;
    aim->target = target;
    PLAYER_BeginAim();
    EXPECT_EQ(aim->countdowns[1], 5.0f);
    // Half-way in, the aim ends: the fade out starts half-way, 10 of 20.
    aim->target = target;
    PLAYER_EndAim();
    EXPECT_EQ(aim->countdowns[1], 10.0f);
    EXPECT_FALSE(aim->flags & AIMREC_COUNTDOWN2_MODE);
    // Half-way out, the aim begins again: 5 of 10 frames of fade in left.
    aim->target = target;
    PLAYER_BeginAim();
    EXPECT_EQ(aim->countdowns[1], 5.0f);
    // Letting go of the target while aiming fades it out as well.
    aim->countdowns[1] = 0.0f;
    aim->target = target;
    PLAYER_ReleaseWeaponTarget();
    EXPECT_EQ(aim->countdowns[1], 20.0f);
    EXPECT_FALSE(gPlayer->controlFlags & PLAYERCTRL_AIMING);
}

// The slot-3 item's fade while she looks through the aim view (local 30):
// with the camera still blending it follows the blend when slot 0 is her
// weapon (1 - 5/20) and stays as it was for another; once the blend is done
// it is gone while another weapon (or none) is selected, and with slot 3 in
// her hand it fades in over its draw and out over its put-away by the share
// of the upper-body animation played (none here: this heroine has no upper
// body section), seen otherwise; selected but not in her hand it stays.
// Outside the view it is always seen. Its style byte is cleared throughout.
TEST_F(WeaponTest, TheSlot3ItemFadesWithTheAimViewAndItsOwnDraw) {
    constexpr int32_t kAimView = 30, kGroundMove = 33;
    constexpr float kBefore = 0.3f;
    Start();
    markuptest::TuningPatch patch;
    patch.Set(kTuningSlot3FadeDivisor, 20.0f);
    Instance* item = Weapon(kDrawnObject, 5);
    ASSERT_NE(item, nullptr);
    const struct {
        const char* what;
        int32_t base;
        float blend;
        int32_t weaponSlot, heldSlot, weaponState;
        float fade;  // negative: left as it was
    } cases[] = {
        {"blending, slot 0 her weapon", kAimView, 5.0f, 0, 0, WEAPON_READY, 0.75f},
        {"blending, slot 1 her weapon", kAimView, 5.0f, 1, 1, WEAPON_READY, -1.0f},
        {"blend done, slot 1 her weapon", kAimView, 0.0f, 1, 1, WEAPON_READY, 1.0f},
        {"blend done, no weapon", kAimView, 0.0f, -1, -1, WEAPON_NONE, 1.0f},
        {"slot 3 drawing, nothing played", kAimView, 0.0f, 3, 3, WEAPON_DRAW, 1.0f},
        {"slot 3 putting away, nothing played", kAimView, 0.0f, 3, 3, WEAPON_PUT_AWAY, 0.0f},
        {"slot 3 ready", kAimView, 0.0f, 3, 3, WEAPON_READY, 0.0f},
        {"slot 3 selected, another item in hand", kAimView, 0.0f, 3, 1, WEAPON_READY, -1.0f},
        {"outside the aim view", kGroundMove, 5.0f, 0, 0, WEAPON_READY, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(g_playerStateMachine, nullptr);
        PLAYER_SetState(g_playerStateMachine, c.base, 0);
        ASSERT_EQ(g_playerStateMachine->BaseIndex(), c.base);
        PLAYER_SetSlotInstance(3, 0, item);
        gPlayer->weaponSlot = gPlayer->hudSlot = int8_t(c.weaponSlot);
        gPlayer->heldSlot = int8_t(c.heldSlot);
        gPlayer->weaponState = WEAPON_NONE;
        gPlayer->weaponState = c.weaponState;
        gPlayer->controlFlags = 0;
        g_camera.holdWords[1] = c.blend > 0.0f ? 1 : 0;
        g_camera.blendTime = int32_t(c.blend);
        item->fade = kBefore;
        item->fadeMode = 5;
        PLAYER_UpdateEquipment(player);
        EXPECT_NEAR(item->fade, c.fade < 0.0f ? kBefore : c.fade, 1e-5f);
        EXPECT_EQ(item->fadeMode, 0);
    }
    g_camera.holdWords[1] = 0;
    g_camera.blendTime = 0;
    PLAYER_SetSlotInstance(3, 0, nullptr);
}

}  // namespace

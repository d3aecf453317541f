// The player's message filter and the interaction button: what the filter
// consumes or passes (and does) by code, weapon state and base state; the
// interaction state chosen by her interaction flags, first match first; an
// impact notice's sound once per id and frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/equipment/equipment.h"
#include "player/equipment_slots.h"
#include "player/message_filter.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/states/interaction_actions.h"
#include "tests/player/player_test_kit.h"
#include "world/game_tracker.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace playertest;

// The rows below show what these two bits decide when a jump key or the stick ends a fire cycle:
// with the tested bit set the weapon state goes to 2, with neither it goes to 0. Base state 30
// gives 2 without either bit.
constexpr uint32_t kAiming = 0x2000000;
constexpr uint32_t kArmed = 0x1000000;

// Filter turns the filter's pointer result into a yes or no, and Entered picks the state entries
// out of the lines Take returns, so a table row can state its outcome as plain values.
class MessageFilterTest : public PlayerTest {
public:
    // True means consumed, which the filter reports by returning null. The message lives on this
    // stack frame, so the pointer that comes back is compared here and never kept.
    bool Filter(uint32_t code, uintptr_t data = 0) {
        PlayerMessage m{code, data};
        PlayerMessage* out = PLAYER_FilterMessage(object, &m);
        if (out) EXPECT_EQ(out, &m) << "a message passed on is the one given";
        return out == nullptr;
    }
    std::vector<std::string> Entered() {
        std::vector<std::string> out;
        for (const std::string& line : Take())
            if (line.rfind("enter ", 0) == 0) out.push_back(line);
        return out;
    }
    // The tracker is global and outlives the fixture. Clearing the bit here keeps locked items
    // from reaching the next test, even when a fatal assertion ends this one early.
    ~MessageFilterTest() override { g_gameTracker.gameFlags2 &= ~kGameFlag2ItemsLocked; }
};

TEST_F(MessageFilterTest, WhatTheFilterConsumesAndWhatItDoes) {
    Birth();
    // Something in her hand, so the weapon machine keeps the state the
    // filter asks for; putting away an item without a put-away animation
    // ends at once, in state 0.
    Instance* held = Born(Load(kCrate), Vector(0.0f, 0.0f, 0.0f));
    ASSERT_NE(held, nullptr);
    PLAYER_SetSlotInstance(1, 0, held);
    // Being consumed and changing the weapon state are separate results. A jump key in state 6
    // while aiming moves the weapon to 2 yet passes on, while the stick in base state 30 is
    // consumed and leaves state 0 as it was.
    struct Case {
        const char* what;
        uint32_t code;
        int32_t weaponState;
        int32_t base;
        uint32_t controlFlags;
        bool itemsLocked;
        bool consumed;
        int32_t weaponAfter;
    } cases[] = {
        {"fire cycle: jump key while aiming", 0x80000055, 6, 33, kAiming, false, false, 2},
        {"fire cycle: jump key, aim armed", 0x80000055, 7, 33, kArmed, false, false, 2},
        {"fire cycle: jump key, nothing aimed", 0x80000055, 6, 33, 0, false, false, 0},
        {"fire cycle: jump key holding an object", 0x80000055, 7, 30, 0, false, false, 2},
        {"a fire phase: jump key changes nothing", 0x80000055, 4, 33, 0, false, false, 4},
        {"item in use: action 95", 0x8000005f, 8, 33, 0, false, true, 8},
        {"item in use: action 97", 0x80000061, 9, 33, 0, false, true, 9},
        {"no item in use: action 96", 0x80000060, 2, 33, 0, false, false, 2},
        {"stick holding an object", 0x10000000, 0, 30, 0, false, true, 0},
        {"stick ends a fire cycle, aiming", 0x10000000, 7, 33, kAiming, false, false, 2},
        {"stick ends a fire cycle, not aiming", 0x10000000, 7, 33, 0, false, false, 0},
        {"stick in a fire phase", 0x10000000, 3, 33, 0, false, false, 3},
        {"hurt flash", 0x800000e7, 0, 33, 0, false, true, 0},
        {"damage passes", 0x1000000, 0, 33, 0, false, false, 0},
        {"level event passes", 0x40027, 0, 33, 0, false, false, 0},
        {"a shot now", 0x800120, 0, 33, 0, false, true, 0},
        {"aim-target notice", 0x800121, 0, 33, 0, false, true, 0},
        {"hide one slot", 0x40077, 0, 33, 0, false, true, 0},
        {"hide every slot", 0x40079, 0, 33, 0, false, true, 0},
        {"show every slot", 0x4007a, 0, 33, 0, false, true, 0},
        {"action 213 while items are locked", 0x800000d5, 0, 33, 0, true, true, 0},
        {"action 213", 0x800000d5, 0, 33, 0, false, false, 0},
        {"health item while items are locked", 0x800000d3, 0, 33, 0, true, true, 0},
        {"health item without one", 0x800000d4, 0, 33, 0, false, false, 0},
        {"grab tool while items are locked", 0x800000d2, 0, 33, 0, true, true, 0},
        {"grab tool without one", 0x800000d2, 0, 33, 0, false, false, 0},
        {"show the display", 0x800000bc, 0, 33, 0, false, false, 0},
        {"anything else", 0x123456, 0, 33, 0, false, false, 0},
    };
    // The rows share one player, so every field a row depends on is written again. A hurt flash
    // left at 1 by its own row would fail each row after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Base(c.base);
        PlayerData& d = object->data;
        d.heldSlot = 1;
        d.weaponState = c.weaponState;
        d.controlFlags = c.controlFlags;
        d.weaponHoldTimer = -1.0f;
        d.hurtFlash = 0;
        // Both branches are needed: action 213 is tested locked and then unlocked, and the second
        // row would be consumed if the bit stayed set.
        if (c.itemsLocked)
            g_gameTracker.gameFlags2 |= kGameFlag2ItemsLocked;
        else
            g_gameTracker.gameFlags2 &= ~kGameFlag2ItemsLocked;
        EXPECT_EQ(Filter(c.code, 3), c.consumed);
        EXPECT_EQ(d.weaponState, c.weaponAfter);
        // Checked on every row, so it also proves that none of the other codes starts the flash.
        EXPECT_EQ(d.hurtFlash, c.code == 0x800000e7 ? 1 : 0);
    }
}

// The interaction flags, first match first; every entry but the pickup puts
// the weapon away.
TEST_F(MessageFilterTest, TheInteractionButtonEntersTheFirstStateItsFlagsName) {
    Birth();
    // Most masks pair an entry's own bit with that of a later entry, so a row fails if the order
    // changes. The order is not numeric: 0x100 | 0x80 enters 63 for 0x100, and 0x80 | 0x800000
    // then enters 46 for 0x80.
    struct Case {
        const char* what;
        uint32_t mask;
        int32_t kind;
        // Only the water row differs: 0x40000 makes the push refuse, and with no other bit in its
        // mask nothing is entered.
        uint32_t contact;
        const char* entered;  // null: none, and false
    } cases[] = {
        {"an object to operate", 0x8 | 0x10, 0, 1, "enter 7 0"},
        {"an operated object of kind 3 gives way", 0x8 | 0x10, 3, 1, "enter 45 0"},
        {"an item in slot 13", 0x2000 | 0x100, 0, 1, "enter 45 0"},
        {"nothing but the null state", 0x100 | 0x80, 0, 1, "enter 63 0"},
        {"a paired animation", 0x80 | 0x800000, 0, 1, "enter 46 1"},
        {"slot 44's", 0x800000 | 0x4000000, 0, 1, "enter 44 0"},
        {"a turnable device", 0x4000000 | 0x8000000, 0, 1, "enter 38 0"},
        {"a push", 0x8000000 | 0x10000000, 0, 1, "enter 60 0"},
        {"a push in water gives way to nothing", 0x8000000, 0, 0x40000, nullptr},
        {"a roll", 0x10000000, 0, 1, "enter 61 0"},
        {"no flag", 0, 0, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The row before may have left her in another state, so each one starts again from base
        // state 33.
        Base(33);
        PlayerData& d = object->data;
        d.interactionMask = c.mask;
        d.interactionKind = c.kind;
        d.contactFlags = c.contact;
        d.weaponInputAllowed = 1;
        d.heldSlot = 1;
        d.weaponState = 2;  // a weapon in her hands, no object: not an item
        const bool entered = PLAYER_StartInteraction(object);
        const std::vector<std::string> lines = Entered();
        EXPECT_EQ(entered, c.entered != nullptr);
        if (c.entered) {
            // Fatal, because the next line reads the first element. A failure here ends the whole
            // test, not just this row.
            ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
            EXPECT_EQ(lines[0], c.entered);
            EXPECT_EQ(d.weaponState, 0) << "the weapon was put away";
        } else {
            EXPECT_TRUE(lines.empty()) << testing::PrintToString(lines);
            // A refusal must leave the weapon out, so putting it away has to wait until an entry
            // is found.
            EXPECT_EQ(d.weaponState, 2);
        }
    }
}

// Two separate conditions refuse, and each is shown refusing and then lifted. The mask stays 0x100
// throughout, so no refusal comes from a missing flag.
TEST_F(MessageFilterTest, ANonWeaponItemInUseOrBlockedWeaponInputRefusesTheInteraction) {
    Birth();
    Base(33);
    Instance* crate = Born(Load(kCrate), Vector(500.0f, 0.0f, 0.0f));
    ASSERT_NE(crate, nullptr);
    PlayerData& d = object->data;
    d.interactionMask = 0x100;
    d.weaponInputAllowed = 1;
    // The crate in slot 2 is an item, not a weapon: while it is in use her
    // hands are busy.
    PLAYER_SetSlotInstance(2, 0, crate);
    d.heldSlot = 2;
    d.weaponState = 8;
    EXPECT_FALSE(PLAYER_StartInteraction(object));
    d.weaponState = 11;  // being put away: no longer in use
    EXPECT_TRUE(PLAYER_StartInteraction(object));
    // Emptying the slot, the held slot and the weapon state rules out the busy-hands refusal,
    // leaving blocked input as the only cause in the second half.
    PLAYER_SetSlotInstance(2, 0, nullptr);
    Base(33);
    d.heldSlot = -1;
    d.weaponState = 0;
    d.weaponInputAllowed = 0;
    d.interactBlock = nullptr;
    EXPECT_FALSE(PLAYER_StartInteraction(object)) << "weapon input blocked";
    // An empty record is enough to lift the block.
    const InteractionActionRecord block{};
    d.interactBlock = &block;
    EXPECT_TRUE(PLAYER_StartInteraction(object)) << "an interaction action running lifts that";
    // The record is local to this test, while the player data lasts until the fixture is torn
    // down, so the pointer must not be left behind.
    d.interactBlock = nullptr;
}

// The weapon's notice as the weapon builds it: {the weapon, where the shot
// struck}; the weapon is the notice's id.
uintptr_t ShotNotice(const void* weapon, const Vector& at) {
    // The callers pass plain byte buffers rather than real instances. The cast only carries an
    // address to serve as the id, so nothing may read instance fields through it.
    return uintptr_t(MSG_PushInstanceVector(static_cast<const Instance*>(weapon), at));
}

// Two objects with distinct addresses, hence two distinct ids. Their contents play no part.
alignas(16) uint8_t s_weaponA[16], s_weaponB[16];

TEST_F(MessageFilterTest, WithoutAnImpactSoundANoticeLeavesNoId) {
    PlayerKitTuning t;
    t.impactSound = 0;
    Birth(t);
    // The notice is consumed with or without a sound, so the tuning affects only what is
    // remembered.
    EXPECT_TRUE(Filter(kMsgShotAtPlayer, ShotNotice(s_weaponA, Vector(1.0f, 2.0f, 3.0f))));
    EXPECT_EQ(object->data.lastImpactId, 0) << "no impact sound tuned: nothing remembered";
}

// The sound itself is not observed; the remembered id stands in for it. The field holds one id, so
// weapon B's replaces weapon A's.
TEST_F(MessageFilterTest, ASecondNoticeOfTheSameIdIsSilentUntilTheNextFrame) {
    PlayerKitTuning t;
    t.impactSound = 12;
    Birth(t);
    // The ids are narrowed to 32 bits in the same signed form as the field they are compared with.
    const int32_t a = int32_t(PTR32_Address(s_weaponA)), b = int32_t(PTR32_Address(s_weaponB));
    EXPECT_TRUE(Filter(kMsgShotAtPlayer, ShotNotice(s_weaponA, Vector(1.0f, 2.0f, 3.0f))));
    EXPECT_EQ(object->data.lastImpactId, a);
    EXPECT_TRUE(Filter(kMsgShotAtPlayer, ShotNotice(s_weaponB, Vector(1.0f, 2.0f, 3.0f))));
    EXPECT_EQ(object->data.lastImpactId, b) << "another weapon plays";
    // Same weapon, different point: the id ignores where the shot struck.
    EXPECT_TRUE(Filter(kMsgShotAtPlayer, ShotNotice(s_weaponB, Vector(4.0f, 5.0f, 6.0f))));
    EXPECT_EQ(object->data.lastImpactId, b);
    // This stands in for the frame's end. It takes her instance, while the filter takes her player
    // object, and both reach the same data.
    PLAYER_UpdateEquipment(player);
    EXPECT_EQ(object->data.lastImpactId, 0) << "each frame forgets the last id";
}

}  // namespace

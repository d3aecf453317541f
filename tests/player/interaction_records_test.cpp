// Her tuning's interaction records: the scan passes over records by mode,
// input class, the action pressed this frame and their flags, starts the
// first that is left, and stops with false where a grapple or a target the
// record needs (a strike target for the grapple to be thrown at) is missing.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <optional>

#include "core/memory/allocator.h"
#include "player/interaction_records.h"
#include "player/player_input.h"
#include "player/equipment/equipment.h"
#include "player/states/interaction_actions.h"
#include "player/targets/target_lists.h"
#include "tests/player/equipment_test_kit.h"
#include "tests/player/held_actions_kit.h"
#include "tests/player/markup/markup_records_kit.h"
#include "tests/player/player_test_kit.h"
#include "world/instance/instance_messages.h"

namespace {

using namespace playertest;

// Control flag bit that Records sets by default. The table's case with control flags 0 shows a
// mode 1 record not starting without it, though its action is pressed.
constexpr uint32_t kAimArmed = 0x1000000;
constexpr int32_t kActionForClass[5] = {187, 112, 83, 210, 108};

// Short form of a tuning record, holding just the fields these tests vary; Records fills in the
// rest. {1, 0} therefore means mode 1, class 0, no flags and no selector.
struct Rec {
    uint8_t mode = 1;
    uint8_t inputClass = 0;
    uint8_t flags = 0;
    bool selector = false;
};

class InteractionRecordsTest : public PlayerTest {
public:
    // interactBlock can point into the records array after a successful scan, so it is cleared
    // before that array is freed. The patch goes before the arrays too, because the tuning list
    // was set to point at them. gPlayer is null if the birth failed.
    ~InteractionRecordsTest() override {
        if (gPlayer) {
            gPlayer->interactBlock = nullptr;
            gPlayer->strikeTarget.Assign(nullptr);
        }
        patch.reset();
        if (records) MEM_Free(records);
        if (selector) MEM_Free(selector);
    }
    // Birth has to come first, since Records writes to gPlayer.
    void Start(std::initializer_list<Rec> list) {
        Birth();
        ASSERT_NE(gPlayer, nullptr);
        Records(list);
    }
    // The tuning's list made of these records.
    void Records(std::initializer_list<Rec> list) {
        // Records may be called repeatedly in one test. The old patch ends before the list it
        // refers to is freed, then a new one is made for the new list.
        patch.reset();
        if (records) MEM_Free(records);
        if (selector) MEM_Free(selector);
        const uint32_t count = uint32_t(list.size());
        records = static_cast<InteractionActionRecord*>(MEM_Alloc(count * sizeof(InteractionActionRecord)));
        selector = MEM_Alloc(64);
        ASSERT_NE(records, nullptr);
        // One zeroed block serves as the selector of each record that asks for one.
        memset(selector, 0, 64);
        uint32_t i = 0;
        for (const Rec& r : list) {
            InteractionActionRecord& out = records[i++];
            memset(&out, 0, sizeof out);
            out.mode = r.mode;
            out.inputClass = r.inputClass;
            out.flags = r.flags;
            out.segment = -1;
            out.event = 255;
            out.actionAnim = out.deliveryAnim = out.followUpAnim = -1;
            // Otherwise the memset above leaves the selector null, so only records marked this way
            // ask for a target.
            if (r.selector) out.selector = static_cast<const TargetCategoryConfig*>(selector);
        }
        patch.emplace();
        patch->Set(kTuningInteractionRecords, Ptr32<const InteractionActionRecord>(records));
        patch->Set(kTuningInteractionRecordCount, int32_t(count));
        // Puts back the conditions a scan needs, so each list starts from the same state. A test
        // wanting other control flags must set them after this call.
        g_playerInputEnabled = 1;
        gPlayer->weaponInputAllowed = 1;
        gPlayer->controlFlags = kAimArmed;
        gPlayer->interactBlock = nullptr;
    }
    // Action n pressed this frame (or not).
    void Press(int32_t action, bool pressed = true) {
        // Edits the live action map in place and touches only the pressed bit. The tests clear
        // their own press with a second call, so that it does not carry over into a later scan.
        auto& record = const_cast<ActionRecord&>(PAD_GetActionMap(0)->GetAction(action));
        record.flags = pressed ? (record.flags | ACTION_PRESSED) : (record.flags & ~ACTION_PRESSED);
    }
    HeldActions actions;
    // Optional so that it can be ended before the arrays are freed and built again for each list.
    std::optional<markuptest::TuningPatch> patch;
    InteractionActionRecord* records = nullptr;
    void* selector = nullptr;
};

// Which record the scan starts (-1: none) as its records and her state vary.
TEST_F(InteractionRecordsTest, TheFirstRecordNotPassedOverStarts) {
    struct Case {
        const char* what;
        std::initializer_list<Rec> records;
        int32_t pressed;      // the action pressed this frame, -1 none
        uint32_t control;     // her control flags
        // An index into this case's own list. With classes 0, 1, 2 and 4 and action 108 pressed,
        // the first three do not match and record 3 starts. The selector case expects -1 although
        // its second record matches 187: the scan stops there instead of moving on.
        int32_t expected;     // the record started, -1 none
    } cases[] = {
        {"the action of its class pressed", {{1, 0}}, 187, kAimArmed, 0},
        {"nothing pressed", {{1, 0}}, -1, kAimArmed, -1},
        {"another action pressed", {{1, 0}}, 112, kAimArmed, -1},
        {"each class has its own action", {{1, 0}, {1, 1}, {1, 2}, {1, 4}}, 108, kAimArmed, 3},
        {"a disabled record is passed over", {{1, 0, INTERACT_DISABLED}, {1, 0}}, 187, kAimArmed, 1},
        {"a record of another mode is passed over", {{2, 0}, {1, 0}}, 187, kAimArmed, 1},
        {"class 3 needs the grapple flag", {{1, 3}, {1, 0}}, 210, kAimArmed, -1},
        {"a class past 4 is never taken", {{1, 5}, {1, 0}}, 187, kAimArmed, 1},
        {"flag 0x20 while control flag 2 is set", {{1, 0, INTERACT_NOT_FLAG2}, {1, 0}}, 187, kAimArmed | 2, 1},
        {"flag 0x20 while control flag 2 is clear", {{1, 0, INTERACT_NOT_FLAG2}, {1, 0}}, 187, kAimArmed, 0},
        {"mode 1 needs aiming or aim armed", {{1, 0}}, 187, 0, -1},
        {"a selector without a target stops the scan", {{1, 0, 0, true}, {1, 0}}, 187, kAimArmed, -1},
        {"the grapple's record without a grapple stops the scan", {{1, 3, INTERACT_THROUGH_HOOK}, {1, 3, 0}}, 210,
         kAimArmed, -1},
    };
    Birth();
    ASSERT_NE(gPlayer, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Records(c.records);
        if (c.pressed >= 0) Press(c.pressed);
        // Must follow Records, which has just set the flags to kAimArmed.
        gPlayer->controlFlags = c.control;
        EXPECT_EQ(PLAYER_TryInteractionRecords(), c.expected >= 0);
        // Compares addresses, so it proves which record started even where two in the list are
        // alike.
        EXPECT_EQ(gPlayer->interactBlock, c.expected >= 0 ? &records[c.expected] : nullptr);
        // The second case expects nothing to start with nothing pressed; a press of 187 left over
        // from the first would start its record.
        if (c.pressed >= 0) Press(c.pressed, false);
        // The next Records call frees the array this may point into.
        gPlayer->interactBlock = nullptr;
    }
}

TEST_F(InteractionRecordsTest, NothingStartsWhileARecordRunsOrHerInputIsOff) {
    Start({{1, 0}});
    Press(187);
    // Lies outside the list, so the address check below shows that the scan left the running
    // record in place.
    const InteractionActionRecord running{};
    gPlayer->interactBlock = &running;
    EXPECT_FALSE(PLAYER_TryInteractionRecords());
    EXPECT_EQ(gPlayer->interactBlock, &running);
    gPlayer->interactBlock = nullptr;
    gPlayer->weaponInputAllowed = 0;
    EXPECT_FALSE(PLAYER_TryInteractionRecords());
    gPlayer->weaponInputAllowed = 1;
    g_playerInputEnabled = 0;
    EXPECT_FALSE(PLAYER_TryInteractionRecords());
    g_playerInputEnabled = 1;
    // With each bar lifted again the same press starts the record, so the refusals above came from
    // the bars and not from a bad set-up.
    EXPECT_TRUE(PLAYER_TryInteractionRecords());
    Press(187, false);
}

// In the targeted leap (base 24) the records of mode 0 wait for the leap's
// timer; a record that may not fall back needs the strike target.
TEST_F(InteractionRecordsTest, TheLeapsRecordsWaitForItsTimerAndTarget) {
    // Record 0 answers action 187 and may not fall back; record 1 answers 112 and may.
    Start({{0, 0, INTERACT_NO_FALLBACK}, {0, 1}});
    Base(24);
    ASSERT_EQ(machine->BaseIndex(), 24);
    gPlayer->controlFlags = 0;  // mode 0 needs no aiming
    gPlayer->weaponInputAllowed = 1;
    Press(187);
    gPlayer->flightTimeLeft = 0.0f;
    EXPECT_FALSE(PLAYER_TryInteractionRecords()) << "the timer has run out";
    // Time is left now, so the next refusal comes from the missing strike target.
    gPlayer->flightTimeLeft = 5.0f;
    EXPECT_FALSE(PLAYER_TryInteractionRecords()) << "no strike target and no fall-back";
    EXPECT_EQ(gPlayer->interactBlock, nullptr);
    // Swapping the press leaves record 1 as the only match, with the timer and the missing target
    // unchanged.
    Press(187, false);
    Press(112);
    EXPECT_TRUE(PLAYER_TryInteractionRecords()) << "a record that may fall back starts";
    EXPECT_EQ(gPlayer->interactBlock, &records[1]);
    Press(112, false);
}

// The grapple's record throws at the strike target; with none it starts
// nothing and the scan answers false with nothing sent to the grapple.
TEST_F(InteractionRecordsTest, AGrappleRecordNeedsSomethingToThrowAt) {
    constexpr int32_t kGrapple = 3;
    EquipmentData data = PLAYERKIT_EmptyEquipment();
    data.slot = kPlayerGrappleSlot;
    Birth({}, Vector(0.0f, 0.0f, 0.0f), {PLAYERKIT_EquipmentObject("grapple", kGrapple, data)});
    ASSERT_NE(gPlayer, nullptr);
    Instance* grapple = equiptest::MakeEquipment(Born(Load(kGrapple)), false, 1);
    ASSERT_NE(grapple, nullptr);
    // With a grapple in the slot, the first refusal below can only be for want of a target, unlike
    // the table's last case, which has no grapple.
    PLAYER_SetSlotInstance(kPlayerGrappleSlot, 0, grapple);
    Records({{1, 3, INTERACT_THROUGH_HOOK}});
    gPlayer->weaponsAllowed = 1;
    Press(210);
    EXPECT_FALSE(PLAYER_TryInteractionRecords());
    EXPECT_EQ(gPlayer->interactBlock, nullptr);
    // The count is still zero, so the refusal came before any message to the grapple.
    EXPECT_EQ(equiptest::RecordOf(grapple)->messages, 0);
    TargetRecord target;
    INSTANCE_RefSet(&target.instance, Born(Load(kCrate), Vector(3000.0f, 0.0f, 0.0f)));
    PLAYER_SetStrikeTarget(&target);
    // Only the strike target has changed since the refused scan; the list and the press are the
    // same.
    EXPECT_TRUE(PLAYER_TryInteractionRecords());
    EXPECT_EQ(gPlayer->interactBlock, &records[0]);
    EXPECT_EQ(equiptest::RecordOf(grapple)->lastMessage, 0x800120u);
    Press(210, false);
    gPlayer->strikeTarget.Assign(nullptr);
    // The fixture's destructor clears the strike target but not this slot, so the test empties it
    // itself.
    PLAYER_SetSlotInstance(kPlayerGrappleSlot, 0, nullptr);
}

}  // namespace

// Which record a jump kind reads from her tuning.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/pc/fatal_error.h"
#include "player/jump_kind_record.h"
#include "player/player_tuning.h"
#include "tests/player/player_test_kit.h"
#include "tools/units/section_builder.h"

namespace {

// Puts a zeroed block of kPlayerTuningSize bytes in place of the global tuning, so each record
// slot starts out null and a test fills just the slots it needs.
class JumpKindRecordTest : public testing::Test {
public:
    // The old tuning is saved in the initializer list, before the body overwrites the global; the
    // destructor puts it back, so later tests see what was there before.
    JumpKindRecordTest() : bytes(kPlayerTuningSize, 0), saved(g_playerTuningBlock) {
        g_playerTuningBlock = PlayerTuning{bytes.data()};
    }
    ~JumpKindRecordTest() override { g_playerTuningBlock = saved; }
    void SetSlot(int32_t slot, const JumpKindRecord* record) {
        // A slot is four bytes wide, so the record's address must fit in 32 bits to be read back
        // whole.
        const uint32_t address = uint32_t(uintptr_t(record));
        // Slot 5, for example, is written 20 bytes past kTuningJumpKindRecords.
        memcpy(bytes.data() + kTuningJumpKindRecords + 4 * slot, &address, 4);
    }
    std::vector<uint8_t> bytes;
    PlayerTuning saved;
};

TEST_F(JumpKindRecordTest, OutOfRangeAndEmptySlotsTakeKindOnes) {
    EXPECT_EQ(nullptr, PLAYER_GetJumpKindRecord(1)) << "no records at all";
    // 27 entries let the index equal the slot number, 0 to 26. The slots keep raw addresses, so
    // the vector must not grow after this.
    std::vector<JumpKindRecord> records(27);
    SetSlot(1, &records[1]);
    SetSlot(5, &records[5]);
    SetSlot(26, &records[26]);
    SetSlot(0, &records[0]);  // slot 0 is no kind's: never read
    struct Case {
        int32_t kind;
        int32_t record;
    };
    // Kind 2 is in range but its slot is null; 0, 27, -3 and 108 are out of range. Both sorts fall
    // back to record 1.
    const Case cases[] = {{1, 1}, {5, 5}, {26, 26}, {2, 1}, {0, 1}, {27, 1}, {-3, 1}, {108, 1}};
    for (const Case& c : cases) EXPECT_EQ(&records[c.record], PLAYER_GetJumpKindRecord(c.kind)) << c.kind;
}

// A broken record ends the load of her object, naming it and the field.
using JumpKindRecordDeathTest = playertest::PlayerTest;

TEST_F(JumpKindRecordDeathTest, ABrokenRecordEndsTheLoad) {
    struct Case {
        const char* name;
        void (*change)(JumpKindRecord*);
        const char* message;
    };
    // Names of her object's variants (only those load as hers).
    const Case cases[] = {
        {"nyra_alpine", [](JumpKindRecord* r) { r->airPush = std::nanf(""); },
         "player tuning's jump kind record holds a value that is not finite"},
        {"nyra_desert", [](JumpKindRecord* r) { r->sweepStartHeight = INFINITY; },
         "player tuning's jump kind record holds a value that is not finite"},
        {"nyra_diver", [](JumpKindRecord* r) { r->fallAngleDegrees = -361.0f; },
         "player tuning's jump kind record has an angle outside ±360 degrees"},
        {"nyra_urban", [](JumpKindRecord* r) { r->sweepConeDegrees = 400.0f; },
         "player tuning's jump kind record has an angle outside ±360 degrees"},
    };
    constexpr int32_t kFirstBroken = 10;
    kit.objects = {worldtest::Object("crate", playertest::kCrate)};
    for (size_t n = 0; n < std::size(cases); ++n) {
        // Her tuning without the kit's records; kind 9's slot names a broken one.
        PlayerKitTuning tuning;
        tuning.launchRecords = false;
        ObjectDesc object = PLAYERKIT_Object(cases[n].name, kFirstBroken + int32_t(n), tuning);
        // The lambda outlives this pass of the loop inside kit.objects, so it captures the
        // function pointer and the tuning by value.
        void (*change)(JumpKindRecord*) = cases[n].change;
        object.dataBlock = [change, tuning](SectionBuilder& b) {
            const uint32_t block = PLAYERKIT_PutTuning(b, tuning);
            JumpKindRecord r{};
            const uint32_t at = b.Reserve(sizeof r, 4);
            // The record is all zeros before this, so the one changed field is the only cause of
            // the failure.
            change(&r);
            memcpy(b.At(at), &r, sizeof r);
            b.Point(block + kTuningJumpKindRecords + 4 * 9, at);
            return block;
        };
        kit.objects.push_back(object);
    }
    Open();
    for (size_t n = 0; n < std::size(cases); ++n) {
        const std::string message = std::string("Bad data in object ") + cases[n].name + ": " + cases[n].message;
        // The load runs in a child process, so its exit leaves the test running and the next case
        // starts from the same opened kit.
        EXPECT_EXIT(Load(kFirstBroken + int32_t(n)), testing::ExitedWithCode(PC_FATAL_EXIT_CODE), message);
    }
}

}  // namespace

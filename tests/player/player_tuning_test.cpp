// The check of a player object's tuning as the object loads: the stick
// presets its indices name, the segments it names against her model's
// count, and its vocal sounds. A good block loads and her states read it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/pc/fatal_error.h"
#include "player/player.h"
#include "player/markup/markup_search.h"
#include "player/interaction_records.h"
#include "player/player_tuning.h"
#include "tests/player/player_test_kit.h"
#include "tools/units/section_builder.h"

namespace {

using namespace playertest;

// Writes player objects that each carry one damaged tuning field and expects the load of each to
// end the process with a message naming the object and the fault. Altered lays out the kit's
// tuning and hands the block to the case's change, which Poke or direct builder writes then
// damage. The tests list the objects in kit.objects, call Open, and only then Load them one by one
// as death tests. Cases and costume names run in parallel, case n being object kBroken + n. The
// last test loads an intact block and reads it back through g_playerTuningBlock.
constexpr int32_t kBroken = 10;

// Her object with the kit's tuning changed after it is laid out.
ObjectDesc Altered(const std::string& name, int32_t id, const PlayerKitTuning& tuning,
                   std::function<void(SectionBuilder&, uint32_t)> change) {
    ObjectDesc object = PLAYERKIT_Object(name, id, tuning);
    // Both captures are by value because the closure is kept in the returned object and runs after
    // this function's parameters are gone.
    object.dataBlock = [tuning, change](SectionBuilder& b) {
        const uint32_t block = PLAYERKIT_PutTuning(b, tuning);
        // The change runs after the kit's fields are in place, so what it writes wins. It may
        // reserve more data too: block is an offset into the builder, not an address.
        change(b, block);
        return block;
    };
    return object;
}

// T appears in both the field and the value, so callers name it outright. With Poke<int8_t>(b, at,
// field, 0) the int literal converts, where deduction would find int8_t and int and fail to
// compile. T also sets how many bytes are written, which keeps the neighbouring fields as they
// were.
template <class T>
void Poke(SectionBuilder& b, uint32_t block, TuningField<T> field, T value) {
    memcpy(b.At(block + field.offset), &value, sizeof value);
}

using PlayerTuningDeathTest = PlayerTest;

// Each fault ends the load with a message naming the object and the field.
TEST_F(PlayerTuningDeathTest, ABrokenTuningEndsTheLoadNamingTheField) {
    // Two presets are present here, so index 127 fails for where it points and not for a missing
    // array, which is the fault of the first case.
    PlayerKitTuning withPresets;
    withPresets.stickPresets.resize(2);
    PlayerKitTuning withVocals;
    // The list is given so that the negative count is the only fault. The case after it does the
    // reverse, a count of 3 with no list.
    withVocals.vocalSounds = {11, 12};
    struct Case {
        const char* what;
        PlayerKitTuning tuning;
        std::function<void(SectionBuilder&, uint32_t)> change;
        // EXPECT_EXIT searches the error output for this text as a regular expression, so a
        // fragment is enough, and characters such as parentheses or dots would act as a pattern.
        const char* message;
    } cases[] = {
        {"a preset index without presets", PlayerKitTuning{},
         [](SectionBuilder& b, uint32_t at) { Poke<int8_t>(b, at, kTuningStickPresetStateB, 0); },
         "player tuning's stick presets are missing while a preset index names one"},
        {"a preset far past the array", withPresets,
         [](SectionBuilder& b, uint32_t at) { Poke<int8_t>(b, at, kTuningStickPresetInit, 127); },
         "player tuning's stick preset lies outside"},
        {"a segment past her model's", PlayerKitTuning{},
         [](SectionBuilder& b, uint32_t at) { Poke<int32_t>(b, at, kTuningHandSegmentA, 17); },
         "player tuning's first hand segment is 17, not below the model's 17 segments"},
        {"a negative segment", PlayerKitTuning{},
         [](SectionBuilder& b, uint32_t at) { Poke<int32_t>(b, at, kTuningRaisedSegment, -1); },
         "player tuning's raised segment is -1, not below"},
        {"a negative vocal count", withVocals,
         [](SectionBuilder& b, uint32_t at) { Poke<int32_t>(b, at, kTuningVocalCount, -2); },
         "player tuning's vocal sound count is negative"},
        {"vocals without their list", PlayerKitTuning{},
         [](SectionBuilder& b, uint32_t at) { Poke<int32_t>(b, at, kTuningVocalCount, 3); },
         "player tuning's vocal sounds is missing"},
        {"a wall ring of 33 rays", PlayerKitTuning{},
         [](SectionBuilder& b, uint32_t at) { Poke<int16_t>(b, at, kTuningFirstRingCount, 33); },
         "player tuning's first wall ring casts fewer than 0 or more than 32 rays"},
        {"17 wall ring levels", PlayerKitTuning{},
         [](SectionBuilder& b, uint32_t at) { Poke<int16_t>(b, at, kTuningRingLevelCount, 17); },
         "player tuning's wall ring levels are fewer than 0 or more than 16"},
        {"a water band of depth 0", PlayerKitTuning{},
         [](SectionBuilder& b, uint32_t at) { Poke<int16_t>(b, at, kTuningWaterBand3, 0); },
         "player tuning's water depth bands are not all positive"},
    };
    // Object 10 + n is the broken object of case n, a costume of hers (a
    // player object by its name).
    const char* names[] = {"nyra_alpine", "nyra_desert", "nyra_diver",   "nyra_evening", "nyra_jungle",
                           "nyra_legacy", "nyra_leather", "nyra_tundra", "nyra_urban"};
    // A case added without a name would otherwise read past the end of names in the loops below.
    static_assert(std::size(names) == std::size(cases));
    kit.objects = {worldtest::Object("crate", kCrate)};
    for (size_t n = 0; n < std::size(cases); ++n)
        kit.objects.push_back(Altered(names[n], kBroken + int32_t(n), cases[n].tuning, cases[n].change));
    Open();
    for (size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(cases[n].what);
        const std::string message = std::string("Bad data in object ") + names[n] + ": " + cases[n].message;
        // The load runs in a child process, so its exit leaves this one alive for the next case.
        // Case 2, for example, loads object 12 and must print "Bad data in object nyra_diver:
        // player tuning's first hand segment is 17, not below". A load that returns, or exits with
        // another code, fails the test.
        EXPECT_EXIT(Load(kBroken + int32_t(n)), testing::ExitedWithCode(PC_FATAL_EXIT_CODE), message);
    }
}

// The launch table, the tuning curve, the markup rules and the contact box
// are checked the same way.
TEST_F(PlayerTuningDeathTest, BrokenLaunchesCurvesAndRulesEndTheLoad) {
    // The kit's own launch records and markup rule are switched off, and the cases below write to
    // those slots themselves.
    PlayerKitTuning bare;
    bare.launchRecords = false;
    bare.markupRule = false;
    struct Case {
        const char* what;
        std::function<void(SectionBuilder&, uint32_t)> change;
        const char* message;
    } cases[] = {
        {"a launch record outside the file",
         [](SectionBuilder& b, uint32_t at) { Poke<uint32_t>(b, at, TuningField<uint32_t>{2716 + 4 * 7}, 0x10u); },
         "player tuning's jump kind record lies outside"},
        {"a curve past the file's end",
         [](SectionBuilder& b, uint32_t at) { Poke<int32_t>(b, at, kTuningCurveCount, 1 << 24); },
         "player tuning's curve lies outside"},
        {"a negative curve count", [](SectionBuilder& b, uint32_t at) { Poke<int32_t>(b, at, kTuningCurveCount, -1); },
         "player tuning's curve count is negative"},
        {"a rule table outside the file",
         [](SectionBuilder& b, uint32_t at) { Poke<uint32_t>(b, at, TuningField<uint32_t>{3632}, 0x10u); },
         "player tuning's markup rule table lies outside"},
        {"a rule of a negative group count",
         [](SectionBuilder& b, uint32_t at) {
             // The rule and its table are properly placed and linked, unlike the table address
             // 0x10 of the case before. The check can thus follow them down to the count of -1,
             // the one thing wrong.
             const uint32_t rule = b.Reserve(sizeof(MarkupRule), 4);
             const MarkupRule r{0, 0x40000, -1};
             memcpy(b.At(rule), &r, sizeof r);
             const uint32_t table = b.Reserve(4 * kPlayerMarkupRuleSlots, 4);
             // Point takes the slot first and its target second: the table's first slot leads to
             // the rule, and the tuning's slot at 3632 leads to the table.
             b.Point(table, rule);
             b.Point(at + 3632, table);
         },
         "player tuning's markup rule groups has a negative count"},
        {"a reach record outside the file",
         [](SectionBuilder& b, uint32_t at) { Poke<uint32_t>(b, at, TuningField<uint32_t>{1500}, 0x10u); },
         "player tuning's markup reach record lies outside"},
        {"a contact box corner that is not a number",
         [](SectionBuilder& b, uint32_t at) { Poke<float>(b, at, kTuningContactBoxMaxY, std::nanf("")); },
         "player tuning's contact box holds a value that is not finite"},
        {"a contact box turned inside out along z",
         [](SectionBuilder& b, uint32_t at) {
             // Both corners are finite, so the box passes the test for numbers and fails only on
             // order, 10 being above -10. One axis is enough.
             Poke<float>(b, at, kTuningContactBoxMinZ, 10.0f);
             Poke<float>(b, at, kTuningContactBoxMaxZ, -10.0f);
         },
         "player tuning's contact box has a lowest corner above its highest"},
        {"a proximity box of negative height",
         [](SectionBuilder& b, uint32_t at) { Poke<float>(b, at, kTuningProximityUp, -1.0f); },
         "player tuning's markup proximity box holds a half extent that is negative or not finite"},
    };
    const char* names[] = {"nyra_alpine", "nyra_desert", "nyra_diver",  "nyra_evening", "nyra_jungle",
                           "nyra_legacy", "nyra_leather", "nyra_tundra", "nyra_urban"};
    static_assert(std::size(names) == std::size(cases));
    kit.objects = {worldtest::Object("crate", kCrate)};
    for (size_t n = 0; n < std::size(cases); ++n)
        kit.objects.push_back(Altered(names[n], kBroken + int32_t(n), bare, cases[n].change));
    Open();
    for (size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(cases[n].what);
        const std::string message = std::string("Bad data in object ") + names[n] + ": " + cases[n].message;
        EXPECT_EXIT(Load(kBroken + int32_t(n)), testing::ExitedWithCode(PC_FATAL_EXIT_CODE), message);
    }
}

// The interaction records: the list whole in the file, and each record's
// selector null or a whole configuration.
TEST_F(PlayerTuningDeathTest, BrokenInteractionRecordsEndTheLoad) {
    struct Case {
        const char* what;
        std::function<void(SectionBuilder&, uint32_t)> change;
        const char* message;
    } cases[] = {
        {"interaction records counted past the file's end",
         [](SectionBuilder& b, uint32_t at) {
             // The list itself is valid and holds two records; only the count of 1 << 24, about
             // 16.8 million, carries it past the end of the file.
             const uint32_t records = b.Reserve(2 * sizeof(InteractionActionRecord), 4);
             b.Point(at + kTuningInteractionRecords.offset, records);
             Poke<int32_t>(b, at, kTuningInteractionRecordCount, 1 << 24);
         },
         "player tuning's interaction records lies outside"},
        {"interaction records counted but missing",
         [](SectionBuilder& b, uint32_t at) { Poke<int32_t>(b, at, kTuningInteractionRecordCount, 1); },
         "player tuning's interaction records is missing"},
        {"an interaction record whose selector lies outside the file",
         [](SectionBuilder& b, uint32_t at) {
             const uint32_t records = b.Reserve(2 * sizeof(InteractionActionRecord), 4);
             const uint32_t selector = 0x10u;
             // One record size plus 28 is the selector of the second record, hence "record 1" in
             // the message. The count of 2 below is needed for the check to get that far.
             memcpy(b.At(records + sizeof(InteractionActionRecord) + 28), &selector, sizeof selector);
             b.Point(at + kTuningInteractionRecords.offset, records);
             // The count must cover the damaged record; with 1 the bad selector would lie beyond
             // the counted list.
             Poke<int32_t>(b, at, kTuningInteractionRecordCount, 2);
         },
         "player tuning's interaction record 1's selector lies outside"},
    };
    const char* names[] = {"nyra_alpine", "nyra_desert", "nyra_diver"};
    static_assert(std::size(names) == std::size(cases));
    kit.objects = {worldtest::Object("crate", kCrate)};
    for (size_t n = 0; n < std::size(cases); ++n)
        kit.objects.push_back(Altered(names[n], kBroken + int32_t(n), PlayerKitTuning{}, cases[n].change));
    Open();
    for (size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(cases[n].what);
        const std::string message = std::string("Bad data in object ") + names[n] + ": " + cases[n].message;
        EXPECT_EXIT(Load(kBroken + int32_t(n)), testing::ExitedWithCode(PC_FATAL_EXIT_CODE), message);
    }
}

// The kit's presets and vocals pass the check, and once she is born her
// tuning block is her object's.
TEST_F(PlayerTest, AGoodTuningLoadsAndBecomesHers) {
    PlayerKitTuning tuning;
    tuning.stickPresets.resize(3);
    tuning.stickPresets[2].mode = PLAYERSTICK_FIXED;
    // Index 2 names the only preset set to fixed mode, so reading the wrong index or the wrong
    // array element shows up in the mode checks below.
    tuning.presetIndices[0] = 2;
    tuning.vocalSounds = {21, 22, 23};
    tuning.maxHealth = 80.0f;
    Birth(tuning);
    const PlayerTuning& t = g_playerTuningBlock;
    // This compares addresses, not contents: her tuning must be the loaded object's own block, not
    // a copy of it.
    EXPECT_EQ(t.bytes, Load(kNyra)->dataBlock.Get());
    EXPECT_EQ(t.Get(kTuningMaxHealth), 80.0f);
    EXPECT_EQ(t.Get(kTuningVocalCount), 3);
    // An assertion that stops the test, since the next line reads through the pointer. The same
    // holds for the presets below.
    ASSERT_NE(t.Get(kTuningVocalSounds).Get(), nullptr);
    EXPECT_EQ(t.Get(kTuningVocalSounds).Get()[2], 23);
    ASSERT_NE(t.Get(kTuningStickPresets).Get(), nullptr);
    // Follows the index stored in the block into the preset array, as 2 to the third preset,
    // before the next line looks for the same mode in the machine's stick.
    EXPECT_EQ(t.Get(kTuningStickPresets).Get()[t.Get(kTuningStickPresetInit)].mode, PLAYERSTICK_FIXED);
    EXPECT_EQ(machine->stick.preset.mode, PLAYERSTICK_FIXED) << "the init's preset";
    // An object made only to be placed carries no block: its tuning reads 0.
    EXPECT_EQ(PLAYER_TuningOf(nullptr).Get(kTuningMaxHealth), 0.0f);
}

}  // namespace

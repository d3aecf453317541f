// The check of the tuning her ground states read, as her object loads: the
// proxy shapes and movement profiles inside the file, the band thresholds
// not falling and their widths not negative, the drop's reach and cone, the
// edge jump's window the right way round.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>

#include "platform/pc/fatal_error.h"
#include "player/player_tuning.h"
#include "tests/player/player_test_kit.h"
#include "tools/units/section_builder.h"

namespace {

using namespace playertest;

// Id of the first broken object. Case n loads as kBroken + n, so the seven cases take ids 10 to
// 16, and both loops below must count the same way.
constexpr int32_t kBroken = 10;

// T is deduced from the field and from the value alike, so a value of another type fails to
// compile unless T is spelled out; exactly sizeof(T) bytes are overwritten.
template <class T>
void Poke(SectionBuilder& b, uint32_t block, TuningField<T> field, T value) {
    memcpy(b.At(block + field.offset), &value, sizeof value);
}

using GroundDataDeathTest = PlayerTest;

TEST_F(GroundDataDeathTest, BrokenGroundTuningEndsTheLoadNamingTheField) {
    struct Case {
        const char* what;
        std::function<void(SectionBuilder&, uint32_t)> change;
        const char* message;
    } cases[] = {
        {"a proxy shape outside the file",
         [](SectionBuilder& b, uint32_t at) { Poke<uint32_t>(b, at, TuningField<uint32_t>{1276}, 0x10u); },
         "player tuning's stance shape lies outside"},
        {"a movement profile outside the file",
         [](SectionBuilder& b, uint32_t at) { Poke<uint32_t>(b, at, TuningField<uint32_t>{24}, 0x10u); },
         "player tuning's movement profile lies outside"},
        {"a threshold below the one before",
         [](SectionBuilder& b, uint32_t at) { Poke<float>(b, at, kTuningBandCentre3, 0.2f); },
         "player tuning's stick band thresholds fall"},
        {"a negative band width", [](SectionBuilder& b, uint32_t at) { Poke<float>(b, at, kTuningBandWidth4, -0.1f); },
         "player tuning's stick band widths hold a negative width"},
        {"a drop cone past a half turn",
         [](SectionBuilder& b, uint32_t at) { Poke<float>(b, at, kTuningDropHalfAngle, 200.0f); },
         "player tuning's drop cone is not 0 to 180 degrees"},
        {"an edge jump window ending before it starts",
         [](SectionBuilder& b, uint32_t at) { Poke<float>(b, at, kTuningEdgeJumpHigh, 0.5f); },
         "player tuning's edge jump window ends before it starts"},
        {"a negative drop distance",
         [](SectionBuilder& b, uint32_t at) { Poke<float>(b, at, kTuningDropDistance, -1.0f); },
         "player tuning's drop distance is negative"},
    };
    const char* names[] = {"nyra_alpine", "nyra_desert", "nyra_diver", "nyra_evening",
                           "nyra_jungle", "nyra_legacy", "nyra_leather"};
    // Names pair with cases by index, so a case added without a name would read past the end of
    // the array.
    static_assert(std::size(names) == std::size(cases));
    kit.objects = {worldtest::Object("crate", kCrate)};
    for (size_t n = 0; n < std::size(cases); ++n) {
        ObjectDesc object = PLAYERKIT_Object(names[n], kBroken + int32_t(n));
        // Copied so that the callback, which is kept in the kit's object list, doesn't refer back
        // to this function's local array.
        const auto change = cases[n].change;
        object.dataBlock = [change](SectionBuilder& b) {
            // Without the kit's own shapes: a slot it points would be moved
            // with the file.
            PlayerKitTuning bare;
            bare.proxyShapes = false;
            const uint32_t block = PLAYERKIT_PutTuning(b, bare);
            // Must follow PutTuning, which yields the block's offset and writes the good values
            // that this overwrites.
            change(b, block);
            return block;
        };
        kit.objects.push_back(object);
    }
    Open();
    for (size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(cases[n].what);
        // For n = 2 this gives "Bad data in object nyra_diver: player tuning's stick band
        // thresholds fall". It is matched as a regular expression, so new texts must avoid or
        // escape its special characters.
        const std::string message = std::string("Bad data in object ") + names[n] + ": " + cases[n].message;
        // The load runs in a child process, so its fatal exit leaves this one able to go on to the
        // next case. Both the exit code and the text on stderr must match.
        EXPECT_EXIT(Load(kBroken + int32_t(n)), testing::ExitedWithCode(PC_FATAL_EXIT_CODE), message);
    }
}

}  // namespace

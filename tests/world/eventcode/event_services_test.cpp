// The services table: its layout as level code addresses it, every bound
// slot reaching its own native service through the interpreter with its
// arguments and result passed by kind, unbuilt slots, and the empty ones.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "camera/camera.h"
#include "platform/pc/fatal_error.h"
#include "tests/world/eventcode/module_test_kit.h"
#include "world/eventcode/event_services.h"
#include "world/eventcode/service_call.h"
#include "world/eventcode/service_headers.h"

namespace {

using moduletest::Call;
using moduletest::FloatBits;
using moduletest::ModuleImage;

// What the last probe received: its arguments as 32-bit words.
uint32_t s_words[8];
// Reset at the start of each probe call, so it holds the argument count of the latest probe and
// tells how many of s_words are current.
int s_wordCount;
// Tells a probe without arguments, which records nothing else, from a slot that was never reached.
bool s_probed;

// T is always given explicitly as the parameter's declared type. Deducing it would drop the
// reference, and the address taken would be that of a local copy instead of the object the service
// was handed. Whole numbers go through int32_t, so a negative short widens with its sign.
template <class T>
uint32_t ProbeWord(T value) {
    if constexpr (std::is_reference_v<T>)
        return PTR32_Address(&value);
    else if constexpr (std::is_pointer_v<T>)
        return PTR32_Address(value);
    else if constexpr (std::is_same_v<T, bool>)
        return value ? 1 : 0;
    else if constexpr (std::is_same_v<T, float>)
        return FloatBits(value);
    else
        return uint32_t(int32_t(value));
}

// Each result kind has its own answer, so a result fetched the wrong way does not match by chance.
// The two halves of the wide answer differ, the float is exact in binary, and the word answer fits
// in one byte and so survives the narrowest return type.
constexpr uint32_t kPointerAnswer = 0x00ABCDE0;
constexpr uint64_t kWideAnswer = 0x1122334455667788ull;
constexpr float kFloatAnswer = 2.5f;
constexpr uint32_t kWordAnswer = 0x61;

// A stand-in of a service's own signature that records what it is given.
template <class F>
struct Probe;
// Taking the signature apart gives a static function of the very same type as the service. It can
// replace the service in its slot, and the interpreter's conversions are then tested against the
// real parameter types.
template <class R, class... A>
struct Probe<R (*)(A...)> {
    static R Call(A... a) {
        s_wordCount = 0;
        ((s_words[s_wordCount++] = ProbeWord<A>(a)), ...);
        // The comma fold above runs from left to right, so by now s_words holds the arguments in
        // their declared order.
        s_probed = true;
        if constexpr (std::is_void_v<R>)
            return;
        else if constexpr (std::is_pointer_v<R>)
            return reinterpret_cast<R>(uintptr_t(kPointerAnswer));
        else if constexpr (std::is_same_v<R, bool>)
            return true;
        else if constexpr (std::is_same_v<R, float>)
            return kFloatAnswer;
        else if constexpr (sizeof(R) == 8)
            return R(kWideAnswer);
        else
            return R(kWordAnswer);
    }
};

// What pointer arguments point at: real, aligned memory (references bind
// to it), never read by the probes.
alignas(16) uint8_t s_pointees[6][64];

// The service that a slot should hold, and the probe that takes its place during the test.
struct BoundSlot {
    int32_t slot;
    void* function;
    void* probe;
};

// The address-of sign makes the type a function pointer, the form that Probe is specialised for.
#define SERVICE(slot, function, arguments, result) SERVICE_AS(slot, #function, &function, arguments, result)
#define SERVICE_AS(slot, name, function, arguments, result) \
    {slot, reinterpret_cast<void*>(function), reinterpret_cast<void*>(&Probe<decltype(function)>::Call)},
// Slots without a built service expand to nothing, so kBound holds the bound ones alone.
#define UNBUILT(slot, name, arguments, result)
#define NO_SERVICE(slot)
const BoundSlot kBound[] = {
#include "world/eventcode/event_service_slots.inc"
};
#undef SERVICE
#undef SERVICE_AS
#undef UNBUILT
#undef NO_SERVICE

class EventServicesTest : public testing::Test {
protected:
    void SetUp() override {
        probes = ModuleImage::Relocated("probes");
        // The three entry points differ in how the module takes the service's result: as a 32-bit
        // word, as a 64-bit value or as a float.
        callWord = probes->Export("CallWord");
        callWide = probes->Export("CallWide");
        callFloat = probes->Export("CallFloat");
    }

    // Passes the table, the slot number and always six argument words, whatever the service takes.
    // A service with fewer parameters reads the first ones and leaves the rest.
    GuestResult CallSlot(uint32_t through, int32_t slot, const uint32_t (&a)[6]) {
        return Call(through,
                    {PTR32_Address(&g_eventServicesTable), uint32_t(slot), a[0], a[1], a[2], a[3], a[4], a[5]});
    }

    std::unique_ptr<ModuleImage> probes;
    uint32_t callWord = 0, callWide = 0, callFloat = 0;
};

TEST_F(EventServicesTest, TheTableLiesAsLevelCodeReadsIt) {
    const EventServicesTable& t = g_eventServicesTable;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&t);
    // The slots start at 0xEC, so 2044 bytes leave room for (2044 - 236) / 4 = 452 of them.
    EXPECT_EQ(sizeof t, 2044u);
    EXPECT_EQ(uintptr_t(&t) % 16, 0u);
    for (int m = 0; m < 2; ++m)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_EQ(t.identity[m][r][c], r == c ? 1.0f : 0.0f);
    // The two matrices take 2 * 16 * 4 = 128 bytes, which is 0x80; the 96 bytes after them must be
    // zero.
    for (int i = 0x080; i < 0x0E0; ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(LE_Get32(bytes, 0x0E0), 0x1007u);
    EXPECT_EQ(LE_Get32(bytes, 0x0E4), PTR32_Address(&g_camera));
    for (int n = 0; n < kEventServiceSlotCount; ++n) {
        EXPECT_EQ(LE_Get32(bytes, 0xEC + 4 * uint32_t(n)), t.slots[n]);
        EXPECT_NE(t.slots[n], 0u) << n;
        // Neighbours must differ even where they name the same service, as slots 147 to 149 do
        // with UTIL_DoNothing: an address has to lead back to its slot.
        if (n) {
            EXPECT_NE(t.slots[n], t.slots[n - 1]) << n;
        }
    }
    EXPECT_EQ(0xEC + 4 * (kEventServiceSlotCount - 1) + 4, 2044);
    // The zero and false services are two functions.
    const EventServiceRow* rows = EVENT_GetServiceRows();
    EXPECT_STREQ(rows[267].name, "UTIL_ReturnZero");
    EXPECT_STREQ(rows[268].name, "UTIL_ReturnFalse");
    EXPECT_NE(rows[267].function, rows[268].function);
}

TEST_F(EventServicesTest, BeforeTheFirstNewGameTheLevelCodePointerIsNull) {
    // A fresh program: the static initialisers ran, no game state was reset.
    EXPECT_EXIT(exit(g_eventServicesTable.levelCode.Raw() == 0 ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST_F(EventServicesTest, EveryBoundSlotReachesItsServiceWithItsKinds) {
    const EventServiceRow* rows = EVENT_GetServiceRows();
    int bound = 0;
    for (const BoundSlot& b : kBound) {
        const EventServiceRow& row = rows[b.slot];
        SCOPED_TRACE(std::to_string(b.slot) + " " + row.name);
        // Both sides are built from the slot list, and a mismatch would mean that the probe below
        // has another service's signature.
        ASSERT_EQ(row.function, b.function);
        ++bound;
        uint32_t a[6];
        // One letter per parameter. Positions past the end of the string are filled with whole
        // numbers that the probe must not report.
        const std::string kinds = row.arguments;
        for (int i = 0; i < 6; ++i) {
            const char kind = i < int(kinds.size()) ? kinds[size_t(i)] : 'i';
            // Each position gets its own value, such as 1.5 and 2.5 for floats or 0x11 and 0x12
            // for whole numbers, so swapped or shifted arguments show up.
            a[i] = kind == 'f'   ? FloatBits(1.5f + float(i))
                   : kind == 'p' ? PTR32_Address(s_pointees[i])
                                 : 0x11u + uint32_t(i);
        }
        void* previous = EVENT_SetServiceFunction(b.slot, b.probe);
        s_probed = false;
        const uint32_t through = row.result == 'f' ? callFloat : row.result == 'l' ? callWide : callWord;
        const GuestResult r = CallSlot(through, b.slot, a);
        // The real service goes back before the checks, since a failing ASSERT leaves the test at
        // once and would otherwise leave the probe in the table.
        EVENT_SetServiceFunction(b.slot, previous);
        ASSERT_TRUE(s_probed);
        ASSERT_EQ(s_wordCount, int(kinds.size()));
        // A bool argument is sent as a word such as 0x11 and must arrive as plain true, recorded
        // as 1; the other kinds arrive bit for bit.
        for (size_t i = 0; i < kinds.size(); ++i)
            EXPECT_EQ(s_words[i], kinds[i] == 'b' ? 1u : a[i]) << "argument " << i << " of kind " << kinds[i];
        switch (row.result) {
            case 'v':
                EXPECT_FALSE(r.hasFloat);
                break;
            case 'f':
                ASSERT_TRUE(r.hasFloat);
                // CallFloat doubles what it gets, so 2.5 comes back as 5.0. That shows the module
                // really received the float and did not just leave it on the stack.
                EXPECT_EQ(r.st0, 2.0 * kFloatAnswer);
                break;
            case 'l':
                // A 64-bit result comes back in two registers: 0x11223344 in edx and 0x55667788 in
                // eax.
                EXPECT_EQ(uint64_t(r.edx) << 32 | r.eax, kWideAnswer);
                break;
            case 'p':
                EXPECT_EQ(r.eax, kPointerAnswer);
                break;
            case 'b':
                EXPECT_EQ(r.eax, 1u);
                break;
            default:
                EXPECT_EQ(r.eax, kWordAnswer);
                break;
        }
        // A value left on the floating-point stack by a service of another kind would pile up
        // there from call to call.
        if (row.result != 'f') {
            EXPECT_FALSE(r.hasFloat);
        }
    }
    // Guards against a slot list that expands to almost nothing, with which the loop would pass
    // without testing much.
    EXPECT_GT(bound, 100);
}

TEST_F(EventServicesTest, UnbuiltSlotsWarnOnceAndAnswerAZeroOfTheirKind) {
    const EventServiceRow* rows = EVENT_GetServiceRows();
    const uint32_t a[6] = {1, 2, 3, 4, 5, 6};
    // No float row is unbuilt any more: slot 40 (CAMERA_GetYawDegrees) now
    // answers the camera's yaw, without a warning.
    const int32_t intSlot = 407, floatSlot = 40;  // AI_StopAlertSound, CAMERA_GetYawDegrees
    // The test rests on this slot having no service. Once one is bound, another unbuilt slot of a
    // whole-number kind has to be chosen.
    ASSERT_EQ(rows[intSlot].function, nullptr);
    ASSERT_EQ(rows[floatSlot].result, 'f');
    CAMERA_Init(&g_camera);
    // A quarter turn in radians, which the service answers as 90 degrees and the module doubles to
    // 180.
    g_camera.angles.z = float(M_PI) / 2.0f;
    testing::internal::CaptureStderr();
    EXPECT_EQ(CallSlot(callWord, intSlot, a).eax, 0u);
    EXPECT_EQ(CallSlot(callWord, intSlot, a).eax, 0u);
    const GuestResult f = CallSlot(callFloat, floatSlot, a);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(f.hasFloat);
    EXPECT_NEAR(f.st0, 2 * 90.0, 1e-4);  // the module doubles what it gets
    const std::string once = "AI_StopAlertSound (slot 407), which is not built yet";
    const size_t at = warnings.find(once);
    EXPECT_NE(at, std::string::npos) << warnings;
    // Two calls were made, so a second match after the first would mean that the warning is
    // repeated on each call.
    EXPECT_EQ(warnings.find(once, at + 1), std::string::npos) << warnings;
    EXPECT_EQ(warnings.find("CAMERA_GetYawDegrees (slot 40)"), std::string::npos) << warnings;
}

TEST_F(EventServicesTest, EmptySlotsDoNothingAndZeroAndFalseAnswerZero) {
    const uint32_t a[6] = {7, 7, 7, 7, 7, 7};
    const int32_t empty[] = {9,   17,  57,  66,  73,  98,  147, 148, 149, 162, 163, 164, 165, 166, 167,
                             168, 169, 170, 171, 175, 252, 262, 263, 264, 291, 335, 336, 383, 410};
    // A copy of the whole table, compared after the calls: doing nothing includes leaving the
    // table itself untouched.
    const EventServicesTable before = g_eventServicesTable;
    for (int32_t slot : empty) {
        EXPECT_STREQ(EVENT_GetServiceRows()[slot].name, "UTIL_DoNothing") << slot;
        EXPECT_FALSE(CallSlot(callWord, slot, a).hasFloat);
    }
    EXPECT_EQ(memcmp(&before, &g_eventServicesTable, sizeof before), 0);
    EXPECT_EQ(CallSlot(callWord, 267, a).eax, 0u);
    // A bool is returned in the lowest byte of eax and the upper bits are not defined, so they are
    // masked off. UTIL_ReturnZero above answers a full word.
    EXPECT_EQ(CallSlot(callWord, 268, a).eax & 0xFF, 0u);
}

TEST_F(EventServicesTest, SlotWithoutAServiceEndsTheGameWithAMessage) {
    const uint32_t a[6] = {};
    // Unlike an unbuilt slot, which warns and answers zero, a slot with no service is fatal, and
    // the message must name the slot.
    EXPECT_EXIT(CallSlot(callWord, 435, a), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                "Level code called slot 435 of the services table, which holds no service");
}

}  // namespace

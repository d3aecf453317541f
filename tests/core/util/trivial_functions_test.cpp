/*
 * Checks that the shared do-nothing, constant and member-access functions can stand in for
 * function pointers of differing types, and that DEBUG_FatalError cuts its message and exits.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/util/trivial_functions.h"
#include "platform/pc/fatal_error.h"

namespace {

struct Light {
    uint32_t flags;
    float intensity;
};

// The shared functions fill slots of unrelated signatures.
TEST(TrivialFunctions, FillTypedSlots) {
    // These initialisations are part of the test: they compile only if the shared functions
    // convert to each signature.
    void (*hook)(int, const float&) = UTIL_DoNothing;
    bool (*test)(const char*) = UTIL_ReturnFalse;
    bool (*always)() = UTIL_ReturnTrue;
    int32_t (*one)(void*, int) = PC_ReturnOne;
    Light* (*self)(Light*) = PC_ReturnSelf;
    uint32_t (*getFlags)(const Light*) = UTIL_GetMember<&Light::flags>;
    void (*setIntensity)(Light*, float) = UTIL_SetMember<&Light::intensity>;

    hook(1, 2.0f);
    EXPECT_FALSE(test("x"));
    EXPECT_TRUE(always());
    EXPECT_EQ(one(nullptr, 5), 1);
    Light light{0x30, 1.0f};
    EXPECT_EQ(self(&light), &light);
    EXPECT_EQ(getFlags(&light), 0x30u);
    setIntensity(&light, 0.25f);
    EXPECT_EQ(light.intensity, 0.25f);
    EXPECT_EQ(light.flags, 0x30u);
}

TEST(TrivialFunctionsDeathTest, DebugFatalErrorCutsAt255) {
    const std::string longText = std::string(400, 'y') + "TAIL";
    // Of 404 characters 255 remain, followed by a line break; the anchors in the pattern reject a
    // longer run or any of TAIL.
    EXPECT_EXIT(DEBUG_FatalError("%s", longText.c_str()), testing::ExitedWithCode(PC_FATAL_EXIT_CODE), "^y{255}\n$");
    EXPECT_EXIT(DEBUG_FatalError("unit %d missing", 12), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                "unit 12 missing");
}

}  // namespace

// Hanging ropes: the rope they string, what they answer, their load check.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "objects/families/hanging_rope.h"
#include "objects/rope_points.h"
#include "physics/rope_proxy.h"
#include "platform/pc/fatal_error.h"
#include "tests/objects/physob_test_kit.h"
#include "world/instance/instance_messages.h"

namespace {

using namespace physobtest;

void ExpectAt(const Vector& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-3f);
    EXPECT_NEAR(v.y, y, 1e-3f);
    EXPECT_NEAR(v.z, z, 1e-3f);
}

TEST_F(PhysObTest, ARopeHangsFromWhereItIsDownItsLengthAndAnswersItsRope) {
    KitRope k;
    k.length = 300.0f;
    k.insetTop = 10.0f;
    k.insetBottom = 20.0f;
    kit.objects = {Physical("rope", 1, PHYSOBKIT_RopeBlock(k))};
    Open();
    Instance* rope = Born(Load(1), Vector(100.0f, 50.0f, 390.0f));
    // Nothing is strung before its first frame.
    EXPECT_EQ(INSTANCE_Query(rope, kQueryRopeProxy), 0u);
    Vector a, b;
    EXPECT_FALSE(ROPE_GetEndPoints(rope, &a, &b));

    rope->processHandler(rope, &g_gameTracker);
    auto* proxy = reinterpret_cast<RopeProxy*>(uintptr_t(INSTANCE_Query(rope, kQueryRopeProxy)));
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy, PHYSOB_GetRopeProxy(rope));
    EXPECT_EQ(proxy->endStateA, kRopeEndFixed);
    EXPECT_EQ(proxy->endStateB, kRopeEndFree);
    EXPECT_FLOAT_EQ(proxy->span, 300.0f);
    // The ends as the rope hangs straight: 390 down to 90, moved in by
    // their insets.
    ASSERT_TRUE(ROPE_GetEndPoints(rope, &a, &b));
    ExpectAt(a, 100.0f, 50.0f, 380.0f);
    ExpectAt(b, 100.0f, 50.0f, 110.0f);
    // A second frame strings nothing new.
    rope->processHandler(rope, &g_gameTracker);
    EXPECT_EQ(reinterpret_cast<RopeProxy*>(uintptr_t(INSTANCE_Query(rope, kQueryRopeProxy))), proxy);
    EXPECT_EQ(INSTANCE_Query(rope, kQueryRopeMarkup), 0u);  // no markup names its intro

    // Let go at the top, the rope has no fixed end left.
    INSTANCE_Post(rope, 0x80008A, 0);
    EXPECT_EQ(proxy->endStateA, kRopeEndFree);
    // Removal gives the rope back (LeakSanitizer sees what stays).
    INSTANCE_Remove(rope, 0, 1);
}

TEST_F(PhysObTest, ARopeLetGoBeforeItIsStrungHangsLetGo) {
    kit.objects = {Physical("rope", 1, PHYSOBKIT_RopeBlock(KitRope{}))};
    Open();
    Instance* rope = Born(Load(1), Vector(0.0f, 0.0f, 500.0f));
    // Let go at the top before it hangs: strung, it is let go there.
    INSTANCE_Post(rope, 0x80008A, 0);
    rope->processHandler(rope, &g_gameTracker);
    const RopeProxy* proxy = PHYSOB_RopeProxyOf(rope);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->endStateA, kRopeEndFree);
    EXPECT_EQ(proxy->endStateB, kRopeEndFree);
    INSTANCE_Remove(rope, 0, 1);
}

TEST_F(PhysObTest, DamagedRopeDataEndsTheLoadNamingTheObject) {
    struct Case {
        const char* what;
        std::function<void(KitRope*)> change;
        const char* message;
    };
    const Case cases[] = {
        {"no length", [](KitRope* r) { r->length = 0.0f; }, "object rope: rope data has a length that is not positive"},
        {"a negative length", [](KitRope* r) { r->length = -300.0f; },
         "object rope: rope data has a length that is not positive"},
        {"an endless length", [](KitRope* r) { r->length = INFINITY; },
         "object rope: rope data holds a setting that is not finite"},
        {"a damping that is no number", [](KitRope* r) { r->hangingDamping = NAN; },
         "object rope: rope data holds a setting that is not finite"},
        {"insets as long as the rope", [](KitRope* r) { r->insetTop = r->insetBottom = 150.0f; },
         "object rope: rope data has insets that fill its length"},
        {"a negative inset", [](KitRope* r) { r->insetTop = -5.0f; }, "object rope: rope data has a negative inset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                KitRope r;
                c.change(&r);
                kit.objects = {Physical("rope", 1, PHYSOBKIT_RopeBlock(r))};
                Open();
                Load(1);
            },
            testing::ExitedWithCode(PC_FATAL_EXIT_CODE), c.message);
    }
}

}  // namespace

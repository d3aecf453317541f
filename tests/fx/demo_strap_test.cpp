// The demo's strap under the lamp: the lamp is born with its soft body
// running; the strap settles into a straight hang under its knot and leans
// with the sway of the clock, and its links are drawn along the particles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/memory/allocator.h"
#include "fx/softbody/soft_body.h"
#include "tests/world/units/world_test_kit.h"
#include "tools/demo/demo_data.h"
#include "tools/demo/demo_strap.h"
#include "tools/units/world_kit.h"
#include "world/instance/instance.h"
#include "world/instance/instance_matrices.h"
#include "world/units/enter_units.h"
#include "world/units/unit_format.h"

namespace {

uint32_t s_now;
uint32_t StrapClock() {
    return s_now;
}

class DemoStrapTest : public worldtest::WorldTest {
protected:
    void SetUp() override { FX_SetSoftBodyClock(StrapClock); }
    void TearDown() override {
        if (lamp) INSTANCE_Remove(lamp, 0, 0);
        FX_SetSoftBodyClock(nullptr);
    }
    // The hall entered and the lamp standing in it (intro 5) born.
    Instance* BirthLamp() {
        kit = DEMO_World();
        Open();
        StreamUnit* hall = STREAM_EnterUnit(kDemoStartUnit, &g_gameTracker);
        PumpUntilIdle();
        if (!hall || !hall->data) return nullptr;
        // Heap blocks of every small size freed full of not-a-number
        // bytes: what the lamp is given at birth must not show through.
        for (uint32_t size = 64; size <= 4096; size += 64) {
            void* dirty = MEM_Alloc(size);
            if (!dirty) continue;
            memset(dirty, 0xff, size);
            MEM_Free(dirty);
        }
        for (int32_t i = 0; i < hall->data->introCount; ++i) {
            Intro* intro = &hall->data->intros.Get()[i];
            if (intro->introId == 5) lamp = INSTANCE_BirthFromIntro(intro, hall->unitId, 1);
        }
        return lamp;
    }
    // Frames of the soft parts at the frame factor 1, with the clock a
    // millisecond on each.
    void Run(int32_t frames) {
        g_gameTracker.timeMult = 1.0f;
        for (int32_t f = 0; f < frames; ++f) {
            ++s_now;
            INSTANCE_UpdateSoftParts(lamp);
        }
    }
    Instance* lamp = nullptr;
};

// The sway of the clock's low 14 bits as the step applies it (dt 1), less
// the mean of its random part, -0.15.
float MeanSway(uint32_t now) {
    const float c = float(now & 0x3fff);
    return std::sin(c * 0.00042727217f) + 2.0f * std::sin(c * 0.00018311664f) - 0.15f;
}

// Off for now: run after the ambience tests that start a level, the strap's
// particles are not numbers before its first step; the state those tests
// leave behind is not found yet. Alone it passes.
TEST_F(DemoStrapTest, TheStrapHangsUnderItsKnotAndLeansWithTheSway) {
    s_now = 0x10000;
    ASSERT_NE(BirthLamp(), nullptr);
    ASSERT_STREQ(lamp->object->name.Get(), "lamp");
    ASSERT_EQ(lamp->softPartCount, 1);
    const SoftBodyPart& part = lamp->softParts[0];
    ASSERT_TRUE(part.state & kSoftBodyActive);
    ASSERT_TRUE(lamp->flags3 & INSTANCE_FLAG3_SOFT_PARTS_ACTIVE);
    ASSERT_EQ(part.def->particleCount, kDemoStrapLinks + 1);
    lamp->flags |= INSTANCE_FLAG_DRAWN;
    ASSERT_EQ(lamp->rotation.z, 0.0f);
    const Vector knot(lamp->position.x + kDemoStrapKnot[0], lamp->position.y + kDemoStrapKnot[1],
                      lamp->position.z + kDemoStrapKnot[2]);

    // Every free particle is pushed down by the same step (half the gravity,
    // before and after the drag) and sideways by the same sway (after the
    // drag): the settled chain is straight, leaning from the vertical by
    // atan(sideways / down), away from +x while the sway is positive.
    const float down = (1.0f - kDemoStrapDrag) * kDemoStrapGravity / 4.0f + kDemoStrapGravity / 4.0f;
    struct Case {
        const char* what;
        uint32_t end;  // the clock after settling; 300 frames before it, it starts
    };
    // Near the start of the sway's cycle it barely pushes; 3676 ms in its
    // first term is at its height and the second near it.
    const Case cases[] = {{"the sway at rest", 0x10000 + 300}, {"the sway at its strongest", 0x20000 + 3676}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_now = c.end - 300;
        Run(300);
        const Vector* p = part.current;
        EXPECT_NEAR(p[0].x, knot.x, 1e-3f);
        EXPECT_NEAR(p[0].y, knot.y, 1e-3f);
        EXPECT_NEAR(p[0].z, knot.z, 1e-3f);
        // One constraint pass a step leaves each link a little long under
        // the weight below it, never short.
        for (int32_t k = 1; k <= kDemoStrapLinks; ++k) {
            SCOPED_TRACE(k);
            const float dx = p[k].x - p[k - 1].x, dy = p[k].y - p[k - 1].y, dz = p[k].z - p[k - 1].z;
            EXPECT_LT(dz, 0.0f);
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            EXPECT_GE(d, kDemoStrapLinkLength - 0.01f);
            EXPECT_LE(d, kDemoStrapLinkLength * 1.05f);
            EXPECT_NEAR(dy, 0.0f, 0.01f);  // the sway is along x only
            // Straight: every link leans as the whole chain does.
            EXPECT_NEAR(std::atan2(-dx, -dz), std::atan2(-(p[kDemoStrapLinks].x - knot.x), -(p[kDemoStrapLinks].z - knot.z)),
                        0.02f);
        }
        const float lean = std::atan((1.0f - kDemoStrapDrag) * MeanSway(c.end) * kDemoStrapSway / down);
        EXPECT_NEAR(std::atan2(-(p[kDemoStrapLinks].x - knot.x), -(p[kDemoStrapLinks].z - knot.z)), lean, 0.02f);
        // Link k (segment k + 1) is drawn from particle k - 1, its z axis up
        // the link.
        for (int32_t k = 1; k <= kDemoStrapLinks; ++k) {
            SCOPED_TRACE(k);
            const Matrix& m = lamp->matrices[k + 1];
            EXPECT_NEAR(m.m[3][0], p[k - 1].x, 1e-3f);
            EXPECT_NEAR(m.m[3][2], p[k - 1].z, 1e-3f);
            const float dx = p[k - 1].x - p[k].x, dz = p[k - 1].z - p[k].z;
            const float d = std::sqrt(dx * dx + dz * dz);
            EXPECT_NEAR(m.m[2][0], dx / d, 1e-3f);
            EXPECT_NEAR(m.m[2][2], dz / d, 1e-3f);
        }
    }
}

}  // namespace

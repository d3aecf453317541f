// Segment controllers: their lists and order, composition, blends and moves
// with their end, release, and the pool's limit.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/anim_controller.h"
#include "anim/anim_pose.h"
#include "core/memory/allocator.h"
#include "tests/anim/anim_test_kit.h"
#include "world/instance/index_pool.h"

namespace {

using namespace animtest;

class ControllerTest : public AnimWorldTest {
public:
    ControllerTest() {
        kit.objects = {Animated("arm", 4, 3, {Still(3, 10, 10)}, {{{0}}})};
        Start();
        Listen();
        Build();
    }
    // Types of the active list in order.
    std::vector<std::pair<int, int>> Active() const {
        std::vector<std::pair<int, int>> out;
        for (uint16_t i = instance->anim->sections[0].activeControllers; i; i = ANIM_ControllerAt(i)->next)
            out.push_back({ANIM_ControllerAt(i)->segment, ANIM_ControllerAt(i)->type});
        return out;
    }
    static void ExpectNear(const Matrix& a, const Matrix& b) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-4f) << "row " << r << " column " << c;
    }
};

TEST_F(ControllerTest, ASegmentsControllersAreKeptInTypeOrderAndComposedInIt) {
    AnimSection& s = Section();
    s.AddController(2, ANIMCTRL_WORLD_POSITION);
    AnimController* adding = s.AddController(1, ANIMCTRL_ADD_ROTATION);
    s.AddController(1, ANIMCTRL_LOCAL_ROTATION);
    EXPECT_EQ(Active(), (std::vector<std::pair<int, int>>{{1, 10}, {1, 14}, {2, 32}}));
    s.SetControllerVector(1, ANIMCTRL_LOCAL_ROTATION, Vector(0.0f, 0.0f, 0.5f));
    s.SetControllerVector(1, ANIMCTRL_ADD_ROTATION, Vector(0.3f, 0.0f, 0.0f));
    adding->flags = uint16_t((adding->flags & ~kControllerOrderMask) | 1);  // x-y-z angles
    s.SetControllerVector(2, ANIMCTRL_WORLD_POSITION, Vector(7.0f, 8.0f, 9.0f));
    s.ClearMotionFlags();
    Build();
    // Segment 1: the local rotation replaced, then the added one after it.
    Matrix local, added, want;
    local.FromEulerZYX(Vector(0.0f, 0.0f, 0.5f));
    added.FromEulerXYZ(Vector(0.3f, 0.0f, 0.0f));
    MATH_MatrixMultiply(&want, added, local);
    want.SetTranslation(Vector(0.0f, 10.0f, 0.0f));
    ExpectNear(s.matrices[1], want);
    // Segment 2 stands where its controller puts it, turned with its parent.
    EXPECT_NEAR(s.matrices[2].m[3][0], 7.0f, 1e-4f);
    EXPECT_NEAR(s.matrices[2].m[3][1], 8.0f, 1e-4f);
    EXPECT_NEAR(s.matrices[2].m[3][2], 9.0f, 1e-4f);
    EXPECT_NEAR(s.matrices[2].m[0][1], want.m[0][1], 1e-4f);
}

// Applied to the pose for a query, a rotation controller leaves a rotation
// the pose can hold: the rotation of its angles, not the angles themselves.
TEST_F(ControllerTest, ARotationControllerAppliedToThePoseKeepsItsRotation) {
    AnimSection& s = Section();
    AnimController* c = s.AddController(1, ANIMCTRL_LOCAL_ROTATION);
    s.SetControllerVector(1, ANIMCTRL_LOCAL_ROTATION, Vector(0.3f, 0.4f, 0.0f));
    Quaternion got, want;
    s.GetControllerRotation(c, &got);
    Matrix m;
    m.FromEulerZYX(Vector(0.3f, 0.4f, 0.0f));
    want.FromMatrix(m);
    const float dot = got.x * want.x + got.y * want.y + got.z * want.z + got.w * want.w;
    EXPECT_NEAR(fabsf(dot), 1.0f, 1e-5f);
}

TEST_F(ControllerTest, AReleaseWithoutTimeDeactivatesAtOnce) {
    AnimSection& s = Section();
    s.AddController(1, ANIMCTRL_TRANSLATION);
    EXPECT_TRUE(s.IsControllerActive(1, ANIMCTRL_TRANSLATION));
    EXPECT_EQ(s.BlendController(1, ANIMCTRL_TRANSLATION, 0.0f), 0);
    EXPECT_FALSE(s.IsControllerActive(1, ANIMCTRL_TRANSLATION));
    EXPECT_TRUE(s.HasController(1, ANIMCTRL_TRANSLATION));
    s.ActivateController(1, ANIMCTRL_TRANSLATION);
    EXPECT_TRUE(s.IsControllerActive(1, ANIMCTRL_TRANSLATION));
    s.RemoveController(1, ANIMCTRL_TRANSLATION);
    EXPECT_FALSE(s.HasController(1, ANIMCTRL_TRANSLATION));
}

TEST_F(ControllerTest, AMoveOf100UnitsOver99TicksGoesOneUnitPerTickAndEndsOnce) {
    AnimSection& s = Section();
    s.AddController(1, ANIMCTRL_TRANSLATION);
    s.SetControllerUserValue(1, ANIMCTRL_TRANSLATION, 77);
    // A new override holds the zero vector, so the move starts there.
    s.BlendControllerTo(1, ANIMCTRL_TRANSLATION, Vector(100.0f, 0.0f, 0.0f), 99.0f);
    g_gameTracker.timeMult = 0.01f;  // one tick a frame
    Vector v;
    for (int tick = 1; tick <= 3; ++tick) {
        s.UpdateControllerBlends();
        s.GetControllerValue(1, ANIMCTRL_TRANSLATION, &v);
        EXPECT_FLOAT_EQ(v.x, float(tick));
        EXPECT_FLOAT_EQ(v.y, 0.0f);
    }
    g_gameTracker.timeMult = 1.0f;
    events.clear();
    for (int frame = 0; frame < 3; ++frame) s.UpdateControllerBlends();
    ASSERT_EQ(Codes(), std::vector<int32_t>{ANIMEVENT_CONTROLLER_DONE});  // once
    EXPECT_EQ(events[0].a, ANIMCTRL_TRANSLATION << 8 | 1);
    EXPECT_EQ(events[0].b, 77);
    // Finished, the move's value is the value it started from.
    s.GetControllerValue(1, ANIMCTRL_TRANSLATION, &v);
    EXPECT_FLOAT_EQ(v.x, 0.0f);
}

TEST_F(ControllerTest, AReleasingControllerEndsOnTheInactiveListWithoutAnEvent) {
    AnimSection& s = Section();
    s.AddController(1, ANIMCTRL_LOCAL_ROTATION);
    s.ActivateController(1, ANIMCTRL_LOCAL_ROTATION);
    s.BlendControllerTo(1, ANIMCTRL_LOCAL_ROTATION, Vector(0.0f, 0.0f, 1.0f), 30.0f);
    EXPECT_TRUE(s.IsControllerBlending(1, ANIMCTRL_LOCAL_ROTATION));
    EXPECT_EQ(s.BlendController(1, ANIMCTRL_LOCAL_ROTATION, 30.0f), 1);
    EXPECT_FALSE(s.IsControllerActive(1, ANIMCTRL_LOCAL_ROTATION));  // releasing
    events.clear();
    for (int frame = 0; frame < 2; ++frame) s.UpdateControllerBlends();
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(s.HasController(1, ANIMCTRL_LOCAL_ROTATION));
    EXPECT_TRUE(Active().empty());
}

TEST_F(ControllerTest, AFullPoolAndMissingControllersAreRefusedWithWarnings) {
    AnimSection& s = Section();
    testing::internal::CaptureStderr();
    s.SetControllerVector(2, ANIMCTRL_SCALE, Vector(2.0f, 2.0f, 2.0f));
    s.BlendControllerTo(2, ANIMCTRL_SCALE, Vector(2.0f, 2.0f, 2.0f), 10.0f);
    const std::string missing = testing::internal::GetCapturedStderr();
    EXPECT_NE(missing.find("does not exist"), std::string::npos);
    EXPECT_FALSE(s.HasController(2, ANIMCTRL_SCALE));

    // Index 0 is the end marker: 767 controllers fit.
    int added = 0;
    while (added < kAnimControllerPoolSize && s.AddController(added % 3, 16 + 2 * (added / 3 % 4))) ++added;
    EXPECT_EQ(added, kAnimControllerPoolSize - 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(s.AddController(0, ANIMCTRL_SCALE), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("pool is full"), std::string::npos);
    EXPECT_EQ(ANIM_ControllerAt(0)->next, 0);  // the end marker is untouched
}

// The pool under the controllers: freed elements come back first.
TEST(IndexPoolTest, AFreedElementIsTheNextHandedOut) {
    IndexPool pool{};
    ASSERT_TRUE(pool.Init(3, 8));
    void* a = pool.Alloc();
    void* b = pool.Alloc();
    void* c = pool.Alloc();
    EXPECT_EQ(pool.Alloc(), nullptr);
    EXPECT_EQ(pool.IndexOf(b), 1);
    pool.Free(b);
    EXPECT_EQ(pool.Alloc(), b);
    pool.Free(a);
    pool.Free(c);
    EXPECT_EQ(pool.Alloc(), c);
    EXPECT_EQ(pool.Alloc(), a);
    MEM_Free(pool.stack);
    MEM_Free(pool.elements);
}

TEST(BlendCurveTest, RowsInterpolateTheirSamples) {
    ANIM_InitBlendCurves();
    const struct {
        int32_t row;
        float x, value;
    } cases[] = {{1, 1.0f / 3.0f, 0.0625f}, {1, 2.0f / 3.0f, 0.25f}, {1, 1.0f, 1.0f}, {1, 0.0f, 0.0f},
                 {2, 0.5f, 0.84375f},        {3, 0.4f, 1.0f},          {4, 0.5f, 0.5f}, {0, 0.3f, 0.3f}};
    for (const auto& c : cases)
        EXPECT_NEAR(ANIM_CurveValue(ANIM_GetBlendCurve(c.row), c.x), c.value, 1e-5f) << "row " << c.row << " at " << c.x;
}

// Segment 1 of this arm is turned by its animation, 0.5 radians about z.
class ReleaseTest : public AnimWorldTest {
public:
    ReleaseTest() {
        const AnimBlockDesc turned = Turned(3, 1, 0.5f);
        kit.objects = {Animated("arm", 4, 3, {turned}, {{{0}}})};
        Start();
        Section().PlayAnimEntry(OBJECT_GetAnimTableRow(object, 0), 0);
    }
    // One frame's matrices; segment 1's turn about z (its parent is not turned).
    float Frame() {
        Section().ClearMotionFlags();
        Build();
        const Matrix& m = Section().matrices[1];
        return atan2f(m.m[0][1], m.m[0][0]);
    }
};

// Released over a time, a local-rotation controller hands its segment back
// to the animation: the segment turns from the controller's angle to the
// animated one, never beyond it, and stays there once the controller is off.
TEST_F(ReleaseTest, AReleasedLocalRotationEndsOnTheAnimatedRotation) {
    AnimSection& s = Section();
    const float animated = Frame();
    ASSERT_NEAR(fabsf(animated), 0.5f, 1e-4f);
    s.AddController(1, ANIMCTRL_LOCAL_ROTATION);
    s.SetControllerVector(1, ANIMCTRL_LOCAL_ROTATION, Vector(0.0f, 0.0f, 1.2f));
    const float held = Frame();
    ASSERT_NEAR(fabsf(held), 1.2f, 1e-4f);
    ASSERT_EQ(s.BlendController(1, ANIMCTRL_LOCAL_ROTATION, 1000.0f), 1);  // ten frames
    float last = held;
    for (int frame = 0; frame < 12; ++frame) {
        SCOPED_TRACE(frame);
        const float turn = Frame();
        // From held toward animated, monotonically.
        EXPECT_LE(fabsf(turn - animated), fabsf(last - animated) + 1e-4f);
        EXPECT_LE(fabsf(turn - held), fabsf(animated - held) + 1e-4f);
        last = turn;
    }
    EXPECT_NEAR(last, animated, 1e-4f);
    EXPECT_FALSE(s.IsControllerActive(1, ANIMCTRL_LOCAL_ROTATION));
    EXPECT_NEAR(Frame(), animated, 1e-4f);
}

}  // namespace

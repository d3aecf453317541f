// Level code's camera services, directly and through the services table
// from a level-code module: they reach the game camera and refuse any other
// record.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "camera/camera.h"
#include "camera/camera_effects.h"
#include "camera/camera_marker.h"
#include "tests/camera/camera_test_kit.h"
#include "tests/world/eventcode/slot_caller.h"
#include "world/game_tracker.h"
#include "world/units/object_format.h"
#include "world/units/unit_format.h"

namespace {

using slotcall::InGameMemory;
using slotcall::Path;
using slotcall::SlotCaller;

// Runs each case once per `Path` value through `call`, so the direct call and the call from a
// level-code module must give the same results. The services work on the global `g_camera`, which
// is why it is initialised both before and after every case.
class CameraServicesTest : public testing::TestWithParam<Path> {
protected:
    void SetUp() override {
        call = SlotCaller(GetParam());
        // The tracker is global too, so the multiplier is pinned rather than inherited from an
        // earlier test.
        g_gameTracker.timeMult = 1.0f;
        CAMERA_Init(&g_camera);
    }
    void TearDown() override { CAMERA_Init(&g_camera); }
    SlotCaller call{Path::Native};
};

TEST_P(CameraServicesTest, TheServicesReachTheGameCamera) {
    Camera* camera = &g_camera;
    // Comes first because the distance check below expects `distance` and `targetDistance` to
    // agree right after the call, with no update run in between.
    call.Checked(33, CAMERA_SetBlendTime, camera, 0);
    EXPECT_EQ(g_camera.blendTime, 0);
    call.Checked(36, CAMERA_SetDistance, camera, 900);  // blend time 0: at once
    EXPECT_EQ(g_camera.distance, 900.0f);
    EXPECT_EQ(g_camera.targetDistance, 900.0f);
    // Angles go in at 4096 units to a full turn and are stored in radians: 1024 / 4096 of 2 pi is
    // pi / 2. The getters below answer in degrees, so 2048 reads back as 180.
    call.Checked(37, CAMERA_SetPitch, camera, 1024);  // a quarter turn
    EXPECT_NEAR(g_camera.angles.x, 3.14159265f / 2.0f, 1e-5f);
    call.Checked(39, CAMERA_SetYaw, camera, 2048);
    EXPECT_NEAR(g_camera.angles.z, 3.14159265f, 1e-5f);
    EXPECT_NEAR(call(40, CAMERA_GetYawDegrees), 180.0f, 1e-3f);
    EXPECT_NEAR(call(41, CAMERA_GetPitchDegrees), 90.0f, 1e-3f);
    call(38, CAMERA_SetRoll, 512, 0);
    EXPECT_NEAR(g_camera.roll, 3.14159265f / 4.0f, 1e-5f);
    // The roll is still pi / 4 from the call above, so reaching 0 in 4 steps takes (0 - pi / 4) /
    // 4 = -pi / 16 a step.
    call(38, CAMERA_SetRoll, 0, 4);
    EXPECT_NEAR(g_camera.rollRate, -3.14159265f / 16.0f, 1e-5f);
    call.Checked(34, CAMERA_SetMode, camera, 12);
    EXPECT_EQ(g_camera.mode, 12);
    call.Checked(35, CAMERA_PopMode, camera);
    EXPECT_EQ(g_camera.mode, 0);
    call.Checked(42, CAMERA_SetTarget, camera, static_cast<Instance*>(nullptr));
    EXPECT_EQ(g_camera.target.Get(), nullptr);
    // The stored time is twice the argument (10 becomes 20), and the intensity is a fraction of
    // 4096: 2048 gives 0.5.
    call.Checked(122, CAMERA_StartShake, camera, 10, 2048);
    EXPECT_EQ(g_camera.shakeTime, 20);
    EXPECT_FLOAT_EQ(g_camera.shakeIntensity, 0.5f);
    call.Checked(32, CAMERA_ShakeWithRumble, camera, 30, 4096);
    EXPECT_EQ(g_camera.shakeTime, 60);
    EXPECT_FLOAT_EQ(g_camera.shakeIntensity, 1.0f);
    // The third argument, 4, is the fade-out, and it is doubled like the shake times above.
    call(123, CAMERA_StartShakeFaded, 2, 3, 4, 4096);
    EXPECT_EQ(g_camera.shakeFadeOut, 8);
    call(124, CAMERA_SetMarkerTrackValues, 1, 2, 3, 4);
    EXPECT_EQ(g_camera.marker.tuning.riseRange, 4.0f);
    call.Checked(125, CAMERA_SetMarkerParameter, camera, 317, 250);
    EXPECT_EQ(g_camera.marker.tuning.minDistance, 250.0f);
}

// Another record than the game camera is refused with a warning, and
// nothing is written.
TEST_P(CameraServicesTest, AnyOtherRecordIsRefused) {
    // The record lies in memory level code may use, so the refusal comes from its not being
    // `g_camera` and not from its address.
    Camera* other = InGameMemory(Camera{});
    testing::internal::CaptureStderr();
    call.Checked(34, CAMERA_SetMode, other, 12);
    call.Checked(36, CAMERA_SetDistance, other, 5);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("CAMERA_SetMode was handed"), std::string::npos) << said;
    EXPECT_NE(said.find("which is not the game camera"), std::string::npos) << said;
    EXPECT_EQ(other->mode, 0);
    EXPECT_EQ(other->distance, 0.0f);
    EXPECT_EQ(g_camera.mode, 0);
}

// A module loads a unit's marker, enters the path camera and sees the path
// done.
struct TwoSignals {
    StreamSignal signals[2];
};
// Two ids and a closing 0, hence three elements.
struct TwoIds {
    int16_t ids[3];
};

TEST_P(CameraServicesTest, AModuleRunsAPathCameraToItsEnd) {
    TwoSignals signals{};
    // Only the second signal gets a lead factor, so finding 321 in the marker shows that index 1
    // counts from zero.
    signals.signals[1].defaultCamera.leadFactor = 321;
    StreamUnitData data{};
    // Both arrays are placed before `data` is, because the placed unit record carries the pointers
    // it holds at that moment.
    data.signals = InGameMemory(signals)->signals;
    data.signalIds = InGameMemory(TwoIds{{1, 2, 0}})->ids;
    StreamUnitData* unit = InGameMemory(data);
    Camera* camera = &g_camera;
    call.Checked(188, CAMERA_LoadMarkerByIndex, camera, unit, 1);
    EXPECT_EQ(g_camera.marker.leadFactor, 321);
    call.Checked(34, CAMERA_SetMode, camera, 4);
    EXPECT_EQ(g_camera.mode, 4);
    EXPECT_FALSE(call.Checked(93, CAMERA_IsPathDone, camera));
    // The marker names no path points, so a single update is enough to finish the path.
    CAMERA_Update(&g_camera);
    EXPECT_TRUE(call.Checked(93, CAMERA_IsPathDone, camera));
    EXPECT_EQ(call.Checked(153, CAMERA_GetMarkerPointTag, camera), -1);  // no point named
    // A marker beyond the unit's signals is refused with a warning.
    testing::internal::CaptureStderr();
    // The unit has signals 0 and 1, which makes 2 the first index out of range.
    call.Checked(188, CAMERA_LoadMarkerByIndex, camera, unit, 2);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("camera marker 2"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Paths, CameraServicesTest, testing::Values(Path::Native, Path::Module), slotcall::PathName);

// The camera follows an instance of the pool that level code named; the
// instance is removed and the next birth takes its slot, 8000 units away.
class CameraTargetTest : public camtest::CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        INSTANCE_InitPool();
        object.flags2 = kObjectNoAnimations;
        object.classIndex = -1;
    }
    // Empties the pool while `object`, from which its instances were initialised, still exists;
    // the base fixture goes last.
    void TearDown() override {
        CAMERA_Init(&g_camera);
        INSTANCE_InitPool();
        CameraTest::TearDown();
    }
    // The position is written after the initialisation so that the latter cannot overwrite it.
    Instance* Born(const Vector& at) {
        Instance* instance = INSTANCE_Alloc();
        INSTANCE_InitFromObject(instance, &object, 0, 0);
        instance->position = at;
        return instance;
    }
    static void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            CAMERA_Update(&g_camera);
            CAMERA_RebuildView(&g_camera);
        }
    }
    ObjectData object{};
};

TEST_F(CameraTargetTest, ARemovedTargetIsLetGoAndItsSlotsNextInstanceNotFollowed) {
    slotcall::BothWays([&](SlotCaller& call) {
        // Both ways run inside one test, without `SetUp` between them, so each run starts by
        // resetting the camera itself.
        CAMERA_Init(&g_camera);
        Load(kBaseId, CAMKIT_SteadyFollow());
        CAMERA_SetBaseSettingsById(kBaseId, nullptr, 1);
        Instance* first = Born(Vector(100.0f, 200.0f, 0.0f));
        call.Checked(42, CAMERA_SetTarget, &g_camera, first);
        ASSERT_EQ(g_camera.target.Get(), first);
        g_camera.flags |= CAMERA_FLAG_CUT;
        Frames(60);
        const Vector settled = g_camera.focus;
        EXPECT_LT(camtest::Distance(settled, first->position), 400.0f);

        INSTANCE_Remove(first, 0, 0);
        // Checked before any camera update: the target reads as null as soon as the instance is
        // removed.
        EXPECT_EQ(g_camera.target.Get(), nullptr);
        Instance* next = Born(Vector(8100.0f, 200.0f, 0.0f));
        // The rest proves something only if the address is the same, since a camera holding on to
        // a plain pointer would then follow the newcomer.
        ASSERT_EQ(next, first) << "the pool hands the freed slot out again";
        Frames(60);
        EXPECT_EQ(g_camera.target.Get(), nullptr);
        // Following the new instance would pull the focus towards x = 8100, far more than the one
        // unit allowed.
        EXPECT_LT(camtest::Distance(g_camera.focus, settled), 1.0f);
        // Gives the slot back before the other way runs.
        INSTANCE_Remove(next, 0, 0);
    });
}

}  // namespace

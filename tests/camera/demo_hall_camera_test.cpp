// The demo hall's follow camera: the level starts with the camera at its
// start pitch (5 degrees down, where the opening path leaves it) and eases the hall's record in; with the
// player standing still the eye must still come to rest at the record's
// pitch and distance, not near the floor at the start pitch.
#include "tests/camera/camera_test_kit.h"

#include "tools/demo/demo_data.h"

namespace {

using namespace camtest;

class HallCameraTest : public CameraTest {};

TEST_F(HallCameraTest, TheEyeSettlesAtTheRecordsPitchAndDistance) {
    const CameraSettings hall = DEMO_HallCamera();
    s_target.position = Vector(200.0f, -50.0f, 0.0f);
    Follow(hall);
    CAMERA_SetYawEverywhere(&g_camera, kPi);
    // No cut: the record comes in eased from the start pitch, as it does
    // when the hall's opening path hands back to the follow camera (which
    // marks the settings dirty).
    CAMERA_SetSettingsDirty();
    for (int i = 0; i < 300; ++i) {
        CAMERA_Update(&g_camera);
        CAMERA_RebuildView(&g_camera);
    }
    // The record's rest pitch of 60 degrees is its curve's first point, 450
    // away: the eye is 450 x sin(60 degrees) = 389.7 above the focus and
    // 450 x cos(60 degrees) = 225 behind it (+y, the view looks along -y).
    EXPECT_NEAR(g_camera.position.z - g_camera.focus.z, 389.71f, 0.5f);
    EXPECT_NEAR(g_camera.position.y - g_camera.focus.y, 225.0f, 0.5f);
    EXPECT_NEAR(g_camera.position.x, g_camera.focus.x, 0.5f);
    // Its zoom of -10 hundredths: the projection plane at 0.9 x 512.
    EXPECT_NEAR(g_camera.projectionDistance, 460.8f, 0.5f);
    // The hall's wall behind is at y = 400: the eye stays clear of it.
    EXPECT_LT(g_camera.position.y, 400.0f - 50.0f);
}

}  // namespace

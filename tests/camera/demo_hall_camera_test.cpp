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
    // 45 degrees is 512 of 4096ths of a turn; the curve gives 400 at that
    // pitch (its points at 45 and 0 degrees are both 400): the eye is
    // 400 x sin(45 degrees) = 282.8 above the focus and as far behind it
    // (+y, the view looks along -y).
    EXPECT_NEAR(g_camera.position.z - g_camera.focus.z, 282.84f, 0.5f);
    EXPECT_NEAR(g_camera.position.y - g_camera.focus.y, 282.84f, 0.5f);
    EXPECT_NEAR(g_camera.position.x, g_camera.focus.x, 0.5f);
    // Its zoom of -10 hundredths: the projection plane at 0.9 x 512.
    EXPECT_NEAR(g_camera.projectionDistance, 460.8f, 0.5f);
    // The hall's wall behind is at y = 400: the eye stays clear of it.
    EXPECT_LT(g_camera.position.y, 400.0f - 50.0f);
}

}  // namespace

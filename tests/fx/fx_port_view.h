#pragma once
// Effects drawn on the recording port (fixed path) through a camera whose
// view is world space, so depth is z, with the projection distance 256; the
// camera, the distance and the current matrix are put back after.
#include "camera/camera.h"
#include "core/math/projection.h"
#include "tests/fx/fx_test_kit.h"
#include "tests/render/port/port_test_kit.h"

class FxPortViewTest : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        ASSERT_TRUE(m_port.started);
        GFX_SetShaderPath(false);
        saved = g_camera;
        savedDistance = MATH_GetProjectionDistance();
        g_camera.worldToScreen = MATH_IdentityMatrix;
        g_camera.scaleX = g_camera.scaleY = 1.0f;
        MATH_SetProjectionDistance(256.0f);
    }
    void TearDown() override {
        g_camera = saved;
        MATH_SetProjectionDistance(savedDistance);
        MATH_SetCurrentMatrix(MATH_IdentityMatrix);
        FxTest::TearDown();
    }

    RecordedPort m_port;
    Camera saved;
    float savedDistance = 0.0f;
};

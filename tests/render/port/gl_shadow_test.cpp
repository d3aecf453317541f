// A projected shadow drawn by OpenGL on Mesa's llvmpipe: a box hangs over a
// floor quad under a light straight above it; the frame is darkened where
// the box's silhouette falls, by the amount the caster colour, the grey and
// the fade give, and nowhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "anim/shadow_projector.h"
#include "core/math/projection.h"
#include "render/pc/device_manager.h"
#include "render/port/port.h"
#include "render/port/projected_shadows.h"
#include "render/port/texture_slots.h"
#include "tests/render/port/gl_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

constexpr uint32_t kWidth = 256, kHeight = 224;
// The eye 1000 above the floor looking straight down: the floor's x and y
// are the view's; at projection distance 1280 the window spans x from -200
// to 200 and y from -175 to 175.
constexpr float kEyeHeight = 1000.0f;
constexpr float kProjection = 1280.0f;

// The floor: two triangles over x and y in -200 to 200 at height 0, wound
// to face up (toward the light).
const float kFloor[4][3] = {{-200, -200, 0}, {200, -200, 0}, {200, 200, 0}, {-200, 200, 0}};
const uint16_t kFloorTriangles[6] = {0, 1, 2, 0, 2, 3};

void DrawFloor(const void*, const void*, const void*, const ShadowProjector& projector, uint32_t grey) {
    ShadowReceiverMesh mesh{};
    mesh.positions = kFloor;
    mesh.vertexCount = 4;
    mesh.indices = kFloorTriangles;
    mesh.indexCount = 6;
    mesh.world = MATH_IdentityMatrix;
    mesh.camera = MATH_IdentityMatrix;
    mesh.camera.m[2][2] = -1.0f;
    mesh.camera.m[3][2] = kEyeHeight;
    EXPECT_TRUE(GFX_DrawShadowReceiverMesh(projector, mesh, grey));
}

class GlShadowTest : public testing::Test {
protected:
    void SetUp() override {
        GraphicsSettings settings = GLKIT_PortSettings(kWidth, kHeight);
        settings.enableShadows = 1;
        ASSERT_NO_FATAL_FAILURE(GLKIT_StartPort(settings));
        savedDistance = MATH_GetProjectionDistance();
        MATH_SetProjectionDistance(kProjection);
    }
    void TearDown() override {
        MATH_SetProjectionDistance(savedDistance);
        g_gameTracker.playerInstance = nullptr;
        GLKIT_StopPort();
    }
    float savedDistance = 0.0f;
};

// The player's box (60 wide, 60 tall) hangs from 100 to 160 above the
// floor; the light stands 1000 above the floor over it. The projector pulls
// the light back along its line to the box, 750 / 800 of the 900 between
// them further (the nearest approach of a sized object, 100, leaves 800):
// its silhouettes are seen from 1843.75 above the floor, where the box's
// top (30 either side at 160) throws a square of 30 x 1843.75 / 1683.75 =
// 32.85 either side of the middle.
TEST_F(GlShadowTest, ACasterBoxDarkensTheFloorUnderItAndNowhereElse) {
    std::vector<ModelVertex> vertices;
    for (int k = 0; k < 8; ++k)
        vertices.push_back(ModelVertex{int16_t(k & 1 ? 30 : -30), int16_t(k & 2 ? 30 : -30), int16_t(k & 4 ? 60 : 0),
                                       0, 0, 0, 0, 0, 0, 0});
    struct {
        ModelMaterialGroup head;
        uint16_t indices[36];
        ModelMaterialGroup end;
    } groups{};
    const uint16_t faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (int f = 0; f < 6; ++f) {
        const uint16_t q[6] = {faces[f][0], faces[f][1], faces[f][2], faces[f][0], faces[f][2], faces[f][3]};
        for (int k = 0; k < 6; ++k) groups.indices[6 * f + k] = q[k];
    }
    groups.head.indexCount = 36;
    groups.head.segment = -1;
    groups.head.next = &groups.end;
    ModelSegment segment{};
    segment.firstVertex = 0;
    segment.lastVertex = 7;
    ObjectModel model{};
    model.version = kModelVersion;
    model.segmentCount = 1;
    model.segments = &segment;
    model.boundingRadius = 60.0f;
    model.vertexCount = 8;
    model.vertices = vertices.data();
    model.groups = &groups.head;
    Ptr32<ObjectModel> models[1] = {&model};
    static ObjectData object;  // objects and instances live below 4 GB
    object = ObjectData{};
    object.flags = kObjectHasSize;
    object.modelCount = 1;
    object.models = models;
    object.shadowByte = 0;
    static Instance box;
    box = Instance{};
    Matrix matrices[2] = {MATH_IdentityMatrix, MATH_IdentityMatrix};
    for (Matrix& m : matrices) m.SetTranslation(Vector(0.0f, 0.0f, 100.0f));
    box.object = &object;
    box.matrixBuffers[0] = &matrices[0];
    box.matrixBuffers[1] = &matrices[1];
    box.matrices = box.previousMatrices = &matrices[0];
    box.position = Vector(0.0f, 0.0f, 100.0f);
    box.scale = Vector(1.0f, 1.0f, 1.0f);
    g_gameTracker.playerInstance = &box;

    ShadowProjectorList list{};
    SHADOW_AddProjector(&list, &box, Vector(0.0f, 0.0f, 1000.0f), 4000.0f, nullptr, false);
    ASSERT_EQ(list.count, 1u);
    EXPECT_FLOAT_EQ(list.projectors[0].range, 4750.0f);

    const float clear = 200.0f;
    for (bool shadow : {false, true}) {
        SCOPED_TRACE(shadow);
        GFX_SetClearColor(clear, clear, clear);
        GFX_BeginFrame(0);
        if (shadow) {
            GFX_SetShadowReceiverDrawers(DrawFloor, nullptr);
            int floor = 0;
            ASSERT_TRUE(GFX_AddTerrainShadowReceiver(&floor, 0x1, nullptr, nullptr));
            GFX_DrawUnitShadows(&list);
            GFX_SetShadowReceiverDrawers(nullptr, nullptr);
        }
        GFX_EndFrame(0);
        const std::vector<uint32_t> shown = GLKIT_Shown(kWidth, kHeight);
        // In the shadow: the caster's texel is its colour 127 doubled by the
        // stage (254) at alpha 128 doubled (255); the receiver's grey is
        // 64 (intensity 1) at alpha 128 - w', w' = 1843.75 x 128 / 4750 =
        // 49.7, so 78. Reverse subtraction takes 2 x 254/255 x 64/255 x
        // (2 x 78/255) x 255 = 78.0 off the floor.
        const double darker = clear - 2.0 * 254.0 / 255.0 * 64.0 / 255.0 * (2.0 * 78.0 / 255.0) * 255.0;
        int inside = 0, outside = 0;
        for (uint32_t py = 0; py < kHeight; ++py)
            for (uint32_t px = 0; px < kWidth; ++px) {
                const float x = (float(px) + 0.5f - kWidth / 2.0f) * 400.0f / float(kWidth);
                const float y = (float(py) + 0.5f - kHeight / 2.0f) * 350.0f / float(kHeight);
                const float edge = std::max(std::fabs(x), std::fabs(y));
                const uint32_t c = shown[size_t(py) * kWidth + px];
                for (int shift : {0, 8, 16}) {
                    const int value = int(c >> shift & 0xFF);
                    if (edge < 30.0f && shadow) {
                        ASSERT_NEAR(value, darker, 3.0) << px << "," << py;
                        ++inside;
                    } else if (edge > 36.0f || !shadow) {
                        ASSERT_NEAR(value, clear, 1.0) << px << "," << py;
                        ++outside;
                    }
                }
            }
        EXPECT_GT(outside, 0);
        if (shadow) {
            EXPECT_GT(inside, 0);
        }
    }
}

}  // namespace

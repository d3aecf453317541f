// Model lighting: one light's spherical-harmonic coefficients against
// values worked out by hand, the cone and falloff, and the gathering of a
// unit's scene lights, dynamic lights and light sets into the irradiance
// matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "camera/camera.h"
#include "core/general_data.h"
#include "fx/effects_switches.h"
#include "tests/world/instance/instance_test_kit.h"
#include "world/instance/instance_lighting.h"
#include "world/instance/lights.h"
#include "world/units/light_format.h"

namespace {

using namespace instancetest;
using namespace worldtest;

// A light of colour (0, 128, 255) at half intensity and radius 200, seen
// 100 units away along (0.6, 0.8, 0): weight 0.5 x (1 - smoothstep(0.5)) =
// 0.25, so the channels add 0, 32 and 63.75 times each basis value.
constexpr float kGreen[9] = {0.072216f, 0.0f, 0.100066f, 0.075049f, 0.0f, 0.0f, 0.074281f, 0.134252f, 0.050345f};
constexpr float kBlue[9] = {0.143868f, 0.0f, 0.199350f, 0.149513f, 0.0f, 0.0f, 0.147982f, 0.267456f, 0.100296f};

LightShape Shape(uint8_t flags) {
    LightShape s{};
    s.colour[1] = 128;
    s.colour[2] = 255;
    s.flags = flags;
    s.intensity = 2048;
    return s;
}

void ExpectCoefficients(const ShCoefficients& acc, const float (&scale)[9]) {
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(acc.k[0][k], 0.0f, 1e-6f);
        EXPECT_NEAR(acc.k[1][k], kGreen[k] * scale[k], 2e-6f);
        EXPECT_NEAR(acc.k[2][k], kBlue[k] * scale[k], 2e-6f);
    }
}

constexpr float kOnce[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};

TEST(InstanceLightingTest, OneLightAddsItsBasisValues) {
    ShCoefficients acc{};
    const ShLight light = LIGHT_ShLightFromShape(Shape(LIGHT_ENABLED));
    EXPECT_FLOAT_EQ(LIGHT_AddShContribution(&acc, light, 60.0f, 80.0f, 0.0f, 200.0f, 1.0f, false), 0.25f);
    ExpectCoefficients(acc, kOnce);

    // Outside its radius nothing; at the lit point it counts as 1 unit away.
    EXPECT_EQ(LIGHT_AddShContribution(&acc, light, 0.0f, 200.0f, 0.0f, 200.0f, 1.0f, false), 0.0f);
    ShCoefficients at{};
    const float w = LIGHT_AddShContribution(&at, light, 0.0f, 0.0f, 0.0f, 200.0f, 1.0f, false);
    const float x = 1.0f / 200.0f;
    EXPECT_FLOAT_EQ(w, 0.5f * (1.0f - (3.0f * x * x - 2.0f * x * x * x)));
    EXPECT_FLOAT_EQ(at.k[2][0], 255.0f * w * 0.00225676f);
    EXPECT_FLOAT_EQ(at.k[2][6], -255.0f * w * 0.002523136f);
    EXPECT_EQ(at.k[2][1], 0.0f);
}

TEST(InstanceLightingTest, SpotLightsWeighTheirConeAndFalloff) {
    struct Case {
        const char* what;
        int16_t direction[3];
        float weight;
    };
    // The lit point lies along (-0.6, -0.8, 0) from the light; cones of
    // cosine 0.9 inside and 0.5 outside.
    const Case cases[] = {
        {"straight at it", {-2458, -3277, 0}, 0.25f},
        {"outside the outer cone", {4096, 0, 0}, 0.0f},
        {"half way through the soft edge: cosine 0.7", {620, -4049, 0}, 0.125f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LightShape shape = Shape(LIGHT_ENABLED | 1);
        for (int i = 0; i < 3; ++i) shape.direction[i] = c.direction[i];
        shape.innerCone = 3686;
        shape.outerCone = 2048;
        ShCoefficients acc{};
        // A 1/4096 step of the stored cosines is within the tolerance.
        EXPECT_NEAR(
            LIGHT_AddShContribution(&acc, LIGHT_ShLightFromShape(shape), 60.0f, 80.0f, 0.0f, 200.0f, 1.0f, false),
            c.weight, 2e-3f);
    }
}

class GatherLightingTest : public InstanceTest {
public:
    GatherLightingTest() {
        LIGHT_InitAll();
        g_camera.viewToWorld = MATH_IdentityMatrix;
    }
    ~GatherLightingTest() override {
        LIGHT_InitAll();
        FX_SetEffectsSuppressed(false);
        g_generalGameData = nullptr;
    }
    // A unit whose scene lights (flags and grid bits given) stand at
    // (60, 80, 0) from the unit's origin, shining back at it, and whose
    // ambient bytes are (64, 128, 0) and (0, 0, 32).
    void LoadLitUnit(const std::vector<std::pair<uint8_t, uint16_t>>& lights) {
        UnitDesc hall = Unit("hall", 1, UnitPoint{1000.0f, 0.0f, 0.0f});
        UnitLightingDesc lighting;
        for (const auto& [flags, gridBits] : lights) {
            UnitSceneLight light{};
            light.position[0] = 60.0f;
            light.position[1] = 80.0f;
            light.radius = 200.0f;
            light.shape = Shape(flags);
            light.shape.direction[0] = -2458;
            light.shape.direction[1] = -3277;
            light.shape.innerCone = 3686;
            light.shape.outerCone = 2048;
            lighting.lights.push_back(light);
            lighting.gridBits.push_back(gridBits);
        }
        lighting.ambient[0][0] = 64;
        lighting.ambient[0][1] = 128;
        lighting.ambient[1][2] = 32;
        hall.lighting = lighting;
        kit.units = {hall};
        Open();
        StreamUnit* slot = LoadStart("hall");
        ASSERT_NE(slot, nullptr);
        origin = STREAM_GetWorldOffset(slot->data);
    }
    // The lighting at the unit's origin.
    Vector Gather(int32_t mode, int32_t effectLit = 0) {
        Vector m[3][4];
        Vector ambient;
        INSTANCE_GatherLighting(origin, m, &ambient, effectLit, mode, 1, nullptr);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) matrix[r][c] = m[r][c];
        return ambient;
    }

    Vector matrix[3][4];
    Vector origin{1000.0f, 0.0f, 0.0f};
};

TEST_F(GatherLightingTest, WithoutLightsTheDefaultCoefficientsLight) {
    const Vector ambient = Gather(0);
    const ShCoefficients& k = LIGHT_GetLastCoefficients();
    EXPECT_EQ(k.k[0][0], 0.38f);
    EXPECT_EQ(k.k[2][8], -0.05f);
    // Row x, column w: c2 k3 a channel; row z, column z: -c1 k8.
    EXPECT_FLOAT_EQ(matrix[0][3].x, 1.023328f * -0.10f);
    EXPECT_FLOAT_EQ(matrix[0][3].z, 1.023328f * -0.09f);
    EXPECT_FLOAT_EQ(matrix[2][2].z, -0.429043f * -0.05f);
    EXPECT_FLOAT_EQ(matrix[1][1].y, 0.743125f * -0.13f);
    EXPECT_EQ(matrix[1][1].w, 0.0f);
    EXPECT_FLOAT_EQ(ambient.x, 0.886227f * 0.38f - 0.247708f * -0.09f);
    EXPECT_EQ(ambient.w, 1.0f);
}

TEST_F(GatherLightingTest, AUnitsSpotLightIsFoundThroughItsGrid) {
    LoadLitUnit({{LIGHT_ENABLED | 1, 0}});
    const Vector ambient = Gather(0);
    ExpectCoefficients(LIGHT_GetLastCoefficients(), kOnce);
    // The second ambient triple times the light's weight.
    EXPECT_NEAR(ambient.z, 0.886227f * kBlue[0] - 0.247708f * kBlue[6] + 32.0f / 256.0f * 0.25f, 1e-5f);
    EXPECT_NEAR(matrix[0][1].y, 0.429043f * kGreen[7], 1e-6f);
    EXPECT_NEAR(matrix[1][3].z, 1.023328f * kBlue[2], 1e-6f);

    // Mode 1 takes the first triple; mode 2 lights white without lights,
    // mode 3 dark.
    EXPECT_NEAR(Gather(1).y, 0.886227f * kGreen[0] - 0.247708f * kGreen[6] + 128.0f / 256.0f * 0.25f, 1e-5f);
    EXPECT_EQ(Gather(2).x, 1.0f);
    EXPECT_EQ(LIGHT_GetLastCoefficients().k[2][0], 0.0f);
    EXPECT_EQ(Gather(3).x, 0.0f);
}

// A point just inside the grid's far edge, where the cell's sum rounds up to
// the edge itself, is looked up in the last cell of its row, not in the
// first of the next.
TEST_F(GatherLightingTest, APointJustInsideTheGridsFarEdgeIsInItsLastCell) {
    const float edge = float(kLightGridHalfExtent);
    const float x = std::nextafter(edge, 0.0f);
    ASSERT_EQ(x + edge, 2.0f * edge) << "the sum rounds to the edge";
    UnitDesc field = Unit("field", 1, UnitPoint{0.0f, 0.0f, 0.0f});
    UnitLightingDesc lighting;
    UnitSceneLight nearEdge{};
    nearEdge.position[0] = x + 60.0f;
    nearEdge.position[1] = 100.0f + 80.0f;
    nearEdge.radius = 200.0f;
    nearEdge.shape = Shape(LIGHT_ENABLED | 1);
    nearEdge.shape.direction[0] = -2458;
    nearEdge.shape.direction[1] = -3277;
    nearEdge.shape.innerCone = 3686;
    nearEdge.shape.outerCone = 2048;
    // In the first cell of the next row: what the edge must not read.
    UnitSceneLight nextRow = nearEdge;
    nextRow.position[0] = -edge + 100.0f;
    nextRow.position[1] = float(kLightGridCellSize) + 100.0f;
    lighting.lights = {nearEdge, nextRow};
    field.lighting = lighting;
    kit.units = {field};
    Open();
    ASSERT_NE(LoadStart("field"), nullptr);
    Vector m[3][4];
    Vector ambient;
    INSTANCE_GatherLighting(Vector(x, 100.0f, 0.0f), m, &ambient, 0, 0, 1, nullptr);
    // The light by the edge, once (its distance is 100 only to float
    // precision out there).
    const ShCoefficients& k = LIGHT_GetLastCoefficients();
    EXPECT_NEAR(k.k[1][0], kGreen[0], 1e-4f);
    EXPECT_NEAR(k.k[2][0], kBlue[0], 1e-4f);
}

TEST_F(GatherLightingTest, APointLightAlsoLightsItsFarSide) {
    LoadLitUnit({{LIGHT_ENABLED, 0}});
    Gather(0);
    // From (-0.6, -0.8, 0) and (0.6, 0.8, -0) at 0.4 each: the even terms
    // grow by 1.8, the odd ones cancel back to once.
    const float scale[9] = {1.8f, 1.0f, 1.0f, 1.0f, 1.8f, 1.8f, 1.8f, 1.8f, 1.8f};
    ExpectCoefficients(LIGHT_GetLastCoefficients(), scale);
}

TEST_F(GatherLightingTest, LightsThatAreOffOrOnlyThrowShadowsAreLeftOut) {
    // Not enabled, switched off, only throwing shadows: no light reaches the
    // model.
    LoadLitUnit({{1, 0}, {LIGHT_ENABLED | LIGHT_OFF | 1, 0}, {LIGHT_ENABLED | 1, kLightGridShadowOnly}});
    Gather(0);
    EXPECT_EQ(LIGHT_GetLastCoefficients().k[0][0], 0.38f);
}

TEST_F(GatherLightingTest, DynamicLightsAddAtMostHalfToTheAmbientWeight) {
    LoadLitUnit({{LIGHT_ENABLED | 1, 0}});
    Instance* owner = Bare(1, Vector(origin.x + 100.0f, origin.y, origin.z));
    INSTANCE_AddDynamicLight(owner, kLightFixed, 255, 255, 255, 1000.0f, 1, -1, 1, 0, false);
    LIGHT_UpdateAll();
    const Vector ambient = Gather(0);
    // The spot light's 0.25 and at most 0.5 of the dynamic light's weight.
    EXPECT_NEAR(
        ambient.z - (0.886227f * LIGHT_GetLastCoefficients().k[2][0] - 0.247708f * LIGHT_GetLastCoefficients().k[2][6]),
        32.0f / 256.0f * 0.75f, 1e-5f);
    // Not in mode 3.
    Gather(3);
    EXPECT_EQ(LIGHT_GetLastCoefficients().k[0][0], 0.0f);
    INSTANCE_RemoveAllLights(owner);
}

TEST_F(GatherLightingTest, LightSetsWeighBetweenTheirValuesAndSuppressionRestoresTheDefault) {
    static GlobalLightSet set;
    static GlobalLight light;
    light = GlobalLight{{1060, 80, 0}, 200.0f, Shape(LIGHT_ENABLED)};
    set = GlobalLightSet{1, {0.0f, 1.0f}, &light};
    static uint8_t general[kGeneralGameDataSize];
    Ptr32<GlobalLightSet> slot = &set;
    memcpy(general + kGeneralLightSetsOffset, &slot, sizeof slot);
    g_generalGameData = general;
    GENERAL_SetSourceFile(nullptr);

    // Effect-lit: the first set. No other light: brightness 0 gives the
    // set its first value, 0; under water effect lighting is off.
    Gather(0, 1);
    EXPECT_EQ(LIGHT_GetLastCoefficients().k[0][0], 0.38f);
    set.values[0] = 1.0f;
    Gather(0, 1);
    ExpectCoefficients(LIGHT_GetLastCoefficients(), kOnce);
    g_camera.viewKinds = 0x20;
    Gather(0, 1);
    EXPECT_EQ(LIGHT_GetLastCoefficients().k[1][0], 0.43f);
    g_camera.viewKinds = 0;

    FX_SetEffectsSuppressed(true);
    Gather(0, 1);
    EXPECT_EQ(LIGHT_GetLastCoefficients().k[1][0], 0.43f);
}

}  // namespace

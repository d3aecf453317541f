// Ambience levels: what a start takes from its row, the fade weight over
// frames, the falloff around the instance and the tint's alpha.
#include <gtest/gtest.h>

#include "camera/camera.h"
#include "fx/kinds/ambience.h"
#include "fx/screen_effect_queue.h"
#include "tests/fx/fx_rows.h"
#include "tests/fx/fx_test_kit.h"
#include "tests/render/port/port_test_kit.h"

namespace {

class AmbienceTest : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        savedCamera = g_camera.position;
    }
    void TearDown() override {
        g_camera.position = savedCamera;
        g_gameTracker.playerInstance = nullptr;
        FxTest::TearDown();
    }
    // Row 0: fade-in, hold and fade-out in frames.
    AmbienceLevel* Start(int16_t fadeIn, int16_t hold, int16_t fadeOut, uint32_t recordId = 0) {
        fx.Put<int16_t>(5, 0, 2, fadeIn);
        fx.Put<int16_t>(5, 0, 12, hold);
        fx.Put<int16_t>(5, 0, 10, fadeOut);
        fx.Put<uint32_t>(5, 0, 20, recordId);
        fx.Put<int16_t>(5, 0, 14, 256);  // weight scale 2
        return FX_StartAmbienceLevel(&fx.host, &fx.object, 0, false);
    }
    void Frame(AmbienceLevel* level) { FX_UpdateAmbienceLevel(level, &m); }

    FxRowObject fx{{0, 0, 0, 0, 0, 2}};
    Vector savedCamera;
};

TEST_F(AmbienceTest, AHeldLevelKeepsFullWeightUntilEndedThenFadesOut) {
    AmbienceLevel* level = Start(2, -1, 3);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->remaining, -1);
    // A frame is 256 of the level's units: half-way in after one frame.
    std::vector<int32_t> weights;
    for (int i = 0; i < 6; ++i) {
        Frame(level);
        weights.push_back(FX_AmbienceWeight(*level));
    }
    EXPECT_EQ(weights, (std::vector<int32_t>{2048, 4096, 4096, 4096, 4096, 4096}));
    FX_EndInstanceEffects(&fx.host, -1);
    EXPECT_FALSE(level->Dead());
    EXPECT_EQ(FX_AmbienceWeight(*level), 4096);
    // Over three frames from full: 1/3 and 2/3 of the way down, then gone.
    Frame(level);
    EXPECT_EQ(FX_AmbienceWeight(*level), 4096 - 1365);
    Frame(level);
    EXPECT_EQ(FX_AmbienceWeight(*level), 4096 - 2730);
    Frame(level);
    EXPECT_TRUE(level->Dead());
}

TEST_F(AmbienceTest, AHoldRunsOutByItselfAndKeepsItsFadeWhenEnded) {
    AmbienceLevel* level = Start(0, 2, 2);
    Frame(level);
    EXPECT_EQ(FX_AmbienceWeight(*level), 4096);
    // Ending it changes nothing: its fade-out is its own.
    FX_EndInstanceEffects(&fx.host, -1);
    Frame(level);
    EXPECT_EQ(FX_AmbienceWeight(*level), 4096);
    Frame(level);
    EXPECT_EQ(FX_AmbienceWeight(*level), 2048);
    Frame(level);
    EXPECT_TRUE(level->Dead());
}

TEST_F(AmbienceTest, StartsAreRefusedForBadRowsAndBirthWithoutTheFlag) {
    EXPECT_EQ(FX_StartAmbienceLevel(&fx.host, &fx.object, 2, false), nullptr);
    EXPECT_EQ(FX_StartAmbienceLevel(&fx.host, &fx.object, -1, false), nullptr);
    ObjectData bare{};
    EXPECT_EQ(FX_StartAmbienceLevel(&fx.host, &bare, 0, false), nullptr);
    EXPECT_EQ(FX_StartAmbienceLevel(&fx.host, &fx.object, 1, true), nullptr);
    fx.Put<uint8_t>(5, 1, 1, 1);
    EXPECT_NE(FX_StartAmbienceLevel(&fx.host, &fx.object, 1, true), nullptr);
}

TEST_F(AmbienceTest, TheSettingWeightFallsOffAroundTheInstanceAtTheListener) {
    // Instance at the origin, radius 100; the camera at x = 80, the player
    // at x = -40.
    fx.host.position = Vector(0.0f, 0.0f, 0.0f);
    Instance player{};
    player.position = Vector(-40.0f, 0.0f, 0.0f);
    g_gameTracker.playerInstance = &player;
    g_camera.position = Vector(80.0f, 0.0f, 0.0f);
    struct Case {
        int16_t radius;
        int16_t blend;  // of 4096
        float weight;
    };
    const Case cases[] = {
        {0, 0, 1.0f},               // everywhere
        {100, 0, 1.0f - 0.64f},     // at the camera: d = 80
        {100, 4096, 1.0f - 0.16f},  // at the player: d = 40
        {100, 2048, 1.0f - 0.04f},  // half-way: x = 20
        {80, 0, 0.0f},              // on the edge: nothing
        {50, 0, 0.0f},              // outside
    };
    for (const Case& c : cases) {
        fx.Put<int16_t>(5, 0, 16, c.radius);
        fx.Put<int16_t>(5, 0, 18, c.blend);
        AmbienceLevel* level = Start(0, -1, 0, 1234);
        Frame(level);
        EXPECT_NEAR(FX_AmbienceSettingWeight(*level), c.weight, 1e-5f) << c.radius << " " << c.blend;
        FX_EndPrimitive(level);
    }
}

TEST_F(AmbienceTest, ATintFadesItsAlphaOnlyWhileFading) {
    RecordedPort port;
    ASSERT_TRUE(port.started);
    GFX_SetShaderPath(false);
    // Colour 0x80 alpha, red 0x40 (ARGB); half-way in after one frame.
    fx.Put<uint32_t>(5, 0, 4, 0x80400000u);
    AmbienceLevel* level = Start(2, -1, 0);
    Frame(level);
    FX_DrawPrimitives(nullptr);
    Frame(level);
    FX_DrawPrimitives(nullptr);
    const std::vector<PortShape> shapes = PORTKIT_ReadOverlay();
    ASSERT_EQ(shapes.size(), 2u);
    // Port colours have red in the low byte.
    EXPECT_EQ(shapes[0].vertices[0].colour, 0x40000040u);
    EXPECT_EQ(shapes[1].vertices[0].colour, 0x80000040u);
    for (const PortShape& s : shapes) {
        EXPECT_FLOAT_EQ(s.key, 1018.0f);
        EXPECT_FLOAT_EQ(s.vertices[0].x, -1.0f);
        EXPECT_FLOAT_EQ(s.vertices[3].y, 1.0f);
    }
}

}  // namespace

// Rain drops and snow flakes drawn on the recording port and read back from
// its overlay list. The camera's view is world space and the projection
// distance 256, so a point at depth z lands at (x / z, 512 y / (448 z)).
#include <gtest/gtest.h>

#include <vector>

#include "fx/weather.h"
#include "tests/fx/fx_port_view.h"

namespace {

class WeatherDrawingTest : public FxPortViewTest {
protected:
    void SetUp() override {
        FxPortViewTest::SetUp();
        g_camera.worldToView = MATH_IdentityMatrix;
        g_camera.projectionDistance = 256.0f;
        GFX_ResetFrameLists();
    }
    void TearDown() override {
        GFX_ResetFrameLists();
        FxPortViewTest::TearDown();
    }
    static WeatherDrop Drop(int16_t x, int16_t y, int16_t z, int16_t vx, int16_t vy, int16_t vz, int16_t life = 30) {
        WeatherDrop d{};
        d.x = x;
        d.y = y;
        d.z = z;
        d.speedX = vx;
        d.speedY = vy;
        d.speedZ = vz;
        d.life = life;
        return d;
    }
    // Each shape's batch key is at least its own depth, keys never grow
    // from one shape to the next, and a batch is keyed by its first shape.
    static void ExpectBandsFarToNear(const std::vector<PortShape>& shapes) {
        for (size_t i = 0; i < shapes.size(); ++i) {
            EXPECT_GE(shapes[i].key, shapes[i].vertices[0].z) << i;
            if (i == 0) continue;
            EXPECT_LE(shapes[i].key, shapes[i - 1].key) << i;
            if (shapes[i].key != shapes[i - 1].key) {
                EXPECT_EQ(shapes[i].key, shapes[i].vertices[0].z) << i;
            }
        }
        if (!shapes.empty()) {
            EXPECT_EQ(shapes[0].key, shapes[0].vertices[0].z);
        }
    }
    static int Lists() {
        TransientList* list = GFX_GetPortList(15);
        int n = 0;
        for (TransientListNode* node = list ? list->GetHead() : nullptr; node; node = node->next) ++n;
        return n;
    }

};

TEST_F(WeatherDrawingTest, RainStreaksAreDrawnFarToNearWithTheirCornersAndAlphas) {
    // Slot order is not depth order; one drop is too near to project, one is
    // not falling, one slot is free between them.
    const WeatherDrop drops[] = {
        Drop(100, 50, 3000, 1, 2, -10), Drop(-200, 0, 9000, 0, 0, -10), Drop(0, 0, 10, 0, 0, -10),
        Drop(0, 0, 0, 0, 0, 0, 0),      Drop(0, 70, 5000, -3, 0, -20),  Drop(5, 5, 4000, 0, 0, 0),
    };
    for (size_t i = 0; i < std::size(drops); ++i) g_weather.pool[i] = drops[i];
    g_weather.rainCount = 5;
    FX_DrawRain(g_camera);
    const std::vector<PortShape> shapes = PORTKIT_ReadOverlay(3);
    ASSERT_EQ(shapes.size(), 3u);
    const int order[3] = {1, 4, 0};
    for (int s = 0; s < 3; ++s) {
        const WeatherDrop& d = drops[order[s]];
        // P, P + 2 v, and that plus the view's right axis (x).
        const float px[3] = {float(d.x), float(d.x + 2 * d.speedX), float(d.x + 2 * d.speedX + 1)};
        const float py[3] = {float(d.y), float(d.y + 2 * d.speedY), float(d.y + 2 * d.speedY)};
        const float pz[3] = {float(d.z), float(d.z + 2 * d.speedZ), float(d.z + 2 * d.speedZ)};
        const uint32_t alpha[3] = {0x08, 0x20, 0x10};
        for (int k = 0; k < 3; ++k) {
            const PortInputVertex& v = shapes[size_t(s)].vertices[k];
            EXPECT_NEAR(v.x, px[k] / pz[k], 1e-5f) << s << " " << k;
            EXPECT_NEAR(v.y, 512.0f * py[k] / (448.0f * pz[k]), 1e-5f) << s << " " << k;
            EXPECT_FLOAT_EQ(v.z, pz[k]) << s << " " << k;
            EXPECT_EQ(v.colour >> 24, alpha[k]) << s << " " << k;
        }
        EXPECT_EQ(shapes[size_t(s)].word & MW_SLOT_MASK, 0u) << "untextured";
    }
    ExpectBandsFarToNear(shapes);
}

TEST_F(WeatherDrawingTest, AFullPoolOfRainIsAFewListsInDepthOrder) {
    // 512 drops at depths 1100 to about 9280, in a shuffled slot order.
    for (int32_t i = 0; i < kWeatherPoolSize; ++i) {
        const int32_t depth = 1100 + 16 * ((i * 197) % kWeatherPoolSize);
        g_weather.pool[i] = Drop(int16_t(i % 40 - 20), int16_t(i % 30 - 15), int16_t(depth), 0, 0, -10);
    }
    g_weather.rainCount = kWeatherPoolSize;
    FX_DrawRain(g_camera);
    const std::vector<PortShape> shapes = PORTKIT_ReadOverlay(3);
    ASSERT_EQ(shapes.size(), size_t(kWeatherPoolSize));
    for (size_t i = 1; i < shapes.size(); ++i)
        EXPECT_GT(shapes[i - 1].vertices[0].z, shapes[i].vertices[0].z) << "back to front at " << i;
    ExpectBandsFarToNear(shapes);
    EXPECT_LE(Lists(), 16) << "a list a drop costs the port far more than the drawing";
}

TEST_F(WeatherDrawingTest, SnowFlakesInViewAreDrawnAtTheirSwayedPositionsOthersGoToTheGround) {
    // Sway phase 0: cos 1, so a drifting flake is drawn 32 units right and
    // 32 down of its position. A flake beyond the view's side and one too
    // near are not drawn and land; a near streak holds screen coordinates.
    const WeatherDrop flakes[] = {
        Drop(400, 200, 4000, 0, 0, -14, 150),   Drop(3000, 0, 2000, 0, 0, -14, 150),
        Drop(0, 0, 900, 0, 0, -14, 150),        Drop(300, 100, 1500, 0, 9, 0, 150),
        Drop(-500, -300, 8000, 0, 0, -14, 150),
    };
    for (size_t i = 0; i < std::size(flakes); ++i) {
        g_weather.pool[i] = flakes[i];
        g_weather.pool[i].groundZ = -100;
        g_weather.pool[i].heightMod = 200;
    }
    g_weather.snowCount = int32_t(std::size(flakes));
    FX_DrawSnow(g_camera);
    const std::vector<PortShape> shapes = PORTKIT_ReadOverlay(4);
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(g_weather.pool[1].z, -100) << "out of view: on the ground";
    EXPECT_EQ(g_weather.pool[2].z, -100) << "too near: on the ground";
    EXPECT_EQ(g_weather.pool[0].z, 4000);
    struct Centre {
        float x, y, z;
    };
    // Far to near: the flake at 8000, the one at 4000, the streak at 1500.
    const Centre centres[3] = {{-468.0f / 8000.0f, 512.0f * -332.0f / (448.0f * 8000.0f), 8000.0f},
                               {432.0f / 4000.0f, 512.0f * 168.0f / (448.0f * 4000.0f), 4000.0f},
                               {300.0f / 256.0f - 1.0f, 100.0f / 224.0f - 1.0f, 1500.0f}};
    for (int s = 0; s < 3; ++s) {
        const PortInputVertex* v = shapes[size_t(s)].vertices;
        EXPECT_NEAR((v[0].x + v[3].x) / 2.0f, centres[s].x, 1e-5f) << s;
        EXPECT_NEAR((v[0].y + v[3].y) / 2.0f, centres[s].y, 1e-5f) << s;
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(v[k].z, centres[s].z) << s;
        // 128 or more above the ground: brightness 64 on every channel.
        EXPECT_EQ(v[0].colour & 0xFFFFFFu, 0x404040u) << s;
    }
    ExpectBandsFarToNear(shapes);
}

}  // namespace

// Glows and rings drawn by OpenGL on Mesa's llvmpipe, headless: the frame
// read back shows each where the pinhole geometry puts it, with the
// brightness its texture, colour and blend give, and nothing elsewhere.
//
// The window is 256 x 224 over the 512 x 448 virtual screen, the projection
// distance 256 and the camera's view is world space: a point (x, y, z) lands
// at pixel (128 + 256 x / (2 z), 112 + 256 y / (2 z)), so at depth 128 one
// unit is one pixel either way. The game's pixel centres lie on whole pixel
// coordinates: pixel (i, j) shows the point at (i, j).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "camera/camera.h"
#include "core/math/projection.h"
#include "fx/kinds/glow.h"
#include "fx/kinds/ring.h"
#include "render/pc/device_manager.h"
#include "render/port/port.h"
#include "render/port/port_2d.h"
#include "render/port/texture_slots.h"
#include "tests/render/port/gl_kit.h"
#include "world/instance/instance.h"

namespace {

constexpr uint32_t kWidth = 256, kHeight = 224;
constexpr float kProjection = 256.0f;

// The glow texture: a cone of 64 x 64 texels, 255 at the middle falling to
// 0 at 28 texels out, alpha full.
constexpr int kTexels = 64;
constexpr double kConeRadius = 28.0;

int ConeTexel(int i, int j) {
    const double r = std::hypot(i + 0.5 - kTexels / 2, j + 0.5 - kTexels / 2);
    return int(std::lround(255.0 * std::max(0.0, 1.0 - r / kConeRadius)));
}

// Bilinear filtering of the cone at (u, v), edges clamped, 0 to 255.
double SampleCone(double u, double v) {
    const double tx = u * kTexels - 0.5, ty = v * kTexels - 0.5;
    const double fx = std::floor(tx), fy = std::floor(ty);
    const auto texel = [](double i, double j) {
        return ConeTexel(std::clamp(int(i), 0, kTexels - 1), std::clamp(int(j), 0, kTexels - 1));
    };
    const double ax = tx - fx, ay = ty - fy;
    return (1 - ay) * ((1 - ax) * texel(fx, fy) + ax * texel(fx + 1, fy)) +
           ay * ((1 - ax) * texel(fx, fy + 1) + ax * texel(fx + 1, fy + 1));
}

int Channel(uint32_t c, int shift) {
    return int(c >> shift & 0xFF);
}

class GlGlowRingTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GLKIT_StartPort(GLKIT_PortSettings(kWidth, kHeight)));
        savedDistance = MATH_GetProjectionDistance();
        MATH_SetProjectionDistance(kProjection);
        savedCamera = g_camera;
        g_camera.worldToScreen = MATH_IdentityMatrix;
        g_camera.scaleX = g_camera.scaleY = 1.0f;
        g_camera.viewKinds = 0;
        host.matrices = host.previousMatrices = &matrix;
        matrix = MATH_IdentityMatrix;
        host.flags = INSTANCE_FLAG_DRAWN;

        cone = GFX_AllocTextureSlot();
        GFX_CreateSlotTexture(cone, kTexels, kTexels, HOST_FMT_A8R8G8B8, 0, 3, false);
        std::vector<uint32_t> texels(size_t(kTexels) * kTexels);
        for (int j = 0; j < kTexels; ++j)
            for (int i = 0; i < kTexels; ++i) {
                const uint32_t t = uint32_t(ConeTexel(i, j));
                texels[size_t(j) * kTexels + i] = 0xFF000000u | t << 16 | t << 8 | t;
            }
        GFX_UpdateSlotTexture(cone, texels.data(), uint32_t(texels.size() * 4), kTexels, kTexels);
    }
    void TearDown() override {
        GFX_FreeTextureSlot(cone, false);
        g_camera = savedCamera;
        MATH_SetProjectionDistance(savedDistance);
        GLKIT_StopPort();
    }
    std::vector<uint32_t> Shown() { return GLKIT_Shown(kWidth, kHeight); }

    float savedDistance = 0.0f;
    Camera savedCamera;
    Instance host{};
    Matrix matrix;
    int32_t cone = 0;
};

// A glow is a sprite over its projected point, 2 x width / depth and
// 2 x height / depth of the screen's half extents either side of it (at
// depth 128: 2 x width pixels across the half width of 128 pixels, and
// 224 x height / 128 down the half height of 112). Over a black frame,
// additively, each channel is the texel doubled by the stage times the
// colour's channel doubled (alpha 0x80 doubled is full): pixel by pixel the
// cone filtered on the CPU, and black outside its footprint.
TEST_F(GlGlowRingTest, AGlowBrightensTheFrameAroundItsProjectedPointAndNowhereElse) {
    struct Case {
        Vector point;
        int16_t width, height;
        double centreX, centreY;  // pixels
        double halfWidth, halfHeight;
    };
    const Case cases[] = {
        {Vector(-40.0f, 20.0f, 128.0f), 20, 16, 88.0, 132.0, 40.0, 28.0},
        // Twice as deep: half the offset and half the size.
        {Vector(80.0f, -64.0f, 256.0f), 24, 32, 168.0, 80.0, 24.0, 28.0},
    };
    // Red 0x40, green 0x20, blue 0x10 give 128, 64 and 32 of the texel.
    const uint32_t colour = 0x80402010u;
    const double gains[3] = {128.0 / 255.0, 64.0 / 255.0, 32.0 / 255.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.centreX);
        EffectGlow g;
        g.kind = FXK_GLOW;
        g.glowMode = GLOW_WORLD_POINT;
        g.worldPoint = c.point;
        g.width = c.width;
        g.height = c.height;
        g.colour = colour;
        g.texture = cone;
        GFX_SetClearColor(0, 0, 0);
        GFX_BeginFrame(0);
        FX_DrawGlow(&host, nullptr, &g);
        GFX_EndFrame(0);
        g.kind = 0;
        const std::vector<uint32_t> shown = Shown();
        double brightest = 0.0;
        for (uint32_t py = 0; py < kHeight; ++py)
            for (uint32_t px = 0; px < kWidth; ++px) {
                const double u = (px - (c.centreX - c.halfWidth)) / (2.0 * c.halfWidth);
                const double v = (py - (c.centreY - c.halfHeight)) / (2.0 * c.halfHeight);
                const bool covered = u > 0.0 && u < 1.0 && v > 0.0 && v < 1.0;
                const double texel = covered ? SampleCone(u, v) : 0.0;
                brightest = std::max(brightest, texel);
                const uint32_t seen = shown[size_t(py) * kWidth + px];
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(Channel(seen, 16 - 8 * k), gains[k] * texel, 2.0)
                        << px << ", " << py << " channel " << k;
            }
        EXPECT_GT(brightest, 240.0);
    }
}

// A plain ring is three circles: transparent inner and outer ones and the
// edge colour's alpha on the middle one, so, added over the frame, a channel
// rises linearly from the inner radius to the middle one and falls to the
// outer one. At depth 128 the radii are pixels. The centre is a pixel's, so
// the four axis rays run along the edges of the ring's quads, where the
// blend is exactly linear. Without the depth test the ring lies
// over a nearer quad; with it, the nearer quad hides the ring.
TEST_F(GlGlowRingTest, ARingShowsItsRadiiAndWidthsAndWithoutTheDepthTestLiesOverANearerQuad) {
    constexpr double kInner = 20.0, kMiddle = 40.0, kOuter = 50.0;
    const int centreX = 158, centreY = 102;  // from (30, -10) at depth 128
    // Red 0x50, green 0x30, blue 0x10 doubled at full alpha.
    const double peak[3] = {160.0, 96.0, 32.0};
    struct Case {
        const char* name;
        bool depthTest;
        bool nearerQuad;
        bool ringShows;
    };
    const Case cases[] = {
        {"alone", true, false, true},
        {"over a nearer quad", false, true, true},
        {"behind a nearer quad", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The quad: grey 0x20 doubled, opaque, over the whole screen at depth 64.
        const double base = c.nearerQuad ? 64.0 : 0.0;
        GFX_SetClearColor(0, 0, 0);
        GFX_BeginFrame(0);
        if (c.nearerQuad) {
            const uint32_t grey = 0x80202020u;
            const QuadVertex quad[4] = {{-1, -1, 64, grey, 0, 0, {}},
                                        {1, -1, 64, grey, 1, 0, {}},
                                        {-1, 1, 64, grey, 0, 1, {}},
                                        {1, 1, 64, grey, 1, 1, {}}};
            GFX_DrawQuadList(0, 0, quad, 1);
        }
        FX_RenderRing(MATH_IdentityMatrix, Vector(30.0f, -10.0f, 128.0f), MATH_IdentityMatrix, int32_t(kInner),
                      int32_t(kMiddle), int32_t(kOuter), 0, 0, 0, 0, 0, c.depthTest, 0x80503010u, 0, nullptr);
        GFX_EndFrame(0);
        const std::vector<uint32_t> shown = Shown();
        const auto at = [&](int px, int py) { return shown[size_t(py) * kWidth + size_t(px)]; };
        // Along the rays right, down, left and up.
        const int rays[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        for (const auto& ray : rays) {
            for (int step = 0; step <= int(kOuter) + 6; ++step) {
                // The pixel whose centre lies step pixels from the ring's centre.
                const int px = centreX + ray[0] * step, py = centreY + ray[1] * step;
                const double r = step;
                double t = 0.0;
                if (r > kInner && r <= kMiddle) t = (r - kInner) / (kMiddle - kInner);
                if (r > kMiddle && r < kOuter) t = (kOuter - r) / (kOuter - kMiddle);
                if (!c.ringShows) t = 0.0;
                const uint32_t seen = at(px, py);
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(Channel(seen, 16 - 8 * k), base + peak[k] * t, 2.0)
                        << "ray " << ray[0] << "," << ray[1] << " at " << step << " channel " << k;
            }
        }
        // Off the rays: inside the inner circle and outside the outer one
        // (with a margin for the corners, set on whole units) only the base.
        for (uint32_t py = 0; py < kHeight; ++py)
            for (uint32_t px = 0; px < kWidth; ++px) {
                const double r = std::hypot(double(px) - centreX, double(py) - centreY);
                if (r > kInner - 2.5 && r < kOuter + 1.5) continue;
                const uint32_t seen = at(int(px), int(py));
                for (int k = 0; k < 3; ++k) ASSERT_NEAR(Channel(seen, 16 - 8 * k), base, 1.0) << px << ", " << py;
            }
    }
}

}  // namespace

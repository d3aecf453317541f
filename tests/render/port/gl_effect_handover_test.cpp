// The port's layers hand the device to the full-screen effect set on
// OpenGL (llvmpipe): whatever blending the last layer left on the device,
// the set's passes draw with their own. A layer that subtracts nothing
// (black, reverse subtraction) leaves the bloomed frame as it is without
// the layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "render/pc/device_manager.h"
#include "render/pc/fullscreen_effects.h"
#include "render/port/effect_settings.h"
#include "render/port/port.h"
#include "render/port/port_2d.h"
#include "render/port/texture_slots.h"
#include "tests/render/port/gl_kit.h"

namespace {

constexpr uint32_t kWidth = 128, kHeight = 96;

class GlEffectHandoverTest : public testing::Test {
protected:
    void SetUp() override {
        GraphicsSettings settings = GLKIT_PortSettings(kWidth, kHeight);
        settings.antiAliasing = 0;
        ASSERT_NO_FATAL_FAILURE(GLKIT_StartPort(settings));
    }
    void TearDown() override { GLKIT_StopPort(); }
    // One frame over a grey clear with the bloom block, and, when asked, a
    // black quad over the screen drawn by reverse subtraction.
    std::vector<uint32_t> Frame(const FullscreenEffectSettings& bloom, bool subtractNothing) {
        GFX_SetClearColor(60, 120, 30);
        GFX_BeginFrame(0);
        FSEFFECT_ApplySettings(&bloom, 1.0f);
        if (subtractNothing) {
            const uint32_t black = 0x80000000u;
            const QuadVertex quad[4] = {{-1, -1, 100, black, 0, 0, {}},
                                        {1, -1, 100, black, 1, 0, {}},
                                        {-1, 1, 100, black, 0, 1, {}},
                                        {1, 1, 100, black, 1, 1, {}}};
            GFX_DrawQuadList(3, 0, quad, 1);
        }
        GFX_EndFrame(0);
        return GLKIT_Shown(kWidth, kHeight);
    }
};

TEST_F(GlEffectHandoverTest, ALayersBlendingDoesNotReachTheBloomsPasses) {
    auto bloom = std::make_unique<FullscreenEffectSettings>();
    FSEFFECT_InitSettings(bloom.get());
    bloom->bloom.enable = 1;
    bloom->bloom.blurStrength = 1.5f;
    bloom->bloom.intensity = 1.0f;
    const std::vector<uint32_t> plain = Frame(*bloom, false);
    const std::vector<uint32_t> layered = Frame(*bloom, true);
    // The bloom shows: a grey of 60, 120, 30 gains its blurred self at
    // about half weight (127 / 255), away from the edges.
    const uint32_t middle = plain[size_t(kHeight / 2) * kWidth + kWidth / 2];
    EXPECT_NEAR(int(middle >> 16 & 0xFF), 60 + 60 * 127 / 255, 3);
    EXPECT_NEAR(int(middle >> 8 & 0xFF), 120 + 120 * 127 / 255, 3);
    EXPECT_NEAR(int(middle & 0xFF), 30 + 30 * 127 / 255, 3);
    int worst = 0;
    for (size_t i = 0; i < plain.size(); ++i)
        for (int shift : {0, 8, 16})
            worst = std::max(worst, std::abs(int(plain[i] >> shift & 0xFF) - int(layered[i] >> shift & 0xFF)));
    EXPECT_LE(worst, 1);
}

}  // namespace

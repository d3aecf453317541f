// The full-screen effect set: how weighted settings blocks add up and
// complete toward the neutral setting (on the recording device), and what
// the passes and effects draw (on Mesa's llvmpipe, small targets read back
// and compared with pictures worked out on the CPU).
#include "render/pc/fullscreen_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "render/pc/device_texture.h"
#include "render/pc/draw_item.h"
#include "render/pc/render_surface.h"
#include "render/pc/render_target.h"
#include "render/pc/state_cache.h"
#include "render/pc/transient_heap.h"
#include "render/port/effect_settings.h"
#include "tests/render/port/gl_kit.h"
#include "tests/render/recorded_manager.h"

namespace {

std::unique_ptr<FullscreenEffectSettings> Defaults() {
    auto s = std::make_unique<FullscreenEffectSettings>();
    FSEFFECT_InitSettings(s.get());
    return s;
}

void Ramp(uint8_t* table, int scale, int offset) {
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(std::clamp(i * scale + offset, 0, 255));
}

// --- Accumulation --------------------------------------------------------------------

class EffectSetTest : public ReadyDeviceTest {
protected:
    void SetUp() override {
        ReadyDeviceTest::SetUp();
        m_pool.Init();
        m_pool.Configure(64, 64, true);
        m_set = FSEFFECT_CreateSet(true, &m_heap, 64, 64, &m_pool);
    }
    void TearDown() override {
        FSEFFECT_DestroySet(m_set);
        m_pool.Destroy();
    }
    // A block whose effects are all switched on with distinct values.
    static std::unique_ptr<FullscreenEffectSettings> Busy() {
        auto s = Defaults();
        DepthOfFieldSettings& d = s->depthOfField;
        d.enable = d.useDepthTable = d.useGradingTables = 1;
        d.blurStrength = 2.0f;
        d.blurOpacity = 0.8f;
        d.tint = 0x204080;
        for (int k = 0; k < 9; ++k) {
            Ramp(d.gradingTables[k], k % 4 == 0 ? -1 : 0, k % 4 == 0 ? 255 : 10);
            Ramp(d.blurGradingTables[k], 0, 20 * k);
        }
        Ramp(d.depthTable, 1, 0);
        BloomSettings& b = s->bloom;
        b.enable = b.useTables = 1;
        b.blurStrength = 3.0f;
        b.intensity = 1.5f;
        for (int k = 0; k < 9; ++k) Ramp(b.gradingTables[k], 0, 100 + k);
        NoiseSettings& n = s->noise;
        n.enable = 1;
        n.colour = 0x00C08040;
        n.opacity = 200;
        n.secondAmount = 30;
        n.tileScale = 128;
        EchoSettings& e = s->echo;
        e.enable = 1;
        e.opacity = 0.6f;
        e.brightness = 0.4f;
        e.blurStrength = 1.0f;
        e.zoomX = 0.5f;
        e.zoomY = 0.25f;
        e.turnX = -0.5f;
        e.turnY = 0.2f;
        e.colour = 0x00102030;
        s->objectGlow = ObjectGlowSettings{1.0f, 1.2f, 1, {}};
        s->objectBlur = ObjectBlurSettings{2.0f, 1, {}};
        return s;
    }
    void Complete() {
        FSEFFECT_CompleteDepthOfField(&m_set->depthOfField);
        FSEFFECT_CompleteBloom(&m_set->bloom);
        FSEFFECT_CompleteNoise(&m_set->noise);
        FSEFFECT_CompleteEcho(&m_set->echo);
    }

    TransientHeap m_heap{1 << 20};
    PCRenderTargetPool m_pool;
    PCFullscreenEffectSet* m_set = nullptr;
};

TEST_F(EffectSetTest, TwoHalfBlocksAddUpToOneWholeBlock) {
    const auto block = Busy();
    FSEFFECT_PassSettings(m_set, block.get(), 0.5f, false);
    FSEFFECT_PassSettings(m_set, block.get(), 0.5f, false);
    Complete();
    const PCFullscreenEffectSet halves = *m_set;
    FSEFFECT_ResetAccumulators(m_set);
    FSEFFECT_PassSettings(m_set, block.get(), 1.0f, false);
    Complete();
    const PCFullscreenEffectSet& whole = *m_set;
    EXPECT_FLOAT_EQ(halves.depthOfField.blurStrength, whole.depthOfField.blurStrength);
    EXPECT_FLOAT_EQ(halves.depthOfField.opacity, whole.depthOfField.opacity);
    EXPECT_EQ(halves.depthOfField.tint.Stored(), whole.depthOfField.tint.Stored());
    EXPECT_EQ(
        memcmp(halves.depthOfField.depthTable, whole.depthOfField.depthTable, sizeof whole.depthOfField.depthTable), 0);
    uint8_t a[9][256], b[9][256];
    for (auto tables : {&PCDepthOfFieldEffect::grading, &PCDepthOfFieldEffect::blurGrading}) {
        (halves.depthOfField.*tables).Bytes(a);
        (whole.depthOfField.*tables).Bytes(b);
        EXPECT_EQ(memcmp(a, b, sizeof a), 0);
    }
    halves.bloom.tables.Bytes(a);
    whole.bloom.tables.Bytes(b);
    EXPECT_EQ(memcmp(a, b, sizeof a), 0);
    EXPECT_FLOAT_EQ(halves.bloom.blurStrength, whole.bloom.blurStrength);
    EXPECT_FLOAT_EQ(halves.bloom.intensity, whole.bloom.intensity);
    EXPECT_FLOAT_EQ(halves.noise.tileScale, whole.noise.tileScale);
    EXPECT_FLOAT_EQ(halves.noise.opacity, whole.noise.opacity);
    EXPECT_EQ(halves.noise.colour.Stored(), whole.noise.colour.Stored());
    for (auto field : {&PCEchoEffect::opacity, &PCEchoEffect::brightness, &PCEchoEffect::zoomX, &PCEchoEffect::zoomY,
                       &PCEchoEffect::turnX, &PCEchoEffect::turnY, &PCEchoEffect::blurStrength})
        EXPECT_FLOAT_EQ(halves.echo.*field, whole.echo.*field);
    EXPECT_FLOAT_EQ(halves.objectGlow.intensity, whole.objectGlow.intensity);
    EXPECT_FLOAT_EQ(halves.objectBlur.blurStrength, whole.objectBlur.blurStrength);
}

// Weight 0.3: 30 % of the block's values and 70 % of the neutral ones
// (identity ramps on the diagonal tables, white, a full depth table, a tile
// scale of 64, zooms and brightness of 1; 0 for the rest).
TEST_F(EffectSetTest, APartialWeightBlendsWithTheNeutralSetting) {
    const auto block = Busy();
    FSEFFECT_PassSettings(m_set, block.get(), 0.3f, false);
    Complete();
    const PCFullscreenEffectSet& s = *m_set;
    const auto blend = [](float value, float neutral) { return 0.3f * value + 0.7f * neutral; };
    EXPECT_NEAR(s.bloom.blurStrength, blend(3.0f, 0), 1e-5f);
    EXPECT_NEAR(s.bloom.intensity, blend(1.5f, 0), 1e-5f);
    uint8_t tables[9][256];
    s.bloom.tables.Bytes(tables);
    for (int k = 0; k < 9; ++k)
        for (int i : {0, 17, 128, 255}) {
            const float neutral = (k % 4 == 0) ? float(i) : 0.0f;
            EXPECT_NEAR(tables[k][i], blend(float(100 + k), neutral), 0.51f) << k << " " << i;
        }
    const uint32_t tint = s.depthOfField.tint.Stored();
    EXPECT_NEAR(tint & 0xFF, blend(0x80, 255), 1.0f);
    EXPECT_NEAR(tint >> 8 & 0xFF, blend(0x40, 255), 1.0f);
    EXPECT_NEAR(tint >> 16 & 0xFF, blend(0x20, 255), 1.0f);
    EXPECT_NEAR(s.depthOfField.depthTable[10], blend(10, 255), 1e-3f);
    s.depthOfField.grading.Bytes(tables);
    EXPECT_NEAR(tables[0][200], blend(55, 200), 0.51f);
    EXPECT_NEAR(tables[1][200], blend(10, 0), 0.51f);
    EXPECT_NEAR(s.noise.tileScale, blend(128, 64), 1e-3f);
    EXPECT_NEAR(s.noise.opacity, blend(200, 0), 1e-3f);
    EXPECT_NEAR(s.echo.zoomX, blend(0.5f, 1), 1e-5f);
    EXPECT_NEAR(s.echo.brightness, blend(0.4f, 1), 1e-5f);
    EXPECT_NEAR(s.echo.turnX, blend(-0.5f, 0), 1e-5f);
    EXPECT_EQ(s.echo.colour.Stored() & 0xFF, uint32_t(blend(0x30, 255)));
}

TEST_F(EffectSetTest, EveryAccumulatedValueIsHeldAtItsLimit) {
    auto block = Busy();
    block->depthOfField.blurStrength = block->depthOfField.blurOpacity = 1e30f;
    block->bloom.blurStrength = NAN;
    block->bloom.intensity = 1e9f;
    block->noise.opacity = block->noise.secondAmount = block->noise.tileScale = 0xFFFFFFFFu;
    block->noise.colour = 0xFFFFFFFF;
    block->echo.turnX = -50.0f;
    block->echo.zoomX = 1e9f;
    block->objectGlow.blurStrength = INFINITY;
    block->objectBlur.blurStrength = 9.0f;
    DistortionSettings distortion{100.0f, 5.0f, 7.0f, 0x123456, 1, {}};
    for (int i = 0; i < 3; ++i) {
        FSEFFECT_PassSettings(m_set, block.get(), 1.0f, false);
        FSEFFECT_ApplyDistortion(m_set, &distortion, 1.0f);
    }
    const PCFullscreenEffectSet& s = *m_set;
    const struct {
        const char* what;
        float value, lo, hi;
    } held[] = {
        {"depth-of-field blur", s.depthOfField.blurStrength, 4, 4},
        {"depth-of-field opacity", s.depthOfField.opacity, 1, 1},
        {"bloom blur (not a number)", s.bloom.blurStrength, 0, 0},
        {"bloom intensity", s.bloom.intensity, 2, 2},
        {"noise opacity", s.noise.opacity, 255, 255},
        {"noise second amount", s.noise.secondAmount, 255, 255},
        {"noise tile scale", s.noise.tileScale, 16384, 16384},
        {"echo turn", s.echo.turnX, -1, -1},
        {"echo zoom", s.echo.zoomX, 4, 4},
        {"glow blur", s.objectGlow.blurStrength, 4, 4},
        {"object blur", s.objectBlur.blurStrength, 4, 4},
        {"distortion blur", s.distortion.blurStrength, 4, 4},
        {"distortion amplitude", s.distortion.amplitude, 0.1f, 0.1f},
        {"distortion speed", s.distortion.speed, 1, 1},
    };
    for (const auto& h : held) {
        EXPECT_GE(h.value, h.lo) << h.what;
        EXPECT_LE(h.value, h.hi) << h.what;
    }
    uint8_t tables[9][256];
    s.bloom.tables.Bytes(tables);
    EXPECT_EQ(tables[4][255], 255);
}

TEST_F(EffectSetTest, BlocksWithTheirEnableByteClearGiveNothing) {
    auto block = Defaults();
    FSEFFECT_PassSettings(m_set, block.get(), 1.0f, false);
    const PCFullscreenEffectSet& s = *m_set;
    EXPECT_FALSE(s.depthOfField.active || s.bloom.active || s.noise.active || s.objectGlow.active || s.echo.active ||
                 s.pulseBloom.active || s.wave.active || s.objectBlur.active);
    // Without the effects switched on only the noise takes blocks.
    FSEFFECT_DestroySet(m_set);
    m_set = FSEFFECT_CreateSet(false, &m_heap, 64, 64, &m_pool);
    FSEFFECT_PassSettings(m_set, Busy().get(), 1.0f, false);
    EXPECT_TRUE(m_set->noise.active);
    EXPECT_FALSE(m_set->bloom.active || m_set->depthOfField.active || m_set->echo.active);
    EXPECT_EQ(m_set->blurChain[0], nullptr);
}

TEST_F(EffectSetTest, PulseBloomTakesABlockOverOnlyWhenArmed) {
    PulseBloomSettings first{0.8f, 0.6f, 0.2f, 0.1f, 30.0f, 2.0f, 0, 1, {}};
    PulseBloomSettings other{1.5f, 0.3f, 0.5f, 0.5f, 10.0f, 1.0f, 0, 1, {}};
    PulseBloomSettings rearm = other;
    rearm.fall = 0.0f;
    auto block = Defaults();
    const auto give = [&](const PulseBloomSettings& p) {
        block->pulseBloom = p;
        FSEFFECT_PassSettings(m_set, block.get(), 0.25f, false);
    };
    const PCPulseBloomEffect& e = m_set->pulseBloom;
    give(first);
    EXPECT_TRUE(e.active);
    EXPECT_FLOAT_EQ(e.target, 0.8f);
    give(other);  // disarmed: kept
    EXPECT_FLOAT_EQ(e.target, 0.8f);
    EXPECT_FLOAT_EQ(e.rise, 0.2f);
    give(rearm);  // re-arms and keeps the last parameters
    EXPECT_FLOAT_EQ(e.target, 0.8f);
    EXPECT_FLOAT_EQ(e.blur, 2.0f);
    give(other);
    EXPECT_FLOAT_EQ(e.target, 1.5f);
    EXPECT_FLOAT_EQ(e.second, 0.3f);
    EXPECT_FLOAT_EQ(e.hold, 10.0f);
}

TEST_F(EffectSetTest, PulseBloomLevelsRiseAndFallToTheTarget) {
    PCPulseBloomEffect e{};
    e.target = 1.0f;
    e.rise = 0.3f;
    e.fall = 0.5f;
    e.level2 = 1.8f;
    // Two frames' time a step.
    FSEFFECT_StepPulseBloom(&e, 2.0f);
    EXPECT_FLOAT_EQ(e.level1, 0.6f);
    EXPECT_FLOAT_EQ(e.level2, 1.0f);
    FSEFFECT_StepPulseBloom(&e, 2.0f);
    EXPECT_FLOAT_EQ(e.level1, 1.0f);  // stops at the target
    // Limits at render: a target above 2 and a rise above 2 are held.
    e.target = 9.0f;
    e.rise = 9.0f;
    FSEFFECT_StepPulseBloom(&e, 1.0f);
    EXPECT_FLOAT_EQ(e.level1, 2.0f);
}

TEST_F(EffectSetTest, TheGradingStopsOnlyForTheFrameOfAPortBlock) {
    auto block = Busy();
    FSEFFECT_PassSettings(m_set, block.get(), 1.0f, false);
    EXPECT_FALSE(m_set->gradingStopped);
    FSEFFECT_PassSettings(m_set, block.get(), 1.0f, true);
    EXPECT_TRUE(m_set->gradingStopped);
    FSEFFECT_EndFrame(m_set, nullptr);
    EXPECT_FALSE(m_set->gradingStopped);
    FSEFFECT_BeginFrame(m_set, 1.0f / 30.0f);
    FSEFFECT_ResetAccumulators(m_set);
    FSEFFECT_PassSettings(m_set, block.get(), 1.0f, false);
    EXPECT_FALSE(m_set->gradingStopped);
}

TEST_F(EffectSetTest, TheWaveColumnsJoinTheirBandsAndRestWithoutAmplitude) {
    PCWaveEffect wave{};
    wave.horizontal = 1.0f;
    wave.vertical = 0.5f;
    wave.frequency = 0.3f;
    wave.phase = 0.4f;
    WaveTables tables{};
    for (int i = 0; i < 273; ++i) {
        tables.previous[i] = 0.5f * float(i % 7) / 7.0f;
        tables.current[i] = 0.5f * float(i % 11) / 11.0f;
    }
    tables.t = 0.25f;
    float a[17][4], b[17][4];
    for (uint32_t band = 0; band + 1 < 16; ++band) {
        FSEFFECT_WaveColumns(wave, tables, band, a);
        FSEFFECT_WaveColumns(wave, tables, band + 1, b);
        for (int j = 0; j <= 16; ++j) {
            EXPECT_FLOAT_EQ(a[j][2], b[j][0]);
            EXPECT_FLOAT_EQ(a[j][3], b[j][1]);
        }
    }
    // Column 5 of band 3 by hand: N from entries 53 (top) and 69 (bottom).
    FSEFFECT_WaveColumns(wave, tables, 3, a);
    const float pi = 3.14159265f;
    const float n = 0.75f * tables.previous[53] + 0.25f * tables.current[53];
    const float angle = 100.0f * 0.3f * n * (2.0f * pi * 0.4f + (pi / 8.0f) * 5.0f * n);
    EXPECT_NEAR(a[5][0], 5.0f / 16.0f + 0.1f / 16.0f * std::sin(angle), 1e-5f);
    EXPECT_NEAR(a[5][1], 3.0f / 16.0f + 0.05f / 16.0f * std::sin(angle), 1e-5f);
    wave.horizontal = wave.vertical = 0.0f;
    FSEFFECT_WaveColumns(wave, tables, 7, a);
    for (int j = 0; j <= 16; ++j) {
        EXPECT_FLOAT_EQ(a[j][0], float(j) / 16.0f);
        EXPECT_FLOAT_EQ(a[j][1], 7.0f / 16.0f);
        EXPECT_FLOAT_EQ(a[j][3], 8.0f / 16.0f);
    }
}

// The wave's colour is the block's, each byte scaled by about 1 + weight / 2
// and held at 255; completion then adds (1 - weight) x 128 to each byte.
TEST_F(EffectSetTest, TheWaveColourFollowsTheWeight) {
    auto block = Defaults();
    block->wave.enable = 1;
    block->wave.colour = 0x40FF2010;
    FSEFFECT_PassSettings(m_set, block.get(), 0.5f, false);
    // m = 256 + 128 / 2 = 320: bytes x 1.25.
    EXPECT_EQ(m_set->wave.colour, 0x50FF2814u);
    FSEFFECT_CompleteWave(&m_set->wave);
    EXPECT_EQ(m_set->wave.colour, 0x90FF6854u);
}

// --- Pixels ------------------------------------------------------------------------------

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}
int Ch(uint32_t c, int i) {  // 0 blue, 1 green, 2 red, 3 alpha
    return int(c >> (8 * i) & 0xFF);
}

// A picture of 0xAARRGGBB texels with a CPU sampler that filters like the
// device: bilinear, edges clamped, texel centres at (i + 0.5) / size.
struct Picture {
    uint32_t w = 0, h = 0;
    std::vector<float> p;  // four channels a texel: b, g, r, a, 0 to 255
    Picture() = default;
    Picture(uint32_t w, uint32_t h) : w(w), h(h), p(size_t(w) * h * 4, 0.0f) {}
    explicit Picture(uint32_t w, uint32_t h, const std::vector<uint32_t>& texels) : Picture(w, h) {
        for (size_t i = 0; i < texels.size(); ++i)
            for (int c = 0; c < 4; ++c) p[i * 4 + c] = float(Ch(texels[i], c));
    }
    float At(int x, int y, int c) const {
        x = std::clamp(x, 0, int(w) - 1);
        y = std::clamp(y, 0, int(h) - 1);
        return p[(size_t(y) * w + x) * 4 + c];
    }
    float Sample(float u, float v, int c) const {
        const float x = u * float(w) - 0.5f, y = v * float(h) - 0.5f;
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        // Filter weights in steps of 1/256, as the rasteriser keeps them.
        const float fx = std::round((x - float(x0)) * 256.0f) / 256.0f;
        const float fy = std::round((y - float(y0)) * 256.0f) / 256.0f;
        return (1 - fy) * ((1 - fx) * At(x0, y0, c) + fx * At(x0 + 1, y0, c)) +
               fy * ((1 - fx) * At(x0, y0 + 1, c) + fx * At(x0 + 1, y0 + 1, c));
    }
    void Round() {
        for (float& v : p) v = std::round(std::clamp(v, 0.0f, 255.0f));
    }
};

// One blur pass on the CPU: every pixel of a w x h target samples the four
// taps (in source texels) around its corner-aligned coordinate.
Picture BlurPassCpu(const Picture& source, uint32_t w, uint32_t h, const float (*taps)[2], const Picture* under,
                    float opacity) {
    Picture out(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                float sum = 0;
                for (int t = 0; t < 4; ++t)
                    sum += source.Sample(float(x) / float(w) + taps[t][0] / float(source.w),
                                         float(y) / float(h) + taps[t][1] / float(source.h), c);
                float value = c == 3 ? opacity * 255.0f : sum / 4.0f;
                if (under && opacity < 1.0f) value = value * opacity + under->At(x, y, c) * (1.0f - opacity);
                out.p[(size_t(y) * w + x) * 4 + c] = value;
            }
    out.Round();
    return out;
}

// The set's blur on the CPU, frame size 64 (chain levels 32, 16, 8, 4).
Picture BlurCpu(const Picture& source, float strength) {
    const float down[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const float up[4][2] = {{-1.5f, 0}, {1.5f, 0}, {0, -1.5f}, {0, 1.5f}};
    const int n = int(std::ceil(strength));
    const int a = int(std::min(255.0f, (float(n) - strength) * 255.0f));
    const auto size = [](int k) { return k < 0 ? 32u : 32u >> k; };
    std::vector<Picture> level(4);
    Picture result;
    const auto at = [&](int k) -> Picture& { return k < 0 ? result : level[k]; };
    at(n - 1) = BlurPassCpu(source, size(n - 1), size(n - 1), down, nullptr, 1.0f);
    if (a > 0) at(n - 2) = BlurPassCpu(source, size(n - 2), size(n - 2), down, nullptr, 1.0f);
    for (int k = n - 1; k >= 0; --k) {
        const float opacity = k == n - 1 ? float(255 - a) / 255.0f : 1.0f;
        const Picture under = at(k - 1);
        at(k - 1) = BlurPassCpu(at(k), size(k - 1), size(k - 1), up, under.w ? &under : nullptr, opacity);
    }
    return result;
}

// An object that marks part of the frame in the mask passes: a quad over
// the columns [x0, x1) of the target, writing alpha 1.
class MaskObject : public DrawItem {
public:
    // Flags 0x400 and 0x2000 mark glow, wave and blur objects; 0x800
    // distortion objects.
    MaskObject(float x0, float x1, uint32_t flags = 0x400 | 0x2000) : m_x0(x0), m_x1(x1), m_flags(flags) {}
    void Draw(uint32_t, const DrawItem*) override {
        PCStateCache* cache = RENDER_GetStateCache();
        HostViewport v;
        cache->GetDevice()->GetViewport(&v);
        FSEFFECT_DrawQuad(nullptr, nullptr, m_x0 / float(v.width), 0, (m_x1 - m_x0) / float(v.width), 1, 0, 0, 1, 1,
                          0xFFFFFFFF, 0, 0, 7);
    }
    bool KeepsOrder(uint32_t, const DrawItem*) const override { return true; }
    uint32_t GetPassFlags() const override { return 1; }
    uint32_t GetFlags() const override { return m_flags; }

private:
    float m_x0, m_x1;
    uint32_t m_flags;
};

class GlEffectsTest : public testing::Test {
protected:
    static constexpr uint32_t kSize = 64;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GLKIT_CreateManager());
        m_manager = g_pcDeviceManager;
        GraphicsSettings settings = kDefaultGraphicsSettings;
        settings.modeId = RENDER_PackModeID(640, 480, 60);
        settings.useShader30 = 0;
        settings.antiAliasing = 0;
        ASSERT_TRUE(m_manager->ApplySettings(nullptr, settings));
        m_pool.Init();
        m_pool.Configure(kSize, kSize, true);
        m_frame = new PCDeviceTexture(kSize, kSize, HOST_FMT_A8R8G8B8, 1, TEXKIND_RENDER_TARGET, 256);
        MakeSet(true);
        ASSERT_TRUE(m_manager->SetDepthStencil(nullptr));
        ASSERT_TRUE(m_manager->SetRenderTarget(m_frame->GetRenderSurface()));
        m_manager->GetDevice()->SetViewport(HostViewport{0, 0, kSize, kSize, 0.0f, 1.0f});
        m_list = new TransientList(&m_heap);
    }
    void TearDown() override {
        delete m_list;
        FSEFFECT_DestroySet(m_set);
        for (PCDeviceTexture* t : m_textures) PCDeviceTexture::Delete(t);
        PCDeviceTexture::Delete(m_frame);
        m_pool.Destroy();
        while (g_pcDeviceManager) RENDER_ReleaseDeviceManager();
    }
    void MakeSet(bool enabled) {
        FSEFFECT_DestroySet(m_set);
        m_set = FSEFFECT_CreateSet(enabled, &m_heap, kSize, kSize, &m_pool);
        FSEFFECT_BeginFrame(m_set, 1.0f / 30.0f);
    }
    PCDeviceTexture* Texture(uint32_t w, uint32_t h, const std::vector<uint32_t>& texels) {
        PCDeviceTexture* t = new PCDeviceTexture(w, h, HOST_FMT_A8R8G8B8, 1, TEXKIND_STATIC, 256);
        t->SetTexels(texels.data());
        m_textures.push_back(t);
        return t;
    }
    // The frame takes the texels (a plain copy pass).
    void Show(const std::vector<uint32_t>& texels) {
        FSEFFECT_DrawQuad(Texture(kSize, kSize, texels), nullptr, 0, 0, 1, 1, 0, 0, 1, 1, 0xFFFFFFFF, 0, 0, 7);
    }
    void Fill(uint32_t colour) { Show(std::vector<uint32_t>(kSize * kSize, colour)); }
    std::vector<uint32_t> Read(const PCDeviceTexture* target) {
        HostLockedRect locked;
        EXPECT_TRUE(target->GetTexture()->LockRect(0, &locked, HOST_LOCK_READONLY));
        std::vector<uint32_t> texels;
        for (uint32_t y = 0; y < target->GetHeight(); ++y) {
            const uint32_t* row =
                reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch);
            texels.insert(texels.end(), row, row + target->GetWidth());
        }
        target->GetTexture()->UnlockRect(0);
        return texels;
    }
    std::vector<uint32_t> Frame() { return Read(m_frame); }
    // A busy test picture: every texel different in every channel.
    static std::vector<uint32_t> Pattern(uint32_t w, uint32_t h) {
        std::vector<uint32_t> t(size_t(w) * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                t[y * w + x] = Argb(255, (x * 37 + y * 11) & 0xFF, (x * 5 + y * 53) & 0xFF, ((x ^ y) * 29) & 0xFF);
        return t;
    }
    // A half-size target holding the texels.
    PCRenderTarget* HalfTarget(const std::vector<uint32_t>& texels) {
        PCRenderTarget* t = m_pool.GetTarget(kSize / 2, kSize / 2);
        m_manager->PushRenderTarget(t->GetRenderSurface());
        m_manager->GetDevice()->SetViewport(HostViewport{0, 0, kSize / 2, kSize / 2, 0.0f, 1.0f});
        FSEFFECT_DrawQuad(Texture(kSize / 2, kSize / 2, texels), nullptr, 0, 0, 1, 1, 0, 0, 1, 1, 0xFFFFFFFF, 0, 0, 7);
        m_manager->PopRenderTarget();
        m_manager->GetDevice()->SetViewport(HostViewport{0, 0, kSize, kSize, 0.0f, 1.0f});
        return t;
    }
    static void ExpectNear(const std::vector<uint32_t>& got, const std::function<uint32_t(uint32_t, uint32_t)>& want,
                           uint32_t w, int tolerance, const char* what, bool alpha = true) {
        int worst = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            const uint32_t expected = want(uint32_t(i % w), uint32_t(i / w));
            for (int c = 0; c < (alpha ? 4 : 3); ++c)
                worst = std::max(worst, std::abs(Ch(got[i], c) - Ch(expected, c)));
        }
        EXPECT_LE(worst, tolerance) << what;
    }
    void Run(const FullscreenEffectSettings& block, float weight = 1.0f) {
        FSEFFECT_ResetAccumulators(m_set);
        FSEFFECT_PassSettings(m_set, &block, weight, false);
        FSEFFECT_Render(m_set, nullptr);
        m_set->rendered = false;
    }

    PCDeviceManager* m_manager = nullptr;
    TransientHeap m_heap{1 << 20};
    PCRenderTargetPool m_pool;
    PCFullscreenEffectSet* m_set = nullptr;
    PCDeviceTexture* m_frame = nullptr;
    TransientList* m_list = nullptr;
    std::vector<PCDeviceTexture*> m_textures;
};

TEST_F(GlEffectsTest, ACopyAndIdentityLookupsReproduceTheSourceExactly) {
    const std::vector<uint32_t> pattern = Pattern(kSize, kSize);
    Show(pattern);
    EXPECT_EQ(Frame(), pattern);
    PCRenderTarget* copy = FSEFFECT_CopyFrame(m_set, kSize, kSize);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Read(copy), pattern);
    copy->Release();

    const std::vector<uint32_t> half = Pattern(kSize / 2, kSize / 2);
    PCRenderTarget* source = HalfTarget(half);
    EXPECT_EQ(Read(source), half);
    uint8_t tables[9][256] = {};
    for (int k : {0, 4, 8}) Ramp(tables[k], 1, 0);
    PCRenderTarget* same = FSEFFECT_ColourLookup(m_set, source, tables);
    ASSERT_NE(same, source);
    EXPECT_EQ(Read(same), half);
    same->Release();
    // Inverted tables, and red read into green through an off-diagonal table.
    memset(tables, 0, sizeof tables);
    for (int k : {0, 4, 8}) Ramp(tables[k], -1, 255);
    PCRenderTarget* inverted = FSEFFECT_ColourLookup(m_set, source, tables);
    ExpectNear(
        Read(inverted), [&](uint32_t x, uint32_t y) { return ~half[y * 32 + x] | 0xFF000000u; }, 32, 0, "inverted");
    inverted->Release();
    memset(tables, 0, sizeof tables);
    Ramp(tables[1], 1, 0);
    PCRenderTarget* moved = FSEFFECT_ColourLookup(m_set, source, tables);
    ExpectNear(
        Read(moved), [&](uint32_t x, uint32_t y) { return 0xFF000000u | (half[y * 32 + x] >> 16 & 0xFF) << 8; }, 32, 0,
        "red into green");
    moved->Release();
    // Grading in place with identity tables leaves the frame as it was.
    memset(tables, 0, sizeof tables);
    for (int k : {0, 4, 8}) Ramp(tables[k], 1, 0);
    FSEFFECT_GradeFrame(m_set, tables);
    EXPECT_EQ(Frame(), pattern);
    source->Release();
}

TEST_F(GlEffectsTest, TheBlurMatchesACpuBlurOfTheSameTaps) {
    const std::vector<uint32_t> half = Pattern(kSize / 2, kSize / 2);
    PCRenderTarget* source = HalfTarget(half);
    const Picture cpuSource(32, 32, half);
    for (float strength : {1.0f, 2.5f}) {
        SCOPED_TRACE(strength);
        PCRenderTarget* blurred = FSEFFECT_Blur(m_set, source, strength, false);
        ASSERT_NE(blurred, source);
        ASSERT_EQ(blurred->GetWidth(), 32u);
        const Picture want = BlurCpu(cpuSource, strength);
        const std::vector<uint32_t> got = Read(blurred);
        ExpectNear(
            got,
            [&](uint32_t x, uint32_t y) {
                return Argb(uint32_t(want.At(x, y, 3)), uint32_t(want.At(x, y, 2)), uint32_t(want.At(x, y, 1)),
                            uint32_t(want.At(x, y, 0)));
            },
            // Every pass stores 8 bits: the five passes of 2.5 may round one
            // level further apart than the three of 1.
            32, strength > 2.0f ? 3 : 2, "blur");
        blurred->Release();
    }
    // Strength 0 hands the source back with one more reference.
    const uint32_t references = source->GetReferenceCount();
    PCRenderTarget* none = FSEFFECT_Blur(m_set, source, 0.0f, false);
    EXPECT_EQ(none, source);
    EXPECT_EQ(source->GetReferenceCount(), references + 1);
    none->Release();
    source->Release();
}

// Level 0.5 at 60 frames a second leaves 0.5^0.5 of the previous frame; level
// 0 holds the picture; level 1 draws nothing and lets the copy go.
TEST_F(GlEffectsTest, FramePersistenceIndependentOfTheFrameRate) {
    const uint32_t a = Argb(255, 200, 40, 100), b = Argb(255, 20, 220, 0);
    const float opacity = std::pow(0.5f, 0.5f);
    const uint32_t alpha = uint32_t(opacity * 255.0f);
    const auto mix = [&](int ca, int cb) { return uint32_t(std::lround((ca * alpha + cb * (255 - alpha)) / 255.0)); };
    FSEFFECT_SetPersistence(m_set, 0.5f);
    FSEFFECT_BeginFrame(m_set, 1.0f / 60.0f);
    Fill(a);
    FSEFFECT_EndFrame(m_set, nullptr);
    EXPECT_EQ(Frame()[0], a);  // nothing earlier to draw over it
    Fill(b);
    FSEFFECT_EndFrame(m_set, nullptr);
    ExpectNear(
        Frame(), [&](uint32_t, uint32_t) { return Argb(255, mix(200, 20), mix(40, 220), mix(100, 0)); }, kSize, 2,
        "persistence", false);
    FSEFFECT_SetPersistence(m_set, 0.0f);
    const uint32_t held = Frame()[0];
    Fill(b);
    FSEFFECT_EndFrame(m_set, nullptr);
    ExpectNear(
        Frame(), [&](uint32_t, uint32_t) { return held; }, kSize, 1, "held", false);
    FSEFFECT_SetPersistence(m_set, 1.0f);
    Fill(b);
    FSEFFECT_EndFrame(m_set, nullptr);
    EXPECT_EQ(Frame()[0], b);
    EXPECT_EQ(m_set->persistTarget, nullptr);
    // A frame step that is not a number counts as no time: the picture
    // holds whatever the level.
    FSEFFECT_SetPersistence(m_set, 0.5f);
    FSEFFECT_BeginFrame(m_set, NAN);
    Fill(a);
    FSEFFECT_EndFrame(m_set, nullptr);
    Fill(b);
    FSEFFECT_EndFrame(m_set, nullptr);
    ExpectNear(
        Frame(), [&](uint32_t, uint32_t) { return a; }, kSize, 1, "no time", false);
}

// On a frame of one colour every blur is that colour: bloom adds it again
// at the intensity's alpha (127 of 255 for 1), through the tables when
// asked; the pulse bloom does the same at its held level.
TEST_F(GlEffectsTest, BloomAndPulseBloomAddTheBlurredFrame) {
    const int r = 60, g = 120, b = 30;
    const auto added = [](int c, int d) { return uint32_t(std::min(255, c + d * 127 / 255)); };
    auto block = Defaults();
    block->bloom.enable = 1;
    block->bloom.blurStrength = 1.5f;
    block->bloom.intensity = 1.0f;
    Fill(Argb(255, r, g, b));
    Run(*block);
    ExpectNear(
        Frame(), [&](uint32_t, uint32_t) { return Argb(255, added(r, r), added(g, g), added(b, b)); }, kSize, 2,
        "bloom", false);
    // Inverted tables: the added picture is the negative.
    block->bloom.useTables = 1;
    for (int k = 0; k < 9; ++k) Ramp(block->bloom.gradingTables[k], 0, 0);
    for (int k : {0, 4, 8}) Ramp(block->bloom.gradingTables[k], -1, 255);
    Fill(Argb(255, r, g, b));
    Run(*block);
    ExpectNear(
        Frame(), [&](uint32_t, uint32_t) { return Argb(255, added(r, 255 - r), added(g, 255 - g), added(b, 255 - b)); },
        kSize, 2, "bloom through tables", false);

    auto pulse = Defaults();
    pulse->pulseBloom = PulseBloomSettings{1.0f, 1.0f, 2.0f, 1.0f, 10.0f, 1.0f, 0, 1, {}};
    Fill(Argb(255, r, g, b));
    m_set->pulseBloom.level1 = m_set->pulseBloom.level2 = 1.0f;
    Run(*pulse);
    ExpectNear(
        Frame(), [&](uint32_t, uint32_t) { return Argb(255, added(r, r), added(g, g), added(b, b)); }, kSize, 2,
        "pulse bloom", false);
}

// The object glow adds only where the objects marked the frame's alpha; the
// object blur keeps the marked pixels sharp and blurs the rest.
TEST_F(GlEffectsTest, ObjectEffectsWorkThroughTheMask) {
    auto block = Defaults();
    block->objectGlow = ObjectGlowSettings{1.0f, 2.0f, 1, {}};
    MaskObject left(0, 32);
    const std::vector<uint32_t> pattern = Pattern(kSize, kSize);
    Show(pattern);
    FSEFFECT_NoteDrawnObject(m_set, &left);
    Run(*block);
    const std::vector<uint32_t> glowed = Frame();
    int brighter = 0;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const uint32_t was = pattern[y * kSize + x], now = glowed[y * kSize + x];
            if (x >= 32) {
                for (int c = 0; c < 3; ++c) ASSERT_EQ(Ch(now, c), Ch(was, c)) << x << "," << y;
            } else if (x >= 4 && x < 28) {
                for (int c = 0; c < 3; ++c) EXPECT_GE(Ch(now, c), Ch(was, c));
                brighter += Ch(now, 1) > Ch(was, 1);
            }
        }
    EXPECT_GT(brighter, 24 * 32);

    // A checkerboard blurs toward grey outside the mask and stays inside it.
    std::vector<uint32_t> checks(kSize * kSize);
    for (uint32_t i = 0; i < checks.size(); ++i) checks[i] = ((i % kSize + i / kSize) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
    auto blur = Defaults();
    blur->objectBlur = ObjectBlurSettings{2.0f, 1, {}};
    Show(checks);
    FSEFFECT_ResetAccumulators(m_set);
    FSEFFECT_NoteDrawnObject(m_set, &left);
    FSEFFECT_PassSettings(m_set, blur.get(), 1.0f, false);
    FSEFFECT_Render(m_set, nullptr);
    const std::vector<uint32_t> blurred = Frame();
    for (uint32_t y = 8; y < kSize - 8; ++y) {
        for (uint32_t x = 2; x < 12; ++x)
            EXPECT_EQ(blurred[y * kSize + x] & 0xFFFFFF, checks[y * kSize + x] & 0xFFFFFF);
        for (uint32_t x = 48; x < kSize - 2; ++x) {
            const int grey = Ch(blurred[y * kSize + x], 1);
            EXPECT_GT(grey, 60) << x << "," << y;
            EXPECT_LT(grey, 196) << x << "," << y;
        }
    }
}

// Effects switched off: a block of bloom and noise draws only the noise,
// which covers the frame with the texture's random alpha at the opacity.
TEST_F(GlEffectsTest, WithEffectsOffOnlyTheNoiseDraws) {
    MakeSet(false);
    auto block = Defaults();
    block->bloom.enable = 1;
    block->bloom.blurStrength = 1.0f;
    block->bloom.intensity = 2.0f;
    Fill(0xFF000000u);
    Run(*block);
    EXPECT_EQ(Frame(), std::vector<uint32_t>(kSize * kSize, 0xFF000000u));
    block->noise.enable = 1;
    block->noise.colour = 0x00FFFFFF;
    block->noise.opacity = 255;
    block->noise.tileScale = 64;
    Run(*block);
    const std::vector<uint32_t> noise = Frame();
    int low = 0, high = 0;
    double sum = 0;
    for (uint32_t c : noise) {
        ASSERT_EQ(Ch(c, 0), Ch(c, 1));
        ASSERT_EQ(Ch(c, 1), Ch(c, 2));
        low += Ch(c, 0) < 64;
        high += Ch(c, 0) > 191;
        sum += Ch(c, 0);
    }
    EXPECT_GT(low, int(kSize * kSize) / 30);
    EXPECT_GT(high, int(kSize * kSize) / 30);
    EXPECT_NEAR(sum / double(kSize * kSize), 127.5, 20.0);
    // Half the opacity keeps every pixel at half the range or below.
    block->noise.opacity = 128;
    Fill(0xFF000000u);
    Run(*block);
    for (uint32_t c : Frame()) ASSERT_LE(Ch(c, 0), 129);
}

// The echo needs the frame before: it draws nothing in its first frame, and
// then adds the captured frame (zoom 1, no turn) over the new one.
TEST_F(GlEffectsTest, TheEchoAddsTheFrameBeforeAFrameLate) {
    auto block = Defaults();
    EchoSettings& e = block->echo;
    e.enable = 1;
    e.opacity = 1.0f;
    e.brightness = 1.0f;
    e.blurStrength = 0.0f;
    e.zoomX = e.zoomY = 1.0f;
    e.turnX = e.turnY = 0.0f;
    e.colour = 0x00FFFFFF;
    const uint32_t first = Argb(255, 40, 80, 120), second = Argb(255, 100, 50, 20);
    Fill(first);
    Run(*block);
    EXPECT_EQ(Frame()[0], first);
    FSEFFECT_EndFrame(m_set, nullptr);
    Fill(second);
    Run(*block);
    ExpectNear(
        Frame(), [](uint32_t, uint32_t) { return Argb(255, 140, 130, 140); }, kSize, 2, "echo", false);
}

// Wave and distortion at no amplitude move nothing: a frame of one colour
// stays as it was.
TEST_F(GlEffectsTest, AWaveWithoutAmplitudeLeavesTheFrame) {
    auto block = Defaults();
    block->wave = WaveSettings{0.0f, 0.0f, 0.5f, 0.1f, 1.0f, 0x00FFFFFF, 1, 1, {}};
    Fill(Argb(255, 90, 160, 210));
    Run(*block);
    ExpectNear(
        Frame(), [](uint32_t, uint32_t) { return Argb(255, 90, 160, 210); }, kSize, 2, "wave", false);
}

// Distortion over the whole frame: at amplitude 0 (and no blur) its grid
// samples the half-size copy where each pixel lies, so a smooth picture
// comes back as it was; an amplitude moves it.
TEST_F(GlEffectsTest, DistortionWithoutAmplitudeLeavesThePicture) {
    // A ramp in red across and green down: the half-size copy and its
    // bilinear return keep a linear picture away from the edges.
    std::vector<uint32_t> ramp(kSize * kSize);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) ramp[y * kSize + x] = Argb(255, 2 * x + 40, 3 * y + 20, 90);
    MaskObject all(0, float(kSize), 0x800);
    const auto worst = [&](float amplitude) {
        Show(ramp);
        FSEFFECT_ResetAccumulators(m_set);
        FSEFFECT_NoteDrawnObject(m_set, &all);
        const DistortionSettings record{0.0f, amplitude, 0.0f, 0xFFFFFFFFu, 1, {}};
        FSEFFECT_ApplyDistortion(m_set, &record, 1.0f);
        FSEFFECT_RenderDistortion(m_set, nullptr);
        const std::vector<uint32_t> shown = Frame();
        int most = 0;
        for (uint32_t y = 4; y < kSize - 4; ++y)
            for (uint32_t x = 4; x < kSize - 4; ++x)
                for (int c = 0; c < 3; ++c)
                    most = std::max(most, std::abs(Ch(shown[y * kSize + x], c) - Ch(ramp[y * kSize + x], c)));
        return most;
    };
    EXPECT_LE(worst(0.0f), 2);
    // A twentieth of the picture's width is 3 pixels: at least 6 levels of
    // red or 9 of green somewhere.
    EXPECT_GE(worst(0.05f), 6);
}

// Depth of field with nothing drawn in the pre-pass: the mask holds the
// table's far entry everywhere. A table of 0 leaves the sharp picture; one
// of 255 puts the blurred picture over all of it.
TEST_F(GlEffectsTest, DepthOfFieldBlursByItsDepthTable) {
    std::vector<uint32_t> checks(kSize * kSize);
    for (uint32_t i = 0; i < checks.size(); ++i) checks[i] = ((i % kSize + i / kSize) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
    for (int depth : {0, 255}) {
        SCOPED_TRACE(depth);
        auto block = Defaults();
        DepthOfFieldSettings& d = block->depthOfField;
        d.enable = 1;
        d.useDepthTable = 1;
        memset(d.depthTable, depth, sizeof d.depthTable);
        d.blurStrength = 20.0f;  // a blur of 2
        d.blurOpacity = 1.0f;
        d.tint = 0xFFFFFFFFu;
        memset(d.blurGradingTables, 0, sizeof d.blurGradingTables);
        for (int k : {0, 4, 8}) Ramp(d.blurGradingTables[k], 1, 0);
        Show(checks);
        FSEFFECT_ResetAccumulators(m_set);
        FSEFFECT_PassSettings(m_set, block.get(), 1.0f, false);
        EXPECT_TRUE(FSEFFECT_DepthPrePass(m_set, nullptr, nullptr, 0));
        FSEFFECT_Render(m_set, nullptr);
        m_set->rendered = false;
        const std::vector<uint32_t> shown = Frame();
        for (uint32_t y = 4; y < kSize - 4; ++y)
            for (uint32_t x = 4; x < kSize - 4; ++x) {
                const int grey = Ch(shown[y * kSize + x], 1);
                if (depth == 0) {
                    ASSERT_EQ(grey, Ch(checks[y * kSize + x], 1)) << x << "," << y;
                } else {
                    ASSERT_GT(grey, 60) << x << "," << y;
                    ASSERT_LT(grey, 196) << x << "," << y;
                }
            }
    }
}

// A bright patch on black: the bloom adds the half-size frame blurred by
// the pair's taps at the intensity's alpha (127 of 255 for 1), so the patch
// spreads into its neighbourhood by the blur's reach and no further.
TEST_F(GlEffectsTest, BloomSpreadsABrightPatchByTheBlursReach) {
    // White over [24, 32) in x and y: in the half-size copy exactly [12, 16).
    std::vector<uint32_t> patch(kSize * kSize, 0xFF000000u);
    for (uint32_t y = 24; y < 32; ++y)
        for (uint32_t x = 24; x < 32; ++x) patch[y * kSize + x] = 0xFFFFFFFFu;
    Picture half(kSize / 2, kSize / 2);
    for (uint32_t y = 12; y < 16; ++y)
        for (uint32_t x = 12; x < 16; ++x)
            for (int c = 0; c < 4; ++c) half.p[(size_t(y) * half.w + x) * 4 + c] = 255.0f;
    const float strength = 1.0f;
    const Picture blurred = BlurCpu(half, strength);
    auto block = Defaults();
    block->bloom.enable = 1;
    block->bloom.blurStrength = strength;
    block->bloom.intensity = 1.0f;
    Show(patch);
    Run(*block);
    const std::vector<uint32_t> shown = Frame();
    int spread = 0;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            // Pixel centres lie on whole coordinates and the quad's texture
            // coordinates move by half a texel of the half-size picture.
            const float u = float(x) / float(kSize) + 0.5f / float(half.w);
            const float v = float(y) / float(kSize) + 0.5f / float(half.h);
            const int was = Ch(patch[y * kSize + x], 1);
            const int want = std::min(255, was + int(std::lround(blurred.Sample(u, v, 1) * 127.0f / 255.0f)));
            const int got = Ch(shown[y * kSize + x], 1);
            ASSERT_NEAR(got, want, 3) << x << "," << y;
            if (was == 0 && got > 8) ++spread;
        }
    // The light reaches past the patch on every side, but the far corners
    // stay black.
    EXPECT_GT(spread, 4 * 8);
    EXPECT_EQ(Ch(shown[0], 1), 0);
    EXPECT_EQ(Ch(shown[kSize * kSize - 1], 1), 0);
}

}  // namespace

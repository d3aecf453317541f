// The port's own targets on the recording device: shadow batches drawn into
// the shadow texture and then over the frame, the reflection layers drawn
// into the reflection texture when a frame asks, the water texture copied
// from the frame when its slot is applied, the player's screen effect, and
// settings blocks found by record id.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/general_data.h"
#include "core/resources/dtp_data.h"
#include "player/player.h"
#include "render/pc/device_texture.h"
#include "render/pc/fullscreen_effects.h"
#include "render/pc/render_surface.h"
#include "render/port/effect_settings.h"
#include "render/port/mode_word.h"
#include "render/port/port_2d.h"
#include "render/port/port_lists.h"
#include "tests/render/port/port_test_kit.h"

namespace {

// The id the recording device gave a texture's colour surface.
uint32_t SurfaceId(PCDeviceTexture* texture) {
    return texture && texture->GetRenderSurface() ? RECORD_GetId(texture->GetRenderSurface()->GetSurface()) : 0;
}

// Fills count indices 0, 1, 2, 0, 1, 2, ...
void Fill(uint16_t* out, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) out[i] = uint16_t(i % 3);
}

// The recording log read as the events these tests follow.
struct Event {
    enum Kind { TARGET, VIEWPORT, CLEAR, DRAW, SHADER, PROJECTION, TEXTURE_TRANSFORM, COPY } kind;
    uint32_t a = 0, b = 0;  // target or shader id; draw's triangle count; clear colour; transform flags
    float x = 0, y = 0, w = 0, h = 0, minZ = 0, maxZ = 0;
};

std::vector<Event> Events(const std::vector<std::string>& log) {
    std::vector<Event> events;
    for (const std::string& line : log) {
        unsigned u[6];
        float f[4];
        int i;
        Event e{};
        if (sscanf(line.c_str(), "SetRenderTarget 0 #%u", &u[0]) == 1) {
            e.kind = Event::TARGET;
            e.a = u[0];
        } else if (sscanf(line.c_str(), "SetViewport %u %u %u %u %g %g", &u[0], &u[1], &u[2], &u[3], &f[0], &f[1]) ==
                   6) {
            e = Event{Event::VIEWPORT, 0, 0, float(u[0]), float(u[1]), float(u[2]), float(u[3]), f[0], f[1]};
        } else if (sscanf(line.c_str(), "Clear flags=0x%x colour=0x%x", &u[0], &u[1]) == 2) {
            e.kind = Event::CLEAR;
            e.a = u[0];
            e.b = u[1];
        } else if (sscanf(line.c_str(), "DrawIndexedPrimitive %u %d %u %u %u %u", &u[0], &i, &u[1], &u[2], &u[3],
                          &u[4]) == 6) {
            e.kind = Event::DRAW;
            e.a = u[4];
        } else if (sscanf(line.c_str(), "SetVertexShader #%u", &u[0]) == 1) {
            e.kind = Event::SHADER;
            e.a = u[0];
        } else if (sscanf(line.c_str(), "SetVertexShaderConstantF 0 4 %g %g %g %g", &f[0], &f[1], &f[2], &f[3]) == 4) {
            e.kind = Event::PROJECTION;
            e.x = f[0];
        } else if (sscanf(line.c_str(), "SetTextureStageState 0 %u %u", &u[0], &u[1]) == 2 &&
                   u[0] == HOST_TSS_TEXTURETRANSFORMFLAGS) {
            e.kind = Event::TEXTURE_TRANSFORM;
            e.a = u[1];
        } else if (line.compare(0, 11, "StretchRect") == 0) {
            e.kind = Event::COPY;
        } else {
            continue;
        }
        events.push_back(e);
    }
    return events;
}

// The id of the vertex shader made from the program (in the whole log).
uint32_t ShaderOfProgram(const std::vector<std::string>& log, uint32_t program) {
    for (const std::string& line : log) {
        unsigned id, p;
        if (sscanf(line.c_str(), "CreateVertexShader #%u program=%u", &id, &p) == 2 && p == program) return id;
    }
    return 0;
}

class PortTargetTest : public testing::Test {
protected:
    explicit PortTargetTest(GraphicsSettings settings = UsableSettings()) : m_port(settings) {}
    void SetUp() override { ASSERT_TRUE(m_port.started); }
    // Ends the frame; the log of everything it sent.
    std::vector<std::string> EndFrame() {
        RecordGfxSystem& system = m_port.System();
        m_before = system.log;
        system.ClearLog();
        GFX_EndFrame(0);
        return system.log;
    }
    // One shadow batch with a caster of one triangle over stream 1 and a
    // receiver of two over stream 2.
    static void AddShadow(bool caster, bool receiver) {
        PortShadowBatch* shadow = GFX_AddShadowBatch();
        ASSERT_NE(shadow, nullptr);
        uint32_t first;
        uint16_t* out = nullptr;
        ASSERT_TRUE(GFX_LockVertices1(3, &first));
        if (caster) {
            PortBatch* batch = GFX_AddShadowIndices(shadow->casters, 0x100000, 3, &out, 0.0f);
            ASSERT_TRUE(batch && out);
            EXPECT_FALSE(batch->projective);
            Fill(out, 3);
        }
        ASSERT_TRUE(GFX_LockVertices2(3, &first));
        if (receiver) {
            PortBatch* batch = GFX_AddShadowIndices(shadow->receivers, 0x64FC, 6, &out, 0.0f);
            ASSERT_TRUE(batch && out);
            EXPECT_TRUE(batch->projective);
            Fill(out, 6);
        }
    }

    RecordedPort m_port;
    std::vector<std::string> m_before;
};

TEST_F(PortTargetTest, TheTargetsSitInTheirSlotsWithTheirSizes) {
    const struct {
        int32_t slot;
        PCDeviceTexture* texture;
        uint32_t width, height;
    } cases[] = {{kShadowSlot, GFX_GetShadowTexture(), 256, 256},
                 {kReflectionSlot, GFX_GetReflectionTexture(), 512, 384},
                 {kWaterSlot, GFX_GetWaterTexture(), 1024, 768}};
    for (const auto& c : cases) {
        ASSERT_NE(c.texture, nullptr) << c.slot;
        EXPECT_EQ(g_textureSlots[c.slot].deviceTexture, c.texture) << c.slot;
        EXPECT_EQ(c.texture->GetWidth(), c.width) << c.slot;
        EXPECT_EQ(c.texture->GetHeight(), c.height) << c.slot;
    }
}

// The casters go into the shadow texture inside a border of one texel,
// cleared to opaque black, at a projection scale of 1; the receivers come
// back to the frame in their layer's depth range with projected texture
// coordinates, through the program that keeps all four.
TEST_F(PortTargetTest, AShadowBatchDrawsItsCastersIntoTheShadowTextureThenItsReceivers) {
    AddShadow(true, true);
    const uint32_t shadowSurface = SurfaceId(GFX_GetShadowTexture());
    ASSERT_NE(shadowSurface, 0u);
    const std::vector<std::string> log = EndFrame();
    std::vector<std::string> all = m_before;
    all.insert(all.end(), log.begin(), log.end());
    const uint32_t programB = ShaderOfProgram(all, HOST_VSPROG_PORT_B);
    ASSERT_NE(programB, 0u);

    const std::vector<Event> events = Events(log);
    size_t at = 0;
    auto next = [&](Event::Kind kind) {
        while (at < events.size() && events[at].kind != kind) ++at;
        return at < events.size() ? &events[at++] : nullptr;
    };
    const Event* target = nullptr;
    while ((target = next(Event::TARGET)) && target->a != shadowSurface) {
    }
    ASSERT_NE(target, nullptr) << "the shadow texture never became the target";
    const size_t targetAt = at;
    const Event* clear = next(Event::CLEAR);
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->b, 0xFF000000u);
    // The viewport the clear and the casters see: the last one set.
    const Event* viewport = nullptr;
    for (size_t i = targetAt; i < at; ++i)
        if (events[i].kind == Event::VIEWPORT) viewport = &events[i];
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->x, 1.0f);
    EXPECT_EQ(viewport->y, 1.0f);
    EXPECT_EQ(viewport->w, 254.0f);
    EXPECT_EQ(viewport->h, 254.0f);
    const Event* projection = next(Event::PROJECTION);
    ASSERT_NE(projection, nullptr);
    EXPECT_EQ(projection->x, 1.0f);
    const Event* caster = next(Event::DRAW);
    ASSERT_NE(caster, nullptr);
    EXPECT_EQ(caster->a, 1u);
    const Event* back = next(Event::TARGET);
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back->a, shadowSurface);
    const Event* projected = next(Event::TEXTURE_TRANSFORM);
    ASSERT_NE(projected, nullptr);
    EXPECT_EQ(projected->a, HOST_TTFF_PROJECTED);
    const Event* receiver = next(Event::DRAW);
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(receiver->a, 2u);
    // The range and program in force at the receivers' draw.
    float minZ = -1;
    uint32_t shader = 0;
    for (size_t i = 0; i + 1 < at; ++i) {
        if (events[i].kind == Event::VIEWPORT) minZ = events[i].minZ;
        if (events[i].kind == Event::SHADER) shader = events[i].a;
    }
    EXPECT_NEAR(minZ, 0.2f * kPortDepthStep, 1e-12);
    EXPECT_EQ(shader, programB);
    const Event* restored = next(Event::TEXTURE_TRANSFORM);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->a, 0u);
}

// A batch with only casters, or only receivers, draws nothing.
TEST_F(PortTargetTest, AShadowBatchWithAnEmptyListDrawsNothing) {
    AddShadow(true, false);
    AddShadow(false, true);
    const uint32_t shadowSurface = SurfaceId(GFX_GetShadowTexture());
    for (const Event& e : Events(EndFrame())) {
        EXPECT_FALSE(e.kind == Event::TARGET && e.a == shadowSurface);
        EXPECT_FALSE(e.kind == Event::TEXTURE_TRANSFORM && e.a == HOST_TTFF_PROJECTED);
    }
}

// A frame that asks for a reflection draws lists 8 to 11 into the
// reflection texture, cleared first; the request lasts one frame.
TEST_F(PortTargetTest, TheReflectionLayersAreDrawnOnlyInAFrameThatAsks) {
    const uint32_t reflectionSurface = SurfaceId(GFX_GetReflectionTexture());
    ASSERT_NE(reflectionSurface, 0u);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        if (frame == 0) GFX_RequestReflection();
        uint32_t first;
        ASSERT_TRUE(GFX_LockVertices1(3, &first));
        for (int list : {8, 9, 10, 11}) {
            uint16_t* out = nullptr;
            ASSERT_TRUE(GFX_AddIndicesToList(list, 0, 3 * uint32_t(list), &out, 0.0f));
            Fill(out, 3 * uint32_t(list));
        }
        const std::vector<Event> events = Events(EndFrame());
        bool inReflection = false, cleared = false;
        std::vector<uint32_t> drawn;
        for (const Event& e : events) {
            if (e.kind == Event::TARGET) inReflection = e.a == reflectionSurface;
            if (e.kind == Event::CLEAR && inReflection) cleared = true;
            if (e.kind == Event::DRAW && inReflection) drawn.push_back(e.a);
        }
        EXPECT_EQ(cleared, frame == 0);
        const std::vector<uint32_t> expected =
            frame == 0 ? std::vector<uint32_t>{8, 9, 10, 11} : std::vector<uint32_t>{};
        EXPECT_EQ(drawn, expected);
        EXPECT_FALSE(GFX_IsReflectionRequested());
        GFX_BeginFrame(0);
    }
}

// Applying slot 1278 copies the frame into the water texture first.
TEST_F(PortTargetTest, TheWaterSlotIsRefreshedFromTheFrameWhenApplied) {
    RecordGfxSystem& system = m_port.System();
    GFX_InvalidateModeWord();
    system.ClearLog();
    const uint32_t before = GFX_GetWaterRefreshCount();
    GFX_ApplyModeWord(kWaterSlot);
    EXPECT_EQ(GFX_GetWaterRefreshCount(), before + 1);
    EXPECT_EQ(LogLines(system, "StretchRect").size(), 1u);
    GFX_ApplyModeWord(5);
    EXPECT_EQ(LogLines(system, "StretchRect").size(), 1u);
}

// A frame asked for a copy of the picture in slot 1275 makes it just before
// the overlay layer and gives the slot its reflection texture back after.
TEST_F(PortTargetTest, AnOverlayFrameCopyFillsSlot1275ForTheOverlayLayerOnly) {
    for (bool asked : {true, false}) {
        if (asked) GFX_RequestOverlayFrameCopy(kReflectionSlot);
        EXPECT_EQ(GFX_IsOverlayFrameCopyRequested(kReflectionSlot), asked);
        const QuadVertex quad[4] = {{-1, -1, 16, 0x80808080u, 0, 0, {}},
                                    {1, -1, 16, 0x80808080u, 1, 0, {}},
                                    {-1, 1, 16, 0x80808080u, 0, 1, {}},
                                    {1, 1, 16, 0x80808080u, 1, 1, {}}};
        GFX_DrawQuadListKeyed(1, kReflectionSlot, quad, 1, 100.0f);
        const std::vector<Event> events = Events(EndFrame());
        size_t copy = events.size(), draw = events.size();
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i].kind == Event::COPY && copy == events.size()) copy = i;
            if (events[i].kind == Event::DRAW) draw = i;
        }
        ASSERT_LT(draw, events.size()) << asked;
        if (asked)
            EXPECT_LT(copy, draw);
        else
            EXPECT_EQ(copy, events.size());
        EXPECT_EQ(g_textureSlots[kReflectionSlot].deviceTexture, GFX_GetReflectionTexture()) << asked;
        EXPECT_FALSE(GFX_IsOverlayFrameCopyRequested(kReflectionSlot));
        GFX_BeginFrame(0);
    }
}

// Without reflections and water effects those two targets are not made.
class PortWithoutTargetsTest : public PortTargetTest {
protected:
    PortWithoutTargetsTest() : PortTargetTest(Settings()) {}
    static GraphicsSettings Settings() {
        GraphicsSettings settings = UsableSettings();
        settings.enableReflection = 0;
        settings.enableWaterFX = 0;
        settings.enableShadows = 0;
        return settings;
    }
};

TEST_F(PortWithoutTargetsTest, OnlyTheShadowTextureIsMadeAndShadowsAreNotDrawn) {
    EXPECT_NE(GFX_GetShadowTexture(), nullptr);
    EXPECT_EQ(GFX_GetReflectionTexture(), nullptr);
    EXPECT_EQ(GFX_GetWaterTexture(), nullptr);
    AddShadow(true, true);
    GFX_RequestReflection();
    const uint32_t shadowSurface = SurfaceId(GFX_GetShadowTexture());
    const std::vector<Event> events = Events(EndFrame());
    for (const Event& e : events) EXPECT_FALSE(e.kind == Event::TARGET && e.a == shadowSurface);
    EXPECT_FALSE(GFX_IsReflectionRequested());
}

// While the player's screen-effect flag is set, each frame hands the effect
// set the defaults with the object blur on at the general data's strength.
TEST_F(PortTargetTest, ThePlayersScreenEffectAppliesTheObjectBlur) {
    alignas(16) static uint8_t general[kGeneralGameDataSize];
    memset(general, 0, sizeof general);
    const float strength = 0.75f;
    memcpy(general + kGeneralPlayerBlurOffset, &strength, 4);
    PlayerData player{};
    g_generalGameData = general;
    gPlayer = &player;
    const PCFullscreenEffectSet* set = GFX_GetRenderer()->GetEffectSet();
    ASSERT_NE(set, nullptr);
    ASSERT_TRUE(set->enabled);
    EndFrame();
    EXPECT_FALSE(set->objectBlur.active);  // the flag is clear
    GFX_BeginFrame(0);
    player.screenEffect = 1;
    EndFrame();
    gPlayer = nullptr;
    g_generalGameData = nullptr;
    // The frame's accumulators hold the block until the next frame begins:
    // the object blur at the strength, weight 1, and no other effect.
    EXPECT_TRUE(set->objectBlur.active);
    EXPECT_EQ(set->objectBlur.weight, 1.0f);
    EXPECT_EQ(set->objectBlur.blurStrength, strength);
    EXPECT_FALSE(set->depthOfField.active || set->bloom.active || set->noise.active || set->objectGlow.active ||
                 set->echo.active || set->pulseBloom.active || set->wave.active);
    GFX_BeginFrame(0);
    EXPECT_FALSE(set->objectBlur.active);
    EndFrame();
}

}  // namespace

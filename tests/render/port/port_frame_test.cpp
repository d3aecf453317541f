// The port's frame: the screen fade by ticks, fog and its constants, the
// frame bracket's edges and the renderer's time step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fx/effect_manager.h"
#include "render/pc/fullscreen_effects.h"
#include "render/port/port.h"
#include "tests/render/port/port_test_kit.h"
#include "world/game_tracker.h"

namespace {

// One frame of one whole tick: the effects count it, the frame end spends it.
class PortFadeTest : public testing::Test {
protected:
    void SetUp() override {
        m_timeMult = g_gameTracker.timeMult;
        g_gameTracker.timeMult = 1.0f;
        FX_ResetAll();
        GFX_StartFade(100, 0, 0);
        GFX_StartFade(0, 0, 0);
        ResetLevel();
    }
    void TearDown() override {
        GFX_StartFade(0, 0, 0);
        g_gameTracker.timeMult = m_timeMult;
    }
    // The fade back at 128 and off: a fade toward 128 over one frame.
    static void ResetLevel() {
        GFX_StartFade(0, 1, 0);
        Tick();
        Tick();
    }
    static int32_t Tick() {
        FX_Update();
        GFX_EndFrame(0);
        return GFX_GetFadeOutput();
    }
    float m_timeMult;
};

TEST_F(PortFadeTest, LevelsPerTick) {
    struct Case {
        const char* what;
        int32_t before;  // percent of a fade set at once first (0: none)
        int32_t percent, frames, hold;
        std::vector<int32_t> outputs;
        int32_t activeAfter;
    };
    const Case cases[] = {
        {"to black over 30 ticks, held 15: turns back by fifths and ends at 128",
         0,
         100,
         30,
         15,
         {123, 119, 115, 110, 106, 102, 98, 93, 89, 85, 81, 76, 72, 68, 80, 92, 104, 116, 128, 128},
         0},
        {"at once to black: held until the next call", 0, 100, 0, 0, {0, 0, 0}, 1},
        {"half way over 4 ticks stays there", 0, 50, 4, 0, {112, 96, 80, 64, 64, 64}, 1},
        {"back from black over 5 ticks, still running at the 4th", 100, 0, 5, 0, {25, 51, 76, 102}, 1},
        {"from 40 percent back over 7 ticks lands on 128 and ends",
         40,
         0,
         7,
         0,
         {83, 90, 98, 105, 113, 120, 128, 128},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetLevel();
        if (c.before) GFX_StartFade(c.before, 0, 0);
        GFX_StartFade(c.percent, c.frames, c.hold);
        std::vector<int32_t> outputs;
        for (size_t i = 0; i < c.outputs.size(); ++i) outputs.push_back(Tick());
        EXPECT_EQ(outputs, c.outputs);
        EXPECT_EQ(GFX_GetFade().active, c.activeAfter);
    }
}

TEST_F(PortFadeTest, SwitchingOffKeepsLevelAndTarget) {
    GFX_StartFade(100, 0, 0);
    EXPECT_EQ(Tick(), 0);
    GFX_StartFade(0, 0, 7);
    EXPECT_EQ(GFX_GetFade().level, 0);
    EXPECT_EQ(GFX_GetFade().target, 0);
    EXPECT_EQ(GFX_GetFade().hold, 0);  // (0, 0) changes nothing but the switch
    EXPECT_EQ(Tick(), 128);
}

// The hold counts whole ticks: at 60 frames a second it ends after twice as
// many frames, while the level moves by half a step each frame.
TEST_F(PortFadeTest, HoldCountsWholeTicksAtAnyFrameRate) {
    g_gameTracker.timeMult = 0.5f;
    GFX_StartFade(100, 0, 4);
    int32_t frames = 0;
    while (GFX_GetFade().hold > 0 && frames < 100) {
        Tick();
        ++frames;
    }
    EXPECT_EQ(frames, 8);
    EXPECT_EQ(GFX_GetFade().target, 128);
}

TEST_F(PortFadeTest, APauseKeepsTheFadeAndSwitchesItOff) {
    GFX_StartFade(50, 4, 0);
    Tick();
    GFX_SaveFade();
    EXPECT_EQ(Tick(), 128);
    EXPECT_EQ(Tick(), 128);
    GFX_RestoreFade();
    EXPECT_EQ(Tick(), 96);
}

// With no frame begun the end still advances the fade and runs the
// deferred releases, but submits nothing.
TEST(PortFrameTest, EndWithoutBeginSubmitsNothing) {
    RecordedPort port;
    ASSERT_TRUE(port.started);
    GFX_EndFrame(0);  // ends the frame the kit began
    port.System().ClearLog();
    GFX_EndFrame(0);
    EXPECT_FALSE(GFX_IsFrameOpen());
    EXPECT_EQ(port.System().Count("Present"), 0);
    EXPECT_EQ(port.System().Count("Clear"), 0);
    EXPECT_EQ(port.System().Count("DrawIndexedPrimitive"), 0);
    GFX_BeginFrame(0);
    EXPECT_TRUE(GFX_IsFrameOpen());
    GFX_EndFrame(0);
    EXPECT_EQ(port.System().Count("Clear"), 1);
    EXPECT_FALSE(GFX_IsFrameOpen());
}

// Fog constant 4 gives 1 at the near distance and 0 at the far one; a range
// under 300 moves near to far - 300, never below 0.
TEST(PortFrameTest, FogClampsItsRangeAndSendsConstant4) {
    RecordedPort port;
    ASSERT_TRUE(port.started);
    struct Case {
        float fogNear, fogFar;
        float sentNear;  // the near distance the constant is built from
    };
    const Case cases[] = {{1000, 5000, 1000}, {1000, 1100, 800}, {100, 250, 0}, {4999, 5000, 4700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fogNear);
        port.System().ClearLog();
        GFX_SetFog(10, 20, 30, c.fogNear, c.fogFar);
        const std::vector<std::string> lines = LogLines(port.System(), "SetVertexShaderConstantF 4 1 ");
        ASSERT_EQ(lines.size(), 1u);
        float x, y, z, w;
        ASSERT_EQ(sscanf(lines[0].c_str(), "SetVertexShaderConstantF 4 1 %g %g %g %g", &x, &y, &z, &w), 4);
        // z x + y at the two distances.
        EXPECT_NEAR(c.sentNear * x + y, 1.0f, 1e-4f);
        EXPECT_NEAR(c.fogFar * x + y, 0.0f, 1e-4f);
        EXPECT_EQ(z, 0.0f);
        EXPECT_EQ(w, 1.0f);
        // The shader path keeps what was asked.
        EXPECT_EQ(GFX_GetColourState().fogNear, int32_t(c.fogNear));
        EXPECT_EQ(GFX_GetColourState().fogPacked, 0x0A141Eu);
        // The same fog again sends nothing.
        port.System().ClearLog();
        GFX_SetFog(10, 20, 30, c.fogNear, c.fogFar);
        EXPECT_EQ(LogLines(port.System(), "SetVertexShaderConstantF 4 ").size(), 0u);
    }
}

// The renderer's time step is the frame's time in seconds, 0 while the game
// is paused (6) or its level finished (10).
TEST(PortFrameTest, RendererStandsStillWhilePausedOrFinished) {
    RecordedPort port;
    ASSERT_TRUE(port.started);
    GFX_EndFrame(0);
    const float timeMult = g_gameTracker.timeMult;
    const uint8_t state = g_gameTracker.playState;
    g_gameTracker.timeMult = 3.0f;
    const struct {
        uint8_t state;
        uint32_t milliseconds;
    } cases[] = {
        {PLAYSTATE_RUNNING, 100}, {PLAYSTATE_PAUSED, 0}, {PLAYSTATE_LEVEL_FINISHED, 0}, {PLAYSTATE_DEBUG_CAMERA, 100}};
    for (const auto& c : cases) {
        g_gameTracker.playState = c.state;
        const uint32_t before = GFX_GetRenderer()->GetMilliseconds();
        GFX_BeginFrame(0);
        GFX_EndFrame(0);
        EXPECT_EQ(GFX_GetRenderer()->GetMilliseconds() - before, c.milliseconds) << int(c.state);
    }
    g_gameTracker.timeMult = timeMult;
    g_gameTracker.playState = state;
}

}  // namespace

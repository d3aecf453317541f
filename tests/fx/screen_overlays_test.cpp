// The distortion overlay on the recording port: which set each pass takes,
// the phases, the stable wobble pattern, the simple form; and the tint.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/util/random.h"
#include "fx/screen_overlays.h"
#include "tests/render/port/port_test_kit.h"
#include "world/game_tracker.h"
#include "world/units/unit_format.h"

namespace {

// Draws the distortion overlay and the tint into a recording port and checks the shapes read back.
// The fixture gives a unit an air set and a water set, and Draw runs one pass into emptied frame
// lists. The phases live in the global g_screenWarp and move on with a draw unless play is paused,
// so a test that compares two grids has to reset them in between. Can and Cannot are the two
// answers given through the copy hook.
bool Can(int32_t) {
    return true;
}
bool Cannot(int32_t) {
    return false;
}

class ScreenWarpTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(port.started);
        GFX_SetShaderPath(false);
        g_gameTracker.timeMult = 1.0f;
        g_gameTracker.playState = PLAYSTATE_RUNNING;
        g_screenWarpCanCopy = Can;
        FX_InitScreenDistortion();
        warp = std::make_unique<UnitScreenWarp>();
        *warp = UnitScreenWarp{};
        // The sets differ in enable byte and red, so a vertex colour alone tells which one a pass
        // drew: 0x40 with red 10 for air, 0x60 with red 20 for water.
        Fill(&warp->air, 0x40, 10, 1.0f);
        Fill(&warp->water, 0x60, 20, 3.0f);
    }
    void TearDown() override { g_screenWarpCanCopy = saved; }

    static void Fill(ScreenWarpSet* set, uint8_t enable, uint8_t red, float speed) {
        set->enable = enable;
        set->amplitude = 1.0f;
        set->waveSpeed = speed;
        set->spread = 100;
        set->frequency = 6.0f;
        set->colour[0] = red;
        set->colour[1] = 30;
        set->colour[2] = 40;
        set->flags = 1;  // shimmer type 1
    }
    // Draws one pass into a fresh frame and reads it back.
    std::vector<PortShape> Draw(bool underWater, int32_t pass) {
        GFX_ResetFrameLists();
        FX_DrawUnitScreenWarp(warp.get(), underWater, pass);
        return PORTKIT_ReadOverlay();
    }
    // Folds the texture coordinates into one number for comparing grids. u counts three times as
    // much as v and shapes are weighted 1 to 7 by index, so exchanging coordinates or neighbouring
    // shapes generally changes the sum.
    static double Checksum(const std::vector<PortShape>& shapes) {
        double sum = 0.0;
        for (size_t i = 0; i < shapes.size(); ++i)
            for (const PortInputVertex& v : shapes[i].vertices)
                sum += (double(v.u) * 3.0 + double(v.v)) * double(i % 7 + 1);
        return sum;
    }

    RecordedPort port;
    std::unique_ptr<UnitScreenWarp> warp;
    // Read while the fixture is constructed, before SetUp installs Can, so it holds the hook that
    // TearDown must put back.
    bool (*saved)(int32_t) = g_screenWarpCanCopy;
};

TEST_F(ScreenWarpTest, EachPassTakesItsSetAndUnderWaterPassOneDrawsNothing) {
    struct Case {
        bool underWater;
        int32_t pass;
        int32_t slot;  // -1: nothing drawn
        float key;
        uint32_t colour;  // red in the low byte, the set's enable byte as alpha
    };
    // From the top byte down a colour is enable, blue, green, red: 0x40281E0A is 0x40, 40, 30, 10.
    // Under water, pass 0 takes the water set with the same slot and key that pass 1 uses in air.
    const Case cases[] = {
        {false, 0, 1275, -1e6f, 0x40281E0Au},
        {false, 1, 1278, -1e6f - 500.0f, 0x60281E14u},
        {true, 0, 1278, -1e6f - 500.0f, 0x60281E14u},
        {true, 1, -1, 0.0f, 0},
    };
    for (const Case& c : cases) {
        const std::vector<PortShape> shapes = Draw(c.underWater, c.pass);
        if (c.slot < 0) {
            EXPECT_TRUE(shapes.empty());
            continue;
        }
        ASSERT_EQ(shapes.size(), 51u * 44u) << c.underWater << c.pass;
        EXPECT_EQ(shapes[0].word & MW_SLOT_MASK, uint32_t(c.slot)) << c.underWater << c.pass;
        EXPECT_FLOAT_EQ(shapes[0].key, c.key) << c.underWater << c.pass;
        EXPECT_EQ(shapes[0].vertices[0].colour, c.colour) << c.underWater << c.pass;
        // Only the air set asks for a copy of the picture; the port fills
        // the water slot itself.
        EXPECT_EQ(GFX_IsOverlayFrameCopyRequested(1275), c.slot == 1275);
    }
}

TEST_F(ScreenWarpTest, TheGridSpansTheScreen) {
    const std::vector<PortShape> shapes = Draw(false, 0);
    ASSERT_EQ(shapes.size(), 2244u);
    const PortShape& first = shapes.front();
    EXPECT_NEAR(first.vertices[0].x, -1.0f, 1e-5f);
    EXPECT_NEAR(first.vertices[0].y, -1.0f, 1e-5f);
    // The screen runs from -1 to 1, so a cell is 2 / 51 = 1 / 25.5 wide and 2 / 44 = 1 / 22 high.
    // Vertex 3 is the corner opposite vertex 0.
    EXPECT_NEAR(first.vertices[3].x, 1.0f / 25.5f - 1.0f, 1e-5f);
    EXPECT_NEAR(first.vertices[3].y, 1.0f / 22.0f - 1.0f, 1e-5f);
    const PortShape& last = shapes.back();
    EXPECT_NEAR(last.vertices[3].x, 1.0f, 1e-5f);
    EXPECT_NEAR(last.vertices[3].y, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(last.vertices[3].z, 16.0f);
    // The wobble stays within the amplitude: A is at most (4095 + 0x9800) x
    // 0.2 / 40960 = 0.20999 of the picture.
    for (const PortShape& s : shapes)
        for (const PortInputVertex& v : s.vertices) {
            // (x + 1) * 25.5 / 51 is the coordinate without any wobble, for example 0.5 at x = 0,
            // so the difference is the wobble itself.
            EXPECT_LT(std::fabs(v.u - (v.x + 1.0f) * 25.5f / 51.0f), 0.21f);
            EXPECT_LT(std::fabs(v.v - (v.y + 1.0f) * 22.0f / 44.0f), 0.21f);
        }
}

TEST_F(ScreenWarpTest, ThePatternRepeatsApartFromThePhasesAndLeavesTheGeneratorAlone) {
    g_randSeed = 0xC0FFEEu;
    const double first = Checksum(Draw(false, 0));
    EXPECT_EQ(g_randSeed, 0xC0FFEEu);
    // The same phases give the same grid.
    FX_InitScreenDistortion();
    // A different seed with the same phases must still give exactly the same sum, which shows that
    // the pattern does not depend on the caller's seed.
    g_randSeed = 77;
    EXPECT_EQ(Checksum(Draw(false, 0)), first);
    EXPECT_EQ(g_randSeed, 77u);
    // Moved phases move it.
    EXPECT_NE(Checksum(Draw(false, 0)), first);
}

TEST_F(ScreenWarpTest, PhasesAdvanceEvenWhenTheSetIsOffButNotWhilePaused) {
    warp->air.enable = 0;
    EXPECT_TRUE(Draw(false, 0).empty());
    // Speed 1 x frame factor 1 x 2.
    EXPECT_FLOAT_EQ(g_screenWarp.phases[0], 2.0f * 0.0101f);
    EXPECT_FLOAT_EQ(g_screenWarp.phases[1], 2.0f * 0.0102f);
    EXPECT_FLOAT_EQ(g_screenWarp.phases[2], 2.0f * 0.0099f);
    EXPECT_FLOAT_EQ(g_screenWarp.phases[3], 2.0f * 0.0098f);
    g_gameTracker.playState = PLAYSTATE_PAUSED;
    Draw(false, 0);
    EXPECT_FLOAT_EQ(g_screenWarp.phases[0], 2.0f * 0.0101f);
    g_gameTracker.playState = PLAYSTATE_RUNNING;
    // A black set draws nothing either.
    warp->air.enable = 0x40;
    // The enable byte is non-zero again and play is running, so the zero colour alone must stop
    // the draw.
    warp->air.colour[0] = warp->air.colour[1] = warp->air.colour[2] = 0;
    EXPECT_TRUE(Draw(false, 0).empty());
}

TEST_F(ScreenWarpTest, ASetInFrontKeysBothPassesAboveEverything) {
    // Only the water set carries 0x4, yet the air pass is expected in front as well, so a pass
    // cannot go by its own set's flags alone.
    warp->water.flags = 1 | 0x4;
    const std::vector<PortShape> air = Draw(false, 0);
    ASSERT_FALSE(air.empty());
    EXPECT_FLOAT_EQ(air[0].key, 1e6f);
    EXPECT_EQ(g_screenWarp.enable, 1);
    const std::vector<PortShape> water = Draw(false, 1);
    ASSERT_FALSE(water.empty());
    EXPECT_FLOAT_EQ(water[0].key, 1e6f - 500.0f);
    EXPECT_EQ(g_screenWarp.enable, 2);
}

TEST_F(ScreenWarpTest, WithoutACopyOfThePictureOnlyTheSecondTypeDrawsAPlainQuad) {
    g_screenWarpCanCopy = Cannot;
    EXPECT_TRUE(Draw(false, 0).empty());  // type 1
    warp->air.flags = 0;                  // type 2
    const std::vector<PortShape> shapes = Draw(false, 0);
    ASSERT_EQ(shapes.size(), 1u);
    // The slot bits are 0 instead of 1275 and no copy is requested, so the quad carries the set's
    // colour without needing the picture.
    EXPECT_EQ(shapes[0].word & MW_SLOT_MASK, 0u);
    EXPECT_FLOAT_EQ(shapes[0].vertices[0].x, -1.0f);
    EXPECT_FLOAT_EQ(shapes[0].vertices[3].x, 1.0f);
    EXPECT_EQ(shapes[0].vertices[0].colour, 0x40281E0Au);
    EXPECT_FALSE(GFX_IsOverlayFrameCopyRequested(1275));
}

TEST_F(ScreenWarpTest, TheTintIsOneFullScreenQuadKeyedAboveItsDepth) {
    GFX_ResetFrameLists();
    FX_DrawScreenTint(1, 0x80102030u, 18.0f);
    FX_DrawScreenTint(2, 0x40102030u, 5.0f);
    const std::vector<PortShape> shapes = PORTKIT_ReadOverlay();
    ASSERT_EQ(shapes.size(), 2u);
    // The key is 1000 plus the depth passed in: 18 gives 1018 and 5 gives 1005. The vertices keep
    // z = 16 for both depths.
    EXPECT_FLOAT_EQ(shapes[0].key, 1018.0f);
    EXPECT_FLOAT_EQ(shapes[1].key, 1005.0f);
    EXPECT_NE(MW_BlendMode(shapes[0].word), MW_BlendMode(shapes[1].word));
    for (const PortShape& s : shapes) {
        EXPECT_FLOAT_EQ(s.vertices[0].x, -1.0f);
        EXPECT_FLOAT_EQ(s.vertices[0].y, -1.0f);
        EXPECT_FLOAT_EQ(s.vertices[3].x, 1.0f);
        EXPECT_FLOAT_EQ(s.vertices[3].y, 1.0f);
        EXPECT_FLOAT_EQ(s.vertices[3].z, 16.0f);
    }
}

}  // namespace

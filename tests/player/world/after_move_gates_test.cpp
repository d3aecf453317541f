// Which of the corrections after her move run under which move flags of her
// state: each correction leaves a mark it alone makes, set beforehand to a
// value it overwrites only when it runs.
#include <gtest/gtest.h>

#include "physics/character_proxy.h"
#include "physics/game_world.h"
#include "player/player.h"
#include "player/player_object.h"
#include "player/player_probes.h"
#include "player/world/post_move.h"
#include "player/world/water_level.h"
#include "tests/player/player_test_kit.h"

namespace {

using playertest::PlayerTest;

class AfterMoveGateTest : public PlayerTest {
public:
    ~AfterMoveGateTest() override {
        if (ownWorld) PHYS_DestroyGameWorld();
    }
    bool ownWorld = false;
};

// She stands in the air of an empty unit: a ground probe that runs finds
// nothing and takes her standing flag, a water probe that runs finds no
// water and takes her deep-water byte, and a proxy move that runs carries
// her to where her proxy stands, set off to one side of her hips.
TEST_F(AfterMoveGateTest, EachCorrectionRunsOnlyUnderItsFlags) {
    Birth();
    ASSERT_NE(gPlayer, nullptr);
    ASSERT_NE(player, nullptr);
    // The kit's unit brings no physics: a world of her proxy alone, and her
    // proxy made again in it.
    if (!g_gameWorld) {
        PHYS_CreateGameWorld();
        ownWorld = true;
    }
    PLAYER_CreateCollisionProxy(player);
    CharacterProxy* proxy = player->characterProxy;
    ASSERT_NE(proxy, nullptr);
    const Matrix* hips = INSTANCE_SegmentMatrixAt(player, 1, nullptr);
    ASSERT_NE(hips, nullptr);
    const Vector proxyOffset(12.0f, -5.0f, 0.0f, 0.0f);
    constexpr uint32_t kGround = 0x8, kWater = 0x40, kWalls = 0x200, kWallsAndSteps = 0x800;
    constexpr uint32_t kNoProxyA = 0x40000000, kNoProxyB = 0x80000000;
    struct Case {
        const char* what;
        uint32_t flags;
        bool ground, proxy, firstRing, secondRing, water, steps;
    } cases[] = {
        // The proxy moves her unless a no-proxy bit is set.
        {"no flags", 0, false, true, false, false, false, false},
        {"ground", kGround, true, true, false, false, false, false},
        {"water", kWater, false, true, false, false, true, false},
        {"walls: the first ring alone", kWalls, false, true, true, false, false, false},
        {"walls and steps: the second ring and the steps", kWallsAndSteps, false, true, false, true, false, true},
        {"both wall flags", kWalls | kWallsAndSteps, false, true, true, true, false, true},
        {"every flag", kGround | kWater | kWalls | kWallsAndSteps, true, true, true, true, true, true},
        // Either no-proxy bit stops the proxy move and switches none of the
        // others.
        {"no proxy bits alone", kNoProxyA | kNoProxyB, false, false, false, false, false, false},
        {"the first no-proxy bit", kNoProxyA, false, false, false, false, false, false},
        {"the second no-proxy bit", kNoProxyB, false, false, false, false, false, false},
        {"ground and water with a no-proxy bit", kGround | kWater | kNoProxyA, true, false, false, false, true, false},
        {"every gate with the second no-proxy bit", kGround | kWater | kWalls | kWallsAndSteps | kNoProxyB, true,
         false, true, true, true, true},
        // Bits next to the gates gate nothing.
        {"neighbouring bits", 0x4 | 0x10 | 0x20 | 0x80 | 0x100 | 0x400 | 0x1000, false, true, false, false, false,
         false},
    };
    constexpr uint8_t kUntouchedRing = 7;
    constexpr int16_t kUntouchedSide = 5;
    constexpr uint32_t kUntouchedWater = 0xABCD0000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerData& d = *gPlayer;
        gPlayerMoveFlags = c.flags;
        d.touchFlags |= PLAYERTOUCH_STANDING;
        d.carrierSupport = 0;
        d.firstRingOn = d.secondRingOn = kUntouchedRing;
        d.deepWater = 1;
        d.sideWords[1] = kUntouchedSide;
        g_playerWaterResult = kUntouchedWater;

        PLAYER_CorrectGround(player);
        const Vector before = player->position;
        PHYS_SetCharacterProxyBase(proxy, Vector(hips->m[3][0] + proxyOffset.x, hips->m[3][1] + proxyOffset.y,
                                                 hips->m[3][2] + proxyOffset.z, 0.0f));
        PHYS_SyncCharacterProxy(proxy);
        player->velocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        PLAYER_MoveProxyAfterMove(player);
        const Vector moved(player->position.x - before.x, player->position.y - before.y,
                           player->position.z - before.z, 0.0f);
        const Vector expected = c.proxy ? proxyOffset : Vector(0.0f, 0.0f, 0.0f, 0.0f);
        EXPECT_NEAR(moved.x, expected.x, 1e-3f);
        EXPECT_NEAR(moved.y, expected.y, 1e-3f);
        EXPECT_NEAR(moved.z, expected.z, 1e-3f);
        EXPECT_NEAR(d.proxyCorrection.x, expected.x, 1e-3f);
        EXPECT_NEAR(d.proxyCorrection.y, expected.y, 1e-3f);
        player->position = before;
        PLAYER_ProbeWallsAfterMove(player);
        PLAYER_ProbeWaterAfterMove(player);
        PLAYER_ProbeStepsAfterMove(player);

        EXPECT_EQ((d.touchFlags & PLAYERTOUCH_STANDING) == 0, c.ground);
        // A ring that runs is switched on or off by its own flag; neither
        // byte is written while both are off.
        const bool rings = c.firstRing || c.secondRing;
        EXPECT_EQ(d.firstRingOn, rings ? (c.firstRing ? 1 : 0) : kUntouchedRing);
        EXPECT_EQ(d.secondRingOn, rings ? (c.secondRing ? 1 : 0) : kUntouchedRing);
        EXPECT_EQ(d.deepWater, c.water ? 0 : 1);
        // Without its flag the water result reads plain out of water; with
        // it the probe's own answer, out of water here as well.
        EXPECT_EQ(g_playerWaterResult & PLAYERWATER_OUT, PLAYERWATER_OUT);
        EXPECT_NE(g_playerWaterResult, kUntouchedWater);
        EXPECT_EQ(d.sideWords[1], c.steps ? 0 : kUntouchedSide);
    }
    gPlayerMoveFlags = 0;
    g_playerWaterResult = PLAYERWATER_OUT;
}

}  // namespace

// The water bands of a character's depths below the surface and the
// crossings of the surface, without a player (no volume, never in water
// before).
#include <gtest/gtest.h>

#include <memory>

#include "player/player.h"
#include "player/world/water_level.h"
#include "world/instance/instance.h"

namespace {

class WaterLevelTest : public testing::Test {
public:
    WaterLevelTest() : savedPlayer(gPlayer) {
        gPlayer = nullptr;
        *character = Instance{};
    }
    ~WaterLevelTest() override { gPlayer = savedPlayer; }

    // Bands at depths 40, 100, 160 and 240 below the surface at 0.
    PlayerWaterStatus Status(float body, float floor, float speed) const {
        PlayerWaterStatus s{};
        s.bands[0] = 40;
        s.bands[1] = 100;
        s.bands[2] = 160;
        s.bands[3] = 240;
        s.bodyDepth = body;
        s.floorDepth = floor;
        s.verticalSpeed = speed;
        s.surfaceHeight = 0.0f;
        return s;
    }

    PlayerData* savedPlayer;
    std::unique_ptr<Instance> character = std::make_unique<Instance>();
};

// The floor's depth sorts her while she can stand; past the fourth band the
// body's depth does.
TEST_F(WaterLevelTest, DepthsFallIntoBands) {
    struct Case {
        float body, floor;
        uint32_t band;
    } cases[] = {
        {-10, -20, PLAYERWATER_BAND_SHALLOWEST},
        {-10, -40, PLAYERWATER_BAND_2},  // a band's bound belongs to the deeper band
        {-10, -99, PLAYERWATER_BAND_2},
        {-10, -120, PLAYERWATER_BAND_3},
        {-10, -200, PLAYERWATER_BAND_4},
        {-150, -300, PLAYERWATER_BAND_4},  // floor out of reach, body within the third band
        {-200, -300, PLAYERWATER_BAND_5},
        {-250, -300, PLAYERWATER_BAND_DEEPEST},
        {0, -20, PLAYERWATER_BAND_SHALLOWEST},  // the body at the surface is in
        {10, -20, PLAYERWATER_OUT},             // the body above it is out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "body " << c.body << " floor " << c.floor);
        const PlayerWaterStatus s = Status(c.body, c.floor, 0.0f);
        EXPECT_EQ(PLAYER_ClassifyWaterDepth(character.get(), &s) & 0xFF0u, c.band);
    }
}

// Her position going down through the surface while sinking enters the
// water; going up through it while rising surfaces; a crossing against the
// speed's sign is neither.
TEST_F(WaterLevelTest, CrossingsNeedTheSpeedsSign) {
    struct Case {
        float before, now, speed;
        uint32_t crossing;
    } cases[] = {
        {10, -10, -5, PLAYERWATER_ENTERED},
        {10, -10, 5, 0},
        {-10, 10, 5, PLAYERWATER_SURFACED},
        {-10, 10, -5, 0},
        {-10, -20, -5, 0},  // under the surface all along
        {0, -10, -5, 0},    // starting at the surface crosses nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " to " << c.now << " at " << c.speed);
        character->previousPosition = Vector(0.0f, 0.0f, c.before, 0.0f);
        character->position = Vector(0.0f, 0.0f, c.now, 0.0f);
        const PlayerWaterStatus s = Status(c.now, c.now, c.speed);
        EXPECT_EQ(PLAYER_ClassifyWaterDepth(character.get(), &s) & (PLAYERWATER_ENTERED | PLAYERWATER_SURFACED),
                  c.crossing);
    }
}

}  // namespace

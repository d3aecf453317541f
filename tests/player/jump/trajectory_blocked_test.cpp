// Whether world geometry stands in a chosen flight: chords of 3 frames
// probed against a wall across the flight's path.
#include <gtest/gtest.h>

#include <optional>

#include "player/ledge_sweep.h"
#include "tests/physics/game_physics_kit.h"

namespace {

class TrajectoryBlockedTest : public GamePhysicsTest {};

// From the origin along −y at 10 per frame, rising at 25: at t = 3 it is at
// (0, −30, 75 − 2.862215·9 = 49.24), at t = 6 at (0, −60, 46.96).
TEST_F(TrajectoryBlockedTest, AWallBlocksBeforeTheEndOrFarFromIt) {
    struct Case {
        const char* name;
        std::optional<float> wallY;  // a wall across x, from z −100 to 300
        float limit;
        bool blocked;
    };
    const Case cases[] = {
        {"nothing in the way", std::nullopt, 6, false},
        {"a wall in the first chord", -25.0f, 6, true},
        // The last chord runs from y −30 to −60: a wall at −55 is met about 5
        // before the end (where the grab is), one at −40 about 20 before it.
        {"a wall just before the end", -55.0f, 6, false},
        {"a wall well before the end", -40.0f, 6, true},
        {"a wall past the end", -70.0f, 6, false},
        {"a flight of no time", -25.0f, 0, false},
    };
    for (const Case& c : cases) {
        std::optional<KitMesh> wall;
        if (c.wallY) {
            const float y = *c.wallY;
            CollisionMeshDesc desc;
            // Facing +y, toward her.
            KIT_AddQuadFaces(&desc, {-100, y, -100}, {-100, y, 300}, {100, y, 300}, {100, y, -100});
            wall.emplace(desc, true);
            Terrain({&*wall});
        } else {
            Terrain({});
        }
        const JumpTrajectory flight{Vector(0, 0, 0), Vector(0, -10, 25), -5.72443f, c.limit};
        EXPECT_EQ(c.blocked, PLAYER_TrajectoryBlocked(flight)) << c.name;
        Terrain({});
    }
}

}  // namespace

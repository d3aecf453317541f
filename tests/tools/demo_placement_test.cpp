// Where the demo places its guards, checked against the floors of its units'
// collision meshes: each guard is born standing on a floor (not beyond a
// wall, where it would fall), and every floor lies above the general data's
// kill height, so that only what falls out of the world dies of it. An
// instance over 1000 from the heroine sleeps, and a sleeping one falls no
// further: the kill height lies within 1000 of the lowest floor, so that
// what falls out where she stands dies rather than hangs below the world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "tools/ai/enemy_kit.h"
#include "tools/demo/demo_data.h"
#include "tools/units/general_bank.h"
#include "tools/units/unit_writer.h"
#include "tools/units/world_kit.h"

namespace {

// The height of the face at (x, y) when the face faces up and holds (x, y)
// seen from above.
std::optional<float> HeightUnder(const MeshKitFace& f, float x, float y) {
    const float ux = f.b.x - f.a.x, uy = f.b.y - f.a.y, uz = f.b.z - f.a.z;
    const float vx = f.c.x - f.a.x, vy = f.c.y - f.a.y, vz = f.c.z - f.a.z;
    const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (!(length > 0.0f) || nz / length < 0.7f) return std::nullopt;
    // Barycentric coordinates of (x, y) in the face's shadow on the floor.
    const float px = x - f.a.x, py = y - f.a.y;
    const float d = ux * vy - uy * vx;
    const float s = (px * vy - py * vx) / d, t = (ux * py - uy * px) / d;
    if (s < -1e-4f || t < -1e-4f || s + t > 1.0f + 1e-4f) return std::nullopt;
    return f.a.z + s * uz + t * vz;
}

bool IsGuard(int16_t objectId) {
    return std::find(std::begin(kGuardObjectIds), std::end(kGuardObjectIds), objectId) != std::end(kGuardObjectIds);
}

TEST(DemoPlacementTest, EveryGuardIsBornOnAFloorAndEveryFloorLiesAboveTheKillHeight) {
    const WorldKit world = DEMO_World();
    const float killHeight = DEMO_GeneralBank().killHeight;
    int guards = 0;
    float lowest = 0.0f;
    for (const UnitDesc& unit : world.units) {
        for (const UnitGroupDesc& group : unit.groups)
            for (const MeshKitFace& f : group.mesh.faces) {
                lowest = std::min({lowest, f.a.z, f.b.z, f.c.z});
                EXPECT_GT(std::min({f.a.z, f.b.z, f.c.z}), killHeight) << unit.name << " group " << group.id;
            }
        for (const UnitIntroDesc& intro : unit.intros) {
            if (!IsGuard(intro.objectId)) continue;
            ++guards;
            const float x = intro.position.x, y = intro.position.y, z = intro.position.z;
            // The highest floor at or below its feet (a step's tolerance).
            std::optional<float> floor;
            for (const UnitGroupDesc& group : unit.groups)
                for (const MeshKitFace& f : group.mesh.faces)
                    if (const std::optional<float> h = HeightUnder(f, x, y); h && *h <= z + 1.0f)
                        floor = std::max(floor.value_or(*h), *h);
            ASSERT_TRUE(floor) << unit.name << " intro " << intro.introId << " at (" << x << ", " << y << ")";
            EXPECT_NEAR(*floor, z, 1.0f) << unit.name << " intro " << intro.introId;
        }
    }
    EXPECT_EQ(guards, 3);
    EXPECT_GT(killHeight, lowest - 1000.0f);
}

}  // namespace

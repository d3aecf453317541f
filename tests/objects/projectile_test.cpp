// Projectile data and flight: the velocities a launch computes against the
// free flight they must produce, the bounce against the geometry of a
// reflection, and the load check of the data block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "objects/projectiles/projectile.h"
#include "platform/pc/fatal_error.h"
#include "tests/objects/block_writes.h"
#include "tests/objects/physob_test_kit.h"

namespace {

using namespace physobtest;

// Where a body starting at p with velocity v under vertical acceleration g
// stands after n whole frames, stepped frame by frame.
Vector Fly(Vector p, Vector v, float g, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        p.x += v.x;
        p.y += v.y;
        p.z += v.z + 0.5f * g;
        v.z += g;
    }
    return p;
}

void ExpectNear(const Vector& a, const Vector& b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(ProjectileFlightTest, ABallisticVelocityArrivesAtItsTime) {
    const struct {
        Vector from, to;
        float time, gravity;
    } cases[] = {
        {{0, 0, 0}, {300, -150, 0}, 30, -3},      // level
        {{100, 50, 20}, {-200, 400, 500}, 20, -2},  // far above
        {{0, 0, 900}, {40, 0, 0}, 10, -6},        // dropped onto a point below
        {{0, 0, 0}, {90, 90, 90}, 9, 0},          // no gravity
    };
    for (const auto& c : cases) {
        const Vector v = PHYSOB_BallisticVelocity(c.to, c.from, c.time, c.gravity);
        ExpectNear(Fly(c.from, v, c.gravity, int32_t(c.time)), c.to, 2e-3f);
    }
    EXPECT_EQ(PHYSOB_BallisticVelocity(Vector(10, 0, 0), MATH_VectorZero, 0.0f, -3.0f).x, 0.0f);
}

TEST(ProjectileFlightTest, AnAimedVelocityKeepsItsHorizontalSpeedAndArrives) {
    const struct {
        Vector from, to;
        float speed, gravity;
    } cases[] = {
        {{0, 0, 0}, {300, 400, 0}, 25, -3},   // 20 frames, level
        {{0, 0, 0}, {-120, 0, 200}, 12, -2},  // 10 frames, above
        {{50, 50, 0}, {50, -550, -300}, 20, -4},  // 30 frames, below
    };
    for (const auto& c : cases) {
        const Vector v = PHYSOB_AimVelocity(c.to, c.from, c.speed, c.gravity);
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y), c.speed, 1e-4f);
        const float across = std::hypot(c.to.x - c.from.x, c.to.y - c.from.y);
        ExpectNear(Fly(c.from, v, c.gravity, int32_t(std::lround(across / c.speed))), c.to, 2e-3f);
    }
    // Without gravity the whole speed points at the target.
    const Vector straight = PHYSOB_AimVelocity(Vector(0, 30, 40), MATH_VectorZero, 10.0f, 0.0f);
    ExpectNear(straight, Vector(0, 6, 8), 1e-5f);
}

TEST(ProjectileFlightTest, ABounceReflectsTheApproachAndCountsOnlyLevelGround) {
    const float s = std::sqrt(3.0f) / 2;
    struct Case {
        const char* what;
        Vector velocity, normal;
        BounceSet set;
        bool counted;
    };
    const Case cases[] = {
        {"a floor", {3, 0, -10}, {0, 0, 1}, {1, 100, 0.5f, -2}, true},
        {"ground 30 degrees off level", {0, 4, -10}, {0, 0.5f, s}, {1, 100, 1, -2}, true},
        {"a 60 degree slope", {-10, 0, -10}, {s, 0, 0.5f}, {1, 100, 0.25f, -2}, false},
        {"a wall", {-10, 2, 0}, {1, 0, 0}, {1, 100, 1, -2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vector v = c.velocity, a = MATH_VectorZero;
        int32_t count = 0;
        ASSERT_TRUE(PHYSOB_ProjBounce(&v, &a, &count, 3, c.set, c.normal));
        auto along = [&](const Vector& u) { return u.x * c.normal.x + u.y * c.normal.y + u.z * c.normal.z; };
        // The approach along the normal comes back times the restitution;
        // the part across it is kept.
        const float before = along(c.velocity), after = along(v);
        EXPECT_NEAR(after, -c.set.restitution * before, 1e-4f);
        ExpectNear(Vector(v.x - after * c.normal.x, v.y - after * c.normal.y, v.z - after * c.normal.z),
                   Vector(c.velocity.x - before * c.normal.x, c.velocity.y - before * c.normal.y,
                          c.velocity.z - before * c.normal.z),
                   1e-4f);
        EXPECT_EQ(a.z, c.set.gravity);
        EXPECT_EQ(count, c.counted ? 1 : 0);
    }
}

TEST(ProjectileFlightTest, ABounceIsSlowedOnlyAboveTheMaximumAndSkippedWhenSlowOrSpent) {
    const Vector up(0, 0, 1);
    Vector v(0, 0, -100), a = MATH_VectorZero;
    int32_t count = 0;
    ASSERT_TRUE(PHYSOB_ProjBounce(&v, &a, &count, 3, {1, 40, 1, -3}, up));
    EXPECT_NEAR(v.z, 40.0f, 1e-4f);
    v = Vector(0, 0, -100);
    ASSERT_TRUE(PHYSOB_ProjBounce(&v, &a, &count, 3, {1, 200, 1, -3}, up));
    EXPECT_NEAR(v.z, 100.0f, 1e-4f);
    EXPECT_EQ(count, 2);
    // At the minimum speed: the velocity is kept and nothing counted.
    v = Vector(3, 0, -4);
    a = Vector(0, 0, -9);
    ASSERT_TRUE(PHYSOB_ProjBounce(&v, &a, &count, 3, {5, 200, 1, -3}, up));
    EXPECT_EQ(v.z, -4.0f);
    EXPECT_EQ(a.z, -9.0f);
    EXPECT_EQ(count, 2);
    count = 3;
    EXPECT_FALSE(PHYSOB_ProjBounce(&v, &a, &count, 3, {1, 200, 1, -3}, up));
}

// A projectile data block of the given length, every field zero but for
// the writes, each at its offset in the block.

std::vector<uint8_t> ProjectileBlock(uint32_t bytes, const std::vector<Write>& writes) {
    KitPhysObData d;
    d.family = kFamilyProjectile;
    d.familyBytes.assign(bytes - 8, 0);
    std::vector<uint8_t> block = PHYSOBKIT_DataBlock(d);
    Apply(&block, writes);
    return block;
}

TEST_F(PhysObTest, AProjectilesDataBlockIsCheckedWhereItLoads) {
    const float nan = std::nanf(""), inf = 1.0f / 0.0f;
    struct Case {
        const char* what;
        uint32_t bytes;
        std::vector<Write> writes;
        const char* message;  // null: loads
    };
    const Case cases[] = {
        {"a whole plain block", 164, {}, nullptr},
        {"an arc 200 wide", 164, {At<uint8_t>(136, 2), At<int16_t>(142, 200), At<int16_t>(146, 30)}, nullptr},
        {"a block that ends before its fire config", 160, {}, "object bolt: data block"},
        {"kind 3", 164, {At<uint8_t>(136, 3)}, "object bolt: projectile kind is not 0 to 2"},
        {"an arc of full width 0", 164, {At<uint8_t>(136, 2)}, "object bolt: projectile arc full width is not above 0"},
        {"an arc with a negative sag", 164, {At<uint8_t>(136, 2), At<int16_t>(142, 100), At<int16_t>(146, -1)},
         "object bolt: projectile arc has a negative"},
        {"an arc that shrinks", 164, {At<uint8_t>(136, 2), At<int16_t>(142, 100), At<int16_t>(144, -50)},
         "object bolt: projectile arc has a negative"},
        {"a bounce speed that is not a number", 164, {At<float>(44, nan)}, "object bolt: projectile data holds"},
        {"an endless deflection spread", 164, {At<float>(76, inf)}, "object bolt: projectile data holds"},
        {"a body description outside the file", 164, {At<uint32_t>(124, 0x10)}, "object bolt: projectile body"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> block = ProjectileBlock(c.bytes, c.writes);
        // Each load runs in a child of its own: the archive is written once
        // per fixture.
        EXPECT_EXIT(
            {
                kit.objects = {Physical("bolt", 1, block)};
                Open();
                exit(Load(1) ? 0 : 1);
            },
            testing::ExitedWithCode(c.message ? PC_FATAL_EXIT_CODE : 0), c.message ? c.message : "");
    }
}

}  // namespace

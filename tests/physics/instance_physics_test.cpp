// Instance physics from model data: bodies of a group's items, hit volumes
// following the segments, an instance and its body in step both ways,
// radial impulses and the launch from the player.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/math/quaternion.h"
#include "core/util/random.h"
#include "physics/collision_classes.h"
#include "physics/instance_physics.h"
#include "physics/physics_warning.h"
#include "tests/physics/game_physics_kit.h"
#include "tools/units/collision_mesh_writer.h"
#include "tools/units/collision_shape_writer.h"
#include "world/game_tracker.h"
#include "world/instance/collision_lists.h"

namespace {

void ExpectNear(const Vector& a, const Vector& b, float tolerance, const char* what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

constexpr float kPi = 3.14159265f;

// Instances with model data: one group of collision items whose shapes the
// data kit writes, and segment matrices in two buffers (current and
// previous).
class InstancePhysicsTest : public GamePhysicsTest {
public:
    struct Item {
        uint8_t kind;
        std::vector<uint8_t> shape;
        uint8_t segment = 0;
    };

    ~InstancePhysicsTest() override {
        for (auto& instance : instances) PHYS_FreeInstancePhysics(instance.get());
        g_gameTracker.playerInstance = nullptr;
    }

    Instance* WithItems(std::vector<Item> list, int32_t segments = 2, uint32_t objectFlags = kObjectBodyMeetsTerrain) {
        Instance* instance = NewInstance(objectFlags);
        objects.back()->modelCount = 1;
        shapeBlocks.push_back({});
        itemBlocks.push_back(std::vector<CollisionItem>());
        for (Item& item : list) shapeBlocks.back().push_back(std::move(item.shape));
        for (size_t i = 0; i < list.size(); ++i)
            itemBlocks.back().push_back(
                CollisionItem{kItemEnabled, 0, list[i].kind, list[i].segment, shapeBlocks.back()[i].data()});
        headers.push_back(std::make_unique<CollisionListHeader>(
            CollisionListHeader{itemBlocks.back().data(), int32_t(list.size()), nullptr, 0}));
        instance->collisionLists = headers.back().get();
        matrixBlocks.push_back(std::vector<Matrix>(size_t(2 * segments)));
        Matrix* block = matrixBlocks.back().data();
        for (int32_t s = 0; s < 2 * segments; ++s) block[s].SetIdentity();
        instance->matrixBuffers[0] = block;
        instance->matrixBuffers[1] = block + segments;
        instance->matrixBufferIndex = 0;
        instance->matrices = block;
        instance->previousMatrices = block + segments;
        return instance;
    }

    static Item Sphere(uint16_t radius, uint16_t mass, std::array<int16_t, 3> centre = {0, 0, 0}, uint8_t hitKind = 0,
                       uint8_t segment = 0) {
        KitSphere s;
        s.radius = radius;
        s.mass = mass;
        for (int k = 0; k < 3; ++k) s.centre[k] = centre[k];
        s.hitKind = hitKind;
        return Item{kItemSphere, KIT_SphereShape(s), segment};
    }
    static Item Box(float side, uint16_t mass, int8_t impulse = 100) {
        KitBox b;
        b.sides[0] = b.sides[1] = b.sides[2] = side;
        b.mass = mass;
        b.impulse = impulse;
        return Item{kItemBox, KIT_BoxShape(b)};
    }

    std::vector<std::vector<std::vector<uint8_t>>> shapeBlocks;
    std::vector<std::vector<CollisionItem>> itemBlocks;
    std::vector<std::unique_ptr<CollisionListHeader>> headers;
    std::vector<std::vector<Matrix>> matrixBlocks;
};

TEST_F(InstancePhysicsTest, BodiesTakeTheMassOfTheirItems) {
    // A sphere of hit kind 2 has a mass but makes no geometry.
    Instance* ghost = WithItems({Sphere(10, 30, {0, 0, 0}, kHitKindNeverHitVolumes)});
    ASSERT_TRUE(PHYS_CreateInstanceBody(ghost, 0, nullptr, nullptr));
    EXPECT_FLOAT_EQ(PHYS_GetBodyMass(ghost->physicsBody), 30.0f);
    EXPECT_EQ(PHYS_GetBodyFirstGeom(ghost->physicsBody), nullptr);

    // Masses all 0: the heavy block.
    Instance* light = WithItems({Box(20.0f, 0), Sphere(5, 0)});
    ASSERT_TRUE(PHYS_CreateInstanceBody(light, 0, nullptr, nullptr));
    EXPECT_FLOAT_EQ(PHYS_GetBodyMass(light->physicsBody), 666.0f);

    // Two spheres of 10 and 30 at x 0 and 40: the centre of mass at x 30,
    // the instance turned a quarter about z and placed at (100, 0, 0); the
    // body's origin and the spheres lie where its matrix puts those points.
    Instance* pair = WithItems({Sphere(5, 10, {0, 0, 0}), Sphere(5, 30, {40, 0, 0})});
    pair->position = Vector(100.0f, 0.0f, 0.0f);
    pair->rotation = Vector(0.0f, 0.0f, kPi / 2.0f);
    Matrix offset;
    ASSERT_TRUE(PHYS_CreateInstanceBody(pair, 0, nullptr, &offset));
    RigidBody* body = pair->physicsBody;
    EXPECT_FLOAT_EQ(PHYS_GetBodyMass(body), 40.0f);
    ExpectNear(pair->centreOfMass, Vector(30.0f, 0.0f, 0.0f), 1e-3f, "centre of mass");
    ExpectNear(offset.Row(3), Vector(30.0f, 0.0f, 0.0f), 1e-3f, "offset matrix");
    Matrix placement;
    placement.FromEulerZYX(pair->rotation);
    placement.SetTranslation(Vector(100.0f, 0.0f, 0.0f, 1.0f));
    Vector origin, first, second;
    placement.MulPoint(&origin, Vector(30.0f, 0.0f, 0.0f, 1.0f));
    placement.MulPoint(&first, Vector(0.0f, 0.0f, 0.0f, 1.0f));
    placement.MulPoint(&second, Vector(40.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(fabsf(origin.y), 30.0f, 1e-3f) << "turned a quarter";
    ExpectNear(PHYS_GetBodyPosition(body), origin, 1e-3f, "body origin");
    std::vector<Vector> at;
    for (CollisionGeometry* g = PHYS_GetBodyFirstGeom(body); g; g = PHYS_GetNextBodyGeom(body, g)) {
        PHYS_UpdateGeomTransform(g);
        at.push_back(PHYS_GetGeomPosition(g));
        EXPECT_EQ(PHYS_GetGeomClass(g), kClassProp);
    }
    ASSERT_EQ(at.size(), 2u);
    if (fabsf(at[0].y - first.y) > 1e-3f) std::swap(at[0], at[1]);
    ExpectNear(at[0], first, 1e-3f, "the first sphere");
    ExpectNear(at[1], second, 1e-3f, "the second sphere");

    // Nothing of a usable kind: no body.
    Instance* none = WithItems({Item{kItemModelPoint, std::vector<uint8_t>(32, 0)}});
    EXPECT_FALSE(PHYS_CreateInstanceBody(none, 0, nullptr, nullptr));
    EXPECT_EQ(none->physicsBody, nullptr);
}

// An instance may let go of its physics from a message it hears while the
// world steps (an object that breaks on its first contact), when the world
// refuses to destroy bodies and geometries. The body and hit volumes are
// kept, no longer naming the instance, and go when the step is over.
TEST_F(InstancePhysicsTest, PhysicsFreedWhileTheWorldStepsGoesWhenTheStepEnds) {
    KitMesh floor(GAMETEST_Floor(0.0f), true);
    Terrain({&floor});
    static Instance* s_freed;
    static bool s_duringStep;
    s_freed = nullptr;
    s_duringStep = false;
    const auto breakOnContact = [](Instance* instance, uint32_t, uint32_t) -> uint64_t {
        if (!s_freed) {
            s_duringStep = g_gameWorld->lockFlags != 0;
            s_freed = instance;
            PHYS_FreeInstancePhysics(instance);
        }
        return 0;
    };
    // A crate 20 across resting in the floor by a unit, with a hit volume.
    Instance* crate = WithItems({Box(20.0f, 10), Sphere(8, 0, {0, 0, 0}, 0, 1)});
    crate->position = Vector(0.0f, 0.0f, 9.0f);
    ASSERT_TRUE(PHYS_CreateInstanceBody(crate, 0, nullptr, nullptr));
    PHYS_CreateInstanceHitVolumes(crate, 0);
    ASSERT_NE(crate->collisionGeometry, nullptr);
    PHYS_SetBodyLinearVel(crate->physicsBody, Vector(0.0f, 0.0f, -20.0f));
    crate->messageHandler = breakOnContact;
    const int32_t bodies = g_gameWorld->bodyCount, geoms = g_gameWorld->geomCount;
    RigidBody* const body = crate->physicsBody;
    PHYS_StepGameWorld(1.0f);
    ASSERT_EQ(s_freed, crate);
    EXPECT_TRUE(s_duringStep);
    EXPECT_EQ(crate->physicsBody, nullptr);
    EXPECT_EQ(crate->collisionGeometry, nullptr);
    EXPECT_EQ(g_gameWorld->bodyCount, bodies - 1);
    EXPECT_LT(g_gameWorld->geomCount, geoms - 1);  // the box and the hit volume at least
    for (const RigidBody* b = g_gameWorld->bodies; b; b = b->next) {
        EXPECT_NE(b, body);
        EXPECT_NE(b->userData, crate);
    }
    // Steps on go without it.
    PHYS_StepGameWorld(1.0f);
    EXPECT_EQ(g_gameWorld->bodyCount, bodies - 1);
}

TEST_F(InstancePhysicsTest, AnInstanceAndItsBodyGiveEachOtherTheirPlacement) {
    Instance* pair = WithItems({Sphere(5, 10, {0, 0, 0}), Sphere(5, 30, {40, 0, 20})});
    ASSERT_TRUE(PHYS_CreateInstanceBody(pair, 0, nullptr, nullptr));
    const Vector position(12.0f, -7.0f, 30.0f), rotation(0.3f, -0.2f, 1.1f);
    pair->position = position;
    pair->rotation = rotation;
    PHYS_SetBodyFromMatrix(pair->physicsBody, pair);
    pair->position = Vector(0.0f, 0.0f, 0.0f);
    pair->rotation = Vector(0.0f, 0.0f, 0.0f);
    PHYS_UpdateInstanceFromBody(pair, pair->physicsBody);
    ExpectNear(pair->position, position, 1e-3f, "position");
    ExpectNear(pair->rotation, rotation, 1e-4f, "rotation");

    // The segments follow the instance's move with the body.
    pair->matrices[1].SetTranslation(Vector(position.x + 1.0f, position.y, position.z, 1.0f));
    PHYS_SetBodyPosition(pair->physicsBody,
                         Vector(PHYS_GetBodyPosition(pair->physicsBody).x + 50.0f,
                                PHYS_GetBodyPosition(pair->physicsBody).y, PHYS_GetBodyPosition(pair->physicsBody).z));
    PHYS_FollowInstanceBody(pair);
    EXPECT_NEAR(pair->position.x, position.x + 50.0f, 1e-3f);
    EXPECT_NEAR(pair->matrices[1].m[3][0], position.x + 51.0f, 1e-3f);
}

TEST_F(InstancePhysicsTest, HitVolumesFollowTheSegments) {
    // A sphere on segment 1 and a box on segment 0, 10 along x of each.
    KitBox box;
    box.sides[0] = box.sides[1] = box.sides[2] = 8.0f;
    box.centre[0] = 10.0f;
    // Turned a quarter about z in its segment.
    box.orientation[2] = sinf(kPi / 4.0f);
    box.orientation[3] = cosf(kPi / 4.0f);
    Instance* actor = WithItems({Sphere(4, 0, {10, 0, 0}, 0, 1), Item{kItemBox, KIT_BoxShape(box), 0}});
    PHYS_CreateInstanceHitVolumes(actor, 0);
    InstanceGeomList* list = actor->collisionGeometry;
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(list->segments[0], 1);
    EXPECT_EQ(PHYS_GetGeomClass(list->geometries[0]), kClassHitVolume);

    // Segment 1 was at (0, 0, 0) and is now at (0, 50, 0) turned a quarter
    // about z; segment 0 stands at (5, 0, 0) turned a quarter about x.
    actor->previousMatrices[1].SetIdentity();
    actor->matrices[1].FromEulerZYX(Vector(0.0f, 0.0f, kPi / 2.0f));
    actor->matrices[1].SetTranslation(Vector(0.0f, 50.0f, 0.0f, 1.0f));
    actor->matrices[0].FromEulerZYX(Vector(kPi / 2.0f, 0.0f, 0.0f));
    actor->matrices[0].SetTranslation(Vector(5.0f, 0.0f, 0.0f, 1.0f));
    PHYS_UpdateInstanceGeoms(list, actor);
    Vector now;
    actor->matrices[1].MulPoint(&now, Vector(10.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(fabsf(now.y - 50.0f), 10.0f, 1e-3f) << "turned a quarter";
    CollisionGeometry* sphere = list->geometries[0];
    ExpectNear(sphere->previousPosition, Vector(10.0f, 0.0f, 0.0f), 1e-3f, "the sphere sweeps from the last pose");
    ExpectNear(PHYS_GetGeomPosition(sphere), now, 1e-3f, "to the new one");
    ExpectNear(PHYS_GetGeomPosition(list->geometries[1]), Vector(15.0f, 0.0f, 0.0f), 1e-3f, "the box jumps");
    // Its own turn first, then the segment's: its x axis goes to ±y and on
    // to ±z (the other order leaves it on ±y).
    Matrix turn;
    turn.FromQuaternion(PHYS_GetGeomQuaternion(list->geometries[1]));
    EXPECT_NEAR(fabsf(turn.m[0][2]), 1.0f, 1e-4f);

    // Removing the box keeps the sphere; removing the last frees the list.
    PHYS_RemoveInstanceGeom(actor, &itemBlocks.back()[1]);
    ASSERT_NE(actor->collisionGeometry, nullptr);
    EXPECT_EQ(actor->collisionGeometry->count, 1);
    PHYS_RemoveInstanceGeom(actor, &itemBlocks.back()[0]);
    EXPECT_EQ(actor->collisionGeometry, nullptr);
}

TEST_F(InstancePhysicsTest, AGroupOfMoreThan32HitVolumesKeepsTheFirst32) {
    std::vector<Item> many;
    for (int i = 0; i < 33; ++i) many.push_back(Sphere(2, 0, {int16_t(10 * i), 0, 0}));
    Instance* crowd = WithItems(many);
    g_physicsWarningText[0] = 0;
    PHYS_CreateInstanceHitVolumes(crowd, 0);
    ASSERT_NE(crowd->collisionGeometry, nullptr);
    EXPECT_EQ(crowd->collisionGeometry->count, 32);
    EXPECT_NE(std::string(g_physicsWarningText).find("32"), std::string::npos) << g_physicsWarningText;
    EXPECT_NEAR(PHYS_GetGeomPosition(crowd->collisionGeometry->geometries[31]).x, 310.0f, 1e-3f);
}

// A box body of side 20 and mass 10 (area 2400) at (0, 0, 50), pushed from
// the centre; the push it is sent is returned.
class RadialImpulseTest : public InstancePhysicsTest {
public:
    Instance* Target(int8_t impulse = 100) {
        Instance* target = WithItems({Box(20.0f, 10, impulse)});
        target->position = Vector(0.0f, 0.0f, 50.0f);
        EXPECT_TRUE(PHYS_CreateInstanceBody(target, 0, nullptr, nullptr));
        PHYS_UpdateGeomTransform(PHYS_GetBodyFirstGeom(target->physicsBody));
        return target;
    }
    std::vector<Vector> Pushes() {
        std::vector<Vector> out;
        for (const Heard& h : HeardOf(0x800083)) out.push_back(MSG_ScratchOf(h.data)->vecA);
        heard.clear();
        return out;
    }
};

TEST_F(RadialImpulseTest, PushesFallOffLiftAndStopAtTheCap) {
    Instance* source = NewInstance();
    Target();
    // From 30 below with radius 100 and strength 10: falloff 0.7, lifted by
    // 15 → straight up; area 2400 × 10 × 0.0004 × 0.7.
    PHYS_ApplyRadialImpulse(source, Vector(0.0f, 0.0f, 20.0f), 100.0f, 10.0f, 0, 0, 0);
    std::vector<Vector> pushes = Pushes();
    ASSERT_EQ(pushes.size(), 1u);
    ExpectNear(pushes[0], Vector(0.0f, 0.0f, 2400.0f * 10.0f * 0.0004f * 0.7f), 1e-2f, "falling off");
    // From the side, 30 along x: d = (−30, 0, 0) lifted by 15.
    PHYS_ApplyRadialImpulse(source, Vector(30.0f, 0.0f, 50.0f), 100.0f, 10.0f, 0, 0, 0);
    pushes = Pushes();
    ASSERT_EQ(pushes.size(), 1u);
    const float m = 2400.0f * 10.0f * 0.0004f * 0.7f, l = sqrtf(30.0f * 30.0f + 15.0f * 15.0f);
    ExpectNear(pushes[0], Vector(-30.0f * m / l, 0.0f, 15.0f * m / l), 1e-2f, "lifted");
    // A huge strength stops at 200 × the mass.
    PHYS_ApplyRadialImpulse(source, Vector(0.0f, 0.0f, 20.0f), 100.0f, 1e7f, 0, 0, 0);
    pushes = Pushes();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_FLOAT_EQ(pushes[0].z, 2000.0f);
}

TEST_F(RadialImpulseTest, WhatReachesABody) {
    Instance* source = NewInstance();
    Instance* target = Target();
    struct Case {
        const char* what;
        Vector centre;
        float radius;
        uint32_t flags;
        bool pushed;
    };
    const Case cases[] = {
        {"radius 0", Vector(0.0f, 0.0f, 20.0f), 0.0f, 0, false},
        {"out of range", Vector(0.0f, 0.0f, -60.0f), 100.0f, 0, false},
        {"at the centre", Vector(0.0f, 0.0f, 50.0f), 100.0f, 0, false},
        {"at the centre, no falloff", Vector(0.0f, 0.0f, 50.0f), 100.0f, kRadialNoFalloff, true},
        {"beyond the range, no falloff", Vector(0.0f, 0.0f, -60.0f), 200.0f, kRadialNoFalloff, true},
    };
    for (const Case& c : cases) {
        PHYS_ApplyRadialImpulse(source, c.centre, c.radius, 10.0f, 0, c.flags, c.flags);
        EXPECT_EQ(Pushes().size(), c.pushed ? 1u : 0u) << c.what;
    }
    // The source's own bodies take its own flags.
    PHYS_ApplyRadialImpulse(target, Vector(0.0f, 0.0f, 50.0f), 100.0f, 10.0f, 0, kRadialNoFalloff, 0);
    EXPECT_EQ(Pushes().size(), 1u);
    PHYS_ApplyRadialImpulse(target, Vector(0.0f, 0.0f, 50.0f), 100.0f, 10.0f, 0, 0, kRadialNoFalloff);
    EXPECT_EQ(Pushes().size(), 0u);
    // An item of percentage 0 is immune.
    Instance* immune = Target(0);
    PHYS_ApplyRadialImpulseToInstance(source, immune, Vector(0.0f, 0.0f, 20.0f), 100.0f, 10.0f, 0, 0, 0);
    EXPECT_EQ(Pushes().size(), 0u);
}

TEST_F(RadialImpulseTest, TerrainBlocksAndDamageNeedsItsFlag) {
    Instance* source = NewInstance();
    Target();
    // A floor at z 80 lies between a centre at z 100 and the body at z 50.
    KitMesh floor(GAMETEST_Floor(80.0f), true);
    Terrain({&floor});
    const Vector above(0.0f, 0.0f, 100.0f);
    PHYS_ApplyRadialImpulse(source, above, 100.0f, 10.0f, 5, 0, kRadialDamage);
    EXPECT_TRUE(Pushes().empty());
    EXPECT_TRUE(HeardOf(0x1000000).empty());
    PHYS_ApplyRadialImpulse(source, above, 100.0f, 10.0f, 5, 0, kRadialThroughWalls);
    EXPECT_EQ(Pushes().size(), 1u);
    EXPECT_TRUE(HeardOf(0x1000000).empty()) << "no damage without its flag";
    // Through the floor with damage: falloff 0.5 × percentage 1 × 40 → 20.
    PHYS_ApplyRadialImpulse(source, above, 100.0f, 10.0f, 40, 0, kRadialThroughWalls | kRadialDamage);
    const std::vector<Heard> hits = HeardOf(0x1000000);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_FLOAT_EQ(hits[0].amount, 20.0f);
}

TEST_F(InstancePhysicsTest, TheLaunchThrowsFromAboveThePlayer) {
    Instance* crate = WithItems({Box(20.0f, 10)});
    ASSERT_TRUE(PHYS_CreateInstanceBody(crate, 0, nullptr, nullptr));
    RigidBody* body = crate->physicsBody;
    PHYS_LaunchBodyFromPlayer(body, 30.0f);  // no player: nothing
    ExpectNear(PHYS_GetBodyPosition(body), Vector(0.0f, 0.0f, 0.0f), 0.0f, "no player");

    Instance* player = NewInstance();
    player->position = Vector(10.0f, 20.0f, 5.0f);
    player->rotation.z = kPi;  // facing −x: a = π/2, thrown along +y
    g_gameTracker.playerInstance = player;
    g_randSeed = 99;
    float draws[3];
    for (float& d : draws) d = float(RAND_Next()) * (2.0f * kPi / 32768.0f);
    g_randSeed = 99;
    PHYS_LaunchBodyFromPlayer(body, 30.0f);
    ExpectNear(PHYS_GetBodyPosition(body), Vector(10.0f, 20.0f, 205.0f), 1e-3f, "200 above");
    ExpectNear(PHYS_GetBodyLinearVel(body), Vector(0.0f, 30.0f, 15.0f), 1e-3f, "along the heading and up");
    Quaternion expected;
    expected.FromEuler(Vector(draws[0], draws[1], draws[2], 0.0f));
    const Quaternion q = PHYS_GetBodyQuaternion(body);
    EXPECT_NEAR(fabsf(q.x * expected.x + q.y * expected.y + q.z * expected.z + q.w * expected.w), 1.0f, 1e-4f);
    EXPECT_FALSE(PHYS_IsBodyDisabled(body));
}

}  // namespace

// Collision geometries: shapes and their broad-phase boxes, attachment and
// its rules, sensors moved by hand, nearest surface points, sweep decisions
// and buoyancy against the exact submerged volumes.
#include <gtest/gtest.h>

#include <cmath>

#include "physics/buoyancy.h"
#include "physics/collision_geometry.h"
#include "physics/mass.h"
#include "physics/rigid_body.h"
#include "physics/sweep_and_prune.h"
#include "tests/physics/physics_test_kit.h"

namespace {

const float kPi = 3.14159265f;

Quaternion AboutZ(float angle) {
    Quaternion q;
    q.FromAxisAngle(Vector(0, 0, 1), angle);
    return q;
}

class GeometryTest : public PhysicsWorldTest {
public:
    CollisionGeometry* Geom() { return PHYS_CreateGeom(world); }
    void ExpectBox(const CollisionGeometry* g, const Vector& min, const Vector& max, float tolerance = 0.0f) {
        ASSERT_NE(g->box, nullptr);
        ExpectVector(min, g->box->min, tolerance);
        ExpectVector(max, g->box->max, tolerance);
    }
};

// A box is half its sides plus a unit of margin around its place, turned
// with it; a capsule's reach along its axis is half its length plus its
// radius.
TEST_F(GeometryTest, ShapesGetTheirSizesVolumesAndBoxes) {
    CollisionGeometry* box = Geom();
    PHYS_SetGeomPosition(box, Vector(10, 0, 0));
    PHYS_SetGeomBox(box, Vector(2, 4, 8));
    EXPECT_EQ(PHYS_GetGeomRadius(box), 1.0f);
    EXPECT_EQ(box->volume, 64.0f);
    ExpectBox(box, Vector(8, -3, -5), Vector(12, 3, 5));
    EXPECT_TRUE(box->box->flags & kSapStatic) << "no body, not moving";
    EXPECT_EQ(box->box->userData, box);
    PHYS_SetGeomLocalQuaternion(box, AboutZ(kPi / 2));
    ExpectBox(box, Vector(7, -2, -5), Vector(13, 2, 5), 1e-5f);

    CollisionGeometry* capsule = Geom();
    PHYS_SetGeomCapsule(capsule, 1.0f, 4.0f);
    EXPECT_NEAR(capsule->volume, 4.1887903f + 25.132742f, 1e-4f);
    ExpectBox(capsule, Vector(-2, -2, -5), Vector(2, 2, 5));
    // Lying along x after a quarter turn about y.
    Quaternion lying;
    lying.FromAxisAngle(Vector(0, 1, 0), kPi / 2);
    PHYS_SetGeomLocalQuaternion(capsule, lying);
    ExpectBox(capsule, Vector(-5, -2, -2), Vector(5, 2, 2), 1e-5f);
    PHYS_SetGeomCapsuleLength(capsule, 10.0f);
    ExpectBox(capsule, Vector(-8, -2, -2), Vector(8, 2, 2), 1e-5f);
    EXPECT_NEAR(capsule->volume, 4.1887903f + 2 * kPi * 10, 1e-3f);

    CollisionGeometry* sphere = Geom();
    PHYS_SetGeomSphere(sphere, 3.0f);
    EXPECT_NEAR(sphere->volume, 4.0f / 3.0f * kPi * 27, 1e-3f);
    ExpectBox(sphere, Vector(-4, -4, -4), Vector(4, 4, 4));

    CollisionGeometry* bare = Geom();
    EXPECT_EQ(PHYS_GetGeomType(bare), kGeomNone);
    EXPECT_EQ(bare->box, nullptr);

    struct Case {
        CollisionGeometry* g;
        float boundingSize, area;
    };
    const Case cases[] = {
        {box, sqrtf(4 + 16 + 64), 2 * (8 + 32 + 16)},
        {sphere, 3, 4 * kPi * 9},
        {capsule, 1, 4 * kPi + 2 * kPi * 10},  // a sphere and the cylinder's side
        {bare, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(PHYS_GetGeomBoundingSize(c.g), c.boundingSize, 1e-4f);
        EXPECT_NEAR(PHYS_GetGeomSurfaceArea(c.g), c.area, 1e-3f);
    }
}

// Attached geometries follow their body and never act as the static world
// (class 0) or as sensors.
TEST_F(GeometryTest, AttachingTiesAGeometryToItsBodyAndItsRules) {
    RigidBody* body = PHYS_CreateBody(world);
    PHYS_SetBodyPosition(body, Vector(100, 0, 0));
    PHYS_SetBodyQuaternion(body, AboutZ(kPi / 2));
    CollisionGeometry* g = Geom();
    PHYS_SetGeomClass(g, 0);
    EXPECT_EQ(PHYS_GetGeomClass(g), 0);
    PHYS_SetGeomFlags(g, 0x4F);
    PHYS_SetGeomPosition(g, Vector(10, 0, 0));
    PHYS_SetGeomSphere(g, 1.0f);
    EXPECT_FALSE(g->box->flags & kSapStatic) << "a sensor";
    PHYS_AttachGeom(body, g);
    EXPECT_EQ(PHYS_GetGeomFlags(g), 0x0F);
    EXPECT_EQ(PHYS_GetGeomClass(g), 1);
    EXPECT_EQ(PHYS_GetGeomBody(g), body);
    EXPECT_EQ(PHYS_GetBodyFirstGeom(body), g);
    ExpectVector(Vector(100, 10, 0), PHYS_GetGeomPosition(g), 1e-5f);
    ExpectBox(g, Vector(98, 8, -2), Vector(102, 12, 2), 1e-5f);
    PHYS_SetGeomClass(g, 0);
    EXPECT_EQ(PHYS_GetGeomClass(g), 1);
    PHYS_SetGeomFlags(g, 0x47);
    EXPECT_EQ(PHYS_GetGeomFlags(g), 0x07);
    // The body moves; its geometry and box follow, a hand move is refused.
    PHYS_SetBodyPosition(body, Vector(0, 0, 0));
    ExpectBox(g, Vector(-2, 8, -2), Vector(2, 12, 2), 1e-5f);
    PHYS_MoveGeom(g, Vector(50, 50, 50));
    ExpectVector(Vector(10, 0, 0), PHYS_GetGeomLocalPosition(g));
    // A second geometry goes to the front; detaching leaves the first.
    CollisionGeometry* second = Geom();
    PHYS_AttachGeom(body, second);
    EXPECT_EQ(PHYS_GetBodyFirstGeom(body), second);
    EXPECT_EQ(PHYS_GetNextBodyGeom(body, second), g);
    EXPECT_EQ(PHYS_GetNextBodyGeom(body, g), nullptr);
    EXPECT_EQ(PHYS_GetNextBodyGeom(body, nullptr), nullptr);
    PHYS_DetachGeom(body, second);
    EXPECT_EQ(PHYS_GetBodyFirstGeom(body), g);
    EXPECT_EQ(PHYS_GetGeomBody(second), nullptr);
}

// A sensor moved by hand covers both places until the step has looked at
// the way between; a jump covers only the new place.
TEST_F(GeometryTest, AMovedSensorSpansItsWayUntilTheStep) {
    CollisionGeometry* sensor = Geom();
    PHYS_SetGeomFlags(sensor, kGeomMoving | kGeomHitsGeoms);
    PHYS_SetGeomSphere(sensor, 2.0f);
    PHYS_MoveGeom(sensor, Vector(100, 0, 0));
    ExpectBox(sensor, Vector(-3, -3, -3), Vector(103, 3, 3));
    ExpectVector(Vector(0, 0, 0), sensor->previousPosition);
    PHYS_StepWorld(world, 1.0f, 0);
    ExpectBox(sensor, Vector(97, -3, -3), Vector(103, 3, 3));
    ExpectVector(Vector(100, 0, 0), sensor->previousPosition);
    PHYS_SetGeomPosition(sensor, Vector(-50, 0, 0));
    ExpectBox(sensor, Vector(-53, -3, -3), Vector(-47, 3, 3));
    // Non-finite places change nothing.
    PHYS_MoveGeom(sensor, Vector(NAN, 0, 0));
    PHYS_SetGeomPosition(sensor, Vector(0, INFINITY, 0));
    PHYS_SetGeomLocalQuaternion(sensor, Quaternion(NAN, 0, 0, 1));
    ExpectVector(Vector(-50, 0, 0), PHYS_GetGeomPosition(sensor));
    EXPECT_EQ(PHYS_GetGeomQuaternion(sensor).w, 1.0f);
}

TEST_F(GeometryTest, TheNearestSurfacePointOfEachShape) {
    CollisionGeometry* sphere = Geom();
    PHYS_SetGeomSphere(sphere, 2.0f);
    CollisionGeometry* box = Geom();  // 2 by 4 by 6 at (10, 0, 0), its x along world y
    PHYS_SetGeomPosition(box, Vector(10, 0, 0));
    PHYS_SetGeomLocalQuaternion(box, AboutZ(kPi / 2));
    PHYS_SetGeomBox(box, Vector(2, 4, 6));
    CollisionGeometry* capsule = Geom();  // radius 1, axis from z = -2 to 2
    PHYS_SetGeomCapsule(capsule, 1.0f, 4.0f);
    CollisionGeometry* plane = Geom();  // z = 2, solid below
    plane->type = kGeomPlane;
    plane->shape = Vector(0, 0, 1, 2);
    CollisionGeometry* bare = Geom();
    const float r = 1.0f / sqrtf(2.0f), s = 1.0f / sqrtf(3.0f);
    struct Case {
        const char* what;
        CollisionGeometry* g;
        Vector q, point, normal;
    };
    const Case cases[] = {
        {"sphere outside", sphere, Vector(0, 0, 5), Vector(0, 0, 2), Vector(0, 0, 1)},
        {"sphere inside", sphere, Vector(0, 0, 1), Vector(0, 0, 1), Vector(1, 0, 0)},
        {"box face", box, Vector(10, 5, 1), Vector(10, 1, 1), Vector(0, 1, 0)},
        {"box edge", box, Vector(14, 3, 0), Vector(12, 1, 0), Vector(r, r, 0)},
        {"box corner", box, Vector(6, -5, 9), Vector(8, -1, 3), Vector(-s, -s, s)},
        {"box inside", box, Vector(11, 0.5f, -2), Vector(11, 0.5f, -2), Vector(1, 0, 0)},
        {"capsule side", capsule, Vector(3, 0, 1), Vector(1, 0, 1), Vector(1, 0, 0)},
        {"capsule end", capsule, Vector(0, 0, 7), Vector(0, 0, 3), Vector(0, 0, 1)},
        {"capsule inside", capsule, Vector(0, 0.5f, 2.5f), Vector(0, 0.5f, 2.5f), Vector(1, 0, 0)},
        {"plane below", plane, Vector(1, 1, -4), Vector(1, 1, 2), Vector(0, 0, 1, 2)},
        {"plane above", plane, Vector(1, 1, 5), Vector(1, 1, 5), Vector(0, 0, 1, 2)},
        {"no shape", bare, Vector(7, 8, 9), Vector(7, 8, 9), Vector(1, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vector point, normal;
        COLL_GeomSurfacePoint(c.g, &point, &normal, c.q);
        ExpectVector(c.point, point, 1e-5f);
        ExpectVector(c.normal, normal, 1e-5f);
        EXPECT_EQ(normal.w, c.normal.w);
    }
}

// A geometry needs a sweep when it collides and sweeps, and either always
// sweeps or would move more than two thirds of its radius.
TEST_F(GeometryTest, SweepsAreAskedForFastGeometriesThatSweep) {
    RigidBody* body = PHYS_CreateBody(world);
    CollisionGeometry* g = Geom();
    PHYS_SetGeomSphere(g, 3.0f);
    PHYS_AttachGeom(body, g);
    const Quaternion still(0, 0, 0, 1);
    struct Case {
        uint8_t flags;
        Vector to;
        bool sweep;
    };
    const Case cases[] = {
        {0x0F, Vector(2.1f, 0, 0), true},                                    // 1.5 × 2.1 > 3
        {0x0F, Vector(1.9f, 0, 0), false}, {0x07, Vector(50, 0, 0), false},  // no sweep bit
        {0x0C, Vector(50, 0, 0), false},                                     // collides with nothing
        {0x12, Vector(0, 2.1f, 0), true},  {0x21, Vector(0, 0, 0), true},    // always
    };
    for (const Case& c : cases) {
        g->flags = c.flags;
        EXPECT_EQ(PHYS_NeedsSweep(g, c.to, still), c.sweep) << int(c.flags) << " " << c.to.x;
    }
    // The predicted place counts the geometry's offset turned with the body.
    g->flags = 0x0F;
    PHYS_SetGeomPosition(g, Vector(4, 0, 0));
    EXPECT_TRUE(PHYS_NeedsSweep(g, Vector(0, 0, 0), AboutZ(kPi / 2)));  // from (4, 0) to (0, 4)
    EXPECT_FALSE(PHYS_NeedsSweep(g, Vector(0, 0, 0), AboutZ(0.1f)));
}

// A sphere in water: a cap of depth k has volume πk²(3r − k)/3 and its
// centroid 3(2r − k)²/(4(3r − k)) below the centre.
TEST(Buoyancy, SpheresAgainstTheCapFormula) {
    const float r = 2.0f;
    struct Case {
        float centreZ;
        float volume;
        float centroidZ;
    };
    const Case cases[] = {
        {0.0f, 2.0f / 3.0f * kPi * 8, -0.375f * r},  // the centre on the surface: half of it
        {-2.0f, 4.0f / 3.0f * kPi * 8, -2.0f},       // just under
        {-9.0f, 4.0f / 3.0f * kPi * 8, -9.0f},
        {1.0f, kPi * 1 * (6 - 1) / 3, 1.0f - 0.75f * 9 / 5},  // k = 1
        {2.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Vector centroid;
        const float volume = PHYS_SphereBuoyancy(&centroid, Vector(3, 4, c.centreZ), r, Vector(0, 0, 1), 0.0f);
        EXPECT_NEAR(volume, c.volume, 1e-4f) << c.centreZ;
        EXPECT_NEAR(centroid.z, c.centroidZ, 1e-5f) << c.centreZ;
        if (c.volume > 0) {
            EXPECT_EQ(centroid.x, 3.0f);
        }
    }
}

// An upright box of 2 by 4 by 6 (turned a quarter about z) in water up to
// z = 0: the submerged part is 8·h of height h, centred h/2 above its
// bottom. A box whose corners all stay within 0.28 of the surface is dry.
TEST(Buoyancy, BoxesAgainstTheExactSubmergedVolume) {
    const Quaternion turned = [] {
        Quaternion q;
        q.FromAxisAngle(Vector(0, 0, 1), kPi / 2);
        return q;
    }();
    for (float h : {0.5f, 1.5f, 3.0f, 4.5f, 6.0f}) {
        const Vector centre(5, -7, 3.0f - h);
        Vector centroid;
        const float volume = PHYS_BoxBuoyancy(&centroid, centre, turned, Vector(2, 4, 6), Vector(0, 0, 1), 0.0f);
        EXPECT_NEAR(volume, 8.0f * h, 1e-4f) << h;
        ExpectVector(Vector(5, -7, -h / 2), centroid, 1e-4f);
    }
    // A surface at z = 10 tilted 45° about y, over a cube of side 2 at the
    // origin rotated with it: half the cube by symmetry when the surface
    // passes through its centre.
    const float c = 1.0f / sqrtf(2.0f);
    Quaternion tilt;
    tilt.FromAxisAngle(Vector(0, 1, 0), kPi / 4);
    Vector centroid;
    EXPECT_NEAR(PHYS_BoxBuoyancy(&centroid, Vector(0, 0, 0), tilt, Vector(2, 2, 2), Vector(-c, 0, c), 0.0f), 4.0f,
                1e-4f);
    Vector flatCentroid;
    EXPECT_EQ(PHYS_BoxBuoyancy(&flatCentroid, Vector(0, 0, -0.14f), Quaternion(0, 0, 0, 1), Vector(4, 4, 0.2f),
                               Vector(0, 0, 1), 0.0f),
              0.0f);
}

// Lift g·V·buoyancy up through the centroid, drag against the body's motion
// through the water on the submerged share of its mass.
TEST_F(GeometryTest, BuoyancyPushesTheBodyThroughTheCentroid) {
    RigidBody* body = PHYS_CreateBody(world);
    MassProperties mass;
    MASS_SetSphere(&mass, 10.0f, 2.0f);
    PHYS_SetBodyMass(body, mass);
    CollisionGeometry* g = Geom();
    PHYS_SetGeomSphere(g, 2.0f);
    PHYS_AttachGeom(body, g);
    const float half = 2.0f / 3.0f * kPi * 8;
    PHYS_ApplyGeomBuoyancy(g, Vector(0, 0, 1), 0.0f, 1.5f, Vector(0, 0, 0), 0.0f, 0.0f);
    ExpectVector(Vector(0, 0, 3.0f * half * 1.5f), body->forceAccumulator, 1e-3f);
    ExpectVector(Vector(0, 0, 0), body->torqueAccumulator, 1e-4f);
    // Moving along x at 2 and turning about z at 0.5, in still water.
    body->forceAccumulator = Vector(0, 0, 0);
    PHYS_SetBodyLinearVel(body, Vector(2, 0, 0));
    PHYS_SetBodyAngularVel(body, Vector(0, 0, 0.5f));
    PHYS_ApplyGeomBuoyancy(g, Vector(0, 0, 1), 0.0f, 1.0f, Vector(0, 0, 0), 0.25f, 0.1f);
    const float drag = -0.25f * 5.0f * 2.0f;  // submerged mass 5
    ExpectVector(Vector(drag, 0, 3.0f * half), body->forceAccumulator, 1e-3f);
    // The drag acts 0.75 below the centre; the turning drag is 0.1 × 5 × 2².
    ExpectVector(Vector(0, -0.75f * drag, -0.1f * 5.0f * 4.0f * 0.5f), body->torqueAccumulator, 1e-4f);
    // Nothing for a geometry without a body or out of the water.
    CollisionGeometry* loose = Geom();
    PHYS_SetGeomSphere(loose, 2.0f);
    PHYS_ApplyGeomBuoyancy(loose, Vector(0, 0, 1), 0.0f, 1.0f, Vector(0, 0, 0), 0.0f, 0.0f);
    body->forceAccumulator = Vector(0, 0, 0);
    PHYS_ApplyGeomBuoyancy(g, Vector(0, 0, 1), -5.0f, 1.0f, Vector(0, 0, 0), 0.0f, 0.0f);
    ExpectVector(Vector(0, 0, 0), body->forceAccumulator);
}

}  // namespace

// Contact records and their rows, the geometry-pair pass that makes them,
// and the contact cache that carries their impulses to the next step.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/collider.h"
#include "physics/contact.h"
#include "physics/contact_cache.h"
#include "physics/physics_joint.h"
#include "physics/vector_ops.h"
#include "tests/physics/physics_test_kit.h"

namespace {

class ContactTest : public PhysicsWorldTest {
public:
    ContactTest() : PhysicsWorldTest(PhysicsLimits{8, 16, 4, 16, 4, 1, 1}) {}

    // Points of one pair on the plane z = 0 around (cx, cy), 0.5 deep,
    // normal +z; friction load split between them.
    std::vector<ContactPoint> Points(int32_t count, RigidBody* first, RigidBody* second, float load) {
        std::vector<ContactPoint> points(size_t(count), ContactPoint{});
        const Vector corners[5] = {Vector(10, 10, 0), Vector(-10, 10, 0), Vector(-10, -10, 0), Vector(10, -10, 0),
                                   Vector(0, 0, 0)};
        for (int32_t i = 0; i < count; ++i) {
            ContactPoint& p = points[size_t(i)];
            p.position = corners[i];
            p.normal = Vector(0, 0, 1);
            p.depth = -0.5f;
            p.firstBody = first;
            p.secondBody = second;
            p.frictionLoad = load / float(count);
            p.relativeVelocity = PHYS_Sub(PHYS_GetBodyPointVelocity(second, p.position),
                                          first ? PHYS_GetBodyPointVelocity(first, p.position) : Vector(0, 0, 0));
        }
        return points;
    }

    struct Rows {
        JacobianRow jacobian[8] = {};
        float error[8], target[8], low[8], high[8];
    };
    int32_t Build(const PhysicsContact* contact, Rows* rows) {
        const StepInfo step{1.0f, world->depthAllowance, world->bounceThreshold, 10.0f};
        return PHYS_BuildContactRows(contact, rows->jacobian, rows->error, rows->target, rows->low, rows->high, 0,
                                     step);
    }
};

// The rows a contact adds, by friction, sliding and point count; the
// builder writes exactly as many.
TEST_F(ContactTest, RowCountsByFrictionSlidingAndPoints) {
    struct Case {
        float load;     // 0: frictionless
        float sliding;  // speed along the plane
        int32_t points;
        int32_t rows;
    };
    const Case cases[] = {{0, 0, 1, 1},  {0, 0, 4, 4},  {30, 0, 1, 3}, {30, 0, 2, 5},
                          {30, 0, 5, 8}, {30, 3, 1, 1}, {30, 3, 4, 5}, {-5, 0, 3, 3}};
    RigidBody* body = BoxBody(Vector(20, 20, 20), 10.0f, Vector(0, 0, 9.5f));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.load << " " << c.sliding << " " << c.points);
        PHYS_SetBodyLinearVel(body, Vector(c.sliding, 0, 0));
        PhysicsContact contact;
        const std::vector<ContactPoint> points = Points(c.points, nullptr, body, c.load);
        PHYS_InitContact(&contact, nullptr, body, points.data(), c.points, Vector(0, 0, 1), 1.0f);
        EXPECT_EQ(contact.rowCount, c.rows);
        EXPECT_EQ(PHYS_ContactPointCount(&contact), c.points);
        Rows rows;
        EXPECT_EQ(Build(&contact, &rows), c.rows);
        body->contactLinks = nullptr;
    }
}

// A box of mass 10 resting flat on a plane: four points and, before any
// impulse was remembered, a friction limit of its weight times µ; the four
// normal rows, two friction rows and the twist row.
TEST_F(ContactTest, ABoxAtRestOnFourPointsHasItsWeightAsFrictionLimit) {
    StaticPlane(Vector(0, 0, 1), 0.0f);
    RigidBody* box = BoxBody(Vector(20, 20, 20), 10.0f, Vector(0, 0, 9.5f));
    PHYS_SetGeomFriction(PHYS_GetBodyFirstGeom(box), 0.6f);
    COLL_CollideGeomPairs(world);
    ASSERT_EQ(world->contactCount, 1);
    const PhysicsContact& contact = world->contacts[0];
    EXPECT_EQ(PHYS_ContactPointCount(&contact), 4);
    EXPECT_EQ(contact.firstBody, nullptr);
    EXPECT_EQ(contact.secondBody, box);
    ExpectVector(Vector(0, 0, 1), contact.normal, 1e-6f);
    EXPECT_NEAR(contact.frictionLimit, 3.0f * 10.0f * 0.6f, 1e-4f);
    EXPECT_EQ(contact.rowCount, 7);
    PHYS_ResetContacts(world);
}

// Sliding faster than 2 along the plane: the friction limit acts at once as
// a force against the slide, at the centroid, and no friction rows are
// built (only the normals and the twist row).
TEST_F(ContactTest, ASlidingContactPushesAgainstTheSlideInsteadOfBuildingRows) {
    RigidBody* box = BoxBody(Vector(20, 20, 20), 10.0f, Vector(0, 0, 9.5f));
    PHYS_SetBodyLinearVel(box, Vector(3, 4, 0));  // 5 along the plane
    const std::vector<ContactPoint> points = Points(4, nullptr, box, 18.0f);
    PhysicsContact contact;
    PHYS_InitContact(&contact, nullptr, box, points.data(), 4, Vector(0, 0, 1), 0.6f);
    EXPECT_TRUE(contact.countFlags & kContactSliding);
    ExpectVector(Vector(-18.0f * 0.6f, -18.0f * 0.8f, 0), box->stepForce, 1e-4f);
    // The centroid (0, 0, 0) lies 9.5 below the centre: r × f.
    ExpectVector(PHYS_Cross(Vector(0, 0, -9.5f), Vector(-10.8f, -14.4f, 0)), box->stepTorque, 1e-3f);
    Rows rows;
    ASSERT_EQ(Build(&contact, &rows), 5);
    ExpectVector(Vector(0, 0, 0), rows.jacobian[4].linear2);  // the twist row turns only
    ExpectVector(Vector(0, 0, 1), rows.jacobian[4].angular2);
    // Just under the sliding speed friction stays in rows.
    box->stepForce = box->stepTorque = Vector(0, 0, 0);
    box->contactLinks = nullptr;
    PHYS_SetBodyLinearVel(box, Vector(1.2f, 1.6f, 0));
    const std::vector<ContactPoint> slow = Points(4, nullptr, box, 18.0f);
    PHYS_InitContact(&contact, nullptr, box, slow.data(), 4, Vector(0, 0, 1), 0.6f);
    EXPECT_FALSE(contact.countFlags & kContactSliding);
    EXPECT_EQ(contact.rowCount, 7);
    ExpectVector(Vector(0, 0, 0), box->stepForce);
}

// A first body of higher dominance is not pushed: its motion enters as the
// rows' target velocity, it takes no impulse, and the normal rows bear at
// most 50 weights of the second body. With equal dominance both take
// impulses without practical bound.
TEST_F(ContactTest, ADominantFirstBodyEntersAsTargetVelocity) {
    RigidBody* lift = BoxBody(Vector(20, 20, 20), 100.0f, Vector(0, 0, -10));
    RigidBody* crate = BoxBody(Vector(20, 20, 20), 4.0f, Vector(0, 0, 9.5f));
    PHYS_SetBodyDominance(lift, 1);
    PHYS_SetBodyLinearVel(lift, Vector(0, 0, 2));
    PhysicsContact contact;
    const std::vector<ContactPoint> points = Points(4, lift, crate, 12.0f);
    PHYS_InitContact(&contact, lift, crate, points.data(), 4, Vector(0, 0, 1), 1.0f);
    EXPECT_FALSE(contact.countFlags & kContactTwoBody);
    EXPECT_EQ(lift->contactLinks, nullptr);
    ASSERT_EQ(crate->contactLinks, &contact.secondLink);
    EXPECT_EQ(crate->contactLinks->other, lift);
    Rows rows;
    ASSERT_EQ(Build(&contact, &rows), 7);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(rows.target[k], 2.0f);
        EXPECT_EQ(rows.high[k], 50.0f * 3.0f * 4.0f);
        ExpectVector(Vector(0, 0, 0), rows.jacobian[k].linear1);
        ExpectVector(Vector(0, 0, 0), rows.jacobian[k].angular1);
    }
    EXPECT_EQ(rows.high[4], 12.0f);  // the friction limit, below the bound

    lift->contactLinks = crate->contactLinks = nullptr;
    PHYS_SetBodyDominance(lift, 0);
    PHYS_InitContact(&contact, lift, crate, points.data(), 4, Vector(0, 0, 1), 1.0f);
    EXPECT_TRUE(contact.countFlags & kContactTwoBody);
    ASSERT_EQ(lift->contactLinks, &contact.firstLink);
    EXPECT_EQ(lift->contactLinks->other, crate);
    ASSERT_EQ(Build(&contact, &rows), 7);
    EXPECT_EQ(rows.target[0], 0.0f);
    EXPECT_EQ(rows.high[0], 3.4028235e37f);
    ExpectVector(Vector(0, 0, -1), rows.jacobian[0].linear1);
    // r1 × n reversed: (10, 10, 10) from the lift's centre.
    ExpectVector(PHYS_Neg(PHYS_Cross(Vector(10, 10, 10), Vector(0, 0, 1))), rows.jacobian[0].angular1, 1e-5f);
    lift->contactLinks = crate->contactLinks = nullptr;
}

// The normal rows ask to rebound only when the approach is faster than
// the threshold (5, as the game sets it); the error counts only the depth
// beyond the allowance.
TEST_F(ContactTest, BounceOnlyBeyondTheThreshold) {
    PHYS_SetBounceThreshold(world, 5.0f);
    RigidBody* ball = SphereBody(5.0f, 1.0f, Vector(0, 0, 0));
    struct Case {
        float approach;
        float depth;
        float target;
        float error;
    };
    const Case cases[] = {{-6.0f, -0.5f, 3.0f, 0.0f}, {-5.0f, -0.5f, 0.0f, 0.0f}, {-4.0f, -3.0f, 0.0f, -2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.approach);
        PHYS_SetBodyLinearVel(ball, Vector(0, 0, c.approach));
        std::vector<ContactPoint> points = Points(1, nullptr, ball, 0.0f);
        points[0].bounce = 0.5f;
        points[0].depth = c.depth;
        PhysicsContact contact;
        PHYS_InitContact(&contact, nullptr, ball, points.data(), 1, Vector(0, 0, 1), 0.0f);
        Rows rows;
        ASSERT_EQ(Build(&contact, &rows), 1);
        EXPECT_EQ(rows.target[0], c.target);
        EXPECT_EQ(rows.error[0], c.error);
        ball->contactLinks = nullptr;
    }
}

// In the pair pass the immovable or dominant side comes first; between
// equals the body whose geometry was queued first. Bodies joined by a joint
// without its collision bit do not collide, nor does a body held to the
// world by one collide with static geometry.
TEST_F(ContactTest, ThePairPassOrdersPairsAndSkipsJoinedBodies) {
    CollisionGeometry* floor = StaticBox(Vector(200, 200, 20), Vector(0, 0, -10));
    RigidBody* lower = BoxBody(Vector(20, 20, 20), 10.0f, Vector(0, 0, 9.5f));
    RigidBody* upper = BoxBody(Vector(20, 20, 20), 10.0f, Vector(0, 0, 29));
    auto contactOf = [&](const RigidBody* first, const RigidBody* second) -> const PhysicsContact* {
        for (int32_t i = 0; i < world->contactCount; ++i)
            if (world->contacts[i].firstBody == first && world->contacts[i].secondBody == second)
                return &world->contacts[i];
        return nullptr;
    };
    COLL_CollideGeomPairs(world);
    ASSERT_EQ(world->contactCount, 2);
    const PhysicsContact* ground = contactOf(nullptr, lower);
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->firstBody, nullptr);
    EXPECT_EQ(ground->firstGeometries[0], floor);
    ExpectVector(Vector(0, 0, 1), ground->normal, 1e-6f);
    // The lower box's geometry is the older: it is taken first.
    const PhysicsContact* stack = contactOf(lower, upper);
    ASSERT_NE(stack, nullptr);
    EXPECT_TRUE(stack->countFlags & kContactTwoBody);
    ExpectVector(Vector(0, 0, 1), stack->normal, 1e-6f);
    PHYS_ResetContacts(world);

    // The upper box dominant: it comes first, the normal turned toward the
    // lower box.
    PHYS_SetBodyDominance(upper, 2);
    COLL_CollideGeomPairs(world);
    stack = contactOf(upper, lower);
    ASSERT_EQ(world->contactCount, 2);
    ASSERT_NE(stack, nullptr);
    ExpectVector(Vector(0, 0, -1), stack->normal, 1e-6f);
    EXPECT_FALSE(stack->countFlags & kContactTwoBody);
    PHYS_ResetContacts(world);
    PHYS_SetBodyDominance(upper, 0);

    struct Case {
        RigidBody* body1;
        uint32_t flags;
        int32_t contacts;
    };
    const Case cases[] = {
        {lower, 0, 1},              // the boxes joined: only the floor
        {lower, kJointCollide, 2},  // joined but colliding
        {nullptr, 0, 1},            // the lower box held to the world: no floor
        {nullptr, kJointCollide, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.body1 ? "joined" : "held") << " flags " << c.flags);
        PhysicsJoint* joint = PHYS_CreateJoint(world);
        joint->flags = c.flags;
        PHYS_AttachJoint(joint, c.body1, c.body1 ? upper : lower);
        COLL_CollideGeomPairs(world);
        EXPECT_EQ(world->contactCount, c.contacts);
        PHYS_ResetContacts(world);
        PHYS_DestroyJoint(world, joint);
    }
}

// A sleeper touched by an awake body wakes only when the toucher's
// dominance is at least its own; a sleeper joined to an awake body wakes.
TEST_F(ContactTest, TouchingAndJointsWakeSleepers) {
    StaticPlane(Vector(0, 0, 1), 0.0f);
    struct Case {
        int32_t sleeperDominance;
        bool joined;
        bool wakes;
    };
    const Case cases[] = {{0, false, true}, {1, false, false}, {-1, false, true}, {1, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sleeperDominance << (c.joined ? " joined" : ""));
        RigidBody* sleeper = BoxBody(Vector(20, 20, 20), 10.0f, Vector(0, 0, 9.5f));
        RigidBody* awake = BoxBody(Vector(20, 20, 20), 10.0f, Vector(c.joined ? 100.0f : 0.0f, 0, 29));
        PHYS_SetBodyDominance(sleeper, c.sleeperDominance);
        PHYS_DisableBody(sleeper);
        PhysicsJoint* joint = nullptr;
        if (c.joined) {
            joint = PHYS_CreateJoint(world);
            PHYS_AttachJoint(joint, awake, sleeper);
        }
        COLL_CollideGeomPairs(world);
        EXPECT_EQ(!PHYS_IsBodyDisabled(sleeper), c.wakes);
        PHYS_ResetContacts(world);
        if (joint) PHYS_DestroyJoint(world, joint);
        PHYS_DestroyBody(world, sleeper);
        PHYS_DestroyBody(world, awake);
    }
}

// A sleeper woken through a joint joins the pass, but a geometry of it that
// does not collide with geometries, or any of an inactive body, makes no
// contact.
TEST_F(ContactTest, AWokenGeometryCollidesOnlyIfItMay) {
    StaticPlane(Vector(0, 0, 1), 0.0f);
    struct Case {
        uint8_t geomFlags;
        bool inactive;
        int32_t contacts;
    };
    const Case cases[] = {{kGeomDefaultFlags, false, 2}, {kGeomHitsMeshes, false, 1}, {kGeomDefaultFlags, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.geomFlags) << (c.inactive ? " inactive" : ""));
        RigidBody* sleeper = BoxBody(Vector(20, 20, 20), 10.0f, Vector(0, 0, 9.5f));
        RigidBody* awake = BoxBody(Vector(20, 20, 20), 10.0f, Vector(100, 0, 9.5f));
        PHYS_SetGeomFlags(PHYS_GetBodyFirstGeom(sleeper), c.geomFlags);
        if (c.inactive) PHYS_DeactivateBody(sleeper);
        PHYS_DisableBody(sleeper);
        PhysicsJoint* joint = PHYS_CreateJoint(world);
        PHYS_AttachJoint(joint, awake, sleeper);
        COLL_CollideGeomPairs(world);
        EXPECT_FALSE(PHYS_IsBodyDisabled(sleeper));
        EXPECT_EQ(world->contactCount, c.contacts);
        PHYS_ResetContacts(world);
        PHYS_DestroyBody(world, sleeper);
        PHYS_DestroyBody(world, awake);
    }
}

// A filter refusing the pair stops the test; a handler refusing the points
// stops the contact after seeing them, their cached impulses already looked
// up.
int32_t s_handled;
Vector s_cachedSeen;
int32_t Refuse(const CollisionMesh*, CollisionGeometry*, CollisionGeometry*) {
    return 0;
}
int32_t RefusePoints(ContactPoint* points, int32_t count) {
    s_handled += count;
    s_cachedSeen = points[0].cachedImpulse;
    return 0;
}

TEST_F(ContactTest, FiltersAndHandlersDecide) {
    StaticPlane(Vector(0, 0, 1), 0.0f);
    BoxBody(Vector(20, 20, 20), 10.0f, Vector(0, 0, 9.5f));
    PHYS_StepWorld(world, 1.0f, 0);  // remembers the box's impulses
    PHYS_SetPairHandler(world, 1, 1, RefusePoints);
    s_handled = 0;
    EXPECT_EQ(PHYS_StepWorld(world, 1.0f, 0), 0);
    EXPECT_EQ(s_handled, 4);
    EXPECT_GT(s_cachedSeen.z, 0.0f);
    PHYS_SetPairFilter(world, 1, 1, Refuse);
    s_handled = 0;
    EXPECT_EQ(PHYS_StepWorld(world, 1.0f, 0), 0);
    EXPECT_EQ(s_handled, 0);
}

// The points of one geometry for callers outside the step: from each
// partner toward it, with nothing of the step filled in and no contact.
TEST_F(ContactTest, GatheringAGeometrysPointsMakesNoContact) {
    CollisionGeometry* floor = StaticPlane(Vector(0, 0, 1), 0.0f);
    RigidBody* box = BoxBody(Vector(20, 20, 20), 10.0f, Vector(0, 0, 9.5f));
    CollisionGeometry* g = PHYS_GetBodyFirstGeom(box);
    ContactPoint points[8];
    ASSERT_EQ(PHYS_GetGeomContacts(world, points, 8, g), 4);
    EXPECT_EQ(world->contactCount, 0);
    for (int i = 0; i < 4; ++i) {
        const ContactPoint& p = points[i];
        EXPECT_EQ(p.firstGeometry, floor);
        EXPECT_EQ(p.secondGeometry, g);
        EXPECT_EQ(p.secondBody, box);
        ExpectVector(Vector(0, 0, 1), p.normal, 1e-6f);
        EXPECT_EQ(p.frictionLoad, 0.0f);
    }
    EXPECT_EQ(PHYS_GetGeomContacts(world, points, 3, g), 3);
}

// A box at rest keeps its impulses from step to step: the next step's rows
// start from what the last one solved, matched by position.
TEST_F(ContactTest, ImpulsesCarryOverToTheNextStep) {
    StaticPlane(Vector(0, 0, 1), 0.0f);
    BoxBody(Vector(20, 20, 20), 10.0f, Vector(0, 0, 9.5f));
    PHYS_StepWorld(world, 1.0f, 0);
    const PhysicsContact solved = world->contacts[0];
    float weight = 0.0f;
    for (int i = 0; i < 4; ++i) weight += solved.warmStart[i];
    EXPECT_NEAR(weight, 30.0f, 0.5f);  // the four normal rows bear the weight
    COLL_CollideGeomPairs(world);
    const PhysicsContact& next = world->contacts[0];
    ASSERT_EQ(PHYS_ContactPointCount(&next), 4);
    for (int i = 0; i < 4; ++i) {
        int nearest = 0;
        for (int j = 1; j < 4; ++j)
            if (MATH_Distance(next.points[i], solved.points[j]) < MATH_Distance(next.points[i], solved.points[nearest]))
                nearest = j;
        EXPECT_LT(MATH_Distance(next.points[i], solved.points[nearest]), 1.0f);
        EXPECT_EQ(next.warmStart[i], solved.warmStart[nearest]) << i;
    }
    // Pushed before, the friction limit follows the normal force: µ·30.
    EXPECT_NEAR(next.frictionLimit, 30.0f, 0.5f);
    PHYS_ResetContacts(world);
}

// The cache itself, from contacts written as a step leaves them.
class ContactCacheTest : public PhysicsWorldTest {
public:
    explicit ContactCacheTest(int32_t slots = 4) : PhysicsWorldTest(PhysicsLimits{4, 8, 1, 8, slots, 0, 0}) {
        for (CollisionGeometry*& g : geoms) g = StaticBox(Vector(1, 1, 1), Vector(0, 0, 0));
    }

    // A contact of one pair whose rows ended with these impulses.
    void Remember(CollisionGeometry* a, CollisionGeometry* b, std::vector<float> impulses, int32_t points,
                  float frictionLimit = 5.0f, uint8_t flags = 0) {
        PhysicsContact* c = PHYS_AllocContact(world);
        ASSERT_NE(c, nullptr);
        *c = PhysicsContact{};
        c->countFlags = uint8_t(points | flags);
        c->normal = Vector(0, 0, 1);
        c->frictionLimit = frictionLimit;
        for (int32_t i = 0; i < points; ++i) {
            c->points[i] = Vector(10.0f * float(i), 0, 0, -0.5f);
            c->firstGeometries[i] = a;
            c->secondGeometries[i] = b;
        }
        for (size_t l = 0; l < impulses.size(); ++l) c->warmStart[l] = impulses[l];
    }
    void EndStep() {
        PHYS_UpdateContactCache(world);
        world->contactCount = 0;
    }
    // What a new point of the pair at x finds.
    Vector Lookup(CollisionGeometry* a, CollisionGeometry* b, float x) {
        ContactPoint p{};
        p.position = Vector(x, 0, 0);
        p.firstGeometry = a;
        p.secondGeometry = b;
        PHYS_LookupContactCache(world, &p, 1);
        return p.cachedImpulse;
    }

    CollisionGeometry* geoms[3];
};

// The tangents of a contact of normal +z are t1 = (1, 0, 0), t2 = (0, 1, 0).
// A contact with friction rows remembers them with its normal part; a
// sliding or frictionless one only the normal part (its rows after the
// normals are a twist row or nothing).
TEST_F(ContactCacheTest, EntriesHoldTheNormalAndOnlyRealFrictionRows) {
    struct Case {
        const char* what;
        float frictionLimit;
        uint8_t flags;
        std::vector<float> impulses;
        Vector expected;  // for the second point
    };
    const Case cases[] = {
        {"friction rows", 5.0f, 0, {7, 9, 2, -3, 11}, Vector(2, -3, 9)},
        {"sliding", 5.0f, kContactSliding, {7, 9, 11}, Vector(0, 0, 9)},
        {"frictionless", 0.0f, 0, {7, 9}, Vector(0, 0, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Remember(geoms[0], geoms[1], c.impulses, 2, c.frictionLimit, c.flags);
        EndStep();
        ExpectVector(c.expected, Lookup(geoms[0], geoms[1], 10.0f));
        // Seen from the other side of the pair the impulse is reversed.
        Remember(geoms[0], geoms[1], c.impulses, 2, c.frictionLimit, c.flags);
        EndStep();
        ExpectVector(PHYS_Neg(c.expected), Lookup(geoms[1], geoms[0], 10.0f));
    }
}

TEST_F(ContactCacheTest, NearestUnusedEntryWithinTheMatchDistance) {
    Remember(geoms[0], geoms[1], {1, 2, 3}, 3, 0.0f);  // at x = 0, 10, 20
    EndStep();
    ContactPoint points[4] = {};
    const float xs[4] = {11, 12, 26, 35};
    for (int i = 0; i < 4; ++i) {
        points[i].position = Vector(xs[i], 0, 0);
        points[i].firstGeometry = geoms[0];
        points[i].secondGeometry = geoms[1];
    }
    PHYS_LookupContactCache(world, points, 4);
    // 11 takes x = 10; 12 the next nearest, x = 20 (8 away); 26 finds 20
    // taken and 0 too far (26 > 10): zero; 35 likewise.
    EXPECT_EQ(points[0].cachedImpulse.z, 2.0f);
    EXPECT_EQ(points[1].cachedImpulse.z, 3.0f);
    EXPECT_EQ(points[2].cachedImpulse.z, 0.0f);
    EXPECT_EQ(points[3].cachedImpulse.z, 0.0f);
}

// Entries live one step: a pair that did not touch in the last step starts
// cold even if it touched the step before.
TEST_F(ContactCacheTest, AGapOfOneStepStartsCold) {
    Remember(geoms[0], geoms[1], {4}, 1, 0.0f);
    EndStep();
    EXPECT_EQ(Lookup(geoms[0], geoms[1], 0.0f).z, 4.0f);
    EndStep();
    EXPECT_EQ(Lookup(geoms[0], geoms[1], 0.0f).z, 0.0f);
}

// A destroyed geometry's entries are invisible to the geometry that takes
// its record next and to its former partners.
TEST_F(ContactCacheTest, ADestroyedGeometrysEntriesAreGone) {
    Remember(geoms[0], geoms[1], {4}, 1, 0.0f);
    Remember(geoms[1], geoms[2], {6}, 1, 0.0f);
    EndStep();
    PHYS_DestroyGeom(world, geoms[1]);
    CollisionGeometry* reused = PHYS_CreateGeom(world);
    ASSERT_EQ(reused, geoms[1]);
    EXPECT_EQ(Lookup(geoms[0], reused, 0.0f).z, 0.0f);
    EXPECT_EQ(Lookup(reused, geoms[2], 0.0f).z, 0.0f);
    EXPECT_EQ(Lookup(geoms[2], reused, 0.0f).z, 0.0f);
}

// With one slot a geometry, a geometry touching two others keeps the first
// pair and warns for the second.
class OneSlotCacheTest : public ContactCacheTest {
public:
    OneSlotCacheTest() : ContactCacheTest(1) {}
};

TEST_F(OneSlotCacheTest, ASecondPartnerWarnsAndIsNotKept) {
    Remember(geoms[0], geoms[1], {4}, 1, 0.0f);
    Remember(geoms[0], geoms[2], {6}, 1, 0.0f);
    testing::internal::CaptureStderr();
    EndStep();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: Multibody Contact Cache Full!\n");
    EXPECT_EQ(Lookup(geoms[0], geoms[1], 0.0f).z, 4.0f);
    EXPECT_EQ(Lookup(geoms[0], geoms[2], 0.0f).z, 0.0f);
    EXPECT_EQ(world->cacheEntryCount, 1);
}

}  // namespace

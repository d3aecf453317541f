// Bodies against the level's collision meshes: the points of each shape,
// the contacts of the terrain pass, continuous collision and resting on a
// slope.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "physics/contact.h"
#include "physics/pair_tests.h"
#include "physics/shape_queries.h"
#include "physics/sweep_and_prune.h"
#include "physics/terrain_contacts.h"
#include "physics/triangle_tests.h"
#include "physics/vector_ops.h"
#include "tests/physics/mesh_test_kit.h"
#include "tests/physics/physics_test_kit.h"

namespace {

class TerrainTest : public PhysicsWorldTest {
public:
    TerrainTest() : PhysicsWorldTest(PhysicsLimits{8, 16, 8, 8, 4, 2, 4}) {}

    // Hands the world a kit mesh in list 0.
    CollisionMesh* Terrain(const CollisionMeshDesc& desc) {
        meshes.push_back(std::make_unique<KitMesh>(desc));
        CollisionMesh* list[4];
        int32_t n = 0;
        for (const auto& m : meshes) list[n++] = m->mesh;
        PHYS_SetMeshList(world, 0, list, n);
        return meshes.back()->mesh;
    }
    // The contacts one pass makes.
    int32_t Pass() {
        world->contactCount = 0;
        COLL_TerrainContacts(world);
        return world->contactCount;
    }

    std::vector<std::unique_ptr<KitMesh>> meshes;
};

CollisionMeshDesc Floor(float z = 0.0f, int32_t cells = 8, float size = 50.0f) {
    CollisionMeshDesc desc;
    KIT_AddFloorFaces(&desc, -200.0f, -200.0f, z, size, cells);
    return desc;
}

// A sphere pressed into flat ground made of many faces, over face interiors,
// inner edges and inner corners, only gets points with the ground's normal;
// at the ground's outer edge it touches the flagged edge.
TEST_F(TerrainTest, InnerEdgesOfFlatGroundMakeNoPoints) {
    CollisionMesh* ground = Terrain(Floor());
    const Vector centres[] = {Vector(10, 10, 9), Vector(0, 25, 9), Vector(0, 0, 9), Vector(25, 25, 9),
                              Vector(-150, 150, 9.5f)};
    for (const Vector& c : centres) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        ContactPoint points[16];
        const int32_t n = COLL_SphereMesh(points, 16, c, 10.0f, ground, 255);
        ASSERT_GT(n, 0);
        for (int32_t i = 0; i < n; ++i) {
            ExpectVector(Vector(0, 0, 1), points[i].normal, 1e-6f);
            EXPECT_NEAR(points[i].depth, c.z - 10.0f, 1e-4f);
        }
    }
    // Beyond the border at x = -200, 6 above and 8 out: the edge's point,
    // its normal from the edge toward the centre.
    ContactPoint points[16];
    const int32_t n = COLL_SphereMesh(points, 16, Vector(-208, 0, 6), 10.5f, ground, 255);
    ASSERT_GE(n, 1);
    for (int32_t i = 0; i < n; ++i) {
        ExpectVector(Vector(-0.8f, 0, 0.6f), points[i].normal, 1e-4f);
        EXPECT_NEAR(points[i].depth, -0.5f, 1e-3f);  // the faces are enlarged by a hair
    }
    // Behind the ground: nothing.
    EXPECT_EQ(COLL_SphereMesh(points, 16, Vector(10, 10, -5), 10.0f, ground, 255), 0);
}

// A capsule across a flagged edge of a face on z = 0 (corners (0, 0),
// (100, 0), (0, 100)), its ends off the face or above reach, so the edge
// alone touches it. Hand computation: the axis a + s(b − a) comes nearest
// the edge y = z = 0 at s = 4560/5800 when it runs from (50, 40, 14) to
// (50, −10, −6): at (50, 0.6897, −1.7241), behind the face. A contact there
// must push the capsule out of the face's front, along +z, by its radius
// and the axis' depth; an axis still in front (8 higher, at (50, −2.0690,
// 5.1724), 5.5710 from the edge) keeps the normal from the edge toward it.
TEST(CapsuleTriangleTest, AnEdgeContactNeverPointsBehindTheFace) {
    const Vector corners[3] = {Vector(0, 0, 0), Vector(100, 0, 0), Vector(0, 100, 0)};
    struct Case {
        const char* what;
        Vector a, b;
        float radius;
        Vector normal;
        float depth;
    };
    const float len = std::sqrt(2.0690f * 2.0690f + 5.1724f * 5.1724f);
    const Case cases[] = {
        {"axis behind the face", Vector(50, 40, 14), Vector(50, -10, -6), 5.0f, Vector(0, 0, 1), -1.7241f - 5.0f},
        {"axis in front", Vector(50, 40, 22), Vector(50, -10, 2), 6.0f, Vector(0, -2.0690f / len, 5.1724f / len),
         len - 6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContactPoint points[2];
        ASSERT_EQ(COLL_CapsuleTriangle(points, 2, corners, c.a, c.b, c.radius, kFaceEdges), 1);
        ExpectVector(c.normal, points[0].normal, 1e-3f);
        EXPECT_NEAR(points[0].depth, c.depth, 2e-3f);
        EXPECT_GE(PHYS_Dot(points[0].normal, Vector(0, 0, 1)), 0.0f);
    }
}

TEST_F(TerrainTest, ABoxOnFlatGroundMakesOneContactOfFourPoints) {
    Terrain(Floor());
    RigidBody* box = BoxBody(Vector(40, 40, 40), 10.0f, Vector(10, 5, 19.5f));
    ASSERT_EQ(Pass(), 1);
    const PhysicsContact& c = world->contacts[0];
    EXPECT_EQ(PHYS_ContactPointCount(&c), 4);
    EXPECT_EQ(c.firstBody, nullptr);
    EXPECT_EQ(c.secondBody, box);
    ExpectVector(Vector(0, 0, 1), c.normal, 1e-6f);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(c.points[i].w, -0.5f, 1e-4f);
}

TEST_F(TerrainTest, GroundAndAWallMakeTwoContacts) {
    CollisionMeshDesc desc = Floor();
    // A wall at x = 30 facing −x.
    KIT_AddQuadFaces(&desc, {30, 100, 0}, {30, -100, 0}, {30, -100, 200}, {30, 100, 200});
    Terrain(desc);
    BoxBody(Vector(40, 40, 40), 10.0f, Vector(10.5f, 0, 19.5f));
    ASSERT_EQ(Pass(), 2);
    Vector normals[2] = {world->contacts[0].normal, world->contacts[1].normal};
    if (normals[0].z < normals[1].z) std::swap(normals[0], normals[1]);
    ExpectVector(Vector(0, 0, 1), normals[0], 1e-5f);
    ExpectVector(Vector(-1, 0, 0), normals[1], 1e-5f);
}

// A box on ground of slightly folded faces (every inner edge flagged) gets
// more than five points of one normal group: the contact keeps the extremes
// along the plane's two directions and the deepest.
TEST_F(TerrainTest, AGroupOfManyPointsKeepsItsExtremesAndTheDeepest) {
    CollisionMeshDesc desc;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const float x = -40.0f + 20.0f * float(i), y = -40.0f + 20.0f * float(j);
            const float lift = 0.01f * float((i * 3 + j * 5) % 4);
            KIT_AddQuadFaces(&desc, {x, y, 0}, {x + 20, y, lift}, {x + 20, y + 20, 0}, {x, y + 20, lift});
        }
    CollisionMesh* ground = Terrain(desc);
    RigidBody* body = BoxBody(Vector(50, 50, 20), 10.0f, Vector(3, 2, 9.0f));
    CollisionGeometry* g = body->geometries;
    ContactPoint all[32];
    CollisionBox box;
    box.centre = g->worldPosition;
    box.rotation.FromQuaternion(g->worldOrientation);
    MATH_TransposeMatrix(&box.inverseRotation, box.rotation);
    box.halfExtents = PHYS_Scale(g->shape, 0.5f);
    box.queryMin = g->box->min;
    box.queryMax = g->box->max;
    const int32_t n = COLL_BoxMesh(all, 32, box, ground, 255);
    ASSERT_GT(n, 5);
    for (int32_t i = 0; i < n; ++i) ASSERT_GT(PHYS_Dot(all[i].normal, all[0].normal), 0.95f);
    // The expected five by a search of our own.
    Vector t1, t2;
    COLL_PlaneBasis(all[0].normal, &t1, &t2);
    std::vector<int32_t> keep;
    auto extreme = [&](auto better) {
        int32_t best = 0;
        for (int32_t i = 1; i < n; ++i)
            if (better(all[i], all[best])) best = i;
        keep.push_back(best);
    };
    extreme([&](const ContactPoint& a, const ContactPoint& b) {
        return PHYS_Dot(a.position, t1) < PHYS_Dot(b.position, t1);
    });
    extreme([&](const ContactPoint& a, const ContactPoint& b) {
        return PHYS_Dot(a.position, t1) > PHYS_Dot(b.position, t1);
    });
    extreme([&](const ContactPoint& a, const ContactPoint& b) {
        return PHYS_Dot(a.position, t2) < PHYS_Dot(b.position, t2);
    });
    extreme([&](const ContactPoint& a, const ContactPoint& b) {
        return PHYS_Dot(a.position, t2) > PHYS_Dot(b.position, t2);
    });
    extreme([&](const ContactPoint& a, const ContactPoint& b) { return a.depth < b.depth; });
    std::sort(keep.begin(), keep.end());
    keep.erase(std::unique(keep.begin(), keep.end()), keep.end());

    ASSERT_EQ(Pass(), 1);
    const PhysicsContact& c = world->contacts[0];
    ASSERT_EQ(PHYS_ContactPointCount(&c), int32_t(keep.size()));
    for (size_t k = 0; k < keep.size(); ++k) {
        const ContactPoint& p = all[keep[k]];
        ExpectVector(p.position, c.points[k], 1e-5f);
        EXPECT_NEAR(c.points[k].w, p.depth, 1e-5f);
    }
}

// With no contact left for it, a body stands still for the step instead of
// falling through the ground.
TEST_F(TerrainTest, ABodyWithoutAContactStandsStill) {
    PHYS_DestroyWorld(world);
    world = PHYS_CreateWorld(PhysicsLimits{8, 16, 8, 1, 4, 2, 4});
    Terrain(Floor());
    RigidBody* first = BoxBody(Vector(40, 40, 40), 10.0f, Vector(-100, 0, 19.5f));
    RigidBody* second = BoxBody(Vector(40, 40, 40), 10.0f, Vector(100, 0, 19.5f));
    PHYS_SetBodyLinearVel(first, Vector(0, 0, -5));
    PHYS_SetBodyLinearVel(second, Vector(0, 0, -5));
    testing::internal::CaptureStderr();
    PHYS_StepWorld(world, 1.0f, 0);
    testing::internal::GetCapturedStderr();
    // The newest body is worked on first and takes the one contact.
    EXPECT_GE(PHYS_GetBodyPosition(second).z, 19.5f - 1e-3f);
    EXPECT_EQ(PHYS_GetBodyPosition(first).z, 19.5f);
    ExpectVector(Vector(0, 0, 0), PHYS_GetBodyLinearVel(first));
}

// A sphere of radius 10 moving 20 units a frame toward a wall of no
// thickness stops 5 units (half its radius) before it, never passing.
TEST_F(TerrainTest, AFastSphereStopsBeforeAThinWall) {
    PHYS_SetGravity(world, Vector(0, 0, 0));
    CollisionMeshDesc desc;
    KIT_AddQuadFaces(&desc, {100, 100, -100}, {100, -100, -100}, {100, -100, 100}, {100, 100, 100});
    Terrain(desc);
    RigidBody* ball = SphereBody(10.0f, 1.0f, Vector(0, 0, 0));
    PHYS_SetBodyLinearVel(ball, Vector(20, 0, 0));
    float x = 0.0f;
    for (int frame = 0; frame < 8; ++frame) {
        PHYS_StepWorld(world, 1.0f, 0);
        x = PHYS_GetBodyPosition(ball).x;
        ASSERT_LT(x, 100.0f) << "frame " << frame;
        if (frame == 4) {
            EXPECT_NEAR(x, 95.0f, 1e-3f);
        }
    }
    EXPECT_LE(x, 95.0f);
}

// A box on a 20° ramp: friction 1 (above tan 20° ≈ 0.36) holds it, 0.1 lets
// it slide.
TEST_F(TerrainTest, ABoxRestsOnARampWithFrictionAndSlidesWithout) {
    const float slope = 20.0f * float(M_PI) / 180.0f;
    const float c = cosf(slope), s = sinf(slope);
    struct Case {
        float friction;
        bool slides;
    };
    for (const Case& k : {Case{1.0f, false}, Case{0.1f, true}}) {
        SCOPED_TRACE(k.friction);
        PHYS_ClearWorld(world);
        meshes.clear();
        // The ramp rises along +x through the origin.
        CollisionMeshDesc desc;
        const float L = 2000.0f;
        KIT_AddQuadFaces(&desc, {-L * c, -500, -L * s}, {L * c, -500, L * s}, {L * c, 500, L * s},
                         {-L * c, 500, -L * s});
        Terrain(desc);
        const Quaternion tilt(0.0f, -sinf(slope / 2), 0.0f, cosf(slope / 2));
        const Vector normal(-s, 0.0f, c);
        RigidBody* box = BoxBody(Vector(40, 40, 40), 10.0f, PHYS_Scale(normal, 20.0f), tilt);
        box->geometries->friction = k.friction;
        const Vector start = PHYS_GetBodyPosition(box);
        for (int frame = 0; frame < 60; ++frame) PHYS_StepWorld(world, 1.0f, 0);
        const float moved = sqrtf(PHYS_LengthSquared(PHYS_Sub(PHYS_GetBodyPosition(box), start)));
        if (k.slides)
            EXPECT_GT(moved, 100.0f);
        else
            EXPECT_LT(moved, 2.0f);
    }
}

}  // namespace

// Line probes: which terrain and which geometries a probe's flags let it
// hit, the instance it leaves out, and what it reports.
#include <gtest/gtest.h>

#include "physics/collision_classes.h"
#include "physics/collision_mesh.h"
#include "physics/line_probes.h"
#include "tests/physics/game_physics_kit.h"

namespace {

void ExpectNormalUp(const Vector& n) {
    EXPECT_NEAR(n.x, 0.0f, 1e-6f);
    EXPECT_NEAR(n.y, 0.0f, 1e-6f);
    EXPECT_NEAR(n.z, 1.0f, 1e-6f);
}

void ExpectNormalZero(const Vector& n) {
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 0.0f);
    EXPECT_EQ(n.z, 0.0f);
}

class LineProbeTest : public GamePhysicsTest {
public:
    ProbeResult Down(uint32_t flags, Instance* ignore = nullptr, float from = 500.0f) {
        ProbeResult r{};
        r.start = Vector(10, 10, from);
        r.end = Vector(10, 10, -500);
        r.segment = 77;
        PHYS_LineProbe(flags, &r, ignore);
        return r;
    }
};

// Face categories: 0x2 hits category bit 0, 0x4000 bit 1, both together
// either.
TEST_F(LineProbeTest, TheFlagsChooseFaceCategories) {
    KitMesh upper(GAMETEST_Floor(0.0f, 2), true);
    KitMesh lower(GAMETEST_Floor(-10.0f, 1), true);
    Terrain({&upper, &lower});
    struct Case {
        uint32_t flags;
        int32_t kind;
        float z;
    };
    const Case cases[] = {
        {0x3, 3, -10.0f}, {0x4001, 3, 0.0f}, {0x4003, 3, 0.0f}, {0x2, 0, -500.0f}, {0x2001, 0, -500.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const ProbeResult r = Down(c.flags);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_NEAR(r.end.z, c.z, 1e-4f);
        if (c.kind == 3) {
            EXPECT_EQ(r.segment, -1);
            EXPECT_EQ(r.terrainOwner.Get(), c.z == 0.0f ? upper.group : lower.group);
            ExpectNormalUp(r.normal);
        } else {
            EXPECT_EQ(r.segment, 77);
        }
    }
}

// 0x20000001 hits only terrain flagged 0x40, which other probes pass.
TEST_F(LineProbeTest, SpecialTerrainIsHitOnlyBySpecialProbes) {
    KitMesh plain(GAMETEST_Floor(0.0f), true, 0);
    KitMesh special(GAMETEST_Floor(-10.0f), true, 0x40);
    Terrain({&plain, &special});
    EXPECT_NEAR(Down(0x20000001).end.z, -10.0f, 1e-4f);
    EXPECT_NEAR(Down(0x3).end.z, 0.0f, 1e-4f);
    KitMesh below(GAMETEST_Floor(-20.0f), true, 0);
    Terrain({&plain, &below});
    EXPECT_EQ(Down(0x20000001).kind, 0);
}

// A geometry in front of the terrain is reported; one behind it never.
TEST_F(LineProbeTest, AGeometryCountsOnlyBeforeTheTerrain) {
    KitMesh floor(GAMETEST_Floor(0.0f), true);
    Terrain({&floor});
    Instance* crate = NewInstance();
    CollisionItem* item = NewItem(kItemBox);
    Geometry(kClassProp, kGeomBox, Vector(10, 10, 100), NewOwner(crate, item), false);
    const uint32_t flags = 0x3 | 0x80 | 0x1000 | 0x40000;
    ProbeResult r = Down(flags);
    EXPECT_EQ(r.kind, kProbeHitBox);
    EXPECT_EQ(r.instance.Get(), crate);
    EXPECT_EQ(r.detail.Get(), item);
    EXPECT_EQ(r.segment, 3);
    EXPECT_NEAR(r.end.z, 110.0f, 1e-4f);
    // From below the box's top only the ground is left ahead.
    r = Down(flags, nullptr, 50.0f);
    EXPECT_EQ(r.kind, kProbeHitTerrain);
    EXPECT_EQ(r.instance.Get(), nullptr);
    // A box under the ground is never reported.
    PHYS_ClearWorld(g_gameWorld);
    Terrain({&floor});
    Geometry(kClassProp, kGeomBox, Vector(10, 10, -100), NewOwner(crate, item), false);
    EXPECT_EQ(Down(flags).kind, kProbeHitTerrain);
}

// The material byte comes from the hit face's entry in the mesh's table
// (0 without one), from a geometry's surface kind, and is 0 after a miss
// whatever the record held.
TEST_F(LineProbeTest, TheResultCarriesTheMaterialOfWhatWasHit) {
    CollisionMeshDesc plainDesc = GAMETEST_Floor(0.0f);
    CollisionMeshDesc twoDesc = GAMETEST_Floor(0.0f);
    KIT_SetFaceMaterial(&twoDesc, 0.0f, -200.0f, 200.0f, 200.0f, 10);  // the half at x > 0
    KitMesh plain(plainDesc, true);
    KitMesh two(twoDesc, true);
    ASSERT_EQ(plain.mesh->faceMaterials.Get(), nullptr);
    const auto probe = [](float x, float y, uint8_t before) {
        ProbeResult r{};
        r.start = Vector(x, y, 500.0f);
        r.end = Vector(x, y, -500.0f);
        r.material = before;
        PHYS_LineProbe(0x3 | 0x80 | 0x1000 | 0x40000, &r, nullptr);
        return r;
    };
    struct Case {
        const char* what;
        KitMesh* floor;
        float x, y;
        int32_t surfaceKind;  // of a box standing at (x, y); -1 none
        int32_t kind;
        uint8_t material;
    };
    const Case cases[] = {
        {"no table", &plain, 50.0f, 30.0f, -1, kProbeHitTerrain, 0},
        {"the marked half", &two, 50.0f, 30.0f, -1, kProbeHitTerrain, 10},
        {"the marked half, far corner", &two, 190.0f, -190.0f, -1, kProbeHitTerrain, 10},
        {"the other half", &two, -50.0f, 30.0f, -1, kProbeHitTerrain, 0},
        {"a box of surface kind 5", &two, 50.0f, 30.0f, 5, kProbeHitBox, 5},
        {"a box of a surface kind past a byte", &two, 50.0f, 30.0f, 300, kProbeHitBox, 0},
        {"nothing below", &two, 500.0f, 500.0f, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PHYS_ClearWorld(g_gameWorld);
        Terrain({c.floor});
        if (c.surfaceKind >= 0) {
            CollisionGeometry* g =
                Geometry(kClassProp, kGeomBox, Vector(c.x, c.y, 100), NewOwner(NewInstance(), NewItem(kItemBox)), false);
            PHYS_SetGeomSurface(g, c.surfaceKind);
        }
        const ProbeResult r = probe(c.x, c.y, 77);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.material, c.material);
    }
}

// The surface flags are the hit face's own (the kit's and the edge flags
// it computes), so a face marked for no decals says so; geometries and
// misses report none whatever the record held.
TEST_F(LineProbeTest, TheResultCarriesTheFlagsOfTheHitFace) {
    CollisionMeshDesc desc = GAMETEST_Floor(0.0f);
    KIT_AddFaceFlags(&desc, 0.0f, -200.0f, 200.0f, 200.0f, kFaceNoDecals);  // the half at x > 0
    KitMesh floor(desc, true);
    struct Case {
        const char* what;
        float x, y;
        bool box;
        int32_t kind;
        bool noDecals;
    };
    const Case cases[] = {
        {"the marked half", 50.0f, 30.0f, false, kProbeHitTerrain, true},
        {"the other half", -50.0f, 30.0f, false, kProbeHitTerrain, false},
        {"a box over the marked half", 50.0f, 30.0f, true, kProbeHitBox, false},
        {"nothing below", 500.0f, 500.0f, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PHYS_ClearWorld(g_gameWorld);
        Terrain({&floor});
        if (c.box) Geometry(kClassProp, kGeomBox, Vector(c.x, c.y, 100), NewOwner(NewInstance(), NewItem(kItemBox)), false);
        ProbeResult r{};
        r.start = Vector(c.x, c.y, 500.0f);
        r.end = Vector(c.x, c.y, -500.0f);
        r.surfaceFlags = 0xFF;
        PHYS_LineProbe(0x3 | 0x80 | 0x1000 | 0x40000, &r, nullptr);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ((r.surfaceFlags & kFaceNoDecals) != 0, c.noDecals);
        // The flags are the face's: a floor face has its outer edges.
        if (c.kind == kProbeHitTerrain) {
            EXPECT_EQ(r.surfaceFlags, static_cast<const CollisionFace*>(r.detail.Get())->flags);
        } else {
            EXPECT_EQ(r.surfaceFlags, 0);
        }
    }
}

// Boxes need 0x1000, spheres 0x800, capsules nothing of the kind.
TEST_F(LineProbeTest, ShapesNeedTheirTypeBits) {
    struct Case {
        uint8_t type;
        uint32_t typeBits;
        int32_t kindWith;
    };
    const Case cases[] = {
        {kGeomBox, 0x1000, kProbeHitBox}, {kGeomSphere, 0x800, kProbeHitSphere}, {kGeomCapsule, 0, kProbeHitCapsule}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        PHYS_ClearWorld(g_gameWorld);
        Geometry(kClassProp, c.type, Vector(10, 10, 0), NewOwner(NewInstance()), false);
        const uint32_t base = 0x1 | 0x80 | 0x40000;
        EXPECT_EQ(Down(base | c.typeBits).kind, c.kindWith);
        EXPECT_EQ(Down(base | (0x1800 & ~c.typeBits)).kind, c.typeBits ? 0 : c.kindWith);
        EXPECT_EQ(Down(0x1 | 0x80 | 0x1800).kind, 0) << "props need their class bit";
    }
}

// The instance left out and its children are passed; its mark goes again,
// unless it was marked before the probe.
TEST_F(LineProbeTest, TheIgnoredInstanceAndItsChildrenArePassed) {
    Instance* parent = NewInstance();
    Instance* child = NewInstance();
    parent->firstChild = child;
    child->parent = parent;
    Geometry(kClassProp, kGeomBox, Vector(10, 10, 100), NewOwner(child), false);
    Geometry(kClassProp, kGeomBox, Vector(10, 10, 0), NewOwner(parent), false);
    const uint32_t flags = 0x1 | 0x80 | 0x1000 | 0x40000;
    EXPECT_EQ(Down(flags).instance.Get(), child);
    const ProbeResult r = Down(flags, parent);
    EXPECT_EQ(r.kind, 0);
    ExpectNormalZero(r.normal);
    EXPECT_FALSE(parent->flags & INSTANCE_FLAG_PROBE_IGNORED);
    EXPECT_FALSE(child->flags & INSTANCE_FLAG_PROBE_IGNORED);
    EXPECT_EQ(Down(flags, child).instance.Get(), parent);
    // Marked before: still marked after, and passed by every probe.
    parent->flags |= INSTANCE_FLAG_PROBE_IGNORED;
    EXPECT_EQ(Down(flags, parent).kind, 0);
    EXPECT_TRUE(parent->flags & INSTANCE_FLAG_PROBE_IGNORED);
    EXPECT_FALSE(child->flags & INSTANCE_FLAG_PROBE_IGNORED);
}

// A geometry without an owner record is what the segment met: reported by
// its type, without instance, and the terrain behind it is not.
TEST_F(LineProbeTest, AGeometryWithoutOwnerIsReported) {
    KitMesh floor(GAMETEST_Floor(0.0f), true);
    Terrain({&floor});
    Geometry(kClassProp, kGeomSphere, Vector(10, 10, 100), nullptr, false);
    const ProbeResult r = Down(0x3 | 0x80 | 0x800 | 0x40000);
    EXPECT_EQ(r.kind, kProbeHitSphere);
    EXPECT_EQ(r.instance.Get(), nullptr);
    EXPECT_EQ(r.detail.Get(), nullptr);
    EXPECT_EQ(r.segment, -1);
    EXPECT_NEAR(r.end.z, 110.0f, 1e-3f);
}

}  // namespace

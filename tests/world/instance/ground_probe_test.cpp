// The ground probe pass: which instances probe the ground and how, what a
// reflective hit gives them, and the shadow list it rebuilds first.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "anim/shadow_projector.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "tests/physics/mesh_test_kit.h"
#include "tests/world/instance/instance_test_kit.h"
#include "world/instance/ground_probe.h"

namespace {

using namespace instancetest;
using namespace worldtest;

class GroundProbeTest : public InstanceTest {
public:
    GroundProbeTest() {
        ObjectDesc post = Object("post", 1);
        post.flags2 = kObjectNoAnimations;
        post.segments = 2;
        ObjectDesc shade = post;
        shade.name = "shade";
        shade.id = 2;
        shade.shadowByte = 3;
        kit.objects = {post, shade};
        Open();
        posts = Load(1);
        shades = Load(2);
        PHYS_CreateGameWorld();
    }
    ~GroundProbeTest() override {
        PHYS_DestroyGameWorld();
        g_gameTracker.playerInstance = nullptr;
    }
    Instance* Asking(Vector at) {
        Instance* i = Born(posts, at);
        i->flags3 |= INSTANCE_FLAG3_WANTS_GROUND_PROBE;
        i->flags |= INSTANCE_FLAG_DRAWN;
        return i;
    }
    // Level ground at height z around the origin, its faces with the flags;
    // NAN takes the ground away.
    void Ground(float z, uint8_t faceFlags) {
        PHYS_ClearMeshList(g_gameWorld, 0);
        ground.reset();
        if (z != z) return;
        CollisionMeshDesc desc;
        KIT_AddFloorFaces(&desc, -500.0f, -500.0f, z, 250.0f, 4);
        for (MeshKitFace& f : desc.faces) f.flags = faceFlags;
        ground = std::make_unique<KitMesh>(desc, true);
        CollisionMesh* list[] = {ground->mesh};
        PHYS_SetMeshList(g_gameWorld, 0, list, 1);
    }

    ObjectData* posts = nullptr;
    ObjectData* shades = nullptr;
    std::unique_ptr<KitMesh> ground;
};

// The probe runs from 32 above the instance to 960 below that start.
TEST_F(GroundProbeTest, InstancesThatAskProbeFromAboveTheirPosition) {
    Instance* i = Asking(Vector(10.0f, 20.0f, 30.0f));
    struct Case {
        const char* what;
        float ground;
        uint8_t faceFlags;
        float point;
        uint8_t over;
    };
    const Case cases[] = {
        {"shiny ground", -5.0f, kFaceMarked, -5.0f, 1},         {"dull ground", -7.0f, 0, -7.0f, 0},
        {"just below the start", 61.0f, kFaceMarked, 61.0f, 1}, {"above the start", 63.0f, kFaceMarked, 61.0f, 0},
        {"beyond the reach", -931.0f, kFaceMarked, 61.0f, 0},   {"no ground", NAN, 0, 61.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ground(c.ground, c.faceFlags);
        INSTANCE_ProbeGroundAll();
        EXPECT_NEAR(i->groundPoint.z, c.point, 1e-4f);
        EXPECT_EQ(i->overReflectiveGround, c.over);
    }
}

TEST_F(GroundProbeTest, OnlyThePlayerIsProbedForTheOthers) {
    struct Case {
        const char* what;
        uint32_t flags, flags2, flags3;
    };
    const Case cases[] = {
        {"not asking", INSTANCE_FLAG_DRAWN, 0, 0},
        {"not drawn", 0, 0, INSTANCE_FLAG3_WANTS_GROUND_PROBE},
        {"hidden", INSTANCE_FLAG_DRAWN | INSTANCE_FLAG_HIDDEN, 0, INSTANCE_FLAG3_WANTS_GROUND_PROBE},
        {"carried", INSTANCE_FLAG_DRAWN, INSTANCE_FLAG2_CARRIED, INSTANCE_FLAG3_WANTS_GROUND_PROBE},
        {"no probe of its own", INSTANCE_FLAG_DRAWN, INSTANCE_FLAG2_NO_GROUND_PROBE, INSTANCE_FLAG3_WANTS_GROUND_PROBE},
    };
    Ground(-5.0f, kFaceMarked);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instance* i = Born(posts);
        i->flags |= c.flags;
        i->flags2 |= c.flags2;
        i->flags3 |= c.flags3;
        static CollisionFace shiny{{0, 0, 0}, kFaceMarked, 1, 0};
        i->groundSurface = &shiny;
        i->overReflectiveGround = 1;
        INSTANCE_ProbeGroundAll();
        EXPECT_EQ(i->groundPoint.z, 0.0f);
        EXPECT_EQ(i->groundSurface, nullptr);
        EXPECT_EQ(i->overReflectiveGround, 0);
        INSTANCE_Remove(i, 0, 1);
    }

    // The player probes down from her segment 1 (not from her position),
    // once a frame: her surface is the face hit, her extra its terrain piece.
    Instance* player = Born(posts, Vector(5.0f, 5.0f, 100.0f));
    player->matrices[1].SetTranslation(Vector(5.0f, 5.0f, 150.0f));
    g_gameTracker.playerInstance = player;
    Ground(120.0f, kFaceMarked);
    INSTANCE_ProbeGroundAll();
    EXPECT_NEAR(player->groundPoint.z, 120.0f, 1e-4f);
    const CollisionFace* faces = ground->mesh->faces;
    const CollisionFace* surface = static_cast<const CollisionFace*>(player->groundSurface);
    ASSERT_GE(surface, faces);
    EXPECT_LT(surface, faces + ground->mesh->faceCount);
    EXPECT_EQ(player->groundSurfaceCopy, surface);
    EXPECT_EQ(player->groundExtra, ground->group);
    EXPECT_EQ(player->overReflectiveGround, 1);

    // Probed already this frame: her last surface counts (a probe from where
    // she stands now would find none), and the mark goes.
    player->flags |= INSTANCE_FLAG_GROUND_PROBED;
    player->matrices[1].SetTranslation(Vector(5000.0f, 5.0f, 150.0f));
    INSTANCE_ProbeGroundAll();
    EXPECT_EQ(player->overReflectiveGround, 1);
    EXPECT_FALSE(player->flags & INSTANCE_FLAG_GROUND_PROBED);

    INSTANCE_ProbeGroundAll();
    EXPECT_EQ(player->groundSurface, nullptr);
    EXPECT_EQ(player->groundSurfaceCopy, nullptr);
    EXPECT_EQ(player->overReflectiveGround, 0);
}

// Projectors are made for the player alone: a pass over other casters only
// empties the frame's list.
TEST_F(GroundProbeTest, ThePassEmptiesTheShadowListBeforeCollecting) {
    Instance* shade = Born(shades);
    Instance* carried = Born(shades);
    carried->flags2 |= INSTANCE_FLAG2_CARRIED;
    Instance* dead = Born(shades);
    dead->flags |= INSTANCE_FLAG_DEAD;
    Born(posts);
    ASSERT_TRUE(shade->flags & INSTANCE_FLAG_CASTS_SHADOW);
    ShadowProjectorList list{};
    list.count = 3;
    ShadowProjectorList* const kept = g_shadowProjectorList;
    g_shadowProjectorList = &list;
    INSTANCE_ProbeGroundAll();
    g_shadowProjectorList = kept;
    EXPECT_EQ(list.count, 0u);
}

}  // namespace

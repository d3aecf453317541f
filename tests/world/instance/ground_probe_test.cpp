// The ground probe pass: which instances probe the ground and how, what a
// reflective hit gives them, and the shadow list it rebuilds first.
#include <gtest/gtest.h>

#include <vector>

#include "camera/shadow_list.h"
#include "physics/instance_physics.h"
#include "tests/world/instance/instance_test_kit.h"
#include "world/instance/ground_probe.h"

namespace {

using namespace instancetest;
using namespace worldtest;

struct Probed {
    uint32_t mask;
    ProbeRequest request;
};
std::vector<Probed> s_probes;
ProbeResult s_answer;

void Answer(uint32_t mask, ProbeRequest* request) {
    s_probes.push_back({mask, *request});
    request->result = s_answer;
}

ProbeSurface s_shiny{kSurfaceReflective};
ProbeSurface s_dull{0};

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
        s_probes.clear();
        s_answer = ProbeResult{kProbeHitTerrain, Vector(1.0f, 2.0f, -5.0f), &s_shiny, &s_dull};
        PHYS_ScriptLineProbeHandler(Answer);
    }
    ~GroundProbeTest() override {
        PHYS_ScriptLineProbeHandler(nullptr);
        g_gameTracker.playerInstance = nullptr;
    }
    Instance* Asking(Vector at) {
        Instance* i = Born(posts, at);
        i->flags3 |= INSTANCE_FLAG3_WANTS_GROUND_PROBE;
        i->flags |= INSTANCE_FLAG_DRAWN;
        return i;
    }

    ObjectData* posts = nullptr;
    ObjectData* shades = nullptr;
};

TEST_F(GroundProbeTest, InstancesThatAskProbeFromAboveTheirPosition) {
    Instance* i = Asking(Vector(10.0f, 20.0f, 30.0f));
    INSTANCE_ProbeGroundAll();
    ASSERT_EQ(s_probes.size(), 1u);
    const Probed& p = s_probes[0];
    EXPECT_EQ(p.mask, 0x52411A3u);
    EXPECT_EQ(p.request.filter, 55u);
    EXPECT_EQ(p.request.ignore, i);
    EXPECT_EQ(p.request.start.z, 62.0f);
    EXPECT_EQ(p.request.end.z, -930.0f);
    EXPECT_EQ(p.request.end.x, 10.0f);
    EXPECT_EQ(i->groundPoint.z, -5.0f);
    EXPECT_EQ(i->overReflectiveGround, 1);

    struct Case {
        const char* what;
        ProbeResult answer;
        uint8_t over;
    };
    const Case cases[] = {
        {"dull ground", {kProbeHitTerrain, Vector(), &s_dull, nullptr}, 0},
        {"no surface", {kProbeHitTerrain, Vector(), nullptr, nullptr}, 0},
        {"no terrain", {0, Vector(), &s_shiny, nullptr}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_answer = c.answer;
        INSTANCE_ProbeGroundAll();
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instance* i = Born(posts);
        i->flags |= c.flags;
        i->flags2 |= c.flags2;
        i->flags3 |= c.flags3;
        i->groundSurface = &s_shiny;
        i->overReflectiveGround = 1;
        s_probes.clear();
        INSTANCE_ProbeGroundAll();
        EXPECT_TRUE(s_probes.empty());
        EXPECT_EQ(i->groundSurface, nullptr);
        EXPECT_EQ(i->overReflectiveGround, 0);
        INSTANCE_Remove(i, 0, 1);
    }

    // The player probes down from her segment 1, once a frame.
    Instance* player = Born(posts, Vector(5.0f, 5.0f, 100.0f));
    player->matrices[1].SetTranslation(Vector(5.0f, 5.0f, 150.0f));
    g_gameTracker.playerInstance = player;
    s_probes.clear();
    INSTANCE_ProbeGroundAll();
    ASSERT_EQ(s_probes.size(), 1u);
    EXPECT_EQ(s_probes[0].mask, 3u);
    EXPECT_EQ(s_probes[0].request.filter, 0x201u);
    EXPECT_EQ(s_probes[0].request.start.z, 150.0f);
    EXPECT_EQ(s_probes[0].request.end.z, -810.0f);
    EXPECT_EQ(player->groundSurface, &s_shiny);
    EXPECT_EQ(player->groundSurfaceCopy, &s_shiny);
    EXPECT_EQ(player->groundExtra, &s_dull);
    EXPECT_EQ(player->overReflectiveGround, 1);

    // Probed already this frame: her last surface counts, and the mark goes.
    player->flags |= INSTANCE_FLAG_GROUND_PROBED;
    s_probes.clear();
    INSTANCE_ProbeGroundAll();
    EXPECT_TRUE(s_probes.empty());
    EXPECT_EQ(player->overReflectiveGround, 1);
    EXPECT_FALSE(player->flags & INSTANCE_FLAG_GROUND_PROBED);

    s_answer.kind = 0;
    INSTANCE_ProbeGroundAll();
    EXPECT_EQ(player->groundSurface, nullptr);
    EXPECT_EQ(player->groundSurfaceCopy, nullptr);
    EXPECT_EQ(player->overReflectiveGround, 0);
}

TEST_F(GroundProbeTest, ThePassRebuildsTheShadowListFromShadowCasters) {
    Instance* shade = Born(shades);
    Instance* carried = Born(shades);
    carried->flags2 |= INSTANCE_FLAG2_CARRIED;
    Instance* dead = Born(shades);
    dead->flags |= INSTANCE_FLAG_DEAD;
    Born(posts);
    ASSERT_TRUE(shade->flags & INSTANCE_FLAG_CASTS_SHADOW);
    ShadowList list{};
    list.count = 3;
    ShadowList* const kept = g_shadowList;
    g_shadowList = &list;
    INSTANCE_ProbeGroundAll();
    g_shadowList = kept;
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.projections[0].instance, shade);
}

}  // namespace

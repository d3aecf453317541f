// Swinging ropes: where they hang, what they hang on, their markup box,
// their saved releases and their load check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "core/general_data.h"
#include "objects/families/ropes.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/rope_proxy.h"
#include "physics/sweep_and_prune.h"
#include "platform/pc/fatal_error.h"
#include "player/player_tuning.h"
#include "tests/objects/physob_test_kit.h"
#include "world/instance/instance_messages.h"
#include "world/markup/markup.h"
#include "world/messages/message_ring.h"
#include "world/save/saved_memory.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace physobtest;

void ExpectAt(const Vector& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-3f);
    EXPECT_NEAR(v.y, y, 1e-3f);
    EXPECT_NEAR(v.z, z, 1e-3f);
}

RopeProxy* ProxyOf(Instance* rope) {
    return MSG_Query<kQueryRopeProxy>(rope);
}

class RopeTest : public PhysObTest {
public:
    RopeTest() {
        ownWorld = !g_gameWorld;
        if (ownWorld) PHYS_CreateGameWorld();
    }
    ~RopeTest() override {
        while (g_instanceActiveList) INSTANCE_Remove(g_instanceActiveList, 0, 1);
        for (RigidBody* body : bodies) PHYS_DestroyBody(g_gameWorld, body);
        if (ownWorld) PHYS_DestroyGameWorld();
    }
    void OpenRope(const KitRope& rope = KitRope{}) {
        kit.objects = {Physical("rope", 1, PHYSOBKIT_RopeBlock(rope)), Object("crate", 2)};
        Open();
    }
    // A crate with a body of its own, standing at the point.
    Instance* BodiedCrate(const Vector& at) {
        Instance* crate = Born(Load(2), at);
        RigidBody* body = PHYS_CreateBody(g_gameWorld);
        PHYS_SetBodyPosition(body, at);
        bodies.push_back(body);
        crate->physicsBody = body;
        return crate;
    }
    Instance* PlacedRope(const KitRopePlacement& p, const Vector& at) {
        placements.push_back(PHYSOBKIT_RopePlacement(p));
        return INSTANCE_BirthObject(1, at, Vector(0.0f, 0.0f, 0.0f), placements.back().data(), Load(1), 0, 0);
    }

    bool ownWorld = false;
    std::vector<RigidBody*> bodies;
    std::vector<std::vector<uint8_t>> placements;
};

TEST_F(RopeTest, WithoutAPlacementARopeHangsFromWhereItIsToAFreeEndFarBelow) {
    KitRope k;
    k.insetTop = 10.0f;
    k.insetBottom = 20.0f;
    OpenRope(k);
    Instance* rope = Born(Load(1), Vector(100.0f, 50.0f, 390.0f));
    // Nothing is built before its first frame.
    EXPECT_EQ(ProxyOf(rope), nullptr);
    rope->processHandler(rope, &g_gameTracker);
    RopeProxy* proxy = ProxyOf(rope);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->endStateA, kRopeEndFixed);
    EXPECT_EQ(proxy->endStateB, kRopeEndFree);
    EXPECT_FLOAT_EQ(proxy->span, kRopeHangLength);
    // The upper end moved in by the upper inset (data +32), the lower by the
    // lower one (+28).
    Vector a, b;
    ROPE_GetEndPoints(proxy, &a, &b);
    ExpectAt(a, 100.0f, 50.0f, 380.0f);
    ExpectAt(b, 100.0f, 50.0f, 390.0f - 4200.0f + 20.0f);
    rope->processHandler(rope, &g_gameTracker);
    EXPECT_EQ(ProxyOf(rope), proxy);  // built once
    EXPECT_EQ(MSG_Query<kQueryRopeMarkup>(rope), 0u);  // no markup names its intro
    EXPECT_EQ(MSG_Query<kQueryKind>(rope), 32u);
}

// The table's modes: fixed and free ends where the placement puts them, a
// bottom placement that is not loaded hanging the rope 4200 down.
TEST_F(RopeTest, APlacementsEndModesFixOrFreeEachEnd) {
    OpenRope();
    struct Case {
        const char* what;
        uint8_t top, bottom;
        int32_t stateA, stateB;
    };
    const Case cases[] = {
        {"fixed top, free bottom", 0, 1, kRopeEndFixed, kRopeEndFree},
        {"free top, fixed bottom", 1, 0, kRopeEndFree, kRopeEndFixed},
        {"both fixed", 0, 0, kRopeEndFixed, kRopeEndFixed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KitRopePlacement p;
        p.topMode = c.top;
        p.bottomMode = c.bottom;
        p.bottomIntro = 999;  // no such placement is loaded
        Instance* rope = PlacedRope(p, Vector(0.0f, 0.0f, 500.0f));
        rope->processHandler(rope, &g_gameTracker);
        RopeProxy* proxy = ProxyOf(rope);
        ASSERT_NE(proxy, nullptr);
        EXPECT_EQ(proxy->endStateA, c.stateA);
        EXPECT_EQ(proxy->endStateB, c.stateB);
        EXPECT_FLOAT_EQ(proxy->span, kRopeHangLength);
        INSTANCE_Remove(rope, 0, 1);
    }
}

// An end on an object waits for the object; once built it hangs on the
// object's body (the object itself: a crate lists no parts, so part 255 and
// part 3 both fall back to it); the object gone, the end is let go before
// the rope's next step.
TEST_F(RopeTest, AnEndOnAnObjectWaitsForItHangsOnItsBodyAndIsLetGoWhenItGoes) {
    OpenRope();
    // The rope takes the next dynamic id, the crate the one after.
    const int32_t kCrateIntro = SAVE_TakeDynamicIntroId() + 2;
    KitRopePlacement p;
    p.topMode = kRopeEndAttachedMode;
    p.topIntro = uint16_t(kCrateIntro);
    p.topPart = 3;
    p.bottomMode = kRopeEndFreeMode;
    // Not yet born: nothing is built, and it is tried again each frame.
    Instance* rope = PlacedRope(p, Vector(0.0f, 0.0f, 400.0f));
    rope->processHandler(rope, &g_gameTracker);
    rope->processHandler(rope, &g_gameTracker);
    EXPECT_EQ(ProxyOf(rope), nullptr);
    Instance* crate = BodiedCrate(Vector(30.0f, 0.0f, 600.0f));
    ASSERT_EQ(crate->introId, kCrateIntro);
    rope->processHandler(rope, &g_gameTracker);
    RopeProxy* proxy = ProxyOf(rope);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->endStateA, kRopeEndOnBody);
    EXPECT_EQ(proxy->description.bodyA, crate->physicsBody);
    // No marker carries id 0 on a crate: the end is the crate's position.
    ExpectAt(proxy->description.endA, 30.0f, 0.0f, 600.0f);
    // The body is put back where it was when the rope was built.
    ExpectAt(PHYS_GetBodyPosition(crate->physicsBody), 30.0f, 0.0f, 600.0f);

    crate->physicsBody = nullptr;
    INSTANCE_Remove(crate, 0, 1);
    rope->processHandler(rope, &g_gameTracker);
    EXPECT_EQ(proxy->endStateA, kRopeEndFree);
    EXPECT_EQ(proxy->description.bodyA, nullptr);
}

TEST_F(RopeTest, AttachBodyTakesTheObjectItselfWhenItListsNoPartsAndNoneWithoutABody) {
    OpenRope();
    KitRopePlacement kp;
    std::vector<uint8_t> bytes = PHYSOBKIT_RopePlacement(kp);
    const auto* placement = reinterpret_cast<const RopePlacement*>(bytes.data() + 4);
    Instance* bare = Born(Load(2), Vector(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(PHYSOB_RopeAttachBody(placement, true, bare), nullptr);
    Instance* bodied = BodiedCrate(Vector(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(PHYSOB_RopeAttachBody(placement, true, bodied), bodied);
    bodied->physicsBody = nullptr;
}

// A save after the top was let go holds rope flags 1; restored into a new
// rope before it is built, the release is replayed when it is built.
TEST_F(RopeTest, ALetGoTopIsSavedAndReplayedWhenTheRestoredRopeIsBuilt) {
    OpenRope();
    Instance* rope = Born(Load(1), Vector(0.0f, 0.0f, 500.0f));
    rope->processHandler(rope, &g_gameTracker);
    MSG_Post<kMsgReleaseTop>(rope);
    EXPECT_EQ(ProxyOf(rope)->endStateA, kRopeEndFree);
    const auto* block = reinterpret_cast<const uint8_t*>(MSG_Query<kQuerySavedData>(rope));
    ASSERT_NE(block, nullptr);
    uint32_t saved[2];
    memcpy(saved, block + 16, sizeof saved);
    EXPECT_EQ(saved[1], 1u);

    Instance* again = Born(Load(1), Vector(0.0f, 0.0f, 500.0f));
    void* copy = MSG_Alloc(sizeof saved);
    memcpy(copy, saved, sizeof saved);
    MSG_Post<kMsgRestoreState>(again, Restore(sizeof saved, copy));
    EXPECT_EQ(ProxyOf(again), nullptr);
    again->processHandler(again, &g_gameTracker);
    ASSERT_NE(ProxyOf(again), nullptr);
    EXPECT_EQ(ProxyOf(again)->endStateA, kRopeEndFree);
    EXPECT_EQ(ProxyOf(again)->endStateB, kRopeEndFree);
}

// Level margins (10, 20, 5) for ropes: the box of a rope hanging from 0 to
// -1000 runs from 20 x sqrt 2 above its top to 10 x sqrt 2 below its foot
// and is 5 x sqrt 2 (and a little for the rope's length) wide.
TEST_F(RopeTest, TheBoundMarkupsBoxFollowsTheRopeGrownByTheLevelMargins) {
    std::vector<uint8_t> general(kGeneralGameDataSize, 0);
    uint8_t* savedGeneral = g_generalGameData;
    g_generalGameData = general.data();
    const float margins[3] = {10.0f, 20.0f, 5.0f};
    memcpy(general.data() + 180, margins, sizeof margins);
    MarkupManager* savedManager = g_markupManager;
    MarkupManager* manager = MARKUP_Create(2, 200);
    g_markupManager = manager;
    KitRope k;
    k.insetTop = k.insetBottom = 0.0f;
    OpenRope(k);
    MarkupRecord record{};
    record.flags = kMarkupRope;
    record.ownerIntroId = SAVE_TakeDynamicIntroId() + 1;
    MARKUP_AddRecords(manager, &record, 1, kMarkupAllKinds, nullptr);
    Instance* rope = Born(Load(1), Vector(0.0f, 0.0f, 0.0f));
    ASSERT_EQ(rope->introId, record.ownerIntroId);
    auto* link = reinterpret_cast<MarkupLink*>(uintptr_t(MSG_Query<kQueryRopeMarkup>(rope)));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->flags & kMarkupRope);
    PHYSOB_RopeBuildBetween(rope, Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, -1000.0f));
    rope->processHandler(rope, &g_gameTracker);
    ASSERT_NE(link->firstBox, nullptr);
    const Vector min = link->firstBox->min, max = link->firstBox->max;
    EXPECT_NEAR((min.z + max.z) * 0.5f, -492.929f, 1e-2f);
    EXPECT_NEAR((max.x - min.x) * 0.5f, 7.371f, 1e-2f);
    EXPECT_NEAR((max.y - min.y) * 0.5f, 7.371f, 1e-2f);
    EXPECT_NEAR((max.z - min.z) * 0.5f, 521.213f, 1e-2f);
    INSTANCE_Remove(rope, 0, 1);
    EXPECT_EQ(link->holder, nullptr);
    MARKUP_Destroy(manager);
    g_markupManager = savedManager;
    g_generalGameData = savedGeneral;
}

// A rope she could not climb keeps no markup, so her rope states never find
// it; the rope itself still hangs. Both kinds of rope hang 4200 here.
TEST_F(RopeTest, ARopeShorterThanTheShortestClimbableLineLosesItsMarkup) {
    std::vector<uint8_t> general(kGeneralGameDataSize, 0);
    uint8_t* savedGeneral = g_generalGameData;
    g_generalGameData = general.data();
    MarkupManager* savedManager = g_markupManager;
    MarkupManager* manager = MARKUP_Create(4, 200);
    g_markupManager = manager;
    std::vector<uint8_t> tuning(kPlayerTuningSize, 0);
    const PlayerTuning savedTuning = g_playerTuningBlock;
    g_playerTuningBlock = PlayerTuning{tuning.data()};
    OpenRope();
    struct Case {
        const char* what;
        bool placed;
        float shortestClimb;
        bool keepsMarkup;
    };
    const Case cases[] = {
        {"unplaced, longer than the shortest line", false, 4000.0f, true},
        {"unplaced, shorter", false, 4300.0f, false},
        {"placed, longer", true, 4199.0f, true},
        {"placed, shorter", true, 4201.0f, false},
        {"no shortest line in the tuning", true, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memcpy(tuning.data() + kTuningGrappleShortestClimb.offset, &c.shortestClimb, sizeof(float));
        MarkupRecord record{};
        record.flags = kMarkupRope;
        record.ownerIntroId = SAVE_TakeDynamicIntroId() + 1;
        MARKUP_AddRecords(manager, &record, 1, kMarkupAllKinds, nullptr);
        KitRopePlacement p;
        p.topMode = 0;
        p.bottomMode = 1;
        Instance* rope = c.placed ? PlacedRope(p, Vector(0.0f, 0.0f, 500.0f))
                                  : Born(Load(1), Vector(0.0f, 0.0f, 500.0f));
        ASSERT_EQ(rope->introId, record.ownerIntroId);
        auto* link = reinterpret_cast<MarkupLink*>(uintptr_t(MSG_Query<kQueryRopeMarkup>(rope)));
        ASSERT_NE(link, nullptr);
        rope->processHandler(rope, &g_gameTracker);
        ASSERT_NE(ProxyOf(rope), nullptr);
        EXPECT_FLOAT_EQ(ProxyOf(rope)->span, kRopeHangLength);
        EXPECT_EQ(MSG_Query<kQueryRopeMarkup>(rope) != 0, c.keepsMarkup);
        EXPECT_EQ(link->holder != nullptr, c.keepsMarkup);
        INSTANCE_Remove(rope, 0, 1);
        EXPECT_EQ(link->holder, nullptr);
    }
    g_playerTuningBlock = savedTuning;
    MARKUP_Destroy(manager);
    g_markupManager = savedManager;
    g_generalGameData = savedGeneral;
}

TEST_F(RopeTest, DamagedRopeDataEndsTheLoadNamingTheObject) {
    struct Case {
        const char* what;
        std::function<void(KitRope*)> change;
        const char* message;
    };
    const Case cases[] = {
        {"a damping that is no number", [](KitRope* r) { r->hangingDamping = NAN; },
         "object rope: rope data holds a setting that is not finite"},
        {"an endless gravity", [](KitRope* r) { r->gravity = INFINITY; },
         "object rope: rope data holds a setting that is not finite"},
        {"a negative inset", [](KitRope* r) { r->insetTop = -5.0f; }, "object rope: rope data has a negative inset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                KitRope r;
                c.change(&r);
                kit.objects = {Physical("rope", 1, PHYSOBKIT_RopeBlock(r))};
                Open();
                Load(1);
            },
            testing::ExitedWithCode(PC_FATAL_EXIT_CODE), c.message);
    }
}

}  // namespace

// Breakaway objects built from kit data: the hits that count toward the hit
// rule, a scripted rule no trigger names, a fuse whose animation ends first,
// reassembly, the saved record, and the load check of the block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "objects/breakaway.h"
#include "objects/physob_queries.h"
#include "physics/game_world.h"
#include "physics/instance_physics.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "platform/pc/fatal_error.h"
#include "tests/objects/physob_test_kit.h"
#include "world/instance/instance_messages.h"
#include "world/instance/lite_instance.h"
#include "world/messages/message_ring.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace physobtest;

constexpr int32_t kWallId = 1;
constexpr int16_t kPartMass = 10;
constexpr int32_t kCountedKind = 7, kOtherKind = 5;

class BreakawayTest : public PhysObTest {
public:
    BreakawayTest() {
        LITE_InitPool();
        PHYS_CreateGameWorld();
    }
    ~BreakawayTest() override {
        for (Instance* i = g_instanceActiveList; i; i = i->next)
            if (BreakawayRecord* r = PHYSOB_Breakaway(i)) {
                if (!(r->flags & kBreakBroken))
                    for (int32_t p = 0; p < r->parts.count; ++p)
                        if (Instance* part = r->parts.parts[p].Get()) part->physicsBody = nullptr;
                PARTSET_FreeAll(&r->parts);
            }
        for (Instance* i = g_instanceActiveList; i; i = i->next) PHYS_FreeInstancePhysics(i);
        while (g_liteActiveList) INSTANCE_RemoveLite(g_liteActiveList);
        PHYS_DestroyGameWorld();
    }

    // A wall of `models` bricks (one box of 20 and mass 10 each), one part a
    // brick.
    static ObjectDesc Wall(KitBreakaway k, int16_t models, std::vector<uint16_t> animations = {},
                           std::vector<ObjectDesc::Marker> markers = {}) {
        ObjectDesc o = Object("wall", kWallId);
        o.markers = markers;
        o.flags = kObjectPhysical;
        o.flags2 = kObjectMayBuildBody | (animations.empty() ? kObjectNoAnimations : 0);
        o.modelCount = models;
        o.collision = {{0, 1, 0, 0}};
        KitBox box;
        box.sides[0] = box.sides[1] = box.sides[2] = 20.0f;
        box.mass = kPartMass;
        o.boxes = {box};
        if (k.parts.empty())
            for (int16_t m = 0; m < models; ++m) {
                KitPart p;
                p.model = uint8_t(m);
                k.parts.push_back(p);
            }
        o.dataBlock = [k](SectionBuilder& b) { return PHYSOBKIT_PutBreakaway(b, k); };
        if (!animations.empty()) AddAnimations(&o, animations);
        return o;
    }
    void Build(const KitBreakaway& k, int16_t models, std::vector<uint16_t> animations = {},
               std::vector<ObjectDesc::Marker> markers = {}) {
        kit.objects = {Wall(k, models, animations, markers)};
        Open();
        wall = Born(Load(kWallId), Vector(0, 0, 100));
        record = PHYSOB_Breakaway(wall);
        ASSERT_NE(record, nullptr);
    }
    void Hit(int32_t kind) {
        HitPayload* hit = MSG_NewHit(nullptr, nullptr, 0, 10.0f, 0, 0, 0, -1, kind, 0, -1, 0, nullptr, nullptr, 255,
                                     -1, 0, nullptr, 0, 1.0f);
        MSG_Post<kMsgHit>(wall, hit);
        wall->processHandler(wall, &g_gameTracker);
    }
    bool Broken() { return INSTANCE_Query(wall, 193) == 1; }

    Instance* wall = nullptr;
    BreakawayRecord* record = nullptr;
};

KitBreakTrigger Trigger(uint16_t id, int16_t kind, std::vector<int32_t> kinds = {kCountedKind}) {
    KitBreakTrigger t;
    t.kinds = kinds;
    t.rule.id = id;
    t.rule.kind = kind;
    return t;
}

// Intact, the wall is one body of all its bricks; a hit rule of three hits
// breaks it on the third hit that passes the trigger's filter, the others
// not counting; then every brick has a body of its own.
TEST_F(BreakawayTest, TheThirdPassingHitBreaksTheWall) {
    KitBreakaway k;
    k.hits = 3;
    k.triggers = {Trigger(1, kRuleBreak)};
    Build(k, 3);
    ASSERT_NE(wall->physicsBody, nullptr);
    EXPECT_FLOAT_EQ(PHYS_GetBodyMass(wall->physicsBody), 3.0f * kPartMass);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(record->parts.parts[i].Get()->physicsBody, wall->physicsBody);
    const struct {
        int32_t kind;
        uint16_t hitsLeft;
        bool broken;
    } steps[] = {{kCountedKind, 2, false}, {kOtherKind, 2, false}, {kCountedKind, 1, false},
                 {kOtherKind, 1, false},   {kCountedKind, 0, true}};
    for (const auto& s : steps) {
        Hit(s.kind);
        EXPECT_EQ(INSTANCE_Query(wall, 293), s.hitsLeft);
        EXPECT_EQ(Broken(), s.broken);
    }
    EXPECT_EQ(wall->physicsBody, nullptr);
    RigidBody* bodies[3];
    for (int32_t i = 0; i < 3; ++i) {
        bodies[i] = record->parts.parts[i].Get()->physicsBody;
        ASSERT_NE(bodies[i], nullptr);
        EXPECT_FLOAT_EQ(PHYS_GetBodyMass(bodies[i]), float(kPartMass));
        EXPECT_EQ(record->parts.states[i].state, kPartReleased);
    }
    EXPECT_NE(bodies[0], bodies[1]);
    EXPECT_NE(bodies[1], bodies[2]);
}

// A wall whose data gives no hits breaks on the first hit that passes: the
// count stays at 0 rather than wrapping round to 65535.
TEST_F(BreakawayTest, AWallOfNoHitsBreaksOnTheFirstPassingHit) {
    KitBreakaway k;
    k.hits = 0;
    k.triggers = {Trigger(1, kRuleBreak)};
    Build(k, 2);
    Hit(kOtherKind);
    EXPECT_FALSE(Broken());
    Hit(kCountedKind);
    EXPECT_EQ(INSTANCE_Query(wall, 293), 0u);
    EXPECT_TRUE(Broken());
}

// A scripted rule id no trigger names drops the wall from the world joint
// and does nothing else; a named one breaks it.
TEST_F(BreakawayTest, AnUnknownScriptedRuleDropsTheWorldJointOnly) {
    KitBreakaway k;
    k.hangs = true;
    k.triggers = {Trigger(1, kRuleBreak)};
    Build(k, 2);
    ASSERT_NE(record->worldJoint, nullptr);
    INSTANCE_Post(wall, 0x80004f, 99);
    wall->processHandler(wall, &g_gameTracker);
    EXPECT_EQ(record->worldJoint, nullptr);
    EXPECT_FALSE(Broken());
    EXPECT_NE(wall->physicsBody, nullptr);
    INSTANCE_Post(wall, 0x80004f, 1);
    wall->processHandler(wall, &g_gameTracker);
    EXPECT_TRUE(Broken());
}

// A fused rule lights the fuse and plays its animation once; when the
// animation ends before the deadline the fuse goes out unbroken.
TEST_F(BreakawayTest, AFuseWhoseAnimationEndsFirstGoesOut) {
    KitBreakaway k;
    KitBreakTrigger t = Trigger(1, kRuleFusedBreak);
    t.rule.fuseAnim = 0;
    t.rule.fuseFrames = 300;
    t.rule.shakeAmplitude[0] = 2.0f;
    t.rule.shakeFrequency[0] = 0.5f;
    k.triggers = {t};
    Build(k, 2, {10});
    g_gameTracker.gameTimeMs = 1000;
    INSTANCE_Post(wall, 0x80004f, 1);
    wall->processHandler(wall, &g_gameTracker);
    ASSERT_EQ(INSTANCE_Query(wall, 192), 1u);
    EXPECT_EQ(record->fuseDeadline, 1000u + 10000u);  // 300 frames of a thirtieth of a second
    const int32_t frames = FramesUntil(wall, [&] { return INSTANCE_Query(wall, 192) == 0; }, 60);
    EXPECT_LE(frames, 12);
    EXPECT_FALSE(Broken());
}

// Bricks that each carry a box of their own come loose each where its box
// stands in the wall: two bricks side by side 40 apart and a third on top.
TEST_F(BreakawayTest, BricksWithBoxesOfTheirOwnComeLooseWhereTheyStood) {
    KitBreakaway k;
    k.triggers = {Trigger(1, kRuleBreak)};
    ObjectDesc o = Wall(k, 3);
    const float centres[3][3] = {{0.0f, -20.0f, 10.0f}, {0.0f, 20.0f, 10.0f}, {0.0f, 0.0f, 30.0f}};
    for (const auto& c : centres) {
        KitBox brick = o.boxes[0];
        brick.sides[1] = 40.0f;
        for (int i = 0; i < 3; ++i) brick.centre[i] = c[i];
        o.modelBoxes.push_back({brick});
    }
    kit.objects = {o};
    Open();
    wall = Born(Load(kWallId), Vector(0, 0, 100));
    record = PHYSOB_Breakaway(wall);
    ASSERT_NE(record, nullptr);
    INSTANCE_Post(wall, 0x80004f, 1);
    wall->processHandler(wall, &g_gameTracker);
    ASSERT_TRUE(Broken());
    Vector at[3];
    for (int32_t i = 0; i < 3; ++i) {
        RigidBody* body = record->parts.parts[i].Get()->physicsBody;
        ASSERT_NE(body, nullptr);
        at[i] = PHYS_GetBodyPosition(body);
    }
    for (int32_t i = 1; i < 3; ++i) {
        EXPECT_NEAR(at[i].x - at[0].x, centres[i][0] - centres[0][0], 1e-3f) << i;
        EXPECT_NEAR(at[i].y - at[0].y, centres[i][1] - centres[0][1], 1e-3f) << i;
        EXPECT_NEAR(at[i].z - at[0].z, centres[i][2] - centres[0][2], 1e-3f) << i;
    }
}

// Reassembly makes one body again of the bricks that are left.
TEST_F(BreakawayTest, ReassemblyRebuildsOneBodyOfTheRemainingParts) {
    KitBreakaway k;
    k.triggers = {Trigger(1, kRuleBreak)};
    Build(k, 3);
    INSTANCE_Post(wall, 0x80004f, 1);
    wall->processHandler(wall, &g_gameTracker);
    ASSERT_TRUE(Broken());
    INSTANCE_Post(wall, 0x8000b2, 1);
    EXPECT_EQ(record->parts.parts[1].Get(), nullptr);
    INSTANCE_Post(wall, 0x800080, 0);
    EXPECT_FALSE(Broken());
    ASSERT_NE(wall->physicsBody, nullptr);
    EXPECT_FLOAT_EQ(PHYS_GetBodyMass(wall->physicsBody), 2.0f * kPartMass);
    EXPECT_EQ(record->parts.parts[0].Get()->physicsBody, wall->physicsBody);
    EXPECT_EQ(record->parts.parts[2].Get()->physicsBody, wall->physicsBody);
}

// The saved record of a broken wall: 52 bytes and 32 a brick, the entries'
// offset (never an address) at +24. Restored into a fresh wall, a removed
// brick stays removed and the others lie where they were; a record shorter
// than the wall needs is ignored.
TEST_F(BreakawayTest, ASavedBrokenWallRestoresWithItsRemovedPart) {
    KitBreakaway k;
    k.triggers = {Trigger(1, kRuleBreak)};
    Build(k, 3);
    INSTANCE_Post(wall, 0x80004f, 1);
    wall->processHandler(wall, &g_gameTracker);
    INSTANCE_Post(wall, 0x8000b2, 1);
    RigidBody* moved = record->parts.parts[2].Get()->physicsBody;
    PHYS_SetBodyPosition(moved, Vector(40, -30, 250));
    const uint8_t* block = reinterpret_cast<const uint8_t*>(MSG_Query<kQuerySavedData>(wall));
    ASSERT_NE(block, nullptr);
    uint32_t size;
    memcpy(&size, block, 4);
    ASSERT_EQ(size, 52u + 3u * 32u);
    std::vector<uint8_t> saved(block + 16, block + 16 + size);
    uint32_t offset;
    memcpy(&offset, saved.data() + 24, 4);
    EXPECT_EQ(offset, 52u);

    Instance* fresh = Born(Load(kWallId), Vector(0, 0, 100));
    BreakawayRecord* r = PHYSOB_Breakaway(fresh);
    void* copy = MSG_Alloc(size);
    memcpy(copy, saved.data(), size);
    HOST_FlushDebugOutput();
    testing::internal::CaptureStderr();
    MSG_Post<kMsgRestoreState>(fresh, Restore(size - 1, copy));
    HOST_FlushDebugOutput();
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(INSTANCE_Query(fresh, 193), 0u);
    copy = MSG_Alloc(size);
    memcpy(copy, saved.data(), size);
    MSG_Post<kMsgRestoreState>(fresh, Restore(size, copy));
    EXPECT_EQ(INSTANCE_Query(fresh, 193), 1u);
    EXPECT_EQ(r->parts.parts[1].Get(), nullptr);
    ASSERT_NE(r->parts.parts[2].Get(), nullptr);
    RigidBody* body = r->parts.parts[2].Get()->physicsBody;
    ASSERT_NE(body, nullptr);
    const Vector at = PHYS_GetBodyPosition(body);
    EXPECT_NEAR(at.x, 40.0f, 1e-3f);
    EXPECT_NEAR(at.y, -30.0f, 1e-3f);
    EXPECT_NEAR(at.z, 250.0f, 1e-3f);
    for (int32_t p = 0; p < r->parts.count; ++p)
        if (Instance* part = r->parts.parts[p].Get()) EXPECT_NE(part->physicsBody, nullptr);

    // Into the wall that is broken already: its bricks' bodies are made
    // anew where the record has them.
    PHYS_SetBodyPosition(record->parts.parts[2].Get()->physicsBody, Vector(0, 0, 0));
    copy = MSG_Alloc(size);
    memcpy(copy, saved.data(), size);
    MSG_Post<kMsgRestoreState>(wall, Restore(size, copy));
    EXPECT_NEAR(PHYS_GetBodyPosition(record->parts.parts[2].Get()->physicsBody).z, 250.0f, 1e-3f);
    EXPECT_EQ(g_gameWorld->bodyCount, 4);  // two bricks in each wall
}

// Query 216 answers by the bit of the markers' mask, the asked bit taken
// mod 32; query 215 finds no point for an id none of the bricks carries.
TEST_F(BreakawayTest, MarkerQueriesAnswerByMaskBitAndId) {
    ObjectDesc::Marker marker;
    marker.key = 5;
    marker.targetBits = 0x4;
    Build(KitBreakaway{}, 2, {}, {marker});
    const struct {
        uint32_t bit;
        uint64_t answer;
    } bits[] = {{2, 1}, {3, 0}, {34, 1}};
    for (const auto& b : bits) EXPECT_EQ(INSTANCE_QueryWithData(wall, 216, b.bit), b.answer) << b.bit;
    auto* request = static_cast<ModelPointRequest*>(MSG_Alloc(sizeof(ModelPointRequest)));
    memset(request, 0, sizeof *request);
    request->id = 6;
    EXPECT_EQ(INSTANCE_QueryWithData(wall, 215, MSG_Word(request)), 0u);
    EXPECT_EQ(INSTANCE_QueryWithData(wall, 215, 0), 0u);
}

// Counts, records outside the file and numbers that are not finite refuse
// the object where it loads.
TEST_F(BreakawayTest, ABadBlockRefusesTheObject) {
    struct Case {
        const char* what;
        int16_t models;
        std::function<void(KitBreakaway*)> change;
        const char* message;
    };
    const Case cases[] = {
        {"29 parts", 29, [](KitBreakaway*) {}, "object wall: breakaway data holds more parts than an object may have"},
        {"a part past the models", 2,
         [](KitBreakaway* k) {
             k->parts = {KitPart{}};
             k->parts[0].model = 2;
         },
         "object wall: part list names a model"},
        {"an endless limit", 2, [](KitBreakaway* k) { k->triggers[0].limitB = INFINITY; },
         "object wall: break trigger holds a limit that is not finite"},
        {"an endless shake", 2, [](KitBreakaway* k) { k->triggers[0].rule.shakeFrequency[2] = NAN; },
         "object wall: break rule holds a value that is not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                KitBreakaway k;
                k.triggers = {Trigger(1, kRuleBreak)};
                c.change(&k);
                kit.objects = {Wall(k, c.models)};
                Open();
                Load(kWallId);
            },
            testing::ExitedWithCode(PC_FATAL_EXIT_CODE), c.message);
    }
}

}  // namespace

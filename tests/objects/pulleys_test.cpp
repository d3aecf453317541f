// Pulleys: they wait for both objects, join their parts' bodies over the
// fixed points, refuse a part without a body, and stay broken once their
// joint goes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "objects/families/pulleys.h"
#include "objects/part_sets.h"
#include "physics/game_world.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "tests/objects/physob_test_kit.h"
#include "world/instance/instance_messages.h"
#include "world/save/saved_memory.h"

namespace {

using namespace physobtest;

// The part lists the two loads answer (queries 317 and 318).
PartSet s_partsA, s_partsB;

uint64_t LoadQuery(PartSet* parts, uint32_t code) {
    if (code == 317) return uint64_t(parts->count);
    if (code == 318) return uint64_t(uintptr_t(parts));
    return 0;
}

class PulleyTest : public PhysObTest {
public:
    PulleyTest() {
        ownWorld = !g_gameWorld;
        if (ownWorld) PHYS_CreateGameWorld();
        kit.objects = {Physical("pulley", 1, PulleyBlock()), Object("load", 2)};
        Open();
        s_partsA = PartSet{};
        s_partsB = PartSet{};
    }
    ~PulleyTest() override {
        while (g_instanceActiveList) INSTANCE_Remove(g_instanceActiveList, 0, 1);
        for (RigidBody* body : bodies) PHYS_DestroyBody(g_gameWorld, body);
        if (ownWorld) PHYS_DestroyGameWorld();
    }
    static std::vector<uint8_t> PulleyBlock() {
        KitPhysObData d;
        d.family = kFamilyPulley;
        d.familyBytes.assign(sizeof(StripSettings), 0);
        return PHYSOBKIT_DataBlock(d);
    }
    // A load at the point: one part, with a body unless told otherwise.
    Instance* Load(PartSet* parts, const Vector& at, bool withBody = true) {
        Instance* load = Born(PhysObTest::Load(2), at);
        Instance* part = Born(PhysObTest::Load(2), at);
        if (withBody) {
            RigidBody* body = PHYS_CreateBody(g_gameWorld);
            PHYS_SetBodyPosition(body, at);
            bodies.push_back(body);
            part->physicsBody = body;
        }
        parts->parts[0] = part;
        parts->count = 1;
        load->queryHandler = parts == &s_partsA ? [](Instance*, uint32_t code) { return LoadQuery(&s_partsA, code); }
                                                : [](Instance*, uint32_t code) { return LoadQuery(&s_partsB, code); };
        return load;
    }
    // A pulley naming the two loads by the intro ids they will be born
    // with, and no fixed-point placements (both fixed points at the origin).
    Instance* Pulley(int32_t introA, int32_t introB, float ratio) {
        std::vector<uint8_t>& block = placements.emplace_back(4 + sizeof(PulleyPlacement), 0);
        const uint32_t kind = 16;
        memcpy(block.data(), &kind, 4);
        PulleyPlacement p{};
        p.objectIntroA = uint16_t(introA);
        p.objectIntroB = uint16_t(introB);
        p.partA = p.partB = 255;
        p.segmentA = p.segmentB = 0;
        p.ratio = ratio;
        memcpy(block.data() + 4, &p, sizeof p);
        return INSTANCE_BirthObject(1, Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f), block.data(),
                                    PhysObTest::Load(1), 0, 0);
    }
    int32_t Joints() const { return g_gameWorld->jointCount; }

    bool ownWorld = false;
    std::vector<RigidBody*> bodies;
    std::vector<std::vector<uint8_t>> placements;
};

TEST_F(PulleyTest, APulleyWaitsForBothLoadsAndJoinsTheirPartsOnTheFirstFrameBothLive) {
    // The pulley takes the next id, the loads and their parts the four after.
    const int32_t first = SAVE_TakeDynamicIntroId();
    const int32_t introA = first + 2, introB = first + 4;
    const int32_t before = Joints();
    Instance* pulley = Pulley(introA, introB, 2.0f);
    pulley->processHandler(pulley, &g_gameTracker);
    EXPECT_EQ(Joints(), before);
    Instance* a = Load(&s_partsA, Vector(0.0f, 0.0f, -300.0f));
    ASSERT_EQ(a->introId, introA);
    pulley->processHandler(pulley, &g_gameTracker);
    EXPECT_EQ(Joints(), before);  // B is still awaited, and the pulley stays
    EXPECT_FALSE(pulley->flags & INSTANCE_FLAG_DEAD);
    Instance* b = Load(&s_partsB, Vector(0.0f, 0.0f, -400.0f));
    ASSERT_EQ(b->introId, introB);
    pulley->processHandler(pulley, &g_gameTracker);
    ASSERT_EQ(Joints(), before + 1);
    const PhysicsJoint* joint = g_gameWorld->joints;
    EXPECT_EQ(joint->type, kJointPulley);
    // Both loads hang from the origin: 300 x 2 + 400.
    EXPECT_NEAR(joint->length, 1000.0f, 1e-3f);
    pulley->processHandler(pulley, &g_gameTracker);
    EXPECT_EQ(Joints(), before + 1);  // built once

    // The loads' bodies go: the pulley is broken and builds no more.
    for (RigidBody* body : bodies) PHYS_DestroyBody(g_gameWorld, body);
    bodies.clear();
    s_partsA.parts[0].Get()->physicsBody = nullptr;
    s_partsB.parts[0].Get()->physicsBody = nullptr;
    EXPECT_EQ(Joints(), before);
    RigidBody* fresh = PHYS_CreateBody(g_gameWorld);
    bodies.push_back(fresh);
    s_partsA.parts[0].Get()->physicsBody = fresh;
    s_partsB.parts[0].Get()->physicsBody = fresh;
    pulley->processHandler(pulley, &g_gameTracker);
    EXPECT_EQ(Joints(), before);
    s_partsA.parts[0].Get()->physicsBody = nullptr;
    s_partsB.parts[0].Get()->physicsBody = nullptr;
}

TEST_F(PulleyTest, APartWithoutABodyRemovesThePulley) {
    const int32_t first = SAVE_TakeDynamicIntroId();
    Instance* pulley = Pulley(first + 2, first + 4, 1.0f);
    Load(&s_partsA, Vector(0.0f, 0.0f, -300.0f), false);
    pulley->processHandler(pulley, &g_gameTracker);
    EXPECT_TRUE(pulley->flags & INSTANCE_FLAG_DEAD);
}

}  // namespace

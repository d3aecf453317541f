// The enemy's body in the physics world: its capsule from tuning, the
// capsule fitted to the pose, switching its geometries out of collision,
// the post-move follow with its contact messages and the deadly impact.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ai/enemy/collision_proxy.h"
#include "ai/enemy/enemy_physics.h"
#include "ai/states/enemy_state_machine.h"
#include "ai/states/state_registry.h"
#include "core/math/matrix.h"
#include "physics/character_proxy.h"
#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/contact.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "physics/instance_physics.h"
#include "physics/mass.h"
#include "physics/rigid_body.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "tools/ai/enemy_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"

namespace {

struct HeardMessage {
    uint32_t id;
    std::vector<uint8_t> data;
};
std::vector<HeardMessage>* s_heard = nullptr;

uint64_t RecordMessage(Instance*, const void* message) {
    const auto* m = static_cast<const uint32_t*>(message);
    HeardMessage h{m[0], {}};
    if (m[0] == kMsgProxyTouchedWorld || m[0] == kMsgProxyTouchedObject) {
        const size_t n = m[0] == kMsgProxyTouchedWorld ? 16 : sizeof(ContactPayload);
        const auto* p = reinterpret_cast<const uint8_t*>(uintptr_t(m[1]));
        if (p) h.data.assign(p, p + n);
    }
    if (s_heard) s_heard->push_back(h);
    return 1;
}

class EnemyPhysicsTest : public enemytest::EnemyFixture {
protected:
    EnemyPhysicsTest() {
        PHYS_CreateGameWorld();
        s_heard = &heard;
    }
    ~EnemyPhysicsTest() override {
        for (auto& e : records)
            if (e.second->characterProxy) ENEMY_DestroyCollisionProxy(e.second);
        s_heard = nullptr;
        PHYS_DestroyGameWorld();
    }
    // With the kit's default record as its current tuning, as creation
    // selects it.
    Instance* Enemy() {
        Instance* enemy = EnemyFixture::Enemy();
        Record(enemy)->chain.current = kit.data.defaultTuning.Get();
        return enemy;
    }
    Instance* Listening() {
        Instance* enemy = Enemy();
        Record(enemy)->messageCallback = RecordMessage;
        return enemy;
    }
    TuningProxyShape* Shape(const TuningProxyShape& shape) {
        TuningRecord* r = kit.Record(0);
        kit.List({r}, r);
        TuningProxyShape* t = kit.Sub(r, 196, shape);
        return t;
    }
    // Where the enemy's proxy body stands now, moved by the offset.
    static void Shove(Instance* enemy, const Vector& by) {
        RigidBody* body = enemy->characterProxy->body;
        const Vector at = PHYS_GetBodyPosition(body);
        PHYS_SetBodyPosition(body, Vector(at.x + by.x, at.y + by.y, at.z + by.z));
    }
    std::vector<HeardMessage> heard;
};

using enemytest::EnemyFixture;

TEST_F(EnemyPhysicsTest, TheCapsuleStandsOnTheBaseAsItsTuningShapesIt) {
    struct Case {
        const char* what;
        bool tuned;
        TuningProxyShape shape;
        float radius, length, mass;
        Vector offset;
    };
    // By hand: length = height - 2r; the offset's height r + vertical +
    // length |cos tilt| / 2; mass 3k / 16.
    const Case cases[] = {
        {"no tuning", false, {}, 100.0f, 248.0f, 10.3125f, Vector(0.0f, 0.0f, 288.0f)},
        {"upright", true, {30.0f, 200.0f, 20.0f, 10.0f, 0.0f, 16.0f, 1, {}}, 30.0f, 140.0f, 3.0f,
         Vector(0.0f, -10.0f, 120.0f)},
        {"tilted 60 degrees", true, {30.0f, 200.0f, 20.0f, 0.0f, 60.0f, 16.0f, 1, {}}, 30.0f, 140.0f, 3.0f,
         Vector(0.0f, 0.0f, 85.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.tuned) Shape(c.shape);
        Instance* enemy = Enemy();
        enemy->position = Vector(500.0f, -200.0f, 40.0f);
        ENEMY_CreateCollisionProxy(enemy);
        const CharacterProxy* p = enemy->characterProxy;
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->body, nullptr);
        EXPECT_FLOAT_EQ(p->radius, c.radius);
        EXPECT_FLOAT_EQ(p->length, c.length);
        EXPECT_NEAR(p->mass, c.mass, 1e-4f);
        EXPECT_NEAR(p->offset.x, c.offset.x, 1e-3f);
        EXPECT_NEAR(p->offset.y, c.offset.y, 1e-3f);
        EXPECT_NEAR(p->offset.z, c.offset.z, 1e-3f);
        const Vector body = PHYS_GetBodyPosition(p->body);
        EXPECT_NEAR(body.z, 40.0f + c.offset.z, 1e-3f);
        // The base it implies is where the enemy stands.
        const Vector base = PHYS_GetCharacterProxyBase(p);
        EXPECT_NEAR(base.x, 500.0f, 1e-3f);
        EXPECT_NEAR(base.y, -200.0f, 1e-3f);
        EXPECT_NEAR(base.z, 40.0f, 1e-3f);
        ENEMY_DestroyCollisionProxy(enemy);
        EXPECT_EQ(enemy->characterProxy, nullptr);
    }
}

TEST_F(EnemyPhysicsTest, WithoutAProxyTheSwitchesChangeOnlyFlags) {
    Instance* enemy = Enemy();
    EnemyRecord* r = Record(enemy);
    ENEMY_SetCollisionProxyPassive(enemy);
    EXPECT_EQ(r->flags & kEnemyProxyPassive, kEnemyProxyPassive);
    ENEMY_ResumeCollisionProxy(enemy);
    EXPECT_EQ(r->flags & kEnemyProxyPassive, 0u);
    ENEMY_DestroyCollisionProxy(enemy);
    EXPECT_EQ(enemy->characterProxy, nullptr);
    EXPECT_EQ(r->flags, 0u);

    // With one, passive leaves it touching nothing but what flag 4 takes,
    // and a disabled proxy is never made again.
    ENEMY_CreateCollisionProxy(enemy);
    ASSERT_NE(enemy->characterProxy, nullptr);
    ENEMY_SetCollisionProxyPassive(enemy);
    EXPECT_EQ(PHYS_GetGeomFlags(enemy->characterProxy->geometry), 0x04);
    ENEMY_ResumeCollisionProxy(enemy);
    EXPECT_NE(PHYS_GetGeomFlags(enemy->characterProxy->geometry), 0x04);
    ENEMY_DisableCollisionProxy(enemy);
    EXPECT_EQ(enemy->characterProxy, nullptr);
    ENEMY_CreateCollisionProxy(enemy);
    EXPECT_EQ(enemy->characterProxy, nullptr);
}

TEST_F(EnemyPhysicsTest, GeometriesSwitchedOffComeBackExceptThoseThatWereOff) {
    Instance* enemy = Enemy();
    InstanceGeomList list{};
    const uint8_t before[3] = {0x0F, 0x00, 0x2F};
    for (int32_t i = 0; i < 3; ++i) {
        list.geometries[i] = PHYS_CreateGeom(g_gameWorld);
        ASSERT_NE(list.geometries[i], nullptr);
        PHYS_SetGeomFlags(list.geometries[i], before[i]);
    }
    list.count = 3;
    enemy->collisionGeometry = &list;
    auto flags = [&](int32_t i) { return PHYS_GetGeomFlags(list.geometries[i]); };

    ENEMY_DisableGeometryCollision(enemy);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(flags(i), 0) << i;
    // Twice in a row: the second call must not take every geometry for one
    // that was off already.
    ENEMY_DisableGeometryCollision(enemy);
    // Something gave geometry 1 flags meanwhile: it was off, so it goes off.
    PHYS_SetGeomFlags(list.geometries[1], 0x0F);
    ENEMY_RestoreGeometryCollision(enemy);
    EXPECT_EQ(flags(0), 0x46);
    EXPECT_EQ(flags(1), 0);
    EXPECT_EQ(flags(2), 0x46);
    PHYS_SetGeomFlags(list.geometries[0], 0x0F);
    ENEMY_RestoreGeometryCollision(enemy);
    EXPECT_EQ(flags(0), 0x0F) << "a second restore changes nothing";
    enemy->collisionGeometry = nullptr;
    for (CollisionGeometry* g : list.geometries)
        if (g) PHYS_DestroyGeom(g_gameWorld, g);
}

// A body of segments whose translations the test lays out, for the fit.
class ProxyFitTest : public EnemyPhysicsTest {
protected:
    ProxyFitTest() {
        kit.data.objectType = 12;
        Shape({30.0f, 200.0f, 20.0f, 0.0f, 0.0f, 16.0f, 1, {}});
        model = ObjectModel{};
        modelSlot = &model;
        object.models = &modelSlot;
        object.modelCount = 1;
        enemy = Enemy();
        enemy->position = Vector(1000.0f, 0.0f, 0.0f);
        ENEMY_CreateCollisionProxy(enemy);
    }
    void Lay(const std::vector<Vector>& points) {
        matrices.assign(points.size(), MATH_IdentityMatrix);
        for (size_t i = 0; i < points.size(); ++i) matrices[i].SetTranslation(points[i]);
        model.segmentCount = int32_t(points.size());
        enemy->matrices = matrices.data();
    }
    ~ProxyFitTest() override { enemy->matrices = nullptr; }

    ObjectModel model;
    Ptr32<ObjectModel> modelSlot;
    std::vector<Matrix> matrices;
    Instance* enemy;
};

TEST_F(ProxyFitTest, TheCapsuleFollowsTheBodyAndLyingFlatGetsTheShortestAtTheFloor) {
    // Floor height: vertical 20 + r 30 = 50 above the enemy.
    struct Case {
        const char* what;
        std::vector<Vector> segments;  // world points; segment 0 is not read
        float length;
        Vector offset;  // in the enemy's frame
    };
    const Vector p(1000.0f, 0.0f, 0.0f);
    auto at = [&](float x, float y, float z) { return Vector(p.x + x, p.y + y, p.z + z); };
    const Case cases[] = {
        // Standing from 10 to 190: a below the floor climbs to 50, length
        // 190 - 50 - r = 110, b pulled in to 160; the middle at 105.
        {"standing", {at(0, 0, 0), at(0, 0, 10), at(0, 0, 100), at(0, 0, 190)}, 110.0f, Vector(0, 0, 105)},
        // Crouching from 60 to 130: both ends in by r, 70 - 60 = 10 long.
        {"crouching", {at(0, 0, 0), at(0, 0, 60), at(0, 0, 130)}, 10.0f, Vector(0, 0, 95)},
        // Lying between 10 and 20 high, all below the floor: the shortest
        // capsule at floor height, over the axis through segment 1.
        {"lying", {at(0, 0, 0), at(-80, 0, 10), at(0, 0, 20), at(80, 0, 15)}, 0.1f, Vector(-80, 0, 50)},
        // From 60 to 100: 40 - 2r is below 0.1, both ends meet in the middle.
        {"short", {at(0, 0, 0), at(0, 0, 60), at(0, 0, 100)}, 0.1f, Vector(0, 0, 80)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Record(enemy)->flags = kEnemyFitProxy;
        Lay(c.segments);
        ENEMY_RunProxyPoseJob(enemy);
        const CharacterProxy* prx = enemy->characterProxy;
        EXPECT_EQ(Record(enemy)->flags & kEnemyProxyFitted, kEnemyProxyFitted);
        EXPECT_NEAR(prx->requestedRadius, 30.0f, 1e-4f);
        EXPECT_NEAR(prx->requestedLength, c.length, 1e-3f);
        EXPECT_NEAR(prx->requestedOffset.x, c.offset.x, 1e-3f);
        EXPECT_NEAR(prx->requestedOffset.y, c.offset.y, 1e-3f);
        EXPECT_NEAR(prx->requestedOffset.z, c.offset.z, 1e-3f);
    }
    // The first frame without the fit flags brings the tuned shape back.
    Record(enemy)->flags = kEnemyProxyFitted;
    ENEMY_RunProxyPoseJob(enemy);
    EXPECT_EQ(Record(enemy)->flags & kEnemyProxyFitted, 0u);
    EXPECT_FLOAT_EQ(enemy->characterProxy->requestedLength, 140.0f);
    EXPECT_NEAR(enemy->characterProxy->requestedOffset.z, 120.0f, 1e-3f);
}

TEST_F(ProxyFitTest, AFitAlongTheBodyTurnsTheCapsuleOntoItsAxis) {
    // Segment 1 lies along x (its third row), the body stretched from x =
    // -100 to 100 at height 150, above the floor: both ends in by r.
    Record(enemy)->flags = kEnemyFitProxyBody;
    Lay({Vector(1000, 0, 0), Vector(1000, 0, 150), Vector(900, 0, 150), Vector(1100, 0, 160)});
    matrices[1].m[2][0] = 1.0f;
    matrices[1].m[2][1] = 0.0f;
    matrices[1].m[2][2] = 0.0f;
    ENEMY_RunProxyPoseJob(enemy);
    const CharacterProxy* p = enemy->characterProxy;
    EXPECT_NEAR(p->requestedLength, 200.0f - 60.0f, 1e-3f);
    // (0, 0, 1) carried onto x: a quarter turn about y.
    Vector up;
    p->requestedOrientation.RotateVector(&up, Vector(0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(std::fabs(up.x), 1.0f, 1e-4f);
    EXPECT_NEAR(up.z, 0.0f, 1e-4f);
    // Every segment on the axis: no spread, the tuned shape returns.
    Lay({Vector(1000, 0, 0), Vector(1000, 0, 150), Vector(900, 0, 150)});
    matrices[1].m[2][0] = 1.0f;
    matrices[1].m[2][2] = 0.0f;
    ENEMY_RunProxyPoseJob(enemy);
    EXPECT_EQ(Record(enemy)->flags & kEnemyProxyFitted, 0u);
    EXPECT_FLOAT_EQ(p->requestedLength, 140.0f);
}

TEST_F(EnemyPhysicsTest, AfterTheStepTheEnemyFollowsItsProxyAndHearsOfContactsPastOneUnit) {
    struct Case {
        const char* what;
        uint8_t followsHeight;
        Vector shove;
        bool contact;
        Vector moved;
        bool message;
    };
    const Case cases[] = {
        {"exactly one unit", 1, Vector(1.0f, 0.0f, 0.0f), true, Vector(1.0f, 0.0f, 0.0f), false},
        {"just past one unit", 1, Vector(1.01f, 0.0f, 0.0f), true, Vector(1.01f, 0.0f, 0.0f), true},
        {"no contacts", 1, Vector(0.0f, 5.0f, 0.0f), false, Vector(0.0f, 5.0f, 0.0f), false},
        {"height dropped", 0, Vector(0.0f, 0.0f, 40.0f), true, Vector(0.0f, 0.0f, 0.0f), false},
        {"height dropped, moved aside", 0, Vector(3.0f, 0.0f, 40.0f), true, Vector(3.0f, 0.0f, 0.0f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        heard.clear();
        Shape({30.0f, 200.0f, 20.0f, 0.0f, 0.0f, 16.0f, c.followsHeight, {}});
        Instance* enemy = Listening();
        enemy->position = Vector(100.0f, 100.0f, 0.0f);
        ENEMY_CreateCollisionProxy(enemy);
        CharacterProxy* p = enemy->characterProxy;
        Shove(enemy, c.shove);
        if (c.contact) {
            p->contactCount = 1;
            p->contacts[0] = ProxyContact{};
            p->contacts[0].normal = Vector(-1.0f, 0.0f, 0.0f);
        }
        ENEMY_FamilyPostMove(enemy, &g_gameTracker);
        EXPECT_NEAR(enemy->position.x, 100.0f + c.moved.x, 1e-3f);
        EXPECT_NEAR(enemy->position.y, 100.0f + c.moved.y, 1e-3f);
        EXPECT_NEAR(enemy->position.z, c.moved.z, 1e-3f);
        ASSERT_EQ(heard.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(heard[0].id, kMsgProxyTouchedWorld);
            Vector n;
            memcpy(&n, heard[0].data.data(), 16);
            EXPECT_EQ(n.x, -1.0f);
        }
    }
}

// The heroine's capsule (radius 20) walked straight at a guard standing on
// its default capsule (radius 100) with the kit guard's object flags: the
// walk stops where the two sides touch, 120 apart less the 2 units of skin
// the move leaves in contact. An enemy object without the flag that pairs
// it with her lets her walk through to where she was sent.
TEST_F(EnemyPhysicsTest, TheKitGuardStopsTheHeroineWalkingIntoIt) {
    const uint32_t guardFlags = ENEMYKIT_GuardObject("guard_01", kGuardObjectIds[0]).flags;
    struct Case {
        const char* what;
        uint32_t flags;
        float endX;  // where her capsule's centre ends
    };
    const Case cases[] = {
        {"the kit guard", guardFlags, 300.0f - 120.0f + 2.0f},
        {"an enemy object without the pairing flag", guardFlags & ~0x4u, 400.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        object.flags = c.flags;
        Instance* guard = Enemy();
        guard->position = Vector(300.0f, 0.0f, 0.0f);
        ENEMY_CreateCollisionProxy(guard);
        Instance* her = Enemy();
        CharacterProxy heroine;
        PHYS_InitCharacterProxy(&heroine);
        PHYS_CreateCharacterProxy(&heroine, her, 20.0f, 60.0f, 10.0f, 5.0f, 1000.0f, 1000.0f, kClassPlayer, 1);
        ASSERT_NE(heroine.body, nullptr);
        // Her capsule's centre at the guard's capsule's height.
        const float height = PHYS_GetBodyPosition(guard->characterProxy->body).z;
        PHYS_SetCharacterProxyBase(&heroine, Vector(100.0f, 0.0f, height));
        PHYS_SyncCharacterProxy(&heroine);
        // Sent in strides of 50 to 400, past the guard.
        for (float x = 150.0f; x <= 400.0f; x += 50.0f) {
            PHYS_SetCharacterProxyBase(&heroine, Vector(x, 0.0f, height));
            PHYS_UpdateCharacterProxy(&heroine);
            Vector v(50.0f, 0.0f, 0.0f);
            PHYS_MoveCharacterProxy(&heroine, &v, 0.5f, 0.0f);
        }
        EXPECT_NEAR(PHYS_GetBodyPosition(heroine.body).x, c.endX, 0.05f);
        PHYS_DestroyCharacterProxyBody(&heroine);
        ENEMY_DestroyCollisionProxy(guard);
    }
}

TEST_F(EnemyPhysicsTest, AContactWithAnotherBodyNamesItsOwnerWithTheLastNormalScanned) {
    Instance* enemy = Listening();
    Instance* crate = Enemy();
    ENEMY_CreateCollisionProxy(enemy);
    CharacterProxy* p = enemy->characterProxy;
    CollisionGeometry* other = PHYS_CreateGeom(g_gameWorld);
    GeomOwner owner{crate, nullptr, 0, nullptr};
    PHYS_SetGeomData(other, &owner);
    p->contactCount = 3;
    p->contacts[0] = ProxyContact{};
    p->contacts[0].normal = Vector(0.0f, 0.0f, 1.0f);
    p->contacts[1] = ProxyContact{};
    p->contacts[1].normal = Vector(0.0f, 1.0f, 0.0f);
    p->contacts[1].position = Vector(7.0f, 8.0f, 9.0f);
    p->contacts[1].other = other;
    p->contacts[2] = ProxyContact{};
    p->contacts[2].normal = Vector(1.0f, 0.0f, 0.0f);
    Shove(enemy, Vector(0.0f, -4.0f, 0.0f));
    ENEMY_FamilyPostMove(enemy, &g_gameTracker);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].id, kMsgProxyTouchedObject);
    ContactPayload c;
    memcpy(&c, heard[0].data.data(), sizeof c);
    EXPECT_EQ(c.instance.Get(), crate);
    EXPECT_EQ(c.first.y, 1.0f);
    EXPECT_EQ(c.second.z, 9.0f);
    PHYS_DestroyGeom(g_gameWorld, other);
}

TEST_F(EnemyPhysicsTest, NothingFollowsWhileARagdollDrivesItOrItHangsOnAParent) {
    Instance* enemy = Listening();
    Instance* parent = Enemy();
    ENEMY_CreateCollisionProxy(enemy);
    Shove(enemy, Vector(20.0f, 0.0f, 0.0f));
    InstanceBodyParts parts{};
    enemy->bodyParts = &parts;
    ENEMY_FamilyPostMove(enemy, &g_gameTracker);
    EXPECT_EQ(enemy->position.x, 0.0f);
    enemy->bodyParts = nullptr;
    enemy->parent = parent;
    ENEMY_FamilyPostMove(enemy, &g_gameTracker);
    EXPECT_EQ(enemy->position.x, 0.0f);
    enemy->parent = nullptr;
    ENEMY_FamilyPostMove(enemy, &g_gameTracker);
    EXPECT_NEAR(enemy->position.x, 20.0f, 1e-3f);
}

// A heavy body strikes an enemy riding a platform.
class ImpactTest : public EnemyPhysicsTest {
protected:
    ImpactTest() {
        enemy = Enemy();
        platform = Enemy();
        rock = Enemy();
        INSTANCE_RefSet(&Record(enemy)->follow.parent, platform);
        rockBody = PHYS_CreateBody(g_gameWorld);
        rock->physicsBody = rockBody;
    }
    ~ImpactTest() override {
        rock->physicsBody = nullptr;
        PHYS_DestroyBody(g_gameWorld, rockBody);
    }
    // The rock moving at the speed along -x into an enemy on its -x side,
    // the normal from the rock (first) towards the enemy.
    bool Strike(float speed, float mass, uint8_t kind = 0, const void* shape = nullptr) {
        MassProperties m;
        MASS_SetSphere(&m, mass, 10.0f);
        PHYS_SetBodyMass(rockBody, m);
        PHYS_SetBodyLinearVel(rockBody, Vector(-speed, 0.0f, 0.0f));
        point = ContactPoint{};
        point.position = PHYS_GetBodyPosition(rockBody);
        point.normal = Vector(-1.0f, 0.0f, 0.0f);
        point.firstBody = rockBody;
        CollisionRecord record{};
        record.ownInstance = enemy;
        record.otherInstance = rock;
        record.otherKind = kind;
        record.otherShape = shape;
        record.contact = &point;
        enemy->currentCollision = &record;
        Record(enemy)->stateMachine = EnemyStateMachine(Record(enemy), enemy);
        ENEMY_FamilyCollide(enemy, &g_gameTracker);
        enemy->currentCollision = nullptr;
        return Record(enemy)->stateMachine.channels[0].pending == kStateRowDieDirectional;
    }
    Instance* enemy;
    Instance* platform;
    Instance* rock;
    RigidBody* rockBody;
    ContactPoint point;
};

TEST_F(ImpactTest, OnlyAnImpactPastBothLimitsKillsARider) {
    struct Case {
        const char* what;
        float speed, mass;
        bool kills;
    };
    const Case cases[] = {
        {"speed exactly 50", 50.0f, 100.0f, false},
        {"momentum exactly 1000", 80.0f, 12.5f, false},
        {"past both", 50.5f, 20.0f, true},
        {"moving away", -200.0f, 100.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Strike(c.speed, c.mass), c.kills);
    }
    // However hard, nothing kills an enemy that rides no parent, nor a hit
    // by the parent it rides.
    INSTANCE_RefSet(&Record(enemy)->follow.parent, nullptr);
    EXPECT_FALSE(Strike(500.0f, 100.0f));
    INSTANCE_RefSet(&Record(enemy)->follow.parent, rock);
    EXPECT_FALSE(Strike(500.0f, 100.0f));
}

TEST_F(ImpactTest, AStrikingSphereOfTheOtherNeverKillsByImpact) {
    uint8_t sphere[kSphereShapeSize] = {};
    sphere[kSphereHitKind] = kPartKindStrike;
    EXPECT_FALSE(Strike(500.0f, 100.0f, kItemSphere, sphere));
    sphere[kSphereHitKind] = kPartKindStruck;
    EXPECT_TRUE(Strike(500.0f, 100.0f, kItemSphere, sphere));
}

TEST_F(ImpactTest, ARefusedDeathIsAskedAgainWithAnyPriorityAccepted) {
    // A current state that holds above the death's priority refuses the
    // first request.
    INSTANCE_RefSet(&Record(enemy)->follow.parent, platform);
    EnemyStateMachine& m = Record(enemy)->stateMachine;
    MassProperties mp;
    MASS_SetSphere(&mp, 100.0f, 10.0f);
    PHYS_SetBodyMass(rockBody, mp);
    PHYS_SetBodyLinearVel(rockBody, Vector(-300.0f, 0.0f, 0.0f));
    point = ContactPoint{};
    point.normal = Vector(-1.0f, 0.0f, 0.0f);
    point.firstBody = rockBody;
    CollisionRecord record{};
    record.otherInstance = rock;
    record.contact = &point;
    m.channels[0].current = kStateRowPlayAnim;
    ASSERT_FALSE(m.Request(0, kStateRowDieDirectional, nullptr)) << "the fixture's hold must refuse a death";
    enemy->currentCollision = &record;
    ENEMY_FamilyCollide(enemy, &g_gameTracker);
    enemy->currentCollision = nullptr;
    EXPECT_EQ(m.channels[0].pending, kStateRowDieDirectional);
    m.channels[0].current = -1;
}

}  // namespace

namespace {

std::vector<uint32_t>* s_posted = nullptr;

uint64_t RecordPost(Instance*, uint32_t code, uint32_t) {
    if (s_posted) s_posted->push_back(code);
    return 1;
}

// Collision records of the enemy's parts against another enemy's: a melee
// strike tells the struck one, a box tells the enemy where it was touched.
class CollideTest : public EnemyPhysicsTest {
protected:
    CollideTest() {
        enemy = Listening();
        other = Enemy();
        other->position = Vector(40.0f, 50.0f, 60.0f);
        other->messageHandler = RecordPost;
        s_posted = &posted;
        point.position = Vector(1.0f, 2.0f, 3.0f);
    }
    ~CollideTest() override { s_posted = nullptr; }
    // A sphere shape of the hit kind.
    const uint8_t* Sphere(uint8_t hitKind) {
        spheres.push_back(std::vector<uint8_t>(kSphereShapeSize, 0));
        spheres.back()[kSphereHitKind] = hitKind;
        return spheres.back().data();
    }
    void Collide(uint8_t ownKind, const void* ownShape, uint8_t otherKind, const void* otherShape, bool contact) {
        CollisionRecord record{};
        record.ownKind = ownKind;
        record.ownShape = ownShape;
        record.otherKind = otherKind;
        record.otherShape = otherShape;
        record.ownInstance = enemy;
        record.otherInstance = other;
        record.contact = contact ? &point : nullptr;
        enemy->currentCollision = &record;
        ENEMY_FamilyCollide(enemy, &g_gameTracker);
        enemy->currentCollision = nullptr;
    }
    Instance* enemy;
    Instance* other;
    ContactPoint point{};
    std::vector<uint32_t> posted;
    std::vector<std::vector<uint8_t>> spheres;
};

TEST_F(CollideTest, AStrikingSphereTellsTheStruckPartOnlyDuringAMeleeAttack) {
    struct Case {
        const char* what;
        uint8_t otherKind;
        uint8_t otherPart;
        bool attacking;
        bool struck;
    };
    const Case cases[] = {
        {"sphere on a struck part while attacking", kItemSphere, kPartKindStruck, true, true},
        {"not attacking", kItemSphere, kPartKindStruck, false, false},
        {"another part", kItemSphere, 0, true, false},
        {"a box", kItemBox, kPartKindStruck, true, false},
    };
    EnemyStateMachine& m = Record(enemy)->stateMachine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        posted.clear();
        heard.clear();
        m.channels[0].current = c.attacking ? kStateRowAttackMelee : -1;
        const void* shape = c.otherKind == kItemSphere ? Sphere(c.otherPart) : nullptr;
        Collide(kItemSphere, Sphere(kPartKindStrike), c.otherKind, shape, true);
        EXPECT_EQ(posted, c.struck ? std::vector<uint32_t>{0} : std::vector<uint32_t>{});
        // A striking part hears nothing of its own collisions, not even of a
        // box.
        EXPECT_TRUE(heard.empty());
    }
    m.channels[0].current = -1;
}

TEST_F(CollideTest, ABoxContactBringsThePointAndTheToucherOrNothingWithoutAPoint) {
    Collide(kItemSphere, Sphere(0), kItemBox, nullptr, true);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].id, kMsgProxyTouchedObject);
    ContactPayload c;
    ASSERT_EQ(heard[0].data.size(), sizeof c);
    memcpy(&c, heard[0].data.data(), sizeof c);
    EXPECT_EQ(c.instance.Get(), other);
    EXPECT_EQ(c.first.x, 1.0f);
    EXPECT_EQ(c.first.z, 3.0f);
    EXPECT_EQ(c.second.y, 50.0f);

    // A light-weight toucher is named by its owner, at its own position.
    Instance* owner = Enemy();
    other->flags |= INSTANCE_FLAG_LITE;
    other->parent = owner;
    heard.clear();
    Collide(kItemSphere, Sphere(0), kItemBox, nullptr, true);
    other->flags &= ~INSTANCE_FLAG_LITE;
    other->parent = nullptr;
    ASSERT_EQ(heard.size(), 1u);
    memcpy(&c, heard[0].data.data(), sizeof c);
    EXPECT_EQ(c.instance.Get(), owner);
    EXPECT_EQ(c.second.x, 40.0f);

    // Without a contact point the bump comes with no data; a sphere toucher
    // brings no bump at all.
    heard.clear();
    Collide(kItemSphere, Sphere(0), kItemBox, nullptr, false);
    Collide(kItemSphere, Sphere(0), kItemSphere, Sphere(0), true);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].id, kMsgProxyTouchedObject);
    EXPECT_TRUE(heard[0].data.empty());
}

TEST(ContactPoint, OnlyBoxAndMeshContactsHaveAPoint) {
    ContactPoint point{};
    point.position = Vector(4.0f, 5.0f, 6.0f);
    struct Case {
        uint8_t kind;
        bool has;
    };
    const Case cases[] = {{kItemSphere, false}, {3, true}, {kItemBox, true}, {kItemCapsule, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        CollisionRecord record{};
        record.otherKind = c.kind;
        record.contact = &point;
        Vector out(-1.0f, -1.0f, -1.0f);
        EXPECT_EQ(INSTANCE_GetContactPoint(&record, &out), c.has);
        EXPECT_EQ(out.y, c.has ? 5.0f : -1.0f);
        record.contact = nullptr;
        EXPECT_FALSE(INSTANCE_GetContactPoint(&record, &out));
    }
}

}  // namespace

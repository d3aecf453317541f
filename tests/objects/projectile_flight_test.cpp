// Projectiles launched in a small world: flight against hand-computed
// ballistics, what each behaviour code does on a struck instance or the
// world, the launch's own rules and the arc's band.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "objects/anim_sets.h"
#include "objects/families/checkpoints.h"
#include "objects/physob_queries.h"
#include "objects/physob_services.h"
#include "objects/projectiles/projectile.h"
#include "objects/projectiles/projectile_arc.h"
#include "objects/projectiles/projectile_flight.h"
#include "objects/projectiles/projectile_payloads.h"
#include "objects/projectiles/projectile_states.h"
#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/contact.h"
#include "physics/physics_world.h"
#include "physics/game_world.h"
#include "physics/instance_physics.h"
#include "physics/rigid_body.h"
#include "player/equipment/equipment.h"
#include "player/player_object.h"
#include "player/targets/target_lists.h"
#include "tests/objects/block_writes.h"
#include "tests/objects/physob_test_kit.h"
#include "world/instance/attachment.h"
#include "world/instance/instance_messages.h"
#include "world/instance/lite_instance.h"
#include "world/instance/model_queries.h"
#include "world/messages/message_ring.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace physobtest;

constexpr int32_t kPost = 1, kBolt = 2;


// A projectile's data block: no animations, no rest lifetime, no flight
// timer, no ground probe, unless the writes say otherwise.
std::vector<uint8_t> BoltBlock(const std::vector<Write>& writes) {
    KitPhysObData d;
    d.family = kFamilyProjectile;
    d.familyBytes.assign(sizeof(ProjectileData) - 8, 0);
    std::vector<uint8_t> block = PHYSOBKIT_DataBlock(d);
    std::vector<Write> all = {At<int16_t>(22, -1), At<int8_t>(35, -1)};
    for (uint32_t anim = 26; anim <= 34; ++anim) all.push_back(At<uint8_t>(anim, 255));
    all.push_back(At<uint8_t>(114, 255));
    all.insert(all.end(), writes.begin(), writes.end());
    Apply(&block, all);
    return block;
}

// What each recording instance heard.
std::map<const Instance*, std::vector<uint32_t>>* s_heard;
uint64_t Recording(Instance* instance, uint32_t code, uint32_t) {
    if (s_heard) (*s_heard)[instance].push_back(code);
    return 0;
}
// The aim point arcs strike: the instance's own position, written into the
// point the query is asked with.
uint64_t AimAtPosition(Instance* instance, uint32_t code) {
    if (code == kQueryHookPoint) {
        Vector* point = MSG_QueryData<kQueryHookPoint>();
        if (!point) return 0;
        *point = instance->position;
        return 1;
    }
    return PHYSOB_DefaultQuery(instance, code);
}
// The instance a returning projectile flies back to, as the heroine answers
// (her held item, or herself).
Instance* s_returnTo;
uint64_t ReturnPointQuery(Instance* instance, uint32_t code) {
    if (code == kQueryReturnPoint) return MSG_Word(s_returnTo);
    return PHYSOB_DefaultQuery(instance, code);
}

class ProjectileTest : public PhysObTest {
public:
    ProjectileTest() { s_heard = &heard; }
    ~ProjectileTest() override {
        s_heard = nullptr;
        g_gameTracker.gameFlags &= ~kTrackerRemoveProjectiles;
    }

    // The world once per test: the post (launcher and target) and one
    // projectile object per block, ids kBolt on; the first is fired.
    void World(const std::vector<std::vector<Write>>& bolts) {
        kit.objects = {Physical("post", kPost, PHYSOBKIT_DataBlock(Block(4)))};
        for (size_t i = 0; i < bolts.size(); ++i)
            kit.objects.push_back(Physical("bolt" + std::to_string(i), kBolt + int32_t(i), BoltBlock(bolts[i])));
        Open();
        for (size_t i = 0; i < bolts.size(); ++i) Load(kBolt + int32_t(i));
        launcher = Listening(Vector(0, 0, 0));
        target = Listening(Vector(0, -400, 0));
    }
    void World(const std::vector<Write>& bolt) { World(std::vector<std::vector<Write>>{bolt}); }
    // Fire the i-th projectile object from now on.
    void Use(int32_t i) { shot = kBolt + i; }
    Instance* Listening(const Vector& at) {
        Instance* post = Born(Load(kPost), at);
        post->messageHandler = Recording;
        return post;
    }
    // A straight shot along -y at 20 a frame, no gravity, damage 5.
    Instance* Fire(int32_t steer = 0x8000, float damage = 5.0f, int32_t radius = 0) {
        const Vector aim(0, -400, 0);
        return PHYSOB_LaunchProjectile(launcher, nullptr, &aim, 0, shot, 20.0f, damage, 6, radius, 0, 0, 0.0f, 0, 0,
                                       -1.0f, nullptr, 0.0f, steer, -1, -1, 0, -1.0f);
    }
    // One contact of the projectile's sphere (class byte 0) with other
    // (null: the world), pushed out by push.
    void Touch(Instance* bolt, Instance* other, const Vector& push) {
        CollisionRecord c{};
        c.push = push;
        c.otherKind = other ? 1 : 3;
        c.ownShape = ownShape;
        c.otherShape = otherShape;
        c.ownInstance = bolt;
        c.otherInstance = other;
        bolt->currentCollision = &c;
        bolt->collideHandler(bolt, &g_gameTracker);
        bolt->currentCollision = nullptr;
    }
    void EndFrame(Instance* bolt) { bolt->postMoveHandler(bolt, &g_gameTracker); }
    static std::string State(Instance* bolt) {
        if (bolt->flags & INSTANCE_FLAG_DEAD) return "removed";
        return PHYSOB_ProjStateName(PHYSOB_ProjRecord(bolt)->header.stateFn);
    }
    int32_t Count(const Instance* who, uint32_t code) {
        int32_t n = 0;
        for (uint32_t c : heard[who]) n += c == code;
        return n;
    }

    std::map<const Instance*, std::vector<uint32_t>> heard;
    uint8_t ownShape[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint8_t otherShape[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    Instance* launcher = nullptr;
    Instance* target = nullptr;
    int32_t shot = kBolt;
};

TEST_F(ProjectileTest, ABallisticShotFliesThroughItsPointAtItsTime) {
    World(std::vector<Write>{});
    const Vector aim(300, -150, 60);
    Instance* bolt = PHYSOB_LaunchProjectile(launcher, nullptr, &aim, 0, kBolt, 20.0f, 5.0f, 6, 0, 0, 0, -2.0f, 0, 0,
                                             -1.0f, nullptr, 0.0f, 0x8000, -1, -1, 0, 30.0f);
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(State(bolt), "flight");
    // Hand computation: v = (aim - start - g t^2 / 2) / t with t = 30, g = -2:
    // (10, -5, 32); after 15 frames z = 32 x 15 - 15^2 = 255.
    EXPECT_NEAR(bolt->velocity.z, 32.0f, 1e-4f);
    for (int frame = 1; frame <= 15; ++frame) bolt->processHandler(bolt, &g_gameTracker);
    EXPECT_NEAR(bolt->position.x, 150.0f, 1e-2f);
    EXPECT_NEAR(bolt->position.z, 255.0f, 1e-2f);
    for (int frame = 16; frame <= 30; ++frame) bolt->processHandler(bolt, &g_gameTracker);
    EXPECT_NEAR(bolt->position.x, 300.0f, 1e-2f);
    EXPECT_NEAR(bolt->position.y, -150.0f, 1e-2f);
    EXPECT_NEAR(bolt->position.z, 60.0f, 1e-2f);
}

TEST_F(ProjectileTest, ALaunchFollowsItsRules) {
    World(std::vector<Write>{});
    // An object that is not a projectile launches nothing and tells nobody.
    const Vector aim(0, -400, 0);
    EXPECT_EQ(PHYSOB_LaunchProjectile(launcher, nullptr, &aim, 0, kPost, 20.0f, 5.0f, 6, 0, 0, 0, 0.0f, 0, 0, -1.0f,
                                      nullptr, 0.0f, 0x8000, -1, -1, 0, -1.0f),
              nullptr);
    EXPECT_EQ(PHYSOB_LaunchProjectile(nullptr, nullptr, &aim, 0, kBolt, 20.0f, 5.0f, 6, 0, 0, 0, 0.0f, 0, 0, -1.0f,
                                      nullptr, 0.0f, 0x8000, -1, -1, 0, -1.0f),
              nullptr);
    EXPECT_TRUE(heard.empty());
    // A vertical speed limit of 0 flattens a rising shot.
    const Vector high(0, -400, 3000);
    Instance* flat = PHYSOB_LaunchProjectile(launcher, nullptr, &high, 0, kBolt, 20.0f, 5.0f, 6, 0, 0, 0, -2.0f, 0, 0,
                                             -1.0f, nullptr, 0.0f, 0x8000, -1, 0, 0, -1.0f);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->velocity.z, 0.0f);
    EXPECT_NEAR(flat->velocity.y, -20.0f, 1e-4f);
    // Without steering and no motion of its own it waits for guidance.
    Instance* still = Fire(0);
    EXPECT_EQ(still->velocity.x, 0.0f);
    EXPECT_EQ(still->velocity.y, 0.0f);
    EXPECT_EQ(MSG_Query<kQueryProjLauncher>(still), launcher);
    // A launch that names no live launcher is ignored.
    Instance* spawned = PHYSOB_SpawnProjectile(launcher, 0, kBolt);
    ASSERT_NE(spawned, nullptr);
    auto* launch = static_cast<ProjectileLaunch*>(MSG_Alloc(sizeof(ProjectileLaunch)));
    memset(static_cast<void*>(launch), 0, sizeof *launch);
    launch->launcher.SetRaw(0x1230);
    MSG_Post<kMsgProjLaunch>(spawned, launch);
    EXPECT_EQ(State(spawned), "ready");
    launch->launcher = launcher;
    MSG_Post<kMsgProjLaunch>(spawned, launch);
    EXPECT_EQ(State(spawned), "flight");
}

TEST_F(ProjectileTest, OnePerLauncherRemovesTheFirstAndStayReadyKeepsItsParent) {
    World({At<uint32_t>(8, kProjOnePerLauncher)});
    Instance* first = Fire();
    Instance* second = Fire();
    EXPECT_TRUE(first->flags & INSTANCE_FLAG_DEAD);
    EXPECT_FALSE(second->flags & INSTANCE_FLAG_DEAD);
}

TEST_F(ProjectileTest, AStayReadyLaunchFillsTheRecordButStaysOnItsParent) {
    World({At<uint32_t>(8, kProjStayReady)});
    Instance* bolt = Fire(0x8000, 7.0f);
    EXPECT_EQ(State(bolt), "ready");
    EXPECT_EQ(bolt->parent, launcher);
    EXPECT_EQ(PHYSOB_ProjRecord(bolt)->damage, 7.0f);
}

TEST_F(ProjectileTest, EachInstanceCodeGivesItsState) {
    struct Case {
        uint8_t code;
        const char* state;  // after the contact's frame
        bool stopped;
        bool hooked;  // after the next frame step
    };
    const Case cases[] = {
        {0, "flight", false, false}, {1, "flight", false, false}, {2, "hit", true, false}, {3, "hit", false, true},
        {4, "expire", false, false}, {5, "spent", false, false},  {6, "hit", false, false}, {9, "hit", true, false},
    };
    std::vector<std::vector<Write>> blocks;
    for (const Case& c : cases)
        blocks.push_back({At<uint8_t>(12, c.code), At<uint8_t>(113, 7), At<int8_t>(37, 2), At<float>(44, 100.0f),
                          At<float>(48, 1.0f)});
    World(blocks);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        heard.clear();
        Use(int32_t(&c - cases));
        Instance* bolt = Fire();
        Touch(bolt, target, Vector(0, 2, 0));
        EndFrame(bolt);
        EXPECT_EQ(State(bolt), c.state);
        EXPECT_EQ(bolt->velocity.IsNearZero(), c.stopped);
        if (c.code == 1) EXPECT_NEAR(bolt->velocity.y, 20.0f, 1e-4f);  // reflected off the push's plane
        EXPECT_EQ(Count(target, kMsgHit), 1);
        EXPECT_EQ(Count(target, 0x40046), 1);
        EXPECT_EQ(Count(launcher, kMsgProjStruck), 1);
        // Damage goes with the first impact.
        EXPECT_EQ(PHYSOB_ProjRecord(bolt)->damage, 0.0f);
        bolt->processHandler(bolt, &g_gameTracker);
        EXPECT_EQ(MSG_Query<kQueryLinked>(bolt) == target, c.hooked);
    }
}

TEST_F(ProjectileTest, EachWorldCodeGivesItsState) {
    struct Case {
        uint8_t code;
        Vector normal;
        const char* state;
        int32_t bounces;
    };
    const float s = std::sqrt(3.0f) / 2;
    const Case cases[] = {
        {0, {0, 0, 1}, "rest", 0},   {1, {0, 0, 1}, "hit", 1},       {1, {s, 0, 0.5f}, "hit", 0},
        {2, {0, 0, 1}, "rest", 0},   {4, {0, 0, 1}, "expire", 0},    {5, {0, 0, 1}, "spent", 0},
    };
    std::vector<std::vector<Write>> blocks;
    for (const Case& c : cases)
        blocks.push_back({At<uint8_t>(13, c.code), At<int8_t>(37, 2), At<float>(44, 100.0f), At<float>(48, 0.5f)});
    World(blocks);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        Use(int32_t(&c - cases));
        Instance* bolt = Fire();
        bolt->velocity = Vector(0, -20, -20);
        Touch(bolt, nullptr, Vector(c.normal.x * 3, c.normal.y * 3, c.normal.z * 3));
        EndFrame(bolt);
        EXPECT_EQ(State(bolt), c.state);
        EXPECT_EQ(PHYSOB_ProjRecord(bolt)->bounceCount, c.bounces);
    }
}

TEST_F(ProjectileTest, OfTwoContactsInAFrameTheDeeperIsStruck) {
    World({At<uint8_t>(12, 2)});
    Instance* near = Listening(Vector(0, -300, 0));
    Instance* bolt = Fire();
    Touch(bolt, near, Vector(0, 1, 0));
    Touch(bolt, target, Vector(0, 4, 0));
    Touch(bolt, near, Vector(0, 2, 0));
    EndFrame(bolt);
    EXPECT_EQ(Count(target, kMsgHit), 1);
    EXPECT_EQ(Count(near, kMsgHit), 0);
    EXPECT_NEAR(bolt->position.y, 4.0f, 1e-4f);  // pushed out by the deeper contact only
}

// A part of a breakaway or articulated object is a light-weight instance
// born from its owner's object: a bolt striking it strikes its owner.
TEST_F(ProjectileTest, ABoltStrikingAPartHitsThePartsOwner) {
    World({At<uint8_t>(12, 2)});
    LITE_InitPool();
    Instance* part = INSTANCE_BirthLite(1, Vector(0, -380, 0), Vector(0, 0, 0), target->object, 0, 0, 1);
    ASSERT_NE(part, nullptr);
    part->parent = target;
    Instance* bolt = Fire();
    Touch(bolt, part, Vector(0, 2, 0));
    EndFrame(bolt);
    EXPECT_EQ(Count(target, kMsgHit), 1);
    EXPECT_EQ(State(bolt), "hit");
    INSTANCE_RemoveLite(part);
}

TEST_F(ProjectileTest, ALauncherGoneMidFlightIsToldNothing) {
    World({At<uint8_t>(12, 2)});
    Instance* bolt = Fire();
    INSTANCE_Remove(launcher, 0, 0);
    EXPECT_EQ(MSG_Query<kQueryProjLauncher>(bolt), nullptr);
    Touch(bolt, target, Vector(0, 2, 0));
    EndFrame(bolt);
    EXPECT_EQ(Count(target, kMsgHit), 1);
    EXPECT_EQ(State(bolt), "hit");
}

TEST_F(ProjectileTest, TheTrackersFlagRemovesEveryProjectileAtItsNextStep) {
    World(std::vector<Write>{});
    Instance* a = Fire();
    Instance* b = Fire();
    g_gameTracker.gameFlags |= kTrackerRemoveProjectiles;
    a->processHandler(a, &g_gameTracker);
    b->processHandler(b, &g_gameTracker);
    EXPECT_EQ(State(a), "removed");
    EXPECT_EQ(State(b), "removed");
}

// A lever's use marks the game's state, not the word that clears the air of
// projectiles: a bolt fired while someone turns a lever flies on.
TEST_F(ProjectileTest, ABoltInFlightOutlivesALeversUse) {
    KitPhysObData lever = Block(kFamilyLever);
    lever.familyBytes.assign(sizeof(LeverData) - 8, 255);
    kit.objects = {Physical("post", kPost, PHYSOBKIT_DataBlock(Block(4))),
                   Physical("bolt0", kBolt, BoltBlock({})), Physical("lever", kBolt + 1, PHYSOBKIT_DataBlock(lever))};
    Open();
    Load(kBolt);
    launcher = Listening(Vector(0, 0, 0));
    target = Listening(Vector(0, -400, 0));
    Instance* handle = Born(Load(kBolt + 1));
    MSG_Post<kMsgUseSwitch>(handle);
    ASSERT_EQ(MSG_Query<kQueryLeverFrameA>(handle), 1u);  // the use is under way
    Instance* bolt = Fire();
    for (int frame = 0; frame < 3; ++frame) bolt->processHandler(bolt, &g_gameTracker);
    EXPECT_EQ(State(bolt), "flight");
    MSG_Post<kMsgAnimEnd>(handle, 0);
    bolt->processHandler(bolt, &g_gameTracker);
    EXPECT_EQ(State(bolt), "flight");
}

TEST_F(ProjectileTest, AReturnStartingWithin5UnitsOfItsPointEndsAtOnce) {
    World(std::vector<Write>{});
    launcher->queryHandler = ReturnPointQuery;
    s_returnTo = target;
    Instance* near = Fire();
    target->position = Vector(near->position.x + 3, near->position.y, near->position.z);
    MSG_Post<kMsgLetGo>(near, 0);
    EXPECT_EQ(State(near), "removed");
    Instance* far = Fire();
    target->position = Vector(far->position.x + 100, far->position.y, far->position.z);
    MSG_Post<kMsgLetGo>(far, 0);
    EXPECT_EQ(State(far), "return");
    EXPECT_NEAR(far->velocity.x, 10.0f, 1e-4f);  // a tenth of the way a frame
    EXPECT_EQ(Count(launcher, kMsgLetGo), 2);
}

TEST_F(ProjectileTest, AHookedInstanceThatWentIsNoLongerAttached) {
    World({At<uint8_t>(12, 3)});
    Instance* bolt = Fire();
    Touch(bolt, target, Vector(0, 2, 0));
    EndFrame(bolt);
    bolt->processHandler(bolt, &g_gameTracker);
    EXPECT_EQ(PHYSOB_QueryProjectile(bolt, kQueryLinked), MSG_Word(target));
    INSTANCE_Remove(target, 0, 0);
    EXPECT_EQ(PHYSOB_QueryProjectile(bolt, kQueryLinked), 0u);
}

TEST_F(ProjectileTest, AScatterLaunchOverAPitIsRemoved) {
    World({At<uint32_t>(8, kProjScatter), At<int16_t>(154, 100)});
    EXPECT_EQ(State(Fire()), "removed");
}

TEST_F(ProjectileTest, ABombDealsNoContactDamageAndItsBlastReachesTheAi) {
    Record();
    World({At<uint32_t>(8, kProjBombOnExpiry), At<uint8_t>(13, 4)});
    Instance* bomb = Fire(0x8000, 20.0f, 300);
    target->position = Vector(0, -200, 0);  // within the blast
    Touch(bomb, target, Vector(0, 2, 0));
    EndFrame(bomb);
    EXPECT_EQ(Count(target, kMsgHit), 0);
    bomb->processHandler(bomb, &g_gameTracker);
    Touch(bomb, nullptr, Vector(0, 0, 2));
    EndFrame(bomb);
    EXPECT_EQ(State(bomb), "expire");
    // The blast struck the post once and the AI heard it once.
    EXPECT_EQ(Count(target, kMsgHit), 1);
    EXPECT_EQ(NotedOf({"AI_BroadcastMessage"}).size(), 1u);
    bomb->processHandler(bomb, &g_gameTracker);
    EXPECT_EQ(Count(target, kMsgHit), 1);
}

// --- The grapple, for a scripted heroine ---------------------------------------------------

// The launcher is the heroine; the target is filed in the categories a case
// names, and she aims or not.
class GrappleTest : public ProjectileTest {
public:
    GrappleTest() {
        World({At<uint8_t>(12, 6)});
        s_player = PlayerData{};
        gPlayer = &s_player;
        g_gameTracker.playerInstance = launcher;
        g_playerTargets = PLAYER_CreateTargetLists();
    }
    ~GrappleTest() override {
        PLAYER_DestroyTargetLists(g_playerTargets);
        g_playerTargets = nullptr;
        gPlayer = nullptr;
        g_gameTracker.playerInstance = nullptr;
    }
    void File(Instance* instance, int32_t category) {
        g_playerTargets->categories[category]->AddCandidate(instance, 1u << category, -1);
    }
    // Fires at the target and runs the bolt until it leaves the hit state.
    Instance* GrappleAt(Instance* at) {
        Instance* bolt = Fire();
        Touch(bolt, at, Vector(0, 2, 0));
        EndFrame(bolt);
        for (int frame = 0; frame < 4 && State(bolt) == "hit"; ++frame) bolt->processHandler(bolt, &g_gameTracker);
        return bolt;
    }
    static inline PlayerData s_player;
};

TEST_F(GrappleTest, AValidTargetIsHookedAndAnInvalidOneSendsTheGrappleBack) {
    const struct {
        int32_t category;
        bool aiming;
        bool hooked;
    } cases[] = {
        {2, false, true},   // her grapple targets while she does not aim
        {3, false, false},
        {3, true, true},    // aiming: categories 3 and 8
        {8, true, true},
        {2, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "category " << c.category << (c.aiming ? " aiming" : ""));
        Instance* post = Listening(Vector(0, -400, 0));
        File(post, c.category);
        s_player.contactFlags = c.aiming ? 0x800 : 0;
        heard.clear();
        Instance* bolt = GrappleAt(post);
        EXPECT_EQ(State(bolt), c.hooked ? "attached" : "return");
        EXPECT_EQ(Count(post, kMsgPairOffer), c.hooked ? 1 : 0);
        EXPECT_EQ(Count(launcher, kMsgProjHooked) > 0, c.hooked);
        EXPECT_EQ(Count(launcher, kMsgLetGo), c.hooked ? 0 : 1);
        EXPECT_EQ(MSG_Query<kQueryLinked>(bolt) == post, c.hooked);
    }
}

TEST_F(GrappleTest, AHookedTargetThatJumpsTooFarIsLetGo) {
    const struct {
        float jump;
        const char* state;
    } cases[] = {{310.0f, "attached"}, {330.0f, "return"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jump);
        Instance* post = Listening(Vector(0, -400, 0));
        File(post, 2);
        heard.clear();
        Instance* bolt = GrappleAt(post);
        ASSERT_EQ(State(bolt), "attached");
        // The frame's pass keeps where it was before it runs.
        auto frame = [bolt] {
            bolt->previousPosition = bolt->position;
            bolt->processHandler(bolt, &g_gameTracker);
        };
        frame();  // riding along
        ASSERT_EQ(State(bolt), "attached");
        post->matrices[0].m[3][2] += c.jump;  // in one frame
        frame();
        EXPECT_EQ(State(bolt), c.state);
        EXPECT_EQ(Count(launcher, kMsgLetGo), std::string(c.state) == "return" ? 1 : 0);
    }
}

// Taking a hook out: what hangs on it lets go and stays, the hook goes, and
// the grapple in her slot 4 loses its held flag only when she holds the
// hook. An instance of another family is left alone.
TEST_F(GrappleTest, ARemovedHookLetsItsChildrenGoAndFreesHerGrappleOnlyWhenSheHoldsIt) {
    constexpr uint32_t kHeld = 0x800;
    Instance* grapple = Listening(Vector(0, 0, 0));
    PLAYER_SetSlotInstance(4, 0, grapple);
    ASSERT_EQ(PLAYER_GetSlotInstance(4, 0), grapple);
    const struct {
        const char* name;
        bool heldByHer;
    } cases[] = {{"held by her", true}, {"free", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grapple->flags |= kHeld;
        Instance* hook = Fire();
        ASSERT_NE(hook, nullptr);
        if (hook->parent) INSTANCE_Detach(hook);
        if (c.heldByHer) INSTANCE_Attach(hook, launcher, 0);
        Instance* hanging = Listening(Vector(0, -50, 0));
        INSTANCE_Attach(hanging, hook, 0);
        ASSERT_EQ(hanging->parent, hook);
        PHYSOB_RemoveHook(hook);
        EXPECT_NE(hook->flags & INSTANCE_FLAG_DEAD, 0u);
        EXPECT_EQ(hanging->parent, nullptr);
        EXPECT_EQ(hanging->flags & INSTANCE_FLAG_DEAD, 0u);
        EXPECT_EQ(grapple->flags & kHeld, c.heldByHer ? 0u : kHeld);
    }
    grapple->flags |= kHeld;
    Instance* post = Listening(Vector(0, -100, 0));
    INSTANCE_Attach(post, launcher, 0);
    PHYSOB_RemoveHook(post);
    EXPECT_EQ(post->flags & INSTANCE_FLAG_DEAD, 0u);
    EXPECT_EQ(grapple->flags & kHeld, kHeld);
    PLAYER_SetSlotInstance(4, 0, nullptr);
}

// --- Body mode --------------------------------------------------------------------------------

// A projectile with a body: one sphere of mass 4, no damping.
class BodyProjectileTest : public ProjectileTest {
public:
    BodyProjectileTest() {
        PHYS_CreateGameWorld();
        ObjectDesc shell = Object("shell", kBolt);
        shell.flags = kObjectPhysical;
        shell.flags2 = kObjectMayBuildBody;
        shell.collision = {{1, 0, 0, 0}};
        KitSphere sphere;
        sphere.radius = 8;
        sphere.mass = 4;
        shell.spheres = {sphere};
        const std::vector<uint8_t> block = BoltBlock({});
        shell.dataBlock = [block](SectionBuilder& b) {
            return PHYSOBKIT_PutDataBlockWithBodies(b, block, {{124, KitBody{}}});
        };
        kit.objects = {Physical("post", kPost, PHYSOBKIT_DataBlock(Block(4))), shell};
        Open();
        Load(kBolt);
        launcher = Listening(Vector(0, 0, 0));
        target = Listening(Vector(0, -400, 0));
    }
    ~BodyProjectileTest() override {
        for (Instance* i = g_instanceActiveList; i; i = i->next) PHYS_FreeInstancePhysics(i);
        PHYS_DestroyGameWorld();
    }
};

TEST_F(BodyProjectileTest, ItsVerticalAccelerationIsTheLaunchsGravity) {
    for (float gravity : {-1.5f, 0.0f, -6.0f}) {
        SCOPED_TRACE(gravity);
        const Vector aim(0, -400, 100);
        Instance* shell = PHYSOB_LaunchProjectile(launcher, nullptr, &aim, 0, kBolt, 20.0f, 0.0f, 6, 0, 0, 0,
                                                  gravity, 0, 0, -1.0f, nullptr, 0.0f, 0x8000, -1, -1, 0, -1.0f);
        ASSERT_NE(shell, nullptr);
        ASSERT_NE(shell->physicsBody, nullptr);
        auto frame = [&] {
            shell->processHandler(shell, &g_gameTracker);
            PHYS_StepGameWorld(1.0f);
        };
        frame();
        const Vector start = PHYS_GetBodyLinearVel(shell->physicsBody);
        for (int step = 0; step < 30; ++step) frame();
        const Vector end = PHYS_GetBodyLinearVel(shell->physicsBody);
        // 30 frames of the record's gravity, whatever the world's own; no
        // sideways pull.
        EXPECT_NEAR(end.z - start.z, 30.0f * gravity, 1e-2f);
        EXPECT_NEAR(end.x - start.x, 0.0f, 1e-3f);
        EXPECT_NEAR(end.y - start.y, 0.0f, 1e-3f);
        PHYSOB_RemoveProjectile(shell);
    }
}

// The physics world's contacts name geometries, whose user data are their
// owner records: a shell's contact with another instance's geometry strikes
// that instance, in either order of the pair, and only once.
TEST_F(BodyProjectileTest, ItsBodysContactsStrikeTheInstanceTheGeometryBelongsTo) {
    const Vector aim(0, -400, 0);
    Instance* shell = PHYSOB_LaunchProjectile(launcher, nullptr, &aim, 0, kBolt, 20.0f, 5.0f, 6, 0, 0, 0, 0.0f, 0, 0,
                                              -1.0f, nullptr, 0.0f, 0x8000, -1, -1, 0, -1.0f);
    ASSERT_NE(shell, nullptr);
    ASSERT_NE(shell->physicsBody, nullptr);
    CollisionGeometry* own = PHYS_GetBodyFirstGeom(shell->physicsBody);
    ASSERT_NE(own, nullptr);
    // The target's geometry, as the hit volumes' builder makes it.
    CollisionGeometry* theirs = PHYS_CreateGeom(g_gameWorld);
    ASSERT_NE(theirs, nullptr);
    auto* owner = static_cast<GeomOwner*>(MSG_Alloc(sizeof(GeomOwner)));
    *owner = GeomOwner{target, nullptr, 0, nullptr};
    PHYS_SetGeomData(theirs, owner);
    auto send = [&](uint32_t code, CollisionGeometry* first, CollisionGeometry* second) {
        auto* point = static_cast<ContactPoint*>(MSG_Alloc(sizeof(ContactPoint)));
        *point = ContactPoint{};
        point->firstGeometry = first;
        point->secondGeometry = second;
        point->secondBody = shell->physicsBody;
        auto* pair = static_cast<uint32_t*>(MSG_Alloc(8));
        pair[0] = MSG_Word(point);
        pair[1] = 1;
        PHYSOB_ProjBodyContacts(shell, code, MSG_Word(pair));
    };
    send(kMessageProxyContact, theirs, own);
    EXPECT_EQ(Count(target, kMsgHit), 1);
    EXPECT_EQ(Count(launcher, kMsgProjStruck), 1);
    // The same instance again is the last struck: no second hit.
    send(kMessagePhysicalContact, own, theirs);
    EXPECT_EQ(Count(target, kMsgHit), 1);
    PHYS_DestroyGeom(g_gameWorld, theirs);
    PHYSOB_RemoveProjectile(shell);
}

// --- Arcs ---------------------------------------------------------------------------------

// A band sweeping along -y from y = 100 to 0, 200 wide, the ends trailing
// by 30 (k = 30 / 100^2), 50 thick.
ArcBand Band() {
    return ArcBand{{0, 100, 0}, {0, 0, 0}, 200, 200, 0.003f, 50, 0, false};
}

TEST(ArcBandTest, ThePointsInsideLieBetweenTheParabolaAndTheDepth) {
    const uint8_t all[kArcEmitters] = {1, 1, 1, 1, 1, 1, 1, 1};
    const struct {
        Vector point;
        bool inside;
    } cases[] = {
        {{0, 10, 0}, true},      // just behind the leading middle
        {{0, -10, 0}, false},    // ahead of the front
        {{90, 35, 0}, true},     // behind the trailing end (at x = 90 the curve lies near 24.3)
        {{90, 20, 0}, false},    // ahead of it
        {{0, 10, 60}, false},    // beyond the thickness
        {{0, 10, -49}, true},
        {{105, 40, 0}, false},   // beyond the half width
        {{0, 125, 0}, true},     // the depth is 30 + the 100 swept
        {{0, 135, 0}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(PHYSOB_ArcContains(Band(), all, c.point), c.inside) << c.point.x << " " << c.point.y;
    // A switched-off cell lets its part of the band through.
    uint8_t gap[kArcEmitters] = {1, 1, 1, 1, 0, 1, 1, 1};
    EXPECT_FALSE(PHYSOB_ArcContains(Band(), gap, Vector(10, 10, 0)));
    // No width: nothing is inside and nothing divides by zero.
    ArcBand thin = Band();
    thin.toWidth = 0.0f;
    EXPECT_FALSE(PHYSOB_ArcContains(thin, all, Vector(0, 10, 0)));
}

class ArcTest : public ProjectileTest {
public:
    // Two arcs: growing over half the range, and at full width from the
    // start.
    ArcTest() {
        std::vector<std::vector<Write>> blocks;
        for (int16_t growth : {50, 0})
            blocks.push_back({At<uint8_t>(136, 2), At<int16_t>(140, 40), At<int16_t>(142, 200),
                              At<int16_t>(144, growth), At<int16_t>(146, 30), At<int16_t>(148, 50)});
        World(blocks);
    }
    Instance* Arc(float damage = 9.0f, int16_t growth = 50) {
        const Vector aim(0, -400, 0);
        return PHYSOB_LaunchProjectile(launcher, nullptr, &aim, 0, growth ? kBolt : kBolt + 1, 50.0f, damage, 3, 600,
                                       0, 0, 0.0f, 0, 0, -1.0f, nullptr, 0.0f, 0x8000, -1, -1, 0, -1.0f);
    }
    Instance* Struck(const Vector& at) {
        Instance* post = Listening(at);
        post->queryHandler = AimAtPosition;
        return post;
    }
};

TEST_F(ArcTest, EachInstanceIsStruckOnceAndASeventeenthPushesTheOldestOut) {
    Instance* arc = Arc();
    ASSERT_EQ(State(arc), "arc");
    const Vector inside(0, 10, 0), away(0, 5000, 0);
    std::vector<Instance*> posts;
    for (int i = 0; i < 17; ++i) posts.push_back(Struck(away));
    Vector points[kArcPoints];
    auto sweepWith = [&](std::vector<int> in) {
        for (Instance* p : posts) p->position = away;
        for (int i : in) posts[i]->position = inside;
        ASSERT_TRUE(PHYSOB_ProjArcSweep(arc, points, Band()));
    };
    // One at a time, so that the list holds them in this order.
    for (int i = 0; i < 16; ++i) sweepWith({i});
    // Staying inside strikes no one twice.
    sweepWith({0, 5, 15});
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Count(posts[i], kMsgHit), 1) << i;
    sweepWith({16});
    EXPECT_EQ(Count(posts[16], kMsgHit), 1);
    // The first struck left the list; the second is still in it.
    sweepWith({0, 1});
    EXPECT_EQ(Count(posts[0], kMsgHit), 2);
    EXPECT_EQ(Count(posts[1], kMsgHit), 1);
    EXPECT_EQ(Count(target, kMsgHit), 0);
}

TEST_F(ArcTest, TheArcGrowsAndIsRemovedPastItsRangeOrWithoutDamage) {
    Instance* arc = Arc();
    const ProjectileArcRecord* record = PHYSOB_ProjRecord(arc)->arc;
    arc->processHandler(arc, &g_gameTracker);
    // 50 of the range's 50% of 600 grown: 40 + 50 / 300 x 160.
    EXPECT_NEAR(record->width, 40.0f + 160.0f * 50.0f / 300.0f, 1e-3f);
    int frames = 1;
    while (State(arc) != "removed" && frames < 40) {
        arc->processHandler(arc, &g_gameTracker);
        ++frames;
    }
    EXPECT_EQ(frames, 13);  // 13 x 50 is the first step past 600

    EXPECT_EQ(State(Arc(9.0f, 0)), "arc");
    Instance* full = Arc(9.0f, 0);
    full->processHandler(full, &g_gameTracker);
    EXPECT_EQ(PHYSOB_ProjRecord(full)->arc->width, 200.0f);

    Instance* idle = Arc(0.0f);
    idle->processHandler(idle, &g_gameTracker);
    EXPECT_EQ(State(idle), "removed");
}

}  // namespace

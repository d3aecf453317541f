// Holding on to objects: hauling what her grapple line hooked on real
// joints (the motor joint's rest distance, the rope's reel-in, a carrier
// hauled instead of a bodiless object, an empty joint pool, a joint the
// world removes), working a turret with the stick within its limits, and
// moving with a carried object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "core/game_variables.h"
#include "core/math/angles.h"
#include "objects/projectiles/projectile.h"
#include "objects/projectiles/projectile_flight.h"
#include "objects/turrets/turret.h"
#include "physics/collision_items.h"
#include "physics/collider.h"
#include "physics/collision_geometry.h"
#include "physics/contact.h"
#include "physics/game_world.h"
#include "physics/mass.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "platform/host/registry.h"
#include "platform/pc/controllers.h"
#include "platform/pc/input_devices.h"
#include "platform/pc/fatal_error.h"
#include "player/blend/interpo_blend.h"
#include "player/player_input.h"
#include "player/states/interaction_actions.h"
#include "player/states/object_hold_states.h"
#include "tests/platform/pc/fake_host_input.h"
#include "tests/player/player_test_kit.h"
#include "tests/tools/test_files.h"
#include "tools/objects/physob_kit.h"
#include "world/instance/attachment.h"
#include "world/instance/instance_messages.h"

namespace {

using namespace playertest;

constexpr int32_t kLocalGrab = 39, kLocalHoldA = 40, kLocalHoldB = 41, kLocalTurret = 44, kLocalCarry = 31;
constexpr uint32_t kLetGo = 0x800087, kAnimEnd = 0x8000000;
constexpr int32_t kLetGoTransition = 25;
constexpr int32_t kTurretId = 5, kHandleId = 6;

// What the hooked handle answers: query 221 names the object it is linked
// to. The handle hears what is posted to it.
Instance* s_linked = nullptr;
std::vector<uint32_t>* s_handleHeard = nullptr;

uint64_t HandleQuery(Instance*, uint32_t code) {
    return code == 221 ? uintptr_t(s_linked) : 0;
}
uint64_t HandleMessage(Instance*, uint32_t code, uint32_t) {
    if (s_handleHeard) s_handleHeard->push_back(code);
    return 0;
}

float Dist(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z).Length();
}

class HoldTest : public PlayerTest {
public:
    ~HoldTest() override {
        // Her state goes first: it owns a joint of the world.
        if (machine && machine->owner) PLAYER_SetState(machine, kGroundMove, 0);
        s_linked = nullptr;
        s_handleHeard = nullptr;
        // The bodies the test gave go before the world is emptied.
        for (Instance* i : bodied)
            if (i->physicsBody) {
                PHYS_DestroyBody(g_gameWorld, i->physicsBody);
                i->physicsBody = nullptr;
            }
        if (g_gameWorld) PHYS_ClearWorld(g_gameWorld);
        if (ownWorld) PHYS_DestroyGameWorld();
        g_gameTracker.timeMult = savedTimeMult;
    }

    // The heroine with the real hold states; a handle hooked by her line
    // 300 east of her hand, linked to a crate with a body of mass 2 (or
    // none).
    void Prepare(bool objectBody = true, const PlayerKitTuning& tuning = {}) {
        Birth(tuning);
        ownWorld = !g_gameWorld;
        if (ownWorld) PHYS_CreateGameWorld();
        PHYS_ClearWorld(g_gameWorld);
        g_gameTracker.timeMult = 1.0f;
        machine->localFactoryTable[kLocalGrab] = PLAYER_MakeState<PlayerStateGrabObject>;
        machine->localFactoryTable[kLocalHoldA] = PLAYER_MakeState<PlayerStatePhysicsHoldA>;
        machine->localFactoryTable[kLocalHoldB] = PLAYER_MakeState<PlayerStatePhysicsHoldB>;
        hand = player->position;
        INSTANCE_GetSegmentPosition(player, 5, &hand);
        handle = Born(Load(kCrate), Vector(hand.x + 300.0f, hand.y, hand.z));
        crate = Born(Load(kCrate), handle->position);
        ASSERT_NE(handle, nullptr);
        ASSERT_NE(crate, nullptr);
        handle->parent = player;
        handle->queryHandler = HandleQuery;
        handle->messageHandler = HandleMessage;
        s_linked = crate;
        s_handleHeard = &handleHeard;
        INSTANCE_RefSet(&gPlayer->grabToolTarget, handle);
        if (objectBody) GiveBody(crate, 2.0f);
    }
    void GiveBody(Instance* instance, float mass) {
        instance->physicsBody = NewBody(mass);
        bodied.push_back(instance);
    }
    RigidBody* NewBody(float mass) {
        RigidBody* body = PHYS_CreateBody(g_gameWorld);
        MassProperties m{};
        MASS_SetSphere(&m, mass, 10.0f);
        PHYS_SetBodyMass(body, m);
        return body;
    }
    template <class State>
    State* Local() {
        return dynamic_cast<State*>(static_cast<PlayerState*>(object->top->local));
    }
    int32_t Requested() const { return gPlayer->blend ? gPlayer->blend->requestedVariant : -99; }
    void ClearRequest() {
        if (gPlayer->blend) gPlayer->blend->requestedVariant = -1;
    }
    void MoveHandle(float east) {
        handle->position = Vector(hand.x + east, hand.y, hand.z);
    }

    bool ownWorld = false;
    float savedTimeMult = g_gameTracker.timeMult;
    Vector hand{};
    Instance* handle = nullptr;
    Instance* crate = nullptr;
    std::vector<uint32_t> handleHeard;
    std::vector<Instance*> bodied;
};

// The motor joint holds the crate at the shortest reach seen: while the
// handle comes closer the rest distance follows it and the motor has no
// force; once it moves away the motor drives the crate back toward her
// hand by the excess, at the force limit of 660.
TEST_F(HoldTest, TheMotorJointsRestDistanceOnlyShrinks) {
    Prepare();
    Base(kLocalHoldA);
    auto* hold = Local<PlayerStatePhysicsHoldA>();
    ASSERT_NE(hold, nullptr);
    ASSERT_NE(hold->joint, nullptr);
    EXPECT_EQ(PHYS_GetJointBody1(hold->joint), nullptr);
    EXPECT_EQ(PHYS_GetJointBody2(hold->joint), crate->physicsBody);
    EXPECT_NEAR(hold->restDistance, 300.0f, 1e-3f);
    struct Step {
        float east;  // the handle's distance east of her hand
        float rest;  // the rest distance after the frame
        float pull;  // the motor's target along -x (toward her)
        float force;
    } steps[] = {
        {250.0f, 250.0f, 0.0f, 0.0f},    // closer: the rest distance follows
        {280.0f, 250.0f, 30.0f, 660.0f}, // farther: pulled back by the excess
        {200.0f, 200.0f, 0.0f, 0.0f},
        {200.0f, 200.0f, 0.0f, 0.0f},    // at rest: no force
        {210.0f, 200.0f, 10.0f, 660.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.east);
        MoveHandle(s.east);
        hold->Process(object, 0);
        ASSERT_NE(hold->joint, nullptr);
        EXPECT_NEAR(hold->restDistance, s.rest, 1e-3f);
        EXPECT_NEAR(PHYS_GetJointMotorTarget(hold->joint, 0), -s.pull, 1e-3f);
        EXPECT_NEAR(PHYS_GetJointMotorTarget(hold->joint, 1), 0.0f, 1e-3f);
        EXPECT_NEAR(PHYS_GetJointMotorTarget(hold->joint, 2), 0.0f, 1e-3f);
        for (int32_t axis = 0; axis < 3; ++axis) EXPECT_EQ(PHYS_GetJointMotorMaxForce(hold->joint, axis), s.force);
    }
    // The hold lasts 60 frames in all.
    ClearRequest();
    for (int32_t f = int32_t(std::size(steps)); f < 60; ++f) hold->Process(object, 0);
    EXPECT_EQ(Requested(), -1);
    hold->Process(object, 0);
    EXPECT_EQ(Requested(), kLetGoTransition);
}

// The rope reels in at the tuning's speed while the ends are more than
// twice its rest length apart, and by a tenth of the stretch nearer than
// that (pushing out when slack). Kit: rest 100, speed 10, force 2000.
// A hauled object held to the world by either hold's joint still meets the
// static world: a joint to the world without its collision flag would let
// the object sink through the floor while she hauls it.
TEST_F(HoldTest, AHauledObjectStillMeetsTheWorld) {
    Prepare();
    for (const int32_t local : {kLocalHoldA, kLocalHoldB}) {
        SCOPED_TRACE(local);
        Base(local);
        ASSERT_NE(crate->physicsBody, nullptr);
        const PhysicsJoint* joint = local == kLocalHoldA ? Local<PlayerStatePhysicsHoldA>()->joint
                                                         : Local<PlayerStatePhysicsHoldB>()->joint;
        ASSERT_NE(joint, nullptr);
        ASSERT_EQ(PHYS_GetJointBody1(joint), nullptr);
        EXPECT_FALSE(PHYS_AreBodiesJointed(crate->physicsBody, nullptr));
        PLAYER_SetState(machine, kGroundMove, 0);
    }
}

TEST_F(HoldTest, TheRopePullsInAtASpeedFarOffAndByTheStretchNear) {
    Prepare();
    Base(kLocalHoldB);
    auto* hold = Local<PlayerStatePhysicsHoldB>();
    ASSERT_NE(hold, nullptr);
    ASSERT_NE(hold->joint, nullptr);
    EXPECT_EQ(PHYS_GetJointType(hold->joint), kJointRope);
    const struct {
        float east, target;
    } cases[] = {{300.0f, -10.0f}, {201.0f, -10.0f}, {200.0f, -10.0f}, {150.0f, -5.0f}, {100.0f, 0.0f}, {80.0f, 2.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.east);
        MoveHandle(c.east);
        hold->Process(object, 0);
        ASSERT_NE(hold->joint, nullptr);
        EXPECT_NEAR(PHYS_GetJointMotorTarget(hold->joint, 0), c.target, 1e-3f);
        EXPECT_EQ(PHYS_GetJointMotorMaxForce(hold->joint, 0), 2000.0f);
        // Her end of the rope moves with her hand.
        EXPECT_NEAR(Dist(PHYS_GetJointAnchor(hold->joint), hand), 0.0f, 1e-3f);
    }
    // Letting go: the rope goes, the handle is told.
    handleHeard.clear();
    Base(kGroundMove);
    EXPECT_EQ(std::count(handleHeard.begin(), handleHeard.end(), kLetGo), 1);
}

// A handle whose object has no body, while she stands on a moving
// platform: both hauls pull the platform (the world to its body).
TEST_F(HoldTest, ABodilessObjectFromAPlatformHaulsThePlatform) {
    Prepare(false);
    Instance* platform = Born(Load(kCrate), Vector(0.0f, 0.0f, -50.0f));
    GiveBody(platform, 50.0f);
    PHYS_SetBodyLinearVel(platform->physicsBody, Vector(3.0f, 0.0f, 0.0f));
    gPlayer->carrier = platform;
    for (int32_t state : {kLocalHoldA, kLocalHoldB}) {
        SCOPED_TRACE(state);
        Base(state);
        PhysicsJoint* joint = state == kLocalHoldA ? Local<PlayerStatePhysicsHoldA>()->joint
                                                   : Local<PlayerStatePhysicsHoldB>()->joint;
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(PHYS_GetJointBody1(joint), nullptr);
        EXPECT_EQ(PHYS_GetJointBody2(joint), platform->physicsBody);
        ClearRequest();
        static_cast<PlayerState*>(object->top->local)->Process(object, 0);
        EXPECT_EQ(Requested(), -1);
        Base(kGroundMove);
    }
    gPlayer->carrier = nullptr;
}

// With every joint of the pool taken, both hauls start without one and
// leave at their first frame; a joint the world removes with the crate's
// body leaves no pointer behind, and the haul leaves at its next frame.
TEST_F(HoldTest, ALostJointEndsTheHaul) {
    Prepare();
    std::vector<PhysicsJoint*> taken;
    testing::internal::CaptureStderr();
    while (PhysicsJoint* j = PHYS_CreateJoint(g_gameWorld)) taken.push_back(j);
    testing::internal::GetCapturedStderr();
    // The motor haul asks to leave; the rope haul lets go of the line
    // (the handle then drops out of her hold).
    for (int32_t state : {kLocalHoldA, kLocalHoldB}) {
        SCOPED_TRACE(state);
        Base(state);
        ClearRequest();
        handleHeard.clear();
        static_cast<PlayerState*>(object->top->local)->Process(object, 0);
        if (state == kLocalHoldA) EXPECT_EQ(Requested(), kLetGoTransition);
        if (state == kLocalHoldB) EXPECT_EQ(std::count(handleHeard.begin(), handleHeard.end(), kLetGo), 1);
        Base(kGroundMove);
    }
    for (PhysicsJoint* j : taken) PHYS_DestroyJoint(g_gameWorld, j);

    for (int32_t state : {kLocalHoldA, kLocalHoldB}) {
        SCOPED_TRACE(state);
        GiveBody(crate, 2.0f);
        Base(state);
        auto joint = [&]() {
            return state == kLocalHoldA ? Local<PlayerStatePhysicsHoldA>()->joint
                                        : Local<PlayerStatePhysicsHoldB>()->joint;
        };
        ASSERT_NE(joint(), nullptr);
        PHYS_DestroyBody(g_gameWorld, crate->physicsBody);
        crate->physicsBody = nullptr;
        EXPECT_EQ(joint(), nullptr);
        ClearRequest();
        handleHeard.clear();
        static_cast<PlayerState*>(object->top->local)->Process(object, 0);
        if (state == kLocalHoldA) EXPECT_EQ(Requested(), kLetGoTransition);
        if (state == kLocalHoldB) EXPECT_EQ(std::count(handleHeard.begin(), handleHeard.end(), kLetGo), 1);
        Base(kGroundMove);  // nothing left to destroy
    }
}

// Holding the line: letting go (action 183) asks for the let-go transition;
// leaving for a haul keeps the handle, leaving for anything else lets go
// of it.
TEST_F(HoldTest, TheLineIsLetGoUnlessAHaulFollows) {
    Prepare();
    const struct {
        int32_t next;
        int letGo;
    } cases[] = {{kLocalHoldA, 0}, {kLocalHoldB, 0}, {kGroundMove, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next);
        Base(kLocalGrab);
        auto* grab = Local<PlayerStateGrabObject>();
        ASSERT_NE(grab, nullptr);
        ClearRequest();
        StateMessage press{0x80000000u | 183, 0};
        EXPECT_EQ(grab->HandleMessage(object, &press), nullptr);
        EXPECT_EQ(Requested(), kLetGoTransition);
        handleHeard.clear();
        PLAYER_SetState(machine, c.next, 0);
        EXPECT_EQ(std::count(handleHeard.begin(), handleHeard.end(), kLetGo), c.letGo);
        Base(kGroundMove);
    }
}

// The hold tuning is checked where it loads: each bad value ends the load
// naming the object and the value.
using HoldDataDeathTest = PlayerTest;

TEST_F(HoldDataDeathTest, BadHaulTuningEndsTheLoad) {
    const struct {
        const char* name;
        int index;
        float value;
        const char* message;
    } cases[] = {
        {"nyra_alpine", 0, 0.0f, "player tuning's haul rope rest length is not a finite positive number"},
        {"nyra_desert", 1, -1.0f, "player tuning's haul rope pull-in speed is not a finite positive number"},
        {"nyra_diver", 2, NAN, "player tuning's haul rope force limit is not a finite positive number"},
        {"nyra_evening", 0, INFINITY, "player tuning's haul rope rest length is not a finite positive number"},
    };
    kit.objects = {worldtest::Object("crate", kCrate)};
    for (size_t n = 0; n < std::size(cases); ++n) {
        PlayerKitTuning t;
        t.haulRope[cases[n].index] = cases[n].value;
        kit.objects.push_back(PLAYERKIT_Object(cases[n].name, 20 + int32_t(n), t));
    }
    Open();
    for (size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(cases[n].name);
        const std::string message = std::string("Bad data in object ") + cases[n].name + ": " + cases[n].message;
        EXPECT_EXIT(Load(20 + int32_t(n)), testing::ExitedWithCode(PC_FATAL_EXIT_CODE), message);
    }
}

// --- the turret ---------------------------------------------------------------------------

// The controllers on a scripted pad, so a test can hold the sticks.
struct Sticks {
    Sticks() {
        HOST_SetSettingsFolder(folder.Path().c_str());
        INPUT_SetHostInput(&host);
        testing::internal::CaptureStderr();
        PAD_Init();
        PAD_LoadKeyBindings();
        host.PlugPad(0);
        INPUT_Rescan();
        Frame();
        g_playerInputEnabled = 1;
    }
    ~Sticks() {
        PAD_Shutdown();
        INPUT_SetHostInput(nullptr);
        HOST_SetSettingsFolder(nullptr);
        testing::internal::GetCapturedStderr();
    }
    void Frame() {
        host.now += 33;
        PAD_UpdateAll();
    }
    // The left stick, full scale 1.
    void Left(float x, float y) {
        HostPadState s{};
        s.thumbLX = int16_t(std::lround(x * 32767.0f));
        s.thumbLY = int16_t(std::lround(y * 32767.0f));
        host.SetPad(0, s);
        Frame();
    }
    TempFolder folder;
    FakeHostInput host;
};

class TurretHoldTest : public PlayerTest {
public:
    ~TurretHoldTest() override {
        if (machine && machine->owner) PLAYER_SetState(machine, kGroundMove, 0);
        g_gameTracker.timeMult = savedTimeMult;
    }
    // The heroine beside a turret in her slot 23: yaw within ±30 degrees,
    // pitch -10 to 20, turned 0.05 and 0.03 radians a frame by a full
    // stick.
    void Prepare() {
        KitTurret t;
        t.base.stages = {{}};
        t.minYaw = -30;
        t.maxYaw = 30;
        t.minPitch = -10;
        t.maxPitch = 20;
        ObjectDesc turret = worldtest::Object("turret", kTurretId);
        turret.flags = kObjectPhysical;
        turret.dataBlock = [t](SectionBuilder& b) { return PHYSOBKIT_PutTurret(b, t); };
        kit.objects = {worldtest::Object("crate", kCrate), PLAYERKIT_Object("nyra", kNyra), turret};
        Open();
        player = Born(Load(kNyra));
        ASSERT_NE(player, nullptr);
        machine = g_playerStateMachine;
        machine->Step();
        machine->Step();
        for (StateFactory& f : machine->localFactoryTable) f = MakeLoggingState;
        machine->localFactoryTable[kLocalTurret] = PLAYER_MakeState<PlayerStateTurnWheel>;
        object = machine->owner;
        device = Born(Load(kTurretId), Vector(0.0f, 200.0f, 0.0f));
        ASSERT_NE(device, nullptr);
        gPlayer->interactionSlots[23].instance = device;
        gPlayer->interactionMask = 1u << 23;
        g_gameTracker.timeMult = 1.0f;
        GAMEVAR_Set(14, 1.0f, false);
        GAMEVAR_Set(15, 1.0f, false);
    }
    PlayerStateTurnWheel* Wheel() {
        return dynamic_cast<PlayerStateTurnWheel*>(static_cast<PlayerState*>(object->top->local));
    }
    void Tell(uint32_t code) {
        StateMessage m{code, 0};
        Wheel()->HandleMessage(object, &m);
    }

    Instance* device = nullptr;
    float savedTimeMult = g_gameTracker.timeMult;
};

// Taking hold, turning and letting go: the stick turns the turret at its
// rates until its limits stop it, the state's angles stopping with it; the
// leave key lets go of it, and the end of the leaving animation stands her
// up.
TEST_F(TurretHoldTest, TakeHoldTurnWithinTheLimitsLetGo) {
    Sticks sticks;
    Prepare();
    PLAYER_SetState(machine, kLocalTurret, 0);
    PlayerStateTurnWheel* wheel = Wheel();
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->device, device);
    EXPECT_EQ(PHYSOB_GetTurretOperator(device), player);
    EXPECT_EQ(gPlayer->statePhase, 0);
    // Taking hold: no turning until the first animation ends.
    sticks.Left(1.0f, 0.0f);
    wheel->Process(object, 0);
    EXPECT_EQ(PHYSOB_Turret(device)->yaw, 0.0f);
    Tell(kAnimEnd);
    EXPECT_EQ(gPlayer->statePhase, 1);
    ASSERT_NEAR(PAD_GetController(0)->GetAxis(0), 1.0f, 1e-3f);

    // Stick right turns the yaw down by 0.05 a frame: 30 degrees (0.5236)
    // is reached after 10.47 frames; 11 frames stop at the limit.
    const float limit = 30.0f * kMathPi / 180.0f;
    for (int f = 1; f <= 12; ++f) {
        wheel->Process(object, 0);
        const float expected = std::max(-0.05f * float(f), -limit);
        ASSERT_NEAR(PHYSOB_Turret(device)->yaw, expected, 1e-4f) << f;
        ASSERT_NEAR(wheel->yaw, expected, 1e-4f) << f;
    }
    // Back the other way at once: the state did not wind up past the limit.
    sticks.Left(-1.0f, 0.0f);
    wheel->Process(object, 0);
    EXPECT_NEAR(PHYSOB_Turret(device)->yaw, -limit + 0.05f, 1e-4f);
    // Stick down raises the pitch by 0.03 a frame up to 20 degrees.
    sticks.Left(0.0f, -1.0f);
    for (int f = 0; f < 20; ++f) wheel->Process(object, 0);
    EXPECT_NEAR(PHYSOB_Turret(device)->pitch, 20.0f * kMathPi / 180.0f, 1e-4f);
    EXPECT_NEAR(wheel->pitch, 20.0f * kMathPi / 180.0f, 1e-4f);

    // Letting go.
    Tell(0x80000000u | 202);
    EXPECT_EQ(gPlayer->statePhase, 2);
    EXPECT_EQ(PHYSOB_GetTurretOperator(device), nullptr);
    g_stateLog.clear();
    Tell(kAnimEnd);
    EXPECT_EQ(machine->BaseIndex(), kGroundMove);
}

// --- the carried object -------------------------------------------------------------------

// Moving with a carried object taken through the grapple line: the
// animation event lets go of the hooked object once it has been taken up
// and asks for transition 1; leaving the state ends the action.
TEST_F(HoldTest, TheCarriedObjectIsLetGoAtTheAnimationEvent) {
    Prepare();
    machine->localFactoryTable[kLocalCarry] = PLAYER_MakeState<PlayerStateHoldObjectMove>;
    InteractionActionRecord record{};
    record.kind = 4;
    record.flags = INTERACT_THROUGH_HOOK;
    record.segment = -1;
    record.event = 255;
    record.actionAnim = record.deliveryAnim = record.followUpAnim = -1;
    gPlayer->interactBlock = &record;
    gPlayer->carryTaken = 0;
    Base(kLocalCarry);
    auto* carry = dynamic_cast<PlayerStateHoldObjectMove*>(static_cast<PlayerState*>(object->top->local));
    ASSERT_NE(carry, nullptr);
    EXPECT_EQ(gPlayerMoveFlags, 0x51u);
    // Not yet taken up: the event lets nothing go.
    handleHeard.clear();
    StateMessage event{kAnimEnd, 0};
    EXPECT_EQ(carry->HandleMessage(object, &event), nullptr);
    EXPECT_TRUE(handleHeard.empty());
    gPlayer->carryTaken = 1;
    EXPECT_EQ(carry->HandleMessage(object, &event), nullptr);
    EXPECT_EQ(std::count(handleHeard.begin(), handleHeard.end(), kLetGo), 1);
    Base(kGroundMove);
    EXPECT_EQ(gPlayer->interactBlock, nullptr);
}

// --- the turret push ----------------------------------------------------------------------

// A shot of the kind her tuning names (+792) that meets her, or her own
// turret (+794), while she works a turret is pushed on along her facing at
// its body's horizontal speed, once; other shots, other objects and other
// states push nothing.
class TurretPushTest : public PlayerTest {
public:
    static constexpr int32_t kShell = 7, kOtherShell = 8;
    ~TurretPushTest() override {
        for (Instance* i : {shell, other})
            if (i && i->physicsBody) {
                PHYS_DestroyBody(g_gameWorld, i->physicsBody);
                i->physicsBody = nullptr;
            }
        if (ownWorld) PHYS_DestroyGameWorld();
    }
    static ObjectDesc Shell(const char* name, int32_t id) {
        KitPhysObData d;
        d.family = kFamilyProjectile;
        d.familyBytes.assign(sizeof(ProjectileData) - 8, 0);
        std::vector<uint8_t> block = PHYSOBKIT_DataBlock(d);
        const int16_t none = -1;
        memcpy(block.data() + 22, &none, 2);
        block[35] = 0xFF;
        for (uint32_t anim = 26; anim <= 34; ++anim) block[anim] = 255;
        block[114] = 255;
        ObjectDesc o = worldtest::Object(name, id);
        o.flags = kObjectPhysical;
        o.dataBlock = [block](SectionBuilder& b) { return PHYSOBKIT_PutDataBlock(b, block); };
        return o;
    }
    void Prepare() {
        PlayerKitTuning t;
        t.turretShot = kShell;
        t.ownDevice = kTurretId;
        kit.objects = {worldtest::Object("crate", kCrate), PLAYERKIT_Object("nyra", kNyra, t),
                       worldtest::Object("turret", kTurretId), Shell("shell", kShell),
                       Shell("shell2", kOtherShell)};
        Open();
        player = Born(Load(kNyra));
        ASSERT_NE(player, nullptr);
        machine = g_playerStateMachine;
        machine->Step();
        machine->Step();
        for (StateFactory& f : machine->localFactoryTable) f = MakeLoggingState;
        object = machine->owner;
        ownWorld = !g_gameWorld;
        if (ownWorld) PHYS_CreateGameWorld();
        turret = Born(Load(kTurretId), Vector(0, 100, 0));
        crate = Born(Load(kCrate), Vector(0, 200, 0));
        shell = Born(Load(kShell), Vector(0, 50, 0));
        other = Born(Load(kOtherShell), Vector(0, 50, 0));
        for (Instance* i : {shell, other}) {
            ASSERT_NE(PHYSOB_ProjRecord(i), nullptr);
            i->physicsBody = PHYS_CreateBody(g_gameWorld);
            PHYS_SetBodyLinearVel(i->physicsBody, Vector(3.0f, -4.0f, 7.0f));
        }
    }
    // The shot touches `with`: one contact record handed over as the
    // physics does, from the game thread's stack, each geometry naming its
    // instance through its owner record.
    void Touch(Instance* shot, Instance* with) {
        owners[0] = GeomOwner{shot, nullptr, 0, nullptr};
        owners[1] = GeomOwner{with, nullptr, 0, nullptr};
        geometries[0].userData = &owners[0];
        geometries[1].userData = &owners[1];
        ContactPoint contacts[1]{};
        contacts[0].firstGeometry = &geometries[0];
        contacts[0].secondGeometry = &geometries[1];
        const uint32_t pair[2] = {uint32_t(uintptr_t(contacts)), 1};
        PHYSOB_ProjBodyContacts(shot, 0x800302, uint32_t(uintptr_t(pair)));
    }

    bool ownWorld = false;
    Instance *turret = nullptr, *crate = nullptr, *shell = nullptr, *other = nullptr;
    CollisionGeometry geometries[2]{};
    GeomOwner owners[2]{};
};

TEST_F(TurretPushTest, AShotOfHerTurretIsPushedOnAlongHerFacingOnce) {
    Prepare();
    player->rotation.z = kMathPi / 2.0f;  // facing +x: (0, -1) turned a quarter
    struct Case {
        const char* what;
        int32_t state;
        bool ownShell;
        int which;  // 0 her, 1 her turret, 2 a crate
        bool armed;
    } cases[] = {
        {"her, at her turret", kLocalTurret, true, 0, true},
        {"her turret", kLocalTurret, true, 1, true},
        {"a crate", kLocalTurret, true, 2, false},
        {"another shot", kLocalTurret, false, 0, false},
        {"standing", kGroundMove, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Base(c.state);
        Instance* shot = c.ownShell ? shell : other;
        ProjectileRecord* r = PHYSOB_ProjRecord(shot);
        r->pushApply = r->pushed = 0;
        r->pushVelocity = Vector(0, 0, 0);
        Instance* with[] = {player, turret, crate};
        Touch(shot, with[c.which]);
        EXPECT_EQ(r->pushApply, c.armed ? 1 : 0);
        if (!c.armed) continue;
        // Horizontal speed 5, along her facing.
        EXPECT_NEAR(r->pushVelocity.x, 5.0f, 1e-4f);
        EXPECT_NEAR(r->pushVelocity.y, 0.0f, 1e-4f);
        EXPECT_NEAR(r->pushVelocity.z, 0.0f, 1e-4f);
        // Once: a later contact arms nothing more.
        r->pushApply = 0;
        Touch(shot, with[c.which]);
        EXPECT_EQ(r->pushApply, 0);
    }
}

}  // namespace

// Hanging from a rope on the real rope proxy: the catch and the swing
// pushes, climbing to the top margin, the steadying action's debounce, the
// jump off, letting go, obstacles, a grapple line reeling her in, and a
// broken rope tuning refused at load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/game_variables.h"
#include "objects/families/ropes.h"
#include "physics/character_proxy.h"
#include "physics/game_world.h"
#include "physics/rigid_body.h"
#include "physics/rope_proxy.h"
#include "physics/physics_world.h"
#include "platform/pc/fatal_error.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/states/rope/rope_routines.h"
#include "player/states/rope/rope_states.h"
#include "player/states/state_routines.h"
#include "tests/physics/mesh_test_kit.h"
#include "tests/player/held_actions_kit.h"
#include "tests/player/markup/markup_records_kit.h"
#include "tests/player/player_test_kit.h"
#include "tools/objects/physob_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"

namespace {

using markuptest::TuningPatch;
using namespace playertest;

constexpr int32_t kRopeObject = 3;
constexpr int32_t kFall = 2, kJump = 37, kRope = 59;
constexpr int32_t kCatch = 101, kSwing = 102, kPush = 103, kReturn = 104, kClimbUp = 105, kClimbDown = 106, kShorten = 109,
                  kDrop = 113;
constexpr uint32_t kAnimEvent = 0x8000000, kJumpPress = 0x800000aa, kLetGo = 0x800000ab;
constexpr int32_t kSteady = 169, kHoldKey = 231;
constexpr float kPi = 3.14159265f;
constexpr float kTop = 390.0f, kLength = 300.0f, kInset = 10.0f;

ObjectDesc RopeObject() {
    KitRope rope;
    rope.insetTop = rope.insetBottom = kInset;
    ObjectDesc o = worldtest::Object("rope", kRopeObject);
    o.flags = kObjectPhysical;
    const std::vector<uint8_t> block = PHYSOBKIT_RopeBlock(rope);
    o.dataBlock = [block](SectionBuilder& b) { return PHYSOBKIT_PutDataBlock(b, block); };
    return o;
}

class RopeStatesTest : public PlayerTest {
public:
    RopeStatesTest() {
        PLAYER_RegisterGlobalStates();
        g_gameTracker.timeMult = 1.0f;
        ownWorld = !g_gameWorld;
        if (ownWorld) PHYS_CreateGameWorld();
    }
    ~RopeStatesTest() override {
        while (g_instanceActiveList) INSTANCE_Remove(g_instanceActiveList, 0, 1);
        if (ownWorld) PHYS_DestroyGameWorld();
        GAMEVAR_Set(33, 0.0f, false);
        g_playerInputEnabled = savedInput;
        patch.reset();
    }

    // Her and a rope hanging from kTop; she stands under it with her grip
    // `below` the top.
    void Start(float below = 34.0f) {
        Birth({}, Vector(shift.x, shift.y, kTop - below - 256.0f), {RopeObject()});
        ASSERT_NE(machine, nullptr);
        machine->localFactoryTable[kRope] = g_playerLocalFactories[kRope];
        patch.emplace();
        patch->Set(kTuningRopeClimbUpSpeed, 4.0f);
        patch->Set(kTuningRopeClimbDownSpeed, 4.0f);
        patch->Set(kTuningRopeClimberRadius, 20.0f);
        patch->Set(kTuningRopeClimberMassScale, 1.0f);
        patch->Set(kTuningRopeTurnBandLow, int16_t(60));
        patch->Set(kTuningRopeTurnBandHigh, int16_t(120));
        patch->Set(kTuningGrappleCalmStick, 0.5f);
        patch->Set(kTuningRopePushLimitForward, 20.0f);
        patch->Set(kTuningRopePushGainForward, 2.0f);
        patch->Set(kTuningRopePushLimitBackward, 20.0f);
        patch->Set(kTuningRopePushGainBackward, 2.0f);
        patch->Set(kTuningRopeObstacleTime, int32_t(30));
        patch->Set(kTuningGrappleReelSpeed, 6.0f);
        rope = Born(Load(kRopeObject), Vector(shift.x, shift.y, kTop));
        ASSERT_NE(rope, nullptr);
        // Strung as the grapple strings its line: from kTop down kLength.
        proxy = PHYSOB_RopeBuildBetween(rope, Vector(shift.x, shift.y, kTop), Vector(shift.x, shift.y, kTop - kLength));
        ASSERT_NE(proxy, nullptr);
        savedInput = g_playerInputEnabled;
    }
    void Catch(uintptr_t argument = 0) {
        INSTANCE_RefSet(&gPlayer->grabRope, rope);
        PLAYER_SetState(machine, kRope, argument);
    }
    PlayerStateRopeGrab* base() const { return PLAYER_RopeBase(); }
    int32_t Top() const { return machine->TopIndex(); }
    int32_t Local() const { return machine->BaseIndex(); }
    bool Tell(uint32_t code, uintptr_t data = 0) {
        StateMessage m{code, data};
        StateRunning running(object->top);
        return object->top->HandleMessage(object, &m) == nullptr;
    }
    // The stick at full deflection: `along` radians off her heading (0
    // straight ahead) and y for climbing.
    void Stick(float along, float y = 0.0f) {
        PlayerStick& s = machine->stick;
        s.deflection = 1.0f;
        s.angle = along;
        s.extraAngle = 0.0f;
        s.x = sinf(along);
        s.y = y;
        Tell(kMsgStick);
    }
    void Frame() {
        PHYS_StepGameWorld(1.0f);
        PHYS_UpdateRopeProxies();
        machine->Step();
    }

    std::optional<TuningPatch> patch;
    // Where the rope hangs on the ground plane (set before Start).
    Vector shift{0.0f, 0.0f, 0.0f, 0.0f};
    Instance* rope = nullptr;
    RopeProxy* proxy = nullptr;
    bool ownWorld = false;
    uint8_t savedInput = 0;
};

// She catches, the catch animation hands over to the swing, and stick
// pushes along her facing take her through the push and its return back to
// the swing while the rope swings ever wider.
TEST_F(RopeStatesTest, PushesAlongHerFacingSwingTheRopeWider) {
    // Caught in the rope's middle: a grip just under the top is too short a
    // pendulum for her pushes to show.
    Start(120.0f);
    Catch();
    ASSERT_EQ(Local(), kRope);
    EXPECT_EQ(Top(), kCatch);
    ASSERT_NE(proxy->climberBody, nullptr);
    EXPECT_EQ(proxy->climber.climber, player);
    Frame();
    Tell(kAnimEvent);
    EXPECT_EQ(Top(), kSwing);

    std::vector<int32_t> tops{Top()};
    float widest = 0.0f, widestEarly = 0.0f;
    for (int frame = 0; frame < 240; ++frame) {
        if (Top() == kSwing || Top() == kPush) Stick(0.0f);
        Frame();
        if (Local() != kRope) break;
        if (tops.back() != Top()) tops.push_back(Top());
        widest = fmaxf(widest, fabsf(base()->swingAngle));
        if (frame == 60) widestEarly = widest;
    }
    ASSERT_EQ(Local(), kRope);
    // 102 → 103 → 104 → 102 at least once, in that order.
    const std::vector<int32_t> cycle{kSwing, kPush, kReturn, kSwing};
    EXPECT_NE(std::search(tops.begin(), tops.end(), cycle.begin(), cycle.end()), tops.end())
        << testing::PrintToString(tops);
    EXPECT_GT(widestEarly, 0.05f);
    EXPECT_GT(widest, widestEarly);
}

// A change of action 169 counts only once it has lasted through the 8-frame
// debounce: a flicker leaves her pushing, a steady hold makes the stick
// climb.
TEST_F(RopeStatesTest, TheSteadyingActionCountsAfterItsDebounce) {
    HeldActions keys;
    struct Case {
        const char* what;
        int heldFrames;
        int32_t holdState;
    } cases[] = {{"a flicker of 3 frames", 3, 0}, {"a hold of 12 frames", 12, 1}};
    Start();
    g_playerInputEnabled = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PLAYER_SetState(machine, kFall, 0);
        Catch();
        Tell(kAnimEvent);
        for (int frame = 0; frame < 14; ++frame) {
            keys.Hold(kSteady, frame < c.heldFrames);
            Stick(0.0f, 0.0f);
            Frame();
            if (frame == 5) EXPECT_EQ(base()->holdState, 0);
        }
        EXPECT_EQ(base()->holdState, c.holdState);
        keys.Hold(kSteady, false);
    }
}

// With the steadying action held the stick climbs: up while the climber is
// farther from the anchor than the rope's upper margin plus 1 (with the
// grapple in her hands, farther than the grapple's shortest line too), down
// while it is as far from the lower end.
TEST_F(RopeStatesTest, ClimbingStopsOneShortOfEitherMargin) {
    HeldActions keys;
    Start(120.0f);
    patch->Set(kTuningGrappleShortestClimb, 50.0f);
    g_playerInputEnabled = 1;
    Catch();
    Tell(kAnimEvent);
    keys.Hold(kSteady, true);
    for (int frame = 0; frame < 10; ++frame) {
        Stick(kPi, 0.0f);
        Frame();
    }
    ASSERT_EQ(base()->holdState, 1);
    ASSERT_NE(proxy->climberBody, nullptr);
    const Vector anchor = ROPE_GetEndA(proxy);
    const float span = proxy->span;
    struct Case {
        const char* what;
        float fromAnchor;
        float stickY;
        bool grapple;
        int32_t top;
        float climbInput;
    } cases[] = {
        {"half a unit inside the upper margin's unit", kInset + 0.5f, -1.0f, false, kSwing, 0.0f},
        {"half a unit beyond it", kInset + 1.5f, -1.0f, false, kClimbUp, 4.0f},
        {"beyond it but within the grapple's shortest line", 40.0f, -1.0f, true, kSwing, 0.0f},
        {"beyond the grapple's shortest line", 60.0f, -1.0f, true, kClimbUp, 4.0f},
        {"near the lower end", span - kInset - 0.5f, 1.0f, false, kSwing, 0.0f},
        {"clear of the lower end", span - kInset - 1.5f, 1.0f, false, kClimbDown, -4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PLAYER_ReplacePushedState(machine, kSwing, 0);
        gPlayer->heldSlot = c.grapple ? 4 : -1;
        PHYS_SetBodyPosition(proxy->climberBody, Vector(anchor.x, anchor.y, anchor.z - c.fromAnchor));
        proxy->climbInput = 0.0f;
        Stick(kPi, c.stickY);
        EXPECT_EQ(Top(), c.top);
        EXPECT_EQ(proxy->climbInput, c.climbInput);
    }
    gPlayer->heldSlot = -1;
    keys.Hold(kSteady, false);
}

// The jump action leaves as a rope jump (kind 18) from a rope with its
// climber; a rope that took no climber (let go at its top, so neither end
// holds) makes a plain jump (kind 16).
TEST_F(RopeStatesTest, JumpingOffTakesTheRopeJumpOrAPlainOne) {
    struct Case {
        const char* what;
        bool looseRope;
        int32_t kind;
    } cases[] = {{"a hanging rope", false, 18}, {"a rope let go at the top", true, 16}};
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.looseRope) INSTANCE_Post(rope, 0x80008A, 0);
        Catch();
        EXPECT_EQ(proxy->climberBody != nullptr, !c.looseRope);
        Frame();
        Tell(kAnimEvent);
        Tell(kJumpPress);
        EXPECT_EQ(Local(), kJump);
        EXPECT_EQ(gPlayer->jumpKind, c.kind);
        // Leaving the rope gives the climber back.
        EXPECT_EQ(proxy->climber.climber, nullptr);
    }
}

// Letting go plays the drop and falls at its end; the release option drops
// her at once when the hold key is up, unless she is mid-push, when she
// jumps off instead.
TEST_F(RopeStatesTest, LettingGoDropsHerAndTheReleaseOptionDropsOrJumps) {
    Start();
    Catch();
    Tell(kAnimEvent);
    Tell(kLetGo);
    EXPECT_EQ(Top(), kDrop);
    Frame();
    EXPECT_EQ(Local(), kRope);
    Tell(kAnimEvent);
    EXPECT_EQ(Local(), kFall);

    HeldActions keys;
    struct Case {
        const char* what;
        bool push;
        int32_t local;
    } cases[] = {{"swinging", false, kFall}, {"mid-push", true, kJump}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PLAYER_SetState(machine, kFall, 0);
        g_playerInputEnabled = 1;
        Catch();
        Tell(kAnimEvent);
        if (c.push) PLAYER_ReplacePushedState(machine, kPush, 0);
        keys.Hold(kHoldKey, false);
        GAMEVAR_Set(33, 1.0f, false);
        Frame();
        EXPECT_EQ(Local(), c.local);
        GAMEVAR_Set(33, 0.0f, false);
    }
}

// Body contact drops her once she has touched something for the tuning's
// time; a contact with a pass-through object never does.
TEST_F(RopeStatesTest, LongObstacleContactDropsHerButPassThroughNeverDoes) {
    Start();
    struct Case {
        const char* what;
        float touched;
        bool passThrough;
        int32_t local;
    } cases[] = {{"brief contact", 29.0f, false, kRope},
                 {"contact for the whole time", 30.0f, false, kFall},
                 {"a pass-through object for long", 500.0f, true, kRope}};
    Instance* crate = Born(Load(kCrate), Vector(300.0f, 0.0f, 0.0f));
    ASSERT_NE(crate, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Catch();
        const uint32_t flags = crate->object->flags;
        if (c.passThrough) crate->object->flags |= 0x2000;
        gPlayer->stateScalar = c.touched;
        // The ground probe's record of what she touches.
        GroundProbeRequest contact{};
        contact.groundInstance = crate;
        contact.groundNormal = Vector(0.0f, 0.0f, 1.0f, 0.0f);
        contact.found = kMsgGroundPlain.code;
        Tell(kMsgGroundPlain, uintptr_t(&contact));
        crate->object->flags = flags;
        EXPECT_EQ(Local(), c.local);
        PLAYER_SetState(machine, kFall, 0);
    }
}

// Her body's own probe finds what is in her way: hanging with her feet on a
// floor for the obstacle time drops her, a moment less does not, and feet
// well clear of it never do.
TEST_F(RopeStatesTest, AFloorUnderHerFeetForTheObstacleTimeDropsHer) {
    CollisionMeshDesc slab;
    KIT_AddQuadFaces(&slab, {-400, -400, 0}, {400, -400, 0}, {400, 400, 0}, {-400, 400, 0});
    KitMesh floor(slab, true);
    struct Case {
        const char* what;
        float below;  // her grip under the top: 120 puts her feet 14 over the floor
        int frames;
        int32_t local;
    } cases[] = {{"feet on the floor for the whole time", 120.0f, 32, kFall},
                 {"feet on the floor a while", 120.0f, 20, kRope},
                 {"feet well clear", 20.0f, 60, kRope}};
    Start();
    CollisionMesh* list[] = {floor.mesh};
    PHYS_SetMeshList(g_gameWorld, 0, list, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PLAYER_SetState(machine, kFall, 0);
        player->position = Vector(0.0f, 0.0f, kTop - c.below - 256.0f);
        Catch();
        Tell(kAnimEvent);
        for (int frame = 0; frame < c.frames && Local() == kRope; ++frame) Frame();
        EXPECT_EQ(Local(), c.local);
    }
    PLAYER_SetState(machine, kFall, 0);
    PHYS_SetMeshList(g_gameWorld, 0, nullptr, 0);
}

// Entering the grapple swing from a run-up, the boost steps down as her
// swing widens past each band's angle (each band takes its own angle);
// from anything but the run-up there is none.
TEST_F(RopeStatesTest, TheGrappleSwingsBoostStepsByTheSwingAngle) {
    Start();
    Catch();
    patch->Set(kTuningGrappleBoostA, 9.0f);
    patch->Set(kTuningGrappleBoostAngleA, 10.0f);
    patch->Set(kTuningGrappleBoostB, 6.0f);
    patch->Set(kTuningGrappleBoostAngleB, 20.0f);
    patch->Set(kTuningGrappleBoostC, 3.0f);
    patch->Set(kTuningGrappleBoostAngleC, 30.0f);
    patch->Set(kTuningGrappleBoostLast, 1.0f);
    constexpr float kDegree = kPi / 180.0f;
    struct Case {
        int32_t previous;
        float degrees;
        float boost;
    } cases[] = {{115, 5.0f, 9.0f},   {115, -9.9f, 9.0f}, {115, 10.1f, 6.0f}, {115, -25.0f, 3.0f},
                 {115, 29.9f, 3.0f},  {115, 31.0f, 1.0f}, {115, 80.0f, 1.0f}, {111, 5.0f, 0.0f},
                 {kSwing, 31.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.previous << " at " << c.degrees);
        base()->previousPushed = c.previous;
        base()->swingAngle = c.degrees * kDegree;
        EXPECT_EQ(PLAYER_GrappleSwingBoost(base()), c.boost);
    }
}

// A grapple line caught farther from its anchor than the allowed length
// reels her in (109) until she is within it, then swings (102).
TEST_F(RopeStatesTest, AGrappleLineTooLongReelsHerIn) {
    Start(250.0f);
    gPlayer->controlFlags |= 0x800;
    const int32_t allowed = 180;
    Catch(uintptr_t(allowed));
    ASSERT_EQ(Top(), kShorten);
    EXPECT_GT(ROPE_GetClimberDistance(proxy), float(allowed));
    for (int frame = 0; frame < 200 && Top() == kShorten; ++frame) Frame();
    EXPECT_EQ(Top(), kSwing);
    EXPECT_LE(ROPE_GetClimberDistance(proxy), float(allowed));
    gPlayer->controlFlags &= ~0x800u;
}

// A broken rope tuning ends the load naming the field.
using RopeTuningDeathTest = PlayerTest;
TEST_F(RopeTuningDeathTest, ABrokenRopeTuningEndsTheLoad) {
    struct Case {
        const char* what;
        uint32_t offset;
        uint32_t value;
        const char* message;
    } cases[] = {
        {"a hang shape outside the file", kTuningRopeShape.offset, 4u, "player tuning's rope hang shape"},
        {"a negative climbing speed", kTuningRopeClimbUpSpeed.offset, 0xC0000000u,
         "player tuning's rope speeds and sizes are not all finite and not negative"},
        {"a reel speed that is not a number", kTuningGrappleReelSpeed.offset, 0x7FC00000u,
         "player tuning's rope speeds and sizes are not all finite and not negative"},
    };
    const char* names[] = {"nyra_alpine", "nyra_desert", "nyra_diver"};
    static_assert(std::size(names) == std::size(cases));
    kit.objects = {worldtest::Object("crate", kCrate)};
    for (size_t n = 0; n < std::size(cases); ++n) {
        ObjectDesc object = PLAYERKIT_Object(names[n], 10 + int32_t(n), PlayerKitTuning{});
        const Case c = cases[n];
        object.dataBlock = [c](SectionBuilder& b) {
            const uint32_t block = PLAYERKIT_PutTuning(b, PlayerKitTuning{});
            memcpy(b.At(block + c.offset), &c.value, sizeof c.value);
            return block;
        };
        kit.objects.push_back(object);
    }
    Open();
    for (size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(cases[n].what);
        const std::string message = std::string("Bad data in object ") + names[n] + ": " + cases[n].message;
        EXPECT_EXIT(Load(10 + int32_t(n)), testing::ExitedWithCode(PC_FATAL_EXIT_CODE), message);
    }
}

}  // namespace

namespace {

// In the last frames of a flight to a rope, the rope's end is pulled toward
// her grab point: each point above the end goes, by the share of the window
// passed, to where it would lie on the straight line from the end toward the
// grab point at its distance along the rope; points farther up than the grab
// point is from the end stay.
TEST_F(RopeStatesTest, TheFlightPullsTheRopesEndTowardHerGrab) {
    Start();
    const RopeChain& chain = proxy->chain;
    const int32_t n = chain.particleCount;
    ASSERT_GE(n, 4);
    std::vector<Vector> before;
    for (int32_t i = 0; i < n; ++i) before.push_back(chain.particles[i].position);
    const Vector end = before[n - 1];
    const float segment = MATH_Distance(before[n - 2], end);
    const Vector grab(end.x + 2.5f * segment, end.y, end.z);

    // Not yet inside the window: nothing moves.
    PLAYER_PullRopeTowardGrab(10.0f, nullptr, rope, grab, 10.0f);
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(chain.particles[i].position.x, before[i].x) << i;

    // One frame left of a window of 10: the whole way.
    PLAYER_PullRopeTowardGrab(1.0f, nullptr, rope, grab, 10.0f);
    float along = 0.0f;
    for (int32_t i = n - 2; i >= 0; --i) {
        along += MATH_Distance(before[i], before[i + 1]);
        const Vector& p = chain.particles[i].position;
        if (along > 2.5f * segment) {
            EXPECT_EQ(p.x, before[i].x) << i;
            EXPECT_EQ(p.z, before[i].z) << i;
            continue;
        }
        EXPECT_NEAR(p.x, end.x + along, 1e-3f) << i;
        EXPECT_NEAR(p.z, end.z, 1e-3f) << i;
    }
}

// A grapple swing is calm only while it is on top, tilted less than 0.1,
// the climber slower than 10 along the rope and the stick under the tuned
// magnitude (0.5 here); each case spoils one of them.
TEST_F(RopeStatesTest, AGrappleSwingIsCalmOnlyWhenEveryMeasureIsSmall) {
    Start();
    Catch();
    ASSERT_EQ(Local(), kRope);
    ASSERT_NE(proxy->climberBody, nullptr);
    constexpr int32_t kGrappleSwing = 114;
    struct Case {
        const char* what;
        int32_t top;
        float tilt, speed, stick;
        bool calm;
    };
    const Case cases[] = {
        {"all still", kGrappleSwing, 0.05f, 0.0f, 0.0f, true},
        {"tilted", kGrappleSwing, -0.15f, 0.0f, 0.0f, false},
        {"climber moving", kGrappleSwing, 0.0f, 12.0f, 0.0f, false},
        {"climber moving back", kGrappleSwing, 0.0f, -12.0f, 0.0f, false},
        {"climber creeping", kGrappleSwing, 0.0f, 6.0f, 0.0f, true},
        {"stick pushed", kGrappleSwing, 0.0f, 0.0f, 0.6f, false},
        {"plain swing on top", kSwing, 0.0f, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (Top() != c.top) RopeReplacePushed(base(), c.top, 0);
        ASSERT_EQ(Top(), c.top);
        base()->swingAngle = c.tilt;
        // Along the climber's forward axis, however the body is turned.
        const Vector forward = proxy->hangMode == 0
                                   ? PHYS_BodyVectorToWorld(proxy->climberBody, Vector(0.0f, -1.0f, 0.0f))
                                   : PHYS_BodyVectorToWorld(proxy->climberBody, Vector(1.0f, 0.0f, 0.0f));
        PHYS_SetBodyLinearVel(proxy->climberBody,
                              Vector(forward.x * c.speed, forward.y * c.speed, forward.z * c.speed, 0.0f));
        machine->stick.deflection = c.stick;
        EXPECT_EQ(PLAYER_IsGrappleSwingCalm(base(), proxy), c.calm);
    }
}

}  // namespace

// Caught 120 below the top, her grip stays 120 below it while she hangs
// still; climbing with the stick brings the grip to the upper margin (inset
// plus one unit) and the climb gives way to the swing there.
TEST_F(RopeStatesTest, SheHangsWhereSheCaughtAndClimbsUpToTheTopMargin) {
    HeldActions keys;
    Start(120.0f);
    g_playerInputEnabled = 1;
    const float caughtAt = player->position.z;
    Catch();
    Tell(kAnimEvent);
    ASSERT_NE(proxy->climberBody, nullptr);
    for (int frame = 0; frame < 20; ++frame) {
        Frame();
        ASSERT_NEAR(ROPE_GetClimberDistance(proxy), 120.0f, 1.0f) << frame;
        ASSERT_NEAR(player->position.z, caughtAt, 2.0f) << frame;
    }
    keys.Hold(kSteady, true);
    float nearest = 120.0f;
    bool climbed = false;
    for (int frame = 0; frame < 100; ++frame) {
        Stick(kPi, -1.0f);
        climbed = climbed || Top() == kClimbUp;
        Frame();
        nearest = fminf(nearest, ROPE_GetClimberDistance(proxy));
        ASSERT_LT(PHYS_GetBodyPosition(proxy->climberBody).z, kTop) << frame;
    }
    EXPECT_TRUE(climbed);
    EXPECT_EQ(Top(), kSwing);
    EXPECT_LE(ROPE_GetClimberDistance(proxy), kInset + 1.0f);
    EXPECT_GE(nearest, kInset + 1.0f - 4.0f) << "no further than one frame's climb past the margin";
    keys.Hold(kSteady, false);
}

namespace {

// What the grapple's hook answers: query 221 names the target it holds.
Instance* s_grappleTarget = nullptr;
uint64_t HookQuery(Instance*, uint32_t code) {
    return code == 221 ? uintptr_t(s_grappleTarget) : 0;
}

// A grapple line caught on her way in: the attach (110) turns her to the
// target's heading at once and remembers whether she came in within the
// tuned angle of the target's facing line, either way: the mark that later
// sends her to hang along it (112) rather than swing on run-ups (114).
TEST_F(RopeStatesTest, TheGrappleAttachTurnsHerToTheTargetAndMarksAWayInAlongItsFacing) {
    constexpr int32_t kAttach = 110;
    constexpr float kTargetHeading = 0.5f;
    Start(120.0f);
    patch->Set(kTuningGrappleAlongAngle, 20.0f);
    patch->Set(kTuningRopeEntryCarry, 1.0f);
    Instance* target = Born(Load(kCrate), Vector(0.0f, 0.0f, kTop));
    Instance* hook = Born(Load(kCrate), Vector(0.0f, 0.0f, kTop));
    ASSERT_NE(target, nullptr);
    ASSERT_NE(hook, nullptr);
    target->rotation = Vector(0.0f, 0.0f, kTargetHeading);
    hook->parent = player;
    hook->queryHandler = HookQuery;
    s_grappleTarget = target;
    g_playerGrabbedTargetable = true;
    // Heading 0 looks down -y; the target's facing line turns with its heading.
    const float facing = -kPi / 2.0f + kTargetHeading;
    struct Case {
        const char* what;
        float offFacing;  // her way in, off the target's facing line
        bool along;  // within the tuned 20 degrees of the line, either way
    } cases[] = {{"along its facing", 0.0f, true},
                 {"against its facing, 15 degrees off", kPi + 15.0f * kPi / 180.0f, true},
                 {"25 degrees off", 25.0f * kPi / 180.0f, false},
                 {"across it", kPi / 2.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PLAYER_SetState(machine, kFall, 0);
        gPlayer->controlFlags |= 0x800;
        INSTANCE_RefSet(&gPlayer->grabToolTarget, hook);
        player->rotation = Vector(0.0f, 0.0f, 2.0f);
        const float way = facing + c.offFacing;
        // Her way in is her body's velocity.
        CharacterProxy* body = player->characterProxy;
        ASSERT_NE(body, nullptr);
        ASSERT_NE(body->body, nullptr);
        const float k = 30.0f / body->velocityScale;
        PHYS_SetBodyLinearVel(body->body, Vector(k * cosf(way), k * sinf(way), -5.0f, 0.0f));
        Catch(uintptr_t(1000));
        ASSERT_EQ(Local(), kRope);
        ASSERT_EQ(Top(), kAttach);
        EXPECT_EQ(base()->grapple, 1);
        // Turned to the target's heading at once.
        EXPECT_NEAR(player->rotation.z, kTargetHeading, 1e-5f);
        EXPECT_EQ(base()->alongFacing, c.along ? 1 : 0);
        ASSERT_NE(proxy->climberBody, nullptr);
    }
    PLAYER_SetState(machine, kFall, 0);
    gPlayer->controlFlags &= ~0x800u;
    gPlayer->grabToolTarget = InstanceRef{};
    g_playerGrabbedTargetable = false;
    s_grappleTarget = nullptr;
}

}  // namespace

namespace {

// Flying to a rope: when the flight's time runs out the jump hands her to
// the rope (59, the catch 101 on top); the climber takes her where her grip
// is, and the way she was flying swings the rope on.
TEST_F(RopeStatesTest, AJumpToTheRopeCatchesItWhereHerGripIsAndCarriesHerFlight) {
    constexpr int32_t kFlight = 1;
    Start(120.0f);
    patch->Set(kTuningRopeEntryCarry, 1.0f);
    machine->localFactoryTable[kFlight] = g_playerLocalFactories[kFlight];
    for (const float way : {1.0f, -1.0f}) {
        SCOPED_TRACE(way > 0.0f ? "flying one way" : "the other way");
        PLAYER_SetState(machine, kFall, 0);
        PlayerData& d = *gPlayer;
        // A short flight toward the rope, 4 frames from its grab, level
        // with her grip 120 below the top.
        player->position = Vector(-20.0f * way, 0.0f, kTop - 120.0f - 256.0f);
        d.grabKind = 0x80000;
        d.grabMarkup = nullptr;
        INSTANCE_RefSet(&d.grabRope, rope);
        d.grabHeading = 0.0f;
        d.jumpKind = 1;
        d.flightTime = 4.0f;
        d.launchVelocity = Vector(20.0f * way, 0.0f, 0.0f, 0.0f);
        PLAYER_SetState(machine, kFlight, 0);
        ASSERT_EQ(Local(), kFlight);
        ASSERT_NE(player->characterProxy, nullptr);
        Vector last = player->position, flying;
        for (int frame = 0; frame < 10 && Local() == kFlight; ++frame) {
            PHYS_StepGameWorld(1.0f);
            PHYS_UpdateRopeProxies();
            // Her body flies as the launch sent her (the motion that moves
            // it is not run here).
            last = player->position;
            CharacterProxy* body = player->characterProxy;
            PHYS_SetBodyLinearVel(body->body, Vector(20.0f * way / body->velocityScale, 0.0f, -3.0f, 0.0f));
            flying = PHYS_GetCharacterProxyVelocity(body);
            PLAYER_UpdateTimers(player);  // the flight's time runs down with her timers
            machine->Step();
        }
        ASSERT_EQ(Local(), kRope);
        EXPECT_EQ(Top(), kCatch);
        ASSERT_NE(proxy->climberBody, nullptr);
        EXPECT_EQ(proxy->climber.climber, player);
        // Her grip, 256 over her feet, from where she was when it caught.
        const Vector grip(last.x, last.y, last.z + 256.0f);
        EXPECT_NEAR(ROPE_GetClimberDistance(proxy), MATH_Distance(ROPE_GetEndA(proxy), grip), 10.0f);
        const float flown = flying.x;
        ASSERT_NE(flown, 0.0f);
        Frame();
        Frame();
        EXPECT_GT(PHYS_GetBodyLinearVel(proxy->climberBody).x * flown, 0.0f) << "the rope swings on her way";
    }
    PLAYER_SetState(machine, kFall, 0);
}

}  // namespace

namespace {

// On a rope a headless run prints where the climber hangs and how far she
// swings: at once on the catch, then once a second of game time.
TEST_F(RopeStatesTest, HangingOnTheRopePrintsTheClimberOnceASecond) {
    Start(120.0f);
    g_gameTracker.gameTimeMs = 5000;
    testing::internal::CaptureStderr();
    Catch();
    Tell(kAnimEvent);
    // Two and a half seconds at 30 frames a second.
    for (int frame = 0; frame < 75; ++frame) {
        Frame();
        g_gameTracker.gameTimeMs += 33;
    }
    const std::string text = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    for (size_t at = text.find("Player rope: "); at != std::string::npos; at = text.find("Player rope: ", at + 1))
        lines.push_back(text.substr(at, text.find('\n', at) - at));
    ASSERT_EQ(lines.size(), 3u) << text;
    // Caught 120 below the top of a rope 300 long, hanging still.
    EXPECT_EQ(lines[0], "Player rope: climber at 120 of 300, swing 0.00");
    float at = 0.0f, length = 0.0f, swing = 1.0f;
    for (const std::string& line : lines) {
        ASSERT_EQ(sscanf(line.c_str(), "Player rope: climber at %f of %f, swing %f", &at, &length, &swing), 3) << line;
        EXPECT_NEAR(at, 120.0f, 1.0f);
        EXPECT_EQ(length, kLength);
    }
}

}  // namespace

namespace {

float Dot3(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The attach (110) squares her to the target once the line is within its
// length and her side axis lies within acos 0.98 (11.5 degrees) of the
// target's. Come in along the target's facing she hangs along it (112); come
// in across it, either way, she swings sideways (114), having taken the whole
// sideways offset the way she was going. While the climber hangs straight
// along the line her swing angle is the line's angle from the vertical, of
// opposite signs on the two sides. The scene stands away from the world's
// origin, so the re-attach's move onto the target's sideways plane is seen
// to be measured from the target.
TEST_F(RopeStatesTest, TheGrappleAttachSquaresUpAlongOrAcrossTheTarget) {
    constexpr int32_t kAttach = 110, kHangAlong = 112, kGrappleSwing = 114;
    constexpr float kTargetHeading = 0.5f, kSideOffset = 6.0f;
    shift = Vector(300.0f, -200.0f, 0.0f, 0.0f);
    Start(120.0f);
    patch->Set(kTuningGrappleAlongAngle, 20.0f);
    patch->Set(kTuningRopeEntryCarry, 1.0f);
    patch->Set(kTuningGrappleSideOffset, kSideOffset);
    const Vector anchor(shift.x, shift.y, kTop, 0.0f);
    Instance* target = Born(Load(kCrate), anchor);
    Instance* hook = Born(Load(kCrate), anchor);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(hook, nullptr);
    target->rotation = Vector(0.0f, 0.0f, kTargetHeading);
    hook->parent = player;
    hook->queryHandler = HookQuery;
    s_grappleTarget = target;
    g_playerGrabbedTargetable = true;
    const Matrix axes = RopeFrameOf(target->rotation);
    const Vector side = axes.Row(0), facing = axes.Row(1);
    // Heading 0 looks down -y; the target's facing line turns with its heading.
    const float facingWay = -kPi / 2.0f + kTargetHeading;
    struct Case {
        const char* what;
        float offFacing;  // her way in, off the target's facing line
        int32_t reaches;
    } cases[] = {{"along its facing", 0.0f, kHangAlong},
                 {"across it, one way", kPi / 2.0f, kGrappleSwing},
                 {"across it, the other way", -kPi / 2.0f, kGrappleSwing}};
    int32_t swingSign[2] = {0, 0};  // the sign of her swing angle on each way across
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PLAYER_SetState(machine, kFall, 0);
        gPlayer->controlFlags |= 0x800;
        INSTANCE_RefSet(&gPlayer->grabToolTarget, hook);
        player->position = Vector(anchor.x, anchor.y, kTop - 120.0f - 256.0f);
        player->rotation = Vector(0.0f, 0.0f, 2.0f);
        const float way = facingWay + c.offFacing;
        const Vector entry(30.0f * cosf(way), 30.0f * sinf(way), 0.0f, 0.0f);
        CharacterProxy* body = player->characterProxy;
        ASSERT_NE(body, nullptr);
        ASSERT_NE(body->body, nullptr);
        const float k = 1.0f / body->velocityScale;
        PHYS_SetBodyLinearVel(body->body, Vector(k * entry.x, k * entry.y, -5.0f, 0.0f));
        Catch(uintptr_t(1000));
        ASSERT_EQ(Top(), kAttach);
        ASSERT_NE(proxy->climberBody, nullptr);
        const bool across = c.reaches == kGrappleSwing;
        if (across) {
            // Turned square to the target she takes the whole sideways offset
            // the way she is going and loses nothing along its facing.
            const float sign = Dot3(entry, side) > 0.0f ? 1.0f : -1.0f;
            const Vector v = PHYS_GetBodyLinearVel(proxy->climberBody);
            EXPECT_NEAR(v.x, entry.x + sign * kSideOffset * side.x, 0.05f);
            EXPECT_NEAR(v.y, entry.y + sign * kSideOffset * side.y, 0.05f);
        }
        // Her angles follow the climber at the end of each frame, so her
        // swing angle is the line's as the frame before left it.
        float tilt = -1.0f;
        int32_t top = Top(), frames = 0;
        while (frames < 200 && top == kAttach) {
            const bool straight = fabsf(proxy->swingAngle) < 0.1f;
            Frame();
            ++frames;
            top = Top();
            if (top != kAttach || !across) continue;
            if (straight && tilt >= 0.0f) {
                EXPECT_NEAR(fabsf(base()->swingAngle), tilt, 0.03f) << "frame " << frames;
            }
            const Vector at = PHYS_GetBodyPosition(proxy->climberBody);
            const Vector line(anchor.x - at.x, anchor.y - at.y, anchor.z - at.z, 0.0f);
            tilt = acosf(std::clamp(line.z / sqrtf(Dot3(line, line)), -1.0f, 1.0f));
            if (!straight) continue;
            if (fabsf(base()->swingAngle) > 0.05f) {
                int32_t& seen = swingSign[Dot3(entry, side) > 0.0f ? 1 : 0];
                const int32_t sign = base()->swingAngle > 0.0f ? 1 : -1;
                if (seen == 0) seen = sign;
                EXPECT_EQ(sign, seen) << "frame " << frames;
            }
        }
        EXPECT_EQ(top, c.reaches) << "after " << frames << " frames";
        // Squared up: her rotation the target's, her point on its sideways
        // plane through the target.
        EXPECT_NEAR(player->rotation.z, kTargetHeading, 1e-5f);
        const Vector off(player->position.x - anchor.x, player->position.y - anchor.y, 0.0f, 0.0f);
        EXPECT_NEAR(Dot3(off, facing), 0.0f, 0.5f);
    }
    EXPECT_NE(swingSign[0], 0);
    EXPECT_EQ(swingSign[0], -swingSign[1]) << "the two ways across swing to opposite signs";
    PLAYER_SetState(machine, kFall, 0);
    gPlayer->controlFlags &= ~0x800u;
    gPlayer->grabToolTarget = InstanceRef{};
    g_playerGrabbedTargetable = false;
    s_grappleTarget = nullptr;
}

}  // namespace

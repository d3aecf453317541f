// The fall, the steep fall, the probe's landing and the drop on the kit's
// heroine: where a fall is measured from, what each contact does, the
// grab she takes in the air with and without the hold-to-grab switch,
// the slide's steering along a steep surface, and the drop's recovery.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/game_variables.h"
#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "platform/host/registry.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_damage.h"
#include "player/player_machine.h"
#include "player/states/fall_states.h"
#include "player/states/ground_locomotion.h"
#include "player/world/ground_probe.h"
#include "tests/platform/pc/fake_host_input.h"
#include "tests/player/jump/jump_markup_kit.h"
#include "tests/player/held_actions_kit.h"
#include "tests/player/markup/markup_records_kit.h"
#include "tests/tools/test_files.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

using namespace jumptest;
using playertest::HeldActions;

constexpr int32_t kFall = 2;
constexpr int32_t kSteepFall = 4;
constexpr int32_t kLand = 22;
constexpr int32_t kDrop = 48;

class FallStatesTest : public LedgeSweepTest {
public:
    ~FallStatesTest() override {
        g_gameTracker.timeMult = savedTime;
        g_gameTracker.frameTimeUs = savedMicroseconds;
        GAMEVAR_Set(33, 0.0f, false);
        GAMEVAR_Set(42, 0.0f, false);
    }
    void Ready() {
        Start();
        for (int32_t n : {kFall, kSteepFall, kLand, kDrop}) machine->localFactoryTable[n] = g_playerLocalFactories[n];
        gPlayer->grabKind = 0;
        gPlayer->grabMarkup = nullptr;
        gPlayer->prevGrabMarkup = nullptr;
        gPlayer->prevMarkupLink = nullptr;
        gPlayer->grabCooldown = 0.0f;
        g_gameTracker.timeMult = 1.0f;
    }
    bool Tell(uint32_t code, uintptr_t data = 0) {
        StateMessage m{code, data};
        StateRunning running(object->top);
        return object->top->HandleMessage(object, &m) == nullptr;
    }
    void Process() {
        StateRunning running(object->top);
        object->top->Process(object, 0);
    }
    int32_t EnteredState(uintptr_t* argument = nullptr) {
        int32_t entered = -1;
        for (const std::string& line : Take()) {
            unsigned long long data = 0;
            int n = -1;
            if (sscanf(line.c_str(), "enter %d %llu", &n, &data) == 2) {
                entered = n;
                if (argument) *argument = uintptr_t(data);
            }
        }
        return entered;
    }
    static GroundProbeRequest Contact(const Vector& normal, float drop = 0.0f) {
        GroundProbeRequest r{};
        r.groundNormal = normal;
        r.delta[2] = drop;
        return r;
    }

    const float savedTime = g_gameTracker.timeMult;
    const uint32_t savedMicroseconds = g_gameTracker.frameTimeUs;
};

// Where a fall is measured from: a fall that follows a jump or another
// fall keeps the height they began at; any other starts it where she is.
TEST_F(FallStatesTest, AFallIsMeasuredFromWhereTheAirBegan) {
    Ready();
    struct Case {
        int32_t from;
        float expected;
    } cases[] = {{1, 500.0f}, {4, 500.0f}, {28, 500.0f}, {33, 120.0f}, {37, 120.0f}};
    for (const Case& c : cases) {
        Base(c.from);
        gPlayer->fallStartHeight = 500.0f;
        player->position = Vector(0, 0, 120);
        Base(kFall, 1);
        EXPECT_EQ(c.expected, gPlayer->fallStartHeight) << "from " << c.from;
    }
}

// Entered with a press to carry, she keeps her heading as the grab's and
// falls under the game's gravity with the velocity she had.
TEST_F(FallStatesTest, AFallWithoutATargetKeepsHerHeadingAndVelocity) {
    Ready();
    player->rotation.z = 1.25f;
    gPlayer->grabHeading = 0.0f;
    gPlayer->velocity = Vector(3, -4, 5);
    Base(kFall, 1);
    EXPECT_EQ(1.25f, gPlayer->grabHeading);
    EXPECT_NEAR(3.0f, player->velocity.x, 1e-6f);
    EXPECT_NEAR(-4.0f, player->velocity.y, 1e-6f);
    EXPECT_NEAR(5.0f, player->velocity.z, 1e-6f);
    EXPECT_NEAR(-5.72443f, g_playerMotionRequests[0].vector.z, 1e-6f);
    EXPECT_EQ(0xc9u, gPlayerMoveFlags);
    EXPECT_EQ(0.0f, gPlayer->flightTime);
}

// What each ground message does to a fall: flat ground and a flat contact
// land her (local 5, 1 while a direction is held), a steep surface slides
// her (local 4), a steep contact pushes her off what she touched.
TEST_F(FallStatesTest, EachContactEndsTheFallItsWay) {
    Ready();
    HeldActions input;
    Instance* wall = Born(Load(kCrate), Vector(0, 50, 0));
    GroundProbeRequest flat = Contact(Vector(0, 0, 1));
    GroundProbeRequest steep = Contact(Vector(0, 0.8f, 0.6f));
    steep.groundInstance = wall;
    struct Case {
        uint32_t code;
        uintptr_t data;
        bool directionHeld;
        int32_t state;
        uintptr_t argument;
    } cases[] = {
        {0x4010008, 0, false, 5, 0},
        {0x4010008, 0, true, 5, 1},
        {0x4010403, uintptr_t(&flat), false, 5, 0},
        {0x4010403, uintptr_t(&steep), false, -1, 0},
    };
    for (const Case& c : cases) {
        input.Hold(2, c.directionHeld);
        Base(33);
        Base(kFall, 1);
        player->velocity = Vector(0, 0, -10);
        uintptr_t argument = 99;
        EXPECT_TRUE(Tell(c.code, c.data)) << std::hex << c.code;
        EXPECT_EQ(c.state, EnteredState(&argument)) << std::hex << c.code;
        if (c.state >= 0) EXPECT_EQ(c.argument, argument) << std::hex << c.code;
    }
    // The steep contact pushed her away from the wall, which stands 50
    // away along +y; her fall speed is untouched.
    Base(33);
    Base(kFall, 1);
    player->rotation.z = 0.0f;
    player->velocity = Vector(0, 0, -10);
    EXPECT_TRUE(Tell(0x4010403, uintptr_t(&steep)));
    const Vector world = PLAYER_VelocityToWorld(player->velocity);
    EXPECT_NEAR(-10.0f, world.y, 1e-4f) << "away from the wall at the firm rate";
    EXPECT_NEAR(0.0f, world.x, 1e-4f);
    EXPECT_EQ(-10.0f, player->velocity.z);
    // A surface too steep to stand on is slid down, from its contact.
    Base(33);
    Base(kFall, 1);
    EXPECT_TRUE(Tell(0x4010200, uintptr_t(&steep)));
    EXPECT_EQ(kSteepFall, object->top->index);
    EXPECT_EQ(0.8f, gPlayer->surfaceNormal.y);
    input.Hold(2, false);
}

// The hold-to-grab switch: with game variable 33 on she takes a grab only
// while action 231 is held; a target pending within 4 frames is taken at
// once; found again on the link she just let go, a ledge, pole or bar is
// not taken back, anything else is taken now.
TEST_F(FallStatesTest, TheHoldToGrabSwitchDecidesTheFallsGrab) {
    Ready();
    HeldActions input;
    MarkupLink* link = AddLine(kLedge, {Vector(100, -300, 45), Vector(-100, -300, 45)});
    struct Case {
        float variable33;
        bool held;
        float cooldown;
        uint32_t pending;
        float timeLeft;
        uint32_t expectedKind;
        bool ledgeAllowed;
    } cases[] = {
        {0, false, 0, 0, 0, 0, true},
        {0, false, 0, kLedge, 0, kLedge, true},          // the planned moment
        {0, false, 0, kLedge, 3, 0, true},               // not yet
        {1, false, 0, kLedge, 0, kLedge, false},         // switch on, not held: no ledge
        {1, true, 2, kLedge, 3, 0, true},                // cooling down
        {1, true, 0, 0x2000000, 3, 0x2000000, true},     // pending within 4 frames
        {1, true, 0, 0x2000000, 4, 0x2000000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.variable33 << " " << c.held << " " << std::hex << c.pending);
        GAMEVAR_Set(33, c.variable33, false);
        input.Hold(231, c.held);
        gPlayer->grabCooldown = c.cooldown;
        gPlayer->grabKind = c.pending;
        gPlayer->grabMarkup = c.pending ? link : nullptr;
        gPlayer->flightTimeLeft = c.timeLeft;
        const FallGrabChoice choice = PLAYER_ChooseFallGrab();
        EXPECT_EQ(c.expectedKind, choice.kind);
        EXPECT_EQ(c.ledgeAllowed, choice.ledgeAllowed);
    }
    input.Hold(231, false);
    GAMEVAR_Set(33, 0.0f, false);
}

// A target found again on the link she let go: taken back at once unless
// she let go of a ledge, a pole or a bar there.
TEST_F(FallStatesTest, ATargetFoundAgainWhereSheLetGo) {
    Ready();
    HeldActions input;
    GAMEVAR_Set(33, 1.0f, false);
    input.Hold(231, true);
    // Leaving the origin forward (−y) at 10 a frame and up at 25: the ledge
    // 60 ahead and 45 up lies on her flight.
    MarkupLink* ledge = AddLine(kLedge, {Vector(100, -60, 45), Vector(-100, -60, 45)});
    gPlayer->markupTarget = nullptr;
    struct Case {
        uint32_t previousKind;
        bool kept;
    } cases[] = {{kLedge, false}, {0x2000000, false}, {0x40000, false}, {0x400000, true}};
    for (const Case& c : cases) {
        player->position = Vector(0, 0, 0);
        player->rotation.z = 0.0f;
        gPlayer->velocity = Vector(0, -10, 25);
        gPlayer->grabKind = 0;
        gPlayer->grabMarkup = nullptr;
        gPlayer->flightTimeLeft = 0.0f;
        gPlayer->prevGrabMarkup = ledge;
        gPlayer->prevGrabKind = c.previousKind;
        PLAYER_ChooseFallGrab();
        if (gPlayer->grabMarkup != ledge && c.kept) {
            ADD_FAILURE() << "the search did not find the ledge for " << std::hex << c.previousKind;
            continue;
        }
        EXPECT_EQ(c.kept, gPlayer->grabMarkup == ledge) << std::hex << c.previousKind;
        if (c.kept) EXPECT_EQ(0.0f, gPlayer->flightTimeLeft) << "grabbed at once";
        EXPECT_EQ(0, gPlayer->grabSearch);
    }
    input.Hold(231, false);
}

// The steep slide steers gravity along the surface: at rest she gains
// gravity's part along the slope, |g|·√(1 − n.z²), with nothing into the
// surface; moving into it, three quarters of that motion are taken back;
// a surface she can stand on changes nothing.
TEST_F(FallStatesTest, TheSteepSlideSteersAlongTheSurface) {
    const float g = 5.72443f;
    struct Case {
        Vector normal;
        Vector velocity;
    } cases[] = {
        {Vector(0, 0.6f, 0.8f), Vector(0, 0, 0)},
        {Vector(0.8f, 0, 0.6f), Vector(0, 0, 0)},
        {Vector(0, 0.6f, 0.8f), Vector(0, -6, 0)},
        {Vector(0.48f, 0.64f, 0.6f), Vector(-3, -2, -1)},
    };
    for (const Case& c : cases) {
        const Vector& n = c.normal;
        Vector h;
        ASSERT_TRUE(PLAYER_SteepFallVelocity(c.velocity, n, &h));
        const Vector v = c.velocity;
        const float into = v.x * n.x + v.y * n.y + v.z * n.z - g * n.z + g * n.z * (n.x * n.x + n.y * n.y + n.z * n.z);
        const float intoAfter = h.x * n.x + h.y * n.y + h.z * n.z;
        if (into < 0.0f)
            EXPECT_NEAR(0.25f * into, intoAfter, 1e-4f);
        else
            EXPECT_NEAR(into, intoAfter, 1e-4f);
        if (v.IsNearZero()) {
            const float along = sqrtf(h.x * h.x + h.y * h.y + h.z * h.z);
            EXPECT_NEAR(g * sqrtf(1.0f - n.z * n.z), along, 1e-4f);
            EXPECT_LT(h.z, 0.0f) << "downhill";
        }
    }
    Vector untouched(7, 7, 7);
    EXPECT_FALSE(PLAYER_SteepFallVelocity(Vector(1, 2, 3), Vector(0, 0.3f, 0.954f), &untouched));
    EXPECT_EQ(7.0f, untouched.x);
}

// The steep fall takes the contact's normal only when it is a unit
// vector; a flat enough surface leaves her motion request alone.
TEST_F(FallStatesTest, TheSteepFallTrustsOnlyAUnitNormal) {
    Ready();
    gPlayer->defaultNormal = Vector(0, 0, 1);
    GroundProbeRequest unit = Contact(Vector(0, 0.6f, 0.8f));
    GroundProbeRequest longer = Contact(Vector(0, 0.6f, 0.9f));  // squared length 1.17
    Base(33);
    Base(kSteepFall, uintptr_t(&unit));
    EXPECT_EQ(0.6f, gPlayer->surfaceNormal.y);
    Base(33);
    Base(kSteepFall, uintptr_t(&longer));
    EXPECT_EQ(0.0f, gPlayer->surfaceNormal.y);
    EXPECT_EQ(1.0f, gPlayer->surfaceNormal.z);
    // On the default normal (flat) the slide leaves request 0 as it was.
    PLAYER_SetMotionRequest(&g_playerMotionRequests[0], 1, 2, 3, kMotionRequestLocal, 1.0f);
    player->previousPosition = player->position;
    Process();
    EXPECT_EQ(2.0f, g_playerMotionRequests[0].vector.y);
    // Leaving the surface is a fall; landing is the landing.
    EXPECT_TRUE(Tell(0x4000001));
    EXPECT_EQ(kFall, object->top->index);
}

// The drop: fall damage at once, none at the first band's lower end; a
// deadly one skips the animation and ends in death (local 16, argument 3)
// on the next frame.
TEST_F(FallStatesTest, TheDropTakesItsFallDamageAtOnce) {
    Ready();
    markuptest::TuningPatch patch;
    patch.Set(TuningField<float>{176}, 200.0f);
    patch.Set(TuningField<float>{180}, 400.0f);
    patch.Set(TuningField<float>{184}, 700.0f);
    const float full = PLAYER_GetMaxHealth();
    ASSERT_GT(full, 0.0f);
    struct Case {
        float drop;
        float variable42;
        bool hurt;
        bool dead;
    } cases[] = {
        {200, 0, false, false}, {201, 0, true, false}, {700, 0, true, true}, {701, 0, true, true},
        // Variable 42 spares her every fall; the damage routine itself takes
        // nothing while it is on, a deadly fall included.
        {201, 1, false, false}, {700, 1, false, false}, {701, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.drop << " var42 " << c.variable42);
        GAMEVAR_Set(42, c.variable42, false);
        gPlayer->health = full;
        player->position = Vector(0, 0, 0);
        gPlayer->fallStartHeight = c.drop;
        Base(33);
        Base(kDrop, 0);
        EXPECT_EQ(c.hurt, gPlayer->health < full);
        EXPECT_EQ(c.dead, gPlayer->health <= 0.0f);
        Process();
        uintptr_t argument = 0;
        const int32_t next = EnteredState(&argument);
        if (c.dead) {
            EXPECT_EQ(16, next);
            EXPECT_EQ(3u, argument);
        } else {
            EXPECT_NE(16, next);
        }
    }
    gPlayer->health = full;
}

// A fall that hurts says how far she fell and what it cost her, by the
// bands 200, 400 and 700: from 200 to 400 up to half her health, on to all
// of it at 700, all of it past 700. A fall of no harm says nothing, nor
// does any fall while game variable 42 spares her.
TEST_F(FallStatesTest, AFallThatHurtsSaysHowFarAndHowMuch) {
    Ready();
    markuptest::TuningPatch patch;
    patch.Set(TuningField<float>{176}, 200.0f);
    patch.Set(TuningField<float>{180}, 400.0f);
    patch.Set(TuningField<float>{184}, 700.0f);
    const float full = PLAYER_GetMaxHealth();
    ASSERT_GT(full, 0.0f);
    struct Case {
        float drop;
        float variable42;
        float damage;  // as a share of her most health; < 0: no line
    } cases[] = {
        {200, 0, -1}, {240, 0, 0.1f}, {400, 0, 0.5f}, {500, 0, 0.5f + 0.5f / 3.0f}, {750, 0, 1.0f}, {240, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.drop << " var42 " << c.variable42);
        GAMEVAR_Set(42, c.variable42, false);
        gPlayer->health = full;
        testing::internal::CaptureStderr();
        PLAYER_ApplyFallDamage(c.drop, 1.0f);
        const std::string out = testing::internal::GetCapturedStderr();
        float drop = 0.0f, damage = 0.0f;
        const char* line = strstr(out.c_str(), "Player fall:");
        if (c.damage < 0.0f) {
            EXPECT_EQ(line, nullptr) << out;
            continue;
        }
        ASSERT_NE(line, nullptr) << out;
        ASSERT_EQ(2, sscanf(line, "Player fall: drop %f damage %f", &drop, &damage)) << out;
        EXPECT_EQ(c.drop, drop);
        EXPECT_NEAR(c.damage * full, damage, 0.051f);
    }
    gPlayer->health = full;
}

// The drop's recovery window is counted in microseconds of real frame
// time: strictly inside it the prompt shows and action 230 gets her up
// (local 13 with 1); at its edges nothing happens.
TEST_F(FallStatesTest, TheDropRecoversOnlyInsideItsWindow) {
    Ready();
    HeldActions input;
    markuptest::TuningPatch patch;
    patch.Set(TuningField<uint32_t>{2592}, 100000u);
    patch.Set(TuningField<uint32_t>{2596}, 300000u);
    patch.Set(TuningField<float>{96}, 2.0f);
    patch.Set(TuningField<float>{184}, 100000.0f);
    struct Case {
        uint32_t frameUs;
        int32_t frames;
        bool inside;
    } cases[] = {{50000, 2, false}, {50001, 2, true}, {100000, 3, false}, {99999, 3, true}, {150000, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " x " << c.frameUs << " us");
        player->position = Vector(0, 0, 0);
        gPlayer->fallStartHeight = 0.0f;
        Base(33);
        Base(kDrop, 0);
        g_gameTracker.frameTimeUs = c.frameUs;
        for (int32_t i = 0; i < c.frames; ++i) {
            player->velocity = Vector(0, 0, 0);
            gPlayer->stateValue = 0;  // the animation runs on
            gPlayer->promptFlags = 0;
            Process();
        }
        EXPECT_EQ(c.inside, (gPlayer->promptFlags & 0x10) != 0);
        Take();
        EXPECT_TRUE(Tell(0x80000000u | 230));
        uintptr_t argument = 0;
        const int32_t next = EnteredState(&argument);
        EXPECT_EQ(c.inside ? 13 : -1, next);
        if (c.inside) EXPECT_EQ(1u, argument);
    }
}

// The drop's slide: her horizontal speed is pushed back; once it falls
// below 1 she stops at once and, landed with the animation done, gets up
// into the ground states (argument 1) or the action animation. The kit's
// heroine has no drop animation: with nothing played to an end she gets up
// as soon as she stops (she waited for good for an end that never came);
// while an animation runs on she waits for its end.
TEST_F(FallStatesTest, TheDropStopsAndGetsUp) {
    Ready();
    markuptest::TuningPatch patch;
    patch.Set(TuningField<float>{96}, 2.0f);
    patch.Set(TuningField<float>{184}, 100000.0f);
    for (bool animationRuns : {false, true}) {
        for (uintptr_t variant : {uintptr_t(0), uintptr_t(1)}) {
            SCOPED_TRACE(testing::Message() << "variant " << variant << (animationRuns ? ", animation runs" : ""));
            player->position = Vector(0, 0, 0);
            gPlayer->fallStartHeight = 0.0f;
            player->velocity = Vector(0, -8, 0);
            Base(33);
            Base(kDrop, variant);
            // A push against her motion of the divisor's size, slide time 3·8/2.
            EXPECT_NEAR(2.0f, g_playerMotionRequests[1].vector.y, 1e-6f);
            if (animationRuns) gPlayer->stateValue = 0;
            player->velocity = Vector(0, -0.5f, 0);
            Process();
            EXPECT_EQ(0.0f, player->velocity.y) << "stopped at once";
            const int32_t up = variant ? 33 : 13;
            if (!animationRuns) {
                EXPECT_EQ(up, EnteredState()) << "nothing to wait for";
                continue;
            }
            EXPECT_EQ(-1, EnteredState()) << "the animation has not ended";
            EXPECT_TRUE(Tell(0x8000005));
            EXPECT_EQ(up, EnteredState());
        }
    }
}

// The probe's landing: aligned to the record, its animation, a long-air
// landing by the record's threshold, and the ground states on its event.
TEST_F(FallStatesTest, TheProbesLandingFollowsItsRecord) {
    Ready();
    for (float air : {11.0f, 12.0f}) {
        LandingRecord record{Vector(0, -40, -30), Vector(0, 0, 1), 7, 12};
        Base(33);
        gPlayer->airTime = air;
        Base(kLand, uintptr_t(&record));
        EXPECT_EQ(air >= 12.0f ? 1 : 0, gPlayer->longAirLanding) << air;
        EXPECT_EQ(2, gPlayer->jumpKind);
        EXPECT_EQ(0.0f, player->velocity.z);
        EXPECT_EQ(0.0f, g_playerMotionRequests[0].vector.z) << "no gravity while she lands";
        uintptr_t argument = 0;
        EXPECT_TRUE(Tell(0x8000001));
        EXPECT_EQ(33, EnteredState(&argument));
        EXPECT_EQ(uintptr_t(-1), argument);
    }
}

}  // namespace

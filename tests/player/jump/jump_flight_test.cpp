// The flight (local 1) on the kit's heroine with the real markup: the
// launch it flies, the grab at the planned moment by the target's kind,
// the apex kept once, the jump cut short, the landing, a target that goes
// away, and the ledge caught late.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "core/game_variables.h"
#include "core/math/angles.h"
#include "player/blend/interpo_blend.h"
#include "player/jump_kind_record.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_alignment.h"
#include "player/player_anim.h"
#include "player/player_machine.h"
#include "player/states/jump_flight.h"
#include "player/states/jump_takeoff.h"
#include "player/world/water_level.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "tests/physics/mesh_test_kit.h"
#include "tests/player/held_actions_kit.h"
#include "tests/player/jump/jump_markup_kit.h"
#include "tests/player/markup/markup_records_kit.h"
#include "ui/debug/debug_menu_items.h"
#include "world/instance/instance.h"
#include "world/messages/message_payloads.h"

namespace {

using namespace jumptest;
using playertest::HeldActions;

constexpr int32_t kFlight = 1;
constexpr int32_t kLand = 22;

class JumpFlightTest : public LedgeSweepTest {
public:
    void Ready() {
        Start();
        machine->localFactoryTable[kFlight] = g_playerLocalFactories[kFlight];
        gPlayer->markupTarget = nullptr;
        gPlayer->flightTime = 0.0f;
        gPlayer->grabKind = 0;
        gPlayer->grabMarkup = nullptr;
        gPlayer->jumpKind = 1;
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
    // The state entered since the last look and its argument; -1 for none.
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
};

// Without a target she leaves with the take-off's launch, turned to the
// jump's heading: (lateral, forward, up) (0, 10, 20) in her frame is her
// velocity (0, −10, 20) with the jump's gravity below her.
TEST_F(JumpFlightTest, SheFliesTheLaunchTheTakeoffChose) {
    Ready();
    gPlayer->launchVelocity = Vector(0, 10, 20);
    gPlayer->grabHeading = 0.5f;
    player->rotation.z = 0.0f;
    player->position = Vector(0, 0, 100);
    Base(kFlight);
    EXPECT_NEAR(0.0f, player->velocity.x, 1e-5f);
    EXPECT_NEAR(-10.0f, player->velocity.y, 1e-5f);
    EXPECT_NEAR(20.0f, player->velocity.z, 1e-5f);
    EXPECT_NEAR(-5.72443f, player->acceleration.z, 1e-5f);
    EXPECT_EQ(0.5f, player->rotation.z) << "she faces the way she jumps";
    EXPECT_EQ(100.0f, gPlayer->fallStartHeight);
    EXPECT_EQ(0, gPlayer->weaponsAllowed) << "no weapon while rising";
    EXPECT_EQ(0.0f, gPlayer->flightTimeLeft);
}

// At the planned moment the flight hands the grab to the state of the
// target's kind; the ground states take kind 0x1000000, so she flies on.
TEST_F(JumpFlightTest, ThePlannedGrabGoesToTheStateOfTheTargetsKind) {
    struct Case {
        uint32_t kind;
        int32_t state;
    };
    const Case cases[] = {
        {0x40000000, 54}, {0x40000, 62}, {0x80000, 59}, {0x400000, 56},
        {0x2000000, 55},  {0x4000000, 58}, {0x8000000, 57}, {0x1000000, -1},
    };
    Ready();
    for (int32_t n : {54, 55, 56, 57, 58, 59, 62}) ASSERT_NE(nullptr, machine->localFactoryTable[n]);
    const float savedTime = g_gameTracker.timeMult;
    g_gameTracker.timeMult = 1.0f;
    for (const Case& c : cases) {
        gPlayer->launchVelocity = Vector(0, 10, 20);
        gPlayer->flightTime = 6.0f;
        gPlayer->grabKind = c.kind;
        gPlayer->grabMarkup = nullptr;
        Base(kFlight);
        ASSERT_EQ(kFlight, object->top->index);
        gPlayer->flightTimeLeft = 1.5f;  // a frame and a half left: not yet
        Process();
        EXPECT_EQ(-1, EnteredState()) << std::hex << c.kind;
        gPlayer->flightTimeLeft = 0.5f;
        Process();
        uintptr_t argument = 0;
        EXPECT_EQ(c.state, EnteredState(&argument)) << std::hex << c.kind;
        if (c.state == 54) {
            ASSERT_NE(0u, argument) << "the ledge hang is entered with a hang record";
            const auto* record = reinterpret_cast<const MarkupArgument*>(argument);
            EXPECT_EQ(nullptr, record->result);
            EXPECT_EQ(1, record->kind);
        }
    }
    g_gameTracker.timeMult = savedTime;
    gPlayer->flightTime = 0.0f;
    gPlayer->grabKind = 0;
}

// The height a fall is measured from is taken once, at the first frame
// she no longer rises; from then on weapons may be used again.
TEST_F(JumpFlightTest, TheApexIsKeptOncePerJump) {
    Ready();
    gPlayer->launchVelocity = Vector(0, 10, 20);
    player->position = Vector(0, 0, 100);
    Base(kFlight);
    player->position.z = 150.0f;
    player->velocity.z = 2.0f;
    Process();
    EXPECT_EQ(0u, gPlayerMoveFlags & 0x8);
    EXPECT_EQ(100.0f, gPlayer->fallStartHeight);
    player->position.z = 160.0f;
    player->velocity.z = -1.0f;
    Process();
    EXPECT_NE(0u, gPlayerMoveFlags & 0x8);
    EXPECT_EQ(160.0f, gPlayer->fallStartHeight);
    EXPECT_EQ(1, gPlayer->weaponsAllowed);
    player->position.z = 140.0f;
    Process();
    EXPECT_EQ(160.0f, gPlayer->fallStartHeight) << "the apex is not taken again";
}

// Without the jump held while she rises, a kind whose cut factor is not 1
// falls by the stronger gravity; once cut it stays cut.
TEST_F(JumpFlightTest, ACutJumpFallsHarderOnce) {
    Ready();
    markuptest::TuningPatch patch;
    JumpKindRecord record{};
    record.launch[1] = 10.0f;
    record.launch[2] = 30.0f;
    record.jumpCutGravity = 2.0f;
    patch.Set(TuningField<uint32_t>{kTuningJumpKindRecords + 4 * 1}, uint32_t(uintptr_t(&record)));
    gPlayer->launchVelocity = Vector(0, 10, 30);
    Base(kFlight);
    player->velocity = Vector(0, -10, 12);
    Process();
    EXPECT_EQ(1, gPlayer->jumpCutApplied);
    EXPECT_NEAR(2.0f * -5.72443f, player->acceleration.z, 1e-4f);
    EXPECT_NEAR(12.0f, player->velocity.z, 1e-5f) << "the cut keeps her velocity";
    // Falling, nothing changes any more.
    player->velocity = Vector(0, -10, -3);
    player->acceleration.z = -1.0f;
    Process();
    EXPECT_EQ(-1.0f, player->acceleration.z);
}

// A landing counts only once she has passed the apex; then she lands in
// local 5.
TEST_F(JumpFlightTest, SheLandsOnlyAfterTheApex) {
    Ready();
    gPlayer->launchVelocity = Vector(0, 10, 20);
    Base(kFlight);
    for (uint32_t code : {0x4010008u, 0x4010403u}) {
        gPlayerMoveFlags &= ~0x8u;
        EXPECT_TRUE(Tell(code));
        EXPECT_EQ(-1, EnteredState()) << std::hex << code << ": still rising";
        gPlayerMoveFlags |= 0x8u;
        uintptr_t argument = 99;
        EXPECT_TRUE(Tell(code));
        EXPECT_EQ(5, EnteredState(&argument)) << std::hex << code;
        EXPECT_EQ(0u, argument) << "no direction held";
        Base(kFlight);
    }
}

// A target whose markup stops being usable in the air ends the jump in
// the fall with her velocity.
TEST_F(JumpFlightTest, ATargetThatGoesAwayEndsInTheFall) {
    Ready();
    MarkupLink* ledge = AddLine(kLedge, {Vector(100, -300, 45), Vector(-100, -300, 45)});
    gPlayer->launchVelocity = Vector(0, 10, 20);
    gPlayer->flightTime = 20.0f;
    gPlayer->grabKind = kLedge;
    gPlayer->grabMarkup = ledge;
    Base(kFlight);
    gPlayer->flightTimeLeft = 10.0f;
    Process();
    EXPECT_EQ(-1, EnteredState());
    MARKUP_RemoveRecords(g_markupManager, ledge->record, 1, nullptr);
    ASSERT_FALSE(MARKUP_GetLinkFlags(ledge));
    player->velocity = Vector(1, 2, -3);
    Process();
    EXPECT_EQ(2, EnteredState());
    EXPECT_EQ(-3.0f, gPlayer->velocity.z);
    gPlayer->flightTime = 0.0f;
}

// Without a target a ledge within reach of her hands is caught, but never
// in the first three frames of air.
TEST_F(JumpFlightTest, ALateLedgeIsCaughtAfterThreeFramesOfAir) {
    Ready();
    markuptest::TuningPatch patch;
    patch.Set(TuningField<float>{2680}, 100.0f);
    patch.Set(TuningField<float>{2684}, 50.0f);
    patch.Set(TuningField<float>{2688}, 30.0f);
    patch.Set(TuningField<float>{176}, 200.0f);
    patch.Set(TuningField<int32_t>{2708}, 0);
    player->rotation.z = 0.0f;
    gPlayer->grabHeading = 0.0f;
    gPlayer->launchVelocity = Vector(0, 0, 0);
    Base(kFlight);
    player->velocity = Vector(0, 0, 0);
    const Matrix* hand = INSTANCE_SegmentMatrixAt(player, 1, nullptr);
    ASSERT_NE(hand, nullptr);
    const Vector h = hand->Row(3);
    MarkupLink* ledge = AddLine(kLedge, {Vector(h.x + 100, h.y - 60, h.z + 35), Vector(h.x - 100, h.y - 60, h.z + 35)});
    const float savedTime = g_gameTracker.timeMult;
    g_gameTracker.timeMult = 1.0f;
    for (int frame = 1; frame <= 3; ++frame) {
        Process();
        EXPECT_EQ(-1, EnteredState()) << "frame " << frame;
    }
    Process();
    EXPECT_EQ(54, EnteredState());
    EXPECT_EQ(ledge, gPlayer->grabMarkup);
    EXPECT_EQ(kLedge, gPlayer->grabKind);
    EXPECT_NEAR(0.5f, gPlayer->grabEdgeParam, 1e-4f);
    g_gameTracker.timeMult = savedTime;
}

// A hit in the air that counts: she lets go of her target and falls;
// without a target she only notes the hit. Hits aimed at another, those
// she is shielded from and the kinds that never knock her are ignored.
// The record always goes on to the machine.
TEST_F(JumpFlightTest, AHitInTheAirEndsAFlightAtATarget) {
    Ready();
    Instance* other = Born(Load(kCrate), Vector(500, 0, 0));
    struct Case {
        const char* what;
        bool target;
        int32_t type;
        Instance* aimed;
        uint32_t moveFlags;
        float hurtTimer;
        uint8_t flagByte;
        bool counts;
    };
    const Case cases[] = {
        {"a blow at a target", true, 3, nullptr, 0, 0.0f, 0, true},
        {"a blow aimed at her", true, 3, player, 0, 0.0f, 0, true},
        {"a blow without a target", false, 3, nullptr, 0, 0.0f, 0, true},
        {"aimed at another", true, 3, other, 0, 0.0f, 0, false},
        {"shielded by the move flag", true, 3, nullptr, 0x400, 0.0f, 0, false},
        {"still hurting", true, 3, nullptr, 0, 5.0f, 0, false},
        {"a record that asks for no reaction", true, 3, nullptr, 0, 0.0f, 0x80, false},
        {"type 0", true, 0, nullptr, 0, 0.0f, 0, false},
        {"type 1", true, 1, nullptr, 0, 0.0f, 0, false},
        {"type 5", true, 5, nullptr, 0, 0.0f, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MarkupLink* ledge = AddLine(kLedge, {Vector(100, -300, 45), Vector(-100, -300, 45)});
        gPlayer->launchVelocity = Vector(0, 10, 20);
        gPlayer->flightTime = c.target ? 20.0f : 0.0f;
        gPlayer->grabKind = c.target ? kLedge : 0;
        gPlayer->grabMarkup = c.target ? ledge : nullptr;
        Base(kFlight);
        gPlayerMoveFlags = (gPlayerMoveFlags & ~0x408u) | c.moveFlags;
        gPlayer->hurtTimer = c.hurtTimer;
        gPlayer->hitTimer = 0.0f;
        player->velocity = Vector(1, 2, 3);
        HitPayload hit{};
        hit.kind = c.type;
        // Senders name themselves as the second instance; the aim is +72.
        hit.source = other;
        hit.second = other;
        hit.data = uint32_t(uintptr_t(c.aimed));
        hit.byteH = c.flagByte;
        EXPECT_FALSE(Tell(0x1000000, uintptr_t(&hit))) << "passed on";
        const int32_t entered = EnteredState();
        if (!c.counts) {
            EXPECT_EQ(0.0f, gPlayer->hitTimer);
            EXPECT_EQ(-1, entered);
            continue;
        }
        EXPECT_EQ(7.0f, gPlayer->hitTimer);
        EXPECT_EQ(3.0f, gPlayer->velocity.z) << "the fall starts with her velocity";
        EXPECT_EQ(c.target ? 2 : -1, entered);
        EXPECT_EQ(c.target, (gPlayerMoveFlags & 0x8) != 0) << "with a target her apex is behind her";
    }
    gPlayer->hurtTimer = 0.0f;
    gPlayer->flightTime = 0.0f;
    gPlayerMoveFlags = 0;
}

// Her lean follows the stick across her facing by the gain, changing by at
// most the largest change a frame; the base section shows it by side and
// at its weight times the fade, except for jump kinds 19 and 20.
TEST_F(JumpFlightTest, SheLeansTowardTheSticksSide) {
    Ready();
    g_gameTracker.timeMult = 1.0f;
    player->rotation.z = 0.3f;
    PlayerStick& stick = machine->stick;
    AnimSection* section = PLAYER_BaseSection(player);
    ASSERT_NE(nullptr, section);
    struct Case {
        const char* what;
        float angle, deflection, previous;
        int32_t kind;
        float fade;
        float size;    // |lean|
        float weight;
    };
    const float q = kMathHalfPi;
    const Case cases[] = {
        {"ahead: no lean", 0.0f, 1.0f, 0.0f, 1, 1.0f, 0.0f, 0.0f},
        {"a little aside", q, 0.1f, 0.0f, 1, 1.0f, 0.2f, 0.2f},
        {"fully aside: limited", q, 1.0f, 0.0f, 1, 1.0f, 0.5f, 0.5f},
        {"limited from where it was", q, 1.0f, 1.0f, 1, 1.0f, 1.5f, 1.5f},
        {"faded", q, 0.1f, 0.0f, 1, 0.25f, 0.2f, 0.05f},
        {"kind 19 shows none", q, 0.1f, 0.0f, 19, 1.0f, 0.2f, 0.0f},
        {"kind 20 shows none", q, 0.1f, 0.0f, 20, 1.0f, 0.2f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gPlayer->jumpKind = c.kind;
        stick.extraAngle = 0.0f;
        float leans[2];
        for (int side = 0; side < 2; ++side) {
            stick.angle = side ? -c.angle : c.angle;
            stick.deflection = c.deflection;
            const float previous = side ? -c.previous : c.previous;
            leans[side] = PLAYER_AirLean(previous, 2.0f, 0.5f, c.fade);
            EXPECT_NEAR(c.size, fabsf(leans[side]), 1e-5f);
            EXPECT_NEAR(c.weight, section->leanWeight, 1e-5f);
            EXPECT_EQ(leans[side] > 0.0f ? 0x30u : 0u, section->leanFlags & 0x30u);
        }
        if (c.size > 0.0f) EXPECT_LT(leans[0] * leans[1], 0.0f) << "the other side leans the other way";
    }
    gPlayer->jumpKind = 1;
    Base(kFlight);
    section->leanWeight = 0.7f;
    section->leanValue = 0.3f;
    section->leanFlags = 0x30;
    Base(kFlight);  // leaving the flight clears the lean
    EXPECT_EQ(0.0f, section->leanWeight);
    EXPECT_EQ(0.0f, section->leanValue);
    EXPECT_EQ(0u, section->leanFlags & 0x20u);
}

// Under hold-to-grab the reach shows only while action 231 is down: it
// comes with the hold and goes with it. A reach of the two-step kinds
// starts in the generic jump, the others start shown. Kind 17 and the
// switch off keep the reach.
TEST_F(JumpFlightTest, TheHoldToGrabSwitchShowsTheReachOnlyWhileHeld) {
    Ready();
    HeldActions input;
    markuptest::TuningPatch patch;
    patch.Set(TuningField<int16_t>{2636}, int16_t(3));  // the generic jump
    patch.Set(TuningField<int16_t>{2642}, int16_t(7));  // a ledge's reach
    patch.Set(TuningField<int16_t>{2648}, int16_t(8));  // kind 0x4000000's
    g_gameTracker.timeMult = 1.0f;
    struct Case {
        const char* what;
        float variable;
        uint32_t kind;
        int32_t jumpKind;
        bool suppressedAtStart;
        bool holdToGrab;
    };
    const Case cases[] = {
        {"a ledge under hold-to-grab", 1.0f, kLedge, 1, true, true},
        {"a kind shown at once", 1.0f, 0x4000000, 1, false, true},
        {"jump kind 17", 1.0f, kLedge, 17, false, false},
        {"the switch off", 0.0f, kLedge, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GAMEVAR_Set(33, c.variable, false);
        input.Hold(231, false);
        gPlayer->jumpKind = c.jumpKind;
        gPlayer->launchVelocity = Vector(0, 10, 20);
        gPlayer->flightTime = 30.0f;
        gPlayer->grabKind = c.kind;
        gPlayer->grabMarkup = nullptr;
        Base(kFlight);
        EXPECT_EQ(c.kind == kLedge ? 7 : 8, gJumpAnimId);
        EXPECT_EQ(c.suppressedAtStart ? 1 : 0, gJumpReachSuppressed);
        gPlayer->flightTimeLeft = 20.0f;
        input.Hold(231, true);
        Process();
        EXPECT_EQ(0, gJumpReachSuppressed) << "held: the reach";
        input.Hold(231, false);
        Process();
        EXPECT_EQ(c.holdToGrab ? 1 : 0, gJumpReachSuppressed) << "let go";
        EXPECT_EQ(0, gJumpAnimSwitching) << "set only during a change";
    }
    GAMEVAR_Set(33, 0.0f, false);
    gPlayer->flightTime = 0.0f;
    gPlayer->grabKind = 0;
}

// Water or ground under her in the air, in the flight and in the fall
// alike: resting on it she gets her gravity back; the in-water bit goes; a
// floor below her (not "none") is noted in the move flags.
TEST_F(JumpFlightTest, AWaterRecordInTheAir) {
    Ready();
    machine->localFactoryTable[2] = g_playerLocalFactories[2];
    for (int32_t state : {kFlight, 2}) {
        SCOPED_TRACE(state);
        gPlayer->launchVelocity = Vector(0, 10, 20);
        gPlayer->velocity = Vector(0, -10, 20);
        Base(state);
        ASSERT_EQ(state, object->top->index);
        struct Case {
            float body, floor, vz, az;
            bool gravity, noGround;
        };
        const Case cases[] = {
            {-5.0f, -10.0f, 0.0f, 0.0f, true, true},
            {-5.0f, -32767.0f, 0.0f, 0.0f, true, false},  // no floor
            {-5.0f, 10.0f, 2.0f, 0.0f, false, false},     // still moving up
            {-5.0f, 10.0f, 0.0f, -1.0f, false, false},    // already falling
            {5.0f, 10.0f, 0.0f, 0.0f, false, false},      // above the surface
        };
        for (const Case& c : cases) {
            PlayerWaterStatus record{};
            record.bodyDepth = c.body;
            record.floorDepth = c.floor;
            record.result = PLAYERWATER_OUT;
            player->velocity = Vector(0, 0, c.vz);
            player->acceleration = Vector(0, 0, c.az);
            gPlayer->contactFlags = 0x40000 | 0x1;
            gPlayerMoveFlags &= ~0x40000u;
            EXPECT_TRUE(Tell(0x4020000, uintptr_t(&record)));
            EXPECT_EQ(c.gravity ? -5.72443f : c.az, player->acceleration.z) << c.body << " " << c.vz << " " << c.az;
            EXPECT_EQ(0x1u, gPlayer->contactFlags);
            EXPECT_EQ(c.noGround, (gPlayerMoveFlags & 0x40000) != 0) << c.floor;
        }
    }
}

// The dodge combo is armed by a contact with data while the debug switch
// is on and action 81 is down; every contact is consumed.
TEST_F(JumpFlightTest, ADodgeComboIsArmedOnlyWithTheSwitchAndThePress) {
    Ready();
    HeldActions input;
    gPlayer->launchVelocity = Vector(0, 10, 20);
    Base(kFlight);
    const uint32_t saved = g_debugMenuSwitches.playerDebug;
    struct Case {
        uintptr_t data;
        bool debug, held, armed;
    };
    const Case cases[] = {
        {1, true, true, true}, {0, true, true, false}, {1, false, true, false}, {1, true, false, false},
    };
    for (const Case& c : cases) {
        gPlayer->statePhase = 0;
        g_debugMenuSwitches.playerDebug = c.debug ? 0x1000 : 0;
        input.Hold(81, c.held);
        EXPECT_TRUE(Tell(0x4010402, c.data));
        EXPECT_EQ(c.armed ? 1 : 0, gPlayer->statePhase) << c.data << c.debug << c.held;
    }
    input.Hold(81, false);
    g_debugMenuSwitches.playerDebug = saved;
}

// A section that cannot hold her alignment record drops it at once: the
// flight keeps its plan and launches her with it rather than reading the
// dropped record.
TEST_F(JumpFlightTest, ARecordHerSectionCannotHoldLeavesThePlan) {
    Ready();
    AnimComponent* anim = player->anim;
    player->anim = nullptr;
    ASSERT_EQ(nullptr, PLAYER_BaseSection(player));
    gPlayer->launchVelocity = Vector(0, 10, 20);
    gPlayer->grabHeading = 0.0f;
    gPlayer->flightTime = 12.0f;
    gPlayer->grabKind = 0x4000000;
    Base(kFlight);
    EXPECT_EQ(nullptr, PLAYER_GetAnimTargetRecord());
    EXPECT_EQ(12.0f, gPlayer->flightTime);
    EXPECT_NEAR(-10.0f, player->velocity.y, 1e-5f);
    EXPECT_NEAR(20.0f, player->velocity.z, 1e-5f);
    Base(33);
    player->anim = anim;
    gPlayer->flightTime = 0.0f;
    gPlayer->grabKind = 0;
}

// A step she meets in the air lands her on it when she flies at no target:
// the kit's step probe (a face within 120 ahead at 20 up, room at 140 up
// for 60 beyond it, a floor below that) finds a top 100 up whose face is 80
// ahead. The landing takes the record the probe filled: after one frame of
// air a long-air threshold of 1 frame counts as long, one of 5 does not.
// A flight at a target flies on. Either way the tracker's probe flag is as
// it was before.
TEST_F(JumpFlightTest, AStepInTheAirIsALanding) {
    Ready();
    machine->localFactoryTable[kLand] = g_playerLocalFactories[kLand];
    const bool ownWorld = !g_gameWorld;
    if (ownWorld) PHYS_CreateGameWorld();
    CollisionMeshDesc step;
    KIT_AddQuadFaces(&step, {200, -80, -200}, {-200, -80, -200}, {-200, -80, 100}, {200, -80, 100});
    KIT_AddQuadFaces(&step, {-200, -400, 100}, {200, -400, 100}, {200, -80, 100}, {-200, -80, 100});
    auto mesh = std::make_unique<KitMesh>(step, true);
    markuptest::TuningPatch patch;
    struct Case {
        const char* what;
        uint32_t kind;
        uint8_t probeFlag;
        int16_t longAirFrames;
        bool lands;
    } cases[] = {
        {"no target", 0, 0, 1, true},
        {"no target, the flag already up, a later long landing", 0, 1, 5, true},
        {"at a pole", 0x4000000, 0, 1, false},
    };
    const float savedTime = g_gameTracker.timeMult;
    g_gameTracker.timeMult = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        patch.Set(TuningField<int16_t>{3608}, c.longAirFrames);
        for (bool withStep : {false, true}) {
            CollisionMesh* list[] = {mesh->mesh};
            PHYS_SetMeshList(g_gameWorld, 0, list, withStep ? 1 : 0);
            player->position = Vector(0, 0, 0);
            player->rotation.z = 0.0f;
            gPlayer->grabHeading = 0.0f;
            gPlayer->launchVelocity = Vector(0, 0, 0);
            gPlayer->grabKind = c.kind;
            gPlayer->flightTime = c.kind ? 30.0f : 0.0f;
            gPlayer->jumpKind = 1;
            gPlayer->longAirLanding = 7;
            Base(kFlight);
            g_gameTracker.secondProbeByte = c.probeFlag;
            Process();
            EXPECT_EQ(c.probeFlag, g_gameTracker.secondProbeByte);
            if (!(withStep && c.lands)) {
                EXPECT_EQ(kFlight, PLAYER_TopStateIndex()) << "step " << withStep;
                continue;
            }
            EXPECT_EQ(kLand, PLAYER_TopStateIndex());
            EXPECT_EQ(2, gPlayer->jumpKind);
            EXPECT_EQ(c.longAirFrames <= 1 ? 1 : 0, gPlayer->longAirLanding);
        }
        Base(33);
    }
    g_gameTracker.timeMult = savedTime;
    g_gameTracker.secondProbeByte = 0;
    gPlayer->grabKind = 0;
    gPlayer->flightTime = 0.0f;
    PHYS_SetMeshList(g_gameWorld, 0, nullptr, 0);
    if (ownWorld) PHYS_DestroyGameWorld();
}

}  // namespace

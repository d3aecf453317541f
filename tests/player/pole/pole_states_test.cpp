// Hanging from a pole on the kit heroine: the catch, the idle hang, the
// swing and its release jump, letting go with the hold option, the pole's
// end forbidding flips, an armed flip press running out, her heading
// staying put while the hang re-anchors her on the pole, and the jump from
// one pole to the next.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

#include "anim/anim_section.h"
#include "core/game_variables.h"
#include "core/math/angles.h"
#include "player/markup_hang_geometry.h"
#include "player/player_anim.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/states/player_state_registry.h"
#include "player/states/pole/pole_states.h"
#include "player/states/state_routines.h"
#include "tests/player/markup/markup_records_kit.h"
#include "tests/player/player_test_kit.h"
#include "world/game_tracker.h"
#include "world/markup/markup.h"

namespace {

using markuptest::Records;
using markuptest::TuningPatch;
using namespace playertest;

constexpr float kPi = 3.14159265f;
constexpr uint32_t kPoleKind = 0x2000000;
constexpr int32_t kJump = 1, kFall = 2, kTakeoff = 37, kPole = 55;
constexpr int32_t kIdle = 76, kTurn = 77, kSwingA = 78, kSwingB = 79, kFlipA = 81, kFlipB = 82, kCatch = 83,
                  kLetGo = 84;
constexpr uint32_t kAnimEnd = 0x8000005, kAnimEvent1 = 0x8000001, kAfterMove = 0x10002A;
constexpr uint32_t kPressFlip = 0x80000090, kPressLetGo = 0x80000091, kPressRelease = 0x80000092;

// Animation numbers of the pole's roles, each its own so the section's
// state names the role playing.
constexpr int16_t kSwingAnim = 500, kIdleAnim = 501, kSideSwingAnim = 502, kAgainstAnim = 503,
                  kHalfTurnAnim = 504, kQuarterTurnAnim = 505, kCatchAnim = 506, kFlipAAnim = 507,
                  kFlipBAnim = 508, kSideTurnAnim = 509, kLetGoAnim = 510, kAssistedAnim = 511, kLostAnim = 512;

// The kit heroine's pole tuning: windows over the first 100 frames of the
// swing and of the flips (her section stays at frame 0, inside them), and
// the same three thresholds for every swing band.
PlayerKitTuning PoleKit() {
    PlayerKitTuning t;
    const int16_t anims[12] = {kSwingAnim,   kIdleAnim,  kSideSwingAnim, kAgainstAnim,  kHalfTurnAnim, kQuarterTurnAnim,
                               kCatchAnim,   kFlipAAnim, kFlipBAnim,     kSideTurnAnim, kLetGoAnim,    kAssistedAnim};
    memcpy(t.poleAnims, anims, sizeof anims);
    t.poleSquareAngle = 30.0f;
    t.poleEndReach = 50.0f;
    const FrameWindow swing{uint16_t(kSwingAnim), 0, 100}, flipA{uint16_t(kFlipAAnim), 0, 100},
        flipB{uint16_t(kFlipBAnim), 0, 100};
    t.poleWindows[0] = t.poleWindows[1] = {swing};
    // A swing-ready catch swings on in its own animation: the release may
    // come while it plays.
    t.poleWindows[1].push_back(FrameWindow{uint16_t(kCatchAnim), 0, 100});
    t.poleWindows[2] = t.poleWindows[3] = {flipA};
    t.poleWindows[4] = {flipB};
    t.poleBandThresholds = {0.0f, 10.0f, 20.0f};
    return t;
}

class PoleStatesTest : public PlayerTest {
public:
    PoleStatesTest() { PLAYER_RegisterGlobalStates(); }
    ~PoleStatesTest() override {
        GAMEVAR_Set(kHoldOption, 0.0f, false);
        g_playerInputEnabled = savedInput;
        if (made && made == g_markupManager) MARKUP_Destroy(made);
        patch.reset();
    }

    // The heroine and a pole along +x from (-200, 0, 300) to (200, 0, 300).
    void Start() {
        Birth(PoleKit());
        ASSERT_NE(machine, nullptr);
        machine->localFactoryTable[kPole] = g_playerLocalFactories[kPole];
        patch.emplace();
        patch->Set(kTuningHangAnimDrop, kLostAnim);
        made = MARKUP_Create(2, 200);
        MARKUP_AddRecords(g_markupManager, &records.Line(kPoleKind, {Vector(-200, 0, 300), Vector(200, 0, 300)}), 1,
                          kMarkupAllKinds, nullptr);
        pole = g_markupManager->usedList.previous;
        savedInput = g_playerInputEnabled;
    }

    // She catches the pole at x after local `from`, with the heading given
    // and the stick as given.
    void Catch(float x, float heading, int32_t quadrant = 0, int32_t from = kJump) {
        PlayerData& d = *gPlayer;
        Base(from);
        d.markupLink = pole;
        d.markupTarget = pole;
        d.markupTargetParam = (x + 200.0f) / 400.0f;
        d.markupPoint = d.markupTargetPoint = Vector(x, 0, 300);
        d.markupTargetNormal = Vector(1, 0, 0, 0);      // the pole's axis
        d.markupTargetDirection = Vector(0, -1, 0, 0);  // its horizontal normal
        d.markupTargetAngle = 0.0f;
        d.jumpKind = 1;
        player->position = player->previousPosition = Vector(x, 0, 300);
        player->rotation.z = heading;
        PLAYER_SetState(machine, kPole, 0);
        // After the hang's own first reading of the stick.
        Lean(quadrant);
    }
    // The stick leaning into a quadrant (0: at rest).
    void Lean(int32_t quadrant) {
        machine->stick.quadrant = quadrant;
        machine->stick.deflection = quadrant ? 1.0f : 0.0f;
    }
    int32_t Top() const { return machine->TopIndex(); }
    int32_t Bottom() const { return machine->BaseIndex(); }
    int32_t Playing() const {
        const AnimSection* section = PLAYER_BaseSection(player);
        return section ? section->GetCurrentState() : -1;
    }
    PlayerStatePoleHang* hang() {
        MachineState* local = object->top ? object->top->local : nullptr;
        return local && local->index == kPole ? static_cast<PlayerStatePoleHang*>(local) : nullptr;
    }
    bool Tell(uint32_t code, uintptr_t data = 0) {
        StateMessage m{code, data};
        StateRunning running(object->top);
        return object->top->HandleMessage(object, &m) == nullptr;
    }
    void Frame() {
        StateRunning running(object->top);
        object->top->Process(object, 0);
    }

    static constexpr int32_t kHoldOption = 33;
    Records records;
    std::optional<TuningPatch> patch;
    MarkupManager* made = nullptr;
    MarkupLink* pole = nullptr;
    uint8_t savedInput = 0;
};

// Quadrants of the stick for the sides of the pole frame. With the pole
// along +x, side 0 is +y, 1 is −x, 2 is −y and 3 is +x.
constexpr int32_t kQuadrantOfSide[4] = {1, 3, 2, 4};
// Headings that face those sides: heading 0 looks down −y.
constexpr float kHeadingOfSide[4] = {kPi, kPi / 2.0f * 3.0f, 0.0f, kPi / 2.0f};

TEST_F(PoleStatesTest, ACatchSettlesIntoTheHangAndASwingReleasesIntoTheReleaseJump) {
    Start();
    // Square to the pole, facing −y (side 2), the stick at rest.
    Catch(0.0f, kHeadingOfSide[2]);
    ASSERT_EQ(Bottom(), kPole);
    EXPECT_EQ(Top(), kCatch);
    EXPECT_EQ(Playing(), kCatchAnim);
    EXPECT_EQ(gPlayer->drawContactFlag, 1);
    ASSERT_NE(hang(), nullptr);
    EXPECT_EQ(hang()->facing, 2);
    // Across the pole: her heading is a quarter turn clockwise of its axis.
    EXPECT_NEAR(gPlayer->markupTargetAngle, -kPi / 2.0f, 1e-5f);

    Tell(kAnimEnd);
    EXPECT_EQ(Top(), kIdle);
    EXPECT_EQ(Playing(), kIdleAnim);

    // The stick toward the side she faces starts the swing.
    Lean(kQuadrantOfSide[2]);
    Frame();
    ASSERT_EQ(Top(), kSwingA);
    EXPECT_EQ(Playing(), kSwingAnim);

    // The release press inside the press window arms the release; the next
    // frame inside the release window jumps.
    Tell(kPressRelease);
    Frame();
    EXPECT_EQ(Bottom(), kTakeoff);
    EXPECT_EQ(gPlayer->jumpKind, 17);
    EXPECT_EQ(gPlayer->drawContactFlag, 0);
    // Leaving keeps the pole's ends for the next pole.
    EXPECT_NEAR(gPlayer->poleEnds[0].x, -200.0f, 1e-3f);
    EXPECT_NEAR(gPlayer->poleEnds[1].x, 200.0f, 1e-3f);
}

TEST_F(PoleStatesTest, WithTheHoldOptionOnLettingGoOfTheGripJumpsFromTheSwingAndFallsElsewhere) {
    Start();
    struct Case {
        bool holdOption;
        int32_t top;  // the state on top when the grip goes
        int32_t bottomAfter;
        int32_t jumpKind;
    };
    const Case cases[] = {
        {true, kSwingA, kTakeoff, 17},
        {true, kIdle, kFall, 1},
        {true, kCatch, kFall, 1},
        {false, kSwingA, kPole, 1},
        {false, kIdle, kPole, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.holdOption << " on " << c.top);
        GAMEVAR_Set(kHoldOption, 0.0f, false);
        Catch(0.0f, kHeadingOfSide[2]);
        ASSERT_EQ(Top(), kCatch);
        if (c.top != kCatch) {
            Tell(kAnimEnd);
            if (c.top == kSwingA) {
                Lean(kQuadrantOfSide[2]);
                Frame();
                Lean(0);
            }
        }
        ASSERT_EQ(Top(), c.top);
        GAMEVAR_Set(kHoldOption, c.holdOption ? 1.0f : 0.0f, false);
        g_playerInputEnabled = 1;
        Frame();
        EXPECT_EQ(Bottom(), c.bottomAfter);
        EXPECT_EQ(gPlayer->jumpKind, c.jumpKind);
        g_playerInputEnabled = savedInput;
    }
}

TEST_F(PoleStatesTest, ThePoleEndWithinReachAheadForbidsTheFlip) {
    Start();
    struct Case {
        float x;  // her place on the pole, facing +x (side 3)
        int32_t top;
    };
    // The reach is 50: from 180 the end lies 20 ahead, from 0 200 ahead.
    const Case cases[] = {{0.0f, kFlipA}, {100.0f, kFlipA}, {160.0f, kIdle}, {180.0f, kIdle}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // Along the pole: the catch is not square; the stick sends her to
        // the idle hang at once.
        Catch(c.x, kHeadingOfSide[3], kQuadrantOfSide[3]);
        Frame();
        ASSERT_EQ(Top(), kIdle);
        ASSERT_NE(hang(), nullptr);
        EXPECT_EQ(hang()->localMode, 1);
        Tell(kAfterMove);
        EXPECT_NEAR(player->rotation.z, kHeadingOfSide[3], 1e-4f);
        Frame();
        EXPECT_EQ(Top(), c.top);
    }
    // Facing the other way the end behind her does not count.
    Catch(180.0f, kHeadingOfSide[1], kQuadrantOfSide[1]);
    Frame();
    Tell(kAfterMove);
    Frame();
    EXPECT_EQ(Top(), kFlipA);
}

TEST_F(PoleStatesTest, AnArmedFlipPressCarriesIntoTheSecondFlipUntilItRunsOut) {
    Start();
    g_gameTracker.timeMult = 1.0f;
    struct Case {
        int32_t framesAfterPress;  // -1: no press
        int32_t top;
    };
    // Armed at 150 frames, the press still counts after 149 and not after 150.
    const Case cases[] = {{-1, kFlipA}, {0, kFlipB}, {149, kFlipB}, {150, kFlipA}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.framesAfterPress);
        Catch(0.0f, kHeadingOfSide[3], kQuadrantOfSide[3]);
        Frame();
        Frame();
        ASSERT_EQ(Top(), kFlipA);
        EXPECT_EQ(Playing(), kFlipAAnim);
        if (c.framesAfterPress >= 0) {
            Tell(kPressFlip);
            for (int32_t i = 0; i < c.framesAfterPress; ++i) PLAYER_UpdateTimers(player);
        }
        Frame();
        EXPECT_EQ(Top(), c.top);
    }
    // In the second flip an event without a fresh press ends the flips; a
    // press within its window keeps them going.
    ASSERT_EQ(Top(), kFlipA);
    Tell(kPressFlip);
    Frame();
    ASSERT_EQ(Top(), kFlipB);
    Tell(kPressFlip);
    Tell(kAnimEvent1);
    EXPECT_EQ(Top(), kFlipB);
    Tell(kAnimEvent1);
    EXPECT_EQ(Top(), kIdle);
}

TEST_F(PoleStatesTest, TheStickChoosesTurnSwingAndLetGoFromTheIdleHang) {
    Start();
    struct Case {
        int32_t side;  // the stick's side; she faces side 2
        int32_t top;
        int32_t anim;
        float headingAfterTurn;
    };
    const Case cases[] = {
        {2, kSwingA, kSwingAnim, 0.0f},
        {0, kTurn, kHalfTurnAnim, kPi},
        {3, kTurn, kQuarterTurnAnim, kPi / 2.0f},
        {1, kTurn, kQuarterTurnAnim, kPi * 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        Catch(0.0f, kHeadingOfSide[2]);
        Tell(kAnimEnd);
        ASSERT_EQ(Top(), kIdle);
        Lean(kQuadrantOfSide[c.side]);
        Frame();
        ASSERT_EQ(Top(), c.top);
        EXPECT_EQ(Playing(), c.anim);
        if (c.top != kTurn) continue;
        // At the turn's end she faces the side the stick chose.
        Tell(kAnimEnd);
        EXPECT_EQ(Top(), kIdle);
        EXPECT_NEAR(MATH_WrapAngle2Pi(player->rotation.z), c.headingAfterTurn, 1e-4f);
        EXPECT_EQ(hang()->facing, c.side);
    }
    // The let-go press plays the let-go; its end drops her.
    Catch(0.0f, kHeadingOfSide[2]);
    Tell(kAnimEnd);
    Tell(kPressLetGo);
    EXPECT_EQ(Top(), kLetGo);
    EXPECT_EQ(Playing(), kLetGoAnim);
    Tell(kAnimEnd);
    EXPECT_EQ(Bottom(), kFall);
}

TEST_F(PoleStatesTest, ASwingWithTheStickAsideOrAtRestEndsInTheSideSwing) {
    Start();
    struct Case {
        int32_t quadrant;  // she faces side 2
        int32_t anim;
    };
    const Case cases[] = {{0, kSideSwingAnim}, {kQuadrantOfSide[1], kSideTurnAnim}, {kQuadrantOfSide[3], kSideTurnAnim}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quadrant);
        Catch(0.0f, kHeadingOfSide[2]);
        Tell(kAnimEnd);
        Lean(kQuadrantOfSide[2]);
        Frame();
        ASSERT_EQ(Top(), kSwingA);
        Lean(c.quadrant);
        Frame();
        EXPECT_EQ(Top(), kSwingA) << "no band changed yet";
        Tell(kAnimEnd);
        Frame();
        ASSERT_EQ(Top(), kSwingB);
        EXPECT_EQ(Playing(), c.anim);
    }
    // The side swing's end returns to the idle hang.
    Tell(kAnimEnd);
    EXPECT_EQ(Top(), kIdle);

    // A stop asked for during the swing lets her go once the swing slows
    // with the stick at rest; swinging aside it is not a drop.
    for (const bool aside : {false, true}) {
        SCOPED_TRACE(aside ? "aside" : "at rest");
        Catch(0.0f, kHeadingOfSide[2]);
        Tell(kAnimEnd);
        Lean(kQuadrantOfSide[2]);
        Frame();
        ASSERT_EQ(Top(), kSwingA);
        Tell(kPressLetGo);
        Lean(aside ? kQuadrantOfSide[1] : 0);
        Tell(kAnimEnd);
        Frame();
        ASSERT_EQ(Top(), kSwingB);
        EXPECT_EQ(hang()->dropRequested, aside ? 0 : 1);
        Lean(0);
        Frame();
        EXPECT_EQ(Top(), aside ? kSwingB : kLetGo);
    }
}

TEST_F(PoleStatesTest, ALostPoleDropsHer) {
    Start();
    Catch(0.0f, kHeadingOfSide[2]);
    Tell(kAnimEnd);
    gPlayer->markupTarget = nullptr;
    Frame();
    EXPECT_EQ(Bottom(), kFall);
    EXPECT_EQ(Playing(), kLostAnim);
}

// A jump or a fall that catches the pole leaves only its grab (the link,
// the place along it and the point her hands met); the hang takes hold of
// that pole there and keeps her on it.
TEST_F(PoleStatesTest, ThePoleAJumpOrAFallCaughtBecomesThePoleSheHolds) {
    Start();
    const struct {
        int32_t from;
        float x;
    } cases[] = {{kJump, -100.0f}, {kJump, 150.0f}, {kFall, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " at x " << c.x);
        PlayerData& d = *gPlayer;
        Base(c.from);
        d.markupLink = nullptr;
        d.markupTarget = nullptr;
        d.grabMarkup = pole;
        d.grabKind = kPoleKind;
        // The place along the pole's one edge, from −200 to 200.
        d.grabEdgeParam = (c.x + 200.0f) / 400.0f;
        d.grabPoint = Vector(c.x, 0, 300);
        player->position = player->previousPosition = Vector(c.x, 0, 300);
        player->rotation.z = kHeadingOfSide[2];
        PLAYER_SetState(machine, kPole, 0);
        Lean(0);
        ASSERT_EQ(Bottom(), kPole);
        ASSERT_EQ(Top(), kCatch);
        EXPECT_EQ(d.markupTarget, pole);
        EXPECT_NEAR(d.markupTargetParam, (c.x + 200.0f) / 400.0f, 1e-5f);
        EXPECT_NEAR(d.markupPoint.x, c.x, 1e-3f);
        // The held pole's axis runs along +x.
        EXPECT_NEAR(d.markupTargetNormal.x, 1.0f, 1e-5f);
        Frame();
        EXPECT_EQ(Bottom(), kPole);
        EXPECT_EQ(Top(), kCatch);
    }
}

// Re-anchoring on the pole after a move recomputes her heading from the
// angle the hang classified it by: it must come back to where she faces,
// frame after frame, for any pole direction.
TEST_F(PoleStatesTest, ReanchoringOnAPoleKeepsTheHeadingTheHangClassified) {
    Start();
    for (float poleAngle : {0.0f, 0.6f, 2.5f}) {
        const Vector axis(cosf(poleAngle), sinf(poleAngle), 0.0f, 0.0f);
        MARKUP_Destroy(made);
        made = MARKUP_Create(2, 200);
        MARKUP_AddRecords(g_markupManager,
                          &records.Line(kPoleKind, {Vector(-200 * axis.x, -200 * axis.y, 300),
                                                    Vector(200 * axis.x, 200 * axis.y, 300)}),
                          1, kMarkupAllKinds, nullptr);
        pole = g_markupManager->usedList.previous;
        const float axisHeading = MATH_HeadingOfVector(axis);
        // Along, along the other way, and across either side.
        for (float off : {0.0f, kPi, kPi / 2.0f, -kPi / 2.0f}) {
            SCOPED_TRACE(testing::Message() << "pole " << poleAngle << " off " << off);
            const float heading = MATH_WrapAngle2Pi(axisHeading + off);
            gPlayer->markupTarget = pole;
            gPlayer->markupTargetParam = 0.5f;
            gPlayer->markupTargetNormal = axis;
            player->position = Vector(0, 0, 300);
            player->rotation.z = heading;
            const PoleHangClass was = PLAYER_ClassifyPoleHeading(heading, axis, PoleHangClass{0, 0.0f});
            gPlayer->markupTargetAngle = was.angle;
            for (int32_t frame = 0; frame < 3; ++frame) {
                PLAYER_FollowHeldLink(false, true, nullptr);
                EXPECT_NEAR(MATH_AngleDifference(player->rotation.z, heading), 0.0f, 1e-4f);
            }
            // The normal across the pole does not follow her heading.
            EXPECT_NEAR(gPlayer->markupTargetDirection.x, axis.y, 1e-5f);
            EXPECT_NEAR(gPlayer->markupTargetDirection.y, -axis.x, 1e-5f);
        }
    }
}


// A release jump from one pole to the next keeps what she held: the stick's
// direction keeps its meaning on a pole laid either way (still pointing
// where she faces, so the idle hang swings on rather than turning her
// round), and a release press made during the next catch releases again at
// once. Arriving from anything but a pole's release jump, the press does not.
TEST_F(PoleStatesTest, FromPoleToPoleTheHeldStickAndTheArmedReleaseCarryOver) {
    Start();
    // The second pole, 300 south of the first, laid along +x or along -x.
    struct Case {
        const char* what;
        bool reversed;
        int32_t before;  // the local state before the release jump's take-off
        bool poleToPole;
        int32_t sideOnArrival;  // the side of the new pole she faces and the stick points to
    } cases[] = {{"same way", false, kPole, true, 2},
                 {"laid the other way", true, kPole, true, 0},
                 {"a jump from the ground", false, 33, false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // On the first pole facing -y with the stick held that way, the
        // release jump; or the same jump from the ground.
        if (c.before == kPole) {
            Catch(0.0f, kHeadingOfSide[2], kQuadrantOfSide[2]);
            Tell(kAnimEnd);
            Frame();
            ASSERT_EQ(Top(), kSwingA);
            Tell(kPressRelease);
            Frame();
            ASSERT_EQ(Bottom(), kTakeoff);
        } else {
            Base(c.before);
            Base(kTakeoff);
        }
        Base(kJump);

        const float y = -300.0f;
        const Vector a(c.reversed ? 200.0f : -200.0f, y, 300), b(c.reversed ? -200.0f : 200.0f, y, 300);
        MARKUP_AddRecords(g_markupManager, &records.Line(kPoleKind, {a, b}), 1, kMarkupAllKinds, nullptr);
        MarkupLink* next = g_markupManager->usedList.previous;
        PlayerData& d = *gPlayer;
        const float axis = c.reversed ? -1.0f : 1.0f;
        d.markupLink = next;
        d.markupTarget = next;
        d.markupTargetParam = 0.5f;
        d.markupPoint = d.markupTargetPoint = Vector(0, y, 300);
        d.markupTargetNormal = Vector(axis, 0, 0, 0);
        d.markupTargetDirection = Vector(0, -axis, 0, 0);
        d.markupTargetAngle = 0.0f;
        player->position = player->previousPosition = Vector(0, y, 300);
        player->rotation.z = kHeadingOfSide[2];
        Lean(kQuadrantOfSide[2]);
        PLAYER_SetState(machine, kPole, 0);
        ASSERT_EQ(Bottom(), kPole);
        ASSERT_EQ(Top(), kCatch);
        EXPECT_EQ(hang()->poleToPole, c.poleToPole ? 1 : 0);
        if (c.poleToPole) {
            // She still faces -y: on a pole laid the other way that is its
            // side 0.
            EXPECT_EQ(hang()->facing, c.sideOnArrival);
            Frame();
            EXPECT_EQ(hang()->stickSide, c.sideOnArrival);
            Tell(kAnimEnd);
            ASSERT_EQ(Top(), kIdle);
            Frame();
            EXPECT_EQ(Top(), kSwingA) << "the held stick points where she faces";
            // On to the next pole (this one again) by another release jump.
            Tell(kPressRelease);
            Frame();
            ASSERT_EQ(Bottom(), kTakeoff);
            Base(kJump);
            PLAYER_SetState(machine, kPole, 0);
            ASSERT_EQ(Top(), kCatch);
            ASSERT_EQ(hang()->poleToPole, 1);
        }

        // The release pressed during the catch; the catch hands over to the
        // swing (as a swing-ready catch does past its second frame).
        Tell(kPressRelease);
        PLAYER_ReplacePushedState(machine, kSwingA, 1);
        Frame();
        EXPECT_EQ(Bottom(), c.poleToPole ? kTakeoff : kPole);
        if (c.poleToPole) {
            EXPECT_EQ(gPlayer->jumpKind, 17);
        }
    }
}

}  // namespace

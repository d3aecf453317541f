// Turrets: their turning within limits, aiming, firing and placement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/effects/contact_sounds.h"
#include "core/math/angles.h"
#include "objects/turrets/turret.h"
#include "objects/turrets/turret_aim.h"
#include "objects/turrets/turret_placement.h"
#include "player/player_object.h"
#include "tests/objects/physob_test_kit.h"
#include "tools/units/section_builder.h"
#include "world/instance/instance_messages.h"
#include "world/instance/model_queries.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace physobtest;

// As with PropObject, the lambda holds a copy of the settings because it runs after this function
// has returned.
ObjectDesc TurretObject(const std::string& name, int32_t id, const KitTurret& t) {
    ObjectDesc o = Object(name, id);
    o.flags = kObjectPhysical;
    o.dataBlock = [t](SectionBuilder& b) { return PHYSOBKIT_PutTurret(b, t); };
    return o;
}

// The common starting point: one default breakable stage and default turret settings, of which
// each test changes only what it is about.
KitTurret Gun() {
    KitTurret t;
    t.base.stages = {{}};
    return t;
}

// Put on a plain object, this makes the turret's search take it for a target. It answers the kind
// query alone and returns 0 to everything else, so the object's usual answers are lost.
uint64_t TargetKind(Instance*, uint32_t code) {
    return code == kQueryKind ? 0x1 : 0;
}

class TurretTest : public PhysObTest {
public:
    // One turret of each kind (objects 1 on), with a plain object (100).
    std::vector<Instance*> Turrets(const std::vector<KitTurret>& kinds, Vector at = Vector(0, 0, 0)) {
        // This replaces the kit's object list before the one Open, so a test with several kinds
        // passes them together. Turret i gets id i + 1, and 100 is taken by the crate.
        kit.objects = {Object("crate", 100)};
        for (size_t i = 0; i < kinds.size(); ++i)
            kit.objects.push_back(TurretObject(i ? "turret" + std::to_string(i) : "turret", int32_t(i + 1), kinds[i]));
        Open();
        std::vector<Instance*> out;
        for (size_t i = 0; i < kinds.size(); ++i) out.push_back(Born(Load(int32_t(i + 1)), at));
        return out;
    }
    Instance* Turret(const KitTurret& t, Vector at = Vector(0, 0, 0)) { return Turrets({t}, at)[0]; }
    // The live record, not a copy, so a pointer kept by a test shows the changes of later steps.
    TurretRecord* Record(Instance* turret) { return PHYSOB_Turret(turret); }
    void Step(Instance* i, int32_t frames = 1) {
        for (int32_t f = 0; f < frames; ++f) i->processHandler(i, &g_gameTracker);
    }
};

TEST_F(TurretTest, AYawCrossingHalfATurnWrapsBeforeItsLimits) {
    Instance* turret = Turret(Gun());
    PHYSOB_RotateWithLimits(turret, 3.1f, 0.0f);
    // The sum 3.2 is past pi (about 3.1416), so a full turn comes off and the yaw becomes about
    // -3.083.
    PHYSOB_RotateWithLimits(turret, 0.1f, 0.0f);
    EXPECT_NEAR(Record(turret)->yaw, 3.2f - 2.0f * kMathPi, 1e-5f);
}

TEST_F(TurretTest, ATurnCountsAsMovedOnlyBeyondADegreeAndWithinLimits) {
    KitTurret t = Gun();
    t.minPitch = -10;
    t.maxPitch = 10;
    Instance* turret = Turret(t);
    const struct {
        float dYaw, dPitch;
        bool moved;
    } cases[] = {
        {0.01f, 0.0f, false},  // under a degree
        {0.03f, 0.0f, true},
        {0.03f, 0.5f, false},  // the pitch runs into its limit
        {-0.03f, 0.0f, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PHYSOB_RotateWithLimits(turret, c.dYaw, c.dPitch), c.moved) << c.dYaw << " " << c.dPitch;
    // The 0.5 turn, about 28.6 degrees, was cut to the limit of 10 and not refused. The last case
    // still counted as moved with the pitch resting there, so only running into a limit makes the
    // result false.
    EXPECT_NEAR(Record(turret)->pitch, 10.0f * kMathRadiansPerDegree, 1e-6f);
}

// Turned against its limit, the turret reports the limit (an impact of the
// step's rate) on the step it arrives, and nothing while pushed on.
TEST_F(TurretTest, ALimitIsReportedOnlyOnTheStepItIsReached) {
    KitTurret t = Gun();
    t.maxYaw = 90;
    // Without turn sounds there would be no contact records to read the limit from.
    t.turnSounds = true;
    Instance* turret = Turret(t);
    ContactSounds::Init(&g_contactSounds, ContactSoundLimits{nullptr, 32, 4, 0});
    // The limit of 90 degrees is about 1.571. The first step reaches 1.2; the second would reach
    // 1.7 and is cut, yet its impact carries the full 0.5 asked for. Pushing on gives neither
    // impact nor slide, and turning back slides at 0.2.
    const struct {
        float dYaw;
        uint8_t impact;
        float rate;
    } steps[] = {{1.2f, 0, 1.2f}, {0.5f, 1, 0.5f}, {0.5f, 0, 0.0f}, {0.5f, 0, 0.0f}, {-0.2f, 0, 0.2f}};
    // With a frame factor of 1 the reported rate equals the step's turn.
    g_gameTracker.timeMult = 1.0f;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.dYaw);
        const int32_t before = g_contactSounds.currentCount;
        PHYSOB_RotateWithLimits(turret, s.dYaw, 0.0f);
        // An assertion, because the next line indexes the new records. Nothing empties the rows
        // between steps, so this step's yaw record sits at the old count.
        ASSERT_EQ(g_contactSounds.currentCount, before + 2);  // yaw, then pitch
        const ContactSoundRecord* yaw = g_contactSounds.current[before];
        EXPECT_EQ(yaw->hasImpact, s.impact);
        EXPECT_NEAR(s.impact ? yaw->impactSpeed : yaw->slideSpeed, s.rate, 1e-5f);
    }
    EXPECT_NEAR(Record(turret)->yaw, kMathHalfPi - 0.2f, 1e-5f);
    ContactSounds::Release(&g_contactSounds);
}

// Without sway the aim follows the wanted angles exactly, 5 degrees a frame
// (50 tenths).
TEST_F(TurretTest, WithoutSwayTheAimFollowsTheWantedAnglesAtItsRate) {
    Instance* turret = Turret(Gun());
    const float step = 5.0f * kMathRadiansPerDegree;
    // A step is about 0.0873 radians. Yaw goes 0.0873, 0.1745, 0.2618, and then takes only the
    // 0.038 left to 0.3. Pitch arrives on the second frame. The repeated last row shows that the
    // aim holds there without overshooting.
    const float expected[][2] = {{step, step}, {2 * step, 0.1f}, {3 * step, 0.1f}, {0.3f, 0.1f}, {0.3f, 0.1f}};
    for (const auto& e : expected) {
        PHYSOB_AimTurret(turret, 0.3f, 0.1f, 0.0f);
        EXPECT_NEAR(Record(turret)->yaw, e[0], 1e-6f);
        EXPECT_NEAR(Record(turret)->pitch, e[1], 1e-6f);
    }
    // A frame factor of 0 turns nothing.
    g_gameTracker.timeMult = 0.0f;
    PHYSOB_AimTurret(turret, -0.3f, 0.0f, 0.0f);
    EXPECT_NEAR(Record(turret)->yaw, 0.3f, 1e-6f);
}

TEST_F(TurretTest, TheFireTimelineRunsThroughWindUpAndCoolDown) {
    // Zero frames means that the start or stop call changes the state at once, so the matching
    // loop below does not run.
    const struct {
        int16_t windUp, coolDown;
        int32_t framesToFire, framesToIdle;
    } cases[] = {{0, 0, 0, 0}, {10, 15, 10, 15}, {3, 0, 3, 0}};
    std::vector<KitTurret> kinds;
    for (const auto& c : cases) {
        KitTurret t = Gun();
        t.windUpTime = c.windUp;
        t.coolDownTime = c.coolDown;
        t.shotInterval = 1000;
        kinds.push_back(t);
    }
    const std::vector<Instance*> turrets = Turrets(kinds);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windUp);
        // The kinds were built in the order of the cases, so the position of a case also picks its
        // turret.
        Instance* turret = turrets[size_t(&c - cases)];
        TurretRecord* r = Record(turret);
        PHYSOB_SetTurretOperator(turret, turret);  // an operator keeps it firing
        ASSERT_TRUE(PHYSOB_TurretCanFire(turret));
        PHYSOB_TurretStartFiring(turret);
        int32_t frames = 0;
        // The bound of 100 turns a timeline that never arrives into a failed count instead of an
        // endless loop.
        while (r->fireState != TURRET_FIRING && frames < 100) {
            PHYSOB_TurretFireStep(turret);
            ++frames;
        }
        EXPECT_EQ(frames, c.framesToFire);
        // The query tells whether firing can be started, so it is false for a turret that is
        // already firing.
        EXPECT_FALSE(PHYSOB_TurretCanFire(turret));
        PHYSOB_TurretStopFiring(turret);
        frames = 0;
        while (r->fireState != TURRET_IDLE && frames < 100) {
            PHYSOB_TurretFireStep(turret);
            ++frames;
        }
        EXPECT_EQ(frames, c.framesToIdle);
    }
}

// A shot that meets nothing ends at the far point of its range along the
// barrel (yaw 0 faces -y) and still waits the shot interval for the next.
TEST_F(TurretTest, AMissEndsAtTheFarPointAndResetsTheShotTimer) {
    KitTurret t = Gun();
    t.coneMaxRange = 500;
    t.shotInterval = 10;
    t.damage = 5;
    Instance* turret = Turret(t, Vector(100, 200, 30));
    // Yaw 0 faces -y and a positive quarter turn leads to +x, so the far point is 100 + 500 = 600
    // in x, with y and z as at the turret.
    PHYSOB_RotateWithLimits(turret, kMathHalfPi, 0.0f);  // now faces +x
    testing::internal::CaptureStderr();
    PHYSOB_TurretFire(turret);
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_NE(lines.find("Object event: turret#"), std::string::npos) << lines;
    EXPECT_NE(lines.find("shot missed, end (600.0, 200.0, 30.0)"), std::string::npos) << lines;
    EXPECT_EQ(Record(turret)->shotTimer, 10.0f);
    // A standard turret's marker goes to where the shot ended.
    Matrix marker;
    // The key selects the marker's segment in the call below, so it has to be valid before it is
    // used.
    ASSERT_GT(Record(turret)->markerKey, 0);
    ASSERT_EQ(INSTANCE_GetSegmentMatrix(turret, Record(turret)->markerKey, &marker, 0), 1);
    // Row 3 of the matrix holds the position.
    ExpectNear(Vector(marker.m[3][0], marker.m[3][1], marker.m[3][2]), Vector(600, 200, 30));
}

TEST_F(TurretTest, HerAimPointIsWhereHerTurretsShotWouldEnd) {
    KitTurret t = Gun();
    t.coneMaxRange = 500;
    Instance* turret = Turret(t, Vector(100, 200, 30));
    PHYSOB_RotateWithLimits(turret, kMathHalfPi, 0.0f);  // now faces +x
    Instance* her = Born(Load(100));
    Instance* guard = Born(Load(100));
    PlayerData data{};
    // A point that no shot of this turret could end at, so an untouched record can be told from a
    // written one.
    data.turretAimPoint = Vector(-1, -1, -1);
    // The global now points at a local, so it has to be cleared before the test returns.
    gPlayer = &data;
    // She is known by this pointer alone: her and guard are born from the same plain object, and
    // the turret compares its operator with it.
    g_gameTracker.playerInstance = her;

    // Another operator leaves her record alone.
    PHYSOB_SetTurretOperator(turret, guard);
    PHYSOB_TurretPlayerAim(turret);
    ExpectNear(data.turretAimPoint, Vector(-1, -1, -1));

    // Manned by her, nothing in the way: the far end of its range.
    PHYSOB_SetTurretOperator(turret, her);
    PHYSOB_TurretPlayerAim(turret);
    ExpectNear(data.turretAimPoint, Vector(600, 200, 30));

    // Her shots are heard by the AI; another operator's are not.
    InstanceTest::Record();
    // The recorder is called above with its class name because a plain Record would find this
    // fixture's method, which takes a turret.
    PHYSOB_TurretFire(turret);
    PHYSOB_SetTurretOperator(turret, guard);
    PHYSOB_TurretFire(turret);
    // Two shots were fired and one broadcast noted, so the operator decides and not the shot.
    EXPECT_EQ(NotedOf({"AI_BroadcastMessage"}).size(), 1u);

    // An operator that is gone is let go.
    PHYSOB_SetTurretOperator(turret, her);
    INSTANCE_Remove(her, 0, 1);
    // The turret still refers to her after her removal. This call finds the reference stale and
    // clears it, which leaves serial 0.
    PHYSOB_TurretPlayerAim(turret);
    EXPECT_EQ(Record(turret)->operatorRef.serial, 0u);
    EXPECT_EQ(PHYSOB_GetTurretOperator(turret), nullptr);
    // Both globals would otherwise outlive this test, one of them pointing at a local that is
    // gone.
    gPlayer = nullptr;
    g_gameTracker.playerInstance = nullptr;
}

// Without charge a standard turret levels its barrel, while a rig raises it to 90 degrees. The yaw
// stays where it was in both modes.
TEST_F(TurretTest, AnUnchargedTurretParksItsBarrel) {
    const struct {
        uint8_t mode;
        float pitch;
    } cases[] = {{kTurretModeStandard, 0.0f}, {kTurretModeRig, 90.0f * kMathRadiansPerDegree}};
    std::vector<KitTurret> kinds;
    for (const auto& c : cases) {
        KitTurret t = Gun();
        t.charge = 0;
        t.mode = c.mode;
        t.pitchRate[0] = t.pitchRate[1] = 100;  // 10 degrees a frame
        kinds.push_back(t);
    }
    const std::vector<Instance*> turrets = Turrets(kinds);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        Instance* turret = turrets[size_t(&c - cases)];
        PHYSOB_RotateWithLimits(turret, 0.2f, 0.5f);
        // The start pitch of 0.5 is about 28.6 degrees. At 10 degrees a frame, level is 3 frames
        // away and 90 degrees is 7, so 20 frames are enough for both.
        Step(turret, 20);
        EXPECT_NEAR(Record(turret)->pitch, c.pitch, 1e-5f);
        EXPECT_NEAR(Record(turret)->yaw, 0.2f, 1e-5f);
        EXPECT_FALSE(PHYSOB_TurretCanFire(turret));
    }
}

TEST_F(TurretTest, ALockedTargetOutOfReachFailsTheAimAndResetsTheSway) {
    KitTurret t = Gun();
    t.flags = kTurretAutomatic | kTurretTargetsPlayerKind;
    // The near target at 500 is within this distance and the far one at 1500 is beyond it.
    t.maxDistance = 1000;
    t.swayBlend = 0.5f;
    t.swayInterval = 7;
    t.yawSway[1] = 20;
    t.pitchSway[1] = 30;
    Instance* turret = Turret(t);
    Instance* near = Born(Load(100), Vector(0, -500, 0));
    near->queryHandler = TargetKind;
    Instance* far = Born(Load(100), Vector(0, -1500, 0));
    far->queryHandler = TargetKind;
    // This step lets the search choose near first, so the lock below has to replace a target that
    // was already held.
    Step(turret);
    EXPECT_EQ(INSTANCE_RefGet(&Record(turret)->target), near) << "the search finds what lies in reach";
    MSG_Post<kMsgTurretLock>(turret, far);
    Step(turret);
    TurretRecord* r = Record(turret);
    EXPECT_EQ(INSTANCE_RefGet(&r->target), far);
    // The sway returns to the second value of each range, 20 and 30 tenths of a degree, without
    // the blend of 0.5 being applied, and its timer restarts at the full interval of 7.
    EXPECT_NEAR(r->yawSway, 20 * kTenthDegree, 1e-7f);
    EXPECT_NEAR(r->pitchSway, 30 * kTenthDegree, 1e-7f);
    EXPECT_EQ(r->swayTimer, 7.0f);
    EXPECT_EQ(r->fireState, TURRET_IDLE);
}

// A target's aim matrix is the engine's own (the matrix of a physical
// object, at its position once born): the turret aims 50 below it and
// refuses nothing.
TEST_F(TurretTest, ALockedTurretAimsBelowItsTargetsOwnMatrix) {
    KitTurret t = Gun();
    t.flags = kTurretAutomatic;
    // The list is built here because the target must be a physical object with matrices, and
    // Turrets adds only a plain crate.
    kit.objects = {TurretObject("turret", 1, t), Physical("box", 2, PHYSOBKIT_DataBlock(4))};
    Open();
    Instance* turret = Born(Load(1));
    Instance* box = Born(Load(2), Vector(0, -500, 100));
    ASSERT_NE(box->matrices, nullptr);
    MSG_Post<kMsgTurretLock>(turret, box);
    testing::internal::CaptureStderr();
    Step(turret);
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines.find("bad payload"), std::string::npos) << lines;
    EXPECT_EQ(INSTANCE_RefGet(&Record(turret)->target), box);
    // The box stands at z 100, so aiming 50 below it gives 50.
    ExpectNear(Record(turret)->aimPoint, Vector(0, -500, 50));
}

TEST_F(TurretTest, APlacementRecordSetsTheStartingAimAndArming) {
    // An armed value of -1 leaves the turret inactive, while 0 already counts as armed and starts
    // the wind-up at birth.
    const struct {
        int32_t armed;
        uint64_t active, windingUp;
    } cases[] = {{-1, 0, 0}, {0, 1, 1}};
    // The intros' blocks, alive while their turrets are.
    alignas(4) static uint8_t blocks[2][4 + sizeof(TurretPlacement)];
    KitTurret t = Gun();
    t.mode = kTurretModeArmed;
    // A wind-up above 0 and no process step before the queries mean the armed turret is still
    // winding up when asked. The firing query answers 1 in that state too.
    t.windUpTime = 10;
    kit.objects = {TurretObject("turret", 1, t)};
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.armed);
        // The intro's block: its kind word, then the placement.
        uint8_t* block = blocks[&c - cases];
        const uint32_t kind = kIntroBlockTurret;
        memcpy(block, &kind, 4);
        TurretPlacement placement{};
        placement.yaw = 0.5f;
        placement.armed = c.armed;
        memcpy(block + 4, &placement, sizeof placement);
        // Born through the full call because the intro block has to be passed in; the placement is
        // applied during the birth.
        Instance* turret =
            INSTANCE_BirthObject(1, Vector(0, 0, 0), Vector(0, 0, 0), block, Load(1), 0, 0);
        ASSERT_NE(turret, nullptr);
        EXPECT_EQ(MSG_Query<kQueryTurretActive>(turret), c.active);
        EXPECT_EQ(MSG_Query<kQueryTurretFiring>(turret), c.windingUp);
        EXPECT_NEAR(Record(turret)->yaw, 0.5f, 1e-6f);
    }
}

TEST_F(TurretTest, ATurretsDataBlockIsCheckedWhereItLoads) {
    // The variables 2799 and 2800 lie on either side of the table's end, so they pin the bound
    // exactly. A null message marks the block that must load.
    const struct {
        const char* what;
        uint16_t variable;
        int16_t minYaw, maxYaw;
        const char* message;
    } cases[] = {
        {"a whole block", 2799, -90, 90, nullptr},
        {"a variable beyond the table", 2800, -90, 90, "object turret: turret data names an event variable"},
        {"a yaw range upside down", 0, 90, -90, "object turret: turret data has an angle limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KitTurret t = Gun();
        t.variable = c.variable;
        t.minYaw = c.minYaw;
        t.maxYaw = c.maxYaw;
        // The body runs in a child process, since a refused block ends the process with code 3. A
        // load that returned null would exit with 1, which fits neither expected code and so fails
        // the test.
        EXPECT_EXIT(
            {
                kit.objects = {TurretObject("turret", 1, t)};
                Open();
                exit(Load(1) ? 0 : 1);
            },
            testing::ExitedWithCode(c.message ? 3 : 0), c.message ? c.message : "");
    }
}

}  // namespace

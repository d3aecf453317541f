// The jump's alignment record on the kit's heroine with her kit animations
// (idle 30 frames, walk 20, run 16, each of 100 ticks): request lengths,
// the fitting of one or rise, apex and fall requests to the flight, the
// time at the flight's end, the hand target by markup kind, the launch and
// the evaluation her section's graph runs.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "player/jump_kind_record.h"
#include "player/markup_hang_geometry.h"
#include "player/player.h"
#include "player/player_alignment.h"
#include "player/player_anim.h"
#include "player/player_machine.h"
#include "player/states/jump_align_record.h"
#include "player/states/jump_flight.h"
#include "tests/player/jump/jump_markup_kit.h"
#include "tests/player/markup/markup_records_kit.h"
#include "tools/player/nyra_blend_kit.h"
#include "world/instance/instance.h"

namespace {

using namespace jumptest;

constexpr float kIdleFrames = 30.0f, kWalkFrames = 20.0f, kRunFrames = 16.0f;
// A launch of 10 across and 20 up (g = -5.72443) reaches the slope of
// tan 30° at t1 = (5.773503 - 20) / -5.72443 = 2.485302 and of tan(-30°) at
// t2 = (-5.773503 - 20) / -5.72443 = 4.502363 (worked by hand).
constexpr float kT1 = 2.485302f, kT2 = 4.502363f;

class JumpAlignRecordTest : public LedgeSweepTest {
public:
    void BirthAnimated() {
        ObjectDesc nyra = PLAYERKIT_Object("nyra", kNyra, PlayerKitTuning{});
        firstRow = int16_t(nyra.animEntries.size());
        PLAYERKIT_AddNyraAnimations(&nyra, nyra.segments, 900);
        kit.objects = {worldtest::Object("crate", kCrate), nyra};
        Open();
        player = Born(Load(kNyra));
        ASSERT_NE(player, nullptr);
        machine = g_playerStateMachine;
        ASSERT_NE(machine, nullptr);
        machine->Step();
        machine->Step();
        for (StateFactory& f : machine->localFactoryTable) f = MakeLoggingState;
        object = machine->owner;
        section = PLAYER_BaseSection(player);
        ASSERT_NE(section, nullptr);
        gPlayer->grabMarkup = nullptr;
        gPlayer->grabTargetMoving = 0;
        gPlayer->jumpKind = 1;
        gJumpAnimSwitching = 0;
        kindRecord.riseAngleDegrees = 30.0f;
        kindRecord.fallAngleDegrees = -30.0f;
        patch.emplace();  // over her own tuning, which her birth put in place
        patch->Set(TuningField<uint32_t>{kTuningJumpKindRecords + 4 * 1}, uint32_t(uintptr_t(&kindRecord)));
    }
    ~JumpAlignRecordTest() override {
        gJumpAnimSwitching = 0;
        if (made && made == g_markupManager) {
            MARKUP_Destroy(made);
            made = nullptr;
        }
    }
    AnimRequest Row(float frames, float rate = 1.0f, int16_t start = -1) const {
        AnimRequest r;
        r.entry = int16_t(firstRow + (frames == kIdleFrames ? NYRA_ANIM_IDLE
                                     : frames == kWalkFrames ? NYRA_ANIM_WALK
                                                             : NYRA_ANIM_RUN));
        r.rate = rate;
        r.startFrame = start;
        return r;
    }
    // A record over 10 across and 20 up holding one recorded list.
    JumpAlignRecord* Record(float flightTime, std::vector<AnimRequest> requests,
                            const Vector& velocity = Vector(0, -10, 20)) const {
        auto* record = new JumpAlignRecord(Vector(0, 0, 0), velocity, kGravity, flightTime, 0);
        auto* list = new AnimRequestList();
        for (const AnimRequest& r : requests) list->Add(r);
        record->Push(list);
        return record;
    }
    // The frames a request plays at its rate.
    float Frames(const AnimRequest& r) const { return section->GetRequestLength(r) * 0.01f / r.rate; }
    // The requests the section's queue took last, oldest first.
    std::vector<AnimRequest> Started(int32_t n) const {
        std::vector<AnimRequest> out;
        for (int32_t i = n; i > 0; --i) out.push_back(section->requests[(section->requestWrite + 16 - i) % 16]);
        return out;
    }

    int16_t firstRow = 0;
    AnimSection* section = nullptr;
    JumpKindRecord kindRecord{};
    std::optional<markuptest::TuningPatch> patch;
};

TEST_F(JumpAlignRecordTest, ARequestLastsItsFramesFromItsStartFrame) {
    BirthAnimated();
    struct Case {
        AnimRequest request;
        float ticks;
    };
    AnimRequest missing;
    missing.entry = 999;
    const Case cases[] = {
        {Row(kIdleFrames), 3000.0f},            // the row's start, frame 0
        {Row(kIdleFrames, 1.0f, 10), 2000.0f},  // ten frames in
        {Row(kWalkFrames, 1.0f, 20), 0.0f},     // at its end
        {Row(kWalkFrames, 1.0f, 60), 0.0f},     // past it
        {missing, 0.0f},                        // a row the object lacks
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.ticks, section->GetRequestLength(c.request)) << c.request.entry << " " << c.request.startFrame;
}

TEST_F(JumpAlignRecordTest, FittingPlaysTheRequestOverTheWindowAtLeastAtTheSlowestRate) {
    BirthAnimated();
    JumpAlignRecord record(Vector(0, 0, 0), Vector(0, -10, 20), kGravity, 10.0f, 0);
    struct Case {
        float a, b, rate;
    };
    const Case cases[] = {
        {0.0f, 15.0f, 2.0f},      // 30 frames in 15
        {-5.0f, 55.0f, 0.5f},     // a window opening before the launch
        {0.0f, 6000.0f, 0.01f},   // slower than the slowest rate
        {4.0f, 4.0f, 1.0f},       // a window that does not open keeps the rate
        {8.0f, 3.0f, 1.0f},
    };
    for (const Case& c : cases) {
        AnimRequest r = Row(kIdleFrames);
        record.FitRequest(&r, c.a, c.b, section);
        EXPECT_NEAR(c.rate, r.rate, 1e-6f) << c.a << ".." << c.b;
    }
}

// Rise (idle), apex (walk) and fall (run) by the flight time and the
// slope angles of the jump kind.
TEST_F(JumpAlignRecordTest, RiseApexAndFallAreFittedToTheFlight) {
    BirthAnimated();
    struct Expect {
        float frames;   // which request
        float playing;  // frames it plays; 0: unfitted (rate 1)
    };
    struct Case {
        const char* what;
        float t;
        float riseAngle;
        Vector velocity;
        std::vector<Expect> built;
    };
    const float steepT1 = (tanf(80.0f * 3.14159265f / 180.0f) * 10.0f - 20.0f) / kGravity;  // below 0
    const Case cases[] = {
        {"past the fall angle", 12.0f, 30.0f, Vector(0, -10, 20),
         {{kIdleFrames, kT1}, {kWalkFrames, kT2 - kT1}, {kRunFrames, 0.0f}}},
        {"between the angles", 3.5f, 30.0f, Vector(0, -10, 20), {{kIdleFrames, kT1}, {kWalkFrames, 3.5f - kT1}}},
        {"shorter than the rise", 2.0f, 30.0f, Vector(0, -10, 20), {{kIdleFrames, 2.0f}}},
        {"rise steeper than the launch", 6.0f, 80.0f, Vector(0, -10, 20),
         {{kWalkFrames, 6.0f - steepT1}, {kRunFrames, 0.0f}}},
        {"no target", 0.0f, 30.0f, Vector(0, -10, 20),
         {{kIdleFrames, kT1}, {kWalkFrames, kT2 - kT1}, {kRunFrames, 0.0f}}},
        {"straight up, rising", 12.0f, 30.0f, Vector(0, -3, 20),
         {{kIdleFrames, 0.0f}, {kWalkFrames, 0.0f}, {kRunFrames, 0.0f}}},
        {"straight up, falling", 12.0f, 30.0f, Vector(0, -3, -2), {{kWalkFrames, 0.0f}, {kRunFrames, 0.0f}}},
    };
    for (const Case& c : cases) {
        kindRecord.riseAngleDegrees = c.riseAngle;
        JumpAlignRecord* record = Record(c.t, {Row(kIdleFrames), Row(kWalkFrames), Row(kRunFrames)}, c.velocity);
        AnimRequestList built;
        record->BuildRequests(&built, section);
        ASSERT_EQ(int32_t(c.built.size()), built.GetCount()) << c.what;
        for (int32_t i = 0; i < built.GetCount(); ++i) {
            const AnimRequest r = built.Get(i);
            EXPECT_EQ(Row(c.built[size_t(i)].frames).entry, r.entry) << c.what << " " << i;
            if (c.built[size_t(i)].playing == 0.0f)
                EXPECT_EQ(1.0f, r.rate) << c.what << " " << i;
            else
                EXPECT_NEAR(c.built[size_t(i)].playing, Frames(r), 1e-3f) << c.what << " " << i;
        }
        delete record;
    }
    // One request plays the whole flight, or as it is without one.
    for (float t : {9.0f, 0.0f}) {
        JumpAlignRecord* record = Record(t, {Row(kWalkFrames)});
        AnimRequestList built;
        record->BuildRequests(&built, section);
        ASSERT_EQ(1, built.GetCount());
        EXPECT_NEAR(t > 0.0f ? t : kWalkFrames, Frames(built.Get(0)), 1e-4f);
        delete record;
    }
}

// The request playing when the flight ends, and how far into it (frames
// of the animation).
TEST_F(JumpAlignRecordTest, TheTimeAtTheFlightsEndFallsInTheRequestThenPlaying) {
    BirthAnimated();
    AnimRequestList list;
    list.Add(Row(kIdleFrames, 2.0f));  // 15 frames
    list.Add(Row(kWalkFrames, 1.0f));  // 20 frames
    struct Case {
        float t;
        float frames;  // which request
        float time;
    };
    const Case cases[] = {
        {10.0f, kIdleFrames, 20.0f},  // two thirds of the idle's 15
        {15.0f, kIdleFrames, 30.0f},  // exactly its end
        {25.0f, kWalkFrames, 10.0f},  // half the walk
        {80.0f, kWalkFrames, 20.0f},  // past the end: the last, whole
    };
    for (const Case& c : cases) {
        JumpAlignRecord record(Vector(0, 0, 0), Vector(0, -10, 20), kGravity, c.t, 0);
        AnimRequest out;
        const float time = record.TimeAtFlightEnd(&out, list, section);
        EXPECT_EQ(Row(c.frames).entry, out.entry) << c.t;
        EXPECT_NEAR(c.time, time, 1e-4f) << c.t;
    }
}

// Her origin goes where the segment's offset, turned with her heading,
// leaves the grab point moved by the root-less-hand tuning of the kind.
TEST_F(JumpAlignRecordTest, TheHandTargetMovesTheGrabPointByTheMarkupKind) {
    BirthAnimated();
    patch->Set(kTuningHandDownPole, int16_t(10));
    patch->Set(kTuningRootDownPole, int16_t(70));
    patch->Set(kTuningHandForwardHang, int16_t(5));
    patch->Set(kTuningRootForwardHang, int16_t(25));
    patch->Set(kTuningHandDownHang, int16_t(-4));
    patch->Set(kTuningRootDownHang, int16_t(-40));
    patch->Set(kTuningHandDownWall, int16_t(3));
    patch->Set(kTuningRootDownWall, int16_t(-9));
    patch->Set(kTuningHandDownRope, int16_t(1));
    patch->Set(kTuningRootDownRope, int16_t(11));
    struct Case {
        uint32_t kind;
        Vector move;  // heading 0: (0, 1, 0) is her forward of the table
    };
    const Case cases[] = {
        {0x4000000, Vector(0, 0, 60)},
        {0x40000, Vector(0, 20, -36)},
        {0x8000000, Vector(0, 0, -12)},
        {0x80000, Vector(0, 0, 10)},
        {0x1000000, Vector(0, 0, 0)},  // a kind without an offset
    };
    JumpAlignRecord record(Vector(0, 0, 0), Vector(0, -10, 20), kGravity, 10.0f, PLAYERKIT_HEAD);
    const AnimRequest idle = Row(kIdleFrames);
    gPlayer->grabPoint = Vector(100, 200, 300);
    gPlayer->grabHeading = 0.0f;
    gPlayer->grabMarkup = nullptr;
    Vector plain;
    record.HandTarget(&plain, idle, 5.0f, section);
    for (const Case& c : cases) {
        // Three points: some kinds leave the last one out of their edges.
        gPlayer->grabMarkup = AddLine(c.kind, {Vector(0, 0, 0), Vector(50, 0, 0), Vector(50, 0, 0)});
        ASSERT_EQ(c.kind, gPlayer->grabMarkup->flags & c.kind);
        Vector out;
        record.HandTarget(&out, idle, 5.0f, section);
        EXPECT_NEAR(c.move.x, out.x - plain.x, 1e-4f) << std::hex << c.kind;
        EXPECT_NEAR(c.move.y, out.y - plain.y, 1e-4f) << std::hex << c.kind;
        EXPECT_NEAR(c.move.z, out.z - plain.z, 1e-4f) << std::hex << c.kind;
    }
    // A bar's height is the grab point's kept within the bar's ends.
    gPlayer->grabMarkup = AddLine(0x400000, {Vector(0, 0, 100), Vector(50, 0, 140), Vector(50, 0, 140)});
    for (float z : {300.0f, 120.0f, 20.0f}) {
        gPlayer->grabPoint.z = z;
        Vector out;
        record.HandTarget(&out, idle, 5.0f, section);
        gPlayer->grabMarkup = nullptr;
        Vector none;
        record.HandTarget(&none, idle, 5.0f, section);
        gPlayer->grabMarkup = g_markupManager->usedList.previous;
        EXPECT_NEAR(fminf(fmaxf(z, 100.0f), 140.0f) - z, out.z - none.z, 1e-4f) << z;
    }
    // The head stands off her origin; turned a quarter with her heading,
    // the offset turns with her.
    gPlayer->grabMarkup = nullptr;
    gPlayer->grabPoint = Vector(100, 200, 300);
    gPlayer->grabHeading = 3.14159265f / 2.0f;
    Vector turned;
    record.HandTarget(&turned, idle, 5.0f, section);
    const Vector a(100 - plain.x, 200 - plain.y, 300 - plain.z), b(100 - turned.x, 200 - turned.y, 300 - turned.z);
    ASSERT_GT(a.x * a.x + a.y * a.y + a.z * a.z, 1.0f) << "the head is off her origin";
    EXPECT_NEAR(-a.y, b.x, 1e-3f);
    EXPECT_NEAR(a.x, b.y, 1e-3f);
    EXPECT_NEAR(a.z, b.z, 1e-3f);
}

TEST_F(JumpAlignRecordTest, TheGrabMarkupHeightIsKeptBetweenTheLinksEnds) {
    BirthAnimated();
    const MarkupLink* bar = AddLine(0x400000, {Vector(0, 0, 140), Vector(50, 0, 100), Vector(50, 0, 100)});
    struct Case {
        const MarkupLink* link;
        float value, height;
    };
    const Case cases[] = {{bar, 300.0f, 140.0f}, {bar, 120.0f, 120.0f}, {bar, 20.0f, 100.0f}, {nullptr, 42.0f, 42.0f}};
    for (const Case& c : cases) EXPECT_EQ(c.height, PLAYER_GetGrabMarkupHeight(c.link, c.value)) << c.value;
}

// Launched by the solve, she is at the target after the time it answers.
TEST_F(JumpAlignRecordTest, TheLaunchArrivesAtTheTarget) {
    BirthAnimated();
    const Vector start(10, 20, 30);
    const Vector target(110, -80, 90);
    for (uint8_t moving : {uint8_t(1), uint8_t(0)}) {
        gPlayer->grabTargetMoving = moving;
        JumpAlignRecord record(start, Vector(0, -10, 25), kGravity, 9.0f, 0);
        JumpLaunch launch{};
        record.SolveLaunch(target, &launch);
        if (moving) EXPECT_EQ(9.0f, launch.time) << "a moving target is met at the planned time";
        const float t = launch.time;
        ASSERT_GT(t, 0.0f);
        EXPECT_NEAR(target.x, start.x + launch.velocity.x * t, 1e-3f);
        EXPECT_NEAR(target.y, start.y + launch.velocity.y * t, 1e-3f);
        EXPECT_NEAR(target.z, start.z + launch.velocity.z * t + 0.5f * kGravity * t * t, 1e-2f);
        EXPECT_EQ(kGravity, launch.gravity);
    }
}

// The graph's evaluation with a target: she is launched along the solved
// arc, her heading is the jump's, and the one request plays exactly the
// flight she was launched for.
TEST_F(JumpAlignRecordTest, EvaluatingLaunchesHerAndEndsTheAnimationOnTime) {
    BirthAnimated();
    player->position = Vector(0, 0, 0);
    player->rotation.z = 1.0f;
    gPlayer->grabHeading = 0.0f;
    gPlayer->grabRotation = MATH_IdentityMatrix;
    gPlayer->grabPoint = Vector(0, -120, 40);
    JumpAlignRecord* record = Record(10.0f, {Row(kWalkFrames)});
    record->Play(section);
    const float r = record->resultTime;
    ASSERT_GT(r, 0.0f);
    EXPECT_EQ(0.0f, player->rotation.z);
    EXPECT_NEAR(kGravity, player->acceleration.z, 1e-6f);
    // Her local velocity has y turned round; at heading 0 the world's is
    // (x, -y, z) of it.
    Vector target;
    AnimRequest at;
    AnimRequestList built;
    record->BuildRequests(&built, section);
    record->HandTarget(&target, built.Get(0), record->TimeAtFlightEnd(&at, built, section), section);
    const Vector v = player->velocity;
    EXPECT_NEAR(target.x, v.x * r, 1e-2f);
    EXPECT_NEAR(target.y, -v.y * r, 1e-2f);
    EXPECT_NEAR(target.z, v.z * r + 0.5f * kGravity * r * r, 1e-2f);
    const std::vector<AnimRequest> started = Started(1);
    EXPECT_EQ(Row(kWalkFrames).entry, started[0].entry);
    EXPECT_NEAR(r, Frames(started[0]), 1e-3f) << "the animation ends as she arrives";
    delete record;
}

TEST_F(JumpAlignRecordTest, WithoutATargetSheLaunchesWithHerOwnVelocity) {
    BirthAnimated();
    gPlayer->launchVelocity = Vector(2, 8, 24);
    gPlayer->grabHeading = 0.25f;
    JumpAlignRecord* record = Record(0.0f, {Row(kWalkFrames)});
    const int32_t before = section->requestWrite;
    record->Play(section);
    EXPECT_EQ(10000.0f, record->resultTime);
    EXPECT_EQ(0.25f, player->rotation.z);
    EXPECT_EQ(2.0f, player->velocity.x);
    EXPECT_EQ(-8.0f, player->velocity.y);
    EXPECT_EQ(24.0f, player->velocity.z);
    EXPECT_EQ((before + 1) % 16, section->requestWrite);
    EXPECT_EQ(1.0f, Started(1)[0].rate) << "nothing is fitted without a flight";
    delete record;
    // Out of the water (a swimming base state) the hop is short and turned.
    Base(17);
    gPlayer->launchVelocity = Vector(10, 20, 24);
    record = Record(0.0f, {Row(kWalkFrames)});
    record->Play(section);
    EXPECT_NEAR(4.0f, gPlayer->launchVelocity.x, 1e-5f);
    EXPECT_NEAR(-8.0f, gPlayer->launchVelocity.y, 1e-5f);
    EXPECT_EQ(24.0f, gPlayer->launchVelocity.z);
    delete record;
}

// While the flight switches her animation state the record only replays
// its animations: all of one or three, the last of two; she is not
// launched again.
TEST_F(JumpAlignRecordTest, ASwitchOfTheAnimationReplaysWithoutALaunch) {
    BirthAnimated();
    struct Case {
        float t;
        std::vector<AnimRequest> recorded;
        std::vector<float> started;
    };
    const Case cases[] = {
        {9.0f, {Row(kWalkFrames)}, {kWalkFrames}},
        {12.0f, {Row(kIdleFrames), Row(kWalkFrames), Row(kRunFrames)}, {kIdleFrames, kWalkFrames, kRunFrames}},
        {3.5f, {Row(kIdleFrames), Row(kWalkFrames), Row(kRunFrames)}, {kWalkFrames}},  // builds two
    };
    for (const Case& c : cases) {
        gJumpAnimSwitching = 1;
        player->velocity = Vector(1, 2, 3);
        JumpAlignRecord* record = Record(c.t, c.recorded);
        record->resultTime = 2.0f * c.t;  // a launch made before the switch
        section->StopRequestQueue();
        const int32_t before = section->requestWrite;
        record->Play(section);
        EXPECT_EQ(Vector(1, 2, 3).z, player->velocity.z);
        EXPECT_EQ(2.0f * c.t, record->resultTime);
        ASSERT_EQ((before + int32_t(c.started.size())) % 16, section->requestWrite) << c.t;
        const std::vector<AnimRequest> started = Started(int32_t(c.started.size()));
        AnimRequestList built;
        record->BuildRequests(&built, section);
        for (size_t i = 0; i < started.size(); ++i) {
            EXPECT_EQ(Row(c.started[i]).entry, started[i].entry) << c.t;
            // As built: a replay does not scale the rates to a launch.
            const AnimRequest same = built.Get(built.GetCount() - int32_t(started.size()) + int32_t(i));
            EXPECT_EQ(same.rate, started[i].rate) << c.t;
        }
        delete record;
    }
}

}  // namespace

// Her head follows a look target through her whole frame: the look-target
// upkeep turns the head segment's controller toward the point, and once the
// segment matrices are built the head faces it, within her blend record's
// limits. Expected directions come from where the target stands.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/math/angles.h"
#include "anim/anim_component.h"
#include "anim/anim_controller.h"
#include "anim/anim_section.h"
#include "player/blend/interpo_blend.h"
#include "player/look/look_at.h"
#include "player/player.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "tests/player/player_test_kit.h"
#include "tools/player/blend_kit.h"
#include "tools/player/nyra_blend_kit.h"
#include "tools/player/player_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance_matrices.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"

namespace {

using playertest::PlayerTest;

constexpr uint32_t kLooksAround = 0x40000;
constexpr int32_t kLookSet = 5;  // a set none of her states starts
constexpr float kYawLimitDegrees = 70.0f;
constexpr float kPi = 3.14159265f;

class HeadLookTest : public PlayerTest {
public:
    // Born animated (her segment matrices are built from her pose and its
    // controllers), standing in her idle loop under a blend graph of one
    // record that looks around, its head limits 30 degrees up and down and
    // 70 to either side, and that record current.
    void BirthLooking() {
        PlayerKitTuning tuning;
        ObjectDesc nyra = PLAYERKIT_Object("nyra", playertest::kNyra, tuning);
        const int16_t firstRow = int16_t(nyra.animEntries.size());
        PLAYERKIT_AddNyraAnimations(&nyra, nyra.segments, 900, PLAYERKIT_LEFT_THIGH, PLAYERKIT_RIGHT_THIGH);
        KitBlendRecord look;
        look.set = kLookSet;
        look.animation = int16_t(firstRow + NYRA_ANIM_IDLE);
        look.flags = kLooksAround | kBlendPreferred;
        look.headPitchLimit = 30;
        look.headYawLimit = uint16_t(kYawLimitDegrees);
        const KitBlendGraph graph = {look};
        nyra.dataBlock = [tuning, graph, firstRow](SectionBuilder& b) {
            const uint32_t block = PLAYERKIT_PutTuning(b, tuning);
            std::vector<int16_t> costume;
            for (int16_t a = NYRA_ANIM_IDLE; a <= NYRA_ANIM_TURN; ++a) costume.push_back(int16_t(firstRow + a));
            PLAYERKIT_PutCostumeTable(b, block, {costume});
            PLAYERKIT_PutBlendGraph(b, block, graph);
            return block;
        };
        kit.objects = {worldtest::Object("crate", playertest::kCrate), nyra};
        Open();
        player = Born(Load(playertest::kNyra));
        ASSERT_NE(player, nullptr);
        ASSERT_NE(gPlayer, nullptr);
        ASSERT_NE(gPlayer->blend, nullptr);
        gPlayer->blend->StartSet(kLookSet, true);
        ASSERT_NE(gPlayer->blend->current, nullptr);
        ASSERT_TRUE(gPlayer->blend->current->flags & kLooksAround);
    }

    // The level's look target: the point, and in w the radius within which
    // she keeps it (low half) and the frames she keeps it after (high half).
    void LookAt(const Vector& point) {
        target = Vector(point.x, point.y, point.z, float(30 << 16 | 20000));
        MSG_Post<kMsgLookAt>(player, MSG_PushVector(target));
        ASSERT_TRUE(gPlayer->touchFlags & PLAYERTOUCH_LOOK_TARGET);
    }

    ~HeadLookTest() override { g_gameTracker.timeMult = savedFrameTime; }

    // Her frame, a thirtieth of a second, then her segments built from it.
    void Frames(int32_t n) {
        g_gameTracker.timeMult = 1.0f;
        for (int32_t f = 0; f < n; ++f) {
            PLAYER_Process(player, &g_gameTracker);
            INSTANCE_UpdateAllMatrices(player);
        }
    }

    // The heading (0 along -y, a quarter turn along +x) a segment faces: she
    // faces -y in her bind pose, so its forward is its -y row.
    float SegmentHeading(int32_t segment) const {
        const Matrix& m = player->matrices[segment];
        return atan2f(-m.m[1][0], m.m[1][1]);
    }

    Vector target;
    const float savedFrameTime = g_gameTracker.timeMult;
};

TEST_F(HeadLookTest, TheHeadTurnsTowardATargetBesideHerWithinItsLimit) {
    BirthLooking();
    if (HasFatalFailure()) return;
    struct Case {
        const char* what;
        float dx, dy;     // from her feet; she faces -y
        float expected;   // degrees, positive toward +x
    } cases[] = {
        {"ahead and to the right", 300.0f, -300.0f, 45.0f},
        {"ahead and to the left", -400.0f, -400.0f * std::sqrt(3.0f), -30.0f},
        // 75 degrees off: inside her look cone (80 either side), past the
        // record's limit.
        {"far to her right, past the limit", 500.0f * std::sin(75.0f * kPi / 180.0f),
         -500.0f * std::cos(75.0f * kPi / 180.0f), kYawLimitDegrees},
        {"far to her left, past the limit", -500.0f * std::sin(75.0f * kPi / 180.0f),
         -500.0f * std::cos(75.0f * kPi / 180.0f), -kYawLimitDegrees},
        {"straight ahead", 0.0f, -500.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vector head = player->matrices[PLAYERKIT_HEAD].Row(3);
        LookAt(Vector(head.x + c.dx, head.y + c.dy, head.z, 0.0f));
        if (HasFatalFailure()) return;
        Frames(20);
        const float body = SegmentHeading(PLAYERKIT_CHEST);
        EXPECT_NEAR(body, 0.0f, 1e-3f) << "her body stays as it was";
        const float turned = MATH_WrapAnglePi(SegmentHeading(PLAYERKIT_HEAD) - body) * 180.0f / kPi;
        EXPECT_NEAR(turned, c.expected, 0.5f);
    }
}

// Above or below her line of sight the head tilts to it, up to the record's
// 30 degrees. The targets stand far off: her look cone (45 degrees up and
// down) is measured from her feet, the tilt from her head.
TEST_F(HeadLookTest, TheHeadTiltsTowardATargetAboveOrBelowWithinItsLimit) {
    BirthLooking();
    if (HasFatalFailure()) return;
    constexpr float kAhead = 2000.0f;
    const float cases[][2] = {{20.0f, 20.0f}, {-15.0f, -15.0f}, {40.0f, 30.0f}};  // elevation, expected
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        const Vector head = player->matrices[PLAYERKIT_HEAD].Row(3);
        const float e = c[0] * kPi / 180.0f;
        LookAt(Vector(head.x, head.y - kAhead, head.z + kAhead * std::tan(e), 0.0f));
        if (HasFatalFailure()) return;
        Frames(20);
        const Matrix& m = player->matrices[PLAYERKIT_HEAD];
        const Vector forward(-m.m[1][0], -m.m[1][1], -m.m[1][2], 0.0f);
        const float elevation = atan2f(forward.z, std::hypot(forward.x, forward.y)) * 180.0f / kPi;
        EXPECT_NEAR(elevation, c[1], 0.5f);
        EXPECT_NEAR(SegmentHeading(PLAYERKIT_HEAD), 0.0f, 1e-3f);
    }
}

// Once the target is gone the head is handed back to her body.
TEST_F(HeadLookTest, TheHeadTurnsBackWhenTheTargetIsDropped) {
    BirthLooking();
    if (HasFatalFailure()) return;
    const Vector head = player->matrices[PLAYERKIT_HEAD].Row(3);
    LookAt(Vector(head.x + 300.0f, head.y - 300.0f, head.z, 0.0f));
    if (HasFatalFailure()) return;
    Frames(20);
    ASSERT_NEAR(MATH_WrapAnglePi(SegmentHeading(PLAYERKIT_HEAD)), kPi / 4.0f, 0.01f);
    MSG_Post<kMsgLookAtEnd>(player);
    // The blend back takes 900 ticks: 9 frames of a thirtieth of a second.
    Frames(40);
    EXPECT_NEAR(MATH_WrapAnglePi(SegmentHeading(PLAYERKIT_HEAD) - SegmentHeading(PLAYERKIT_CHEST)), 0.0f, 1e-3f);
}

// A type-128 callback that leaves the segment to the usual composition.
uint32_t LeaveSegment(AnimController*, PoseRecord*, const Matrix*, Matrix*, void*) {
    return 7;
}

// Starting the head-look record: nothing while it runs; a restart clears
// the byte that holds it off; held off it stays off; started, its callback
// controller runs on its segment. Stopping it turns the controller off and
// leaves the hold byte asked for.
TEST_F(HeadLookTest, TheHeadLookRecordStartsUnlessRunningOrHeldOff) {
    BirthLooking();
    constexpr int32_t kSegment = 1;
    AnimSection* section = &player->anim->sections[0];
    ASSERT_NE(section->model, nullptr);
    struct Case {
        uint8_t active, hold;
        bool restart;
        uint8_t activeAfter, holdAfter;
        bool controllerOn;
    } cases[] = {
        {0, 0, false, 1, 0, true}, {0, 1, false, 0, 1, false}, {0, 1, true, 1, 0, true}, {1, 1, true, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.active) << int(c.hold) << c.restart);
        if (section->HasController(kSegment, ANIMCTRL_CALLBACK)) section->RemoveController(kSegment, ANIMCTRL_CALLBACK);
        PlayerHeadLook look;
        look.instance = player;
        look.segment = kSegment;
        look.callback = LeaveSegment;
        look.active = c.active;
        look.restart = c.hold;
        PLAYER_StartHeadLook(&look, c.restart);
        EXPECT_EQ(look.active, c.activeAfter);
        EXPECT_EQ(look.restart, c.holdAfter);
        EXPECT_EQ(section->IsControllerActive(kSegment, ANIMCTRL_CALLBACK), c.controllerOn);
        PLAYER_StopHeadLook(&look, 1);
        EXPECT_EQ(look.active, 0);
        EXPECT_EQ(look.restart, c.activeAfter ? 1 : c.holdAfter);
        EXPECT_FALSE(section->IsControllerActive(kSegment, ANIMCTRL_CALLBACK));
    }
    // A segment her model does not have keeps only the bytes.
    PlayerHeadLook far;
    far.instance = player;
    far.segment = 250;
    far.callback = LeaveSegment;
    testing::internal::CaptureStderr();
    PLAYER_StartHeadLook(&far, false);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(far.active, 1);
    EXPECT_EQ(said.find("WARNING"), std::string::npos) << said;
}

}  // namespace

// The camera's look hooks on her: when she may start a look, and the word
// her states get as it starts and ends.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/anim_section.h"
#include "player/player_anim.h"
#include "player/player_camera.h"
#include "player/player_input.h"
#include "tests/player/markup/markup_records_kit.h"
#include "tests/player/player_test_kit.h"
#include "world/instance/instance_messages.h"

namespace {

using namespace playertest;

TEST_F(PlayerTest, LookStartsWhenHerFrameAllowsItOrInHerStandingStates) {
    Birth();
    struct Case {
        int32_t base;
        uint32_t frameFlags;
        uint8_t lookByte;
        bool can;
    } cases[] = {
        {33, 0x4, 1, true},   // the frame leaves the look free and she may look
        {33, 0x4, 0, false},  // her look byte is off
        {33, 0x0, 1, false},  // the frame does not allow it
        {17, 0x0, 0, true},   // standing states allow it whatever the frame says
        {5, 0x0, 0, true},    {6, 0x0, 0, true},  {21, 0x0, 0, true},  {22, 0x0, 0, false},
    };
    for (const Case& c : cases) {
        Base(c.base);
        gPlayer->touchFlags = c.frameFlags;
        gPlayer->viewAllowed = c.lookByte;
        EXPECT_EQ(PLAYER_CanStartLook(player), c.can) << c.base << " " << c.frameFlags << " " << int(c.lookByte);
    }
    // Any other instance never looks.
    Instance* crate = Born(Load(kCrate), Vector(300.0f, 0.0f, 0.0f));
    Base(17);
    EXPECT_FALSE(PLAYER_CanStartLook(crate));
    EXPECT_FALSE(PLAYER_CanStartLook(nullptr));
}

// The camera takes her height from her answer to query 101: the height her
// tuning gives her, the one her proxy and her headroom are measured by.
TEST_F(PlayerTest, HerHeightQueryAnswersTheHeightOfHerTuning) {
    PlayerKitTuning tall;
    tall.height = 360.0f;
    Birth(tall);
    EXPECT_EQ(INSTANCE_Query(player, 101), 360u);
}

TEST_F(PlayerTest, StartingAndEndingALookTellHerStates) {
    Birth();
    Base(17);
    PLAYER_StartLook(player);
    PLAYER_EndLook(player);
    Instance* crate = Born(Load(kCrate), Vector(300.0f, 0.0f, 0.0f));
    PLAYER_StartLook(crate);  // not hers: nothing
    machine->Step();
    std::vector<std::string> seen;
    for (const std::string& line : Take())
        if (line.find("0x100009") != std::string::npos) seen.push_back(line);
    // The start takes her into the look's own state (local 0), which sees
    // the end.
    EXPECT_EQ(seen, (std::vector<std::string>{"17 sees 0x100009", "0 sees 0x100009"}));
}

// Her spine on three segments of its own (the tuning names them; her init
// gives each a turn controller): a look activates and releases them, and
// the look's twist, held within its limits, bends them by half, three
// tenths and a fifth of it the other way.
TEST_F(PlayerTest, ALookBendsHerSpineByAHeldTwist) {
    Birth();
    markuptest::TuningPatch tuning;
    const int32_t segments[3] = {PLAYERKIT_HEAD, PLAYERKIT_CHEST, PLAYERKIT_SPINE};
    tuning.Set(kTuningSegment516, segments[0]);
    tuning.Set(kTuningSegment512, segments[1]);
    tuning.Set(kTuningSegment500, segments[2]);
    AnimSection* section = PLAYER_BaseSection(player);
    ASSERT_NE(section, nullptr);
    for (int32_t s : segments)
        if (!section->HasController(s, 14)) section->AddController(s, 14);
    PLAYER_StartLook(player);
    for (int32_t s : segments) EXPECT_TRUE(section->IsControllerActive(s, 14)) << s;
    EXPECT_FALSE(section->IsControllerActive(PLAYERKIT_HIPS, 14));

    struct Case {
        float twist, held;  // the twist given and as the limits [-0.5, 0.4] leave it
    } cases[] = {{0.2f, 0.2f}, {1.0f, 0.4f}, {-2.0f, -0.5f}, {0.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.twist);
        float value = c.twist, share = 0.25f;
        player->rotation.z = 1.0f;
        PLAYER_TwistSpine(player, PlayerSpineTwist{&value, &share, -0.5f, 0.4f, 0.0f, 0.0f});
        EXPECT_FLOAT_EQ(value, c.held);
        EXPECT_FLOAT_EQ(player->rotation.z, 1.25f);
        const float shares[3] = {-0.5f, -0.3f, -0.2f};
        for (int32_t i = 0; i < 3; ++i) {
            Vector bend;
            section->GetControllerValue(segments[i], 14, &bend);
            EXPECT_NEAR(bend.x, shares[i] * c.held, 1e-5f) << i;
            EXPECT_NEAR(bend.y, 0.0f, 1e-5f);
            EXPECT_NEAR(bend.z, 0.0f, 1e-5f);
        }
    }
    PLAYER_EndLook(player);
    for (int32_t s : segments) EXPECT_FALSE(section->IsControllerActive(s, 14)) << s;
}

}  // namespace

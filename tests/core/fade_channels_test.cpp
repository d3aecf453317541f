/*
 * Exercises the fade channels held in the game tracker: how their values ramp from update to
 * update, what the query functions answer, and which overlay quads, flags and port fades result.
 * Tests write channels directly or through GAMELOOP_SetFadeChannel, run GAMELOOP_UpdateFades, then
 * compare the tracker with expected numbers. For drawing, Frame empties the frame lists, runs one
 * update and reads back the queued quads, which ExpectQuad compares corner by corner. The tracker,
 * the open screens and the fade picture are global state, so the fixture saves or resets them
 * around each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/fade_channels.h"
#include "render/port/picture.h"
#include "render/port/port.h"
#include "render/port/port_2d.h"
#include "tests/render/port/port_test_kit.h"
#include "tests/ui/plain_screens.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"
#include "world/save/saved_memory.h"

namespace {

constexpr int32_t kPlainScreen = 9101;   // lets the game's overlays show
constexpr int32_t kHidingScreen = 9102;  // hides them

// Backs g_savedMemoryLive while a test runs; the letterbox test reads the flag byte at its start.
uint8_t s_live[kSavedMemorySize];

// An expected quad. The edges are compared with vertex x and y, where the picture spans -1 to 1
// and y grows downwards; depth is compared with z, and rgb with the low 24 bits of the colour.
struct Rect {
    float left, top, right, bottom, depth;
    uint32_t rgb;
};

// Every test starts with all channels at rest, no screen open, nothing
// queued and a tracker running at one frame unit per update.
class FadeChannelsTest : public testing::Test {
protected:
    // The tracker's values are copied before anything is overwritten, because TearDown puts these
    // copies back.
    void SetUp() override {
        memcpy(m_channels, g_gameTracker.fadeChannels, sizeof m_channels);
        m_timeMult = g_gameTracker.timeMult;
        m_playState = g_gameTracker.playState;
        m_flags2 = g_gameTracker.gameFlags2;
        memset(g_gameTracker.fadeChannels, 0, sizeof g_gameTracker.fadeChannels);
        g_gameTracker.timeMult = 1.0f;
        g_gameTracker.playState = PLAYSTATE_RUNNING;
        g_gameTracker.gameFlags2 = 0;
        memset(s_live, 0, sizeof s_live);
        g_savedMemoryLive = s_live;
        // This flag is what sets the hiding screen apart from the plain one, which is given no
        // flags here.
        screens.SetFlags(kHidingScreen, kScreenFlag20);
        UI_PopAllScreens();
        GAMELOOP_SetFadePicture(nullptr);
        GFX_ResetFrameLists();
    }

    // Besides restoring the tracker, this drops the pointers to s_live and to a test's picture, so
    // that later tests do not inherit them, and resets the port fade that the screen channel
    // starts.
    void TearDown() override {
        memcpy(g_gameTracker.fadeChannels, m_channels, sizeof m_channels);
        g_gameTracker.timeMult = m_timeMult;
        g_gameTracker.playState = m_playState;
        g_gameTracker.gameFlags2 = m_flags2;
        g_savedMemoryLive = nullptr;
        UI_PopAllScreens();
        GAMELOOP_SetFadePicture(nullptr);
        GFX_StartFade(0, 0, 0);
    }

    static float Current(int32_t channel) { return g_gameTracker.fadeChannels[channel].current; }

    // Runs one drawn frame and gives what it queued.
    static std::vector<PortShape> Frame() {
        // Without the reset, quads from an earlier frame would be counted with those of this
        // update.
        GFX_ResetFrameLists();
        GAMELOOP_UpdateFades();
        return PORTKIT_ReadOverlay();
    }

    // Corners come in the order top left, top right, bottom left, bottom right. The alpha sits in
    // the top byte of the colour, so white at alpha 128 is 0x80FFFFFF.
    static void ExpectQuad(const PortShape& quad, const Rect& rect, uint32_t alpha) {
        const float xs[4] = {rect.left, rect.right, rect.left, rect.right};
        const float ys[4] = {rect.top, rect.top, rect.bottom, rect.bottom};
        for (int corner = 0; corner < 4; ++corner) {
            EXPECT_FLOAT_EQ(quad.vertices[corner].x, xs[corner]) << "corner " << corner;
            EXPECT_FLOAT_EQ(quad.vertices[corner].y, ys[corner]) << "corner " << corner;
            EXPECT_FLOAT_EQ(quad.vertices[corner].z, rect.depth) << "corner " << corner;
            EXPECT_EQ(quad.vertices[corner].colour, alpha << 24 | rect.rgb) << "corner " << corner;
        }
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the graphics calls in
    // both run while it exists.
    RecordedPort m_port;
    // This and the next three fields hold the tracker's state from before the test.
    FadeChannel m_channels[kFadeChannelCount];
    float m_timeMult;
    uint8_t m_playState;
    uint32_t m_flags2;
    uitest::PlainScreens screens;
};

// The rate is the distance from current to target divided by the frames, and each update adds the
// rate times timeMult. 100 to 0 over 4 frames moves by -25 an update: 75, 50, 25, 0.
TEST_F(FadeChannelsTest, ChannelsRampTowardTheirTargets) {
    struct Case {
        int32_t channel;
        int32_t start;
        int32_t target;
        int32_t frames;
        float timeMult;
        // The value straight after the call: already the target for one frame or fewer, still the
        // start for a longer ramp.
        float afterSet;
        // The value after each update. Where the target comes twice at the end, the repeat shows
        // that a finished channel stays put.
        std::vector<float> perFrame;
    };
    // With timeMult 0.5, 0 to 20 over 2 frames has a rate of 10 but moves 5 an update, so it takes
    // four updates. With timeMult 2, 0 to 10 over 3 moves 6.67 and would reach 13.33 next, but is
    // held at 10.
    const Case cases[] = {
        {3, 0, 50, 1, 1.0f, 50, {50, 50}},     // one frame jumps at once
        {3, 0, 50, 2, 1.0f, 0, {25, 50, 50}},  // two frames take two frame units
        {3, 0, 50, 0, 1.0f, 50, {50}},
        {3, 0, 50, -4, 1.0f, 50, {50}},
        {9, 100, 0, 4, 1.0f, 100, {75, 50, 25, 0, 0}},   // falling
        {1, 0, 20, 2, 0.5f, 0, {5, 10, 15, 20, 20}},     // half frame units
        {2, 0, 10, 3, 2.0f, 0, {20.0f / 3.0f, 10, 10}},  // stops at the target, not past it
        {0, 80, 20, 3, 1.0f, 80, {60, 40, 20, 20}},
        {5, 40, 40, 5, 1.0f, 40, {40, 40}},  // nowhere to go
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " " << c.start << " -> " << c.target << " over "
                                        << c.frames);
        memset(g_gameTracker.fadeChannels, 0, sizeof g_gameTracker.fadeChannels);
        g_gameTracker.timeMult = c.timeMult;
        // Zero frames jump to the value, which puts the channel at its start; the next call ramps
        // from whatever current holds.
        GAMELOOP_SetFadeChannel(c.channel, c.start, 0);
        EXPECT_EQ(GAMELOOP_SetFadeChannel(c.channel, c.target, c.frames), c.channel);
        EXPECT_FLOAT_EQ(Current(c.channel), c.afterSet);
        for (size_t frame = 0; frame < c.perFrame.size(); ++frame) {
            GAMELOOP_UpdateFades();
            EXPECT_FLOAT_EQ(Current(c.channel), c.perFrame[frame]) << "frame " << frame + 1;
        }
        EXPECT_EQ(GAMELOOP_IsFadeChannelDone(c.channel), 1);
    }
}

// A level start sets the level fade to full with this rate.
TEST_F(FadeChannelsTest, LevelFadeInTakesThirtyFrameUnits) {
    // Thirty steps of 3.3333333 make 99.999999, a hair under 100, yet the thirtieth update has to
    // land on exactly 0. After 29 steps about 3.33 is left, so the loop before it must see a value
    // above 0 each time.
    g_gameTracker.fadeChannels[FADE_LEVEL] = {100.0f, 0.0f, -3.3333333f};
    for (int frame = 1; frame < 30; ++frame) {
        GAMELOOP_UpdateFades();
        EXPECT_GT(Current(FADE_LEVEL), 0.0f) << frame;
    }
    GAMELOOP_UpdateFades();
    EXPECT_EQ(Current(FADE_LEVEL), 0.0f);
}

// Done means that current equals target. Rising is true on the way up and also at rest on a value
// above 0, so {50, 50} is both done and rising, while {0, 0} is done only.
TEST_F(FadeChannelsTest, DoneAndRisingFollowCurrentAndTarget) {
    struct Case {
        float current, target;
        int32_t done, rising;
    };
    const Case cases[] = {{0, 0, 1, 0}, {50, 50, 1, 1}, {10, 20, 0, 1}, {20, 10, 0, 0}, {0, 0.5f, 0, 1}};
    for (const Case& c : cases) {
        // The rate is 0 in every case, so the answers can come only from current and target, even
        // for a channel that is not at its target.
        g_gameTracker.fadeChannels[2] = {c.current, c.target, 0.0f};
        EXPECT_EQ(GAMELOOP_IsFadeChannelDone(2), c.done) << c.current << " -> " << c.target;
        EXPECT_EQ(GAMELOOP_IsFadeChannelRising(2), c.rising) << c.current << " -> " << c.target;
    }

    struct Cine {
        float letterbox, black;  // current values, each at its target
        int32_t rising;
    };
    // Either channel resting above 0 is enough; the answer is 0 only when both the letterbox and
    // the black fade are down.
    const Cine cines[] = {{0, 0, 0}, {100, 0, 1}, {0, 100, 1}, {100, 100, 1}};
    for (const Cine& c : cines) {
        g_gameTracker.fadeChannels[FADE_CINE_LETTERBOX] = {c.letterbox, c.letterbox, 0.0f};
        g_gameTracker.fadeChannels[FADE_BLACK] = {c.black, c.black, 0.0f};
        EXPECT_EQ(GAMELOOP_IsCineFadeRising(), c.rising) << c.letterbox << ", " << c.black;
    }
}

// A bad channel number is handed back by the setter, reads as done and not rising, and changes
// nothing. Code that waits for such a channel to finish therefore does not wait for ever.
TEST_F(FadeChannelsTest, ChannelNumbersOutsideTheTableAreIgnored) {
    uint8_t tracker[sizeof g_gameTracker];
    // The whole tracker is compared, not just the table, because a write at index -1 or
    // kFadeChannelCount would land beside the table.
    memcpy(tracker, &g_gameTracker, sizeof tracker);
    // The first two are the nearest numbers outside the table on either side.
    const int32_t channels[] = {-1, kFadeChannelCount, 1000, -100000};
    for (int32_t channel : channels) {
        EXPECT_EQ(GAMELOOP_SetFadeChannel(channel, 100, 10), channel);
        EXPECT_EQ(GAMELOOP_SetFadeChannel(channel, 100, 0), channel);
        EXPECT_EQ(GAMELOOP_IsFadeChannelDone(channel), 1);
        EXPECT_EQ(GAMELOOP_IsFadeChannelRising(channel), 0);
    }
    EXPECT_EQ(memcmp(tracker, &g_gameTracker, sizeof tracker), 0);
}

TEST_F(FadeChannelsTest, ClearingZeroesValuesButKeepsRates) {
    // Each channel gets a different rate, so a rate that was cleared or taken from another channel
    // would show.
    for (int32_t i = 0; i < kFadeChannelCount; ++i) g_gameTracker.fadeChannels[i] = {float(i), 50.0f, float(-i)};
    GAMELOOP_ClearFadeChannels();
    for (int32_t i = 0; i < kFadeChannelCount; ++i) {
        EXPECT_EQ(g_gameTracker.fadeChannels[i].current, 0.0f);
        EXPECT_EQ(g_gameTracker.fadeChannels[i].target, 0.0f);
        EXPECT_EQ(g_gameTracker.fadeChannels[i].rate, float(-i));
    }
}

TEST_F(FadeChannelsTest, PausedOnlyTheLevelFadeMoves) {
    // The level fade jumps to 100 and then falls by 10 an update, while flash and letterbox climb
    // by 10. After the two running updates they stand at 80, 20 and 20.
    GAMELOOP_SetFadeChannel(FADE_LEVEL, 100, 0);
    GAMELOOP_SetFadeChannel(FADE_LEVEL, 0, 10);
    GAMELOOP_SetFadeChannel(FADE_FLASH, 100, 10);
    GAMELOOP_SetFadeChannel(FADE_CINE_LETTERBOX, 100, 10);
    GAMELOOP_UpdateFades();
    GAMELOOP_UpdateFades();

    struct Step {
        uint8_t playState;
        float flash, level, letterbox;
    };
    // The two paused updates take the level fade from 80 to 60 and leave the others at 20. A
    // finished level does not count as paused: all three move again, to 30, 50 and 30.
    const Step steps[] = {
        {PLAYSTATE_PAUSED, 20, 70, 20},
        {PLAYSTATE_PAUSED, 20, 60, 20},
        {PLAYSTATE_LEVEL_FINISHED, 30, 50, 30},
        {PLAYSTATE_RUNNING, 40, 40, 40},
    };
    for (const Step& s : steps) {
        g_gameTracker.playState = s.playState;
        GAMELOOP_UpdateFades();
        EXPECT_FLOAT_EQ(Current(FADE_FLASH), s.flash) << int(s.playState);
        EXPECT_FLOAT_EQ(Current(FADE_LEVEL), s.level) << int(s.playState);
        EXPECT_FLOAT_EQ(Current(FADE_CINE_LETTERBOX), s.letterbox) << int(s.playState);
    }
}

// 0.39 percent of 128 is 0.499 and rounds to 0, while 0.4 percent is 0.512 and rounds to 1. Values
// over 100 percent are held at 128. A channel at exactly 0 queues no quad, but one at 0.3 still
// queues a quad of alpha 0.
TEST_F(FadeChannelsTest, AlphaIsThePercentOf128Rounded) {
    struct Case {
        float percent;
        int32_t quads;
        uint32_t alpha;
    };
    const Case cases[] = {{0.0f, 0, 0},    {0.3f, 1, 0},    {0.39f, 1, 0},    {0.4f, 1, 1},    {50.0f, 1, 64},
                          {99.6f, 1, 127}, {99.7f, 1, 128}, {100.0f, 1, 128}, {150.0f, 1, 128}};
    for (const Case& c : cases) {
        g_gameTracker.fadeChannels[FADE_LEVEL] = {c.percent, c.percent, 0.0f};
        const std::vector<PortShape> quads = Frame();
        ASSERT_EQ(int32_t(quads.size()), c.quads) << c.percent;
        // At 0 percent the list is empty and there is no first vertex to read.
        if (c.quads) {
            EXPECT_EQ(quads[0].vertices[0].colour >> 24, c.alpha) << c.percent;
        }
    }
}

// Every channel alone at full strength, with no screen open, under a screen
// that lets overlays show and under one that hides them.
TEST_F(FadeChannelsTest, ChannelsDrawTheirOverlays) {
    // Full-screen colour quads and the bars' outer edges reach 0.01 beyond the picture's edge at
    // 1; the picture quad stops exactly at 1.
    const float e = 1.01f;
    const Rect white = {-e, -e, e, e, 16.0001f, 0xFFFFFF};
    const Rect whiteBack = {-e, -e, e, e, 18.0001f, 0xFFFFFF};
    // Under the plain screen, flash channels 4 and 5 and channel 10 are drawn at a depth 30
    // greater, as 16.0001 becomes 46.0001. The bars keep their depth there.
    const Rect whiteMenu = {-e, -e, e, e, 46.0001f, 0xFFFFFF};
    const Rect whiteBackMenu = {-e, -e, e, e, 48.0001f, 0xFFFFFF};
    const Rect black = {-e, -e, e, e, 16.0001f, 0};
    const Rect blackMenu = {-e, -e, e, e, 46.0001f, 0};
    // Each bar covers 0.25 of the visible height of 2, one eighth of the picture, and the top bar
    // is queued first.
    const Rect barTop = {-e, -e, e, -0.75f, 16.0001f, 0};
    const Rect barBottom = {-e, 0.75f, e, e, 16.0001f, 0};
    // SetUp leaves no fade picture set, so this quad is black; with a picture its colour is
    // 0x808080.
    const Rect picture = {-1.0f, -1.0f, 1.0f, 1.0f, 16.0f, 0};
    const Rect level = {-e, -e, e, e, 16.0f, 0};
    struct Case {
        int32_t channel;
        int32_t screen;  // 0: none open
        std::vector<Rect> quads;
    };
    // The hiding screen suppresses channels 4, 5, 6, 10 and 11, but the picture on 7 and the level
    // fade on 9 are drawn under it all the same.
    const Case cases[] = {
        {0, 0, {}},
        {3, 0, {}},
        {4, 0, {white}},
        {4, kPlainScreen, {whiteMenu}},
        {4, kHidingScreen, {}},
        {5, 0, {whiteBack}},
        {5, kPlainScreen, {whiteBackMenu}},
        {5, kHidingScreen, {}},
        {6, 0, {barTop, barBottom}},
        {6, kPlainScreen, {barTop, barBottom}},
        {6, kHidingScreen, {}},
        {7, 0, {picture}},
        {7, kHidingScreen, {picture}},
        {8, 0, {}},
        {9, 0, {level}},
        {9, kHidingScreen, {level}},
        {10, 0, {black}},
        {10, kPlainScreen, {blackMenu}},
        {10, kHidingScreen, {}},
        {11, 0, {barTop, barBottom}},
        {11, kHidingScreen, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " screen " << c.screen);
        memset(g_gameTracker.fadeChannels, 0, sizeof g_gameTracker.fadeChannels);
        g_gameTracker.fadeChannels[c.channel] = {100.0f, 100.0f, 0.0f};
        // Screens stay open from one case to the next, so the previous one is closed before the
        // case opens its own.
        UI_PopAllScreens();
        if (c.screen) {
            ASSERT_TRUE(UI_PushScreen(c.screen, 0));
        }
        const std::vector<PortShape> quads = Frame();
        ASSERT_EQ(quads.size(), c.quads.size());
        for (size_t i = 0; i < quads.size(); ++i) {
            // No fade picture is set, so the slot bits are 0 even for the picture channel.
            EXPECT_EQ(quads[i].word & MW_SLOT_MASK, 0u);
            EXPECT_EQ(MW_BlendMode(quads[i].word), 1u);  // alpha blending
            ExpectQuad(quads[i], c.quads[i], 128);
        }
    }
}

// The channels are set as 9, 4, 10 but must be queued as 4, 9, 10. White marks channel 4, and
// depth tells the two black quads apart: 0.0001 is about 52 float steps at 16, well beyond the 4
// that EXPECT_FLOAT_EQ allows.
TEST_F(FadeChannelsTest, ChannelsDrawInIndexOrder) {
    for (int32_t channel : {9, 4, 10}) g_gameTracker.fadeChannels[channel] = {50.0f, 50.0f, 0.0f};
    const std::vector<PortShape> quads = Frame();
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_EQ(quads[0].vertices[0].colour & 0xFFFFFF, 0xFFFFFFu);  // 4
    EXPECT_FLOAT_EQ(quads[1].vertices[0].z, 16.0f);                // 9
    EXPECT_FLOAT_EQ(quads[2].vertices[0].z, 16.0001f);             // 10
}

// The saved game's flag byte learns how far the bars are up, whether or not
// a screen hides them; the flags go again once the bars are down.
TEST_F(FadeChannelsTest, LetterboxMarksTheSavedGameEvenUnderAMenu) {
    struct Case {
        int32_t channel;
        float percent;
        int32_t screen;
        // The bits expected within 0x11 of the saved byte, not the whole byte.
        uint8_t headerBits;
        uint32_t flags2;
    };
    // The cases close in on both limits: bit 0x01 is absent at 25.0 percent and present at 25.4,
    // bit 0x10 is absent at 98.5 and present at 99.3. The tracker's flag 0x4 needs only a value
    // above 0, so it is set at 0.2 percent, where both header bits are clear.
    const Case cases[] = {
        {6, 100.0f, kHidingScreen, 0x11, 0x4},
        {11, 100.0f, kHidingScreen, 0x11, 0x4},
        {6, 100.0f, 0, 0x11, 0x4},
        {11, 99.3f, 0, 0x11, 0x4},
        {11, 98.5f, 0, 0x01, 0x4},
        {6, 25.4f, 0, 0x01, 0x4},
        {6, 25.0f, kPlainScreen, 0x00, 0x4},
        {11, 0.2f, 0, 0x00, 0x4},
        {6, 0.0f, 0, 0x00, 0x0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " at " << c.percent << " screen " << c.screen);
        memset(g_gameTracker.fadeChannels, 0, sizeof g_gameTracker.fadeChannels);
        g_gameTracker.fadeChannels[c.channel] = {c.percent, c.percent, 0.0f};
        g_gameTracker.gameFlags2 = 0;
        s_live[0] = 0xFF;  // the bits of others stay as they are
        UI_PopAllScreens();
        if (c.screen) {
            ASSERT_TRUE(UI_PushScreen(c.screen, 0));
        }
        // Run for its effect on the flags; the quads are not looked at.
        Frame();
        // 0xEE is the starting 0xFF without the two letterbox bits, so a case with only 0x01 must
        // give 0xEF. A bit that is not expected has to be cleared, not just left unset.
        EXPECT_EQ(s_live[0], 0xEE | c.headerBits);
        EXPECT_EQ(g_gameTracker.gameFlags2, c.flags2);
    }
}

TEST_F(FadeChannelsTest, PictureChannelShowsTheFadePicture) {
    Picture* picture = SKUTEX_LoadTexture(512, 448, 2, 3);
    GAMELOOP_SetFadePicture(picture);
    g_gameTracker.fadeChannels[FADE_PICTURE] = {50.0f, 50.0f, 0.0f};
    const std::vector<PortShape> quads = Frame();
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].word & MW_SLOT_MASK, uint32_t(picture->tileSlots[0]));
    EXPECT_EQ(MW_BlendMode(quads[0].word), 1u);
    // 50 percent gives alpha 64, half of 128.
    ExpectQuad(quads[0], {-1.0f, -1.0f, 1.0f, 1.0f, 16.0f, 0x808080}, 64);
    // The fade picture is unset before it is freed, so the fade code does not keep a pointer to
    // freed memory.
    GAMELOOP_SetFadePicture(nullptr);
    SKUTEX_FreeTexture(picture);
}

// This channel hands the fade to the port instead of ramping itself. The port goes from 0 to 128
// in steps of 128 / frames, 12.8 for 10 frames, and with one frame or none no fade is active. The
// requested target of 40 has no effect, and the channel's own values stay 0.
TEST_F(FadeChannelsTest, ScreenChannelFadesThePortInFromBlack) {
    struct Case {
        int32_t frames;
        uint8_t active;
        float step;
    };
    const Case cases[] = {{10, 1, 12.8f}, {2, 1, 64.0f}, {1, 0, 0.0f}, {0, 0, 0.0f}};
    for (const Case& c : cases) {
        // Stops the fade of the case before, so that an active one can only come from the call
        // under test.
        GFX_StartFade(0, 0, 0);
        EXPECT_EQ(GAMELOOP_SetFadeChannel(FADE_SCREEN, 40, c.frames), FADE_SCREEN);
        const PortFade& fade = GFX_GetFade();
        EXPECT_EQ(fade.level, 0) << c.frames;
        EXPECT_EQ(fade.active, c.active) << c.frames;
        if (c.active) {
            EXPECT_EQ(fade.target, 128) << c.frames;
            EXPECT_FLOAT_EQ(fade.step, c.step) << c.frames;
        }
        const FadeChannel& channel = g_gameTracker.fadeChannels[FADE_SCREEN];
        EXPECT_EQ(channel.current, 0.0f);
        EXPECT_EQ(channel.target, 0.0f);
    }
}

}  // namespace

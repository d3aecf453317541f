/*
 * Drives the per-frame timing code with a fake nanosecond clock and checks what it leaves in the
 * global tracker. A test moves the clock, runs one timing update, and reads back the frame time,
 * the speed factors, the tick counters, the play clocks and the sound driver's rate. Tracker, main
 * loop state, sound rate, screen stack and game variable rows are shared by the whole program, so
 * the fixture puts them back after a test, and table tests reset them before a case. The measured
 * frame time is an average over six frames, so many tests first fill that history with equal
 * frames.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/driver/sound_driver.h"
#include "core/frame_timing.h"
#include "core/game_variables.h"
#include "core/loop/main_loop.h"
#include "platform/pc/clock.h"
#include "tests/ui/plain_screens.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"
#include "world/progress/collectables.h"

namespace {

// Current reading of the fake clock in nanoseconds. Time stands still until a test changes this
// value, so an update measures exactly what was added since the one before it.
uint64_t s_nowNs;

uint64_t FakeClock() {
    return s_nowNs;
}

// Bit in gameFlags that the single-step test sets for one frame and clears again for the next.
constexpr uint32_t kSingleStep = 0x10000000;

// Each test starts from the tracker a level start leaves: variable frame
// time at 30 Hz, every factor 1.0, no ramp, no scale; the clock is fake and
// the frame history empty.
class FrameTimingTest : public testing::Test {
protected:
    void SetUp() override {
        // The tracker is saved whole, by value, before Reset clears it. Saving after Reset would
        // hand the cleared state to the tests that follow.
        m_savedTracker = g_gameTracker;
        m_savedMainState = g_mainLoop.state;
        Reset();
    }

    void TearDown() override {
        PC_SetClockSource(nullptr);
        g_gameTracker = m_savedTracker;
        g_mainLoop.state = m_savedMainState;
        SNDDRV_SetTimeScale(1.0f);
        UI_PopAllScreens();
        // The countdown and the time trial leave their rows and marks as
        // the program starts them, for the tests that follow.
        for (int32_t row : {GV_COUNTDOWN, GV_COUNTDOWN_DISPLAY, GV_TIME_TRIAL_SECONDS}) GAMEVAR_Set(row, 0.0f, false);
        g_countdownMark = 0.0f;
        g_timeTrialDirection = 0.0f;
        g_timeTrialMark = 0.0f;
    }

    // The starting state, again for each case of a table.
    static void Reset() {
        PC_SetClockSource(FakeClock);
        // 100 seconds rather than 0 leaves room below. The backward step takes 5 seconds off this
        // unsigned value, which would wrap to a huge time if it started near zero.
        s_nowNs = 100'000'000'000;
        PC_StartClock();
        GAMELOOP_ResetTiming();

        GameTracker& t = g_gameTracker;
        // Clears the fields the lines below don't name, among them the flags, the fades, the ramp
        // and the tick counters. New tests can rely on zero there.
        t = GameTracker{};
        t.variableFrameTime = 1;
        t.frameRateMode = 1;
        // 4096 speed ticks stand for normal speed. The fixed-rate test uses 2048 and gets half of
        // it.
        t.speedTicks = 4096;
        t.gameSpeed = t.timeMult = t.baseTimeMult = t.realTimeMult = t.easeMult = 1.0f;
        t.timeScale = t.timeScaleTarget = 1.0f;
        // In the front end the play clocks stand still, so a test that needs them running has to
        // set MAINSTATE_PLAY itself.
        g_mainLoop.state = MAINSTATE_FRONT_END;
        SNDDRV_SetTimeScale(1.0f);
        UI_PopAllScreens();
        for (int32_t row : {GV_COUNTDOWN, GV_COUNTDOWN_DISPLAY, GV_TIME_TRIAL_SECONDS}) GAMEVAR_Set(row, 0.0f, false);
        g_countdownMark = 0.0f;
        g_timeTrialDirection = 0.0f;
        g_timeTrialMark = 0.0f;
    }

    // One measured frame that took the given time.
    static int32_t Frame(uint32_t us) {
        // The cast widens before multiplying. In 32 bits, a frame longer than about 4.29 seconds
        // would overflow on its way to nanoseconds.
        s_nowNs += uint64_t(us) * 1000;
        // Passes on the result of the update, the game time in milliseconds after this frame,
        // which some tests compare directly.
        return GAMELOOP_UpdateTiming();
    }

    // Fills the six-frame history with frames of one length.
    static void SteadyFrames(uint32_t us) {
        // Six frames push out whatever the history held, so the average equals this length
        // exactly. Fewer would leave older frames, or the zeros of an empty history, in the sum.
        for (int i = 0; i < 6; ++i) Frame(us);
    }

    // Fixed 20 Hz frames: every frame counts 1.5 frame units.
    static void UseFixed20Hz() {
        // With variable frame time off, the rate mode decides the length of a frame. Mode 2 gives
        // 50 ms, and 50000 us times 0.00003 is 1.5.
        g_gameTracker.variableFrameTime = 0;
        g_gameTracker.frameRateMode = 2;
    }

    GameTracker m_savedTracker;
    int32_t m_savedMainState;
    uitest::PlainScreens screens;
};

TEST_F(FrameTimingTest, FrameTimeIsTheSixFrameAverageAtMost100ms) {
    struct Case {
        std::vector<uint32_t> framesUs;  // after six steady frames of 30 ms
        uint32_t frameTimeUs;
        float realTimeMult;  // variable frame time
    };
    // One 60 ms frame after 30 ms frames gives (5 * 30000 + 60000) / 6 = 35000 us, and 35000 *
    // 0.00003 = 1.05. The second-long frame enters the history at full length: with five 30 ms
    // frames after it the average is still 191666 and is capped, while a sixth pushes it out and
    // the result drops straight to 30000.
    const Case cases[] = {
        {{}, 30000, 0.9f},
        {{60000}, 35000, 1.05f},
        {{60000, 60000, 60000, 60000, 60000, 60000}, 60000, 1.8f},
        {{60000, 60000, 60000, 60000, 60000, 60000, 30000}, 55000, 1.65f},
        // One frame of a second: averaged and capped, then d at most 66666.
        {{1000000}, 100000, 1.99998f},
        {{1000000, 30000, 30000, 30000, 30000, 30000}, 100000, 1.99998f},
        {{1000000, 30000, 30000, 30000, 30000, 30000, 30000}, 30000, 0.9f},
    };
    for (const Case& c : cases) {
        Reset();
        SteadyFrames(30000);
        for (uint32_t us : c.framesUs) Frame(us);
        // The stored frame time is capped at 100 ms, while the factor below comes from a length
        // capped earlier, at 66666 us. That is why 100000 us goes with 1.99998 and not with 3.0.
        EXPECT_EQ(g_gameTracker.frameTimeUs, c.frameTimeUs) << c.framesUs.size();
        EXPECT_NEAR(g_gameTracker.realTimeMult, c.realTimeMult, 1e-5f) << c.framesUs.size();
        // The clock value is cut to 32 bits because the tracker keeps the frame start in that
        // width.
        EXPECT_EQ(g_gameTracker.frameStartUs, uint32_t(PC_GetTimeUs()));
    }
}

TEST_F(FrameTimingTest, BackwardClockStepIsAnEmptyFrame) {
    SteadyFrames(30000);
    // The negative interval counts as zero, so the average is (5 * 30000 + 0) / 6 = 25000.
    s_nowNs -= 5'000'000'000;
    GAMELOOP_UpdateTiming();
    EXPECT_EQ(g_gameTracker.frameTimeUs, 25000u);
    // A 30 ms frame replaces another one and the empty frame stays in the history, hence 25000
    // again. A start time left at the old, later reading would make this frame empty too and give
    // 20000.
    Frame(30000);
    EXPECT_EQ(g_gameTracker.frameTimeUs, 25000u);
}

TEST_F(FrameTimingTest, FixedFrameRateModes) {
    struct Case {
        int32_t mode;
        int32_t clampedMode;
        int32_t frameTimeMs;
        float realTimeMult;
    };
    // Modes below 1 become 1 and modes above 3 become 3. The milliseconds are cut, not rounded:
    // 33333 us gives 33 and 16667 us gives 16, while the factors come from the microseconds, as in
    // 16667 * 0.00003 = 0.50001.
    const Case cases[] = {
        {0, 1, 33, 0.99999f}, {1, 1, 33, 0.99999f},  {2, 2, 50, 1.5f},
        {3, 3, 16, 0.50001f}, {7, 3, 16, 0.50001f}, {-4, 1, 33, 0.99999f},
    };
    for (const Case& c : cases) {
        Reset();
        GameTracker& t = g_gameTracker;
        t.variableFrameTime = 0;
        t.frameRateMode = c.mode;
        t.speedTicks = 2048;
        t.gameSpeed = 1.5f;
        Frame(90000);  // the measured time does not matter
        // The clamped mode is written back to the tracker, so an out-of-range request is gone
        // after one frame.
        EXPECT_EQ(t.frameRateMode, c.clampedMode) << c.mode;
        EXPECT_EQ(t.frameTimeMs, c.frameTimeMs) << c.mode;
        EXPECT_NEAR(t.realTimeMult, c.realTimeMult, 1e-5f) << c.mode;
        EXPECT_NEAR(t.baseTimeMult, c.realTimeMult, 1e-5f) << c.mode;
        // Speed ticks and game speed act on timeMult alone, and the two factors above stay free of
        // them. For mode 2 this is 1.5 * 0.5 * 1.5 = 1.125.
        EXPECT_NEAR(t.timeMult, c.realTimeMult * 0.75f, 1e-5f) << c.mode;  // half speed ticks, 1.5 game speed
    }
}

TEST_F(FrameTimingTest, VariableFrameTime) {
    struct Case {
        uint32_t frameUs;
        bool fixed33Debug;
        float gameSpeed;
        int32_t frameTimeMs;
        float realTimeMult;
        float timeMult;
    };
    // A frame of 20000 us gives 20000 * 0.00003 = 0.6, and a game speed of 2 doubles timeMult but
    // not realTimeMult. Frames of 90 ms are held to 66666 us. The debug flag replaces the measured
    // time by 33333 us, whether the real frame was shorter or longer.
    const Case cases[] = {
        {20000, false, 1.0f, 20, 0.6f, 0.6f},
        {20000, false, 2.0f, 20, 0.6f, 1.2f},  // speed ticks do not count here
        {20000, true, 1.0f, 33, 0.99999f, 0.99999f},
        {90000, false, 1.0f, 66, 1.99998f, 1.99998f},
        {90000, true, 1.0f, 33, 0.99999f, 0.99999f},
    };
    for (const Case& c : cases) {
        Reset();
        GameTracker& t = g_gameTracker;
        // A quarter of normal speed. If it counted with variable frame time, the first case would
        // give 0.15 instead of 0.6.
        t.speedTicks = 1024;
        t.gameSpeed = c.gameSpeed;
        if (c.fixed33Debug) t.debugFlags4 = 0x4;
        SteadyFrames(c.frameUs);
        EXPECT_EQ(t.frameTimeMs, c.frameTimeMs) << c.frameUs;
        EXPECT_NEAR(t.realTimeMult, c.realTimeMult, 1e-5f) << c.frameUs;
        EXPECT_NEAR(t.timeMult, c.timeMult, 1e-5f) << c.frameUs;
    }
}

TEST_F(FrameTimingTest, SingleStepIsHalfAFrameAndTheNextFrameNominal) {
    GameTracker& t = g_gameTracker;
    t.frameRateMode = 7;  // counts as 60 Hz
    SteadyFrames(30000);
    t.gameTimeMs = 1000;
    // Taken after the six warm-up frames, which have already moved the counter, so the check below
    // sees the effect of the step alone.
    const uint32_t ticks = t.timeTicks;

    t.gameFlags = kSingleStep;
    // The step adds 16 ms to the game time, 1000 to 1016, although the clock moved by two seconds.
    EXPECT_EQ(Frame(2'000'000), 1016);
    EXPECT_EQ(t.frameTimeMs, 16);
    // On a step the raw interval is stored, neither averaged over the history nor capped at 100
    // ms.
    EXPECT_EQ(t.frameTimeUs, 2'000'000u);
    EXPECT_FLOAT_EQ(t.timeMult, 0.5f);
    EXPECT_FLOAT_EQ(t.realTimeMult, 4.0f);  // 60 frame units, clamped
    EXPECT_EQ(t.timeTicks, ticks);

    // The frame after the step counts one nominal 60 Hz frame, not the wait.
    t.gameFlags = 0;
    // The measured time is averaged and capped again here, but the factors use the nominal length
    // of the clamped mode 3, 16667 us.
    Frame(2'000'000);
    EXPECT_EQ(t.frameTimeUs, 100000u);
    EXPECT_EQ(t.frameTimeMs, 16);
    EXPECT_NEAR(t.realTimeMult, 0.50001f, 1e-5f);
    // The second frame after the step is an ordinary one: the long average is held to 66666 us,
    // which gives 66 ms.
    Frame(2'000'000);
    EXPECT_EQ(t.frameTimeMs, 66);
}

TEST_F(FrameTimingTest, EaseInOut) {
    // Below one half the curve is 2x², so 0.25 gives 0.125. Above it the curve is mirrored as 1 -
    // 2(1 - x)², so 0.75 gives 0.875. The halves meet at 0.5.
    const float cases[][2] = {{0.0f, 0.0f}, {0.25f, 0.125f}, {0.5f, 0.5f}, {0.75f, 0.875f}, {1.0f, 1.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(MATH_EaseInOut(c[0]), c[1]) << c[0];
}

// A ramp to 3x over 40 frame units with easing of 10 at each end, at 1.5
// frame units a frame.
TEST_F(FrameTimingTest, EaseRampRisesHoldsFallsAndEnds) {
    GameTracker& t = g_gameTracker;
    UseFixed20Hz();
    t.easeTarget = 3.0f;
    t.easeShape = 4.0f;
    t.easeDuration = 10.0f;
    t.easeRemaining = 40.0f;
    // The first frame has 1.5 of the 10 easing units behind it: x = 0.15, 2x² = 0.045, and 1 + 2 *
    // 0.045 = 1.09. Frame 21 has 40 - 31.5 = 8.5 units left, so x = 0.85 gives 0.955 and 2.91.
    // After frame 27 nothing is left and the factor is 1 again. The ramp advances by 1.5 a frame
    // and isn't sped up by its own factor.
    const float expected[] = {
        1.09f, 1.36f, 1.81f, 2.36f, 2.75f, 2.96f,                                            // rising
        3.0f,  3.0f,  3.0f,  3.0f,  3.0f,  3.0f,  3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f,  // held
        2.91f, 2.64f, 2.19f, 1.64f, 1.25f, 1.04f,                                            // falling
        1.0f,  1.0f,                                                                         // ended
    };
    for (size_t frame = 0; frame < std::size(expected); ++frame) {
        Frame(50000);
        EXPECT_NEAR(t.easeMult, expected[frame], 1e-4f) << frame;
        // The ease factor multiplies the frame units before the upper limit applies: at the top
        // 1.5 * 3 = 4.5 becomes 4.
        const float real = 1.5f * expected[frame];
        EXPECT_NEAR(t.realTimeMult, real > 4.0f ? 4.0f : real, 1e-4f) << frame;
    }
    // The end of the ramp clears the target, back to the value it has when no ramp is set.
    EXPECT_EQ(t.easeTarget, 0.0f);
}

TEST_F(FrameTimingTest, TickCounters) {
    GameTracker& t = g_gameTracker;
    UseFixed20Hz();
    ASSERT_EQ(Frame(50000), 50);
    // An exact 1.5 is needed for the numbers below, so the test stops here if the factor differs:
    // 1.5 * 4096 = 6144 ticks.
    ASSERT_EQ(t.timeMult, 1.5f);
    // Close to the top of a 31-bit range. Adding 6144 gives 0x80000800, and the counter wraps to
    // 0x800.
    t.timeTicks = 0x7FFFF000;
    t.tickRemainder = 0;
    struct Step {
        uint32_t timeTicks;
        int32_t tickRemainder;
        int32_t wholeTickPassed;
    };
    // 6144 ticks a frame; a whole tick passes only above 4096.
    const Step steps[] = {{0x800, 2048, 1}, {0x2000, 4096, 1}, {0x3800, 2048, 1}, {0x5000, 4096, 1}};
    for (const Step& s : steps) {
        Frame(50000);
        EXPECT_EQ(t.timeTicks, s.timeTicks);
        EXPECT_EQ(t.tickRemainder, s.tickRemainder);
        EXPECT_EQ(t.wholeTickPassed, s.wholeTickPassed);
        // The low four bits are dropped and the next 22 kept. For 0x800 that is 128 * 16 /
        // 4194304, about 0.000488.
        EXPECT_FLOAT_EQ(t.timeFraction, float((s.timeTicks >> 4) & 0x3FFFFF) * 16.0f / 4194304.0f);
    }
    EXPECT_FLOAT_EQ(t.timeMultCopy, 1.5f);
    EXPECT_FLOAT_EQ(t.timeMultFixed, 6144.0f);
    EXPECT_EQ(t.timeMultFixedInt, 6144);

    // A third of the speed: timeMult 0.49988 gives 2047 ticks a frame.
    t.speedTicks = 1365;
    // Starts the remainder afresh, since the 4096 left by the steps above would make a whole tick
    // pass in the first of these frames.
    t.tickRemainder = 0;
    const int32_t wholes[] = {0, 0, 1, 0};  // remainders 2047, 4094, 6141 - 4096, 4092
    for (int32_t whole : wholes) {
        Frame(50000);
        EXPECT_EQ(t.wholeTickPassed, whole);
    }
    EXPECT_EQ(t.tickRemainder, 4092);
}

TEST_F(FrameTimingTest, FactorsAreClamped) {
    struct Case {
        float gameSpeed;
        float easeMult;
        float realTimeMult;
        float timeMult;
    };
    // Both factors are kept between 0.001 and 4, so time never stops or runs backward, even at
    // game speed 0 or -2. Game speed 10 gives 15 and is cut to 4 in timeMult only, while an ease
    // factor of 3 gives 4.5 and is cut in both.
    const Case cases[] = {
        {0.0f, 1.0f, 1.5f, 0.001f}, {-2.0f, 1.0f, 1.5f, 0.001f}, {10.0f, 1.0f, 1.5f, 4.0f},
        {1.0f, 0.0f, 0.001f, 0.001f}, {1.0f, 3.0f, 4.0f, 4.0f},
    };
    for (const Case& c : cases) {
        Reset();
        UseFixed20Hz();
        g_gameTracker.gameSpeed = c.gameSpeed;
        g_gameTracker.easeMult = c.easeMult;  // no ramp runs, so it stays
        Frame(50000);
        EXPECT_FLOAT_EQ(g_gameTracker.realTimeMult, c.realTimeMult) << c.gameSpeed << " " << c.easeMult;
        EXPECT_FLOAT_EQ(g_gameTracker.timeMult, c.timeMult) << c.gameSpeed << " " << c.easeMult;
    }
}

// The sentinel stands for a rate someone else gave the driver: the timing
// hands over a rate only when its own wish changes.
TEST_F(FrameTimingTest, SoundRateFollowsTheScaleOnlyOnChange) {
    // Different from 0.5 and 1.0, the rates the timing asks for here, so a repeated handover would
    // overwrite it visibly.
    constexpr float kSentinel = 0.25f;
    GameTracker& t = g_gameTracker;
    UseFixed20Hz();
    t.timeScaleSound = 1;
    // Scale and target are equal, so the scale doesn't drift during the test.
    t.timeScale = t.timeScaleTarget = 0.5f;
    Frame(50000);
    EXPECT_FLOAT_EQ(SNDDRV_GetTimeScale(), 0.5f);
    EXPECT_FLOAT_EQ(t.realTimeMult, 0.75f);
    EXPECT_FLOAT_EQ(t.timeMult, 0.75f);
    SNDDRV_SetTimeScale(kSentinel);
    Frame(50000);
    Frame(50000);
    EXPECT_FLOAT_EQ(SNDDRV_GetTimeScale(), kSentinel);

    // The wish changes from 0.5 to 1.0, so the sentinel gives way once. The frame after the next
    // sentinel leaves it alone.
    t.timeScale = t.timeScaleTarget = 1.0f;
    Frame(50000);
    EXPECT_FLOAT_EQ(SNDDRV_GetTimeScale(), 1.0f);
    SNDDRV_SetTimeScale(kSentinel);
    Frame(50000);
    EXPECT_FLOAT_EQ(SNDDRV_GetTimeScale(), kSentinel);

    // Without the sound flag the sound keeps its rate of 1.0.
    SNDDRV_SetTimeScale(1.0f);
    t.timeScaleSound = 0;
    t.timeScale = t.timeScaleTarget = 0.5f;
    Frame(50000);
    EXPECT_FLOAT_EQ(SNDDRV_GetTimeScale(), 1.0f);
    // The flag governs the sound alone; the game still runs at half speed, 1.5 * 0.5.
    EXPECT_FLOAT_EQ(t.realTimeMult, 0.75f);
}

TEST_F(FrameTimingTest, TimeScaleMovesTowardItsTarget) {
    struct Case {
        float start, target, rate;
        std::vector<float> scales;
    };
    // A frame moves the scale by the size of the rate times 1.5 frame units, 0.15 here. From 0.55
    // that would reach 0.4, so it stops at the target 0.5. A rate of 0 leaves the scale where it
    // started.
    const Case cases[] = {
        {1.0f, 0.5f, -0.1f, {0.85f, 0.7f, 0.55f, 0.5f, 0.5f}},
        {0.5f, 1.0f, 0.1f, {0.65f, 0.8f, 0.95f, 1.0f, 1.0f}},
        // A rate of the wrong sign still moves toward the target.
        {0.5f, 1.0f, -0.1f, {0.65f, 0.8f, 0.95f, 1.0f, 1.0f}},
        {1.0f, 0.5f, 0.0f, {1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        Reset();
        GameTracker& t = g_gameTracker;
        UseFixed20Hz();
        t.timeScaleSound = 1;
        t.timeScale = c.start;
        t.timeScaleTarget = c.target;
        t.timeScaleRate = c.rate;
        for (float scale : c.scales) {
            Frame(50000);
            EXPECT_NEAR(t.timeScale, scale, 1e-5f) << c.start << " " << c.rate;
            // The factor uses the scale after this frame's move: 1.5 * 0.85 on the first frame of
            // the first case.
            EXPECT_NEAR(t.realTimeMult, 1.5f * scale, 1e-5f) << c.start << " " << c.rate;
            EXPECT_NEAR(SNDDRV_GetTimeScale(), scale, 1e-5f) << c.start << " " << c.rate;
        }
    }
}

TEST_F(FrameTimingTest, PlayClocksRunOnlyInUnpausedPlayWithoutFades) {
    struct Case {
        int32_t mainState;
        uint8_t playState;
        float levelFade, letterbox6, letterbox11;
        bool playTime;   // play time and the frame countdown
        bool timeTrial;  // the seconds timer
    };
    // A level fade stops both groups of clocks, while a letterbox stops the play time and the
    // countdown but not the seconds timer. The debug camera counts as play. Pausing, a finished
    // level or another main state stops everything.
    const Case cases[] = {
        {MAINSTATE_PLAY, PLAYSTATE_RUNNING, 0, 0, 0, true, true},
        {MAINSTATE_PLAY, PLAYSTATE_DEBUG_CAMERA, 0, 0, 0, true, true},
        {MAINSTATE_PLAY, PLAYSTATE_RUNNING, 0, 50, 0, false, true},
        {MAINSTATE_PLAY, PLAYSTATE_RUNNING, 0, 0, 1, false, true},
        {MAINSTATE_PLAY, PLAYSTATE_RUNNING, 20, 0, 0, false, false},
        {MAINSTATE_PLAY, PLAYSTATE_PAUSED, 0, 0, 0, false, false},
        {MAINSTATE_PLAY, PLAYSTATE_LEVEL_FINISHED, 0, 0, 0, false, false},
        {MAINSTATE_FRONT_END, PLAYSTATE_RUNNING, 0, 0, 0, false, false},
        {MAINSTATE_LOAD_LEVEL, PLAYSTATE_RUNNING, 0, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        Reset();
        GameTracker& t = g_gameTracker;
        UseFixed20Hz();
        // Fills the history while the main state is still the front end. A lone 50 ms frame on an
        // empty history would average 8333 us.
        SteadyFrames(50000);
        g_mainLoop.state = c.mainState;
        t.playState = c.playState;
        t.fadeChannels[9].current = c.levelFade;
        t.fadeChannels[6].current = c.letterbox6;
        t.fadeChannels[11].current = c.letterbox11;
        t.playTimeUs = 1000;
        GAMEVAR_Set(GV_COUNTDOWN, 20.0f, false);
        GAMEVAR_Set(GV_TIME_TRIAL_SECONDS, 20.0f, false);
        g_timeTrialDirection = -1.0f;
        Frame(50000);
        EXPECT_EQ(t.playTimeUs, c.playTime ? 51000u : 1000u) << c.mainState << " " << int(c.playState);
        EXPECT_NEAR(GAMEVAR_Get(GV_COUNTDOWN), c.playTime ? 19.95f : 20.0f, 1e-4f) << c.mainState;
        // The display row is written only when the countdown runs, so it keeps the 0 from Reset in
        // the stopped cases.
        EXPECT_NEAR(GAMEVAR_Get(GV_COUNTDOWN_DISPLAY), c.playTime ? 19.95f : 0.0f, 1e-4f) << c.mainState;
        EXPECT_NEAR(GAMEVAR_Get(GV_TIME_TRIAL_SECONDS), c.timeTrial ? 19.95f : 20.0f, 1e-4f) << c.mainState;
    }
}

TEST_F(FrameTimingTest, CountdownTicksBelowEachMarkAndOpensTheRewards) {
    GameTracker& t = g_gameTracker;
    UseFixed20Hz();
    g_mainLoop.state = MAINSTATE_PLAY;
    // Also sets the mark to 10. One frame takes the value to 9.97, below 10, so the mark moves to
    // 9; the next gives 9.92, which is not below 9. No warm-up is needed because the countdown
    // uses the nominal 50 ms, not the measured average.
    GAMEVAR_StartCountdown(10.02f);
    Frame(50000);
    EXPECT_NEAR(GAMEVAR_Get(GV_COUNTDOWN), 9.97f, 1e-4f);
    EXPECT_EQ(g_countdownMark, 9.0f);
    Frame(50000);
    EXPECT_EQ(g_countdownMark, 9.0f);
    EXPECT_FALSE(UI_IsScreenOnStack(62));

    // Less than one frame is left: 0.03 - 0.05 would be negative, and the row is held at 0.
    // Reaching 0 finishes the level and opens screen 62.
    GAMEVAR_Set(GV_COUNTDOWN, 0.03f, false);
    g_countdownMark = 1.0f;
    Frame(50000);
    EXPECT_EQ(GAMEVAR_Get(GV_COUNTDOWN), 0.0f);
    EXPECT_EQ(GAMEVAR_Get(GV_COUNTDOWN_DISPLAY), 0.0f);
    EXPECT_EQ(g_countdownMark, 0.0f);
    EXPECT_EQ(t.playState, PLAYSTATE_LEVEL_FINISHED);
    EXPECT_TRUE(UI_IsScreenOnStack(62));
}

TEST_F(FrameTimingTest, TimeTrialCountsDownToZeroOrUp) {
    struct Case {
        float direction, seconds, mark;
        float secondsAfter, markAfter;
    };
    // The mark takes part only while counting down. Counting up from 0 to 0.05 stays below the
    // mark 3 and leaves it alone, and direction 0 changes neither value.
    const Case cases[] = {
        {-1.0f, 5.02f, 5.0f, 4.97f, 4.0f},  // passes below the mark: one tick
        {-1.0f, 4.97f, 4.0f, 4.92f, 4.0f},
        {-1.0f, 0.02f, 1.0f, 0.0f, 0.0f},   // stops at 0
        {-1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {1.0f, 0.0f, 3.0f, 0.05f, 3.0f},    // counts up, even from 0
        {1.0f, 7.0f, 3.0f, 7.05f, 3.0f},
        {0.0f, 7.0f, 8.0f, 7.0f, 8.0f},
    };
    for (const Case& c : cases) {
        Reset();
        UseFixed20Hz();
        SteadyFrames(50000);
        g_mainLoop.state = MAINSTATE_PLAY;
        g_timeTrialDirection = c.direction;
        g_timeTrialMark = c.mark;
        GAMEVAR_Set(GV_TIME_TRIAL_SECONDS, c.seconds, false);
        Frame(50000);
        EXPECT_NEAR(GAMEVAR_Get(GV_TIME_TRIAL_SECONDS), c.secondsAfter, 1e-4f) << c.direction << " " << c.seconds;
        EXPECT_EQ(g_timeTrialMark, c.markAfter) << c.direction << " " << c.seconds;
    }
}

TEST_F(FrameTimingTest, GameTimeAddsFrameMilliseconds) {
    g_gameTracker.gameTimeMs = 100;
    // The history is empty, so the other five places count as zero: 20000 / 6 = 3333 us, cut to 3
    // ms.
    EXPECT_EQ(Frame(20000), 100 + 3);  // first frame: 20000 / 6 us
    SteadyFrames(20000);
    // The average climbs by a sixth of 20 ms a frame, and the fractions are dropped, not carried
    // over: 6666 us adds 6 and 16666 us adds 16. The seven frames add 88 ms, where the exact
    // averages would sum to 90.
    EXPECT_EQ(g_gameTracker.gameTimeMs, 103 + 6 + 10 + 13 + 16 + 20 + 20);
}

}  // namespace

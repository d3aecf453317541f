#include "core/frame_timing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "audio/driver/sound_driver.h"
#include "audio/playing_sounds.h"
#include "audio/sound_info.h"
#include "core/game_variables.h"
#include "core/loop/main_loop.h"
#include "core/trace/call_record.h"
#include "platform/pc/clock.h"
#include "world/game_tracker.h"
#include "world/progress/collectables.h"
#include "world/save/game_progress.h"
#include "world/save/save_manager.h"

namespace {

// One microsecond as a fraction of a 30 Hz frame: 33333 us is about 1.0.
constexpr float kUsToFrame = 0.00003f;
constexpr float kUsToSeconds = 0.000001f;
constexpr uint32_t kAveragedFrames = 6;
constexpr uint32_t kMaxFrameTimeUs = 100000;
constexpr uint32_t kSingleStepFlag = 0x10000000;
constexpr int32_t kTicksPerFrame = 4096;
constexpr float kMinTimeMult = 0.001f;
constexpr float kMaxTimeMult = 4.0f;

// Fade channels that hold the play clock and the countdowns: the level fade
// and the two letterbox channels of cinematic sequences.
constexpr int kFadeLevel = 9;
constexpr int kFadeLetterboxA = 6;
constexpr int kFadeLetterboxB = 11;

struct FrameRate {
    int32_t ms;
    uint32_t us;
};
// Frame-rate modes 1 (30 Hz), 2 (20 Hz) and 3 (60 Hz).
constexpr FrameRate kFrameRates[3] = {{33, 33333}, {50, 50000}, {16, 16667}};

uint64_t s_lastFrameTime;
uint32_t s_history[kAveragedFrames];
uint32_t s_historyIndex;
bool s_singleStep;
float s_soundRate = 1.0f;

// The integer of a value as the game's x86 conversion gives it: truncated,
// and 0x80000000 for values no 32-bit integer holds.
int32_t Truncate(float x) {
    if (!(x >= -2147483648.0f && x < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(x);
}

void Clamp(float* value) {
    if (*value <= 0.0f)
        *value = kMinTimeMult;
    else if (*value > kMaxTimeMult)
        *value = kMaxTimeMult;
}

// Moving average over this frame and the five before it, at most 100 ms.
uint32_t MeasureFrame(uint64_t now) {
    const uint32_t delta = static_cast<uint32_t>(now - s_lastFrameTime);
    uint64_t sum = delta;
    for (uint32_t back = 0; back < kAveragedFrames - 1; ++back)
        sum += s_history[(s_historyIndex + kAveragedFrames - back) % kAveragedFrames];
    s_historyIndex = (s_historyIndex + 1) % kAveragedFrames;
    s_history[s_historyIndex] = delta;
    return static_cast<uint32_t>(std::min<uint64_t>(sum / kAveragedFrames, kMaxFrameTimeUs));
}

void ComputeFactors(GameTracker& t) {
    t.frameRateMode = std::clamp(t.frameRateMode, 1, 3);
    const FrameRate& rate = kFrameRates[t.frameRateMode - 1];
    if (t.variableFrameTime == 0) {
        t.frameTimeMs = rate.ms;
        const float d = static_cast<float>(rate.us);
        t.realTimeMult = t.baseTimeMult = d * kUsToFrame;
        t.timeMult = static_cast<float>(t.speedTicks) / 4096.0f * d * t.gameSpeed * kUsToFrame;
        return;
    }
    uint32_t d;
    if (t.debugFlags4 & kFixedFrameDebugFlag) {
        d = 33333;
        t.frameTimeMs = 33;
    } else {
        // The frame after a single step would see the whole pause; it gets
        // one nominal frame instead.
        d = s_singleStep ? rate.us : std::min(t.frameTimeUs, kMaxVariableFrameUs);
        t.frameTimeMs = static_cast<int32_t>(d / 1000);
    }
    t.realTimeMult = t.baseTimeMult = static_cast<float>(d) * kUsToFrame;
    t.timeMult = t.realTimeMult * t.gameSpeed;
}

// The ramp runs while easeTarget is set, counting easeRemaining down in frame
// units: easeMult eases from 1 up to easeTarget over the first easeDuration,
// holds, and eases back to 1 over the last one. easeShape is the whole length
// in units of easeDuration.
void RunEaseRamp(GameTracker& t) {
    if (t.easeTarget == 0.0f) return;
    const float a = t.easeTarget - 1.0f;
    t.easeRemaining -= t.realTimeMult;
    const float time = t.easeRemaining / t.easeDuration;
    const float shape = t.easeShape;
    if (shape - 1.0f < time) {
        t.easeMult = a * MATH_EaseInOut(shape - time) + 1.0f;
    } else if (time > 1.0f) {
        t.easeMult = a + 1.0f;
    } else if (time > 0.0f) {
        t.easeMult = a * MATH_EaseInOut(time) + 1.0f;
    } else {
        t.easeTarget = 0.0f;
        t.easeMult = 1.0f;
    }
}

void AdvanceTicks(GameTracker& t) {
    const int32_t k = Truncate(t.timeMult * -4096.0f);
    t.timeTicks = (t.timeTicks - static_cast<uint32_t>(k)) & 0x7FFFFFFFu;
    t.tickRemainder -= k;
    t.wholeTickPassed = 0;
    s_singleStep = false;
    while (t.tickRemainder > kTicksPerFrame) {
        t.tickRemainder -= kTicksPerFrame;
        t.wholeTickPassed = 1;
    }
}

// The scale moves toward its target whatever the sign of the rate, so a rate
// left over from an earlier change cannot carry it away from a new target.
void ApplyTimeScale(GameTracker& t) {
    if (t.timeScale != t.timeScaleTarget) {
        const float step = std::fabs(t.timeScaleRate) * t.baseTimeMult;
        if (t.timeScale < t.timeScaleTarget)
            t.timeScale = std::min(t.timeScale + step, t.timeScaleTarget);
        else
            t.timeScale = std::max(t.timeScale - step, t.timeScaleTarget);
    }
    if (t.timeScale != 1.0f) {
        t.realTimeMult *= t.timeScale;
        t.timeMult *= t.timeScale;
    }
    const float soundRate = t.timeScaleSound ? t.timeScale : 1.0f;
    if (soundRate != s_soundRate) {
        SNDDRV_SetTimeScale(soundRate);
        s_soundRate = soundRate;
    }
}

void PlayCountdownTick() {
    SOUND_Play(SOUND_GetCountdownSoundId());
}

void RunTimeTrial(const GameTracker& t) {
    float seconds = GAMEVAR_Get(GV_TIME_TRIAL_SECONDS);
    const float step = static_cast<float>(t.frameTimeUs) * kUsToSeconds;
    if (seconds > 0.0f && g_timeTrialDirection < 0.0f) {
        seconds = std::max(seconds - step, 0.0f);
        GAMEVAR_Set(GV_TIME_TRIAL_SECONDS, seconds, true);
        if (seconds < g_timeTrialMark) {
            g_timeTrialMark -= 1.0f;
            PlayCountdownTick();
        }
    } else if (g_timeTrialDirection > 0.0f) {
        GAMEVAR_Set(GV_TIME_TRIAL_SECONDS, seconds + step, true);
    }
}

void RunCountdown(const GameTracker& t, bool letterboxHidden) {
    float remaining = GAMEVAR_Get(GV_COUNTDOWN);
    if (!(remaining > 0.0f) || !letterboxHidden) return;
    remaining = std::max(remaining - t.realTimeMult * (1.0f / 30.0f), 0.0f);
    GAMEVAR_Set(GV_COUNTDOWN, remaining, true);
    GAMEVAR_Set(GV_COUNTDOWN_DISPLAY, remaining, true);
    if (remaining < g_countdownMark) {
        g_countdownMark -= 1.0f;
        PlayCountdownTick();
    }
    if (remaining == 0.0f) COLLECT_OpenRewardsScreen();
}

// Play time and the countdowns run only in play, neither paused nor finished,
// and not while the level fade covers the screen; play time and the frame
// countdown also stop while cinematic letterbox bars show.
void RunPlayClocks(GameTracker& t) {
    if (g_mainLoop.state != MAINSTATE_PLAY) return;
    if (t.playState == PLAYSTATE_PAUSED || t.playState == PLAYSTATE_LEVEL_FINISHED) return;
    if (t.fadeChannels[kFadeLevel].current != 0.0f) return;
    const bool letterboxHidden =
        t.fadeChannels[kFadeLetterboxB].current == 0.0f && t.fadeChannels[kFadeLetterboxA].current == 0.0f;
    if (letterboxHidden) {
        t.playTimeUs += t.frameTimeUs;
        SAVE_UpdatePlayTime();
    }
    RunTimeTrial(t);
    RunCountdown(t, letterboxHidden);
}

}  // namespace

float MATH_EaseInOut(float x) {
    if (x < 0.5f) return 2.0f * x * x;
    const float rest = 1.0f - x;
    return 1.0f - 2.0f * rest * rest;
}

int32_t GAMELOOP_UpdateTiming() {
    TRACE_NoteCall("GAMELOOP_UpdateTiming");
    GameTracker& t = g_gameTracker;
    if (t.gameFlags & kSingleStepFlag) {
        // A single step is one half frame of game time, however long the
        // wait for it was.
        s_singleStep = true;
        t.frameTimeMs = 16;
        t.timeMult = 0.5f;
        const uint64_t now = PC_GetTimeUs();
        const uint64_t elapsed = now - s_lastFrameTime;
        t.frameTimeUs = static_cast<uint32_t>(elapsed);
        t.realTimeMult = static_cast<float>(elapsed) * kUsToFrame;
        s_lastFrameTime = now;
    } else {
        const uint64_t now = PC_GetTimeUs();
        t.frameTimeUs = MeasureFrame(now);
        s_lastFrameTime = now;
        t.frameStartUs = static_cast<uint32_t>(now);
        ComputeFactors(t);
        RunEaseRamp(t);
        t.realTimeMult *= t.easeMult;
        t.timeMult *= t.easeMult;
        AdvanceTicks(t);
    }
    Clamp(&t.realTimeMult);
    Clamp(&t.timeMult);
    ApplyTimeScale(t);

    t.timeMultCopy = t.timeMult;
    t.timeMultFixed = t.timeMult * 4096.0f;
    t.timeMultFixedInt = Truncate(t.timeMultFixed);
    t.timeFraction = static_cast<float>((t.timeTicks >> 4) & 0x3FFFFF) * (1.0f / 4194304.0f) * 16.0f;

    GAMEVAR_Set(GV_COUNTDOWN_DISPLAY, 0.0f, true);
    RunPlayClocks(t);
    t.gameTimeMs += t.frameTimeMs;
    return t.gameTimeMs;
}

void GAMELOOP_ClearLastFrameTime() {
    s_lastFrameTime = 0;
}

void GAMELOOP_ResetTiming() {
    s_lastFrameTime = PC_GetTimeUs();
    for (uint32_t& entry : s_history) entry = 0;
    s_historyIndex = 0;
    s_singleStep = false;
    s_soundRate = 1.0f;
}

/*
 * Moves the reverb and the listener blend toward their targets a little per tick. The environment
 * setters only store what is wanted; SOUND_UpdateEnvironment fades the old room out, switches at
 * weight 0, fades the new one in and hands the result to the driver. The listener calls aim one
 * shared ramp at g_blend, and a timed change of the blend makes no headway until
 * SOUND_UpdateListener steps that ramp.
 */
#include "audio/sound_environment.h"

#include "audio/driver/sound_driver.h"
#include "audio/effects/reverb.h"
#include "audio/playing_sounds.h"
#include "audio/sound_groups.h"
#include "world/game_tracker.h"

namespace {

constexpr int32_t kEnvironments = 10;
constexpr int32_t kFullWeight = 4096;
constexpr float kWeightPerFrame = 2560.0f;
constexpr float kLevelPerFrame = 512.0f;
constexpr float kFramesPerSecond = 30.0f;
constexpr float kBlendFrames = 4.0f;
constexpr float kPlayerBlend = 50.0f;
constexpr float kFullBlend = 100.0f;

struct Environment {
    int32_t targetEnvironment;
    int32_t targetLevel;
    int32_t current;
    float level;
    float weight;
    bool override;
    int32_t reportedEnvironment;
    int32_t reportedLevel;
};
Environment g_env{0, 0, 0, 0.0f, float(kFullWeight), false, 0, 0};

Instance* g_listener;
float g_blend = kFullBlend;
float g_blendTarget = kFullBlend;
int32_t g_blendFrames;
// Starts at rest, with its value pointing at its own limit, so a step before the first Start
// changes nothing.
SoundRamp g_blendRamp{0.1f, &g_blendRamp.limit, 0.0f, 0.0f};

}  // namespace

void SOUND_SetEnvironment(int32_t environment, int32_t level) {
    g_env.targetEnvironment = environment >= 0 && environment < kEnvironments ? environment : 0;
    g_env.targetLevel = level;
}

void SOUND_SetEnvironmentOverride() {
    g_env.override = true;
}

void SOUND_ClearEnvironmentOverride() {
    g_env.override = false;
}

void SOUND_GetEnvironment(int32_t* environment, int32_t* level) {
    *environment = g_env.reportedEnvironment;
    *level = g_env.reportedLevel;
}

void SOUND_UpdateEnvironment(float dt) {
    // dt is in seconds; a tick of 1/30 s gives f = 1, the unit of the per-frame rates.
    const float f = dt * kFramesPerSecond;
    const int32_t targetLevel = g_env.override ? 0 : g_env.targetLevel;
    g_env.reportedEnvironment = g_env.targetEnvironment;
    g_env.reportedLevel = targetLevel;
    if (g_env.targetEnvironment == g_env.current) {
        g_env.weight = f > 2.0f ? float(kFullWeight) : g_env.weight + kWeightPerFrame * f;
        if (g_env.weight > float(kFullWeight)) g_env.weight = float(kFullWeight);
        const float step = kLevelPerFrame * f;
        const float target = float(targetLevel);
        if (g_env.level < target)
            g_env.level = g_env.level + step > target ? target : g_env.level + step;
        else if (g_env.level > target)
            g_env.level = g_env.level - step < target ? target : g_env.level - step;
    } else {
        // The level holds still while the old room fades. At f = 1 the weight goes from 4096 to
        // 1536 and then below 0, so the second tick clamps it to 0 and switches rooms, and the
        // third begins the rise.
        g_env.weight -= kWeightPerFrame * f;
        if (g_env.weight < 0.0f) {
            g_env.weight = 0.0f;
            g_env.current = g_env.targetEnvironment;
        }
    }
    // Kept as the layer has always done it: with the any-channel flag (always
    // set) the environment speaks to target 0, which the driver ignores.
    const int32_t target = SOUND_GetAnyChannel() ? 0 : 1;
    // A weight of 4096 is unity, hence the shift by 12: level 16384 at weight 2048 gives 8192. The
    // product is taken in 64 bits because it can pass the 32-bit range.
    const int64_t level = int64_t(SNDDRV_Truncate(g_env.level)) * SNDDRV_Truncate(g_env.weight) >> 12;
    SNDDRV_SetReverbLevel(target, level > INT32_MAX ? INT32_MAX : level < INT32_MIN ? INT32_MIN : int32_t(level));
    SNDDRV_SetReverbPreset(target, g_env.current);
}

void SOUND_ResetEnvironment() {
    g_env = Environment{0, 0, 0, 0.0f, float(kFullWeight), false, 0, 0};
}

void SOUND_GetEnvironmentState(int32_t* environment, int32_t* level, int32_t* weight) {
    *environment = g_env.current;
    *level = SNDDRV_Truncate(g_env.level);
    *weight = SNDDRV_Truncate(g_env.weight);
}

void SOUND_SetListener(Instance* instance, int32_t mode) {
    g_blendRamp.Start(&g_blend, kFullBlend, kBlendFrames / kFramesPerSecond);
    if (instance) {
        g_listener = instance;
    } else if (mode == 1) {
        g_listener = nullptr;
    } else {
        g_listener = g_gameTracker.playerInstance;
        // Replaces the ramp to 100 begun above, which has not moved g_blend yet, so the blend runs
        // from its present value to 50.
        g_blendRamp.Start(&g_blend, kPlayerBlend, kBlendFrames / kFramesPerSecond);
    }
}

void SOUND_RampListenerBlend(int32_t target, int32_t frames) {
    g_blendTarget = float(target);
    g_blendFrames = frames;
    g_blendRamp.Start(&g_blend, float(target), float(frames) / kFramesPerSecond);
}

void SOUND_UpdateListener(float dt) {
    g_blendRamp.Step(dt);
}

Instance* SOUND_GetListenerInstance() {
    return g_listener;
}

float SOUND_GetListenerBlend() {
    return g_blend;
}

void SOUND_ResetListener() {
    g_listener = nullptr;
    g_blend = g_blendTarget = kFullBlend;
    g_blendFrames = 0;
    // A ramp still running would pull g_blend off 100 at the next step.
    g_blendRamp.Reset();
}

/*
 * Shakes the camera and swings its projection distance. Starting a shake stores remaining ticks,
 * elapsed ticks, strength and fades in the camera; the offset step then writes viewPoint from
 * position plus a table entry and counts the ticks, so position itself stays unshaken. The lens
 * effects share one state, g_cameraLens: setting an effect unpacks its parameters there, and each
 * update advances its phases, moves the projection distance around a neutral 512 and returns a
 * factor, where 1 means no change.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <strings.h>

#include "camera/camera.h"
#include "camera/camera_effects.h"
#include "core/math/trig_table.h"
#include "core/util/random.h"
#include "fx/effect_manager.h"
#include "platform/pc/force_feedback.h"
#include "render/port/port.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

CameraLensState g_cameraLens;

namespace {

// The projection distance of a lens at rest; the lens factors are ratios to it.
constexpr float kBase = 512.0f;
constexpr float kFixed = 4096.0f;
constexpr float kTurn = 4096.0f;
constexpr float kEightTurns = 32768.0f;
// The place-bound lens belongs to one unit and one point of it.
constexpr char kPlaceUnit[] = "strong4a";
const Vector kPlacePoint(19513.0f, -2772.0f, -10369.0f);

// Saturates instead of wrapping: 20000 frames make 40000 ticks, which are stored as 32767 and not
// as a negative time.
int16_t ToTicks(int64_t ticks) {
    return int16_t(std::clamp<int64_t>(ticks, INT16_MIN, INT16_MAX));
}

float Cos(float angle) {
    return float(MATH_Cos(int32_t(angle)));
}

float Sin(float angle) {
    return float(MATH_Sin(int32_t(angle)));
}

// rand mod n; no noise when n is 0.
float RandomBelow(int32_t n) {
    return n != 0 ? float(RAND_Next() % n) : 0.0f;
}

float Wrap(float phase, float length) {
    // Both tests are negated so that NaN also gives 0. The bound keeps the loop below to at most
    // 64 subtractions; negative phases inside it are returned as they are.
    if (!(phase < length * 64.0f) || !(phase > -length * 64.0f)) return 0.0f;  // runaway speeds
    while (phase > length) phase -= length;
    return phase;
}

float Length3(const Vector& a, const Vector& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

// The eye backs away as the view zooms in, so the player keeps its size
// on screen.
float DollyFactor(Camera* camera, float f) {
    const Instance* player = g_gameTracker.playerInstance;
    if (!player) return 1.0f;
    Vector point = player->position;
    point.z += CAMERA_GetTargetHeight(camera);
    // With the player and the focus both 300 away and f = 0.2, r is 60 and the factor (300 + 60) /
    // 300 = 1.2. An eye exactly on its focus gives 1, which avoids dividing by zero.
    const float r = Length3(camera->position, point) * f;
    const float h = Length3(camera->position, camera->focus);
    return h > 0.0f ? (h + r) / h : 1.0f;
}

float Jitter(int32_t amplitude) {
    // Noise centred on zero: amplitude 400 draws 0 to 399, scaled to almost 50, and half of 50 is
    // taken off, so the result stays within about 25 either way.
    return RandomBelow(amplitude) / kFixed * kBase - float(amplitude) / kFixed * kBase * 0.5f;
}

// Two phases of eight turns each, the sum of a cosine and a sine.
float TwoPhases(float amplitude) {
    const CameraLensState& l = g_cameraLens;
    // The phases wrap at 32768, so an eighth of one runs through a single turn of 4096 units.
    return (amplitude * Cos(l.phase1 / 8.0f) / kFixed / kFixed + amplitude * Sin(l.phase2 / 8.0f) / kFixed / kFixed) /
           2.0f;
}

void AdvancePhases(float s, float speed1, float speed2) {
    CameraLensState& l = g_cameraLens;
    l.phase1 = Wrap(l.phase1 + s * speed1, kEightTurns);
    l.phase2 = Wrap(l.phase2 + s * speed2, kEightTurns);
}

float Factor(float p) {
    // Equal to p / 512: a projection distance of 640 gives 1.25.
    return (p - kBase) / kBase + 1.0f;
}

void EndLens(Camera* camera) {
    CAMERA_SetProjectionDistance(camera, kBase);
    g_cameraLens.kind = 0;
}

// The noisy mix of the place-bound and ramped kinds.
float Noisy(float p, int32_t amplitude, int32_t weight) {
    if (weight == 0 || amplitude == 0) return p;
    // An amplitude of 600 spreads the noise over 75 units, and 37.5 is half of that, so at 600 the
    // noise is centred on 512. The weight is in 1024ths: 256 mixes a quarter of noise with three
    // quarters of p.
    const float noise = RandomBelow(amplitude) / kFixed * kBase - 37.5f + kBase;
    return (noise * float(weight) + float(1024 - weight) * p) / 1024.0f;
}

}  // namespace

void CAMERA_StartShake(Camera* camera, int32_t frames, int32_t intensity) {
    // Shake times count two ticks to a frame. A new shake restarts the table and drops the fades,
    // but over a running one it can only lengthen the remaining time and raise the strength, so a
    // weak shake doesn't cut a strong one short.
    const int16_t t = ToTicks(2 * int64_t(frames));
    const float i = float(intensity) / kFixed;
    camera->shakeElapsed = 0;
    camera->shakeFadeIn = camera->shakeFadeOut = 0;
    if (camera->shakeTime != 0) {
        camera->shakeTime = std::max(camera->shakeTime, t);
        camera->shakeIntensity = std::fmax(camera->shakeIntensity, i);
    } else {
        camera->shakeTime = t;
        camera->shakeIntensity = i;
    }
}

void CAMERA_ShakeWithRumble(Camera* camera, int32_t frames, int32_t intensity) {
    CAMERA_StartShake(camera, frames, intensity);
    // Read after the start, so a stronger shake already running sets the motor level too.
    // Intensity 256 is stored as 0.0625 and gives level 128; from 510 on the level stays at 255.
    const float level = std::fmin(std::trunc(camera->shakeIntensity * 2048.0f), 255.0f);
    PADSHOCK_SetDirectMotor2(int32_t(std::fmax(level, float(INT32_MIN))), std::max<int32_t>(camera->shakeTime, 16384));
}

void CAMERA_StartShakeFaded(int32_t fadeInFrames, int32_t holdFrames, int32_t fadeOutFrames, int32_t intensity) {
    const int64_t frames = int64_t(fadeInFrames) + holdFrames + fadeOutFrames;
    CAMERA_StartShake(&g_camera, int32_t(std::clamp<int64_t>(frames, INT32_MIN / 2, INT32_MAX / 2)), intensity);
    // The fades must be set after CAMERA_StartShake, which clears both.
    g_camera.shakeFadeIn = ToTicks(2 * int64_t(fadeInFrames));
    g_camera.shakeFadeOut = ToTicks(2 * int64_t(fadeOutFrames));
}

void CAMERA_ApplyShakeOffset(Camera* camera) {
    if (camera->shakeTime <= 0) {
        camera->viewPoint = camera->position;
        return;
    }
    float a = camera->shakeIntensity;
    // The fade-out is tested first and so wins when the two fades overlap. With a fade-out of 20
    // ticks and 5 left, a quarter of the strength remains. The divisor can't be zero here, as it
    // is greater than a positive shakeTime.
    if (camera->shakeTime < camera->shakeFadeOut)
        a = camera->shakeIntensity * float(camera->shakeTime) / float(camera->shakeFadeOut);
    else if (camera->shakeElapsed < camera->shakeFadeIn)
        a = camera->shakeIntensity * float(camera->shakeElapsed) / float(camera->shakeFadeIn);
    // The second modulo keeps the index within 0 to 63 even for a negative elapsed count.
    const int16_t* e = camera->shakeTable[((camera->shakeElapsed % 64) + 64) % 64];
    camera->viewPoint.x = camera->position.x + a * float(e[0]);
    camera->viewPoint.y = camera->position.y + a * float(e[1]);
    camera->viewPoint.z = camera->position.z + a * float(e[2]);
    camera->viewPoint.w = camera->position.w;
    const int32_t ticks = FX_GetFrameTicks();
    camera->shakeTime = ToTicks(std::max<int64_t>(int64_t(camera->shakeTime) - ticks, 0));
    camera->shakeElapsed = ToTicks(int64_t(camera->shakeElapsed) + ticks);
}

void CAMERA_SetLensEffect(int32_t kind, int32_t amplitude, int32_t speed, int32_t packed) {
    CameraLensState& l = g_cameraLens;
    if (kind == 0) {
        CAMERA_SetProjectionDistance(&g_camera, kBase);
        l = CameraLensState{};
        return;
    }
    if (kind >= 8 && kind <= 10) {
        l.kind = kind;
        l.amplitude = amplitude;
        l.speed = speed;
        // For these three kinds the high half is the second phase speed, and the signed low half
        // is the weight of the noise in 1024ths, kept in period.
        l.speed2 = packed >> 16;
        l.period = int16_t(packed & 0xFFFF);
        return;
    }
    // CAMERA_UpdateLensEffect leaves at once on amplitude 0, so these kinds need a non-zero one to
    // run at all.
    if (kind >= 11 && kind <= 14 && amplitude == 0) amplitude = 1;
    l.amplitude = amplitude;
    l.kind = kind;
    l.speed = speed;
    l.period = packed >> 16;
    const int32_t n = int16_t(packed & 0xFFFF);
    if (kind == 14 && n != 0) {
        l.ramp = 0.0f;
        // Equal to 1 / n, so the ramp goes from 0 to 1 in n units of timeMult.
        l.rampRate = 2.0f / (2.0f * float(n));
    }
}

float CAMERA_UpdateLensEffect(Camera* camera) {
    CameraLensState& l = g_cameraLens;
    const float k = g_gameTracker.timeMult;
    const float s = 2.0f * k;
    if (l.kind == 0 || l.amplitude == 0) return 1.0f;
    const int32_t A = l.amplitude;
    const int32_t S = l.speed;
    float p = kBase;
    switch (l.kind) {
        case 1:
        case 4:
            p = kBase + Jitter(A);
            CAMERA_SetProjectionDistance(camera, p);
            return l.kind == 1 ? 1.0f : Factor(p);
        case 2:
        case 5: {
            if (S == 0) return 1.0f;
            // For a non-negative draw the speed varies from about a quarter of S up to S: with S =
            // 100 it lies between 26 and 100.
            const float v = float(S - RAND_Next() % S * 3 / 4);
            l.phase1 = Wrap(l.phase1 + v * s, kTurn);
            if (l.kind == 2) {
                CAMERA_SetProjectionDistance(camera, kBase + (Cos(l.phase1) * float(A) / kFixed) / kFixed * kBase);
                return 1.0f;
            }
            const float f = std::trunc(float(A) * Cos(l.phase1) / kFixed) / kFixed;
            CAMERA_SetProjectionDistance(camera, kBase + f * kBase);
            return 1.0f + f;
        }
        case 3:
        case 6: {
            const int32_t P = l.period;
            if (P == 0) return 1.0f;
            l.phase1 += s * float(S);
            // Each time the phase passes a full turn, a pulse of P ticks starts. During it the
            // cosine's angle falls from 2048 to 0, half a turn; between pulses the lens rests at
            // 512.
            if (l.phase1 > kTurn) {
                l.phase1 = Wrap(l.phase1, kTurn);
                l.countdown = float(P);
            }
            if (l.countdown > 0.0f) {
                l.countdown -= s;
                const float v = Cos(l.countdown * 2048.0f / float(P)) * float(A) / kFixed;
                p = kBase + v / kFixed * kBase;
            }
            CAMERA_SetProjectionDistance(camera, p);
            return l.kind == 3 ? 1.0f : Factor(p);
        }
        case 7: {
            if (S == 0) return 1.0f;
            // A random walk of the speed: S = 1600 changes drift by -50 to 49 per update, held
            // between 400 and 1600. The same ratio scales the amplitude below, so faster swings
            // are also wider.
            l.drift += int32_t(RandomBelow(S / 16)) - S / 32;
            // A negative S makes S / 4 the larger bound; ordering the two keeps the clamp valid.
            const int32_t lo = std::min(S / 4, S), hi = std::max(S / 4, S);
            l.drift = std::clamp(l.drift, lo, hi);
            l.phase1 = Wrap(l.phase1 + float(l.drift) * s * 0.125f, kTurn);
            l.driftRatio = float(l.drift) / float(S);
            const float f = std::trunc(float(A) * l.driftRatio) * Cos(l.phase1) / kFixed / kFixed;
            CAMERA_SetProjectionDistance(camera, kBase + f * kBase);
            return 1.0f + f;
        }
        case 8:
        case 9:
        case 10: {
            AdvancePhases(s, float(S), float(l.speed2));
            const float f = TwoPhases(float(A));
            p = kBase + f * kBase;
            const int32_t w = l.period;
            if (w != 0) p = ((Jitter(A) + kBase) * float(w) + float(1024 - w) * p) / 1024.0f;
            CAMERA_SetProjectionDistance(camera, p);
            if (l.kind == 8) return 1.0f + f;
            if (l.kind == 9) return 1.0f;
            return DollyFactor(camera, f);
        }
        case 11:
            // Kinds 11 and 12 leave the projection distance alone and only derive their factor
            // from its current value.
            return camera->projectionDistance / kBase;
        case 12:
            return DollyFactor(camera, camera->projectionDistance / kBase - 1.0f);
        case 13: {
            AdvancePhases(s, 75.0f, 125.0f);
            const Instance* player = g_gameTracker.playerInstance;
            // Without a player the distance is huge, which ends the effect through the test below.
            const float d = player ? Length3(player->position, kPlacePoint) : 1e30f;
            if (d > 19000.0f || strcasecmp(g_gameTracker.unitName, kPlaceUnit) != 0) {
                EndLens(camera);
                return 1.0f;
            }
            // The strength falls from 1 at the point to 0 at 15000. From there to 19000 the lens
            // stays active without a wave, so it grows again if the player returns. At 3000, m is
            // about 0.8, h about 480 and the noise weight about 48.
            const float m = d <= 15000.0f ? 1.0f - d * 0.00006666667f : 0.0f;
            const int32_t h = int32_t(m * 600.0f);
            GFX_StartFade(int32_t(m * 60.0f), 0, 0);
            const int32_t w = d <= 4000.0f ? int32_t((1.0f - d * 0.00025f) * 192.0f) : 0;
            const float f = TwoPhases(float(h));
            p = Noisy(kBase + f * kBase, h, w);
            CAMERA_SetProjectionDistance(camera, p);
            return 1.0f + f;
        }
        case 14: {
            AdvancePhases(s, 150.0f, 250.0f);
            l.ramp = std::fmin(l.ramp + l.rampRate * k, 1.0f);
            GFX_StartFade(int32_t(l.ramp * 80.0f), 0, 0);
            const int32_t m = int32_t(l.ramp * float(A));
            // Noise joins only in the second half of the ramp: at 0.75 the weight is 256, and at
            // the end 512, half of the mix.
            const int32_t w = l.ramp < 0.5f ? 0 : int32_t((l.ramp - 0.5f) * 1024.0f);
            const float f = TwoPhases(float(m));
            p = Noisy(kBase + f * kBase, m, w);
            CAMERA_SetProjectionDistance(camera, p);
            return 1.0f + f;
        }
        default:
            return 1.0f;
    }
}

#pragma once
#include <cstdint>

struct Camera;

// Shake and lens effects: the shake moves the point the view is built from,
// the lens swings the projection distance around 512 and reports a factor
// for the eye's distance.

void CAMERA_StartShake(Camera* camera, int32_t frames, int32_t intensity);
// The shake and a pad rumble of its strength.
void CAMERA_ShakeWithRumble(Camera* camera, int32_t frames, int32_t intensity);
// A shake on the game camera that fades in and out over the frames given.
void CAMERA_StartShakeFaded(int32_t fadeInFrames, int32_t holdFrames, int32_t fadeOutFrames, int32_t intensity);
// viewPoint from position and the shake; the shake's ticks run on.
void CAMERA_ApplyShakeOffset(Camera* camera);
void CAMERA_SetLensEffect(int32_t kind, int32_t amplitude, int32_t speed, int32_t packed);
// One frame of the lens; the factor of the eye's distance (1: none).
float CAMERA_UpdateLensEffect(Camera* camera);

// The lens state beside the record. Kinds 8 to 14 keep their phases in
// 32768 units (eight turns), the others in 4096.
struct CameraLensState {
    int32_t kind;
    int32_t amplitude;
    int32_t speed;
    int32_t period;
    int32_t speed2;
    float phase1, phase2;
    float countdown;
    int32_t drift;
    float driftRatio;
    float ramp, rampRate;
};
extern CameraLensState g_cameraLens;

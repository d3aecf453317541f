#pragma once
#include <cstdint>

#include "core/math/vector.h"

// The slow-motion aim phase: once other code has armed it (the timed focus
// of player/targets/aim_point.h: control flag 0x4, time easing toward the
// focus scale), a key of a blend record starts the phase (control flags
// 0x200000 and 0x20000000, time toward the phase scale, the phase target
// made the manual target); each frame the ramps move the game's time scale
// and the phase ends when she leaves the aiming states. Ramps back to
// normal time run on real milliseconds, so they last their tuned frames of
// wall-clock time whatever the time scale.

// A key table: a count, then that many {key, kind} pairs. Kind 0 keeps the
// key from starting the phase; kind 2 marks the key mode.
struct SlowMotionKey {
    int16_t key;
    int16_t kind;
};
struct SlowMotionKeyTable {
    int32_t count;
    const SlowMotionKey* keys;
};

void PLAYER_StartSlowMotion(int16_t key);
void PLAYER_UpdateSlowMotion();
// The key table the phase consults; null lets every key start it.
void PLAYER_SetSlowMotionKeys(const SlowMotionKeyTable* table);
// 1 when the key that started the phase was of kind 2.
int8_t PLAYER_GetSlowMotionKeyMode();

// The millisecond clock the ramps read; null puts back the host's.
using SlowMotionClock = uint64_t (*)();
void PLAYER_SetSlowMotionClock(SlowMotionClock clock);
uint64_t PLAYER_SlowMotionNow();

// The framing camera of the phase: the camera follows its free target,
// placed each frame where both she and the aimed point are in view. The
// arguments: the view's width (degrees), its pitch (degrees), the weight of
// the camera's blend, the angle the eye stands off the line from her to
// the aimed point (radians, of which half is used) and her segment.
void PLAYER_FrameSlowMotionTarget(float fovDegrees, float pitchDegrees, float weight, float angle, int32_t segment);
void PLAYER_UpdateSlowMotionFraming(float fovDegrees, float pitchDegrees, float weight, float angle, int32_t segment);

// What the framing holds in view, on the ground plane: her point and the
// aimed point, each with the radius of the body around it.
struct FramingScene {
    Vector player, target;
    float playerRadius, targetRadius;
};
// The eye behind her, turned `offset` off the line from her to the aimed
// point, as near as it can stand with both bodies inside the view's width
// `fov` (radians); heading in [0, 2 pi) is where it looks. False, with
// nothing written, when the two points share a place on the ground plane
// or the width is not above 0.
bool PLAYER_SolveFramingPosition(const FramingScene& scene, float fov, float offset, Vector* position, float* heading);

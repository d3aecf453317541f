#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct TargetCategoryConfig;
class TargetCandidate;
class TargetRecord;

// What the heroine aims at: the aim target and aim point the weapons and
// the aiming pose use, the manual and held special-aim targets, a smoothing
// window of two sampled values, the direction her head looks, the weapon's
// blow on a held enemy and a timed focus that slows time around a marked
// target.

// The target instance's aim point, while it is live and does not stand for
// another instance; out unchanged otherwise.
void PLAYER_GetTargetPoint(Vector* out, const TargetRecord* target);
// While a target is locked, category 0's candidate of the focus target; else
// the manual target while the held-target countdown runs or it is valid;
// else category 0's best.
TargetRecord* PLAYER_GetAimTarget();
TargetCandidate* PLAYER_SelectWeaponCategoryTarget(bool mark);
// The manual target: a record of her own, one per game.
TargetRecord* PLAYER_GetManualTarget();
void PLAYER_SetManualTarget(Instance* instance, const void* pointRecord, int32_t part);
void PLAYER_ClearManualTarget();
void PLAYER_SetLeapTargetConfig(const TargetCategoryConfig* config);
void PLAYER_RestoreLeapTargetConfig(const TargetCategoryConfig* config);
void PLAYER_StartSpecialAim();
// Answers the record that was held.
TargetRecord* PLAYER_EndSpecialAim();
// Whether a scene or a movie has the camera (camera modes 11 and 12): the
// camera then shows what the scene shows, not where she aims, and her aim
// keeps to her own heading and eye.
bool PLAYER_SceneHasCamera();
// Where a shot of hers is aimed from: the camera, or her eye while a scene
// has the camera.
Vector PLAYER_AimEye();
void PLAYER_UpdateAimPoint(bool snap);
float PLAYER_GetAimHeight();
void PLAYER_SnapToAimTarget();
void PLAYER_UpdateLookDirection(Instance* instance);
// The upper body's aiming pose: the aim kind its animation sets and the two
// blend inputs the pose writes, while the animation sections do not carry
// them themselves.
struct PlayerAimPose {
    uint8_t kind;
    float inputs[2];
};
extern PlayerAimPose g_playerAimPose;
void PLAYER_UpdateAimPose(Instance* instance, int32_t level);
void PLAYER_GetAimPointByDistance(Instance* instance, Vector* outPoint, float* outValue, const TargetRecord* target);
// Samples of the last 3.0 frame units, newest first: sum A of the b values,
// sum B of the a values.
void PLAYER_SmoothSamples(float* sumA, float* sumB, float a, float b);
void PLAYER_ResetSmoothing();
// Hits the target of the slow-motion phase with the weapon (data: its
// instance), with the hit sound and object event 114.
void PLAYER_StrikeLockedTarget(uintptr_t data);
void PLAYER_StartHeldReaction(uintptr_t argument);

bool PLAYER_CanStartFocus();
void PLAYER_StartFocus(Instance* instance, float duration, int32_t value);
void PLAYER_EndFocusMark();
void PLAYER_EndFocus();
void PLAYER_CancelFocus();
void PLAYER_AbortFocus();
bool PLAYER_FindSplineMarker();
float PLAYER_GetFocusCameraValue();
void PLAYER_ClearFocusMark(Instance* instance);
void PLAYER_ResetFocusMarks();
// An instance going away gives back its focus mark: only while it carries
// the mark and the count is above 0, so a count already spent does not wrap.
void PLAYER_ReleaseMarkedInstance(Instance* instance);
// How many instances carry the focus mark, and whether any does.
extern uint8_t g_playerFocusCount;
extern uint8_t g_playerFocusFlag;

// A candidate's range record: the distance and heights it must lie within,
// a cone about her facing (turned by the heading offset; the flag pointer's
// target set takes the candidate into her frame first).
struct CandidateRange {
    float maxDistance;
    float minHeight;
    float maxHeight;
    float coneDegrees;
    const uint8_t* useFrame;
    float headingOffsetDegrees;
};
bool PLAYER_IsCandidateInRange(const TargetCandidate* candidate, const CandidateRange& range, bool flip);

// Outside targeting modes 1 to 3 the aim record drops its target and its
// flags; within them its next update recomputes the aim.
struct AimRecord;
void PLAYER_RefreshAimController(AimRecord* aim);

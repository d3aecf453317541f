#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct Intro;
struct ShadowList;
struct UnitGeometry;
struct UnitPiece;

// Places each animated piece of a loaded unit's geometry that has a spline at
// the spline's start.
void SPLINE_InitUnitPieces(UnitGeometry* geometry);
// Per unit and frame: objects attached to instance segments follow them and
// spline objects advance.
struct Camera;
void SPLINE_UpdateUnitObjects(UnitGeometry* geometry, Camera* camera);

// The spline set of an intro: up to three key tracks (position, rotation,
// scale; a track without keys is absent) played by frame. Keys hold values at
// frames and are interpolated linearly between them. A track's mode byte
// carries its loop bits (1, 2, 4): the set then wraps at its ends instead of
// holding there.
struct SplineKey {
    float frame;
    Vector value;
};
struct SplineTrack {
    const SplineKey* keys;
    int32_t count;
    uint8_t mode;
};
enum SplineTrackKind { SPLINETRACK_POSITION, SPLINETRACK_ROTATION, SPLINETRACK_SCALE, SPLINETRACK_COUNT };
struct SplineSet {
    SplineTrack tracks[SPLINETRACK_COUNT];
    float time;  // frames
};
constexpr uint8_t kSplineLoopBits = 0x7;

// Gives an intro or a level spline object (a unit piece) its spline set
// (null takes it away); the sets are their own data, kept beside them here.
void SPLINE_AttachToIntro(const Intro* intro, SplineSet* set);
void SPLINE_AttachToObject(const UnitPiece* object, SplineSet* set);
SplineSet* SPLINE_GetObjectSplineSet(const UnitPiece* object);
// Sets the object's spline time (clamped to the duration) and places it.
void SPLINE_SetObjectTime(UnitPiece* object, int32_t frame);

// The duration of the first track present, 0 without one.
int32_t SPLINE_GetDuration(const SplineSet* set);
// The spline set of an instance's intro: its duration, setting its time
// (clamped to the duration; the instance takes the placement there), and
// placing the instance at its current point.
int32_t SPLINE_GetInstanceDuration(Instance* instance);
void SPLINE_SetInstanceTime(Instance* instance, int32_t frame);
void SPLINE_StartInstance(Instance* instance);
// Advances the set's time by step frames and places the instance there;
// true when the time reached an end of the tracks (and wrapped or held).
bool SPLINE_AdvanceInstance(Instance* instance, SplineSet* set, float step);
// Empties the frame's shadow list (null: nothing).
void SPLINE_ResetCountedList(ShadowList* list);
// The spline set of the instance's intro, or null.
SplineSet* SPLINE_GetInstanceSplineSet(Instance* instance);

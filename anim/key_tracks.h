#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "core/math/vector.h"
#include "core/memory/ptr32.h"

// Key tracks as they lie in a unit's loaded data: a vector track (positions
// or scales, cubic Hermite or Bezier segments) or a rotation track
// (quaternion keys joined by slerp), and the SplineSet that plays up to three
// of them (position, rotation, scale) on one clock. Time on a track is in
// frames of 1/30 s; per-frame callers scale their step by the frame factor.
// Tracks are read-only at run time except for their mode bits; a set's
// matrix and cursors are written.

// Header flags: bits 0..2 the play mode (1 once; 2 and 4 wrap), bit 3 Bezier
// segments (vector tracks only; clear: Hermite).
constexpr uint8_t kTrackModeMask = 0x07;
constexpr uint8_t kTrackWrapModes = 0x06;
// Mode 2: the track plays on, wrapping; set by whoever starts it playing.
constexpr uint8_t kTrackPlayWrap = 0x02;
constexpr uint8_t kTrackBezier = 0x08;

// The 16-byte header both kinds of track start with; the keys follow it.
struct alignas(16) KeyTrackHeader {
    uint16_t count;
    uint8_t spare2;
    uint8_t flags;
    float length;  // frames
    uint8_t spare8[8];

    bool Wraps() const { return (flags & kTrackWrapModes) != 0; }
};
static_assert(sizeof(KeyTrackHeader) == 16);

// A vector key: the value, two handles and the segment to the next key. In
// Hermite mode handle1 is the outgoing tangent of the segment that starts
// here and handle2 the incoming tangent of the segment that ends here; in
// Bezier mode handle1 is the incoming control point and handle2 the outgoing
// one.
struct VectorKey {  // 64 bytes
    Vector value;
    Vector handle1;       // 16
    Vector handle2;       // 32
    float start;          // 48
    float end;            // 52
    float length;         // 56: 0 marks a segment without velocity
    float inverseLength;  // 60
};
static_assert(sizeof(VectorKey) == 64);
static_assert(offsetof(VectorKey, start) == 48);

struct RotationKey {  // 32 bytes
    Quaternion value;
    float start;  // 16
    float end;    // 20
    float spare24;
    float inverseLength;  // 28
};
static_assert(sizeof(RotationKey) == 32);

struct VectorTrack : KeyTrackHeader {
    VectorKey* Keys() { return reinterpret_cast<VectorKey*>(this + 1); }
    const VectorKey* Keys() const { return reinterpret_cast<const VectorKey*>(this + 1); }
    bool IsBezier() const { return (flags & kTrackBezier) != 0; }
};
static_assert(sizeof(VectorTrack) == 16);

struct RotationTrack : KeyTrackHeader {
    RotationKey* Keys() { return reinterpret_cast<RotationKey*>(this + 1); }
    const RotationKey* Keys() const { return reinterpret_cast<const RotationKey*>(this + 1); }
};
static_assert(sizeof(RotationTrack) == 16);

// Where a track's clock stands: the time and the key whose segment holds it.
struct TrackCursor {  // 8 bytes
    float time;
    uint16_t key;
    uint16_t spare6;
};
static_assert(sizeof(TrackCursor) == 8);

// Up to three tracks on one clock. The governing track is the first present
// one of position, rotation and scale: the set's length, time, start and end
// are its.
struct alignas(16) SplineSet {
    Matrix matrix;                  // rotation of the last orientation evaluated through the set
    Ptr32<VectorTrack> position;    // 64
    Ptr32<RotationTrack> rotation;  // 68
    Ptr32<VectorTrack> scale;       // 72
    TrackCursor positionCursor;     // 76
    TrackCursor rotationCursor;     // 84
    TrackCursor scaleCursor;        // 92
};
static_assert(offsetof(SplineSet, position) == 64);
static_assert(offsetof(SplineSet, positionCursor) == 76);
static_assert(offsetof(SplineSet, scaleCursor) == 92);
// The bytes of a set that the data holds (the record's size rounds up to 112).
constexpr uint32_t kSplineSetBytes = 100;

// --- Track level ---

// Puts the cursor at the time, limited to 0 .. length, on the first key whose
// segment ends at or after it.
void SPLINE_SetVectorTrackTime(TrackCursor* cursor, const VectorTrack* track, float time);
void SPLINE_SetRotationTrackTime(TrackCursor* cursor, const RotationTrack* track, float time);
// Moves the cursor by a signed delta, wrapping or clamping at the ends.
void SPLINE_AdvanceVectorTrack(TrackCursor* cursor, const VectorTrack* track, float delta);
void SPLINE_AdvanceRotationTrack(TrackCursor* cursor, const RotationTrack* track, float delta);

// The value at time x in key k's segment.
void SPLINE_EvalVectorKey(const VectorTrack* track, Vector* out, int32_t key, float time);
void SPLINE_EvalVectorTrack(const VectorTrack* track, Vector* out, const TrackCursor* cursor);
void SPLINE_EvalRotationKey(const RotationTrack* track, Quaternion* out, int32_t key, float time);
void SPLINE_EvalRotationTrack(const RotationTrack* track, Quaternion* out, const TrackCursor* cursor);
// The derivative with respect to time in units per frame; zero on a segment
// of length 0 and at the last key.
void SPLINE_EvalVelocityKey(const VectorTrack* track, Vector* out, int32_t key, float time);
void SPLINE_EvalVectorTrackVelocity(const VectorTrack* track, Vector* out, const TrackCursor* cursor);

// The whole frame of the track nearest to the point (sampled on the segments
// beside the nearest key) into the cursor, and the value there into out.
void SPLINE_NearestOnTrack(const VectorTrack* track, Vector* out, TrackCursor* cursor, const Vector& point);

// The forms the effects use on a lone vector track of their own.
void SPLINE_TrackSetTime(const VectorTrack* track, TrackCursor* cursor, float time);
void SPLINE_TrackAdvance(const VectorTrack* track, TrackCursor* cursor, float delta);

// --- Set level ---

float SPLINE_GetLength(const SplineSet* set);
float SPLINE_GetTime(const SplineSet* set);
// The governing cursor at 0, or at the governing track's length; false for a
// set without tracks.
bool SPLINE_IsAtStart(const SplineSet* set);
bool SPLINE_IsAtEnd(const SplineSet* set);
// Every present track, position first, then rotation and scale.
void SPLINE_SetTime(SplineSet* set, float time);
void SPLINE_AdvanceTime(SplineSet* set, float delta);
// The track's value at its cursor; without the track the zero vector or the
// identity quaternion.
void SPLINE_EvalPosition(const SplineSet* set, Vector* out);
void SPLINE_EvalOrientation(const SplineSet* set, Quaternion* out);
void SPLINE_EvalScale(const SplineSet* set, Vector* out);
// Moves the set to the time at which its position track passes nearest to
// the point and answers the position there; without a position track the
// zero vector and nothing moves.
void SPLINE_SetTimeNearest(SplineSet* set, Vector* out, const Vector& point);

// Whether the governing track wraps at its ends (false without tracks).
bool SPLINE_GoverningTrackWraps(const SplineSet* set);
// The flags of every present track: the bits of `clear` cleared, then those
// of `add` set.
void SPLINE_ChangeTrackModes(SplineSet* set, uint8_t clear, uint8_t add);

// The length truncated to whole frames and the time likewise; 0 without a
// set or tracks.
int32_t SPLINE_GetDuration(const SplineSet* set);
int32_t SPLINE_GetCurrentFrame(const SplineSet* set);

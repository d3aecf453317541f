/*
 * Plays key tracks: setting or advancing the time moves a cursor, and the evaluators then read the
 * value at that cursor without moving it. The set functions apply the same step to each track
 * present, and every track limits or wraps the time by its own length. A cursor pairs a time with
 * the key whose segment holds it, so code that changes one must keep the other in step. Questions
 * about a whole set are answered from its governing track.
 */
#include "anim/key_tracks.h"

#include <cmath>

#include "core/math/angles.h"

namespace {

// The largest finite float, so the first ordinary distance compared with it wins.
constexpr float kFarthest = 3.4028235e38f;

// Both kinds of track share the cursor rules; only the key type differs.
template <class Key>
void SetTrackTime(TrackCursor* cursor, const KeyTrackHeader* track, const Key* keys, float time) {
    float t = time;
    if (t > track->length) t = track->length;
    // Written as a negated test so that a time that is no number also becomes 0.
    if (!(t >= 0.0f)) t = 0.0f;
    cursor->time = t;
    const int32_t last = int32_t(track->count) - 1;
    // A time on a boundary stays with the earlier key: with segments ending at 10, 20 and 30, time
    // 10 gives key 0, where the evaluators return the next key's value. AdvanceTrack would move on
    // to key 1.
    int32_t k = 0;
    while (k < last && keys[k].end < t) ++k;
    cursor->key = uint16_t(k < 0 ? 0 : k);
}

// A wrap by many lengths is reduced in one step: repeated subtraction would
// give the same time within rounding, but a step far larger than the track
// (or one the float cannot resolve against it) would loop for long or for
// ever.
float WrapForward(float t, float length) {
    // The length must not be 0, which AdvanceTrack rules out first. With length 30, 35 becomes 5,
    // and 100 becomes 70 and then 10.
    t -= length;
    return t >= length ? std::fmod(t, length) : t;
}

// With length 30, -5 becomes 25, and -70 becomes -40, then -10, then 20. The added 0.0f turns a
// negative zero, as from -60, into plain zero.
float WrapBackward(float t, float length) {
    t += length;
    if (!(t < 0.0f)) return t;
    const float r = std::fmod(t, length);
    return r < 0.0f ? r + length : r + 0.0f;
}

// Walks from the current key instead of searching from the first, so a small step costs little and
// a large one may cross several keys or wrap.
template <class Key>
void AdvanceTrack(TrackCursor* cursor, const KeyTrackHeader* track, const Key* keys, float delta) {
    // One key or no length leaves nothing to move through. Returning here also keeps an empty
    // track's keys from being read and a zero length out of the wraps.
    if (track->count <= 1 || track->length == 0.0f) {
        cursor->time = 0.0f;
        cursor->key = 0;
        return;
    }
    const int32_t last = int32_t(track->count) - 1;
    float t = (cursor->time < 0.0f ? 0.0f : cursor->time) + delta;
    // The key indexes the array below, so one beyond the track is brought back to the last.
    int32_t k = cursor->key > last ? last : cursor->key;
    if (delta > 0.0f) {
        // Reaching a segment's end already moves on. With segments ending at 10, 20 and 30 and
        // length 30, time 25 plus 10 gives 35, wraps to 5 and lands on key 0.
        while (t >= keys[k].end) {
            if (k < last) {
                ++k;
            } else if (track->Wraps()) {
                t = WrapForward(t, track->length);
                k = 0;
            } else {
                // Exactly the length, because SPLINE_IsAtEnd compares for equality.
                t = track->length;
                break;
            }
        }
    } else if (delta < 0.0f) {
        // A time equal to the start stays on this key, which matches the forward walk.
        while (t < keys[k].start) {
            if (k > 0) {
                --k;
            } else if (track->Wraps()) {
                t = WrapBackward(t, track->length);
                // The loop goes on from the last key down to the one that holds the wrapped time.
                k = last;
            } else {
                // Exactly 0, which SPLINE_IsAtStart tests for.
                t = 0.0f;
                break;
            }
        }
    }
    cursor->time = t;
    cursor->key = uint16_t(k);
}

// Four lanes combined with four weights.
inline Vector Combine(float a, const Vector& p, float b, const Vector& q, float c, const Vector& r, float d,
                      const Vector& s) {
    return Vector(a * p.x + b * q.x + c * r.x + d * s.x, a * p.y + b * q.y + c * r.y + d * s.y,
                  a * p.z + b * q.z + c * r.z + d * s.z, a * p.w + b * q.w + c * r.w + d * s.w);
}

// Limits the key for reading only; the stored cursor keeps its own value.
int32_t CursorKey(const KeyTrackHeader* track, const TrackCursor* cursor) {
    const int32_t last = int32_t(track->count) - 1;
    return cursor->key > last ? (last < 0 ? 0 : last) : cursor->key;
}

float DistanceSq(const Vector& a, const Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

// The typed wrappers exist for the key stride: vector keys are 64 bytes apart and rotation keys
// 32.
void SPLINE_SetVectorTrackTime(TrackCursor* cursor, const VectorTrack* track, float time) {
    SetTrackTime(cursor, track, track->Keys(), time);
}

void SPLINE_SetRotationTrackTime(TrackCursor* cursor, const RotationTrack* track, float time) {
    SetTrackTime(cursor, track, track->Keys(), time);
}

void SPLINE_AdvanceVectorTrack(TrackCursor* cursor, const VectorTrack* track, float delta) {
    AdvanceTrack(cursor, track, track->Keys(), delta);
}

void SPLINE_AdvanceRotationTrack(TrackCursor* cursor, const RotationTrack* track, float delta) {
    AdvanceTrack(cursor, track, track->Keys(), delta);
}

// The time is not limited to the segment, so the caller must pass one that belongs to the key;
// outside it the curve is extrapolated.
void SPLINE_EvalVectorKey(const VectorTrack* track, Vector* out, int32_t key, float time) {
    const VectorKey* keys = track->Keys();
    const VectorKey& a = keys[key];
    // The fraction of the segment: start 8, inverse length 1/8 and time 10 give 0.25. An inverse
    // length of 0 gives 0, so the key holds its value.
    const float u = (time - a.start) * a.inverseLength;
    // The last key has no next key to blend with, so it holds its value whatever the time.
    if (u == 0.0f || key >= int32_t(track->count) - 1) {
        *out = a.value;
        return;
    }
    const VectorKey& b = keys[key + 1];
    if (u == 1.0f) {
        *out = b.value;
        return;
    }
    // Halfway, the Bezier weights are 0.125, 0.375, 0.375 and 0.125, and the Hermite ones 0.5,
    // 0.125, 0.5 and -0.125. Hermite tangents count per whole segment, not per frame.
    const float u2 = u * u, u3 = u2 * u;
    if (track->IsBezier()) {
        const float v = 1.0f - u;
        *out = Combine(v * v * v, a.value, 3.0f * u * v * v, a.handle2, 3.0f * u2 * v, b.handle1, u3, b.value);
    } else {
        *out = Combine(2.0f * u3 - 3.0f * u2 + 1.0f, a.value, u3 - 2.0f * u2 + u, a.handle1, 3.0f * u2 - 2.0f * u3,
                       b.value, u3 - u2, b.handle2);
    }
}

void SPLINE_EvalVectorTrack(const VectorTrack* track, Vector* out, const TrackCursor* cursor) {
    SPLINE_EvalVectorKey(track, out, CursorKey(track, cursor), cursor->time);
}

void SPLINE_EvalRotationKey(const RotationTrack* track, Quaternion* out, int32_t key, float time) {
    const RotationKey* keys = track->Keys();
    const RotationKey& a = keys[key];
    const float u = (time - a.start) * a.inverseLength;
    if (u == 0.0f || key >= int32_t(track->count) - 1) {
        *out = a.value;
        return;
    }
    // Takes the next key exactly, without rounding from the slerp.
    if (u == 1.0f) {
        *out = keys[key + 1].value;
        return;
    }
    Quaternion::Slerp(out, a.value, keys[key + 1].value, u);
}

void SPLINE_EvalRotationTrack(const RotationTrack* track, Quaternion* out, const TrackCursor* cursor) {
    SPLINE_EvalRotationKey(track, out, CursorKey(track, cursor), cursor->time);
}

void SPLINE_EvalVelocityKey(const VectorTrack* track, Vector* out, int32_t key, float time) {
    const VectorKey* keys = track->Keys();
    const VectorKey& a = keys[key];
    if (a.length == 0.0f || key >= int32_t(track->count) - 1) {
        *out = MATH_VectorZero;
        return;
    }
    const VectorKey& b = keys[key + 1];
    // The weights below are the derivatives of those in SPLINE_EvalVectorKey, times the inverse
    // length to turn change per segment into change per frame. Hermite with zero tangents, a rise
    // of 20 and a length of 10 gives 1.5 * 20 / 10 = 3 units per frame halfway.
    const float u = (time - a.start) * a.inverseLength;
    const float u2 = u * u;
    const float r = a.inverseLength;
    if (track->IsBezier()) {
        const float v = 1.0f - u;
        *out = Combine(-3.0f * v * v * r, a.value, (9.0f * u2 - 12.0f * u + 3.0f) * r, a.handle2,
                       (6.0f * u - 9.0f * u2) * r, b.handle1, 3.0f * u2 * r, b.value);
    } else {
        *out = Combine((6.0f * u2 - 6.0f * u) * r, a.value, (3.0f * u2 - 4.0f * u + 1.0f) * r, a.handle1,
                       (6.0f * u - 6.0f * u2) * r, b.value, (3.0f * u2 - 2.0f * u) * r, b.handle2);
    }
}

void SPLINE_EvalVectorTrackVelocity(const VectorTrack* track, Vector* out, const TrackCursor* cursor) {
    SPLINE_EvalVelocityKey(track, out, CursorKey(track, cursor), cursor->time);
}

// Finds the nearest key first, then samples the curve only on the segments that touch it.
void SPLINE_NearestOnTrack(const VectorTrack* track, Vector* out, TrackCursor* cursor, const Vector& point) {
    const VectorKey* keys = track->Keys();
    const int32_t count = track->count;
    if (count <= 1) {
        cursor->time = 0.0f;
        cursor->key = 0;
        *out = count == 1 ? keys[0].value : MATH_VectorZero;
        return;
    }
    int32_t nearest = 0;
    float best = kFarthest;
    for (int32_t k = 0; k < count; ++k) {
        const float d = DistanceSq(keys[k].value, point);
        if (d < best) {
            best = d;
            nearest = k;
        }
    }
    // Segment k runs from key k to k + 1, so the two beside key n are n - 1 and n. Of 5 keys,
    // nearest key 2 gives segments 1 and 2; key 0 gives just segment 0, and key 4 just segment 3.
    int32_t first = nearest - 1, second = nearest;
    if (nearest == 0) first = second = 0;
    if (nearest == count - 1) first = second = count - 2;
    // A valid fallback for the cursor should no sample beat the starting distance.
    float bestTime = keys[first].start;
    int32_t bestKey = first;
    best = kFarthest;
    for (int32_t k = first; k <= second; ++k) {
        const VectorKey& segment = keys[k];
        // Counted in whole steps so that a time the float cannot step past
        // still ends the walk.
        for (int32_t i = 0;; ++i) {
            const float time = segment.start + float(i);
            if (!(time <= segment.end)) break;
            Vector v;
            SPLINE_EvalVectorKey(track, &v, k, time);
            const float d = DistanceSq(v, point);
            // Strictly less, so on a tie the earlier sample wins; the boundary between two
            // segments stays with the first.
            if (d < best) {
                best = d;
                bestTime = time;
                bestKey = k;
            }
        }
    }
    cursor->time = bestTime;
    cursor->key = uint16_t(bestKey);
    SPLINE_EvalVectorKey(track, out, bestKey, bestTime);
}

void SPLINE_TrackSetTime(const VectorTrack* track, TrackCursor* cursor, float time) {
    SPLINE_SetVectorTrackTime(cursor, track, time);
}

void SPLINE_TrackAdvance(const VectorTrack* track, TrackCursor* cursor, float delta) {
    SPLINE_AdvanceVectorTrack(cursor, track, delta);
}

namespace {

// The governing track's header and cursor; false without tracks.
bool Governing(const SplineSet* set, const KeyTrackHeader** track, const TrackCursor** cursor) {
    if (set->position) {
        *track = set->position.Get();
        *cursor = &set->positionCursor;
    } else if (set->rotation) {
        *track = set->rotation.Get();
        *cursor = &set->rotationCursor;
    } else if (set->scale) {
        *track = set->scale.Get();
        *cursor = &set->scaleCursor;
    } else {
        // The outputs stay unset here, so callers must test the result before reading either.
        return false;
    }
    return true;
}

}  // namespace

float SPLINE_GetLength(const SplineSet* set) {
    const KeyTrackHeader* track;
    const TrackCursor* cursor;
    return Governing(set, &track, &cursor) ? track->length : 0.0f;
}

float SPLINE_GetTime(const SplineSet* set) {
    const KeyTrackHeader* track;
    const TrackCursor* cursor;
    return Governing(set, &track, &cursor) ? cursor->time : 0.0f;
}

// An exact comparison works because the clamps store exactly 0 or the length. A track of length 0
// at time 0 is both at its start and at its end.
bool SPLINE_IsAtStart(const SplineSet* set) {
    const KeyTrackHeader* track;
    const TrackCursor* cursor;
    return Governing(set, &track, &cursor) && cursor->time == 0.0f;
}

bool SPLINE_IsAtEnd(const SplineSet* set) {
    const KeyTrackHeader* track;
    const TrackCursor* cursor;
    return Governing(set, &track, &cursor) && cursor->time == track->length;
}

// Each track clamps for itself: time 50 puts a 60-frame position track at 50 and a 40-frame
// rotation track at 40.
void SPLINE_SetTime(SplineSet* set, float time) {
    if (set->position) SPLINE_SetVectorTrackTime(&set->positionCursor, set->position, time);
    if (set->rotation) SPLINE_SetRotationTrackTime(&set->rotationCursor, set->rotation, time);
    if (set->scale) SPLINE_SetVectorTrackTime(&set->scaleCursor, set->scale, time);
}

// Wrapping tracks of different lengths drift apart: after 50 frames from 0, a 40-frame track whose
// last key ends at 40 stands at 10 while a 60-frame one stands at 50.
void SPLINE_AdvanceTime(SplineSet* set, float delta) {
    if (set->position) SPLINE_AdvanceVectorTrack(&set->positionCursor, set->position, delta);
    if (set->rotation) SPLINE_AdvanceRotationTrack(&set->rotationCursor, set->rotation, delta);
    if (set->scale) SPLINE_AdvanceVectorTrack(&set->scaleCursor, set->scale, delta);
}

void SPLINE_EvalPosition(const SplineSet* set, Vector* out) {
    if (set->position)
        SPLINE_EvalVectorTrack(set->position, out, &set->positionCursor);
    else
        *out = MATH_VectorZero;
}

// Leaves the set's matrix alone; only the quaternion is produced.
void SPLINE_EvalOrientation(const SplineSet* set, Quaternion* out) {
    if (set->rotation)
        SPLINE_EvalRotationTrack(set->rotation, out, &set->rotationCursor);
    else
        out->SetIdentity();
}

void SPLINE_EvalScale(const SplineSet* set, Vector* out) {
    if (set->scale)
        SPLINE_EvalVectorTrack(set->scale, out, &set->scaleCursor);
    else
        *out = MATH_VectorZero;
}

void SPLINE_SetTimeNearest(SplineSet* set, Vector* out, const Vector& point) {
    if (!set->position) {
        *out = MATH_VectorZero;
        return;
    }
    SPLINE_NearestOnTrack(set->position, out, &set->positionCursor, point);
    // The position track sets the clock and the others follow, each limited to its own length.
    const float time = set->positionCursor.time;
    if (set->rotation) SPLINE_SetRotationTrackTime(&set->rotationCursor, set->rotation, time);
    if (set->scale) SPLINE_SetVectorTrackTime(&set->scaleCursor, set->scale, time);
}

bool SPLINE_GoverningTrackWraps(const SplineSet* set) {
    const KeyTrackHeader* track;
    const TrackCursor* cursor;
    return Governing(set, &track, &cursor) && track->Wraps();
}

// Writes the tracks' own headers, so every set that shares a track sees the change; cursors do not
// move. Clearing 0x07 and adding 0x02 turns 0x09 into 0x0A, which keeps the Bezier bit.
void SPLINE_ChangeTrackModes(SplineSet* set, uint8_t clear, uint8_t add) {
    KeyTrackHeader* tracks[] = {set->position.Get(), set->rotation.Get(), set->scale.Get()};
    for (KeyTrackHeader* track : tracks)
        if (track) track->flags = uint8_t((track->flags & ~clear) | add);
}

// Accepts a null set, which SPLINE_GetLength does not. A length of 59.9 gives 59.
int32_t SPLINE_GetDuration(const SplineSet* set) {
    return set ? MATH_TruncateToInt32(SPLINE_GetLength(set)) : 0;
}

int32_t SPLINE_GetCurrentFrame(const SplineSet* set) {
    return set ? MATH_TruncateToInt32(SPLINE_GetTime(set)) : 0;
}

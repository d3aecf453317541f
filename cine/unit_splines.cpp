/*
 * Ties intros and unit pieces to spline sets through a small table searched by owner address, and
 * plays those sets by frame. A caller attaches a set first; the time setters then look it up,
 * clamp the frame, store it in the set and sample the tracks at that time into the instance or
 * piece. The playback time lives in the set itself, so owners that share a set share its time.
 */
#include "cine/unit_splines.h"

#include <cmath>

#include "camera/shadow_list.h"
#include "core/trace/call_record.h"
#include "world/instance/instance.h"
#include "world/units/unit_format.h"

namespace {

// The intros and level spline objects that carry spline sets, and their sets.
constexpr int32_t kSplineSetSlots = 32;
struct Attached {
    const void* owner;
    SplineSet* set;
};
Attached s_attached[kSplineSetSlots];

// Replaces the set of a known owner, or takes the first free slot, which is one with a null owner.
// The search runs to the end before using a free slot, because the owner may sit behind a gap left
// by a detach. With all slots taken, a new pair is not stored.
void Attach(const void* owner, SplineSet* set) {
    Attached* free = nullptr;
    for (Attached& a : s_attached) {
        if (a.owner == owner) {
            a.set = set;
            if (!set) a.owner = nullptr;
            return;
        }
        if (!a.owner && !free) free = &a;
    }
    if (set && free) *free = Attached{owner, set};
}

SplineSet* SetOf(const void* owner) {
    // Free slots have a null owner, so an instance without an intro must not reach the comparison.
    if (!owner) return nullptr;
    for (const Attached& a : s_attached)
        if (a.owner == owner) return a.set;
    return nullptr;
}

// The first track with keys stands for the whole set: its last key gives the duration and its mode
// the looping.
const SplineTrack* FirstTrack(const SplineSet* set) {
    for (const SplineTrack& track : set->tracks)
        if (track.count > 0) return &track;
    return nullptr;
}

// Needs at least one key, with frames ascending. Outside the keys the nearest end value holds.
Vector Sample(const SplineTrack& track, float frame) {
    if (frame <= track.keys[0].frame) return track.keys[0].value;
    for (int32_t k = 1; k < track.count; ++k) {
        const SplineKey& a = track.keys[k - 1];
        const SplineKey& b = track.keys[k];
        if (frame > b.frame) continue;
        const float span = b.frame - a.frame;
        const float t = span > 0.0f ? (frame - a.frame) / span : 1.0f;
        // With keys at frames 10 and 20, frame 15 gives t = 0.5, halfway between them. The w is
        // not blended but comes from the earlier key.
        return Vector(a.value.x + (b.value.x - a.value.x) * t, a.value.y + (b.value.y - a.value.y) * t,
                      a.value.z + (b.value.z - a.value.z) * t, a.value.w);
    }
    return track.keys[track.count - 1].value;
}

void Place(Instance* instance, const SplineSet* set) {
    const SplineTrack* tracks = set->tracks;
    if (tracks[SPLINETRACK_POSITION].count > 0) instance->position = Sample(tracks[SPLINETRACK_POSITION], set->time);
    if (tracks[SPLINETRACK_ROTATION].count > 0) instance->rotation = Sample(tracks[SPLINETRACK_ROTATION], set->time);
    if (tracks[SPLINETRACK_SCALE].count > 0) instance->scale = Sample(tracks[SPLINETRACK_SCALE], set->time);
}

// Clamps against the whole-number duration: with a last key at 30.5, frame 40 becomes 30.
float ClampedFrame(const SplineSet* set, int32_t frame) {
    const int32_t duration = SPLINE_GetDuration(set);
    return float(frame < 0 ? 0 : frame > duration ? duration : frame);
}

}  // namespace

// Pieces keep their stored placement until unit splines exist.
void SPLINE_InitUnitPieces(UnitGeometry*) {}

void SPLINE_UpdateUnitObjects(UnitGeometry*, Camera*) {
    TRACE_NoteCall("SPLINE_UpdateUnitObjects");
}

void SPLINE_AttachToIntro(const Intro* intro, SplineSet* set) {
    Attach(intro, set);
}

void SPLINE_AttachToObject(const UnitPiece* object, SplineSet* set) {
    Attach(object, set);
}

SplineSet* SPLINE_GetInstanceSplineSet(Instance* instance) {
    return SetOf(instance->intro);
}

SplineSet* SPLINE_GetObjectSplineSet(const UnitPiece* object) {
    return SetOf(object);
}

int32_t SPLINE_GetDuration(const SplineSet* set) {
    const SplineTrack* track = set ? FirstTrack(set) : nullptr;
    return track ? int32_t(track->keys[track->count - 1].frame) : 0;
}

int32_t SPLINE_GetInstanceDuration(Instance* instance) {
    return SPLINE_GetDuration(SPLINE_GetInstanceSplineSet(instance));
}

void SPLINE_SetInstanceTime(Instance* instance, int32_t frame) {
    SplineSet* set = SPLINE_GetInstanceSplineSet(instance);
    if (!set) return;
    set->time = ClampedFrame(set, frame);
    Place(instance, set);
}

// A piece is placed by its position track; rotation and scale come with the
// unit splines.
void SPLINE_SetObjectTime(UnitPiece* object, int32_t frame) {
    SplineSet* set = SPLINE_GetObjectSplineSet(object);
    if (!set) return;
    set->time = ClampedFrame(set, frame);
    const SplineTrack& track = set->tracks[SPLINETRACK_POSITION];
    if (track.count > 0) {
        const Vector p = Sample(track, set->time);
        // The piece keeps its own w; the track moves only x, y and z.
        object->position = Vector(p.x, p.y, p.z, object->position.w);
    }
}

void SPLINE_StartInstance(Instance* instance) {
    SplineSet* set = SPLINE_GetInstanceSplineSet(instance);
    if (!set) return;
    Place(instance, set);
    // Both positions agree after the start, so the jump onto the spline leaves no difference
    // between them.
    instance->previousPosition = instance->position;
}

// The set must not be null. An end counts only in the direction of travel, so a forward step away
// from 0 does not report one.
bool SPLINE_AdvanceInstance(Instance* instance, SplineSet* set, float step) {
    const float duration = float(SPLINE_GetDuration(set));
    const SplineTrack* first = FirstTrack(set);
    const bool loops = first && (first->mode & kSplineLoopBits);
    float t = set->time + step;
    bool ended = false;
    if (t >= duration && step > 0.0f) {
        // At duration 10, a time of 12 wraps to 2. The duration test keeps fmodf from dividing by
        // zero when the only key is at frame 0.
        t = loops && duration > 0.0f ? fmodf(t, duration) : duration;
        ended = true;
    } else if (t <= 0.0f && step < 0.0f) {
        // fmodf keeps the sign of t, so at duration 10 a time of -3 becomes 10 - 3 = 7.
        t = loops && duration > 0.0f ? duration + fmodf(t, duration) : 0.0f;
        ended = true;
    }
    set->time = t;
    Place(instance, set);
    return ended;
}

void SPLINE_ResetCountedList(ShadowList* list) {
    if (list) list->count = 0;
}

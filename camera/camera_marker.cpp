/*
 * Drives the cameras placed by level markers: one follows the target along key tracks, the other
 * plays a path. Points and tuning from markers and events first gather in camera->marker;
 * CAMERA_TakeMarkerSplines then copies them into camera->sets and camera->markerTuning, fills in
 * defaults and clears the block for the next marker. After that, CAMERA_FollowUpdate or
 * CAMERA_PathCameraUpdate works from the copies. State that must last between updates but is not
 * in the Camera sits in s_marker, which is shared by whichever camera is passed in.
 */
#include "camera/camera_marker.h"

#include <algorithm>
#include <cmath>

#include "camera/camera.h"
#include "camera/camera_vectors.h"
#include "camera/camera_effects.h"
#include "camera/camera_marker_tracks.h"
#include "camera/camera_math.h"
#include "core/game_variables.h"
#include "core/math/angles.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "player/player_camera.h"
#include "render/port/port.h"
#include "ui/screens/screen_stack.h"
#include "world/eventcode/service_arguments.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/signals.h"
#include "world/units/stream_units.h"

namespace {

using camvec::Add;
using camvec::Dot;
using camvec::Length;
using camvec::Sub;

constexpr float kDegrees = kMathPi / 180.0f;
// These index both the points and the splines of a set, and bit 1 << index of present tells that
// the slot was filled. The path camera has no ground track, so it reads points[kTrack] as its
// fixed look target when there is no look spline.
constexpr int32_t kEye = 0, kTrack = 1, kLook = 2;
// A squared distance, about 40477 units when rooted. A track lying wholly farther away than that
// counts as not found in CAMERA_NearestOnTrack.
constexpr float kFarNearest = 1.6384e9f;
constexpr float kTrackStep = 4.0f;
constexpr int32_t kMostTrackSteps = 256;  // a segment of 1024 frames still walks in steps of 4
constexpr int32_t kViewOverlay = 5001;

// The marker cameras' state beside the record.
struct MarkerModule {
    // A marker the update retries: a copy, since its unit may go meanwhile.
    CameraMarker pending;
    // Stays set until the pending copy loads completely or a null marker replaces it.
    bool hasPending;
    int32_t segment;              // the current track segment
    // Runs from 0 to 10, one step per follow update whatever the frame time. It keeps the climb
    // branch running for a few updates after the climb ends.
    float climbCounter;
    float climbBlend, climbBlendVelocity, climbBlendAcceleration;
    // The distance limit in use while climbing, eased toward the tuning's climbMaxDistance so that
    // a new limit does not jerk the eye. It starts at the same 2400 that CAMERA_TakeMarkerSplines
    // uses as the default.
    float climbMax = 2400.0f;
    float climbMaxVelocity, climbMaxAcceleration;
    Vector lastFocus;
    Vector pathEye;  // the path camera's last eye
    uint8_t blendIn;
    uint8_t eyeHold;
    Vector heldEye;
    uint8_t cameraByte;  // parameter 436
    // The stick turn of mode 3.
    float turnTimer;
    float referenceYaw;
    float referenceStick[2];
};
MarkerModule s_marker;

float Frame() {
    return g_gameTracker.timeMult;
}

// A point of the block from an intro: its position, key tracks and tag.
void SetPoint(CameraPointSet* set, int32_t i, const Intro* intro) {
    // The position is copied, but the splines are kept as a pointer to key data that this code
    // does not own. The index must be 0 to 2.
    set->points[i] = intro->position;
    set->splines[i] = CAMERA_IntroSplines(intro);
    set->tags[i] = intro->tag;
    set->present |= uint8_t(1u << i);
}

void ClearPoint(CameraPointSet* set, int32_t i) {
    // Drops only the key track; the point, its tag and its present bit stay as they were.
    set->splines[i] = nullptr;
}

void SetPointFromIntro(Camera* camera, int32_t i, Intro* intro, int32_t unitId, int32_t secondSet) {
    if (!intro) return;
    CameraPointSet* set = &camera->marker.sets[secondSet ? 1 : 0];
    SetPoint(set, i, intro);
    // The eye's unit stands for the whole marker and later becomes camera->markerUnitId.
    if (i == 0) camera->marker.unitId = unitId;
}

// Places a point at an object, with an optional offset given in the object's own axes. The
// position is read once, so the point does not follow the object afterwards.
void SetPointFromObject(Camera* camera, int32_t i, Instance* instance, const Vector* offset) {
    if (!instance) return;
    Vector turned(0.0f, 0.0f, 0.0f);
    if (offset) {
        Matrix m;
        // Turning the offset by the object's rotation keeps the point on the same side of it
        // whichever way it faces.
        m.FromEulerZYX(instance->rotation);
        MATH_TransformDirection(&turned, m, *offset);
    }
    CameraPointSet* set = &camera->marker.sets[0];
    set->points[i] = Add(instance->position, turned);
    // Without this, a track left in the slot by an earlier intro would win over the new fixed
    // point, since splines are tried before points.
    set->splines[i] = nullptr;
    set->tags[i] = instance->introTag;
    set->present |= uint8_t(1u << i);
    if (i == 0) camera->marker.unitId = instance->unitId;
}

// The active set: the second one while asked for and complete.
CameraPointSet* ActiveSet(Camera* camera) {
    CameraPointSet* b = &camera->sets[1];
    // The look spline is optional. If the eye or track spline is missing, the first set is used
    // even when the second is asked for.
    if (camera->useAlternateSet && b->splines[kEye] && b->splines[kTrack]) return b;
    return &camera->sets[0];
}

// The track's line at a segment, on the ground: its start and direction.
bool SegmentLine(const SplineSet* track, int32_t segment, Vector* start, Vector* direction) {
    const int32_t count = CAMERA_SplineKeyCount(track);
    // Callers may ask for segment -1 or one past the last; the false result tells them there is no
    // neighbour on that side. Five keys make segments 0 to 3.
    if (segment < 0 || segment + 1 >= count) return false;
    float t0, t1;
    CAMERA_SplineSegment(track, segment, &t0, &t1);
    Vector end;
    CAMERA_SplineValueAt(track, segment, t0, start);
    CAMERA_SplineValueAt(track, segment, t1, &end);
    *direction = Vector(end.x - start->x, end.y - start->y, 0.0f);
    const float l = std::sqrt(direction->x * direction->x + direction->y * direction->y);
    // A segment that runs straight up or has no length has no direction on the ground. Written as
    // a negated test, this also turns away NaN.
    if (!(l > 0.0f)) return false;
    *direction = Vector(direction->x / l, direction->y / l, 0.0f);
    return true;
}

// Across a track segment on the ground.
Vector Perpendicular(const Vector& direction) {
    // A quarter turn to the left: direction (1, 0) gives (0, 1). The length stays 1, so dot
    // products with it are plain distances.
    return Vector(-direction.y, direction.x, 0.0f);
}

}  // namespace

// Clears the speeds of the eased values together with the values themselves; a leftover velocity
// would carry them away from their start again.
void CAMERA_ResetPullState() {
    g_cameraModule.pullSpeed = g_cameraModule.pullVelocity = g_cameraModule.pullAcceleration = 0.0f;
    s_marker.climbCounter = 0.0f;
    s_marker.climbBlend = s_marker.climbBlendVelocity = s_marker.climbBlendAcceleration = 0.0f;
    s_marker.climbMax = 2400.0f;
    s_marker.climbMaxVelocity = s_marker.climbMaxAcceleration = 0.0f;
}

void CAMERA_RewindSpline(SplineSet* set) {
    // Accepting null lets CAMERA_TakeMarkerSplines pass each slot of a set without checking which
    // are filled.
    if (set) CAMERA_SplineSetTime(set, 0.0f);
}

// Writes one numbered event parameter into the marker block. Most values wait there for
// CAMERA_TakeMarkerSplines, but 225 and 226 also act on the camera at once. Unknown ids are
// ignored.
void CAMERA_SetMarkerParameter(Camera* camera, int32_t id, int32_t value) {
    CameraMarkerBlock& b = camera->marker;
    CameraMarkerTuning& t = b.tuning;
    const float v = float(value);
    switch (id) {
        case 220: t.eyeSpeed = v; break;
        case 221: t.eyeSmoothing = v; break;
        case 222: t.focusSpeed = v; break;
        case 223: t.focusSmoothing = v; break;
        case 224: t.stored[11] = float(uint8_t(value)); break;
        case 225:
            camera->cut = uint8_t(value);
            b.cut = uint8_t(value);
            break;
        case 226:
            camera->fadeFrames = int16_t(value);
            b.fadeFrames = int16_t(value);
            GFX_StartFade(100, 0, 0);
            // The count is cut to 16 bits before it is doubled, so a value of 15 passes 30 here.
            GFX_StartFade(0, 2 * int32_t(int16_t(value)), 0);
            break;
        case 268: b.leadFactor = value; break;
        case 316: t.climbMaxDistance = v; break;
        case 317: t.minDistance = v; break;
        case 336: t.maxDistance = v; break;
        case 376: t.climbRise = v; break;
        case 379: t.stored[12] = float(uint8_t(value)); break;
        case 417: b.lockInput = uint8_t(value); break;
        case 418: t.stored[0] = v * 0.001f; break;
        // Stored as a share of a full turn: 180 becomes 0.5.
        case 424: t.turnRate = v / 360.0f; break;
        case 425: t.leanWeight = v; break;
        case 426: t.stored[1] = v; break;
        case 427: case 428: case 430: case 431: case 433: case 434:
            // The slot is the id less 425, so 427 goes to stored[2] and 434 to stored[9]. The cast
            // keeps only the low 16 bits with their sign: 65535 is stored as -1.
            t.stored[id - 425] = float(int16_t(value));
            break;
        case 429: case 432: t.stored[id - 425] = v; break;
        case 435: t.stored[10] = v * 0.001f; break;
        case 436: s_marker.cameraByte = uint8_t(value); break;
        default: break;
    }
}

// Resolves a marker's intro ids to points and then applies its tuning. Returns false for a null
// marker, or when the first set's eye or track names an intro that no loaded unit holds. Points
// found before such a failure stay in the block; a retry simply writes them again.
bool CAMERA_LoadMarkerCamera(Camera* camera, const CameraMarker* m) {
    if (!m) return false;
    CameraMarkerBlock& b = camera->marker;
    bool complete = true;
    for (int32_t s = 0; s < 2; ++s) {
        const int16_t* ids = s == 0 ? m->pointA : m->pointB;
        for (int32_t i = 0; i < 3; ++i) {
            // Zero means the marker names no intro here; the slot keeps what it had and does not
            // make the marker incomplete.
            if (!ids[i]) continue;
            int32_t unit = 0;
            const Intro* intro = STREAM_FindIntroInLoadedUnits(ids[i], &unit);
            if (intro) {
                SetPoint(&b.sets[s], i, intro);
                if (s == 0 && i == 0) b.unitId = unit;
            } else if (s == 0 && i < 2) {
                // Only the first set's eye and track are required. A missing look point or
                // anything missing in the second set just loses its track, and the load goes on.
                complete = false;
            } else {
                ClearPoint(&b.sets[s], i);
            }
        }
    }
    // Tuning and mode are applied only past this point, so a failed attempt does not trigger the
    // cut or fade that parameters 225 and 226 start.
    if (!complete) return false;
    if (m->track[0] || m->track[1] || m->track[2] || m->track[3])
        CAMERA_SetMarkerTrackValues(m->track[0], m->track[1], m->track[2], m->track[3]);
    const auto set = [camera](int32_t id, int32_t value) {
        // Zero means "not given": the block keeps its present value, and for some fields
        // CAMERA_TakeMarkerSplines later puts in a default.
        if (value) CAMERA_SetMarkerParameter(camera, id, value);
    };
    set(336, m->maxDistance);
    set(220, m->eyeSpeed);
    set(221, m->eyeSmoothing);
    set(222, m->focusSpeed);
    set(223, m->focusSmoothing);
    set(225, m->cut);
    set(226, m->fadeFrames);
    set(268, m->leadFactor);
    set(316, m->climbMaxDistance);
    set(317, m->minDistance);
    set(376, m->climbRise);
    set(379, m->value379);
    set(417, m->lockInput);
    set(418, m->value418);
    set(224, m->value224);
    if (m->hasTurnRate) set(424, m->cut);
    if (m->lookAt) b.tuning.leanInstance = INSTANCE_FindByIntroId(m->lookAt);
    set(425, m->leanWeight);
    set(426, m->value426);
    set(427, m->value427);
    set(428, m->value428);
    set(429, m->value429);
    set(430, m->value430);
    set(431, m->value431);
    if (m->has432) set(432, m->value431);
    set(433, m->value433);
    set(434, m->value434);
    set(435, m->value435);
    b.mode = m->mode;
    return true;
}

void CAMERA_LoadMarkerByIndex(Camera* camera, StreamUnitData* data, int32_t index) {
    if (!data || !data->signals) return;
    const uint32_t count = SIGNAL_Count(data);
    // An index outside the unit's signals is reported and leaves the marker block untouched.
    if (index < 0 || uint32_t(index) >= count) {
        EVENT_Warn("camera marker %d asked for; the unit has %u", int(index), unsigned(count));
        return;
    }
    CAMERA_LoadMarkerCamera(camera, &data->signals.Get()[index].defaultCamera);
}

// Takes a full copy, so the caller's marker may be freed afterwards. Null cancels a marker that is
// still waiting.
void CAMERA_SetPendingMarker(const CameraMarker* marker) {
    s_marker.hasPending = marker != nullptr;
    if (marker) s_marker.pending = *marker;
}

bool CAMERA_LoadPendingMarker(Camera* camera) {
    if (!s_marker.hasPending) return false;
    // On failure the marker stays pending, so this can be called again after more units have
    // loaded.
    if (!CAMERA_LoadMarkerCamera(camera, &s_marker.pending)) return false;
    s_marker.hasPending = false;
    return true;
}

void CAMERA_SetMarkerPoint1(Camera* camera, Intro* intro, int32_t unitId, int32_t secondSet) {
    SetPointFromIntro(camera, 0, intro, unitId, secondSet);
}

void CAMERA_SetMarkerPoint2(Camera* camera, Intro* intro, int32_t unitId, int32_t secondSet) {
    SetPointFromIntro(camera, 1, intro, unitId, secondSet);
}

void CAMERA_SetMarkerPoint3(Camera* camera, Intro* intro, int32_t unitId, int32_t secondSet) {
    SetPointFromIntro(camera, 2, intro, unitId, secondSet);
}

// Sets how far the eye follows the target sideways and upward. A shift or range of zero switches
// that kind of following off in CAMERA_TrackCamera.
void CAMERA_SetMarkerTrackValues(int32_t sideShift, int32_t sideRange, int32_t riseShift, int32_t riseRange) {
    CameraMarkerTuning& t = g_camera.marker.tuning;
    t.sideShift = float(sideShift);
    t.sideRange = float(sideRange);
    t.riseShift = float(riseShift);
    t.riseRange = float(riseRange);
}

int32_t CAMERA_GetMarkerPointTag(Camera* camera) {
    // Outside the track and path modes the sets do not describe the current view, so there is no
    // tag to give.
    if (camera->mode != CAMERA_MODE_TRACK && camera->mode != CAMERA_MODE_PATH) return -1;
    const CameraPointSet& b = camera->sets[1];
    // Any one spline is enough here, whereas ActiveSet needs both eye and track.
    const bool second = camera->useAlternateSet && (b.splines[0] || b.splines[1] || b.splines[2]);
    return camera->sets[second ? 1 : 0].tags[0];
}

void CAMERA_SetMarkerPointFromObject1(Camera* camera, Instance* instance, const Vector* offset) {
    SetPointFromObject(camera, 0, instance, offset);
}

void CAMERA_SetMarkerPointFromObject2(Camera* camera, Instance* instance, const Vector* offset) {
    SetPointFromObject(camera, 1, instance, offset);
}

// Makes the gathered marker the camera's current one. camera->mode must already be set, because
// the path camera's starting goals are prepared only in that mode.
void CAMERA_TakeMarkerSplines(Camera* camera) {
    const CameraMarkerBlock& b = camera->marker;
    camera->sets[0] = b.sets[0];
    camera->sets[1] = b.sets[1];
    CameraMarkerTuning t = b.tuning;
    if (t.climbMaxDistance == 0.0f) t.climbMaxDistance = 2400.0f;
    if (t.climbRise == 0.0f)
        t.climbRise = 1800.0f;
    else if (t.climbRise == -10000.0f)
        t.climbRise = 0.0f;
    if (t.eyeSpeed == 0.0f) t.eyeSpeed = 60.0f;
    if (t.eyeSmoothing == 0.0f) t.eyeSmoothing = 6144.0f;
    if (t.focusSpeed == 0.0f) t.focusSpeed = 512.0f;
    if (t.focusSmoothing == 0.0f) t.focusSmoothing = 1024.0f;
    // The block's blend time is not used; the camera keeps its own across the copy.
    t.blendTime = camera->markerTuning.blendTime;
    camera->markerTuning = t;
    camera->markerUnitId = b.unitId;
    for (CameraPointSet& set : camera->sets)
        for (const Ptr32<SplineSet>& spline : set.splines) CAMERA_RewindSpline(spline);
    s_marker.eyeHold = 0;
    s_marker.segment = 0;
    // The path camera blends in toward its first eye.
    s_marker.blendIn = 0;
    if (camera->mode == CAMERA_MODE_PATH) {
        const CameraPointSet& a = camera->sets[0];
        Vector eye;
        if (a.splines[kEye] && CAMERA_SplinePosition(a.splines[kEye], &eye)) {
            camera->desiredPosition = eye;
            s_marker.blendIn = 1;
        } else if (a.present & 1) {
            camera->desiredPosition = a.points[kEye];
            s_marker.blendIn = 1;
        }
        Vector look;
        if (a.splines[kLook] && CAMERA_SplinePosition(a.splines[kLook], &look))
            camera->desiredFocus = look;
        else if (a.present & 2)
            camera->desiredFocus = a.points[kTrack];
        // With neither an eye track nor an eye point, the path camera falls back to this, so it
        // stays where the camera already was.
        s_marker.pathEye = camera->position;
    }
    // Emptying the block last keeps this marker's points and tuning from leaking into the next
    // one.
    CAMERA_ClearMarkerBlock(&camera->marker);
}

// Finds the point of a track closest to a given point by walking each segment in short straight
// pieces. Returns how far into the segment it lies, from 0 to 1 by time, and gives the time
// counted from the first key. That time is then used to set the eye and look splines.
float CAMERA_NearestOnTrack(Camera*, const SplineSet* track, const Vector& point, int32_t* segment, Vector* nearest,
                            float* time) {
    *segment = 0;
    *time = 0.0f;
    const int32_t count = CAMERA_SplineKeyCount(track);
    if (count <= 0) {
        *nearest = point;
        // With no keys the point itself is given as nearest, so an offset measured from it comes
        // out as zero.
        return 0.0f;
    }
    if (count == 1) {
        float t0, t1;
        CAMERA_SplineSegment(track, 0, &t0, &t1);
        CAMERA_SplineValueAt(track, 0, t0, nearest);
        return 0.0f;
    }
    float best = kFarNearest;
    float fraction = 0.0f;
    float before = 0.0f;  // the lengths of the earlier segments
    for (int32_t k = 0; k + 1 < count; ++k) {
        float start, end;
        CAMERA_SplineSegment(track, k, &start, &end);
        const float length = end - start;
        // Skips segments whose key times run backward or are not finite. Zero length passes and is
        // tested as a single point.
        if (!(length >= 0.0f) || !std::isfinite(length)) continue;
        // Key times come from data and may be millions of frames apart: past
        // kMostTrackSteps the steps widen rather than grow in number.
        const float fine = std::ceil(length / kTrackStep);
        // The limit is applied before the cast, so a huge length cannot overflow the integer. A
        // length of 10 gives ceil(2.5) = 3 steps.
        const int32_t steps = std::max(1, int32_t(std::fmin(fine, float(kMostTrackSteps))));
        // A length of 4096 would need 1024 steps of 4; it is walked in 256 steps of 16 instead.
        const float step = fine > float(kMostTrackSteps) ? length / float(kMostTrackSteps) : kTrackStep;
        for (int32_t s = 0; s < steps; ++s) {
            const float t0 = start + float(s) * step;
            // The last step is cut at the segment's end: for a length of 10 the pieces are 0 to 4,
            // 4 to 8 and 8 to 10.
            const float t1 = std::fmin(t0 + step, end);
            Vector a, b;
            CAMERA_SplineValueAt(track, k, t0, &a);
            CAMERA_SplineValueAt(track, k, t1, &b);
            const Vector ab = Sub(b, a);
            const float ab2 = Dot(ab, ab);
            // The share of the piece at which the point projects onto it, held to 0 to 1 so the
            // result stays on the piece. A piece of no length would divide by zero, so its start
            // is taken.
            const float u = ab2 > 0.0f ? std::clamp(Dot(Sub(point, a), ab) / ab2, 0.0f, 1.0f) : 0.0f;
            const Vector q = Add(a, ab, u);
            const Vector d = Sub(point, q);
            const float d2 = Dot(d, d);
            // On equal distances the earlier piece wins, since only a strictly smaller one
            // replaces it.
            if (d2 < best) {
                best = d2;
                *segment = k;
                *nearest = q;
                // Time is taken as even along the piece: with t0 = 4, t1 = 8, a start of 0 and u =
                // 0.25, this gives 5.
                const float inside = t0 - start + u * (t1 - t0);
                *time = before + inside;
                fraction = length > 0.0f ? inside / length : 0.0f;
            }
        }
        // Skipped segments never reach this line, so their lengths do not count toward the time.
        before += length;
    }
    // Nothing was near enough; the segment, time and fraction are still 0 from the start.
    if (best == kFarNearest) *nearest = point;
    return fraction;
}

// Turns the desired focus into an eye and focus on the set's tracks, using the nearest track time
// for the eye and look splines as well. The set must have both eye and track splines; callers
// check this. It moves the splines' times and, with the alternate set, also shifts
// camera->desiredFocus.
void CAMERA_TrackCamera(CameraPointSet* set, Camera* camera, Vector* eye, Vector* focus) {
    SplineSet* track = set->splines[kTrack];
    int32_t segment = 0;
    Vector nearest;
    float t = 0.0f;
    const float fraction = CAMERA_NearestOnTrack(camera, track, camera->desiredFocus, &segment, &nearest, &t);
    s_marker.segment = segment;
    *focus = camera->desiredFocus;
    Vector look;
    bool hasLook = false;
    if (SplineSet* lookSpline = set->splines[kLook]) {
        CAMERA_SplineSetTime(lookSpline, t);
        hasLook = CAMERA_SplinePosition(lookSpline, &look);
    } else if (set->present & 4) {
        look = set->points[kLook];
        hasLook = true;
    }
    // The look point counts as an offset from the track, not as a fixed target. If it lies 300
    // above the nearest track point, the camera looks 300 above the desired focus.
    if (hasLook && !camera->useAlternateSet) *focus = Add(camera->desiredFocus, Sub(look, nearest));
    SplineSet* eyeSpline = set->splines[kEye];
    CAMERA_SplineSetTime(eyeSpline, t);
    if (!CAMERA_SplinePosition(eyeSpline, eye)) *eye = set->points[kEye];
    const CameraMarkerTuning& tune = camera->markerTuning;
    const Vector target = camera->targetPosition;
    // Side following: the target's distance from the segment's line moves
    // the eye across it; near the segment's ends the neighbour's
    // perpendicular is blended in.
    if (tune.sideShift != 0.0f && tune.sideRange != 0.0f) {
        Vector start, direction;
        if (SegmentLine(track, segment, &start, &direction)) {
            const Vector across = Perpendicular(direction);
            const float range = std::fabs(tune.sideRange);
            // The signed distance from the segment's line, held to the range so that the eye stops
            // moving once the target strays farther.
            const float side = std::clamp(Dot(Sub(target, start), across), -range, range);
            Vector way = across;
            Vector otherStart, otherDirection;
            const int32_t other = fraction < 0.5f ? segment - 1 : segment + 1;
            if (SegmentLine(track, other, &otherStart, &otherDirection)) {
                // The neighbour's weight grows from 0 in mid-segment to 0.5 at a key. Both
                // segments then mix half and half there, so the direction does not jump as the
                // target crosses the key. On the first and last segments the outer neighbour is
                // missing and the plain perpendicular stays.
                const float w = fraction < 0.5f ? 0.5f - fraction : fraction - 0.5f;
                const Vector o = Perpendicular(otherDirection);
                way = Vector(across.x * (1.0f - w) + o.x * w, across.y * (1.0f - w) + o.y * w, 0.0f);
            }
            // With a shift of 200 and a range of 1000, a target 500 to the side moves the eye 100.
            // Opposite signs move it the other way.
            const float move = side * tune.sideShift / tune.sideRange;
            *eye = Add(*eye, way, move);
            if (camera->useAlternateSet) camera->desiredFocus = Add(camera->desiredFocus, way, move);
        }
    }
    // Rise following: the target's height above the track point raises the
    // eye; a negative shift follows upward only.
    if (tune.riseShift != 0.0f && tune.riseRange != 0.0f && std::fabs(tune.riseRange) >= 0.0001f) {
        const float range = std::fabs(tune.riseRange);
        float h = camera->desiredFocus.z - nearest.z;
        h = tune.riseShift < 0.0f ? std::clamp(h, 0.0f, range) : std::clamp(h, -range, range);
        // With a shift of 300 and a range of 1000, a height of 500 lifts the eye 150, and 2000 is
        // held to 300. With a shift of -300, a height of -500 is held to 0.
        const float rise = h * std::fabs(tune.riseShift) / range;
        eye->z += rise;
        if (camera->useAlternateSet) camera->desiredFocus.z += rise;
    }
}

// Gives the track view from the first set only, whether or not the alternate set is asked for.
// False means that set has no eye or track spline and the outputs are untouched.
bool CAMERA_TrackFocus(Camera* camera, Vector* eye, Vector* focus) {
    CameraPointSet& set = camera->sets[0];
    if (!set.splines[kTrack] || !set.splines[kEye]) return false;
    CAMERA_TrackCamera(&set, camera, eye, focus);
    return true;
}

namespace {

void StickTurn(Camera* camera) {
    if (!camera->stickTurnActive) return;
    s_marker.turnTimer += float(2.0f * Frame());
    const CameraPadInput& pad = g_cameraPad;
    // Letting go of the stick ends the turn. Past this test one axis is at least 0.8, so the
    // division by the stick's length below cannot be by zero.
    if (std::fabs(pad.leftX) < 0.8f && std::fabs(pad.leftY) < 0.8f) {
        CAMERA_ClearStickTurn(camera);
        s_marker.turnTimer = 0.0f;
        return;
    }
    const PlayerCameraData* player = PLAYER_CameraData();
    const float wanted = CAMERA_WrapAngle((player ? player->stickHeading : 0.0f) + camera->rotation.z);
    const float l = std::sqrt(pad.leftX * pad.leftX + pad.leftY * pad.leftY);
    const float dx = pad.leftX / l, dy = pad.leftY / l;
    if (dx * s_marker.referenceStick[0] + dy * s_marker.referenceStick[1] < 0.93f && s_marker.turnTimer <= 0.0f) {
        s_marker.turnTimer = 1.0f;
        s_marker.referenceStick[0] = dx;
        s_marker.referenceStick[1] = dy;
    }
    if (s_marker.turnTimer >= 1.0f && s_marker.turnTimer < 30.0f) {
        const float span = CAMERA_AngleSpan(s_marker.referenceYaw, wanted);
        // Spreads the remaining angle over what is left of the 30 counts: at 20 a tenth of the
        // span is turned, at 28 half. The branch ends before 30, so the divisor stays above zero.
        CAMERA_TurnTowardWrapped(&s_marker.referenceYaw, wanted, span / (30.0f - s_marker.turnTimer));
    } else if (s_marker.turnTimer >= 30.0f) {
        CAMERA_ClearStickTurn(camera);
        s_marker.turnTimer = 0.0f;
    }
}

}  // namespace

// One update of the track camera: find the focus, lead it by the target's speed, fit eye and focus
// to the tracks, limit their distance, then spring toward the result and derive the angles. Aiming
// and a request to give way are handled first and end the update early.
void CAMERA_FollowUpdate(Camera* camera) {
    if (g_gameTracker.debugFlags & 0x1000) return;
    const uint32_t pf = camera->playerFlags;
    const bool climbing = (pf & kCamPlayerHangOrClimb) != 0;
    s_marker.climbCounter = climbing ? std::fmin(s_marker.climbCounter + 1.0f, 10.0f)
                                     : std::fmax(s_marker.climbCounter - 1.0f, 0.0f);
    // The blend outlasts the counter, so the climb view fades out smoothly until its weight is
    // down to 0.005.
    const bool climbBlending = s_marker.climbCounter > 0.0f || s_marker.climbBlend > 0.005f;
    if (camera->flags & CAMERA_FLAG_TARGET_AIMS) {
        CAMERA_BeginTargetAim(camera, camera->target);
        return;
    }
    if (g_cameraModule.giveWay) {
        const uint8_t giveWay = g_cameraModule.giveWay;
        // The request is cleared before it is served, so it acts once. The ordinary follow camera
        // takes over within this same update, leaving no frame without one; any value but 2 also
        // marks the camera to return to the marker.
        g_cameraModule.giveWay = 0;
        CAMERA_SetMode(camera, CAMERA_MODE_FOLLOW);
        camera->centreGoal = camera->secondYawGoal = -1000.0f;
        camera->distanceChanged = 1;
        camera->requestedDistance = camera->targetDistance = 1700.0f;
        camera->pitchOffset = 0.0f;
        if (giveWay != 2) camera->returnToMarker = 1;
        CAMERA_FollowCameraUpdate(camera);
        return;
    }
    CAMERA_ComputeFocus(camera, &camera->desiredFocus);
    // Pull: a far eye leads the focus along the target's heading.
    const CameraMarkerTuning& tune = camera->markerTuning;
    CameraModuleState& module = g_cameraModule;
    float pullGoal = 0.0f;
    const float gap = Length(Sub(camera->position, camera->desiredFocus));
    if (gap > 512.0f) {
        const float d = std::fmin(gap, 2500.0f);
        const float lead = camera->leadFactor != 0.0f ? camera->leadFactor * 0.001f : 0.2f;
        // At the full speed of 60, a gap of 2500 and the default lead of 0.2, the goal is 60 *
        // 2500 * 0.2 * 0.5 / 60 = 250 units. Speed and gap are both capped, so the lead cannot
        // grow without limit, and at a gap of 512 or less it is zero.
        pullGoal = std::fmin(camera->targetSpeed, 60.0f) * d * lead * 0.5f / 60.0f;
    }
    // With strong focus smoothing a falling lead drops at once; otherwise it is eased down, at
    // different settings from when it rises.
    if (tune.focusSmoothing > 1500.0f && pullGoal < module.pullSpeed)
        module.pullSpeed = pullGoal;
    else if (pullGoal < module.pullSpeed)
        CAMERA_ApproachValue(&module.pullSpeed, pullGoal, &module.pullVelocity, &module.pullAcceleration, 24.0f, 2.0f);
    else
        CAMERA_ApproachValue(&module.pullSpeed, pullGoal, &module.pullVelocity, &module.pullAcceleration, 16.0f, 4.0f);
    const float heading = camera->targetRotation.z + kMathPi / 2.0f;
    // The lead fades out as the climb view takes over, and is gone at a blend of 1.
    const float ahead = module.pullSpeed * (1.0f - s_marker.climbBlend);
    camera->desiredFocus.x += std::cos(heading) * ahead;
    camera->desiredFocus.y += std::sin(heading) * ahead;
    s_marker.lastFocus = camera->desiredFocus;
    CameraPointSet* set = ActiveSet(camera);
    if (!set->splines[kEye] || !set->splines[kTrack]) return;
    Vector eye, focus;
    CAMERA_TrackCamera(set, camera, &eye, &focus);
    // The eye is drawn in along its line to the focus: at distance 5000 with a limit of 3000 the
    // offset is scaled by 0.6. Zero means no limit.
    if (tune.maxDistance > 0.0f) {
        const Vector d = Sub(eye, focus);
        const float l = Length(d);
        if (l > tune.maxDistance) eye = Add(focus, d, tune.maxDistance / l);
    }
    if (climbBlending) {
        CAMERA_ApproachValue(&s_marker.climbBlend, climbing ? 1.0f : 0.0f, &s_marker.climbBlendVelocity,
                             &s_marker.climbBlendAcceleration, 1.0f / 32.0f, 6.0f);
        const float b = s_marker.climbBlend;
        focus = Vector(focus.x * (1.0f - b) + camera->desiredFocus.x * b, focus.y * (1.0f - b) + camera->desiredFocus.y * b,
                       focus.z * (1.0f - b) + camera->desiredFocus.z * b);
        // The limit moves only during the climb. While the blend fades out it stays put, and its
        // influence goes with the blend.
        if (climbing)
            CAMERA_ApproachValue(&s_marker.climbMax, tune.climbMaxDistance, &s_marker.climbMaxVelocity,
                                 &s_marker.climbMaxAcceleration, 80.0f, 3.0f);
        const Vector d = Sub(eye, focus);
        const float l = Length(d);
        if (l > 0.0f) {
            float wanted = l;
            if (l < tune.minDistance) wanted = l + (tune.minDistance - l) * b;
            // Only the blend's share of the excess is removed: distance 3000, limit 2400 and blend
            // 0.5 give 2700.
            if (l > s_marker.climbMax) wanted = l - (l - s_marker.climbMax) * b;
            eye = Add(focus, d, wanted / l);
        }
        if (tune.climbRise != 0.0f) {
            const float dist = Length(Sub(eye, focus));
            // The climb height depends on distance: at 2250 with a rise of 1800 the eye stands 900
            // above the focus. The blend mixes this with the track's own height.
            eye.z = b * (focus.z + dist * tune.climbRise / 4500.0f) + (1.0f - b) * eye.z;
        }
    } else if (Instance* lean = tune.leanInstance) {
        // A weight of 4096 puts the focus right on the object, 2048 halfway. The climb branch goes
        // first, so the object has no pull during a climb.
        focus = Add(focus, Sub(lean->position, focus), tune.leanWeight / 4096.0f);
        const Vector d = Sub(eye, focus);
        const float l = Length(d);
        if (l > 0.0f && tune.minDistance > 0.0f && l < tune.minDistance) eye = Add(focus, d, tune.minDistance / l);
    }
    camera->desiredFocus = s_marker.lastFocus = focus;
    if (camera->cut) {
        camera->desiredPosition = eye;
        camera->focus = focus;
        camera->cut = 0;
        CAMERA_ClearViewOffsets();
        // A cut puts eye and focus on their goals; clearing the spring speeds keeps old motion
        // from carrying them off again in the calls below.
        camera->eyeVelocity = camera->eyeAcceleration = camera->focusVelocity = camera->focusAcceleration =
            Vector(0.0f, 0.0f, 0.0f);
    }
    const float speed = camera->targetSpeed;
    CAMERA_SpringVector(&camera->desiredPosition, eye, &camera->eyeVelocity, &camera->eyeAcceleration,
                        speed / 3.0f + tune.eyeSpeed, std::fmax(tune.eyeSmoothing / 256.0f, 1.0f));
    camera->focusSpeed = 512.0f;
    if (climbBlending)
        CAMERA_SpringVector(&camera->focus, focus, &camera->focusVelocity, &camera->focusAcceleration,
                            speed / 2.0f + 40.0f, 8.0f);
    else
        CAMERA_SpringVector(&camera->focus, focus, &camera->focusVelocity, &camera->focusAcceleration,
                            speed / 2.0f + tune.focusSpeed, std::fmax(tune.focusSmoothing / 256.0f, 1.0f));
    camera->position = camera->desiredPosition;
    Vector angles;
    CAMERA_AnglesBetween(&angles, camera->focus, camera->position);
    camera->rotation = camera->angles = camera->targetAngles = angles;
    // Turns and blends left over from another mode are dropped, since the angles here come
    // straight from eye and focus.
    camera->blendAngles = 0;
    camera->yawPending = 0;
    camera->distance = camera->targetDistance = camera->limitedDistance =
        Length(Sub(camera->focus, camera->position));
    StickTurn(camera);
    // Taken before the view offsets are added, so looking around does not change the yaw used for
    // control.
    camera->controlYaw = camera->rotation.z;
    camera->rotation.x += module.viewPitchOffset;
    camera->rotation.z += module.viewYawOffset;
}

// Plays a path in two phases. While blendIn is set, the camera springs or cuts to the path's first
// view and returns without advancing the splines, so the path itself starts from its beginning.
// After that each update advances the tracks by the frame time and takes eye and focus directly
// from them.
void CAMERA_PathCameraUpdate(Camera* camera) {
    const CameraMarkerTuning& tune = camera->markerTuning;
    CameraPointSet& a = camera->sets[0];
    SplineSet* eyeSpline = a.splines[kEye];
    SplineSet* lookSpline = a.splines[kLook];
    const bool hasLook = lookSpline || (a.present & 2);
    const float speed = camera->targetSpeed;
    if (s_marker.blendIn) {
        if (camera->cut) {
            camera->position = camera->desiredPosition;
            if (hasLook)
                camera->focus = camera->desiredFocus;
            else
                CAMERA_ComputeFocus(camera, &camera->focus);
            s_marker.blendIn = 0;
            camera->eyeVelocity = camera->eyeAcceleration = camera->focusVelocity = camera->focusAcceleration =
                Vector(0.0f, 0.0f, 0.0f);
        } else {
            CAMERA_SpringVector(&camera->position, camera->desiredPosition, &camera->eyeVelocity,
                                &camera->eyeAcceleration, speed / 3.0f + tune.eyeSpeed,
                                std::fmax(tune.eyeSmoothing / 256.0f, 1.0f));
            if (hasLook) {
                CAMERA_SpringVector(&camera->focus, camera->desiredFocus, &camera->focusVelocity,
                                    &camera->focusAcceleration, tune.focusSpeed,
                                    std::fmax(tune.focusSmoothing / 256.0f, 1.0f));
            } else {
                CAMERA_ComputeFocus(camera, &camera->desiredFocus);
                CAMERA_SpringVector(&camera->focus, camera->desiredFocus, &camera->focusVelocity,
                                    &camera->focusAcceleration, speed / 2.0f + tune.focusSpeed,
                                    std::fmax(tune.focusSmoothing / 256.0f, 1.0f));
            }
            const auto near = [](const Vector& p, const Vector& q) {
                // Within 8 units on each axis counts as arrived. Without a look target only the
                // eye is tested, because the focus follows a moving target and might never settle.
                return std::fabs(p.x - q.x) <= 8.0f && std::fabs(p.y - q.y) <= 8.0f && std::fabs(p.z - q.z) <= 8.0f;
            };
            if (near(camera->position, camera->desiredPosition) &&
                (!hasLook || near(camera->focus, camera->desiredFocus)))
                s_marker.blendIn = 0;
        }
        Vector angles;
        CAMERA_AnglesBetween(&angles, camera->focus, camera->position);
        camera->rotation = camera->targetAngles = angles;
        camera->controlYaw = camera->rotation.z;
        s_marker.pathEye = camera->position;
        return;
    }
    if (!lookSpline && !(a.present & 2)) CAMERA_ComputeFocus(camera, &camera->desiredFocus);
    bool produced = false;
    bool rolled = false;
    // The fallback when no eye spline gives a position: the marker's fixed point, or else the last
    // eye.
    Vector eye = (a.present & 1) ? a.points[kEye] : s_marker.pathEye;
    // A track that stood at its end before this frame's step has run out.
    if (eyeSpline) {
        const bool ranOut = CAMERA_SplineAtEnd(eyeSpline);
        CAMERA_SplineAdvance(eyeSpline, Frame());
        Quaternion q;
        if (CAMERA_SplineOrientation(eyeSpline, &q)) {
            Vector euler;
            MATH_QuaternionToEuler(q, &euler, EULER_ORDER_XYZ);
            camera->rotation.y = euler.y;
            rolled = true;
        }
        Vector p;
        if (CAMERA_SplinePosition(eyeSpline, &p)) {
            // The update that reaches the last key still counts as playing, so the final view is
            // shown before the path is reported done.
            produced = !ranOut;
            if (s_marker.eyeHold) {
                eye = s_marker.heldEye;
                s_marker.heldEye = p;
            } else {
                eye = p;
            }
        }
    }
    if (lookSpline) {
        const bool ranOut = CAMERA_SplineAtEnd(lookSpline);
        CAMERA_SplineAdvance(lookSpline, Frame());
        Vector p;
        if (CAMERA_SplinePosition(lookSpline, &p)) {
            camera->desiredFocus = p;
            produced = produced || !ranOut;
        }
    } else if (a.present & 2) {
        camera->desiredFocus = a.points[kTrack];
    }
    camera->desiredPosition = eye;
    camera->focusSpeed = 768.0f;
    camera->focus = camera->desiredFocus;
    // Set once no track is still running. A path made only of fixed points never sets produced, so
    // it is done on its first update after the blend.
    if (!produced) camera->pathDone = 1;
    camera->position = eye;
    Vector angles;
    CAMERA_AnglesBetween(&angles, camera->focus, camera->position);
    // Saved because the angles from eye to focus replace the whole rotation; a roll read from the
    // eye track's orientation is put back after that.
    const float roll = camera->rotation.y;
    camera->rotation = camera->targetAngles = angles;
    if (rolled)
        camera->rotation.y = roll;
    else
        CAMERA_UpdateRoll(camera);
    camera->controlYaw = camera->rotation.z;
    // Stored before the lens effect moves the eye; otherwise the scaling would pile up each update
    // when this is the fallback eye.
    s_marker.pathEye = camera->position;
    const float f = CAMERA_UpdateLensEffect(camera);
    // Moves the eye along its line to the focus, so the angles found above still hold. A factor of
    // 0.5 halves the distance.
    if (f != 1.0f) camera->position = Add(camera->focus, Sub(camera->position, camera->focus), f);
    if (UI_IsOverlayOpen(kViewOverlay)) {
        // The values are given in degrees while the overlay is open, with the yaw turned by half a
        // circle: a yaw of pi is written as 0.
        GAMEVAR_Set(121, camera->targetAngles.z / kDegrees - 180.0f, true);
        GAMEVAR_Set(120, camera->targetAngles.x / kDegrees, true);
    }
}

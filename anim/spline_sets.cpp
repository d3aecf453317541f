/*
 * Plays key-track sets on two kinds of target: instances, whose set is found through their intro,
 * and terrain objects, which hold their own. A jump or a step first moves the time kept in the
 * set, and the tracks are then evaluated at that time, so evaluating before moving would show the
 * old pose. Instances take position, rotation and scale as separate fields, while terrain objects
 * have them composed into one world matrix. The per-frame pass over a unit either places an object
 * from the instance segment it is attached to or advances its set and applies its frame rules. The
 * last functions carry out the removal of instances.
 */
#include "anim/spline_sets.h"

#include <cmath>

#include "audio/effects/instance_sounds.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/trace/call_record.h"
#include "render/port/texture_anim.h"
#include "world/game_tracker.h"
#include "world/instance/collision_lists.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/instance/model_queries.h"
#include "world/save/saved_memory.h"
#include "world/units/object_format.h"
#include "world/units/terrain_format.h"
#include "world/units/unit_format.h"

namespace {

constexpr uint32_t kInstanceRotationFromTrack = 0x1;
constexpr uint32_t kMessageDeathEvent = 0x40017;
constexpr uint32_t kMessageEnemyDeath = 0x40043;
constexpr int32_t kKindEvent = 256;
constexpr int32_t kKindFadeOut = 4;

float TimeFactor() {
    return g_gameTracker.timeMult;
}

// Frames below 0 or past the duration select the duration.
float LimitedFrame(const SplineSet* set, int32_t frame) {
    // With a duration of 40, frames -1 and 41 both give 40, while 0 and 40 pass unchanged, so -1
    // serves as a jump to the end.
    const int32_t duration = SPLINE_GetDuration(set);
    return float(frame < 0 || frame > duration ? duration : frame);
}

// The set's rotation into its matrix and the instance's Euler angles, in
// the z-y-x order the instance's rotation is read in.
void ApplyRotation(Instance* instance, SplineSet* set) {
    Quaternion q;
    SPLINE_EvalOrientation(set, &q);
    set->matrix.FromQuaternion(q);
    // The w of the rotation is saved across the conversion, so whatever the conversion writes
    // there does not reach the instance.
    const float order = instance->rotation.w;
    MATH_QuaternionToEuler(q, &instance->rotation, EULER_ORDER_ZYX);
    instance->rotation.w = order;
}

// Whether a step left the set at an end of its travel. A set that wraps
// goes round instead: landing exactly on its wrap point (as whole-frame
// steps do once a lap) is no end, or a loop would stop after its first lap.
int32_t AtEndOfTravel(const SplineSet* set) {
    if (SPLINE_GoverningTrackWraps(set)) return 0;
    // The direction of travel is not considered: a set standing at its start after a step of 0
    // also reports 1.
    return SPLINE_IsAtStart(set) || SPLINE_IsAtEnd(set) ? 1 : 0;
}

}  // namespace

SplineSet* SPLINE_GetInstanceSplineSet(Instance* instance) {
    if (!instance || !instance->intro) return nullptr;
    return instance->intro->splineSet;
}

int32_t SPLINE_GetInstanceDuration(Instance* instance) {
    // A null set is passed straight on, so the result for an instance without one relies on
    // SPLINE_GetDuration accepting null.
    return SPLINE_GetDuration(SPLINE_GetInstanceSplineSet(instance));
}

void SPLINE_ApplyToNewInstance(Instance* instance) {
    SplineSet* set = SPLINE_GetInstanceSplineSet(instance);
    if (!set) return;
    if (set->position) {
        SPLINE_EvalPosition(set, &instance->position);
        // Both positions start equal, so the first movement measured from previousPosition does
        // not include the jump onto the track.
        instance->previousPosition = instance->position;
    }
    if (set->rotation) {
        ApplyRotation(instance, set);
        instance->flags |= kInstanceRotationFromTrack;
    }
    if (set->scale) SPLINE_EvalScale(set, &instance->scale);
}

void SPLINE_SetInstanceTime(Instance* instance, int32_t frame) {
    SplineSet* set = SPLINE_GetInstanceSplineSet(instance);
    if (!set) return;
    SPLINE_SetTime(set, LimitedFrame(set, frame));
    if (set->position) {
        SPLINE_EvalPosition(set, &instance->position);
        const Vector& p = instance->position;
        const Vector& q = instance->previousPosition;
        // The shift is measured from previousPosition, which is left as it is: from x = 10 to a
        // track position of x = 25 the segments move by 15. Only the translation reaches the
        // segment matrices here; rotation and scale go to the instance's fields.
        INSTANCE_TranslateSegments(instance, Vector(p.x - q.x, p.y - q.y, p.z - q.z, 0.0f));
    }
    if (set->rotation) ApplyRotation(instance, set);
    if (set->scale) SPLINE_EvalScale(set, &instance->scale);
}

// Unlike SPLINE_SetInstanceTime, this leaves the segment matrices alone. With a time factor of 2
// and direction -1, the set is advanced by -2.
int32_t SPLINE_StepInstance(Instance* instance, SplineSet* set, int32_t direction) {
    SPLINE_AdvanceTime(set, TimeFactor() * float(direction));
    if (set->scale) SPLINE_EvalScale(set, &instance->scale);
    if (set->rotation) ApplyRotation(instance, set);
    if (set->position) SPLINE_EvalPosition(set, &instance->position);
    return AtEndOfTravel(set);
}

// --- Terrain objects ---

namespace {

Vector Pivot(const TerrainObject* object) {
    const TerrainObjectSource* source = object->source;
    return source ? Vector(source->pivot.x, source->pivot.y, source->pivot.z, 1.0f) : Vector(0.0f, 0.0f, 0.0f, 1.0f);
}

// The pivot's translation, then the base matrix's rotation, the set's scale
// and rotation, and the set's position (or, when asked, the base's own
// translation) added.
void Compose(TerrainObject* object, SplineSet* set, bool baseTranslation) {
    Matrix pivot;
    pivot.FromTranslation(Pivot(object));
    // Works on a copy with its translation cleared, because a position track gives the whole
    // placement and not an offset from the base.
    Matrix base = object->base;
    base.m[3][0] = base.m[3][1] = base.m[3][2] = 0.0f;
    base.m[3][3] = 1.0f;
    Matrix world;
    MATH_MatrixMultiply(&world, base, pivot);
    if (set->scale) {
        Vector s;
        SPLINE_EvalScale(set, &s);
        world.ScaleColumns(s);
        // The largest scale by magnitude counts, so a mirrored axis still enlarges the radius:
        // scale (1, -3, 2) with a radiusFactor of 10 gives 30.
        object->radius = std::fmax(std::fabs(s.x), std::fmax(std::fabs(s.y), std::fabs(s.z))) * object->radiusFactor;
    }
    if (set->rotation) {
        Quaternion q;
        SPLINE_EvalOrientation(set, &q);
        set->matrix.FromQuaternion(q);
        // The right-hand operand is applied first. Here world is both operand and destination, so
        // the multiply has to tolerate that overlap.
        MATH_MatrixMultiply(&world, set->matrix, world);
    }
    if (set->position) {
        Vector p;
        SPLINE_EvalPosition(set, &p);
        // Added after scale and rotation, so that neither of them alters the track's position.
        world.m[3][0] += p.x;
        world.m[3][1] += p.y;
        world.m[3][2] += p.z;
    } else if (baseTranslation) {
        world.m[3][0] += object->base.m[3][0];
        world.m[3][1] += object->base.m[3][1];
        world.m[3][2] += object->base.m[3][2];
    }
    object->world = world;
}

// The play mode of the flags: the first of 0x10, 0x20, 0x40 and 0x80 set.
uint8_t PlayMode(uint32_t flags) {
    if (flags & kTerrainObjPlayOnce) return 1;
    if (flags & kTerrainObjWrap) return 2;
    if (flags & kTerrainObjWrapToo) return 4;
    // Bounce shares mode 1 with play-once because the turn is made in SPLINE_AdvanceObject, which
    // needs the set to report an end. A wrap flag set alongside it wins, and a wrapping set
    // reports none.
    if (flags & kTerrainObjBounce) return 1;
    return 0;
}

// The target rule; true when it stopped the object.
bool StopsAtTarget(TerrainObject* object, bool forward, int32_t prev, int32_t cur, int32_t dur) {
    const int32_t t = object->targetFrame;
    bool passed;
    if (forward) {
        if (prev > dur) prev = dur;
        // The first case is a plain crossing: target 20, prev 18, cur 21. The second is a lap:
        // with duration 40 and target 2, going from 39 to 3 passes the target although prev is
        // above it. Limiting prev to the duration keeps the lap test true for a target of 0.
        passed = cur >= t && (prev <= t || (cur < prev && prev <= dur + t));
    } else {
        passed = (t >= cur && (prev >= t || (prev < cur && prev + dur >= t))) || cur >= dur;
    }
    if (!passed) return false;
    object->flags &= ~kTerrainObjMoving;
    SPLINE_SetObjectFrame(object, t);
    // The rule works once. Left set, it would stop an object restarted from its target again on
    // the next step, since prev would equal the target.
    object->flags &= ~kTerrainObjStopAtTarget;
    return true;
}

enum class RangeOutcome { None, Wrapped, EndOfTravel };

// The range rule. It reads the position track's play mode; a set without
// one has its governing track read instead.
RangeOutcome KeepInRange(TerrainObject* object, SplineSet* set, bool forward, int32_t prev, int32_t cur, int32_t dur) {
    // The limits are written back to the object, so an end of 100 on a 40-frame set stays 40
    // afterwards.
    if (object->rangeStart < 0) object->rangeStart = 0;
    if (object->rangeEnd > dur) object->rangeEnd = int16_t(dur);
    const int32_t s = object->rangeStart, e = object->rangeEnd;
    // Going forward with range 10 to 30, a step from 29 to 31 fires by crossing the end, and a
    // frame of 4 fires by lying below the start, which also catches a set that has wrapped to its
    // beginning. Backward mirrors this.
    const bool fires = forward ? ((prev <= e && e <= cur) || cur < s) : ((cur <= s && s <= prev) || cur > e);
    if (!fires) return RangeOutcome::None;
    if (SPLINE_GoverningTrackWraps(set)) {
        SPLINE_SetObjectFrame(object, forward ? s : e);
        return RangeOutcome::Wrapped;
    }
    SPLINE_SetObjectFrame(object, forward ? e : s);
    return RangeOutcome::EndOfTravel;
}

}  // namespace

void SPLINE_InitObject(TerrainObject* object) {
    SplineSet* set = object->splineSet;
    if (!set) return;
    // The flags become track modes here. Later steps ask the set whether it wraps, so a changed
    // play flag needs another call to take effect.
    SPLINE_ChangeTrackModes(set, kTrackModeMask, PlayMode(object->flags));
    Compose(object, set, false);
}

void SPLINE_InitUnitObjects(UnitGeometry* terrain) {
    if (!terrain) return;
    for (int32_t i = 0; i < terrain->objectCount; ++i)
        if (terrain->objects[i].splineSet) SPLINE_InitObject(&terrain->objects[i]);
}

void SPLINE_SetObjectFrame(TerrainObject* object, int32_t frame) {
    SplineSet* set = object->splineSet;
    if (!set) return;
    SPLINE_SetTime(set, LimitedFrame(set, frame));
    Compose(object, set, false);
}

int32_t SPLINE_StepObject(TerrainObject* object, SplineSet* set, int32_t direction) {
    SPLINE_AdvanceTime(set, TimeFactor() * float(direction));
    Compose(object, set, true);
    return AtEndOfTravel(set);
}

// The set has to be the object's own, because the frame rules jump through SPLINE_SetObjectFrame,
// which uses object->splineSet.
void SPLINE_AdvanceObject(TerrainObject* object, SplineSet* set) {
    const bool forward = !(object->flags & kTerrainObjBackward);
    // Read before the step, since both rules compare the frames on either side of it.
    const int32_t prev = SPLINE_GetCurrentFrame(set);
    int32_t reached = SPLINE_StepObject(object, set, forward ? 1 : -1);
    bool endOfTravel = false;
    if (object->flags & kTerrainObjFrameRules) {
        const int32_t cur = SPLINE_GetCurrentFrame(set);
        const int32_t dur = SPLINE_GetDuration(set);
        // Clearing reached keeps a target on the last frame from also turning a bouncing object
        // round.
        if ((object->flags & kTerrainObjStopAtTarget) && StopsAtTarget(object, forward, prev, cur, dur)) reached = 0;
        if (object->flags & kTerrainObjKeepInRange) {
            if (KeepInRange(object, set, forward, prev, cur, dur) == RangeOutcome::EndOfTravel) endOfTravel = true;
        }
    }
    if (!endOfTravel && !reached) return;
    // A bouncing object keeps moving and only changes direction. With range 10 to 30, a step from
    // 29 to 31 is set back to 30, and the next step runs downward.
    if (object->flags & kTerrainObjBounce)
        object->flags ^= kTerrainObjBackward;
    else
        object->flags &= ~kTerrainObjMoving;
}

void SPLINE_UpdateUnitObjects(UnitGeometry* terrain, Camera*) {
    TRACE_NoteCall("SPLINE_UpdateUnitObjects");
    if (!terrain) return;
    for (int32_t g = 0; terrain->groups && g < terrain->groupCount; ++g)
        if (TerrainGroup* group = terrain->groups[g].terrain) GFX_AnimateTextures(group->scroll, group->frames);
    for (int32_t i = 0; i < terrain->objectCount; ++i) {
        TerrainObject* object = &terrain->objects[i];
        // Attachment takes precedence: the object's own set does not advance while an instance
        // carries it.
        if (Instance* instance = object->attached) {
            Matrix follow;
            // Zero and up is a segment index; below zero is a negated attach point id, so -3 asks
            // for id 3. An id of 0 could not be told from segment 0.
            if (object->attachment >= 0) {
                const Matrix* segment = INSTANCE_SegmentMatrixAt(instance, object->attachment, "terrain object");
                // Without the segment the object keeps its last world matrix.
                if (!segment) continue;
                follow = *segment;
            } else {
                INSTANCE_GetSegmentMatrix(instance, -object->attachment, &follow, 0);
            }
            Matrix pivot;
            pivot.FromTranslation(Pivot(object));
            MATH_MatrixMultiply(&object->world, follow, pivot);
        } else if (object->splineSet && (object->flags & kTerrainObjMoving)) {
            SPLINE_AdvanceObject(object, object->splineSet);
        }
    }
}

void TERRAINOBJ_Attach(TerrainObject* object, Instance* instance, int32_t segment) {
    object->attached = instance;
    object->attachment = int16_t(segment);
}

void TERRAINOBJ_AttachKeepingPlace(TerrainObject* object, Instance* instance, int32_t segment) {
    const Matrix* s = INSTANCE_SegmentMatrixAt(instance, segment, "TERRAINOBJ_AttachKeepingPlace");
    if (!s) return;
    const Vector pivot = Pivot(object);
    Matrix unpivot;
    unpivot.FromTranslation(Vector(-pivot.x, -pivot.y, -pivot.z, 1.0f));
    Matrix w;
    // The per-frame pass applies the pivot again on top of the marker, so it is taken out here;
    // the two cancel and the object lands on its base matrix.
    MATH_MatrixMultiply(&w, object->base, unpivot);
    // The segment's rotation undone: its transpose.
    Matrix r = MATH_IdentityMatrix;
    MATH_TransposeRotation(&r, *s);
    Vector offset;
    // The distance is turned into the segment's axes. For an unrotated segment at x = 10 and an
    // object at x = 13 the offset is 3. The transpose is a true inverse only while the segment's
    // matrix carries no scale.
    r.MulDirection(&offset, Vector(w.m[3][0] - s->m[3][0], w.m[3][1] - s->m[3][1], w.m[3][2] - s->m[3][2], 0.0f));
    Matrix relative;
    MATH_MatrixMultiply(&relative, r, w);
    Vector angles;
    MATH_MatrixToEuler(&angles, relative, EULER_ORDER_ZYX);
    object->world = w;
    const AttachPoint marker{segment, 0, {offset.x, offset.y, offset.z}, {angles.x, angles.y, angles.z}};
    const int32_t id = INSTANCE_AddAttachPoint(instance, marker);
    object->attached = instance;
    // Stored negated so that the per-frame pass reads it as an attach point and not as a segment.
    object->attachment = int16_t(-id);
}

// Clears only the object's side: a marker added to the instance stays there, and the world matrix
// keeps its last value until something composes it again.
void TERRAINOBJ_Detach(TerrainObject* object) {
    object->attached = nullptr;
    object->attachment = 0;
}

// --- Removal ---

void INSTANCE_FadeOutProcess(Instance* instance, GameTracker* tracker) {
    // From 0 at a time factor of 1 this takes 32 calls, at 2 it takes 16; a fade already at 0.5
    // needs half as many.
    instance->fade += tracker->timeMult / 32.0f;
    if (instance->fade >= 1.0f) {
        instance->fade = 1.0f;
        INSTANCE_Kill(instance);
    }
}

void INSTANCE_HandleRemoveRequest(Instance* instance, int32_t kind) {
    // The order of the tests matters: kind 259 posts payload 3 even for an enemy, and an enemy
    // given kind 0 gets its death message without touching saved memory.
    if (kind >= kKindEvent) {
        INSTANCE_Post(instance, kMessageDeathEvent, uint32_t(kind - kKindEvent));
    } else if (instance->object->flags2 & kObjectEnemy) {
        INSTANCE_Post(instance, kMessageEnemyDeath, 0);
    } else if (kind == 0) {
        SAVE_SetIntroDead(instance->introId, 0);
    } else {
        // Sounds stop before the choice below, so a fading instance is already silent. The fade
        // replaces the instance's process handler, so the previous one no longer runs.
        SOUND_StopInstanceSounds(instance->soundData);
        if (kind == kKindFadeOut)
            instance->processHandler = INSTANCE_FadeOutProcess;
        else
            INSTANCE_Kill(instance);
    }
}

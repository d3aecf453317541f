/*
 * Runs a contraption of jointed parts once its joints exist: it steps the animation, follows the
 * parts after collision, answers messages and queries, and saves and restores the arrangement.
 * These paths share the instance's ArticulatedRecord, whose joint slots, broken mask and part set
 * must agree. Messages and queries speak in degrees, whole units and seconds, while the physics
 * works in radians and steps, so values are converted on the way in and out. Snapshots keep
 * physics units and store positions relative to the record's origin. Restore rebuilds the joints
 * from the object data first and then lays the saved settings over them.
 */
#include "objects/articulated/articulated_state.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "anim/anim_component.h"
#include "anim/key_tracks.h"
#include "anim/spline_sets.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "fx/effect_primitives.h"
#include "objects/articulated/articulated.h"
#include "objects/physob_queries.h"
#include "objects/physob_services.h"
#include "physics/collision_geometry.h"
#include "physics/game_world.h"
#include "physics/instance_physics.h"
#include "physics/joint_queries.h"
#include "physics/joint_rows.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/vector_ops.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/instance/instance_motion.h"
#include "world/instance/lite_instance.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/save/saved_memory.h"
#include "world/messages/message_catalogue.h"

namespace {

// These undo kMathRadiansPerDegree, kPerSecondToStep and kDegreesPerSecondToStep when values are
// read back. A hinge rate of 0.05236 radians per step times 1718.8733 gives about 90 degrees per
// second.
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kStepToPerSecond = 29.999998f;
constexpr float kStepRadiansToDegreesPerSecond = 1718.8733f;

// The scratch block the snapshot answers with; callers copy it.
SaveRecordBuffer s_snapshotBuffer;

const ArticulatedObjectData* Data(const Instance* instance) {
    return PHYSOB_ArticulatedData(instance);
}

// Joint numbers arrive straight from messages and queries, so the range is tested here. Null
// covers both a number outside 0 to 31 and a slot whose joint is broken or was not built.
PhysicsJoint* JointAt(const ArticulatedRecord* record, int32_t n) {
    return n >= 0 && n < kArticulatedMaxJoints ? record->joints[n] : nullptr;
}

// Null covers a bad index, a part that no longer exists and a part without a body, so callers need
// just one test. The index is held against both the live count and the array's capacity.
RigidBody* PartBodyAt(const ArticulatedRecord* record, int32_t i) {
    if (i < 0 || i >= record->parts.count || i >= kPartSetCapacity) return nullptr;
    const Instance* part = record->parts.parts[i].Get();
    return part ? part->physicsBody : nullptr;
}

// The units of a joint type's axis for messages and queries: false when the
// type takes none.
bool AxisScales(const PhysicsJoint* joint, int32_t axis, float* motor, float* limit) {
    // The two scales turn a message's units into physics units: multiply going in, divide coming
    // out. When the answer is false neither output is written, so a caller must give them values
    // beforehand or not read them.
    bool angular;
    switch (PHYS_GetJointType(joint)) {
        case kJointHinge:
        case kJointUniversal: angular = true; break;
        case kJointSlider:
        case kJointAngular:
        case kJointAnchorPair: angular = false; break;
        // A planar joint slides along axes 0 and 1 and turns about axis 2.
        case kJointPlanar: angular = axis == 2; break;
        // A sliding universal joint slides along axis 0 and turns about the other two, the reverse
        // layout of the planar one.
        case kJointSlidingUniversal: angular = axis != 0; break;
        default: return false;
    }
    *motor = angular ? kDegreesPerSecondToStep : kPerSecondToStep;
    *limit = angular ? kMathRadiansPerDegree : 1.0f;
    return true;
}

bool IsAngularAxis(const PhysicsJoint* joint, int32_t axis) {
    float motor, limit;
    // A linear axis gets a limit scale of exactly 1.0f, so any other value marks an angular one.
    // The && keeps limit from being read when AxisScales has not written it.
    return AxisScales(joint, axis, &motor, &limit) && limit != 1.0f;
}

// A joint's arrival at one of its limits is traced once, in the data's
// units; it may be traced again once it has left every limit.
void TraceLimits(Instance* instance, ArticulatedRecord* record) {
    for (int32_t n = 0; n < kArticulatedMaxJoints; ++n) {
        const PhysicsJoint* joint = record->joints[n];
        int32_t at = -1;
        // The search ends at the first axis whose limit is enabled and reached. A null joint skips
        // the loop and leaves at as -1, which also clears the traced bit of a broken joint.
        for (int32_t axis = 0; joint && at < 0 && axis < 3; ++axis)
            if (PHYS_IsJointLimitEnabled(joint, axis) && joint->limits[axis].state != 0) at = axis;
        const uint32_t bit = 1u << n;
        if (at < 0) {
            record->limitsTraced &= ~bit;
            continue;
        }
        // The bit belongs to the joint and not to an axis or end. A joint that goes from one limit
        // to another without a pass in between where it touches none is therefore not traced
        // again.
        if (record->limitsTraced & bit) continue;
        record->limitsTraced |= bit;
        // The scale starts at 1 so that the division below still works for a joint type AxisScales
        // refuses; the bound is then printed in physics units.
        float motor = 0.0f, scale = 1.0f;
        AxisScales(joint, at, &motor, &scale);
        const JointLimitSlot& slot = joint->limits[at];
        // Dividing undoes the limit scale: a high bound of 1.5708 radians over 0.0174533 prints as
        // 90. State 1 means the low end, and any other nonzero state takes the high end.
        const float bound = (slot.state == 1 ? slot.low : slot.high) / scale;
        char text[64];
        snprintf(text, sizeof text, "joint %d at limit %ld", int(n), lroundf(bound));
        PHYSOB_TraceEvent(instance, text);
    }
}

// Clearing the running flag stops PHYSOB_ArticulatedProcess from advancing the animation. The
// instance's effects end with it, and the layers are reset only if the instance has an animation
// component.
void StopAnimation(Instance* instance, ArticulatedRecord* record) {
    record->flags &= ~kArtAnimRunning;
    FX_EndInstanceEffects(instance, 0);
    if (instance->anim) instance->anim->ResetLayers();
}

int32_t BitCount(uint32_t v) {
    int32_t n = 0;
    // Each turn clears the lowest set bit, so the loop runs once per set bit: 1011 becomes 1010,
    // 1000, then 0, which counts 3.
    for (; v; v &= v - 1) ++n;
    return n;
}

// Destroys joint n, lets the break change the animation, then releases the parts that nothing
// holds any more. A number out of range or a joint already gone does nothing, so a repeated break
// message has no further effect.
void BreakJoint(Instance* instance, ArticulatedRecord* record, int32_t n) {
    const ArticulatedObjectData* data = Data(instance);
    PhysicsJoint* joint = JointAt(record, n);
    if (!joint) return;
    if (g_gameWorld) PHYS_DestroyJoint(g_gameWorld, joint);
    record->joints[n] = nullptr;
    // The bit must be set before the code below runs: the all-broken test counts it, and
    // PHYSOB_ArticulatedIsPartHeld would otherwise still see this joint holding its parts.
    record->brokenMask |= 1u << n;
    if (record->flags & kArtAnimRunning) {
        const bool any = data->behaviour & kArtBrokenOnAnyBreak;
        // With three joints, a mask of 011 counts 2 and changes nothing, while 111 counts 3 and
        // meets the test. The broken animation replaces a running one; a contraption standing
        // still does not start it.
        const bool all = (data->behaviour & kArtBrokenOnAllBroken) && BitCount(record->brokenMask) >= data->jointCount;
        if (any || all) {
            StopAnimation(instance, record);
            if (data->brokenAnim != 255) {
                PHYSOB_PlayAnimLooped(instance, data->brokenAnim);
                record->flags |= kArtAnimRunning;
            }
        }
    }
    const ArticulatedJointData* j = PHYSOB_ArticulatedJoint(data, n);
    const PartDescriptor* descriptors = PHYSOB_ArticulatedParts(instance);
    if (!j || !descriptors) return;
    // Either end may be the world, which is no part and is skipped. A part still joined by another
    // unbroken joint stays held, so breaking one end of a chain frees only what hangs on nothing
    // else.
    for (uint8_t p : {j->part1, j->part2})
        if (p != kArtWorld && p < record->parts.count && !PHYSOB_ArticulatedIsPartHeld(instance, p))
            PARTSET_ReleasePart(p, &record->parts, descriptors);
}

void Push(Instance* instance, ArticulatedRecord* record, uint32_t data) {
    const MessageScratch* push = MSG_ScratchOf(data);
    if (!push) return;
    // A nonzero extra word is the address of a single part to push. It must be found in this set,
    // have this instance as parent and own a body, or the push is dropped; it does not fall back
    // to pushing all parts.
    if (push->extra) {
        Instance* part = LITE_Validate(reinterpret_cast<const void*>(uintptr_t(push->extra)));
        const int32_t i = PARTSET_IndexOf(&record->parts, part);
        if (i < 0 || part->parent != instance || !part->physicsBody) return;
        PHYSOB_PushBody(part->physicsBody, *push);
        return;
    }
    for (int32_t i = 0; i < record->parts.count; ++i)
        if (RigidBody* body = PartBodyAt(record, i)) PHYSOB_PushBody(body, *push);
}

// Fetches the message's data as a T, passing the size of T along with the code. The result may be
// null, and callers then treat the message as handled without acting on it.
template <class T>
const T* Payload(Instance* instance, const MessagePair* message) {
    return reinterpret_cast<const T*>(PHYSOB_Payload(instance, message->code, message->data, sizeof(T)));
}


bool ValidAxis(int32_t axis) {
    return axis >= 0 && axis < 3;
}

// Switches one motor and lets the switch start or stop the animation. The animation half stands
// outside the joint test, so a motor message for a broken joint still plays or stops it.
void MotorSwitch(Instance* instance, ArticulatedRecord* record, const JointAxisWord& m) {
    const ArticulatedObjectData* data = Data(instance);
    if (PhysicsJoint* joint = JointAt(record, m.joint); joint && ValidAxis(m.axis)) {
        const bool was = PHYS_IsJointMotorEnabled(joint, m.axis);
        PHYS_EnableJointMotor(joint, m.axis, m.value != 0);
        // Only a real change is traced, so a script that repeats the same switch does not fill the
        // trace.
        if (was != (m.value != 0)) {
            char text[64];
            snprintf(text, sizeof text, "joint %d motor %s", int(m.joint), m.value != 0 ? "on" : "off");
            PHYSOB_TraceEvent(instance, text);
        }
    }
    // The state is sampled once, before either branch. Starting needs an animation that is not
    // already running, so repeated on messages do not restart it.
    const bool running = record->flags & kArtAnimRunning;
    if (m.value == 0 && (data->behaviour & kArtStopOnMotorOff) && running) StopAnimation(instance, record);
    if (m.value != 0 && (data->behaviour & kArtPlayOnMotorOn) && !running && data->startAnim != 255) {
        PHYSOB_PlayAnimOnce(instance, data->startAnim);
        record->flags |= kArtAnimRunning;
    }
}

void RecordHit(Instance* instance, ArticulatedRecord* record, const MessagePair* message) {
    const HitPayload* hit = Payload<HitPayload>(instance, message);
    if (!hit) return;
    PHYSOB_RecordHit(hit, &record->hit);
    const Instance* target = reinterpret_cast<const Instance*>(uintptr_t(hit->data));
    // Written after PHYSOB_RecordHit so that the part index stands whatever that call leaves in
    // the spare half. It is stored in 16 bits and is negative when the target is not one of the
    // parts.
    record->hit.spare = int16_t(PARTSET_IndexOf(&record->parts, target));
    if (const PartDescriptor* descriptors = PHYSOB_ArticulatedParts(instance))
        PARTSET_ApplyHit(hit, &record->parts, descriptors);
}

// Query answers are 64-bit words holding a signed 32-bit integer in the low half. The fraction is
// cut towards zero and the upper half stays clear: -1.7 becomes -1 and is returned as 0xFFFFFFFF,
// so a reader must take the low 32 bits as signed.
uint64_t Int(float v) {
    return uint64_t(uint32_t(int32_t(v)));
}

// Reads one motion value of a joint for the query code given. Angles come out in degrees and rates
// per second; offsets are passed on in world units. The joint must not be null, which
// PHYSOB_ArticulatedQuery checks first.
uint64_t JointReading(const PhysicsJoint* joint, uint32_t code) {
    switch (code) {
        case 256: return Int(PHYS_GetHingeAngle(joint) * kRadiansToDegrees);
        case 257:
        case 275: return Int(PHYS_GetHingeRate(joint) * kStepRadiansToDegreesPerSecond);
        case 258: return Int(PHYS_GetSliderPosition(joint));
        case 259: return Int(PHYS_GetSliderRate(joint) * kStepToPerSecond);
        case 260: return Int(PHYS_GetPlanarOffset1(joint));
        case 261: return Int(PHYS_GetPlanarOffset2(joint));
        case 262: return Int(joint->limits[2].value * kRadiansToDegrees);
        case 266: return Int(PHYS_GetSlidingUniversalOffset(joint));
        case 267: return Int(joint->limits[1].value * kRadiansToDegrees);
        case 268: return Int(PHYS_GetSlidingUniversalAngle2(joint) * kRadiansToDegrees);
        case 272: return Int(PHYS_GetUniversalAngle1(joint) * kRadiansToDegrees);
        case 274: return Int(PHYS_GetUniversalAngle2(joint) * kRadiansToDegrees);
        case 279:
        case 280:
        case 281: {
            const Vector spin = PHYS_GetJointRelativeSpin(joint);
            const float c[3] = {spin.x, spin.y, spin.z};
            // The codes run in step with the components: 280 - 279 = 1 picks spin.y. Only the time
            // is converted here, from per step to per second; no degree factor is applied.
            return Int(c[code - 279] * kStepToPerSecond);
        }
        default: return 0;
    }
}

uint64_t JointAxisQuery(const PhysicsJoint* joint, uint32_t code, int32_t axis) {
    if (!joint || !ValidAxis(axis)) return 0;
    float motor = 0.0f, limit = 0.0f;
    // Only the motor target and the limits depend on the conversion. The two enabled tests and the
    // force answer for joint types that have no scales as well.
    const bool converts = AxisScales(joint, axis, &motor, &limit);
    switch (code) {
        case 282: return PHYS_IsJointMotorEnabled(joint, axis) ? 1 : 0;
        case 283:
            if (!converts) return 0;
            // This reverses the scaling of kMsgJointMotorTarget. A target set as 90 degrees per
            // second comes back as about 90, and since Int drops the fraction, a product just
            // below 90 reads as 89.
            return Int(PHYS_GetJointMotorTarget(joint, axis) *
                       (IsAngularAxis(joint, axis) ? kStepRadiansToDegreesPerSecond : kStepToPerSecond));
        case 284: return Int(PHYS_GetJointMotorMaxForce(joint, axis));
        case 285: return PHYS_IsJointLimitEnabled(joint, axis) ? 1 : 0;
        case 286:
        case 287: {
            if (!converts) return 0;
            float low, high;
            PHYS_GetJointLimits(joint, axis, &low, &high);
            const float scale = IsAngularAxis(joint, axis) ? kRadiansToDegrees : 1.0f;
            return Int((code == 286 ? low : high) * scale);
        }
        default: return 0;
    }
}

}  // namespace

// Gives the bytes for 32 per part, 72 per joint and 64 more on top. With 4 parts and 3 joints that
// is 6 * 32 + 3 * 72 = 408. The save query and the restore message both size their block with it,
// so it must change together with the entry layouts.
uint32_t PHYSOB_ArticulatedSnapshotSize(int32_t parts, int32_t joints) {
    return uint32_t(parts + 2) * 32u + uint32_t(joints) * 72u;
}

// Tells whether an unbroken joint still ties the part to something. Gears do not count, since they
// couple two other joints and do not hold a part. While the mask is all ones, before the joints
// are built, no part is held.
bool PHYSOB_ArticulatedIsPartHeld(const Instance* instance, int32_t part) {
    const ArticulatedObjectData* data = Data(instance);
    const ArticulatedRecord* record = PHYSOB_Articulated(instance);
    if (!data || !record) return false;
    for (int32_t n = 0; n < data->jointCount && n < kArticulatedMaxJoints; ++n) {
        if (record->brokenMask & (1u << n)) continue;
        const ArticulatedJointData* j = PHYSOB_ArticulatedJoint(data, n);
        if (j && j->kind != kArtGear && (j->part1 == part || j->part2 == part)) return true;
    }
    return false;
}

void PHYSOB_ArticulatedProcess(Instance* instance, GameTracker*) {
    ArticulatedRecord* record = PHYSOB_Articulated(instance);
    if (!record || !(record->flags & kArtAnimRunning)) return;
    INSTANCE_UpdateAnimation(instance);
    // The record is looked up again and tested, so nothing below relies on a pointer taken before
    // the animation update ran.
    record = PHYSOB_Articulated(instance);
    if (record && (record->header.flags & kPhysObAnimEnded)) StopAnimation(instance, record);
}

// Brings the object in line with its parts after the physics has moved them. The part set is
// updated first, because the instance's own position, the culling and the drive readings below all
// work from the parts.
void PHYSOB_ArticulatedPostCollide(Instance* instance, GameTracker*) {
    const ArticulatedObjectData* data = Data(instance);
    ArticulatedRecord* record = PHYSOB_Articulated(instance);
    const PartDescriptor* descriptors = PHYSOB_ArticulatedParts(instance);
    if (!record || !descriptors) return;
    PARTSET_Update(instance, &record->parts, descriptors, true);
    for (int32_t n = 0; n < data->jointCount && n < kArticulatedMaxJoints; ++n) {
        const ArticulatedJointData* j = PHYSOB_ArticulatedJoint(data, n);
        PhysicsJoint* joint = record->joints[n];
        if (j && joint && (j->flags & kArtJointReanchor) && PHYS_GetJointType(joint) == kJointSlider)
            PHYS_RecentreSliderAnchor(joint);
    }
    // The contraption has no place of its own: it takes position, rotation and first matrix from
    // the first part that still exists. If part 0 is gone, part 1 stands in, and with no parts
    // left the old values remain.
    for (int32_t i = 0; i < record->parts.count && i < kPartSetCapacity; ++i) {
        const Instance* part = record->parts.parts[i].Get();
        if (!part) continue;
        instance->position = part->position;
        instance->rotation = part->rotation;
        if (instance->matrices && part->matrices) instance->matrices[0] = part->matrices[0];
        break;
    }
    PARTSET_CullFallen(instance, &record->parts);
    TraceLimits(instance, record);
    if (record->driveJoint >= 0) {
        const PhysicsJoint* drive = JointAt(record, record->driveJoint);
        const SplineSet* spline = SPLINE_GetInstanceSplineSet(instance);
        // The drive joint has been broken or removed. Direction 2 records that there is no drive,
        // and the readings are zeroed so that queries do not report the last motion.
        if (!drive) {
            record->jointValue = 0.0f;
            record->measuredSpeed = 0.0f;
            record->direction = 2;
        } else {
            record->jointValue = PHYS_GetJointDriveTarget(drive);
            record->measuredSpeed = 0.0f;
            const JointEnds ends = PHYS_GetJointEnds(drive);
            Vector tangent = PHYSOB_ArticulatedSplineTangent(spline);
            // The speed is the part's velocity along the track, per step: a velocity of (3, 4, 0)
            // on a tangent of (0, 2, 0) gives the unit (0, 1, 0) and a speed of 4. A near-zero
            // tangent has no direction to normalise, so the speed stays 0.
            if (spline && spline->position && ends.body2 && !tangent.IsNearZero())
                record->measuredSpeed = PHYS_Dot(PHYS_Unit(tangent), PHYS_GetBodyLinearVel(ends.body2));
            // In ping-pong mode the direction turns round at each end of the track. Directions 2
            // and 3 match neither branch and are left alone.
            if (spline && record->playMode == 0) {
                if (record->direction == 0 && SPLINE_IsAtEnd(spline)) record->direction = 1;
                else if (record->direction == 1 && SPLINE_IsAtStart(spline)) record->direction = 0;
            }
        }
    }
}

// Answers null for a message dealt with here, even if its payload was missing or its joint gone,
// and hands the message back when the code is unknown or the instance has no record or data.
MessagePair* PHYSOB_ArticulatedState(Instance* instance, MessagePair* message) {
    ArticulatedRecord* record = PHYSOB_Articulated(instance);
    const ArticulatedObjectData* data = Data(instance);
    if (!record || !data) return message;
    const PartDescriptor* descriptors = PHYSOB_ArticulatedParts(instance);
    switch (message->code) {
        case kPhysObEnterState:
        case kPhysObLeaveState: return nullptr;
        case kMsgAnimRequest:
            if (PHYSOB_AnimRequestMessage(instance, message->code, message->data)) record->flags |= kArtAnimRunning;
            return nullptr;
        case kMsgSetPosition:
            if (const Vector* v = Payload<Vector>(instance, message)) INSTANCE_SetPosition(instance, *v);
            return nullptr;
        case kMsgSetRotation:
            if (const Vector* v = Payload<Vector>(instance, message)) INSTANCE_SetRotation(instance, *v);
            return nullptr;
        case kMsgShowParts:
        case kMsgShowPartsAlso:
            if (const PartShowRecord* p = Payload<PartShowRecord>(instance, message))
                PARTSET_ShowParts(&record->parts, p->part, p->hide != 0);
            return nullptr;
        case kMsgSelectPartVariant:
            if (const PartShowRecord* p = Payload<PartShowRecord>(instance, message); p && descriptors)
                PARTSET_SelectVariant(instance, &p->part, &record->parts, descriptors);
            return nullptr;
        case kMsgBreakPart:
            if (descriptors) PARTSET_BreakPart(instance, int32_t(message->data), &record->parts, descriptors);
            return nullptr;
        case kMsgRestoreState: {
            const uint32_t size = PHYSOB_ArticulatedSnapshotSize(record->parts.count, data->jointCount);
            if (const uint8_t* saved = PHYSOB_RestorePayload(instance, message->data, size))
                PHYSOB_ArticulatedRestore(instance, data, record, saved);
            return nullptr;
        }
        case kMsgWorldShift:
            // Snapshots store positions relative to this origin, so it must move with the world or
            // a later restore would put the parts in the old place.
            if (const Vector* v = Payload<Vector>(instance, message)) record->origin.Add(*v);
            return nullptr;
        case kMsgResume:
            // The paused state is kept twice, in the record's header and as bit 0x2 of flags2.
            // Resume and pause must change both together.
            record->header.flags &= ~kPhysObPaused;
            instance->flags2 &= ~0x2u;
            return nullptr;
        case kMsgPause:
            record->header.flags |= kPhysObPaused;
            instance->flags2 |= 0x2u;
            return nullptr;
        case kMsgPhysicsImpulse: Push(instance, record, message->data); return nullptr;
        case kMsgMarkOn: instance->flags3 |= 0x2u; return nullptr;
        case kMsgMarkOff: instance->flags3 &= ~0x2u; return nullptr;
        case kMsgBreakJoint: BreakJoint(instance, record, int32_t(message->data)); return nullptr;
        case kMsgJointMotor:
            if (const JointAxisWord* m = Payload<JointAxisWord>(instance, message)) MotorSwitch(instance, record, *m);
            return nullptr;
        case kMsgJointMotorTarget:
        case kMsgJointMotorForce:
        case kMsgJointLimit:
        case kMsgJointCollision: {
            const JointAxisWord* m = Payload<JointAxisWord>(instance, message);
            PhysicsJoint* joint = m ? JointAt(record, m->joint) : nullptr;
            if (!joint || !ValidAxis(m->axis)) return nullptr;
            float motor, limit;
            if (message->code == kMsgJointMotorTarget && AxisScales(joint, m->axis, &motor, &limit))
                PHYS_SetJointMotorTarget(joint, m->axis, float(m->value) * motor);
            // The force goes through unscaled, whereas the target above is converted and is
            // ignored for joint types without scales.
            if (message->code == kMsgJointMotorForce) PHYS_SetJointMotorMaxForce(joint, m->axis, float(m->value));
            if (message->code == kMsgJointCollision) PHYS_SetJointCollision(joint, m->value != 0);
            if (message->code == kMsgJointLimit || message->code == kMsgJointCollision)
                PHYS_EnableJointLimit(joint, m->axis, m->value != 0);
            return nullptr;
        }
        case kMsgJointLimits: {
            const JointAxisRange* r = Payload<JointAxisRange>(instance, message);
            PhysicsJoint* joint = r ? JointAt(record, r->joint) : nullptr;
            float motor, limit;
            // Both bounds take the axis's limit scale: -45 and 90 on a hinge become -0.785 and
            // 1.571 radians, while a slider keeps its numbers as they are.
            if (joint && ValidAxis(r->axis) && AxisScales(joint, r->axis, &motor, &limit))
                PHYS_SetJointLimits(joint, r->axis, float(r->low) * limit, float(r->high) * limit);
            return nullptr;
        }
        case kMsgSetVelocity:
            if (const Vector* v = Payload<Vector>(instance, message)) {
                Vector perStep = *v;
                // The message gives units per second and the bodies move per step, so 30 becomes
                // 1. All parts with a body get the same velocity, which leaves no relative linear
                // motion between them.
                perStep.Scale(kPerSecondToStep);
                for (int32_t i = 0; i < record->parts.count; ++i)
                    if (RigidBody* body = PartBodyAt(record, i)) PHYS_SetBodyLinearVel(body, perStep);
            }
            return nullptr;
        case kMsgWakeBody: PARTSET_WakeAll(message->data != 0, &record->parts); return nullptr;
        case kMsgRemovePart: {
            const int32_t request[2] = {0, int32_t(message->data)};
            PARTSET_RemovePartRequest(request, &record->parts);
            return nullptr;
        }
        case kMsgSplineMode: PHYSOB_ArticulatedSetSplineMode(instance, uint8_t(message->data)); return nullptr;
        case kMsgDriveDirection: record->direction = uint8_t(message->data); return nullptr;
        // The word is read as signed before conversion, so a negative speed survives: 60 becomes 2
        // per step and -60 becomes -2.
        case kMsgDriveSpeed: record->driveSpeed = float(int32_t(message->data)) * kPerSecondToStep; return nullptr;
        case kMsgDriveForce:
            // Any negative number means no force limit. Zero is not special here and gives a drive
            // with no force.
            record->driveForce = int32_t(message->data) < 0 ? FLT_MAX : float(int32_t(message->data));
            return nullptr;
        case kMsgGetPart: {
            auto* request = reinterpret_cast<GetPartRequest*>(
                const_cast<uint8_t*>(PHYSOB_Payload(instance, message->code, message->data, sizeof(GetPartRequest))));
            if (request && descriptors) PARTSET_GetPart(instance, request, &record->parts, descriptors);
            return nullptr;
        }
        case kMsgHandleProbe: {
            auto* probe = reinterpret_cast<HandleProbe*>(
                const_cast<uint8_t*>(PHYSOB_Payload(instance, message->code, message->data, sizeof(HandleProbe))));
            if (probe) PARTSET_HandleProbe(instance, probe, data->handleRadius, float(data->handleValue));
            return nullptr;
        }
        case kMsgHit: RecordHit(instance, record, message); return nullptr;
        default: return message;
    }
}

// Writes the header, then one entry per part, then one per joint, into a buffer that must hold
// PHYSOB_ArticulatedSnapshotSize bytes. Entries are copied as bytes, so the buffer needs no
// particular alignment. Lost parts and joints still take an entry, which keeps each index at a
// fixed place.
void PHYSOB_ArticulatedSnapshot(Instance* instance, const ArticulatedObjectData* data, ArticulatedRecord* record,
                                uint8_t* buffer) {
    ArticulatedSnapshotHeader header{};
    header.flags = record->header.flags;
    const SplineSet* spline = SPLINE_GetInstanceSplineSet(instance);
    header.splineTime = spline ? SPLINE_GetTime(spline) : 0.0f;
    header.instanceBits = ((instance->flags2 & 0x2u) ? 1u : 0u) | ((instance->flags3 & 0x2u) ? 2u : 0u);
    header.partsOffset = sizeof(ArticulatedSnapshotHeader);
    header.jointsOffset = header.partsOffset + uint32_t(record->parts.count) * sizeof(ArticulatedSnapshotPart);
    memcpy(buffer, &header, sizeof header);
    for (int32_t i = 0; i < record->parts.count; ++i) {
        ArticulatedSnapshotPart entry{};
        const Instance* part = record->parts.parts[i].Get();
        if (part && part->physicsBody) {
            const Quaternion q = PHYS_GetBodyQuaternion(part->physicsBody);
            memcpy(entry.orientation, &q, sizeof entry.orientation);
            Vector p = PHYS_GetBodyPosition(part->physicsBody);
            // Stored relative to the origin so that the snapshot stays valid after a world shift:
            // a part at x 130 with the origin at 100 is saved as 30.
            p.Sub(record->origin);
            entry.position[0] = p.x;
            entry.position[1] = p.y;
            entry.position[2] = p.z;
            if (part->flags & INSTANCE_FLAG_HIDDEN) entry.flags |= kSnapPartHidden;
            if (!PHYS_IsBodyDisabled(part->physicsBody)) entry.flags |= kSnapPartAwake;
        } else {
            entry.flags = kSnapPartMissing;
        }
        memcpy(buffer + header.partsOffset + uint32_t(i) * sizeof entry, &entry, sizeof entry);
    }
    for (int32_t n = 0; n < data->jointCount; ++n) {
        ArticulatedSnapshotJoint entry{};
        const PhysicsJoint* joint = JointAt(record, n);
        // For n of 32 and above JointAt gives null, so the shift is not reached and the entry is
        // marked missing.
        if (!joint || (record->brokenMask & (1u << n))) {
            entry.flags = kSnapJointMissing;
        } else {
            for (int32_t axis = 0; axis < 3; ++axis) {
                // Targets, forces and limits are saved in physics units without conversion, so
                // they do not pass through the whole-number rounding of the queries.
                entry.targets[axis] = PHYS_GetJointMotorTarget(joint, axis);
                entry.forces[axis] = PHYS_GetJointMotorMaxForce(joint, axis);
                PHYS_GetJointLimits(joint, axis, &entry.lows[axis], &entry.highs[axis]);
                if (PHYS_IsJointMotorEnabled(joint, axis)) entry.flags |= uint8_t(kSnapJointMotor0 << axis);
                if (PHYS_IsJointLimitEnabled(joint, axis)) entry.flags |= uint8_t(kSnapJointLimit0 << axis);
            }
            if (PHYS_GetJointType(joint) == kJointGear)
                PHYS_GetGearReferences(joint, &entry.gearLinks[0], &entry.gearLinks[1]);
        }
        memcpy(buffer + header.jointsOffset + uint32_t(n) * sizeof entry, &entry, sizeof entry);
    }
}

// Rebuilds the contraption from a snapshot: old joints out, new joints in, saved joint settings,
// part poses, spline time and finally the sleep states. The part and joint counts must be those
// the snapshot was written with, since the entry positions are worked out from them.
void PHYSOB_ArticulatedRestore(Instance* instance, const ArticulatedObjectData* data, ArticulatedRecord* record,
                               const uint8_t* buffer) {
    // The entries follow the header at the offsets the live counts give;
    // the stored offset words are not trusted.
    const uint8_t* parts = buffer + sizeof(ArticulatedSnapshotHeader);
    const uint8_t* joints = parts + uint32_t(record->parts.count) * sizeof(ArticulatedSnapshotPart);
    // Reads the first word of the buffer, so flags has to remain the first field of the snapshot
    // header.
    memcpy(&record->header.flags, buffer, sizeof(uint32_t));
    auto jointEntry = [&](int32_t n) {
        ArticulatedSnapshotJoint e;
        memcpy(&e, joints + uint32_t(n) * sizeof e, sizeof e);
        return e;
    };
    const int32_t count = data->jointCount < kArticulatedMaxJoints ? data->jointCount : kArticulatedMaxJoints;
    // The standing joints are destroyed before any are built; otherwise the new ones would take
    // over the slots and the old ones would go on acting on the bodies.
    for (int32_t n = 0; n < count; ++n) {
        if (record->joints[n] && g_gameWorld) PHYS_DestroyJoint(g_gameWorld, record->joints[n]);
        record->joints[n] = nullptr;
    }
    for (int32_t n = 0; n < count; ++n)
        if (!(jointEntry(n).flags & kSnapJointMissing)) PHYSOB_ArticulatedBuildJoint(data, n, instance, record);
    // Gears get a pass of their own because they refer to other joints by number, and those must
    // already exist in their slots.
    for (int32_t n = 0; n < count; ++n)
        if (!(jointEntry(n).flags & kSnapJointMissing)) PHYSOB_ArticulatedBuildGear(record, n, instance, data);
    // Building takes its values from the object data, so the saved switches, targets, forces and
    // limits are applied afterwards. Slots left empty, by a missing flag or a joint that could not
    // be built, are skipped.
    for (int32_t n = 0; n < count; ++n) {
        PhysicsJoint* joint = record->joints[n];
        if (!joint) continue;
        const ArticulatedSnapshotJoint e = jointEntry(n);
        for (int32_t axis = 0; axis < 3; ++axis) PHYS_EnableJointMotor(joint, axis, e.flags & (kSnapJointMotor0 << axis));
        for (int32_t axis = 0; axis < 3; ++axis) PHYS_SetJointMotorTarget(joint, axis, e.targets[axis]);
        for (int32_t axis = 0; axis < 3; ++axis) PHYS_SetJointMotorMaxForce(joint, axis, e.forces[axis]);
        for (int32_t axis = 0; axis < 3; ++axis) PHYS_EnableJointLimit(joint, axis, e.flags & (kSnapJointLimit0 << axis));
        for (int32_t axis = 0; axis < 3; ++axis) PHYS_SetJointLimits(joint, axis, e.lows[axis], e.highs[axis]);
        if (PHYS_GetJointType(joint) == kJointGear) PHYS_SetGearReferences(joint, e.gearLinks[0], e.gearLinks[1]);
    }
    for (int32_t i = 0; i < record->parts.count; ++i) {
        ArticulatedSnapshotPart e;
        memcpy(&e, parts + uint32_t(i) * sizeof e, sizeof e);
        RigidBody* body = PartBodyAt(record, i);
        // A part that was missing when saved, or has no body now, is removed from the set, and its
        // saved pose is not used.
        if (!body || (e.flags & kSnapPartMissing)) {
            const int32_t request[2] = {0, i};
            PARTSET_RemovePartRequest(request, &record->parts);
            continue;
        }
        Vector p(e.position[0], e.position[1], e.position[2]);
        // The origin of today is added, not that of the save: a part saved as 30 returns to x 80
        // if a world shift has since moved the origin from 100 to 50.
        p.Add(record->origin);
        PHYS_SetBodyPosition(body, p);
        Quaternion q;
        memcpy(&q, e.orientation, sizeof e.orientation);
        PHYS_SetBodyQuaternion(body, q);
    }
    if (SplineSet* spline = SPLINE_GetInstanceSplineSet(instance)) {
        float time;
        memcpy(&time, buffer + offsetof(ArticulatedSnapshotHeader, splineTime), sizeof time);
        SPLINE_SetTime(spline, time);
    }
    // Sleep states wait for a second pass, so that enabling or disabling is the last thing done to
    // a body once all the poses are in place.
    for (int32_t i = 0; i < record->parts.count; ++i) {
        Instance* part = record->parts.parts[i].Get();
        RigidBody* body = PartBodyAt(record, i);
        if (!body) continue;
        ArticulatedSnapshotPart e;
        memcpy(&e, parts + uint32_t(i) * sizeof e, sizeof e);
        if (e.flags & kSnapPartAwake)
            PHYS_EnableBody(body);
        else
            PHYS_DisableBody(body);
        INSTANCE_SyncLiteFromBody(part);
        // The previous matrix is made equal to the current one, so that comparing the two does not
        // show the jump to the restored pose as movement.
        if (part->previousMatrices && part->matrices) part->previousMatrices[0] = part->matrices[0];
    }
}

// Answers a query in a 64-bit word, with numbers packed as Int does and pointers through MSG_Word.
// Codes not handled here, and instances without data or record, go to PHYSOB_DefaultQuery.
uint64_t PHYSOB_ArticulatedQuery(Instance* instance, uint32_t code) {
    const ArticulatedObjectData* data = Data(instance);
    ArticulatedRecord* record = PHYSOB_Articulated(instance);
    if (!data || !record) return PHYSOB_DefaultQuery(instance, code);
    // The one query argument has two uses: a plain joint or part number, read as n, or a reference
    // to two words that pairArg unpacks, such as joint and axis.
    const uint32_t arg = INSTANCE_GetQueryData();
    const int32_t n = int32_t(arg);
    auto pairArg = [&](int32_t* a, int32_t* b) {
        const auto* words = reinterpret_cast<const int32_t*>(PHYSOB_Payload(instance, code, arg, 8));
        if (!words) return false;
        *a = words[0];
        *b = words[1];
        return true;
    };
    switch (code) {
        case 1: return 32;
        case kQuerySavedData: {
            const uint32_t size = PHYSOB_ArticulatedSnapshotSize(record->parts.count, data->jointCount);
            if (size > kArticulatedSnapshotLimit) return 0;
            uint8_t* block = SAVE_GetRecordBuffer(&s_snapshotBuffer, size);
            if (!block) return 0;
            // The snapshot begins 16 bytes into the block, and the answer is the block's own
            // start. Clearing first makes any byte the entries do not cover zero. The buffer is
            // shared by all instances, so the next save query overwrites it.
            memset(block + 16, 0, size);
            PHYSOB_ArticulatedSnapshot(instance, data, record, block + 16);
            return MSG_Word(block);
        }
        case 82: return 0;
        case 208: return data->partBody.Raw();
        case 211: return MSG_Word(MSG_PushVector(PHYSOB_AimSphereOffset(instance)));
        case 245:
        case 246:
        case 247:
        case 248: return PHYSOB_HitRecordQuery(&record->hit, code);
        case 250:
            // Answers 1 only when no part has an enabled body. One moving part is enough for 0,
            // and a set with no bodies left counts as at rest.
            for (int32_t i = 0; i < record->parts.count; ++i)
                if (RigidBody* body = PartBodyAt(record, i); body && !PHYS_IsBodyDisabled(body)) return 0;
            return 1;
        // The range test comes before the shift, so a number outside 0 to 31 answers 0.
        case 253: return n >= 0 && n < 32 && (record->brokenMask & (1u << n)) ? 1 : 0;
        case 254:
        case 255: {
            const PhysicsJoint* joint = JointAt(record, n);
            if (!joint) return 0;
            return Int((code == 254 ? joint->force : joint->torque).Length());
        }
        case 256: case 257: case 258: case 259: case 260: case 261: case 262: case 266: case 267: case 268:
        case 272: case 274: case 275: case 279: case 280: case 281: {
            const PhysicsJoint* joint = JointAt(record, n);
            return joint ? JointReading(joint, code) : 0;
        }
        case 282: case 283: case 284: case 285: case 286: case 287: {
            int32_t joint, axis;
            if (!pairArg(&joint, &axis)) return 0;
            return JointAxisQuery(JointAt(record, joint), code, axis);
        }
        case 294: return uint64_t(uint32_t(int32_t(record->endState)));
        case 295: return record->direction;
        case 296: return Int(record->measuredSpeed);
        case 297: return Int(record->jointValue);
        case 298:
        case 299:
        case 300: {
            if (n < 0 || n >= record->parts.count || n >= kPartSetCapacity) return 0;
            const Instance* part = record->parts.parts[n].Get();
            if (!part) return 0;
            const float c[3] = {part->position.x, part->position.y, part->position.z};
            // The three codes follow x, y and z: 299 - 298 = 1 picks the part's y, cut to a whole
            // number.
            return Int(c[code - 298]);
        }
        case 317: return uint64_t(record->parts.count);
        case 318: return MSG_Word(&record->parts);
        case 363:
        case 365: {
            int32_t part, component;
            if (!pairArg(&part, &component) || component < 0 || component > 2) return 0;
            RigidBody* body = PartBodyAt(record, part);
            if (!body) return 0;
            const Vector v = code == 363 ? PHYS_GetBodyLinearVel(body) : PHYS_GetBodyAngularVel(body);
            const float c[3] = {v.x, v.y, v.z};
            // Only the angular velocity is converted, to degrees per second. The linear component
            // stays in units per step, so a part moving 45 units per second, 1.5 per step, answers
            // 1.
            return Int(c[component] * (code == 365 ? kStepRadiansToDegreesPerSecond : 1.0f));
        }
        case 364:
        case 366: {
            RigidBody* body = PartBodyAt(record, n);
            if (!body) return 0;
            // The same units as the component queries above, taken over the length of the vector,
            // so the answer is never negative.
            return code == 364 ? Int(PHYS_GetBodyLinearVel(body).Length())
                               : Int(PHYS_GetBodyAngularVel(body).Length() * kStepRadiansToDegreesPerSecond);
        }
        default: return PHYSOB_DefaultQuery(instance, code);
    }
}

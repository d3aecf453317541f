/*
 * Turns an articulated object's data into parts, bodies and physics joints for one instance,
 * drives one part along a spline while the world steps, and tears it all down again. The shared
 * state is the ArticulatedRecord in the instance's classData: init must install it before parts,
 * bodies and joints are made, in that order, since each stage looks up what the one before left
 * there. Joints hold pointers into the record, so it has to outlive them, and a release callback
 * empties a joint's slot when the world drops it. The data check at the end tests the counts and
 * indices that the building code uses.
 */
#include "objects/articulated/articulated.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim/key_tracks.h"
#include "anim/spline_sets.h"
#include "audio/effects/contact_sounds.h"
#include "audio/effects/sound_data_check.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "core/memory/allocator.h"
#include "core/resources/section_bounds.h"
#include "objects/articulated/articulated_state.h"
#include "objects/physob_queries.h"
#include "physics/coupled_joints.h"
#include "physics/game_world.h"
#include "physics/instance_physics.h"
#include "physics/joint_rows.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/vector_ops.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/lite_instance.h"
#include "world/instance/model_queries.h"
#include "world/units/object_format.h"
#include "world/units/unit_format.h"

namespace {

constexpr float kActivationRange = 2048.0f;
constexpr uint32_t kFlag2Articulated = 0x8000000;

// The per-axis units of a joint kind's limits: true where the data gives
// degrees.
struct KindUnits {
    // Read for limits and motors alike: a true axis has its limits in degrees and its motor speed
    // in degrees per second.
    bool degrees[3];
};
// Indexed by joint kind, so the rows must stay in the order of the kind values.
constexpr KindUnits kKindUnits[] = {
    {{true, false, false}},   // hinge
    {{false, false, false}},  // slider
    {{false, false, true}},   // planar
    {{false, false, false}},  // ball
    {{true, true, false}},    // universal
    {{false, true, true}},    // slide-turn
    {{false, false, false}},  // angular
    {{false, false, false}},  // fixed
    {{false, false, false}},  // anchor pair
    {{false, false, false}},  // spline drive
    {{false, false, false}},  // gear
};

// Which of the six row parameters is the linear (L), angular (A) or zero
// word, in row order.
enum RowWord : uint8_t { L, A, Z };
// Indexed by joint kind as well, but it ends at the spline drive: a gear has no row here and must
// not reach SetRowParams.
constexpr RowWord kRowWords[][6] = {
    {L, L, L, A, A, A}, {L, L, L, A, A, A}, {L, L, A, L, L, A}, {L, L, L, Z, Z, Z},
    {L, L, L, A, A, A}, {L, L, A, L, A, A}, {A, A, A, Z, Z, Z}, {L, L, L, A, A, A},
    {L, L, L, Z, Z, Z}, {L, L, L, A, A, A},
};

Vector Row(const Matrix& m, int32_t r) {
    return Vector(m.m[r][0], m.m[r][1], m.m[r][2]);
}

// Null stands for the world as a joint's end. An index past the part count, a missing part or a
// part without a body gives null too, so such a joint is tied to the world on that side.
RigidBody* PartBody(const ArticulatedRecord* record, uint8_t index) {
    if (index == kArtWorld || index >= record->parts.count) return nullptr;
    const Instance* part = record->parts.parts[index].Get();
    return part ? part->physicsBody : nullptr;
}

// A non-negative n picks one of the instance's matrices directly, provided the current model has
// that many segments. A negative n is looked up by its positive value, so -3 asks
// INSTANCE_GetSegmentMatrix for 3. Whatever cannot be found yields the identity, which puts the
// anchor at (0, 0, 0) with unit axes.
Matrix AnchorFrame(Instance* instance, int8_t n) {
    Matrix m = MATH_IdentityMatrix;
    if (!instance->matrices) return m;
    if (n >= 0) {
        const ObjectModel* model = OBJECT_GetModel(instance->object, instance->model);
        if (model && n < model->segmentCount) m = instance->matrices[n];
        return m;
    }
    if (!INSTANCE_GetSegmentMatrix(instance, -int32_t(n), &m, 0)) m = MATH_IdentityMatrix;
    return m;
}

// Row 3 of the frame is the anchor point and rows 0 to 2 are its axes; hinge and slider use row 2.
// Both ends of an anchor pair start at the same point. Spline drives and gears fall to the default
// because their own functions initialise them.
void InitKind(PhysicsJoint* joint, uint8_t kind, RigidBody* b1, RigidBody* b2, const Matrix& f) {
    const Vector t = Row(f, 3);
    switch (kind) {
        case kArtHinge: PHYS_InitHingeJoint(joint, b1, b2, t, Row(f, 2)); break;
        case kArtSlider: PHYS_InitSliderJoint(joint, b1, b2, t, Row(f, 2)); break;
        case kArtPlanar: PHYS_InitPlanarJoint(joint, b1, b2, t, Row(f, 0), Row(f, 1)); break;
        case kArtBall: PHYS_InitBallJoint(joint, b1, b2, t); break;
        case kArtUniversal: PHYS_InitUniversalJoint(joint, b1, b2, t, Row(f, 2), Row(f, 1)); break;
        case kArtSlideTurn: PHYS_InitSlidingUniversalJoint(joint, b1, b2, t, Row(f, 2), Row(f, 1)); break;
        case kArtAngular: PHYS_InitAngularJoint(joint, b1, b2, t); break;
        case kArtFixed: PHYS_InitFixedJoint(joint, b1, b2, t); break;
        case kArtAnchorPair: PHYS_InitAnchorPairJoint(joint, b1, b2, t, t); break;
        default: break;
    }
}

// Hands the joint the address of an element of record->jointUsers, so the record may not move or
// be freed while the joint lives. The index must be below kArticulatedMaxJoints, which the loops
// in PHYSOB_ArticulatedBuildJoints ensure. The slot in record->joints is left to the caller, which
// fills it once the joint is fully set up.
PhysicsJoint* NewJoint(ArticulatedRecord* record, Instance* instance, int32_t index) {
    PhysicsJoint* joint = g_gameWorld ? PHYS_CreateJoint(g_gameWorld) : nullptr;
    if (!joint) return nullptr;
    record->jointUsers[index] = ArticulatedJointUser{instance, index};
    PHYS_SetJointData(joint, &record->jointUsers[index]);
    PHYS_SetJointReleaseCallback(joint, PHYSOB_ArticulatedJointRemoved);
    return joint;
}

// Spreads the two values of the data over six rows by kind. With linear 0.1 and angular 0.2, a
// planar joint gets 0.1, 0.1, 0.2, 0.1, 0.1, 0.2, and a ball joint gets 0.1 three times, then
// zeros.
void SetRowParams(PhysicsJoint* joint, const ArticulatedJointData& j) {
    float words[6];
    for (int32_t r = 0; r < 6; ++r) {
        const RowWord w = kRowWords[j.kind][r];
        words[r] = w == L ? j.linearRowParam : w == A ? j.angularRowParam : 0.0f;
    }
    PHYS_SetJointRowSoftness(joint, words);
}

}  // namespace

// The object block has this layout only for the articulated family, so the cast must stay behind
// the family test.
const ArticulatedObjectData* PHYSOB_ArticulatedData(const Instance* instance) {
    return PHYSOB_IsFamily(instance, kFamilyArticulated)
               ? reinterpret_cast<const ArticulatedObjectData*>(instance->objectBlock)
               : nullptr;
}

// Returns null until init has put a record in classData; the functions that take only an instance
// rely on this to do nothing before then.
ArticulatedRecord* PHYSOB_Articulated(const Instance* instance) {
    return PHYSOB_ArticulatedData(instance) && PHYSOB_Header(instance)
               ? static_cast<ArticulatedRecord*>(instance->classData)
               : nullptr;
}

// The table of joint addresses starts directly behind the data structure. Indices from
// kArticulatedMaxJoints up are refused even if the data counts more, because the record's arrays
// end there.
const ArticulatedJointData* PHYSOB_ArticulatedJoint(const ArticulatedObjectData* data, int32_t n) {
    if (!data || n < 0 || n >= data->jointCount || n >= kArticulatedMaxJoints) return nullptr;
    const auto* table = reinterpret_cast<const Ptr32<const ArticulatedJointData>*>(data + 1);
    return table[n].Get();
}

// The list made by init for an object without its own parts comes first; otherwise the data's list
// is used. The data needs no null test here, as finding the record already proved it.
const PartDescriptor* PHYSOB_ArticulatedParts(const Instance* instance) {
    const ArticulatedRecord* record = PHYSOB_Articulated(instance);
    if (!record) return nullptr;
    return record->defaultParts ? record->defaultParts : PHYSOB_ArticulatedData(instance)->partList.Get();
}

// Serves both birth and removal; the instance's deinit flag decides which.
void PHYSOB_ArticulatedSetup(Instance* instance, GameTracker*) {
    if (instance->flags & INSTANCE_FLAG_DEINIT)
        PHYSOB_ArticulatedUninit(instance);
    else
        PHYSOB_ArticulatedInit(instance);
}

void PHYSOB_ArticulatedInit(Instance* instance) {
    const ArticulatedObjectData* data = PHYSOB_ArticulatedData(instance);
    if (!data) return;
    // The previous position and rotation are set along with the current ones, so the instance does
    // not seem to have moved on its first frame. This must come before record->origin is taken
    // from the position below.
    if (instance->intro) {
        instance->position = instance->previousPosition = instance->initialPosition = instance->intro->position;
        instance->rotation = instance->previousRotation = instance->intro->rotation;
    }
    auto* record = static_cast<ArticulatedRecord*>(MEM_Alloc(sizeof(ArticulatedRecord)));
    if (!record) return;
    memset(static_cast<void*>(record), 0, sizeof(ArticulatedRecord));
    record->header.flags = kPhysObInitialFlags;
    // From here on PHYSOB_Articulated can find the record, which the part list lookup and the
    // joint building below depend on.
    instance->classData = record;
    PHYSOB_SetState(instance, PHYSOB_ArticulatedState, 0);
    PHYSOB_InitHitRecord(&record->hit);
    // Stays all ones if no bodies can be built; it is cleared only after the joints were made.
    record->brokenMask = 0xFFFFFFFFu;
    // No drive, and no limit on its force, until a spline drive is set up.
    record->driveJoint = -1;
    record->driveForce = FLT_MAX;
    record->origin = instance->position;
    // A joint built at a limit has not come to it: only an arrival is traced.
    record->limitsTraced = 0xFFFFFFFFu;

    ObjectData* object = instance->object;
    int32_t partCount = data->partCount;
    // A count of zero makes each of the object's models a part: four models give parts with models
    // 0 to 3, all sharing the one body description. The descriptors only point to that description
    // and do not own it, so uninit frees just the array. No list is made for more than
    // kPartSetCapacity models.
    if (partCount == 0) {
        partCount = object->modelCount;
        const uint32_t bytes = uint32_t(partCount) * sizeof(PartDescriptor);
        if (partCount > 0 && partCount <= kPartSetCapacity) {
            record->defaultParts = static_cast<PartDescriptor*>(MEM_Alloc(bytes));
            if (record->defaultParts) {
                memset(static_cast<void*>(record->defaultParts), 0, bytes);
                for (int32_t j = 0; j < partCount; ++j) {
                    record->defaultParts[j].model = uint8_t(j);
                    record->defaultParts[j].body = const_cast<uint8_t*>(data->partBody.Get());
                }
            }
        }
    }
    object->flags |= kObjectArticulated;
    // The parts bring bodies of their own, so physics the instance already has is freed before
    // they are made.
    if (instance->physicsBody || instance->collisionGeometry) PHYS_FreeInstancePhysics(instance);
    const PartDescriptor* descriptors = PHYSOB_ArticulatedParts(instance);
    // Parts come first, then their bodies, then the joints, since PartBody reads the bodies from
    // the part set. If a condition fails, the instance keeps its record but has no parts or
    // joints.
    if (data->partBody && (object->flags2 & kObjectMayBuildBody) && descriptors) {
        PARTSET_BirthParts(instance, &record->parts, descriptors, partCount);
        PARTSET_CreateBodies(&record->parts, Vector(0, 0, 0), false, descriptors, kPartAttached);
        PHYSOB_ArticulatedBuildJoints(instance);
        record->brokenMask = 0;
    }
    PHYSOB_SetActivationRange(instance, kActivationRange);
    instance->flags2 |= kFlag2Articulated;
    // 255 means that there is no start animation.
    if (data->startAnim != 255 && (data->behaviour & kArtPlayAtInit)) {
        PHYSOB_PlayAnimOnce(instance, data->startAnim);
        record->flags |= kArtAnimRunning;
    }
}

// Frees what the record holds but leaves the record itself in classData, because the joints'
// release callback still looks it up while the parts go.
void PHYSOB_ArticulatedUninit(Instance* instance) {
    ArticulatedRecord* record = PHYSOB_Articulated(instance);
    instance->flags2 &= ~kFlag2Articulated;
    if (!record) return;
    PARTSET_FreeAll(&record->parts);
    // Joints with bodies went with them; gears join joints, not bodies, and
    // would stay in the world.
    for (PhysicsJoint*& joint : record->joints) {
        if (joint && g_gameWorld) PHYS_DestroyJoint(g_gameWorld, joint);
        joint = nullptr;
    }
    MEM_Free(record->defaultParts);
    record->defaultParts = nullptr;
}

// Gears need a second pass because they couple joints that may stand later in the table: a gear at
// index 0 can join joints 1 and 2 only once both exist.
void PHYSOB_ArticulatedBuildJoints(Instance* instance) {
    const ArticulatedObjectData* data = PHYSOB_ArticulatedData(instance);
    ArticulatedRecord* record = PHYSOB_Articulated(instance);
    if (!data || !record) return;
    for (int32_t i = 0; i < data->jointCount && i < kArticulatedMaxJoints; ++i)
        PHYSOB_ArticulatedBuildJoint(data, i, instance, record);
    for (int32_t i = 0; i < data->jointCount && i < kArticulatedMaxJoints; ++i)
        PHYSOB_ArticulatedBuildGear(record, i, instance, data);
}

// Builds one joint of any kind but a gear, and stores it only when it is complete. A return before
// that leaves the slot null, which PHYSOB_ArticulatedBuildGear takes as no joint to couple.
void PHYSOB_ArticulatedBuildJoint(const ArticulatedObjectData* data, int32_t index, Instance* instance,
                                  ArticulatedRecord* record) {
    const ArticulatedJointData* j = PHYSOB_ArticulatedJoint(data, index);
    if (!j || j->kind == kArtGear) return;
    record->joints[index] = nullptr;
    if (j->kind > kArtGear) return;
    const SplineSet* spline = SPLINE_GetInstanceSplineSet(instance);
    if (j->kind == kArtSplineDrive && !spline) return;
    const Matrix frame = AnchorFrame(instance, j->anchorFrame);
    PhysicsJoint* joint = NewJoint(record, instance, index);
    if (!joint) return;
    // Ordinary kinds are placed by the anchor frame. A drive ignores the frame and part1: it needs
    // a position or rotation track and a body for part2. Where it lacks these, the joint already
    // made must be destroyed, as no slot refers to it.
    if (j->kind != kArtSplineDrive) {
        InitKind(joint, j->kind, PartBody(record, j->part1), PartBody(record, j->part2), frame);
    } else if (!(spline->position || spline->rotation) ||
               !PHYSOB_ArticulatedSetupSplineDrive(instance, record, *j, joint, PartBody(record, j->part2), index)) {
        if (g_gameWorld) PHYS_DestroyJoint(g_gameWorld, joint);
        return;
    }
    // The settings from here on apply to spline drives as well as to ordinary kinds.
    SetRowParams(joint, *j);
    PHYS_SetJointIterations(joint, j->iterations);
    PHYS_SetJointWarmStart(joint, j->warmStart);
    PHYS_SetJointCollision(joint, (j->flags & kArtJointActive) != 0);
    PHYS_SetJointLimitAnticipation(joint, (j->flags & kArtJointAnticipate) != 0);
    const KindUnits& units = kKindUnits[j->kind];
    for (int32_t axis = 0; axis < 3; ++axis) {
        // A hinge limit of 90 on axis 0 becomes about 1.571 radians, while a slider's limits pass
        // unchanged.
        const float scale = units.degrees[axis] ? kMathRadiansPerDegree : 1.0f;
        PHYS_SetJointLimits(joint, axis, j->limits[axis][0] * scale, j->limits[axis][1] * scale);
        // The limit flags of the three axes are adjacent bits, as are the motor flags below.
        PHYS_EnableJointLimit(joint, axis, (j->flags & (kArtJointLimit0 << axis)) != 0);
    }
    for (int32_t axis = 0; axis < 3; ++axis) {
        // Motor speeds are given per second in the data and per step to the joint.
        const float scale = units.degrees[axis] ? kDegreesPerSecondToStep : kPerSecondToStep;
        PHYS_SetJointMotorTarget(joint, axis, j->motors[axis][0] * scale);
        // A force of zero or less means no limit, so a motor cannot be stopped by setting its
        // force to zero; its flag does that.
        PHYS_SetJointMotorMaxForce(joint, axis, j->motors[axis][1] <= 0.0f ? FLT_MAX : j->motors[axis][1]);
        PHYS_EnableJointMotor(joint, axis, (j->flags & (kArtJointMotor0 << axis)) != 0);
    }
    record->joints[index] = joint;
    // A sounding joint reports its limits, which knock; its row goes with
    // the joint when the world lets it go.
    if (j->sound && ContactSounds::SetBodyEntry(&g_contactSounds, joint, j->sound.Get(), j->soundParam))
        PHYS_SetJointLimitEvents(joint, true);
}

// Sets the record's drive fields, starts the spline at time zero and makes the joint follow
// PHYSOB_ArticulatedSplineRows. The record has one set of these fields, so a drive built later
// replaces the settings of an earlier one. On false the joint is left uninitialised for the caller
// to destroy.
bool PHYSOB_ArticulatedSetupSplineDrive(Instance* instance, ArticulatedRecord* record,
                                        const ArticulatedJointData& data, PhysicsJoint* joint, RigidBody* body,
                                        int32_t index) {
    SplineSet* spline = SPLINE_GetInstanceSplineSet(instance);
    // The drive's rows move its part's body: without one there is nothing
    // to pull.
    if (!spline || !body) return false;
    PHYSOB_ArticulatedSetSplineMode(instance, data.splineMode);
    record->driveSpeed = data.splineSpeed * kPerSecondToStep;
    record->direction = data.splineDirection;
    record->driveJoint = int8_t(index);
    // Only a negative force means no limit here; zero stays zero, unlike the motors' forces.
    record->driveForce = data.splineForce < 0.0f ? FLT_MAX : data.splineForce;
    SPLINE_SetTime(spline, 0.0f);
    // The body's own position serves as the anchor when the spline has only a rotation track.
    Vector anchor = PHYS_GetBodyPosition(body);
    if (spline->position) SPLINE_EvalPosition(spline, &anchor);
    // 1 is the start, 2 the end and 0 between them. Taking the state now keeps the first step from
    // tracing the starting place as an arrival.
    record->endState = SPLINE_IsAtStart(spline) ? 1 : SPLINE_IsAtEnd(spline) ? 2 : 0;
    PHYS_InitTargetJoint(joint, body, anchor, PHYSOB_ArticulatedSplineRows);
    return true;
}

// Modes 0 and 1 give the tracks the same mode; what sets 0 apart is the turn at the ends, which
// PHYSOB_ArticulatedSplineRows makes from playMode. Mode 2 stays 2 and higher modes become 0. The
// mode is kept in the record even when there is no spline, and the tracks' other flag bits are
// preserved.
void PHYSOB_ArticulatedSetSplineMode(Instance* instance, uint8_t mode) {
    ArticulatedRecord* record = PHYSOB_Articulated(instance);
    if (!record) return;
    record->playMode = mode;
    SplineSet* spline = SPLINE_GetInstanceSplineSet(instance);
    if (!spline) return;
    const uint8_t trackMode = mode <= 1 ? 1 : mode == 2 ? 2 : 0;
    KeyTrackHeader* tracks[] = {spline->position.Get(), spline->rotation.Get()};
    for (KeyTrackHeader* track : tracks)
        if (track) track->flags = uint8_t((track->flags & ~kTrackModeMask) | trackMode);
}

// The result is not of unit length: its length is the speed along the spline. It belongs to the
// set's current cursor, so the time has to be set first. Without a position track it is zero.
Vector PHYSOB_ArticulatedSplineTangent(const SplineSet* set) {
    Vector tangent(0.0f, 0.0f, 0.0f);
    if (set && set->position) SPLINE_EvalVectorTrackVelocity(set->position.Get(), &tangent, &set->positionCursor);
    return tangent;
}

namespace {

// A drive's arrival at either end of its spline is traced once per
// arrival, with where its part stands then.
void TraceSplineEnd(const Instance* instance, int8_t was, int8_t now, const Vector& at) {
    // Leaving an end is silent. The states 0, 2, 2, 0, 1 trace twice: at the first 2 and at the 1.
    if (now == was || now == 0) return;
    char text[96];
    snprintf(text, sizeof text, "spline at %s (%.1f, %.1f, %.1f)", now == 1 ? "start" : "end", double(at.x),
             double(at.y), double(at.z));
    PHYSOB_TraceEvent(instance, text);
}

}  // namespace

// Called for the drive's target pose, and also advances the spline, so each call moves the time on
// by one step. Directions 0 and 1 run the time forward and back, 3 follows the part and pushes it
// along the curve, and other values hold it.
void PHYSOB_ArticulatedSplineRows(TargetPose* out, PhysicsJoint* joint, float step) {
    const JointEnds ends = PHYS_GetJointEnds(joint);
    // Until the object is found the part is held where it stands, with no
    // force to move it.
    *out = TargetPose{};
    out->point = ends.p2;
    out->orientation = ends.body2 ? PHYS_GetBodyQuaternion(ends.body2) : Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    const auto* user = static_cast<const ArticulatedJointUser*>(PHYS_GetJointData(joint));
    Instance* instance = user ? user->instance : nullptr;
    ArticulatedRecord* record = PHYSOB_Articulated(instance);
    const ArticulatedJointData* data = user ? PHYSOB_ArticulatedJoint(PHYSOB_ArticulatedData(instance), user->index) : nullptr;
    SplineSet* spline = SPLINE_GetInstanceSplineSet(instance);
    if (!record || !data || !spline) return;
    // Read before the time moves, so these tell where the last call left the spline. The turn and
    // the trace below therefore come one call after the arrival.
    const bool atStart = SPLINE_IsAtStart(spline), atEnd = SPLINE_IsAtEnd(spline);
    out->lowForce = -record->driveForce;
    out->highForce = record->driveForce;
    // A negative limit in the data means no limit; zero is kept as zero.
    out->forceLimit = data->splineRowLimits[0] < 0.0f ? FLT_MAX : data->splineRowLimits[0];
    out->torqueLimit = data->splineRowLimits[1] < 0.0f ? FLT_MAX : data->splineRowLimits[1];
    if (record->direction == 0) SPLINE_AdvanceTime(spline, step);
    if (record->direction == 1) SPLINE_AdvanceTime(spline, -step);
    if (!spline->position) {
        // With only a rotation track the part is held at the place the instance had at init, and
        // there is no axis to drive it along.
        out->point = record->origin;
        out->direction = Vector(0.0f, 0.0f, 0.0f);
        out->speed = 0.0f;
    } else if (record->direction == 3) {
        // The time follows the part instead of the clock: the spline point nearest the part's end
        // of the joint becomes the target, and driveSpeed moves the part along the tangent there.
        SPLINE_SetTimeNearest(spline, &out->point, ends.p2);
        Vector axis = PHYSOB_ArticulatedSplineTangent(spline);
        // A tangent near zero cannot be made a unit vector and is used as it is.
        if (!axis.IsNearZero()) axis = PHYS_Unit(axis);
        out->direction = axis;
        out->speed = record->driveSpeed;
        // The start acts as a stop: the row may push forward with any force, and a backward speed
        // is dropped. A driveSpeed of -2 becomes 0 here, while 2 is kept so that the part can
        // leave.
        if (atStart) {
            out->highForce = FLT_MAX;
            if (out->speed < 0.0f) out->speed = 0.0f;
        }
        // The same stop mirrored: unlimited force backward, and no forward speed.
        if (atEnd) {
            out->lowForce = -FLT_MAX;
            if (out->speed > 0.0f) out->speed = 0.0f;
        }
    } else {
        // The tangent is the spline's speed per frame forward: the row's
        // axis is its unit, and the part goes at that speed the way the
        // time runs (held, it does not move).
        SPLINE_EvalPosition(spline, &out->point);
        const Vector tangent = PHYSOB_ArticulatedSplineTangent(spline);
        // A tangent of (3, 0, 4) has a square of 25, giving the axis (0.6, 0, 0.8) and a speed of
        // 5, or -5 when the time runs back. At 0.001 or less the tangent is too short to give a
        // direction, so the y axis stands in.
        const float squared = tangent.x * tangent.x + tangent.y * tangent.y + tangent.z * tangent.z;
        out->direction = squared <= 0.001f ? Vector(0.0f, 1.0f, 0.0f) : PHYS_Unit(tangent);
        const float way = record->direction == 0 ? 1.0f : record->direction == 1 ? -1.0f : 0.0f;
        out->speed = way * std::sqrt(squared);
    }
    // Replaces the body's own orientation set at the top, which serves only the early return.
    // Without a rotation track the target is the identity.
    out->orientation = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    if (spline->rotation) SPLINE_EvalOrientation(spline, &out->orientation);
    // Play mode 0 runs to and fro: the direction flips at each end and takes effect from the next
    // call. Directions other than 0 and 1 are left alone.
    if (record->playMode == 0) {
        if (record->direction == 0 && atEnd) record->direction = 1;
        else if (record->direction == 1 && atStart) record->direction = 0;
    }
    const int8_t endState = atStart ? 1 : atEnd ? 2 : 0;
    TraceSplineEnd(instance, record->endState, endState, ends.p2);
    record->endState = endState;
}

// Couples two joints already in the record, so it must run after the pass that builds them. If
// either is absent, no gear is made and the slot stays null. A gear takes none of the limits,
// motors or row parameters that other kinds get.
void PHYSOB_ArticulatedBuildGear(ArticulatedRecord* record, int32_t index, Instance* instance,
                                 const ArticulatedObjectData* data) {
    const ArticulatedJointData* j = PHYSOB_ArticulatedJoint(data, index);
    if (!j || j->kind != kArtGear) return;
    PhysicsJoint* a = j->gearJoints[0] < kArticulatedMaxJoints ? record->joints[j->gearJoints[0]] : nullptr;
    PhysicsJoint* b = j->gearJoints[1] < kArticulatedMaxJoints ? record->joints[j->gearJoints[1]] : nullptr;
    record->joints[index] = nullptr;
    if (!a || !b) return;
    PhysicsJoint* gear = NewJoint(record, instance, index);
    if (!gear) return;
    const bool hingeA = PHYS_GetJointType(a) == kJointHinge;
    const bool hingeB = PHYS_GetJointType(b) == kJointHinge;
    // Between a hinge and another kind the ratio ties an angle to a length and is given in
    // degrees, so 2 becomes about 0.0349. With two hinges, or none, the angle units cancel and it
    // passes unchanged.
    const float ratio = hingeA != hingeB ? j->gearRatio * kMathRadiansPerDegree : j->gearRatio;
    PHYS_InitGearJoint(gear, a, b, ratio);
    PHYS_SetJointCollision(gear, (j->flags & kArtJointActive) != 0);
    record->joints[index] = gear;
}

// Empties the slot so that the record keeps no pointer to a joint that is gone. The user pointer
// lies inside the record, which must still exist at this time.
void PHYSOB_ArticulatedJointRemoved(void* user, PhysicsJoint* joint) {
    const auto* handle = static_cast<const ArticulatedJointUser*>(user);
    if (!handle || !handle->instance) return;
    ArticulatedRecord* record = PHYSOB_Articulated(handle->instance);
    if (!record || handle->index < 0 || handle->index >= kArticulatedMaxJoints) return;
    // The comparison spares a slot that is still empty or already holds another joint, as when a
    // drive's setup fails before its joint was stored.
    if (record->joints[handle->index] == joint) record->joints[handle->index] = nullptr;
}

// Checks the counts first, then the parts, then each joint, because the later checks use the
// counts as their bounds.
void PHYSOB_CheckArticulatedData(const SectionBounds& bounds, const ObjectData* object,
                                 const ArticulatedObjectData* data) {
    const SectionBounds checks = bounds.Unrecorded();
    if (data->jointCount < 0 || data->jointCount > kArticulatedMaxJoints)
        bounds.Fail("articulated data", "holds more joints than an object may have");
    // Zero falls back to the model count just as in init, so part indices are tested against the
    // number of parts that will be made.
    const int32_t parts = data->partCount ? data->partCount : object->modelCount;
    if (data->partCount < 0 || parts > kPartSetCapacity)
        bounds.Fail("articulated data", "holds more parts than an object may have");
    if (data->partCount) PARTSET_CheckDescriptors(bounds, object, data->partList.Get(), data->partCount);
    if (data->partBody) checks.Bytes(data->partBody.Get(), sizeof(BodySettings), 4, "part body");
    if (data->jointCount == 0) return;
    const auto* table = checks.Array(reinterpret_cast<const Ptr32<const ArticulatedJointData>*>(data + 1),
                                     data->jointCount, "joint list");
    for (int32_t i = 0; i < data->jointCount; ++i) {
        const ArticulatedJointData* j = checks.Record(table[i].Get(), "joint", false);
        if (j->kind > kArtGear) bounds.Fail("joint", "is of no known kind");
        if (j->kind == kArtGear) {
            // A gear's two numbers are joint indices, not parts, so they are held against the
            // joint count.
            auto outside = [&](uint8_t n) { return n != kArtWorld && n >= data->jointCount; };
            if (outside(j->gearJoints[0]) || outside(j->gearJoints[1]))
                bounds.Fail("joint", "couples a joint the object does not have");
            continue;
        }
        if ((j->part1 != kArtWorld && j->part1 >= parts) || (j->part2 != kArtWorld && j->part2 >= parts))
            bounds.Fail("joint", "names a part the object does not have");
        SOUND_CheckContactList(bounds, j->sound.Get());
        // Reads twelve floats in one run: two limits and then two motor values for each of three
        // axes. This relies on the motors directly following the limits in ArticulatedJointData.
        const float* floats = &j->limits[0][0];
        for (int32_t f = 0; f < 12; ++f)
            if (!std::isfinite(floats[f])) bounds.Fail("joint", "holds a limit or motor that is not finite");
        const float more[] = {j->gearRatio, j->splineSpeed, j->splineForce, j->splineRowLimits[0],
                              j->splineRowLimits[1], j->linearRowParam, j->angularRowParam, j->warmStart};
        for (float v : more)
            if (!std::isfinite(v)) bounds.Fail("joint", "holds a value that is not finite");
    }
}

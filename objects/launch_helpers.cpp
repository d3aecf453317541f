/*
 * Gives instances ballistic launch velocities and turns landed ones onto the ground normal. The
 * launches at an instance or a point set the planar velocity first, because the vertical speed is
 * worked out from it. The settling turn keeps its progress in the SettleRecord between calls: the
 * first step stores both end orientations, and each step blends between them and probes the blend
 * before writing it to the instance's rotation.
 */
#include "objects/launch_helpers.h"

#include <cmath>

#include "core/math/angles.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "objects/physical_objects.h"
#include "objects/physob_services.h"
#include "physics/line_probes.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/instance/instance_motion.h"
#include "world/messages/message_catalogue.h"

namespace {

// Cleared when a settle record has a duration of 0; a turn that runs clears kPhysObSettling
// instead.
constexpr uint32_t kHeaderNoSettle = 0x1000;

// The pose of segment 0, or of the instance's rotation before it has
// matrices.
Matrix SegmentZero(const Instance* instance) {
    Matrix m;
    if (instance->matrices) {
        m = instance->matrices[0];
    } else {
        m.FromEulerZYX(instance->rotation);
        m.SetTranslation(instance->position);
    }
    return m;
}

// The point a launch aims at on another instance: the translation of the
// matrix its query 11 answers, its position when it answers none.
Vector AimPointOf(Instance* target) {
    const Matrix* m = MSG_Query<kQueryAimMatrix>(target);
    return m ? Vector(m->m[3][0], m->m[3][1], m->m[3][2]) : target->position;
}

SettleRecord* Settle(Instance* instance) {
    return reinterpret_cast<SettleRecord*>(uintptr_t(uint32_t(MSG_Query<kQuerySettleRecord>(instance))));
}

void ClearHeaderFlags(Instance* instance, uint32_t flags) {
    if (PhysObHeader* header = PHYSOB_Header(instance)) header->flags &= ~flags;
}

}  // namespace

void PHYSOB_SetupLaunch(Instance* parent, const LaunchDescription* description, Instance* instance, Instance** out) {
    if (!description || !instance) return;
    switch (description->mode) {
        case 0: {
            // The heading comes from the parent's own parent when there is one, else from the
            // parent; with neither, the launch goes along heading 0.
            const Instance* from = parent && parent->parent ? parent->parent : parent;
            INSTANCE_SetPlanarVelocity(instance, from ? from->rotation.z : 0.0f, description->speed);
            instance->velocity.z = description->verticalSpeed;
            break;
        }
        case 1:
            // A null target is still written to out, and the velocity is then left as it was.
            if (out) *out = description->target;
            if (description->target) PHYSOB_AimAtInstance(instance, description->target, description->speed);
            break;
        case 2:
            INSTANCE_SetPlanarVelocity(instance, MATH_HeadingBetweenPoints(instance->position, description->targetPoint),
                                       description->speed);
            PHYSOB_VerticalSpeedToPoint(instance, description->targetPoint);
            break;
        case 3:
            INSTANCE_SetVelocityAlong(instance, description->direction, description->speed);
            instance->velocity.z = description->verticalSpeed;
            break;
        case 4:
            instance->velocity = description->velocity;
            instance->acceleration.z = description->verticalAcceleration;
            break;
        default:
            break;
    }
}

void PHYSOB_AimAtInstance(Instance* instance, Instance* target, float speed) {
    const float heading = MATH_HeadingBetweenPoints(instance->position, target->position);
    INSTANCE_SetPlanarVelocity(instance, heading, speed);
    // The heading above uses the target's position, but height and flight time use the aim point,
    // which may lie elsewhere on the target.
    PHYSOB_VerticalSpeedToPoint(instance, AimPointOf(target));
    instance->rotation.z = heading;
}

void PHYSOB_VerticalSpeedToPoint(Instance* instance, const Vector& point) {
    instance->velocity.z = 0.0f;
    // The axis with the larger speed gives the larger divisor; on a tie y is used.
    const bool alongX = std::fabs(instance->velocity.x) > std::fabs(instance->velocity.y);
    const float c = alongX ? instance->velocity.x : instance->velocity.y;
    const float e = alongX ? point.x - instance->position.x : point.y - instance->position.y;
    // Both values are divisors below, so a zero in either leaves the vertical speed at the 0 set
    // above.
    if (c == 0.0f || e == 0.0f) return;
    const float g = instance->acceleration.z;
    // With flight time t = e / c this is height / t - g * t / 2. For c = 10, e = 100, a rise of 50
    // and g = -2, t is 10 and the result is 5 + 10 = 15; after 10 frames that gives 150 - 100 =
    // 50.
    instance->velocity.z = (point.z - instance->position.z) * c / e - e * g / c * 0.5f;
}

float PHYSOB_SettleRoll(Instance* instance) {
    SettleRecord* settle = Settle(instance);
    if (!settle) return 0.0f;
    if (settle->duration == 0.0f) {
        ClearHeaderFlags(instance, kHeaderNoSettle);
        PHYSOB_UnmarkFaceGroups(instance, 7);
        return 0.0f;
    }
    // Whoever starts a turn must set elapsed to 0. As long as the time step is 0 this set-up
    // repeats, which does no harm because nothing has turned yet.
    if (settle->elapsed == 0.0f) {
        const Matrix m = SegmentZero(instance);
        MATH_MatrixToQuaternion(&settle->start, m);
        // Axis 4 gives row 1, negated below. Values outside 0 to 5 fall back to row 2, so the
        // matrix is not read out of range.
        const int32_t row = settle->axis >= 3 ? settle->axis - 3 : settle->axis;
        Vector axis = m.Row(row >= 0 && row <= 2 ? row : 2);
        axis.w = 0.0f;
        if (settle->axis >= 3) axis.Negate();
        settle->target = instance->groundNormal;
        Quaternion turn;
        Quaternion::FromTwoVectors(&turn, axis, settle->target);
        // The end pose is the start pose with the turn that carries the chosen axis onto the
        // ground normal added to it.
        MATH_QuaternionMultiply(&settle->end, turn, settle->start);
    }
    settle->elapsed += g_gameTracker.timeMult;
    // The clamp keeps the blend factor at 1 or less: 9.5 + 1 against a duration of 10 becomes 10.
    // Landing exactly on the duration does not clear the flag until the next step.
    if (settle->elapsed > settle->duration) {
        settle->elapsed = settle->duration;
        ClearHeaderFlags(instance, kPhysObSettling);
    }
    Quaternion blended;
    MATH_QuaternionSlerp(settle->elapsed / settle->duration, settle->start, settle->end, &blended);
    // A probe length of 0 or a blocked line ends the turn here, leaving the rotation of the last
    // step that passed.
    if (settle->probeLength != 0.0f &&
        PHYSOB_ProbeOrientation(instance, blended, Vector(0.0f, 0.0f, 1.0f), settle->probeLength)) {
        Matrix m;
        m.FromQuaternion(blended);
        MATH_MatrixToEuler(&instance->rotation, m, EULER_ORDER_ZYX);
    } else {
        settle->elapsed = settle->duration;
        ClearHeaderFlags(instance, kPhysObSettling);
    }
    // The duration is returned even on the step that ends the turn, so a caller can't read
    // completion from it; the cleared header flag shows that.
    return settle->duration;
}

bool PHYSOB_ProbeOrientation(Instance* instance, const Quaternion& orientation, const Vector& direction,
                             float length) {
    Vector turned;
    orientation.RotateVector(&turned, direction);
    ProbeResult probe{};
    probe.start = instance->position;
    probe.end = instance->position;
    probe.end.x += turned.x * length;
    probe.end.y += turned.y * length;
    probe.end.z += turned.z * length;
    PHYS_LineProbe(kSettleProbeFlags, &probe, instance);
    // A hit of another kind still counts as a free line.
    return probe.kind != kProbeHitTerrain && probe.kind != kProbeHitBox;
}

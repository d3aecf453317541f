/*
 * Keeps an enemy on the ground or at its parent's side, and holds the motion helpers that build on
 * the result. RunJob calls Update, which probes the ground and then accepts the spot, goes back to
 * a remembered one, or reports a knock back. The probed, fall start and safe placements carry what
 * was learned from one run to the next. ENEMY_IntegrateMotion reads the ground flags and normal
 * that Update leaves behind. The module's job is not queued by its constructor but by Activate,
 * which ENEMY_RegisterJobs calls.
 */
#include "ai/states/follow_module.h"

#include <algorithm>
#include <cmath>

#include "ai/enemy/enemy_class.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/jobs/proximity_membership.h"
#include "ai/behaviour/state_requests.h"
#include "ai/states/enemy_state_machine.h"
#include "core/math/matrix.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr uint32_t kOwnerFrozen = 0x40;         // instance flags3: placed by someone else
constexpr uint32_t kEnemyNoFollowJob = 0x20000;  // record flag

float Dot3(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

void Post(Instance* owner, uint32_t id) {
    const uint32_t message[2] = {id, 0};
    ENEMY_DeliverMessage(owner, message);
}

EnemyPlacement PlacementOf(const Instance* owner) {
    return EnemyPlacement{owner->position, owner->previousPosition, owner->rotation, InstanceRef{nullptr, 0}};
}

const TuningBehaviourFlags* BehaviourFlags(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    return r ? reinterpret_cast<const TuningBehaviourFlags*>(ENEMY_FindTuning236(r->chain.current)) : nullptr;
}

}  // namespace

void FollowJob::Run() {
    module->RunJob();
}

EnemyFollowModule::EnemyFollowModule(Instance* owner)
    : job(owner, this),
      probed(PlacementOf(owner)),
      fallStart{owner->position, owner->previousPosition, {nullptr, 0}},
      safe{owner->position, owner->previousPosition, {nullptr, 0}},
      groundNormal(0.0f, 0.0f, 1.0f),
      attachOffset(0.0f, 0.0f, 0.0f),
      owner(owner),
      flags(kFollowOnGround),
      referenceHeight(owner->position.z),
      parent{nullptr, 0},
      ground{nullptr, 0},
      volumeLatch(false) {}

// The owner may have moved since construction, so the probe placement and reference height are
// taken afresh and the old fall start is dropped before the job is queued.
void EnemyFollowModule::Activate() {
    probed = PlacementOf(owner);
    flags = (flags | kFollowActive) & ~kFollowFallStart;
    referenceHeight = owner->position.z;
    AI_PushPostPhysicsJob(owner, &job, 0);
}

void EnemyFollowModule::SnapToGround() {
    Activate();
    const GroundProbeResult r = ENEMY_ProbeGround(this, referenceHeight, true, GetValidParent() != nullptr);
    if (r.found && !r.surfaceFlag) {
        // The owner is moved onto the ground first, so that both saves record the corrected
        // placement.
        RestoreProbedClamped();
        SaveFallStart();
        SaveSafePlacement();
    } else {
        flags &= ~kFollowFallStart;
    }
}

void EnemyFollowModule::AttachTo(Instance* p, const Vector& offset, const Vector& euler) {
    INSTANCE_RefSet(&parent, p);
    flags |= kFollowsParent;
    Matrix rotation;
    rotation.FromEulerZYX(euler);
    Matrix inverse;
    // The transpose of a pure rotation is its inverse. The offset is thus stored in the parent's
    // own frame, and Update can turn it by whatever rotation the parent has later.
    MATH_TransposeRotation(&inverse, rotation);
    MATH_TransformPoint(&attachOffset, inverse, offset);
}

Instance* EnemyFollowModule::GetValidParent() const {
    return INSTANCE_RefGet(&parent);
}

void EnemyFollowModule::RestoreProbedClamped() {
    const float s = ENEMY_GetStepLimit(owner);
    // Height changes by at most the step limit per call: with a limit of 20, ground found 50
    // higher lifts the owner by 20. A limit of 0 leaves its height as it is.
    probed.position.z = owner->position.z + std::clamp(probed.position.z - owner->position.z, -s, s);
    ApplyPlacement(probed);
}

void EnemyFollowModule::Settle() {
    flags = (flags & ~(kFollowOnGround | kFollowSurfaceFlag)) | kFollowOnGround;
}

void EnemyFollowModule::RunJob() {
    const EnemyRecord* record = ENEMY_GetRecord(owner);
    if (!record || (record->anim.flags & kAnimRagdollActive) || (owner->flags3 & kOwnerFrozen)) return;
    // An enemy placed by its own type's code keeps where that code put it.
    if (!(flags & kFollowType8)) Update();
    if (const TuningBehaviourFlags* b = BehaviourFlags(owner); b && (b->bits & 0x2)) {
        const bool inside = record->membership.submerged != 0;
        // Both bits are rewritten on each run for these enemies, so a change made to them
        // elsewhere lasts only until the next job.
        flags = inside ? (flags | kFollowNoGroundProbe) & ~kFollowActive
                       : (flags & ~kFollowNoGroundProbe) | kFollowActive;
        // The latch makes the state change happen once per crossing instead of on each run. It
        // starts false, so an enemy that begins inside switches on its first run.
        if (inside != volumeLatch) {
            volumeLatch = inside;
            STATE_Finish(owner, 0, true);
            if (inside && b->animation) {
                const WaitRequest wait{b->animation, -1, 1};
                ENEMY_RequestStateKind1(owner, kStateRowWait, &wait);
            } else {
                ENEMY_RequestState(owner, kStateRowIdle);
            }
        }
    }
    ENEMY_CheckWaterDeath(owner);
    // Taken after Update has settled the position, as the height the next run's probe starts from.
    referenceHeight = owner->position.z;
}

void EnemyFollowModule::Update() {
    Instance* p = GetValidParent();
    if (p) {
        Vector point = attachOffset;
        // Without a parent matrix the offset is added unturned.
        if ((flags & kFollowsParent) && p->matrices) MATH_TransformDirection(&point, p->matrices[0], attachOffset);
        point.Add(p->position);
        point.w = owner->position.w;
        PlaceAt(point);
        if (p->unitId != owner->unitId) INSTANCE_SetUnit(owner, p->unitId);
    }
    // Where the ground was last found good: a move is judged against it.
    const Vector last = probed.position;
    GroundProbeResult r = ENEMY_ProbeGround(this, referenceHeight, !(flags & kFollowActive), p != nullptr);
    if (!p) {
        if (r.found && r.surfaceFlag) {
            const float dx = probed.position.x - fallStart.position.x;
            const float dy = probed.position.y - fallStart.position.y;
            const float dz = probed.position.z - fallStart.position.z;
            // Flagged ground is accepted only less than 100 units from the fall start, compared as
            // squares: an offset of (50, 50, 50) gives 7500 and passes, (60, 80, 0) gives 10000
            // and does not. The fall start is not saved here, so creeping along such ground cannot
            // extend the reach.
            if ((flags & kFollowFallStart) && dx * dx + dy * dy + dz * dz < 10000.0f) {
                if (flags & kFollowActive) RestoreProbedClamped();
                Settle();
                SaveSafePlacement();
                return;
            }
        } else if (r.found) {
            const bool movedX = last.x != owner->position.x;
            const bool movedY = last.y != owner->position.y;
            // A rise above the limit is refused only for an active follower whose x and y have
            // both changed since the last probed placement.
            if (!(flags & kFollowActive) || !movedX || !movedY ||
                probed.position.z - owner->position.z <= kGroundRefuseHeight) {
                if (flags & kFollowActive) RestoreProbedClamped();
                Settle();
                SaveFallStart();
                SaveSafePlacement();
                groundNormal = r.normal;
                return;
            }
        }
        if (flags & kFollowActive) {
            // Copied before RestoreFallStart can move the owner, as the starting point of the
            // sideways step below.
            Vector base = owner->position;
            if (flags & kFollowFallStart) {
                RestoreFallStart();
                const GroundProbeResult again = ENEMY_ProbeGround(this, fallStart.position.z, true, false);
                if (again.found && !again.surfaceFlag) {
                    Post(owner, kMsgGroundRestored);
                    RestoreSafePlacement();
                    Settle();
                    groundNormal = again.normal;
                    return;
                }
                r = again;
                // The fall start gave no firm ground, so the step starts from the safe placement,
                // and the fall start is forgotten so that later runs do not try it again.
                base = safe.position;
                flags &= ~kFollowFallStart;
            }
            if (!(flags & kFollowFallStart) && r.found) {
                // Steps 30 units along the horizontal part of the normal, away from the slope: a
                // normal of (0.6, 0, 0.8) moves 18 in x. A level normal gives no step at all.
                Vector step(r.normal.x * 30.0f, r.normal.y * 30.0f, 0.0f);
                step.Add(base);
                step.w = owner->position.w;
                PlaceAt(step);
                // The step must land on ground the move test would take:
                // the refused ledge found again is no way out.
                const GroundProbeResult stepped =
                    ENEMY_ProbeGround(this, referenceHeight, !(flags & kFollowActive), false);
                if (stepped.found && probed.position.z - owner->position.z <= kGroundRefuseHeight) {
                    RestoreProbedClamped();
                    groundNormal = stepped.normal;
                    return;
                }
            }
        }
        // Reached when no placement was accepted; an enemy with ground probing switched off gets
        // no message.
        if (!(flags & kFollowNoGroundProbe)) Post(owner, kMsgKnockBack);
        flags = r.found ? flags | kFollowOnGround : flags & ~kFollowOnGround;
    } else if (r.found) {
        if (!r.surfaceFlag && (flags & kFollowActive)) {
            Settle();
            SaveFallStart();
            SaveSafePlacement();
            groundNormal = r.normal;
            // The parent decides where the owner is, so the ground is only recorded and the
            // owner's height is not pulled to it.
            owner->groundPoint = probed.position;
            return;
        }
        flags |= kFollowOnGround;
    }
    if (!r.found) flags &= ~kFollowOnGround;
    // Paths that accepted a spot have returned already; the rest take their flag and normal from
    // the latest probe kept in r.
    flags = r.surfaceFlag ? flags | kFollowSurfaceFlag : flags & ~kFollowSurfaceFlag;
    groundNormal = r.normal;
}

float ENEMY_GetStepLimit(Instance* instance) {
    const EnemyData* data = ENEMY_GetData(instance);
    // Without data the limit is 0, which makes RestoreProbedClamped keep the owner's height.
    return data ? float(data->stepLimit) : 0.0f;
}

void ENEMY_IntegrateMotion(Instance* instance, float dt, float g) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    Vector& v = instance->velocity;
    Vector& a = instance->acceleration;
    const uint32_t f = r->follow.flags;
    // Gravity is set only in the air. On unflagged ground the stored acceleration is used
    // unchanged.
    if (!(f & kFollowOnGround)) {
        a.z = g;
    } else if (f & kFollowSurfaceFlag) {
        const Vector& n = r->follow.groundNormal;
        const float h = Dot3(n, v);
        // A negative value means the velocity points into the plane; that part is removed, and a
        // velocity leaving the plane is not touched.
        if (h < 0.0f) {
            v.x -= h * n.x;
            v.y -= h * n.y;
            v.z -= h * n.z;
            if (v.Length() < 300.0f) {
                // Gravity less its part into the plane: the slide along it.
                const float gn = g * n.z;
                // With n (0.6, 0, 0.8) and g -1000, gn is -800 and the result is (480, 0, -360),
                // which is at right angles to n. From a speed of 300 on, the slide gains no more.
                a = Vector(-gn * n.x, -gn * n.y, g - gn * n.z, a.w);
            } else {
                a = Vector(0.0f, 0.0f, 0.0f, 0.0f);
            }
        }
    }
    const float half = 0.5f * dt * dt;
    // Position moves before velocity changes, because the formula needs the velocity from the
    // start of the step.
    instance->position.x += v.x * dt + a.x * half;
    instance->position.y += v.y * dt + a.y * half;
    instance->position.z += v.z * dt + a.z * half;
    instance->position.w += v.w * dt + a.w * half;
    v.x += a.x * dt;
    v.y += a.y * dt;
    v.z += a.z * dt;
    v.w += a.w * dt;
}

Vector* ENEMY_ComputeLaunchVelocity(Vector* out, Instance* instance, const LaunchParams* launch) {
    *out = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    const auto* movement = r ? reinterpret_cast<const TuningMovement*>(ENEMY_FindTuning068(r->chain.current)) : nullptr;
    if (!movement || movement->launchCoefficient == 0.0f) return out;
    const float ratio = launch->height / movement->launchCoefficient * 1920.0f;
    // A height the coefficient cannot reach (or a broken value) launches
    // nothing rather than a vector of NaNs.
    if (!(ratio > 0.0f) || !std::isfinite(ratio)) return out;
    // The speed grows with the square root of the height: a height of 100 with a coefficient of
    // 1920 gives a ratio of 100 and a speed of 10. The sign makes the unturned launch point along
    // negative y.
    const float s = -std::sqrt(ratio);
    // The launch pitch is in whole turns, so 0.25 is 90 degrees, whereas yaw goes to the sine and
    // cosine directly as radians.
    const float pitch = -2.0f * 3.14159265f * launch->pitch;
    Matrix m = MATH_IdentityMatrix;
    m.RotateXSinCos(std::sin(pitch), std::cos(pitch));
    m.RotateZSinCos(std::sin(launch->yaw), std::cos(launch->yaw));
    MATH_TransformDirection(out, m, Vector(0.0f, s, 0.0f, 0.0f));
    return out;
}

void ENEMY_RegisterJobs(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || (r->flags & kEnemyThinkingRemoved)) return;
    if (r->tree.root) AI_PushJob(instance, &r->tree, 6);
    AI_PushJob(instance, &r->tuningRefresh, 0);
    AI_PushJob(instance, &r->perception.job, 1);
    AI_PushJob(instance, &r->memoryJob, 0);
    AI_PushPostPhysicsJob(instance, &r->membership, 2);
    // Activate queues the follow job itself, so skipping it leaves the module without one.
    if (!(r->flags & kEnemyNoFollowJob)) r->follow.Activate();
    AI_PushPostPhysicsJob(instance, &r->nav.job, 1);
    AI_PushJob(instance, &r->motionWatch, 3);
    AI_PushPostInstanceJob(instance, &r->proxyPose, 0);
    // This must follow Activate, which sets kFollowActive and would otherwise undo the change.
    if (const TuningBehaviourFlags* b = BehaviourFlags(instance); b && (b->bits & 0x1))
        r->follow.flags = (r->follow.flags | kFollowNoGroundProbe) & ~kFollowActive;
}

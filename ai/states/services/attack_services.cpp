/*
 * Turns an enemy's attack into action: it works out where the target is, aims at it, tests whether
 * a blow or shot can reach it, and delivers the hit, throw or shot. An attack block names its
 * target by perception slot, by instance or as a bare point, tried in that order, and the
 * references are checked again at each lookup because the target may vanish mid-attack. Aim
 * points, probe settings and state channels live in the enemy record, which the functions that
 * need it fetch anew. Results leave as messages to the target or weapon, or as state requests for
 * the next attack stage.
 */
#include "ai/states/services/attack_services.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/state_requests.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/states/services/move_services.h"
#include "ai/states/perception.h"
#include "ai/states/state_params.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/util/random.h"
#include "objects/projectiles/projectile_payloads.h"
#include "ai/enemy/enemy_services.h"
#include "ai/states/state_registry.h"
#include "physics/collision_classes.h"
#include "objects/physob_events.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/contact.h"
#include "physics/line_probes.h"
#include "physics/rigid_body.h"
#include "ai/states/services/voice_death.h"
#include "platform/host/host.h"
#include "player/equipment/equipment.h"
#include "player/player_machine.h"
#include "world/eventcode/event_services.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/instance/instance_messages.h"
#include "world/game_tracker.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

// Compared with the sine of half the angle turned in a frame, so paths that turn less than about
// 0.016 radians per frame are predicted as straight lines. This also keeps the radius division
// away from zero.
constexpr float kCirclingLimit = 0.008f;
constexpr float kThrowGravity = 3.0f;
constexpr float kThrowShortest = 30.0f;
constexpr float kThrowLongest = 120.0f;
constexpr int32_t kThrowSteps = 10;
constexpr float kLeadFactor = 15.707963f;
constexpr float kThrowSpin = 0.5f;

// The angle each movement mode adds to a heading; modes without a case add nothing. Both heading
// functions below use this table, which is what keeps them inverses of each other.
float ModeAngle(int32_t mode) {
    switch (mode) {
        case 2: return kMathPi;
        case 3: return -kMathHalfPi;
        case 4: return kMathHalfPi;
        default: return 0.0f;
    }
}

// The two bounds may come in either order, and equal bounds mean no limit at all. With bounds 10
// and -10, a value of 25 becomes 10; with bounds 0 and 0 it stays 25.
void Clamp(float* value, float a, float b) {
    if (a == b) return;
    *value = std::fmax(std::fmin(a, b), std::fmin(std::fmax(a, b), *value));
}

}  // namespace

// Gives the target's position t time units ahead, along a circle when the player is turning and a
// straight line otherwise. The velocity and turn rate come from the enemy's own record, which
// holds them for the player only.
void ENEMY_PredictTargetPosition(Instance* instance, Instance* target, Vector* out, float t) {
    *out = target->position;
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    // Other targets, and predictions shorter than one time unit, keep the current position already
    // written to out.
    if (!r || t < 1.0f || target != g_gameTracker.playerInstance.Get()) return;
    const Vector& v = r->playerVelocity;
    const float w = r->playerTurnRate;
    const float f = g_gameTracker.timeMult;
    const float speedSq = v.x * v.x + v.y * v.y + v.z * v.z;
    // Since cos((pi - a) / 2) equals sin(a / 2), this is the sine of half the turn made in one
    // frame. With a velocity of 10, a time factor of 1 and a turn rate of 0.1, c is about 0.05 and
    // the radius below about 100.
    const float c = std::cos((kMathPi - f * std::fabs(w)) * 0.5f);
    if (c > kCirclingLimit && speedSq > 1.0f) {
        // The chord of one frame, |v| f, spans the angle f |w| of a circle of
        // radius |v| f / (2 sin(f |w| / 2)); c is that sine.
        const float radius = std::sqrt(speedSq) * f / (2.0f * c);
        const float horizontal = std::sqrt(v.x * v.x + v.y * v.y);
        if (horizontal > 0.0f) {
            // The arm runs from the circle's centre to the target, at right angles to the
            // horizontal velocity. Its side depends on the sign of the turn rate. Subtracting it
            // from the position gives the centre, and adding the turned arm gives the future
            // point; the height stays as it is.
            Vector arm(-v.y / horizontal * radius, v.x / horizontal * radius, 0.0f);
            if (w > 0.0f) arm = Vector(-arm.x, -arm.y, 0.0f);
            Vector turned;
            MATH_RotateXY(&turned, arm, w * t);
            *out = Vector(target->position.x - arm.x + turned.x, target->position.y - arm.y + turned.y,
                          target->position.z, target->position.w);
            return;
        }
    }
    *out = Vector(target->position.x + v.x * t, target->position.y + v.y * t, target->position.z + v.z * t,
                  target->position.w);
}

// The first two limits bound pair[0] and the last two pair[1]; each pair is independent, so one
// value can be limited while equal bounds leave the other free.
void ENEMY_ClampToRanges(const float limits[4], float pair[2]) {
    Clamp(&pair[0], limits[0], limits[1]);
    Clamp(&pair[1], limits[2], limits[3]);
}

// The sum is wrapped, so mode 3 at heading 0.5 gives 0.5 - 1.571 + 6.283 = 5.212 rather than a
// negative angle.
float ENEMY_HeadingOffsetForMode(int32_t mode, float heading) {
    return MATH_WrapAngle2Pi(heading + ModeAngle(mode));
}

// Undoes ENEMY_HeadingOffsetForMode for the same mode: 5.212 in mode 3 goes back to 0.5. Using a
// different mode for the two calls leaves the heading turned.
float ENEMY_HeadingRemoveModeOffset(int32_t mode, float heading) {
    return MATH_WrapAngle2Pi(heading - ModeAngle(mode));
}

// Gravity is signed here and must be negative to pull down: after 10 time units a gravity of -3
// lowers the point by 150. ENEMY_ThrowVelocity instead takes its gravity as a positive constant.
void MATH_BallisticPoint(Vector* out, float t, const Vector& start, const Vector& velocity, float gravity) {
    *out = Vector(start.x + velocity.x * t, start.y + velocity.y * t, start.z + velocity.z * t, start.w);
    out->z += t * t * gravity * 0.5f;
}

// Tests whether either point lies strictly inside a sphere hung from a bone. The sphere starts at
// the bone's position, but its offset turns with the instance's rotation, not with the bone's.
bool ENEMY_TestHitVolume(Instance* instance, int32_t bone, float radius, float x, float y, float z,
                         const Vector points[2]) {
    const ObjectData* object = instance->object;
    // The order matters: the model index is checked before it selects a model, whose segment count
    // then bounds the bone index. A radius of zero or less switches the volume off.
    if (bone < 0 || radius <= 0.0f || !instance->matrices || !object || instance->model < 0 ||
        instance->model >= object->modelCount || bone >= object->models[instance->model]->segmentCount)
        return false;
    Matrix turn;
    turn.FromEulerXYZ(instance->rotation);
    // The x and y offsets are given with the opposite sign to the instance's axes, so an x of 10
    // moves the centre 10 units along the negative x axis.
    const float local[3] = {-x, -y, z};
    Vector centre = instance->matrices[bone].Row(3);
    for (int32_t i = 0; i < 3; ++i) {
        const Vector axis = turn.Row(i);
        centre.x += local[i] * axis.x;
        centre.y += local[i] * axis.y;
        centre.z += local[i] * axis.z;
    }
    for (int32_t i = 0; i < 2; ++i)
        if (MATH_Distance(centre, points[i]) < radius) return true;
    return false;
}

// Adds the target's angular motion around the centre to a heading, but only when both turn the
// same way, so a lead never shrinks or reverses the swing.
float ENEMY_AngularLead(Instance* target, const Vector& centre, float heading) {
    const float f = g_gameTracker.timeMult;
    // Without a target, both frames' matrices or any elapsed time there is no velocity to measure,
    // and the result is 0, not the heading passed in.
    if (!target || !target->matrices || !target->previousMatrices || f == 0.0f) return 0.0f;
    const Vector now = target->matrices[0].Row(3);
    const Vector before = target->previousMatrices[0].Row(3);
    const float ox = target->position.x - centre.x;
    const float oy = target->position.y - centre.y;
    const float lengthSq = ox * ox + oy * oy;
    if (lengthSq == 0.0f) return 0.0f;
    const float vx = (now.x - before.x) / f;
    const float vy = (now.y - before.y) / f;
    // The cross product over the squared distance is the angular speed, positive for clockwise
    // motion. A target at offset (100, 0) moving at (0, -5) gives 500 / 10000 = 0.05, which the
    // factor scales to about 0.785.
    const float lead = (vx * oy - vy * ox) / lengthSq * kLeadFactor;
    // Zero counts as positive here. With that lead of 0.785 a heading of 1 becomes 1.785, while a
    // heading of -1 is returned unchanged.
    return (lead >= 0.0f) == (heading >= 0.0f) ? heading + lead : heading;
}

// Searches by halving for a flight time between 30 and 120 whose launch needs about the given
// speed and climbs no steeper than 45 degrees. Ten halvings narrow the range of 90 to under 0.1.
Vector ENEMY_ThrowVelocity(const Vector& from, const Vector& to, float speed) {
    float low = kThrowShortest;
    float high = kThrowLongest;
    Vector v(0.0f, 0.0f, 0.0f);
    float lift = 0.0f;
    for (int32_t i = 0; i < kThrowSteps; ++i) {
        const float t = 0.5f * (low + high);
        v = Vector((to.x - from.x) / t, (to.y - from.y) / t, (to.z - from.z) / t);
        // The upward speed that still reaches the target's height after gravity has acted for t:
        // the plain climb rate plus half of gravity times t.
        lift = v.z + 0.5f * kThrowGravity * t;
        const float flatSq = v.x * v.x + v.y * v.y;
        const float sq = flatSq + lift * lift;
        // Too steep means a shorter flight, too fast a longer one. For a level throw of 3000 at
        // speed 90, t = 75 needs 40 across and 112.5 up, so high drops to 75; 52.5 is also too
        // steep; 41.25 needs about 95.5 in total, so low rises to 41.25.
        if (lift * lift > flatSq)
            high = t;
        else if (sq >= speed * speed)
            low = t;
        else
            high = t;
    }
    // The direction comes from the last time tried, but the length is forced to the given speed. A
    // target that no time in the range suits is therefore still thrown at, with the arc only
    // pointing toward it.
    Vector launch(v.x, v.y, lift);
    const float length = launch.Length();
    if (length > 0.0f) launch = Vector(launch.x / length * speed, launch.y / length * speed, launch.z / length * speed);
    return launch;
}

// Throws the carried object at the target's predicted position, or just lets go of it when the
// target, the tuning or a positive throw speed is absent. In every case the object is detached and
// the caller's reference is cleared.
void ENEMY_ThrowCarried(Instance* instance, InstanceRef* object, Instance* target, float leadTime) {
    // The serial tells the referenced object from a later one using the same instance memory; a
    // mismatch counts as no object.
    Instance* o = object->instance && object->instance->serial == object->serial ? object->instance : nullptr;
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const auto* carry = r ? reinterpret_cast<const TuningCarry*>(ENEMY_FindTuning224(r->chain.current)) : nullptr;
    if (o && target && carry && carry->throwSpeed > 0.0f) {
        Vector p;
        ENEMY_PredictTargetPosition(instance, target, &p, leadTime);
        const float speed = carry->throwSpeed;
        const Vector v = ENEMY_ThrowVelocity(o->position, p, speed);
        if (RigidBody* body = o->physicsBody) {
            // About the horizontal axis across the throw, so it tumbles
            // forward.
            const float flat = std::hypot(v.x, v.y);
            // The launch velocity was scaled to the throw speed, so the ratio is 1 and the spin
            // 0.5, unless the launch velocity is zero.
            const float spin = v.Length() / speed * kThrowSpin;
            const Vector axis = flat > 0.0f ? Vector(v.y / flat * spin, -v.x / flat * spin, 0.0f) : Vector(0, 0, 0);
            PHYS_SetBodyAngularVel(body, axis);
            PHYS_SetBodyLinearVel(body, v);
            PHYS_SetBodyPosition(body, o->position);
        }
    }
    // Detaching needs the reference, so it must come before the reference is cleared.
    ENEMY_DetachCarried(*object, instance);
    *object = InstanceRef{nullptr, 0};
}

// The result tells whether the target itself supplied the point; a null target or one that gives
// no answer yields the fallback and false.
bool ENEMY_GetTargetAimOffset(Vector* out, Instance* target, const Vector& fallback) {
    if (const Vector* v = target ? MSG_Query<kQueryRaisedPoint>(target) : nullptr) {
        *out = *v;
        return true;
    }
    *out = fallback;
    return false;
}

// ---------------------------------------------------------------------------
// The attack block's target.

namespace {

constexpr uint32_t kAnimAimPose = 0x4;  // the controller's aim-pose bit
constexpr uint32_t kAttackCompanionPoint = 0x10000000;  // record flag bit 28
constexpr uint32_t kAttackNoProbeKept = 0x8000000;      // record flag bit 27
constexpr float kStrikeLower = 100.0f;
constexpr float kStrikeRaise = 400.0f;
constexpr float kBallisticAimReach = 4000.0f;
constexpr float kLineOfFireReach = 15000.0f;
constexpr int32_t kUseTuningOffset = 192;
constexpr int32_t kCompanionTuningOffset = 244;
constexpr int32_t kWeaponMuzzleEntry = 15;

const EnemyAttackRecord* RecordOf(const AttackBlock* block) {
    return static_cast<const EnemyAttackRecord*>(block->record);
}

Instance* LiveInstance(const InstanceRef& ref) { return INSTANCE_RefGet(&ref); }

// The instance's answer to a query as a vector record, or null.
template <auto query>
const Vector* QueryVector(Instance* target) {
    return target ? MSG_Query<query>(target) : nullptr;
}

// The point a blow or shot aims at on an instance: the translation of the
// matrix it answers to query 11 lowered by 100, else 400 above its origin.
Vector StrikePointOf(Instance* target) {
    if (const Matrix* m = MSG_Query<kQueryAimMatrix>(target)) {
        Vector p = m->Row(3);
        p.z -= kStrikeLower;
        p.w = 0.0f;
        return p;
    }
    return Vector(target->position.x, target->position.y, target->position.z + kStrikeRaise);
}

Vector Plus(const Vector& a, const Vector& b) { return Vector(a.x + b.x, a.y + b.y, a.z + b.z); }

// The kind-10 request for the block's target with another record and mode.
void RequestForTarget(AttackRequest* request, const AttackBlock* block, const void* record, int32_t mode) {
    if (PerceptionTarget* slot = ENEMY_AttackSlot(block))
        AI_InitTargetRequest(request, slot, record, mode);
    else if (Instance* target = LiveInstance(block->targetInstance))
        AI_InitInstanceRequest(request, target, record, mode);
    else
        AI_InitPointRequest(request, block->targetPoint, record, mode);
}

// A reference that was set but whose target is gone.
bool TargetGone(const AttackBlock* block) {
    if (block->targetSlot.slot) return ENEMY_AttackSlot(block) == nullptr;
    if (block->targetInstance.instance) return LiveInstance(block->targetInstance) == nullptr;
    return false;
}

}  // namespace

// Null both when no slot was set and when the slot has since been given up or reused; TargetGone
// tells the two apart.
PerceptionTarget* ENEMY_AttackSlot(const AttackBlock* block) {
    const PerceptionSlotRef ref{block->targetSlot.slot, block->targetSlot.serial};
    return ref.slot && EnemyPerception::IsSlotRefValid(ref) ? ref.slot : nullptr;
}

// A valid slot answers even when its own instance is gone, so the result can be null without the
// block's instance being tried. Attacks on a bare point give null too.
Instance* ENEMY_GetAttackTarget(const AttackBlock* block) {
    if (PerceptionTarget* slot = ENEMY_AttackSlot(block)) return slot->Target();
    return LiveInstance(block->targetInstance);
}

// Fills one picture of the target for the hit and shot tests. Slot targets use the remembered
// positions, which may differ from where the target is now; instance targets are read live; a bare
// point fills every position with itself.
void ENEMY_EvalAttackTarget(AttackTargetEval* out, Instance* instance, const AttackBlock* block) {
    *out = AttackTargetEval{};
    const EnemyAttackRecord* attack = RecordOf(block);
    if (PerceptionTarget* slot = ENEMY_AttackSlot(block)) {
        out->targetPoint = out->aimPoint = out->position = slot->position;
        out->point = slot->point;
        out->strikePoint = slot->seenPosition;
        out->target = slot->Target();
        out->valid = ENEMY_IsAttackTargetValid(slot->position, instance, slot, block);
        out->lineBlocked = (slot->flags & kTargetLineCrowded) != 0;
        constexpr uint32_t inner = kTargetInnerLeftClear | kTargetProbesAtMemory | kTargetInnerRightClear;
        // All three bits must be set: together they are 0x7000, so a slot with 0x5000 does not
        // count as clear.
        out->sidesClear = (slot->flags & inner) == inner;
    } else if (Instance* target = LiveInstance(block->targetInstance)) {
        out->position = target->position;
        out->point = out->strikePoint = StrikePointOf(target);
        out->targetPoint = out->aimPoint = Plus(out->point, ENEMY_AimOffsetOf(target));
        // The aim point keeps the offset's horizontal shift but takes the height of the target's
        // origin, unlike targetPoint.
        out->aimPoint.z = target->position.z;
        out->target = target;
        out->valid = 1;
        // No probes are kept for a plain instance or point, so its sides are taken to be clear.
        out->sidesClear = 1;
    } else if (TargetGone(block)) {
        // Leaves out at its reset values instead of falling back to the stored point, which no
        // longer describes the target.
        return;
    } else {
        out->targetPoint = out->aimPoint = out->position = out->point = out->strikePoint = block->targetPoint;
        out->valid = 1;
        out->sidesClear = 1;
    }
    if (attack && (attack->flags & kAttackCompanionPoint)) {
        ENEMY_GetTargetAimOffset(&out->companionPoint, out->target, out->targetPoint);
    } else {
        // The target is passed on only for records with the companion flag. Others see null here
        // even for a live target and must ask ENEMY_GetAttackTarget.
        out->target = nullptr;
        out->companionPoint = Vector(0.0f, 0.0f, 0.0f);
    }
}

// Points the enemy at its target at the start of an attack and stores the target's height in the
// block. Only a slot target touches the perception's noProbe setting.
void ENEMY_InitAttackTarget(Instance* instance, AttackBlock* block) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    const EnemyAttackRecord* attack = RecordOf(block);
    Vector point = block->targetPoint;
    Vector position = block->targetPoint;
    if (PerceptionTarget* slot = ENEMY_AttackSlot(block)) {
        Vector sway;
        ENEMY_AimSwayOffset(&sway, block, slot->point, instance);
        point = Plus(slot->point, sway);
        position = slot->position;
        // Record flag bit 27 sets noProbe to 0 for the attack; without that bit, or without a
        // record, it becomes 1.
        r->perception.noProbe = attack && (attack->flags & kAttackNoProbeKept) ? 0 : 1;
    } else if (Instance* target = LiveInstance(block->targetInstance)) {
        point = Plus(target->position, ENEMY_AimOffsetOf(target));
        position = target->position;
    }
    ENEMY_AimAt(instance, point, position);
    block->targetHeight = position.z;
}

// Returns null for a null weapon, so callers can pass the result of ENEMY_GetWeapon straight in
// and test only the record.
const EnemyWeaponRecord* ENEMY_GetWeaponRecord(Instance* weapon) {
    const uint64_t answer = weapon ? INSTANCE_Query(weapon, kQueryEquipmentRecord) : 0;
    return ENEMY_MessageRecordOf<EnemyWeaponRecord>(uint32_t(answer), kQueryEquipmentRecord);
}

// Only entries 0 and 1 exist; other numbers give null instead of reading past them. The aiming and
// line tests use entry 0.
Instance* ENEMY_GetWeapon(Instance* instance, int32_t which) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    return r && (which == 0 || which == 1) ? LiveInstance(r->carry[which].child) : nullptr;
}

namespace {

// Where the enemy's shots leave from: the weapon's position, else the
// enemy's weapon point (query 211, in its root's frame), else its position.
Vector WeaponOrigin(Instance* instance, Instance* weapon) {
    if (weapon) return weapon->position;
    if (const Vector* local = QueryVector<kQueryAimOffset>(instance)) {
        if (instance->matrices) {
            const Matrix& root = instance->matrices[0];
            Vector p = root.Row(3);
            for (int32_t i = 0; i < 3; ++i) {
                const Vector axis = root.Row(i);
                const float c = i == 0 ? local->x : i == 1 ? local->y : local->z;
                p.x += c * axis.x;
                p.y += c * axis.y;
                p.z += c * axis.z;
            }
            return p;
        }
    }
    return instance->position;
}

// The launch direction that carries a shot of that speed under the gravity
// (negative: down) from the origin to the target, the lower of the two
// arcs; false when the target is out of reach.
bool BallisticAim(Vector* out, const Vector& target, const Vector& origin, float speed, float gravity) {
    const float dx = target.x - origin.x, dy = target.y - origin.y, dz = target.z - origin.z;
    const float flat = std::sqrt(dx * dx + dy * dy);
    if (speed <= 0.0f || flat <= 0.0f) return false;
    const float g = -gravity;
    const float v2 = speed * speed;
    // The discriminant of the launch angle equation; negative means the speed is too low for the
    // distance. At speed 100, gravity -1 and a level 5000 it is 7.5e7, giving a tangent of (10000
    // - 8660) / 5000 = 0.268, or about 15 degrees.
    const float root = v2 * v2 - g * (g * flat * flat + 2.0f * dz * v2);
    if (root < 0.0f) return false;
    const float angle = std::atan((v2 - std::sqrt(root)) / (g * flat));
    *out = Vector(dx / flat * std::cos(angle), dy / flat * std::cos(angle), std::sin(angle));
    return true;
}

}  // namespace

// Stores the point the pose aims at. For a type 2 weapon with gravity, that is a point 4000 units
// along the launch direction, so the weapon is raised for the arc instead of pointing straight at
// the target.
void ENEMY_SetAimPoint(Instance* instance, const Vector& point, const Vector& targetPosition, bool alternative) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    (void)targetPosition;
    Vector aim = point;
    Instance* weapon = ENEMY_GetWeapon(instance, 0);
    const EnemyWeaponRecord* w = ENEMY_GetWeaponRecord(weapon);
    if (w && w->type == 2 && w->gravity != 0.0f) {
        const Vector origin = WeaponOrigin(instance, weapon);
        Vector direction;
        // A shot that must drop onto its target keeps the plain point.
        if (BallisticAim(&direction, point, origin, float(w->speed), w->gravity) && direction.z > 0.0f)
            aim = Vector(origin.x + direction.x * kBallisticAimReach, origin.y + direction.y * kBallisticAimReach,
                         origin.z + direction.z * kBallisticAimReach);
    }
    if (alternative)
        r->anim.lookPoint = aim;
    else
        r->anim.aimPoint = aim;
}

void ENEMY_AimAt(Instance* instance, const Vector& point, const Vector& targetPosition) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    r->anim.flags |= kAnimAimPose;
    ENEMY_SetAimPoint(instance, point, targetPosition, false);
}

// Drops only the pose bit; the last aim point stays in the record until the next
// ENEMY_SetAimPoint.
void ENEMY_ClearAimPose(Instance* instance) {
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->anim.flags &= ~kAnimAimPose;
}

void ENEMY_AimSwayOffset(Vector* out, const AttackBlock*, const Vector&, Instance*) {
    *out = Vector(0.0f, 0.0f, 0.0f);
}

// A slot counts as valid while the instance it remembers still exists; how old the memory is plays
// no part.
bool ENEMY_IsAttackTargetValid(const Vector&, Instance*, PerceptionTarget* slot, const AttackBlock*) {
    return slot && slot->Target() != nullptr;
}

// Starts the follow-up attack named in the current record, the aimed one when both are present.
// False means nothing was requested, and ENEMY_EndAttack then goes to recovery.
bool ENEMY_ChainAttack(Instance* instance, const AttackBlock* block) {
    const EnemyAttackRecord* attack = RecordOf(block);
    if (!attack || TargetGone(block)) return false;
    const uint8_t* aim = attack->followAim.Get();
    const uint8_t* melee = attack->followMelee.Get();
    if (!aim && !melee) return false;
    AttackRequest request;
    RequestForTarget(&request, block, aim ? aim : melee, aim ? 0 : 4);
    return ENEMY_RequestStateKind10(instance, aim ? kStateRowAttackAim : kStateRowAttackMelee, &request);
}

void ENEMY_EndAttack(Instance* instance, AttackBlock* block) {
    const EnemyAttackRecord* attack = RecordOf(block);
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    // Mode 2 is the mode ENEMY_StartMountedAttack gives its requests, so such an attack ends by
    // going back to the use-object state with the same target, never by chaining or recovering.
    if (block->mode == 2) {
        ActionRequest use;
        const void* dismount = r->chain.current ? ENEMY_FindTuning(r->chain.current, kUseTuningOffset) : nullptr;
        AI_InitActionRequestAtPoint(&use, block->targetPoint, dismount, nullptr, nullptr, 0);
        use.target = block->targetSlot;
        use.instance = block->targetInstance;
        ENEMY_RequestStateKind23(instance, kStateRowUseObject, &use);
        return;
    }
    // A follow-up may start directly only if the record has no recovery time; with recoverTicks of
    // 1 or more the recovery state comes first.
    if (attack && attack->recoverTicks < 1 && ENEMY_ChainAttack(instance, block)) return;
    ENEMY_RequestState(instance, kStateRowAttackRecover);
}

// Posts the record's damage to the target and marks the block as landed and done. The hit event is
// triggered on the attacker, not on the target.
void ENEMY_DeliverMeleeHit(Instance* instance, Instance* target, AttackBlock* block) {
    const EnemyAttackRecord* attack = RecordOf(block);
    if (!target || !attack) return;
    if (target == g_gameTracker.playerInstance.Get()) {
        char text[128];
        snprintf(text, sizeof text, "Enemy %s strikes player\n", ENEMY_InstanceName(instance));
        HOST_DebugOutput(text);
    }
    HitPayload* hit = MSG_NewHit(instance, instance, 0, attack->damage, 0, 0, 0, -1, attack->shotValue, 0, -1, 0,
                                 nullptr, nullptr, 255, -1, 0, &instance->position, 0, 1.0f);
    block->hitLanded = 1;
    block->strikeDone = 1;
    MSG_Post<kMsgHit>(target, hit);
    PHYSOB_TriggerEvent(instance, attack->hitEvent, 255, 0, nullptr);
}

// Tells the target that a strike is coming. When no message memory is left the warning is simply
// dropped, and the attack is unaffected.
void ENEMY_NotifyAttackTarget(Instance* instance, const EnemyAttackRecord* attack, Instance* target) {
    if (!target || !attack) return;
    auto* w = static_cast<StrikeWarning*>(MSG_Alloc(sizeof(StrikeWarning)));
    if (!w) return;
    const EnemyData* data = ENEMY_GetData(instance);
    w->flags = uint16_t(attack->warningWord);
    // Only the low 16 bits are kept, read as a signed number: 0x0001FFFE becomes -2.
    w->objectWord = data ? int16_t(data->spare4 & 0xFFFF) : 0;
    w->enemy = instance;
    w->value = attack->warningData;
    MSG_Post<kMsgStrikeWarning>(target, w);
}

void ENEMY_NotifyCurrentTarget(Instance* instance, const AttackBlock* block) {
    ENEMY_NotifyAttackTarget(instance, RecordOf(block), ENEMY_GetAttackTarget(block));
}

bool ENEMY_TestHitVolumeAt(Instance* instance, const AttackHitVolume& volume, const AttackTargetEval& eval) {
    // The blow touches when the volume reaches either the target's position or its perceived
    // point, so one of them being out of reach is not a miss.
    const Vector points[2] = {eval.position, eval.point};
    return ENEMY_TestHitVolume(instance, volume.bone, volume.radius, volume.x, volume.y, volume.z, points);
}

namespace {

// The direction turned about the vertical by the spread angle.
Vector Spread(const Vector& direction, float angle) {
    Vector out;
    MATH_RotateXY(&out, direction, angle);
    out.z = direction.z;
    return out;
}

Instance* ProbeInstance(const ProbeResult& probe) { return probe.instance.Get(); }

}  // namespace

// Probes from the weapon toward the target, turned sideways by the spread angle, and tells whether
// the first thing met is the target. The probe runs and the weapon is sent its end point even when
// target is null, which always gives false.
bool ENEMY_TestLineOfFire(Instance* instance, const Vector& targetPoint, Instance* target, float spread,
                          float vertical) {
    Instance* weapon = ENEMY_GetWeapon(instance, 0);
    const Vector origin = WeaponOrigin(instance, weapon);
    Vector d(targetPoint.x - origin.x, targetPoint.y - origin.y, targetPoint.z - origin.z);
    const float length = d.Length();
    if (length > 0.0f) d = Vector(d.x / length, d.y / length, d.z / length);
    d = Spread(d, spread);
    ProbeResult probe{};
    probe.start = origin;
    // The vertical value is a slope over the whole reach: 0.01 raises the end by 150 units.
    probe.end = Vector(origin.x + d.x * kLineOfFireReach, origin.y + d.y * kLineOfFireReach,
                       origin.z + d.z * kLineOfFireReach + vertical * kLineOfFireReach);
    PHYS_LineProbe(kProbeMaskActors, &probe, instance);
    if (weapon) MSG_Post<kMsgSecondPoint>(weapon, static_cast<const Vector*>(MSG_PushPoint(&probe.end)));
    return probe.kind != 0 && probe.kind != 3 && target && ProbeInstance(probe) == target;
}

bool ENEMY_ProbeHitsTarget(const ProbeResult* probe, const AttackBlock* block) {
    if (!probe || probe->kind != 2) return false;
    Instance* hit = probe->instance.Get();
    // Without this test, a probe that hit no instance would equal a target that no longer exists,
    // as both are null.
    if (!hit) return false;
    if (PerceptionTarget* slot = ENEMY_AttackSlot(block)) return hit == slot->Target();
    return hit == LiveInstance(block->targetInstance);
}

// Follows the shot's curve in short straight probes and fails on the first one that meets
// something other than the target.
bool ENEMY_IsShotArcClear(Instance* instance, const Vector& targetPoint, const AttackBlock* block) {
    Instance* weapon = ENEMY_GetWeapon(instance, 0);
    const EnemyWeaponRecord* w = ENEMY_GetWeaponRecord(weapon);
    // Shots of these kinds, or an enemy without a weapon record, have no arc to test, so this
    // check never holds them back; types other than 1 and 2 are refused.
    if (!w || w->type == 1 || (w->type == 2 && w->gravity == 0.0f)) return true;
    if (w->type != 2) return false;
    const Vector origin = WeaponOrigin(instance, weapon);
    const Vector goal(targetPoint.x, targetPoint.y, targetPoint.z + 50.0f);
    Vector direction;
    const float speed = float(w->speed);
    if (!BallisticAim(&direction, goal, origin, speed, w->gravity)) return false;
    const Vector velocity(direction.x * speed, direction.y * speed, direction.z * speed);
    const float flat = std::hypot(goal.x - origin.x, goal.y - origin.y);
    const float flight = flat / speed;
    // The top of the arc (where the climb ends), then the target: up to two
    // segments each.
    const float top = std::fmin(std::fmax(-velocity.z / w->gravity, 0.0f), flight);
    const float marks[5] = {0.0f, top * 0.5f, top, top + (flight - top) * 0.5f, flight};
    for (int32_t i = 0; i < 4; ++i) {
        // A shot launched downward has its top at 0, so the first two segments are empty and are
        // skipped.
        if (marks[i + 1] <= marks[i]) continue;
        ProbeResult probe{};
        MATH_BallisticPoint(&probe.start, marks[i], origin, velocity, w->gravity);
        MATH_BallisticPoint(&probe.end, marks[i + 1], origin, velocity, w->gravity);
        PHYS_LineProbe(kProbeMaskActors, &probe, instance);
        if (probe.kind != 0 && !ENEMY_ProbeHitsTarget(&probe, block)) return false;
    }
    return true;
}

// Chooses the point a shot is sent to, applies the difficulty factors and hands the weapon a fire
// record. The enemy only fills in the message; the weapon's handler of kMsgItemUse acts on it.
void ENEMY_FireShot(Instance* instance, const ShotOrder& order) {
    const EnemyWeaponRecord* w = ENEMY_GetWeaponRecord(order.weapon);
    if (!w) return;
    Vector origin = instance->position;
    // Bone numbers of 0x80 and above mean no bone, leaving the shot to start at the enemy's
    // position.
    if (w->bone < 0x80)
        if (const Matrix* m = INSTANCE_SegmentMatrixAt(instance, w->bone, "weapon bone")) origin = m->Row(3);
    const Vector& d = order.direction;
    const float range = w->range;
    const auto along = [&](float length) {
        return Vector(origin.x + d.x * length, origin.y + d.y * length, origin.z + d.z * length);
    };
    Vector shot;
    if (order.aim) {
        shot = order.pointChoice == 0 && w->type != 1 ? order.alternativePoint : order.targetPoint;
        const float dx = shot.x - origin.x, dy = shot.y - origin.y;
        const float flat = std::sqrt(dx * dx + dy * dy);
        const float c = std::cos(float(order.coneDegrees) * kMathRadiansPerDegree);
        // The target must lie within the cone around the firing direction. With a cone of 60
        // degrees and a flat distance of 1000, the distance along the direction must be at least
        // 500. A target with no flat distance counts as outside.
        const bool outside = flat == 0.0f || d.x * dx + d.y * dy + d.z * (shot.z - origin.z) < c * flat;
        if (outside) {
            // Outside the cone the shot goes where the weapon points: type 1 to its full range,
            // the others to the target's distance with the alternative point's height. With a
            // nonzero pointChoice those others keep the target point.
            if (w->type == 1) {
                shot = along(range);
            } else if (order.pointChoice == 0) {
                shot = along(flat);
                shot.z = order.alternativePoint.z;
            }
        }
    } else {
        shot = along(range);
        if (w->type != 1 && !order.pointChoice) shot.z = instance->position.z;
    }
    const GeneralDifficultyRow* row = GENERAL_GetDifficultyRow(GAMEVAR_GetDifficultyIndex());
    // The first factor scales the cone and the second the damage; without a difficulty row both
    // stay as ordered.
    const float factors[2] = {row ? row->values0[0] : 1.0f, row ? row->values0[1] : 1.0f};
    float cone = float(order.coneDegrees) * factors[0];
    // A chance of 30 passes for remainders 0 to 29. The shot then goes to the target's trail point
    // with no spread, but only if that point's flat distance lies strictly between the two
    // nearMiss bounds.
    if (order.target && RAND_Next() % 100 < order.nearMissChance) {
        if (const Vector* offset = MSG_Query<kQueryTrailPoint>(order.target, nullptr)) {
            const float flat = std::hypot(offset->x, offset->y);
            if (flat > float(order.nearMiss[0]) && flat < float(order.nearMiss[1])) {
                shot = Plus(order.target->position, *offset);
                cone = 0.0f;
            }
        }
    }
    auto* record = static_cast<FireRecord*>(MSG_Alloc(sizeof(FireRecord)));
    if (!record) return;
    *record = FireRecord{};
    record->spare0 = 1;
    record->hitParameter = 0;
    record->aim = shot;
    record->spread = cone;
    record->speed = w->type == 3 ? float(w->value) : 0.0f;
    record->damage = order.damage * factors[1];
    record->damageKind = order.value;
    const float minusOne = -1.0f;
    // Copies the bit pattern of -1.0f, so the field keeps the float's bytes whatever its own type
    // is; a plain assignment could convert the value.
    memcpy(&record->spare48, &minusOne, sizeof minusOne);
    record->target = order.target;
    record->spare56 = 0xFFFF;
    record->heightOffset = uint16_t(order.words[0]);
    record->maxVerticalSpeed = uint16_t(order.words[1]);
    MSG_Post<kMsgItemUse>(order.weapon, record);
    // Weapons with flag bit 0 are told to reload after each shot; the reload must follow the use
    // message.
    if (w->flags & 1) MSG_Post<kMsgReload>(order.weapon, nullptr);
}

// Turns a finished use-object request into an attack from the mounted object. The request carries
// the attack record in b, the state row in c and, in value, whether the enemy stays mounted, which
// is also the result on all paths after the first check.
bool ENEMY_StartMountedAttack(Instance* instance, int32_t channel, const ActionRequest* use) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || !use) return false;
    r->stateMachine.channels[channel].flags |= kChannelAcceptAny;
    const void* attack = use->b;
    if (!attack) {
        // With no attack to start, or a target that has gone, the channel and the behaviour tree
        // are made to choose again, so the enemy does not stay in the finished action.
        r->stateMachine.Reevaluate(channel);
        r->tree.Interrupt(instance, true);
        return use->value != 0;
    }
    AttackRequest request;
    const PerceptionSlotRef slotRef{use->target.slot, use->target.serial};
    if (use->target.slot) {
        if (!EnemyPerception::IsSlotRefValid(slotRef)) {
            r->stateMachine.Reevaluate(channel);
            r->tree.Interrupt(instance, true);
            return use->value != 0;
        }
        AI_InitTargetRequest(&request, use->target.slot, attack, 2);
    } else if (use->instance.instance) {
        Instance* target = LiveInstance(use->instance);
        if (!target) {
            r->stateMachine.Reevaluate(channel);
            r->tree.Interrupt(instance, true);
            return use->value != 0;
        }
        AI_InitInstanceRequest(&request, target, attack, 2);
    } else {
        AI_InitPointRequest(&request, use->point, attack, 2);
    }
    const int32_t row = int32_t(reinterpret_cast<uintptr_t>(use->c));
    // The row comes out of a pointer field in the request, so it is checked before it can select a
    // state.
    if (STATE_CheckRow(row, "mounted attack")) ENEMY_RequestStateKind10(instance, row, &request);
    if (use->value) r->mounted = 1;
    return use->value != 0;
}

namespace {

Instance* GeometryInstance(const CollisionGeometry* g) {
    if (!g) return nullptr;
    // An owner record decides even when its instance is gone: the result is then null, and the
    // body's instance is not tried.
    if (const auto* owner = static_cast<const GeomOwner*>(g->userData)) return owner->instance.Get();
    return g->body ? static_cast<Instance*>(g->body->userData) : nullptr;
}

}  // namespace

// True when the enemy is touching its best target, the target reports itself down, and at least
// one contact has the enemy on top of it.
bool ENEMY_IsTargetCovered(Instance* instance, const void* touches) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    // Contact lists are the physics handlers' own records; one that level
    // code hands over could name any memory.
    if (!r || EVENT_InLevelCodeService()) return false;
    const auto* t = ENEMY_MessageRecordOf<kMsgEnemyTouch>(kMsgEnemyTouch, touches);
    if (!t) return false;
    PerceptionTarget* best = r->perception.GetBestTarget(-1, false);
    Instance* target = ENEMY_MessageInstance(uint32_t(t->a));
    if (!best || !target || best->Target() != target) return false;
    if (INSTANCE_Query(target, kQueryTargetDown) == 0) return false;
    const auto* points = static_cast<const ContactPoint*>(t->pointer.Get());
    if (!points || t->b <= 0) return false;
    for (int32_t i = 0; i < t->b; ++i) {
        const ContactPoint& c = points[i];
        Instance* first = GeometryInstance(c.firstGeometry);
        Instance* second = GeometryInstance(c.secondGeometry);
        // Contacts with geometry that belongs to no instance are passed over, not taken as a
        // failure.
        if (!first || !second) continue;
        // The normal's height, from the enemy toward the other side.
        const float z = first == instance ? -c.normal.z : c.normal.z;
        // Negative means the target's side is below. An enemy on the first side with a normal
        // height of 0.9 gives -0.9 and counts as covering, and so does one on the second side with
        // -0.9.
        if (z < 0.0f) return true;
    }
    return false;
}

// Requests the arrival attack from the companion tuning, in mode 8, and only against the current
// player; a tuning without that attack gives false and leaves the state alone.
bool ENEMY_RequestMeleeOnPlayer(Instance* instance, Instance* target) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || !r->chain.current) return false;
    const auto* companion =
        reinterpret_cast<const TuningType10*>(ENEMY_FindTuning(r->chain.current, kCompanionTuningOffset));
    const uint8_t* attack = companion ? companion->arrivalAttack.Get() : nullptr;
    Instance* player = g_gameTracker.playerInstance.Get();
    if (!attack || !player || target != player) return false;
    AttackRequest request;
    AI_InitInstanceRequest(&request, player, attack, 8);
    return ENEMY_RequestStateKind10(instance, kStateRowAttackMelee, &request);
}

// Copies the position of the weapon's segment 15 into the block. A weapon without that segment
// leaves the earlier alternative point in place.
void ENEMY_SetWeaponMuzzle(Instance* instance, Instance* weapon, AttackBlock* block) {
    (void)instance;
    if (!weapon) return;
    if (const Matrix* m = INSTANCE_SegmentMatrixAt(weapon, kWeaponMuzzleEntry, "weapon muzzle")) {
        block->alternativePoint = m->Row(3);
        block->alternativePoint.w = 0.0f;
    }
}

// A target that gives no answer yields a zero offset, so callers can add the result to a position
// without testing it.
Vector ENEMY_AimOffsetOf(Instance* target) {
    const Vector* v = MSG_Query<kQueryTrailPoint>(target, nullptr);
    return v ? *v : Vector(0.0f, 0.0f, 0.0f);
}

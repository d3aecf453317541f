#include "ai/states/services/attack_services.h"

#include <cmath>

#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/states/services/move_services.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "physics/rigid_body.h"
#include "world/instance/instance_messages.h"
#include "world/game_tracker.h"
#include "world/units/object_format.h"

namespace {

constexpr float kCirclingLimit = 0.008f;
constexpr float kThrowGravity = 3.0f;
constexpr float kThrowShortest = 30.0f;
constexpr float kThrowLongest = 120.0f;
constexpr int32_t kThrowSteps = 10;
constexpr float kLeadFactor = 15.707963f;
constexpr float kThrowSpin = 0.5f;
constexpr uint32_t kQueryAimPoint = 14;

float ModeAngle(int32_t mode) {
    switch (mode) {
        case 2: return kMathPi;
        case 3: return -kMathHalfPi;
        case 4: return kMathHalfPi;
        default: return 0.0f;
    }
}

void Clamp(float* value, float a, float b) {
    if (a == b) return;
    *value = std::fmax(std::fmin(a, b), std::fmin(std::fmax(a, b), *value));
}

}  // namespace

void ENEMY_PredictTargetPosition(Instance* instance, Instance* target, Vector* out, float t) {
    *out = target->position;
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || t < 1.0f || target != g_gameTracker.playerInstance.Get()) return;
    const Vector& v = r->playerVelocity;
    const float w = r->playerTurnRate;
    const float f = g_gameTracker.timeMult;
    const float speedSq = v.x * v.x + v.y * v.y + v.z * v.z;
    const float c = std::cos((kMathPi - f * std::fabs(w)) * 0.5f);
    if (c > kCirclingLimit && speedSq > 1.0f) {
        // The chord of one frame, |v| f, spans the angle f |w| of a circle of
        // radius |v| f / (2 sin(f |w| / 2)); c is that sine.
        const float radius = std::sqrt(speedSq) * f / (2.0f * c);
        const float horizontal = std::sqrt(v.x * v.x + v.y * v.y);
        if (horizontal > 0.0f) {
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

void ENEMY_ClampToRanges(const float limits[4], float pair[2]) {
    Clamp(&pair[0], limits[0], limits[1]);
    Clamp(&pair[1], limits[2], limits[3]);
}

float ENEMY_HeadingOffsetForMode(int32_t mode, float heading) {
    return MATH_WrapAngle2Pi(heading + ModeAngle(mode));
}

float ENEMY_HeadingRemoveModeOffset(int32_t mode, float heading) {
    return MATH_WrapAngle2Pi(heading - ModeAngle(mode));
}

void MATH_BallisticPoint(Vector* out, float t, const Vector& start, const Vector& velocity, float gravity) {
    *out = Vector(start.x + velocity.x * t, start.y + velocity.y * t, start.z + velocity.z * t, start.w);
    out->z += t * t * gravity * 0.5f;
}

bool ENEMY_TestHitVolume(Instance* instance, int32_t bone, float radius, float x, float y, float z,
                         const Vector points[2]) {
    const ObjectData* object = instance->object;
    if (bone < 0 || radius <= 0.0f || !instance->matrices || !object || instance->model < 0 ||
        instance->model >= object->modelCount || bone >= object->models[instance->model]->segmentCount)
        return false;
    Matrix turn;
    turn.FromEulerXYZ(instance->rotation);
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

float ENEMY_AngularLead(Instance* target, const Vector& centre, float heading) {
    const float f = g_gameTracker.timeMult;
    if (!target || !target->matrices || !target->previousMatrices || f == 0.0f) return 0.0f;
    const Vector now = target->matrices[0].Row(3);
    const Vector before = target->previousMatrices[0].Row(3);
    const float ox = target->position.x - centre.x;
    const float oy = target->position.y - centre.y;
    const float lengthSq = ox * ox + oy * oy;
    if (lengthSq == 0.0f) return 0.0f;
    const float vx = (now.x - before.x) / f;
    const float vy = (now.y - before.y) / f;
    const float lead = (vx * oy - vy * ox) / lengthSq * kLeadFactor;
    return (lead >= 0.0f) == (heading >= 0.0f) ? heading + lead : heading;
}

Vector ENEMY_ThrowVelocity(const Vector& from, const Vector& to, float speed) {
    float low = kThrowShortest;
    float high = kThrowLongest;
    Vector v(0.0f, 0.0f, 0.0f);
    float lift = 0.0f;
    for (int32_t i = 0; i < kThrowSteps; ++i) {
        const float t = 0.5f * (low + high);
        v = Vector((to.x - from.x) / t, (to.y - from.y) / t, (to.z - from.z) / t);
        lift = v.z + 0.5f * kThrowGravity * t;
        const float flatSq = v.x * v.x + v.y * v.y;
        const float sq = flatSq + lift * lift;
        if (lift * lift > flatSq)
            high = t;
        else if (sq >= speed * speed)
            low = t;
        else
            high = t;
    }
    Vector launch(v.x, v.y, lift);
    const float length = launch.Length();
    if (length > 0.0f) launch = Vector(launch.x / length * speed, launch.y / length * speed, launch.z / length * speed);
    return launch;
}

void ENEMY_ThrowCarried(Instance* instance, InstanceRef* object, Instance* target, float leadTime) {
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
            const float spin = v.Length() / speed * kThrowSpin;
            const Vector axis = flat > 0.0f ? Vector(v.y / flat * spin, -v.x / flat * spin, 0.0f) : Vector(0, 0, 0);
            PHYS_SetBodyAngularVel(body, axis);
            PHYS_SetBodyLinearVel(body, v);
            PHYS_SetBodyPosition(body, o->position);
        }
    }
    ENEMY_DetachCarried(*object, instance);
    *object = InstanceRef{nullptr, 0};
}

bool ENEMY_GetTargetAimOffset(Vector* out, Instance* target, const Vector& fallback) {
    const uint64_t answer = target ? INSTANCE_Query(target, kQueryAimPoint) : 0;
    if (const Vector* v = ENEMY_MessageRecordOf<Vector>(uint32_t(answer), kQueryAimPoint)) {
        *out = *v;
        return true;
    }
    *out = fallback;
    return false;
}

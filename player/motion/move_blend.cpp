/*
 * Turns a horizontal velocity into a blend point and a playback rate for the player's base
 * animation section, and separately records the object that carries her. The caller keeps the
 * blend point and must pass the same one back each frame, because the speed limit measures from
 * where it was left. The carrier half writes only to gPlayer: a placement relative to the object
 * and a displacement over one frame.
 */
#include "player/motion/move_blend.h"

#include <cmath>

#include "anim/anim_object_data.h"
#include "anim/anim_section.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "physics/rigid_body.h"
#include "player/player_anim.h"
#include "player/player_object.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

// The turn that brings motion along the facing toward the point (0, 0).
constexpr float kBlendTurn = 3.926991f;
constexpr float kIdleSpeed = 1.5f;

float Clamp01(float v) {
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

Matrix Placement(const Instance* instance) {
    Matrix m;
    m.FromEulerZYX(Vector(instance->rotation.x, instance->rotation.y, instance->rotation.z, 0.0f));
    m.SetTranslation(instance->position);
    return m;
}

}  // namespace

Vector* PLAYER_DirectionBlendPoint(Vector* out, const Vector* v, float speedScale, const Vector* row0,
                                   const Vector* row1, const Vector* row2) {
    // The rows as the frame's axes: the point's coordinates are v along each.
    const Vector t(MATH_DotProduct(*row0, *v), MATH_DotProduct(*row1, *v), MATH_DotProduct(*row2, *v), 0.0f);
    const float c = cosf(kBlendTurn), s = sinf(kBlendTurn);
    const float x = c * t.x - s * t.y, y = s * t.x + c * t.y;
    // With speedScale 10, speed 10 along row0 turns to about (-7.07, -7.07), and times 0.05 plus
    // 0.5 that gives (0.146, 0.146). A zero scale gives k = 0, so the point rests at the centre
    // (0.5, 0.5).
    const float k = speedScale != 0.0f ? 1.0f / (2.0f * speedScale) : 0.0f;
    *out = Vector(Clamp01(x * k + 0.5f), Clamp01(y * k + 0.5f), t.z * k, k);
    return out;
}

void PLAYER_UpdateMoveAnimation(const Vector* velocity, Vector* blendPoint, const MoveAnimParams* params) {
    Instance* player = g_gameTracker.playerInstance.Get();
    if (!player) return;
    Vector forward;
    MATH_DirectionFromHeading(&forward, player->rotation.z);
    const Vector up(0.0f, 0.0f, 1.0f, 0.0f);
    Vector side;
    MATH_CrossProduct(&side, up, forward);
    const Vector flat(velocity->x, velocity->y, 0.0f, 0.0f);
    Vector b;
    PLAYER_DirectionBlendPoint(&b, &flat, params->speedScale, &forward, &side, &up);
    const float dx = b.x - blendPoint->x, dy = b.y - blendPoint->y, dz = b.z - blendPoint->z;
    const float d = sqrtf(dx * dx + dy * dy + dz * dz);
    const float dt = g_gameTracker.timeMult;
    // The point moves at most maxBlendSpeed × frame time in one frame.
    if (dt > 0.0f && d / dt > params->maxBlendSpeed) {
        // A distance of 0.2 with dt = 1 and a limit of 0.05 gives k = 0.25, a step of 0.05 in the
        // same direction. The scale in w is not eased but taken at once.
        const float k = params->maxBlendSpeed / (d / dt);
        b = Vector(blendPoint->x + dx * k, blendPoint->y + dy * k, blendPoint->z + dz * k, b.w);
    }
    *blendPoint = b;
    const float speed = flat.Length();
    const float sideways = fabsf(MATH_DotProduct(flat, side));
    AnimSection* section = PLAYER_BaseSection(player);
    if (!section) return;
    const int16_t wanted = speed < kIdleSpeed ? params->idleAnim : params->moveAnim;
    if (section->GetAnimId() != wanted) {
        if (const AnimEntry* entry = ANIM_GetAnimEntry(player, wanted)) section->PlayAnimEntry(entry, 1);
        section->SetAnimId(wanted);
    }
    // An idle frame has already moved the blend point, but it leaves the section's weights and
    // rate as the last moving frame set them.
    if (speed < kIdleSpeed) return;
    section->weightParams[0] = b.x;
    section->weightParams[1] = b.y;
    section->SetPlaybackRate(speed * params->rateBySpeed + sideways * params->rateBySide);
}

void PLAYER_SetCarrier(Instance* player, Instance* object) {
    // A refused call leaves the previous carrier and its values in place.
    if (!player || !object || !object->previousMatrices || !object->matrices || !gPlayer) return;
    const Matrix p = Placement(player), o = Placement(object);
    Matrix inverse;
    MATH_InvertRigidMatrix(&inverse, o);
    MATH_MatrixMultiply(&gPlayer->carrierPlacement, inverse, p);
    if (object->physicsBody) {
        // The velocity is taken at her position, so a turning body carries her round with it.
        // Times timeMult it becomes a displacement, the same measure as the matrix difference in
        // the other branch.
        Vector v = PHYS_GetBodyPointVelocity(object->physicsBody, player->position);
        v.Scale(g_gameTracker.timeMult);
        gPlayer->carrierMotion = v;
    } else {
        const Vector now = object->matrices[0].Row(3), before = object->previousMatrices[0].Row(3);
        gPlayer->carrierMotion = Vector(now.x - before.x, now.y - before.y, now.z - before.z, 0.0f);
    }
    gPlayer->carrierSegment = 0;
    gPlayer->carrier = object;
}

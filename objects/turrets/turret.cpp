/*
 * Sets up a turret and runs it each frame: arming, choosing a target and aim point, stepping the
 * fire states, shooting, then rebuilding the base frame the next shot is measured in. Firing moves
 * from idle through wind-up, firing and cool-down back to idle, with held standing outside that
 * cycle. Shots launch a projectile object or probe a line at once. The staged breakable's set-up,
 * process, query and state functions do the shared work, so its record comes first in the
 * turret's. The record is looked up again after calls that may end the turret.
 */
#include "objects/turrets/turret.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/enemy_family.h"
#include "ai/jobs/proximity_set.h"
#include "anim/anim_component.h"
#include "anim/anim_controller.h"
#include "anim/anim_section.h"
#include "audio/effects/sound_data_check.h"
#include "core/math/angles.h"
#include "core/resources/section_bounds.h"
#include "objects/anim_sets.h"
#include "objects/physob_services.h"
#include "objects/physob_queries.h"
#include "objects/projectiles/projectile.h"
#include "objects/turrets/turret_aim.h"
#include "objects/weapons/weapon_fire.h"
#include "physics/instance_physics.h"
#include "physics/line_probes.h"
#include "platform/host/host.h"
#include "world/eventcode/event_services.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/instance/model_queries.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr uint32_t kShotProbe = 0x472419A3;
constexpr int32_t kHitKindShot = 0;
constexpr int32_t kHitKindMarker = 5;
constexpr int32_t kHitKindProjectile = 2;
constexpr uint8_t kNoSurface = 255;
constexpr int32_t kImpactAnim = 2;
constexpr float kHeardRaise = 300.0f;
constexpr uint32_t kContactBytes = 48;
constexpr float kUnmannedRigSpeed = 2000.0f;
constexpr float kLevelPitch = 0.001f;
constexpr float kTargetAimDrop = 50.0f;

float Frame() {
    return g_gameTracker.timeMult;
}

const char* NameOf(const Instance* instance) {
    return instance->object && instance->object->name ? instance->object->name.Get() : "?";
}

Instance* Player() {
    return g_gameTracker.playerInstance.Get();
}

// Segment 0 counts as none, like a negative one, so the root is never given a controller or used
// as a muzzle.
bool HasSegment(const Instance* instance, int32_t segment) {
    if (segment <= 0 || !instance->object) return false;
    const ObjectModel* model = OBJECT_GetModel(instance->object, instance->model);
    return model && segment < model->segmentCount;
}

// Yaw and pitch may share one segment. The second pass then finds the controller already there and
// skips it, so one controller serves both angles.
void AddControllers(Instance* turret, const TurretData* d) {
    AnimComponent* anim = turret->anim;
    if (!anim || anim->count < 1) return;
    AnimSection& section = anim->sections[0];
    for (int32_t segment : {int32_t(d->yawSegment), int32_t(d->pitchSegment)}) {
        if (!HasSegment(turret, segment) || section.HasController(segment, ANIMCTRL_LOCAL_ROTATION)) continue;
        if (section.AddController(segment, ANIMCTRL_LOCAL_ROTATION))
            section.ActivateController(segment, ANIMCTRL_LOCAL_ROTATION);
    }
}

void RemoveControllers(Instance* turret, const TurretData* d) {
    AnimComponent* anim = turret->anim;
    if (!anim || anim->count < 1) return;
    for (int32_t segment : {int32_t(d->yawSegment), int32_t(d->pitchSegment)})
        if (HasSegment(turret, segment)) anim->sections[0].RemoveController(segment, ANIMCTRL_LOCAL_ROTATION);
}

// The turret's matrix: its first segment's, or its rotation and position
// before it has matrices.
void RefreshBaseFrame(Instance* turret, TurretRecord* r) {
    // Row 3 of the matrix holds the translation, which is why the fallback writes the position
    // there after building the rotation.
    if (turret->matrices) {
        r->baseFrame = turret->matrices[0];
    } else {
        r->baseFrame.FromEulerZYX(turret->rotation);
        r->baseFrame.m[3][0] = turret->position.x;
        r->baseFrame.m[3][1] = turret->position.y;
        r->baseFrame.m[3][2] = turret->position.z;
    }
    // The barrel's rest direction is the base's -y axis, so the y row is negated and flattened to
    // get a heading. If that axis is vertical nothing remains to measure, and the turret's own z
    // rotation stands in.
    Vector back = r->baseFrame.Row(1);
    back.x = -back.x;
    back.y = -back.y;
    back.z = 0.0f;
    back.w = 0.0f;
    r->baseHeading = back.x == 0.0f && back.y == 0.0f ? turret->rotation.z : MATH_HeadingOfVector(back);
}

// Where a shot starts and the far point of its range. The barrel points
// along the turret's own angles in its aiming frame (its -y axis turned by
// yaw and pitch), as the controllers pose the barrel.
void Barrel(Instance* turret, const TurretRecord* r, const TurretData* d, Vector* muzzle, Vector* far) {
    *muzzle = turret->position;
    // A muzzle segment of 0 or less, or a turret without matrices, leaves the muzzle at the
    // turret's position.
    if (d->muzzleSegment >= 0 && HasSegment(turret, d->muzzleSegment) && turret->matrices)
        if (const Matrix* m = INSTANCE_SegmentMatrixAt(turret, d->muzzleSegment, "turret muzzle"))
            *muzzle = Vector(m->m[3][0], m->m[3][1], m->m[3][2]);
    const float cp = std::cos(r->pitch);
    // Yaw 0 and pitch 0 give (0, -1, 0). Yaw of half pi turns that to (1, 0, 0), and a positive
    // pitch raises it towards +z.
    const Vector local(std::sin(r->yaw) * cp, -std::cos(r->yaw) * cp, std::sin(r->pitch));
    const Matrix& f = r->baseFrame;
    const float range = float(d->coneMaxRange);
    *far = *muzzle;
    // The direction is multiplied by the base's three rotation rows only; the translation is left
    // out because the muzzle is already in world space. With an unrotated base, both angles 0 and
    // a range of 4000, the far point lies 4000 units along -y from the muzzle.
    far->x += range * (local.x * f.m[0][0] + local.y * f.m[1][0] + local.z * f.m[2][0]);
    far->y += range * (local.x * f.m[0][1] + local.y * f.m[1][1] + local.z * f.m[2][1]);
    far->z += range * (local.x * f.m[0][2] + local.y * f.m[1][2] + local.z * f.m[2][2]);
}

void TraceShot(const Instance* turret, const Instance* hit, const Vector& end) {
    char text[200];
    if (hit)
        snprintf(text, sizeof text, "Object event: %s#%d shot hit %s#%d at (%.1f, %.1f, %.1f)\n", NameOf(turret),
                 turret->introId, NameOf(hit), hit->introId, end.x, end.y, end.z);
    else
        snprintf(text, sizeof text, "Object event: %s#%d shot missed, end (%.1f, %.1f, %.1f)\n", NameOf(turret),
                 turret->introId, end.x, end.y, end.z);
    HOST_DebugOutput(text);
}

// Where a standard turret's shot ends: the game's impact object, when it
// has one loaded, plays its animation 2 there, and the marker moves there.
void ShotImpact(Instance* turret, const TurretRecord* r, const Vector& end) {
    if (g_impactObjects.first >= 0)
        if (ObjectData* object = OBJECT_GetLoadedData(g_impactObjects.first))
            if (Instance* impact = INSTANCE_BirthFromParent(turret, object, 0, 1)) {
                impact->position = end;
                INSTANCE_PlayAnim(impact, 0, kImpactAnim, 0, 0);
            }
    if (r->markerKey) INSTANCE_SetModelPointPosition(turret, r->markerKey, end);
}

// Traces the line from muzzle to far point and sends the result on: first the damage or marker
// message to the struck object's owner, then the push to the struck instance itself.
void InstantShot(Instance* turret, TurretRecord* r, const TurretData* d, const Vector& muzzle, const Vector& far) {
    ProbeResult probe{};
    probe.start = muzzle;
    probe.end = far;
    PHYS_LineProbe(kShotProbe, &probe, turret);
    // Only sphere, box and capsule hits are taken to name an instance. Another kind of hit still
    // ends the shot at the probe's end but strikes nobody, and kind 0 means the full range was
    // covered.
    const bool shape = probe.kind == kProbeHitSphere || probe.kind == kProbeHitBox || probe.kind == kProbeHitCapsule;
    Instance* struck = shape ? INSTANCE_Validate(probe.instance.Get()) : nullptr;
    const Vector end = probe.kind != 0 ? probe.end : far;
    TraceShot(turret, struck, end);
    if (d->mode == kTurretModeStandard) ShotImpact(turret, r, end);
    if (!struck) return;
    // The owner receives the hit, and without one the shot has no further effect: the push is
    // skipped too.
    Instance* receiver = PHYSOB_LiteOwner(struck);
    if (!receiver) return;
    const uint8_t* item = static_cast<const uint8_t*>(probe.detail.Get());
    // The surface byte sits at a different offset in each shape's record: 3 for a sphere, 51 for a
    // box. Capsules and hits without a record report 255.
    const uint8_t surface = !item                          ? kNoSurface
                            : probe.kind == kProbeHitSphere ? item[3]
                            : probe.kind == kProbeHitBox    ? item[51]
                                                            : kNoSurface;
    // Armed mode sends a marker hit with damage 0, whatever the data's damage says. Other modes
    // send a hit only from damage 1 upwards, so a turret with damage 0 can still push.
    const bool marker = d->mode == kTurretModeArmed;
    if (marker || d->damage >= 1) {
        HitPayload* hit =
            MSG_NewHit(turret, turret, 0, marker ? 0.0f : float(d->damage), 0, 0, 0, -1,
                       marker ? kHitKindMarker : kHitKindShot, 0, -1, 0, &end, nullptr, surface, -1, 0, nullptr, 0, 1.0f);
        MSG_Post<kMsgHit>(receiver, hit);
    }
    if (d->pushStrength != 0) {
        Vector direction = end;
        direction.Sub(muzzle);
        const float length = direction.Length();
        // Gives the shot's direction the length of the push strength. A shot along (300, 0, 400)
        // is 500 long, so strength 50 scales it by 0.1 to (30, 0, 40). A zero-length shot keeps
        // its zero vector rather than dividing by zero, and a negative strength reverses the push.
        if (length > 0.0f) direction.Scale(float(d->pushStrength) / length);
        direction.w = 0.0f;
        PHYS_SendHitMessage(kPhysObImpulseShot, struck, INSTANCE_RefGet(&r->operatorRef), &end, &direction, nullptr,
                            nullptr);
    }
}

}  // namespace

// Null for an instance of another family or one whose header is absent, so callers use it both as
// a type check and as a test that the record still exists.
TurretRecord* PHYSOB_Turret(const Instance* instance) {
    return PHYSOB_IsFamily(instance, kFamilyTurret) && PHYSOB_Header(instance)
               ? static_cast<TurretRecord*>(instance->classData)
               : nullptr;
}

// Needs the family alone, not the record, so set-up can read the data before the record is
// allocated and tear-down after it is gone.
const TurretData* PHYSOB_TurretData(const Instance* instance) {
    return PHYSOB_IsFamily(instance, kFamilyTurret) ? reinterpret_cast<const TurretData*>(PHYSOB_Data(instance))
                                                     : nullptr;
}

// Serves as tear-down as well: with the deinit flag set it clears the aimed marks, removes the
// controllers, leaves the proximity set and returns before any set-up.
void PHYSOB_TurretInit(Instance* instance, GameTracker*) {
    const TurretData* d = PHYSOB_TurretData(instance);
    if (instance->flags & INSTANCE_FLAG_DEINIT) {
        if (TurretRecord* r = PHYSOB_Turret(instance)) {
            memset(r->outerAimed, 0, sizeof r->outerAimed);
            memset(r->innerAimed, 0, sizeof r->innerAimed);
        }
        RemoveControllers(instance, d);
        PHYSOB_LeaveProximitySet(instance);
        return;
    }
    // Allocates room for the whole turret record, not just the staged breakable at its head. It
    // must come before the lookup below, which finds the record through the instance.
    PHYSOB_StagedInitSized(instance, sizeof(TurretRecord));
    TurretRecord* r = PHYSOB_Turret(instance);
    if (!r) return;
    PHYSOB_SetState(instance, PHYSOB_TurretState, 0);
    AddControllers(instance, d);
    r->charge = d->charge;
    INSTANCE_RefSet(&r->target, nullptr);
    INSTANCE_RefSet(&r->operatorRef, nullptr);
    INSTANCE_RefSet(&r->lockedTarget, nullptr);
    r->yaw = r->pitch = 0.0f;
    // Only the two target-kind bits are copied, because messages may change them later. The
    // automatic flag is read from the data each time.
    r->targetFlags = d->flags & (kTurretTargetsPlayerKind | kTurretTargetsCarriers);
    r->aimEnabled = 1;
    // An instant-shot turret keeps a model point where its last shot ended.
    r->markerKey = d->projectileObject == 0 ? INSTANCE_AddWorldPoint(instance, instance->position) : 0;
    RefreshBaseFrame(instance, r);
    // A turret placed without a placement record of its own arms at once;
    // one with a record waits for it.
    if (!instance->introBlock) {
        if (d->mode == kTurretModeArmed) PHYSOB_SetTurretFireState(instance, TURRET_WIND_UP);
        r->active = 1;
    }
}

// Enters a fire state and starts its animation and timer. A wind-up or cool-down time of 0 or less
// passes straight on by calling itself, so the state on return may not be the one asked for: from
// idle with no wind-up time, a request for wind-up ends in firing, with wind-up as the previous
// state. It checks neither arming nor charge; callers must.
void PHYSOB_SetTurretFireState(Instance* turret, int32_t state) {
    TurretRecord* r = PHYSOB_Turret(turret);
    if (!r) return;
    const TurretData* d = PHYSOB_TurretData(turret);
    r->previousFireState = r->fireState;
    PHYSOB_TraceState(turret, "fire", r->fireState, state);
    r->fireState = uint8_t(state);
    switch (state) {
        case TURRET_IDLE:
            PHYSOB_PlayAnimOnce(turret, 0);
            break;
        case TURRET_WIND_UP:
            PHYSOB_PlayAnimLooped(turret, d->windUpAnim);
            if (d->windUpTime > 0)
                r->fireTimer = float(d->windUpTime);
            else
                PHYSOB_SetTurretFireState(turret, TURRET_FIRING);
            break;
        case TURRET_FIRING:
            // A zero timer makes the first firing step shoot at once instead of waiting a full
            // interval.
            r->shotTimer = 0.0f;
            break;
        case TURRET_COOL_DOWN:
            PHYSOB_PlayAnimLooped(turret, d->coolDownAnim);
            if (d->coolDownTime > 0)
                r->fireTimer = float(d->coolDownTime);
            else
                PHYSOB_SetTurretFireState(turret, TURRET_IDLE);
            break;
        default:
            break;
    }
}

// Requires idle, so a turret that is cooling down must finish before it can be started again.
bool PHYSOB_TurretCanFire(Instance* turret) {
    const TurretRecord* r = PHYSOB_Turret(turret);
    return r && r->active && r->charge != 0 && r->fireState == TURRET_IDLE;
}

void PHYSOB_TurretStartFiring(Instance* turret) {
    if (PHYSOB_TurretCanFire(turret)) PHYSOB_SetTurretFireState(turret, TURRET_WIND_UP);
}

// Wind-up can be cut short as well as firing. Other states are ignored, so repeated calls don't
// restart the cool-down.
void PHYSOB_TurretStopFiring(Instance* turret) {
    const TurretRecord* r = PHYSOB_Turret(turret);
    if (r && (r->fireState == TURRET_WIND_UP || r->fireState == TURRET_FIRING))
        PHYSOB_SetTurretFireState(turret, TURRET_COOL_DOWN);
}

// In armed mode each call enters wind-up again, even when the turret is already active. That is
// why the process function calls it only on an inactive turret.
void PHYSOB_ActivateTurret(Instance* turret) {
    TurretRecord* r = PHYSOB_Turret(turret);
    if (!r) return;
    if (PHYSOB_TurretData(turret)->mode == kTurretModeArmed) PHYSOB_SetTurretFireState(turret, TURRET_WIND_UP);
    PHYSOB_TraceState(turret, "armed", r->active, 1);
    r->active = 1;
}

Instance* PHYSOB_GetTurretOperator(Instance* turret) {
    TurretRecord* r = PHYSOB_Turret(turret);
    return r ? INSTANCE_RefGet(&r->operatorRef) : nullptr;
}

// Clearing the link also zeroes its serial, as is done for the target and lock links. The sway is
// reset on each change so that a new user doesn't inherit the last one's offset.
void PHYSOB_SetTurretOperator(Instance* turret, Instance* user) {
    TurretRecord* r = PHYSOB_Turret(turret);
    if (!r) return;
    INSTANCE_RefSet(&r->operatorRef, user);
    if (!user) r->operatorRef.serial = 0;
    r->yawSway = r->pitchSway = 0.0f;
}

bool PHYSOB_IsTurretOperatedByPlayer(Instance* turret) {
    Instance* user = PHYSOB_GetTurretOperator(turret);
    return user && user == Player();
}

void PHYSOB_TurretTurnAnimTimer(Instance* turret) {
    TurretRecord* r = PHYSOB_Turret(turret);
    if (!r || r->base.common.state != STAGED_ACTIVE || r->fireState == TURRET_HELD) return;
    const TurretData* d = PHYSOB_TurretData(turret);
    // Counts down while the turning animation plays and posts its end once the time is used up.
    // Any other animation resets the timer to 0, so whoever starts the turning animation must set
    // it, or the next call here ends it.
    if (d->turnAnim != 255 && PHYSOB_PlayingRow(turret) == d->turnAnim) {
        r->turnAnimTimer -= Frame();
        if (r->turnAnimTimer <= 0.0f) MSG_Post<kMsgAnimEnd>(turret, 0);
    } else {
        r->turnAnimTimer = 0.0f;
    }
}

void PHYSOB_TurretBarrel(Instance* turret, Vector* muzzle, Vector* far) {
    const TurretRecord* r = PHYSOB_Turret(turret);
    const TurretData* d = PHYSOB_TurretData(turret);
    // Both points fall together on the turret's position when the instance isn't a turret, which
    // gives callers a line of zero length.
    if (!r || !d) {
        *muzzle = *far = turret->position;
        return;
    }
    Barrel(turret, r, d, muzzle, far);
}

// Sends one shot and restarts the interval. It doesn't check state, arming or charge; the fire
// step decides when to call it.
void PHYSOB_TurretFire(Instance* turret) {
    TurretRecord* r = PHYSOB_Turret(turret);
    if (!r) return;
    const TurretData* d = PHYSOB_TurretData(turret);
    if (d->firingAnim != 255) PHYSOB_PlayAnimLooped(turret, d->firingAnim);
    Vector muzzle, far;
    Barrel(turret, r, d, &muzzle, &far);
    if (d->projectileObject) {
        // Without an operator the turret launches as its own launcher.
        Instance* launcher = INSTANCE_RefGet(&r->operatorRef);
        if (!launcher) launcher = turret;
        PHYSOB_LaunchProjectile(launcher, turret, &far, d->muzzleSegment, d->projectileObject, float(d->projectileSpeed),
                                float(d->damage), kHitKindProjectile, d->projectileRadius, d->pushStrength,
                                d->reactionAngle, d->projectileAccel, 0, 0, -1.0f, nullptr, 0.0f, -1, -1, 0, 0, -1.0f);
    } else {
        InstantShot(turret, r, d, muzzle, far);
    }
    // The interval is set afresh, not added, so overshoot is dropped: at -0.5 with an interval of
    // 10 the timer becomes 10, not 9.5. If the shot ended the turret, nothing is written and no
    // noise is sent.
    if ((r = PHYSOB_Turret(turret))) r->shotTimer = float(d->shotInterval);
    // Her shots are heard: the AI learns where she stands.
    Instance* player = Player();
    if (r && player && INSTANCE_RefGet(&r->operatorRef) == player) {
        Vector raised = player->position;
        raised.z += kHeardRaise;
        // The noise carries the player's position and a second point 300 units above it. If no
        // message memory is left, the shot simply goes unheard.
        if (void* contact = MSG_Alloc(kContactBytes)) {
            MSG_InitContact(contact, turret, player, player->position, raised, 2, 0);
            AI_Broadcast<kMsgNoise>(turret, static_cast<const NoiseMessage*>(contact));
        }
    }
}

// Runs one state per call, so a change made here takes effect on the next step. With a wind-up
// time of 30 and a time multiplier of 1, the 30th step enters firing and the 31st shoots.
void PHYSOB_TurretFireStep(Instance* turret) {
    TurretRecord* r = PHYSOB_Turret(turret);
    if (!r || r->base.common.state != STAGED_ACTIVE || r->fireState == TURRET_HELD) return;
    const TurretData* d = PHYSOB_TurretData(turret);
    const bool automatic = (d->flags & kTurretAutomatic) != 0;
    if (r->fireTimer > 0.0f) r->fireTimer -= Frame();
    Instance* user = INSTANCE_RefGet(&r->operatorRef);
    // An AI operator or the automatic flag makes the turret follow its target. A turret worked by
    // the player without that flag is not steered here.
    if ((user && user != Player()) || automatic) PHYSOB_TurretTrackTarget(turret);
    switch (r->fireState) {
        case TURRET_IDLE:
            if (automatic) PHYSOB_TurretFireDecision(turret);
            break;
        case TURRET_WIND_UP:
            if (r->fireTimer <= 0.0f) PHYSOB_SetTurretFireState(turret, TURRET_FIRING);
            break;
        case TURRET_FIRING:
            r->shotTimer -= Frame();
            if (r->shotTimer <= 0.0f) PHYSOB_TurretFire(turret);
            // The shot may have ended the turret, so the record is checked before the state is
            // touched again.
            if (!(r = PHYSOB_Turret(turret))) return;
            // Automatic turrets decide afresh after each firing step. An unmanned turret outside
            // armed mode cools down at once, so it gets off a single shot. Armed ones, and those
            // with an operator, keep firing until told to stop.
            if (automatic)
                PHYSOB_TurretFireDecision(turret);
            else if (!user && d->mode != kTurretModeArmed)
                PHYSOB_SetTurretFireState(turret, TURRET_COOL_DOWN);
            break;
        case TURRET_COOL_DOWN:
            if (r->fireTimer <= 0.0f) PHYSOB_SetTurretFireState(turret, TURRET_IDLE);
            break;
        default:
            break;
    }
}

void PHYSOB_TurretProcess(Instance* turret, GameTracker* tracker) {
    TurretRecord* r = PHYSOB_Turret(turret);
    if (!r) return;
    const TurretData* d = PHYSOB_TurretData(turret);
    // Variable 0 means none is assigned. A non-zero value arms the turret, even after a message
    // disarmed it. A value of zero disarms it only once it has no target, so an engagement isn't
    // broken off midway.
    if (d->variable) {
        // The load checked the index against the variables' count.
        if (const int32_t* variables = EVENT_GetEventVariables()) {
            if (variables[d->variable] != 0 && !r->active)
                PHYSOB_ActivateTurret(turret);
            else if (variables[d->variable] == 0 && r->active && !INSTANCE_RefGet(&r->target)) {
                PHYSOB_TraceState(turret, "armed", 1, 0);
                r->active = 0;
            }
        }
    }
    PHYSOB_StagedBreakableProcess(turret, tracker);
    // The breakable part runs even on an inactive turret, but aiming, timers and firing stop here,
    // which freezes the fire state until it is armed again.
    if (!(r = PHYSOB_Turret(turret)) || !r->active) return;
    Instance* user = INSTANCE_RefGet(&r->operatorRef);
    // An AI operator comes before the automatic flag: it names the target and, if it can, the
    // exact aim point, with the target's position as the fallback. The answer is validated before
    // it is linked.
    if (user && user != Player()) {
        PHYSOB_TurretTurnAnimTimer(turret);
        Instance* target = INSTANCE_Validate(MSG_Query<kQueryOperatorTarget>(user));
        INSTANCE_RefSet(&r->target, target);
        if (!target) r->target.serial = 0;
        if (target) {
            const Vector* point = MSG_Query<kQueryOperatorAim>(user);
            r->aimPoint = point ? *point : target->position;
        }
    } else if (d->flags & kTurretAutomatic) {
        PHYSOB_TurretTurnAnimTimer(turret);
        Instance* target = PHYSOB_TurretFindTarget(turret);
        INSTANCE_RefSet(&r->target, target);
        if (!target) r->target.serial = 0;
        if (target) {
            // The answer is the engine's own matrix of the target (as the
            // enemies' aim reads it), not a message payload.
            const Matrix* m = MSG_Query<kQueryAimMatrix>(target);
            if (m) {
                // Aims 50 units below the matrix's position: a height of 1800 becomes 1750. The
                // offset below is added to this point or to the fallback alike.
                r->aimPoint = Vector(m->m[3][0], m->m[3][1], m->m[3][2] - kTargetAimDrop);
            } else {
                r->aimPoint = target->position;
            }
            if (const Vector* offset = MSG_Query<kQueryAimOffset>(target)) {
                r->aimPoint.x += offset->x;
                r->aimPoint.y += offset->y;
                r->aimPoint.z += offset->z;
            }
        }
    } else if (!user || r->charge == 0) {
        if (d->mode == kTurretModeRig)
            PHYSOB_AimTurret(turret, r->yaw, kMathHalfPi, kUnmannedRigSpeed);
        else if (d->mode != kTurretModeArmed && std::fabs(r->pitch) > kLevelPitch)
            PHYSOB_AimTurret(turret, r->yaw, 0.0f, 0.0f);
    }
    // The shot uses the base frame stored on the previous pass or at set-up. The frame is rebuilt
    // afterwards, so it is current when the player's aiming runs.
    PHYSOB_TurretFireStep(turret);
    if ((r = PHYSOB_Turret(turret))) RefreshBaseFrame(turret, r);
    PHYSOB_TurretPlayerAim(turret);
}

uint64_t PHYSOB_QueryTurret(Instance* turret, uint32_t code) {
    const TurretRecord* r = PHYSOB_Turret(turret);
    if (!r) return PHYSOB_DefaultQuery(turret, code);
    const TurretData* d = PHYSOB_TurretData(turret);
    switch (code) {
        case 2:
            return 0x40000000;
        case 15: {
            const ObjectModel* model = OBJECT_GetModel(turret->object, turret->model);
            return model && model->segmentCount > 1 ? 1 : 0;
        }
        case 29:
            return r->base.common.state == STAGED_ACTIVE && r->fireState != TURRET_HELD ? 1 : 0;
        case 72:
            return MSG_Word(&d->interaction);
        case 110:
            // Answers 1 only while the turret is armed and nobody is at it.
            return r->active && !INSTANCE_RefGet(&r->operatorRef) ? 1 : 0;
        case 305:
            return r->active;
        case 306:
            return PHYSOB_IsTurretOperatedByPlayer(turret) ? 1 : 0;
        case 307:
            // Relies on the order of the fire states: idle and held come before wind-up, so all
            // the later ones count as busy.
            return r->fireState >= TURRET_WIND_UP ? 1 : 0;
        case 308:
            // Charge left as a whole percentage, rounded down: 30 of 120 gives 25. A full charge
            // of 0 answers 0 instead of dividing by it.
            return d->charge ? uint64_t(uint32_t(r->charge) * 100u / d->charge) : 0;
        case 309:
            return 0;
        case 323:
            return 1;
        case 324:
        case 327:
            return 640;
        case 325:
            return 160;
        case 326:
            return 800;
        default:
            return PHYSOB_StagedBreakableQuery(turret, code);
    }
}

// Handles the turret's own messages and answers null for them; the rest go to the staged
// breakable's state.
MessagePair* PHYSOB_TurretState(Instance* turret, MessagePair* message) {
    TurretRecord* r = PHYSOB_Turret(turret);
    if (!r) return message;
    switch (message->code) {
        case kMsgTurretTargetsPlayer:
            // Replaces one bit and keeps the other: flags 3 with data 0 become 2.
            r->targetFlags = uint8_t((r->targetFlags & ~kTurretTargetsPlayerKind) | (message->data & 1u));
            return nullptr;
        case kMsgTurretTargetsCarriers:
            // The bit is taken from its own place in the data, so 2 sets it while 1 clears it.
            r->targetFlags = uint8_t((r->targetFlags & ~kTurretTargetsCarriers) | (message->data & 2u));
            return nullptr;
        case kMsgTurretArm:
            if (message->data) {
                PHYSOB_ActivateTurret(turret);
            } else {
                // Unlike the event variable, a message disarms at once, even with a target. The
                // fire state is left as it was.
                PHYSOB_TraceState(turret, "armed", r->active, 0);
                r->active = 0;
            }
            return nullptr;
        case kMsgTurretLock: {
            Instance* locked = PHYSOB_PayloadInstance(message->data);
            INSTANCE_RefSet(&r->lockedTarget, locked);
            if (!locked) r->lockedTarget.serial = 0;
            return nullptr;
        }
        case kMsgTurretAimEnable:
            // Only the exact value 1 enables aiming; any other number turns it off.
            r->aimEnabled = message->data == 1 ? 1 : 0;
            return nullptr;
        case kMsgRestoreState: {
            const uint8_t* saved = PHYSOB_RestorePayload(turret, message->data, 1);
            // A saved first byte of 1 puts the turret back on hold. The message still goes on to
            // the staged breakable, which restores its own part.
            if (saved && saved[0] == 1) PHYSOB_SetTurretFireState(turret, TURRET_HELD);
            return PHYSOB_StagedBreakableState(turret, message);
        }
        // Swallowed here, so hits, knock-backs and impacts never reach the staged breakable's
        // handling.
        case kMsgHit:
        case kMsgKnockBack:
        case kMsgImpact:
            return nullptr;
        default:
            return PHYSOB_StagedBreakableState(turret, message);
    }
}

void PHYSOB_CheckTurretData(const SectionBounds& bounds, const ObjectData* object, const TurretData* data) {
    PHYSOB_CheckStagedBreakableData(bounds, object, &data->base);
    // The sound code prepares the lists it plays in place: they are kept in
    // the ledger.
    SOUND_CheckContactList(bounds, data->yawSound.Get());
    SOUND_CheckContactList(bounds, data->pitchSound.Get());
    // The process function indexes the variables without a bounds check of its own and depends on
    // this one.
    if (data->variable >= kEventVariableCount) bounds.Fail("turret data", "names an event variable beyond the table");
    // Equal limits pass, which pins that angle to one value.
    if (data->minYaw > data->maxYaw || data->minPitch > data->maxPitch)
        bounds.Fail("turret data", "has an angle limit whose minimum lies above its maximum");
    // An infinite or NaN rate would carry through later sums into the angles, so it is refused at
    // load.
    const float values[] = {data->projectileAccel, data->swayBlend, data->playerYawRate, data->playerPitchRate};
    for (float v : values)
        if (!std::isfinite(v)) bounds.Fail("turret data", "holds a rate or acceleration that is not finite");
}

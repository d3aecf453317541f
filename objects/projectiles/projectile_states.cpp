/*
 * Drives a projectile through its life as a state machine, from waiting for a launch through
 * flight and impact to rest, return, expiry or removal. Each frame PHYSOB_ProjectileProcess sends
 * the advance-motion message to the current state, updates the animation, moves the projectile
 * either directly or through its physics body, and then reports an animation that has ended. A
 * state handler returns null for a message it has used up and passes what it does not know to
 * PHYSOB_ProjectileCommonMessage. The handlers share the instance's ProjectileRecord, which
 * changes, and its ProjectileData, which they only read. A state that writes restAnim asks the
 * next frame to start the rest clock and free the physics.
 */
#include "objects/projectiles/projectile_states.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/enemy_family.h"
#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "audio/effects/instance_sounds.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "core/util/random.h"
#include "objects/flammable.h"
#include "objects/physob_events.h"
#include "objects/physob_services.h"
#include "objects/projectiles/projectile.h"
#include "objects/projectiles/projectile_arc.h"
#include "objects/projectiles/projectile_flight.h"
#include "objects/projectiles/projectile_payloads.h"
#include "physics/collision_geometry.h"
#include "physics/instance_physics.h"
#include "physics/line_probes.h"
#include "physics/rigid_body.h"
#include "platform/host/host.h"
#include "player/markup_slots.h"
#include "player/player_object.h"
#include "player/targets/target_lists.h"
#include "world/game_tracker.h"
#include "world/instance/attachment.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/instance/model_queries.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

// Marks an animation slot in the projectile's data as empty; PlayAnim ignores it, and several
// states choose another path when they find it.
constexpr uint8_t kNoAnim = 255;
constexpr int32_t kModePlay = 1;
constexpr int32_t kModeHold = 2;
constexpr uint32_t kPlayerAiming = 0x800;
constexpr uint32_t kObjectHitVolumesOnTerrain = 0x20;
constexpr uint32_t kAnnouncedBomb = 0x200;
constexpr uint32_t kThirdFlagHeld = 0x4;
constexpr uint32_t kScatterProbe = 3;
constexpr int32_t kScatterTries = 3;
// The scatter probe runs from this far above the candidate point to this far below it, 1280 units
// in total.
constexpr float kScatterReach = 640.0f;
// The four codes below are compared with the data's instanceCode and decide how a hit is resolved.
// Their order matters too: the hit state tests for codes above 2, which takes in the hook and the
// grapple but not the tumbling or lingering kinds.
constexpr int32_t kGrappleCode = 6;
constexpr int32_t kHookCode = 3;
constexpr int32_t kTumbleCode = 1;
constexpr int32_t kLingerCode = 2;

ProjectileRecord* Rec(const Instance* instance) {
    return PHYSOB_ProjRecord(instance);
}
const ProjectileData* Dat(const Instance* instance) {
    return PHYSOB_ProjData(instance);
}
bool IsBomb(const ProjectileData* data) {
    return (data->flags & kProjBomb) != 0;
}
bool Dead(const Instance* instance) {
    return (instance->flags & INSTANCE_FLAG_DEAD) != 0;
}

// A missing slot, an instance without animations or an index past the object's count leaves the
// current animation as it is, so callers can pass a data byte without checking it first.
void PlayAnim(Instance* instance, uint8_t anim) {
    if (anim == kNoAnim || !instance->anim || !OBJECT_HasAnimations(instance->object)) return;
    if (anim >= instance->object->animCount) return;
    INSTANCE_PlayAnim(instance, 0, anim, 0, 0);
}

// Detonates when the data carries the given flag and the launch left both damage and radius above
// zero. Callers pass the flag of the moment they stand for: each step, expiry or spent.
void DetonateIf(Instance* instance, uint32_t flag) {
    const ProjectileRecord* r = Rec(instance);
    if (r->damage > 0.0f && r->radius > 0 && (Dat(instance)->flags & flag)) PHYSOB_ProjDetonate(instance);
}

// The end of a final animation without a rest lifetime.
void Final(Instance* instance) {
    const ProjectileData* data = Dat(instance);
    // With a rest lifetime the end of the animation decides nothing, because PHYSOB_ProjLifetime
    // removes the projectile when its clock runs out. The value -1 means there is no such clock.
    if (data->restLifetime != -1) return;
    if (data->flags & kProjInertAtEnd)
        instance->flags2 |= kProjInert;
    else
        PHYSOB_RemoveProjectile(instance);
}

// Clears the instance's own motion vectors only. A physics body keeps its velocity separately and
// is not touched here.
void StopMotion(Instance* instance) {
    instance->velocity = MATH_VectorZero;
    instance->acceleration = MATH_VectorZero;
}

// Picks the target categories in PHYSOB_ProjIsGrappleTarget and the terrain handling in Launch.
// Without a player object the answer is false.
bool PlayerAiming() {
    return gPlayer && (gPlayer->contactFlags & kPlayerAiming);
}

// The body from the data's description. The alternative description serves
// a launcher with a current target, which no launcher reports yet.
void CreateBody(Instance* instance, const ProjectileRecord*) {
    // Data without a body description creates nothing, so callers test physicsBody afterwards
    // instead of assuming it exists.
    if (const BodySettings* settings = Dat(instance)->body.Get()) PHYS_CreateInstanceBody(instance, 0, settings, nullptr);
}

// Needs the body to exist already, so it is called after CreateBody; without a body it does
// nothing.
void SetGeometryFlags(Instance* instance) {
    if (!instance->physicsBody) return;
    for (CollisionGeometry* g = instance->physicsBody->geometries; g; g = g->nextInBody) g->flags = 31;
}

// The launch (message 0x80005b in the ready state).
void Launch(Instance* instance, const ProjectileLaunch* launch) {
    // Copies the launch into the record, then either scatters the projectile straight onto the
    // ground or sets up velocity, aim and body before changing state. The record must be filled
    // first, since the later steps and the next state read it.
    ProjectileRecord* r = Rec(instance);
    const ProjectileData* data = Dat(instance);
    Instance* launcher = PHYSOB_PayloadInstance(launch->launcher.Raw());
    Instance* target = PHYSOB_PayloadInstance(launch->targetInstance.Raw());
    Instance* creator = PHYSOB_ProjCreator(instance);
    Instance* player = g_gameTracker.playerInstance.Get();
    // A projectile with kProjStayReady keeps its parent and its face group setting, and at the end
    // of this function it is not moved on to flight. Its record is still filled in as usual.
    if (!(data->flags & kProjStayReady)) {
        if (instance->parent) INSTANCE_Detach(instance);
        INSTANCE_SetFaceGroupFlag(instance, -1);
        if (creator && creator == player) {
            // Her throws meet the terrain with their hit volumes unless she
            // aims; the bit lives in the object's loaded data.
            if (PlayerAiming())
                instance->object->flags &= ~kObjectHitVolumesOnTerrain;
            else
                instance->object->flags |= kObjectHitVolumesOnTerrain;
            if (r->arc) PHYSOB_ProjArcTestThrowLine(instance, creator);
        }
    }
    INSTANCE_RefSet(&r->launcher, launcher);
    r->damage = launch->damage;
    r->hitType = launch->hitType;
    r->hitParamA = launch->hitParamA;
    r->hitParamB = launch->hitParamB;
    r->reactionKind = launch->reactionKind;
    r->reactionAngle = launch->reactionAngle;
    r->reactionStrength = launch->reactionStrength;
    r->hitParamC = launch->hitParamC;
    r->hitParamD = launch->hitParamD;
    r->damageScale = launch->damageScale;
    r->hitParamE = launch->hitParamE;
    r->steerSpeed = launch->steerSpeed;
    // Every negative value becomes -1, the same value the return state writes when it drops the
    // steering.
    r->steerMarker = launch->steerFlags < 0 ? int16_t(-1) : launch->steerFlags;
    INSTANCE_RefSet(&r->target, target);
    // For an area projectile, positive sizes in the data win over those of the launch. An
    // areaRadius of 300 replaces a launch radius of 200, while an areaRadius of 0 keeps the 200.
    // An arc takes only its thickness this way, and other kinds have no height.
    if (data->kind == kProjKindArea) {
        r->radius = data->areaRadius > 0 ? data->areaRadius : launch->radius;
        r->height = data->areaHeight > 0 ? data->areaHeight : launch->height;
    } else if (data->kind == kProjKindArc) {
        r->radius = launch->radius;
        r->height = data->arcThickness > 0 ? data->arcThickness : launch->height;
    } else {
        r->radius = launch->radius;
        r->height = 0;
    }
    // A negative launch time means the data's default applies; zero is taken as given.
    r->flightTime = launch->flightTime < 0.0f ? float(data->flightTime) : launch->flightTime;

    // Scattered projectiles never fly: they are placed on a surface near the target point and go
    // directly to rest. Both outcomes return from here, so the velocity, homing and body setup
    // below does not apply to them.
    if (data->flags & kProjScatter) {
        StopMotion(instance);
        r->gravity = 0.0f;
        Vector lead = MATH_VectorZero;
        // The lead shifts the scatter centre along the target's last movement. Only the direction
        // of that movement counts, since it is normalized and then scaled to scatterLead.
        if (data->scatterLead > 0 && target && target->matrices) {
            lead = target->position;
            lead.Sub(target->previousPosition);
            lead.w = 0.0f;
            // A target that has hardly moved gives no usable direction, so the lead stays zero
            // instead of normalizing a vanishing vector.
            if (lead.IsNearZero())
                lead = MATH_VectorZero;
            else {
                lead.Normalize();
                lead.Scale(float(data->scatterLead));
            }
        }
        for (int32_t attempt = 0; attempt < kScatterTries; ++attempt) {
            const int32_t a = RAND_Next(), b = RAND_Next();
            // Picks a whole degree for the angle and a linear share of scatterRadius for the
            // distance. A draw of 16384 with a scatterRadius of 200 lands about 100 units out.
            // Because the distance is not corrected for area, points gather towards the centre.
            const float angle = float(a % 360) * kMathRadiansPerDegree;
            const float radius = float(b) / 32767.0f * float(data->scatterRadius);
            Vector candidate = launch->targetPoint;
            candidate.x += std::cos(angle) * radius + lead.x;
            candidate.y += std::sin(angle) * radius + lead.y;
            candidate.z += lead.z;
            // The probe is vertical, so the candidate's height needs to be right only to within
            // kScatterReach of the surface.
            ProbeResult probe{};
            probe.start = Vector(candidate.x, candidate.y, candidate.z + kScatterReach);
            probe.end = Vector(candidate.x, candidate.y, candidate.z - kScatterReach);
            PHYS_LineProbe(kScatterProbe | kProbeTerrain | kProbeGeometries, &probe, instance);
            // The first try that meets something wins, and the projectile is put at the probe's
            // end point before it enters the rest state.
            if (probe.kind != 0) {
                INSTANCE_SetPosition(instance, probe.end);
                PHYSOB_ProjEnter(instance, PHYSOB_ProjStateRest);
                return;
            }
        }
        // When none of the tries found a surface there is nowhere to put the projectile, so it is
        // removed.
        PHYSOB_RemoveProjectile(instance);
        return;
    }

    // Gravity is stored twice: as the acceleration of the instance, and in the record, which
    // PHYSOB_ProjGravityForce works from for a physics body.
    instance->acceleration = Vector(0.0f, 0.0f, launch->gravity);
    r->gravity = launch->gravity;
    Vector v = launch->velocity;
    if (launch->relativeSpeed) {
        // A relative launch uses just a speed along the instance's own Y axis, with negative Y as
        // forward. A velocity of (30, 0, 40) becomes -50, the negated length; a velocity with only
        // a Y part keeps its sign, so (0, -50, 0) also gives -50.
        const float u = (v.x != 0.0f || v.z != 0.0f) ? -v.Length() : v.y;
        Matrix m;
        m.FromEulerZYX(instance->rotation);
        m.MulDirection(&v, Vector(0.0f, u, 0.0f));
    }
    Matrix pose;
    if (instance->matrices)
        pose = instance->matrices[0];
    else
        pose.FromEulerZYX(instance->rotation);
    // The axis and orientation at launch are kept because the pose changes later. The released
    // state turns a velocity-facing body back to this orientation.
    r->launchAxis = pose.Row(1);
    r->launchAxis.w = 0.0f;
    MATH_MatrixToQuaternion(&r->launchOrientation, pose);

    // Without a target or homing strength the projectile aims at a fixed point. The homing cases
    // follow two routes: a physics body needs just strength and segment, while direct movement
    // also needs a homing time and delay.
    if (!target || !(launch->homingStrength > 0.0f)) {
        r->anchor = launch->targetPoint;
    } else if (PHYSOB_ProjIsBodyMode(instance)) {
        r->homingStrength = launch->homingStrength;
        r->targetSegment = launch->targetSegment;
    } else if (launch->homingTime > 0) {
        if (creator != target) INSTANCE_RefSet(&r->lastStruck, creator);
        r->homingTime = float(launch->homingTime);
        r->homingDelay = float(launch->homingDelay);
        r->homingStrength = launch->homingStrength;
        r->targetSegment = launch->targetSegment;
        // A zero anchor means there is no fixed aim point. GrappleReturnCheck reads it that way
        // and leaves a homing projectile alone.
        r->anchor = MATH_VectorZero;
    }

    // A body that already exists is kept with its current motion; just a newly created one gets
    // the launch velocity, orientation, gravity and geometry flags.
    if (PHYSOB_ProjIsBodyMode(instance) && !instance->physicsBody) {
        CreateBody(instance, r);
        if (RigidBody* body = instance->physicsBody) {
            PHYS_SetBodyLinearVel(body, v);
            Quaternion q;
            q.SetIdentity();
            // The body is turned so that its negative Y axis points along the velocity. A velocity
            // near zero has no direction to face, so the launch orientation is used instead.
            // Without the flag the body starts with no rotation.
            if (data->flags & kProjFacesVelocity) {
                if (v.IsNearZero())
                    q = r->launchOrientation;
                else
                    Quaternion::FromTwoVectors(&q, Vector(0.0f, -1.0f, 0.0f), v);
            }
            PHYS_SetBodyQuaternion(body, q);
            PHYSOB_ProjGravityForce(instance);
            SetGeometryFlags(instance);
        }
    }
    // With a body the launch velocity was already given to it above; otherwise the instance
    // carries it and PHYSOB_ProjMove works from there.
    if (!instance->physicsBody) instance->velocity = v;
    if (r->arc) PHYSOB_ProjArcSetLaunchVelocity(instance, instance->velocity);
    // Arc projectiles skip the flight state and start directly in their own.
    if (!(data->flags & kProjStayReady))
        PHYSOB_ProjEnter(instance, data->kind == kProjKindArc ? PHYSOB_ProjStateArc : PHYSOB_ProjStateFlight);
}

// The distance to the creator's return point, or -1 without one. The
// creator answers query 225 with the instance it is (its second vector, in
// the record's stored layout, is the position).
float ReturnDistance(Instance* instance, Vector* direction) {
    // Both users test for a result of at least zero before they read the direction, because on -1
    // it is left unset.
    Instance* creator = PHYSOB_ProjCreator(instance);
    const Instance* point = creator ? INSTANCE_Validate(MSG_Query<kQueryReturnPoint>(creator)) : nullptr;
    if (!point) return -1.0f;
    Vector d = point->position;
    d.Sub(instance->position);
    d.w = 0.0f;
    const float length = d.Length();
    *direction = d;
    // At a distance of zero the direction remains a zero vector, which avoids a division by zero.
    if (length > 0.0f) direction->Scale(1.0f / length);
    return length;
}

void GrappleReturnCheck(Instance* instance) {
    // Sends a grapple back once it has flown past its aim. It must run before the common handling
    // of the same message, which clears contactInstance; a contact found there means the hit
    // should be resolved instead.
    ProjectileRecord* r = Rec(instance);
    if (Dat(instance)->instanceCode != kGrappleCode || r->anchor.IsNearZero() || INSTANCE_RefGet(&r->contactInstance))
        return;
    Vector aim = r->anchor;
    Instance* target = INSTANCE_RefGet(&r->target);
    // For a target with a positive marker the aim follows the target's current point rather than
    // the one stored at launch.
    if (target && r->steerMarker > 0) PLAYER_GetObjectTargetPoint(&aim, PHYSOB_LiteOwner(target), r->steerMarker);
    Vector toward = aim;
    toward.Sub(instance->position);
    // A negative dot product means the aim now lies behind the direction of travel. Moving along
    // (0, -100, 0) with the aim 10 units back at (0, 10, 0) gives -1000, so the grapple has passed
    // it. The return is only recorded in the record here, not entered.
    if (MATH_DotProduct(instance->velocity, toward) < 0.0f) {
        r->nextState = PHYSOB_ProjStateReturn;
        r->nextPending = 1;
    }
}

// A one-time push: the request is cleared first, so it takes effect in a single frame.
void ApplyPush(Instance* instance) {
    ProjectileRecord* r = Rec(instance);
    if (!r->pushApply) return;
    r->pushApply = 0;
    // The projectile jumps 500 units along the push direction before it takes on the push
    // velocity.
    Vector unit = r->pushVelocity;
    unit.Normalize();
    Vector at = instance->position;
    at.x += unit.x * 500.0f;
    at.y += unit.y * 500.0f;
    at.z += unit.z * 500.0f;
    INSTANCE_SetPosition(instance, at);
    // The body is reset from the instance, so this has to follow INSTANCE_SetPosition; otherwise
    // the body would stay at the old place.
    if (instance->physicsBody) {
        PHYS_SetBodyFromMatrix(instance->physicsBody, instance);
        PHYS_SetBodyLinearVel(instance->physicsBody, r->pushVelocity);
    }
    instance->velocity = r->pushVelocity;
}

// Tells the player how a landed grapple ended: hooked, with the projectile as payload, or let go.
// Touching nothing counts as let go.
void PlayerGrappleVerdict(Instance* instance, Instance* touched) {
    Instance* player = g_gameTracker.playerInstance.Get();
    if (!player) return;
    if (touched && PHYSOB_ProjIsGrappleTarget(touched))
        MSG_Post<kMsgProjHooked>(player, instance);
    else
        MSG_Post<kMsgLetGo>(player, 0);
}

// A frame of the spent, expiry and return states: a bomb that detonates
// each step does, the rest lifetime runs down.
MessagePair* RunDown(Instance* instance, MessagePair* message) {
    // The detonation comes before the lifetime check, so a projectile whose clock runs out this
    // frame still goes off once more. After a removal the message ends here.
    DetonateIf(instance, kProjBombEachStep);
    PHYSOB_ProjLifetime(instance);
    if (Dead(instance)) return nullptr;
    return PHYSOB_ProjectileCommonMessage(instance, message);
}

// A kinematic impact or a body contact.
void Strike(Instance* instance, MessagePair* message) {
    // The two messages carry different data: a body contact names just the struck instance, while
    // a direct impact carries a whole ProjectileImpact, which is ignored if no payload of that
    // size can be had.
    if (message->code == kMsgProjBodyContact) {
        PHYSOB_ProjBodyImpact(instance, PHYSOB_PayloadInstance(message->data));
        return;
    }
    if (const uint8_t* p = PHYSOB_Payload(instance, message->code, message->data, sizeof(ProjectileImpact)))
        PHYSOB_ProjImpact(instance, reinterpret_cast<const ProjectileImpact*>(p));
}

}  // namespace

// --- Names and the trace ------------------------------------------------------------------

const char* PHYSOB_ProjStateName(PhysObStateFn state) {
    // Searches the table in order; a function that is not listed, null included, is reported as
    // "removed".
    const struct {
        PhysObStateFn fn;
        const char* name;
    } names[] = {{PHYSOB_ProjStateReady, "ready"},     {PHYSOB_ProjStateFlight, "flight"},
                 {PHYSOB_ProjStateReleased, "released"}, {PHYSOB_ProjStateArc, "arc"},
                 {PHYSOB_ProjStateHit, "hit"},         {PHYSOB_ProjStateTumble, "tumble"},
                 {PHYSOB_ProjStateLanded, "landed"},   {PHYSOB_ProjStateRest, "rest"},
                 {PHYSOB_ProjStateAttached, "attached"}, {PHYSOB_ProjStateReturn, "return"},
                 {PHYSOB_ProjStateExpire, "expire"},   {PHYSOB_ProjStateSpent, "spent"}};
    for (const auto& n : names)
        if (n.fn == state) return n.name;
    return "removed";
}

void PHYSOB_TraceProjState(const Instance* instance, PhysObStateFn from, PhysObStateFn to) {
    // The first state, which has no predecessor, and a change to the same state are not traced.
    if (!instance || from == to || !from) return;
    char text[160];
    snprintf(text, sizeof text, "Object state: %s#%d projectile %s -> %s\n",
             instance->object && instance->object->name ? instance->object->name.Get() : "?", instance->introId,
             PHYSOB_ProjStateName(from), PHYSOB_ProjStateName(to));
    HOST_DebugOutput(text);
}

void PHYSOB_ProjEnter(Instance* instance, PhysObStateFn state) {
    // The way into a state for the code here. A dead projectile or one without a record is left
    // alone, so a request that follows a removal does not bring it back to life. The trace comes
    // before the change because it reads the old state from the record.
    ProjectileRecord* r = Rec(instance);
    if (!r || Dead(instance)) return;
    PHYSOB_TraceProjState(instance, r->header.stateFn, state);
    PHYSOB_SetState(instance, state, 0);
}

// --- The frame ----------------------------------------------------------------------------

void PHYSOB_ProjectileProcess(Instance* instance, GameTracker* tracker) {
    // The order of steps matters: pending rest and expiry requests first, then the state's own
    // handler, the animation, the movement, and last the report of an ended animation. Since the
    // handlers can remove the projectile, the dead flag is tested again between steps.
    ProjectileRecord* r = Rec(instance);
    if (!r || Dead(instance)) return;
    // Serves a request left by a state's entry in an earlier frame. Doing this before the
    // advance-motion message loads the rest clock before that state's handler counts it down. The
    // value -1 means there is no request.
    if (r->restAnim >= 0) {
        PHYSOB_ProjBeginRest(instance, r->restAnim);
        r->restAnim = -1;
    }
    if (r->expireRequest) PHYSOB_ProjEnter(instance, PHYSOB_ProjStateExpire);
    MSG_Post<kMsgAdvanceMotion>(instance);
    if (Dead(instance)) return;
    if (instance->anim) INSTANCE_UpdateAnimation(instance);
    const float f = g_gameTracker.timeMult;
    // A projectile in the ready state is not moved and its flight clock does not run.
    if (r->header.stateFn != PHYSOB_ProjStateReady && !Dead(instance)) {
        // A physics body is moved by the physics world, so this branch only adds forces and warns
        // targets. The other branch moves the instance itself, and follows an attached instance
        // after that move so that the attachment has the last word on position.
        if (PHYSOB_ProjIsBodyMode(instance)) {
            PHYSOB_ProjFollowAttached(instance, f);
            PHYSOB_ProjFlightTimer(instance, f);
            PHYSOB_ProjHomingForce(instance);
            PHYSOB_ProjWarnTargets(instance, instance->position, PHYSOB_ProjGetVelocity(instance));
        } else {
            PHYSOB_ProjMove(instance, tracker);
            PHYSOB_ProjFollowAttached(instance, f);
            PHYSOB_ProjFlightTimer(instance, f);
            PHYSOB_ProjOrient(instance);
        }
    }
    // Reported after the movement, so a state change caused by it takes effect from the next
    // frame's movement. The flag is cleared before posting, which keeps an end raised by the
    // handler itself from being lost.
    if (!Dead(instance) && (r->header.flags & kPhysObAnimEnded)) {
        r->header.flags &= ~kPhysObAnimEnded;
        MSG_Post<kMsgAnimEnd>(instance, 0);
    }
}

void PHYSOB_ProjectileAnimEvent(AnimSection* section, int32_t layer, int32_t messageKind, intptr_t info,
                                intptr_t payload, void* owner) {
    auto* instance = static_cast<Instance*>(owner);
    // A loop gets its own message because the rest, attached and spent states treat a completed
    // pass like an end; other kinds go to the general callback.
    if (messageKind == kAnimMessageLooped) {
        MSG_Post<kMsgAnimLooped>(instance, 0);
        return;
    }
    PHYSOB_AnimEventCallback(section, layer, messageKind, info, payload, owner);
}

// Fires the object's events for a key as if the animation had reached them, walking the entries
// until there are none left. The released state uses it with key 19 on entry and key 20 after an
// impact.
void PHYSOB_TriggerAnimEventsByKey(Instance* instance, int32_t key, int32_t value, int32_t selector) {
    if (!instance->anim) return;
    for (int32_t index = 0;; ++index) {
        const ObjectEventEntry* entry = PHYSOB_EventEntry(instance, index);
        if (!entry) return;
        const uint16_t head = entry->head;
        if (entry->eventId != uint8_t(key) || (head & kEventEntryDisabled)) continue;
        // The wanted variant sits in bits 9 and 10 of the selector: 0 asks for variant 0 and 0x200
        // for variant 1. Only entries for layer 0 pass the next test.
        if (PHYSOB_EntryVariant(head) != ((uint32_t(selector) >> 9) & 3u)) continue;
        if (PHYSOB_EntryLayer(head) != 0) continue;
        // The low byte of the first section's flags can mute events: bit 0x80 stops kind 1 and bit
        // 0x40 stops kinds 0 and 3. With no sections nothing is muted.
        const uint8_t stateByte = instance->anim->count > 0 ? uint8_t(instance->anim->sections[0].flags) : 0;
        const uint32_t type = PHYSOB_EntryKind(head);
        if (type == 1 && (stateByte & 0x80)) continue;
        if ((type == 0 || type == 3) && (stateByte & 0x40)) continue;
        uint32_t packed = 0;
        PHYSOB_PackEventInfo(&packed, head, uint8_t(value), 0);
        PHYSOB_AnimEventCallback(&instance->anim->sections[0], 0, kAnimMessageEvent, intptr_t(packed),
                                 intptr_t(reinterpret_cast<const uint8_t*>(entry) + kObjectEventPayload), instance);
    }
}

// Loads the rest clock from the data and gives up the physics body. Every new rest request starts
// the clock again from its full value.
void PHYSOB_ProjBeginRest(Instance* instance, int32_t) {
    ProjectileRecord* r = Rec(instance);
    const ProjectileData* data = Dat(instance);
    if (data->restLifetime != -1) r->restTime = float(data->restLifetime);
    PHYS_FreeInstancePhysics(instance);
}

// Counts down after testing, so removal comes on the call after the clock reaches zero. With a
// restLifetime of 2 and a time step of 1, two calls bring it to 0 and the third removes the
// projectile.
void PHYSOB_ProjLifetime(Instance* instance) {
    ProjectileRecord* r = Rec(instance);
    if (Dat(instance)->restLifetime == -1) return;
    if (r->restTime <= 0.0f)
        PHYSOB_RemoveProjectile(instance);
    else
        r->restTime -= g_gameTracker.timeMult;
}

void PHYSOB_ProjFlightTimer(Instance* instance, float dt) {
    ProjectileRecord* r = Rec(instance);
    const ProjectileData* data = Dat(instance);
    // A flightTime of 0 in the data means no limit, whatever the launch carried. The spent state
    // is left out because it is where this timer leads, and it would otherwise be entered again
    // each frame.
    if (data->flightTime == 0 || r->header.stateFn == PHYSOB_ProjStateSpent || Dead(instance)) return;
    if (r->flightTime <= 0.0f) {
        // Undoes the face group setting made at launch and ends the homing, since a spent
        // projectile no longer steers.
        INSTANCE_ClearFaceGroupFlag(instance, -1);
        r->homingTime = 0.0f;
        r->flightTime = 0.0f;
        if (data->flags & kProjStopsDead) StopMotion(instance);
        PHYSOB_ProjEnter(instance, PHYSOB_ProjStateSpent);
        return;
    }
    r->flightTime -= dt;
    // Over the last flightEndWindow of the flight the animation speeds up in a straight line from
    // 1 to flightEndAnimSpeed. With a window of 30, a speed of 3 and 15 left, the rate is (1 -
    // 0.5) * 2 + 1 = 2.
    if (data->flightEndWindow && instance->anim && instance->anim->count > 0) {
        const float w = float(data->flightEndWindow);
        const float rate =
            r->flightTime < w ? (1.0f - r->flightTime / w) * (data->flightEndAnimSpeed - 1.0f) + 1.0f : 1.0f;
        instance->anim->sections[0].SetPlaybackRate(rate);
    }
}

// Two states depend on the data: a hit counts as flight only for the tumbling kind, which goes on
// moving, and spent counts unless the data stops the projectile dead. The arc state is not
// counted.
bool PHYSOB_ProjIsInFlight(Instance* instance) {
    const ProjectileRecord* r = Rec(instance);
    const ProjectileData* data = Dat(instance);
    const PhysObStateFn s = r->header.stateFn;
    if (s == PHYSOB_ProjStateFlight || s == PHYSOB_ProjStateReleased || s == PHYSOB_ProjStateTumble ||
        s == PHYSOB_ProjStateExpire || s == PHYSOB_ProjStateReturn)
        return true;
    if (s == PHYSOB_ProjStateHit) return data->instanceCode == kTumbleCode;
    if (s == PHYSOB_ProjStateSpent) return !(data->flags & kProjStopsDead);
    return false;
}

// The landed state is left when its animation ends, so a projectile without a landing animation
// goes directly to rest. It then also skips what the landed state does on entry.
void PHYSOB_ProjStop(Instance* instance) {
    StopMotion(instance);
    PHYSOB_ProjEnter(instance, Dat(instance)->landingAnim == kNoAnim ? PHYSOB_ProjStateRest : PHYSOB_ProjStateLanded);
}

// The categories depend on whether the player is aiming at this moment, so the same instance can
// give a different answer from one frame to the next.
bool PHYSOB_ProjIsGrappleTarget(Instance* instance) {
    if (!instance) return false;
    if (PlayerAiming()) return PLAYER_IsTargetInCategory(instance, 3) || PLAYER_IsTargetInCategory(instance, 8);
    return PLAYER_IsTargetInCategory(instance, 2);
}

// Decides what becomes of a projectile after its hit: tumble on, wait for its rest clock, vanish,
// or hook on to what it touched. The hit state calls it when the animation ends, and for a grapple
// as soon as something was touched.
void PHYSOB_ProjResolveHit(Instance* instance) {
    ProjectileRecord* r = Rec(instance);
    const ProjectileData* data = Dat(instance);
    const int32_t code = data->instanceCode;
    if (code == kTumbleCode) {
        PHYSOB_ProjEnter(instance, PHYSOB_ProjStateTumble);
        return;
    }
    if (data->restLifetime != -1) return;
    if (code != kHookCode && code != kGrappleCode) {
        if (data->flags & kProjInertAtEnd)
            instance->flags2 |= kProjInert;
        else
            PHYSOB_RemoveProjectile(instance);
        return;
    }
    Instance* t = INSTANCE_RefGet(&r->touched);
    Instance* player = g_gameTracker.playerInstance.Get();
    r->hooked = 0;
    if (t) {
        bool valid;
        // Once the player has a grapple target, just that very instance will do, and a lite one
        // cannot match. Without one, the general category test decides.
        if (code == kGrappleCode && gPlayer && INSTANCE_RefGet(&gPlayer->grappleTarget))
            valid = !PHYSOB_IsLite(t) && INSTANCE_RefGet(&gPlayer->grappleTarget) == t;
        else
            valid = PHYSOB_ProjIsGrappleTarget(t);
        // A hook holds on to whatever it touched; a grapple needs a valid target.
        if (code == kHookCode || valid) {
            r->hooked = 1;
            // A lite target gets no messages and causes no state change here. The projectile is
            // merely stopped and attached to it below.
            if (!PHYSOB_IsLite(t)) {
                instance->flags2 |= kProjInert;
                if (valid && player) {
                    // The allocation can yield nothing, in which case the offer is skipped while
                    // the rest of the hooking goes on.
                    if (auto* offer = static_cast<InstancePairMessage*>(MSG_Alloc(sizeof(InstancePairMessage)))) {
                        *offer = InstancePairMessage{player, instance};
                        MSG_Post<kMsgPairOffer>(t, offer);
                    }
                }
                if (player) MSG_Post<kMsgProjHooked>(player, instance);
                PHYSOB_ProjEnter(instance, code == kGrappleCode ? PHYSOB_ProjStateAttached : PHYSOB_ProjStateRest);
            }
            StopMotion(instance);
        }
    }
    if (r->hooked) {
        r->attachedTime = 0.0f;
        INSTANCE_RefSet(&r->attached, t);
    } else if (code == kGrappleCode) {
        // A grapple that found no hold flies back and tells its creator to let go, naming itself
        // by its serial. A hook that touched nothing is simply removed.
        PHYSOB_ProjEnter(instance, PHYSOB_ProjStateReturn);
        if (Instance* creator = PHYSOB_ProjCreator(instance))
            MSG_Post<kMsgLetGo>(creator, uint32_t(r->serial));
    } else {
        PHYSOB_RemoveProjectile(instance);
    }
}

// --- The common handling ------------------------------------------------------------------

MessagePair* PHYSOB_ProjectileCommonMessage(Instance* instance, MessagePair* message) {
    // The fallback for the states: null means the message was used up, and the message itself
    // means nobody wanted it. A flammable object sees every message first, including those handled
    // below.
    ProjectileRecord* r = Rec(instance);
    const ProjectileData* data = Dat(instance);
    if (!r) return message;
    if (instance->object && (instance->object->flags2 & kObjectFlammable))
        PHYSOB_FlammableMessage(instance, message);
    const bool body = PHYSOB_ProjIsBodyMode(instance);
    switch (message->code) {
        case kMsgAdvanceMotion: {
            if (g_gameTracker.gameFlags & kTrackerRemoveProjectiles) {
                PHYSOB_RemoveProjectile(instance);
                return nullptr;
            }
            Instance* contact = INSTANCE_RefGet(&r->contactInstance);
            // Turns the contact of the last movement into the touched instance. The creator is
            // ignored, and so is an instance already noted, so a lasting contact does not restart
            // the attachment clock.
            if (contact && contact != PHYSOB_ProjCreator(instance) && contact != INSTANCE_RefGet(&r->touched)) {
                INSTANCE_RefSet(&r->touched, contact);
                const bool hook = data->instanceCode == kHookCode ||
                                  (data->instanceCode == kGrappleCode && PHYSOB_ProjIsGrappleTarget(contact));
                if (hook) {
                    r->attachedTime = 0.0f;
                    INSTANCE_RefSet(&r->attached, contact);
                    StopMotion(instance);
                }
            }
            // Clears the contact results before this frame's movement can write new ones. It must
            // stay below the test above, which still needs the old contact.
            INSTANCE_RefSet(&r->contactInstance, nullptr);
            r->contactFlags = 0;
            r->pushOut = MATH_VectorZero;
            r->contactPlane = MATH_VectorZero;
            r->contactShape = nullptr;
            return nullptr;
        }
        case kMsgScriptControl:
        case kMsgScriptControlB:
            PHYSOB_RemoveProjectile(instance);
            return nullptr;
        case kMsgLetGo:
            PHYSOB_DetachProjectile(instance);
            return nullptr;
        case kMsgProjExpire:
            PHYSOB_ProjEnter(instance, PHYSOB_ProjStateExpire);
            return nullptr;
        case kMsgMarkOn:
            instance->flags3 |= kThirdFlagHeld;
            return nullptr;
        case kMsgMarkOff:
            instance->flags3 &= ~kThirdFlagHeld;
            return nullptr;
        case kMsgWakeBody:
            // A projectile that is not in body mode or has no body yet ignores this; the data
            // selects between waking and putting to sleep.
            if (body && instance->physicsBody) {
                if (message->data)
                    PHYS_EnableBody(instance->physicsBody);
                else
                    PHYS_DisableBody(instance->physicsBody);
            }
            return nullptr;
        case kMsgHoldAnchor: {
            r->holdAnchor = message->data != 0;
            return nullptr;
        }
        case kMsgPhysicsImpulse:
            if (body) PHYSOB_ApplyShove(instance, message->data);
            return nullptr;
        // When the world's origin moves, the stored stick point has to move with it, or a stuck
        // projectile would be held at its old coordinates.
        case kMsgWorldShift: {
            if (const uint8_t* v = PHYSOB_Payload(instance, message->code, message->data, sizeof(Vector))) {
                Vector shift;
                memcpy(&shift, v, sizeof shift);
                r->stickPoint.Add(shift);
            }
            return nullptr;
        }
        case kMsgWoken:
            if (message->data == 0 && instance->soundData) SOUND_StopInstanceSounds(instance->soundData);
            return nullptr;
        case kMsgPhysicalContact:
        case kMsgProxyContacts:
            PHYSOB_ProjBodyContacts(instance, message->code, message->data);
            return nullptr;
        // Used up silently when the current state has no handling of its own. A second launch
        // therefore has no effect outside the ready state, nor does added time outside a state
        // that takes it.
        case kMsgThrow:
        case kMsgProjLaunch:
        case kMsgProjFlightTime:
            return nullptr;
        default:
            return message;
    }
}

// --- The states ---------------------------------------------------------------------------

MessagePair* PHYSOB_ProjStateReady(Instance* instance, MessagePair* message) {
    const ProjectileData* data = Dat(instance);
    switch (message->code) {
        case kPhysObEnterState:
            PlayAnim(instance, data->readyAnim);
            // A waiting projectile has no body, which also lets the launch create a fresh one with
            // the right velocity.
            if (PHYSOB_ProjIsBodyMode(instance)) PHYS_FreeInstancePhysics(instance);
            return nullptr;
        case kPhysObLeaveState:
            return nullptr;
        case kMsgProjLaunch: {
            const uint8_t* bytes = PHYSOB_Payload(instance, message->code, message->data, sizeof(ProjectileLaunch));
            if (!bytes) return nullptr;
            ProjectileLaunch launch;
            memcpy(&launch, bytes, sizeof launch);
            // A launch from nobody alive is no launch.
            if (PHYSOB_PayloadInstance(launch.launcher.Raw())) Launch(instance, &launch);
            return nullptr;
        }
        default:
            return PHYSOB_ProjectileCommonMessage(instance, message);
    }
}

MessagePair* PHYSOB_ProjStateFlight(Instance* instance, MessagePair* message) {
    ProjectileRecord* r = Rec(instance);
    const ProjectileData* data = Dat(instance);
    switch (message->code) {
        case kPhysObEnterState:
            PlayAnim(instance, data->flightAnim);
            return nullptr;
        case kPhysObLeaveState:
            return nullptr;
        case kMsgAdvanceMotion:
            // The order counts: the grapple check and the push both come before the common
            // handling, which clears the contact that the check reads.
            GrappleReturnCheck(instance);
            if (PHYSOB_ProjIsBodyMode(instance)) PHYSOB_ProjGravityForce(instance);
            ApplyPush(instance);
            return PHYSOB_ProjectileCommonMessage(instance, message);
        case kMsgProjImpact:
        case kMsgProjBodyContact:
            Strike(instance, message);
            return nullptr;
        // Adds a signed amount to the remaining flight time, so a negative value shortens the
        // flight. It has no effect on the flight clock when the data sets no limit.
        case kMsgProjFlightTime:
            if (const uint8_t* p = PHYSOB_Payload(instance, message->code, message->data, sizeof(int16_t))) {
                int16_t add;
                memcpy(&add, p, sizeof add);
                r->flightTime += float(add);
            }
            return nullptr;
        // The end of the flight animation is what moves the projectile on to the arc or released
        // state.
        case kMsgAnimEnd:
            PHYSOB_ProjEnter(instance, data->kind == kProjKindArc ? PHYSOB_ProjStateArc : PHYSOB_ProjStateReleased);
            return nullptr;
        default:
            return PHYSOB_ProjectileCommonMessage(instance, message);
    }
}

MessagePair* PHYSOB_ProjStateReleased(Instance* instance, MessagePair* message) {
    ProjectileRecord* r = Rec(instance);
    const ProjectileData* data = Dat(instance);
    switch (message->code) {
        case kPhysObEnterState:
            // The events for key 19 are fired only together with a released animation; without one
            // neither happens.
            if (data->releasedAnim != kNoAnim) {
                PlayAnim(instance, data->releasedAnim);
                PHYSOB_TriggerAnimEventsByKey(instance, 19, 255, 0);
            }
            if (PHYSOB_ProjIsBodyMode(instance)) {
                // An existing body gets the instance's velocity and, if it faces its velocity, the
                // orientation stored at launch. Without a body one is created here.
                if (RigidBody* body = instance->physicsBody) {
                    PHYS_SetBodyLinearVel(body, instance->velocity);
                    if (data->flags & kProjFacesVelocity) PHYS_SetBodyQuaternion(body, r->launchOrientation);
                    SetGeometryFlags(instance);
                } else {
                    CreateBody(instance, r);
                }
            }
            if (r->arc) PHYSOB_ProjArcSetLaunchVelocity(instance, instance->velocity);
            return nullptr;
        case kPhysObLeaveState:
            return nullptr;
        case kMsgAdvanceMotion:
            if (PHYSOB_ProjIsBodyMode(instance)) PHYSOB_ProjGravityForce(instance);
            return nullptr;
        case kMsgProjImpact:
            if (const uint8_t* p = PHYSOB_Payload(instance, message->code, message->data, sizeof(ProjectileImpact))) {
                PHYSOB_ProjImpact(instance, reinterpret_cast<const ProjectileImpact*>(p));
                // The events for key 20 follow the impact handling and are skipped if the payload
                // could not be read.
                PHYSOB_TriggerAnimEventsByKey(instance, 20, 255, 0);
            }
            return nullptr;
        case kMsgProjBodyContact:
            PHYSOB_ProjBodyImpact(instance, PHYSOB_PayloadInstance(message->data));
            return nullptr;
        default:
            return PHYSOB_ProjectileCommonMessage(instance, message);
    }
}

MessagePair* PHYSOB_ProjStateHit(Instance* instance, MessagePair* message) {
    ProjectileRecord* r = Rec(instance);
    const ProjectileData* data = Dat(instance);
    switch (message->code) {
        case kPhysObEnterState: {
            // After a bounce, or when there is no ordinary hit animation, the bounced one is used
            // instead.
            const uint8_t anim =
                r->bounceCount != 0 || data->hitAnim == kNoAnim ? data->bouncedHitAnim : data->hitAnim;
            PlayAnim(instance, anim);
            PHYSOB_SetPlayMode(instance, kModePlay);
            // Hooks, grapples and other codes above 2 give up their body at once, unless the data
            // leaves them inert at the end. The tumbling and lingering kinds keep theirs for now.
            if (data->instanceCode > 2 && !(data->flags & kProjInertAtEnd)) PHYS_FreeInstancePhysics(instance);
            // Tumbling projectiles keep moving and bombs wait for their detonation, so neither
            // asks for rest here.
            if (data->instanceCode != kTumbleCode && !IsBomb(data)) r->restAnim = anim;
            return nullptr;
        }
        case kPhysObLeaveState:
            PHYSOB_SetPlayMode(instance, kModeHold);
            return nullptr;
        case kMsgAdvanceMotion:
            // A grapple does not wait for its animation once it has touched something. Resolving
            // may remove the projectile, hence the test that follows.
            if (data->instanceCode == kGrappleCode && INSTANCE_RefGet(&r->touched)) PHYSOB_ProjResolveHit(instance);
            if (Dead(instance)) return nullptr;
            // Only the lingering kind counts its rest clock down while still in the hit state.
            if (data->instanceCode == kLingerCode && !IsBomb(data)) PHYSOB_ProjLifetime(instance);
            if (Dead(instance)) return nullptr;
            return PHYSOB_ProjectileCommonMessage(instance, message);
        case kMsgProjImpact:
            // The tumbling kind can strike again from here; for others a further direct impact is
            // dropped.
            if (data->instanceCode == kTumbleCode)
                if (const uint8_t* p =
                        PHYSOB_Payload(instance, message->code, message->data, sizeof(ProjectileImpact)))
                    PHYSOB_ProjImpact(instance, reinterpret_cast<const ProjectileImpact*>(p));
            return nullptr;
        case kMsgLetGo:
            PHYSOB_DetachProjectile(instance);
            return nullptr;
        case kMsgProjBodyContact:
            PHYSOB_ProjBodyImpact(instance, PHYSOB_PayloadInstance(message->data));
            return nullptr;
        case kMsgAnimEnd:
            PHYSOB_ProjResolveHit(instance);
            return nullptr;
        default:
            return PHYSOB_ProjectileCommonMessage(instance, message);
    }
}

MessagePair* PHYSOB_ProjStateTumble(Instance* instance, MessagePair* message) {
    ProjectileRecord* r = Rec(instance);
    const ProjectileData* data = Dat(instance);
    switch (message->code) {
        case kPhysObEnterState:
            PlayAnim(instance, data->tumbleAnim);
            // The body may already be gone or never have been made, and without one a body-mode
            // projectile could not tumble.
            if (PHYSOB_ProjIsBodyMode(instance) && !instance->physicsBody) {
                CreateBody(instance, r);
                SetGeometryFlags(instance);
            }
            return nullptr;
        case kPhysObLeaveState:
            return nullptr;
        case kMsgProjImpact:
        case kMsgProjBodyContact:
            Strike(instance, message);
            return nullptr;
        default:
            return PHYSOB_ProjectileCommonMessage(instance, message);
    }
}

MessagePair* PHYSOB_ProjStateLanded(Instance* instance, MessagePair* message) {
    ProjectileRecord* r = Rec(instance);
    const ProjectileData* data = Dat(instance);
    switch (message->code) {
        case kPhysObEnterState:
            PlayAnim(instance, data->landingAnim);
            PHYSOB_SetPlayMode(instance, kModePlay);
            // A grapple that lands has finished its flight, so it becomes inert and the player
            // learns whether it touched something it can hold.
            if (data->instanceCode == kGrappleCode) {
                instance->flags2 |= kProjInert;
                PlayerGrappleVerdict(instance, INSTANCE_RefGet(&r->touched));
            }
            // A landed bomb is announced to every other live instance whose kind carries the
            // kAnnouncedBomb bit, and is then added to the AI's proximity set.
            if (IsBomb(data)) {
                for (Instance* other = g_instanceActiveList; other; other = other->next)
                    if (other != instance && !Dead(other) && (MSG_Query<kQueryKind>(other) & kAnnouncedBomb))
                        MSG_Post<kMsgProjBombLanded>(other, instance);
                AI_AddToProximitySet(instance);
            }
            return nullptr;
        case kPhysObLeaveState:
            PHYSOB_SetPlayMode(instance, kModeHold);
            return nullptr;
        case kMsgAnimEnd:
            PHYSOB_ProjEnter(instance, PHYSOB_ProjStateRest);
            return nullptr;
        default:
            return PHYSOB_ProjectileCommonMessage(instance, message);
    }
}

MessagePair* PHYSOB_ProjStateRest(Instance* instance, MessagePair* message) {
    ProjectileRecord* r = Rec(instance);
    const ProjectileData* data = Dat(instance);
    switch (message->code) {
        case kPhysObEnterState:
            PlayAnim(instance, data->restAnim);
            // Bombs do not ask for rest, so they keep their body and no rest clock runs; the tests
            // further down leave them out as well.
            if (!IsBomb(data)) r->restAnim = data->restAnim;
            return nullptr;
        case kPhysObLeaveState:
            return nullptr;
        case kMsgAdvanceMotion:
            if (!IsBomb(data)) PHYSOB_ProjLifetime(instance);
            if (Dead(instance)) return nullptr;
            return PHYSOB_ProjectileCommonMessage(instance, message);
        // A looping rest animation would never report an end, so its first completed pass counts
        // as one.
        case kMsgAnimEnd:
        case kMsgAnimLooped:
            if (!IsBomb(data)) Final(instance);
            return nullptr;
        default:
            return PHYSOB_ProjectileCommonMessage(instance, message);
    }
}

MessagePair* PHYSOB_ProjStateAttached(Instance* instance, MessagePair* message) {
    ProjectileRecord* r = Rec(instance);
    const ProjectileData* data = Dat(instance);
    switch (message->code) {
        case kPhysObEnterState:
            // No animation is started here, but the rest request is still made, so the body is
            // freed and the clock loaded next frame. Staying with the host is the work of
            // PHYSOB_ProjFollowAttached.
            if (!IsBomb(data)) r->restAnim = data->restAnim;
            return nullptr;
        case kPhysObLeaveState:
            return nullptr;
        case kMsgAdvanceMotion:
            if (!IsBomb(data)) PHYSOB_ProjLifetime(instance);
            if (Dead(instance)) return nullptr;
            return PHYSOB_ProjectileCommonMessage(instance, message);
        case kMsgLetGo:
            PHYSOB_DetachProjectile(instance);
            return nullptr;
        case kMsgAnimEnd:
        case kMsgAnimLooped:
            if (!IsBomb(data)) Final(instance);
            return nullptr;
        default:
            return PHYSOB_ProjectileCommonMessage(instance, message);
    }
}

MessagePair* PHYSOB_ProjStateReturn(Instance* instance, MessagePair* message) {
    ProjectileRecord* r = Rec(instance);
    const ProjectileData* data = Dat(instance);
    switch (message->code) {
        case kPhysObEnterState: {
            Vector direction;
            const float d = ReturnDistance(instance, &direction);
            // Within 5 units of the return point the projectile has already arrived and is removed
            // without a return flight.
            if (d >= 0.0f && d < 5.0f) {
                PHYSOB_RemoveProjectile(instance);
                return nullptr;
            }
            if (d >= 0.0f) {
                // The first velocity grows with the distance: 50 units away gives 45, and 600
                // units away gives 60. Without a return point the projectile keeps the velocity it
                // had.
                direction.Scale(d < 60.0f ? 0.9f * d : 0.1f * d);
                instance->velocity = direction;
            }
            if (PHYSOB_ProjCreator(instance)) {
                // Drops marker and target so that the old aim does not work against the way back.
                r->steerMarker = -1;
                INSTANCE_RefSet(&r->target, nullptr);
            }
            PlayAnim(instance, data->spentAnim);
            PHYSOB_SetPlayMode(instance, kModePlay);
            DetonateIf(instance, kProjBombOnSpent);
            r->restAnim = data->spentAnim;
            return nullptr;
        }
        case kPhysObLeaveState:
            PHYSOB_SetPlayMode(instance, kModeHold);
            return nullptr;
        case kMsgAdvanceMotion: {
            Vector direction;
            const float d = ReturnDistance(instance, &direction);
            // The arrival radius is wider here than on entry because the projectile now moves up
            // to 80 units or more at a time and could step over a small one.
            if (d >= 0.0f && d < 90.0f) {
                PHYSOB_RemoveProjectile(instance);
                return nullptr;
            }
            if (d >= 0.0f) {
                // The wanted speed rises in steps with the distance: 80 at 100 units, 120 at 300,
                // 240 at 1000, and beyond 1280 a fifth of the distance, so 400 at 2000.
                const float speed = d < 180.0f ? 80.0f : d < 320.0f ? 120.0f : d < 1280.0f ? 240.0f : 0.2f * d;
                Vector desired = direction;
                desired.Scale(speed);
                Vector change = desired;
                change.Sub(instance->velocity);
                // The velocity moves most of the way to the wanted one each frame, and a
                // projectile that is too fast is corrected more strongly. At 300 towards a wanted
                // 240 the change of -60 is scaled to -59.4, leaving 240.6; from standstill 240 is
                // scaled to 216.
                change.Scale(MATH_DotProduct(change, desired) < 0.0f ? 0.99f : 0.9f);
                instance->velocity.Add(change);
            }
            return RunDown(instance, message);
        }
        case kMsgAnimEnd:
            Final(instance);
            return nullptr;
        default:
            return PHYSOB_ProjectileCommonMessage(instance, message);
    }
}

MessagePair* PHYSOB_ProjStateExpire(Instance* instance, MessagePair* message) {
    ProjectileRecord* r = Rec(instance);
    const ProjectileData* data = Dat(instance);
    switch (message->code) {
        case kPhysObEnterState:
            PlayAnim(instance, data->expiryAnim);
            PHYSOB_SetPlayMode(instance, kModePlay);
            DetonateIf(instance, kProjBombOnExpiry);
            // The request has to be cleared here, or PHYSOB_ProjectileProcess would enter this
            // state again each frame.
            r->expireRequest = 0;
            r->restAnim = data->expiryAnim;
            return nullptr;
        case kPhysObLeaveState:
            PHYSOB_SetPlayMode(instance, kModeHold);
            return nullptr;
        case kMsgAdvanceMotion:
            return RunDown(instance, message);
        // Swallowed so that an expiring projectile does not go through the common body contact
        // handling.
        case kMsgPhysicalContact:
            return nullptr;
        case kMsgAnimEnd:
            // Unlike Final, this removes the projectile even when the data would leave it inert.
            if (data->restLifetime == -1) PHYSOB_RemoveProjectile(instance);
            return nullptr;
        default:
            return PHYSOB_ProjectileCommonMessage(instance, message);
    }
}

MessagePair* PHYSOB_ProjStateSpent(Instance* instance, MessagePair* message) {
    ProjectileRecord* r = Rec(instance);
    const ProjectileData* data = Dat(instance);
    switch (message->code) {
        case kPhysObEnterState:
            PlayAnim(instance, data->spentAnim);
            PHYSOB_SetPlayMode(instance, kModePlay);
            // Detonates once on entry if the data asks for it; a bomb that detonates each step
            // does so in RunDown.
            DetonateIf(instance, kProjBombOnSpent);
            r->restAnim = data->spentAnim;
            return nullptr;
        case kPhysObLeaveState:
            PHYSOB_SetPlayMode(instance, kModeHold);
            return nullptr;
        case kMsgAdvanceMotion:
            return RunDown(instance, message);
        // An end and a completed loop both finish the projectile, unless a rest lifetime is still
        // to run out.
        case kMsgAnimEnd:
        case kMsgAnimLooped:
            Final(instance);
            return nullptr;
        default:
            return PHYSOB_ProjectileCommonMessage(instance, message);
    }
}

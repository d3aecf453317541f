/*
 * Carries out a weapon's trigger pull, from the message's fire record to the shots and the
 * messages that report them. The trigger copies and checks the record, then goes to the firing
 * path or, with nothing in the clip, to the dry fire. When the data has a fire interval, firing
 * stores damage and target in the weapon's record and hangs a projectile on the weapon, which a
 * separate release call later sends off. Otherwise each shot of the pull either launches a
 * projectile at once or is traced as a line, whose result drives the hit, the impulse, the impact
 * object and the messages. The weapon's record carries clip, cooldown and held shot between calls.
 */
#include "objects/weapons/weapon_fire.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/enemy_family.h"
#include "ai/jobs/proximity_set.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "core/util/random.h"
#include "objects/physob_services.h"
#include "objects/projectiles/projectile.h"
#include "objects/projectiles/projectile_payloads.h"
#include "objects/projectiles/projectile_states.h"
#include "objects/weapons/weapon.h"
#include "physics/instance_physics.h"
#include "physics/collision_items.h"
#include "physics/line_probes.h"
#include "physics/rigid_body.h"
#include "platform/host/host.h"
#include "player/equipment/equipment.h"
#include "player/weapon_state.h"
#include "world/game_tracker.h"
#include "world/instance/collision_lists.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr uint32_t kShotProbe = 0x472419A3;
// Vectors about this short have no usable direction; testing against it keeps the normalising
// divisions away from zero.
constexpr float kNear = 0.0001f;
// 2 pi / 32767: a draw of 32767 rolls a full turn, one of 16384 about half a turn.
constexpr float kRollPerDraw = 0.00019175345f;
constexpr int32_t kPlayOnce = 1;
constexpr uint8_t kNoSurface = 255;
// This and the next value go into surfaceB, which becomes the impact object's surface material,
// when a struck character supplies no surface byte of its own.
constexpr uint8_t kOtherCharacterSurface = 23;
constexpr uint8_t kPlayerSurface = 24;

Instance* Player() {
    return g_gameTracker.playerInstance.Get();
}
Vector Sub(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}
Vector Add(const Vector& a, const Vector& b) {
    return Vector(a.x + b.x, a.y + b.y, a.z + b.z);
}
Vector Mul(const Vector& v, float s) {
    return Vector(v.x * s, v.y * s, v.z * s);
}
float Len(const Vector& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
// Falls back to "?" at each missing link, so the log lines can be built for an instance without
// object or name.
const char* NameOf(const Instance* i) {
    return i && i->object && i->object->name ? i->object->name.Get() : "?";
}

// The weapon's record must exist; both callers test it before coming here.
void PlayFireAnim(Instance* weapon, int32_t anim) {
    WeaponRecord* r = PHYSOB_WeaponRecord(weapon);
    // A negative index is the data's way of saying no animation; an index past the object's count
    // is dropped the same way, leaving the current animation running.
    if (anim < 0 || !weapon->anim || anim >= weapon->object->animCount) return;
    INSTANCE_PlayAnim(weapon, 0, anim, 0, 0);
    PHYSOB_SetPlayMode(weapon, kPlayOnce);
    r->currentAnim = int8_t(anim);
    // A mark left by the previous animation would otherwise read as the end of this one.
    r->header.flags &= ~kPhysObAnimEnded;
}

// The one guard for a fire record that level code may have built: a finite
// spread and aim, and a target word that is an instance or null.
bool ReadFireRecord(Instance* weapon, uint32_t payload, FireRecord* out) {
    const uint8_t* p = PHYSOB_Payload(weapon, kMsgItemUse, payload, sizeof(FireRecord));
    if (!p) return false;
    // Works on a copy, so the checks below and the later use see the same values.
    memcpy(out, p, sizeof *out);
    const bool finite = std::isfinite(out->spread) && std::isfinite(out->aim.x) && std::isfinite(out->aim.y) &&
                        std::isfinite(out->aim.z) && std::isfinite(out->speed) && std::isfinite(out->damage);
    // Raw 0 means no target and passes. Another value must resolve to an instance, because firing
    // later compares it with what was struck and hands it to launched projectiles.
    const bool target = out->target.Raw() == 0 || PHYSOB_PayloadInstance(out->target.Raw());
    if (finite && target) return true;
    char text[160];
    snprintf(text, sizeof text, "Object warning: %s#%d refused a fire record with %s\n", NameOf(weapon),
             weapon->introId, finite ? "a target that is no instance" : "a spread or aim that is not finite");
    HOST_DebugOutput(text);
    return false;
}

// Turns v by angle about the unit axis.
Vector Turned(const Vector& v, const Vector& axis, float angle) {
    Quaternion q;
    q.FromAxisAngle(axis, angle);
    Vector out;
    q.RotateVector(&out, v);
    return out;
}

void TraceLine(const Instance* weapon, const BulletTrace& shot) {
    char text[200];
    if (shot.hit)
        snprintf(text, sizeof text, "Object event: %s#%d shot hit %s#%d at (%.1f, %.1f, %.1f)\n", NameOf(weapon),
                 weapon->introId, NameOf(shot.hit), shot.hit->introId, shot.end.x, shot.end.y, shot.end.z);
    else
        snprintf(text, sizeof text, "Object event: %s#%d shot missed, end (%.1f, %.1f, %.1f)\n", NameOf(weapon),
                 weapon->introId, shot.end.x, shot.end.y, shot.end.z);
    HOST_DebugOutput(text);
}

}  // namespace

// Object ids of the two impact effects; a weapon's impactSelector of 0 takes the first, other
// values the second. A negative id means there is none to place.
ImpactObjects g_impactObjects;

Instance* PHYSOB_WeaponPlaceImpact(Instance* weapon, const BulletTrace& shot) {
    const WeaponData* d = PHYSOB_WeaponData(weapon);
    if (!d) return nullptr;
    const int32_t id = d->impactSelector == 0 ? g_impactObjects.first : g_impactObjects.second;
    if (id < 0) return nullptr;
    Instance* impact = INSTANCE_BirthFromParent(weapon, OBJECT_GetLoadedData(id), 0, 1);
    if (!impact) return nullptr;
    // Rounding can leave a unit normal slightly over 1; 1 - n * n would then be negative and the
    // square root below not a number.
    const float n = std::fmax(-1.0f, std::fmin(1.0f, shot.normal.z));
    impact->position = shot.end;
    // Tilt comes from the normal's height and heading from its horizontal part. A floor normal (0,
    // 0, 1) gives a tilt of pi / 2; a wall normal (0, 1, 0) gives tilt 0 and a heading of -pi / 2.
    impact->rotation = Vector(std::atan2(n, std::sqrt(1.0f - n * n)), 0.0f, -std::atan2(shot.normal.y, shot.normal.x));
    if (impact->matrices)
        if (const ObjectModel* model = OBJECT_GetModel(impact->object, impact->model))
            for (int32_t i = 0; i < model->segmentCount; ++i) {
                // Row 3 is the segment's translation. The new instance's matrices hold their own
                // copy of the place, so setting position alone would leave them behind; their
                // rotation is not touched here.
                impact->matrices[i].m[3][0] = shot.end.x;
                impact->matrices[i].m[3][1] = shot.end.y;
                impact->matrices[i].m[3][2] = shot.end.z;
            }
    impact->surfaceMaterial = shot.surfaceB;
    return impact;
}

// A refused record ends the pull with no shot, animation or dry fire.
void PHYSOB_WeaponTrigger(Instance* weapon, uint32_t payload) {
    WeaponRecord* r = PHYSOB_WeaponRecord(weapon);
    const WeaponData* d = PHYSOB_WeaponData(weapon);
    FireRecord record;
    if (!r || !ReadFireRecord(weapon, payload, &record)) return;
    Instance* holder = INSTANCE_RefGet(&r->holder);
    // While control flag 29 is set the player fires even from an empty clip; PHYSOB_WeaponFire
    // lowers the clip only when it is above 0, so the unsigned count cannot wrap to 255.
    if (r->clip > 0 || (holder && holder == Player() && PLAYER_TestControlFlag29())) {
        PlayFireAnim(weapon, d->fireAnim);
        PHYSOB_WeaponFire(weapon, &record);
    } else {
        PHYSOB_WeaponDryFire(weapon);
    }
}

// Without a holder only the animation plays.
void PHYSOB_WeaponDryFire(Instance* weapon) {
    WeaponRecord* r = PHYSOB_WeaponRecord(weapon);
    const WeaponData* d = PHYSOB_WeaponData(weapon);
    if (!r) return;
    if (Instance* holder = INSTANCE_RefGet(&r->holder)) MSG_Post<kMsgWeaponDry>(holder, weapon);
    PlayFireAnim(weapon, d->emptyAnim);
}

// Moves the aim point in place, keeping its distance from the muzzle. Above 180 degrees the
// deviation may be anything up to half a turn, 0 to 180 is a limit to either side, and a negative
// value is an exact angle: -5 deviates by 5 degrees before the data's limits apply.
void PHYSOB_WeaponSpread(Vector* aim, const Vector& muzzle, Instance* weapon, float degrees) {
    const WeaponData* data = PHYSOB_WeaponData(weapon);
    if (degrees == 0.0f || !data) return;
    const Vector d = Sub(*aim, muzzle);
    const float roll = float(RAND_Next()) * kRollPerDraw;
    float deviation;
    if (degrees > 180.0f) {
        const float a = float(RAND_Next()), b = float(RAND_Next());
        deviation = kMathPi * a / 32767.0f - kMathPi * b / 32767.0f;
    } else if (degrees >= 0.0f) {
        const float limit = degrees * kMathRadiansPerDegree;
        const float a = float(RAND_Next()), b = float(RAND_Next());
        // The difference of two draws favours the centre. With a limit of 10 degrees, draws of
        // 32767 and 0 give +10, and equal draws give 0.
        deviation = limit * a / 32767.0f - limit * b / 32767.0f;
    } else {
        deviation = -degrees * kMathRadiansPerDegree;
    }
    const float low = data->spreadMin * kMathRadiansPerDegree, high = data->spreadMax * kMathRadiansPerDegree;
    // A deviation beyond spreadMin is replaced by a fresh draw between the two data limits, exact
    // angles included. With 2 and 6, a deviation of -8 and a draw of 16384 end at about 4 degrees.
    // The lost sign does not matter, as the roll below can turn the shot to any side.
    if (std::fabs(deviation) > low) deviation = low + float(RAND_Next()) * (high - low) / 32767.0f;
    Vector axis(d.y, -d.x, 0.0f);  // d x up
    const float axisLength = Len(axis);
    Vector turned = d;
    // An aim straight up or down has no horizontal part and so no axis; it keeps its direction.
    if (axisLength > kNear) turned = Turned(d, Mul(axis, 1.0f / axisLength), deviation);
    const float length = Len(d);
    // Rolling about the original line, not the tilted one, spreads the shots over a cone around
    // the aim.
    if (length > kNear) turned = Turned(turned, Mul(d, 1.0f / length), roll);
    *aim = Add(muzzle, turned);
}

// Reads only shot->aim and fills in the rest. True means the line struck something; shot->hit can
// still be null then, since terrain has no instance.
bool PHYSOB_WeaponTraceShot(Instance* weapon, BulletTrace* shot) {
    WeaponRecord* r = PHYSOB_WeaponRecord(weapon);
    const WeaponData* d = PHYSOB_WeaponData(weapon);
    Instance* holder = r ? INSTANCE_RefGet(&r->holder) : nullptr;
    const bool fromAimOrigin = d && (d->flags & kWeaponFiresFromAimOrigin) && holder && holder == Player();
    const Vector muzzle = fromAimOrigin ? PLAYER_GetWeaponAimOrigin() : weapon->position;
    shot->muzzle = muzzle;
    Vector f = Sub(shot->aim, muzzle);
    const float range = d ? d->range : 0.0f;
    if (Len(f) < kNear) {
        // No aim of its own: along the weapon's forward (-y) axis.
        Matrix pose;
        pose.FromEulerZYX(weapon->rotation);
        // Row 1 of the pose is the weapon's y axis. With no range in the data a length of 1 still
        // gives the probe a direction.
        f = Mul(pose.Row(1), -(range > 0.0f ? range : 1.0f));
        f.w = 0.0f;
    }
    Vector end = Add(muzzle, f);
    bool inRange = true;
    float u = 1.0f;
    if (range > 0.0f) {
        // The aim's distance as a share of the range. With a range of 2000, an aim 4000 away gives
        // 2 and the end is cut back to half of f, which is 2000.
        u = Len(f) / range;
        if (u > 1.0f) {
            end = Add(muzzle, Mul(f, 1.0f / u));
            inRange = false;
        }
    }
    ProbeResult probe{};
    probe.start = muzzle;
    probe.end = end;
    PHYS_LineProbe(kShotProbe, &probe, holder);
    if (probe.kind == 0 && inRange && range > 0.0f && u > 0.0f) {
        // Nothing short of the aim: on to the range's end.
        end = Add(end, Mul(f, (1.0f - u) / u));
        probe = ProbeResult{};
        probe.start = muzzle;
        probe.end = end;
        PHYS_LineProbe(kShotProbe, &probe, Player());
    }
    shot->end = probe.kind != 0 ? probe.end : end;
    Vector dir = Sub(shot->end, muzzle);
    // The line can end on the muzzle itself; the player's facing then stands in, or the weapon's
    // if there is no player.
    if (Len(dir) < kNear) {
        Instance* player = Player();
        Matrix pose;
        pose.FromEulerZYX(player ? player->rotation : weapon->rotation);
        dir = Mul(pose.Row(1), -1.0f);
    }
    dir.w = 0.0f;
    shot->direction = Mul(dir, 1.0f / std::fmax(Len(dir), kNear));
    shot->normal = probe.normal;
    shot->hit = nullptr;
    // These defaults stay in place for a miss, and surfaceA keeps its value for terrain and
    // capsules as well.
    shot->surfaceA = kNoSurface;
    shot->surfaceB = 0;
    // A geometry's detail is its collision item; the surface bytes lie in
    // the item's shape record.
    static_assert(kSphereShapeSize > 20 && kBoxShapeSize > 56 && kCapsuleShapeSize > 44);
    // For terrain the detail is not a collision item, so it must not be read through this cast.
    const auto* hitItem = probe.kind != kProbeHitTerrain ? static_cast<const CollisionItem*>(probe.detail.Get())
                                                         : nullptr;
    const uint8_t* item = hitItem ? hitItem->shape.Get() : nullptr;
    Instance* owner = probe.instance.Get();
    switch (probe.kind) {
        case kProbeHitSphere:
            // Each shape keeps its surface bytes at its own offsets, and the asserts above hold
            // those inside the shape records. Without an item the defaults apply.
            shot->surfaceA = item ? item[3] : kNoSurface;
            shot->surfaceB = item ? item[20] : 0;
            shot->hit = owner;
            break;
        case kProbeHitBox:
            shot->surfaceA = item ? item[51] : kNoSurface;
            shot->surfaceB = item ? item[56] : 0;
            shot->hit = owner;
            break;
        case kProbeHitTerrain:
            // The probe itself carries the terrain's material, and hit stays null.
            shot->surfaceB = probe.material;
            break;
        case kProbeHitCapsule:
            shot->surfaceB = item ? item[44] : owner == Player() ? kPlayerSurface : kOtherCharacterSurface;
            shot->hit = owner;
            break;
        default:
            break;
    }
    return probe.kind != 0;
}

// Record and data are used unchecked, so the caller must have tested them.
Instance* PHYSOB_WeaponLaunch(const Vector& aimIn, Instance* weapon, Instance* target, float damage, int32_t kind,
                              float speed, int32_t heightOffset, int32_t maxVerticalSpeed) {
    WeaponRecord* r = PHYSOB_WeaponRecord(weapon);
    const WeaponData* d = PHYSOB_WeaponData(weapon);
    Vector aim = aimIn;
    // Only kind 2 is held to the range: with a range of 1000, an aim 2500 away is scaled by 0.4.
    // For kind 3 the aim passes through as given.
    if (kind == 2 && d->range > 0.0f) {
        const Vector f = Sub(aim, weapon->position);
        const float u = Len(f) / d->range;
        if (u > 1.0f) aim = Add(weapon->position, Mul(f, 1.0f / u));
    }
    Instance* projectile = PHYSOB_LaunchProjectile(
        INSTANCE_RefGet(&r->holder), weapon, &aim, d->projectileSegment, d->projectileObject, speed, damage, kind,
        d->projectileRadius, d->reactionStrength, d->reactionAngle, d->projectileGravity, d->hitParamE, 0, -1.0f,
        target, d->homingStrength, -1, heightOffset, maxVerticalSpeed, 0, d->ballisticTime);
    // One reference for the whole weapon, so after a pull of several shots it names the last
    // projectile.
    INSTANCE_RefSet(&r->launched, projectile);
    return projectile;
}

// Expects storedDamageBits to be filled already, because the damage is copied into the launch
// message here and not at the release.
void PHYSOB_WeaponHoldProjectile(Instance* weapon) {
    WeaponRecord* r = PHYSOB_WeaponRecord(weapon);
    const WeaponData* d = PHYSOB_WeaponData(weapon);
    // One projectile at a time: an existing child of any sort stops a second from being attached.
    if (weapon->firstChild) return;
    Instance* child = PHYSOB_BirthProjectile(weapon, -int32_t(d->projectileSegment), d->projectileObject, 0);
    ProjectileRecord* pr = PHYSOB_ProjRecord(child);
    if (!pr) return;
    Instance* holder = INSTANCE_RefGet(&r->holder);
    INSTANCE_RefSet(&pr->launcher, holder);
    auto* launch = static_cast<ProjectileLaunch*>(MSG_Alloc(sizeof(ProjectileLaunch)));
    if (!launch) return;
    // Fields not set below, the target among them, reach the projectile as zero.
    memset(static_cast<void*>(launch), 0, sizeof *launch);
    launch->launcher = holder;
    launch->targetSegment = 1;
    launch->gravity = d->projectileGravity;
    // The record keeps the float's bits in an integer; a plain assignment would convert the number
    // instead of restoring it.
    memcpy(&launch->damage, &r->storedDamageBits, sizeof launch->damage);
    launch->radius = d->projectileRadius;
    launch->reactionAngle = d->reactionAngle;
    launch->reactionStrength = d->reactionStrength;
    launch->hitParamD = -1;
    launch->damageScale = 1.0f;
    launch->hitParamE = d->hitParamE;
    launch->flightTime = -1.0f;
    MSG_Post<kMsgProjLaunch>(child, launch);
}

// Sends off the projectile hung by PHYSOB_WeaponHoldProjectile towards the target stored at the
// pull. Without such a child it does nothing.
void PHYSOB_WeaponReleaseShot(Instance* weapon) {
    WeaponRecord* r = PHYSOB_WeaponRecord(weapon);
    const WeaponData* d = PHYSOB_WeaponData(weapon);
    // Children that carry no projectile record are passed over.
    Instance* child = weapon->firstChild;
    while (child && !PHYSOB_ProjRecord(child)) child = child->nextSibling;
    if (!r || !child) return;
    // The weapon may have changed hands since the projectile was attached, so the launcher is
    // taken again from the present holder.
    INSTANCE_RefSet(&PHYSOB_ProjRecord(child)->launcher, INSTANCE_RefGet(&r->holder));
    Vector carrier = MATH_VectorZero;
    if (weapon->physicsBody) {
        // A weapon with a physics body gives the velocity at the projectile's own position, which
        // includes the part due to the body's turning.
        carrier = PHYS_GetBodyPointVelocity(weapon->physicsBody, child->position);
    } else if (weapon->matrices && weapon->previousMatrices) {
        // The hand's motion over the last frame, per frame; a factor of 0
        // gives none, and a long frame counts as at most 2.
        const float f = std::fmin(g_gameTracker.timeMult, 2.0f);
        if (f > 0.0f)
            carrier = Mul(Sub(MATH_VectorFromFloat3(weapon->matrices[0].m[3]),
                              MATH_VectorFromFloat3(weapon->previousMatrices[0].m[3])),
                          1.0f / f);
    }
    // The carrier's motion bends the direction and is also added to the speed below. With the
    // target at (100, 0, 0) from the projectile, a carrier of (0, 10, 0) and a speed of 50, the
    // velocity comes to about (49.8, 15, 0).
    Vector dir = Add(Sub(r->storedTarget, child->position), carrier);
    const float length = Len(dir);
    // With no direction left, the projectile keeps just the carrier's motion.
    dir = length > 0.0f ? Mul(dir, 1.0f / length) : MATH_VectorZero;
    child->velocity = Add(Mul(dir, float(d->projectileSpeed)), carrier);
    PHYSOB_ReleaseProjectile(child);
}

void PHYSOB_WeaponFire(Instance* weapon, const FireRecord* record) {
    WeaponRecord* r = PHYSOB_WeaponRecord(weapon);
    const WeaponData* d = PHYSOB_WeaponData(weapon);
    // A pull during the cooldown costs no round and sends no message.
    if (!r || r->cooldown > 0.0f) return;
    // One pull costs one round, however many shots it fires.
    if (r->clip > 0) --r->clip;
    r->cooldown = d->fireInterval;
    Instance* holder = INSTANCE_RefGet(&r->holder);
    Instance* target = PHYSOB_PayloadInstance(record->target.Raw());
    Instance* player = Player();
    Instance* lastHit = nullptr;
    if (d->fireInterval > 0.0f) {
        // Damage and target must be stored before the projectile is attached, which reads the
        // damage at once; the target waits for the release. The spread is not applied on this
        // path.
        memcpy(&r->storedDamageBits, &record->damage, sizeof record->damage);
        r->storedTarget = record->aim;
        PHYSOB_WeaponHoldProjectile(weapon);
    } else {
        bool targetHit = false;
        for (int32_t n = 0; n < d->shotsPerPull; ++n) {
            // A fresh copy for each shot, so that one shot's spread does not add to the next.
            Vector aim = record->aim;
            // Kind 3 goes exactly where the record aims; the other kinds are spread.
            if (d->firingKind != 3) PHYSOB_WeaponSpread(&aim, weapon->position, weapon, record->spread);
            if (d->firingKind == 2 || d->firingKind == 3) {
                const float speed = d->firingKind == 2 ? float(d->projectileSpeed) : record->speed;
                // The two words are signed: the player's pull writes 0xFFFF
                // for "none", which must not lift the projectile 65535 up.
                PHYSOB_WeaponLaunch(aim, weapon, target, record->damage, d->firingKind, speed,
                                    int16_t(record->heightOffset), int16_t(record->maxVerticalSpeed));
                // Projectiles skip the line trace and its reports, so targetHit stays false for
                // them.
                continue;
            }
            if (holder && holder == player) PLAYER_CorrectShotAim(&aim);
            BulletTrace shot{};
            shot.aim = aim;
            PHYSOB_WeaponTraceShot(weapon, &shot);
            if (holder && holder == player) {
                // Noted before the focus can move the end, so this is the point the trace itself
                // found.
                PLAYER_NoteLastShotPoint(shot.end);
                // Her focus holding the aimed-at part: the bullet ends on it.
                if (PLAYER_HeldTargetShotEnd(&shot.end)) {
                    // Clearing the hit skips the damage and impulse below, while the impact object
                    // and the landed messages still use the new end.
                    shot.hit = nullptr;
                    shot.surfaceB = kOtherCharacterSurface;
                }
            }
            TraceLine(weapon, shot);
            if (shot.hit) {
                lastHit = shot.hit;
                if (shot.hit == target) targetHit = true;
                // The damage goes to this receiver, while the impulse goes to the instance
                // actually struck.
                Instance* receiver = PHYSOB_LiteOwner(shot.hit);
                if (receiver) {
                    // A shot without damage sends no hit but can still push.
                    if (record->damage > 0.0f) {
                        HitPayload* hit = MSG_NewHit(holder, holder, record->hitParameter, record->damage, 0, 0, 0, -1,
                                                     record->damageKind, d->hitParameter, -1, 0, &shot.end, nullptr,
                                                     shot.surfaceA, -1, 0, &shot.normal, 0, 1.0f);
                        MSG_Post<kMsgHit>(receiver, hit);
                    }
                    if (d->reactionStrength != 0) {
                        // The direction has unit length, so the impulse is as long as
                        // reactionStrength.
                        const Vector impulse = Mul(shot.direction, float(d->reactionStrength));
                        PHYS_SendHitMessage(kPhysObImpulseShot, shot.hit, holder, &shot.end, &impulse, nullptr,
                                            nullptr);
                    }
                }
            }
            PHYSOB_WeaponPlaceImpact(weapon, shot);
            // Weapon and holder get the same payload; its instance is null when the bullet struck
            // none.
            PointInstancePayload* told = MSG_PushPointInstanceInt(shot.hit, &shot.end, 0);
            MSG_Post<kMsgShotLanded>(weapon, told);
            if (holder) MSG_Post<kMsgShotLanded>(holder, told);
            // Where the shot struck, for the impact sound she hears there.
            if (target && target == player && Len(shot.direction) > kNear)
                MSG_Post<kMsgShotAtPlayer>(player, MSG_PushInstanceVector(weapon, shot.end));
        }
        // Sent once per pull, after all its shots: 1 if at least one bullet struck the target
        // instance itself.
        if (holder) MSG_Post<kMsgWeaponTargetHit>(holder, targetHit ? 1 : 0);
    }
    // Also sent when the projectile has only been attached and still waits for its release.
    if (holder) MSG_Post<kMsgWeaponFired>(holder, weapon);
    // Only the player's shots are announced as noise. The contact runs from her position to 300
    // above it and names the last instance a bullet struck; if its memory cannot be had, the noise
    // is left out and the shot stands.
    if (holder && holder == player) {
        Vector raised = player->position;
        raised.z += 300.0f;
        if (void* contact = MSG_Alloc(48)) {
            MSG_InitContact(contact, weapon, player, player->position, raised, 2, int32_t(MSG_Word(lastHit)));
            AI_Broadcast<kMsgNoise>(weapon, static_cast<const NoiseMessage*>(contact));
        }
    }
}

/*
 * Advances a widening crescent band through the world and strikes the instances it passes over. On
 * a motion message the state handler builds an ArcBand from the old front to the new one; the
 * sweep turns it into nine points, tests the active instances and posts the hits, and the same
 * points then clip and place the emitters. ProjectileArcRecord carries the state between steps.
 * Its emitter mask joins the visible and the striking side: a cell whose emitter is clipped stops
 * striking too. The launch velocity has to be set before the enter message, which derives the
 * origin and front from it.
 */
#include "objects/projectiles/projectile_arc.h"

#include <cmath>
#include <cstring>

#include "core/math/angles.h"
#include "fx/effect_primitives.h"
#include "objects/physob_queries.h"
#include "objects/physob_services.h"
#include "objects/projectiles/projectile.h"
#include "objects/projectiles/projectile_flight.h"
#include "objects/projectiles/projectile_states.h"
#include "physics/instance_physics.h"
#include "physics/line_probes.h"
#include "world/game_tracker.h"
#include "world/instance/attachment.h"
#include "world/instance/instance_messages.h"
#include "world/instance/model_queries.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr float kNear = 0.0001f;
constexpr uint32_t kEmitterClipFlags = 0x800003;
constexpr int32_t kHitTypeSplash = 6;
constexpr int32_t kHitTypeAtPosition = 12;
constexpr float kPushHalfSize = 400.0f;
constexpr uint32_t kPushMode = 29;
constexpr float kPushReach = 200.0f;

Vector Sub(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}
Vector Add(const Vector& a, const Vector& b) {
    return Vector(a.x + b.x, a.y + b.y, a.z + b.z);
}
Vector Mul(const Vector& v, float s) {
    return Vector(v.x * s, v.y * s, v.z * s);
}
float Dot(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector Cross(const Vector& a, const Vector& b) {
    return Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float Len(const Vector& v) {
    return std::sqrt(Dot(v, v));
}
// The unit vector, or false when it is near zero.
bool Unit(const Vector& v, Vector* out) {
    const float l = Len(v);
    // On failure out keeps what it held, so callers can load a fallback into it first.
    if (l < kNear) return false;
    *out = Mul(v, 1.0f / l);
    return true;
}

ProjectileArcRecord* Arc(const Instance* instance) {
    const ProjectileRecord* r = PHYSOB_ProjRecord(instance);
    return r ? r->arc : nullptr;
}

// The band's frame: side across it, b back along the sweep, second the
// third axis; false when the sweep runs along the band's normal.
bool Frame(const ArcBand& band, Vector* side, Vector* b, Vector* second) {
    // b points from the new front to the old one, so distances along it grow backwards. A step
    // without motion ends here.
    if (!Unit(Sub(band.from, band.to), b)) return false;
    // Both branches cross with the z axis, so a sweep straight up or down fails in either. For a
    // sweep along +x, b is (-1, 0, 0): the flat band gets side (0, 1, 0) and second (0, 0, 1), the
    // vertical one second (0, 1, 0) and side (0, 0, -1).
    if (!band.vertical) {
        if (!Unit(Cross(*b, Vector(0.0f, 0.0f, 1.0f)), side)) return false;
        *second = Cross(*side, *b);
    } else {
        if (!Unit(Cross(Vector(0.0f, 0.0f, -1.0f), *b), second)) return false;
        *side = Cross(*b, *second);
    }
    return true;
}

// Where an instance is struck: its aim point, or false when arcs pass it by.
bool AimPoint(Instance* instance, int32_t hitType, Vector* out) {
    const ObjectModel* model = OBJECT_GetModel(instance->object, instance->model);
    const int32_t segments = model ? model->segmentCount : 0;
    // The player is tested first, so her object flags and the hit type play no part. Row 3 of a
    // segment matrix is its world position, and the count is checked before segment 3 is read.
    if (instance == g_gameTracker.playerInstance.Get()) {
        *out = instance->matrices && segments > 3 ? MATH_VectorFromFloat3(instance->matrices[3].m[3]) : instance->position;
        return true;
    }
    const bool segmentOne = instance->matrices && segments > 1;
    if (instance->object && (instance->object->flags2 & kObjectEnemy)) {
        if (hitType == kHitTypeAtPosition) {
            *out = instance->position;
        } else if (!PHYSOB_HookPoint(instance, out)) {
            *out = segmentOne ? MATH_VectorFromFloat3(instance->matrices[1].m[3]) : instance->position;
        }
        return true;
    }
    // What is neither the player, an enemy nor a physical object is passed by.
    if (!instance->object || !(instance->object->flags & kObjectPhysical)) return false;
    if (PHYSOB_HookPoint(instance, out)) return true;
    // Without a hook point, a physical object needs a body, or has to answer the query that it has
    // one, to be struck.
    if (!instance->physicsBody && !MSG_Query<kQueryHasBody>(instance)) return false;
    *out = segmentOne ? MATH_VectorFromFloat3(instance->matrices[1].m[3]) : instance->position;
    return true;
}

}  // namespace

void PHYSOB_ProjArcInit(Instance* instance) {
    ProjectileArcRecord* arc = Arc(instance);
    if (!arc) return;
    const int32_t added = INSTANCE_AddWorldPoints(arc->emitterKeys, 2 * kArcEmitters, instance, instance->position);
    // The mask goes on or off as a whole. If fewer than 16 points were added, all eight cells are
    // off, and PHYSOB_ArcContains then rejects every point.
    memset(arc->emitterActive, added == 2 * kArcEmitters ? 1 : 0, sizeof arc->emitterActive);
    arc->stop = 0;
    INSTANCE_RefSet(&arc->blockedBy, nullptr);
}

// Probes from the thrower's segment to the projectile, so that an arc created on the far side of
// an obstacle doesn't sweep from there. The result is just recorded; the next motion message acts
// on it.
void PHYSOB_ProjArcTestThrowLine(Instance* instance, Instance* thrower) {
    ProjectileArcRecord* arc = Arc(instance);
    if (!arc || !thrower) return;
    Vector from = thrower->position;
    INSTANCE_GetSegmentPosition(thrower, instance->parentSegment, &from);
    ProbeResult probe{};
    probe.start = from;
    probe.end = instance->position;
    PHYS_LineProbe(kProbeMaskCharacter, &probe, thrower);
    if (probe.kind == 0) return;
    arc->stop = 1;
    // When the block has no owning instance, blockedBy keeps the null set by PHYSOB_ProjArcInit,
    // and the arc is later removed without a hit.
    if (Instance* owner = PHYSOB_LiteOwner(probe.instance.Get())) {
        arc->blockPoint = probe.end;
        arc->blockOffset = Sub(from, probe.end);
        INSTANCE_RefSet(&arc->blockedBy, owner);
    }
}

void PHYSOB_ProjArcSetLaunchVelocity(Instance* instance, const Vector& velocity) {
    if (ProjectileArcRecord* arc = Arc(instance)) arc->launchVelocity = velocity;
}

Vector PHYSOB_ProjArcLaunchVelocity(Instance* instance) {
    const ProjectileArcRecord* arc = Arc(instance);
    return arc ? arc->launchVelocity : MATH_VectorZero;
}

MessagePair* PHYSOB_ProjStateArc(Instance* instance, MessagePair* message) {
    ProjectileRecord* r = PHYSOB_ProjRecord(instance);
    const ProjectileData* data = PHYSOB_ProjData(instance);
    ProjectileArcRecord* arc = Arc(instance);
    switch (message->code) {
        case kPhysObEnterState: {
            if (!arc) return nullptr;
            // Seeded with the raw velocity because Unit leaves dir alone when the velocity is near
            // zero.
            Vector dir = arc->launchVelocity;
            Unit(arc->launchVelocity, &dir);
            arc->origin = arc->front = Add(instance->position, Mul(dir, float(data->arcOriginDistance)));
            const float full = float(data->arcFullWidth);
            // Solves k (full / 2)^2 = sag for k. A full width of 400 with a sag of 100 gives 100 /
            // 40000 = 0.0025; at half that width the ends trail by 25. A zero full width gives a
            // straight line instead of a division by zero.
            arc->curvature = full > 0.0f ? float(data->arcSag) / (full * full * 0.25f) : 0.0f;
            arc->width = float(data->arcStartWidth);
            return nullptr;
        }
        case kPhysObLeaveState:
            return nullptr;
        case kMsgAdvanceMotion: {
            if (!arc) {
                PHYSOB_RemoveProjectile(instance);
                return nullptr;
            }
            // A blocked throw ends before its first sweep; the one instance hit is the recorded
            // blocker.
            if (arc->stop) {
                PHYSOB_RemoveProjectile(instance);
                if (Instance* blocker = INSTANCE_RefGet(&arc->blockedBy)) {
                    // Points level from the block back towards the thrower, which is the direction
                    // PHYSOB_ProjArcHit expects. A vertical offset has no level part and falls
                    // back to -y.
                    Vector dir(arc->blockOffset.x, arc->blockOffset.y, 0.0f);
                    if (!Unit(dir, &dir)) dir = Vector(0.0f, -1.0f, 0.0f);
                    PHYSOB_ProjArcHit(instance, blocker, arc->blockPoint, dir);
                }
                return nullptr;
            }
            const Vector next = Add(arc->front, Mul(arc->launchVelocity, g_gameTracker.timeMult));
            const float travelled = Len(Sub(next, arc->origin));
            const bool beyond = travelled > float(r->radius);
            const float t = std::fmin(travelled, float(r->radius));
            // arcGrowth is the share of the range, in hundredths, over which the band widens. With
            // radius 1000 and growth 50 that is 500 units; after 250 units a band going from 100
            // to 400 is 250 wide. A growth near zero gives the full width at once.
            const float g = float(r->radius) * float(data->arcGrowth);
            float width = float(data->arcFullWidth);
            if (g * 0.01f > 0.00001f) {
                const float grown = std::fmax(0.0f, std::fmin(1.0f, t / (g * 0.01f)));
                width = grown * float(data->arcFullWidth - data->arcStartWidth) + float(data->arcStartWidth);
            }
            Vector points[kArcPoints];
            const ArcBand band{arc->front,         next,          arc->width, width, arc->curvature, float(r->height),
                               float(data->arcCentreOffset), (data->flags & kProjVerticalArc) != 0};
            // The sweep stands first in the condition so that the step which passes the range
            // still strikes before the projectile is removed. The dead flag is read after it
            // because a hit can end the projectile.
            if (PHYSOB_ProjArcSweep(instance, points, band) && !beyond && !(instance->flags & INSTANCE_FLAG_DEAD)) {
                PHYSOB_ProjWarnTargets(instance, next, arc->launchVelocity);
                // Clipping comes before placing, so an emitter ended in this step is not moved
                // again, and both come before front changes, since the motion is taken from the
                // old front.
                PHYSOB_ProjArcClipEmitters(instance, points, Sub(next, arc->front));
                PHYSOB_ProjArcPlaceEmitters(instance, points);
                arc->front = next;
                arc->width = width;
                INSTANCE_SetPosition(instance, next);
            } else {
                PHYSOB_RemoveProjectile(instance);
            }
            return nullptr;
        }
        default:
            return PHYSOB_ProjectileCommonMessage(instance, message);
    }
}

bool PHYSOB_ArcContains(const ArcBand& band, const uint8_t mask[kArcEmitters], const Vector& point) {
    Vector side, b, second;
    if (!Frame(band, &side, &b, &second)) return false;
    const float half = band.toWidth * 0.5f, k = band.curvature, h = band.thickness;
    const float cell = band.toWidth / float(kArcEmitters);
    // A band with no width has no cells to be inside.
    if (cell < kNear) return false;
    const float sag = k * half * half;
    const float w0 = band.fromWidth * 0.5f;
    // The band reaches back to the ends of the old front or of the new one, whichever lie farther.
    // With k 0.0025, widths 200 then 240 and a step of 50, the new ends trail by 36 and the old
    // ones lie 25 + 50 = 75 back, so depth is 75.
    const float depth = std::fmax(sag, k * w0 * w0 + Len(Sub(band.from, band.to)));
    const Vector centre = Add(band.to, Mul(second, band.centreOffset));
    const Vector v = Sub(point, centre);
    // A cheap rejection by distance, made before the point is resolved along the three axes.
    if (Dot(v, v) >= half * half + depth * depth + h * h) return false;
    const float x = Dot(v, side), y = Dot(v, b), z = Dot(v, second);
    if (std::fabs(z) >= h || std::fabs(x) >= half) return false;
    int32_t n = int32_t((x + half) / cell);
    // An x just below half can round up to cell 8, which would read past the mask.
    n = n < 0 ? 0 : n > kArcEmitters - 1 ? kArcEmitters - 1 : n;
    if (!mask[n]) return false;
    const float u0 = float(n) * cell - half;
    // Tests against the straight line between two neighbouring crescent points, not the parabola
    // itself. With width 240, k 0.0025 and x 50, the cell is 5 and u0 is 30; the line runs from
    // 2.25 to 9 and gives 6.75 at x.
    const float curve = k * u0 * u0 + (k * (u0 + cell) * (u0 + cell) - k * u0 * u0) * (x - u0) / cell;
    return y > curve && y < depth;
}

bool PHYSOB_ProjArcSweep(Instance* instance, Vector points[kArcPoints], const ArcBand& band) {
    ProjectileRecord* r = PHYSOB_ProjRecord(instance);
    ProjectileArcRecord* arc = Arc(instance);
    // A false result makes the state handler remove the projectile, so an arc without damage ends
    // at its next step.
    if (!r || !arc || r->damage <= 0.0f) return false;
    Vector side, b, second;
    if (!Frame(band, &side, &b, &second)) return false;
    const float half = band.toWidth * 0.5f, cell = band.toWidth / float(kArcEmitters);
    for (int32_t j = 0; j < kArcPoints; ++j) {
        // Point 4 has u = 0 and is the front itself; points 0 and 8 are the trailing ends.
        const float u = -half + float(j) * cell;
        points[j] = Add(Add(band.to, Mul(side, u)), Mul(b, band.curvature * u * u));
    }
    // The points are already filled, so a band too narrow to strike returns true and the arc flies
    // on.
    if (cell < kNear) return true;
    const Vector source = Add(arc->origin, Mul(second, band.centreOffset));
    for (Instance* other = g_instanceActiveList; other; other = other->next) {
        if (other == instance || (other->flags & INSTANCE_FLAG_DEAD)) continue;
        Vector p;
        if (!AimPoint(other, r->hitType, &p) || !PHYSOB_ArcContains(band, arc->emitterActive, p)) continue;
        Vector dir;
        // The direction runs level from the struck instance back to the source. Directly above or
        // below the source it falls back to the backward axis, then to -y.
        if (!Unit(Vector(source.x - p.x, source.y - p.y, 0.0f), &dir) && !Unit(Vector(b.x, b.y, 0.0f), &dir))
            dir = Vector(0.0f, -1.0f, 0.0f);
        const int32_t serial = int32_t(other->serial);
        bool seen = false;
        int32_t empty = -1;
        for (int32_t i = 0; i < kArcHitSlots; ++i) {
            if (arc->hitList[i] == serial) seen = true;
            if (arc->hitList[i] == 0 && empty < 0) empty = i;
        }
        if (seen) continue;
        // A full list drops its oldest entry to make room, so that instance can be struck again if
        // it is still inside the band.
        if (empty < 0) {
            memmove(arc->hitList, arc->hitList + 1, sizeof(int32_t) * (kArcHitSlots - 1));
            empty = kArcHitSlots - 1;
        }
        // Recorded before the hit is posted, so the entry is there whatever the hit leads to.
        arc->hitList[empty] = serial;
        PHYSOB_ProjArcHit(instance, other, p, dir);
        if (instance->flags & INSTANCE_FLAG_DEAD) break;
    }
    return true;
}

void PHYSOB_ProjArcHit(Instance* instance, Instance* struck, const Vector& point, const Vector& direction) {
    ProjectileRecord* r = PHYSOB_ProjRecord(instance);
    if (!r || !struck) return;
    Vector at = instance->position;
    // The damage is cut to a whole number before it is sent: 12.7 goes out as 12.
    HitPayload* hit = MSG_NewHit(instance, instance, 0, float(int32_t(r->damage)), r->hitParamA, r->hitParamB + 1, 0,
                                 -1, r->hitType, r->hitParamE, -1, r->hitType == kHitTypeSplash ? 3 : 0, &at,
                                 nullptr, 255, -1, 0, nullptr, 0, 1.0f);
    MSG_Post<kMsgHit>(struck, hit);
    const float angle = float(r->reactionAngle) * kMathRadiansPerDegree;
    if (r->reactionStrength > 0) {
        // The reaction payload carries floats as bit patterns in integer fields, so they are
        // copied and not converted.
        auto bits = [](float f) {
            int32_t v;
            memcpy(&v, &f, sizeof v);
            return v;
        };
        // The direction points at the source, and its negative gives the heading away from it.
        const float heading = MATH_HeadingOfVector(Mul(direction, -1.0f));
        // The reaction takes its angle in turns.
        ReactionPayload* reaction = MSG_NewReaction(instance, bits(float(r->reactionStrength)), bits(heading),
                                         bits(angle / kMath2Pi), r->reactionKind, r->hitType, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0, 0, 0, 0);
        MSG_Post<kMsgKnockBack>(struck, reaction);
    }
    Vector centre = point;
    // Sets the impulse centre 200 units from the struck point, on the source's side and lowered by
    // the reaction angle. At 45 degrees it lies 141 back and 141 below; from 90 degrees up it is
    // straight below, from -90 down straight above.
    if (r->reactionAngle <= -90)
        centre.z += kPushReach;
    else if (r->reactionAngle >= 90)
        centre.z -= kPushReach;
    else {
        centre = Add(centre, Mul(direction, kPushReach * std::cos(angle)));
        centre.z += -kPushReach * std::sin(angle);
    }
    PHYS_ApplyRadialImpulseToInstance(instance, struck, centre, kPushHalfSize, float(r->reactionStrength), 0, 0,
                                      kPushMode);
}

void PHYSOB_ProjArcClipEmitters(Instance* instance, const Vector points[kArcPoints], const Vector& motion) {
    ProjectileArcRecord* arc = Arc(instance);
    if (!arc) return;
    for (int32_t i = 0; i < kArcEmitters; ++i) {
        if (!arc->emitterActive[i]) continue;
        LineHit hit{};
        // Tests the stretch the point covered in this step, from its new place back by the motion.
        if (!PHYS_LineQuery(kEmitterClipFlags, points[i], Sub(points[i], motion), &hit, instance)) continue;
        // Nothing but PHYSOB_ProjArcInit turns a cell on again, so a clipped cell stays off for
        // the rest of the flight.
        arc->emitterActive[i] = 0;
        FX_EndInstanceEffects(instance, i);
    }
}

void PHYSOB_ProjArcPlaceEmitters(Instance* instance, const Vector points[kArcPoints]) {
    ProjectileArcRecord* arc = Arc(instance);
    if (!arc) return;
    for (int32_t i = 0; i < kArcEmitters; ++i) {
        // Emitter i spans points i and i + 1, with keys 2i and 2i + 1, so neighbours share a point
        // and the crescent has no gaps. A zero first key means there is nothing to move.
        if (!arc->emitterActive[i] || !arc->emitterKeys[2 * i]) continue;
        INSTANCE_SetModelPointPosition(instance, arc->emitterKeys[2 * i], points[i]);
        INSTANCE_SetModelPointPosition(instance, arc->emitterKeys[2 * i + 1], points[i + 1]);
    }
}

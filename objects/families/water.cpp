/*
 * Runs a volume of water whose surface moves between heights and which floats, carries, wets and
 * harms the bodies inside it. PHYSOB_WaterBuild takes the box from the level markup and makes the
 * collision geometry; PHYSOB_WaterProcess retries it until that exists. After that, process moves
 * the level towards its target, fits the geometry to it and passes the bodies found in the box to
 * the forces and messages. Messages change the target, the current and the harm, and set
 * framesSinceMove to 0 so that sleeping bodies are woken. Heights in the record are world heights,
 * and those in a save are measured from the base.
 */
#include "objects/families/water.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ai/jobs/unit_volumes.h"
#include "audio/effects/contact_sounds.h"
#include "core/memory/allocator.h"
#include "fx/effect_primitives.h"
#include "objects/physob_queries.h"
#include "objects/physob_services.h"
#include "physics/buoyancy.h"
#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/world_queries.h"
#include "platform/host/host.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/markup/markup.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/save/saved_memory.h"
#include "world/units/stream_unit.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr float kDensity = 0.0000456f;
constexpr float kLinearDrag = 0.5f;
constexpr float kAngularDrag = 0.01f;
// Sixty times pi: a wave period of 30 gives a factor of 2 pi, one full wave for each unit of wave
// time.
constexpr float kWaveAngle = 188.49556f;
// One 1024th: 2048 ms make 2 units of wave time.
constexpr float kMsToWaveTime = 0.0009765625f;
// A point less than this far below the surface, or above it, counts as near the surface for the
// current.
constexpr float kSurfaceBand = 64.0f;
constexpr float kDragFactor = 0.06666667f;
// The frame count stops here, so a volume left alone for long cannot run it past a 16-bit range.
constexpr int16_t kFramesCap = 30000;
// For this many frames after a change, bodies in the water are woken so that they answer to it.
constexpr int16_t kAwakeFrames = 150;
// The most geometries one volume handles in a frame; the box query is given room for no more.
constexpr int32_t kMaxGeometries = 64;
constexpr int32_t kEffectSegment = 1026;
constexpr int16_t kMarkerObject = -6;
constexpr uint32_t kWaterSuspended = 0x20000000;  // second flag word: leave the objects inside alone
constexpr uint32_t kRecordDisabled = 0x2000;
constexpr uint8_t kGeomClassBody = 1, kGeomClassProp = 5, kGeomClassWater = 2;

// What a save keeps: the level and target from the bottom, the rate and
// the current.
struct WaterSave {
    uint32_t flags;
    // Measured from the base: a base of -1000 and a level of -400 save 600, which still fits after
    // the world has been shifted.
    float level, target, rate;
    int16_t markerA, markerB;
    float strength, radius;
};
static_assert(sizeof(WaterSave) == 28);

WaterRecord* Record(const Instance* instance) {
    return PHYSOB_IsFamily(instance, kPhysobWaterVolume) && PHYSOB_Header(instance)
               ? static_cast<WaterRecord*>(instance->classData)
               : nullptr;
}

const WaterPlacement* Placement(const Instance* instance, const void* payload) {
    (void)instance;
    return static_cast<const WaterPlacement*>(payload);
}

// A marker of the instance's unit: an intro of object -6 whose tag is the id.
bool FindMarker(const Instance* instance, int32_t id, Vector* out) {
    const StreamUnit* unit = STREAM_FindUnit(instance->unit);
    const StreamUnitData* data = unit ? unit->data : nullptr;
    // On failure the output is left untouched. PHYSOB_WaterResolveMarkers relies on this: a marker
    // that is not found keeps the position it had.
    if (!data || !data->intros) return false;
    const Intro* intros = data->intros.Get();
    for (int32_t i = 0; i < data->introCount; ++i) {
        if (intros[i].objectId != kMarkerObject || intros[i].tag != id) continue;
        *out = Vector(intros[i].position.x, intros[i].position.y, intros[i].position.z);
        return true;
    }
    return false;
}

Vector Scaled(const Vector& v, float s) {
    return Vector(v.x * s, v.y * s, v.z * s);
}

Vector Normalised(Vector v) {
    v.w = 0.0f;
    v.Normalize();
    return v;
}

float Dot(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// S x (R / f)^2 beyond the radius, S within it.
float Falloff(float strength, float radius, float distance) {
    // With a strength of 100 and a radius of 200, a distance of 400 gives k = 0.5 and a result of
    // 25. At the radius k would be 1, so there is no jump there. A radius of 0 or less means the
    // strength never fades.
    if (radius > 0.0f && distance > radius) {
        const float k = radius / distance;
        return strength * k * k;
    }
    return strength;
}

// Posts a copy of the record in the message ring (the reader may keep the
// address until the ring turns over).
template <auto entry, class Record>
void Post(Instance* instance, const Record& record) {
    auto* copy = static_cast<Record*>(MSG_Alloc(sizeof(Record)));
    // With no room in the ring the message is dropped.
    if (!copy) return;
    memcpy(copy, &record, sizeof(Record));
    MSG_Post<entry>(instance, copy);
}

// The geometry's owner when it is a live instance of the pool: the water
// checks each owner again before it posts to it.
Instance* OwnerOf(const CollisionGeometry* geometry) {
    const auto* owner = static_cast<const GeomOwner*>(PHYS_GetGeomData(geometry));
    return owner ? INSTANCE_Validate(owner->instance.Get()) : nullptr;
}

// The material scale of a geometry's collision primitive, in hundredths.
float MaterialScale(const CollisionGeometry* geometry) {
    // The byte is signed: 50 gives 0.5, and a negative one gives a negative scale, for which the
    // caller applies no buoyancy. A geometry without an item, or of another kind, counts as 1.
    const auto* owner = static_cast<const GeomOwner*>(PHYS_GetGeomData(geometry));
    const CollisionItem* item = owner ? owner->item.Get() : nullptr;
    if (!item || !item->shape) return 1.0f;
    const auto* shape = item->shape.Get();
    switch (item->kind) {
        case kItemBox: return float(int8_t(shape[kBoxBuoyancy])) * 0.01f;
        case kItemSphere: return float(int8_t(shape[18])) * 0.01f;
        case kItemCapsule: return float(int8_t(shape[42])) * 0.01f;
        default: return 1.0f;
    }
}

// Fits the box between base and level and keeps its x and y: a base of 100 and a level of 500 give
// a height of 400 centred at 300. It must follow a change of level, because
// PHYSOB_WaterAffectObjects searches this very box.
void ResizeGeometry(WaterRecord* record) {
    CollisionGeometry* g = record->geometry;
    Vector size = g->shape;
    size.z = record->level - record->base;
    PHYS_SetGeomBox(g, Vector(size.x, size.y, size.z));
    const Vector at = PHYS_GetGeomPosition(g);
    PHYS_SetGeomPosition(g, Vector(at.x, at.y, (record->base + record->level) * 0.5f));
}

// Handles one geometry, not one body: a body with two geometries in the water is pushed for both,
// each with its own material scale.
void AffectGeometry(Instance* water, WaterRecord* record, CollisionGeometry* geometry) {
    RigidBody* body = PHYS_GetGeomBody(geometry);
    Instance* owner = OwnerOf(geometry);
    if (!body || !owner) return;
    float surface = record->level;
    const Vector p = PHYS_GetGeomPosition(geometry);
    Vector current;
    PHYSOB_WaterCurrentAt(&current, water, p);
    const float wave = PHYSOB_WaterWaveAt(water, p);
    // Waves count just where there is no current. The wave value is 0 or less, so it lowers the
    // surface, and the body is woken because a sleeping one would not follow the moving water.
    if (current.IsNearZero() && wave != 0.0f) {
        surface += wave;
        PHYS_EnableBody(body);
    }
    if (record->framesSinceMove < kAwakeFrames) PHYS_EnableBody(body);
    const Vector velocity = PHYS_GetBodyLinearVel(body);
    if (record->currentOnly) {
        // Here the water only carries and does not float. A body at rest in a current of 10 has a
        // difference of 10 and m = 100, so it is pushed with its mass times 100 / 15. One already
        // moving at 12 along the current gives m = -20 and is not braked.
        const Vector v(current.x - velocity.x, current.y - velocity.y, current.z - velocity.z);
        const float m = Dot(v, current);
        if (m > 0.0f)
            PHYS_AddBodyForceAtPoint(body, Scaled(Normalised(v), PHYS_GetBodyMass(body) * m * kDragFactor),
                                     PHYS_GetBodyPosition(body));
    } else {
        // The material scales the lift and both drags alike; at 0 or below the body is neither
        // lifted nor slowed.
        const float scale = MaterialScale(geometry);
        const float density = record->density * scale;
        if (density > 0.0f)
            PHYS_ApplyGeomBuoyancy(geometry, Vector(0.0f, 0.0f, 1.0f), surface, density, current,
                                   record->linearDrag * scale, record->angularDrag * scale);
    }
    // A splash needs the geometry's lower end at or under the surface, and a sound entry for this
    // body with this water.
    if (const ContactDefList* defs = ContactSounds::FindPairEntry(body, water);
        defs && p.z - PHYSOB_WaterGeomHalfHeight(geometry) <= surface) {
        if (ContactSoundRecord* splash = ContactSounds::AddContact(&g_contactSounds, nullptr, body, defs)) {
            // The speed is measured against the current, so a body drifting along with it gives a
            // splash of speed 0.
            const Vector past(current.x - velocity.x, current.y - velocity.y, current.z - velocity.z);
            ContactSounds::SetSplash(splash, WaterContact{p, past.Length(), water});
        }
    }
    if (owner->flags & INSTANCE_FLAG_LITE) return;
    // Measured from the geometry's centre. With the surface at 500 and a half height of 20, a
    // centre at 490 is under water and gets both messages, one at 510 still touches it and gets
    // the flame event alone, and one at 530 gets nothing, harm included.
    const float d = p.z - surface;
    if (d <= 0.0f) {
        Post<kMsgFlameEvent>(owner, ShortIntsPayload{12, {}, 0, -1});
        MSG_Post<kMsgSetFire>(owner, -1);
    } else if (d <= PHYSOB_WaterGeomHalfHeight(geometry)) {
        Post<kMsgFlameEvent>(owner, ShortIntsPayload{12, {}, 0, 3});
    } else {
        return;
    }
    // Repeated on each frame the owner is in the water while the harm value stands. The owner is
    // validated again because the messages before may have ended it.
    if (record->harmValue > 0 && INSTANCE_Validate(owner)) {
        Post<kMsgSignal>(owner, ShortPair{record->harmValue, 1});
        HitPayload* hit = MSG_NewHit(water, water, 0, float(record->harmValue), 0, 0, 0, -1, 3, 0, -1, 0, nullptr,
                                     nullptr, 255, -1, 0, nullptr, 0, 1.0f);
        if (hit && INSTANCE_Validate(owner)) MSG_Post<kMsgHit>(owner, hit);
    }
}

}  // namespace

void PHYSOB_WaterInit(Instance* instance, GameTracker*) {
    if (instance->flags & INSTANCE_FLAG_DEINIT) {
        WaterRecord* record = Record(instance);
        if (!record) return;
        if (record->markup && g_markupManager) MARKUP_ReleaseHolder(g_markupManager, instance, record->markup);
        // Cleared pointers make a second removal pass harmless for the markup and the geometry.
        record->markup = nullptr;
        AI_RemoveWaterVolume(instance);
        if (record->geometry) {
            // The owner block was allocated by PHYSOB_WaterBuild and is reached through the
            // geometry, so it is freed before the geometry is destroyed.
            MEM_Free(PHYS_GetGeomData(record->geometry));
            if (g_gameWorld) PHYS_DestroyGeom(g_gameWorld, record->geometry);
            record->geometry = nullptr;
        }
        return;
    }
    auto* record = static_cast<WaterRecord*>(MEM_Alloc(sizeof(WaterRecord)));
    if (!record) return;
    memset(static_cast<void*>(record), 0, sizeof(WaterRecord));
    record->header.flags = kPhysObInitialFlags;
    instance->classData = record;
    PHYSOB_SetState(instance, PHYSOB_WaterState, 0);
    // Provisional heights until the markup box is known. The level is put 1 below the base on
    // purpose: PHYSOB_WaterBuild reads that as no level given and fills the volume to its top.
    record->base = instance->position.z;
    record->top = instance->position.z + 1.0f;
    record->level = record->target = instance->position.z - 1.0f;
    // The first full frame of process raises this to 0, which places the floating object once even
    // when the level never moves.
    record->framesSinceMove = -1;
    record->floatingIntro = -1;
    PHYSOB_WaterBuild(instance);
}

// May be called again and again: markup and geometry are made only while the record lacks them,
// and what fails is tried anew by the next process.
void PHYSOB_WaterBuild(Instance* instance) {
    WaterRecord* record = Record(instance);
    if (!record) return;
    if (g_markupManager && !record->markup) MARKUP_BindToInstance(g_markupManager, instance, &record->markup);
    if (record->markup && record->markup->record && !record->geometry && g_gameWorld) {
        const MarkupRecord* box = record->markup->record;
        const Vector centre(box->position[0], box->position[1], box->position[2]);
        const int16_t* o = box->boxOffsets;
        const float bottom = centre.z + float(o[2]);
        if (record->base != bottom) {
            // The level moves with the base, and a settled target goes along so that the water
            // stays at rest. A target more than 0.1 above the level is kept as the world height it
            // was.
            if (record->target - record->level <= 0.1f) record->target += bottom - record->base;
            record->level += bottom - record->base;
            record->base = bottom;
        }
        record->top = centre.z + float(o[5]);
        // From an instance at z 100 come base 100 and level 99. With the box's bottom at 80 both
        // drop by 20, the level of 79 is still below the base, and level and target go to the top.
        if (record->level < record->base) record->level = record->target = record->top;
        record->restLevel = record->level;
        // With a timeMult of 1 the step is thirty times the gap, so process lands on the target in
        // one frame.
        record->rate = (record->target - record->level) * 30.0f;
        // The offsets are two corners relative to the markup's position, the lower in 0 to 2 and
        // the upper in 3 to 5.
        const Vector size(std::fabs(float(o[3] - o[0])), std::fabs(float(o[4] - o[1])), std::fabs(float(o[5] - o[2])));
        CollisionGeometry* geometry = PHYS_CreateGeom(g_gameWorld);
        auto* owner = static_cast<GeomOwner*>(MEM_Alloc(sizeof(GeomOwner)));
        // Geometry and owner block are kept together or not at all; with one of them null the
        // other is given back and record->geometry stays null for the next try.
        if (geometry && owner) {
            memset(static_cast<void*>(owner), 0, sizeof(GeomOwner));
            owner->instance = instance;
            PHYS_SetGeomFlags(geometry, kGeomHitByRays);
            PHYS_SetGeomData(geometry, owner);
            PHYS_SetGeomClass(geometry, kGeomClassWater);
            PHYS_SetGeomBox(geometry, size);
            PHYS_SetGeomPosition(geometry, centre);
            record->geometry = geometry;
        } else {
            if (geometry) PHYS_DestroyGeom(g_gameWorld, geometry);
            MEM_Free(owner);
        }
        record->framesSinceMove = -1;
        record->floatingIntro = -1;
        record->density = kDensity;
        record->linearDrag = kLinearDrag;
        record->angularDrag = kAngularDrag;
        record->waveAmplitude = record->waveFactor = record->waveLength = 0.0f;
        record->flags = 0;
        // Registered with the box's full height; ResizeGeometry does not pass later levels on.
        AI_AddWaterVolume(instance, Vector(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f, centre.z - size.z * 0.5f),
                          Vector(centre.x + size.x * 0.5f, centre.y + size.y * 0.5f, centre.z + size.z * 0.5f));
    }
    FX_KillInstanceEffects(instance, kEffectSegment);
}

void PHYSOB_WaterIntroData(Instance* instance, void* payload) {
    INSTANCE_ApplyModelSettings(instance, payload);
    WaterRecord* record = Record(instance);
    if (!record) return;
    const WaterPlacement* p = Placement(instance, payload);
    // Built first, because the build resets waves and flags that the placement's values below then
    // replace.
    if (!record->geometry) PHYSOB_WaterBuild(instance);
    // Below 0 the volume only carries and keeps its level; above 0 it is a height over the base,
    // so 250 over a base of 100 gives 350; 0 keeps the level from the build.
    if (p->startLevel < 0.0f)
        record->currentOnly = 1;
    else if (p->startLevel > 0.0f)
        record->level = record->base + p->startLevel;
    // Placed water starts at rest, so process has no way to go.
    record->target = record->restLevel = record->level;
    record->rate = 0.0f;
    record->markerA = p->markerA;
    record->markerB = p->markerB;
    // Zeroed first, because a marker that is not found leaves its position as it is.
    record->markerPositionA = record->markerPositionB = Vector(0.0f, 0.0f, 0.0f);
    record->strength = p->strength;
    record->radius = p->radius;
    record->framesSinceMove = -1;
    record->noSwim = p->noSwim;
    // A period of 0 would divide by zero; the factor of 0 makes PHYSOB_WaterWaveAt answer 0
    // instead.
    record->waveFactor = p->wavePeriod ? kWaveAngle / float(p->wavePeriod) : 0.0f;
    record->waveAmplitude = float(p->waveAmplitude);
    record->waveLength = p->waveLength;
    record->flags = p->flags;
    PHYSOB_WaterResolveMarkers(instance);
    // Only the id is kept here. Process looks the object up when it first has to place it, as it
    // may not exist yet.
    record->floating = InstanceRef{};
    record->floatingIntro = p->floatingIntro;
    if (record->geometry) ResizeGeometry(record);
}

// The positions are kept in the record so that the current needs no search through the unit's
// intros for each body. Call this whenever a marker id changes.
void PHYSOB_WaterResolveMarkers(Instance* instance) {
    WaterRecord* record = Record(instance);
    if (!record) return;
    FindMarker(instance, record->markerA, &record->markerPositionA);
    FindMarker(instance, record->markerB, &record->markerPositionB);
}

void PHYSOB_WaterCurrentAt(Vector* out, const Instance* water, const Vector& p) {
    *out = Vector(0.0f, 0.0f, 0.0f);
    const WaterRecord* r = Record(water);
    if (!r) return;
    // Ids below 1 stand for no marker. Marker B alone draws towards itself, A alone pushes away,
    // and both make a stream from A to B.
    const bool hasA = r->markerA >= 1, hasB = r->markerB >= 1;
    if (r->strength == 0.0f || r->markerA == r->markerB || (!hasA && !hasB)) return;
    const Vector& a = r->markerPositionA;
    const Vector& b = r->markerPositionB;
    const bool nearSurface = r->level - p.z < kSurfaceBand;
    if (hasB && !hasA) {
        const Vector u(b.x - p.x, b.y - p.y, b.z - p.z);
        *out = Scaled(Normalised(u), Falloff(r->strength, r->radius, u.Length()));
    } else if (hasA && !hasB) {
        Vector u(p.x - a.x, p.y - a.y, p.z - a.z);
        // Near the surface the vertical part is dropped, so the push neither lifts a body out nor
        // presses it down; the fall-off then uses the horizontal distance.
        if (nearSurface) u.z = 0.0f;
        *out = Scaled(Normalised(u), Falloff(r->strength, r->radius, u.Length()));
    } else {
        const Vector axis(b.x - a.x, b.y - a.y, b.z - a.z);
        const float length = axis.Length();
        // Two markers at one place give no direction, and the division below would fail.
        if (length == 0.0f) return;
        const Vector e = Scaled(axis, 1.0f / length);
        Vector u(p.x - a.x, p.y - a.y, p.z - a.z);
        Vector w(b.x - p.x, b.y - p.y, b.z - p.z);
        const float f = u.Length();
        const float s = Dot(u, e);
        // Distance from the axis by Pythagoras: a point 5 from A whose part along the axis is 3
        // lies 4 off it. The test keeps a rounded s above f from putting a negative number under
        // the root.
        const float distance = f > s ? std::sqrt(f * f - s * s) : 0.0f;
        if (r->radius <= 0.0f || distance <= r->radius) {
            *out = Scaled(e, r->strength);
        } else {
            // Outside the radius the flow is a blend of away from A and towards B, faded by the
            // square of radius over distance. The weights add up to 1: a quarter of the way from A
            // to B, t1 is 0.75 and t2 is 0.25.
            const float k = r->radius / distance;
            const float m = k * k * r->strength;
            Vector part1(0.0f, 0.0f, 0.0f), part2(0.0f, 0.0f, 0.0f);
            const float t1 = 1.0f - s / length;
            // Above 1 the point lies behind A, and the negative sign draws it towards A. Its t2 is
            // then below 0, so the second part stays zero.
            if (t1 > 1.0f) {
                part1 = Scaled(Normalised(u), -m);
            } else if (t1 >= 0.0f) {
                if (nearSurface) u.z = 0.0f;
                part1 = Scaled(Normalised(u), t1 * m);
            }
            const float t2 = 1.0f - Dot(w, e) / length;
            // Above 1 the point lies past B, and the negative sign drives it on, away from B.
            if (t2 > 1.0f) {
                if (nearSurface) w.z = 0.0f;
                part2 = Scaled(Normalised(w), -m);
            } else if (t2 >= 0.0f) {
                part2 = Scaled(Normalised(w), t2 * m);
            }
            *out = Vector(part1.x + part2.x, part1.y + part2.y, part1.z + part2.z);
        }
    }
    if (r->flags & kWaterCurrentHorizontal) out->z = 0.0f;
}

float PHYSOB_WaterWaveAt(const Instance* water, const Vector& p) {
    const WaterRecord* r = Record(water);
    // Written as negated comparisons, so a NaN setting also gives no wave.
    if (!r || !(r->waveAmplitude > 0.0f) || !(r->waveFactor > 0.0f) || !(r->waveLength > 0.0f)) return 0.0f;
    // Adding x and y lets the wave run diagonally across the volume; waveLength is the distance
    // for one radian of phase.
    const float phase = r->waveFactor * float(g_gameTracker.gameTimeMs) * kMsToWaveTime + (p.x + p.y) / r->waveLength;
    // The wave runs from minus the amplitude up to 0, so the level is its crest: an amplitude of
    // 40 gives 0, -20 and -40 for sines of 1, 0 and -1.
    const float h = r->waveAmplitude * (0.5f * std::sin(phase) - 0.5f);
    const float depth = h + (r->level - r->base);
    if (depth > 0.0f) {
        // The wave fades evenly from the surface to the bottom. With base 0, level 100 and h = -20
        // the depth is 80; a point at 40 is 40 under, so it gets half, -10. Clamping keeps points
        // above the surface at the full wave and points below the bottom at none.
        const float under = std::fmin(std::fmax(r->level + h - p.z, 0.0f), depth);
        return h * (1.0f - under / depth);
    }
    return h;
}

float PHYSOB_WaterGeomHalfHeight(const CollisionGeometry* geometry) {
    // A box answers with half of its own z size, whatever its rotation.
    return PHYS_GetGeomType(geometry) == kGeomBox ? geometry->shape.z * 0.5f : PHYS_GetGeomHalfHeight(geometry);
}

void PHYSOB_WaterProcess(Instance* instance, GameTracker*) {
    WaterRecord* record = Record(instance);
    if (!record) return;
    // Until the markup and the physics world allow a build, a frame does nothing but try; the
    // markers are looked up along with it.
    if (!record->geometry) {
        PHYSOB_WaterBuild(instance);
        PHYSOB_WaterResolveMarkers(instance);
        return;
    }
    if (record->framesSinceMove < kFramesCap) ++record->framesSinceMove;
    if (record->level != record->target) {
        const float step = record->rate * g_gameTracker.timeMult;
        const float diff = record->target - record->level;
        // Steps only while the step falls short of the target: from 100 to 110 at a step of 4 the
        // level goes 104, 108, 110. The last gap of 2 is smaller than the step, so the level is
        // set to the target exactly and the comparison above ends the motion.
        if ((diff > 0.0f && diff > step) || (diff < 0.0f && diff < step)) {
            record->level += step;
        } else {
            record->level = record->target;
            record->rate = 0.0f;
            PHYSOB_TraceState(instance, "level", int32_t(record->restLevel), int32_t(record->level));
            // The last settled level, kept apart from the moving one so that the trace can name
            // both ends of a move.
            record->restLevel = record->level;
        }
        ResizeGeometry(record);
        // Keeps the bodies awake while the surface moves and for a while after.
        record->framesSinceMove = 0;
    }
    // The floating object is moved only on frames where the level changed or the count has just
    // begun. Its reference is looked up again when it has been lost.
    if (record->framesSinceMove == 0) {
        if (!INSTANCE_RefGet(&record->floating) && record->floatingIntro > 0)
            INSTANCE_RefSet(&record->floating, INSTANCE_FindByIntroId(record->floatingIntro));
        if (Instance* floating = INSTANCE_RefGet(&record->floating)) floating->position.z = record->level;
    }
    // The harm value is cleared when its time runs out. A signal with a time of 0 never enters
    // here, so its harm lasts until another signal replaces it.
    if (record->harmTime > 0.0f) {
        record->harmTime -= g_gameTracker.timeMult;
        if (record->harmTime <= 0.0f) {
            record->harmTime = 0.0f;
            record->harmValue = 0;
        }
    }
    // Runs last, so the bodies meet this frame's level and box.
    PHYSOB_WaterAffectObjects(instance);
}

void PHYSOB_WaterAffectObjects(Instance* instance) {
    WaterRecord* record = Record(instance);
    if (!record || !record->geometry || !g_gameWorld || (instance->flags2 & kWaterSuspended)) return;
    const Vector at = PHYS_GetGeomPosition(record->geometry);
    // The shape holds full side lengths, while the query wants corners.
    const Vector half = Scaled(record->geometry->shape, 0.5f);
    CollisionGeometry* found[kMaxGeometries];
    const int32_t count = PHYS_QueryBox(g_gameWorld, Vector(at.x - half.x, at.y - half.y, at.z - half.z),
                                        Vector(at.x + half.x, at.y + half.y, at.z + half.z), found, kMaxGeometries);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t geomClass = PHYS_GetGeomClass(found[i]);
        // The volume's own geometry lies in the box too; its class is neither of these, so it is
        // passed over here.
        if (geomClass != kGeomClassBody && geomClass != kGeomClassProp) continue;
        AffectGeometry(instance, record, found[i]);
    }
}

uint64_t PHYSOB_WaterQuery(Instance* instance, uint32_t code) {
    WaterRecord* record = Record(instance);
    if (!record) return PHYSOB_DefaultQuery(instance, code);
    switch (code) {
        case 1: return 128;
        case kQuerySavedData: {
            // One buffer serves all water volumes, so an answer must be used up before another
            // volume is asked for its data.
            static SaveRecordBuffer buffer;
            uint8_t* block = SAVE_GetRecordBuffer(&buffer, sizeof(WaterSave));
            if (!block) return 0;
            const WaterSave saved{record->header.flags, record->level - record->base, record->target - record->base,
                                  record->rate,         record->markerA,              record->markerB,
                                  record->strength,     record->radius};
            // The data begins 16 bytes into the block; the bytes before it are not written here.
            memcpy(block + 16, &saved, sizeof saved);
            return MSG_Word(block);
        }
        case 82: return 0;
        // Fractions are cut off and the upper 32 bits stay zero: -12.7 is answered as 0xFFFFFFF4,
        // which the asker has to read as a signed 32-bit -12.
        case 235: return uint64_t(uint32_t(int32_t(record->level)));
        case 236: return uint64_t(uint32_t(int32_t(record->level - record->base)));
        case 237: return uint64_t(uint32_t(int32_t(record->rate)));
        case kQueryWaterDamage: return uint64_t(uint32_t(int32_t(record->harmValue)));
        default: return PHYSOB_DefaultQuery(instance, code);
    }
}

MessagePair* PHYSOB_WaterState(Instance* instance, MessagePair* message) {
    WaterRecord* record = Record(instance);
    if (!record) return message;
    switch (message->code) {
        case kMsgResume:
            record->header.flags &= ~kRecordDisabled;
            instance->flags2 &= ~0x2u;
            return nullptr;
        case kMsgPause:
            // Pause and resume work on two flag words, the record's and the instance's; a change
            // to one case must be mirrored in the other.
            record->header.flags |= kRecordDisabled;
            instance->flags2 |= 0x2u;
            return nullptr;
        case kMsgRestoreState:
            if (const uint8_t* bytes = PHYSOB_RestorePayload(instance, message->data, sizeof(WaterSave))) {
                WaterSave saved;
                memcpy(&saved, bytes, sizeof saved);
                record->header.flags = saved.flags;
                // Added to the present base, which is not in the save and so must already be right
                // when the message comes.
                record->level = record->base + saved.level;
                record->target = record->base + saved.target;
                record->restLevel = record->level;
                record->rate = saved.rate;
                record->markerA = saved.markerA;
                record->markerB = saved.markerB;
                record->strength = saved.strength;
                record->radius = saved.radius;
                PHYSOB_WaterResolveMarkers(instance);
                record->framesSinceMove = 0;
            }
            return nullptr;
        case kMsgWorldShift:
            if (const uint8_t* p = PHYSOB_Payload(instance, message->code, message->data, 12)) {
                float shift[3];
                memcpy(shift, p, sizeof shift);
                for (Vector* v : {&record->markerPositionA, &record->markerPositionB})
                    *v = Vector(v->x + shift[0], v->y + shift[1], v->z + shift[2]);
                // The heights take the same shift, so depth and remaining way are unchanged: base
                // 100 and level 300 shifted by -50 become 50 and 250, still 200 deep.
                record->base += shift[2];
                record->top += shift[2];
                record->level += shift[2];
                record->target += shift[2];
                record->restLevel += shift[2];
            }
            return nullptr;
        case kMsgSignal:
            if (const uint8_t* p = PHYSOB_Payload(instance, message->code, message->data, 4)) {
                int16_t harm[2];
                memcpy(harm, p, sizeof harm);
                // The first value is the harm per frame, the second how long it lasts, counted
                // down by timeMult in process.
                record->harmValue = harm[0];
                record->harmTime = float(harm[1]);
                record->framesSinceMove = 0;
            }
            return nullptr;
        case kMsgMoveSurface:
            if (const uint8_t* p = PHYSOB_Payload(instance, message->code, message->data, 12)) {
                int32_t move[3];
                memcpy(move, p, sizeof move);
                const int32_t mode = move[0], value = move[1];
                const float speed = float(move[2]);
                // With a base of 100, a target of 300 and a value of 50, mode 1 gives 50, mode 2
                // gives 150 and mode 4 gives 350. Mode 4 adds to the target and not to the level,
                // so repeated messages add up even while the water still moves. Mode 3 takes a
                // marker's height.
                switch (mode) {
                    case 1: record->target = float(value); break;
                    case 2: record->target = record->base + float(value); break;
                    case 3: {
                        Vector marker;
                        if (FindMarker(instance, value, &marker))
                            record->target = marker.z;
                        else {
                            // A level that names a missing marker keeps the target rather than ending
                            // the game.
                            char text[96];
                            snprintf(text, sizeof text, "WARNING: Can't find marker %d for water volume %d\n",
                                     int(value), int(instance->introId));
                            HOST_DebugOutput(text);
                        }
                        break;
                    }
                    case 4: record->target += float(value); break;
                    default: break;
                }
                const float diff = record->target - record->level;
                const float old = record->rate;
                // Speed 0 sets a rate so high that the next frame normally arrives. Otherwise the
                // speed is added to the old rate if the sum leads to the target: 5 and 3 make 8
                // going up. With an old rate of -5 the sum is wrong and 3 alone is used. Going
                // down from rest, 3 becomes -3. Going down at -2, none of these fits and -2 is
                // kept.
                if (speed == 0.0f)
                    record->rate = diff * 100.0f;
                else if (diff * (speed + old) > 0.0f)
                    record->rate = speed + old;
                else if (diff * speed > 0.0f)
                    record->rate = speed;
                else if (diff * old <= 0.0f)
                    record->rate = -speed;
                record->framesSinceMove = 0;
            }
            return nullptr;
        case kMsgWaterCurrent:
            if (const uint8_t* p = PHYSOB_Payload(instance, message->code, message->data, 8)) {
                int16_t markers[2];
                int32_t strength;
                memcpy(markers, p, sizeof markers);
                memcpy(&strength, p + 4, sizeof strength);
                FX_KillInstanceEffects(instance, kEffectSegment);
                // A negative marker or strength keeps the present value. A marker id of 0 is
                // stored and takes that marker out of the current.
                if (markers[0] >= 0) record->markerA = markers[0];
                if (markers[1] >= 0) record->markerB = markers[1];
                if (strength >= 0) record->strength = float(strength);
                // The ids may have changed, and the current works from the stored positions.
                PHYSOB_WaterResolveMarkers(instance);
                record->framesSinceMove = 0;
            }
            return nullptr;
        default: return message;
    }
}

const WaterRecord* PHYSOB_WaterRecordOf(const Instance* instance) {
    return Record(instance);
}

bool WATER_IsNoSwim(const Instance* volume) {
    // An instance that is not a water volume answers false.
    const WaterRecord* record = Record(volume);
    return record && record->noSwim != 0;
}

void WATER_ApplyBob(Instance* instance, float* phase, float depth, float rate, float amplitude) {
    if (!instance || !phase) return;
    *phase += g_gameTracker.timeMult * rate * 4.0f;
    // Keeps the phase within one round of 4096; a single subtraction does as long as one step is
    // not longer than that.
    if (*phase > 4096.0f) *phase -= 4096.0f;
    // At or above the surface nothing is moved, but the phase has already advanced, so the bob
    // does not start afresh on going under.
    if (depth >= 0.0f) return;
    // The bob grows with depth up to 3072: at -1536 it has half the amplitude, and from -3072 down
    // the full one.
    const float deep = depth < -3072.0f ? -3072.0f : depth;
    instance->position.z += deep * amplitude * (-1.0f / 3072.0f) * cosf(*phase / 4096.0f);
}

/*
 * Keeps the effect primitives on one singly linked list that owns them. Ending a primitive runs
 * its OnEnd, marks it dead and counts it; the memory goes only when FX_RunPrimitives next reaches
 * it or FX_PurgeDeadPrimitives runs, so callbacks and searches may end primitives in the middle of
 * a walk. The rest moves all effects by an offset, fills ring buffers of particle points and looks
 * up segment matrices.
 */
#include "fx/effect_primitives.h"

#include <cstring>

#include <algorithm>
#include <initializer_list>

#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "core/trace/call_record.h"
#include "fx/effect_manager.h"
#include "fx/kinds/emitter.h"
#include "fx/weather.h"
#include "world/instance/instance.h"
#include "world/instance/lights.h"
#include "world/instance/model_queries.h"
#include "world/units/object_format.h"

EffectPrimitive* g_effectPrimitives;
int32_t g_deadPrimitiveCount;

namespace {

bool IsLive(const EffectPrimitive* p) {
    return !p->Dead();
}

// Every live primitive of the instance (all with null) matching the segment.
template <class Action>
void ForMatching(Instance* instance, int32_t segment, Action action) {
    // The action may end a primitive, since that leaves its next pointer intact, but it must not
    // free one.
    for (EffectPrimitive* p = g_effectPrimitives; p; p = p->next)
        if (IsLive(p) && (!instance || p->instance == instance) && FX_SegmentMatches(segment, p->segmentId))
            action(p);
}

// An emitter may emit from, or aim at, instances other than its own; it
// must not outlive those either.
template <class Test>
bool BorrowsInstance(const EffectPrimitive* p, Test test) {
    if (p->Kind() != FXK_EMITTER && p->Kind() != FXK_TRAIL) return false;
    const auto* e = static_cast<const EffectEmitter*>(p);
    return (e->hostInstance && test(e->hostInstance)) || (e->targetInstance && test(e->targetInstance));
}

bool IsDeadInstance(const Instance* instance) {
    return instance && (instance->flags & INSTANCE_FLAG_DEAD);
}

}  // namespace

bool FX_SegmentMatches(int32_t s, uint16_t segmentId) {
    // -1 has the group bits set too, so it is kept apart and matches anything. A request with
    // group bits becomes 4096, which no 12-bit number can equal, leaving only the group test. A
    // plain 5 matches 0x2005, whose low 12 bits are 5.
    const int32_t t = (s != -1 && (s & kSegmentGroupBits)) ? 4096 : s;
    return t == -1 || (segmentId & 0xFFF) == t || (s & segmentId & kSegmentGroupBits) != 0;
}

EffectPrimitive* FX_AddPrimitive(EffectPrimitive* primitive) {
    EffectPrimitive* head = g_effectPrimitives;
    if (primitive->remaining != -1) {
        primitive->next = head;
        g_effectPrimitives = primitive;
        return head;
    }
    // An endless primitive goes behind the first one that is of its kind or has a limited life.
    // The return value is then its predecessor, whereas for a limited one it is the old head,
    // which now follows it.
    for (EffectPrimitive* p = head; p; p = p->next) {
        if (p->Kind() == primitive->Kind() || p->remaining != -1) {
            primitive->next = p->next;
            p->next = primitive;
            return p;
        }
    }
    primitive->next = head;
    g_effectPrimitives = primitive;
    return nullptr;
}

void FX_EndPrimitive(EffectPrimitive* primitive) {
    // The dead test keeps OnEnd and the count to one run per primitive.
    if (!primitive || primitive->Dead()) return;
    primitive->OnEnd();
    primitive->kind |= kEffectKindDead;
    ++g_deadPrimitiveCount;
}

void FX_KillInstanceEffects(Instance* instance, int32_t segment) {
    TRACE_NoteCall("FX_KillInstanceEffects");
    ForMatching(instance, segment, [](EffectPrimitive* p) { FX_EndPrimitive(p); });
    if (!instance) return;
    // Emitters that borrow the instance as host or target are ended only when all segments are
    // meant.
    if (segment == -1)
        for (EffectPrimitive* p = g_effectPrimitives; p; p = p->next)
            if (IsLive(p) && BorrowsInstance(p, [instance](const Instance* i) { return i == instance; }))
                FX_EndPrimitive(p);
    INSTANCE_RemoveLights(instance, int16_t(segment));
}

void FX_KillWeaponFlash1(Instance* instance) {
    FX_KillInstanceEffects(instance, kWeaponFlashSegment1);
}

void FX_KillWeaponFlash2(Instance* instance) {
    FX_KillInstanceEffects(instance, kWeaponFlashSegment2);
}

void FX_EndInstanceEffects(Instance* instance, int32_t segment) {
    ForMatching(instance, segment, [](EffectPrimitive* p) {
        // Rings are left to run on; others end at once only if they cannot fade.
        if (p->Kind() == FXK_RING) return;
        if (!p->BeginFadeOut()) FX_EndPrimitive(p);
    });
    if (instance) INSTANCE_FadeOutLights(instance, 0, int16_t(segment));
}

void FX_KillPrimitivesOfDeadInstances() {
    for (EffectPrimitive* p = g_effectPrimitives; p; p = p->next)
        if (IsLive(p) && (IsDeadInstance(p->instance) || BorrowsInstance(p, IsDeadInstance))) FX_EndPrimitive(p);
}

void FX_SetGlowFade(Instance* instance, int32_t fade, int32_t segment) {
    ForMatching(instance, segment, [fade](EffectPrimitive* p) {
        if (p->Kind() != FXK_GLOW) return;
        if (fade == 0) {
            FX_EndPrimitive(p);
        } else {
            p->remaining = int16_t(fade);
            p->BeginFadeOut();
        }
    });
}

void FX_StepEmitterLife(EffectPrimitive* primitive, EffectManager*) {
    auto* emitter = static_cast<EffectEmitter*>(primitive);
    const int32_t frames = FX_GetWholeTicks();
    emitter->age = uint16_t(emitter->age + frames);
    if (emitter->remaining == -1) return;
    // The clamp matters because -1 means endless: 2 left minus 3 frames would otherwise give -1
    // and the emitter would never end.
    emitter->remaining = int16_t(std::max(0, emitter->remaining - frames));
    if (emitter->remaining > 0) return;
    // A trail waits for the last of its particles.
    if (emitter->mode == EMIT_TRAIL && emitter->lastTrail) return;
    FX_EndPrimitive(emitter);
}

void FX_FreePrimitive(EffectPrimitive* primitive, EffectPrimitive* previous) {
    // Previous must be the direct predecessor, or null for the head; anything between the two
    // would drop off the list.
    if (previous)
        previous->next = primitive->next;
    else
        g_effectPrimitives = primitive->next;
    primitive->kind &= uint8_t(~kEffectKindDead);
    delete primitive;
    --g_deadPrimitiveCount;
}

void FX_PurgeDeadPrimitives() {
    EffectPrimitive* previous = nullptr;
    EffectPrimitive* p = g_effectPrimitives;
    while (p) {
        EffectPrimitive* next = p->next;
        if (p->Dead())
            FX_FreePrimitive(p, previous);
        else
            previous = p;
        p = next;
    }
}

void FX_RunPrimitives(EffectManager* manager) {
    EffectPrimitive* previous = nullptr;
    EffectPrimitive* p = g_effectPrimitives;
    while (p) {
        // Primitives found dead are freed before their callback could run. One ended by a callback
        // goes in this same pass if it lies further on, otherwise in the next.
        if (p->Dead()) {
            EffectPrimitive* next = p->next;
            FX_FreePrimitive(p, previous);
            p = next;
            continue;
        }
        if (p->callback) p->callback(p, manager);
        // The callback may have ended it; it stays until the next pass.
        previous = p;
        // Read after the callback, so a primitive inserted right behind this one is run in the
        // same pass.
        p = p->next;
    }
}

void FX_DrawPrimitives(const Matrix* view) {
    for (EffectPrimitive* p = g_effectPrimitives; p; p = p->next) {
        if (!IsLive(p) || p->Kind() < 128) continue;
        if (p->instance && (p->instance->flags & INSTANCE_FLAG_HIDDEN)) continue;
        p->Draw(view);
    }
}

void FX_ShiftEffectLists(const Vector& offset) {
    EffectManager* m = &g_effectManager;
    if (!m->records) return;
    // Free records are left out; their positions mean nothing until they are allocated again.
    for (EffectRecordList* list : {&m->lastingList, &m->recyclableList, &m->boundList})
        for (EffectRecord* r = list->next; r; r = r->next) {
            FX_AddXYZ(&r->position, offset);
            // Only decals on the lasting list keep corners of their own.
            if (list == &m->lastingList && (r->flags & FXR_QUAD) && !(r->flags & FXR_BUILT_CORNERS))
                for (Vector& c : r->corners) FX_AddXYZ(&c, offset);
        }
    for (EffectPrimitive* p = g_effectPrimitives; p; p = p->next) p->Shift(offset);
    FX_ShiftWeather(offset);
}

ParticleSet* FX_CreateParticleSet(int32_t capacity, int32_t lifetime, int32_t texture, uint32_t colour,
                                  const int16_t* driftSource, int32_t blend) {
    if (capacity <= 0) return nullptr;
    // The points start zeroed, and alpha 0 is what FX_AddParticle takes for an unused place.
    // FX_FreeParticleSet must release the set because the points are a separate array.
    auto* set = new ParticleSet{};
    set->points = new ParticleSetPoint[size_t(capacity)]{};
    set->capacity = capacity;
    if (driftSource) std::memcpy(set->drift, driftSource, sizeof set->drift);
    // A set living less than a frame fades out at once.
    set->fadeStep = lifetime >= 1 ? 255 / lifetime : 255;
    set->texture = texture;
    set->colour = colour;
    set->blend = blend;
    set->origin = Vector(0.0f, 0.0f, 0.0f, 1.0f);
    return set;
}

void FX_FreeParticleSet(ParticleSet* set) {
    if (!set) return;
    delete[] set->points;
    delete set;
}

bool FX_AddParticle(ParticleSet* set, const Vector& point, int32_t size) {
    // Points are kept in 16 bits about the set's origin: one that does not
    // fit about it is not added.
    int16_t x, y, z;
    if (!MATH_TruncateToInt16(point.x - set->origin.x, &x) || !MATH_TruncateToInt16(point.y - set->origin.y, &y) ||
        !MATH_TruncateToInt16(point.z - set->origin.z, &z))
        return false;
    ParticleSetPoint& p = set->points[set->writeIndex];
    // The points form a ring: with capacity 4, the fifth goes to index 0. If that place is still
    // visible it is overwritten and the live count stays as it was.
    if (p.alpha == 0) ++set->liveCount;
    p.x = x;
    p.y = y;
    p.z = z;
    // Half the size is stored in 8 bits, so sizes up to 511 fit.
    p.size = uint8_t(size / 2);
    p.alpha = 255;
    set->writeIndex = (set->writeIndex + 1) % set->capacity;
    return true;
}

bool FX_ResolveSegmentMatrix(Instance* instance, int32_t segment, Matrix* out, bool previous) {
    if (!instance) return false;
    // A negative segment is passed on with its sign removed, -3 as 3, and skips the model's range
    // check below.
    if (segment < 0) return INSTANCE_GetSegmentMatrix(instance, -segment, out, previous ? 1 : 0) != 0;
    const ObjectModel* model = OBJECT_GetModel(instance->object, instance->model);
    if (!model || segment >= model->segmentCount) return false;
    const Matrix* m = INSTANCE_SegmentMatrixAt(instance, segment, nullptr, previous);
    if (!m) return false;
    *out = *m;
    return true;
}

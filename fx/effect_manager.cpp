/*
 * Runs a fixed pool of effect records whose slot number indexes three parallel arrays: records,
 * callbacks and later colour keys. FX_AllocEffect takes a free record or takes over the oldest
 * recyclable one; the caller then stores a callback and lists the record, and FX_KillEffect
 * returns it to the free list. FX_Update turns elapsed time into whole frames and ticks, steps the
 * primitives, then calls the slot callbacks. FX_Init must run before records can be allocated;
 * until then FX_Update only moves the clocks.
 */
#include "fx/effect_manager.h"

#include <cstring>

#include "core/resources/section_file.h"
#include "core/trace/call_record.h"
#include "fx/effect_primitives.h"
#include "fx/kinds/emitter.h"
#include "fx/screen_overlays.h"
#include "fx/effect_commands.h"
#include "fx/weather.h"
#include "fx/object_effects.h"
#include "fx/player_overlay.h"
#include "physics/instance_physics.h"
#include "player/player.h"
#include "render/bound_records.h"
#include "render/port/particles.h"
#include "render/port/texture_slots.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/lite_instance.h"
#include "world/units/object_format.h"

EffectManager g_effectManager;

namespace {

EffectKeySequence s_keySequences[kEffectPoolSize];
EffectRecord s_records[kEffectPoolSize];
EffectSlotCallback s_slotCallbacks[kEffectPoolSize];

constexpr int32_t kUnitsPerFrame = 4096;
constexpr int32_t kUnitsPerTick = 2048;

// Phase A, phase B (half a frame ahead), the half-frame remainder, and what
// the last update published.
EffectPhase s_phase{0, kUnitsPerTick, 0};
int32_t s_frames = 1;
int32_t s_ticks = 1;

// The header stands in for a record whose prev is null: a record's
// predecessor is a header when that predecessor's own prev is null and it is
// one of the manager's four headers.
bool IsHeader(const EffectManager* m, const EffectRecord* r) {
    return r == &m->lastingList || r == &m->recyclableList || r == &m->boundList || r == &m->freeList;
}

// The first record's prev is the list header, so no special case is needed there. The
// oldestRecyclable mark is not touched: a caller must move it beforehand.
void Unlink(EffectRecord* record) {
    EffectRecord* before = record->prev;
    EffectRecord* after = record->next;
    if (before) before->next = after;
    if (after) after->prev = before;
    record->prev = nullptr;
    record->next = nullptr;
}

void RemoveOwned(EffectRecord* record) {
    if (!(record->flags & FXR_OWNS_INSTANCE)) return;
    if (record->ownedInstance) INSTANCE_RemoveLite(record->ownedInstance);
    record->ownedInstance = nullptr;
    record->flags &= ~FXR_OWNS_INSTANCE;
}

// The trail emitter whose chain holds the record lets go of it.
void LeaveTrailChain(EffectRecord* record) {
    for (EffectPrimitive* p = g_effectPrimitives; p; p = p->next) {
        if (p->Kind() != FXK_TRAIL) continue;
        auto* trail = static_cast<EffectEmitter*>(p);
        EffectRecord** link = &trail->lastTrail;
        while (*link && *link != record) link = &(*link)->chainNext;
        if (*link) {
            *link = record->chainNext;
            record->chainNext = nullptr;
            return;
        }
    }
}

bool IsDead(const Instance* instance) {
    return instance && (instance->flags & INSTANCE_FLAG_DEAD);
}

// Calls FX_KillEffect on every record of the list that the test picks; the
// successor is read before the kill.
template <class Test>
void Sweep(EffectRecordList* list, Test test) {
    // A kill puts the record on the free list, so r->next read afterwards would lead into free
    // records. The kill uses the default manager, so the list must belong to g_effectManager.
    EffectRecord* r = list->next;
    while (r) {
        EffectRecord* next = r->next;
        if (test(r)) FX_KillEffect(r);
        r = next;
    }
}

bool OwnsOrFollows(const EffectRecord* r, const Instance* instance) {
    return r->instance == instance || ((r->flags & FXR_OWNS_INSTANCE) && r->ownedInstance == instance);
}

}  // namespace

void FX_Init(EffectManager* m) {
    TRACE_NoteCall("FX_Init");
    FX_SetEffectTarget(nullptr);
    m->keySequences = s_keySequences;
    m->records = s_records;
    m->slotCallbacks = s_slotCallbacks;
    m->oldestRecyclable = nullptr;
    m->lastingList = m->recyclableList = m->boundList = m->freeList = EffectRecord{};
    std::memset(s_keySequences, 0, sizeof s_keySequences);
    for (int32_t i = 0; i < kEffectPoolSize; ++i) {
        EffectRecord* r = &s_records[i];
        *r = EffectRecord{};
        // The slot is given once and FX_AllocEffect leaves it alone. Front insertion makes the
        // free list start at slot 1023.
        r->slot = uint16_t(i);
        FX_AddToList(&m->freeList, r);
        s_slotCallbacks[i] = nullptr;
    }
    for (EffectPrimitive*& mark : m->markSlots) mark = nullptr;
    g_deadPrimitiveCount = 0;
    s_phase = EffectPhase{0, kUnitsPerTick, 0};
    s_frames = 1;
    s_ticks = 1;
    FX_InitScreenDistortion();
    FX_InitWeather();
    g_screenSplash = ScreenSplashState{0, 0, FX_EffectCommandNowMs()};
}

void FX_AddToList(EffectRecordList* list, EffectRecord* record) {
    EffectRecord* first = list->next;
    record->prev = list;
    record->next = first;
    if (first) first->prev = record;
    list->next = record;
}

void FX_AddRecyclable(EffectRecordList* list, EffectRecord* record, EffectManager* m) {
    FX_AddToList(list, record);
    // Front insertion keeps the oldest record at the tail, so the mark changes only when there was
    // none. Plain FX_AddToList on an empty recyclable list would leave the allocator nothing to
    // take over.
    if (!m->oldestRecyclable) m->oldestRecyclable = record;
}

EffectRecord* FX_AllocEffect(EffectManager* m) {
    EffectRecord* r = m->freeList.next;
    if (r) {
        Unlink(r);
    } else {
        r = m->oldestRecyclable;
        if (!r || (r->flags & FXR_IMMORTAL)) return nullptr;
        EffectRecord* before = r->prev;
        before->next = nullptr;
        r->prev = nullptr;
        // With header, C, B, A in order, taking A makes B the oldest. If A stood alone, the mark
        // goes null, because a header must not be handed out as a record.
        m->oldestRecyclable = IsHeader(m, before) ? nullptr : before;
        RemoveOwned(r);
        // A trail kept a pointer to the record it is about to lose.
        if (r->flags & FXR_IN_TRAIL) LeaveTrailChain(r);
    }
    // Without a callback FX_Update skips the slot. Only the fields below are reset; position,
    // lifetime, colours and frameTable keep the former user's values, so the caller must set what
    // its callback reads.
    m->slotCallbacks[r->slot] = nullptr;
    r->drawFlags = 0;
    r->flags = 0;
    r->instance = nullptr;
    r->chainNext = nullptr;
    r->boundModel = nullptr;
    r->tag = 0;
    r->scale = 1.0f;
    r->nextSlot = -1;
    return r;
}

void FX_KillEffect(EffectRecord* r, EffectManager* m) {
    // Must come before Unlink, which clears the prev read here.
    if (r == m->oldestRecyclable) m->oldestRecyclable = IsHeader(m, r->prev) ? nullptr : r->prev;
    m->slotCallbacks[r->slot] = nullptr;
    Unlink(r);
    if (r->flags & FXR_IN_TRAIL) LeaveTrailChain(r);
    FX_AddToList(&m->freeList, r);
    RemoveOwned(r);
}

void FX_KillEffectWithEndInstances(EffectRecord* r) {
    // The freed record's fields stay readable until it is allocated again, so the spawns can use
    // them. They pass noOwnership as 1 to keep the new instance from being tied to a free record.
    FX_KillEffect(r);
    if (!(r->flags & FXR_END_INSTANCES)) return;
    if ((r->spawnModes >> 3 & 7) == 7) FX_SpawnEffectInstance(r, r->position, 1, 0);
    if ((r->spawnModes >> 9 & 7) == 7) FX_SpawnEffectInstance(r, r->position, 1, 1);
}

Instance* FX_SpawnEffectInstance(EffectRecord* r, const Vector& position, int32_t noOwnership, int32_t second) {
    // Bit 0 asks for a single play and bits 1-2 give the ownership: 0 spawns a free instance, 1
    // also ends the record, 2 keeps the instance with the record, 3 releases the owned one and
    // spawns a free one. Mode 5, binary 101, gives an owned instance that plays once.
    const uint32_t mode = second ? (r->spawnModes >> 6 & 7) : (r->spawnModes & 7);
    const bool once = mode & 1;
    const uint32_t ownership = noOwnership ? 0 : mode >> 1;
    if (r->flags & FXR_OWNS_INSTANCE) {
        if (ownership == 2) return nullptr;
        if (ownership == 3) {
            if (r->ownedInstance) INSTANCE_SyncLiteFromBody(r->ownedInstance);
            r->flags &= ~FXR_OWNS_INSTANCE;
            r->ownedInstance = nullptr;
        }
    }
    if (!r->spawnObject) return nullptr;
    Instance* lite = INSTANCE_BirthLite(r->unitId, position, Vector(0.0f, 0.0f, 0.0f), r->spawnObject, 0, 0, 0);
    if (!lite) return nullptr;
    lite->flags2 |= 0x400000;
    const uint8_t chosen = second ? r->spawnAnim2 : r->spawnAnim;
    const int32_t anim = chosen == 255 ? 0 : chosen;
    // Modes 1 and 3 loop although bit 0 is set; being unowned, their instances get the flag below
    // that kills them at an animation event.
    if (once && (ownership == 2 || ownership == 3))
        INSTANCE_PlayAnimOnce(lite, anim);
    else
        INSTANCE_PlayAnimLooped(lite, anim);
    if (ownership == 2) {
        r->flags |= FXR_OWNS_INSTANCE;
        r->ownedInstance = lite;
    } else {
        lite->flags |= INSTANCE_FLAG_KILL_AT_ANIM_EVENT;
        if (ownership == 1) {
            if (r->flags & FXR_SLOT_CHAIN) FX_ClearSlotChain(r);
            r->lifetime = 0;
        }
    }
    return lite;
}

void FX_ClearSlotChain(EffectRecord* r, EffectManager* m) {
    for (;;) {
        const int32_t n = r->nextSlot;
        // The link is cut before it is followed, so a ring ends too: with 5 pointing to 9 and 9 to
        // 5, each is ended once and the walk stops at 5's cut link.
        r->nextSlot = -1;
        if (n < 0 || n >= kEffectPoolSize || !m->slotCallbacks[n]) return;
        EffectRecord* other = &m->records[n];
        if (!(other->flags & FXR_SLOT_CHAIN)) return;
        other->lifetime = 0;
        r = other;
    }
}

// Makes the colour just reached the start, entry 0 of the slot's sequence the target, and moves
// entry 1 up. The emptied entry has step 0, so a call after both keys are used stops the colour
// stepping.
void FX_AdvanceEffectKey(EffectRecord* r) {
    EffectKeySequence& k = g_effectManager.keySequences[r->slot];
    r->startColour = r->endColour;
    r->endColour = k.endColour[0];
    r->colourPhase = 0;
    r->colourStep = k.colourStep[0];
    if (k.shrinkRate[0] != kKeepShrinkRate) r->shrinkRate = k.shrinkRate[0];
    // The blend in bits 3-5 moves down to bits 0-2: 0x2A becomes 0x05. A stored blend then fills
    // bits 3-5 and sets bit 6, so a blend of 2 gives 0x55.
    if (r->drawFlags & 0x38) r->drawFlags = uint16_t((r->drawFlags & ~0x3Fu) | (r->drawFlags >> 3 & 7));
    if (k.blend[0])
        r->drawFlags = uint16_t((r->drawFlags & ~0x78u) | ((k.blend[0] | 8u) << 3 & 0x78u));
    else
        r->drawFlags &= uint16_t(~0x40u);
    k.endColour[0] = k.endColour[1];
    k.shrinkRate[0] = k.shrinkRate[1];
    k.colourStep[0] = k.colourStep[1];
    k.blend[0] = k.blend[1];
    k.colourStep[1] = 0;
    k.shrinkRate[1] = 0.0f;
    k.blend[1] = 0;
    if (!(r->flags & FXR_END_INSTANCES)) return;
    // Triggers 2 and 4 spawn at this key. Trigger 3 only turns into 2 here and so spawns at the
    // next call.
    const uint32_t a = r->spawnModes >> 3 & 7;
    if (a == 2 || a == 4) FX_SpawnEffectInstance(r, r->position, 0, 0);
    if (a == 3) r->spawnModes = uint16_t((r->spawnModes & ~0x38u) | 2u << 3);
    const uint32_t b = r->spawnModes >> 9 & 7;
    if (b == 2 || b == 4) FX_SpawnEffectInstance(r, r->position, 0, 1);
    if (b == 3) r->spawnModes = uint16_t((r->spawnModes & ~0xE00u) | 2u << 9);
}

// --- Sweeps ------------------------------------------------------------------------------

void FX_KillEffectsOfInstance(Instance* instance) {
    EffectManager* m = &g_effectManager;
    // The instance is on its way out already: a record owning it lets go of
    // it rather than remove it a second time from inside its removal.
    const auto follows = [instance](EffectRecord* r) {
        if (!OwnsOrFollows(r, instance)) return false;
        if ((r->flags & FXR_OWNS_INSTANCE) && r->ownedInstance == instance) {
            r->flags &= ~FXR_OWNS_INSTANCE;
            r->ownedInstance = nullptr;
        }
        return true;
    };
    // The trail test comes first because follows changes the record: a trail record keeps its
    // ownership as well as its place.
    Sweep(&m->recyclableList, [&](EffectRecord* r) { return !(r->flags & FXR_IN_TRAIL) && follows(r); });
    Sweep(&m->lastingList, follows);
    FX_KillBoundEffectsOfInstance(instance);
}

void FX_KillBoundEffectsOfInstance(Instance* instance) {
    Sweep(&g_effectManager.boundList, [&](EffectRecord* r) { return r->instance == instance; });
}

void FX_KillEffectsOfDeadInstances() {
    EffectManager* m = &g_effectManager;
    const auto dead = [](EffectRecord* r) {
        return IsDead(r->instance) || ((r->flags & FXR_OWNS_INSTANCE) && IsDead(r->ownedInstance));
    };
    Sweep(&m->recyclableList, [&](EffectRecord* r) { return !(r->flags & FXR_IN_TRAIL) && dead(r); });
    Sweep(&m->lastingList, dead);
    Sweep(&m->boundList, dead);
}

void FX_KillMarkedEffects() {
    EffectManager* m = &g_effectManager;
    Sweep(&m->recyclableList,
          [](EffectRecord* r) { return !(r->flags & FXR_IN_TRAIL) && (r->drawFlags & kEffectMarkedDraw); });
    Sweep(&m->lastingList, [](EffectRecord* r) { return (r->drawFlags & kEffectMarkedDraw) != 0; });
}

void FX_KillEffectsByTag(uint8_t tag) {
    // Allocation sets the tag to 0, so tag 0 picks the recyclable records nobody has tagged since.
    Sweep(&g_effectManager.recyclableList, [&](EffectRecord* r) { return r->tag == tag; });
}

void FX_KillAllEffects() {
    Sweep(&g_effectManager.recyclableList, [](EffectRecord*) { return true; });
    Sweep(&g_effectManager.lastingList, [](EffectRecord*) { return true; });
}

void FX_KillEffectsInObjectData(const SectionFile* file) {
    EffectManager* m = &g_effectManager;
    if (!m->records || !file) return;
    const auto inside = [&](const EffectRecord* r) {
        return r->frameTable && SECTION_ContainsPointer(r->frameTable, file);
    };
    // This takes lasting records with or without a callback; the loop below finds running ones on
    // other lists. Its callback test matters because a freed record still holds its old
    // frameTable.
    Sweep(&m->lastingList, inside);
    for (int32_t i = 0; i < kEffectPoolSize; ++i)
        if (m->slotCallbacks[i] && inside(&m->records[i])) FX_KillEffect(&m->records[i]);
}

void FX_KillBoundEffectsOfObject(const ObjectData* object) {
    Sweep(&g_effectManager.boundList, [&](EffectRecord* r) {
        for (int32_t i = 0; object && object->models && i < object->modelCount; ++i)
            if (r->boundModel && r->boundModel == object->models[i].Get()) return true;
        return false;
    });
}

// The flags argument, not r->flags, decides which ids count. Table ids are read as signed 16 bits,
// so 0x0001FFFF is tested as -1.
bool FX_HasStaleTexture(const EffectRecord* r, uint32_t flags) {
    if (!GFX_IsValidTextureId(r->textureFrame)) return true;
    if ((flags & FXR_COLLIDE) && !GFX_IsValidTextureId(r->textureFrame2)) return true;
    if ((flags & FXR_FRAME_ANIM) && r->frameTable)
        for (int32_t i = 0; i < r->frameCount; ++i)
            if (!GFX_IsValidTextureId(int16_t(r->frameTable[i] & 0xFFFF))) return true;
    return false;
}

void FX_KillEffectsWithStaleTextures() {
    const auto stale = [](EffectRecord* r) { return FX_HasStaleTexture(r, r->flags); };
    Sweep(&g_effectManager.lastingList, stale);
    Sweep(&g_effectManager.recyclableList, stale);
}

// --- The frame ---------------------------------------------------------------------------

void FX_Update(EffectManager* m) {
    TRACE_NoteCall("FX_Update");
    // At timeMult 0.5 this is 2048. Right after FX_Init, phase A reaches 2048 and yields no frame
    // while phase B reaches 4096 and yields one; the next update is the other way round. Both
    // updates yield one tick.
    const int32_t t = int32_t(g_gameTracker.timeMult * 4096.0f);
    const int32_t framesA = (s_phase.a + t) / kUnitsPerFrame;
    s_phase.a = (s_phase.a + t) % kUnitsPerFrame;
    const int32_t framesB = (s_phase.b + t) / kUnitsPerFrame;
    s_phase.b = (s_phase.b + t) % kUnitsPerFrame;
    s_ticks = (s_phase.half + t) / kUnitsPerTick;
    s_phase.half = (s_phase.half + t) % kUnitsPerTick;
    // Stored before FX_RunPrimitives because FX_StepEmitterLife reads it through FX_GetWholeTicks.
    s_frames = framesA;
    if (!m->records) return;  // not set up yet: only the clocks run
    FX_UpdatePlayerOverlay(&g_playerOverlay);
    FX_RunPrimitives(m);
    // Odd slots follow phase A and even ones phase B, which spreads frame steps over updates
    // shorter than a frame. A record started during this loop still runs in it if its slot lies
    // ahead.
    for (int32_t i = 0; i < kEffectPoolSize; ++i) {
        EffectSlotCallback callback = m->slotCallbacks[i];
        if (callback) callback(&m->records[i], (i & 1) ? framesA : framesB, s_ticks);
    }
    FX_UpdateWeather(s_ticks, framesA, false);
}

void FX_UpdatePaused(EffectManager*) {
    TRACE_NoteCall("FX_UpdatePaused");
    // The clocks stand still here; the weather gets the counts of the last update again.
    FX_UpdateWeather(s_ticks, s_frames, true);
}

int32_t FX_GetFrameTicks() {
    return s_ticks;
}

int32_t FX_GetWholeTicks() {
    return s_frames;
}

EffectPhase FX_GetPhase() {
    return s_phase;
}

void FX_Draw(EffectManager* m) {
    TRACE_NoteCall("FX_Draw");
    if (!m->records) return;
    GFX_DrawParticleBatch(*m);
    FX_DrawPrimitives(nullptr);
    FX_DrawWeatherParticles();
    FX_DrawScreenDistortion(0);
    FX_DrawScreenDistortion(1);
}

void FX_DrawBoundEffects(EffectManager* m) {
    TRACE_NoteCall("FX_DrawBoundEffects");
    if (m->boundList.next) GFX_DrawBoundRecords(m->boundList.next);
}


void FX_ResetAll(EffectManager* m) {
    TRACE_NoteCall("FX_ResetAll");
    s_phase = EffectPhase{0, kUnitsPerTick, 0};
    // Zero, unlike the 1 set by FX_Init, so readers advance by nothing until the next update.
    s_frames = 0;
    s_ticks = 0;
    FX_ResetWeather();
    if (!m->records) return;
    FX_FreeEffectBuffers(&g_playerOverlay);
    // Null and -1 match every live primitive, but ending one only marks it, so the purge has to
    // follow to free them now. LeaveTrailChain then finds no trails to search when the records are
    // killed.
    FX_KillInstanceEffects(nullptr, -1);
    FX_PurgeDeadPrimitives();
    FX_KillAllEffects();
}

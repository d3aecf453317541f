/*
 * Builds and tears down the record behind an enemy instance and feeds enemy counts to the music.
 * The init handler creates or destroys depending on the instance's deinit flag. Creation hangs one
 * record on classData, loads its tuning chain, lets the object type adjust it, then sets up proxy,
 * collision, carried objects, animation, navigation and behaviour tree; later steps read the
 * tuning the earlier ones selected, so their order matters. The frame, query and message handlers
 * serve the living enemy. The statistics are separate: they walk the active instance list and
 * collect into counters on the game tracker.
 */
#include "ai/enemy/enemy_class.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <new>

#include "ai/behaviour/enemy_tree.h"
#include "ai/enemy/boss_types.h"
#include "ai/enemy/carried_objects.h"
#include "ai/enemy/collision_proxy.h"
#include "ai/enemy/death_ragdoll.h"
#include "ai/enemy/enemy_groups.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_queries.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_registries.h"
#include "ai/enemy/enemy_vocals.h"
#include "ai/enemy/enemy_services.h"
#include "ai/enemy/tuning_chain.h"
#include "audio/dialogue/dialogue_manager.h"
#include "audio/music_variables.h"
#include "core/memory/allocator.h"
#include "fx/cine_fx_calls.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/instance_physics.h"
#include "platform/host/host.h"
#include "world/game_tracker.h"
#include "ai/enemy_family.h"
#include "world/instance/attachment.h"
#include "world/instance/collision_lists.h"
#include "player/targets/aim_point.h"
#include "world/instance/instance_messages.h"
#include "world/markers/marker_format.h"
#include "world/markers/unit_markers.h"
#include "world/messages/message_catalogue.h"
#include "world/units/object_format.h"
#include "world/units/stream_units.h"

namespace {
constexpr uint32_t kFlags2Enemy = 0x108;
constexpr int32_t kAttributeSetNoProxy = 10;
constexpr int32_t kAttributeSetType12 = 102;

const char* NameOf(const Instance* instance) {
    return instance->object && instance->object->name ? instance->object->name.Get() : "?";
}

// The text is cut to the 128-byte buffer by snprintf, so a long object name shortens the message
// and cannot overrun it.
void Note(const Instance* instance, const char* what) {
    char text[128];
    snprintf(text, sizeof text, "Enemy %s: %s\n", NameOf(instance), what);
    HOST_DebugOutput(text);
}

void SetNoRagdoll(EnemyRecord* r, bool set) {
    if (set)
        r->anim.flags |= kAnimNoRagdoll;
    else
        r->anim.flags &= ~kAnimNoRagdoll;
}

// Only the companion depends on the variant data, the tuning record and a successful spawn. When
// one of them is missing, the soft-body part, the instance flag and the ragdoll setting are still
// applied.
void SetupType10(Instance* instance, EnemyRecord* r) {
    ENEMY_CreateType10Variant(&r->variant);
    EnemyType10Data* d = ENEMY_GetType10Data(&r->variant);
    const auto* t = reinterpret_cast<const TuningType10*>(ENEMY_FindTuning244(r->chain.current));
    if (d && t) {
        // The companion is spawned at the first tuned segment and then attached across the first
        // and second, with the tuned offset. The variant data keeps a reference to it.
        if (Instance* companion = ENEMY_SpawnObject(instance, t->companionType, t->segments[0], 0, false)) {
            PHYS_FreeInstancePhysics(companion);
            INSTANCE_RefSet(&d->companion, companion);
            const Vector offset(t->offsetA[0], t->offsetA[1], t->offsetA[2], 0.0f);
            INSTANCE_AttachAcrossSegments(companion, instance, t->segments[0], t->segments[1], offset, nullptr);
            AI_RemoveFromProximitySet(companion);
            MSG_Post<kMsgWakeBody>(companion, 0);
            MSG_Post<kMsgPause>(companion);
        }
    }
    FX_StartSoftBodyPart(instance, 0);
    instance->flags3 |= 0x1;
    SetNoRagdoll(r, false);
}

// The tuning is looked up in the attribute set the enemy arrives with, before either branch
// switches to set 102, so the mode and values come from the original set.
void SetupType12(Instance* instance, EnemyRecord* r) {
    ENEMY_CreateType12Variant(&r->variant);
    EnemyType12Data* d = ENEMY_GetTypeVariant4(&r->variant);
    const auto* t = reinterpret_cast<const TuningType12*>(ENEMY_FindTuning252(r->chain.current));
    if (d && t) {
        d->values[0] = d->values[1] = t->value;
        d->fromTuning = uint32_t(t->word);
        d->finisherHealth = float(t->word);
    }
    // In mode 2 the enemy stays in set 102, and the two values just copied from the tuning are
    // replaced by zero. fromTuning and finisherHealth keep their tuned numbers. A missing tuning
    // record takes the other branch.
    if (t && t->mode == 2) {
        ENEMY_SetAttributeSet(&r->chain, instance, kAttributeSetType12, false);
        if (d) {
            d->mode = 1;
            d->values[0] = d->values[1] = 0.0f;
            d->first = 30;
            d->storage[0] = 0;
            d->lastEdge = 255;
        }
    } else {
        // Set 102 is entered only long enough to resolve its health pairs, then the previous set
        // returns. ENEMY_Create later resolves the pairs of the current record alone, so without
        // this detour those of set 102 would stay unresolved. In mode 2 that later call already
        // covers set 102.
        const int32_t previous = r->chain.setId;
        ENEMY_SetAttributeSet(&r->chain, instance, kAttributeSetType12, false);
        ENEMY_ResolveTuningPairs(instance, r->chain.current);
        ENEMY_SetAttributeSet(&r->chain, instance, previous, false);
    }
    // Parts: 1 to 9 hidden, then 1 and 8 to 10 shown.
    for (int32_t bit = 1; bit <= 9; ++bit) instance->filterMask |= 1u << bit;
    // Of bits 1 to 9 set by the loop (0x3FE), bits 2 to 7 (0xFC) remain. Bit 10 is outside the
    // loop, so clearing it matters only if it was set beforehand; the other bits of the mask keep
    // their state.
    instance->filterMask &= ~(1u << 1);
    for (int32_t bit : {8, 9, 10}) instance->filterMask &= ~(1u << bit);
    SetNoRagdoll(r, false);
}

// Returns whether the enemy needs a collision proxy.
bool SetupByType(Instance* instance, EnemyRecord* r, int32_t type) {
    const EnemyData* data = ENEMY_GetData(instance);
    switch (type) {
        // Here the data decides about the ragdoll: a selector of 0 turns it off, other values
        // allow it.
        case 5:
            SetNoRagdoll(r, data->ragdollSelector == 0);
            return true;
        case 8:
            ENEMY_CreateType8Variant(&r->variant);
            r->follow.flags |= kFollowType8;
            SetNoRagdoll(r, true);
            return true;
        case 9:
            ENEMY_CreateType9Variant(&r->variant);
            SetNoRagdoll(r, true);
            return true;
        case 10:
            SetupType10(instance, r);
            return true;
        case 11:
            ENEMY_CreateType11Variant(&r->variant);
            SetNoRagdoll(r, false);
            return true;
        case 12:
            SetupType12(instance, r);
            return true;
        default:
            SetNoRagdoll(r, false);
            // Attribute set 10 is the one case without a proxy. Bit 0x80 of flags2 follows the
            // same decision, and ENEMY_Create records the false result as kEnemyNoProxy. The set
            // is tested after ENEMY_SetupFromData has filled the chain.
            if (r->chain.setId == kAttributeSetNoProxy) {
                instance->flags2 |= 0x80;
                return false;
            }
            instance->flags2 &= ~0x80u;
            return true;
    }
}

}  // namespace

// Records are matched by address, not by content, and the first match wins. A missing enemy record
// or missing data also gives -1.
int32_t ENEMY_CurrentTuningIndex(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    const EnemyData* data = ENEMY_GetData(instance);
    if (!r || !data) return -1;
    for (int32_t i = 0; i < data->tuningCount; ++i)
        if (data->tuning[i].Get() == r->chain.current) return i;
    return -1;
}

void ENEMY_SetGeomClasses(Instance* instance) {
    if (InstanceGeomList* list = instance->collisionGeometry)
        for (int32_t i = 0; i < list->count; ++i) PHYS_SetGeomClass(list->geometries[i], 9);
}

// Runs the class pass itself, so a caller needs no separate call to ENEMY_SetGeomClasses before
// it.
void ENEMY_SetGeomClassesType9(Instance* instance) {
    ENEMY_SetGeomClasses(instance);
    if (InstanceGeomList* list = instance->collisionGeometry)
        for (int32_t i = 0; i < list->count; ++i) PHYS_SetGeomFlags(list->geometries[i], 0x47);
}

namespace {

// The collision entries of the instance's current model; none without lists.
CollisionListHeader* CurrentEntries(Instance* instance) {
    if (!instance->collisionLists || !instance->object) return nullptr;
    // The model number indexes collisionLists, so it must lie from 0 to modelCount - 1. With 3
    // models, numbers -1 and 3 both yield no list.
    if (instance->model < 0 || instance->model >= instance->object->modelCount) return nullptr;
    return &instance->collisionLists[instance->model];
}

// A sphere's class is its hit kind; its index byte is the first, which the
// sphere's other readers leave alone.
constexpr uint32_t kSphereIndex = 0;

// Null means either that the entry is not a sphere or that a sphere has no shape data, so callers
// that must tell these apart check the kind themselves.
uint8_t* EntrySphere(CollisionItem& entry) {
    return entry.kind == kItemSphere ? entry.shape.Get() : nullptr;
}

}  // namespace

void ENEMY_SetupCollisionEntries(Instance* instance) {
    CollisionListHeader* list = CurrentEntries(instance);
    if (!list) return;
    // Removal keeps the entries in place: only the geometries go.
    for (int32_t i = 0; i < list->count; ++i) {
        CollisionItem& entry = list->entries[i];
        if (entry.kind != kItemSphere) continue;
        const uint8_t* shape = EntrySphere(entry);
        // A sphere without shape data counts as class 0 and is therefore kept, with its role bits
        // trimmed like those of the other kept spheres.
        const uint8_t cls = shape ? shape[kSphereHitKind] : 0;
        if (cls == 4 || cls == 7 || cls == 9)
            PHYS_RemoveInstanceGeom(instance, &entry);
        else
            entry.role &= 0xB5;
    }
}

void ENEMY_SetupCollisionEntriesType9(Instance* instance) {
    CollisionListHeader* list = CurrentEntries(instance);
    if (!list) return;
    for (int32_t i = 0; i < list->count; ++i) {
        CollisionItem& entry = list->entries[i];
        uint8_t* shape = EntrySphere(entry);
        // The first entry loses its geometry whatever its kind, as does each entry that is not a
        // sphere. Since removal leaves entries in place, the index stays valid while the loop goes
        // on.
        if (i == 0 || entry.kind != kItemSphere) {
            PHYS_RemoveInstanceGeom(instance, &entry);
            continue;
        }
        if (shape) shape[kSphereHitKind] = 9;
        entry.enable |= 0x01;
        // Sets every role bit except bit 0, which keeps its value.
        entry.role |= 0xFE;
    }
}

// The number is the position in the whole list, with other kinds counted too: spheres at places 0,
// 2 and 5 get 0, 2 and 5. It is stored in one byte, so place 256 would wrap to 0.
void ENEMY_IndexCollisionEntriesType11(Instance* instance) {
    CollisionListHeader* list = CurrentEntries(instance);
    if (!list) return;
    for (int32_t i = 0; i < list->count; ++i)
        if (uint8_t* shape = EntrySphere(list->entries[i])) shape[kSphereIndex] = uint8_t(i);
}

// The results are written into the tuning record itself, despite the const parameter, so later
// readers of that record see the resolved parts. Pairs that match neither a marker nor an override
// key keep their value.
void ENEMY_ResolveTuningPairs(Instance* instance, const TuningRecord* record) {
    if (!record) return;
    auto* h = reinterpret_cast<TuningHealth*>(const_cast<uint8_t*>(ENEMY_FindTuning072(record)));
    if (!h) return;
    auto* pairs = const_cast<TuningPair*>(TUNING_HealthPairs(h));
    // Each pair keyed by a segment takes the part number the object's
    // models give that segment's markers; a later marker of the segment
    // wins.
    if (const ObjectData* object = instance->object; object && object->models)
        for (int32_t m = 0; m < object->modelCount; ++m) {
            const ObjectModel* model = object->models[m].Get();
            if (!model || !model->markers) continue;
            for (int32_t k = 0; k < model->markerCount; ++k) {
                const ModelMarker& marker = model->markers[k];
                // The segment is compared as an unsigned 16-bit number, so a marker segment of -1
                // matches key 65535 and not key -1. Several pairs may share a key; each of them is
                // filled.
                for (int32_t i = 0; i < h->pairCount; ++i)
                    if (pairs[i].key == int32_t(uint16_t(marker.segment))) pairs[i].value = int32_t(marker.key);
            }
        }
    // B is tested after A: it wins when both keys are equal.
    for (int32_t i = 0; i < h->pairCount; ++i) {
        // Overrides come after the markers and so beat them. If markers give key 3 part 7 and an
        // override maps key 3 to 12, the pair ends as {3, 12}. They apply even when the object has
        // no models.
        if (pairs[i].key == h->overrideKeys[0]) pairs[i].value = h->overrideValues[0];
        if (pairs[i].key == h->overrideKeys[1]) pairs[i].value = h->overrideValues[1];
    }
}

void ENEMY_Create(Instance* instance) {
    instance->flags |= INSTANCE_FLAG_CLASS_INIT;
    instance->flags2 |= kFlags2Enemy;
    // Cleared before the checks, so invalid data or a failed allocation leaves the instance with
    // no record instead of a stale pointer.
    instance->classData = nullptr;
    if (!ENEMY_IsValidData(instance)) return;
    void* block = MEM_Alloc(sizeof(EnemyRecord));
    if (!block) return;
    EnemyRecord* r = new (block) EnemyRecord(instance);
    // Stored before the setup calls, since many of them receive only the instance and reach the
    // record through it.
    instance->classData = r;

    ENEMY_ResetClocks(instance);
    ENEMY_RegisterKind(instance);
    ENEMY_SetupFromData(&r->chain, instance);
    const int32_t type = ENEMY_GetData(instance)->objectType;
    // Must follow the loading of the chain, which it reads, and precede the tuning lookups below:
    // type 12 may leave a different attribute set current.
    const bool needsProxy = SetupByType(instance, r, type);
    ENEMY_InstallTypeCallbacks(r, type);
    r->follow.SnapToGround();
    ENEMY_SetCalmPerception(instance);
    // The ground-probe flags change only after SnapToGround has run, so this tuning bit cannot
    // influence the snap at creation.
    if (const auto* b = reinterpret_cast<const TuningBehaviourFlags*>(ENEMY_FindTuning236(r->chain.current)))
        if (b->bits & 0x1) {
            r->follow.flags |= kFollowNoGroundProbe;
            r->follow.flags &= ~0x1u;
        }
    if (needsProxy)
        ENEMY_CreateCollisionProxy(instance);
    else
        r->flags |= kEnemyNoProxy;
    ENEMY_SetGeomClasses(instance);
    if (type == 9)
        ENEMY_SetGeomClassesType9(instance);
    else
        ENEMY_SetGeomClasses(instance);
    // Exactly one of the three passes runs. Type 11 is therefore only numbered and keeps its
    // spheres of classes 4, 7 and 9, which the general pass would strip.
    if (type == 9)
        ENEMY_SetupCollisionEntriesType9(instance);
    else if (type == 11)
        ENEMY_IndexCollisionEntriesType11(instance);
    else
        ENEMY_SetupCollisionEntries(instance);
    if (const auto* c = reinterpret_cast<const TuningCarried*>(ENEMY_FindTuning024(r->chain.current))) {
        if (c->objectTypes[0] != 0)
            ENEMY_InitCarryJob(&r->carry[0], c->objectTypes[0], c->segments[0], c->throwSpeed);
        else
            r->carry[0].objectType = -1;
        if (c->objectTypes[1] != 0) ENEMY_InitCarryJob(&r->carry[1], c->objectTypes[1], c->segments[1], c->throwSpeed);
    } else {
        r->carry[0].objectType = -1;
    }
    ENEMY_InitItemJob(&r->item, false);
    r->membership.Join();
    ENEMY_InstallAnimControllers(instance);
    if (const EnemyData* data = ENEMY_GetData(instance); data->speakerData)
        g_dialogueManager.AddDialogue(instance, reinterpret_cast<const DialogueRecord*>(data->speakerData.Get()));
    r->nav.Register();
    // Works on whichever record is current once the type setup has settled the attribute set.
    ENEMY_ResolveTuningPairs(instance, r->chain.current);
    ENEMY_BuildBehaviourTree(instance);

    char text[96];
    snprintf(text, sizeof text, "created (type %d, set %d, tuning %d)", int(type), int(r->chain.setId),
             int(ENEMY_CurrentTuningIndex(instance)));
    Note(instance, text);
}

void ENEMY_ClearHeldMarker(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    // A negative id means that no marker is held.
    if (!r || r->tactical.heldMarkerId < 0) return;
    if (UnitMarker* marker = MARKER_Find(STREAM_GetUnitData(instance->unitId), r->tactical.heldMarkerId, nullptr))
        marker->enemyFlags &= uint8_t(~kMarkerEnemyHeld);
}

// Everything that reads or releases parts of the record comes before its destructor. Without a
// record only the player's marked-instance release at the end is run.
void ENEMY_Destroy(Instance* instance) {
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) {
        if (ENEMY_GetData(instance)->objectType == 10) FX_StopSoftBodyPart(instance, 0);
        if (r->messageCallback) {
            // The message lives on the stack, so the callback must not keep a pointer to it after
            // returning.
            const uint32_t message[2] = {kMsgBossMeter, 0};
            r->messageCallback(instance, message);
        }
        ENEMY_ReleaseCarriedObject(&r->carry[0], true);
        ENEMY_ReleaseCarriedObject(&r->carry[1], true);
        ENEMY_ReleaseItem(&r->item, true);
        ENEMY_UnregisterKind(instance);
        ENEMY_LeaveWave(instance);
        ENEMY_LeaveGroup(&r->group);
        ENEMY_ReleaseAnimSections(instance);
        if (ENEMY_GetData(instance)->speakerData) g_dialogueManager.RemoveDialogue(instance);
        Instance* player = g_gameTracker.playerInstance.Get();
        if ((r->flags & kEnemySeesPlayer) && !(r->flags & kEnemySeeReportDone) && player)
            MSG_Post<kMsgPlayerWatched>(player, 0);
        ENEMY_Deactivate(&r->anim, instance, true);
        ENEMY_CancelAnimBlends(instance);
        ENEMY_DestroyCollisionProxy(instance);
        ENEMY_ReleaseTypeVariant(&r->variant);
        // Needs the marker id stored in the record, so it cannot move below the destructor.
        ENEMY_ClearHeldMarker(instance);
        AI_ReleaseObjectData(&r->vocal);
        r->membership.Leave();
        // The record was built with placement new in a MEM_Alloc block, so the destructor is
        // called by hand and the memory returned with MEM_Free; a plain delete would not match.
        r->~EnemyRecord();
        MEM_Free(r);
        instance->classData = nullptr;
        Note(instance, "removed");
    }
    PLAYER_ReleaseMarkedInstance(instance);
}

void ENEMY_FamilyInit(Instance* instance, GameTracker*) {
    if (instance->flags & INSTANCE_FLAG_DEINIT)
        ENEMY_Destroy(instance);
    else
        ENEMY_Create(instance);
}

void ENEMY_FamilyProcess(Instance* instance, GameTracker*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    if (instance->position.z < -100000.0f) ENEMY_RemovePermanently(instance);
    r->stateMachine.UpdateJob();
    r->stateMachine.AnimJob();
}

uint64_t ENEMY_FamilyQuery(Instance* instance, uint32_t code) {
    return ENEMY_DeliverQuery(instance, code);
}

uint64_t ENEMY_FamilyMessage(Instance* instance, uint32_t code, uint32_t payload) {
    const uint32_t message[2] = {code, payload};
    return ENEMY_DeliverMessage(instance, message) ? 1 : 0;
}

// Adds one character to the tracker's totals. AI_UpdateEnemyStats must have reset them first, or
// counts pile up and an old minimum distance survives.
void ENEMY_CountForStats(Instance* instance) {
    // The player carries the character bit too; she is never counted.
    Instance* player = g_gameTracker.playerInstance.Get();
    if (instance == player) return;
    if ((instance->flags & INSTANCE_FLAG_HIDDEN) || INSTANCE_Query(instance, kQueryStatsExempt)) return;
    ++g_gameTracker.aiCounters[0];
    EnemyRecord* r = ENEMY_GetRecord(instance);
    // The game flag and the music exemption hold back only the two perception counters. Such a
    // character still counts in the total and for the nearest distance, as does one without an
    // enemy record.
    if (!(g_gameTracker.gameFlags & 0x4000) && r && !(r->flags & kEnemyMusicExempt))
        if (PerceptionTarget* slot = r->perception.FindSlot(player)) {
            if (slot->flags & 0x1) ++g_gameTracker.aiCounters[1];
            if (slot->flags & 0x40) ++g_gameTracker.aiCounters[2];
        }
    if (!player) return;
    // Only the horizontal distance counts: an enemy directly above or below the player is at
    // distance 0. It stays squared here, and the root is taken once for the minimum.
    const float dx = instance->position.x - player->position.x;
    const float dy = instance->position.y - player->position.y;
    const float d2 = dx * dx + dy * dy;
    if (d2 < g_gameTracker.aiMinValue) g_gameTracker.aiMinValue = d2;
}

void AI_UpdateEnemyStats() {
    GameTracker& t = g_gameTracker;
    t.aiCounters[0] = t.aiCounters[1] = t.aiCounters[2] = 0;
    // Starts far above kEnemyStatsFar, so with no counted character, or no player, the nearest
    // value comes out as 255.
    t.aiMinValue = 1e12f;
    for (Instance* i = g_instanceActiveList; i; i = i->next)
        if (i->object && (i->object->flags & kObjectCharacter)) ENEMY_CountForStats(i);
    // The factor maps 40800 units to 255 and the fraction is dropped: 16000 units give 100, and
    // 150 units give 0.9375, so 0. The saturation test keeps larger distances from exceeding 255.
    const int32_t nearest =
        t.aiMinValue >= kEnemyStatsFar ? 255 : int32_t(std::sqrt(t.aiMinValue) * 0.00625f);
    const int32_t values[4] = {t.aiCounters[0], t.aiCounters[1], nearest, t.aiCounters[2]};
    // The values are never negative, so -1 differs from all of them and the first call always
    // writes the log line. Later calls log only on a change, while the music variables are set
    // every time.
    static int32_t s_last[4] = {-1, -1, -1, -1};
    constexpr int32_t kVariables[4] = {50, 51, 52, 55};
    bool changed = false;
    for (int32_t k = 0; k < 4; ++k) {
        MUSIC_SetVariable(kVariables[k], values[k]);
        changed |= values[k] != s_last[k];
        s_last[k] = values[k];
    }
    if (changed) {
        char text[96];
        snprintf(text, sizeof text, "Enemy music: 50=%d 51=%d 52=%d 55=%d\n", int(values[0]), int(values[1]),
                 int(values[2]), int(values[3]));
        HOST_DebugOutput(text);
    }
}

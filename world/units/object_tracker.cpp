/*
 * Keeps a fixed table of the object files in use and moves each entry through its life. A request
 * takes a free entry and starts a load; the load callback checks the data, prepares it and
 * requests the objects it depends on, noting itself as their user. Releasing a loaded entry
 * normally only marks it, and OBJECT_FreeReleased unloads it later. OBJECT_DumpUnneeded decides
 * what may go, from unit lists, live instances and the user lists. Name rows and user lists both
 * store table indices, so they have to be cleaned before an entry is reused.
 */
#include "world/units/object_tracker.h"

#include <cstring>
#include <vector>

#include "ai/enemy/enemy_data_check.h"
#include "ai/enemy/enemy_vocals.h"
#include "anim/anim_object_data.h"
#include "anim/anim_registry.h"
#include "audio/effects/sound_data_check.h"
#include "core/files/file_system.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/resources/section_bounds.h"
#include "core/resources/section_file.h"
#include "core/trace/call_record.h"
#include "fx/effect_manager.h"
#include "fx/mesh_burn.h"
#include "fx/object_effects.h"
#include "fx/softbody/soft_body.h"
#include "objects/physical_objects.h"
#include "physics/collision_items.h"
#include "platform/pc/fatal_error.h"
#include "player/equipment/equipment_check.h"
#include "player/player_tuning.h"
#include "render/object_models.h"
#include "render/port/model_draw.h"
#include "render/port/texture_anim.h"
#include "render/port/texture_slots.h"
#include "world/game_tracker.h"
#include "world/instance/attachment.h"
#include "world/instance/collision_lists.h"
#include "world/instance/instance.h"
#include "world/instance/lite_instance.h"
#include "world/instance/object_classes.h"
#include "world/instance/object_names.h"
#include "world/markup/markup_check.h"
#include "world/save/saved_records.h"
#include "world/units/object_format.h"
#include "world/units/object_lists.h"
#include "world/units/stream_unit.h"

// The position of an entry is its identity: name rows, user lists and pending load callbacks hold
// the index, and the loader gets the address of the data field. Entries must therefore not be
// moved or compacted.
ObjectTrackerEntry g_objectTracker[kMaxObjects];

namespace {

constexpr int32_t kLoadProgressVariable = 124;
constexpr float kObjectLoadProgress = 5.0f;

int32_t IndexOf(const ObjectTrackerEntry* entry) {
    return int32_t(entry - g_objectTracker);
}

bool IsTracked(const ObjectTrackerEntry& entry) {
    // This is a range test on state numbers, so the number given to a new state decides whether
    // OBJECT_Track would share such an entry or load the object again.
    return entry.state >= OBJSTATE_LOADING && entry.state <= 4;
}

bool IsPersistent(const ObjectTrackerEntry& entry) {
    // An entry whose data is null counts as not persistent, since the flag lives in the object
    // data itself.
    return entry.data && (entry.data->flags & kObjectPersistent);
}

// A list of object ids: {s16 count, u16 ids} (objlist.dat).
bool CountedListHolds(const int16_t* list, int32_t id) {
    if (!list) return false;
    // Ids are unsigned but the list is read as signed words. Id 40000 reads as -25536, and the
    // cast to uint16_t brings back 40000 before the comparison.
    for (int16_t i = 0; i < list[0]; ++i)
        if (uint16_t(list[1 + i]) == uint32_t(id)) return true;
    return false;
}

// A list of object ids ending with 0 (unit data).
bool TerminatedListHolds(const uint16_t* list, int32_t id) {
    for (; list && *list; ++list)
        if (*list == uint32_t(id)) return true;
    return false;
}

// Whether the object list of the entered unit, of a unit behind one of its
// portals or of another loaded component unit holds the id.
bool NeededByLists(const StreamUnit* slot, int32_t id) {
    if (CountedListHolds(OBJECT_GetObjectListOfRow(slot->unitId), id)) return true;
    // Portals are only known once the unit's data is loaded. Before that, the unit's own list and
    // the lists of the other kept units decide alone.
    const UnitGeometry* geometry = slot->state == UNITSTATE_LOADED ? slot->data->geometry.Get() : nullptr;
    for (int32_t p = 0; geometry && p < geometry->portalCount; ++p) {
        const StreamPortal& portal = geometry->portals[p];
        char name[sizeof portal.name + 1] = {};
        // The portal name may fill its field without a closing zero, so it is copied into a zeroed
        // buffer one byte longer before the lookup.
        memcpy(name, portal.name, sizeof portal.name);
        if (CountedListHolds(OBJECT_GetObjectListOf(OBJECT_FindUnitObjectList(name)), id)) return true;
    }
    for (const StreamUnit& other : g_streamUnits)
        if (&other != slot && other.state == UNITSTATE_LOADED && (other.flags & UNITFLAG_KEEP) &&
            CountedListHolds(OBJECT_GetObjectListOfRow(other.unitId), id))
            return true;
    return false;
}

bool UsedByInstance(const ObjectTrackerEntry& entry) {
    // Full instances are matched by data pointer, lite instances by object id.
    for (const Instance* instance = g_instanceActiveList; instance; instance = instance->next)
        if (instance->object == entry.data) return true;
    return LITE_UsesObject(entry.objectId);
}

// Entries that go free must leave no trace in the user lists: the index is
// reused for another object.
void RemoveFromUserLists(int32_t index) {
    for (ObjectTrackerEntry& entry : g_objectTracker) {
        for (int32_t u = 0; u < entry.userCount;) {
            if (entry.users[u] == index) {
                // The next user slides into position u, so u does not advance after a removal.
                // Removing 7 from {3, 7, 7} moves one byte, leaves {3, 7}, and tests position 1
                // again. The length counts users as bytes; a wider user type would need it scaled.
                memmove(&entry.users[u], &entry.users[u + 1], size_t(entry.userCount - u - 1));
                --entry.userCount;
            } else {
                ++u;
            }
        }
    }
}

void ClearEntry(ObjectTrackerEntry* entry) {
    RemoveFromUserLists(IndexOf(entry));
    *entry = ObjectTrackerEntry{};
}

// What the end of the frame does to a released entry.
void FreeEntry(ObjectTrackerEntry* entry) {
    ObjectData* data = entry->data;
    if (data) {
        // Models and effects are released while the object data and the file handle are still
        // there, as these calls need them. The unload has to follow them, and clearing the entry
        // comes last.
        GFX_ReleaseObjectModels(data);
        if (data->flags2 & kObjectCarriesEffects) {
            FX_KillEffectsInObjectData(entry->file);
            FX_KillBoundEffectsOfObject(data);
        }
    }
    SECTION_Unload(&entry->file);
    ClearEntry(entry);
}

void AddUser(ObjectTrackerEntry* dependency, int32_t user, const char* userName) {
    if (dependency->userCount == kObjectUserListSize)
        PC_FatalError("The object %s is needed by more than %d objects (the last one %s).\n",
                      dependency->name ? dependency->name : "?", kObjectUserListSize, userName);
    // Users are stored as one-byte table indices, so kMaxObjects must not grow beyond 256. A
    // dependency listed twice adds the same user twice, and RemoveFromUserLists takes out both.
    dependency->users[dependency->userCount++] = uint8_t(user);
}

// The records at 88: each begins with a u16 whose top four bits give its
// length in words; 0xFFFF ends the list.
uint16_t CountRecords(const SectionBounds& bounds, const uint16_t* records) {
    if (!records) return 0;
    uint16_t count = 0;
    const uint8_t* at = reinterpret_cast<const uint8_t*>(records);
    for (;;) {
        // The head word is bounds-checked before it is read, because a list with no end mark would
        // otherwise lead the walk out of the file.
        bounds.Array(reinterpret_cast<const uint16_t*>(at), 1, "record list");
        const uint16_t head = *reinterpret_cast<const uint16_t*>(at);
        // The end mark has to be tested before the length is taken: 0xFFFF shifted down would pass
        // as a record of 15 words.
        if (head == kObjectRecordListEnd) return count;
        // A head of 0x2005 gives 2 words, so the next record starts 8 bytes further on. A length
        // of 0 would keep the walk on the same record forever, hence the refusal below.
        const uint32_t words = head >> 12;
        if (words == 0) bounds.Fail("record list", "holds a record of length 0");
        bounds.Array(reinterpret_cast<const uint32_t*>(at), words, "record list");
        at += words * 4;
        ++count;
    }
}

// The model's material groups (their chain checked), whose values scroll
// and whose mode words flip.
TextureAnimTargets ModelMaterials(const ObjectModel* model) {
    TextureAnimTargets targets;
    for (ModelMaterialGroup* g = model->groups.Get(); g; g = g->next.Get()) {
        targets.AddMaterial(&g->value, &g->modeWord);
        // A group without indices ends the chain even if its next pointer is set. It is added
        // before the walk stops.
        if (g->indexCount <= 0) break;
    }
    targets.Sort();
    return targets;
}

// What instances and level code read of a model: its segments with their
// collision records, its markers and its entries. Segment indices travel in
// bytes.
void CheckModelRecords(const SectionBounds& bounds, const ObjectModel* model) {
    if (model->segmentCount < 0) bounds.Fail("model segment count", "is negative");
    if (model->segmentCount > kMaxModelSegments) bounds.Fail("model segment count", "is above 255");
    if (model->extraSegmentCount < 0 || model->extraSegmentCount > kMaxModelSegments)
        bounds.Fail("model extra-segment count", "is outside 0 to 255");
    // Plain and extra segments are checked as a single array, with the sum taken in 64 bits. Both
    // counts were limited above, so the loops below stay inside the checked range.
    const ModelSegment* segments =
        bounds.Array(model->segments.Get(), int64_t(model->segmentCount) + model->extraSegmentCount, "model segments");
    const ModelExtraSegment* extras = MODEL_ExtraSegments(segments, model->segmentCount);
    for (int32_t e = 0; e < model->extraSegmentCount; ++e)
        for (int16_t source : extras[e].sources)
            if (source < 0 || source >= model->segmentCount)
                bounds.Fail("model extra segment", "blends a segment the model does not have");
    for (int32_t s = 0; s < model->segmentCount; ++s) {
        if (segments[s].parent >= model->segmentCount)
            bounds.Fail("model segment", "names a parent the model does not have");
        const SegmentCollision* collision = bounds.Record(segments[s].collision.Get(), "segment collision", true);
        for (int32_t g = 0; collision && g < 4; ++g) {
            // The byte range of the whole group is checked first, as count times the record size
            // of that group. Only then can the loop step through single shapes and have their
            // contents tested.
            const uint8_t* records = bounds.Array(collision->groups[g].records.Get(),
                                                  int64_t(collision->groups[g].count) * kCollisionRecordSizes[g],
                                                  "collision records");
            for (uint32_t r = 0; r < collision->groups[g].count; ++r)
                if (const char* problem =
                        PHYS_CheckShape(kCollisionGroupKinds[g].kind, records + r * kCollisionRecordSizes[g]))
                    bounds.Fail("collision shape", problem);
        }
    }
    if (const ModelTextureList* list = bounds.Record(model->animatedTextures.Get(), "animated texture list", true))
        bounds.Array(list->Words(), list->count, "animated texture list");
    if (const ModelMarkup* markup = bounds.Record(model->markup.Get(), "model markup", true))
        MARKUP_CheckRecords(bounds, markup->records.Get(), markup->count, model->segmentCount);
    const ModelMarker* markers = bounds.Array(model->markers.Get(), model->markerCount, "model markers");
    // Only plain segments are accepted here. With 10 plain and 2 extra segments, a marker may name
    // 0 to 9.
    for (int32_t k = 0; k < model->markerCount; ++k)
        if (markers[k].segment < 0 || markers[k].segment >= model->segmentCount)
            bounds.Fail("model marker", "names a segment the model does not have");
    bounds.Array(model->entries.Get(), model->entryCount, "model entry table");
    // A mirrored pose walks the table to its closing entry.
    for (const ModelMirrorEntry* e = reinterpret_cast<const ModelMirrorEntry*>(model->mirrorTable.Get()); e; ++e)
        if (bounds.Array(e, 1, "model mirror table")->count == 0) break;
    TEXWORDS_CheckGrouped(bounds, model->textureGroups, "model texture words");
    TEXWORDS_CheckModelNodes(bounds, model->textureNodes, "model texture nodes");
    MODEL_CheckDrawing(bounds, model);
    // ModelMaterials follows the group chain without bounds of its own, so this call has to stay
    // behind the checks above.
    TEXANIM_CheckLists(bounds, model->textureScroll.Get(), model->textureFrames.Get(), ModelMaterials(model));
    if (model->softBody) FX_CheckSoftBodyDef(bounds, static_cast<const SoftBodyDef*>(model->softBody.Get()), model);
}

void CheckModels(const SectionBounds& bounds, ObjectData* data, const char* name) {
    Ptr32<ObjectModel>* models = bounds.Array(data->models.Get(), data->modelCount, "model table");
    for (int16_t m = 0; m < data->modelCount; ++m) {
        // A null slot is reported here with the object's name and the slot number, before the
        // pointer is used as a model.
        if (!models[m])
            PC_FatalError("FATAL ERROR: object '%s' is missing model '%d' (out of %d models)!\n", name, m,
                          data->modelCount);
        ObjectModel* model = bounds.Record(models[m].Get(), "model", false);
        if (model->version != kModelVersion)
            PC_FatalError("FATAL ERROR: model version (%X) for object '%s' does not match the game version (%X)!\n",
                          model->version, name, kModelVersion);
        CheckModelRecords(bounds, model);
    }
    // The drawing puts a detail model in place of model 0, in the matrices
    // sized for model 0.
    for (int level = 0; (data->flags & kObjectUsesDetail) && level < 2; ++level) {
        const uint8_t detail = data->detailModels[level];
        if (detail == kNoDetailModel) continue;
        // Passing this test also proves that there is at least one model, which is why models[0]
        // can be read below without a check of its own.
        if (detail >= data->modelCount) bounds.Fail("detail model", "is not one of the object's models");
        const ObjectModel* first = models[0];
        const ObjectModel* model = models[detail];
        if (model->segmentCount > first->segmentCount || model->extraSegmentCount > first->extraSegmentCount)
            bounds.Fail("detail model", "has more segments than model 0");
    }
    // The soft-part list: pointers ending with null. Instances start with
    // model 0, whose segments the definitions name.
    const uint32_t softParts = bounds.Terminated(reinterpret_cast<const uint32_t*>(data->softParts.Get()), "soft-part list");
    // An object without models passes null as the model its soft parts refer to.
    for (uint32_t i = 0; i < softParts; ++i)
        FX_CheckSoftBodyDef(bounds, static_cast<const SoftBodyDef*>(data->softParts.Get()[i].Get()),
                            data->modelCount > 0 ? models[0].Get() : nullptr);
    bounds.Record(data->lighting.Get(), "lighting record", true);
    bounds.Record(data->tuning.Get(), "tuning record", true);
}

bool TakeFreeEntry(int32_t* index) {
    for (int32_t i = 0; i < kMaxObjects; ++i) {
        // Nothing is reserved here: the entry stays free until the caller sets its state. When
        // there is none, the index is left untouched, and OBJECT_Track relies on its -1 surviving.
        if (g_objectTracker[i].state == OBJSTATE_FREE) {
            *index = i;
            return true;
        }
    }
    return false;
}

// The last resort of a full tracker: an object that no loaded unit and no
// other object needs, whose instances can go (never one the player holds,
// unless it is an enemy), is evicted with its instances and freed at once.
bool TryEvict(ObjectTrackerEntry* entry) {
    // Entries that are still loading, persistent or without data are passed over. Those needed by
    // a loaded unit or by another object are refused next.
    if (entry->state != OBJSTATE_LOADED || IsPersistent(*entry) || !entry->data) return false;
    if (OBJECT_IsNeededByLoadedUnit(entry) || entry->userCount > 0) return false;
    const bool enemy = entry->data->flags2 & kObjectEnemy;
    // This first walk only looks, so a refusal leaves the instances as they were. The second walk
    // starts removing once nothing can object any more.
    for (const Instance* instance = g_instanceActiveList; instance; instance = instance->next)
        if (instance->object == entry->data && !enemy && INSTANCE_IsAttachedToPlayer(instance)) return false;
    for (Instance* instance = g_instanceActiveList; instance;) {
        Instance* next = instance->next;
        if (instance->object == entry->data) {
            SAVE_RemoveInstanceRecord(instance);
            INSTANCE_RemoveChildren(instance);
            INSTANCE_Remove(instance, 0, 0);
            next = g_instanceActiveList;  // the removal may have taken the next one too
        }
        instance = next;
    }
    OBJECT_Release(entry);
    // The release normally leaves the entry waiting for OBJECT_FreeReleased. The caller needs the
    // slot now, so it is freed on the spot, and the final state tells whether that worked.
    if (entry->state == OBJSTATE_RELEASED) FreeEntry(entry);
    return entry->state == OBJSTATE_FREE;
}

}  // namespace

int32_t OBJECT_Track(int32_t id) {
    ObjectNameEntry* row = OBJECT_GetNameEntry(id);
    if (!row || !row->name) PC_FatalError("Object id %d is not in the object list\n", id);
    // An object that is already tracked is shared: its index is returned and no second load
    // starts.
    for (int32_t i = 0; i < kMaxObjects; ++i)
        if (IsTracked(g_objectTracker[i]) && g_objectTracker[i].objectId == id) return i;

    int32_t index = -1;
    if (!TakeFreeEntry(&index)) {
        // A full table is cleared in steps. This dump frees at once only entries that were loading
        // or had no data; the rest become released and keep their slots until OBJECT_FreeReleased.
        // The second search can therefore still fail, and then eviction is tried entry by entry.
        OBJECT_DumpUnneeded(nullptr);
        if (!TakeFreeEntry(&index)) {
            for (int32_t i = 0; i < kMaxObjects && index < 0; ++i)
                if (TryEvict(&g_objectTracker[i])) index = i;
            if (index < 0) PC_FatalError("The Object tracker is full MAX_OBJECTS=%d.\n", kMaxObjects);
        }
    }
    ObjectTrackerEntry& entry = g_objectTracker[index];
    entry = ObjectTrackerEntry{};
    // The name, state and id are filled in before the load is requested, because the callback
    // receives only the index and reads the rest from the entry.
    entry.name = row->name;
    entry.state = OBJSTATE_LOADING;
    entry.objectId = int16_t(id);
    row->trackerIndex = index;
    char path[256];
    FILE_MakeDataPath(path, sizeof path, row->name, "drm");
    entry.file =
        SECTION_RequestLoad(path, OBJECT_LoadedCallback, uint32_t(index), 0, reinterpret_cast<void**>(&entry.data));
    return index;
}

ObjectTrackerEntry* OBJECT_Request(int32_t id) {
    return &g_objectTracker[OBJECT_Track(id)];
}

ObjectTrackerEntry* OBJECT_RequestByName(const char* name) {
    TRACE_NoteCall("OBJECT_RequestByName");
    const int32_t id = OBJECT_GetIdByName(name);
    // Id 0 stands for an unknown name, just as 0 ends the id lists in unit data.
    if (id == 0) PC_FatalError("Unable to get ID for object: %s", name);
    return OBJECT_Request(id);
}

void OBJECT_LoadedCallback(void* section0, uint32_t entryIndex, uint32_t, SectionFile* file) {
    ObjectTrackerEntry* entry = &g_objectTracker[entryIndex];
    ObjectData* data = static_cast<ObjectData*>(section0);
    const char* name = entry->name ? entry->name : "?";
    std::vector<SectionRange> ledger;
    const SectionBounds bounds(file, "object", name, &ledger);
    bounds.Record(data, "object record", false);

    if (ObjectAnimList* list = bounds.Record(data->animList.Get(), "animation list", true)) {
        if (list->count < 0) bounds.Fail("animation list", "has a negative count");
        // An empty list leaves the animation table and count of the object record as the file had
        // them.
        if (list->count > 0) {
            data->animTable = list->table;
            data->animCount = list->count;
        }
    }
    GAMEVAR_Set(kLoadProgressVariable, GAMEVAR_Get(kLoadProgressVariable) + kObjectLoadProgress, true);
    entry->state = OBJSTATE_LOADED;
    CheckModels(bounds, data, name);
    // The flag is worked out afresh in both directions, so its value in the file does not matter.
    // A shadow byte of 0 sets it too; only 0xFF clears it.
    if (data->shadowByte != 0xFF)
        data->flags |= kObjectHasShadowByte;
    else
        data->flags &= ~kObjectHasShadowByte;

    OBJECT_BindClass(data);
    // These checks are not exclusive: a physical object with an item name goes through both. Only
    // the vocal check is a fallback, for objects that are neither enemy, physical nor of the
    // player class.
    if (data->flags & kObjectPhysical) PHYSOB_CheckObjectData(bounds, data);
    if (OBJECT_IsPlayerClass(data)) PLAYER_CheckObjectData(bounds, data);
    if (EQUIP_IsItemName(data->name.Get())) EQUIP_CheckObjectData(bounds, data);
    if (OBJECT_IsEnemyClass(data) || (data->flags2 & kObjectEnemy))
        ENEMY_CheckObjectData(bounds, data);
    else if (!(data->flags & kObjectPhysical) && !OBJECT_IsPlayerClass(data))
        ENEMY_CheckVocalData(bounds, data);  // a block of vocal variants, when it carries their tag
    ANIM_CheckObjectData(bounds, data);
    SOUND_CheckDefinitions(bounds, data->soundInfo);
    FX_CheckObjectEffectData(bounds, data->effects.Get());
    FX_CheckMeshBurnRows(bounds, data);
    // What follows writes into the lists it walks.
    bounds.CheckDisjoint();
    if (!ANIM_ResolveAnimIds(data)) OBJECT_MarkNoAnimations(data);
    GFX_PrepareObjectModels(data);
    FX_LayoutObjectEffectData(data->effects.Get());
    data->recordCount = CountRecords(bounds, data->records);

    const uint32_t dependencies = bounds.Terminated(data->dependencies.Get(), "dependency list");
    // Each dependency starts its own load if needed, and its own callback then requests the next
    // level, so chains unfold load by load. A dependency that is already tracked only gains a
    // user, which also ends cycles.
    for (uint32_t d = 0; d < dependencies; ++d) {
        const int32_t dependency = OBJECT_Track(data->dependencies[d]);
        AddUser(&g_objectTracker[dependency], int32_t(entryIndex), name);
    }
    GFX_RemapObjectTextureIds(data);
}

void OBJECT_Release(ObjectTrackerEntry* entry) {
    // A load in progress is cancelled and its entry is free at once, with no wait for the end of
    // the frame. The name row is reset first, while the entry still holds the object id.
    if (entry->state == OBJSTATE_LOADING) {
        if (ObjectNameEntry* row = OBJECT_GetNameEntry(entry->objectId)) row->trackerIndex = -1;
        SECTION_CancelLoad(&entry->file);
        ClearEntry(entry);
        return;
    }
    // A persistent object stays tracked, and its row keeps pointing at it.
    if (IsPersistent(*entry)) return;
    if (ObjectNameEntry* row = OBJECT_GetNameEntry(entry->objectId)) row->trackerIndex = -1;
    if (!entry->data) {
        // A file without section 0 in this language: nothing else refers to it.
        SECTION_Unload(&entry->file);
        ClearEntry(entry);
        return;
    }
    // ClearEntry will do this again later, but it cannot wait. OBJECT_DumpUnneeded treats a user
    // in any state but marked as alive, so a released object left in the lists would keep its
    // dependencies loaded.
    RemoveFromUserLists(IndexOf(entry));
    entry->state = OBJSTATE_RELEASED;
    OBJECT_UnregisterNamed(entry->data);
}

bool OBJECT_IsNeededByLoadedUnit(const ObjectTrackerEntry* entry) {
    // This reads the id lists inside the unit data, not those of objlist.dat. Units that are still
    // loading do not count.
    for (const StreamUnit& slot : g_streamUnits)
        if (slot.state == UNITSTATE_LOADED && TerminatedListHolds(slot.data->objectIds, entry->objectId)) return true;
    return false;
}

void OBJECT_DumpUnneeded(StreamUnit* slot) {
    // The slot selects the rule. With a slot and list rows, the lists decide; with no slot, the
    // ids in loaded units do. With a slot but no rows, neither is asked, and only live instances
    // keep an entry from being marked.
    const bool byLists = slot && OBJECT_GetUnitObjectListRowCount() > 0;
    for (ObjectTrackerEntry& entry : g_objectTracker) {
        if (entry.state != OBJSTATE_LOADED || IsPersistent(entry)) continue;
        if (entry.objectId == g_gameTracker.playerCharacterId) continue;
        bool keep = false;
        if (byLists) {
            keep = NeededByLists(slot, entry.objectId);
        } else if (!slot) {
            keep = OBJECT_IsNeededByLoadedUnit(&entry);
        }
        if (!keep && !UsedByInstance(entry)) entry.state = OBJSTATE_MARKED;
    }

    // Marks are taken back until nothing changes. Say A is kept, A uses B and B uses C: B is
    // restored because A is unmarked, then C because B is. If C stands before B in the table, that
    // takes a second pass. Objects that only use each other stay marked and go together.
    for (bool changed = true; changed;) {
        changed = false;
        for (ObjectTrackerEntry& entry : g_objectTracker) {
            if (entry.state != OBJSTATE_MARKED) continue;
            for (int32_t u = 0; u < entry.userCount; ++u) {
                if (g_objectTracker[entry.users[u]].state == OBJSTATE_MARKED) continue;
                entry.state = OBJSTATE_LOADED;
                changed = true;
                break;
            }
        }
    }

    for (ObjectTrackerEntry& entry : g_objectTracker)
        if (entry.state == OBJSTATE_MARKED) {
            entry.state = OBJSTATE_LOADED;
            OBJECT_Release(&entry);
        }
    // This runs after the releases because they strip users: a load wanted only by an object just
    // released now has none. A load requested directly has no user either and is cancelled unless
    // a loaded unit lists it. One pass is enough, as a loading object has not yet registered as a
    // user.
    for (ObjectTrackerEntry& entry : g_objectTracker)
        if (entry.state == OBJSTATE_LOADING && entry.userCount == 0 && !OBJECT_IsNeededByLoadedUnit(&entry))
            OBJECT_Release(&entry);
}

void OBJECT_CancelPendingLoads() {
    // Users and unit lists are not consulted here; whatever is still loading is dropped.
    for (ObjectTrackerEntry& entry : g_objectTracker)
        if (entry.state == OBJSTATE_LOADING) OBJECT_Release(&entry);
}

void OBJECT_RequestUnitObjects(StreamUnit* slot) {
    StreamUnitData* data = slot->data;
    const int16_t* players = g_playerObjectList;
    const int16_t* substitutes = g_playerSubstitutionTable;
    // Entry 1 of the substitution table is the placeholder id, and the entries from 2 on run
    // parallel to the player list.
    const int32_t placeholder = substitutes ? substitutes[1] : 0;
    for (const uint16_t* id = data->objectIds; id && *id; ++id) {
        bool player = false;
        // Objects in the player list are skipped, so a unit naming one does not load it.
        for (int16_t p = 0; players && p < players[0] && !player; ++p) player = uint16_t(players[1 + p]) == *id;
        if (player) continue;
        if (!OBJECT_GetNameById(*id))
            PC_FatalError("Unit %s names object id %d, which is not in the object list\n", slot->name, *id);
        if (substitutes && *id == placeholder && players) {
            for (int16_t p = 0; p < players[0]; ++p) {
                // If the current player character is at p = 1, the substitute id is entry 3. Its
                // name replaces the one in the placeholder's row before OBJECT_Track builds the
                // path from that row, so the placeholder id loads the substitute's file.
                if (players[1 + p] != g_gameTracker.playerCharacterId) continue;
                ObjectNameEntry* row = OBJECT_GetNameEntry(placeholder);
                const char* name = OBJECT_GetNameById(substitutes[p + 2]);
                if (row && name) row->name = const_cast<char*>(name);
                break;
            }
            g_gameTracker.unitEffectValue = placeholder;
        }
        OBJECT_Track(*id);
    }
    // The intros are examined after the requests above, so an object whose load has only just
    // begun already counts as tracked. The flag is set or cleared on each call, whatever it was
    // before.
    for (int32_t i = 0; i < data->introCount; ++i) {
        Intro& intro = data->intros[i];
        bool tracked = false;
        for (const ObjectTrackerEntry& entry : g_objectTracker)
            if (IsTracked(entry) && entry.objectId == intro.objectId) tracked = true;
        if (tracked)
            intro.flags &= ~kIntroObjectUntracked;
        else
            intro.flags |= kIntroObjectUntracked;
    }
}

bool OBJECT_FreeReleased() {
    bool freed = false;
    for (ObjectTrackerEntry& entry : g_objectTracker) {
        // Until this runs, a released entry keeps its data and file, though OBJECT_GetLoadedData
        // no longer hands it out. The result tells whether at least one entry was freed.
        if (entry.state != OBJSTATE_RELEASED) continue;
        FreeEntry(&entry);
        freed = true;
    }
    return freed;
}

ObjectData* OBJECT_GetLoadedData(int32_t id) {
    // Only the loaded state qualifies, so an object that is still loading or already released
    // gives null.
    for (ObjectTrackerEntry& entry : g_objectTracker)
        if (entry.state == OBJSTATE_LOADED && entry.objectId == id) return entry.data;
    return nullptr;
}

uint32_t OBJECT_DataBlockBytes(const ObjectData* data) {
    return OBJECT_FileBytesAt(data, data ? data->dataBlock.Get() : nullptr);
}

uint32_t OBJECT_FileBytesAt(const ObjectData* data, const void* address) {
    if (!data || !address) return 0;
    // The data pointer serves to find the file that the address is measured in. Any state will do
    // as long as the file is held, and data that belongs to no entry gives 0.
    for (const ObjectTrackerEntry& entry : g_objectTracker)
        if (entry.data == data && entry.file) return SECTION_BytesFrom(address, entry.file);
    return 0;
}

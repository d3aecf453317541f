/*
 * Owns the fixed pool of instances and their lifetime. INSTANCE_Alloc moves a record from the free
 * list to the front of the active list, INSTANCE_InitFromObject then clears it and builds its
 * matrices, animation, collision lists and soft parts from the object, and INSTANCE_Remove takes
 * all of that down and returns the record. Killing only marks an instance dead; a later removal
 * pass does the rest, so the record stays whole until then. The same next and prev links serve
 * both lists, and two tables indexed by pool slot repeat the intro and unit ids.
 */
#include "world/instance/instance.h"

#include <cstdio>
#include <cstring>

#include "ai/enemy_family.h"
#include "ai/states/paths/obstacle_table.h"
#include "anim/anim_component.h"
#include "anim/anim_decode.h"
#include "anim/anim_object_data.h"
#include "audio/effects/instance_sounds.h"
#include "core/general_data.h"
#include "core/memory/allocator.h"
#include "core/trace/call_record.h"
#include "core/util/text.h"
#include "fx/softbody/soft_body.h"
#include "fx/effect_commands.h"
#include "fx/effect_manager.h"
#include "fx/effect_primitives.h"
#include "objects/physical_objects.h"
#include "physics/instance_physics.h"
#include "physics/ragdoll.h"
#include "platform/guest/guest.h"
#include "platform/host/host.h"
#include "player/player.h"
#include "world/game_tracker.h"
#include "world/instance/attachment.h"
#include "world/instance/collision_lists.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_matrices.h"
#include "world/instance/instance_messages.h"
#include "world/instance/lights.h"
#include "world/instance/object_classes.h"
#include "world/instance/sound_stream_slots.h"
#include "world/markup/markup.h"
#include "world/save/saved_memory.h"
#include "world/save/saved_records.h"
#include "world/scene/unit_scene_glue.h"
#include "world/units/light_format.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"
#include "world/messages/message_catalogue.h"

// Newest first, since INSTANCE_Alloc inserts at the front; INSTANCE_MoveToActiveEnd is the
// exception.
Instance* g_instanceActiveList;
int32_t g_instanceLiveCount;

namespace {

Instance s_pool[kInstancePoolSize];
Instance* s_freeList;
// Serials start at 1 and a record on the free list has 0, so a remembered serial tells whether a
// slot still holds the same instance.
uint32_t s_nextSerial;
int16_t s_slotIntroIds[kInstancePoolSize];
int16_t s_slotUnitIds[kInstancePoolSize];
ListNode s_kindLists[kInstanceKindLists];

constexpr float kDefaultSenseRange = 12000.0f;
// The animation table's mask that poses the middle range of segments (4 to
// 53) and leaves the root and the far ranges to the whole body: the
// upper-body section's.
constexpr int32_t kUpperBodyMask = 2;
constexpr uint32_t kMessageRemovedPayload = 0;

int32_t SlotOf(const Instance* instance) {
    // Meaningful only for a record of the pool; callers check with INSTANCE_Validate before they
    // use the result as an index.
    return int32_t(instance - s_pool);
}

void PushFree(Instance* instance) {
    instance->prev = nullptr;
    instance->next = s_freeList;
    if (s_freeList) s_freeList->prev = instance;
    s_freeList = instance;
}

void UnlinkActive(Instance* instance) {
    // A record without prev is the head only if the head pointer says so; otherwise the head is
    // left alone.
    if (instance->prev)
        instance->prev->next = instance->next;
    else if (g_instanceActiveList == instance)
        g_instanceActiveList = instance->next;
    if (instance->next) instance->next->prev = instance->prev;
    instance->next = instance->prev = nullptr;
}

}  // namespace

void INSTANCE_MoveToActiveEnd(Instance* instance) {
    if (!instance->next) return;
    UnlinkActive(instance);
    // The early return guarantees that another instance follows, so after unlinking the head is
    // not null and the walk has somewhere to start.
    Instance* last = g_instanceActiveList;
    while (last->next) last = last->next;
    last->next = instance;
    instance->prev = last;
}

namespace {

const ObjectModel* ModelOf(const ObjectData* object, int32_t model) {
    if (!object || model < 0 || model >= object->modelCount || !object->models) return nullptr;
    return object->models[model];
}

// Matrices a model needs: with animation data a root, the segments and the
// extra segments; without, the segments.
int32_t MatrixCount(const ObjectData* object, int32_t model) {
    const ObjectModel* m = ModelOf(object, model);
    if (!m) return 0;
    // A model with 20 segments and 2 extra ones needs 23 matrices with animations and 20 without.
    return OBJECT_HasAnimations(object) ? m->segmentCount + m->extraSegmentCount + 1 : m->segmentCount;
}

void FreeMatrices(Instance* instance) {
    // Only buffer 0 is an allocation; buffer 1 points into its middle and must not be freed.
    MEM_Free(instance->matrixBuffers[0]);
    instance->matrixBuffers[0] = instance->matrixBuffers[1] = nullptr;
    instance->matrices = instance->previousMatrices = nullptr;
}

// One allocation holds both buffers; the current one skips the root of an
// animated object.
void AllocateMatrices(Instance* instance, int32_t count) {
    instance->matrixBufferIndex = 0;
    // With no matrices to hold, or when the allocation fails, the pointers stay null, and their
    // users have to allow for that.
    if (count <= 0) return;
    Matrix* block = static_cast<Matrix*>(MEM_Alloc(uint32_t(count) * 2 * sizeof(Matrix)));
    if (!block) return;
    // Segments are read before the first pose is computed (a soft part
    // started at birth reads its anchors): they start as a defined pose,
    // not as what the heap held.
    for (int32_t i = 0; i < 2 * count; ++i) block[i] = MATH_IdentityMatrix;
    instance->matrixBuffers[0] = block;
    instance->matrixBuffers[1] = block + count;
    // For an animated object matrices[0] is segment 0 and the root sits one before it, where
    // INSTANCE_RootMatrix finds it.
    instance->matrices = block + (OBJECT_HasAnimations(instance->object) ? 1 : 0);
}

void SetCentreSegment(Instance* instance) {
    const ObjectModel* m = ModelOf(instance->object, instance->model);
    instance->centreSegment =
        m && m->segmentCount > 1 && !(instance->object->flags2 & kObjectCentreSegmentZero) ? 1 : 0;
}

// The player's object and the general data's second player object get three
// sections, enemies two.
int32_t SectionCountFor(const ObjectData* object) {
    const int32_t secondPlayer = GENERAL_GetSecondPlayerObjectId();
    // An id of 0 means that there is no second player object, so an object whose own id is 0 must
    // not match it.
    if (object->objectId == g_gameTracker.playerObjectId || (secondPlayer != 0 && object->objectId == secondPlayer))
        return 3;
    return (object->flags2 & kObjectEnemy) ? 2 : 1;
}

// A section on a model of the instance's object, its events going to the
// target, its layers started on the object's animation row 0.
void StartSection(AnimSection& section, Instance* instance, int32_t model, AnimEventCallback callback, void* target) {
    const ObjectData* object = instance->object;
    section.SetModel(ModelOf(object, model));
    section.matrices = instance->matrices;
    section.SetEventTarget(callback, target);
    section.RestartLayers(OBJECT_GetAnimEntry(object, 0), 0, object, OBJECT_GetAnimEvents(object, 0));
}

// The animation component; a failed allocation leaves the instance without
// animation. Section 0 poses the whole body; the upper-body section (masked)
// and the third one wait at weight 0 until they are played.
void CreateAnimation(Instance* instance, ObjectData* object, int32_t model) {
    AnimComponent* anim = static_cast<AnimComponent*>(MEM_Alloc(sizeof(AnimComponent)));
    if (!anim) return;
    *anim = AnimComponent{};
    if (!anim->Init(instance, SectionCountFor(object))) {
        MEM_Free(anim);
        return;
    }
    instance->anim = anim;
    // Objects without animations keep the component, but its sections get no model, matrices or
    // layers here.
    if (!OBJECT_HasAnimations(object)) return;
    for (int32_t s = 0; s < anim->count; ++s) {
        AnimSection& section = anim->sections[s];
        StartSection(section, instance, model, INSTANCE_AnimEventCallback, instance);
        section.weight = s == 0 ? 1.0f : 0.0f;
        section.boneMask = s == 1 ? ANIM_GetBoneMask(kUpperBodyMask) : nullptr;
    }
}

void DestroyAnimation(Instance* instance) {
    if (!instance->anim) return;
    instance->anim->Destroy();
    MEM_Free(instance->anim);
    instance->anim = nullptr;
}

void CreateSoftParts(Instance* instance, ObjectData* object) {
    int32_t count = 0;
    // The list ends at a null pointer and may itself be null.
    for (const Ptr32<void>* p = object->softParts; p && *p; ++p) ++count;
    if (count == 0) return;
    instance->softParts = static_cast<SoftBodyPart*>(MEM_Alloc(uint32_t(count) * sizeof(SoftBodyPart)));
    if (!instance->softParts) return;
    instance->softPartCount = count;
    for (int32_t i = 0; i < count; ++i)
        FX_InitSoftBody(instance, static_cast<const SoftBodyDef*>(object->softParts[i].Get()), 1,
                        &instance->softParts[i]);
    // Only the first part of a physical object is started here; the others are merely set up.
    if (object->flags & kObjectPhysical) {
        FX_StartSoftBody(&instance->softParts[0]);
        instance->flags3 |= INSTANCE_FLAG3_SOFT_PARTS_ACTIVE;
    }
}

void FreeSoftParts(Instance* instance) {
    for (int32_t i = 0; i < instance->softPartCount; ++i) FX_ReleaseSoftBody(&instance->softParts[i]);
    MEM_Free(instance->softParts);
    instance->softParts = nullptr;
    instance->softPartCount = 0;
}

void FreeCollisionLists(Instance* instance) {
    if (!instance->collisionLists) return;
    // The points are separate allocations per model, while the items share the headers' block and
    // go with it. The count comes from the object, which must therefore still be loaded.
    for (int32_t m = 0; m < instance->object->modelCount; ++m) MEM_Free(instance->collisionLists[m].points);
    MEM_Free(instance->collisionLists);
    instance->collisionLists = nullptr;
}

bool IsEnemyFamilyOrPlayer(const Instance* instance) {
    return (instance->object->flags & kObjectEnemyFamily) || instance == g_gameTracker.playerInstance;
}

}  // namespace

bool OBJECT_HasAnimations(const ObjectData* object) {
    return !(object->flags2 & kObjectNoAnimations);
}

// --- Pool ------------------------------------------------------------------------------

void INSTANCE_GrantToLevelCode(Instance* pool, int32_t count) {
    // Level code reads its instances by position and writes only the fade
    // request it hands INSTANCE_StartFade; the pointers and handlers the
    // engine follows stay out of its reach.
    constexpr size_t kFadeRequest = offsetof(Instance, fadeFrames) + sizeof(int16_t) - offsetof(Instance, fadeTargetRaw);
    static_assert(kFadeRequest == 2 * sizeof(int16_t), "the fade request is two adjacent fields");
    GUEST_Grant(pool, sizeof(Instance) * size_t(count), GUEST_READ_ONLY);
    for (int32_t i = 0; i < count; ++i) GUEST_Grant(&pool[i].fadeTargetRaw, kFadeRequest, GUEST_READ_WRITE);
}

void INSTANCE_InitPool() {
    INSTANCE_GrantToLevelCode(s_pool, int32_t(sizeof s_pool / sizeof s_pool[0]));
    g_instanceActiveList = nullptr;
    s_freeList = nullptr;
    // Pushed from last to first, so the free list starts at slot 0 and fresh slots are handed out
    // in rising order.
    for (int32_t i = kInstancePoolSize; i-- > 0;) {
        s_pool[i].serial = 0;
        PushFree(&s_pool[i]);
    }
    for (ListNode& anchor : s_kindLists) anchor = ListNode{};
    memset(s_slotIntroIds, 0, sizeof s_slotIntroIds);
    memset(s_slotUnitIds, 0, sizeof s_slotUnitIds);
    g_instanceLiveCount = 0;
    s_nextSerial = 1;
}

Instance* INSTANCE_Alloc() {
    Instance* instance = s_freeList;
    if (!instance) {
        char text[96];
        snprintf(text, sizeof text, "WARNING: the instance pool is full (%d instances); nothing is born\n",
                 kInstancePoolSize);
        HOST_DebugOutput(text);
        return nullptr;
    }
    // Apart from the links and the serial, the record still holds what its last use left, until
    // INSTANCE_InitFromObject clears it.
    s_freeList = instance->next;
    if (s_freeList) s_freeList->prev = nullptr;
    instance->prev = nullptr;
    // Inserting at the front means that a walk of the active list already under way does not reach
    // the new instance.
    instance->next = g_instanceActiveList;
    if (g_instanceActiveList) g_instanceActiveList->prev = instance;
    g_instanceActiveList = instance;
    instance->serial = s_nextSerial++;
    ++g_instanceLiveCount;
    return instance;
}

// By bytes: a pointer into a record is no record, and pointer subtraction
// would not even round it to one.
Instance* INSTANCE_PoolRecord(Instance* records, int32_t count, const void* pointer) {
    // The subtraction is unsigned, so an address below the array wraps to a huge offset and fails
    // the same range test as one past its end.
    const uintptr_t offset = uintptr_t(pointer) - uintptr_t(records);
    if (offset >= sizeof(Instance) * uint32_t(count) || offset % sizeof(Instance) != 0) return nullptr;
    return &records[offset / sizeof(Instance)];
}

Instance* INSTANCE_Validate(const void* pointer) {
    return INSTANCE_PoolRecord(s_pool, kInstancePoolSize, pointer);
}

ListNode* INSTANCE_GetKindList(int32_t k) {
    return &s_kindLists[k];
}

int16_t INSTANCE_GetSlotIntroId(const Instance* instance) {
    return INSTANCE_Validate(instance) ? s_slotIntroIds[SlotOf(instance)] : 0;
}

int16_t INSTANCE_GetSlotUnitId(const Instance* instance) {
    return INSTANCE_Validate(instance) ? s_slotUnitIds[SlotOf(instance)] : 0;
}

Instance* INSTANCE_FindByIntroId(int32_t introId) {
    // 0 marks an empty slot in the table, so a search for it would match free slots.
    if (introId == 0) return nullptr;
    for (int32_t slot = 0; slot < kInstancePoolSize; ++slot) {
        if (int32_t(s_slotIntroIds[slot]) != introId) continue;
        // The search ends at the first slot with the id, even when its instance is dead.
        return (s_pool[slot].flags & INSTANCE_FLAG_DEAD) ? nullptr : &s_pool[slot];
    }
    return nullptr;
}

void INSTANCE_JoinKindList(Instance* instance) {
    const uint32_t f = instance->object->flags;
    // Gathers five object flags into a number from 0 to 31, one list per combination: flags 0x28
    // give 1 + 2 = 3, and flags 0x05 give 8 + 16 = 24.
    const uint8_t kind = uint8_t(((f & 0x20) ? 1 : 0) | ((f & 0x8) ? 2 : 0) | ((f & 0x10) ? 4 : 0) |
                                 ((f & 0x1) ? 8 : 0) | ((f & 0x4) ? 16 : 0));
    instance->kindIndex = kind;
    LIST_InsertAfter(&s_kindLists[kind], &instance->kindLinks);
}

// --- Initialisation --------------------------------------------------------------------

void INSTANCE_InitFromObject(Instance* instance, ObjectData* object, int32_t model, int32_t introId) {
    // The record is cleared but for its serial and its place on the active
    // list.
    Instance* next = instance->next;
    Instance* prev = instance->prev;
    const uint32_t serial = instance->serial;
    // Pointers are wiped, not freed, so the record must own nothing by now; INSTANCE_Remove has
    // released what its last use held.
    memset(static_cast<void*>(instance), 0, sizeof *instance);
    instance->next = next;
    instance->prev = prev;
    instance->serial = serial;
    if (object->soundInfo) instance->soundData = SOUND_AllocInstanceData(object->soundInfo);
    instance->object = object;
    instance->objectBlock = object->dataBlock;
    instance->waterHeight = kWaterHeightNone;

    // Needs the object set above and the cleared matrix buffers, which make this a first
    // allocation. It comes before the animation, whose sections copy the matrix pointer.
    INSTANCE_SetModel(instance, model);
    instance->attachPoint = instance->parentSegment = -1;

    instance->activeRangeSeen = object->activeRange[0];
    instance->activeRangeUnseen = object->activeRange[1];
    instance->introId = introId;
    if (INSTANCE_Validate(instance)) s_slotIntroIds[SlotOf(instance)] = int16_t(introId);

    CreateAnimation(instance, object, model);

    if (object->flags & kObjectSavesFlags) instance->flags2 |= INSTANCE_FLAG2_SAVE_FLAGS;
    if (object->flags & kObjectCopiedFlag2_40) instance->flags2 |= INSTANCE_FLAG2_COPIED_40;
    if (!(object->flags & kObjectNoSplinePlay)) instance->flags |= INSTANCE_FLAG_SPLINE_PLAYING;
    if (object->flags & kObjectCopiedFlag2_20) instance->flags2 |= INSTANCE_FLAG2_COPIED_20;
    if (object->flags & kObjectCopiedFlag20000000) instance->flags |= INSTANCE_FLAG_COPIED_20000000;
    if (object->flags2 & kObjectTargetable) instance->flags2 |= INSTANCE_FLAG2_TARGETABLE;
    if (object->flags2 & kObjectNavAgent) instance->flags3 |= INSTANCE_FLAG3_NAV_AGENT;
    if (object->shadowByte != 0xFF) instance->flags |= INSTANCE_FLAG_CASTS_SHADOW;

    INSTANCE_BuildCollisionLists(instance, object);
    instance->senseRange = object->senseRange != 0.0f ? object->senseRange : kDefaultSenseRange;
    CreateSoftParts(instance, object);
    if ((object->flags & kObjectEnemyFamily) || object->objectId == g_gameTracker.playerObjectId)
        AI_AddToProximitySet(instance);
}

// Tells three cases apart: no buffers yet, the same model again, and a change of model. Only a
// change that alters the matrix count replaces the buffers and restarts section 0; with an equal
// count the buffers, the poses in them and the animation are left as they are.
void INSTANCE_SetModel(Instance* instance, int32_t model) {
    const int32_t count = MatrixCount(instance->object, model);
    if (!instance->matrixBuffers[0]) {
        AllocateMatrices(instance, count);
        instance->model = instance->drawModel = int8_t(model);
    } else if (model == instance->model) {
        instance->drawModel = int8_t(model);
    } else {
        const int32_t oldCount = MatrixCount(instance->object, instance->model);
        instance->model = instance->drawModel = int8_t(model);
        if (count != oldCount) {
            FreeMatrices(instance);
            AllocateMatrices(instance, count);
            INSTANCE_InitMatrices(instance);
            if (OBJECT_HasAnimations(instance->object) && instance->anim && instance->anim->count > 0) {
                AnimSection& first = instance->anim->sections[0];
                // The event target is kept in the layers that StartSection restarts, so it is read
                // from the first layer and handed back in.
                const AnimLayer* layer = first.layerCount > 0 ? &first.layers[0] : nullptr;
                StartSection(first, instance, model, layer ? layer->callback : nullptr,
                             layer ? layer->callbackData : nullptr);
                // Each section keeps its own copy of the pointer, and the block it pointed into is
                // already freed.
                for (int32_t s = 0; s < instance->anim->count; ++s)
                    instance->anim->sections[s].matrices = instance->matrices;
            }
        }
    }
    SetCentreSegment(instance);
}

void INSTANCE_SetUnit(Instance* instance, int32_t unitId) {
    // An object that follows the player takes the player's unit whatever the caller asked for, and
    // the recursion hands that unit on to its children.
    const Instance* player = g_gameTracker.playerInstance;
    if (instance->object && (instance->object->flags2 & kObjectFollowsPlayer) && player && instance != player)
        unitId = player->unitId;
    instance->unitId = int16_t(unitId);
    if (INSTANCE_Validate(instance)) s_slotUnitIds[SlotOf(instance)] = int16_t(unitId);
    for (Instance* child = instance->firstChild; child; child = child->nextSibling) INSTANCE_SetUnit(child, unitId);
    if (instance->sceneObject) SCENE_MoveInstanceObject(instance, unitId);
}

void INSTANCE_FlipMatrixBuffers(Instance* instance, int32_t skip) {
    // Swaps the halves: the current matrices become the previous ones and the index moves between
    // 0 and 1. With skip 1 the pointer lands after the root, as AllocateMatrices places it for
    // animated objects.
    instance->previousMatrices = instance->matrices;
    instance->matrixBufferIndex ^= 1;
    Matrix* buffer = instance->matrixBuffers[instance->matrixBufferIndex];
    instance->matrices = buffer ? buffer + (skip == 1 ? 1 : 0) : nullptr;
}

// Both buffers are halves of one allocation; the current matrices lie in
// the buffer the index names, the previous ones in the other, each after
// the root where there is one.
Matrix* INSTANCE_SegmentMatrixAt(const Instance* instance, int32_t segment, const char* user, bool usePrevious) {
    Matrix* m = usePrevious ? instance->previousMatrices : instance->matrices;
    const Matrix* buffer = instance->matrixBuffers[(instance->matrixBufferIndex ^ (usePrevious ? 1 : 0)) & 1];
    int32_t held = 0;
    if (m && buffer && instance->matrixBuffers[0] && instance->matrixBuffers[1]) {
        // The distance between the halves is the size of one buffer. With 23 matrices in it and m
        // just past the root, 22 remain, so segments 0 to 21 are valid.
        const ptrdiff_t perBuffer = instance->matrixBuffers[1] - instance->matrixBuffers[0];
        // A pointer outside the chosen buffer leaves held at 0, so no segment passes.
        if (m >= buffer && m <= buffer + perBuffer) held = int32_t(perBuffer - (m - buffer));
    }
    if (segment >= 0 && segment < held) return &m[segment];
    // A null user asks quietly, without the warning.
    if (user) {
        char line[160];
        snprintf(line, sizeof line, "WARNING: %s: segment %d is not one of the instance's %d segment matrices\n", user,
                 segment, held);
        HOST_DebugOutput(line);
    }
    return nullptr;
}

Matrix* INSTANCE_RootMatrix(Instance* instance) {
    const Matrix* buffer = instance->matrixBuffers[instance->matrixBufferIndex & 1];
    // There is a root only when the matrices start one past the buffer; in other cases the matrix
    // before them would not be a root, or would lie outside the buffer.
    if (!instance->matrices || !buffer || instance->matrices != buffer + 1) return nullptr;
    return instance->matrices - 1;
}

void INSTANCE_BuildCollisionLists(Instance* instance, ObjectData* object) {
    // Two passes: the first counts the items so that headers and items fit in one block, the
    // second fills them in. Both must skip the same segments, or the items would run past the
    // block.
    int32_t total = 0;
    for (int32_t m = 0; m < object->modelCount; ++m) {
        const ObjectModel* model = object->models[m];
        for (int32_t s = 0; s < model->segmentCount; ++s) {
            const ModelSegment& segment = model->segments[s];
            if (!segment.collision || (segment.collisionFlags & kSegmentNoPrimitives)) continue;
            for (const SegmentCollisionGroup& group : segment.collision->groups) total += int32_t(group.count);
        }
    }
    if (total == 0) {
        // Marks an object with nothing to collide, as distinct from a failed allocation, which
        // leaves the lists null without this flag.
        instance->flags2 |= INSTANCE_FLAG2_NO_COLLISION_LISTS;
        return;
    }
    const uint32_t headerBytes = uint32_t(object->modelCount) * sizeof(CollisionListHeader);
    uint8_t* block = static_cast<uint8_t*>(MEM_Alloc(headerBytes + uint32_t(total) * sizeof(CollisionItem)));
    if (!block) return;
    CollisionListHeader* headers = reinterpret_cast<CollisionListHeader*>(block);
    CollisionItem* entry = reinterpret_cast<CollisionItem*>(block + headerBytes);
    for (int32_t m = 0; m < object->modelCount; ++m) {
        const ObjectModel* model = object->models[m];
        // Items lie end to end in model order: with 3 items in model 0, model 1's entries start at
        // item 3.
        headers[m] = CollisionListHeader{entry, 0, nullptr, 0};
        for (int32_t s = 0; s < model->segmentCount; ++s) {
            const ModelSegment& segment = model->segments[s];
            if (!segment.collision || (segment.collisionFlags & kSegmentNoPrimitives)) continue;
            for (int32_t g = 0; g < 4; ++g) {
                const SegmentCollisionGroup& group = segment.collision->groups[g];
                const CollisionGroupKind& kind = kCollisionGroupKinds[g];
                // Records differ in size from group to group, so the address advances by this
                // group's own record size.
                for (uint32_t r = 0; r < group.count; ++r) {
                    *entry++ = CollisionItem{kind.enable, kind.role, kind.kind, uint8_t(s),
                                             group.records.Get() + r * kCollisionRecordSizes[g]};
                    ++headers[m].count;
                }
            }
        }
    }
    instance->collisionLists = headers;
}

void INSTANCE_SetDrawModel(Instance* instance, int32_t model) {
    // An instance that owns a buffer keeps its drawn model, so a change of detail level is
    // silently ignored for it.
    if (instance->drawModel == model || instance->ownedBuffer) return;
    instance->drawModel = int8_t(model);
}

// --- Small services --------------------------------------------------------------------

namespace {

// The part instances of physical families 34 and 30 follow their parent's
// first filter mask; the parent lists them (queries 317 and 318).
template <class Change>
void ChangeFilterMask(Instance* instance, Change change) {
    // The instance itself changes first, whatever its family; the parts follow one level deep, so
    // parts of a part are not reached.
    change(instance);
    if (!PHYSOB_IsFamily(instance, 34) && !PHYSOB_IsFamily(instance, 30)) return;
    const int64_t count = MSG_Query<kQueryPartCount>(instance);
    // The query answers with an address held in an integer; a null list and null entries are
    // skipped.
    const auto* parts = reinterpret_cast<const Ptr32<Instance>*>(uintptr_t(MSG_Query<kQueryPartList>(instance)));
    for (int64_t i = 0; parts && i < count; ++i)
        if (Instance* part = parts[i].Get()) change(part);
}

}  // namespace

void INSTANCE_SetFilterMaskBit(Instance* instance, int32_t bit, int32_t clear) {
    // The bit number wraps at 32, so 33 names bit 1, mask 2. A nonzero clear removes the bit.
    const uint32_t mask = 1u << (bit & 31);
    ChangeFilterMask(instance,
                     [&](Instance* i) { i->filterMask = clear ? i->filterMask & ~mask : i->filterMask | mask; });
}

void INSTANCE_SetSecondFilterMaskBit(Instance* instance, int32_t bit, int32_t clear) {
    const uint32_t mask = 1u << (bit & 31);
    // Unlike the first mask, this one is not passed on to parts.
    instance->filterMask2 = clear ? instance->filterMask2 & ~mask : instance->filterMask2 | mask;
}

void INSTANCE_SetAllFilterMask(Instance* instance) {
    ChangeFilterMask(instance, [](Instance* i) { i->filterMask = 0xFFFFFFFFu; });
}

void INSTANCE_ClearAllFilterMask(Instance* instance) {
    ChangeFilterMask(instance, [](Instance* i) { i->filterMask = 0; });
}

void INSTANCE_SetAllSecondFilterMask(Instance* instance) {
    instance->filterMask2 = 0xFFFFFFFFu;
}

void INSTANCE_ClearAllSecondFilterMask(Instance* instance) {
    instance->filterMask2 = 0;
}

void INSTANCE_SetHiddenByName(int32_t unitId, const char* namePart, int32_t show) {
    for (Instance* instance = g_instanceActiveList; instance; instance = instance->next) {
        const char* name = instance->object ? instance->object->name.Get() : nullptr;
        // A case-sensitive piece of the name is enough, and every match in the unit is changed.
        if (instance->unitId != unitId || !name || !strstr(name, namePart)) continue;
        if (show)
            instance->flags &= ~INSTANCE_FLAG_HIDDEN;
        else
            instance->flags |= INSTANCE_FLAG_HIDDEN;
    }
}

Instance* INSTANCE_FindByName(const char* name) {
    if (!name) return nullptr;
    for (Instance* instance = g_instanceActiveList; instance; instance = instance->next) {
        const char* own = instance->object ? instance->object->name.Get() : nullptr;
        // Here the whole name must match, without regard to case, and the first hit on the active
        // list wins.
        if (own && UTIL_CompareNoCase(own, name) == 0) return instance;
    }
    return nullptr;
}

void INSTANCE_ReviveIntro(Intro* intro) {
    if (!intro) return;
    // Clears both the saved death and the born flag; no instance is made here.
    SAVE_SetIntroDead(intro->introId, 0);
    intro->flags &= ~kIntroBorn;
}

void INSTANCE_RunStartEffects(Instance* instance, ObjectData* object, int32_t force) {
    if ((object->flags & kObjectNoStartEffects) && !force) return;
    // Records: a u16 head whose top four bits give the length in words,
    // 0xFFFF ending the list. Only records of kind 1 with bit 2 clear and a
    // zero fifth byte are start effects.
    const uint8_t* at = reinterpret_cast<const uint8_t*>(object->records.Get());
    for (; at;) {
        uint16_t head;
        memcpy(&head, at, 2);
        // A length of 0 would never advance, so it ends the walk too.
        if (head == kObjectRecordListEnd || (head >> 12) == 0) break;
        // A head of 0x5001 is of kind 1 with bit 2 clear and 5 words long: if its fifth byte is 0
        // the command is read 8 bytes in, and the next record starts 20 bytes on.
        if (!(head & 0x4) && (head & 0x3) == 1 && at[4] == 0) FX_RunInstanceEffectCommand(instance, reinterpret_cast<const EffectCommand*>(at + 8), nullptr, 1);
        at += (head >> 12) * 4;
    }
}

void INSTANCE_FreeBodyParts(Instance* instance) {
    InstanceBodyParts* parts = instance->bodyParts;
    if (!parts) return;
    // Releases what the struct holds and resets it, but leaves the struct itself, which
    // INSTANCE_Remove frees afterwards.
    RAGDOLL_DestroyParts(parts->partSet);
    parts->partSet = nullptr;
    MEM_Free(parts->bones);
    parts->bones = nullptr;
    parts->boneCount = 0;
}

void INSTANCE_SetPosition(Instance* instance, const Vector& position) {
    instance->position = position;
}

void INSTANCE_ClearSurfaceLinks(Instance* instance) {
    instance->groundSurface = nullptr;
    instance->groundSurfaceCopy = nullptr;
}

bool INSTANCE_IsAttachedToPlayer(const Instance* instance) {
    const Instance* player = g_gameTracker.playerInstance;
    // Starts at the parent, so the player is not attached to itself, and climbs the whole chain,
    // so a child of something the player carries counts too.
    for (const Instance* p = instance->parent; p; p = p->parent)
        if (p == player) return true;
    return false;
}

void INSTANCE_RefreshFrameTimeCopies() {
    GameTracker& t = g_gameTracker;
    t.timeMultCopy = t.timeMult;
    // In steps of 1/4096: a multiplier of 0.5 gives 2048.
    t.timeMultFixed = t.timeMult * 4096.0f;
}

// --- Death and removal -----------------------------------------------------------------

void INSTANCE_Kill(Instance* instance) {
    // Must go, or INSTANCE_RemoveDead would clear the dead flag again and the instance would live
    // on.
    instance->flags &= ~INSTANCE_FLAG_PERSISTENT;
    // The creator is looked up by intro id, so one that is dead or gone is simply skipped, and an
    // id of 0 finds none.
    if (Instance* holder = INSTANCE_FindByIntroId(instance->creatorIntroId))
        holder->flags2 &= ~INSTANCE_FLAG2_KEEP_AWAKE;
    SAVE_MarkDeathPersistent(instance);
    instance->flags |= INSTANCE_FLAG_DEAD;
}

void INSTANCE_KillIfAlive(Instance* instance) {
    // Keeps the death bookkeeping from running twice.
    if (!(instance->flags & INSTANCE_FLAG_DEAD)) INSTANCE_Kill(instance);
}

void INSTANCE_Remove(Instance* instance, uint32_t introMask, int32_t keepRecord) {
    ObjectData* object = instance->object;
    const ObjectModel* drawn = ModelOf(object, instance->drawModel);
    if (instance->sceneObject) SCENE_ReleaseInstanceObject(instance);
    if (instance->flags3 & INSTANCE_FLAG3_NAV_AGENT) NAV_RemoveAgent(instance);
    if (gPlayer && gPlayer->heldInstance == instance) gPlayer->heldInstance = nullptr;
    if (IsEnemyFamilyOrPlayer(instance)) AI_RemoveFromProximitySet(instance);
    // The saved record is dropped only when the caller, the object's flags and the instance's own
    // flags all allow it.
    if (!keepRecord && !(object->flags & kObjectKeepsSavedRecord) && !(instance->flags2 & INSTANCE_FLAG2_NOT_SAVED))
        SAVE_RemoveInstanceRecord(instance);
    if (drawn && drawn->markup) MARKUP_RemoveInstance(g_markupManager, instance);

    // The handler still sees its children, effects and class data.
    MSG_Post<kMsgRemoved>(instance, kMessageRemovedPayload);
    INSTANCE_Detach(instance);
    INSTANCE_DetachChildren(instance);

    // Its effects go at once: none may outlive the record they point at.
    if (!(instance->flags & INSTANCE_FLAG_DEAD)) FX_KillInstanceEffects(instance, -1);
    FX_KillEffectsOfInstance(instance);
    INSTANCE_RemoveAllLights(instance);
    const int32_t slot = SlotOf(instance);
    // From here on INSTANCE_FindByIntroId no longer finds this slot.
    if (INSTANCE_Validate(instance)) s_slotIntroIds[slot] = s_slotUnitIds[slot] = 0;
    if (instance->flags & INSTANCE_FLAG_RECORD_DEATH) SAVE_RecordInstanceDeath(instance);
    // The caller's mask picks which intro flags are cleared; dynamic instances leave the intro
    // alone.
    if (!(instance->flags & INSTANCE_FLAG_DYNAMIC) && instance->intro) instance->intro->flags &= ~introMask;
    if (instance->flags & INSTANCE_FLAG_CLASS_INIT) {
        // Teardown goes through the same entry as setup, with the deinit flag telling them apart,
        // and only for instances whose class was set up. It runs while the animation, sounds,
        // collision lists and matrices still exist.
        instance->flags |= INSTANCE_FLAG_DEINIT;
        INSTANCE_InitClass(instance);
    }

    // Unlinking must come before PushFree, which overwrites the links that both lists share.
    UnlinkActive(instance);
    instance->serial = 0;
    --g_instanceLiveCount;
    PushFree(instance);
    LIST_Unlink(&instance->kindLinks);

    // The record is already on the free list, but its fields stay intact until it is handed out
    // again, so nothing from here to the end may allocate an instance.
    FreeSoftParts(instance);
    INSTANCE_FreeAttachedSounds(instance);
    DestroyAnimation(instance);
    INSTANCE_FreeBodyParts(instance);
    MEM_Free(instance->bodyParts);
    instance->bodyParts = nullptr;
    SOUND_StopInstanceSounds(instance->soundData);
    SOUND_FreeInstanceData(instance->soundData);
    instance->soundData = nullptr;
    FreeCollisionLists(instance);
    MEM_Free(instance->ownedBuffer);
    instance->ownedBuffer = nullptr;
    instance->vertexByteCount = 0;
    FreeMatrices(instance);
    if (instance->physicsBody || instance->collisionGeometry) PHYS_FreeInstancePhysics(instance);
}

void INSTANCE_RemoveMarkedDead(uint32_t introMask, int32_t keepRecord) {
    // Effects and primitives go first, while the dead instances are still marked on the active
    // list.
    FX_KillEffectsOfDeadInstances();
    FX_KillPrimitivesOfDeadInstances();
    for (Instance* instance = g_instanceActiveList; instance;) {
        // Read ahead, because removal links the record into the free list and its next would then
        // lead there.
        Instance* next = instance->next;
        if (instance->flags & INSTANCE_FLAG_DEAD) INSTANCE_Remove(instance, introMask, keepRecord);
        instance = next;
    }
}

void INSTANCE_RemoveDead(uint32_t introMask) {
    TRACE_NoteCall("INSTANCE_RemoveDead");
    bool anyDead = false;
    for (Instance* instance = g_instanceActiveList; instance; instance = instance->next) {
        // Motion flags are cleared on every active instance, dead ones included, so this walk has
        // work to do even when nothing has died.
        for (int32_t s = 0; instance->anim && s < instance->anim->count; ++s)
            instance->anim->sections[s].ClearMotionFlags();
        if (instance->flags & INSTANCE_FLAG_PERSISTENT)
            instance->flags &= ~INSTANCE_FLAG_DEAD;
        else if (instance->flags & INSTANCE_FLAG_DEAD)
            anyDead = true;
    }
    if (anyDead) INSTANCE_RemoveMarkedDead(introMask, 0);
}

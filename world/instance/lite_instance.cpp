/*
 * Keeps a fixed pool of light-weight instances and takes them through birth, per-frame update and
 * removal. A birth moves a record from the free list to the active list, clears it, sets its
 * placement and lets Complete build its matrices, collision lists, effects, sound and first
 * animation. LITE_UpdateAll then walks the active list, removes records marked dead, hangs
 * attached ones on their parents and advances animations. The animation and the matrices depend on
 * each other: an animated record needs a root and extra segments in its buffers, so creating one
 * reallocates them. LITE_InitPool must run before the first birth.
 */
#include "world/instance/lite_instance.h"

#include <cstdio>
#include <cstring>

#include "anim/anim_component.h"
#include "audio/effects/instance_sounds.h"
#include "camera/camera.h"
#include "core/memory/allocator.h"
#include "core/trace/call_record.h"
#include "fx/effect_commands.h"
#include "fx/effect_manager.h"
#include "fx/effect_primitives.h"
#include "platform/guest/guest.h"
#include "platform/host/host.h"
#include "player/player.h"
#include "player/player_targets.h"
#include "world/game_tracker.h"
#include "world/instance/attachment.h"
#include "world/instance/collision_lists.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/instance/lights.h"
#include "world/instance/model_queries.h"
#include "world/markup/markup.h"
#include "world/scene/unit_scene_glue.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"

Instance* g_liteActiveList;
int32_t g_liteLiveCount;

namespace {

Instance s_pool[kLitePoolSize];
// Linked through the same next and prev fields as the active list, so a record can be on one of
// the two lists at a time.
Instance* s_freeList;
uint32_t s_nextSerial;
// Both tables run parallel to s_pool, and 0 means that the slot has no such id. LITE_FindByIntroId
// searches here without walking the records.
int16_t s_slotIntroIds[kLitePoolSize];
int16_t s_slotUnitIds[kLitePoolSize];

// Object bits: the first flag word's 0x20000 plays animation 0 once at
// birth; 0x400 lets the animation run while the game is paused.
constexpr uint32_t kObjectLiteAnimates = 0x20000;
constexpr uint32_t kObjectRunsWhilePausedBit = 0x400;
constexpr uint32_t kGameFlagFreeCamera = 0x1000;
constexpr uint8_t kNoSoundVariant = 255;
constexpr int32_t kPlayLooped = 1;
constexpr int32_t kPlayOnceAndHold = 2;
// As an animation number, this makes PlayWithMode create the component and start nothing.
constexpr int32_t kOnlyMakeAnimation = 255;

// The result is an index only for records inside s_pool; functions that may be handed another
// instance test InPool first.
int32_t SlotOf(const Instance* record) {
    return int32_t(record - s_pool);
}

bool InPool(const Instance* record) {
    return record >= s_pool && record < s_pool + kLitePoolSize;
}

// The list is last in, first out, so the slot freed last is the next one handed out.
void PushFree(Instance* record) {
    record->prev = nullptr;
    record->next = s_freeList;
    if (s_freeList) s_freeList->prev = record;
    s_freeList = record;
}

void UnlinkActive(Instance* record) {
    // A record without a predecessor moves the list head only if it is the head. One that is not
    // linked at all leaves the list as it was.
    if (record->prev)
        record->prev->next = record->next;
    else if (g_liteActiveList == record)
        g_liteActiveList = record->next;
    if (record->next) record->next->prev = record->prev;
    record->next = record->prev = nullptr;
}

// Everything but the serial and the list links goes.
void Clear(Instance* record) {
    // LITE_Alloc has already linked the record and given it a serial when a birth clears it;
    // wiping the links would cut the active list at this point.
    Instance* next = record->next;
    Instance* prev = record->prev;
    const uint32_t serial = record->serial;
    memset(static_cast<void*>(record), 0, sizeof *record);
    record->next = next;
    record->prev = prev;
    record->serial = serial;
}

// Gives null for a missing object, a missing model table or an index out of range, so callers need
// just one test.
const ObjectModel* ModelOf(const ObjectData* object, int32_t model) {
    return object && object->models && model >= 0 && model < object->modelCount ? object->models[model].Get() : nullptr;
}

// With an animation the matrices hold a root, the segments and the extra
// segments; without, the segments.
int32_t MatrixCount(const Instance* record, int32_t model) {
    const ObjectModel* m = ModelOf(record->object, model);
    if (!m) return 0;
    // A model of 10 segments and 2 extra ones needs 13 matrices with an animation and 10 without.
    // The answer changes as soon as record->anim is set or cleared.
    return record->anim ? m->segmentCount + m->extraSegmentCount + 1 : m->segmentCount;
}

void FreeMatrices(Instance* record) {
    // The second buffer lies inside the block that starts at the first, so one free covers both.
    MEM_Free(record->matrixBuffers[0]);
    record->matrixBuffers[0] = record->matrixBuffers[1] = nullptr;
    record->matrices = record->previousMatrices = nullptr;
}

// One allocation for both buffers; the current one follows the root when
// there is one.
void AllocateMatrices(Instance* record, int32_t count) {
    // The old block goes first, and all four pointers stay null when the count is 0 or the
    // allocation fails. Other methods read null matrices as nothing to build or follow.
    FreeMatrices(record);
    record->matrixBufferIndex = 0;
    if (count <= 0) return;
    Matrix* block = static_cast<Matrix*>(MEM_Alloc(uint32_t(count) * 2 * sizeof(Matrix)));
    if (!block) return;
    // With an animation and a count of 13, the block holds 26 matrices: the buffers start at 0 and
    // 13, and the segment pointers at 1 and 14, each one past its root.
    const int32_t skip = record->anim ? 1 : 0;
    record->matrixBuffers[0] = block;
    record->matrixBuffers[1] = block + count;
    record->matrices = block + skip;
    record->previousMatrices = block + count + skip;
}

void Flip(Instance* record) {
    INSTANCE_FlipMatrixBuffers(record, record->anim ? 1 : 0);
}

// Places each segment straight from the instance's rotation and position plus the segment's own
// offset, not through another segment. The root and the extra segments are not written here.
void BuildMatrices(Instance* record, int32_t model, bool copyPrevious) {
    const ObjectModel* m = ModelOf(record->object, model);
    if (!record->matrices || !m) return;
    Matrix placement;
    placement.FromEulerZYX(record->rotation);
    placement.SetTranslation(record->position);
    for (int32_t i = 0; i < m->segmentCount; ++i) {
        Matrix bind = MATH_IdentityMatrix;
        bind.SetTranslation(m->segments[i].offset);
        MATH_MatrixMultiply(&record->matrices[i], placement, bind);
        // Filling both sets gives a new record or a new model no apparent movement since the last
        // frame. LITE_RebuildMatrices passes false because it has just flipped, and the previous
        // set must keep the old placement.
        if (copyPrevious && record->previousMatrices) record->previousMatrices[i] = record->matrices[i];
    }
}

// The object's effect records (records of kind 1), each run for the record.
void RunEffectRecords(Instance* record, const ObjectData* object) {
    const uint8_t* at = reinterpret_cast<const uint8_t*>(object->records.Get());
    while (at) {
        // The top four bits give the record's length in 4-byte words and the low two bits its
        // kind. A head of 0x5001 is a record of kind 1 that is 20 bytes long, its command starting
        // at byte 8.
        uint16_t head;
        memcpy(&head, at, 2);
        // A length of 0 ends the walk as well, since the pointer would otherwise never advance.
        if (head == kObjectRecordListEnd || (head >> 12) == 0) break;
        if ((head & 0x3) == 1) FX_RunEffectCommand(record, object, reinterpret_cast<const EffectCommand*>(at + 8), nullptr, 0, kNoSegmentOverride);
        at += (head >> 12) * 4;
    }
}

// The steps every birth shares after the placement is set.
void Complete(Instance* record, int32_t model, bool runEffects) {
    // Needs the object, position and rotation in place, as the matrices are built from them. The
    // animation comes last because LITE_CreateAnim gives up on a record without matrices and then
    // replaces them with a larger set.
    const ObjectData* object = record->object;
    record->drawModel = record->model = int8_t(model);
    record->cameraDistanceSq = 0.0f;
    record->activeRangeSeen = object->activeRange[0];
    record->activeRangeUnseen = object->activeRange[1];
    record->soundVariant = kNoSoundVariant;
    AllocateMatrices(record, MatrixCount(record, model));
    INSTANCE_BuildStaticMatrices(record, model);
    record->flags |= INSTANCE_FLAG_LITE;
    INSTANCE_BuildCollisionLists(record, record->object);
    if (runEffects) RunEffectRecords(record, object);
    if (object->soundInfo) record->soundData = SOUND_AllocInstanceData(object->soundInfo);
    if (object->flags & kObjectLiteAnimates) INSTANCE_PlayAnimOnce(record, 0);
}

void FreeCollisionLists(Instance* record) {
    if (!record->collisionLists) return;
    // There is one list per model, so the object must still be readable here, and the point arrays
    // must go before the array that holds their pointers.
    for (int32_t m = 0; m < record->object->modelCount; ++m) MEM_Free(record->collisionLists[m].points);
    MEM_Free(record->collisionLists);
    record->collisionLists = nullptr;
}

void DestroyAnimation(Instance* record) {
    if (!record->anim) return;
    record->anim->Destroy();
    MEM_Free(record->anim);
    record->anim = nullptr;
}

bool Paused() {
    return g_gameTracker.playState == PLAYSTATE_PAUSED;
}

float DistanceSq(const Vector& a, const Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The matrix an attached record hangs on: the parent's attachment point or
// a copy of its segment's matrix. A parent without matrices (removed since)
// gives none.
bool ParentMatrix(Instance* record, Matrix* out) {
    Instance* parent = record->parent;
    if (!parent->matrices) return false;
    // A segment takes precedence over an attachment point. The attach functions set the unused one
    // of the two to -1.
    if (record->parentSegment >= 0) {
        const Matrix* segment = INSTANCE_SegmentMatrixAt(parent, record->parentSegment, nullptr);
        if (segment) *out = *segment;
        return segment != nullptr;
    }
    return INSTANCE_GetSegmentMatrix(parent, record->attachPoint, out, 0) != 0;
}

int32_t PlayWithMode(Instance* record, int32_t n, int32_t mode) {
    // The component is made on first use. If that fails, the result is 0 and nothing plays.
    if (!record->anim) LITE_CreateAnim(record, record->model);
    if (!record->anim) return 0;
    if (n == kOnlyMakeAnimation) return 1;
    INSTANCE_PlayAnim(record, 0, n, 0, 0);
    INSTANCE_SetAnimMode(record, 0, mode);
    return 1;
}

}  // namespace

void LITE_InitPool() {
    INSTANCE_GrantToLevelCode(s_pool, int32_t(sizeof s_pool / sizeof s_pool[0]));
    TRACE_NoteCall("LITE_InitPool");
    g_liteActiveList = nullptr;
    s_freeList = nullptr;
    // Pushing from the last slot down leaves slot 0 at the head, so a fresh pool hands out its
    // slots in ascending order.
    for (int32_t i = kLitePoolSize; i-- > 0;) {
        s_pool[i].serial = 0;
        PushFree(&s_pool[i]);
    }
    memset(s_slotIntroIds, 0, sizeof s_slotIntroIds);
    memset(s_slotUnitIds, 0, sizeof s_slotUnitIds);
    g_liteLiveCount = 0;
    s_nextSerial = kFirstLiteSerial;
}

// Moves the head of the free list to the head of the active list. Apart from links and serial, the
// record still holds what its last user left, which is why both births call Clear at once. Because
// new records go in front, a walk already under way does not reach them.
Instance* LITE_Alloc() {
    Instance* record = s_freeList;
    if (!record) {
        char text[112];
        snprintf(text, sizeof text, "WARNING: the light-weight instance pool is full (%d records); nothing is born\n",
                 kLitePoolSize);
        HOST_DebugOutput(text);
        return nullptr;
    }
    s_freeList = record->next;
    if (s_freeList) s_freeList->prev = nullptr;
    record->prev = nullptr;
    record->next = g_liteActiveList;
    if (g_liteActiveList) g_liteActiveList->prev = record;
    g_liteActiveList = record;
    record->serial = s_nextSerial++;
    ++g_liteLiveCount;
    return record;
}

// Returns null, with nothing taken from the pool, when there is no object or no free record. A
// record born this way has intro id 0, so LITE_FindByIntroId does not find it.
Instance* INSTANCE_BirthLite(int32_t unitId, const Vector& position, const Vector& rotation, ObjectData* object,
                             int32_t model, int32_t runEffects, int32_t noMarkup) {
    if (!object) return nullptr;
    Instance* record = LITE_Alloc();
    if (!record) return nullptr;
    Clear(record);
    s_slotIntroIds[SlotOf(record)] = 0;
    s_slotUnitIds[SlotOf(record)] = int16_t(unitId);
    record->position = record->previousPosition = position;
    record->rotation = record->previousRotation = rotation;
    record->scale = MATH_VectorOnes;
    record->object = object;
    record->objectBlock = object->dataBlock;
    record->unitId = int16_t(unitId);
    Complete(record, model, runEffects != 0);
    const ObjectModel* m = ModelOf(object, model);
    if (!noMarkup && m && m->markup) MARKUP_AddInstance(g_markupManager, record, kMarkupAllKinds);
    return record;
}

Instance* INSTANCE_BirthLiteFromIntro(Intro* intro, int32_t unitId) {
    TRACE_NoteCall("INSTANCE_BirthLiteFromIntro");
    ObjectData* object = STREAM_FindUnit(unitId) ? OBJECT_GetLoadedData(intro->objectId) : nullptr;
    if (!object) return nullptr;
    Instance* record = LITE_Alloc();
    if (!record) return nullptr;
    Clear(record);
    // Set only once a record has been obtained, so a birth that fails leaves the intro unmarked.
    intro->flags |= kIntroBorn;
    record->intro = intro;
    s_slotIntroIds[SlotOf(record)] = int16_t(intro->introId);
    s_slotUnitIds[SlotOf(record)] = int16_t(unitId);
    record->introId = intro->introId;
    record->introTag = intro->tag;
    record->position = record->previousPosition = intro->position;
    record->rotation = record->previousRotation = intro->rotation;
    // The scale is uniform and taken from x alone: an intro scale of (2, 3, 4) gives (2, 2, 2).
    const float s = (intro->flags & kIntroUseScale) ? intro->scale.x : 1.0f;
    record->scale = Vector(s, s, s, 0.0f);
    record->object = object;
    record->objectBlock = object->dataBlock;
    record->unitId = int16_t(unitId);
    Complete(record, 0, true);
    return record;
}

// Everything that refers to the record is let go before its own memory, and the record returns to
// the free list last. Its object pointer must still be valid, because the model lookup and the
// collision lists are read through it.
void INSTANCE_RemoveLite(Instance* record) {
    if (record->sceneObject) SCENE_ReleaseInstanceObject(record);
    Instance* player = g_gameTracker.playerInstance;
    if (gPlayer && player) {
        if (INSTANCE_RefGet(&gPlayer->currentTarget) == record) PLAYER_DropTarget(player);
        if (INSTANCE_RefGet(&gPlayer->previousTarget) == record) gPlayer->previousTarget = InstanceRef{};
    }
    const ObjectModel* drawn = ModelOf(record->object, record->drawModel);
    if (drawn && drawn->markup) MARKUP_RemoveInstance(g_markupManager, record);
    // A dead record skips this call: LITE_Kill has already made it, and LITE_RemoveUnit deals with
    // the effects of its dead records in one go.
    if (!(record->flags & INSTANCE_FLAG_DEAD)) FX_KillInstanceEffects(record, -1);
    FX_KillEffectsOfInstance(record);
    INSTANCE_RemoveAllLights(record);
    SOUND_StopInstanceSounds(record->soundData);
    SOUND_FreeInstanceData(record->soundData);
    record->soundData = nullptr;
    if (InPool(record)) s_slotIntroIds[SlotOf(record)] = s_slotUnitIds[SlotOf(record)] = 0;
    FreeCollisionLists(record);
    DestroyAnimation(record);
    FreeMatrices(record);
    // Must come before PushFree, which overwrites the links that the active list needs to close
    // the gap.
    UnlinkActive(record);
    // Serial 0 marks a free record; the next LITE_Alloc gives it a new one.
    record->serial = 0;
    --g_liteLiveCount;
    PushFree(record);
}

// Ends the effects and marks the record, but leaves it on the active list with its matrices and
// sounds until the next LITE_UpdateAll removes it. A second call does nothing.
void LITE_Kill(Instance* record) {
    if (record->flags & INSTANCE_FLAG_DEAD) return;
    FX_KillInstanceEffects(record, -1);
    record->flags |= INSTANCE_FLAG_DEAD;
}

void LITE_RemoveUnit(StreamUnit* slot) {
    bool any = false;
    for (Instance* record = g_liteActiveList; record; record = record->next) {
        if (record->unitId != slot->unitId) continue;
        // All the unit's records are marked before any is removed, so that the two calls after
        // this loop find the whole group dead while the records still exist.
        record->flags |= INSTANCE_FLAG_DEAD;
        any = true;
    }
    if (!any) return;
    FX_KillEffectsOfDeadInstances();
    FX_KillPrimitivesOfDeadInstances();
    for (Instance* record = g_liteActiveList; record;) {
        // Read before the removal, which relinks the record onto the free list; following
        // record->next afterwards would lead the walk there.
        Instance* next = record->next;
        if (record->unitId == slot->unitId) INSTANCE_RemoveLite(record);
        record = next;
    }
}

// Current and previous placements shift by the same offset, so movement per frame is unchanged: x
// going from 8 to 10 with an offset of 100 becomes 108 to 110, still a step of 2.
void LITE_MoveUnit(const Vector& offset, int32_t unitId) {
    for (Instance* record = g_liteActiveList; record; record = record->next) {
        if (record->unitId != unitId) continue;
        record->position = Vector(record->position.x + offset.x, record->position.y + offset.y,
                                  record->position.z + offset.z, record->position.w);
        record->previousPosition = Vector(record->previousPosition.x + offset.x, record->previousPosition.y + offset.y,
                                          record->previousPosition.z + offset.z, record->previousPosition.w);
        INSTANCE_TranslateSegments(record, offset);
        INSTANCE_ShiftPreviousMatrices(record, offset);
    }
}

Instance* LITE_FindByIntroId(int32_t introId) {
    // Slots that are free or were born without an intro hold 0, so a search for 0 would return one
    // of those.
    if (introId == 0) return nullptr;
    for (int32_t slot = 0; slot < kLitePoolSize; ++slot)
        if (int32_t(s_slotIntroIds[slot]) == introId) return &s_pool[slot];
    return nullptr;
}

void LITE_UpdateAll() {
    TRACE_NoteCall("LITE_UpdateAll");
    for (Instance* record = g_liteActiveList; record;) {
        Instance* next = record->next;
        if (record->flags & INSTANCE_FLAG_DEAD) {
            INSTANCE_RemoveLite(record);
            record = next;
            continue;
        }
        Matrix hung;
        // Done before the distance is measured, so that range and sound use this frame's position.
        // If the parent gives no matrix, the record stays where it was.
        if (record->parent && ParentMatrix(record, &hung)) LITE_FollowMatrix(record, hung);
        record->cameraDistanceSq = DistanceSq(record->position, g_camera.focus);
        const float range =
            float((record->flags & INSTANCE_FLAG_DRAWN) ? record->activeRangeSeen : record->activeRangeUnseen);
        // Squares are compared to avoid a root: with a range of 100, a squared distance of 10000
        // is still awake and 10001 is asleep. The flag does not hold back the sound and animation
        // steps below.
        if (range * range < record->cameraDistanceSq)
            record->flags2 |= INSTANCE_FLAG2_ASLEEP;
        else
            record->flags2 &= ~INSTANCE_FLAG2_ASLEEP;
        if (record->soundData) SOUND_UpdateInstanceSounds(record->soundData, record->position, 0, record);
        if (record->anim) {
            for (int32_t s = 0; s < record->anim->count; ++s) record->anim->sections[s].UpdateState();
            // A pause stops the animation unless the object has the bit to run through it, while
            // the free camera stops it in either case. The section states above are updated
            // regardless.
            if ((!Paused() || (record->object->flags & kObjectRunsWhilePausedBit)) &&
                !(g_gameTracker.gameFlags & kGameFlagFreeCamera))
                INSTANCE_UpdateAnimation(record);
        }
        record = next;
    }
}

// Records marked dead but not yet removed count too, since they still point at the object's data.
bool LITE_UsesObject(int32_t objectId) {
    for (const Instance* record = g_liteActiveList; record; record = record->next)
        if (record->object && record->object->objectId == objectId) return true;
    return false;
}

Instance* LITE_Validate(const void* pointer) {
    return INSTANCE_PoolRecord(s_pool, kLitePoolSize, pointer);
}

// Gives 0 for an instance outside the pool as well as for a slot without an intro.
int16_t LITE_GetSlotIntroId(const Instance* record) {
    return InPool(record) ? s_slotIntroIds[SlotOf(record)] : 0;
}

int16_t LITE_GetSlotUnitId(const Instance* record) {
    return InPool(record) ? s_slotUnitIds[SlotOf(record)] : 0;
}

// Keeps the old position as the previous one, then flips and rebuilds the matrices with the
// record's own rotation.
void LITE_SetPosition(Instance* record, const Vector& position) {
    record->previousPosition = record->position;
    record->position = position;
    LITE_RebuildMatrices(record, record->drawModel);
}

// The rotation reaches the segment matrices but not record->rotation, so a later LITE_SetPosition
// goes back to the record's own angles. The flip comes before the writes, which keeps last frame's
// matrices as the previous set.
void LITE_FollowMatrix(Instance* record, const Matrix& matrix) {
    record->previousPosition = record->position;
    record->position = Vector(matrix.m[3][0], matrix.m[3][1], matrix.m[3][2], record->position.w);
    Flip(record);
    const ObjectModel* m = ModelOf(record->object, record->drawModel);
    if (!record->matrices || !m) return;
    for (int32_t i = 0; i < m->segmentCount; ++i) {
        Matrix bind = MATH_IdentityMatrix;
        bind.SetTranslation(m->segments[i].offset);
        MATH_MatrixMultiply(&record->matrices[i], matrix, bind);
    }
}

void INSTANCE_BuildStaticMatrices(Instance* record, int32_t model) {
    BuildMatrices(record, model, true);
}

void LITE_RebuildMatrices(Instance* record, int32_t model) {
    Flip(record);
    BuildMatrices(record, model, false);
}

// Only stores the link; the record moves to the segment at the next LITE_UpdateAll.
void LITE_AttachToSegment(Instance* record, Instance* parent, int32_t segment) {
    record->parent = parent;
    record->parentSegment = int16_t(segment);
    record->attachPoint = -1;
}

void LITE_AttachAtPoint(Instance* record, Instance* parent, int32_t pointId) {
    record->parent = parent;
    record->parentSegment = -1;
    record->attachPoint = int16_t(pointId);
}

bool LITE_AttachKeepPlacement(Instance* record, Instance* parent, int32_t segment) {
    const int32_t id = INSTANCE_AddPlacementPoint(parent, record, segment);
    // On failure the record keeps whatever attachment it had.
    if (id == 0) return false;
    LITE_AttachAtPoint(record, parent, id);
    return true;
}

// The record stays at its last followed position, because LITE_UpdateAll follows only records with
// a parent.
void LITE_Detach(Instance* record) {
    record->parent = nullptr;
    record->parentSegment = record->attachPoint = -1;
}

void INSTANCE_SetLiteModel(Instance* record, int32_t model) {
    const ObjectModel* m = ModelOf(record->object, model);
    if (!m) return;
    // With the same model and matrices in place, only the drawn model is set back, and the
    // matrices and the animation carry on untouched.
    if (model == record->model && record->matrixBuffers[0]) {
        record->drawModel = int8_t(model);
        return;
    }
    const int32_t count = MatrixCount(record, model);
    // The old count must be taken before the next line replaces record->model. A switch between
    // models of equal count reuses the block.
    const bool grow = count != MatrixCount(record, record->model) || !record->matrixBuffers[0];
    record->model = record->drawModel = int8_t(model);
    if (grow) AllocateMatrices(record, count);
    INSTANCE_BuildStaticMatrices(record, model);
    if (!record->anim || record->anim->count == 0) return;
    // The section takes the new model and keeps its event target.
    AnimSection& section = record->anim->sections[0];
    // Read before SetModel and handed back after it, so events keep going to the same receiver;
    // without layers there is none to keep.
    const AnimEventCallback callback = section.layerCount > 0 ? section.layers[0].callback : nullptr;
    void* target = section.layerCount > 0 ? section.layers[0].callbackData : nullptr;
    section.SetModel(m);
    // The block may have been reallocated above, so the section needs the current pointer.
    section.matrices = record->matrices;
    section.SetEventTarget(callback, target);
}

// Returns with record->anim still null when the record has no matrices, the model is missing, or
// memory or Init fails; PlayWithMode tests for that.
void LITE_CreateAnim(Instance* record, int32_t model) {
    const ObjectModel* m = ModelOf(record->object, model);
    if (!record->matrices || !m) return;
    AnimComponent* anim = static_cast<AnimComponent*>(MEM_Alloc(sizeof(AnimComponent)));
    if (!anim) return;
    *anim = AnimComponent{};
    if (!anim->Init(record, 1)) {
        MEM_Free(anim);
        return;
    }
    // Must be set before the reallocation, as both the matrix count and the skipped root depend on
    // it. The section gets its matrix pointer only afterwards, since the old block is gone by
    // then.
    record->anim = anim;
    // The animation's matrices: a root before the segments, and the extra
    // segments behind them.
    AllocateMatrices(record, MatrixCount(record, model));
    INSTANCE_BuildStaticMatrices(record, model);
    anim->sections[0].SetModel(m);
    anim->sections[0].matrices = record->matrices;
    anim->sections[0].SetEventTarget(INSTANCE_AnimEventCallback, record);
}

int32_t INSTANCE_PlayAnimLooped(Instance* record, int32_t n) {
    return PlayWithMode(record, n, kPlayLooped);
}

int32_t INSTANCE_PlayAnimOnce(Instance* record, int32_t n) {
    return PlayWithMode(record, n, kPlayOnceAndHold);
}

/*
 * Turns placed intros, object data, parents and saved records into live instances. A typical birth
 * allocates an instance, initialises it from its object, places it, installs its class and then
 * registers it with markup and the player's target lists; a null return means that nothing was
 * born. Unforced intro births refuse an id already taken by a save record, a dead mark or an
 * active instance. The two restore functions rebuild an instance from record bytes and post the
 * class part to it as a message. Where a class is installed, that happens before intro data and
 * saved state are applied.
 */
#include <cstdio>
#include <cstring>

#include "ai/enemy/enemy_services.h"
#include "ai/enemy_family.h"
#include "anim/anim_component.h"
#include "anim/spline_sets.h"
#include "camera/camera.h"
#include "core/trace/call_record.h"
#include "fx/softbody/soft_body.h"
#include "objects/physical_objects.h"
#include "platform/host/host.h"
#include "player/player.h"
#include "player/targets/target_lists.h"
#include "world/eventcode/object_services.h"
#include "world/game_tracker.h"
#include "world/instance/activation.h"
#include "world/instance/attachment.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/instance/instance_motion.h"
#include "world/instance/lite_instance.h"
#include "world/instance/model_queries.h"
#include "world/instance/object_classes.h"
#include "world/markup/markup.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/save/game_progress.h"
#include "world/save/profile_data.h"
#include "world/save/saved_memory.h"
#include "world/save/saved_records.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"
#include "world/messages/message_catalogue.h"

namespace {

// Intro flag bits read at birth.
constexpr uint32_t kIntroWantsGroundProbe = 1u << 22;
constexpr uint32_t kIntroNotSaved = 1u << 23;
constexpr uint32_t kIntroReflectInView = 1u << 24;
constexpr uint32_t kIntroAtSplineEnd = 1u << 26;
constexpr uint32_t kIntroCopied200 = 1u << 27;
constexpr uint32_t kIntroBornHidden = 1u << 28;
// Sends an intro down the lite path even when its object does not ask for lite instances.
constexpr uint32_t kIntroLite = 0x200000;

constexpr int16_t kIntroTagByName = 99;
constexpr int16_t kSpawnIntroTag = 1;
// Shared by every INSTANCE_SpawnAt birth, so one active instance carrying it is enough to refuse
// the next spawn.
constexpr int32_t kSpawnIntroId = -1;
constexpr int32_t kSettleSteps = 60;
constexpr float kFocusHeight = 256.0f;

template <size_t N>
bool Holds(const uint32_t (&types)[N], uint32_t type) {
    for (uint32_t t : types)
        if (t == type) return true;
    return false;
}

// Asks for the object and hands back its entry only when it is loaded and has data. On null the
// request has still been made, so a later call may succeed.
ObjectTrackerEntry* LoadedEntry(int32_t objectId) {
    ObjectTrackerEntry* entry = OBJECT_Request(objectId);
    return entry->state == OBJSTATE_LOADED && entry->data ? entry : nullptr;
}

// Whether an intro id is taken: by a saved record, a dead mark, or an active
// instance other than `ignoring`.
bool IntroIdTaken(int32_t introId, const Instance* ignoring) {
    // `ignoring` applies to the active list alone: a saved record or a dead mark blocks the id
    // even for the instance being ignored.
    if (SAVE_FindInstanceRecord(introId) || SAVE_IsIntroDead(introId)) return true;
    for (const Instance* i = g_instanceActiveList; i; i = i->next)
        if (i != ignoring && i->introId == introId) return true;
    return false;
}

// Callers count only after the allocation has worked, so a failed birth leaves the tally
// unchanged.
void CountOn(ObjectTrackerEntry* entry) {
    ++entry->instanceCount;
}

// An object without a name prints as a question mark, and snprintf cuts a long name to fit the
// buffer, which can lose the newline.
void NoteBirth(const Instance* instance) {
    char text[128];
    snprintf(text, sizeof text, "Instance born: %s, intro %d, unit %d\n",
             instance->object->name ? instance->object->name.Get() : "?", int(instance->introId), int(instance->unit));
    HOST_DebugOutput(text);
}

// The model byte and the two activation ranges an intro can set.
}  // namespace

// Zero means "not set" in all three fields. The model byte must lie from 1 to modelCount - 1: with
// three models, 2 is applied and 3 is ignored. The ranges are cut to whole numbers, so 0.5 passes
// the zero test and still stores 0.
void INSTANCE_ApplyModelSettings(Instance* instance, void* block) {
    const uint8_t* data = static_cast<const uint8_t*>(block);
    float seen, unseen;
    memcpy(&seen, data + offsetof(IntroModelSettings, activeRangeSeen), 4);
    memcpy(&unseen, data + offsetof(IntroModelSettings, activeRangeUnseen), 4);
    const uint8_t model = data[offsetof(IntroModelSettings, model)];
    if (model >= 1 && model < instance->object->modelCount) INSTANCE_SetModel(instance, model);
    if (seen != 0.0f) instance->activeRangeSeen = int32_t(seen);
    if (unseen != 0.0f) instance->activeRangeUnseen = int32_t(unseen);
}

namespace {

bool HasSplineSet(Instance* instance) {
    return SPLINE_GetInstanceSplineSet(instance) != nullptr;
}

// An index outside the slot table gives a zero offset, so a stored position is then used as if it
// were already a world position.
Vector UnitOffset(int32_t slotIndex) {
    if (slotIndex < 0 || slotIndex >= kStreamUnitCount) return Vector(0.0f, 0.0f, 0.0f, 0.0f);
    return STREAM_GetWorldOffset(g_streamUnits[slotIndex].data);
}

// A stored position, back in the world.
Vector Placement(const uint8_t* record, uint32_t at, const Vector& offset) {
    Vector v = SAVE_GetFloat3(record, at);
    v.x += offset.x;
    v.y += offset.y;
    v.z += offset.z;
    return v;
}

// Posts bytes of a saved record to the instance as its restore message.
void PostSavedBytes(Instance* instance, const uint8_t* bytes, uint32_t size) {
    // The message is built on a copy in message memory, so the record need not outlive this call.
    void* copy = MSG_Alloc(size);
    memcpy(copy, bytes, size);
    MSG_Post<kMsgRestoreState>(instance, MSG_PushSavedData(size, copy));
}

// The flags of a restored instance come from its record; the fresh
// instance's `dead` and `notSaved` are kept, and a creator holds it awake.
void TakeSavedFlags(Instance* instance, uint32_t flags, uint32_t flags2, int32_t creatorIntroId) {
    // The record replaces both flag words outright, which is why callers read the fresh bits
    // beforehand and FinishRestore puts them back. The asleep bit is dropped so that the instance
    // starts awake whatever was saved.
    instance->flags = flags;
    instance->flags2 = flags2 & ~INSTANCE_FLAG2_ASLEEP;
    // It is the creator that is woken and marked to stay awake. An id with no instance behind it
    // is passed over.
    if (Instance* creator = INSTANCE_FindByIntroId(creatorIntroId)) {
        INSTANCE_Wake(creator);
        creator->flags2 |= INSTANCE_FLAG2_KEEP_AWAKE;
    }
    // Suspension travels as a bit of the first flag word. It decides the suspended bit in
    // `flags2`, overriding what the record held there, and is then cleared so that it does not
    // linger in the live flags.
    if (instance->flags & INSTANCE_FLAG_SUSPEND_SAVED)
        instance->flags2 |= INSTANCE_FLAG2_SUSPENDED;
    else
        instance->flags2 &= ~INSTANCE_FLAG2_SUSPENDED;
    instance->flags &= ~INSTANCE_FLAG_SUSPEND_SAVED;
}

// Returns 1 when the record was removed and 0 otherwise. It only adds bits: an instance saved as
// dead stays dead even if the fresh one was not. Call it after the last read of the record, since
// the record may be gone afterwards.
int32_t FinishRestore(Instance* instance, bool wasDead, bool wasNotSaved) {
    if (wasDead) instance->flags |= INSTANCE_FLAG_DEAD;
    if (!wasNotSaved) return 0;
    instance->flags2 |= INSTANCE_FLAG2_NOT_SAVED;
    SAVE_RemoveInstanceRecord(instance);
    return 1;
}

// Raised by INSTANCE_RestoreDynamic once it has an instance and lowered when it ends, so that code
// called in between can tell it from a new birth. A new early return in that stretch would have to
// lower it too.
bool s_restoring;

}  // namespace

bool INSTANCE_IsRestoring() {
    return s_restoring;
}

// The block opens with a four-byte kind, and the data handed on starts right behind it. An
// instance without a block is left alone.
void INSTANCE_RunIntroBlock(Instance* instance) {
    uint8_t* block = static_cast<uint8_t*>(instance->introBlock);
    if (!block) return;
    uint32_t kind;
    memcpy(&kind, block, 4);
    PHYSOB_RunIntroData(instance, kind, block + 4);
}

// Has a side effect: a taken id also marks the intro as born. The mark itself is not consulted, so
// an intro marked earlier counts as unborn again once its id is free.
int32_t INSTANCE_IsIntroBorn(Intro* intro) {
    if (!IntroIdTaken(intro->introId, nullptr)) return 0;
    intro->flags |= kIntroBorn;
    return 1;
}

// --- After a birth ---------------------------------------------------------------------

namespace {

// The last steps every birth shares: markup, target radius, the player's
// target lists.
void RegisterBorn(Instance* instance) {
    ObjectData* object = instance->object;
    // A negative or too large draw model gives no model here, and so no markup, instead of reading
    // past the model table.
    const ObjectModel* drawn = instance->drawModel >= 0 && instance->drawModel < object->modelCount
                                   ? object->models[instance->drawModel].Get()
                                   : nullptr;
    if (drawn && drawn->markup && !PHYSOB_IsFamily(instance, 34) && !PHYSOB_IsFamily(instance, 30))
        MARKUP_AddInstance(g_markupManager, instance, kMarkupAllKinds);
    // Zero means that the object sets no radius, and the instance keeps the one it has.
    if (object->targetRadius != 0.0f) instance->targetRadius = object->targetRadius;
    const Instance* player = g_gameTracker.playerInstance;
    // The player and whatever the player created stay out of the target lists. While there is no
    // player instance, an instance without a creator matches the null pointer and is left out as
    // well.
    if (g_playerTargets && instance != player && instance->creator != player)
        PLAYER_AddInstanceToTargetLists(g_playerTargets, instance);
}

// Births from intros and saved records.
void AfterBirth(Instance* instance) {
    EVENT_LinkGeometryGroups(instance);
    INSTANCE_RunStartEffects(instance, instance->object, 0);
    // Written as a negated range test so that NaN, which fails both comparisons, is also reset. A
    // fade of 1.5 or -0.2 becomes 0, while 1.0 is kept.
    if (!(instance->fade >= 0.0f && instance->fade <= 1.0f)) instance->fade = 0.0f;
    RegisterBorn(instance);
}

// Births from objects and parents.
void FinishBirth(Instance* instance, int32_t runEffects) {
    // Previous and current placement start out equal, so the birth itself does not read as a
    // movement.
    instance->previousPosition = instance->initialPosition = instance->position;
    instance->previousRotation = instance->rotation;
    // Decided before the class is installed, so the class already finds the flag in its final
    // state.
    if (!HasSplineSet(instance) || (instance->object->flags2 & kObjectNoSpline))
        instance->flags |= INSTANCE_FLAG_NO_SPLINE;
    INSTANCE_InstallClass(instance);
    if (runEffects) INSTANCE_RunStartEffects(instance, instance->object, 0);
    RegisterBorn(instance);
    // Marks an instance made by code. AfterBirth, which serves intros and records, does not set
    // this.
    instance->flags |= INSTANCE_FLAG_DYNAMIC;
}

// An animated object gets as many sections as its animation component counts, or one when it has
// no component. The camera is shared state: its target offsets are reset here too, so a birth by
// name also changes the view.
void SetupBodySections(Instance* instance) {
    if (OBJECT_HasAnimations(instance->object))
        INSTANCE_SetAnimSectionCount(instance, instance->anim ? instance->anim->count : 1);
    g_camera.targetOffsetX = g_camera.targetOffsetY = 0.0f;
    g_camera.targetHeight = kFocusHeight;
}

}  // namespace

// --- Births ----------------------------------------------------------------------------

Instance* INSTANCE_BirthFromIntro(Intro* intro, int32_t unitId, int32_t force) {
    // A forced birth skips the check and may therefore duplicate an id that is already in use.
    if (!force && INSTANCE_IsIntroBorn(intro)) return nullptr;
    ObjectTrackerEntry* entry = LoadedEntry(intro->objectId);
    if (!entry) return nullptr;
    ObjectData* object = entry->data;
    // Lite births leave before a full instance is allocated, so this function neither counts them
    // on the entry nor marks their intro.
    if ((object->flags2 & kObjectLiteInstances) || (intro->flags & kIntroLite))
        return INSTANCE_BirthLiteFromIntro(intro, unitId);
    Instance* instance = INSTANCE_Alloc();
    if (!instance) return nullptr;
    // Marked only now, so an intro whose object was not loaded, or that found no instance to
    // allocate, can be tried again.
    intro->flags |= kIntroBorn;
    CountOn(entry);

    INSTANCE_InitFromObject(instance, object, 0, intro->introId);
    instance->introTag = intro->tag;
    instance->unit = unitId;
    INSTANCE_SetUnit(instance, unitId);
    instance->intro = intro;
    instance->introBlock = intro->data;

    // Read before it is overwritten, because the soft bodies need the position that initialisation
    // left. They are moved while the instance has its new position but still its old rotation.
    const Vector oldPosition = instance->position;
    instance->position = instance->initialPosition = instance->previousPosition = intro->position;
    FX_MoveSoftBodies(instance, oldPosition, intro->rotation);
    instance->rotation = intro->rotation;
    // The intro's scale counts only when its flag is set; otherwise the scale is one on each axis.
    // The fourth component is cleared in both cases.
    instance->scale = (intro->flags & kIntroUseScale) ? intro->scale : MATH_VectorOnes;
    instance->scale.w = 0.0f;

    if (intro->flags & kIntroNotSaved) instance->flags2 |= INSTANCE_FLAG2_NOT_SAVED;
    if (intro->flags & kIntroReflectInView) instance->flags3 |= INSTANCE_FLAG3_REFLECT_IN_VIEW;
    if (intro->flags & kIntroWantsGroundProbe) instance->flags3 |= INSTANCE_FLAG3_WANTS_GROUND_PROBE;
    if (intro->flags & kIntroCopied200) instance->flags3 |= INSTANCE_FLAG3_COPIED_200;
    if (object->flags & kObjectBornHidden) instance->flags |= INSTANCE_FLAG_HIDDEN;

    // Only for objects without a class index. The spline time is put at the full duration and the
    // direction is toggled, not set, so an instance that was already reversed would turn forward.
    if ((intro->flags & kIntroAtSplineEnd) && object->classIndex == -1) {
        SPLINE_SetInstanceTime(instance, int16_t(SPLINE_GetInstanceDuration(instance)));
        instance->flags |= INSTANCE_FLAG_NO_SPLINE;
        instance->flags ^= INSTANCE_FLAG_SPLINE_REVERSE;
    }
    INSTANCE_InstallClass(instance);
    // Comes after placement and class installation, so the soft body settles where the instance
    // was put and not where it was initialised.
    if (object->flags2 & kObjectSettlesAtBirth) {
        INSTANCE_FlipMatrixBuffers(instance, 1);
        INSTANCE_FlipMatrixBuffers(instance, 1);
        FX_SettleSoftBody(instance, kSettleSteps);
    }
    // Enemies are hidden through their own service, other instances by setting the flags here. A
    // change to what hiding means has to cover both branches.
    if (intro->flags & kIntroBornHidden) {
        if (object->flags2 & kObjectEnemy) {
            ENEMY_Hide(instance);
        } else {
            instance->flags |= INSTANCE_FLAG_HIDDEN;
            instance->flags2 |= INSTANCE_FLAG2_SUSPENDED;
        }
    }
    INSTANCE_StartSpline(instance);
    AfterBirth(instance);
    INSTANCE_RunIntroBlock(instance);
    // Posted after the intro's own data has run, so the saved bytes follow the level's settings.
    // The size test skips a record that is only a header and keeps the unsigned subtraction from
    // wrapping.
    if (const uint8_t* record = SAVE_FindDataRecord(instance)) {
        const uint32_t size = SAVE_RecordSize(record);
        if (size > kDataRecordBlock) PostSavedBytes(instance, record + kDataRecordBlock, size - kDataRecordBlock);
    }
    NoteBirth(instance);
    return instance;
}

// For callers that already hold the object data. A null object or a failed allocation gives null,
// and the dynamic id is drawn only after both checks, so a failed birth uses none up.
Instance* INSTANCE_BirthObject(int32_t unitId, const Vector& position, const Vector& rotation, void* introBlock,
                               ObjectData* object, int32_t model, int32_t runEffects) {
    if (!object) return nullptr;
    Instance* instance = INSTANCE_Alloc();
    if (!instance) return nullptr;
    INSTANCE_InitFromObject(instance, object, model, SAVE_TakeDynamicIntroId());
    instance->position = position;
    instance->rotation = rotation;
    instance->scale = MATH_VectorOnes;
    INSTANCE_SetUnit(instance, unitId);
    instance->unit = unitId;
    // Kept as a pointer, so the block has to stay valid for as long as the instance uses it.
    instance->introBlock = introBlock;
    FinishBirth(instance, runEffects);
    if (introBlock) INSTANCE_RunIntroBlock(instance);
    return instance;
}

// The child takes over the parent's placement, units, intro and intro block, and that block is
// then run on the child as well. The parent must not be null.
Instance* INSTANCE_BirthFromParent(Instance* parent, ObjectData* object, int32_t model, int32_t runEffects) {
    if (!object) return nullptr;
    Instance* instance = INSTANCE_Alloc();
    if (!instance) return nullptr;
    INSTANCE_InitFromObject(instance, object, model, SAVE_TakeDynamicIntroId());
    instance->position = parent->position;
    instance->rotation = parent->rotation;
    instance->scale = parent->scale;
    INSTANCE_SetUnit(instance, parent->unitId);
    instance->unit = parent->unit;
    // Has to be set before FinishBirth, which uses it to keep the player's own creations out of
    // the target lists.
    instance->creator = parent;
    instance->intro = parent->intro;
    instance->introBlock = parent->introBlock;
    FinishBirth(instance, runEffects);
    if (instance->introBlock) INSTANCE_RunIntroBlock(instance);
    return instance;
}

// Births a persistent, unsaved instance in the current unit, at the position initialisation gave
// it. It does without INSTANCE_InstallClass and RegisterBorn: the kind list, body sections and
// target radius are handled directly, and no markup or target list is touched.
Instance* INSTANCE_BirthByObjectName(const char* name) {
    ObjectTrackerEntry* entry = OBJECT_RequestByName(name);
    if (entry->state != OBJSTATE_LOADED || !entry->data) return nullptr;
    Instance* instance = INSTANCE_Alloc();
    if (!instance) return nullptr;
    CountOn(entry);
    ObjectData* object = entry->data;
    INSTANCE_InitFromObject(instance, object, 0, SAVE_TakeDynamicIntroId());
    // Replaces the id just drawn, so the instance can be looked up under one fixed number.
    instance->introId = kFirstDynamicIntroId;
    instance->introTag = kIntroTagByName;
    instance->unit = g_gameTracker.currentUnitId;
    INSTANCE_SetUnit(instance, instance->unit);
    instance->initialPosition = instance->previousPosition = instance->position;
    instance->scale = MATH_VectorOnes;
    instance->flags |= INSTANCE_FLAG_PERSISTENT;
    instance->flags2 |= INSTANCE_FLAG2_NOT_SAVED;
    INSTANCE_JoinKindList(instance);
    SetupBodySections(instance);
    instance->flags &= ~INSTANCE_FLAG_SPLINE_PLAYING;
    instance->flags |= INSTANCE_FLAG_NO_SPLINE;
    instance->flags2 |= INSTANCE_FLAG2_KEEP_AWAKE;
    INSTANCE_RunStartEffects(instance, object, 1);
    // Set by hand because INSTANCE_InstallClass is not called on this path; without it the
    // instance would still count as lacking its class.
    instance->flags2 |= INSTANCE_FLAG2_CLASS_INSTALLED;
    if (object->targetRadius != 0.0f) instance->targetRadius = object->targetRadius;
    NoteBirth(instance);
    return instance;
}

Instance* INSTANCE_SpawnAt(int32_t unitId, float x, float y, float z, int32_t objectId) {
    // One template for every spawn: instances keep pointing at it.
    static Intro s_template;
    // Cleared in full each time, so the born mark of the previous spawn does not carry over. An
    // earlier instance that still points here sees the new values too.
    s_template = Intro{};
    s_template.position = Vector(x, y, z);
    s_template.scale = MATH_VectorOnes;
    s_template.objectId = int16_t(objectId);
    s_template.tag = kSpawnIntroTag;
    s_template.introId = kSpawnIntroId;
    // Not forced, so the shared id has to be free; INSTANCE_CanSpawnAt tests that beforehand.
    return INSTANCE_BirthFromIntro(&s_template, unitId, 0);
}

// Answers as if `leaving` were already gone: its place in the pool and its hold on the shared id
// both count as free. Lite objects are refused. Asking also requests the object, so a false answer
// can turn true once it has loaded.
bool INSTANCE_CanSpawnAt(int32_t objectId, const Instance* leaving) {
    const ObjectTrackerEntry* entry = LoadedEntry(objectId);
    const bool recordFree = g_instanceLiveCount < kInstancePoolSize || leaving;
    return entry && !(entry->data->flags2 & kObjectLiteInstances) && recordFree &&
           !IntroIdTaken(kSpawnIntroId, leaving);
}

// The sign of `segment` picks the meaning: -3 stands for attachment point 3, while 0 and above are
// plain segments. Both the matrix lookup and the final attachment must follow the same reading.
Instance* INSTANCE_SpawnAttached(Instance* parent, int32_t objectId, int32_t segment, int32_t model) {
    ObjectData* object = OBJECT_GetLoadedData(objectId);
    Matrix matrix;
    bool fromMatrix = false;
    if (segment < 0) {
        fromMatrix = INSTANCE_GetSegmentMatrix(parent, -segment, &matrix, 0) != 0;
    } else if (const Matrix* held = INSTANCE_SegmentMatrixAt(parent, segment, nullptr)) {
        matrix = *held;
        fromMatrix = true;
    }
    // The last matrix row holds the translation. Without a matrix the child starts at the parent's
    // own position.
    const Vector position = fromMatrix ? MATH_VectorFromFloat3(matrix.m[3]) : parent->position;
    Instance* child = INSTANCE_BirthObject(parent->unitId, position, parent->rotation, nullptr, object, model, 1);
    if (!child) return nullptr;
    child->flags2 |= INSTANCE_FLAG2_NOT_SAVED;
    if (segment < 0)
        INSTANCE_AttachAtPoint(child, parent, -segment);
    else
        INSTANCE_Attach(child, parent, segment);
    // Applied again after attaching, so the child ends up at the point that was looked up.
    if (fromMatrix) INSTANCE_SetPosition(child, position);
    return child;
}

// --- Births from saved records -----------------------------------------------------------

Instance* INSTANCE_RestoreDynamic(uint8_t* record, int32_t unitSlot, int32_t* unsaved) {
    // Cleared ahead of the early returns, so the caller does not read a stale value when nothing
    // is restored.
    if (unsaved) *unsaved = 0;
    const int32_t introId = LE_Get16(record, kFullRecordIntroId);
    // A dead instance with this id does not stand in the way. A live one ends the restore, and the
    // record is not buffered.
    for (const Instance* i = g_instanceActiveList; i; i = i->next)
        if (i->introId == introId && !(i->flags & INSTANCE_FLAG_DEAD)) return nullptr;
    const int32_t creatorId = LE_Get16(record, kFullRecordCreatorIntro);
    ObjectTrackerEntry* entry = LoadedEntry(LE_Get16(record, kFullRecordObjectId));
    // Creator id 0 means that there is none; any other creator must exist first. When the creator,
    // the object or a free instance is lacking, the record goes to SAVE_BufferIntroRecord instead
    // of being dropped.
    Instance* instance = entry && (creatorId == 0 || INSTANCE_FindByIntroId(creatorId)) ? INSTANCE_Alloc() : nullptr;
    if (!instance) {
        SAVE_BufferIntroRecord(record);
        return nullptr;
    }
    s_restoring = true;
    CountOn(entry);
    INSTANCE_InitFromObject(instance, entry->data, 0, introId);
    INSTANCE_SetUnit(instance, LE_Get16(record, kFullRecordUnitId));
    instance->unit = LE_Get16(record, kFullRecordHomeUnitId);
    // Looked up by home unit and id, and may be null, in which case no intro block is run.
    instance->intro = STREAM_FindIntro(instance->unit, introId);
    instance->introBlock = instance->intro ? instance->intro->data.Get() : nullptr;
    instance->position = Placement(record, kFullRecordPosition, UnitOffset(unitSlot));
    instance->initialPosition = instance->previousPosition = instance->position;
    instance->rotation = SAVE_GetFloat3(record, kFullRecordRotation);
    instance->scale = MATH_VectorOnes;
    INSTANCE_InstallClass(instance);
    // Both bits must be read between installing the class and taking the saved flags, which
    // overwrite them.
    const bool wasNotSaved = instance->flags2 & INSTANCE_FLAG2_NOT_SAVED;
    const bool wasDead = instance->flags & INSTANCE_FLAG_DEAD;
    TakeSavedFlags(instance, LE_Get32(record, kFullRecordFlags), LE_Get32(record, kFullRecordFlags2), creatorId);
    // An instance made by code plays no spline once restored; an intro's
    // instance starts its spline again from its own record.
    instance->flags &= ~INSTANCE_FLAG_SPLINE_PLAYING;
    instance->flags |= INSTANCE_FLAG_NO_SPLINE;
    if (instance->introBlock) INSTANCE_RunIntroBlock(instance);
    const uint32_t size = SAVE_RecordSize(record);
    if (size >= kFullRecordClassDataSize) PostSavedBytes(instance, record + kFullRecordBlock, size - kFullRecordBlock);
    AfterBirth(instance);
    const int32_t removed = FinishRestore(instance, wasDead, wasNotSaved);
    if (unsaved) *unsaved = removed;
    s_restoring = false;
    return instance;
}

Instance* INSTANCE_RestoreFromIntro(uint8_t* record, int32_t unitSlot, int32_t* unsaved) {
    if (unsaved) *unsaved = 0;
    // The slot must hold unit data, because the intro that fills the gaps in a compact record is
    // looked up through that slot's unit.
    if (unitSlot < 0 || unitSlot >= kStreamUnitCount || !g_streamUnits[unitSlot].data) return nullptr;
    StreamUnit& slot = g_streamUnits[unitSlot];
    // One word packs the creator id together with the bits that say which optional fields follow.
    const uint32_t key = LE_Get32(record, kCompactRecordKey);
    const int32_t introId = SAVE_CompactIntroId(record);
    const int32_t creatorId = int32_t(key & kCompactKeyCreatorMask);
    Intro* intro = STREAM_FindIntro(slot.unitId, introId);
    if (!intro) return nullptr;
    for (const Instance* i = g_instanceActiveList; i; i = i->next)
        if (i->introId == introId && !(i->flags & INSTANCE_FLAG_DEAD)) return nullptr;
    ObjectTrackerEntry* entry = LoadedEntry(intro->objectId);
    const Instance* creator = creatorId ? INSTANCE_FindByIntroId(creatorId) : nullptr;
    // Stricter than INSTANCE_RestoreDynamic: the creator must also have its matrices, not merely
    // exist.
    const bool creatorReady = creatorId == 0 || (creator && creator->matrices);
    Instance* instance = entry && creatorReady ? INSTANCE_Alloc() : nullptr;
    if (!instance) {
        SAVE_BufferIntroRecord(record);
        return nullptr;
    }
    CountOn(entry);
    INSTANCE_InitFromObject(instance, entry->data, 0, introId);
    instance->introTag = intro->tag;
    instance->unit = slot.unitId;
    INSTANCE_SetUnit(instance, slot.unitId);
    instance->creatorIntroId = creatorId;
    instance->intro = intro;
    instance->introBlock = intro->data;
    // Walks the optional fields. Position and rotation take twelve bytes each, so the class data
    // starts 24 bytes into the body when both are present, 12 with one and 0 with neither. A field
    // that is absent falls back to the intro's value.
    uint32_t at = kCompactRecordBody;
    if (key & kCompactPositionBit) {
        instance->position = Placement(record, at, UnitOffset(unitSlot));
        at += 12;
    } else {
        instance->position = intro->position;
    }
    instance->initialPosition = instance->previousPosition = instance->position;
    if (key & kCompactRotationBit) {
        instance->rotation = SAVE_GetFloat3(record, at);
        at += 12;
    } else {
        instance->rotation = intro->rotation;
    }
    instance->scale = (intro->flags & kIntroUseScale) ? intro->scale : MATH_VectorOnes;
    instance->scale.w = 0.0f;
    INSTANCE_InstallClass(instance);
    const bool wasNotSaved = instance->flags2 & INSTANCE_FLAG2_NOT_SAVED;
    // An intro that the profile lists as collected counts as dead, whatever the record's flags
    // say.
    const bool wasDead = (instance->flags & INSTANCE_FLAG_DEAD) || PROFILE_IsIntroCollected(introId);
    TakeSavedFlags(instance, LE_Get32(record, kCompactRecordFlags), LE_Get32(record, kCompactRecordFlags2), creatorId);
    INSTANCE_StartSpline(instance);
    INSTANCE_RunIntroBlock(instance);
    const uint32_t size = SAVE_RecordSize(record);
    // Whatever lies beyond the optional fields is class data; a record that ends there posts
    // nothing.
    if (size > at) PostSavedBytes(instance, record + at, size - at);
    AfterBirth(instance);
    const int32_t removed = FinishRestore(instance, wasDead, wasNotSaved);
    if (unsaved) *unsaved = removed;
    return instance;
}

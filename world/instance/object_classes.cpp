/*
 * Connects objects to a table of class handlers, installs those handlers on instances, and
 * supplies default handlers for objects that match no row. OBJECT_BindClass has to run first,
 * because it stores the classIndex that the install functions read through ClassOf.
 * INSTANCE_InstallClass then sets the handlers of an instance and ends in INSTANCE_InitClass,
 * which prepares the matrices before the class init runs. A second table pairs fixed names with
 * object pointers, which are filled in by registering an object and set to null again by
 * unregistering or clearing.
 */
#include "world/instance/object_classes.h"

#include <cstring>

#include "ai/enemy_family.h"
#include "anim/anim_component.h"
#include "anim/spline_sets.h"
#include "core/trace/call_record.h"
#include "core/util/text.h"
#include "core/util/trivial_functions.h"
#include "objects/equipment_item.h"
#include "objects/physical_objects.h"
#include "physics/instance_physics.h"
#include "player/equipment/equipment_check.h"
#include "player/player.h"
#include "world/game_tracker.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_matrices.h"
#include "world/instance/instance_messages.h"
#include "world/instance/instance_motion.h"
#include "world/instance/object_names.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/save/saved_memory.h"
#include "world/units/component_units.h"
#include "world/units/object_format.h"
#include "world/units/unit_format.h"
#include "world/messages/message_catalogue.h"

namespace {

// Shared by the table row and by OBJECT_BindClass, which looks a forced class up by this name; the
// two must stay equal or the lookup finds no row.
constexpr char kPhysicalClass[] = "physical";
constexpr char kEnemyClass[] = "enemy";
// An intro flag that makes its instance saved whatever its object says.
constexpr uint32_t kIntroSavedInstance = 0x20000000;

// The order is that of the ObjectClass fields: init, process, collide, query, message, post-move.
// The common init handler is also what OBJECT_IsPlayerClass recognises these rows by.
#define PLAYER_ROW(name) \
    { name, PLAYER_InitDeinit, PLAYER_Process, PLAYER_Collide, PLAYER_Query, PLAYER_Message, PLAYER_AfterMove }

}  // namespace

// The player and her nine costumes share the player's handlers.
const ObjectClass g_objectClassTable[kObjectClassCount + 1] = {
    PLAYER_ROW("nyra"),
    PLAYER_ROW("nyra_alpine"),
    PLAYER_ROW("nyra_desert"),
    PLAYER_ROW("nyra_diver"),
    PLAYER_ROW("nyra_evening"),
    PLAYER_ROW("nyra_jungle"),
    PLAYER_ROW("nyra_legacy"),
    PLAYER_ROW("nyra_leather"),
    PLAYER_ROW("nyra_tundra"),
    PLAYER_ROW("nyra_urban"),
    // The physical init installs its family's own handlers.
    {kPhysicalClass, PHYSOB_Init, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"particle", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {kEnemyClass, ENEMY_FamilyInit, ENEMY_FamilyProcess, ENEMY_FamilyCollide, ENEMY_FamilyQuery, ENEMY_FamilyMessage,
     ENEMY_FamilyPostMove},
    {"doppelganger", PLAYER_DoppelgangerInit, PLAYER_DoppelgangerProcess, nullptr, PLAYER_DoppelgangerQuery,
     PLAYER_DoppelgangerMessage, nullptr},
    {"mastersystem", MASTERSYSTEM_Init, MASTERSYSTEM_Process, nullptr, MASTERSYSTEM_Query, MASTERSYSTEM_Message,
     nullptr},
    {kEquipmentItemClass, EQUIPITEM_Init, EQUIPITEM_Process, nullptr, EQUIPITEM_Query, EQUIPITEM_Message, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

#undef PLAYER_ROW

// Not constant, since the data pointers change at run time. The closing row has a null name, so
// loops over the whole array test the name before they compare it.
NamedObject g_namedObjects[kNamedObjectCount + 1] = {
    {"waterfx", nullptr},
    {"particle", nullptr},
    {"bullet_hit", nullptr},
    {"bullet_hit_shotgun", nullptr},
    {"fx_grapple_bling", nullptr},
    {"generalbank", nullptr},
    {"handgun_rbweapon", nullptr},
    {"shotgun_rbweapon", nullptr},
    {"golden_shotgun_rbweapon", nullptr},
    {"autorifle_rbweapon", nullptr},
    {"rpg_rbweapon", nullptr},
    {"smgmpfive_rbweapon", nullptr},
    {"magnum_rbweapon", nullptr},
    {"uzi_rbweapon", nullptr},
    {"chrome_uzi_rbweapon", nullptr},
    {"g_binoculars", nullptr},
    {"g_healthpack", nullptr},
    {"g_healthpack_small", nullptr},
    {"grapple_hook", nullptr},
    {"ip_pu_cog", nullptr},
    {"ip_eg_eyeofhorus", nullptr},
    {"ip_eg_scarab", nullptr},
    {"ip_eg_sealofanubis", nullptr},
    {"ip_eg_ankhwall", nullptr},
    {"ip_eg_ankh", nullptr},
    {"ip_gr_key_a", nullptr},
    {"ip_gr_key_d", nullptr},
    {"ip_gr_key_h", nullptr},
    {"ip_gr_key_p", nullptr},
    {"ip_gr_key", nullptr},
    {"ip_scion_q", nullptr},
    {"ip_scion_n", nullptr},
    {"ip_scion_t", nullptr},
    {"ip_gr_bar_lead", nullptr},
    {"ip_gr_bar_gold", nullptr},
    {"ip_lc_fuse_r", nullptr},
    {"ip_lc_fuse_g", nullptr},
    {"ip_lc_fuse_b", nullptr},
    {"ip_pu_trextooth", nullptr},
    {"ip_ma_bow", nullptr},
    {"ip_ma_arrow", nullptr},
    {"ip_ma_gear", nullptr},
    {"ip_ma_bucket", nullptr},
    {"ip_ma_bucketw", nullptr},
    {"ip_ma_pianospool", nullptr},
    {"ip_ma_gnomon", nullptr},
    {"ip_ma_wrench", nullptr},
    {"ip_ma_grapple", nullptr},
    {"ip_ma_journal", nullptr},
    {"ip_ma_maze_map", nullptr},
    {"ip_lc_drillkey", nullptr},
    {nullptr, nullptr},
};

// --- Binding -------------------------------------------------------------------------

void OBJECT_BindClass(ObjectData* object) {
    if (!object) return;
    const ObjectNameEntry* entry = OBJECT_GetNameEntry(object->objectId);
    // An object without a name entry gets a null name; it can then take a class only through its
    // flags.
    object->name = entry ? entry->name.Get() : nullptr;
    const char* key = object->name.Get();
    // Flags outrank the name, and physical outranks enemy. An object named "nyra" with the
    // physical flag gets row 10, not row 0; with only the enemy flag it gets row 12.
    if (object->flags & kObjectPhysical)
        key = kPhysicalClass;
    else if (object->flags2 & kObjectEnemy)
        key = kEnemyClass;
    else if (EQUIP_IsItemName(key))
        key = kEquipmentItemClass;
    // Reset first, so that binding again cannot leave an old row behind. -1 stays when nothing
    // matches and leads to the default handlers.
    object->classIndex = -1;
    // Ends at the row with the null name; a null key skips the search altogether.
    for (int32_t row = 0; key && g_objectClassTable[row].name; ++row) {
        if (UTIL_CompareNoCase(g_objectClassTable[row].name, key) == 0) {
            object->classIndex = row;
            return;
        }
    }
}

// Compares the init handler rather than a row number, so rows can be moved without changing this
// test.
bool OBJECT_IsEnemyClass(const ObjectData* object) {
    return object && object->classIndex >= 0 && object->classIndex < kObjectClassCount &&
           g_objectClassTable[object->classIndex].init == ENEMY_FamilyInit;
}

bool OBJECT_IsPlayerClass(const ObjectData* object) {
    // True for all ten costume rows. The doppelganger row has an init of its own and does not
    // count as the player.
    return object && object->classIndex >= 0 && object->classIndex < kObjectClassCount &&
           g_objectClassTable[object->classIndex].init == PLAYER_InitDeinit;
}

void OBJECT_MarkNoAnimations(ObjectData* object) {
    // Only sets the flag; an object that has animations keeps whatever it had.
    if (object->animCount == 0) object->flags2 |= kObjectNoAnimations;
}

// --- Installing ------------------------------------------------------------------------

namespace {

const ObjectClass* ClassOf(const Instance* instance) {
    const int32_t index = instance->object->classIndex;
    // The upper bound shuts out the closing row of nulls. A null result means that the object has
    // no class.
    return index >= 0 && index < kObjectClassCount ? &g_objectClassTable[index] : nullptr;
}

}  // namespace

void INSTANCE_InstallProcess(Instance* instance) {
    const ObjectClass* row = ClassOf(instance);
    // The default stands in for a missing row, not for an empty field: the "particle" row installs
    // a null process handler. The same holds for the collide, query and message handlers below.
    instance->processHandler = row ? row->process : INSTANCE_DefaultProcess;
}

void INSTANCE_InstallCollide(Instance* instance) {
    const ObjectClass* row = ClassOf(instance);
    // Without a row this is a function that does nothing, not null, unlike the post-move handler.
    instance->collideHandler = row ? row->collide : UTIL_DoNothing<Instance*, GameTracker*>;
}

void INSTANCE_InstallPostMove(Instance* instance) {
    const ObjectClass* row = ClassOf(instance);
    instance->postMoveHandler = row ? row->postMove : nullptr;
}

void INSTANCE_InstallQuery(Instance* instance) {
    const ObjectClass* row = ClassOf(instance);
    instance->queryHandler = row ? row->query : INSTANCE_DefaultQuery;
}

void INSTANCE_InstallMessage(Instance* instance) {
    const ObjectClass* row = ClassOf(instance);
    instance->messageHandler = row ? row->message : INSTANCE_DefaultMessage;
}

void INSTANCE_InstallClass(Instance* instance) {
    INSTANCE_JoinKindList(instance);
    INSTANCE_InstallCollide(instance);
    INSTANCE_InstallProcess(instance);
    INSTANCE_InstallQuery(instance);
    INSTANCE_InstallMessage(instance);
    INSTANCE_InstallPostMove(instance);
    PHYS_CreateInstanceHitVolumes(instance, 0);
    // Must come after the installs above: a class init may put in handlers of its own, as the
    // physical one does, and a later install would overwrite them.
    INSTANCE_InitClass(instance);
}

void INSTANCE_InitClass(Instance* instance) {
    // The init handler serves for teardown as well, told apart by INSTANCE_FLAG_DEINIT; in that
    // case the matrices are not set up again.
    if (!(instance->flags & INSTANCE_FLAG_DEINIT)) INSTANCE_InitMatrices(instance);
    if (const ObjectClass* row = ClassOf(instance)) {
        // A row without an init, such as "particle", gets no default init either.
        if (row->init) row->init(instance, &g_gameTracker);
    } else {
        INSTANCE_DefaultInit(instance, &g_gameTracker);
    }
    instance->flags2 |= INSTANCE_FLAG2_CLASS_INSTALLED;
    // Either the instance or its object can opt out of splines.
    if (!(instance->flags & INSTANCE_FLAG_NO_SPLINE) && !(instance->object->flags2 & kObjectNoSpline))
        SPLINE_ApplyToNewInstance(instance);
    // Comes after the class init so that it overrides a not-saved mark the init may have set. With
    // INSTANCE_FLAG2_SAVE_FLAGS cleared, the default query no longer offers the two flag words as
    // saved data.
    if (instance->intro && (instance->intro->flags & kIntroSavedInstance)) {
        instance->flags2 &= ~INSTANCE_FLAG2_NOT_SAVED;
        instance->flags2 &= ~INSTANCE_FLAG2_SAVE_FLAGS;
    }
}

// --- Default handlers --------------------------------------------------------------------

namespace {

constexpr float kDefaultGravity = -10.0f;
constexpr float kDefaultSpeedLimit = 100.0f;
constexpr int32_t kPlayOnceAndHold = 2;

// Queries of the default handler.
constexpr uint64_t kPlainInstanceKind = 0x80000000u;

// Messages of the default handler.

SaveRecordBuffer s_savedFlagsBuffer;

// The 32-bit words a payload points at.
// Three words of a vector in a piece of the ring; the fourth is left as it
// was.
uint64_t PushThreeWords(const Vector& v) {
    void* piece = MSG_Alloc(16);
    // A copy of the vector, so the answer does not follow later moves of the instance.
    memcpy(piece, &v, 12);
    return MSG_Word(piece);
}

// The bit pattern, not the number converted: 1.0f answers 0x3F800000, with the upper half of the
// word zero. The receiver has to turn the bits back into a float.
uint64_t FloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

void CancelSectionBlend(Instance* instance) {
    // Concerns section 0 alone, the one the default handlers play on; an instance with no
    // animation or no sections is left as it is.
    if (instance->anim && instance->anim->count > 0) instance->anim->sections[0].CancelBlend();
}

uint64_t InteractionValue(const Instance* instance) {
    const PlayerInteraction* interaction = gPlayer ? gPlayer->interaction : nullptr;
    const Instance* target = interaction ? INSTANCE_RefGet(&interaction->target) : nullptr;
    // Matched by intro id, not by pointer. No player, no interaction or no target also answers 0.
    if (!target || target->introId != instance->introId) return 0;
    return uint64_t(int64_t(interaction->value));
}

}  // namespace

void INSTANCE_NoteClassInit(Instance* instance, const char* name, const char* deinitName) {
    const bool deinit = instance->flags & INSTANCE_FLAG_DEINIT;
    TRACE_NoteCall(deinit ? deinitName : name);
    // The flag records that the class init ran, so a teardown call is traced but does not set it.
    if (!deinit) instance->flags |= INSTANCE_FLAG_CLASS_INIT;
}

void INSTANCE_DefaultInit(Instance* instance, GameTracker*) {
    if (instance->flags & INSTANCE_FLAG_DEINIT) return;
    instance->flags |= INSTANCE_FLAG_CLASS_INIT;
    // An instance that has both an intro and a spline set gets neither the default gravity nor the
    // speed limits.
    if (!instance->intro || !SPLINE_GetInstanceSplineSet(instance)) {
        instance->acceleration.z = kDefaultGravity;
        for (float& limit : instance->speedLimits) limit = kDefaultSpeedLimit;
    }
    if (!OBJECT_HasAnimations(instance->object)) return;
    const ObjectData* object = instance->object;
    // A model index beyond the object's models counts as 0 segments, which keeps the read inside
    // the array.
    const int32_t segments = instance->model < object->modelCount ? object->models[instance->model]->segmentCount : 0;
    INSTANCE_SetAnimSectionCount(instance, 1);
    // The section must exist before it is given a range. The last index is inclusive: 20 segments
    // give 0 to 19.
    INSTANCE_SetAnimFrameRange(instance, 0, 0, segments - 1);
    INSTANCE_PlayAnim(instance, 0, 0, 0, 0);
    INSTANCE_SetAnimMode(instance, 0, kPlayOnceAndHold);
    // Animation 0 starts at frame 0 with no blend left over from the section.
    CancelSectionBlend(instance);
}

void INSTANCE_DefaultProcess(Instance* instance, GameTracker*) {
    // The same test as in INSTANCE_DefaultInit, which makes no section for an object without
    // animations.
    if (OBJECT_HasAnimations(instance->object)) INSTANCE_UpdateAnimation(instance);
}

// Each answer is packed into 64 bits as a number, the bits of a float or a word for a piece of
// data. Unknown codes answer 0, which a caller cannot tell from a real zero.
uint64_t INSTANCE_DefaultQuery(Instance* instance, uint32_t code) {
    switch (code) {
        case kQueryKind:
            return kPlainInstanceKind;
        case kQueryPosition:
            return PushThreeWords(instance->position);
        case kQueryRotation:
            return PushThreeWords(instance->rotation);
        case kQueryAimMatrix:
            // Objects of the enemy family give no aim matrix here even when they have matrices.
            if (instance->object->flags & kObjectEnemyFamily || !instance->matrices) return 0;
            return MSG_Answer<kQueryAimMatrix>(instance->matrices);
        case kQueryAnimFrame:
            return uint64_t(int64_t(INSTANCE_GetAnimFrame(instance, 0)));
        case kQueryAnimTime:
            return FloatBits(INSTANCE_GetAnimTime(instance, 0));
        case kQuerySavedData: {
            if (!(instance->flags2 & INSTANCE_FLAG2_SAVE_FLAGS)) return 0;
            // Eight bytes of data start at offset 16 of the block: flags, then flags2 at 20.
            // kMsgRestoreState reads the two words back in that order. One static buffer serves
            // all instances.
            uint8_t* block = SAVE_GetRecordBuffer(&s_savedFlagsBuffer, 8);
            memcpy(block + 16, &instance->flags, 4);
            memcpy(block + 20, &instance->flags2, 4);
            return MSG_Word(block);
        }
        case kQueryUntargetable:
            // The sense is inverted: a targetable instance answers 0.
            return (instance->flags2 & INSTANCE_FLAG2_TARGETABLE) ? 0 : 1;
        case kQueryHitCounter:  // every bit
            return 0xFFFFFFFFu;
        case kQueryEnemyFamily:
            return (instance->object->flags & kObjectEnemyFamily) ? 1 : 0;
        case kQueryAimOffset:
            return MSG_Answer<kQueryAimOffset>(MSG_PushVector(MATH_VectorZero));
        case kQueryInteractionValue:
            return InteractionValue(instance);
        default:
            return 0;
    }
}

// Answers 0 for every message, handled or not; payloads read as pointers are tested for null
// before use.
uint64_t INSTANCE_DefaultMessage(Instance* instance, uint32_t code, uint32_t payload) {
    switch (code) {
        case kMsgRemoveRequest:
            INSTANCE_HandleRemoveRequest(instance, MSG_Read<kMsgRemoveRequest>(code, payload));
            break;
        case kMsgAnimRequest:
            if (const AnimRequestRecord* r = MSG_Read<kMsgAnimRequest>(code, payload)) {
                // Cancelled before the new animation starts, so that the request's blendFrames
                // alone decide the blend.
                CancelSectionBlend(instance);
                INSTANCE_PlayAnimOfOther(r->instance.Get(), r->other.Get(), r->row, r->startFrame, r->blendFrames,
                                         r->mode);
            }
            break;
        case kMsgSetPosition:
            // The payload's fourth component is not used: the position gets w = 0, while a
            // rotation below keeps the instance's own w.
            if (const Vector* v = MSG_Read<kMsgSetPosition>(code, payload))
                INSTANCE_SetPosition(instance, Vector(v->x, v->y, v->z, 0.0f));
            break;
        case kMsgSetRotation:
            if (const Vector* v = MSG_Read<kMsgSetRotation>(code, payload))
                INSTANCE_SetRotation(instance, Vector(v->x, v->y, v->z, instance->rotation.w));
            break;
        case kMsgRestoreState:
            // The saved flags are two words: a shorter record is no record of
            // them.
            if (const SavedDataPair* saved = MSG_Read<kMsgRestoreState>(code, payload);
                saved && saved->data && saved->size >= 8) {
                // Both words are replaced whole, not merged, so bits set since the save, including
                // those from the class init, take their saved values.
                memcpy(&instance->flags, saved->data.Get(), 4);
                memcpy(&instance->flags2, saved->data.Get() + 4, 4);
            }
            break;
        case kMsgPlayAnimRow:
            if (const AnimRowRequest* r = MSG_Read<kMsgPlayAnimRow>(code, payload)) {
                CancelSectionBlend(instance);
                INSTANCE_PlayAnim(instance, 0, r->row, r->startFrame, r->blendFrames);
                // The mode follows the play call, as in INSTANCE_DefaultInit.
                INSTANCE_SetAnimMode(instance, 0, r->mode);
            }
            break;
        case kMsgSetAnimMode:
            INSTANCE_SetAnimMode(instance, 0, MSG_Read<kMsgSetAnimMode>(code, payload));
            break;
        default:
            break;
    }
    return 0;
}

// --- Named objects -------------------------------------------------------------------------

int32_t OBJECT_RegisterNamedObject(ObjectData* object) {
    // The name is set by OBJECT_BindClass, so an object must be bound before it can be registered.
    if (!object || !object->name) return 0;
    for (NamedObject& row : g_namedObjects) {
        if (row.name && UTIL_CompareNoCase(row.name, object->name) == 0) {
            // A second object with the same name takes over the row from the first. 0 is answered
            // for names that are not in the table.
            row.data = object;
            return 1;
        }
    }
    return 0;
}

void OBJECT_UnregisterNamed(ObjectData* object) {
    for (NamedObject& row : g_namedObjects) {
        // Matched by pointer, not by name: if another object has since taken over the row,
        // unregistering the old one leaves the new one in place.
        if (row.name && row.data == object) {
            row.data = nullptr;
            return;
        }
    }
}

void OBJECT_ClearNamed() {
    // Only the pointers are dropped; the names stay, so objects can register again.
    for (NamedObject& row : g_namedObjects) row.data = nullptr;
}

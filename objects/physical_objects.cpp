/*
 * Matches each placed object to a behaviour family and drives its life from that. The family
 * number comes from the object's data block, which counts only if it carries the expected magic;
 * the number picks a row of handlers, and init installs them and lets the family build its header
 * in the instance's class data. That header holds the current state function: state changes and
 * incoming messages both reach it as message pairs, so a header must exist before either does
 * anything. The same init entry also tears the instance down when the removal flag is set. The
 * rest checks loaded blocks, moves instances after contacts and applies intro data by kind.
 */
#include "objects/physical_objects.h"

#include <cstring>

#include "ai/enemy_family.h"
#include "audio/sound_environment.h"
#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "core/memory/allocator.h"
#include "core/resources/section_bounds.h"
#include "core/trace/call_record.h"
#include "core/util/trivial_functions.h"
#include "objects/articulated/articulated.h"
#include "objects/articulated/articulated_state.h"
#include "objects/breakables/breakable.h"
#include "objects/breakaway.h"
#include "objects/breakables/staged_breakable.h"
#include "objects/families/animated_props.h"
#include "objects/families/animated_switches.h"
#include "objects/families/carried_items.h"
#include "objects/families/checkpoints.h"
#include "objects/families/free_props.h"
#include "objects/families/pickups.h"
#include "objects/families/pulleys.h"
#include "objects/families/ropes.h"
#include "objects/families/thrown_props.h"
#include "objects/families/water.h"
#include "objects/flammable.h"
#include "objects/turrets/turret.h"
#include "objects/turrets/turret_placement.h"
#include "objects/physob_queries.h"
#include "objects/physob_services.h"
#include "objects/projectiles/projectile.h"
#include "objects/projectiles/projectile_flight.h"
#include "objects/projectiles/projectile_states.h"
#include "objects/weapons/weapon.h"
#include "world/instance/instance_messages.h"
#include "physics/body_integration.h"
#include "physics/collision_classes.h"
#include "physics/geometry_owner.h"
#include "player/resolve/resolve_hit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/model_queries.h"
#include "world/instance/object_classes.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/units/unit_format.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr float kMotionLimit = 640.0f;
// Starting header flags of a plain object; a restore message can later overwrite the whole word.
constexpr uint32_t kFamilyFourFlags = 1;
// Lower bound of the ground probe, applied to the upward and the downward distance alike.
constexpr float kSettleReach = 160.0f;
constexpr float kSettleLift = 64.0f;
constexpr float kSettleSlope = 0.70703125f;
constexpr int32_t kSettleMode = 7;
// Result bit of the hit resolver: when set, settling leaves the segment matrices as they are.
constexpr uint32_t kResolverKeepsMatrices = 0x10000;
// Tested on the model's first segment only; the flags of other segments have no say in settling.
constexpr uint8_t kSegmentSettles = 0x08;

// Family 4, the plain object, has no init of its own: a bare header and one
// state that restores the flags.
void PlainObjectInit(Instance* instance, GameTracker*) {
    // PHYSOB_Init calls a family's init at removal too. Without this exit a second header would
    // replace the one in classData, and the first would leak.
    if (instance->flags & INSTANCE_FLAG_DEINIT) return;
    auto* header = static_cast<PhysObHeader*>(MEM_Alloc(sizeof(PhysObHeader)));
    if (!header) return;
    header->flags = kFamilyFourFlags;
    // Must be null before PHYSOB_SetState runs, because that function sends a leave message to
    // whatever state function it finds here.
    header->stateFn = nullptr;
    header->timer = 0.0f;
    // Has to come before PHYSOB_SetState, which finds the header through classData and would
    // otherwise refuse the change.
    instance->classData = header;
    PHYSOB_SetState(instance, PHYSOB_RestoreFlagsState, 0);
}

// Family 15 answers no contact of its own.
void NoCollide(Instance*, GameTracker*) {}

// The families; rows the tree has no family for yet carry none and give no
// handlers. One data block names one family, so the rows' order does not
// change the answer.
const PhysObFamilyRow kFamilyRows[] = {
    {kFamilyTwoWay, PHYSOB_TwoWayInit, PHYSOB_TwoWayProcess, PHYSOB_ApplyPushOut, PHYSOB_SettleOnGround,
     PHYSOB_TwoWayQuery},
    {kFamilyAnimatedProp, PHYSOB_AnimatedPropInit, PHYSOB_AnimatedPropProcess, PHYSOB_ApplyPushOut,
     PHYSOB_SettleOnGround, PHYSOB_AnimatedPropQuery},
    {kFamilyPlainProp, PHYSOB_PlainPropInit, PHYSOB_PlainPropProcess, PHYSOB_ApplyPushOut, PHYSOB_SettleOnGround,
     PHYSOB_PlainPropQuery},
    {kFamilyLever, PHYSOB_LeverInit, PHYSOB_LeverProcess, PHYSOB_ApplyPushOut, PHYSOB_SettleOnGround,
     PHYSOB_LeverQuery},
    {kFamilyCheckpoint, PHYSOB_CheckpointInit, PHYSOB_CheckpointProcess, PHYSOB_ApplyPushOut, PHYSOB_SettleOnGround,
     PHYSOB_CheckpointQuery},
    {4, PlainObjectInit, PHYSOB_CommonProcess, PHYSOB_ApplyPushOut, PHYSOB_SettleOnGround, PHYSOB_DefaultQuery},
    {kFamilyOneShotPickup, PHYSOB_PickupInit, PHYSOB_PickupProcess, PHYSOB_ApplyPushOut, PHYSOB_SettleOnGround,
     PHYSOB_PickupQuery},
    {kFamilyProjectile, PHYSOB_ProjectileInit, PHYSOB_ProjectileProcess, PHYSOB_ProjectileCollide,
     PHYSOB_ProjectilePostCollide, PHYSOB_QueryProjectile},
    {kFamilyWeapon, PHYSOB_WeaponInit, PHYSOB_WeaponProcess, PHYSOB_WeaponContact, PHYSOB_SettleOnGround,
     PHYSOB_WeaponQuery},
    {kFamilyDroppableWeapon, PHYSOB_DroppableWeaponInit, PHYSOB_WeaponProcess, PHYSOB_WeaponContact,
     PHYSOB_SettleOnGround, PHYSOB_WeaponQuery},
    {kFamilyThrowable, PHYSOB_ThrowableInit, PHYSOB_ThrowableProcess, PHYSOB_ThrowableCollide, PHYSOB_SettleOnGround,
     PHYSOB_ThrowableQuery},
    {kFamilyStagedBreakable, PHYSOB_StagedBreakableInit, PHYSOB_StagedBreakableProcess, NoCollide,
     PHYSOB_SettleOnGround, PHYSOB_StagedBreakableQuery},
    {kFamilyTurret, PHYSOB_TurretInit, PHYSOB_TurretProcess, NoCollide, PHYSOB_SettleOnGround, PHYSOB_QueryTurret},
    {kFamilyCarriedItem, PHYSOB_ItemInit, PHYSOB_ItemProcess, PHYSOB_ApplyPushOut, PHYSOB_SettleOnGround,
     PHYSOB_ItemQuery},
    {kFamilyThrownProp, PHYSOB_ThrownPropInit, PHYSOB_ThrownPropProcess, PHYSOB_ThrownPropCollide,
     PHYSOB_SettleOnGround, PHYSOB_QueryThrownProp},
    {kFamilyRope, PHYSOB_RopeInit, PHYSOB_RopeProcess, NoCollide, NoCollide, PHYSOB_RopeQuery},
    {kPhysobWaterVolume, PHYSOB_WaterInit, PHYSOB_WaterProcess, PHYSOB_ApplyPushOut, PHYSOB_SettleOnGround,
     PHYSOB_WaterQuery},
    {kFamilyPulley, PHYSOB_PulleyInit, PHYSOB_PulleyProcess, PHYSOB_ApplyPushOut, PHYSOB_SettleOnGround,
     PHYSOB_QueryPulley},
    {kFamilyAnimatedSwitch, PHYSOB_SwitchInit, PHYSOB_SwitchProcess, PHYSOB_ApplyPushOut, PHYSOB_SettleOnGround,
     PHYSOB_SwitchQuery},
    {kFamilyBreakaway, PHYSOB_BreakawayInit, PHYSOB_BreakawayProcess, PHYSOB_ApplyPushOut, PHYSOB_SettleOnGround,
     PHYSOB_QueryBreakaway},
    {kFamilyFreeProp, PHYSOB_PropInit, UTIL_DoNothing<Instance*, GameTracker*>, PHYSOB_ApplyPushOut,
     PHYSOB_SettleOnGround, PHYSOB_PropQuery},
    {kFamilyArticulated, PHYSOB_ArticulatedSetup, PHYSOB_ArticulatedProcess, PHYSOB_ApplyPushOut,
     PHYSOB_ArticulatedPostCollide, PHYSOB_ArticulatedQuery},
};

// The bytes each family's data block holds (the header's 8 and the
// family's own fields).
struct FamilySize {
    // Same width as the family field in the data block, so the two compare directly.
    int16_t family;
    uint32_t bytes;
};
// Every family in kFamilyRows has an entry here. A family added there needs one here too, or its
// block is checked only for the common header's length before its own fields are read.
constexpr FamilySize kFamilySizes[] = {
    {4, sizeof(PhysObData)},
    {kFamilyAnimatedProp, sizeof(AnimatedPropData)},
    {kFamilyPlainProp, kPlainPropDataSize},
    {kFamilyOneShotPickup, sizeof(PickupData)},
    {kFamilyTwoWay, sizeof(TwoWayData)},
    {kFamilyLever, sizeof(LeverData)},
    {kFamilyCheckpoint, sizeof(CheckpointData)},
    {kFamilyProjectile, sizeof(ProjectileData)},
    {kFamilyWeapon, sizeof(WeaponData)},
    {kFamilyDroppableWeapon, sizeof(WeaponData)},
    {kFamilyThrowable, sizeof(ThrowableData)},
    {kFamilyStagedBreakable, sizeof(StagedBreakableData)},
    {kFamilyTurret, sizeof(TurretData)},
    {kFamilyCarriedItem, sizeof(CarriedItemData)},
    {kFamilyThrownProp, sizeof(ThrownPropData)},
    {kFamilyRope, sizeof(RopeData)},
    {kPhysobWaterVolume, sizeof(PhysObData)},
    {kFamilyArticulated, sizeof(ArticulatedObjectData)},
    {kFamilyAnimatedSwitch, sizeof(SwitchData)},
    {kFamilyFreeProp, sizeof(PropData)},
    {kFamilyBreakaway, sizeof(BreakawayData)},
    {kFamilyPulley, sizeof(PulleyData)},
};

bool IsRemoval(const Instance* instance) {
    return (instance->flags & INSTANCE_FLAG_DEINIT) != 0;
}

// Tests the object's enemy flag, not actual membership. Init uses the same test for adding and
// removing, so the two calls pair up as long as flags2 stays unchanged in between.
bool InProximitySet(const Instance* instance) {
    return instance->object && (instance->object->flags2 & kObjectEnemy);
}

// The message handler is the same for all families: it passes messages to the current state
// function, so families differ there by state and not by row.
void Install(Instance* instance, const PhysObFamilyRow& row) {
    instance->processHandler = row.process;
    instance->collideHandler = row.collide;
    instance->postMoveHandler = row.postCollide;
    instance->queryHandler = row.query;
    instance->messageHandler = PHYSOB_ForwardMessage;
}

// Cancels only blends with a duration above zero, leaving the other sections untouched; an
// instance without an animation component is skipped.
void CancelBlends(Instance* instance) {
    AnimComponent* anim = instance->anim;
    if (!anim) return;
    for (int32_t s = 0; s < anim->count; ++s)
        if (anim->sections[s].blend.duration > 0.0f) anim->sections[s].CancelBlend();
}

// The families whose objects keep a list of their parts, for the physics
// layer naming what a touched part belongs to. Registered as the objects
// layer is linked in, before any geometry exists.
bool KeepsPartList(const Instance* owner) {
    return PHYSOB_IsFamily(owner, 30) || PHYSOB_IsFamily(owner, 34);
}
// The comma expression makes the registration run as this constant is initialised at start-up; the
// value true exists only to give the constant something to hold.
[[maybe_unused]] const bool s_partListTestRegistered = (PHYS_SetPartListTest(KeepsPartList), true);
[[maybe_unused]] const bool s_restReportRegistered = (PHYS_SetSleepListener(PHYSOB_ReportRest), true);

}  // namespace

// Only the families built here keep a PhysObRecord in the class data.
PhysObHeader* PHYSOB_Header(const Instance* instance) {
    // The row test matters because classData can hold other records: PHYSOB_CreateBody stores a
    // BodyRecord there. The answer can still be null for a family object, when its init found no
    // memory or after removal, so callers test it.
    const PhysObFamilyRow* row = instance ? PHYSOB_FindFamilyRow(instance) : nullptr;
    return row ? static_cast<PhysObHeader*>(instance->classData) : nullptr;
}

// Null for a missing instance, a missing block or a wrong magic, which lets the family tests built
// on it take any of these and answer false.
const PhysObData* PHYSOB_Data(const Instance* instance) {
    if (!instance) return nullptr;
    const auto* data = reinterpret_cast<const PhysObData*>(instance->objectBlock);
    return data && data->magic == kPhysObMagic ? data : nullptr;
}

bool PHYSOB_IsFamily(const Instance* instance, int32_t family) {
    const PhysObData* data = PHYSOB_Data(instance);
    return data && data->family == int16_t(family);
}

bool PHYSOB_IsFamily11Or15Or28(const Instance* instance) {
    return PHYSOB_IsFamily(instance, 11) || PHYSOB_IsFamily(instance, 15) || PHYSOB_IsFamily(instance, 28);
}

// Reads the object's own data block, so it works without an instance.
bool PHYSOB_IsObjectFamily(const ObjectData* object, int32_t family) {
    const auto* data = object ? reinterpret_cast<const PhysObData*>(object->dataBlock.Get()) : nullptr;
    return data && data->magic == kPhysObMagic && data->family == int16_t(family);
}

// An object with no block at all is valid; only a block that lacks the magic fails.
bool PHYSOB_IsDataValid(const Instance* instance) {
    return !instance->objectBlock || PHYSOB_Data(instance);
}

// Works in two steps, since the size to check depends on the family: first the common header, so
// that magic and family can be read, then the full length of that family's block.
void PHYSOB_CheckObjectData(const SectionBounds& bounds, ObjectData* object) {
    const uint8_t* block = object->dataBlock.Get();
    if (!block) return;
    // The block is read in place, never rewritten: the ledger need not
    // keep it.
    const SectionBounds checks = bounds.Unrecorded();
    checks.Bytes(block, sizeof(PhysObData), 2, "data block");
    const auto* data = reinterpret_cast<const PhysObData*>(block);
    // A block without the magic belongs to no family here, so it is left alone and not reported.
    if (data->magic != kPhysObMagic) return;
    for (const FamilySize& f : kFamilySizes)
        if (f.family == data->family) checks.Bytes(block, f.bytes, 4, "data block");
    // The family checks read fields beyond the common header, so they must follow the full-length
    // check. They get the caller's bounds, not the unrecorded copy.
    if (data->family == kFamilyAnimatedProp)
        PHYSOB_CheckAnimatedPropData(bounds, reinterpret_cast<const AnimatedPropData*>(block));
    if (data->family == kFamilyProjectile)
        PHYSOB_CheckProjectileData(bounds, reinterpret_cast<const ProjectileData*>(block));
    if (data->family == kFamilyWeapon || data->family == kFamilyDroppableWeapon)
        PHYSOB_CheckWeaponData(bounds, reinterpret_cast<const WeaponData*>(block));
    if (data->family == kFamilyStagedBreakable)
        PHYSOB_CheckStagedBreakableData(bounds, object, reinterpret_cast<const StagedBreakableData*>(block));
    if (data->family == kFamilyTurret)
        PHYSOB_CheckTurretData(bounds, object, reinterpret_cast<const TurretData*>(block));
    if (data->family == kFamilyCarriedItem)
        PHYSOB_CheckItemData(bounds, reinterpret_cast<const CarriedItemData*>(block));
    if (data->family == kFamilyThrownProp)
        PHYSOB_CheckThrownPropData(bounds, reinterpret_cast<const ThrownPropData*>(block));
    if (data->family == kFamilyRope) PHYSOB_CheckRopeData(bounds, reinterpret_cast<const RopeData*>(block));
    if (data->family == kFamilyArticulated)
        PHYSOB_CheckArticulatedData(bounds, object, reinterpret_cast<const ArticulatedObjectData*>(block));
    if (data->family == kFamilyBreakaway)
        PHYSOB_CheckBreakawayData(bounds, object, reinterpret_cast<const BreakawayData*>(block));
    if (data->family == kFamilyFreeProp) PHYSOB_CheckPropData(bounds, reinterpret_cast<const PropData*>(block));
}

// Null when the block is missing, has the wrong magic or names a family with no row. PHYSOB_Header
// then answers null as well, so state changes and forwarded messages do nothing for such an
// instance.
const PhysObFamilyRow* PHYSOB_FindFamilyRow(const Instance* instance) {
    // Every header lookup comes here: the block is read once, not once a
    // row.
    const PhysObData* data = PHYSOB_Data(instance);
    if (!data) return nullptr;
    for (const PhysObFamilyRow& row : kFamilyRows)
        if (row.family == data->family) return &row;
    return nullptr;
}

// Runs at creation and again at removal, told apart by the removal flag. Creation goes limits,
// handlers, family init, burning state, pending events; removal lets the family clean up first and
// frees its header afterwards.
void PHYSOB_Init(Instance* instance, GameTracker* tracker) {
    const bool removal = IsRemoval(instance);
    if (!removal) {
        // Set before the family's init runs, so a family can still choose limits of its own.
        for (float& limit : instance->speedLimits) limit = kMotionLimit;
        if (InProximitySet(instance)) AI_AddToProximitySet(instance);
    }
    // Only the query handler is given to an object without a data block; its other handlers stay
    // as they were.
    if (!instance->objectBlock && !removal) instance->queryHandler = PHYSOB_DefaultQuery;
    const PhysObFamilyRow* row = instance->objectBlock ? PHYSOB_FindFamilyRow(instance) : nullptr;
    if (row) {
        // Handlers go in before the family's init, so that init may replace any of them for its
        // instance.
        if (!removal) Install(instance, *row);
        // Called at removal too, while the header still exists, so the family can release what its
        // fields refer to.
        row->init(instance, tracker);
    }
    if (removal) {
        CancelBlends(instance);
        if (InProximitySet(instance)) AI_RemoveFromProximitySet(instance);
        // Without a row, classData is not a family header and its owner frees it, as
        // PHYSOB_DestroyBody does with its BodyRecord. Clearing the pointer makes later header
        // lookups answer null.
        if (row && instance->classData) {
            MEM_Free(instance->classData);
            instance->classData = nullptr;
        }
    }
    // The object's flag stays at removal: other instances of the object
    // may still burn.
    if (!removal && instance->object && (instance->object->flags2 & kObjectFlammable))
        PHYSOB_CreateFlammableState(instance);
    if (removal) PHYSOB_FreeFlammableState(instance);
    // Comes after the family's init, which allocates the header. PlainObjectInit leaves the
    // pending slots unset, so this is where they first get a value; anything an init puts in them
    // is wiped.
    if (!removal) PHYSOB_ClearPendingEvents(instance);
    instance->flags |= INSTANCE_FLAG_CLASS_INIT;
}

// Leaves the old state, stores the new one, then enters it. The answer tells whether the new state
// handled the enter message, not whether it was installed: PHYSOB_RestoreFlagsState hands that
// message back, so the answer is false although it is now current. stateFn must not be null, as it
// is called untested.
bool PHYSOB_SetState(Instance* instance, PhysObStateFn stateFn, uint32_t value) {
    PhysObHeader* header = PHYSOB_Header(instance);
    if (!header) return false;
    // The old state gets its leave message while it is still the current one. Setting the same
    // state again also leaves and re-enters it.
    if (header->stateFn) {
        MessagePair leave{kPhysObLeaveState, 0};
        header->stateFn(instance, &leave);
    }
    // Stored before the enter call, so if the enter handler itself changes state, this state is
    // properly left and the later choice stands.
    header->stateFn = stateFn;
    // The enter record lives only for the call: its handling is answered,
    // not its address.
    MessagePair enter{kPhysObEnterState, value};
    return stateFn(instance, &enter) == nullptr;
}

// The state's answer is dropped and the caller gets 0 either way. The message lives on the stack,
// so a state must not keep its address.
uint64_t PHYSOB_ForwardMessage(Instance* instance, uint32_t code, uint32_t data) {
    PhysObHeader* header = PHYSOB_Header(instance);
    if (!header || !header->stateFn) return 0;
    MessagePair message{code, data};
    header->stateFn(instance, &message);
    return 0;
}

void PHYSOB_ApplyPushOut(Instance* instance, GameTracker*) {
    // A collision record carries a push vector exactly when the contact
    // resolves by pushing this instance out.
    const auto* record = static_cast<const CollisionRecord*>(instance->currentCollision);
    if (!record || record->push.IsNearZero()) return;
    // Position and segment matrices move by the same vector; changing only one would leave the
    // model's segments apart from the instance's position until the matrices are next rebuilt.
    instance->position.Add(record->push);
    INSTANCE_TranslateSegments(instance, record->push);
}

// Probes up and down from the instance, lets the resolver move it onto what it finds, then shifts
// the segments by the same distance.
void PHYSOB_SettleOnGround(Instance* instance, GameTracker*) {
    const PhysObHeader* header = PHYSOB_Header(instance);
    // A missing header does not stop settling: an object without a family has no flag to opt out
    // with and goes on.
    if (header && (header->flags & kPhysObNoSettle)) return;
    if (!instance->matrices || instance->parent) return;
    const ObjectModel* model = OBJECT_GetModel(instance->object, instance->model);
    const ModelSegment* segments = model ? model->segments.Get() : nullptr;
    if (!segments || !(segments[0].collisionFlags & kSegmentSettles)) return;
    // The distance fallen since the previous position, so a fast fall cannot outrun the probe.
    // Falling from z 1000 to 700 gives 300; standing still or rising gives 0 or less, raised to
    // 160.
    float down = instance->previousPosition.z - instance->position.z;
    if (down < kSettleReach) down = kSettleReach;
    const Instance* source = instance;
    // If the creator's intro id finds an instance, that one's vertical motion is used in place of
    // this one's.
    if (Instance* reference = INSTANCE_FindByIntroId(instance->creatorIntroId)) source = reference;
    const float f = g_gameTracker.timeMult;
    // The lift minus this step's vertical travel. With f 1, acceleration -16 and velocity -200 the
    // travel is -216, so up is 280. At rest it is 64, raised to 160; downward travel has to exceed
    // 96 before this value counts.
    float up = kSettleLift - f * (f * source->acceleration.z + source->velocity.z);
    if (up < kSettleReach) up = kSettleReach;
    // The larger distance serves both directions, cut to a whole number: 300 down and 280 up probe
    // 300 each way.
    const float reach = up > down ? up : down;
    void* action = MSG_PushAction(instance, int32_t(reach), int32_t(reach), 0, 0, 0, kSettleSlope);
    // The resolver works on the instance itself, so the old position is kept to find out how far
    // it moved.
    const Vector before = instance->position;
    const uint32_t result = PLAYER_ResolveHitOnObject(instance, action, kSettleMode, 0, 0, 0);
    if (result & kResolverKeepsMatrices) return;
    if (instance->position.x == before.x && instance->position.y == before.y && instance->position.z == before.z)
        return;
    Vector moved = instance->position;
    moved.Sub(before);
    INSTANCE_TranslateSegments(instance, moved);
}

// An event index of -1 marks a slot as empty.
void PHYSOB_ClearPendingEvents(Instance* instance) {
    PhysObHeader* header = PHYSOB_Header(instance);
    if (!header) return;
    for (PendingEventSlot& slot : header->pending) slot.eventIndex = -1;
}

// Returning the message means it was not handled, null that it was. A restore message counts as
// handled even when no payload or header is found; the flags then keep their value.
MessagePair* PHYSOB_RestoreFlagsState(Instance* instance, MessagePair* message) {
    if (message->code != kMsgRestoreState) return message;
    PhysObHeader* header = PHYSOB_Header(instance);
    const uint8_t* saved = PHYSOB_RestorePayload(instance, message->data, sizeof(uint32_t));
    if (header && saved) memcpy(&header->flags, saved, sizeof(uint32_t));
    return nullptr;
}

// Indexed by intro kind, so the order is the meaning: an entry put in the middle would shift all
// later kinds. Null entries are kinds that are skipped.
const IntroDataHandler IntroDataKindTable[kIntroDataKinds] = {
    nullptr,                      // 0
    INSTANCE_ApplyModelSettings,  // 1
    PHYSOB_ApplyIntroSwitch,      // 2
    nullptr, nullptr, nullptr, nullptr,
    PHYSOB_ApplyIntroKey,         // 7
    nullptr, nullptr,
    PHYSOB_SwitchIntroData,       // 10
    INSTANCE_ApplyModelSettings,  // 11
    PHYSOB_RopeIntroData,         // 12
    PHYSOB_WaterIntroData,        // 13
    PHYSOB_ApplyIntroPartMask,    // 14
    ENEMY_ApplyIntroBlock,        // 15
    PHYSOB_RopeIntroData,         // 16
    INSTANCE_ApplyModelSettings,  // 17
    PHYSOB_TurretIntroData,       // 18
};

// The kind is unsigned, so one comparison also turns away negative numbers. The data pointer is
// passed on untested, leaving null to the handler.
void PHYSOB_RunIntroData(Instance* instance, uint32_t kind, void* data) {
    if (kind >= uint32_t(kIntroDataKinds) || !IntroDataKindTable[kind]) return;
    IntroDataKindTable[kind](instance, data);
}

// Only the placement is copied. The sound settings take effect at once from the source's block,
// and the destination's data pointer is not touched.
void PHYSOB_CopyPlacementAndSound(const Intro* source, Intro* destination) {
    destination->position = source->position;
    destination->rotation = source->rotation;
    PHYSOB_ApplyIntroSound(source->data.Get());
}

// The block starts with a 4-byte kind, and the sound offsets count from behind it. Values are
// copied out bytewise, so the block needs no alignment. A null block or another kind changes
// nothing.
void PHYSOB_ApplyIntroSound(const void* introBlock) {
    const uint8_t* block = static_cast<const uint8_t*>(introBlock);
    if (!block) return;
    uint32_t kind;
    memcpy(&kind, block, 4);
    if (kind != kIntroBlockSound) return;
    int32_t environment;
    memcpy(&environment, block + 4 + kIntroSoundEnvironmentOffset, 4);
    // The level byte acts as a switch, not an amount: 1 and 37 both give 100, and 0 gives 0.
    SOUND_SetEnvironment(environment, block[4 + kIntroSoundLevelOffset] ? 100 : 0);
}

void PHYSOB_ApplyIntroSoundEnvironment(Instance* instance) {
    PHYSOB_ApplyIntroSound(instance->introBlock);
}

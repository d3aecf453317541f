// The player object: her init and de-init, her record, the collide and
// after-move slots of her class, and the spring that lets her drawn body
// follow her height on moving carriers.
#include "player/player_object.h"
#include "world/save/saved_memory.h"
#include "core/util/little_endian.h"

#include <initializer_list>
#include <cmath>
#include <cstring>
#include <new>

#include "audio/sound_environment.h"
#include "camera/camera.h"
#include "cine/playback.h"
#include "core/game_variables.h"
#include "core/loop/main_loop.h"
#include "core/math/angles.h"
#include "core/math/euler.h"
#include "core/memory/allocator.h"
#include "core/trace/call_record.h"
#include "core/util/handle.h"
#include "physics/character_proxy.h"
#include "physics/collision_classes.h"
#include "physics/collision_items.h"
#include "physics/rigid_body.h"
#include "player/death_ragdoll.h"
#include "player/equipment/equipment.h"
#include "player/equipment_slots.h"
#include "player/blend/interpo_blend.h"
#include "player/player_alignment.h"
#include "player/player_anim_events.h"
#include "player/player_report.h"
#include "player/world/world_report.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_damage.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_probes.h"
#include "player/player_tuning.h"
#include "player/states/state_routines.h"
#include "player/equipment/aim_record.h"
#include "player/targets/aim_point.h"
#include "player/targets/hud_markers.h"
#include "player/targets/target_lists.h"
#include "player/world/post_move.h"
#include "ui/hud/fade_groups.h"
#include "ui/hud/hud.h"
#include "world/eventcode/service_arguments.h"
#include "world/game_tracker.h"
#include "world/instance/instance_matrices.h"
#include "world/instance/instance_messages.h"
#include "world/instance/model_queries.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"
#include "physics/instance_physics.h"
#include "player/player_messages.h"

// Points into the data member of the PlayerObject that was set up last. PLAYER_InitDeinit sets it
// before the set-up runs, and Deinit sets it back to null when the live object goes, so code that
// can run between players must test it first.
PlayerData* gPlayer;
uint32_t gPlayerMoveFlags;
int32_t gPlayerMotionMode;
// -1 means that no state waits; set-up writes it again so that a state left by an earlier player
// cannot carry over.
int32_t gPlayerDeferredState = -1;
int32_t g_playerCheckpointWord;
uint32_t g_playerGlobalFlags;

namespace {

constexpr int32_t kStartState = 33;
// An instance with this second-flag bit never gets a player object.
constexpr uint32_t kFlag2NoPlayerObject = 0x10000;
constexpr uint32_t kFlagsCleared = 0x100;
constexpr uint32_t kFlagsSet = 0x480;
constexpr uint32_t kFlags2Set = 0x84;
constexpr uint32_t kFlags2AtStart = 0x400;
// Her senses take in every kind of target but her own (kind 1, which only
// others look for): what she perceives offers itself to her reach slots.
constexpr uint32_t kPlayerSenseMask = ~1u;
constexpr int32_t kGameVarAirPercent = 65;
constexpr int32_t kFadeGroupAir = 2;
constexpr float kMinSegmentMove = 0.01f;
// 2 pi / 30: cycles per second into radians per frame.
constexpr float kCyclesToRadiansPerFrame = 0.20943952f;
constexpr uint32_t kSmoothingOff = 0x2;
constexpr int32_t kPushPullState = 98;
constexpr int32_t kRollState = 95;
constexpr int32_t kLevelScriptState = 10;
// The player's collide record: hit kinds of her slide against others.
constexpr uint8_t kSlideKindA = 6, kSlideKindB = 8, kGrabKindA = 7, kGrabKindB = 9;
constexpr int32_t kSlideStateA = 26, kSlideStateB = 27, kStanceState = 23;
constexpr uint64_t kKnockableFlags = 0x300;

// The live player objects: a new player may be born before the last one
// goes, and each frees only its own object.
constexpr int32_t kMaxPlayerObjects = 4;
// A null entry is a free place. Entries own their objects, and an entry is cleared before its
// object is freed.
PlayerObject* s_objects[kMaxPlayerObjects];

// Finds the object by its instance pointer, so object->instance must be set before any lookup can
// succeed. Returns -1 for an instance without a player object.
int32_t SlotOfObject(const Instance* instance) {
    for (int32_t i = 0; i < kMaxPlayerObjects; ++i)
        if (s_objects[i] && s_objects[i]->instance == instance) return i;
    return -1;
}

// The object is built in place in a block from MEM_Alloc, so it must go back through
// FreePlayerObject and not through delete. Null means that the allocation failed.
PlayerObject* NewPlayerObject() {
    void* memory = MEM_Alloc(sizeof(PlayerObject));
    if (!memory) return nullptr;
    // No memset before the constructor: an optimising compiler may drop
    // stores to memory whose object's lifetime has not begun yet, so the
    // constructors zero the record themselves.
    return new (memory) PlayerObject();
}

// The two machine queues are created by PlayerData's constructor, but its destructor frees only
// the input queue, so these must be emptied here while the object still exists.
void FreePlayerObject(PlayerObject* object) {
    PLAYER_ClearMessageQueue(&object->deferred);
    PLAYER_ClearMessageQueue(&object->pending);
    object->~PlayerObject();
    MEM_Free(object);
}

// The physics body goes before the memory that describes it, and the cleared pointer makes a
// second call harmless.
void FreeProxy(Instance* instance) {
    CharacterProxy* proxy = instance->characterProxy;
    if (!proxy) return;
    PHYS_DestroyCharacterProxyBody(proxy);
    MEM_Free(proxy);
    instance->characterProxy = nullptr;
}

// Her object, the stack and the machine stop belong to the one the machine
// serves; another player object going leaves them alone.
void Deinit(Instance* instance) {
    // There are three ways through. An instance with no object stops early while another player
    // lives; an object the machine does not serve frees only its own things; the served one, or an
    // instance with no object when no player lives, goes on to close the shared display, target
    // lists and time scale.
    const int32_t slot = SlotOfObject(instance);
    PlayerObject* object = slot >= 0 ? s_objects[slot] : nullptr;
    PlayerStateMachine* machine = g_playerStateMachine;
    const bool live = object && machine && machine->owner == object;
    // Without an object of its own, the instance leaves another player's
    // display and stack alone.
    if (!object && gPlayer) return;
    if (object && !live) {
        s_objects[slot] = nullptr;
        FreeProxy(instance);
        if (instance->classData == object) instance->classData = nullptr;
        FreePlayerObject(object);
        return;
    }
    if (object) {
        PlayerData& d = object->data;
        // Emptied before the machine is stopped, so whatever runs during the stop finds no
        // equipment in her slots or hand.
        for (auto& slot : d.equipSlots) slot[0] = slot[1] = InstanceRef{};
        d.heldSlot = -1;
        d.weaponState = 0;
    }
    if (machine && live) {
        // The stop needs the object as its owner and comes before the machine lets go of it. An
        // object without a top state has nothing to stop.
        if (object->top) machine->Stop(object);
        machine->SetOwner(nullptr);
    }
    if (object && object->data.aimController) {
        // Built with placement new in a MEM_Alloc block, hence the explicit destructor call
        // followed by MEM_Free.
        object->data.aimController->~AimRecord();
        MEM_Free(object->data.aimController);
        object->data.aimController = nullptr;
    }
    if (object) {
        // Her controllers go with her: the live player's through her record,
        // another's blend controller directly.
        if (gPlayer == &object->data)
            PLAYER_DestroyControllers(instance);
        else
            delete object->data.blend;
        object->data.blend = nullptr;
        FreeProxy(instance);
        // The entry is cleared before the object is freed, so that SlotOfObject never reads the
        // instance field of freed memory.
        s_objects[slot] = nullptr;
        FreePlayerObject(object);
        instance->classData = nullptr;
        gPlayer = nullptr;
        if (g_gameTracker.playerInstance == instance) g_gameTracker.playerInstance = nullptr;
        g_playerTuningBlock = PLAYER_TuningOf(nullptr);
    }
    g_hud.Close();
    PLAYER_DestroyTargetLists(g_playerTargets);
    // Time returns to its normal rate, so a slowdown in force when she goes does not outlast her.
    g_gameTracker.timeScale = 1.0f;
    INSTANCE_FreeBodyParts(instance);
}

// The part numbers come from the global tuning block, so this must run after PLAYER_InitPlayerData
// has loaded the block for the current player.
void ClearPartFaceGroups(Instance* instance) {
    const PlayerTuning& t = g_playerTuningBlock;
    for (TuningField<int32_t> f : {kTuningHandPartA, kTuningHandPartB, kTuningHeldPartA, kTuningHeldPartB})
        INSTANCE_ClearFaceGroupFlag(instance, t.Get(f));
}

// The collide record as the player reads it: the hit kinds of her part and
// the other part, whether both are solid, the other instance.
struct PlayerContact {
    uint8_t ownKind, otherKind;
    bool bothSolid;
    Instance* other;
};

// Only spheres carry a hit kind. Other shapes and a null shape give 0, which matches none of the
// kinds 6 to 9 that PLAYER_Collide tests.
uint8_t HitKindOf(uint8_t itemKind, const void* shape) {
    return itemKind == kItemSphere && shape ? static_cast<const uint8_t*>(shape)[kSphereHitKind] : 0;
}

// The solid flag is the lowest bit of a byte whose offset depends on the kind of shape. A null
// shape or an unlisted kind counts as not solid.
bool SolidOf(uint8_t itemKind, const void* shape) {
    if (!shape) return false;
    const uint8_t* s = static_cast<const uint8_t*>(shape);
    switch (itemKind) {
    case kItemSphere:
        return s[kSphereSolid] & 1;
    case kItemBox:
        return s[kBoxSolid] & 1;
    case kItemCapsule:
        return s[kCapsuleSolid] & 1;
    default:
        return false;
    }
}

PlayerContact ReadContact(const CollisionRecord& r) {
    const void* own = r.ownShape.Get();
    const void* other = r.otherShape.Get();
    return PlayerContact{HitKindOf(r.ownKind, own), HitKindOf(r.otherKind, other),
                         SolidOf(r.ownKind, own) && SolidOf(r.otherKind, other), r.otherInstance.Get()};
}

// Takes x, y and the whole rotation from the pose but leaves z alone, so the height found by the
// earlier corrections stands. The rotation's w is kept too. When the pose routine returns false,
// nothing is changed.
void PlaceFromPose(Instance* instance, bool (*pose)(Vector*, Matrix*)) {
    Vector position;
    Matrix rotation;
    if (!pose(&position, &rotation)) return;
    instance->position.x = position.x;
    instance->position.y = position.y;
    Vector euler;
    MATH_MatrixToEuler(&euler, rotation, EULER_ORDER_ZYX);
    instance->rotation = Vector(euler.x, euler.y, euler.z, instance->rotation.w);
}

}  // namespace

PlayerData::PlayerData(PlayerObject* object) {
    // Every field zero (the defaulted constructor value-initialises), then
    // the defaults that are not.
    *this = PlayerData();
    // Both queues lie in the StateContext base, which is already built when the data member's
    // constructor runs.
    MSG_CreateQueue(&object->pending);
    MSG_CreateQueue(&object->deferred);
    manualTargetHandle = 0;
    targetRefs[0] = targetRefs[1] = InstanceRef{};
    // Created after the assignment above, which would overwrite a queue made earlier; the
    // destructor frees this one.
    MSG_CreateQueue(&inputQueue);
}

PlayerData::~PlayerData() {
    PLAYER_ClearMessageQueue(&inputQueue);
    targetRefs[0] = targetRefs[1] = InstanceRef{};
    // Handle 0 means no target, so only a non-zero handle is released.
    if (manualTargetHandle) HANDLE_Release(manualTargetHandle);
    manualTargetHandle = 0;
}

void PLAYER_ClearMessageQueue(StateMessageQueue* queue) {
    MSG_DestroyQueue(queue);
}

// Searches the table rather than using gPlayer, so it also finds an older player object that has
// not gone yet.
PlayerObject* PLAYER_GetPlayerObject(const Instance* instance) {
    const int32_t slot = SlotOfObject(instance);
    return slot >= 0 ? s_objects[slot] : nullptr;
}

bool PLAYER_IsCinematicRunning() {
    return CINE_IsCurrentPlaybackPlaying();
}

// One entry serves both birth and removal: the instance's deinit flag chooses. Removal is tested
// first, so it runs even for an instance whose flags bar it from getting a player object.
void PLAYER_InitDeinit(Instance* instance, GameTracker*) {
    if (instance->flags & INSTANCE_FLAG_DEINIT) {
        TRACE_NoteCall("PLAYER_InitDeinit deinit");
        Deinit(instance);
        return;
    }
    TRACE_NoteCall("PLAYER_InitDeinit");
    if (instance->flags2 & kFlag2NoPlayerObject) return;
    // A second init of the same instance starts it afresh.
    if (SlotOfObject(instance) >= 0) Deinit(instance);
    // Takes the first free place: with 0 and 2 in use, it picks 1. With all four in use the slot
    // stays -1, no object is made, and the function returns before it changes the instance or
    // gPlayer.
    int32_t slot = -1;
    for (int32_t i = 0; i < kMaxPlayerObjects && slot < 0; ++i)
        if (!s_objects[i]) slot = i;
    PlayerObject* object = slot >= 0 ? NewPlayerObject() : nullptr;
    if (!object) {
        EVENT_Warn("no player object could be made for instance %d", int(instance->introId));
        return;
    }
    INSTANCE_MoveToActiveEnd(instance);
    instance->flags |= INSTANCE_FLAG_CLASS_INIT;
    s_objects[slot] = object;
    // Set before PLAYER_InitPlayerData, which finds its object through this pointer and would
    // otherwise return without doing anything.
    object->instance = instance;
    instance->classData = object;
    gPlayer = &object->data;
    // The tuning is looked up from this block during PLAYER_InitPlayerData, so it has to be in
    // place by then.
    if (instance->object) instance->objectBlock = instance->object->dataBlock.Get();
    g_gameTracker.playerInstance = instance;
    instance->flags = (instance->flags & ~kFlagsCleared) | kFlagsSet;
    instance->flags2 |= kFlags2Set;
    instance->velocity.y = instance->velocity.z = 0.0f;
    PLAYER_ResetCurves();
    g_hud.Open();
    PLAYER_InitPlayerData(instance);
    PLAYER_SetAnimEventCallbacks(instance);
    PLAYER_CreateCollisionProxy(instance);
    // The lists are shared by all player objects and are made only when there are none.
    if (!g_playerTargets) g_playerTargets = PLAYER_CreateTargetLists();
    // A failed allocation leaves the pointer null; Deinit allows for that.
    if (!gPlayer->aimController)
        if (void* block = MEM_Alloc(sizeof(AimRecord))) gPlayer->aimController = new (block) AimRecord();
    ClearPartFaceGroups(instance);
    PLAYER_ResetHudMarkers();
    g_playerInputEnabled = 1;
    if (gPlayer->blend) gPlayer->blend->Reset(true);
}

// Attaches the machine to this player and fills in her starting values. The order matters: tuning
// first, since many values are read from it, then the owner, the fields and the controllers, and
// only then the start state. Without an object or a machine it returns early.
void PLAYER_InitPlayerData(Instance* instance) {
    PlayerObject* object = PLAYER_GetPlayerObject(instance);
    if (!object) return;
    PLAYER_CreateStateMachine();
    PlayerStateMachine* machine = g_playerStateMachine;
    if (!machine) return;
    // The machine serves one owner at a time, so the former owner's states are stopped before the
    // handover. From then on that object no longer counts as live, and its own Deinit frees only
    // what belongs to it.
    if (machine->owner && machine->owner != object && machine->owner->top) machine->Stop(machine->owner);
    g_playerTuningBlock = PLAYER_TuningOf(instance->objectBlock);
    const PlayerTuning& t = g_playerTuningBlock;
    machine->SetOwner(object);
    PLAYER_SetupStick(&machine->stick, PLAYER_GetStickPreset(t, kTuningStickPresetInit));
    PlayerData& d = object->data;
    if (!d.object) d.object = instance->object;
    SOUND_SetListener(nullptr, 0);
    d.pendingSound = 0;
    d.soundCompanion = 1;
    object->instance = instance;

    d.contactFlags = 1;
    // The constructor left these at 0, which is a valid slot number; -1 marks them as empty.
    for (int8_t* b : {&d.heldSlot, &d.weaponSlot, &d.itemSlot, &d.activeItemSlot, &d.nextEquipment, &d.slot3Variant,
                      &d.hudSlot, &d.targetingMode, &d.aimMode})
        *b = -1;
    // These timers use a negative value for "not running", so the constructor's zeros would not
    // do.
    d.weaponHoldTimer = d.itemUseTime = d.manualTargetTime = -1.0f;
    d.focus.state = -1;
    PLAYER_ResetSmoothing();
    d.timeScale = 1.0f;
    // The angle limit is kept as a cosine, which falls as the angle grows: 60 degrees gives 0.5,
    // and a steeper angle gives less.
    d.hangMinCross = cosf(float(t.Get(kTuningSlideAngle)) * kMathRadiansPerDegree);
    const float speedB = t.Get(kTuningSpeedB);
    // A ratio in which 4096 stands for 1: speeds of 300 and 400 give 3072. A zero divisor gives 0
    // instead of a division by zero.
    d.speedRatio = speedB != 0.0f ? t.Get(kTuningSpeedA) / speedB * 4096.0f : 0.0f;
    d.scale = 4096.0f;
    d.scaleValue = float(t.Get(kTuningScaleValue));
    d.checkpointWords[0] = 3;
    g_playerCheckpointWord = d.checkpointWords[0];
    d.stateCounter = 1;
    for (uint8_t& b : d.stateFlagBytes) b = 1;
    // The flag lies in the tracker, which outlives the player, so it is cleared as well as set.
    if (g_healthEnabled)
        g_gameTracker.gameFlags |= kGameFlagHealthActive;
    else
        g_gameTracker.gameFlags &= ~kGameFlagHealthActive;
    // Only x and y are levelled; z, her heading, stays as the instance was placed.
    instance->rotation.x = instance->rotation.y = 0.0f;
    gPlayerMoveFlags = PLAYERMOVE_AT_INIT;
    PLAYER_ResetHealth();
    // Born with her lungs full: an empty start would have her drown a
    // moment into her first dive.
    d.air = float(t.Get(kTuningFullAir));
    d.facingMatrix = MATH_IdentityMatrix;
    d.targetRefs[0] = d.targetRefs[1] = InstanceRef{};
    PLAYER_SetGravity(instance, kPhysGravity);
    CAMERA_ReleaseTarget(&g_camera, instance);
    CAMERA_SetTarget(&g_camera, instance);
    PLAYER_CreateControllers(instance);
    PLAYER_ResetMotionReport();
    PLAYER_ResetWorldReport();
    gPlayerDeferredState = -1;
    // Started last among the parts it depends on: tuning, stick, gravity, camera target and
    // controllers are ready before the first state is entered.
    machine->Start(object, kStartState);
    MSG_Post<kMsgActive>(instance);
    instance->flags2 |= kFlags2AtStart;
    instance->senseMask = kPlayerSenseMask;
    // The unit's name, cut to the record's room, always terminated.
    memset(d.lastUnit, 0, sizeof d.lastUnit);
    // At most 19 of the 20 bytes are copied, so a name of 25 characters keeps its first 19 and the
    // zero after them.
    memcpy(d.lastUnit, g_gameTracker.unitName, strnlen(g_gameTracker.unitName, sizeof d.lastUnit - 1));
    // Her checkpoint is the saved game's restart point until the level's
    // start or a checkpoint names another.
    d.checkpointIntro = g_savedMemoryLive ? LE_GetS32(g_savedMemoryLive, kSaveRestartPoint) : 0;
    // Follows the slot resets above, which would otherwise wipe slot numbers put back here.
    PLAYER_RestoreInventory();
    GAMEVAR_Set(kGameVarAirPercent, 100.0f, true);
    HUD_HideFadeGroup(kFadeGroupAir);
    // The whole trail starts at her position; the zeros from the constructor would read as a path
    // from the world's origin.
    for (Vector& p : d.trail) p = instance->position;
    d.trailIndex = 0;
    d.trailWeights[0] = 0.0f;
    d.trailWeights[1] = 1.0f;
}

// Runs for the contact in currentCollision and sorts it by the hit kind of her own part: kinds 6
// and 8 push what she slides into, kinds 7 and 9 report a touch to the interaction under way.
void PLAYER_Collide(Instance* instance, GameTracker*) {
    const auto* record = static_cast<const CollisionRecord*>(instance->currentCollision);
    if (!record || !gPlayer) return;
    const PlayerContact c = ReadContact(*record);
    Instance* other = c.other;
    const bool otherGoing = other && (other->flags & INSTANCE_FLAG_DEAD);
    // The object she has grabbed is attached to her and would touch her constantly, so its
    // contacts are dropped.
    if (other && !otherGoing && other->parent == record->ownInstance.Get() && other == PLAYER_GetGrabbedObject()) return;
    if (!c.bothSolid) return;
    // An instance that is absent or marked dead is not queried. Its flags read as 0, which fails
    // the knockable test below, so it is never sent a push.
    const uint64_t otherFlags = other && !otherGoing ? MSG_Query<kQueryKind>(other) : 0;
    const int32_t top = g_playerStateMachine ? g_playerStateMachine->TopIndex() : -1;
    if (c.ownKind == kSlideKindA || c.ownKind == kSlideKindB) {
        if ((top == kSlideStateA || top == kSlideStateB) && (otherFlags & kKnockableFlags) && other) {
            if (!MSG_Query<kQueryReacted>(other)) {
                MSG_Post<kMsgPushed>(other, PLAYER_NewImpactReaction(instance, gPlayer->hitCounter));
            }
            // Asked a second time because the push just posted may have made the object react.
            // Only a reaction ends her slide; an object that ignores the push leaves her sliding.
            if (MSG_Query<kQueryReacted>(other)) PLAYER_SetState(g_playerStateMachine, kStanceState, 0);
        }
    } else if ((c.ownKind == kGrabKindA || c.ownKind == kGrabKindB) && c.otherKind == kSlideKindB &&
               gPlayer->interaction) {
        PLAYER_Post<kMsgInteractionHit>();
    }
}

void PLAYER_AfterMove(Instance* instance, GameTracker*) {
    if (!gPlayer) return;
    // With her body parts in use the ragdoll decides where she is, so the corrections, the
    // smoothing and the after-move message are all skipped.
    if (instance->bodyParts && instance->bodyParts->partSet) {
        PLAYER_KeepOnDeathRagdoll(instance);
        return;
    }
    PlayerData& d = *gPlayer;
    // Cleared before the corrections, so that bits they raise are not wiped here in the same call.
    d.touchFlags &= ~PLAYERTOUCH_AFTER_MOVE;
    d.clearedVector = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    // Her matrices were built for this position. The corrections move only the instance, and the
    // difference is then added to the matrices.
    const Vector saved = instance->position;
    PLAYER_CorrectGround(instance);
    PLAYER_MoveProxyAfterMove(instance);
    PLAYER_PlacePushPullAfterMove(instance);
    PLAYER_PlaceRollAfterMove(instance);
    PLAYER_ProbeWallsAfterMove(instance);
    PLAYER_ProbeWaterAfterMove(instance);
    PLAYER_ProbeStepsAfterMove(instance);
    // Comes after the other corrections, so the test sees the height they settled on.
    PLAYER_EndFallBelowWorld(instance);
    Vector delta(instance->position.x - saved.x, instance->position.y - saved.y, instance->position.z - saved.z,
                 0.0f);
    // Copied before the spring offset is added: the root below follows her true move, while the
    // drawn segments follow the smoothed one.
    const Vector moved = delta;
    Matrix* root = INSTANCE_RootMatrix(instance);
    const Vector rootAt = root ? root->Row(3) : Vector(0.0f, 0.0f, 0.0f, 1.0f);
    delta.z += PLAYER_SmoothCarrierHeight(instance, saved);
    if (delta.x * delta.x + delta.y * delta.y + delta.z * delta.z > kMinSegmentMove) {
        INSTANCE_TranslateSegments(instance, delta);
        // Attached instances get the same shift, spring offset included, so that they stay in
        // place against her drawn body.
        for (Instance* child = instance->firstChild; child; child = child->nextSibling)
            INSTANCE_TranslateSegments(child, delta);
    }
    // Set from the place read before the segments moved, which leaves the spring offset out. With
    // the root at height 100, a correction of +5 and an offset of -3, the segments move by 2 but
    // the root ends at 105.
    if (root) root->SetTranslation(Vector(rootAt.x + moved.x, rootAt.y + moved.y, rootAt.z + moved.z, rootAt.w));
    if (Matrix* first = INSTANCE_SegmentMatrixAt(instance, 0, nullptr)) first->SetTranslation(instance->position);
    // A cinematic clears the links regardless; otherwise either of the two keep flags holds them
    // for the next frame.
    if (PLAYER_IsCinematicRunning() ||
        !((gPlayerMoveFlags & PLAYERMOVE_CARRIER_CONTACTS) || (d.contactFlags & PLAYERSTATUS_KEEP_CONTACTS)))
        INSTANCE_ClearSurfaceLinks(instance);
    MSG_Post<kMsgAfterMove>(instance);
}

// A damped spring (backward Euler) from the drawn height toward her height.
float PLAYER_SmoothCarrierHeight(Instance* instance, const Vector& saved) {
    PlayerData& d = *gPlayer;
    const bool onCarrier = d.carrier != nullptr || d.carrierSupport;
    const PlayerStateMachine* machine = g_playerStateMachine;
    const bool scripted = machine && machine->returnState == kLevelScriptState;
    const float dt = g_gameTracker.timeMult;
    // Switching off also resets the spring, so the next ride starts afresh instead of pulling from
    // an old height.
    if ((d.carrierSmoothingOff & kSmoothingOff) || !onCarrier || d.carrierNoSmoothing || scripted) {
        d.carrierOffset = 0.0f;
        d.carrierSmoothing = 0;
        return 0.0f;
    }
    if (!d.carrierSmoothing) {
        // Starts from the height before this frame's corrections, so the first correction is
        // already eased in and does not show as a jump.
        d.carrierPreviousHeight = d.carrierSpringHeight = saved.z;
        d.carrierSpringVelocity = 0.0f;
        d.carrierSmoothing = 1;
    }
    const float z = instance->position.z;
    // A frame of time 0 leaves the spring where it is.
    if (!(dt > 0.0f)) return d.carrierOffset;
    // The speed the spring aims for is her own change of height per frame, unless the carrier has
    // a physics body that can give the speed at her position.
    float target = (z - d.carrierPreviousHeight) / dt;
    if (d.carrier && d.carrier->physicsBody) target = PHYS_GetBodyPointVelocity(d.carrier->physicsBody, instance->position).z;
    d.carrierPreviousHeight = z;
    const PlayerTuning& t = g_playerTuningBlock;
    const float w = t.Get(kTuningCarrierFrequency) * kCyclesToRadiansPerFrame;
    const float h = 2.0f * t.Get(kTuningCarrierDamping) * w;
    const float k = w * w * dt * dt;
    // The divisor of the implicit step. With non-negative frequency and damping it is at least 1,
    // so a long frame cannot make the spring blow up.
    const float D = 1.0f / (1.0f + h * dt + k);
    // Copied first, because the next line overwrites the velocity that the height formula still
    // needs in its old form.
    const float v = d.carrierSpringVelocity, x = d.carrierSpringHeight;
    d.carrierSpringVelocity = D * (v + dt * (h * target + w * w * z - w * w * x));
    // Equals the old height plus dt times the new velocity, solved in closed form. With x 100, z
    // 110, v and target 0, dt 1, w 1 and damping 1, h is 2, k is 1 and D is 0.25: the new height
    // is 102.5 and the offset -7.5.
    d.carrierSpringHeight = D * (x + h * dt * x + dt * v + h * dt * dt * target + k * z);
    d.carrierOffset = d.carrierSpringHeight - z;
    return d.carrierOffset;
}

// Runs after the proxy has moved her, so the held body's pose has the last word on x, y and
// rotation. Does nothing unless the push and pull state is on top.
void PLAYER_PlacePushPullAfterMove(Instance* instance) {
    if (g_playerStateMachine && g_playerStateMachine->TopIndex() == kPushPullState)
        PlaceFromPose(instance, PLAYER_GetHangPoint);
}

void PLAYER_PlaceRollAfterMove(Instance* instance) {
    if (g_playerStateMachine && g_playerStateMachine->TopIndex() == kRollState)
        PlaceFromPose(instance, PLAYER_GetHeldBodyPose);
}

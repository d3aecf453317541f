/*
 * Runs two kinds of animated object through shared steps: a plain one, and one that can add a
 * body, fire, animation sets and a speaker. Init puts a zeroed record behind instance->classData,
 * which the process, state and query functions then work on, so it has to come first. Messages
 * start, pause or move the object; when the header says an animation has ended, the process step
 * posts the end message and picks what plays next. A save query packs the state into a PropSave,
 * and the restore message unpacks it. A separate check walks the richer kind's data block and its
 * linked sets.
 */
#include "objects/families/animated_props.h"

#include <cstring>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "audio/dialogue/dialogue_manager.h"
#include "core/math/angles.h"
#include "core/memory/allocator.h"
#include "core/resources/section_bounds.h"
#include "objects/interaction_record.h"
#include "objects/anim_sets.h"
#include "objects/flammable.h"
#include "objects/physob_events.h"
#include "objects/physob_queries.h"
#include "core/math/matrix.h"
#include "physics/collision_geometry.h"
#include "physics/instance_physics.h"
#include "physics/rigid_body.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/instance/instance_motion.h"
#include "world/instance/model_queries.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/save/saved_memory.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

// The header comes first in both records, because shared code reads the same classData pointer as
// a PhysObHeader. The fields behind it lie at different offsets in the two types, so shared code
// reaches them through EndRequested and HitRecord, which choose the type by family.
struct PlainPropRecord {
    PhysObHeader header;
    // Set when a triggered animation starts and endAnim exists; ProcessCommon clears it as it
    // starts endAnim.
    uint32_t endRequested;
    PhysObHitRecord hit;
};
struct AnimatedPropRecord {
    PhysObHeader header;
    // The position distances are measured from. Init sets it to the starting position. On an
    // animated prop with a parent and a positive moveFactor, ProcessCommon moves it along at each
    // step; otherwise it stays at the starting point, and AnimatedPropProcess measures from there.
    Vector remembered;
    uint32_t endRequested;
    uint32_t variant;  // query 45
    PhysObHitRecord hit;
};

// The 24-byte save record; family 37 keeps the first 12 bytes.
struct PropSave {
    uint32_t flags;
    int16_t frame;
    int16_t time;
    // 0 paused, 1 looping, 2 once, as PlayModeOf gives them.
    int32_t mode;
    int32_t flameGroup;
    float fuel;
    // Place of the pending set, or of the current one when none is pending; 0 also stands for no
    // set.
    int32_t setPosition;
};
static_assert(sizeof(PropSave) == 24);
// Covers flags, frame, time and mode, 4 + 2 + 2 + 4 bytes, so these four must stay at the front of
// PropSave in this order.
constexpr uint32_t kPlainSaveSize = 12;

// Stands for "no animation" in the data block's animation numbers.
constexpr uint8_t kNoAnim = 255;
// A playMode of the data block: the instance is flagged dead when an animation ends.
constexpr uint8_t kModeRemoves = 3;
constexpr int32_t kAnimModePaused = 0, kAnimModeLoop = 1, kAnimModeOnce = 2;
constexpr uint32_t kSecondFlagPaused = 0x4;
constexpr uint32_t kThirdFlagMarked = 0x2;
constexpr uint32_t kThirdFlagNear = 0x20;
constexpr float kNearDistance = 50.0f;
// One thirtieth: a velocity component of 60 in the message reaches the body as 2.
constexpr float kVelocityPerFrame = 0.033333335f;
constexpr size_t kMaxCheckedSets = 256;
constexpr uint32_t kSecondFlagHiddenWithOwner = 0x20000000;
constexpr uint32_t kFlagsCollisionSwitch = 0x40800;
constexpr float kPropRange = 2048.0f;

bool Animated(const Instance* instance) {
    return !(instance->object->flags2 & kObjectNoAnimations);
}

const AnimatedPropData* Data(const Instance* instance) {
    return reinterpret_cast<const AnimatedPropData*>(PHYSOB_Data(instance));
}

bool IsFamily6(const Instance* instance) {
    return PHYSOB_IsFamily(instance, kFamilyAnimatedProp);
}

// Returns a reference so that callers can both test and clear the field. The record must exist;
// classData is not tested here.
uint32_t& EndRequested(Instance* instance) {
    if (IsFamily6(instance)) return static_cast<AnimatedPropRecord*>(instance->classData)->endRequested;
    return static_cast<PlainPropRecord*>(instance->classData)->endRequested;
}

PhysObHitRecord* HitRecord(Instance* instance) {
    if (IsFamily6(instance)) return &static_cast<AnimatedPropRecord*>(instance->classData)->hit;
    return &static_cast<PlainPropRecord*>(instance->classData)->hit;
}

void PlayMode(Instance* instance, int32_t anim, int32_t mode) {
    INSTANCE_PlayAnim(instance, 0, anim, 0, 0);
    // Set after the play call, so that the mode applies to the animation just started.
    PHYSOB_SetPlayMode(instance, mode);
}

// Steps both families share; family-6 parts follow in its own init.
bool InitCommon(Instance* instance, uint32_t recordSize, PhysObStateFn state) {
    PHYSOB_SetActivationRange(instance, -1.0f);
    auto* header = static_cast<PhysObHeader*>(MEM_Alloc(recordSize));
    if (!header) return false;
    memset(static_cast<void*>(header), 0, recordSize);
    // Stored before the steps below, because HitRecord finds the record through classData.
    instance->classData = header;
    const AnimatedPropData* data = Data(instance);
    if (Animated(instance)) {
        INSTANCE_SetAnimSectionCount(instance, 1);
        // Animation 0 starts first and its blend is cancelled, so the prop begins in a full pose
        // instead of fading into one. A startAnim other than 255 then takes its place, after the
        // mode from the data block is set.
        INSTANCE_PlayAnim(instance, 0, 0, 0, 0);
        if (instance->anim && instance->anim->count > 0) instance->anim->sections[0].CancelBlend();
        PHYSOB_SetAnimModeFromData(instance, data->playMode);
        if (data->startAnim != kNoAnim) INSTANCE_PlayAnim(instance, 0, data->startAnim, 0, 0);
    }
    // A plain assignment: it replaces any header flag the animation calls above may have raised.
    header->flags = kPhysObInitialFlags;
    PHYSOB_SetState(instance, state, 0);
    PHYSOB_InitHitRecord(HitRecord(instance));
    // Installed last, so the animations started above begin before this callback is in place.
    if (Animated(instance)) INSTANCE_SetAnimEventHandler(instance, 0, PHYSOB_AnimEventCallback, instance);
    return true;
}

// One step for either family: advance the sets and the animation, feed movement into the animation
// value, then deal with an ended animation. For that last part a set player has the first say,
// then family 6 with a body, then an endAnim asked for by Trigger. If none of them applies, the
// ended flag is left set.
void ProcessCommon(Instance* instance, bool family6) {
    PhysObHeader* header = PHYSOB_Header(instance);
    if (!header) return;
    const AnimatedPropData* data = Data(instance);
    // Comes before the animation test, so sets are stepped even on an object without animations.
    if (family6 && instance->animSetPlayer) PHYSOB_AnimSetProcess(instance);
    if (!Animated(instance)) return;
    // A pause only stops the animation from advancing; the movement value and an ended flag
    // already raised are still handled below.
    if (!(header->flags & kPhysObPaused)) INSTANCE_UpdateAnimation(instance);
    if (family6 && data->moveFactor > 0.0f && instance->parent) {
        auto* record = static_cast<AnimatedPropRecord*>(instance->classData);
        const float dx = instance->position.x - record->remembered.x, dy = instance->position.y - record->remembered.y,
                    dz = instance->position.z - record->remembered.z;
        // The value grows with the square of the distance moved since the last step: with
        // moveFactor 2, a move of (3, 4, 0) gives 2 * 25 = 50. The conversion drops fractions, so
        // 0.9 counts as 0.
        INSTANCE_SetAnimSectionValue(instance, 0, uint32_t(data->moveFactor * (dx * dx + dy * dy + dz * dz)));
        record->remembered = instance->position;
    }
    if (!(header->flags & kPhysObAnimEnded)) return;
    MSG_Post<kMsgAnimEnd>(instance, 0);
    header = PHYSOB_Header(instance);  // the message may have changed it
    if (!header) return;
    // Only flags the instance; the choice of the next animation below still runs in this step.
    if (data->playMode == kModeRemoves) instance->flags |= INSTANCE_FLAG_DEAD;
    // The current set's animation is started again only when a different one is playing, for
    // instance after a triggered animation. The ended flag is cleared even if nothing is started.
    if (const AnimSetPlayer* player = instance->animSetPlayer) {
        const AnimSet* set = player->currentSet;
        if (set && set->anim != kNoAnim && INSTANCE_GetAnimPlayerState(instance) != set->anim) {
            if (set->flags & kSetPlayOnce)
                PHYSOB_PlayAnimOnce(instance, set->anim);
            else
                PHYSOB_PlayAnimLooped(instance, set->anim);
        }
        header->flags &= ~kPhysObAnimEnded;
    } else if (family6 && data->body) {
        PHYSOB_PlayAnimOnce(instance, data->endAnim);
        header->flags &= ~kPhysObAnimEnded;
    } else if (EndRequested(instance) && data->endAnim != kNoAnim) {
        // Cleared first, so each trigger leads to one endAnim; when endAnim itself ends, no
        // request is left to start it again.
        EndRequested(instance) = 0;
        PlayMode(instance, data->endAnim, kAnimModeOnce);
        header->flags &= ~kPhysObAnimEnded;
    }
}

// Loops the given animation and, if the data block names an endAnim, leaves a request for
// ProcessCommon to play it once at the next end. The ended flag is cleared after the start, so an
// end left over from the previous animation is not taken for the end of this one.
void Trigger(Instance* instance, uint8_t anim) {
    const AnimatedPropData* data = Data(instance);
    if (!Animated(instance) || anim == kNoAnim) return;
    PlayMode(instance, anim, kAnimModeLoop);
    if (data->endAnim != kNoAnim) EndRequested(instance) = 1;
    PHYSOB_Header(instance)->flags &= ~kPhysObAnimEnded;
}

int32_t PlayModeOf(Instance* instance) {
    const int32_t mode = PHYSOB_GetPlayMode(instance);
    // A mode that is neither paused nor once is saved as looping, and Restore maps the numbers
    // back by the same rule.
    return mode == kAnimModePaused ? 0 : mode == kAnimModeOnce ? 2 : 1;
}

PropSave SaveOf(Instance* instance) {
    PropSave save{};
    // Bit 0x400 is left out, and Restore assigns the whole word, so a restored prop starts without
    // it.
    save.flags = PHYSOB_Header(instance)->flags & ~0x400u;
    if (Animated(instance)) {
        save.frame = int16_t(INSTANCE_GetAnimFrame(instance, 0));
        save.time = int16_t(INSTANCE_GetAnimTime(instance, 0));
        save.mode = PlayModeOf(instance);
    }
    if (const FlammableState* fire = instance->flammableState) {
        save.flameGroup = PHYSOB_FlameSaveGroup(fire->state);
        save.fuel = fire->fuelLeft;
    }
    if (const AnimSetPlayer* player = instance->animSetPlayer) {
        // A set still waiting to start is saved in preference to the running one, so a restore
        // goes to where the prop was heading.
        const int32_t position =
            PHYSOB_AnimSetPosition(player, player->pendingSet ? player->pendingSet : player->currentSet);
        save.setPosition = position > 0 ? position : 0;
    }
    return save;
}

// A restore: the flags, the animation; family 6 hands the fire and the set
// on as restores of their own. Answers whether it restored.
bool Restore(Instance* instance, uint32_t data, bool family6) {
    const uint32_t size = family6 ? sizeof(PropSave) : kPlainSaveSize;
    const uint8_t* bytes = PHYSOB_RestorePayload(instance, data, size);
    // Nothing has been changed yet, so a refused payload leaves the prop as it was.
    if (!bytes) return false;
    // Zeroed because family 37 copies only the first 12 bytes over it.
    PropSave save{};
    memcpy(&save, bytes, size);
    PHYSOB_Header(instance)->flags = save.flags;
    if (Animated(instance)) {
        // The save holds no animation number: the saved time is applied to whatever animation the
        // prop has now.
        INSTANCE_PlayAnim(instance, 0, INSTANCE_GetAnimPlayerState(instance), save.time, 0);
        PHYSOB_SetPlayMode(instance, save.mode == 0 ? kAnimModePaused : save.mode == 2 ? kAnimModeOnce
                                                                                           : kAnimModeLoop);
    }
    if (!family6) return true;
    // The fire's restore takes two words, the group as an integer and the fuel as raw float bits.
    // The second word is filled by memcpy because a conversion would change it: 1.0f has to travel
    // as 0x3F800000, not as 1.
    const int32_t fire[2] = {save.flameGroup, 0};
    int32_t fireBytes[2];
    memcpy(&fireBytes[0], &fire[0], 4);
    memcpy(&fireBytes[1], &save.fuel, 4);
    MessagePair fireRestore{kMsgRestoreState, MSG_Word(MSG_PushPointerInt(8, fireBytes))};
    PHYSOB_FlammableMessage(instance, &fireRestore);
    // The payload points at a local variable, so the message is handled here at once and must not
    // be queued.
    MessagePair setRestore{kMsgRestoreState, MSG_Word(MSG_PushPointerInt(4, &save.setPosition))};
    PHYSOB_AnimSetMessage(instance, &setRestore);
    return true;
}

// What both families' single state handles; null when handled.
MessagePair* CommonMessage(Instance* instance, MessagePair* m, bool family6) {
    const AnimatedPropData* data = Data(instance);
    switch (m->code) {
        case kMsgTriggerAnim:
            Trigger(instance, data->triggeredAnim);
            return nullptr;
        case kMsgResume:
            // Two marks change together here and in the pause case: the header flag, which
            // ProcessCommon tests before advancing the animation, and a bit in flags2 on the
            // instance itself.
            PHYSOB_Header(instance)->flags &= ~kPhysObPaused;
            instance->flags2 &= ~kSecondFlagPaused;
            return nullptr;
        case kMsgPause:
            PHYSOB_Header(instance)->flags |= kPhysObPaused;
            instance->flags2 |= kSecondFlagPaused;
            return nullptr;
        case kMsgSetPosition:
        case kMsgSetRotation:
        case kMsgScriptFacePoint: {
            // Three messages share this 12-byte payload of x, y and z. Only those three floats are
            // read, since copying a whole Vector would run past the checked bytes. Facing a point
            // sets the heading about z and zeroes the other two angles. A refused payload still
            // counts as handled.
            const auto* v = reinterpret_cast<const Vector*>(PHYSOB_Payload(instance, m->code, m->data, 12));
            if (!v) return nullptr;
            const Vector point(v->x, v->y, v->z);
            if (m->code == kMsgSetPosition)
                INSTANCE_SetPosition(instance, point);
            else if (m->code == kMsgSetRotation)
                INSTANCE_SetRotation(instance, point);
            else
                INSTANCE_SetRotation(instance, Vector(0.0f, 0.0f, MATH_HeadingBetweenPoints(instance->position, point)));
            return nullptr;
        }
        case kMsgAnimRequest:
        case kMsgPlayAnimRow:
        case kMsgSetAnimMode:
            // A plain animation request is passed on even for an object without animations; the
            // other two need them.
            if (m->code == kMsgAnimRequest || Animated(instance))
                PHYSOB_AnimRequestMessage(instance, m->code, m->data);
            return nullptr;
        case kMsgHit:
            // Kept in the record so that queries 245 to 248 can answer from it later.
            PHYSOB_RecordHitMessage(instance, m->data, HitRecord(instance));
            return nullptr;
        case kMsgRestoreState:
            // The result is dropped, so a refused restore also counts as handled.
            Restore(instance, m->data, family6);
            return nullptr;
        default:
            return m;
    }
}

uint64_t HitQuery(Instance* instance, uint32_t code) {
    return PHYSOB_HitRecordQuery(HitRecord(instance), code);
}

uint64_t SaveAnswer(Instance* instance, uint32_t size) {
    // Static so that the block outlives the call. Props of both families share it, so an answer
    // must be read before the next prop is asked for its save.
    static SaveRecordBuffer buffer;
    const PropSave save = SaveOf(instance);
    uint8_t* block = SAVE_GetRecordBuffer(&buffer, size);
    // The data begins 16 bytes into the block, while the answer is the address of the block's
    // start. With size 12 the copy ends after mode.
    memcpy(block + 16, &save, size);
    return MSG_Word(block);
}

// 0x400a0 {-, on/off word}: off takes the prop out of sight and out of the
// world's collisions (second flag 0x20000000, flags 0x40800 cleared; its
// body's geometries collide with nothing, 15); on puts it back.
void SwitchCollision(Instance* instance, uint32_t data) {
    // The second word is the switch, and any nonzero value means on; the first word is not read. A
    // refused payload changes nothing.
    const uint8_t* payload = PHYSOB_Payload(instance, kMsgShowPartsAlso, data, 8);
    if (!payload) return;
    int32_t on;
    memcpy(&on, payload + 4, 4);
    if (on) {
        instance->flags2 |= kSecondFlagHiddenWithOwner;
        instance->flags |= kFlagsCollisionSwitch;
    } else {
        instance->flags2 &= ~kSecondFlagHiddenWithOwner;
        instance->flags &= ~kFlagsCollisionSwitch;
    }
    // The flags belong to each geometry, so the body's whole chain is walked.
    if (RigidBody* body = instance->physicsBody)
        for (CollisionGeometry* g = PHYS_GetBodyFirstGeom(body); g; g = PHYS_GetNextBodyGeom(body, g))
            PHYS_SetGeomFlags(g, on ? 0 : kGeomDefaultFlags);
}

// The model markers, every model's, in order; stops when visit answers true.
template <class Visit>
bool AnyMarker(const Instance* instance, Visit visit) {
    const ObjectData* object = instance->object;
    // Covers all models of the object, not just the one the instance shows. A missing object
    // answers false, and models without markers are passed over.
    for (int32_t m = 0; object && m < object->modelCount; ++m) {
        const ObjectModel* model = OBJECT_GetModel(object, m);
        if (!model || !model->markers) continue;
        for (int32_t k = 0; k < model->markerCount; ++k)
            if (visit(model->markers[k])) return true;
    }
    return false;
}

// Query 216: whether a marker's 16-bit flags carry bit n.
uint64_t MarkerHasBit(const Instance* instance, uint32_t n) {
    // Keeps the shift below within the flags' width. With targetBits 0x5, n = 2 answers 1 and n =
    // 1 answers 0.
    if (n >= 16) return 0;
    return AnyMarker(instance, [&](const ModelMarker& marker) { return (marker.targetBits >> n) & 1u; }) ? 1 : 0;
}

// Query 343: the world position of the first marker with flag bit 0, into
// the point the query is asked with.
uint64_t FirstMarkedPoint(Instance* instance) {
    Vector* point = MSG_QueryData<kQueryHookPoint>();
    if (!point || !instance->matrices) return 0;
    // Markers may come from any model, but the matrices are those of the current one, so its
    // segment count is the limit.
    const ObjectModel* current = OBJECT_GetModel(instance->object, instance->model);
    const int32_t segments = current ? current->segmentCount : 0;
    bool found = false;
    AnyMarker(instance, [&](const ModelMarker& marker) {
        if (!(marker.targetBits & 1u)) return false;
        // Ends the search with found still false: a marked point on a segment out of range answers
        // 0, and later markers are not tried.
        if (marker.segment < 0 || marker.segment >= segments) return true;
        Vector world;
        MATH_TransformPoint(&world, instance->matrices[marker.segment],
                            Vector(marker.point[0], marker.point[1], marker.point[2]));
        *point = Vector(world.x, world.y, world.z, 1.0f);
        found = true;
        return true;
    });
    return found ? 1 : 0;
}

}  // namespace

// --- Family 37 ---------------------------------------------------------------------------

void PHYSOB_PlainPropInit(Instance* instance, GameTracker*) {
    // The same function serves setup and teardown, told apart by this flag.
    if (instance->flags & INSTANCE_FLAG_DEINIT) {
        INSTANCE_FreeModelPoints(instance);
        return;
    }
    InitCommon(instance, sizeof(PlainPropRecord), PHYSOB_PlainPropState);
}

void PHYSOB_PlainPropProcess(Instance* instance, GameTracker*) {
    ProcessCommon(instance, false);
}

MessagePair* PHYSOB_PlainPropState(Instance* instance, MessagePair* message) {
    return CommonMessage(instance, message, false);
}

uint64_t PHYSOB_PlainPropQuery(Instance* instance, uint32_t code) {
    // There is no record before init or after a failed allocation, and the save and hit answers
    // below would read through a null pointer.
    if (!PHYSOB_Header(instance)) return PHYSOB_DefaultQuery(instance, code);
    switch (code) {
        case 1:
            return 32;
        case kQuerySavedData:
            return SaveAnswer(instance, kPlainSaveSize);
        case kQueryWantsRecord:
            return 1;
        case 85:
            return 0;
        case 245:
        case 246:
        case 247:
        case 248:
            return HitQuery(instance, code);
        default:
            return PHYSOB_DefaultQuery(instance, code);
    }
}

// --- Family 6 ----------------------------------------------------------------------------

void PHYSOB_AnimatedPropInit(Instance* instance, GameTracker*) {
    const AnimatedPropData* data = Data(instance);
    if (instance->flags & INSTANCE_FLAG_DEINIT) {
        // Teardown tests the same data fields as the setup below, so the speaker and the set
        // player are only removed where init added them.
        if (data->speaker) g_dialogueManager.RemoveDialogue(instance);
        INSTANCE_FreeModelPoints(instance);
        if (data->baseSet) PHYSOB_FreeAnimSetPlayer(instance);
        return;
    }
    // False means the record could not be allocated; no body, fire, speaker or sets are then
    // built.
    if (!InitCommon(instance, sizeof(AnimatedPropRecord), PHYSOB_AnimatedPropState)) return;
    // The record starts zeroed, so without this line distances would be measured from the world's
    // origin.
    static_cast<AnimatedPropRecord*>(instance->classData)->remembered = instance->position;
    if (data->body && (instance->object->flags2 & kObjectMayBuildBody)) {
        // Existing physics goes first, so the body described by the data block replaces it instead
        // of joining it.
        PHYS_FreeInstancePhysics(instance);
        PHYS_CreateInstanceBody(instance, 0, data->body.Get(), nullptr);
    }
    // Either the data block or the object's flag gives the prop a fire state, but only the data
    // block configures it further.
    if (data->fire || (instance->object->flags2 & kObjectFlammable)) {
        PHYSOB_CreateFlammableState(instance);
        if (data->fire) PHYSOB_ConfigureFlammable(instance, data->fire.Get());
    }
    if (data->speaker) g_dialogueManager.AddDialogue(instance, data->speaker.Get());
    if (data->partMasks) PHYSOB_ApplyRandomParts(instance, data->partMasks.Get());
    if (data->baseSet) {
        // The player has to exist before the first set can be started on it.
        PHYSOB_CreateAnimSetPlayer(instance);
        PHYSOB_StartAnimSets(instance, data->baseSet.Get());
    }
    PHYSOB_SettleActivationRange(instance, kPropRange);
}

void PHYSOB_AnimatedPropProcess(Instance* instance, GameTracker*) {
    ProcessCommon(instance, true);
    auto* record = static_cast<AnimatedPropRecord*>(instance->classData);
    if (!record || !(instance->flags3 & kThirdFlagNear)) return;
    const float dx = instance->position.x - record->remembered.x, dy = instance->position.y - record->remembered.y,
                dz = instance->position.z - record->remembered.z;
    const AnimSetPlayer* player = instance->animSetPlayer;
    // Compares squares and so needs no root: an offset of (30, 40, 0) gives 2500, which is not
    // over the limit, while (30, 41, 0) gives 2581 and clears the flag. Reaching a final set
    // clears it at any distance.
    if (dx * dx + dy * dy + dz * dz > kNearDistance * kNearDistance ||
        (player && player->currentSet && (player->currentSet->flags & kSetFinal)))
        instance->flags3 &= ~kThirdFlagNear;
}

MessagePair* PHYSOB_AnimatedPropState(Instance* instance, MessagePair* message) {
    const AnimatedPropData* data = Data(instance);
    MessagePair* result = message;
    const uint32_t code = message->code;
    switch (code) {
        case kMsgIndexedAnim:
            // With a count of 3, the indexes 0 to 2 trigger an animation; a larger one does
            // nothing but still counts as handled.
            if (message->data < uint32_t(data->indexedCount)) Trigger(instance, data->indexed[message->data]);
            result = nullptr;
            break;
        case kMsgMarkOn:
            instance->flags3 |= kThirdFlagMarked;
            result = nullptr;
            break;
        case kMsgMarkOff:
            instance->flags3 &= ~kThirdFlagMarked;
            result = nullptr;
            break;
        case kMsgSetVelocity:
            if (instance->physicsBody) {
                const auto* v = reinterpret_cast<const Vector*>(PHYSOB_Payload(instance, code, message->data, 12));
                if (v)
                    PHYS_SetBodyLinearVel(instance->physicsBody, Vector(v->x * kVelocityPerFrame,
                                                                        v->y * kVelocityPerFrame,
                                                                        v->z * kVelocityPerFrame));
            }
            result = nullptr;
            break;
        case kMsgWakeBody:
            if (RigidBody* body = instance->physicsBody) {
                if (message->data == 0)
                    PHYS_DisableBody(body);
                else
                    PHYS_EnableBody(body);
            }
            result = nullptr;
            break;
        case kMsgPhysicsImpulse:
            PHYSOB_ApplyShove(instance, message->data);
            result = nullptr;
            break;
        case kMsgShowPartsAlso:
            SwitchCollision(instance, message->data);
            result = nullptr;
            break;
        default:
            // Returns the message itself when the shared handler does not know the code either,
            // which tells the caller it is unhandled.
            result = CommonMessage(instance, message, true);
            break;
    }
    // Every message goes on to the fire and the sets; a restore already did.
    if (code != kMsgRestoreState) {
        // The fire and the sets get a copy, so nothing they write to it reaches the caller's
        // message or the next lines here.
        MessagePair copy = *message;
        if (instance->flammableState) PHYSOB_FlammableMessage(instance, &copy);
        if (instance->animSetPlayer) PHYSOB_AnimSetMessage(instance, &copy);
    }
    // Unlike the fire and the sets, the speaker is also told of restores here. Its handling has no
    // effect on the result.
    if (data->speaker) g_dialogueManager.HandleMessage(instance, code, int32_t(message->data));
    return result;
}

uint64_t PHYSOB_AnimatedPropQuery(Instance* instance, uint32_t code) {
    const AnimatedPropData* data = Data(instance);
    if (!PHYSOB_Header(instance)) return PHYSOB_DefaultQuery(instance, code);
    // Cases that break have the fire's and the sets' answers merged in at the end; cases that
    // return keep their answer untouched. Choose between the two with care when adding a code.
    uint64_t answer = 0;
    switch (code) {
        case 1:
            answer = 32;
            break;
        case 11:
            // A negative segment answers 0 and a positive one gives that segment's matrix, if the
            // current model has it. Segment 0 takes the default answer.
            if (data->matrixSegment < 0 || !instance->matrices) return 0;
            if (data->matrixSegment > 0) {
                const ObjectModel* model = OBJECT_GetModel(instance->object, instance->model);
                if (!model || data->matrixSegment >= model->segmentCount) return 0;
                return MSG_Word(&instance->matrices[data->matrixSegment]);
            }
            answer = PHYSOB_DefaultQuery(instance, code);
            break;
        case kQuerySavedData:
            return SaveAnswer(instance, sizeof(PropSave));
        case 29:
            answer = (instance->flags2 & 0x2) ? 0 : 100;
            break;
        case 45:
            answer = static_cast<AnimatedPropRecord*>(instance->classData)->variant;
            break;
        case kQueryWantsRecord:
            answer = 1;
            break;
        case 85:
            answer = 0;
            break;
        case 208:
            answer = data->body.Raw();
            break;
        case 216:
            return MarkerHasBit(instance, INSTANCE_GetQueryData());
        case kQueryHookPoint:
            return FirstMarkedPoint(instance);
        case 211:
            answer = MSG_Word(MSG_PushVector(PHYSOB_AimSphereOffset(instance)));
            break;
        case 215:
            return PHYSOB_DefaultQuery(instance, code);
        case 231:
            return data->setList.Raw();
        case 232:
            return data->entryList.Raw();
        case 245:
        case 246:
        case 247:
        case 248:
            answer = HitQuery(instance, code);
            break;
        case 250:
            return instance->physicsBody && PHYS_IsBodyDisabled(instance->physicsBody) ? 1 : 0;
        case 301:
            answer = data->speaker.Raw();
            break;
        case 302:
        case 303:
        case 304:
            // Widened through a signed type, so a negative answer keeps its sign: -1 becomes all
            // ones in 64 bits.
            answer = data->speaker ? uint64_t(int64_t(g_dialogueManager.Query(instance, code))) : 0;
            break;
        default:
            answer = PHYSOB_DefaultQuery(instance, code);
            break;
    }
    // The answers are joined bit by bit, which keeps a value intact only if the other sources give
    // 0: 4 and 1 would come out as 5.
    if (instance->flammableState) answer |= PHYSOB_FlammableQuery(instance, code);
    if (instance->animSetPlayer) answer |= PHYSOB_AnimSetQuery(instance, code);
    return answer;
}

void PHYSOB_ApplyIntroPartMask(Instance* instance, void* data) {
    INSTANCE_ApplyModelSettings(instance, data);
    uint32_t mask;
    // The word at byte 24 is the 32-bit address of a part mask. Zero means there is none, and the
    // parts stay as the model settings left them.
    memcpy(&mask, static_cast<const uint8_t*>(data) + 24, 4);
    if (mask) PHYSOB_ApplyPartMask(instance, reinterpret_cast<const uint32_t*>(uintptr_t(mask)));
}

// Checks the plain fields first, then gathers sets from baseSet, from the set list and from the
// links in entries, and checks each gathered set once. Counts are tested before they size an array
// or move a pointer, and records before their fields are read; new checks should keep that order.
void PHYSOB_CheckAnimatedPropData(const SectionBounds& bounds, const AnimatedPropData* data) {
    if (data->indexedCount < 0 || data->indexedCount > kMaxIndexedAnims)
        bounds.Fail("data block", "has an indexed animation count outside 0 to 8");
    bounds.Record(data->body.Get(), "body description", true);
    PHYSOB_CheckFlammableConfig(bounds, data->fire.Get());
    bounds.Record(data->speaker.Get(), "speaker", true);
    PHYSOB_CheckPartMaskList(bounds, data->partMasks.Get());
    // The sets and their entries: each record with its tag, its lists in the
    // file, and every set an entry leads to checked the same way.
    const SectionBounds probe = bounds.Unrecorded();
    auto checkEntry = [&](const AnimSetEntry* e) {
        // The record's bounds come first, since even its tag may only be read once it is known to
        // lie inside.
        bounds.Record(e, "animation set entry", false);
        if (e->tag != kAnimSetEntryTag) bounds.Fail("animation set entry", "lacks its tag");
        bounds.Record(e->areaHit.Get(), "area-hit record", true);
        if (e->keyCount > 32) bounds.Fail("key list", "is longer than 32 keys");
        if (e->keyCount) bounds.Array(e->keys.Get(), int64_t(e->keyCount), "key list");
    };
    std::vector<const AnimSet*> sets;
    // Adds a set only once. Sets may lead back to each other through their entries, and without
    // this test such a loop would keep adding work until the limit is hit.
    auto addSet = [&](const AnimSet* set) {
        for (const AnimSet* seen : sets)
            if (seen == set) return;
        if (sets.size() >= kMaxCheckedSets) bounds.Fail("animation sets", "are too many");
        sets.push_back(set);
    };
    if (data->baseSet) addSet(data->baseSet.Get());
    // The sets lie back to back, each followed by its entry pointers, so the next begins right
    // after the last pointer: with 3 entries, 12 bytes past the first one. The list ends at the
    // first record without the set tag.
    for (const AnimSet* set = data->setList.Get(); set;) {
        // Only the tag's two bytes are checked at this point, because what follows the last set
        // need not be a full set.
        probe.Bytes(set, 2, 2, "animation set list");
        if (set->tag != kAnimSetTag) break;
        bounds.Record(set, "animation set", false);
        // Has to precede the step at the end of the loop, which uses the count to find the next
        // set.
        if (set->entryCount < 0 || set->entryCount > 32) bounds.Fail("animation set", "has an entry count outside 0 to 32");
        addSet(set);
        set = reinterpret_cast<const AnimSet*>(ANIMSET_Entries(set) + set->entryCount);
    }
    // Goes by index and asks for the size each time, because addSet may append during the loop,
    // and a growing vector would invalidate iterators.
    for (size_t i = 0; i < sets.size(); ++i) {
        const AnimSet* set = sets[i];
        bounds.Record(set, "animation set", false);
        if (set->tag != kAnimSetTag) bounds.Fail("animation set", "lacks its tag");
        if (set->entryCount < 0 || set->entryCount > 32) bounds.Fail("animation set", "has an entry count outside 0 to 32");
        if (set->partCount < 0) bounds.Fail("animation set", "has a negative part count");
        if (set->partCount) bounds.Array(set->parts.Get(), set->partCount, "part list");
        bounds.Record(set->interactionA.Get(), "interaction record", true);
        bounds.Record(set->interactionB.Get(), "interaction record", true);
        const Ptr32<AnimSetEntry>* entries = bounds.Array(ANIMSET_Entries(set), set->entryCount, "animation set");
        for (int32_t k = 0; k < set->entryCount; ++k) {
            // Entries are reached through pointers, and a null one is refused because checkEntry
            // reads the record it is given.
            if (!entries[k]) bounds.Fail("animation set", "names a missing entry");
            checkEntry(entries[k].Get());
            // Queues the set this entry leads to; the outer loop reaches it later unless it is
            // already listed.
            if (const AnimSet* next = entries[k]->next.Get()) addSet(next);
        }
    }
    // This list holds the entries themselves, one directly after another, and like the set list it
    // ends at the first wrong tag.
    for (const AnimSetEntry* e = data->entryList.Get(); e; ++e) {
        probe.Bytes(e, 2, 2, "animation set entry list");
        if (e->tag != kAnimSetEntryTag) break;
        checkEntry(e);
    }
}

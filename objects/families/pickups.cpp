/*
 * Runs two kinds of animated object that react to the player. The first attaches itself to whoever
 * picks it up and is removed when an animation end arrives afterwards; the second is activated,
 * waits for its animation to end, then rests open or returns to idle. Both share the helpers that
 * allocate a zeroed record, play animations in section 0 and turn a raised end flag into a
 * kMsgAnimEnd message, so state changes that depend on an animation happen in the message
 * handlers, not in the process functions. The second kind also saves and restores its open state
 * and switches collision parts on and off.
 */
#include "objects/families/pickups.h"

#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "core/memory/allocator.h"
#include "objects/anim_sets.h"
#include "objects/physob_events.h"
#include "objects/physob_queries.h"
#include "player/player_object.h"
#include "world/instance/attachment.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/save/saved_memory.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

struct OneShotPickupRecord {
    PhysObHeader header;
    uint8_t taken;
};

// The state lasts until a message changes it, while the low frame bits are events that
// PHYSOB_TwoWayProcess wipes on its next call. Queries 183 to 186 read those bits.
struct TwoWayRecord {
    PhysObHeader header;
    int32_t state;
    uint16_t frameFlags;  // bit 0 activation started, 1 way 1 done, 3 way 2 done
    PhysObHitRecord hit;
};

// An animation number of 255 in the data means there is none to play.
constexpr uint8_t kNoAnim = 255;
constexpr float kObjectRange = 2048.0f;
constexpr int32_t kAnimModeOnce = 2;
constexpr int32_t kAnimModeLoop = 1;
// Tested against the interaction flags in the common data head, unlike the other kTwoWay bits,
// which are tested against the flags field of TwoWayData.
constexpr uint16_t kTwoWayAnimated = 0x8000;
constexpr uint32_t kFrameActivated = 0x1, kFrameWay1Done = 0x2, kFrameWay2Done = 0x8;
constexpr uint32_t kPlayerSecondUseMode = 0x40000;
constexpr uint32_t kInstanceFlagRequested = 0x8;

// The cast is not checked against the family, so the caller must name the record type that its own
// init allocated.
template <class Record>
Record* RecordOf(const Instance* instance) {
    return PHYSOB_Header(instance) ? static_cast<Record*>(instance->classData) : nullptr;
}

// Clearing the block makes a pickup start as not taken and a two-way object start with state 0 and
// no frame bits. On a failed allocation nothing is stored in classData, and the inits stop there.
template <class Record>
Record* NewRecord(Instance* instance) {
    auto* record = static_cast<Record*>(MEM_Alloc(sizeof(Record)));
    if (!record) return nullptr;
    memset(static_cast<void*>(record), 0, sizeof(Record));
    record->header.flags = kPhysObInitialFlags;
    instance->classData = record;
    return record;
}

// With 255 nothing is touched: the animation that was playing goes on in the mode it had.
void PlayOnce(Instance* instance, uint8_t anim) {
    if (anim == kNoAnim) return;
    INSTANCE_PlayAnim(instance, 0, anim, 0, 0);
    PHYSOB_SetPlayMode(instance, kAnimModeOnce);
}

// Has to run before the first PlayOnce, since the animations here are played in section 0. The
// instance is passed as the handler's context.
void GiveSection(Instance* instance) {
    INSTANCE_SetAnimSectionCount(instance, 1);
    INSTANCE_SetAnimEventHandler(instance, 0, PHYSOB_AnimEventCallback, instance);
}

// Advances the animation and tells the state when it ended.
void AdvanceAndReport(Instance* instance) {
    PhysObHeader* header = PHYSOB_Header(instance);
    // An end flag that is already up is reported first, without advancing the animation any
    // further.
    if (!(header->flags & kPhysObAnimEnded)) INSTANCE_UpdateAnimation(instance);
    // Fetched again and tested for null, because the update in between can run event callbacks.
    header = PHYSOB_Header(instance);
    if (header && (header->flags & kPhysObAnimEnded)) {
        // Lowered before posting, so one animation end yields one message and the next call
        // advances again.
        header->flags &= ~kPhysObAnimEnded;
        MSG_Post<kMsgAnimEnd>(instance, 0);
    }
}

const PickupData* Pickup(const Instance* instance) {
    return reinterpret_cast<const PickupData*>(PHYSOB_Data(instance));
}

const TwoWayData* TwoWay(const Instance* instance) {
    return reinterpret_cast<const TwoWayData*>(PHYSOB_Data(instance));
}

// Reads the data block without a null test; the functions here call it only once they hold a
// record.
bool TwoWayAnimated(const Instance* instance) {
    return (TwoWay(instance)->head.interactionFlags & kTwoWayAnimated) != 0;
}

// Differs from PartsOff just in the subtype 8 switch; the subtype 9 records get 0, 0 in both.
void PartsOn(Instance* instance) {
    PHYSOB_SwitchSubtype8Records(instance, 1, 1);
    PHYSOB_SwitchSubtype9Records(instance, 0, 0);
}

void PartsOff(Instance* instance) {
    PHYSOB_SwitchSubtype8Records(instance, 0, 0);
    PHYSOB_SwitchSubtype9Records(instance, 0, 0);
}

// The switches of activation and open state 3 (bits 3 and 5) or of open
// state 4 (bits 4 and 6).
void SwitchParts(Instance* instance, uint16_t onBit, uint16_t offBit) {
    const uint16_t flags = TwoWay(instance)->flags;
    // Overrides the on and off bits: with kTwoWayNoParts set, no part is switched from here.
    if (flags & kTwoWayNoParts) return;
    if (flags & onBit) PartsOn(instance);
    // Runs after the on case, so if the data sets both bits the parts end up off.
    if (flags & offBit) PartsOff(instance);
}

void SetTwoWayState(Instance* instance, TwoWayRecord* record, int32_t state) {
    // Traced before the assignment, while the record still holds the old state.
    PHYSOB_TraceState(instance, "state", record->state, state);
    record->state = state;
}

}  // namespace

// --- Family 38 ---------------------------------------------------------------------------

void PHYSOB_PickupInit(Instance* instance, GameTracker*) {
    if (instance->flags & INSTANCE_FLAG_DEINIT) return;
    PHYSOB_SetActivationRange(instance, kObjectRange);
    if (!NewRecord<OneShotPickupRecord>(instance)) return;
    PHYSOB_SetState(instance, PHYSOB_PickupState, 0);
    GiveSection(instance);
    PlayOnce(instance, Pickup(instance)->restAnim);
}

void PHYSOB_PickupProcess(Instance* instance, GameTracker* tracker) {
    // AdvanceAndReport uses the header at once without testing it, so an instance whose init
    // failed must be turned away here.
    if (!PHYSOB_Header(instance)) return;
    AdvanceAndReport(instance);
    PHYSOB_CommonProcess(instance, tracker);
}

// Two messages carry the whole life of a pickup: an attach marks it taken, and the first animation
// end after that removes the instance. Other codes are handed back.
MessagePair* PHYSOB_PickupState(Instance* instance, MessagePair* message) {
    OneShotPickupRecord* record = RecordOf<OneShotPickupRecord>(instance);
    if (!record) return message;
    switch (message->code) {
        case kMsgAttach: {
            // A pickup can be taken once; a later attach is swallowed without changing its holder.
            if (record->taken) return nullptr;
            // The attach record names the picker and its attach point.
            const InstancePairPayload* attach = MSG_Read<kMsgAttach>(message->code, message->data);
            if (!attach) return nullptr;
            const int32_t point = attach->c;
            Instance* picker = PHYSOB_PayloadInstance(attach->other.Raw());
            if (!picker) return nullptr;
            // Any earlier parent is let go first, so the pickup hangs from the picker alone.
            if (instance->parent) INSTANCE_Detach(instance);
            INSTANCE_AttachAtPoint(instance, picker, int32_t(point));
            PHYSOB_TraceState(instance, "taken", 0, 1);
            record->taken = 1;
            // Drops an end left over from the rest animation. Without this the next process call
            // would report it with taken already set, and the pickup would be removed before its
            // pickup animation had run.
            record->header.flags &= ~kPhysObAnimEnded;
            const uint8_t anim = Pickup(instance)->pickupAnim;
            // With 255 no new animation starts, yet removal still waits for a kMsgAnimEnd.
            if (anim != kNoAnim) {
                INSTANCE_PlayAnim(instance, 0, anim, 0, 0);
                PHYSOB_SetPlayMode(instance, kAnimModeLoop);
            }
            return nullptr;
        }
        case kMsgAnimEnd:
            // The end of the rest animation also arrives here; with taken still 0 it is ignored
            // and the pickup stays in place.
            if (record->taken) INSTANCE_KillIfAlive(instance);
            return nullptr;
        default:
            return message;
    }
}

uint64_t PHYSOB_PickupQuery(Instance* instance, uint32_t code) {
    const OneShotPickupRecord* record = RecordOf<OneShotPickupRecord>(instance);
    if (!record) return PHYSOB_DefaultQuery(instance, code);
    switch (code) {
        case 73:
            return record->taken ? 0 : 1;
        case 74:
            return Pickup(instance)->amount;
        case 75:
            return uint32_t(Pickup(instance)->kind);
        case 85:
            // The opposite of query 73: an untaken pickup answers 1 there and 0 here.
            return record->taken ? 1 : 0;
        default:
            return PHYSOB_DefaultQuery(instance, code);
    }
}

// --- Family 3 ----------------------------------------------------------------------------

void PHYSOB_TwoWayInit(Instance* instance, GameTracker*) {
    if (instance->flags & INSTANCE_FLAG_DEINIT) return;
    TwoWayRecord* record = NewRecord<TwoWayRecord>(instance);
    if (!record) return;
    const TwoWayData* data = TwoWay(instance);
    if (TwoWayAnimated(instance)) {
        GiveSection(instance);
        // Animation 0 is started before the idle one so that it remains when idleAnim is 255. When
        // there is an idle animation, cancelling the blend below makes the object show it at once
        // instead of easing over from animation 0.
        PlayOnce(instance, 0);
        PlayOnce(instance, data->idleAnim);
        if (instance->anim && instance->anim->count > 0) instance->anim->sections[0].CancelBlend();
    }
    PHYSOB_InitHitRecord(&record->hit);
    PHYSOB_SetState(instance, PHYSOB_TwoWayState, 0);
    // Parts are set explicitly one way or the other, so that the collision records match the data
    // from the start. Objects without collision lists have nothing to switch.
    if (instance->collisionLists && !(data->flags & kTwoWayNoParts)) {
        if (data->flags & kTwoWayPartsOffAtInit)
            PartsOff(instance);
        else
            PartsOn(instance);
    }
    PHYSOB_SettleActivationRange(instance, kObjectRange);
}

void PHYSOB_TwoWayProcess(Instance* instance, GameTracker*) {
    TwoWayRecord* record = RecordOf<TwoWayRecord>(instance);
    if (!record) return;
    // Keeps the top four bits and clears the low twelve, so 0x0003 becomes 0. It comes before the
    // pause test, so old events vanish even while paused, and before the animation step, so a bit
    // set after this point can be queried until the next call.
    record->frameFlags &= 0xF000;
    if (record->header.flags & kPhysObPaused) return;
    if (TwoWayAnimated(instance)) AdvanceAndReport(instance);
}

// Activation puts the object in an activating state, and the animation end that follows decides
// between idle and open. Null is returned for messages taken, including those ignored because of a
// pause or a missing payload.
MessagePair* PHYSOB_TwoWayState(Instance* instance, MessagePair* message) {
    TwoWayRecord* record = RecordOf<TwoWayRecord>(instance);
    if (!record) return message;
    const TwoWayData* data = TwoWay(instance);
    switch (message->code) {
        case kMsgActivate:
            if (record->header.flags & kPhysObPaused) return nullptr;
            // The message data goes on to the section as its value. When it is zero, or there is
            // no activation animation, only this step is skipped: the state, the frame bit and the
            // parts below still change.
            if (message->data != 0 && data->activateAnim != kNoAnim) {
                PlayOnce(instance, data->activateAnim);
                INSTANCE_SetAnimSectionValue(instance, 0, message->data);
            }
            record->frameFlags |= kFrameActivated;
            SetTwoWayState(instance, record, TWOWAY_ACTIVATING_1);
            SwitchParts(instance, kTwoWayPartsOnActivate, kTwoWayAllOffActivate);
            // An intro of the sound kind sets its sound environment again.
            PHYSOB_ApplyIntroSoundEnvironment(instance);
            return nullptr;
        case kMsgAnimEnd:
            // Ends that arrive in other states, such as those of the idle or open animation, match
            // neither branch and change nothing.
            if (record->state == TWOWAY_ACTIVATING_1) {
                if (data->flags & kTwoWayWay1Returns) {
                    PlayOnce(instance, data->idleAnim);
                    SetTwoWayState(instance, record, TWOWAY_IDLE);
                } else {
                    PlayOnce(instance, data->openAnim[0]);
                    SetTwoWayState(instance, record, TWOWAY_OPEN_1);
                }
                // Set whether the object stayed open or went back to idle, so a query for the
                // finished way does not depend on kTwoWayWay1Returns.
                record->frameFlags |= kFrameWay1Done;
            } else if (record->state == TWOWAY_ACTIVATING_2) {
                if (data->flags & kTwoWayWay2Returns) {
                    PlayOnce(instance, data->idleAnim);
                    SetTwoWayState(instance, record, TWOWAY_IDLE);
                } else {
                    PlayOnce(instance, data->openAnim[1]);
                    SetTwoWayState(instance, record, TWOWAY_OPEN_2);
                }
                record->frameFlags |= kFrameWay2Done;
            }
            return nullptr;
        case kMsgActionDone:
            instance->flags |= kInstanceFlagRequested;
            return nullptr;
        case kMsgResume:
            record->header.flags &= ~kPhysObPaused;
            return nullptr;
        case kMsgPause:
            record->header.flags |= kPhysObPaused;
            return nullptr;
        case kMsgHit:
            PHYSOB_RecordHitMessage(instance, message->data, &record->hit);
            return nullptr;
        case kMsgRestoreState: {
            // Four bytes, the size of the state that kQuerySavedData writes; the two must change
            // together.
            const uint8_t* saved = PHYSOB_RestorePayload(instance, message->data, 4);
            if (!saved) return nullptr;
            int32_t state;
            memcpy(&state, saved, 4);
            // Only the open states are restored. Any other saved value leaves the object as init
            // set it, so one saved halfway through activation comes back unactivated. The parts
            // are switched as for that way, but no frame bit is raised.
            if (state == TWOWAY_OPEN_1) {
                SetTwoWayState(instance, record, state);
                SwitchParts(instance, kTwoWayPartsOnActivate, kTwoWayAllOffActivate);
                PlayOnce(instance, data->openAnim[0]);
            } else if (state == TWOWAY_OPEN_2) {
                SetTwoWayState(instance, record, state);
                SwitchParts(instance, kTwoWayPartsOnOpen2, kTwoWayAllOffOpen2);
                PlayOnce(instance, data->openAnim[1]);
            }
            return nullptr;
        }
        case kMsgAnimRequest:
        case kMsgPlayAnimRow:
        case kMsgSetAnimMode:
            // An object without the animated bit was given no section by init, so the request is
            // handed back instead of being played.
            if (!TwoWayAnimated(instance)) return message;
            PHYSOB_AnimRequestMessage(instance, message->code, message->data);
            return nullptr;
        default:
            return message;
    }
}

uint64_t PHYSOB_TwoWayQuery(Instance* instance, uint32_t code) {
    const TwoWayRecord* record = RecordOf<TwoWayRecord>(instance);
    if (!record) return PHYSOB_DefaultQuery(instance, code);
    const TwoWayData* data = TwoWay(instance);
    const bool open = record->state == TWOWAY_OPEN_1 || record->state == TWOWAY_OPEN_2;
    const bool paused = (record->header.flags & kPhysObPaused) != 0;
    switch (code) {
        case 2:
            // The test covers both the pointer and the flag: 0 is answered just when a player
            // exists and has the mode set, and 0x80 also when there is no player.
            return gPlayer && (gPlayer->contactFlags & kPlayerSecondUseMode) ? 0 : 0x80;
        case 4:
        case 85:
            return 0;
        case 20:
            return MSG_Word(data);
        case kQuerySavedData: {
            // One buffer serves every two-way object, so the next saved-data query overwrites it
            // and the caller has to copy the block first. The state goes in after the first 16
            // bytes.
            static SaveRecordBuffer buffer;
            uint8_t* block = SAVE_GetRecordBuffer(&buffer, 4);
            memcpy(block + 16, &record->state, 4);
            return MSG_Word(block);
        }
        case 24:
            // Exact opposite of query 25. An object that is still activating and not paused counts
            // as not open and answers 1.
            return paused || open ? 0 : 1;
        case 25:
            return paused || open ? 1 : 0;
        case 43:
            return record->state == TWOWAY_ACTIVATING_1 || record->state == TWOWAY_ACTIVATING_2 ? 1 : 0;
        case 72:
            return MSG_Word(&data->interaction);
        case kQueryWantsRecord:
            return 1;
        case 146:
            // 255 stands for no value and becomes -1, widened with its sign so all 64 bits are
            // set; a value such as 7 comes back as 7.
            return uint64_t(int64_t(data->queryValue == 255 ? -1 : data->queryValue));
        case 183:
        case 184:
        case 185:
        case 186:
            // Answers the bit in its place, not 0 or 1: query 184 gives 2 and query 186 gives 8
            // when set, so callers should test for nonzero.
            return record->frameFlags & (1u << (code - 183));
        case 245:
        case 246:
        case 247:
        case 248:
            return PHYSOB_HitRecordQuery(&record->hit, code);
        default:
            return PHYSOB_DefaultQuery(instance, code);
    }
}

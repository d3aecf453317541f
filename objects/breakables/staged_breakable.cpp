/*
 * Runs a breakable that wears down through a list of stages, each with its own animations, and
 * that can also be closed (dormant) and opened again. Hits, impacts, keys and open or close orders
 * arrive as messages at the state handler, which changes health or state. The per-frame process
 * then compares health with the previous frame's, picks the stage and animation, and finishes a
 * break. Ended animations are posted back as messages, and these carry opening, closing and
 * breaking to their next state. Init has to run first, since the other entry points work from the
 * record it stores in classData.
 */
#include "objects/breakables/staged_breakable.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "ai/enemy_family.h"
#include "core/math/angles.h"
#include "core/memory/allocator.h"
#include "core/resources/section_bounds.h"
#include "objects/anim_sets.h"
#include "objects/physob_events.h"
#include "objects/physob_queries.h"
#include "physics/rigid_body.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/save/saved_memory.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr float kStagedRange = 6000.0f;
// Stands for no animation. StageAnim answers it for an index outside the stage list, and
// BreakStaged tests a stage's own break animation against it.
constexpr uint8_t kNoAnim = 255;
constexpr uint32_t kInstanceHidden = 0x800;
constexpr uint32_t kSecondFlagsHidden = 0x20000002;
constexpr uint32_t kThirdFlagsInSet = 0x20;
constexpr uint32_t kKindMaskPhysical = 0x20;
constexpr uint32_t kHitKindBreak = 3;
constexpr char kCollectableHolder[] = "collectableholder";

const StagedBreakableData* Data(const Instance* instance) {
    return reinterpret_cast<const StagedBreakableData*>(PHYSOB_Data(instance));
}

bool Paused(const StagedBreakableRecord* record) {
    return (record->common.header.flags & kPhysObPaused) != 0;
}

int32_t Now() {
    return g_gameTracker.gameTimeMs;
}

// Changes the record's state, not the message handler, which PHYSOB_SetState installs at init. The
// trace comes first because it needs the old value.
void SetState(Instance* instance, StagedBreakableRecord* record, int16_t state) {
    PHYSOB_TraceState(instance, "state", record->common.state, state);
    record->common.state = state;
}

void SetStage(Instance* instance, StagedBreakableRecord* record, int32_t stage) {
    PHYSOB_TraceState(instance, "stage", record->stage, stage);
    record->stage = uint8_t(stage);
}

// The member pointer picks which of a stage's animations to read, so one bounds check in
// PHYSOB_StageAt serves them all.
uint8_t StageAnim(const Instance* instance, int32_t stage, uint8_t BreakStage::*field) {
    const BreakStage* s = PHYSOB_StageAt(instance, stage);
    return s ? s->*field : kNoAnim;
}

void OpenModel(Instance* instance) {
    INSTANCE_SetModel(instance, Data(instance)->openModel);
}

// Leaves health and stage alone, so a later opening shows the idle animation of the stage the
// object had reached.
void CloseDown(Instance* instance, StagedBreakableRecord* record) {
    INSTANCE_SetModel(instance, Data(instance)->closedModel);
    PHYSOB_SetBreakPartsIntact(instance);
    SetState(instance, record, STAGED_DORMANT);
}

int32_t StageOf(const Instance* instance, const StagedBreakableRecord* record) {
    const StagedBreakableData* data = Data(instance);
    return PHYSOB_StageFromHealth(data->stageCount, record->common.health, float(data->common.maxHealth),
                                  (data->flags & kStagedLastIsBroken) != 0);
}

// Turns the end of an animation into one kMsgAnimEnd. If the ended flag is already up, the
// animation is not advanced again before the end is reported. The flag is cleared before the post,
// so the same end is not reported again next frame.
void AdvanceAndReport(Instance* instance) {
    PhysObHeader* header = PHYSOB_Header(instance);
    if (!(header->flags & kPhysObAnimEnded)) INSTANCE_UpdateAnimation(instance);
    // The header is looked up again because the update can run the animation event callback, so
    // the earlier pointer is not relied on.
    header = PHYSOB_Header(instance);
    if (header && (header->flags & kPhysObAnimEnded)) {
        header->flags &= ~kPhysObAnimEnded;
        MSG_Post<kMsgAnimEnd>(instance, 0);
    }
}

bool IsCollectableHolder(const Instance* instance) {
    const char* name = instance->object && instance->object->name ? instance->object->name.Get() : "";
    // Taking one off sizeof leaves out the terminator, which makes this a prefix match without
    // regard to case: 17 letters are compared, so "CollectableHolder02" also counts.
    return strncasecmp(name, kCollectableHolder, sizeof kCollectableHolder - 1) == 0;
}

// The maximum health the stages count, written into the shared block as
// the family always has (every object of the kind reads the same value).
void CountStages(Instance* instance, StagedBreakableRecord* record) {
    // In hit-counting mode each accepted hit costs 1.0, so the maximum health is the number of
    // hits the object takes. A last stage that only shows the wreck is not counted: 4 stages with
    // kStagedLastIsBroken give a maximum of 3.
    const StagedBreakableData* data = Data(instance);
    if (!(data->flags & kStagedCountsHits)) return;
    int32_t count = data->stageCount;
    if (data->flags & kStagedLastIsBroken) --count;
    const uint16_t maximum = uint16_t(count < 0 ? 0 : count);
    auto* block = const_cast<StagedBreakableData*>(data);
    block->common.maxHealth = maximum;
    // The 0.01 taken off makes every hit cross a stage border. With 4 stages, the last one broken,
    // health 2.99 is stage 0, 1.99 stage 1 and 0.99 stage 2, and the third hit takes it below
    // zero. Starting from exactly 3.0, the first hit would leave 2.0, which is still stage 0.
    record->common.health = float(maximum) - 0.01f;
    record->previousHealth = record->common.health;
}

// Init steps 3 to 5, shared with the rebuild.
void Reset(Instance* instance, StagedBreakableRecord* record) {
    // Expects classData to be set and the record's old state and stage to be readable, since both
    // setters trace them.
    const StagedBreakableData* data = Data(instance);
    OpenModel(instance);
    SetState(instance, record, STAGED_ACTIVE);
    record->common.health = float(data->common.maxHealth);
    SetStage(instance, record, 0);
    record->previousHealth = record->common.health;
    record->common.regenClock = Now();
    // Zero means no key: kMsgTryKey then opens nothing until PHYSOB_ApplyIntroKey gives one.
    record->key = 0;
    INSTANCE_SetAnimSectionCount(instance, 1);
    INSTANCE_SetAnimEventHandler(instance, 0, PHYSOB_AnimEventCallback, instance);
    PHYSOB_PlayAnimOnce(instance, StageAnim(instance, 0, &BreakStage::idleAnim));
    PHYSOB_SetBreakPartsIntact(instance);
    instance->flags |= 0x1000;
    // Has to come after health is filled from the data, because in hit-counting mode it replaces
    // both the maximum and the health just set.
    CountStages(instance, record);
}

void Hide(Instance* instance) {
    instance->flags |= kInstanceHidden;
    instance->flags2 |= kSecondFlagsHidden;
}

// Acts on two of the results only. Plain damage (2) needs nothing here, because
// PHYSOB_UpdateBreakStage notices the lower health in the next process and picks the animation; a
// repeated hit (4) is dropped.
void ApplyHit(Instance* instance, StagedBreakableRecord* record, const HitPayload* hit, uint32_t code, bool force) {
    const bool full = (Data(instance)->flags & kStagedCountsHits) != 0;
    const int32_t result = PHYSOB_ApplyBreakDamage(instance, hit, code, force, full);
    if (result == 0)
        PHYSOB_BreakStaged(instance, false);
    else if (result == 3)
        PHYSOB_PlayAnimLooped(instance, StageAnim(instance, record->stage, &BreakStage::refusedAnim));
}

// Reads back the 8 bytes that kQuerySavedData writes: the group (0 open, 1 broken, 2 dormant),
// then the health. They are copied out with memcpy, so the saved block needs no alignment.
void Restore(Instance* instance, StagedBreakableRecord* record, uint32_t data) {
    const uint8_t* saved = PHYSOB_RestorePayload(instance, data, 8);
    if (!saved) return;
    int32_t group;
    float health;
    memcpy(&group, saved, 4);
    memcpy(&health, saved + 4, 4);
    record->common.health = health;
    OpenModel(instance);
    const StagedBreakableData* block = Data(instance);
    if (group == 1) {
        // The next process treats this like a fresh break: it shows the last stage or hides the
        // object, and takes it out of the proximity set.
        SetState(instance, record, STAGED_BROKEN);
        if (block->flags & kStagedLastIsBroken) {
            record->common.health = 0.0f;
            PHYSOB_PlayAnimOnce(instance, StageAnim(instance, block->stageCount - 1, &BreakStage::idleAnim));
            PHYSOB_SetBreakPartsOff(instance);
        } else {
            Hide(instance);
        }
    } else if (group == 0) {
        SetStage(instance, record, StageOf(instance, record));
        PHYSOB_PlayAnimOnce(instance, StageAnim(instance, record->stage, &BreakStage::idleAnim));
        SetState(instance, record, STAGED_ACTIVE);
    } else if (group == 2) {
        // The stage is worked out even though the closed model is shown, because opening later
        // plays the idle animation of record->stage.
        SetStage(instance, record, StageOf(instance, record));
        CloseDown(instance, record);
    }
    // Without this the next process would take the restored health for a change and play a damage
    // or healing animation, with the damage event for a drop.
    record->previousHealth = record->common.health;
}

}  // namespace

// Splits the health range into equal bands, stage 0 the healthiest. With n 4, m 100 and h 60, 60 *
// 4 / 100 truncates to 2 and the stage is 4 - 2 - 1 = 1. If the last stage is the broken one, only
// n - 1 bands are used: 60 * 3 / 100 truncates to 1, giving 4 - 1 - 2 = 1, and zero health gives
// 2, so stage 3 stays reserved for the wreck.
int32_t PHYSOB_StageFromHealth(int32_t n, float h, float m, bool lastIsBroken) {
    int32_t stage = 0;
    if (lastIsBroken && n > 1)
        stage = n - MATH_TruncateToInt32(h * float(n - 1) / m) - 2;
    else if (n > 0)
        stage = n - MATH_TruncateToInt32(h * float(n) / m) - 1;
    // Full health lands one below the first stage (4 - 4 - 1 = -1) and is brought back to 0.
    return stage < 0 ? 0 : stage;
}

// Null for an index outside the list, which callers may pass: a broken last stage in a list of one
// makes PHYSOB_BreakStaged ask for -1.
const BreakStage* PHYSOB_StageAt(const Instance* instance, int32_t index) {
    const StagedBreakableData* data = Data(instance);
    if (!data || index < 0 || index >= data->stageCount) return nullptr;
    return data->stages.Get() + index;
}

// Family 28 passes too, so its record must begin with the fields of StagedBreakableRecord. Null
// for any other family or before the record exists.
StagedBreakableRecord* PHYSOB_Staged(const Instance* instance) {
    return (PHYSOB_IsFamily(instance, kFamilyStagedBreakable) || PHYSOB_IsFamily(instance, 28)) &&
                   PHYSOB_Header(instance)
               ? static_cast<StagedBreakableRecord*>(instance->classData)
               : nullptr;
}

bool PHYSOB_StagedIsAwake(const StagedBreakableRecord* record) {
    return record->common.state != STAGED_DORMANT;
}

void PHYSOB_LeaveProximitySet(Instance* instance) {
    AI_RemoveFromProximitySet(instance);
}

// Must run after init, which both creates the record and clears the key. The payload has to reach
// at least byte 28: the key is read at 24, where zero keeps the present one, and a zero byte at 28
// makes the object start closed.
void PHYSOB_ApplyIntroKey(Instance* instance, void* payload) {
    INSTANCE_ApplyModelSettings(instance, payload);
    StagedBreakableRecord* record = PHYSOB_Staged(instance);
    if (!record) return;
    const uint8_t* bytes = static_cast<const uint8_t*>(payload);
    uint32_t key;
    memcpy(&key, bytes + 24, 4);
    if (key) record->key = key;
    if (bytes[28] == 0) CloseDown(instance, record);
}

// Serves set-up and removal alike: with the deinit flag it only leaves the proximity set. The size
// is a parameter so that a family whose record goes on after the staged fields can share it;
// recordSize must be no less than sizeof(StagedBreakableRecord).
void PHYSOB_StagedInitSized(Instance* instance, uint32_t recordSize) {
    if (instance->flags & INSTANCE_FLAG_DEINIT) {
        AI_RemoveFromProximitySet(instance);
        return;
    }
    auto* record = static_cast<StagedBreakableRecord*>(MEM_Alloc(recordSize));
    if (!record) return;
    // Zeroing covers the whole requested size, so fields beyond the staged ones start at zero too.
    memset(static_cast<void*>(record), 0, recordSize);
    PHYSOB_SetActivationRange(instance, kStagedRange);
    record->common.header.flags = kPhysObInitialFlags;
    // The record is attached before Reset, because helpers called from there on find it through
    // the instance.
    instance->classData = record;
    OpenModel(instance);
    PHYSOB_SetState(instance, PHYSOB_StagedBreakableState, 0);
    record->common.lastHitId = -1;
    PHYSOB_InitHitRecord(&record->common.hit);
    Reset(instance, record);
    // Only an object whose break has an area hit joins the set; the process takes it out once
    // broken.
    if (Data(instance)->common.breakCentre) AI_AddToProximitySet(instance);
}

void PHYSOB_StagedBreakableInit(Instance* instance, GameTracker*) {
    PHYSOB_StagedInitSized(instance, sizeof(StagedBreakableRecord));
}

// A paused or dormant object does nothing here: no events, no regeneration, no animation.
// Otherwise regeneration comes before the stage update, so healing and hits since the last frame
// are judged together as one net change.
void PHYSOB_StagedBreakableProcess(Instance* instance, GameTracker* tracker) {
    StagedBreakableRecord* record = PHYSOB_Staged(instance);
    if (!record || Paused(record) || record->common.state == STAGED_DORMANT) return;
    PHYSOB_TickPendingEvents(instance, tracker ? tracker->timeMult : g_gameTracker.timeMult);
    PHYSOB_RegenerateHealth(instance);
    const StagedBreakableData* data = Data(instance);
    if (record->common.state == STAGED_ACTIVE) PHYSOB_UpdateBreakStage(instance);
    // With a broken last stage this runs once, as the state moves on to STAGED_SHOWN. Without one
    // the state stays STAGED_BROKEN and the step repeats each frame, which is harmless because it
    // sets and clears the same flags.
    if (record->common.state == STAGED_BROKEN) {
        if (data->flags & kStagedLastIsBroken) {
            PHYSOB_PlayAnimOnce(instance, StageAnim(instance, data->stageCount - 1, &BreakStage::idleAnim));
            SetState(instance, record, STAGED_SHOWN);
        } else {
            Hide(instance);
        }
        instance->flags3 &= ~kThirdFlagsInSet;
        PHYSOB_LeaveProximitySet(instance);
    }
    PHYSOB_AgeBreakResults(&record->common);
    AdvanceAndReport(instance);
    // Looked up again, since updating the animation and posting its end may have touched the
    // record or the state.
    record = PHYSOB_Staged(instance);
    if (record && record->common.state == STAGED_WOBBLING) MSG_Post<kMsgAdvanceMotion>(instance);
}

// Looks at the net change since the last call, so several hits between two frames give one damage
// event and one animation. With 4 stages and maximum 100, a drop from 80 to 60 goes from stage 0
// to 1 and plays worseAnim; from 60 to 55 the stage stays 1 and hurtAnim plays.
void PHYSOB_UpdateBreakStage(Instance* instance) {
    StagedBreakableRecord* record = PHYSOB_Staged(instance);
    if (!record) return;
    const float health = record->common.health;
    if (record->previousHealth < health) {
        const int32_t stage = StageOf(instance, record);
        if (stage < record->stage) {
            // The animation belongs to the stage being left, so it has to be chosen before
            // SetStage. The same holds for worseAnim below.
            PHYSOB_PlayAnimLooped(instance, StageAnim(instance, record->stage, &BreakStage::healedAnim));
            SetStage(instance, record, stage);
        }
    } else if (record->previousHealth > health) {
        PHYSOB_TriggerEvent(instance, kEventDamaged, 255, 0, nullptr);
        const int32_t stage = StageOf(instance, record);
        if (stage > record->stage) {
            PHYSOB_PlayAnimLooped(instance, StageAnim(instance, record->stage, &BreakStage::worseAnim));
            SetStage(instance, record, stage);
        } else {
            PHYSOB_PlayAnimLooped(instance, StageAnim(instance, record->stage, &BreakStage::hurtAnim));
        }
    }
    record->previousHealth = health;
}

// Starts the break; kMsgAnimEnd later moves it to STAGED_BROKEN and the process finishes it. Hits
// that use up the health pass false and get the general animation, while kMsgBreak and
// kMsgSetHealth pass true to prefer the current stage's own.
void PHYSOB_BreakStaged(Instance* instance, bool useStageAnimation) {
    StagedBreakableRecord* record = PHYSOB_Staged(instance);
    if (!record) return;
    const StagedBreakableData* data = Data(instance);
    // Set before the area hit and the broadcast go out, so a kMsgHit coming back from them is
    // ignored: the handler takes hits only while active.
    SetState(instance, record, STAGED_BREAKING);
    record->common.results |= kBreakResultBroken;
    PHYSOB_TriggerEvent(instance, kEventBroken, 255, 0, nullptr);
    PHYSOB_AreaHit(instance, float(data->common.breakCentre), data->common.breakAmount2, data->common.breakAmount3,
                   data->common.breakRadius, 0, 0, data->common.breakPush, data->common.breakPushAngle, nullptr, 0,
                   int32_t(kHitKindBreak), 0.0f, -1.0f);
    MSG_Broadcast<kMsgBreakBroadcast>(nullptr, kKindMaskPhysical, instance);
    record = PHYSOB_Staged(instance);
    if (!record) return;
    const uint8_t own = StageAnim(instance, record->stage, &BreakStage::breakAnim);
    if (useStageAnimation && own != kNoAnim) {
        PHYSOB_PlayAnimLooped(instance, own);
    } else {
        // The last stage that is not the wreck: of 4 stages, index 2 when the last is the broken
        // one, else index 3. Its worseAnim is the step out of the final living stage.
        const int32_t last = data->stageCount - ((data->flags & kStagedLastIsBroken) ? 2 : 1);
        PHYSOB_PlayAnimLooped(instance, StageAnim(instance, last, &BreakStage::worseAnim));
    }
    PHYSOB_SetBreakPartsOff(instance);
}

// Works out the position from restPoint and the time since wobbleClock, not from the current
// position, so errors do not add up and a skipped frame does not shift the path. Height stays that
// of restPoint.
void PHYSOB_Wobble(Instance* instance) {
    StagedBreakableRecord* record = PHYSOB_Staged(instance);
    if (!record) return;
    const StagedBreakableData* data = Data(instance);
    const float t = float(Now() - record->wobbleClock) * 0.001f;
    const float swing = data->wobbleAmplitude * std::sin(t * data->wobbleFrequency);
    const float angle = data->wobbleTurnRate * 57.295776f * t;
    Vector p = record->restPoint;
    p.x += swing * std::cos(angle);
    p.y += swing * std::sin(angle);
    INSTANCE_SetPosition(instance, p);
}

// Answers null for a message it has dealt with, even one it ignores because of the state. Codes it
// does not know go to the handler shared with the other breakables.
MessagePair* PHYSOB_StagedBreakableState(Instance* instance, MessagePair* message) {
    StagedBreakableRecord* record = PHYSOB_Staged(instance);
    if (!record) return message;
    const StagedBreakableData* data = Data(instance);
    const int16_t state = record->common.state;
    switch (message->code) {
        case kPhysObEnterState:
        case kPhysObLeaveState:
            return nullptr;
        case kMsgHit: {
            if (Paused(record) || state != STAGED_ACTIVE) return nullptr;
            const auto* hit = reinterpret_cast<const HitPayload*>(
                PHYSOB_Payload(instance, message->code, message->data, sizeof(HitPayload)));
            if (!hit) return nullptr;
            if (instance->physicsBody) PHYS_EnableBody(instance->physicsBody);
            // The marker shows that this hit was made by kMsgImpact below. It is applied with
            // force and answered with recoil, but only while kBreakableRecoilSent is clear, so one
            // lasting contact does not hurt the object again and again.
            if (hit->wordE == kSelfImpactMarker) {
                if (!(record->common.header.flags & kBreakableRecoilSent)) {
                    ApplyHit(instance, record, hit, message->code, true);
                    PHYSOB_SendRecoil(instance, INSTANCE_Validate(hit->source.Get()));
                }
                // The record is fetched anew because ApplyHit may have broken the object, which
                // sends an area hit and a broadcast.
                if ((record = PHYSOB_Staged(instance))) record->common.header.flags |= kBreakableRecoilSent;
                return nullptr;
            }
            ApplyHit(instance, record, hit, message->code, false);
            return nullptr;
        }
        // Drives the timed states: closing ends dormant, opening ends active, breaking ends
        // broken. In the active state it puts the idle animation back after a hurt, worse, healed
        // or refused one.
        case kMsgAnimEnd:
            if (state == STAGED_CLOSING) {
                CloseDown(instance, record);
            } else if (state == STAGED_OPENING || state == STAGED_ACTIVE) {
                PHYSOB_PlayAnimOnce(instance, StageAnim(instance, record->stage, &BreakStage::idleAnim));
                SetState(instance, record, STAGED_ACTIVE);
            } else if (state == STAGED_BREAKING) {
                record->common.header.flags |= 2;
                SetState(instance, record, STAGED_BROKEN);
            }
            return nullptr;
        // Opens at once, straight to active, whereas kMsgOpen goes through STAGED_OPENING and
        // waits for its animation to end.
        case kMsgOpenNow:
            if (Paused(record) || state != STAGED_DORMANT) return nullptr;
            OpenModel(instance);
            PHYSOB_SetBreakPartsIntact(instance);
            PHYSOB_PlayAnimOnce(instance, StageAnim(instance, record->stage, &BreakStage::idleAnim));
            SetState(instance, record, STAGED_ACTIVE);
            return nullptr;
        case kMsgCloseNow:
            CloseDown(instance, record);
            return nullptr;
        case kMsgTryKey: {
            Instance* other = PHYSOB_PayloadInstance(message->data);
            // A zero key never matches. The opening is posted as kMsgOpen, so the checks for pause
            // and dormancy there still apply.
            if (record->key && other && uint32_t(MSG_Query<kQueryKey>(other)) == record->key)
                MSG_Post<kMsgOpen>(instance);
            return nullptr;
        }
        case kMsgOpen:
            if (Paused(record) || state != STAGED_DORMANT) return nullptr;
            OpenModel(instance);
            PHYSOB_SetBreakPartsIntact(instance);
            SetState(instance, record, STAGED_OPENING);
            PHYSOB_PlayAnimLooped(instance, data->openingAnim);
            return nullptr;
        case kMsgClose:
            if (Paused(record) || state == STAGED_DORMANT) return nullptr;
            SetState(instance, record, STAGED_CLOSING);
            PHYSOB_PlayAnimLooped(instance, data->closingAnim);
            return nullptr;
        case kMsgRebuild:
            if (state != STAGED_BROKEN && state != STAGED_SHOWN) return nullptr;
            Reset(instance, record);
            return nullptr;
        case kMsgImpact: {
            if (IsCollectableHolder(instance) || Paused(record) || state == STAGED_DORMANT) return nullptr;
            if (data->common.flags & kBreakableImpactBreaks) {
                MSG_Post<kMsgBreak>(instance, 0);
                return nullptr;
            }
            const HitPayload* impact = MSG_Read<kMsgImpact>(message->code, message->data);
            if (!impact) return nullptr;
            // The impact is turned into an ordinary hit in a payload of its own, leaving the
            // received one unchanged. Amount becomes the data's impactDamage and the marker tells
            // the kMsgHit case where it came from.
            auto* hit = static_cast<HitPayload*>(MSG_Alloc(sizeof(HitPayload)));
            if (!hit) return nullptr;
            memmove(hit, impact, sizeof(HitPayload));
            hit->amount = float(data->common.impactDamage);
            hit->wordE = kSelfImpactMarker;
            MSG_Post<kMsgHit>(instance, hit);
            return nullptr;
        }
        case kMsgSetHealth: {
            // Read as signed. A positive amount only sets the health, and the next process adjusts
            // the stage; zero breaks the object but leaves its health value, and a negative amount
            // is stored and breaks it too.
            const int32_t amount = int32_t(message->data);
            if (amount != 0) record->common.health = float(amount);
            if (amount <= 0) PHYSOB_BreakStaged(instance, true);
            return nullptr;
        }
        case kMsgBreak:
            if (Paused(record) || state == STAGED_DORMANT) return nullptr;
            PHYSOB_BreakStaged(instance, true);
            return nullptr;
        // Swallowed here so that the shared handler does not get it.
        case kMsgKnockBack:
            return nullptr;
        case kMsgRestoreState:
            Restore(instance, record, message->data);
            return nullptr;
        case kMsgAdvanceMotion:
            if (state == STAGED_WOBBLING && !(data->flags & kStagedNoWobble)) PHYSOB_Wobble(instance);
            return nullptr;
        default:
            return PHYSOB_BreakableCommonMessage(instance, message);
    }
}

uint64_t PHYSOB_StagedBreakableQuery(Instance* instance, uint32_t code) {
    const StagedBreakableRecord* record = PHYSOB_Staged(instance);
    if (!record) return PHYSOB_DefaultQuery(instance, code);
    const int16_t state = record->common.state;
    // Depends on the order of the enum: each state from STAGED_BREAKING on counts as broken, so a
    // new state's place in it matters.
    const bool broken = state >= STAGED_BREAKING;
    switch (code) {
        case kQuerySavedData: {
            // One buffer serves all instances, so an answer holds only until the next saved-data
            // query.
            static SaveRecordBuffer buffer;
            uint8_t* block = SAVE_GetRecordBuffer(&buffer, 8);
            // Opening, closing and wobbling are saved as 0 and so come back as active. The payload
            // starts 16 bytes into the block and has the layout Restore reads.
            const int32_t group = state == STAGED_BROKEN || state == STAGED_SHOWN ? 1 : state == STAGED_DORMANT ? 2 : 0;
            memcpy(block + 16, &group, 4);
            memcpy(block + 20, &record->common.health, 4);
            return MSG_Word(block);
        }
        case 43:
            return state == STAGED_CLOSING || state == STAGED_OPENING || state == STAGED_WOBBLING ||
                           state == STAGED_BREAKING
                       ? 1
                       : 0;
        case kQueryWantsRecord:
            return 1;
        case 106:
            return Paused(record) || state != STAGED_ACTIVE
                       ? 0
                       : (Data(instance)->common.hitFilter & kHitFilterQuery106) ? 1 : 0;
        case 178:
            return broken ? 0 : 1;
        case 181:
            return state != STAGED_DORMANT ? 1 : 0;
        case 182:
            return state == STAGED_DORMANT ? 1 : 0;
        case 193:
            return broken ? 1 : 0;
        case 323:
            return PHYSOB_StagedBreakableQuery(instance, 29);
        case 324:
        case 327:
            return 640;
        case 325:
            return 160;
        case 326:
            return 800;
        default:
            return PHYSOB_BreakableQuery(instance, code);
    }
}

// Checks at load what the code later uses unchecked: OpenModel and CloseDown pass the model
// indices straight on, and PHYSOB_Wobble puts the three floats into the position, where a NaN
// would spread. An empty stage list is allowed, and its pointer is then not looked at.
void PHYSOB_CheckStagedBreakableData(const SectionBounds& bounds, const ObjectData* object,
                                     const StagedBreakableData* data) {
    const SectionBounds checks = bounds.Unrecorded();
    if (data->stageCount) checks.Array(data->stages.Get(), data->stageCount, "breakable stages");
    if (data->openModel >= object->modelCount || data->closedModel >= object->modelCount)
        bounds.Fail("breakable data", "names a model the object does not have");
    const float values[] = {data->wobbleFrequency, data->wobbleAmplitude, data->wobbleTurnRate};
    for (float v : values)
        if (!std::isfinite(v)) bounds.Fail("breakable data", "holds a wobble that is not finite");
}

/*
 * Runs a switch: using it toggles between open and closed, while kind 9 is turned in steps and
 * tracks a quarter count. Init allocates the record that the message, query and frame handlers
 * share, and without it they leave the instance alone. Messages start a one-shot animation on
 * section 0 and set flags; Process then advances that animation, reacts to its end, eases
 * rotation.z toward targetZ and closes a switch left open too long. The enabled bit decides
 * whether a use really toggles the switch or just plays a locked animation.
 */
#include "objects/families/animated_switches.h"

#include <cmath>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_layer.h"
#include "anim/anim_section.h"
#include "core/math/angles.h"
#include "core/memory/allocator.h"
#include "objects/physob_events.h"
#include "objects/physob_queries.h"
#include "objects/physob_services.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_matrices.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/save/saved_memory.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr float kSwitchRange = 2048.0f;
constexpr float kQuarterTurn = 1.5707964f;
constexpr float kFullTurn = 6.2831855f;
constexpr float kMsPerFrame = 33.333332f;
// At 33 ms a frame this allows 0.33 radians, so a quarter turn of about 1.57 takes five frames:
// four full steps and a last one that snaps to the target.
constexpr float kTurnRate = 0.01f;  // radians a frame millisecond
constexpr uint8_t kNoAnim = 255;
constexpr uint8_t kReplayMark = 0x80;
constexpr uint32_t kInstanceFlagChanged = 0x8;
constexpr int32_t kModeOnce = 1;  // the instance's numbering
constexpr int32_t kModeLoop = 2;

SwitchData* Data(const Instance* instance) {
    return PHYSOB_IsFamily(instance, kFamilyAnimatedSwitch) ? reinterpret_cast<SwitchData*>(instance->objectBlock)
                                                             : nullptr;
}

SwitchRecord* Record(const Instance* instance) {
    // A non-null record implies that Data is non-null as well, which is why callers test the
    // record alone before using both.
    return Data(instance) && PHYSOB_Header(instance) ? static_cast<SwitchRecord*>(instance->classData) : nullptr;
}

uint32_t Now() {
    return uint32_t(g_gameTracker.gameTimeMs);
}

void SetRate(Instance* instance, float rate) {
    AnimComponent* anim = instance->anim;
    // Without a section or a layer there is nothing to write to, and the rate is dropped silently.
    if (anim && anim->count > 0 && anim->sections[0].layerCount > 0) anim->sections[0].layers[0].rate = rate;
}

// Section 0 at the given rate, the row from its start, played once.
void Play(Instance* instance, int32_t row, float rate = 1.0f) {
    SetRate(instance, rate);
    INSTANCE_PlayAnim(instance, 0, row, 0, 0);
    // Written again after the start, so the layer ends up with this rate even if starting the row
    // changes it.
    SetRate(instance, rate);
    INSTANCE_SetAnimMode(instance, 0, kModeOnce);
}

float Wrapped(float angle) {
    // Takes off at most one turn and leaves negative angles as they are: 7.0 becomes about 0.717,
    // while -0.25 stays -0.25.
    return angle > kFullTurn ? angle - kFullTurn : angle;
}

// A locked switch plays its locked animation, or is done at once.
void PlayLocked(Instance* instance, SwitchRecord* record, uint8_t anim) {
    // Callers set kSwitchAnimating beforehand, so with no animation to play it has to be cleared
    // again here, or the switch would go on reporting itself busy.
    if (anim == kNoAnim)
        record->header.flags &= ~kSwitchAnimating;
    else
        Play(instance, anim);
}

int32_t OpenBit(const SwitchRecord* record) {
    return (record->state & kSwitchOpen) ? 1 : 0;
}

void Close(Instance* instance, SwitchRecord* record, const SwitchData* data, float stepAfter) {
    // Traced before the state changes, because OpenBit must still read the old value.
    PHYSOB_TraceState(instance, "open", OpenBit(record), 0);
    record->state = (record->state & ~kSwitchOpen) | kSwitchClosing;
    record->header.flags = (record->header.flags & ~0xA00u) | kSwitchAnimating;
    Play(instance, data->closeAnim);
    // The step stored by the previous action is applied first and then replaced by stepAfter, so
    // swapping these two lines would turn the switch by the wrong amount.
    instance->rotation.z += record->angleStep;
    record->angleStep = stepAfter;
    instance->flags |= kInstanceFlagChanged;
    // Zero means no timer is running, which keeps Process from closing the switch a second time.
    record->openedTime = 0;
}

float KindStep(const SwitchData* data, float step) {
    // Kind 7 alone gets a step from opening and closing; the others get 0, which makes the
    // additions to rotation.z harmless.
    return data->kind == 7 ? step : 0.0f;
}

}  // namespace

void PHYSOB_SwitchInit(Instance* instance, GameTracker*) {
    if (instance->flags & INSTANCE_FLAG_DEINIT) return;
    SwitchData* data = Data(instance);
    if (!data) return;
    PHYSOB_SetActivationRange(instance, kSwitchRange);
    auto* record = static_cast<SwitchRecord*>(MEM_Alloc(sizeof(SwitchRecord)));
    // If allocation fails the instance simply has no record: messages come back unhandled and
    // queries get the default answers.
    if (!record) return;
    memset(static_cast<void*>(record), 0, sizeof *record);
    record->header.flags = kPhysObInitialFlags;
    instance->classData = record;
    // Starting equal to rotation.z means Process has no turn to ease until something moves one of
    // the two.
    record->targetZ = instance->rotation.z;
    // This marks the object's data block, not the record. The restore message tests kReplayMark <<
    // 8 in interactionFlags before it replays a saved animation.
    reinterpret_cast<uint8_t*>(data)[7] |= kReplayMark;
    INSTANCE_SetAnimSectionCount(instance, 1);
    INSTANCE_PlayAnim(instance, 0, 0, 0, 0);
    INSTANCE_SetAnimMode(instance, 0, kModeLoop);
    record->state = data->initialState;
    record->quarter = 0;
    // The data supplies the default delay. PHYSOB_SwitchIntroData needs the record, so it can
    // replace this value only after Init has run.
    if (record->autoCloseFrames == 0) record->autoCloseFrames = data->autoCloseFrames;
    PHYSOB_SetState(instance, PHYSOB_SwitchState, 0);
    record->angleStep = 0.0f;
    // Row 0 stands in for a missing rest animation, written back into the data so that later plays
    // of restAnim, as for kind 9 in Process, need no check.
    if (data->restAnim == kNoAnim) data->restAnim = 0;
    // The switch starts posed at the end of a row instead of playing it: kinds 4 and 5 show the
    // finished close animation, the rest their rest animation.
    INSTANCE_PlayAnimAtEnd(instance, data->kind == 4 || data->kind == 5 ? data->closeAnim : data->restAnim);
    INSTANCE_SetAnimEventHandler(instance, 0, PHYSOB_AnimEventCallback, instance);
    if (data->kind == 7) {
        // Must follow the reset of angleStep above. The first use or set of a kind 7 switch
        // applies this step.
        record->angleStep = 0.25f;
        INSTANCE_PlayAnim(instance, 0, data->restAnim, 90, 0);
        INSTANCE_UpdateAnimation(instance);
    }
}

void PHYSOB_SwitchUse(Instance* instance) {
    SwitchRecord* record = Record(instance);
    const SwitchData* data = Data(instance);
    if (!record) return;
    // Set before the branches because PlayLocked may clear it again when there is no locked
    // animation.
    record->header.flags |= kSwitchAnimating;
    const bool enabled = record->state & kSwitchEnabled;
    if (record->state & kSwitchOpen) {
        if (enabled)
            Close(instance, record, data, KindStep(data, 0.25f));
        else
            PlayLocked(instance, record, data->lockedOpenAnim);
        return;
    }
    if (!enabled) {
        PlayLocked(instance, record, data->lockedClosedAnim);
        return;
    }
    PHYSOB_TraceState(instance, "open", OpenBit(record), 1);
    record->state |= kSwitchOpen | kSwitchOpening;
    // These two bits are raised only when there is a delay to count; Close takes both down again.
    if (record->autoCloseFrames > 0) record->header.flags |= 0xA00;
    Play(instance, data->openAnim);
    record->angleStep = KindStep(data, 0.25f);
    instance->rotation.z += record->angleStep;
    instance->flags |= kInstanceFlagChanged;
    // Starts the auto-close countdown that Process measures in milliseconds.
    record->openedTime = Now();
}

void PHYSOB_SwitchSet(const void* open, Instance* instance) {
    SwitchRecord* record = Record(instance);
    const SwitchData* data = Data(instance);
    if (!record) return;
    // The pointer serves purely as a yes or no: null closes, anything else opens, and it is never
    // read through.
    const uint8_t anim = open ? data->openAnim : data->closeAnim;
    if (anim != kNoAnim) {
        SetRate(instance, 1.0f);
        // Jumps straight to the final pose, so unlike PHYSOB_SwitchUse this leaves
        // kSwitchAnimating and the opening and closing bits untouched. The enabled bit is not
        // consulted either.
        INSTANCE_PlayAnimAtEnd(instance, anim);
        INSTANCE_SetAnimMode(instance, 0, kModeOnce);
        INSTANCE_UpdateAnimation(instance);
    }
    PHYSOB_TraceState(instance, "open", OpenBit(record), open ? 1 : 0);
    if (open) {
        record->state |= kSwitchOpen;
        // A switch set open this way still closes by itself once its delay has passed.
        record->openedTime = Now();
    } else {
        record->state &= ~kSwitchOpen;
        record->openedTime = 0;
    }
    instance->rotation.z += record->angleStep;
    record->angleStep = KindStep(data, kQuarterTurn);
    instance->flags |= kInstanceFlagChanged;
}

void PHYSOB_SwitchTurn(int32_t kind, Instance* instance) {
    SwitchRecord* record = Record(instance);
    const SwitchData* data = Data(instance);
    if (!record || !(record->state & kSwitchEnabled)) return;
    record->header.flags |= kSwitchAnimating;
    if (kind == 1 && data->turnForwardAnim != kNoAnim) {
        Play(instance, data->turnForwardAnim);
        // The step is held back here; for kind 9, Process adds it to both the rotation and the
        // target when the animation ends.
        record->angleStep = 0.25f;
        record->quarter = uint8_t((record->quarter + 1) & 3);
        return;
    }
    if (kind == 2 && data->turnBackAnim != kNoAnim) {
        Play(instance, data->turnBackAnim);
        record->angleStep = -0.25f;
        // Adding 3 modulo 4 steps back by one without going negative: 0 becomes 3, and 2 becomes
        // 1.
        record->quarter = uint8_t((record->quarter + 3) & 3);
        return;
    }
    // An eased turn is refused while the previous one is under way. The exact comparison works
    // because Process copies targetZ into rotation.z on the last step. Kinds 1 and 2 get here only
    // when their animation is missing.
    if (instance->rotation.z != record->targetZ) return;
    if (kind == 3 || kind == 1) {
        record->targetZ += kQuarterTurn;
        record->quarter = uint8_t((record->quarter + 1) & 3);
    } else if (kind == 4 || kind == 2) {
        record->targetZ -= kQuarterTurn;
        record->quarter = uint8_t((record->quarter + 3) & 3);
    }
}

void PHYSOB_SwitchProcess(Instance* instance, GameTracker*) {
    SwitchRecord* record = Record(instance);
    const SwitchData* data = Data(instance);
    if (!record) return;
    if (record->header.flags & (kSwitchAutoCloseArmed | kSwitchAnimating)) INSTANCE_UpdateAnimation(instance);
    // Fetched again so that nothing below relies on a pointer taken before the animation update.
    record = Record(instance);
    if (!record) return;
    if (record->header.flags & kPhysObAnimEnded) {
        if (record->header.flags & kSwitchAutoCloseArmed) {
            if (data->warningAnim == kNoAnim) {
                // With no warning to show the switch is disarmed, but the countdown in openedTime
                // keeps running and still closes it.
                record->header.flags &= ~kSwitchAutoCloseArmed;
            } else {
                // The warning is sped up to end before the deadline; a
                // deadline already reached still gets a frame.
                const float deadline = float(record->openedTime) + float(record->autoCloseFrames) * kMsPerFrame;
                float remaining = deadline - float(Now());
                if (remaining < kMsPerFrame) remaining = kMsPerFrame;
                // Started at rate 0 so that the frame count read next belongs to the warning. The
                // armed flag stays set, so a warning that ends before the deadline is started
                // again with the time then left.
                Play(instance, data->warningAnim, 0.0f);
                const float frames = float(INSTANCE_GetAnimFrameCount(instance, 0));
                SetRate(instance, (frames - 1.0f) * kMsPerFrame / remaining * 0.95f);
            }
        }
        record->state &= ~(kSwitchOpening | kSwitchClosing);
        // A warning just started keeps advancing without kSwitchAnimating, since the armed flag
        // also lets Process update the animation.
        record->header.flags &= ~(kPhysObAnimEnded | kSwitchAnimating);
        if (data->kind == 9) {
            instance->rotation.z = Wrapped(instance->rotation.z + record->angleStep);
            // Rotation and target move by the same step, so when they were equal they stay equal
            // and the easing below does not start.
            record->targetZ = Wrapped(record->targetZ + record->angleStep);
            record->angleStep = 0.0f;
            Play(instance, data->restAnim);
        }
    }
    if (instance->rotation.z != record->targetZ) {
        const float diff = MATH_AngleDifference(instance->rotation.z, record->targetZ);
        const float limit = float(g_gameTracker.frameTimeMs) * kTurnRate;
        // Clamps the step to the frame's limit in either direction. With a limit of 0.33, a
        // difference of -1.0 turns by -0.33 and one of 0.2 is covered at once.
        instance->rotation.z += diff > limit ? limit : diff < -limit ? -limit : diff;
        if (std::fabs(diff) <= limit) instance->rotation.z = record->targetZ;
        record->header.flags &= ~kSwitchAnimating;
    }
    const uint32_t deadline = record->openedTime + uint32_t(float(record->autoCloseFrames) * kMsPerFrame);
    // Needs an open switch, a positive delay and a running timer. With 30 frames the deadline is
    // about 1000 ms after opening, and the switch acts on the first Process past it.
    if ((record->state & kSwitchOpen) && record->autoCloseFrames > 0 && record->openedTime && deadline < Now()) {
        if (record->state & kSwitchEnabled)
            Close(instance, record, data, KindStep(data, kQuarterTurn));
        else {
            record->header.flags |= kSwitchAnimating;
            PlayLocked(instance, record, data->lockedOpenAnim);
        }
        // Close has already done this, but the locked branch has not: there it makes the locked
        // animation play once per opening instead of restarting every frame.
        record->openedTime = 0;
        record->header.flags &= ~kSwitchAutoCloseArmed;
    }
}

MessagePair* PHYSOB_SwitchState(Instance* instance, MessagePair* message) {
    SwitchRecord* record = Record(instance);
    const SwitchData* data = Data(instance);
    // Returning the message hands it back as not handled; nullptr means it was consumed.
    if (!record) return message;
    switch (message->code) {
        case kPhysObEnterState: record->header.flags = kPhysObInitialFlags; return nullptr;
        case kPhysObLeaveState: return nullptr;
        case kMsgRestoreState: {
            const uint8_t* bytes = PHYSOB_RestorePayload(instance, message->data, sizeof(SwitchSave));
            // A payload that can't be used is still consumed, leaving the record as it was.
            if (!bytes) return nullptr;
            SwitchSave saved;
            memcpy(&saved, bytes, sizeof saved);
            record->header.flags = saved.flags;
            record->state = saved.state;
            record->targetZ = saved.targetZ;
            record->angleStep = saved.angleStep;
            // Masked to keep the quarter within 0 to 3 whatever was saved.
            record->quarter = uint8_t(saved.quarter & 3);
            instance->rotation.z = saved.rotationZ;
            if (data->common.interactionFlags & (kReplayMark << 8)) {
                INSTANCE_PlayAnim(instance, 0, saved.anim, saved.time, 0);
                INSTANCE_SetAnimMode(instance, 0, saved.playMode);
            }
            if (instance->anim && instance->anim->count > 0) instance->anim->sections[0].ClearMotionFlags();
            // Comes after the rotation and animation are restored, so the matrices reflect both.
            INSTANCE_ComputeSegmentMatrices(instance);
            return nullptr;
        }
        case kMsgWorldShift:
        case kMsgSwitchUse: return nullptr;
        case kMsgSwitchTurn:
            if (data->kind == 9)
                PHYSOB_SwitchTurn(int32_t(message->data), instance);
            else
                PHYSOB_SwitchUse(instance);
            return nullptr;
        case kMsgResume:
            record->state |= kSwitchEnabled;
            instance->flags2 &= ~0x2u;
            return nullptr;
        case kMsgPause:
            // While disabled, turns are ignored, and a use or an expired delay plays a locked
            // animation in place of a change.
            record->state &= ~kSwitchEnabled;
            instance->flags2 |= 0x2u;
            return nullptr;
        case kMsgStoreVector:
            if (const auto* v = reinterpret_cast<const Vector*>(
                    PHYSOB_Payload(instance, message->code, message->data, sizeof(Vector)))) {
                record->stored = *v;
                // The record keeps just the three coordinates; w is forced to zero whatever the
                // payload held.
                record->stored.w = 0.0f;
            }
            return nullptr;
        case kMsgSwitchSet:
            PHYSOB_SwitchSet(reinterpret_cast<const void*>(uintptr_t(message->data)), instance);
            return nullptr;
        case kMsgTurnQuarters:
            // The count is signed, so negative values turn backwards. Five quarters from 0 give
            // about 7.854, wrapped to 1.571. Setting targetZ to the result makes the turn
            // immediate, and the quarter count is left alone.
            instance->rotation.z = Wrapped(instance->rotation.z + float(int32_t(message->data)) * kQuarterTurn);
            record->targetZ = instance->rotation.z;
            INSTANCE_ComputeSegmentMatrices(instance);
            return nullptr;
        case kMsgMarkOn: instance->flags3 |= 0x2u; return nullptr;
        case kMsgMarkOff: instance->flags3 &= ~0x2u; return nullptr;
        case kMsgHit:
            // Bit 0 of hitBits lets a hit work the switch. Kind 9 does not toggle or turn from it;
            // it just has its current animation advanced.
            if (!(record->header.flags & kSwitchHitsIgnored) && (data->hitBits & 1)) {
                if (data->kind == 9)
                    record->header.flags |= kSwitchAnimating;
                else
                    PHYSOB_SwitchUse(instance);
            }
            return nullptr;
        default: return message;
    }
}

uint64_t PHYSOB_SwitchQuery(Instance* instance, uint32_t code) {
    SwitchRecord* record = Record(instance);
    SwitchData* data = Data(instance);
    if (!record) return PHYSOB_DefaultQuery(instance, code);
    const bool enabled = record->state & kSwitchEnabled;
    switch (code) {
        case 3: return record->header.flags;
        case 4: return data->kind;
        case 5: return record->state;
        case 22: return MSG_Word(data);
        case kQuerySavedData: {
            // One static buffer serves all switches, so the returned block must be used before
            // this query is made again.
            static SaveRecordBuffer buffer;
            uint8_t* block = SAVE_GetRecordBuffer(&buffer, sizeof(SwitchSave));
            if (!block) return 0;
            SwitchSave saved{};
            saved.flags = record->header.flags;
            saved.state = record->state;
            saved.angleStep = record->angleStep;
            saved.targetZ = record->targetZ;
            saved.rotationZ = instance->rotation.z;
            saved.anim = int16_t(INSTANCE_GetAnimFrame(instance, 0));
            saved.time = int16_t(INSTANCE_GetAnimTime(instance, 0));
            const int32_t mode = INSTANCE_GetAnimLayerMode(instance, 0);
            saved.playMode = mode;
            saved.quarter = record->quarter;
            // The switch's own data starts 16 bytes into the block; the bytes before it are not
            // written here.
            memcpy(block + 16, &saved, sizeof saved);
            return MSG_Word(block);
        }
        case 24: return enabled ? 1 : 0;
        case 25: return enabled ? 0 : 1;
        case 26: return MSG_Word(record);
        // Busy under the same condition that makes Process advance the animation.
        case 43: return (record->header.flags & (kSwitchAutoCloseArmed | kSwitchAnimating)) ? 1 : 0;
        case 72: return MSG_Word(&data->interaction);
        case 82: return 1;
        case 85: return 0;
        case 120: return record->quarter;
        // Bit 1 of hitBits turns this answer off even for an enabled switch.
        case 191: return enabled && !(data->hitBits & 2) ? 1 : 0;
        default: return PHYSOB_DefaultQuery(instance, code);
    }
}

void PHYSOB_SwitchIntroData(Instance* instance, void* placement) {
    INSTANCE_ApplyModelSettings(instance, placement);
    int16_t frames;
    // Copied bytewise, so the placement needs no particular alignment. A value of zero or less
    // disables automatic closing, because the tests elsewhere require a positive delay.
    memcpy(&frames, static_cast<const uint8_t*>(placement) + 24, sizeof frames);
    if (SwitchRecord* record = Record(instance))
        record->autoCloseFrames = frames;
}

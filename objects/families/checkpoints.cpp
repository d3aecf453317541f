/*
 * Runs two kinds of world object: checkpoints, which record where the player restarts and trigger
 * a save snapshot, and levers, which she switches on and off. For each, an init function allocates
 * a zeroed record in classData, a process function advances the animation once a frame, a state
 * function handles messages and a query function answers numbered questions. Messages change the
 * record and start animations; an animation's end comes back as kMsgAnimEnd and finishes the
 * activation or the use. Events that last one frame are kept as bits in frameFlags, which the next
 * unpaused process call clears or shifts. Which checkpoint is current is held outside the
 * instances, in the player's restart record, or in the saved game until she exists.
 */
#include "objects/families/checkpoints.h"

#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "core/fade_channels.h"
#include "core/memory/allocator.h"
#include "objects/anim_sets.h"
#include "objects/physob_events.h"
#include "objects/physob_queries.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "audio/sound_environment.h"
#include "cine/playback.h"
#include "core/util/little_endian.h"
#include "world/save/save_manager.h"
#include "world/save/saved_memory.h"
#include "world/units/object_format.h"
#include "world/units/stream_unit.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"
#include "world/messages/message_catalogue.h"

namespace {

struct LeverRecord {
    PhysObHeader header;
    int16_t useState;
    uint32_t frameFlags;  // bit 0 use to on started, 1 turned on, 2 use to off started, 3 turned off
    // Must stay 0 or 1: it indexes the two-entry tables in LeverData (restAnim, useFront,
    // useBehind, valueFront, valueBehind). Only PHYSOB_SetSwitchOn writes it; playing a use leaves
    // it alone.
    uint8_t on;
    PhysObHitRecord hit;
};

constexpr uint8_t kNoAnim = 255;
constexpr int32_t kAnimModeOnce = 2;
constexpr uint32_t kSecondFlagPaused = 0x4;
// A bit of the state-flag word, not of the mode word: there 0x4000 removes
// every projectile in flight.
constexpr uint32_t kStateFlagSwitchInUse = 0x4000;
constexpr int32_t kSwitchFadeChannel = 6;
constexpr int32_t kSwitchFadeFrames = 10;
constexpr uint32_t kLeverInteraction = 0x400000;

// Null when the instance has no record, for instance when init's allocation failed, so callers
// test the result before any access.
LeverRecord* Lever(const Instance* instance) {
    return PHYSOB_Header(instance) ? static_cast<LeverRecord*>(instance->classData) : nullptr;
}

const LeverData* Data(const Instance* instance) {
    return reinterpret_cast<const LeverData*>(PHYSOB_Data(instance));
}

// A table entry of 255 means there is no such animation: the one playing and its mode are both
// left as they are. PlayInMode differs, as it sets the mode even then.
void PlayOnce(Instance* instance, uint8_t anim) {
    if (anim == kNoAnim) return;
    INSTANCE_PlayAnim(instance, 0, anim, 0, 0);
    PHYSOB_SetPlayMode(instance, kAnimModeOnce);
}

// Every change of useState goes through here so that it is traced; the trace comes first because
// it needs the old value.
void SetUse(Instance* instance, LeverRecord* lever, int16_t use) {
    PHYSOB_TraceState(instance, "use", lever->useState, use);
    lever->useState = use;
}

// --- Checkpoints ---------------------------------------------------------------------------

struct CheckpointRecord {
    PhysObHeader header;
    int16_t number;
    int16_t value;      // query 203
    // Bit 2 is never set directly: PHYSOB_CheckpointProcess makes it from bit 0.
    uint8_t frameFlags;  // bit 0 activated, 1 activation animation done, 2 activated the frame before
    // Stays 1 once the checkpoint has been activated, unlike the active flag, which is cleared
    // when another checkpoint takes over. A restore overwrites it with the saved value.
    uint8_t activated;
};

// The 16 bytes a checkpoint saves.
struct CheckpointSave {
    // The whole header flag word, not just the active bit, so the values of those flags are part
    // of the save layout: renumbering one changes what existing saves mean.
    uint32_t flags;
    int16_t anim;
    int16_t time;
    int32_t mode;
    int32_t activated;
};
static_assert(sizeof(CheckpointSave) == 16);

constexpr float kCheckpointRange = 2048.0f;
constexpr int32_t kModePaused = 0, kModeLoop = 1;
constexpr int16_t kDefaultCheckpointValue = 1000;
constexpr uint32_t kInstanceHidden = 0x800;
constexpr uint32_t kSecondFlagsHidden = 0x20000002;

CheckpointRecord* Checkpoint(const Instance* instance) {
    return PHYSOB_Header(instance) ? static_cast<CheckpointRecord*>(instance->classData) : nullptr;
}

const CheckpointData* CheckpointBlock(const Instance* instance) {
    return reinterpret_cast<const CheckpointData*>(PHYSOB_Data(instance));
}

// Types 11 and 12 take part in the player's restart point: they replace each other, write her
// restart record and save. The other types only play their activation and are hidden when restored
// after it.
bool IsPlayerCheckpoint(const CheckpointData* data) {
    return data->type == 11 || data->type == 12;
}

// An entry of 255 matches nothing, so a checkpoint without that animation never counts as playing
// it.
bool PlaysEntry(const Instance* instance, int32_t row) {
    return row != kNoAnim && PHYSOB_PlayingRow(instance) == row;
}

// The mode is set even without an animation. With row 255 and kModePaused, whatever is playing now
// is put in the paused mode.
void PlayInMode(Instance* instance, uint8_t anim, int32_t mode) {
    if (anim != kNoAnim) INSTANCE_PlayAnim(instance, 0, anim, 0, 0);
    PHYSOB_SetPlayMode(instance, mode);
}

// The active flag, told when it changes.
void SetActive(Instance* instance, CheckpointRecord* record, bool active) {
    const bool was = (record->header.flags & kCheckpointActive) != 0;
    PHYSOB_TraceState(instance, "active", was ? 1 : 0, active ? 1 : 0);
    if (active) record->header.flags |= kCheckpointActive;
    else record->header.flags &= ~kCheckpointActive;
}

// The player's restart record (her query-87 answer), or null without one.
PlayerRestartRecord* RestartRecord() {
    Instance* player = g_gameTracker.playerInstance;
    if (!player) return nullptr;
    // Query answers are 64 bits wide but carry an address in the low 32, so the upper half is
    // dropped before the cast. An answer of 0 becomes null.
    return reinterpret_cast<PlayerRestartRecord*>(uintptr_t(uint32_t(MSG_Query<kQueryRestartRecord>(player))));
}

// The intro id of her checkpoint: her record's, or while she is not there
// yet (a unit's instances are born and restored before her), the saved
// game's restart point, which her record starts from.
int32_t CurrentCheckpointIntro() {
    if (const PlayerRestartRecord* restart = RestartRecord()) return restart->introId;
    return g_savedMemoryLive ? LE_GetS32(g_savedMemoryLive, kSaveRestartPoint) : 0;
}

// The name of the unit the instance belongs to ("" when it is not loaded).
const char* UnitNameOf(const Instance* instance) {
    const StreamUnit* unit = STREAM_FindUnit(instance->unitId);
    return unit ? unit->name : "";
}

// Without a save manager saving counts as allowed, so only its savingDisabled flag can stop it.
bool SavingStopped() {
    const SaveManager* manager = SAVE_GetManager();
    return manager && manager->savingDisabled;
}

// The intro's kind-12 block: a number (+36 from its kind word) and a value
// (+38), each used when not 0. The unit's load checked its length.
void ReadIntroNumbers(const Instance* instance, CheckpointRecord* record) {
    // Runs after init has set the defaults, so a 0 in the block keeps them: number 0 and value 250
    // leave the number from the object's data and replace the value 1000 by 250. The fields are
    // copied bytewise because the block's alignment is not guaranteed.
    const uint8_t* block = static_cast<const uint8_t*>(instance->introBlock);
    if (!block) return;
    uint32_t kind;
    memcpy(&kind, block, 4);
    if (kind != kIntroBlockNumbers) return;
    int16_t number, value;
    memcpy(&number, block + 4 + 32, 2);
    memcpy(&value, block + 4 + 34, 2);
    if (number) record->number = number;
    if (value) record->value = value;
}

// Data 0 switches a player checkpoint off, anything else switches it on. The other types ignore
// the data and activate on every message, since their branch returns before it is looked at.
void Activate(Instance* instance, CheckpointRecord* record, uint32_t data) {
    const CheckpointData* block = CheckpointBlock(instance);
    if (!IsPlayerCheckpoint(block)) {
        PlayInMode(instance, block->activateAnim, kModeLoop);
        record->frameFlags |= 0x1;
        record->activated = 1;
        SetActive(instance, record, true);
        return;
    }
    if (data == 0) {
        SetActive(instance, record, false);
        PlayInMode(instance, block->inactiveAnim, kModePaused);
        return;
    }
    // Her record names the checkpoint that was hers: it switches off, and
    // this one takes its place (the name cut to the record's field).
    if (PlayerRestartRecord* restart = RestartRecord()) {
        // The test keeps a checkpoint that is activated again from posting a switch-off to itself.
        // The old id must be read here, before introId is overwritten below. The previous
        // checkpoint may have no instance at the moment; then there is nothing to switch off.
        if (restart->introId != instance->introId)
            if (Instance* previous = INSTANCE_FindByIntroId(restart->introId))
                MSG_Post<kMsgActivateCheckpoint>(previous, 0);
        // Clearing the field first and copying at most its size less one keeps the name terminated
        // and leaves no bytes of a longer, earlier name behind it.
        memset(restart->unit, 0, sizeof restart->unit);
        const char* unit = UnitNameOf(instance);
        memcpy(restart->unit, unit, strnlen(unit, sizeof restart->unit - 1));
        restart->introId = instance->introId;
    }
    PHYSOB_SetPlayMode(instance, kModeLoop);
    // During a cinematic or while saving is disabled the checkpoint still becomes active and hers;
    // only its activation animation is skipped.
    if (!CINE_IsCurrentPlaybackPlaying() && !SavingStopped() && block->activateAnim != kNoAnim)
        INSTANCE_PlayAnim(instance, 0, block->activateAnim, 0, 0);
    record->frameFlags |= 0x1;
    SetActive(instance, record, true);
    record->activated = 1;
    PHYSOB_ApplyIntroSoundEnvironment(instance);
    // Taken after the restart record, the active flag and activated are set, so the snapshot is
    // made with this checkpoint already the current one.
    SAVE_SnapshotGameState(0);
    if (!SavingStopped()) SAVE_MarkDirty();
}

// Puts back the 16 bytes CheckpointSaveAnswer wrote. Without a usable payload the state from init
// stays.
void RestoreCheckpoint(Instance* instance, CheckpointRecord* record, uint32_t data) {
    const uint8_t* bytes = PHYSOB_RestorePayload(instance, data, sizeof(CheckpointSave));
    if (!bytes) return;
    CheckpointSave save;
    memcpy(&save, bytes, sizeof save);
    const bool was = (record->header.flags & kCheckpointActive) != 0;
    // Replaces the flags init has just set, including the active bit it took from the saved
    // restart point; the check at the end settles any disagreement.
    record->header.flags = save.flags;
    PHYSOB_TraceState(instance, "active", was ? 1 : 0, (save.flags & kCheckpointActive) ? 1 : 0);
    record->activated = uint8_t(save.activated != 0);
    const CheckpointData* block = CheckpointBlock(instance);
    if (!IsPlayerCheckpoint(block)) {
        // A checkpoint of the other types that was already activated is hidden instead of being
        // shown again; one not yet activated keeps its look from init.
        if (record->activated) {
            instance->flags |= kInstanceHidden;
            instance->flags2 |= kSecondFlagsHidden;
        }
        return;
    }
    const PlayerRestartRecord* restart = RestartRecord();
    // The saved animation and its time are resumed only in the unit where she restarts, and not
    // for the inactive animation, which init has already started for a checkpoint that is not
    // current.
    if (save.anim != block->inactiveAnim && restart &&
        strncmp(restart->unit, UnitNameOf(instance), sizeof restart->unit) == 0) {
        INSTANCE_PlayAnim(instance, 0, save.anim, save.time, 0);
        PHYSOB_SetPlayMode(instance, save.mode);
    }
    // The current checkpoint has the last word over the saved flags. If the save says active but
    // the restart point is another intro id, the message with data 0 clears the flag and returns
    // to the inactive animation.
    if (CurrentCheckpointIntro() != instance->introId) MSG_Post<kMsgActivateCheckpoint>(instance, 0);
}

uint64_t CheckpointSaveAnswer(Instance* instance, const CheckpointRecord* record) {
    // One static buffer serves all checkpoints and outlives the call, so the address can be
    // returned. The caller should take the bytes before asking another checkpoint.
    static SaveRecordBuffer buffer;
    CheckpointSave save{};
    save.flags = record->header.flags;
    save.anim = int16_t(PHYSOB_PlayingRow(instance));
    save.time = int16_t(INSTANCE_GetAnimTime(instance, 0));
    save.mode = PHYSOB_GetPlayMode(instance);
    save.activated = record->activated;
    uint8_t* block = SAVE_GetRecordBuffer(&buffer, sizeof save);
    // The payload starts 16 bytes into the record buffer.
    memcpy(block + 16, &save, sizeof save);
    return MSG_Word(block);
}

}  // namespace

// --- Family 5 ----------------------------------------------------------------------------

void PHYSOB_CheckpointInit(Instance* instance, GameTracker*) {
    // An instance being taken down must not get a new record.
    if (instance->flags & INSTANCE_FLAG_DEINIT) return;
    PHYSOB_SetActivationRange(instance, kCheckpointRange);
    auto* record = static_cast<CheckpointRecord*>(MEM_Alloc(sizeof(CheckpointRecord)));
    if (!record) return;
    memset(static_cast<void*>(record), 0, sizeof *record);
    instance->classData = record;
    INSTANCE_SetAnimSectionCount(instance, 1);
    const CheckpointData* block = CheckpointBlock(instance);
    // The saved game's restart point starts active.
    const int32_t saved = g_savedMemoryLive ? LE_GetS32(g_savedMemoryLive, kSaveRestartPoint) : 0;
    // A restart point of 0 means none, so it never matches, not even an instance whose intro id is
    // 0. The current checkpoint starts active without going through Activate: no snapshot is
    // taken, no restart record is written, and activated stays 0.
    const bool current = saved != 0 && saved == instance->introId;
    if (current) PlayInMode(instance, block->activateAnim, kModeLoop);
    else PlayInMode(instance, block->inactiveAnim, kModePaused);
    record->header.flags = kPhysObInitialFlags | (current ? kCheckpointActive : 0);
    PHYSOB_SetState(instance, PHYSOB_CheckpointState, 0);
    // Fetched again because PHYSOB_SetState runs between; the old pointer is not relied on after
    // it.
    record = Checkpoint(instance);
    if (!record) return;
    record->number = block->number;
    record->value = kDefaultCheckpointValue;
    ReadIntroNumbers(instance, record);
    INSTANCE_SetAnimEventHandler(instance, 0, PHYSOB_AnimEventCallback, instance);
    PHYSOB_SettleActivationRange(instance, kCheckpointRange);
}

// Advances the frame flags and the animation unless paused, then hands a finished animation to the
// state function by a direct call, within the same frame. That last step also runs while paused.
void PHYSOB_CheckpointProcess(Instance* instance, GameTracker*) {
    CheckpointRecord* record = Checkpoint(instance);
    if (!record) return;
    if (!(record->header.flags & kPhysObPaused)) {
        // Moves bit 0 to bit 2 and drops the rest: 0x1 becomes 0x4, 0x3 becomes 0x4, and 0x4
        // becomes 0. Query 179 therefore sees an activation for one frame after the process call
        // that follows it. Paused, the flags stand still.
        record->frameFlags = uint8_t((record->frameFlags & 0x1) << 2);
        INSTANCE_UpdateAnimation(instance);
    }
    record = Checkpoint(instance);
    if (record && (record->header.flags & kPhysObAnimEnded) && record->header.stateFn) {
        MessagePair ended{kMsgAnimEnd, 0};
        record->header.stateFn(instance, &ended);
        // The handler may have removed the record, so it is looked up again before the flag is
        // cleared. If the flag stayed set, the same ending would be reported every frame.
        if ((record = Checkpoint(instance))) record->header.flags &= ~kPhysObAnimEnded;
    }
}

// Returns null for a message it has dealt with and the message itself for one it has not. What the
// switch does not name is first offered to the shared animation requests.
MessagePair* PHYSOB_CheckpointState(Instance* instance, MessagePair* message) {
    CheckpointRecord* record = Checkpoint(instance);
    if (!record) return message;
    const CheckpointData* block = CheckpointBlock(instance);
    switch (message->code) {
        case kMsgActivateCheckpoint:
            Activate(instance, record, message->data);
            return nullptr;
        case kMsgCheckpointNumber:
            record->number = int16_t(message->data);
            return nullptr;
        case kMsgAnimEnd:
            // Other animations end too, so only the end of the activation animation moves on to
            // the active one. Setting bit 1 here, after process has reset the flags, keeps it
            // readable through query 180 until the next unpaused process call.
            if (PlaysEntry(instance, block->activateAnim)) {
                PlayInMode(instance, block->activeAnim, kModePaused);
                record->frameFlags |= 0x2;
            }
            return nullptr;
        case kMsgResume:
            record->header.flags &= ~kPhysObPaused;
            instance->flags2 &= ~kSecondFlagPaused;
            return nullptr;
        case kMsgPause:
            record->header.flags |= kPhysObPaused;
            instance->flags2 |= kSecondFlagPaused;
            return nullptr;
        case kMsgRestoreState:
            RestoreCheckpoint(instance, record, message->data);
            return nullptr;
        default:
            return PHYSOB_AnimRequestMessage(instance, message->code, message->data) ? nullptr : message;
    }
}

uint64_t PHYSOB_CheckpointQuery(Instance* instance, uint32_t code) {
    CheckpointRecord* record = Checkpoint(instance);
    if (!record) return PHYSOB_DefaultQuery(instance, code);
    const CheckpointData* block = CheckpointBlock(instance);
    switch (code) {
        case 13: {
            const ObjectModel* model = OBJECT_GetModel(instance->object, instance->model);
            // The segment number comes from the object's data, so it is checked against the
            // model's count before it indexes the matrices; 0 means no matrix.
            if (!instance->matrices || !model || block->matrixSegment >= model->segmentCount) return 0;
            return MSG_Word(&instance->matrices[block->matrixSegment]);
        }
        case kQuerySavedData:
            return CheckpointSaveAnswer(instance, record);
        case 27:
            // Gives the data block only while the checkpoint is neither active nor paused, else 0.
            return record->header.flags & (kCheckpointActive | kPhysObPaused) ? 0 : MSG_Word(block);
        case 43:
            return !IsPlayerCheckpoint(block) && PlaysEntry(instance, block->activateAnim) ? 1 : 0;
        case kQueryWantsRecord:
            return 1;
        case 85:
            return 0;
        case kQueryRestartRecord:
            // The player answers this same code with the address of her restart record; a
            // checkpoint answers whether it is the current one.
            return CurrentCheckpointIntro() == instance->introId ? 1 : 0;
        case 88:
            // Widened with its sign, so -1 comes back as -1 in 64 bits and not as 65535.
            return uint64_t(int64_t(record->number));
        case 179:
            // Answers with the bit itself, 4 here and 2 for query 180, so callers should test for
            // nonzero and not for 1.
            return record->frameFlags & 0x4;
        case 180:
            return record->frameFlags & 0x2;
        case 203:
            return uint64_t(int64_t(record->value));
        default:
            return PHYSOB_DefaultQuery(instance, code);
    }
}

// Takes the dot product of the offset to the player with row 1 of the first matrix; only its sign
// matters. With that row (0, 1, 0) and the player 5 units further along y the result is 5, in
// front; at -5 she is behind. Exactly 0, a missing player or missing matrices also count as
// behind.
bool PHYSOB_IsPlayerInFront(const Instance* instance) {
    const Instance* player = g_gameTracker.playerInstance;
    if (!player || !instance->matrices) return false;
    const Matrix& m = instance->matrices[0];
    const float dx = player->position.x - instance->position.x, dy = player->position.y - instance->position.y,
                dz = player->position.z - instance->position.z;
    return m.m[1][0] * dx + m.m[1][1] * dy + m.m[1][2] * dz > 0.0f;
}

// Sets the state at once, without a use animation, and shows the matching resting one. Setting the
// state it already has does nothing, so repeated messages do not restart the animation.
void PHYSOB_SetSwitchOn(Instance* instance, bool on) {
    LeverRecord* lever = Lever(instance);
    if (!lever || bool(lever->on) == on) return;
    PHYSOB_TraceState(instance, "on", lever->on, on ? 1 : 0);
    lever->on = on ? 1 : 0;
    PlayOnce(instance, Data(instance)->restAnim[lever->on]);
}

// The word at +24 of the settings is tested only for being nonzero. The lever's record must exist
// by then, or the switch part has no effect.
void PHYSOB_ApplyIntroSwitch(Instance* instance, void* data) {
    INSTANCE_ApplyModelSettings(instance, data);
    uint32_t pointer;
    memcpy(&pointer, static_cast<const uint8_t*>(data) + 24, 4);
    PHYSOB_SetSwitchOn(instance, pointer != 0);
}

// The zeroed record means off. No resting animation is started here; that happens when the switch
// state first changes or a use ends.
void PHYSOB_LeverInit(Instance* instance, GameTracker*) {
    if (instance->flags & INSTANCE_FLAG_DEINIT) return;
    PHYSOB_SetActivationRange(instance, kCheckpointRange);
    auto* lever = static_cast<LeverRecord*>(MEM_Alloc(sizeof(LeverRecord)));
    if (!lever) return;
    memset(static_cast<void*>(lever), 0, sizeof *lever);
    lever->header.flags = kPhysObInitialFlags;
    instance->classData = lever;
    PHYSOB_SetState(instance, PHYSOB_LeverState, 0);
    INSTANCE_SetAnimSectionCount(instance, 1);
    INSTANCE_SetAnimEventHandler(instance, 0, PHYSOB_AnimEventCallback, instance);
    // The section array may be missing or empty, so both are checked before the first section is
    // touched.
    if (instance->anim && instance->anim->count > 0) instance->anim->sections[0].CancelBlend();
    PHYSOB_InitHitRecord(&lever->hit);
}

// Paused, a lever does nothing here, and its frame flags keep their values until it resumes.
void PHYSOB_LeverProcess(Instance* instance, GameTracker*) {
    LeverRecord* lever = Lever(instance);
    if (!lever || (lever->header.flags & kPhysObPaused)) return;
    // Cleared at the start so that bits raised by messages after this call can be read through
    // queries 126 to 129 until the next one.
    lever->frameFlags = 0;
    INSTANCE_UpdateAnimation(instance);
    // Looked up again because updating the animation can run the event callback, after which the
    // record may be gone.
    lever = Lever(instance);
    if (lever && (lever->header.flags & kPhysObAnimEnded)) {
        // Cleared before posting, so one ending gives one message. Unlike a checkpoint, the lever
        // gets it through the message system and not by a direct call.
        lever->header.flags &= ~kPhysObAnimEnded;
        MSG_Post<kMsgAnimEnd>(instance, 0);
    }
}

MessagePair* PHYSOB_LeverState(Instance* instance, MessagePair* message) {
    LeverRecord* lever = Lever(instance);
    if (!lever) return message;
    const LeverData* data = Data(instance);
    switch (message->code) {
        case kMsgUseSwitch: {
            // A use during another use is swallowed: the message counts as handled but changes
            // nothing.
            if (lever->useState != LEVER_IDLE) return nullptr;
            const bool front = PHYSOB_IsPlayerInFront(instance);
            uint8_t anim;
            // The use goes toward the opposite state, and index 1 holds the animations for a lever
            // that is on: on with the player in front plays useFront[1]. The on field itself does
            // not change here; kMsgSetSwitch changes it.
            if (lever->on) {
                lever->frameFlags |= 0x4;
                SetUse(instance, lever, LEVER_TURNING_OFF);
                anim = front ? data->useFront[1] : data->useBehind[1];
            } else {
                lever->frameFlags |= 0x1;
                SetUse(instance, lever, LEVER_TURNING_ON);
                GAMELOOP_SetFadeChannel(kSwitchFadeChannel, 100, kSwitchFadeFrames);
                anim = front ? data->useFront[0] : data->useBehind[0];
            }
            g_gameTracker.gameFlags2 |= kStateFlagSwitchInUse;
            if (anim != kNoAnim) {
                // The request's value is the animation's rate; 0 (a use
                // without one) plays at the normal rate, or the use would
                // never end and the lever would take no use again.
                PlayOnce(instance, anim);
                // Only the low byte counts, so a request value of 0x100 also gives rate 1.
                const uint32_t value = message->data & 0xFF;
                INSTANCE_SetAnimSectionValue(instance, 0, value ? value : 1);
            }
            return nullptr;
        }
        case kMsgAnimEnd:
            // While a use runs, any animation ending finishes it, since the row is not compared.
            // When idle, the end of a resting animation must be ignored, or it would start itself
            // again without end.
            if (lever->useState == LEVER_IDLE) return nullptr;
            lever->frameFlags |= lever->useState == LEVER_TURNING_ON ? 0x2 : 0x8;
            GAMELOOP_SetFadeChannel(kSwitchFadeChannel, 0, kSwitchFadeFrames);
            g_gameTracker.gameFlags2 &= ~kStateFlagSwitchInUse;
            SetUse(instance, lever, LEVER_IDLE);
            // Rests by the present value of on, so a kMsgSetSwitch handled during the use decides
            // which resting animation follows.
            PlayOnce(instance, data->restAnim[lever->on]);
            return nullptr;
        case kMsgSetSwitch:
            PHYSOB_SetSwitchOn(instance, message->data != 0);
            return nullptr;
        case kMsgRestoreState: {
            // Expects the 4-byte payload that kQuerySavedData builds. A saved 0 leaves a fresh
            // lever untouched, because it is already off.
            const uint8_t* saved = PHYSOB_RestorePayload(instance, message->data, 4);
            if (!saved) return nullptr;
            uint32_t on;
            memcpy(&on, saved, 4);
            PHYSOB_SetSwitchOn(instance, on != 0);
            return nullptr;
        }
        case kMsgResume:
            lever->header.flags &= ~kPhysObPaused;
            instance->flags2 &= ~kSecondFlagPaused;
            return nullptr;
        case kMsgPause:
            lever->header.flags |= kPhysObPaused;
            instance->flags2 |= kSecondFlagPaused;
            return nullptr;
        case kMsgHit:
            PHYSOB_RecordHitMessage(instance, message->data, &lever->hit);
            return nullptr;
        default:
            return PHYSOB_AnimRequestMessage(instance, message->code, message->data) ? nullptr : message;
    }
}

uint64_t PHYSOB_LeverQuery(Instance* instance, uint32_t code) {
    LeverRecord* lever = Lever(instance);
    if (!lever) return PHYSOB_DefaultQuery(instance, code);
    const LeverData* data = Data(instance);
    switch (code) {
        case 2:
            return kLeverInteraction;
        case kQuerySavedData: {
            // {4, address of the next word, on}, cut from the message ring.
            auto* payload = static_cast<uint32_t*>(MSG_Alloc(12));
            // The length of the data that follows the two leading words; it must match the size
            // asked for in kMsgRestoreState.
            payload[0] = 4;
            payload[1] = MSG_Word(&payload[2]);
            payload[2] = lever->on;
            return MSG_Word(payload);
        }
        case 24:
            return (lever->header.flags & kPhysObPaused) ? 0 : 1;
        case 25:
            return (lever->header.flags & kPhysObPaused) ? 1 : 0;
        case 43:
        case 85:
        case 132:
            return 0;
        case 72:
            return MSG_Word(&data->interaction);
        case 122:
            return MSG_Word(data);
        case 123:
            return lever->useState == LEVER_IDLE ? 1 : 0;
        case 124:
            return lever->on;
        case 125:
            return PHYSOB_IsPlayerInFront(instance) ? 1 : 0;
        case 126:
        case 127:
        case 128:
        case 129:
            // Codes 126 to 129 pick bits 0 to 3, so 128 reads 0x4, use to off started. The answer
            // is 1, 2, 4 or 8 when set, not always 1.
            return lever->frameFlags & (1u << (code - 126));
        case 133:
            return 1;
        case 146: {
            const uint8_t value = PHYSOB_IsPlayerInFront(instance) ? data->valueFront[lever->on] : data->valueBehind[lever->on];
            // 255 in the table means no value and becomes -1, sign-extended to 64 bits; 7 stays 7.
            return uint64_t(int64_t(value == 255 ? -1 : value));
        }
        case 245:
        case 246:
        case 247:
        case 248:
            return PHYSOB_HitRecordQuery(&lever->hit, code);
        default:
            return PHYSOB_DefaultQuery(instance, code);
    }
}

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

namespace {

struct LeverRecord {
    PhysObHeader header;
    int16_t useState;
    uint32_t frameFlags;  // bit 0 use to on started, 1 turned on, 2 use to off started, 3 turned off
    uint8_t on;
    PhysObHitRecord hit;
};

constexpr uint8_t kNoAnim = 255;
constexpr int32_t kAnimModeOnce = 2;
constexpr uint32_t kSecondFlagPaused = 0x4;
constexpr uint32_t kGameFlagSwitchInUse = 0x4000;
constexpr int32_t kSwitchFadeChannel = 6;
constexpr int32_t kSwitchFadeFrames = 10;
constexpr uint32_t kLeverInteraction = 0x400000;

LeverRecord* Lever(const Instance* instance) {
    return PHYSOB_Header(instance) ? static_cast<LeverRecord*>(instance->classData) : nullptr;
}

const LeverData* Data(const Instance* instance) {
    return reinterpret_cast<const LeverData*>(PHYSOB_Data(instance));
}

void PlayOnce(Instance* instance, uint8_t anim) {
    if (anim == kNoAnim) return;
    INSTANCE_PlayAnim(instance, 0, anim, 0, 0);
    INSTANCE_SetAnimMode(instance, 0, kAnimModeOnce);
}

void SetUse(Instance* instance, LeverRecord* lever, int16_t use) {
    PHYSOB_TraceState(instance, "use", lever->useState, use);
    lever->useState = use;
}

}  // namespace

bool PHYSOB_IsPlayerInFront(const Instance* instance) {
    const Instance* player = g_gameTracker.playerInstance;
    if (!player || !instance->matrices) return false;
    const Matrix& m = instance->matrices[0];
    const float dx = player->position.x - instance->position.x, dy = player->position.y - instance->position.y,
                dz = player->position.z - instance->position.z;
    return m.m[1][0] * dx + m.m[1][1] * dy + m.m[1][2] * dz > 0.0f;
}

void PHYSOB_SetSwitchOn(Instance* instance, bool on) {
    LeverRecord* lever = Lever(instance);
    if (!lever || bool(lever->on) == on) return;
    PHYSOB_TraceState(instance, "on", lever->on, on ? 1 : 0);
    lever->on = on ? 1 : 0;
    PlayOnce(instance, Data(instance)->restAnim[lever->on]);
}

void PHYSOB_ApplyIntroSwitch(Instance* instance, void* data) {
    INSTANCE_ApplyModelSettings(instance, data);
    uint32_t pointer;
    memcpy(&pointer, static_cast<const uint8_t*>(data) + 24, 4);
    PHYSOB_SetSwitchOn(instance, pointer != 0);
}

void PHYSOB_LeverInit(Instance* instance, GameTracker*) {
    if (instance->flags & INSTANCE_FLAG_DEINIT) return;
    auto* lever = static_cast<LeverRecord*>(MEM_Alloc(sizeof(LeverRecord)));
    if (!lever) return;
    memset(static_cast<void*>(lever), 0, sizeof *lever);
    lever->header.flags = kPhysObInitialFlags;
    instance->classData = lever;
    PHYSOB_SetState(instance, PHYSOB_LeverState, 0);
    INSTANCE_SetAnimSectionCount(instance, 1);
    INSTANCE_SetAnimEventHandler(instance, 0, PHYSOB_AnimEventCallback, instance);
    if (instance->anim && instance->anim->count > 0) instance->anim->sections[0].CancelBlend();
    PHYSOB_InitHitRecord(&lever->hit);
}

void PHYSOB_LeverProcess(Instance* instance, GameTracker*) {
    LeverRecord* lever = Lever(instance);
    if (!lever || (lever->header.flags & kPhysObPaused)) return;
    lever->frameFlags = 0;
    INSTANCE_UpdateAnimation(instance);
    lever = Lever(instance);
    if (lever && (lever->header.flags & kPhysObAnimEnded)) {
        lever->header.flags &= ~kPhysObAnimEnded;
        INSTANCE_Post(instance, kMessageAnimEnded, 0);
    }
}

MessagePair* PHYSOB_LeverState(Instance* instance, MessagePair* message) {
    LeverRecord* lever = Lever(instance);
    if (!lever) return message;
    const LeverData* data = Data(instance);
    switch (message->code) {
        case kMessageUseSwitch: {
            if (lever->useState != LEVER_IDLE) return nullptr;
            const bool front = PHYSOB_IsPlayerInFront(instance);
            uint8_t anim;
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
            g_gameTracker.gameFlags |= kGameFlagSwitchInUse;
            if (anim != kNoAnim) {
                PlayOnce(instance, anim);
                INSTANCE_SetAnimSectionValue(instance, 0, message->data & 0xFF);
            }
            return nullptr;
        }
        case kMessageAnimEnded:
            if (lever->useState == LEVER_IDLE) return nullptr;
            lever->frameFlags |= lever->useState == LEVER_TURNING_ON ? 0x2 : 0x8;
            GAMELOOP_SetFadeChannel(kSwitchFadeChannel, 0, kSwitchFadeFrames);
            g_gameTracker.gameFlags &= ~kGameFlagSwitchInUse;
            SetUse(instance, lever, LEVER_IDLE);
            PlayOnce(instance, data->restAnim[lever->on]);
            return nullptr;
        case kMessageSetSwitch:
            PHYSOB_SetSwitchOn(instance, message->data != 0);
            return nullptr;
        case kMessageRestoreState: {
            const uint8_t* saved = PHYSOB_RestorePayload(instance, message->data, 4);
            if (!saved) return nullptr;
            uint32_t on;
            memcpy(&on, saved, 4);
            PHYSOB_SetSwitchOn(instance, on != 0);
            return nullptr;
        }
        case 0x800021:
            lever->header.flags &= ~kPhysObPaused;
            instance->flags2 &= ~kSecondFlagPaused;
            return nullptr;
        case 0x800022:
            lever->header.flags |= kPhysObPaused;
            instance->flags2 |= kSecondFlagPaused;
            return nullptr;
        case kMessageHit:
            PHYSOB_RecordHitMessage(instance, message->data, &lever->hit);
            return nullptr;
        default:
            return message;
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
            return MSG_Word(data->interaction);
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
            return lever->frameFlags & (1u << (code - 126));
        case 133:
            return 1;
        case 146: {
            const uint8_t value = PHYSOB_IsPlayerInFront(instance) ? data->valueFront[lever->on] : data->valueBehind[lever->on];
            return uint64_t(int64_t(value == 255 ? -1 : value));
        }
        case 245:
            return PHYSOB_WasHitThisFrame(&lever->hit) ? 1 : 0;
        case 246:
            return uint64_t(int64_t(PHYSOB_GetHitKind(&lever->hit)));
        case 247:
            return uint64_t(int64_t(PHYSOB_GetHitSpare(&lever->hit)));
        case 248:
            return uint64_t(int64_t(PHYSOB_GetHitDetail(&lever->hit)));
        default:
            return PHYSOB_DefaultQuery(instance, code);
    }
}

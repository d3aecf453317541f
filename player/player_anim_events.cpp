#include "player/player_anim_events.h"

#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_format.h"
#include "anim/anim_layer.h"
#include "anim/anim_section.h"
#include "player/equipment/equipment.h"
#include "player/interaction_contacts.h"
#include "player/player_messages.h"
#include "player/player.h"
#include "player/player_object.h"
#include "player/weapon_state.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_ring.h"

namespace {

constexpr intptr_t kFrameEvent = ANIMEVENT_FRAME;
constexpr intptr_t kFrameEventOwnObject = 7;
constexpr uint32_t kPlayerEventClass = 2;
constexpr uint32_t kMessageWeaponA = 0x200005, kMessageWeaponB = 0x200006;
// What her states hear of her whole-body animation: its ends and loops
// (each followed by its animation request), markers, the end of its queue.
constexpr uint32_t kMessageAnimEnded = 0x8000000, kMessageAnimLooped = 0x8000001;
constexpr uint32_t kMessageAnimMarker = 0x8000004, kMessageAnimEnd = 0x8000005;
constexpr uint32_t kMessageEndedRequest = 0x8000011, kMessageLoopedRequest = 0x8000012;
// The packed word of a frame event: bits 8 to 15 the surface the event
// sounds on (0 any), 16 to 23 the segment whose surface counts.
constexpr uint32_t kSurfaceFilterMask = 0xFF00;

enum BodyEvent : uint16_t {
    BODY_FLAG_ON = 5,
    BODY_FLAG_OFF = 6,
    BODY_FADE_START = 7,
    BODY_FADE_RATE = 8,
    BODY_SMOOTHING_ON = 12,
    BODY_SMOOTHING_OFF = 13,
    BODY_HOLD_ON = 30,
    BODY_HOLD_OFF = 31,
    BODY_HELD_OBJECT = 36,
    BODY_POST_A = 38,
    BODY_UPPER_OFF = 39,
    BODY_UPPER_ON = 40,
    BODY_POST_B = 52,
    BODY_POST_C = 53,
    BODY_POST_D = 54,
};
constexpr uint32_t kFadeRuns = 0x1;
constexpr uint32_t kSmoothingOff = 0x2;

enum UpperEvent : uint16_t {
    UPPER_TELL_WEAPON_B = 15,
    UPPER_TELL_WEAPON_A = 16,
    UPPER_DRAW = 35,
    UPPER_HOLSTER = 36,
    UPPER_SHOT = 37,
    UPPER_RELOAD = 51,
};

// Handles one of her own events; false for the ids left to the generic
// handler.
bool PlayerEvent(uint16_t id, uint16_t parameter) {
    PlayerData& d = *gPlayer;
    switch (id) {
        case UPPER_TELL_WEAPON_B:
        case UPPER_TELL_WEAPON_A:
            if (Instance* weapon = PLAYER_GetHeldWeapon((d.controlFlags & WEAPONCTRL_SECOND_HAND) ? 1 : 0))
                INSTANCE_Post(weapon, id == UPPER_TELL_WEAPON_B ? kMessageWeaponB : kMessageWeaponA, parameter);
            return true;
        case UPPER_DRAW:
            PLAYER_DrawWeaponsToHands(d.weaponSlot);
            return true;
        case UPPER_HOLSTER:
            PLAYER_HolsterWeapons();
            return true;
        case UPPER_SHOT:
            // The shot is fired by the player's message filter, in the frame
            // the event is seen.
            if (PLAYER_IsWeaponOut() && d.weaponState >= WEAPON_FIRE1 && d.weaponState <= WEAPON_ITEM_VARIANT)
                PLAYER_Post(kMessageItemUse, 0);
            return true;
        case UPPER_RELOAD:
            if (d.weaponState == WEAPON_RELOAD) PLAYER_ReloadWeapon();
            return true;
        default:
            return false;
    }
}

// One of her own events of the whole body; false for the ids left to the
// generic handler. The weapon events are the upper body's too.
bool BodyEvent(Instance* player, uint16_t id, uint16_t parameter) {
    PlayerData& d = *gPlayer;
    switch (id) {
        case BODY_FLAG_ON:
        case BODY_FLAG_OFF: {
            // Past the word's bits the event means all of them.
            const uint32_t bits = parameter >= 32 ? 0xFFFFFFFFu : 1u << parameter;
            if (id == BODY_FLAG_ON)
                d.eventFlags |= bits;
            else
                d.eventFlags &= ~bits;
            return true;
        }
        case BODY_FADE_START:  // from the value the fade stands at
            d.fadeLimit = float(parameter);
            d.fadeWord |= kFadeRuns;
            return true;
        case BODY_FADE_RATE:
            d.fadeWord |= kFadeRuns;
            d.fadeRate = 0.0f;
            d.fadeAcceleration = float(parameter);
            return true;
        case BODY_SMOOTHING_ON:
            d.carrierSmoothingOff &= ~kSmoothingOff;
            return true;
        case BODY_SMOOTHING_OFF:
            d.carrierSmoothingOff |= kSmoothingOff;
            return true;
        case BODY_HOLD_ON:
            d.transitionLatch = 1;
            return true;
        case BODY_HOLD_OFF:
            d.transitionLatch = 0;
            return true;
        case BODY_HELD_OBJECT:
            if (d.heldInstance) INSTANCE_Post(d.heldInstance, 0x800087, 0);
            return true;
        case BODY_POST_A:
            INSTANCE_Post(player, 0x800002, 0);
            return true;
        case BODY_UPPER_OFF:
            INSTANCE_Post(player, 0x10002c, 0);
            d.controlFlags |= PLAYERCTRL_WEAPONS_BLOCKED;
            return true;
        case BODY_UPPER_ON:
            INSTANCE_Post(player, 0x10002b, 0);
            d.controlFlags &= ~PLAYERCTRL_WEAPONS_BLOCKED;
            return true;
        case BODY_POST_B:
            INSTANCE_Post(player, 0x40041, 0);
            return true;
        case BODY_POST_C:
            INSTANCE_Post(player, 0x8000040, 0);
            return true;
        case BODY_POST_D:
            INSTANCE_Post(player, 0x8000041, 0);
            return true;
        case UPPER_TELL_WEAPON_B:
        case UPPER_TELL_WEAPON_A:
        case UPPER_SHOT:
            return PlayerEvent(id, parameter);
        default:
            return false;
    }
}

// The request that follows an end or a loop: the animation her state
// last started, to play nothing more.
PlayerAnimRequest* EndRequest(int32_t animation) {
    auto* request = static_cast<PlayerAnimRequest*>(MSG_Alloc(sizeof(PlayerAnimRequest)));
    if (!request) return nullptr;
    *request = PlayerAnimRequest{animation, 0, 0, {0, 0, 0}};
    return request;
}

}  // namespace

void PLAYER_OnAnimEvent(AnimSection* section, int32_t sectionIndex, int32_t kind, intptr_t data, intptr_t payload,
                        void* target) {
    // While her request queue runs, its ends, loops and running empty come
    // with the section as their user data, not her instance.
    Instance* player = section && target == section ? section->GetInstance() : static_cast<Instance*>(target);
    PlayerObject* owner = PLAYER_GetPlayerObject(player);
    if (!gPlayer || !owner) {
        INSTANCE_AnimEventCallback(section, sectionIndex, kind, data, payload, target);
        return;
    }
    const int32_t animation = int32_t(owner->ownerWords[2]);
    switch (kind) {
        case ANIMEVENT_ENDED:
        case ANIMEVENT_LOOPED: {
            const bool ended = kind == ANIMEVENT_ENDED;
            PLAYER_Post(ended ? kMessageAnimEnded : kMessageAnimLooped, uintptr_t(animation));
            if (PlayerAnimRequest* request = EndRequest(animation))
                PLAYER_Post(ended ? kMessageEndedRequest : kMessageLoopedRequest, uintptr_t(request));
            break;
        }
        case ANIMEVENT_MARKER:
            PLAYER_Post(kMessageAnimMarker, 0);
            break;
        case ANIMEVENT_QUEUE_EMPTY:
            PLAYER_Post(kMessageAnimEnd, uintptr_t(section ? section->GetAnimId() : animation));
            break;
        case ANIMEVENT_STARTED:
            gPlayer->controlFlags &= ~PLAYERCTRL_WEAPONS_BLOCKED;
            break;
        case kFrameEvent:
        case kFrameEventOwnObject: {
            const uint32_t word = uint32_t(data);
            const uint32_t surface = (word >> 8) & 0xFF;
            if (surface && surface != PLAYER_GetSurfaceKind(section, int32_t((word >> 16) & 0xFF))) return;
            const auto* bytes = reinterpret_cast<const uint8_t*>(payload);
            if ((word & 0xF) == kPlayerEventClass && bytes && ANIM_EventPayloadBytes(bytes) >= 4) {
                uint16_t id, parameter;
                memcpy(&id, bytes, 2);
                memcpy(&parameter, bytes + 2, 2);
                if (BodyEvent(player, id, parameter)) return;
            }
            // The generic handler knows no surfaces: the filter was ours.
            INSTANCE_AnimEventCallback(section, sectionIndex, kind, intptr_t(word & ~kSurfaceFilterMask), payload,
                                       target);
            return;
        }
        default:
            break;
    }
    INSTANCE_AnimEventCallback(section, sectionIndex, kind, data, payload, target);
}

void PLAYER_OnUpperAnimEvent(AnimSection* section, int32_t sectionIndex, int32_t kind, intptr_t data,
                             intptr_t payload, void* instance) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(payload);
    if (gPlayer && (kind == kFrameEvent || kind == kFrameEventOwnObject) &&
        (uint32_t(data) & 0xF) == kPlayerEventClass && bytes && ANIM_EventPayloadBytes(bytes) >= 4) {
        uint16_t id, parameter;
        memcpy(&id, bytes, 2);
        memcpy(&parameter, bytes + 2, 2);
        if (PlayerEvent(id, parameter)) return;
    }
    INSTANCE_AnimEventCallback(section, sectionIndex, int32_t(kind), data, payload, instance);
}

void PLAYER_SetAnimEventCallbacks(Instance* instance) {
    if (!instance || !instance->anim) return;
    if (instance->anim->count > 0) instance->anim->sections[0].SetEventTarget(PLAYER_OnAnimEvent, instance);
    if (instance->anim->count > 1) instance->anim->sections[1].SetEventTarget(PLAYER_OnUpperAnimEvent, instance);
}

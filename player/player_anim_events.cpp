#include "player/player_anim_events.h"

#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_format.h"
#include "anim/anim_layer.h"
#include "anim/anim_section.h"
#include "player/equipment/equipment.h"
#include "player/player.h"
#include "player/player_object.h"
#include "player/weapon_state.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"

namespace {

constexpr intptr_t kFrameEvent = ANIMEVENT_FRAME;
constexpr intptr_t kFrameEventOwnObject = 7;
constexpr uint32_t kPlayerEventClass = 2;
constexpr uint32_t kMessageWeaponA = 0x200005, kMessageWeaponB = 0x200006;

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

}  // namespace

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

void PLAYER_SetUpperAnimEventCallback(Instance* instance) {
    if (instance && instance->anim && instance->anim->count > 1)
        instance->anim->sections[1].SetEventTarget(PLAYER_OnUpperAnimEvent, instance);
}

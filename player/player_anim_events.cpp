#include "player/player_anim_events.h"

#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_format.h"
#include "anim/anim_layer.h"
#include "anim/anim_section.h"
#include "core/math/angles.h"
#include "player/blend/interpo_blend.h"
#include "player/equipment/equipment.h"
#include "player/look/look_at.h"
#include "player/interaction_contacts.h"
#include "player/player_machine.h"
#include "player/player_messages.h"
#include "player/player.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "player/player_utility.h"
#include "player/weapon_state.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/instance/model_queries.h"
#include "world/messages/message_ring.h"
#include "world/messages/message_catalogue.h"

namespace {

// A weapon's (or her) hit contact: off (0x200005) or on (0x200006).
void PostContact(Instance* receiver, bool on) {
    if (on)
        MSG_Post<kMsgContactOn>(receiver);
    else
        MSG_Post<kMsgContactOff>(receiver);
}

constexpr intptr_t kFrameEvent = ANIMEVENT_FRAME;
constexpr intptr_t kFrameEventOwnObject = 7;
constexpr uint32_t kPlayerEventClass = 2;
// What her states hear of her whole-body animation: its ends and loops
// (each followed by its animation request), markers, the end of its queue.
// The packed word of a frame event: bits 8 to 15 the surface the event
// sounds on (0 any), 16 to 23 the segment whose surface counts.
constexpr uint32_t kSurfaceFilterMask = 0xFF00;

enum BodyEvent : uint16_t {
    BODY_STRIKE = 1,
    BODY_STRIKE_END = 2,
    BODY_FLAG_ON = 5,
    BODY_FLAG_OFF = 6,
    BODY_FADE_START = 7,
    BODY_FADE_RATE = 8,
    BODY_TELL_A = 9,
    BODY_TELL_B = 10,
    BODY_SMOOTHING_ON = 12,
    BODY_SMOOTHING_OFF = 13,
    BODY_HAND_PART_OFF = 17,
    BODY_HAND_PART_ON = 18,
    BODY_LOOK_FIRST_ON = 23,
    BODY_LOOK_FIRST_OFF = 24,
    BODY_LOOK_SECOND_ON = 25,
    BODY_LOOK_SECOND_OFF = 26,
    BODY_LEAD_SIDE_1 = 27,
    BODY_LEAD_SIDE_2 = 28,
    BODY_LEAD_SIDE_NONE = 29,
    BODY_HOLD_ON = 30,
    BODY_HOLD_OFF = 31,
    BODY_LEAN_HOLD = 32,
    BODY_LEAN_CLEAR = 33,
    BODY_BLEND_REQUEST = 34,
    BODY_HELD_OBJECT = 36,
    BODY_POST_A = 38,
    BODY_UPPER_OFF = 39,
    BODY_UPPER_ON = 40,
    BODY_LOOK_THIRD_ON = 41,
    BODY_LOOK_THIRD_OFF = 42,
    BODY_LOOK_FOURTH_ON = 43,
    BODY_LOOK_FOURTH_OFF = 44,
    BODY_LOOK_FIRST_SNAP = 45,
    BODY_LOOK_SECOND_SNAP = 46,
    BODY_LATCH = 48,
    BODY_LATCH_WINDOW = 49,
    BODY_POST_B = 52,
    BODY_POST_C = 53,
    BODY_POST_D = 54,
};
constexpr uint32_t kFadeRuns = 0x1;
constexpr uint32_t kSmoothingOff = 0x2;
// A strike's hit volumes: parameters up to 3 are the held weapon's own.
constexpr uint32_t kMoveFlagStriking = 0x200000;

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
                PostContact(weapon, id == UPPER_TELL_WEAPON_B);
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
                PLAYER_Post<kMsgItemUse>(nullptr);
            return true;
        case UPPER_RELOAD:
            if (d.weaponState == WEAPON_RELOAD) PLAYER_ReloadWeapon();
            return true;
        default:
            return false;
    }
}

// The foot that leads (1 or 2, 0 none), the other one when the animation
// plays mirrored: the blend controller takes it while it drives her body,
// else her lead side and the lean controller's.
void LeadSide(const AnimSection* section, int32_t side) {
    PlayerData& d = *gPlayer;
    if (side != 0 && section && section->IsMirrored()) side = 3 - side;
    if (d.blend && d.blend->active) {
        d.blend->RequestSide(side == 1, side == 2);
        return;
    }
    PLAYER_SetHeldItemHand(side);
    if (d.leanController) d.leanController->SetSide(side == 1, side == 2);
}

// A look-at event: which of her four controllers (the two reach controllers,
// then the two limb targets), on or off, and with the reach's snap.
struct LookEvent {
    uint16_t id;
    int32_t controller;  // 0, 1 reach; 2, 3 limb target
    bool on, snap;
};
constexpr LookEvent kLookEvents[] = {
    {BODY_LOOK_FIRST_ON, 0, true, false},   {BODY_LOOK_FIRST_OFF, 0, false, false},
    {BODY_LOOK_SECOND_ON, 1, true, false},  {BODY_LOOK_SECOND_OFF, 1, false, false},
    {BODY_LOOK_THIRD_ON, 2, true, false},   {BODY_LOOK_THIRD_OFF, 2, false, false},
    {BODY_LOOK_FOURTH_ON, 3, true, false},  {BODY_LOOK_FOURTH_OFF, 3, false, false},
    {BODY_LOOK_FIRST_SNAP, 0, true, true},  {BODY_LOOK_SECOND_SNAP, 1, true, true},
};
// Base states in which the blend controller leaves her look-at controllers
// to the events even while it drives her body.
constexpr int32_t kOwnLookStates[] = {60, 61};

// Switches one of her look-at controllers; a mirrored animation swaps the
// two of each pair. While the blend controller drives her body it takes
// the reach controllers' requests and carries them out with its record.
void LookAt(const AnimSection* section, const LookEvent& e) {
    PlayerData& d = *gPlayer;
    int32_t which = e.controller;
    if (section && section->IsMirrored()) which ^= 1;
    const int32_t base = g_playerStateMachine ? g_playerStateMachine->BaseIndex() : -1;
    if (which < 2 && d.blend && d.blend->active && base != kOwnLookStates[0] && base != kOwnLookStates[1]) {
        d.blend->RequestLookAt(which == 0, e.on, e.snap);
        return;
    }
    LookAtController* controller =
        which < 2 ? static_cast<LookAtController*>(d.reachControllers[which]) : d.limbTargetControllers[which - 2];
    if (!controller) return;
    if (!e.on)
        controller->TurnOff();
    else if (e.snap)
        d.reachControllers[which]->SetSnap(true);
    else
        controller->TurnOn();
}

// The hold byte, and the blend controller's hold flag with it: at once
// while the controller runs outside a blend-in, else by request.
void Hold(bool on) {
    PlayerData& d = *gPlayer;
    d.transitionLatch = on ? 1 : 0;
    if (!d.blend) return;
    if (d.blend->active && !d.blend->inTransition) {
        if (on)
            d.blend->SetHoldFlag();
        else
            d.blend->ClearHoldFlag();
    } else {
        d.blend->RequestHoldFlag(on);
    }
}

// One of her own events of the whole body; false for the ids left to the
// generic handler. The weapon events are the upper body's too.
bool BodyEvent(AnimSection* section, Instance* player, uint16_t id, uint16_t parameter) {
    PlayerData& d = *gPlayer;
    switch (id) {
        case BODY_STRIKE:
            if (Instance* weapon = PLAYER_GetHeldWeapon(0); weapon && parameter <= 3)
                MSG_Post<kMsgMarkFaces>(weapon, int32_t(parameter));
            else
                PLAYER_EnableFaceGroups(parameter);
            ++d.hitCounter;
            gPlayerMoveFlags &= ~kMoveFlagStriking;
            return true;
        case BODY_STRIKE_END:
            if (Instance* weapon = PLAYER_GetHeldWeapon(0); weapon && parameter < 4)
                MSG_Post<kMsgUnmarkFaces>(weapon, int32_t(parameter));
            else
                PLAYER_DisableFaceGroups(parameter);
            gPlayerMoveFlags |= kMoveFlagStriking;
            return true;
        case BODY_LEAD_SIDE_1:
        case BODY_LEAD_SIDE_2:
            LeadSide(section, id == BODY_LEAD_SIDE_1 ? 1 : 2);
            return true;
        case BODY_LEAD_SIDE_NONE:
            LeadSide(section, 0);
            return true;
        case BODY_BLEND_REQUEST:
            PLAYER_ApplyBlendRequest();
            return true;
        case BODY_FLAG_ON:
        case BODY_FLAG_OFF: {
            // Her signal word, which her swim strokes read (bits 0x1, 0x2,
            // 0x4); not the per-frame event word, whose bits mean a shot
            // fired, an item used. Past the word's bits the event means all
            // of them.
            const uint32_t bits = parameter >= 32 ? 0xFFFFFFFFu : 1u << parameter;
            if (id == BODY_FLAG_ON)
                d.animSignals |= bits;
            else
                d.animSignals &= ~bits;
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
        case BODY_HOLD_OFF:
            Hold(id == BODY_HOLD_ON);
            return true;
        case BODY_LEAN_HOLD:
            if (d.leanController) d.leanController->Hold();
            return true;
        case BODY_LEAN_CLEAR:
            if (d.leanController) d.leanController->ClearSide();
            return true;
        case BODY_TELL_A:
        case BODY_TELL_B: {
            // An action under way takes them itself; else the held weapon.
            if (d.interactBlock)
                PostContact(player, id == BODY_TELL_B);
            else if (Instance* weapon = PLAYER_GetHeldWeapon(0))
                PostContact(weapon, id == BODY_TELL_B);
            return true;
        }
        case BODY_HAND_PART_OFF:
        case BODY_HAND_PART_ON: {
            // Parameter 0 names hand A's part, 1 hand B's.
            if (parameter > 1) return true;
            const int32_t part = g_playerTuningBlock.Get(parameter == 0 ? kTuningHandPartA : kTuningHandPartB);
            if (id == BODY_HAND_PART_ON)
                INSTANCE_SetFaceGroupFlag(player, part);
            else
                INSTANCE_ClearFaceGroupFlag(player, part);
            return true;
        }
        case BODY_LATCH:
            if (g_playerStateMachine) PLAYER_SetActionLatch(&g_playerStateMachine->actionLatch, parameter != 0);
            return true;
        case BODY_LATCH_WINDOW:
            if (g_playerStateMachine) PLAYER_SetActionLatchWindow(&g_playerStateMachine->actionLatch, parameter);
            return true;
        case BODY_HELD_OBJECT:
            if (d.heldInstance) MSG_Post<kMsgLetGo>(d.heldInstance, 0u);
            return true;
        case BODY_POST_A:
            MSG_Post<kMsgAttach>(player, nullptr);
            return true;
        case BODY_UPPER_OFF:
            MSG_Post<kMsgWeaponsBlocked>(player);
            d.controlFlags |= PLAYERCTRL_WEAPONS_BLOCKED;
            return true;
        case BODY_UPPER_ON:
            MSG_Post<kMsgWeaponsAllowed>(player);
            d.controlFlags &= ~PLAYERCTRL_WEAPONS_BLOCKED;
            return true;
        case BODY_POST_B:
            MSG_Post<kMsgGoLimp>(player);
            return true;
        case BODY_POST_C:
            MSG_Post<kMsgAnimEvent40>(player);
            return true;
        case BODY_POST_D:
            MSG_Post<kMsgAnimEvent41>(player);
            return true;
        case UPPER_TELL_WEAPON_B:
        case UPPER_TELL_WEAPON_A:
        case UPPER_SHOT:
            return PlayerEvent(id, parameter);
        default:
            for (const LookEvent& e : kLookEvents)
                if (e.id == id) {
                    LookAt(section, e);
                    return true;
                }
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
        INSTANCE_AnimEventCallback(section, sectionIndex, kind, data, payload, player);
        return;
    }
    const int32_t animation = int32_t(owner->ownerWords[2]);
    switch (kind) {
        case ANIMEVENT_ENDED:
        case ANIMEVENT_LOOPED: {
            const bool ended = kind == ANIMEVENT_ENDED;
            PLAYER_ApplyBlendRequest();
            if (ended)
                PLAYER_Post<kMsgAnimEnd>(animation);
            else
                PLAYER_Post<kMsgAnimLooped>(animation);
            if (PlayerAnimRequest* request = EndRequest(animation)) {
                if (ended)
                    PLAYER_Post<kMsgPlayerPlayAnim>(request);
                else
                    PLAYER_Post<kMsgPlayerAnimLoopRequest>(request);
            }
            break;
        }
        case ANIMEVENT_MARKER:
            PLAYER_Post<kMsgAnimEvent4>();
            break;
        case ANIMEVENT_QUEUE_EMPTY:
            PLAYER_Post<kMsgPlayerAnimQueueEnd>(section ? section->GetAnimId() : animation);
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
                if (BodyEvent(section, player, id, parameter)) return;
            }
            // The generic handler knows no surfaces: the filter was ours.
            INSTANCE_AnimEventCallback(section, sectionIndex, kind, intptr_t(word & ~kSurfaceFilterMask), payload,
                                       player);
            return;
        }
        default:
            break;
    }
    // The generic handler takes an instance: not the section a queued
    // request's loop or end comes with.
    INSTANCE_AnimEventCallback(section, sectionIndex, kind, data, payload, player);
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
    if (instance->anim->count > 2) instance->anim->sections[2].SetEventTarget(PLAYER_OnSection2Event, instance);
}

void PLAYER_OnScriptedAnimEvent(AnimSection* section, int32_t sectionIndex, int32_t kind, intptr_t data,
                                intptr_t payload, void* instance) {
    // A scripted animation's ends and markers are the script's: her states
    // hear none of them.
    if (kind == ANIMEVENT_CONTROLLER_DONE)
        INSTANCE_AnimEventCallback(section, sectionIndex, kind, data, payload, instance);
}

void PLAYER_OnSection2Event(AnimSection* section, int32_t sectionIndex, int32_t kind, intptr_t data,
                            intptr_t payload, void* instance) {
    switch (kind) {
        case ANIMEVENT_ENDED:
        case ANIMEVENT_QUEUE_EMPTY:
            if (section) section->SetAnimId(-1);
            return;
        case kFrameEvent:
        case kFrameEventOwnObject:
            INSTANCE_AnimEventCallback(section, sectionIndex, kind, data, payload, instance);
            return;
        default:
            return;
    }
}

void PLAYER_SelectBodyEventCallback(Instance* instance, bool scripted) {
    if (!instance || !instance->anim || instance->anim->count < 1) return;
    AnimSection& section = instance->anim->sections[0];
    section.SetEventTarget(scripted ? PLAYER_OnScriptedAnimEvent : PLAYER_OnAnimEvent, instance);
    if (scripted) section.UnmarkFirstLayer();
}

void PLAYER_ApplyBlendRequest() {
    InterpoBlend* blend = gPlayer ? gPlayer->blend : nullptr;
    if (!blend || !blend->active) return;
    // A transition whose record could not start yet (its set waited for
    // its state) starts now; without one the animation counts as able to
    // end and the transitions are matched again at once.
    const BlendTransition* pending = blend->pending;
    const BlendRecord* record = pending && pending->index >= 0 ? blend->RecordAt(pending->index) : nullptr;
    if (record && record != blend->current) {
        blend->ApplyRecord(record, true);
        return;
    }
    blend->conditions |= kCondAnimMayEnd;
    blend->latchedConditions |= kCondAnimMayEnd;
    blend->Update();
}

namespace {

// Her four hand and held-item parts, in the order of the event's bits.
constexpr TuningField<int32_t> kFaceGroupParts[4] = {kTuningHandPartA, kTuningHandPartB, kTuningHeldPartA,
                                                     kTuningHeldPartB};

void SwitchFaceGroups(uint32_t bits, bool on) {
    Instance* player = g_gameTracker.playerInstance;
    if (!player) return;
    for (int32_t i = 0; i < 4; ++i) {
        if (!(bits & (1u << i))) continue;
        const int32_t part = g_playerTuningBlock.Get(kFaceGroupParts[i]);
        if (on)
            INSTANCE_SetFaceGroupFlag(player, part);
        else
            INSTANCE_ClearFaceGroupFlag(player, part);
    }
}

}  // namespace

void PLAYER_EnableFaceGroups(uint32_t bits) {
    SwitchFaceGroups(bits, true);
}

void PLAYER_DisableFaceGroups(uint32_t bits) {
    SwitchFaceGroups(bits, false);
}

void PLAYER_FacePoint(Instance* instance, const Vector& point) {
    if (instance) instance->rotation.z = MATH_HeadingBetweenPoints(instance->position, point);
}

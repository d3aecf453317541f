/*
 * Helpers that the player's states call to query and message objects, play animations, show or
 * hide parts of her model, walk markup edges and find a ledge on landing. Most work on the
 * instance they are given; the others look up the current player through the game tracker or
 * gPlayer and do nothing when there is none. PLAYER_UpdateActionFlags is the one tied to the
 * frame: it turns the machine's states and the interaction slots into flag bits and must run while
 * those slots still hold this frame's targets.
 */
#include "player/player_routines.h"

#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "player/player.h"
#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "player/blend/interpo_blend.h"
#include "player/markup/markup_search.h"
#include "player/markup/path_geometry.h"
#include "player/player_anim.h"
#include "player/player_probes.h"
#include "player/player_damage.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "player/states/state_routines.h"
#include "player/weapon_state.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/instance/model_queries.h"
#include "world/markup/markup.h"
#include "world/markup/markup_format.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

// The face-group keys of the four bits, in bit order.
constexpr TuningField<int32_t> kFaceGroupKeyFields[4] = {kTuningFootSegmentA, kTuningFootSegmentB, kTuningArcSegmentC,
                                                   kTuningArcSegmentD};


// Bit n of the flags picks key field n, so flags of 0x5 apply the routine to fields 0 and 2. Only
// the low 16 bits of a tuning value are the key. An instance without an object or its data block
// is left alone.
template <class Apply>
void RoutineFaceGroups(Instance* instance, uint32_t flags, Apply apply) {
    if (!instance || !instance->object || !instance->object->dataBlock) return;
    const PlayerTuning tuning = PLAYER_TuningOf(instance->object->dataBlock.Get());
    for (uint32_t bit = 0; bit < 4; ++bit)
        if (flags & (1u << bit)) apply(instance, tuning.Get(kFaceGroupKeyFields[bit]) & 0xFFFF);
}

// The slots and what their targets answer.
constexpr uint32_t kFlagsSlotObjectBit = 0x8;   // slot 3: an object to operate
constexpr uint32_t kFlagsSlotPickupBit = 0x20;  // slot 5: a pickup
constexpr int32_t kFlagsSlotObject = 3;
constexpr uint64_t kFlagsAnswerA = 8;
constexpr uint64_t kFlagsAnswerB = 9;
constexpr int32_t kFlagsKindSkipped = 3;
constexpr uint32_t kMarkupHang = 0x40000000;
constexpr int32_t kFlagsActionUse = 83;
constexpr uint32_t kFlagsHoldsItem = 0x400;

// Local states by number.
constexpr int32_t kFlagsStateJump = 1, kFlagsStateFall = 2, kFlagsStateInteract = 7, kFlagsStateSwimUnder = 21,
                  kFlagsStateWeaponWalk = 29, kFlagsStateGroundMove = 33, kFlagsStateWalk = 35, kFlagsStateRope = 59;

bool RoutineActionHeld(int32_t action) {
    const ActionMap* map = PAD_GetActionMap(0);
    // Without an action map the action counts as not held.
    return map && (map->GetAction(action).flags & ACTION_HELD);
}

}  // namespace

uint64_t PLAYER_AskKind(Instance* instance) {
    return MSG_Query<kQueryKind>(instance);
}

void PLAYER_DamageIfEnabled(float amount) {
    if ((g_gameTracker.gameFlags & kGameFlagHealthActive) && !(gPlayerMoveFlags & kPlayerMoveInvulnerable))
        PLAYER_SubtractHealth(amount, false);
}

void PLAYER_HideFaceGroups(Instance* instance, uint32_t flags) {
    RoutineFaceGroups(instance, flags, INSTANCE_SetFaceGroupFlag);
}

void PLAYER_ShowFaceGroups(Instance* instance, uint32_t flags) {
    RoutineFaceGroups(instance, flags, INSTANCE_ClearFaceGroupFlag);
}

void PLAYER_PlayLayerAnim(Instance* instance, int32_t graphState) {
    // The layer is section 1, so at least two sections must exist before it is touched.
    if (!instance || !instance->anim || instance->anim->count < 2) return;
    AnimSection& section = instance->anim->sections[1];
    section.SetPlaybackRate(1.0f);
    section.ChangeState(graphState, 0);
}

void PLAYER_PlayObjectAnimOnPlayer(const Instance* object, int32_t number, int32_t, uint8_t mirror) {
    AnimSection* section = PLAYER_BaseSection(g_gameTracker.playerInstance.Get());
    if (!section) return;
    AnimEntry request{};
    // Each animation place starts as -1, and only the first is filled in below.
    for (int16_t& a : request.anims) a = -1;
    request.boneMask = -1;
    if (number == -1) {
        // The empty request: her own animation 0.
        request.anims[0] = 0;
        section->PlayAnimEntry(&request, kPlayStopsQueue);
        return;
    }
    if (!object || !object->object) return;
    request.anims[0] = int16_t(number);
    request.playMode = ANIM_PLAY_ONCE;
    request.rootMode = 3;
    request.startFrame = 1;
    // Set for both values of the byte, so an unmirrored play also clears a mirror left by an
    // earlier one. The empty request above does not touch it.
    section->SetFlag20(mirror != 0);
    section->PlayAnim(object->object, &request, kPlayStopsQueue);
}

void PLAYER_AppendToPairList(PlayerPairList* list, const PlayerPair& pair) {
    list->push_back(pair);
}

// With four edges, going forward from 3 gives 0 on a closed link and -1 on an open one, and going
// back from 0 gives 3 or -1. The link must not be null.
int32_t MARKUP_NextEdge(const MarkupLink* link, int32_t index, int32_t direction) {
    const bool closed = link->flags & kMarkupClosed;
    if (direction > 0) {
        if (index + 1 < link->edgeCount) return index + 1;
        return closed ? 0 : -1;
    }
    if (direction < 0) {
        if (index - 1 >= 0) return index - 1;
        return closed ? link->edgeCount - 1 : -1;
    }
    return index;
}

void PLAYER_UpdateActionFlags() {
    PlayerData* d = gPlayer;
    const PlayerStateMachine* machine = g_playerStateMachine;
    if (!d || !machine) return;
    const int32_t base = machine->BaseIndex();
    const int32_t top = machine->TopIndex();
    if (base == kFlagsStateRope) d->situationFlags |= 0x1;
    if (d->contactFlags & 0x40000) d->situationFlags |= 0x20;
    if (d->contactFlags & 0x4000000) d->situationFlags |= 0x40;

    // The ground move is looked for in the base state but the walk in the top one, so a state
    // stacked over the ground move still counts as moving.
    const bool moving = base == kFlagsStateGroundMove || top == kFlagsStateWalk;
    if (d->interactionMask & kFlagsSlotObjectBit) {
        Instance* target = PLAYER_GetReachSlotInstance(kFlagsSlotObject);
        // An empty slot gives the answer 0, and both tests below also require the target itself.
        const uint64_t answer = target ? MSG_Query<kQueryObjectKind>(target) : 0;
        // One bit is set according to the answer: 8 gives 0x8, 9 gives 0x8000000, and anything
        // else gives 0x4.
        if (d->interactionKind != kFlagsKindSkipped && moving && target)
            d->eventFlags |= answer == kFlagsAnswerA ? 0x8 : answer == kFlagsAnswerB ? 0x8000000 : 0x4;
        // Needs an object that answered 9, input switched on, the use action held down and phase 3
        // of the interact state, all in the same frame.
        if (top == kFlagsStateInteract && target && answer == kFlagsAnswerB && g_playerInputEnabled &&
            RoutineActionHeld(kFlagsActionUse) && d->statePhase == 3)
            d->eventFlags |= 0x10000000;
    }
    if (d->interactionMask & kFlagsSlotPickupBit) {
        // The slot number is checked against both ends before it is used as an index. A slot whose
        // reference no longer finds an instance counts as empty hands.
        const bool holding = (d->controlFlags & kFlagsHoldsItem) && d->heldSlot >= 0 &&
                             d->heldSlot < kPlayerEquipmentSlotCount && INSTANCE_RefGet(&d->equipSlots[d->heldSlot][0]) != nullptr;
        const bool free = moving || top == kFlagsStateWeaponWalk || top == kFlagsStateJump || top == kFlagsStateFall ||
                          top == kFlagsStateSwimUnder;
        if (!holding && free) d->eventFlags |= 0x10;
    }
}

uint8_t gPlayerLandingSearchOff = 0;

void PLAYER_ReleaseHeldTuningItem() {
    PlayerObject* owner = PLAYER_GetPlayerObject(g_gameTracker.playerInstance.Get());
    if (!owner || !owner->interactionObject) return;
    Instance* item = owner->interactionObject;
    if (item == PLAYER_GetGrabbedObject()) return;
    // Forgotten before the message is posted, so a handler that came back here would find nothing
    // left to release.
    owner->interactionObject = nullptr;
    // The record may outlive what it names: only a live object is told.
    if (INSTANCE_Validate(item)) MSG_Post<kMsgLetGo>(item, 0u);
}

// Walks the hang links of the search holder and keeps the one whose closest point lies nearest to
// her. The output is written only on success, so a caller's result is untouched when this answers
// false.
bool PLAYER_FindLandingMarkup(PlayerState*, NearLedgeResult* out) {
    if (gPlayerLandingSearchOff == 1) return false;
    Instance* she = g_gameTracker.playerInstance.Get();
    if (!she || !g_markupManager) return false;
    LandingRecord landing{};
    // The probe's record is not used further; only whether it found a step decides if the search
    // goes on.
    if (!PLAYER_ProbeStepUp(&landing)) return false;
    int32_t count = 0;
    MarkupLink** links =
        MARKUP_FindLinksOfHolder(g_markupManager, INSTANCE_RefGet(&gMarkupSearchHolder), 0, kMarkupHang, &count);
    NearLedgeResult best{};
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        MarkupLink* link = links[i];
        const MarkupPolyline* points = link->record ? link->record->polyline.Get() : nullptr;
        // A link without a polyline has no point to measure and is passed over.
        if (!points) continue;
        Vector point;
        float parameter = 0.0f, heading = 0.0f;
        PLAYER_FindClosestPathPoint(&point, points, she->position, &parameter, &heading, MARKUP_GetLinkMatrix(link));
        const float dx = point.x - she->position.x, dy = point.y - she->position.y, dz = point.z - she->position.z;
        // The squared distance is enough for comparing and saves a root: an offset of (3, 4, 0)
        // gives 25.
        const float distance = dx * dx + dy * dy + dz * dz;
        // The first usable link is taken at any distance, since there is no best one yet. On a tie
        // the earlier link stays.
        if (best.link && distance >= bestDistance) continue;
        Vector direction;
        // The whole part of the parameter is the segment: 2.7 asks for the direction of segment 2.
        PLAYER_GetPathSegmentDirection(&direction, link, int32_t(parameter), 0.0f);
        best = NearLedgeResult{link, parameter, point, direction, link->flags};
        bestDistance = distance;
    }
    if (!best.link) return false;
    *out = best;
    return true;
}

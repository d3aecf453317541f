/*
 * Checks the list of interaction actions in the player's tuning, and during play starts one of
 * them when its button is pressed. The base state picks a mode, and the list is walked in order
 * past records that are disabled, belong to another mode or wait for another button. The first
 * record left decides the outcome, so list order is priority: if its further conditions fail, the
 * walk ends and later records are not tried. Outside mode 0 a new strike target may be taken
 * before the action starts.
 */
#include "player/interaction_records.h"

#include <cmath>
#include <cstdio>

#include "core/resources/section_bounds.h"
#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "player/equipment/equipment.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/states/interaction_actions.h"
#include "player/targets/target_lists.h"
#include "player/targets/target_tests.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/units/object_format.h"
#include "player/player_tuning.h"
#include "player/targets/target_config.h"
#include "world/messages/message_catalogue.h"

void PLAYER_CheckInteractionRecords(const SectionBounds& bounds, const uint8_t* tuning) {
    const PlayerTuning t{tuning};
    const InteractionActionRecord* records = t.Get(kTuningInteractionRecords).Get();
    const int32_t count = t.Get(kTuningInteractionRecordCount);
    bounds.Array(records, int64_t(count), "player tuning's interaction records");
    for (int32_t i = 0; i < count; ++i) {
        const InteractionActionRecord& r = records[i];
        char field[80];
        snprintf(field, sizeof field, "player tuning's interaction record %d", int(i));
        // Modes follow the base states that choose them; input classes
        // index the five actions.
        char problem[64];
        if (r.mode > 2) {
            snprintf(problem, sizeof problem, "has mode %d, not 0 to 2", int(r.mode));
            bounds.Fail(field, problem);
        }
        // The class indexes kInputActions, which has five entries, so 5 would read past its end.
        if (r.inputClass > 4) {
            snprintf(problem, sizeof problem, "has input class %d, not 0 to 4", int(r.inputClass));
            bounds.Fail(field, problem);
        }
        for (const float v : {r.damage, r.push, r.pushHeadingOffset, r.aimGain})
            if (!std::isfinite(v)) bounds.Fail(field, "holds a value that is not finite");
        snprintf(field, sizeof field, "player tuning's interaction record %d's selector", int(i));
        PLAYER_CheckTargetConfig(bounds, r.selector.Get(), field);
    }
}

namespace {

constexpr int32_t kInputActions[5] = {187, 112, 83, 210, 108};
constexpr int32_t kInputClassGrapple = 3;
constexpr int32_t kBaseTargeted = 24, kBaseHoldObject = 27;
constexpr uint32_t kControlAimAny = 0x3000000, kControlFlag2 = 0x2;
constexpr uint32_t kFlagsGrabbable = 512;
constexpr uint32_t kKindEnemy = 10;
constexpr uint32_t kFirstFlagPart = 0x400000;

bool PressedThisFrame(int32_t action) {
    if (!g_playerInputEnabled) return false;
    const ActionMap* map = PAD_GetActionMap(0);
    return map && (map->GetAction(action).flags & ACTION_PRESSED);
}

// True means skip. The class is bounded before it indexes kInputActions: class 0 waits for action
// 187, while class 3 without the hook flag is skipped even if 210 is pressed.
bool PassedOver(const InteractionActionRecord& r, uint8_t mode, uint32_t controlFlags) {
    if (r.mode != mode || (r.flags & INTERACT_DISABLED) || r.inputClass > 4) return true;
    if (r.inputClass == kInputClassGrapple && !(r.flags & INTERACT_THROUGH_HOOK)) return true;
    if (!PressedThisFrame(kInputActions[r.inputClass])) return true;
    return (r.flags & INTERACT_NOT_FLAG2) && (controlFlags & kControlFlag2);
}

// The answers steer the walk differently: no candidate ends it, a refusal still lets the action
// start unless the record has INTERACT_NO_FALLBACK, and a taken target lets it start either way.
enum class Grab { kNoCandidate, kRefused, kTaken };

// The best target of category 0: when the record's selector takes it and it
// is a grabbable enemy of the record's kind, it becomes the grab reference.
Grab TakeGrabReference(const InteractionActionRecord& r) {
    TargetView view;
    TargetView::TargetViewAt(&view, nullptr);
    TargetCandidate* candidate = PLAYER_GetCategoryBestTarget(0);
    Instance* instance = candidate ? INSTANCE_RefGet(&candidate->instance) : nullptr;
    if (!instance) return Grab::kNoCandidate;
    // The queries below judge a part by its parent, but the selector test and the strike target
    // keep the candidate itself, which still refers to the part.
    if ((instance->flags & kFirstFlagPart) && instance->parent) instance = instance->parent;
    // The kQueryKind answer must equal 512 exactly: 544, which is 512 with bit 32 added, is
    // refused.
    if (!TARGET_PassesSelector(candidate, r.selector.Get(), &view) ||
        MSG_Query<kQueryKind>(instance) != kFlagsGrabbable ||
        !MSG_Query<kQueryMayBlock>(instance) || !instance->object ||
        !(instance->object->flags2 & kObjectEnemy) || MSG_Query<kQueryHealthState>(instance) != kKindEnemy)
        return Grab::kRefused;
    gPlayer->strikeTarget.Assign(candidate);
    return Grab::kTaken;
}

}  // namespace

bool PLAYER_TryInteractionRecords() {
    if (!gPlayer || !g_playerStateMachine) return false;
    PlayerData& d = *gPlayer;
    if (!d.weaponInputAllowed || d.interactBlock) return false;
    const int32_t base = g_playerStateMachine->BaseIndex();
    // Base 24 gives mode 0, 27 gives mode 2 and any other, say 5, gives mode 1, which also needs
    // one of the two aim bits.
    const uint8_t mode = base == kBaseTargeted ? 0 : base == kBaseHoldObject ? 2 : 1;
    if (mode == 1 && !(d.controlFlags & kControlAimAny)) return false;
    const PlayerTuning& t = g_playerTuningBlock;
    const InteractionActionRecord* records = t.Get(kTuningInteractionRecords).Get();
    const int32_t count = t.Get(kTuningInteractionRecordCount);
    for (int32_t i = 0; records && i < count; ++i) {
        const InteractionActionRecord& r = records[i];
        if (PassedOver(r, mode, d.controlFlags)) continue;
        if (r.flags & INTERACT_THROUGH_HOOK) {
            Instance* grapple = PLAYER_GetSlotInstance(kPlayerGrappleSlot, 0);
            if (!grapple || !MSG_Query<kQueryUsable>(grapple) || !PLAYER_CanUseWeapons()) return false;
        }
        if (mode == 0) {
            // Mode 0 looks for no new candidate and works with the strike target already held; an
            // empty one stops only records with INTERACT_NO_FALLBACK.
            if (!(d.flightTimeLeft > 0.0f)) return false;
            if (!d.strikeTarget.slot && (r.flags & INTERACT_NO_FALLBACK)) return false;
        } else {
            // A record without a selector counts as refused, so it leaves the strike target as it
            // was.
            const Grab grab = r.selector ? TakeGrabReference(r) : Grab::kRefused;
            if (grab == Grab::kNoCandidate) return false;
            if (grab == Grab::kRefused && (r.flags & INTERACT_NO_FALLBACK)) return false;
        }
        // A strike target taken above is not put back here if the action does not start.
        return PLAYER_BeginInteraction(&r) != kInteractionNotStarted;
    }
    return false;
}

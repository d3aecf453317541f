/*
 * Gates, starts and ends the player's look view, and turns her spine and heading while it lasts.
 * The start activates one controller on each of three segments, the twist sets those controllers'
 * vectors, and the end deactivates them, so all three share one segment table and one controller
 * id. The data readers fall back to null or zero while gPlayer is null.
 */
#include "player/player_camera.h"

#include <cmath>
#include <iterator>

#include "anim/anim_section.h"
#include "core/math/angles.h"
#include "core/math/euler.h"
#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "player/player.h"
#include "player/player_anim.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_tuning.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"

PlayerCameraData* PLAYER_CameraData() {
    return gPlayer ? &gPlayer->camera : nullptr;
}

float PLAYER_GetLockDistance() {
    return PLAYER_CameraData() ? PLAYER_CameraData()->lockDistance : 0.0f;
}

namespace {

constexpr uint64_t kKindPlayer = 0x1;
// The frame-flags bit under which her frame leaves the look free.
constexpr uint32_t kFrameLookFree = 0x4;
constexpr int32_t kDirectionActions[] = {1, 2, 3, 4};
// Her three spine segments, neck down, and the turn each takes of a look's
// twist; the look bends them with turn-after-animation controllers.
constexpr int32_t kSpineController = 14;
const TuningField<int32_t> kSpineSegments[] = {kTuningSegment516, kTuningSegment512, kTuningSegment500};
// Paired by index with kSpineSegments. The shares sum to -1, so a twist of 1.0 bends the segments
// by -0.5, -0.3 and -0.2.
constexpr float kSpineShares[] = {-0.5f, -0.3f, -0.2f};

bool IsPlayer(Instance* instance) {
    return instance && (MSG_Query<kQueryKind>(instance) & kKindPlayer);
}

bool DirectionHeld() {
    const ActionMap* map = PAD_GetActionMap(0);
    // Without an action map no direction counts as held, so this cannot block a look.
    if (!map) return false;
    for (int32_t action : kDirectionActions)
        if (map->GetAction(action).flags & ACTION_HELD) return true;
    return false;
}

}  // namespace

bool PLAYER_CanStartLook(Instance* instance) {
    if (!IsPlayer(instance) || !gPlayer) return false;
    if ((gPlayer->touchFlags & kFrameLookFree) && (!g_playerInputEnabled || !DirectionHeld()) && gPlayer->viewAllowed)
        return true;
    // Reached whenever the free-look test fails. Without a state machine the index is -1, which
    // matches none of the four states, so the look is refused.
    const int32_t base = g_playerStateMachine ? g_playerStateMachine->BaseIndex() : -1;
    return base == 5 || base == 6 || base == 17 || base == 21;
}

void PLAYER_StartLook(Instance* instance) {
    if (!IsPlayer(instance)) return;
    if (AnimSection* section = PLAYER_BaseSection(instance))
        for (TuningField<int32_t> segment : kSpineSegments)
            section->ActivateController(g_playerTuningBlock.Get(segment), kSpineController);
    // Posted even when there is no base section, so the message does not depend on the controllers
    // having been activated.
    MSG_Post<kMsgLook>(instance, 1);
}

void PLAYER_EndLook(Instance* instance) {
    if (!IsPlayer(instance)) return;
    // The segments the start activated: another skeleton numbers its spine
    // otherwise.
    if (AnimSection* section = PLAYER_BaseSection(instance))
        for (TuningField<int32_t> segment : kSpineSegments)
            section->DeactivateController(g_playerTuningBlock.Get(segment), kSpineController);
    MSG_Post<kMsgLook>(instance, 0);
}

void PLAYER_TwistSpine(Instance* instance, const PlayerSpineTwist& twist) {
    if (!instance) return;
    // The clamp writes through the caller's pointer before the section is looked up, so the value
    // is limited even if nothing bends.
    if (twist.value) {
        *twist.value = fminf(fmaxf(*twist.value, twist.minimum), twist.maximum);
        if (AnimSection* section = PLAYER_BaseSection(instance))
            for (size_t i = 0; i < std::size(kSpineSegments); ++i) {
                Vector bend(kSpineShares[i] * *twist.value, 0.0f, 0.0f);
                MATH_NormalizeEuler(&bend);
                section->SetControllerVector(g_playerTuningBlock.Get(kSpineSegments[i]), kSpineController, bend);
            }
    }
    // Added to the current heading, so each call turns her further; a null share leaves the
    // heading alone, whatever the twist did.
    if (twist.headingShare) instance->rotation.z = MATH_WrapAngle2Pi(instance->rotation.z + *twist.headingShare);
}

uint32_t PLAYER_GetControlFlags() {
    return gPlayer ? gPlayer->controlFlags : 0;
}

// The heroine's frame: aiming and targets, timers and heads-up toggles, the
// camera's follow step, input turned into messages, the state machine,
// motion bookkeeping, damage, stick and equipment upkeep.
#include <cmath>

#include "audio/music_variables.h"
#include "camera/camera.h"
#include "core/game_variables.h"
#include "core/math/angles.h"
#include "physics/line_probes.h"
#include "platform/pc/clock.h"
#include "player/equipment/equipment.h"
#include "player/equipment_slots.h"
#include "player/interaction_contacts.h"
#include "player/markup_slots.h"
#include "player/motion/control_modes.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_damage.h"
#include "player/player_report.h"
#include "player/player_routines.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/states/damage_states.h"
#include "player/player_tuning.h"
#include "player/targets/aim_point.h"
#include "player/targets/hud_markers.h"
#include "player/targets/target_lists.h"
#include "player/world/ground_probe.h"
#include "player/world/post_move.h"
#include "ui/hud/fade_groups.h"
#include "world/game_tracker.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_matrices.h"
#include "world/markup/markup.h"
#include "world/messages/message_payloads.h"
#include "world/units/stream_units.h"
#include "world/messages/message_catalogue.h"
#include "player/player_messages.h"

uint64_t g_playerTimeStamp;
// Goes up by one in each PLAYER_UpdateInputAndStates that gets past its owner checks, so a frame
// that stops at those checks is not counted.
uint32_t g_playerFrameCounter;
int32_t g_playerSlideAngle;
// Cosines of two tuning angles, worked out again at the end of PLAYER_UpdateFrame. A wider angle
// has the smaller cosine (60 degrees gives 0.5), so a comparison against them runs the opposite
// way from one between angles.
float g_playerCosineLimits[2];

namespace {

constexpr uint32_t kControlFlagHudToggle = 0x4;
constexpr int32_t kGameVarHudOption = 19;
constexpr int32_t kFadeGroupA = 24, kFadeGroupB = 27;
constexpr uint32_t kOptionFlagStrength = 0x20;
constexpr uint32_t kQuickTurnSlotMask = 0x800000;
constexpr uint32_t kQuickTurnWithSlot = MSG_ActionPressed(0xca);
constexpr uint32_t kQuickTurn = MSG_ActionPressed(0x53);
constexpr uint32_t kInstanceFrozen = 0x100;
constexpr int32_t kMotionGround = 3;
constexpr uint32_t kMarkupSurfaceKinds = 0x40000000;
constexpr int32_t kKnockStates[] = {13, 14, 47, 48};
constexpr uint32_t kFadeHeld = 0x2, kFadeRuns = 0x1;

Vector Sub(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
}

bool NonZero(const Vector& v) {
    return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f;
}

// The surface kind a probe finds: a terrain hit's, else 0.
uint8_t SurfaceKind(const Vector& from, const Vector& to, Instance* player) {
    LineHit hit{};
    // The conditional binds last, so the material is answered only for a hit of kind 1. A miss, a
    // hit of another kind and a terrain hit of material 0 all answer 0 alike.
    return PHYS_LineQuery(kProbeMaskCharacter, from, to, &hit, player) && hit.kind == 1 ? hit.material : 0;
}

// Fills the owner's pending queue for the machine's step: the action messages first, in the order
// they were popped, then exactly one message for the stick. An unfrozen frame with no input at all
// therefore still ends in kMsgNoInput.
void QueueInput(Instance* instance, PlayerObject* owner) {
    PlayerData& d = owner->data;
    // Frozen input returns before the actions are gathered or popped, so whatever already waits in
    // inputQueue stays there, and the machine is told only that there is no input.
    if (gPlayerMoveFlags & PLAYERMOVE_INPUT_FROZEN) {
        MSG_QueueAdd<kMsgNoInput>(&owner->pending, 0);
        return;
    }
    PLAYER_QueueInputActions();
    // Only one of the two codes counts as the quick turn in a given frame, chosen by the slot bit.
    // The other, if it comes, is passed on below like an ordinary action.
    const uint32_t quickTurn = (d.interactionMask & kQuickTurnSlotMask) ? kQuickTurnWithSlot : kQuickTurn;
    bool quickTurnSeen = false;
    while (const StateMessage* m = MSG_QueuePop(&d.inputQueue)) {
        const uint32_t code = m->code;
        if (code == quickTurn) {
            // The scan comes before the interact message is queued, so the contacts are fresh when
            // the machine steps and handles it.
            PLAYER_ScanContacts(instance, &d, 0);
            MSG_QueueAdd<kMsgPlayerInteract>(&owner->pending, 0);
            quickTurnSeen = true;
        } else if (code != kMsgNoInput) {
            MSG_QueueAdd(&owner->pending, code, 0, 0);
        }
    }
    const uint32_t stick = PLAYER_ProcessStickByMode(instance);
    if (stick != 0)
        MSG_QueueAdd<kMsgStick>(&owner->pending, stick, 0);
    else
        MSG_QueueAdd<kMsgNoInput>(&owner->pending, 0);
    // A quick turn has already scanned in mode 0, and a second scan in mode 1 is left out for that
    // frame.
    if (!quickTurnSeen && PLAYER_IsQuickActionState()) PLAYER_ScanContacts(instance, &d, 1);
}

}  // namespace

void PLAYER_Process(Instance* instance, GameTracker*) {
    PlayerObject* owner = PLAYER_GetPlayerObject(instance);
    // Only the instance whose record is the current gPlayer is run. Another player instance that
    // keeps its own record leaves here, before the frame time is touched.
    if (!owner || !gPlayer || &owner->data != gPlayer) return;
    GameTracker& t = g_gameTracker;
    PlayerData& d = *gPlayer;
    const float savedFrameTime = t.timeMult;
    // Her own time scale slows or speeds everything up to the restore below: a frame time of 1.0
    // at a scale of 0.5 is seen as 0.5. The value is global, so a return added between the two
    // lines would leave the scaled time to the rest of the game.
    t.timeMult *= d.timeScale;
    PLAYER_UpdateMarkupProximity();
    PLAYER_UpdateAimTarget();
    // The water she is in is the water the pick found around her: the depth
    // probes read its surface and tell in from near.
    d.waterVolume = PLAYER_GetProximityWater();
    PLAYER_UpdateHudMarkers();
    if (d.lookTurn) PLAYER_UpdateLookDirection(instance);
    PlayerStateMachine* machine = g_playerStateMachine;
    if (machine && PLAYER_IsStickInMode3(&machine->stick) && instance->matrices) {
        if (const Matrix* root = INSTANCE_SegmentMatrixAt(instance, 0, nullptr)) {
            const Vector x = root->Row(0), y = root->Row(1);
            // Rows 0 and 1 are negated while row 2 is kept, which amounts to a half turn about row
            // 2: a row 1 of (0, 1, 0) is handed over as (0, -1, 0).
            machine->stick.SetReferenceVectors(Vector(-x.x, -x.y, -x.z, 0.0f), Vector(-y.x, -y.y, -y.z, 0.0f),
                                               root->Row(2), root->Row(3));
        }
    }
    PLAYER_UpdateFrame(t.playerInstance);
    CHAR_FollowCarrier(instance);
    PLAYER_UpdateMarkupSurfaces(instance);
    PLAYER_UpdateEquipment(instance);
    t.timeMult = savedFrameTime;
    PLAYER_RecordTrail(&d, instance);
    PLAYER_TrackKnockStates(&d);
    PLAYER_ReportMotion(instance);
    PLAYER_EndPlayOnDeath();
}

// The order matters: timers, interaction state, camera and facing matrix are settled before the
// states step, and the vectors and touch flags that last one frame are cleared only after it.
void PLAYER_UpdateFrame(Instance* instance) {
    if (!instance || !gPlayer) return;
    PlayerData& d = *gPlayer;
    PLAYER_UpdateTimers(instance);
    if (d.controlFlags & kControlFlagHudToggle) {
        // An option value up to and including 1 shows group A and hides B; a greater value does
        // the reverse.
        const bool first = GAMEVAR_Get(kGameVarHudOption) <= 1.0f;
        HUD_TriggerFadeGroupIfEnabled(first ? kFadeGroupA : kFadeGroupB);
        HUD_HideFadeGroup(first ? kFadeGroupB : kFadeGroupA);
    }
    PLAYER_RefreshInteractionInstance();
    PLAYER_ClearInteractionFlags();
    CAMERA_FollowTarget(&g_camera, instance);
    // Only the heading goes in, so the matrix stays upright however she leans. It is built before
    // the step and keeps the position she had then, even if the step's motion moves her.
    d.facingMatrix.FromEulerZYX(Vector(0.0f, 0.0f, instance->rotation.z, 0.0f));
    d.facingMatrix.SetTranslation(instance->position);
    PLAYER_UpdateInputAndStates(instance);
    // The step reads the push twice, to post and apply it and to take it out of frameMotion, so it
    // can be cleared only now. Cleared earlier, it would be lost.
    d.externalPush = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    d.clearedVector = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    d.touchFlags &= ~PLAYERTOUCH_FRAME;
    const PlayerTuning& tuning = g_playerTuningBlock;
    // Fixed point with 4096 for 1.0, cut toward zero: 0.5 becomes 2048.
    g_playerSlideAngle = MATH_TruncateToInt32(d.hangMinCross * 4096.0f);
    g_playerCosineLimits[0] = cosf(float(tuning.Get(kTuningSlideAngleA)) * kMathRadiansPerDegree);
    g_playerCosineLimits[1] = cosf(float(tuning.Get(kTuningSlideAngleB)) * kMathRadiansPerDegree);
}

void PLAYER_UpdateInputAndStates(Instance* instance) {
    PlayerObject* owner = PLAYER_GetPlayerObject(instance);
    PlayerStateMachine* machine = g_playerStateMachine;
    // The machine must belong to this very owner, or it would be stepped with another player's
    // messages.
    if (!owner || !machine || machine->owner != owner) return;
    PlayerData& d = owner->data;
    g_playerTimeStamp = PC_GetTimeUs();
    ++g_playerFrameCounter;
    if (NonZero(d.externalPush)) {
        PLAYER_Post<kMsgPushedFrame>(uint32_t(g_playerFrameCounter));
        PLAYER_ApplyCollisionOffset(instance, &d);
    }
    if (d.pendingHitTarget && d.attackRecord) {
        // The option bit turns the strike's strength to 0; without it the strike carries 4096.
        const float strength = (PLAYER_GlobalOptionWord() & kOptionFlagStrength) ? 0.0f : 4096.0f;
        PLAYER_Post<kMsgStrikeRecord>(MSG_NewHit(d.pendingHitTarget, instance, 0, strength, 0, 0, 0, -1, 0, 0, -1, 0,
                                                 nullptr, PLAYER_GetHeldWeapon(), 255, -1, 0, nullptr, 0, 1.0f));
    }
    // A frozen instance gets no input messages, not even kMsgNoInput, but the machine below still
    // steps.
    if (!(instance->flags & kInstanceFrozen)) QueueInput(instance, owner);
    // Read from the machine before it steps, so these flags describe the states she starts the
    // frame in.
    PLAYER_UpdateActionFlags();
    machine->Step();
    // A step can leave the machine without an owner. The rest works on that owner's record, so the
    // frame ends here.
    if (!machine->owner) return;
    // Set after the step, so a running cinematic overrides whatever motion mode the states chose.
    if (PLAYER_IsCinematicRunning()) gPlayerMotionMode = kMotionGround;
    PLAYER_ApplyMotion(&d, instance, gPlayerMotionMode);
    // Her own movement without what pushed her: 12 units moved along an axis with a push of 5
    // leaves 7.
    d.frameMotion = Sub(Sub(instance->position, instance->previousPosition), d.externalPush);
    if ((g_gameTracker.gameFlags & kGameFlagHealthActive) && !(gPlayerMoveFlags & PLAYERMOVE_INVULNERABLE))
        PLAYER_DamageTick(instance);
    PLAYER_UpdateLookTarget(instance);
    PLAYER_UpdateMusicVariables(instance);
    if (d.fadeWord) PLAYER_UpdateHeldItemFade(instance);
    INSTANCE_UpdateOwnerAnimation(&owner->instance);
}

void PLAYER_TrackKnockStates(PlayerData* player) {
    // Without a machine the base is -1, which matches no knock state, so she counts as out of
    // them.
    const int32_t base = g_playerStateMachine ? g_playerStateMachine->BaseIndex() : -1;
    bool knocked = false;
    for (int32_t s : kKnockStates) knocked = knocked || base == s;
    if (knocked) {
        player->knockByte = 1;
        // Stamped again on each frame in a knock state, so it ends up as the time of the last one,
        // while clearTime marks the first frame out.
        player->knockTime = g_gameTracker.gameTimeMs;
    } else {
        // Stamped when she leaves them: stamped on every frame out of them,
        // her half second of grace would never end and no enemy could
        // attack her.
        if (player->knockByte) player->clearTime = g_gameTracker.gameTimeMs;
        player->knockByte = 0;
    }
}

// Probes for the surface kind below and ahead of her hold point. When a check returns early, both
// fields keep their earlier values.
void PLAYER_UpdateMarkupSurfaces(Instance* instance) {
    PlayerData& d = *gPlayer;
    const MarkupLink* target = static_cast<const MarkupLink*>(d.markupTarget);
    if (!target) return;
    if (!(target->flags & kMarkupSurfaceKinds)) return;
    const Matrix* root = INSTANCE_SegmentMatrixAt(instance, 0, nullptr);
    if (!root) return;
    const Vector y = root->Row(1);
    const Vector& h = d.holdPoint;
    const Vector a0(h.x, h.y, h.z + 30.0f, 0.0f);
    // With a hold point of (0, 0, 100) and a row 1 of (0, 1, 0), the first probe runs from (0, 0,
    // 130) to (0, -60, 40), and the second runs level from (0, 50, -200) to (0, 150, -200).
    const Vector a1(h.x - 60.0f * y.x, h.y - 60.0f * y.y, h.z - 60.0f, 0.0f);
    d.surfaceUnder = SurfaceKind(a0, a1, instance);
    const Vector b0(h.x + 50.0f * y.x, h.y + 50.0f * y.y, h.z - 300.0f, 0.0f);
    const Vector b1(b0.x + 100.0f * y.x, b0.y + 100.0f * y.y, b0.z, 0.0f);
    d.surfaceAhead = SurfaceKind(b0, b1, instance);
}

void PLAYER_UpdateMusicVariables(Instance* instance) {
    if (!gPlayer || !STREAM_GetUnitData(instance->unitId)) return;
    const PlayerData& d = *gPlayer;
    MUSIC_SetVariable(1, (d.contactFlags & PLAYERSTATUS_IN_WATER) ? 1 : 0);
    const bool danger = d.touchFlags & PLAYERTOUCH_DANGER_NEAR;
    // The status bit counts only together with the near bit: both give 2, near alone gives 1, and
    // status alone gives 0.
    MUSIC_SetVariable(0, danger && (d.contactFlags & PLAYERSTATUS_DANGER) ? 2 : danger ? 1 : 0);
}

void PLAYER_UpdateHeldItemFade(Instance* instance) {
    PlayerData& d = *gPlayer;
    Instance* target = nullptr;
    if (d.fadeWord & kFadeHeld) {
        const int32_t mode = d.weaponState;
        // In any other weapon state the held bit is dropped, which leaves no target and stops the
        // fade at the check below. The value stays where it was.
        if (mode == 1 || mode == 2 || mode == 3 || mode == 11)
            target = PLAYER_GetHeldWeapon();
        else
            d.fadeWord &= ~kFadeHeld;
    }
    if (!target || target == instance || !(d.fadeWord & kFadeRuns)) return;
    // The rate grows first and then moves the value. From 0 with an acceleration of 0.1, a frame
    // time of 1 and a limit of 0.25, the value goes 0.1, then 0.3, which is cut to 0.25 and ends
    // the run.
    d.fadeRate += g_gameTracker.timeMult * d.fadeAcceleration;
    d.fadeValue += d.fadeRate;
    // The sign of the rate tells which side of the limit is past it, so a fade can run up or down.
    // At a rate of exactly 0 it neither moves nor ends.
    if ((d.fadeRate > 0.0f && d.fadeValue > d.fadeLimit) || (d.fadeRate < 0.0f && d.fadeValue < d.fadeLimit)) {
        d.fadeValue = d.fadeLimit;
        d.fadeWord &= ~kFadeRuns;
    }
}

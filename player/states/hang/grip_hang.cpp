/*
 * Keeps her hanging by her grip on a markup link and runs the timers that decide whether she holds
 * on. Local 62 sets up the hang and pushes either the air entry (89) or the hang (88). The entries
 * draw her body to its hanging place; after that the blend controller's record numbers, read at
 * animation event 5, choose the next animation or state. The states share the timers, jumpKind and
 * gripPrompt in PlayerData. Timer 2 means one thing in 90 and another in 88, so both clear it on
 * leaving.
 */
#include "player/states/hang/grip_hang.h"

#include <cmath>

#include "anim/anim_section.h"
#include "core/game_variables.h"
#include "core/resources/section_bounds.h"
#include "physics/character_proxy.h"
#include "player/blend/interpo_blend.h"
#include "player/markup_hang_geometry.h"
#include "player/markup_slots.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_alignment.h"
#include "player/player_anim.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_probes.h"
#include "player/player_stick.h"
#include "player/player_tuning.h"
#include "player/states/hang/climbs.h"
#include "player/states/state_routines.h"
#include "ui/hud/fade_groups.h"
#include "world/instance/instance.h"
#include "world/markup/markup.h"
#include "world/messages/message_catalogue.h"
#include "core/math/angles.h"
#include "physics/instance_physics.h"

namespace {

constexpr int32_t kGripFall = 2;
constexpr int32_t kGripHang = 88, kGripEntry = 89, kGripPromptEntry = 90, kGripLeap = 91;
constexpr int32_t kGripBase = 62;
constexpr int32_t kGripTransition = 777;
constexpr int32_t kGripFadeGroup = 19;
// While this game variable is not 0, fade group 19 is triggered from state 90 and, once her grip
// is failing, from the hang.
constexpr int32_t kGripPromptVariable = 34;
// The timers: the prompt and grip-loss time, one set elsewhere that forces
// the prompt, the entry's grip window, the hold time, the hold window
// after a regained prompt.
constexpr int32_t kTimerGripPrompt = 2, kTimerForcePrompt = 16, kTimerGripWindow = 19, kTimerHold = 20,
                  kTimerHoldWindow = 21;
// The difficulty row's values: prompt time, entry grip window, hold time,
// grip-loss time.
constexpr int32_t kValuePrompt = 5, kValueGripWindow = 7, kValueHold = 8, kValueGripLoss = 9;


PlayerTuning GripTuning() {
    return g_playerTuningBlock;
}

int32_t GripAnim(TuningField<int16_t> field) {
    return GripTuning().Get(field);
}

PlayerStateMachine* GripMachine() {
    return g_playerStateMachine;
}

// Null unless local 62 is the current base. The index is compared before the cast, and callers
// read the null as a sign that she is no longer held on the grip link.
PlayerStateMarkupHangE* GripBase(PlayerState* state) {
    return state->local && state->local->index == kGripBase ? static_cast<PlayerStateMarkupHangE*>(state->local)
                                                            : nullptr;
}

void PlayGrip(PlayerState* state, TuningField<int16_t> anim) {
    PLAYER_ClimbPlayAnim(state, GripAnim(anim), true);
}

void RequestGrip(PlayerState* state, int32_t transition) {
    if (InterpoBlend* blend = state->owner->data.blend) blend->RequestTransition(transition);
}

// Without a blend controller this gives -1, which matches none of the record numbers tested at
// event 5.
int32_t BlendRecordNow(const PlayerState* state) {
    const InterpoBlend* blend = state->owner->data.blend;
    return blend ? blend->currentIndex : -1;
}

// Goes through the machine directly and then sets the deferred state to -1, so a state asked for
// earlier is not left waiting behind this one.
void GripReplace(PlayerState* state, int32_t id) {
    GripMachine()->ReplacePushedState(state->owner, id, 0);
    gPlayerDeferredState = -1;
}

}  // namespace

// --- local 62 --------------------------------------------------------------------------------

StateMessage* PlayerStateMarkupHangE::HandleMessage(StateContext*, StateMessage* message) {
    // Other messages go back unhandled. The after-move message is consumed even while followMarkup
    // is 0, so during the entries she is not re-anchored and PLAYER_GripMoveBody can draw her in.
    if (message->code != kMsgAfterMove) return message;
    if (followMarkup) PLAYER_FollowHeldLink(true, false, nullptr);
    return nullptr;
}

void PlayerStateMarkupHangE::Process(StateContext*, uintptr_t) {}

void PlayerStateMarkupHangE::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    d.jumpKind = 24;
    PLAYER_SetCollisionProxyShape(GripTuning().Get(kTuningGripHangShape).Get());
    if (PlayerStateMachine* machine = GripMachine()) {
        PLAYER_SetupStick(&machine->stick, PLAYER_GetStickPreset(GripTuning(), kTuningStickPresetGrip));
        PLAYER_StickProcess(&machine->stick, true);
    }
    // The state before this one picks the start: -1 (none), 1 or 2 (the fall) counts as coming
    // from the air and takes entry 89; after another state she goes straight to the hang.
    const int32_t previous = GripMachine() ? GripMachine()->GetHistory(1) : -1;
    const bool fromTheAir = previous == -1 || previous == 1 || previous == 2;
    // Cleared before the push: the hang (88) sets it in its own Enter, and a
    // hang entered directly must keep following a moving grip.
    followMarkup = 0;
    PLAYER_PushPathClimbState(GripMachine(), fromTheAir ? kGripEntry : kGripHang, 0);
    // Comes after the push, so these settings for gravity, proxy and attachments land on top of
    // what the pushed state's Enter did.
    PLAYER_ClimbHoldOnLink(this);
    d.drawContactFlag = 1;
}

void PlayerStateMarkupHangE::Exit(StateContext*, const StateMessage&) {
    PLAYER_ClimbBaseExit(this, true, true);
}

// --- her body onto the link ------------------------------------------------------------------

void PLAYER_GripMoveBody(PlayerState* state, bool* snapped) {
    PlayerData& d = state->owner->data;
    Instance* player = state->owner->instance;
    // A state that has just changed in the same Process may no longer stand on local 62; her
    // position is then no longer this function's to set.
    if (!player || !GripBase(state)) return;
    const AnimSection* section = PLAYER_BaseSection(player);
    const float t = section ? section->GetCurrentTime() : 0.0f;
    const float length = section ? section->GetCurrentLength() : 0.0f;
    // The first half closes part of the remaining gap at each call, the second half puts her
    // exactly on the goal. With no section both times are 0, the test fails and she is placed at
    // once, which also keeps the division below from a zero length.
    if (length * 0.5f > t) {
        Vector root;
        PLAYER_RootForHandPoint(&root, &d.markupPoint);
        // The share of the gap closed by one call grows from 0 to just under a quarter. With a
        // length of 2.0 and a time of 0.5, k is 0.125, so an eighth of what is left is covered.
        const float k = t / length * 0.5f;
        const Vector goal(d.markupPoint.x + d.hangBodyOffset.x, d.markupPoint.y + d.hangBodyOffset.y,
                          d.markupPoint.z + d.hangBodyOffset.z);
        player->position = Vector(player->position.x + k * (goal.x - player->position.x),
                                  player->position.y + k * (goal.y - player->position.y),
                                  player->position.z + k * (goal.z - player->position.z));
        return;
    }
    player->position = Vector(d.markupPoint.x + d.hangBodyOffset.x, d.markupPoint.y + d.hangBodyOffset.y,
                              d.markupPoint.z + d.hangBodyOffset.z);
    // Reported on each call past the halfway point, not just the first, so the caller must bear
    // being told more than once.
    if (snapped) *snapped = true;
    if (player->characterProxy) PHYS_ResumeCharacterProxy(player->characterProxy);
    PLAYER_DisableAttachmentSet(player);
}

// --- 89: the entry from the air --------------------------------------------------------------

void PlayerStateMarkupMoveD::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    const Vector offset(0.0f, float(GripTuning().Get(kTuningHandForwardHang)),
                        float(GripTuning().Get(kTuningHandDownHang)), 0.0f);
    // With a link already held the tuned offset is used as it stands; without one,
    // PLAYER_GetMarkupAttachPoint is given the offset instead. The target below reads the result,
    // so this has to come first.
    if (d.markupTarget)
        d.hangBodyOffset = offset;
    else
        PLAYER_GetMarkupAttachPoint(offset, 0.0f);
    const float h = player ? player->rotation.z : 0.0f;
    // Her facing as a flat unit vector: heading 0 gives (0, 1, 0).
    const Vector forward(-sinf(h), cosf(h), 0.0f, 0.0f);
    const Vector target(d.markupPoint.x + d.hangBodyOffset.x, d.markupPoint.y + d.hangBodyOffset.y,
                        d.markupPoint.z + d.hangBodyOffset.z, 1.0f);
    PLAYER_ClimbAlignOnto(this, forward, target);
    lateWindow = 0;
    PlayGrip(this, kTuningGripAnimEntry);
    RequestGrip(this, kGripTransition);
    // Three things send her to the entry that needs the key: timer 16 still running, a grabClass
    // of 1, or a gripPrompt of 1 left by an earlier late jump. Otherwise the grip window starts,
    // and its running out marks a later jump as late.
    if (d.stateTimers[kTimerForcePrompt] > 0.0f || d.grabClass == 1 || d.gripPrompt == 1)
        GripReplace(this, kGripPromptEntry);
    else
        d.stateTimers[kTimerGripWindow] = PLAYER_GetDifficultyValue(kValueGripWindow);
    // Cleared after the test above has read it, so one late jump costs her one prompt.
    d.gripPrompt = 0;
}

void PlayerStateMarkupMoveD::Process(StateContext* context, uintptr_t word) {
    ProcessByBottom(context, word);
    RequestGrip(this, kGripTransition);
    PLAYER_GripMoveBody(this, nullptr);
}

StateMessage* PlayerStateMarkupMoveD::HandleMessage(StateContext* context, StateMessage* message) {
    PlayerData& d = owner->data;
    switch (message->code) {
    case kMsgMessageTimer:
        // From here on, action 85 also sets gripPrompt, so dawdling on one grip makes the next
        // entry through 89 ask for the key.
        if (MSG_Read<kMsgMessageTimer>(*message) == kTimerGripWindow) lateWindow = 1;
        return nullptr;
    case kMsgGroundSteep:
        GripReplace(this, kGripPromptEntry);
        return nullptr;
    case kMsgAnimEvent5: {
        // The blend record stands for the stage the entry has reached: 601 continues with the
        // follow-on animation, 603 hands over to the hang. Other records leave things as they are.
        const int32_t record = BlendRecordNow(this);
        if (record == 601)
            PlayGrip(this, kTuningGripAnimEntryOn);
        else if (record == 603)
            PLAYER_ReplacePushedState(GripMachine(), kGripHang, 0);
        return nullptr;
    }
    // Swallowed, because the hand-over waits for record 603 and not for the end of an animation.
    case kMsgAnimEnd:
        return nullptr;
    case MSG_ActionPressed(85):
        // The ledge hang's Enter clears gripPrompt except after a few jump kinds; 24 is one of
        // them, so the mark survives a ledge grab between two grips.
        d.jumpKind = 24;
        if (lateWindow) d.gripPrompt = 1;
        return nullptr;
    default:
        return HandleMessageByBottom(context, message);
    }
}

void PlayerStateMarkupMoveD::Exit(StateContext*, const StateMessage&) {
    // Both timers belong to this entry. Timer 16 is used up by it, and a grip window still running
    // must not expire in the next state.
    owner->data.stateTimers[kTimerForcePrompt] = 0.0f;
    owner->data.stateTimers[kTimerGripWindow] = 0.0f;
}

// --- 90: the entry that needs the key --------------------------------------------------------

void PlayerStateMarkupMoveE::Enter(StateContext*, const StateMessage&) {
    PlayGrip(this, kTuningGripAnimPrompt);
    // The time she has to press action 125; the message handler treats a value above 0 as still in
    // time.
    owner->data.stateTimers[kTimerGripPrompt] = PLAYER_GetDifficultyValue(kValuePrompt);
    bodySnapped = holdWindow = losingGrip = 0;
}

void PlayerStateMarkupMoveE::Process(StateContext* context, uintptr_t word) {
    ProcessByBottom(context, word);
    // The bottom processing may have taken her off the link; nothing below should then ask for
    // transitions or move her.
    if (!GripBase(this)) return;
    // Transition 0 is requested until timer 21 has run out after a key press in time, and 777 from
    // then on.
    RequestGrip(this, holdWindow ? kGripTransition : 0);
    // Once the key has come too late her body is left where it is instead of being drawn on toward
    // the hanging place.
    if (!losingGrip) {
        bool snapped = false;
        PLAYER_GripMoveBody(this, &snapped);
        if (snapped) bodySnapped = 1;
    }
    if (GAMEVAR_GetInt(kGripPromptVariable) != 0) HUD_TriggerFadeGroup(kGripFadeGroup);
}

StateMessage* PlayerStateMarkupMoveE::HandleMessage(StateContext* context, StateMessage* message) {
    PlayerData& d = owner->data;
    switch (message->code) {
    case kMsgMessageTimer:
        // Too late: the losing animation starts, and record 606 later turns it into the fall. A
        // press in time has already zeroed this timer.
        if (MSG_Read<kMsgMessageTimer>(*message) == kTimerGripPrompt) {
            losingGrip = 1;
            PlayGrip(this, kTuningGripAnimPromptLosing);
        } else if (MSG_Read<kMsgMessageTimer>(*message) == kTimerHoldWindow) {
            holdWindow = 1;
        }
        return nullptr;
    case kMsgAnimEvent5: {
        const int32_t record = BlendRecordNow(this);
        // 604 goes on to the waiting animation, 606 ends in the fall and 607 in the hang.
        if (record == 604) {
            PlayGrip(this, kTuningGripAnimPromptOn);
        } else if (record == 606) {
            GripMachine()->SetState(owner, kGripFall, 0);
            gPlayerDeferredState = -1;
        } else if (record == 607) {
            PLAYER_ReplacePushedState(GripMachine(), kGripHang, 0);
        }
        return nullptr;
    }
    // Consumed without effect, so she cannot jump away while the key is still wanted.
    case MSG_ActionPressed(85):
        return nullptr;
    case MSG_ActionPressed(125):
        // Counts just once: the first press in time zeroes the timer, so a second press fails this
        // test and cannot restart the regained animation or timer 21.
        if (d.stateTimers[kTimerGripPrompt] > 0.0f) {
            PlayGrip(this, kTuningGripAnimPromptRegained);
            d.stateTimers[kTimerGripPrompt] = 0.0f;
            d.stateTimers[kTimerHoldWindow] = float(GripTuning().Get(kTuningGripRegainedWindow));
        }
        return nullptr;
    default:
        return HandleMessageByBottom(context, message);
    }
}

void PlayerStateMarkupMoveE::Exit(StateContext*, const StateMessage&) {
    // The hang uses the same timer for its grip loss; time left over from the prompt would
    // otherwise run out there and make her let go.
    owner->data.stateTimers[kTimerGripPrompt] = 0.0f;
}

// --- 88: the hang ----------------------------------------------------------------------------

void PlayerStateMarkupMoveC::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    // Her place is now kept by the base, which re-anchors her after the moves from here on.
    if (PlayerStateMarkupHangE* base = GripBase(this)) base->followMarkup = 1;
    d.stateTimers[kTimerHold] = PLAYER_GetDifficultyValue(kValueHold);
    losingGrip = 0;
    RequestGrip(this, kGripTransition);
    if (Instance* player = owner->instance) {
        // The same release as at the end of PLAYER_GripMoveBody, repeated because an entry hands
        // over by blend record and may do so before its halfway point.
        if (player->characterProxy) PHYS_ResumeCharacterProxy(player->characterProxy);
        PLAYER_DisableAttachmentSet(player);
    }
    PlayGrip(this, kTuningGripAnimHang);
}

void PlayerStateMarkupMoveC::Process(StateContext* context, uintptr_t word) {
    PlayerData& d = owner->data;
    const MarkupLink* link = static_cast<const MarkupLink*>(d.markupTarget);
    if (!link) return;
    // A held link whose flags read 0 no longer carries her, so she falls before anything else is
    // processed.
    if (!MARKUP_GetLinkFlags(link)) {
        PLAYER_ClimbFall(this);
        return;
    }
    if (InterpoBlend* blend = d.blend; blend && blend->enabled && GripMachine()) {
        // The stick's heading offset goes to the blend controller in whole degrees, cut toward
        // zero: 0.5 radians is 28.6 degrees and is passed as 28.
        blend->turnValue = int32_t(GripMachine()->stick.headingOffset * kMathDegreesPerRadian);
        blend->turnValueOn = true;
    }
    ProcessByBottom(context, word);
    RequestGrip(this, kGripTransition);
    if (losingGrip && GAMEVAR_GetInt(kGripPromptVariable) != 0) HUD_TriggerFadeGroup(kGripFadeGroup);
}

StateMessage* PlayerStateMarkupMoveC::HandleMessage(StateContext* context, StateMessage* message) {
    PlayerData& d = owner->data;
    switch (message->code) {
    case kMsgMessageTimer:
        // First stage: the hold time is up and the grip-loss time starts. If that runs out too,
        // the branch below plays the let-go, and record 610 makes her fall. With a hold of 10 and
        // a loss time of 3 she would have 13 in all without a key press.
        if (MSG_Read<kMsgMessageTimer>(*message) == kTimerHold) {
            losingGrip = 1;
            PlayGrip(this, kTuningGripAnimLosing);
            d.stateTimers[kTimerGripPrompt] = PLAYER_GetDifficultyValue(kValueGripLoss);
        } else if (MSG_Read<kMsgMessageTimer>(*message) == kTimerGripPrompt) {
            PlayGrip(this, kTuningGripAnimLetGo);
            d.stateTimers[kTimerGripPrompt] = 0.0f;
            // Closes the rescue: action 125 is ignored from here, though she hangs on until record
            // 610.
            losingGrip = 0;
        }
        return nullptr;
    // She hangs over empty space, so having no ground must not start a fall; the stick message is
    // kept from the bottom handler too.
    case kMsgNoGround:
    case kMsgStick:
        return nullptr;
    case kMsgAnimEvent5: {
        const int32_t record = BlendRecordNow(this);
        // 608 continues the losing animation, 611 returns to the plain hang, and 610 ends the
        // let-go in the fall.
        if (record == 608)
            PlayGrip(this, kTuningGripAnimLosingOn);
        else if (record == 611)
            PlayGrip(this, kTuningGripAnimHang);
        else if (record == 610)
            PLAYER_SetState(GripMachine(), kGripFall, 0);
        return nullptr;
    }
    case MSG_ActionPressed(85):
        d.jumpKind = 24;
        return nullptr;
    case MSG_ActionPressed(125):
        // Works only between the end of the hold time and the let-go. The hold time starts again
        // at its full value, so she can regain her grip time after time.
        if (losingGrip) {
            PlayGrip(this, kTuningGripAnimRegained);
            d.stateTimers[kTimerHold] = PLAYER_GetDifficultyValue(kValueHold);
            d.stateTimers[kTimerGripPrompt] = 0.0f;
            d.gripPrompt = 0;
            losingGrip = 0;
        }
        return nullptr;
    case MSG_ActionPressed(226):
        PLAYER_ReplacePushedState(GripMachine(), kGripLeap, 0);
        return nullptr;
    default:
        return HandleMessageByBottom(context, message);
    }
}

void PlayerStateMarkupMoveC::Exit(StateContext*, const StateMessage&) {
    owner->data.stateTimers[kTimerGripPrompt] = 0.0f;
}

// --- 91: the leap off ------------------------------------------------------------------------

void PlayerStateGripLetGo::Enter(StateContext*, const StateMessage&) {
    // The controller drove her along the link; it is reset before the leap's own animation and
    // launch take over.
    if (InterpoBlend* blend = owner->data.blend) blend->Reset(true);
    PLAYER_ClimbPlayAnim(this, GripAnim(kTuningGripAnimLeap), false);
    gPlayerMotionMode = 10;
    if (Instance* player = owner->instance) {
        // The base's hold took gravity away, so it is put back before she is launched.
        PLAYER_SetGravity(player, kPhysGravity);
        PLAYER_LaunchWithVelocity(player, kPhysGravity, 0.0f, -15.0f, 15.0f);
    }
}

StateMessage* PlayerStateGripLetGo::HandleMessage(StateContext* context, StateMessage* message) {
    return FallOnAnimEnd(context, message);
}

void PlayerStateGripLetGo::Process(StateContext* context, uintptr_t word) {
    ProcessByBottom(context, word);
}

void PlayerStateGripLetGo::Exit(StateContext*, const StateMessage&) {}

void PLAYER_CheckGripHangData(const SectionBounds& bounds, const uint8_t* tuning) {
    // Wraps the block passed in, not the global tuning block, so data can be checked before it is
    // in use.
    const PlayerTuning t{tuning};
    bounds.Record(t.Get(kTuningGripHangShape).Get(), "player tuning's grip hang shape", true);
}

/*
 * Drives what she does while hanging from a ledge: catching it, hanging still, moving sideways,
 * turning a corner and pulling up. Each behaviour answers the messages it has a use for and hands
 * the rest to the hang base, whose side, bracing, limit flags and body offset they share. The
 * stick picks the next behaviour, which replaces the one on top of the base, while a fall is a
 * full state change. Timers carry the grip prompt, the delayed climb-up and the delayed drop from
 * one message to a later one. The base must be in place before a behaviour enters.
 */
#include "player/states/hang/ledge_hang_states.h"

#include <cmath>

#include "anim/anim_layer.h"
#include "anim/anim_section.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/math/angles.h"
#include "core/math/quaternion.h"
#include "player/blend/interpo_blend.h"
#include "player/markup/path_geometry.h"
#include "player/markup_hang_geometry.h"
#include "player/markup_reach.h"
#include "player/markup_slots.h"
#include "player/motion/align_records.h"
#include "player/motion/motion.h"
#include "player/motion/move_blend.h"
#include "player/player.h"
#include "player/player_alignment.h"
#include "player/player_anim.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_stick.h"
#include "player/player_tuning.h"
#include "player/states/hang/climbs.h"
#include "player/states/hang/ledge_hang.h"
#include "player/states/state_routines.h"
#include "ui/hud/fade_groups.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/instance/model_queries.h"
#include "world/markup/markup.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_queue.h"
#include "physics/instance_physics.h"

namespace {

constexpr float kHalfPi = 1.5707963f;
constexpr float kQuarterPi = 0.785398f;
constexpr float kTwoPi = 6.2831855f;
constexpr int32_t kStateFall = 2;
constexpr int32_t kStateGroundMove = 33;
constexpr int32_t kHoldOptionVariable = 33;
constexpr int32_t kActionHold = 231;
// These index stateTimers. A timer at 0 counts as not armed, and one that runs out arrives as
// kMsgMessageTimer carrying its index.
constexpr int32_t kTimerPrompt = 2;
constexpr int32_t kTimerClimbUp = 11;
constexpr int32_t kTimerDrop = 12;
// State indices, not animation numbers. kCornerA is entered for a corner flagged right and
// kCornerB for one flagged left.
constexpr int32_t kHangIdle = 67, kHangShimmy = 68, kHangGrab = 69, kCornerA = 72, kCornerB = 73, kClimbUp = 74;
constexpr int32_t kFadeGroupPrompt = 19;
constexpr int32_t kBlendSetGrab = 23;
// The length the gathered ground push of a direct grab may reach before she loses the ledge.
constexpr float kPushDropDistance = 64.0f;


PlayerTuning Tuning() {
    return g_playerTuningBlock;
}

int32_t Anim(TuningField<int16_t> field) {
    return Tuning().Get(field);
}

PlayerStateMachine* Machine() {
    return g_playerStateMachine;
}

// Without a machine the answer is -1, which equals none of the state indices compared here.
int32_t TopIndex() {
    return Machine() ? Machine()->TopIndex() : -1;
}

// The index is checked before the cast, since only local 54 has the hang's fields. Callers must be
// ready for null.
PlayerStateMarkupHangA* Base(PlayerState* state) {
    return state->local && state->local->index == 54 ? static_cast<PlayerStateMarkupHangA*>(state->local) : nullptr;
}

// Without a base the side passed is 0, which leaves the mirroring to the section itself.
void PlaySide(PlayerState* state, TuningField<int16_t> anim) {
    PlayerStateMarkupHangA* base = Base(state);
    PLAYER_PlaySideAnim(base ? base->side() : 0, state->owner, Anim(anim));
}

AnimSection* Section(PlayerState* state) {
    return PLAYER_BaseSection(state->owner->instance);
}

PlayerStick* Stick() {
    return Machine() ? &Machine()->stick : nullptr;
}

void SetKeyWatchIdle() {
    if (Machine()) Machine()->actionLatch = PlayerActionLatch{};
}

// Falls with the drop animation at once.
void FallNow(PlayerState* state) {
    // The drop animation is started before the state change, while the base is still there to say
    // which side to play. The velocity is zeroed too, so she falls from rest.
    PLAYER_LaunchWithVelocity(state->owner->instance, kPhysGravity, 0.0f, 0.0f, 0.0f);
    PlaySide(state, kTuningHangAnimDrop);
    state->owner->data.velocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    PLAYER_SetState(Machine(), kStateFall, 0);
    // Written after the state change, so it also overwrites an index the change itself may have
    // stored there.
    gPlayerDeferredState = -1;
}

// The stick routine of a behaviour: a pending drop first, else the next
// behaviour by the quadrant.
void StickRoutine(PlayerState* state, int32_t quadrant) {
    // A drop that runs has already changed the state, so choosing a behaviour after it would work
    // against the fall.
    PlayerStateMarkupHangA* base = Base(state);
    if (!base || PLAYER_HangRunPendingDrop(base)) return;
    PLAYER_HangChooseSubState(base, quadrant);
}

// Timer 11 ran out, or the climb-up key came up after it was armed.
void ClimbUpIfRoom(PlayerState* state, bool markRequest) {
    // The hang kind comes from the last room probe, so the climb relies on the base having been
    // refreshed where she hangs now.
    PlayerStateMarkupHangA* base = Base(state);
    if (!base || !PLAYER_HangKindCanClimb(base->hangKind())) return;
    // Only the timer running out marks the request. A climb begun by releasing the key leaves the
    // flag as it was.
    if (markRequest) base->localFlagA = 1;
    Machine()->ReplacePushedState(state->owner, kClimbUp, 0);
}

// A running timer 11 means a climb-up is armed. Letting go of the key climbs at once instead of
// waiting out the rest, and the timer is zeroed first so that it cannot fire a second climb.
void ClimbUpOnRelease(PlayerState* state) {
    PlayerData& d = state->owner->data;
    if (d.stateTimers[kTimerClimbUp] == 0.0f) return;
    d.stateTimers[kTimerClimbUp] = 0.0f;
    ClimbUpIfRoom(state, false);
}

float DifficultyPromptTime() {
    return PLAYER_GetDifficultyValue(5);
}

}  // namespace

// Decides whether the grab may already be answered with a drop or a climb. An active prompt says
// yes before the transition latch is even looked at. After that a direct grab must have had its
// first Process and its animation rotation must have come to rest, while the other grabs count as
// settled only with class 0.
bool PLAYER_HangGrabSettled(const PlayerStateHangGrab* grab) {
    if (grab->promptActive) return true;
    if (grab->owner->data.transitionLatch) return false;
    if (grab->entryMode == 0) {
        if (grab->freshGrab) return false;
        const AnimSection* section = PLAYER_BaseSection(grab->owner->instance);
        if (!section) return true;
        // Measures how far the rotation is from the identity (0, 0, 0, 1). For a small turn the
        // result is about half the angle, so the limit of 0.0001 lets through roughly 0.0002
        // radians.
        const Quaternion& q = section->motion.rotation;
        const float dx = q.x, dy = q.y, dz = q.z, dw = 1.0f - q.w;
        return sqrtf(dx * dx + dy * dy + dz * dz + dw * dw) < 0.0001f;
    }
    return grab->grabClass == 0;
}

// Null unless the grab is the state on top, so the queries below answer false as soon as another
// behaviour has replaced it.
static const PlayerStateHangGrab* TopGrab() {
    PlayerStateMachine* machine = Machine();
    if (!machine || !machine->owner || !machine->owner->top || machine->owner->top->index != kHangGrab) return nullptr;
    return static_cast<const PlayerStateHangGrab*>(machine->owner->top);
}

// Reads the values copied in Enter, not promptActive, which the hold key check in Process can also
// set without a prompt being asked.
bool PLAYER_HangGrabPromptPending() {
    const PlayerStateHangGrab* grab = TopGrab();
    return grab && (grab->grabClass == 1 || grab->gripPromptCopy == 1);
}

// Entry mode 0 comes from an entry argument of kind 4: she is drawn to the ledge by a timed offset
// instead of an align record.
bool PLAYER_HangGrabIsDirect() {
    const PlayerStateHangGrab* grab = TopGrab();
    return grab && grab->entryMode == 0;
}

bool PLAYER_IsHangGrabAtStage2() {
    const PlayerStateHangGrab* grab = TopGrab();
    return grab && grab->entryMode == 2;
}

// --- 69: the grab ----------------------------------------------------------------------------

void PlayerStateHangGrab::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    PlayerStateMarkupHangA* base = Base(this);
    if (!base) return;
    // The message data is a pointer to the argument, and only its kind is read. Null is accepted
    // and takes the same branch as a kind other than 4.
    const auto* entry = reinterpret_cast<const MarkupArgument*>(message.data);
    const PlayerTuning t = Tuning();
    // Set before anything else uses it: the attach point and the align target below are both
    // worked out from this offset.
    base->bodyOffset = Vector(0.0f, float(t.Get(kTuningHandForwardLedge)), float(t.Get(kTuningProbeHeightB)), 0.0f);
    grabClass = d.grabClass;
    gripPromptCopy = d.gripPrompt;
    freshGrab = 1;
    promptActive = 0;
    // Class 2 hangs with no offset, so her body goes to the hands' point itself, until Exit puts
    // the tuned offset back. The other classes set move flag 8, which the climb-up clears.
    if (grabClass == 2)
        base->bodyOffset = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    else
        gPlayerMoveFlags |= 8;
    if (d.grabMarkup) {
        // The ledge the jump or the fall caught becomes the markup she holds,
        // at the place along it where her hands met it.
        d.markupLink = d.grabMarkup;
        d.markupLinkParam = d.grabEdgeParam;
        d.markupPoint = d.grabPoint;
        PLAYER_GetMarkupAttachPoint(base->bodyOffset, kHalfPi);
        // Her hands are where they met it: the hang frame sits on them from
        // the first probes on.
        d.markupTargetPoint = d.grabPoint;
    }
    // The side must be settled here, because both branches below pass it on to their animation.
    PLAYER_HangSetSide(base);
    // Starts the countdown of the grip prompt. Action 125 in time leads to the idle hang; if the
    // timer runs out first, a drop is requested.
    if (grabClass == 1 || gripPromptCopy == 1) {
        d.stateTimers[kTimerPrompt] = DifficultyPromptTime();
        promptActive = 1;
    }
    // A settling or a push left from an earlier grab must not move her in this one.
    PLAYER_StopTimedOffset(&settleOffset);
    d.stateVector = Vector(0.0f, 0.0f, 0.0f, 0.0f);

    // Row 1 of the hang frame points out of the wall, so its negative, used for the facing below
    // and for the stick heading, points into it.
    const Vector axisY(base->hangFrame.m[1][0], base->hangFrame.m[1][1], base->hangFrame.m[1][2], 0.0f);
    if (entry && entry->kind == 4) {
        if (player) {
            player->rotation.z = MATH_HeadingOfVector(axisY);
            if (Stick()) PLAYER_SetStickSlotHeading(Stick(), MATH_WrapAngle2Pi(player->rotation.z + 3.14159265f), true);
        }
        // The prompt timer armed above is taken back for a direct grab, so its prompt does not run
        // out by itself. promptActive stays set, which makes such a grab count as settled from the
        // start.
        entryMode = 0;
        d.jumpKind = 1;
        d.stateTimers[kTimerPrompt] = 0.0f;
        PLAYER_PlaySideAnim(base->side(), owner, Anim(kTuningHangAnimDirectGrab));
        if (d.blend) d.blend->StartSet(kBlendSetGrab, true);
        if (player) {
            // The whole gap between her position and the hands' point becomes one offset. Process
            // steps it, and the after-move handling leaves her body alone until nothing of it
            // remains.
            const Vector offset(d.markupTargetPoint.x - player->position.x, d.markupTargetPoint.y - player->position.y,
                                d.markupTargetPoint.z - player->position.z, 0.0f);
            PLAYER_StartTimedOffset(&settleOffset, offset, 5.0f);
        }
    } else {
        // If the state before was 1, the grab takes mode 1 and the jump grab animation. Any other
        // history, or no machine at all, gives mode 3 and the plain one.
        const int32_t previous = Machine() ? Machine()->GetHistory(1) : -1;
        entryMode = previous == 1 ? 1 : 3;
        if (player) {
            // Handed to PLAYER_SetAnimTargetRecord once it is filled, and neither touched nor
            // freed here afterwards.
            auto* record = new HangAlignRecord();
            record->axis = axisY;
            // The target is where her body ends up, not her hands. With an offset of (0, 10, 90)
            // it is the point (0, -10, -90) of the hang frame, turned into the world.
            MATH_TransformPoint(&record->target, base->hangFrame,
                                Vector(-base->bodyOffset.x, -base->bodyOffset.y, -base->bodyOffset.z, 1.0f));
            record->facing = Vector(-axisY.x, -axisY.y, -axisY.z, 0.0f);
            // Her arrival velocity turned into the world by her heading and a half turn.
            const float h = player->rotation.z + 3.14159265f, c = cosf(h), s = sinf(h);
            // At heading 0 the angle is half a turn, so c is -1 and s is 0, and a velocity of
            // (100, 20, 5) becomes (-100, -20, 5). The vertical part is never turned.
            const Vector& v = base->entryVelocity;
            record->velocity = Vector(c * v.x - s * v.y, s * v.x + c * v.y, v.z, 0.0f);
            // The first four floats of the reach record replace the speeds and the base blend, in
            // exactly this order. Without a record the align record keeps the values it was
            // created with.
            if (const PlayerMarkupReach* reach = PLAYER_GetReachRecord(static_cast<const MarkupLink*>(d.markupTarget))) {
                const float* words = reinterpret_cast<const float*>(reach);
                record->riseSpeed = words[0];
                record->fallSpeed = words[1];
                record->sideSpeed = words[2];
                record->baseBlend = words[3];
            }
            PLAYER_SetAnimTargetRecord(record);
        }
        PLAYER_PlaySideAnim(base->side(), owner,
                            Anim(entryMode == 1 ? kTuningHangAnimJumpGrab : kTuningHangAnimGrab));
    }
    base->localFlagB = 0;
    d.jumpKind = 1;
}

void PlayerStateHangGrab::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    PlayerStateMarkupHangA* base = Base(this);
    if (!base || !player) return;
    // With the hold option on, an open hand lets go: a drop press is posted to her. promptActive
    // is raised first because it makes the grab count as settled, so the press is not refused
    // while the latch is set. Class 2 is exempt.
    if (GAMEVAR_GetInt(kHoldOptionVariable) != 0 && g_playerInputEnabled == 1 && !PLAYER_IsActionDown(kActionHold) &&
        grabClass != 2) {
        promptActive = 1;
        INSTANCE_Post(player, MSG_ActionPressed(129), 0);
    }
    if (entryMode == 0) {
        // Works off the gathered push a part per frame: 20 at most, and half of what is left once
        // that is 20 or less. A push of 50 shrinks to 30, 10, 5, 2.5, 1.25 and 0.625, where it
        // stops, since lengths up to 1 are left alone.
        const float length = d.stateVector.Length();
        if (length > 1.0f) {
            const float step = length > 20.0f ? 20.0f : length * 0.5f;
            const Vector n(d.stateVector.x / length * step, d.stateVector.y / length * step,
                           d.stateVector.z / length * step, 0.0f);
            player->position = Vector(player->position.x - n.x, player->position.y - n.y, player->position.z - n.z);
            d.stateVector = Vector(d.stateVector.x - n.x, d.stateVector.y - n.y, d.stateVector.z - n.z, 0.0f);
        }
        // Taken from the frame again each time, as the after-move handling rebuilds it. The stick
        // heading must be in place before the stick is processed.
        const Vector axisY(base->hangFrame.m[1][0], base->hangFrame.m[1][1], base->hangFrame.m[1][2], 0.0f);
        const float heading = MATH_HeadingOfVector(Vector(-axisY.x, -axisY.y, -axisY.z, 0.0f));
        PLAYER_HangSetStickAxes(base);
        if (Stick()) {
            PLAYER_SetStickSlotHeading(Stick(), heading, true);
            PLAYER_StickProcess(Stick(), true);
        }
    } else if (TopIndex() == kHangGrab && (grabClass == 1 || gripPromptCopy == 1)) {
        // Triggered again on each Process while the prompt is pending and the grab is on top. The
        // message of the prompt timer fades it out.
        HUD_TriggerFadeGroupIfEnabled(kFadeGroupPrompt);
    }
    PLAYER_StepTimedOffset(&settleOffset, player, nullptr);
    // Cleared only after one full Process. From then on the after-move handling follows the link
    // fully, unless the grab is direct, and a direct grab may count as settled.
    freshGrab = 0;
    // A held link without flags can no longer be held, so she falls at once and the rest of the
    // frame is skipped.
    if (!MARKUP_GetLinkFlags(static_cast<const MarkupLink*>(d.markupTarget))) {
        FallNow(this);
        return;
    }
    // The kind is 1 while the stick is pushed and 2 while it rests.
    d.jumpKind = Stick() && Stick()->deflection > 0.0f ? 1 : 2;
}

StateMessage* PlayerStateHangGrab::HandleMessage(StateContext* context, StateMessage* message) {
    PlayerData& d = owner->data;
    PlayerStateMarkupHangA* base = Base(this);
    if (!base) return message;
    switch (message->code) {
    // The order matters: the link is followed first, the frame is rebuilt on the new place, her
    // body is brought to that frame, and only then do the probes run, since they are given in it.
    case kMsgAfterMove:
        if (entryMode == 0 || freshGrab)
            PLAYER_FollowHeldLink(false, false, nullptr);
        else
            PLAYER_FollowHeldLink(true, true, base->cornerEvent.link ? &base->cornerEvent : nullptr);
        // The corner event serves one move only. Left in place, it would be passed on again after
        // the next one.
        base->cornerEvent.link = nullptr;
        PLAYER_HangBuildFrame(base);
        // A direct grab's settling carries her first.
        if (settleOffset.remaining == 0.0f) PLAYER_HangHoldBody(base);
        PLAYER_HangRefresh(base);
        return nullptr;
    case MSG_ActionPressed(129):
        if (PLAYER_HangGrabSettled(this)) PLAYER_HangDrop(base);
        return nullptr;
    case MSG_ActionPressed(125):
        // Only a grab that asks for the prompt reacts. The timer is stopped before the change so
        // that it cannot call for a drop later.
        if (grabClass == 1 || gripPromptCopy == 1) {
            d.stateTimers[kTimerPrompt] = 0.0f;
            PLAYER_ReplacePushedState(Machine(), kHangIdle, 0);
        }
        return nullptr;
    case MSG_ActionPressed(128):
        // While the prompt is pending the climb-up key is swallowed.
        if (PLAYER_HangGrabPromptPending()) return nullptr;
        // A press that comes before the grab has settled is kept by arming timer 11. One already
        // running is not restarted, so repeated presses do not push the climb back.
        if (PLAYER_HangGrabSettled(this))
            PLAYER_HangActionUp(base, true);
        else if (d.stateTimers[kTimerClimbUp] == 0.0f)
            d.stateTimers[kTimerClimbUp] = float(Tuning().Get(kTuningHangClimbDelay));
        return nullptr;
    case MSG_ActionReleased(128):
        // On a settled grab the release acts at once if the timer was still running. Before that
        // it only cancels the kept press.
        if (PLAYER_HangGrabSettled(this) && d.stateTimers[kTimerClimbUp] != 0.0f) {
            d.stateTimers[kTimerClimbUp] = 0.0f;
            PLAYER_HangActionUp(base, false);
        } else {
            d.stateTimers[kTimerClimbUp] = 0.0f;
        }
        return nullptr;
    case kMsgMessageTimer:
        if (MSG_Read<kMsgMessageTimer>(*message) == kTimerPrompt) {
            HUD_FadeOutGroup(kFadeGroupPrompt);
            d.stateTimers[kTimerPrompt] = 0.0f;
            // This is a request, not a drop: with the transition latch set it waits for timer 12,
            // whose message below asks again.
            PLAYER_HangRequestDrop(base);
        } else if (MSG_Read<kMsgMessageTimer>(*message) == kTimerDrop) {
            PLAYER_HangRequestDrop(base);
        } else if (MSG_Read<kMsgMessageTimer>(*message) == kTimerClimbUp) {
            if (PLAYER_HangGrabSettled(this)) ClimbUpIfRoom(this, true);
        }
        return nullptr;
    case kMsgGroundPlain: {
        // Only a direct grab gathers pushes; the others leave the message to the base.
        if (!PLAYER_HangGrabIsDirect()) return base->HandleMessage(context, message);
        // The push is the motion the ground probe found under her.
        if (const GroundProbeRequest* push = MSG_Read<kMsgGroundPlain>(*message))
            d.stateVector = Vector(d.stateVector.x + push->delta[0], d.stateVector.y + push->delta[1],
                                   d.stateVector.z + push->delta[2], 0.0f);
        // Pushes add up faster than Process works them off if they are strong enough. With 40 per
        // frame the length goes 40, down to 20, up to 60, down to 40, then 80, which is over 64,
        // and she falls.
        if (d.stateVector.Length() > kPushDropDistance) {
            PlaySide(this, kTuningHangAnimDrop);
            d.velocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
            PLAYER_SetState(Machine(), kStateFall, 0);
        } else if (!d.transitionLatch && PLAYER_HangGrabSettled(this)) {
            // A push too weak to tear her off is passed on as a climb-up without a key press, once
            // the grab has settled and no transition is latched.
            PLAYER_HangActionUp(base, false);
        }
        return nullptr;
    }
    case kMsgStick: {
        // The stick is ignored while the first layer still blends, so a new behaviour does not cut
        // into the grab animation.
        const AnimSection* section = Section(this);
        if (section && section->layers && section->layers[0].IsBlending()) return nullptr;
        if (d.transitionLatch) return nullptr;
        // A class 2 grab with room to stand does not move on by the stick; Exit ties her to the
        // ledge's holder in just this case.
        if (grabClass == 2 && base->hangKind() == 1) return nullptr;
        StickRoutine(this, PLAYER_HangStickQuadrant());
        return nullptr;
    }
    case kMsgAnimEvent5:
        if (grabClass == 2 && base->hangKind() == 1) return nullptr;
        if (d.blend) d.blend->StartSet(0, true);
        // With the prompt pending the stick may not carry her on, since leaving the grab would
        // clear the prompt unanswered.
        if (grabClass != 1 && gripPromptCopy != 1) StickRoutine(this, PLAYER_HangStickQuadrant());
        return nullptr;
    default:
        return base->HandleMessage(context, message);
    }
}

void PlayerStateHangGrab::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    d.stateTimers[kTimerClimbUp] = 0.0f;
    if (AnimSection* section = Section(this)) section->UnmarkFirstLayer();
    if (PlayerStateMarkupHangA* base = Base(this)) {
        const PlayerTuning t = Tuning();
        // Puts back the tuned offset that a class 2 grab had zeroed, because the next behaviour
        // hangs her by it. The copy in the player data is kept in step.
        base->bodyOffset = Vector(0.0f, float(t.Get(kTuningHandForwardLedge)), float(t.Get(kTuningProbeHeightB)), 0.0f);
        d.hangBodyOffset = base->bodyOffset;
        // The holder becomes her carrier only if the link's reference still leads to an instance.
        if (grabClass == 2 && base->hangKind() == 1 && d.markupTarget) {
            const auto* link = static_cast<const MarkupLink*>(d.markupTarget);
            if (Instance* holder = INSTANCE_RefGet(&const_cast<MarkupLink*>(link)->instance))
                PLAYER_SetCarrier(owner->instance, holder);
        }
    }
    // Enter copied the class and the prompt out of the player data. They are cleared here so that
    // the next grab does not inherit them.
    freshGrab = 0;
    d.grabClass = 0;
    d.gripPrompt = 0;
    d.stateTimers[kTimerPrompt] = 0.0f;
    if (d.blend) d.blend->Reset(true);
}

// --- 67: hanging still -----------------------------------------------------------------------

void PlayerStateHangIdle::Enter(StateContext*, const StateMessage&) {
    PlayerStateMarkupHangA* base = Base(this);
    if (!base) return;
    // Side 0 means undecided, and the idle hang settles it as the unmirrored one.
    if (base->side() == 0) base->side() = 1;
    if (Stick()) PLAYER_UnlockStickHeading(Stick());
    // A climb-up armed in the behaviour before must not fire here.
    owner->data.stateTimers[kTimerClimbUp] = 0.0f;
    // The pose is 0 for the plain hang, 3 looking up and 4 looking down.
    pose = 0;
    base->localFlagB = 0;
    base->localPhase = 5;
    PlaySide(this, kTuningHangAnimIdle);
}

void PlayerStateHangIdle::Process(StateContext* context, uintptr_t word) {
    ProcessByBottom(context, word);
}

void PlayerStateHangIdle::Exit(StateContext* context, const StateMessage& message) {
    ExitClearHeldValue(context, message);
}

StateMessage* PlayerStateHangIdle::HandleMessage(StateContext* context, StateMessage* message) {
    PlayerData& d = owner->data;
    PlayerStateMarkupHangA* base = Base(this);
    if (!base) return message;
    // Checked before the latch, so the phase changes even during a transition. The base still gets
    // the message.
    if (message->code == MSG_ActionPressed(85)) {
        base->localPhase = 6;
        return base->HandleMessage(context, message);
    }
    // During a transition the stick, the timers and the climb and drop keys are swallowed; the
    // rest goes to the base as usual.
    if (d.transitionLatch) {
        switch (message->code) {
        case 0:
        case kMsgStick:
        case kMsgMessageTimer:
        case MSG_ActionReleased(128):
        case MSG_ActionPressed(128):
        case MSG_ActionPressed(129):
            return nullptr;
        default:
            return base->HandleMessage(context, message);
        }
    }
    switch (message->code) {
    case 0:
        // Only a look has to be ended, so the plain idle animation is not started over.
        if (pose == 3 || pose == 4) {
            PlaySide(this, kTuningHangAnimIdle);
            pose = 0;
            base->localPhase = 5;
        }
        return nullptr;
    case kMsgStick: {
        const int32_t q = Stick() ? Stick()->quadrant : 0;
        // Testing the pose keeps a stick held in one direction from restarting the look on each
        // message.
        if (q == 1 && pose != 3) {
            PlaySide(this, kTuningHangAnimLookUp);
            pose = 3;
            base->localPhase = 2;
            gLedgeEventWord = 0;
        }
        if (q == 2 && pose != 4) {
            PlaySide(this, kTuningHangAnimLookDown);
            pose = 4;
            if (!PLAYER_HangGrabPromptPending()) {
                base->localPhase = 3;
                gLedgeEventWord = 0;
            }
        } else if (q == 3 || q == 4) {
            PLAYER_HangChooseSubState(base, q);
        }
        return nullptr;
    }
    case kMsgMessageTimer:
        if (MSG_Read<kMsgMessageTimer>(*message) == kTimerClimbUp) ClimbUpIfRoom(this, true);
        return nullptr;
    case MSG_ActionReleased(128):
        ClimbUpOnRelease(this);
        return nullptr;
    case MSG_ActionPressed(128):
        PLAYER_HangActionUp(base, true);
        base->localPhase = 5;
        return nullptr;
    case MSG_ActionPressed(129):
        // Looking up she keeps her grip, unless the hold key let go.
        if (pose == 3 && message->data != 1) return nullptr;
        // The side is read from the base for this animation, so it has to start before the state
        // changes.
        PlaySide(this, kTuningHangAnimDrop);
        d.velocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        PLAYER_SetState(Machine(), kStateFall, 0);
        return nullptr;
    default:
        return base->HandleMessage(context, message);
    }
}

// --- 68: moving sideways ---------------------------------------------------------------------

namespace {

// Takes the pose at the end of the edge. Mode 2 stops the shimmy from being restarted by the latch
// or by a change of bracing, and the mark on the first layer has to be taken off again when the
// pose ends.
void ShowEdgeEnd(PlayerStateHangShimmy* state, PlayerStateMarkupHangA* base, int32_t quadrant) {
    if (Stick()) PLAYER_UnlockStickHeading(Stick());
    state->mode = 2;
    SetKeyWatchIdle();
    if (AnimSection* section = Section(state)) section->MarkFirstLayer();
    PlaySide(state, kTuningHangAnimEdgeEnd);
    base->localPhase = quadrant == 4 ? 1 : 0;
    gLedgeEventWord = 0;
}

// Holds the stick heading for as long as she moves sideways; the end-of-edge pose and the idle
// hang release it.
void ShimmyOn(PlayerStateHangShimmy* state) {
    PlaySide(state, kTuningHangAnimShimmy);
    if (Stick()) PLAYER_LockStickHeading(Stick());
}

}  // namespace

void PlayerStateHangShimmy::Enter(StateContext*, const StateMessage& message) {
    PlayerStateMarkupHangA* base = Base(this);
    if (!base) return;
    // The message data carries the stick quadrant: 4 gives side 1 and anything else side 2, the
    // mirrored one.
    const int32_t quadrant = int32_t(message.data);
    base->side() = quadrant == 4 ? 1 : 2;
    base->localFlagB = 0;
    lastBracing = base->bracing();
    // The limit flags are used as they stand and not scanned here, so whoever starts the shimmy
    // must have scanned them for this side.
    if (!(base->limitFlags & kHangPathEnd)) {
        mode = 0;
        ShimmyOn(this);
        if (AnimSection* section = Section(this)) section->UnmarkFirstLayer();
        base->localPhase = 5;
    } else {
        ShowEdgeEnd(this, base, quadrant);
    }
}

void PlayerStateHangShimmy::Process(StateContext* context, uintptr_t word) {
    PlayerStateMarkupHangA* base = Base(this);
    if (!base) return;
    // Going from a braced to a free hang, or back, starts the sideways animation again. In the
    // end-of-edge pose the new bracing is only noted.
    if (base->bracing() != lastBracing && mode != 2) {
        mode = mode != 0 ? 1 : 0;
        ShimmyOn(this);
    }
    lastBracing = base->bracing();
    base->Process(context, word);
}

StateMessage* PlayerStateHangShimmy::HandleMessage(StateContext* context, StateMessage* message) {
    PlayerData& d = owner->data;
    PlayerStateMarkupHangA* base = Base(this);
    if (!base) return message;
    switch (message->code) {
    case kMsgMessageTimer:
        if (MSG_Read<kMsgMessageTimer>(*message) == kTimerClimbUp) ClimbUpIfRoom(this, true);
        return nullptr;
    case MSG_ActionPressed(128): {
        const AnimSection* section = Section(this);
        // From the braced end-of-edge pose the climb-up key jumps off instead. The running
        // animation is tested, not the mode, so a press before the pose has begun is an ordinary
        // climb-up.
        if (base->bracing() == 0 && section && section->GetCurrentState() == Anim(kTuningHangAnimEdgeEnd)) {
            if (Instance* player = owner->instance)
                player->rotation.z = MATH_WrapAngle2Pi(MATH_HeadingOfVector(d.markupTargetNormal) + kHalfPi);
            // Her heading is set before the jump starts, a quarter turn from the ledge normal.
            // Jump 8 belongs to side 1 and jump 7 to side 2.
            PLAYER_StartJump(owner->instance, base->side() == 1 ? 8 : 7);
        } else {
            PLAYER_HangActionUp(base, true);
        }
        return nullptr;
    }
    case MSG_ActionPressed(129):
        FallNow(this);
        return nullptr;
    case 0:
        Machine()->ReplacePushedState(owner, kHangIdle, 0);
        return nullptr;
    case kMsgLatch:
        // The latch switches between modes 0 and 1 and restarts the animation only on a real
        // change. Mode 2 is left out, so the end-of-edge pose goes on.
        if (message->data == 1 && mode == 0) {
            mode = 1;
            ShimmyOn(this);
        } else if (message->data != 1 && mode == 1) {
            mode = 0;
            ShimmyOn(this);
        }
        return nullptr;
    case kMsgStick: {
        const int32_t q = Stick() ? Stick()->quadrant : 0;
        if (q != 3 && q != 4) {
            PLAYER_ReplacePushedState(Machine(), kHangIdle, 0);
            return nullptr;
        }
        const int32_t s = q == 4 ? 1 : 2;
        bool changed = false;
        // The flags describe the side scanned before, so a reversal needs a new scan before they
        // are tested below.
        if (s != base->side()) {
            base->side() = s;
            base->limitFlags = PLAYER_HangScanLimits(base, s);
            base->localPhase = 5;
            changed = true;
        }
        // The order of the tests is the priority: a corner goes before a blocked side, and that
        // before the end of the path. Flags 0xC, a right corner together with the path end, lead
        // round the corner and not into the end pose.
        if (base->limitFlags & kHangCornerRight) {
            PLAYER_ReplacePushedState(Machine(), kCornerA, 0);
        } else if (base->limitFlags & kHangCornerLeft) {
            PLAYER_ReplacePushedState(Machine(), kCornerB, 0);
        } else if (base->limitFlags & kHangSideBlocked) {
            PLAYER_ReplacePushedState(Machine(), kHangIdle, 0);
        } else if (base->limitFlags & kHangPathEnd) {
            // Free hanging she cannot lean out past the end of the edge.
            if (base->bracing() == 1)
                PLAYER_ReplacePushedState(Machine(), kHangIdle, 0);
            else if (mode != 2)
                ShowEdgeEnd(this, base, q);
        } else if (mode == 2 || changed) {
            // The way is open again after the end pose or a reversal, so the layer mark goes and
            // the shimmy starts afresh.
            if (AnimSection* section = Section(this)) section->UnmarkFirstLayer();
            mode = 0;
            ShimmyOn(this);
        }
        return nullptr;
    }
    case MSG_ActionReleased(128):
        ClimbUpOnRelease(this);
        return nullptr;
    default:
        return base->HandleMessage(context, message);
    }
}

void PlayerStateHangShimmy::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    d.stateTimers[kTimerClimbUp] = 0.0f;
    SetKeyWatchIdle();
    // Only the end-of-edge pose marks the first layer, so only mode 2 has a mark to take off.
    if (mode == 2)
        if (AnimSection* section = Section(this)) section->UnmarkFirstLayer();
    const int32_t entering = Machine() ? Machine()->enteringIndex : -1;
    // The grip prompt survives only into state 37. Without a machine the entering index is -1, so
    // it is cleared.
    if (d.gripPrompt && entering != 37) d.gripPrompt = 0;
}

// --- 72 and 73: corners ----------------------------------------------------------------------

void PlayerStateHangCorner::EnterCorner(int32_t anim) {
    PlayerStateMarkupHangA* base = Base(this);
    if (!base) return;
    // Gives the stick a threshold of an eighth of a turn for the length of the corner, and Exit
    // steps back from it. The last slot written is 3.
    if (PlayerStick* stick = Stick(); stick && stick->thresholdIndex < 3)
        stick->thresholds[++stick->thresholdIndex] = kQuarterPi;
    // The distance the scan found to the corner is given to the animation as a second reference
    // point along x. A distance of 0 sets no points.
    if (base->limitDistance != 0.0f)
        ANIM_SetReferencePoints(Section(this), Vector(0.0f, 0.0f, 0.0f, 1.0f),
                                Vector(base->limitDistance, 0.0f, 0.0f, 0.0f));
    PLAYER_PlaySideAnim(base->side(), owner, anim);
    base->localFlagB = 0;
}

void PlayerStateQuadrantStepA::Enter(StateContext*, const StateMessage&) {
    EnterCorner(Anim(kTuningHangAnimCornerA));
}

void PlayerStateQuadrantStepB::Enter(StateContext*, const StateMessage&) {
    EnterCorner(Anim(kTuningHangAnimCornerB));
}

void PlayerStateHangCorner::Process(StateContext* context, uintptr_t word) {
    PlayerStateMarkupHangA* base = Base(this);
    // Once a pending drop has run she is no longer hanging, so the base must not process this
    // frame.
    if (!base || PLAYER_HangRunPendingDrop(base)) return;
    base->Process(context, word);
}

void PlayerStateHangCorner::Exit(StateContext*, const StateMessage&) {
    PlayerStick* stick = Stick();
    if (!stick) return;
    if (stick->thresholdIndex > 0) --stick->thresholdIndex;
    // Works out the stick angle anew from its raw axes, measured from up toward the right and
    // brought into 0 to 2 pi. Up (0, 1) gives 0, right (1, 0) gives a quarter turn or 1.571, and
    // left (-1, 0) gives -0.25 turns, which wraps to 0.75 or 4.712.
    const float turns = (kHalfPi - atan2f(stick->y, stick->x)) * 0.15915494f;
    stick->angle = (turns - floorf(turns)) * kTwoPi;
}

StateMessage* PlayerStateHangCorner::HandleMessage(StateContext* context, StateMessage* message) {
    PlayerStateMarkupHangA* base = Base(this);
    if (!base) return message;
    switch (message->code) {
    case kMsgAnimEvent5:
        // The latch goes first, because a drop requested during the corner waits for as long as it
        // is set.
        owner->data.transitionLatch = 0;
        StickRoutine(this, PLAYER_HangStickQuadrant());
        return nullptr;
    case kMsgStick:
        // The first corner follows the smallest lean of the stick.
        StickRoutine(this, index == kCornerA ? (Stick() ? Stick()->quadrant : 0) : PLAYER_HangStickQuadrant());
        return nullptr;
    // The climb and drop keys are swallowed here so that she finishes the corner first.
    case MSG_ActionPressed(128):
    case MSG_ActionPressed(129):
        return nullptr;
    default:
        return base->HandleMessage(context, message);
    }
}

// --- 74: pulling up onto the ledge -----------------------------------------------------------

void PlayerStateHangClimbUp::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    // Takes back the move flag that the grab set on entry.
    gPlayerMoveFlags &= ~0x8u;
    // Held until Exit. A drop requested in the meantime waits, and localFlagB tells the base that
    // an action is under way.
    d.transitionLatch = 1;
    if (PlayerStateMarkupHangA* base = Base(this)) base->localFlagB = 1;
    // Messages queued before the climb are purged, so they do not reach her in the middle of it.
    MSG_QueuePurge(&owner->pending, 0);
    owner->climbWord = 1;
    if (d.blend) d.blend->Reset(true);
    d.climbPhase = 1;
    PlaySide(this, kTuningHangAnimClimbUp);
}

void PlayerStateHangClimbUp::Process(StateContext* context, uintptr_t word) {
    ProcessByBottom(context, word);
}

StateMessage* PlayerStateHangClimbUp::HandleMessage(StateContext* context, StateMessage* message) {
    PlayerData& d = owner->data;
    switch (message->code) {
    case kMsgAnimEvent5:
        // Without a running blend controller nothing else ends the climb:
        // she stands on the ledge top behind her hands, where the room
        // probe found its surface (at the edge itself her body would hang
        // out over the wall she climbed).
        if (!d.blend || !d.blend->active) {
            Instance* player = owner->instance;
            PlayerStateMarkupHangA* base = Base(this);
            if (player && base) {
                // Row 1 of the frame points out of the wall, so a negative y lies behind her
                // hands. A room depth of 30 gives the point (0, -30, 0), 30 units in over the
                // ledge and level with her hands.
                Vector top;
                MATH_TransformPoint(&top, base->hangFrame,
                                    Vector(0.0f, -float(Tuning().Get(kTuningGrabRoomDepth)), 0.0f, 1.0f));
                // The step has to be taken before her position is overwritten. The segments are
                // then moved by the same amount, so the pose does not stay behind at the wall.
                const Vector moved(top.x - player->position.x, top.y - player->position.y, top.z - player->position.z,
                                   0.0f);
                player->position = Vector(top.x, top.y, top.z, player->position.w);
                INSTANCE_TranslateSegments(player, moved);
                // Her collision proxy goes with her at once: left behind it
                // would drag her back through the ledge to where it hung.
                PLAYER_PlaceProxyWithBody(player);
            }
            PLAYER_SetState(Machine(), kStateGroundMove, 0);
        }
        return nullptr;
    case MSG_ActionPressed(128):
    case MSG_ActionPressed(129):
        return nullptr;
    default: {
        PlayerStateMarkupHangA* base = Base(this);
        return base ? base->HandleMessage(context, message) : message;
    }
    }
}

void PlayerStateHangClimbUp::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    // The holder is read while the markup target is still set, as it is released further down. It
    // becomes her carrier for the time she stands on it.
    if (const auto* link = static_cast<const MarkupLink*>(d.markupTarget))
        if (Instance* holder = INSTANCE_RefGet(&const_cast<MarkupLink*>(link)->instance))
            PLAYER_SetCarrier(owner->instance, holder);
    d.transitionLatch = 0;
    if (PlayerStateMarkupHangA* base = Base(this)) base->localFlagB = 0;
    d.contactFlags = 1;
    d.climbPhase = 0;
    PLAYER_ReleaseMarkupTarget(-1);
    PLAYER_ClearPreviousTarget();
    if (InterpoBlend* blend = d.blend) {
        // An update still waiting to be applied is run once now, and the flag is then cleared even
        // on a disabled blend, so nothing of the climb is applied later.
        if (blend->applyNow && blend->enabled) blend->Update();
        blend->applyNow = false;
    }
}

/*
 * Runs the player's climbing on a held markup link, in three kinds: ladder, wall and vertical. A
 * base state takes the link that was caught, holds her body on it and pushes either an entry, when
 * she came from the air, or the climb itself. The entry starts an alignment and hands over to the
 * climb, which keeps her height within limits and asks the blend controller for transitions at the
 * ends. Let-go states play the release. The held link, grab point, climb phase and jump choice are
 * shared through PlayerData, so a base must attach the link before its pushed state reads it.
 */
#include "player/states/hang/climbs.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "anim/anim_section.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "core/resources/section_bounds.h"
#include "core/trace/trace.h"
#include "physics/character_proxy.h"
#include "physics/line_probes.h"
#include "player/blend/interpo_blend.h"
#include "player/markup_hang_geometry.h"
#include "player/markup_reach.h"
#include "player/markup_slots.h"
#include "player/motion/align_records.h"
#include "player/motion/motion.h"
#include "player/motion/move_blend.h"
#include "player/look/look_input.h"
#include "player/player.h"
#include "player/player_alignment.h"
#include "player/player_anim.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_probes.h"
#include "player/player_stick.h"
#include "player/player_tuning.h"
#include "player/states/state_routines.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/instance/model_queries.h"
#include "world/markup/markup.h"
#include "world/messages/message_catalogue.h"
#include "physics/instance_physics.h"

// Set while a sideways turn has put 0 or 1 into the ladder base's localPhase. It stays set after
// the transition ends, so the stick's heading can then decide when that side phase is over.
uint8_t gLadderSideAligned = 0;

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.5707963f;
constexpr float kQuarterPi = 0.785398f;
constexpr int32_t kStateFall = 2, kStateStand = 35, kStateGroundMove = 33;
// This 33 indexes a game variable and has nothing to do with kStateGroundMove, which happens to be
// the same number.
constexpr int32_t kHoldOptionVariable = 33;
constexpr int32_t kActionHold = 231;
constexpr int32_t kTimerPrompt = 2;

// Each climb kind has the same triple: the base pushes the climb or the entry, the entry is
// replaced by the climb, and the climb is replaced by the let-go.
constexpr int32_t kLadderClimb = 64, kLadderEntry = 65, kLadderLetGo = 66;
constexpr int32_t kVerticalClimb = 85, kVerticalEntry = 86, kVerticalLetGo = 87;
constexpr int32_t kWallClimb = 92, kWallEntry = 93, kWallLetGo = 94;


// The ladder keeps this many rungs below her hands when she catches it.
constexpr int32_t kLadderEntryReserve = 6, kLadderClimbReserve = 5;

PlayerTuning Tuning() {
    return g_playerTuningBlock;
}

// Animation ids pass through here too and are cast back to int32_t by the callers. That loses
// nothing, because a float holds any int16_t value exactly.
float T(TuningField<int16_t> field) {
    return float(Tuning().Get(field));
}

PlayerStateMachine* Machine() {
    return g_playerStateMachine;
}

PlayerStick* Stick() {
    return Machine() ? &Machine()->stick : nullptr;
}

// Null when no link is attached, so callers that read heights or flags test it first. LinkNormal
// accepts the null and gives a zero vector.
const MarkupLink* Held(const PlayerState* state) {
    return static_cast<const MarkupLink*>(state->owner->data.markupTarget);
}

Vector LinkNormal(const MarkupLink* link) {
    Vector n(0.0f, 0.0f, 0.0f, 0.0f);
    if (link) MARKUP_GetLinkNormal(link, &n);
    return n;
}

const PlayerStickPreset* Preset(TuningField<int8_t> field) {
    return PLAYER_GetStickPreset(Tuning(), field);
}

void SetupStick(TuningField<int8_t> field) {
    if (Stick()) PLAYER_SetupStick(Stick(), Preset(field));
}

// False when the blend is missing or disabled. The climbs use it to leave her height alone while
// certain records are playing.
bool BlendPlays(const PlayerState* state, std::initializer_list<int32_t> records) {
    const InterpoBlend* blend = state->owner->data.blend;
    if (!blend || !blend->enabled) return false;
    for (int32_t id : records)
        if (blend->currentIndex == id) return true;
    return false;
}

// Without a blend controller the request is dropped and nothing remembers it. The end-of-climb
// tests ask again on a later pass if she is still at the limit.
void Request(const PlayerState* state, int32_t transition) {
    if (InterpoBlend* blend = state->owner->data.blend) blend->RequestTransition(transition);
}

// Needs three things together: the option is on, input is enabled and the hold action is up. With
// the option at zero, or while input is disabled, an unpressed button does not drop her.
bool HoldReleased() {
    return GAMEVAR_GetInt(kHoldOptionVariable) != 0 && g_playerInputEnabled == 1 && !PLAYER_IsActionDown(kActionHold);
}





// Her turned frame by her heading alone (about z): rows x, y, z.
Vector HeadingAxis(const Instance* player, int32_t row) {
    // A missing player counts as heading 0. At heading 0 row 1 is (0, 1, 0); at a quarter turn it
    // is (-1, 0, 0).
    const float h = player ? player->rotation.z : 0.0f, c = cosf(h), s = sinf(h);
    return row == 0 ? Vector(c, s, 0.0f, 0.0f) : row == 1 ? Vector(-s, c, 0.0f, 0.0f) : Vector(0.0f, 0.0f, 1.0f, 0.0f);
}

Quaternion AboutZ(float heading) {
    Quaternion q;
    q.FromAxisAngle(Vector(0.0f, 0.0f, 1.0f), heading);
    return q;
}

// The ladder's hands (G) and body (M) offsets along the link's normal.
void LadderOffsets(const Vector& n, Vector* g, Vector* m) {
    *g = Vector(n.x * T(kTuningHandBarOut), n.y * T(kTuningHandBarOut), T(kTuningHandBarDown), 0.0f);
    *m = Vector(n.x * T(kTuningRootBarOut), n.y * T(kTuningRootBarOut), T(kTuningRootBarDown), 0.0f);
}

// Her body's place on the ladder for a grab point on it: the hands on a
// rung that keeps `reserve` rungs under them, the body its own offset out
// from the ladder along the normal. (Taking the hands' offset off the grab
// point instead, as the jump's hang point adds it, would put her body
// behind the rungs, inside the wall.)
Vector LadderBodyFor(const MarkupLink* link, const Vector& point, int32_t reserve) {
    // Say the hands' height offset is 100, the body's is 20 and the grab is at z 500. The snap
    // gets 500 + 20 - 100 = 420; if a rung lies there, the body goes to 400. So body height plus
    // 20 lands on a rung, while x and y take just the body's outward offset.
    Vector g, m;
    LadderOffsets(LinkNormal(link), &g, &m);
    const float z = PLAYER_SnapToRung(link, point.z + m.z - g.z, reserve) - m.z;
    return Vector(point.x + m.x, point.y + m.y, z, 1.0f);
}

// True when the probe reports a hit of some kind. PLAYER_LadderFloorBelow then reads the end point
// as the place of the hit, so callers should not expect it to keep the value passed in.
bool Probe(const PlayerState* state, const Vector& from, const Vector& to, ProbeResult* result) {
    result->start = from;
    result->end = to;
    PHYS_LineProbe(kProbeMaskCharacter, result, state->owner->instance);
    return result->kind != 0;
}

float Wrapped(float a) {
    return MATH_WrapAnglePi(a);
}



// Entry or climb from the previous base: from the air she is brought onto
// the link first.
bool FromTheAir(bool ladder) {
    // GetHistory(1) gives the state before this one; -1, also used when there is no machine,
    // counts as the air. State 59 counts for the ladder alone, so coming from it to a wall or
    // vertical link starts the climb directly.
    const int32_t previous = Machine() ? Machine()->GetHistory(1) : -1;
    return previous == -1 || previous == 1 || previous == 2 || (ladder && previous == 59);
}

// The link the jump or the fall caught becomes the one she holds, at the
// place where her hands met it; attached, it is her markup target.
void HoldGrabbedLink(PlayerData& d) {
    // With no fresh grab the earlier link, parameter and point stay as they were, and the attach
    // still runs on them. The fields must be filled before the attach call.
    if (d.grabMarkup) {
        d.markupLink = d.grabMarkup;
        d.markupLinkParam = d.grabEdgeParam;
        d.markupPoint = d.grabPoint;
    }
    PLAYER_GetMarkupAttachPoint(Vector(0.0f, 0.0f, 0.0f, 0.0f), 0.0f);
}

// The after-move message is used up here by returning null. Other messages go back unchanged for
// the caller to deal with.
StateMessage* FollowPath(StateMessage* message) {
    if (message->code != kMsgAfterMove) return message;
    PLAYER_FollowHeldLink(true, true, nullptr);
    return nullptr;
}

}  // namespace

// Values 4 to 9 map to entries 0 to 5 of the row, so the grip prompt's 5 reads values16[1].
// Numbers outside that range, or a missing row, give 0.
float PLAYER_GetDifficultyValue(int32_t n) {
    const GeneralDifficultyRow* row = GENERAL_GetDifficultyRow(GAMEVAR_GetDifficultyIndex());
    return row && n >= 4 && n < 10 ? row->values16[n - 4] : 0.0f;
}

// The animation on her base section, mirrored as asked or as the section is.
void PLAYER_ClimbPlayAnim(PlayerState* state, int32_t anim, bool keepMirroring) {
    AnimSection* section = PLAYER_BaseSection(state->owner->instance);
    if (!section) return;
    // With keepMirroring false the new state is played unmirrored even if the section was
    // mirrored, which is how the let-go animations start.
    section->ChangeState(anim, keepMirroring && section->IsMirrored() ? 1 : 0);
}

// Hands the animation a record that carries her body from where she arrived
// to target, facing against axis.
void PLAYER_ClimbAlignOnto(PlayerState* state, const Vector& axis, const Vector& target) {
    Instance* player = state->owner->instance;
    if (!player) return;
    auto* record = new HangAlignRecord();
    record->axis = axis;
    record->target = target;
    record->facing = Vector(-axis.x, -axis.y, -axis.z, 0.0f);
    // Her velocity is rotated about z by her heading plus half a turn; height speed is untouched.
    // At heading 0 a velocity of (3, 4, 5) becomes (-3, -4, 5).
    const float h = player->rotation.z + kPi, c = cosf(h), s = sinf(h);
    const Vector& v = player->velocity;
    record->velocity = Vector(c * v.x - s * v.y, s * v.x + c * v.y, v.z, 0.0f);
    // The reach record's fields are used here as speeds and a blend value, whatever their names
    // say. Without a reach record these four keep the values the new record was built with.
    if (const PlayerMarkupReach* reach = PLAYER_GetReachRecord(Held(state))) {
        record->riseSpeed = reach->facingAngle;
        record->fallSpeed = reach->maxDistance;
        record->sideSpeed = reach->maxHeightGap;
        record->baseBlend = reach->releaseDistance;
    }
    PLAYER_SetAnimTargetRecord(record);
}

// Gravity and speed are cleared so that the link, not physics, places her. PLAYER_ClimbBaseExit
// resumes the proxy and disables the attachment set but does not touch gravity; the ways into a
// fall hand kPhysGravity back themselves.
void PLAYER_ClimbHoldOnLink(PlayerState* state) {
    Instance* player = state->owner->instance;
    gPlayerMoveFlags = 1;
    if (player) {
        PLAYER_SetGravity(player, 0.0f);
        PLAYER_LaunchWithVelocity(player, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    gPlayerMotionMode = 3;
    if (player && player->characterProxy) PHYS_SetCharacterProxyPassive(player->characterProxy);
    if (player) PLAYER_EnableAttachmentSet(player);
}

// What the bases share on leaving; `drawContact` for the wall and the
// vertical climb, `weapons` for the vertical climb.
void PLAYER_ClimbBaseExit(PlayerState* state, bool drawContact, bool weapons) {
    // The carrier step further down looks the link up through markupTarget, so it finds a holder
    // only while the target is still set at this point.
    PlayerData& d = state->owner->data;
    Instance* player = state->owner->instance;
    if (player && player->characterProxy) PHYS_ResumeCharacterProxy(player->characterProxy);
    if (player) PLAYER_DisableAttachmentSet(player);
    d.climbPhase = 0;
    if (drawContact) d.drawContactFlag = 0;
    if (weapons) {
        d.weaponsAllowed = 0;
        d.weaponsAllowedB = 0;
    }
    // Stepping off onto what holds the climb: she rides it from now on.
    if (Machine() && Machine()->enteringIndex == kStateGroundMove)
        if (const MarkupLink* link = Held(state))
            if (Instance* holder = INSTANCE_RefGet(&const_cast<MarkupLink*>(link)->instance))
                PLAYER_SetCarrier(player, holder);
    // The bases switch the stick to their own presets on entering; this puts the initial one back
    // for whatever state follows.
    SetupStick(kTuningStickPresetInit);
}

// Needs a machine, as the pointer is used unchecked. The deferred state is set to -1 after
// SetState, so a value left there before or during the change does not survive it.
void PLAYER_ClimbFall(PlayerState* state) {
    PLAYER_LaunchWithVelocity(state->owner->instance, kPhysGravity, 0.0f, 0.0f, 0.0f);
    state->owner->data.velocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    Machine()->SetState(state->owner, kStateFall, 0);
    gPlayerDeferredState = -1;
}

void PLAYER_PushPathClimbState(PlayerStateMachine* machine, int32_t id, uintptr_t argument) {
    if (machine && machine->owner) machine->PushState(machine->owner, id, argument);
}

// By default she jumps straight back, at h plus half a turn. A stick within 45 degrees of either
// side picks that side instead. With h = 0 and the stick at 1.4, the distance to 1.5708 is 0.17,
// so she jumps to 1.5708; at 3.0 both sides are too far and the heading stays at pi.
float PLAYER_ClimbJumpOffHeading(float h) {
    const PlayerStick* stick = Stick();
    float heading = h + kPi;
    if (stick && stick->deflection != 0.0f) {
        const float d = PLAYER_GetStickWorldHeading(stick);
        if (fabsf(Wrapped(h + kHalfPi - d)) < kQuarterPi)
            heading = h + kHalfPi;
        else if (fabsf(Wrapped(h - kHalfPi - d)) < kQuarterPi)
            heading = h - kHalfPi;
    }
    return MATH_WrapAngle2Pi(heading);
}

// --- the bases -------------------------------------------------------------------------------

StateMessage* PlayerStateMarkupHangB::HandleMessage(StateContext*, StateMessage* message) {
    return FollowPath(message);
}

void PlayerStateMarkupHangB::Process(StateContext*, uintptr_t) {
    Instance* player = owner->instance;
    PlayerStick* stick = Stick();
    if (!player || !stick) return;
    // Negating the x and y axes gives the stick her frame turned half way round about z. The z
    // axis is passed as it is, so up stays up.
    const Vector a = HeadingAxis(player, 0), b = HeadingAxis(player, 1);
    stick->SetReferenceVectors(Vector(-a.x, -a.y, -a.z, 0.0f), Vector(-b.x, -b.y, -b.z, 0.0f), HeadingAxis(player, 2),
                               player->position);
    const float h = player->rotation.z;
    const InterpoBlend* blend = owner->data.blend;
    // During a transition the target heading picks the phase, and the stick is not asked.
    // Afterwards the stick's heading is looked at only if a side phase was set, and it can end
    // that phase but not start one.
    if (blend && blend->inTransition) {
        const float turn = blend->targetHeading;
        if (TRACE_GetEffectiveLevel(&g_traceIBTransition) >= 3)
            fprintf(stderr, "gPlayer->interpoBlends->m_transitioning %f\n", double(turn));
        // With h = 0, a target of 1.2 is 0.37 from the +90 degree side and gives phase 0, while
        // -1.2 gives phase 1. A target of 0 is 1.57 from both sides and gives phase 5.
        if (fabsf(Wrapped(h + kHalfPi - turn)) < kQuarterPi) {
            localPhase = 0;
            gLadderSideAligned = 1;
        } else if (fabsf(Wrapped(h - kHalfPi - turn)) < kQuarterPi) {
            localPhase = 1;
            gLadderSideAligned = 1;
        } else {
            localPhase = 5;
            gLadderSideAligned = 0;
        }
    } else if (gLadderSideAligned) {
        const float d = PLAYER_GetStickWorldHeading(stick);
        if (!(fabsf(Wrapped(h + kHalfPi - d)) < kQuarterPi) && !(fabsf(Wrapped(h - kHalfPi - d)) < kQuarterPi)) {
            localPhase = 5;
            gLadderSideAligned = 0;
        }
    }
    // This comes last so that a centred stick overrides a side phase, even one the transition
    // branch has just set.
    if (stick->deflection == 0.0f) {
        localPhase = 5;
        gLadderSideAligned = 0;
    }
}

void PlayerStateMarkupHangB::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    InterpoBlend* blend = d.blend;
    // Record 101 gives the jump its other kind. PlayerStateClimbRange makes the same choice again
    // when the jump action is pressed, since the record playing may have changed by then.
    d.jumpKind = blend && blend->enabled && blend->currentIndex == 101 ? 1 : 22;
    if (!d.grabMarkup) {
        // Nothing to hold: the blend controller lets go of its markup and
        // no climb starts.
        if (blend) blend->SetMarkupTarget(nullptr);
        return;
    }
    PLAYER_SetCollisionProxyShape(Tuning().Get(kTuningLadderShape).Get());
    // The link has to be attached before the push, because the entry and the climb read it,
    // together with markupPoint, when they are entered.
    HoldGrabbedLink(d);
    PLAYER_PushPathClimbState(Machine(), FromTheAir(true) ? kLadderEntry : kLadderClimb, 0);
    PLAYER_ClimbHoldOnLink(this);
    SetupStick(kTuningStickPresetStateB);
}

void PlayerStateMarkupHangB::Exit(StateContext*, const StateMessage&) {
    PLAYER_ClimbBaseExit(this, false, false);
}

StateMessage* PlayerStateMarkupHangC::HandleMessage(StateContext*, StateMessage* message) {
    return FollowPath(message);
}

void PlayerStateMarkupHangC::Process(StateContext*, uintptr_t) {
    PLAYER_WallSetStickAxes(this);
}

void PlayerStateMarkupHangC::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    d.jumpKind = 21;
    PLAYER_SetCollisionProxyShape(Tuning().Get(kTuningWallClimbShape).Get());
    HoldGrabbedLink(d);
    PLAYER_PushPathClimbState(Machine(), FromTheAir(false) ? kWallEntry : kWallClimb, 0);
    PLAYER_ClimbHoldOnLink(this);
    d.drawContactFlag = 1;
    SetupStick(kTuningStickPresetStateB);
    // The axes come from the held link, so this must follow HoldGrabbedLink; without a link the
    // function returns and leaves the old axes. Processing the stick right after makes its first
    // reading use the wall's axes instead of the ones from the previous state.
    PLAYER_WallSetStickAxes(this);
    if (Stick()) PLAYER_StickProcess(Stick(), true);
}

void PlayerStateMarkupHangC::Exit(StateContext*, const StateMessage&) {
    PLAYER_ClimbBaseExit(this, true, false);
}

StateMessage* PlayerStateMarkupHangD::HandleMessage(StateContext*, StateMessage* message) {
    return FollowPath(message);
}

void PlayerStateMarkupHangD::Process(StateContext*, uintptr_t) {}

void PlayerStateMarkupHangD::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    d.jumpKind = 16;
    PLAYER_SetCollisionProxyShape(Tuning().Get(kTuningVerticalClimbShape).Get());
    // Unlike the wall, this climb takes no stick axes from its link, so the stick can be set up
    // and processed before the link is held.
    SetupStick(kTuningStickPresetVertical);
    if (Stick()) PLAYER_StickProcess(Stick(), true);
    HoldGrabbedLink(d);
    PLAYER_PushPathClimbState(Machine(), FromTheAir(false) ? kVerticalEntry : kVerticalClimb, 0);
    PLAYER_ClimbHoldOnLink(this);
    d.drawContactFlag = 1;
}

void PlayerStateMarkupHangD::Exit(StateContext*, const StateMessage&) {
    PLAYER_ClimbBaseExit(this, true, true);
}

void PLAYER_WallSetStickAxes(const PlayerState* state) {
    const MarkupLink* link = Held(state);
    PlayerStick* stick = Stick();
    if (!link || !stick) return;
    const Vector n = LinkNormal(link);
    // This is the normal turned a quarter turn clockwise and flattened: a normal of (3, 4) gives
    // (4, -3), then (0.8, -0.6) at unit length. A normal pointing straight up or down has length 0
    // here, and skipping the division leaves the axis at zero.
    Vector a(n.y, -n.x, 0.0f, 0.0f);
    const float length = sqrtf(a.x * a.x + a.y * a.y);
    if (length > 0.0f) a = Vector(a.x / length, a.y / length, 0.0f, 0.0f);
    const Vector at = state->owner->instance ? state->owner->instance->position : Vector(0.0f, 0.0f, 0.0f, 1.0f);
    stick->SetReferenceVectors(a, n, Vector(0.0f, 0.0f, 1.0f, 0.0f), at);
}

// --- the entries -----------------------------------------------------------------------------

void PlayerStateMarkupAlignA::Enter(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    const MarkupLink* link = Held(this);
    if (!link) return;
    const Vector n = LinkNormal(link);
    // The grab point is overwritten with the body's place, so from here on markupPoint no longer
    // says where her hands met the ladder.
    d.markupPoint = LadderBodyFor(link, d.markupPoint, kLadderEntryReserve);
    PLAYER_ClimbAlignOnto(this, n, d.markupPoint);
    if (AnimSection* section = PLAYER_BaseSection(owner->instance))
        section->ChangeState(int32_t(T(kTuningLadderAnimEntry)), (section->flags & kSectionMirrorRequested) ? 1 : 0);
    // The argument 1 tells the climb's Enter not to align again. With 0 it would run LadderBodyFor
    // on a point that is already the body's place and add the outward offset a second time.
    PLAYER_ReplacePushedState(Machine(), kLadderClimb, 1);
}

StateMessage* PlayerStateMarkupAlignA::HandleMessage(StateContext* context, StateMessage* message) {
    return HandleMessageByBottom(context, message);
}
void PlayerStateMarkupAlignA::Process(StateContext*, uintptr_t) {}
void PlayerStateMarkupAlignA::Exit(StateContext*, const StateMessage&) {}

namespace {

// The wall's and the vertical climb's entry: the body goes D back along A
// and H down from the grab point.
void EnterOffset(PlayerState* state, const Vector& a, float distance, float height, int32_t anim, int32_t climb) {
    // With a = (0, 1, 0), distance 40, height 180 and a grab at (0, 0, 300), the target is (0,
    // -40, 120). The z part of the axis is ignored. Unlike the ladder's entry, this leaves
    // markupPoint unchanged.
    const PlayerData& d = state->owner->data;
    const Vector target(d.markupPoint.x - a.x * distance, d.markupPoint.y - a.y * distance, d.markupPoint.z - height,
                        1.0f);
    PLAYER_ClimbAlignOnto(state, a, target);
    PLAYER_ClimbPlayAnim(state, anim, true);
    PLAYER_ReplacePushedState(Machine(), climb, 1);
}

}  // namespace

void PlayerStateMarkupAlignC::Enter(StateContext*, const StateMessage&) {
    EnterOffset(this, LinkNormal(Held(this)), T(kTuningHandOutWall), T(kTuningHandDownWall),
                int32_t(T(kTuningWallAnimEntry)), kWallClimb);
}
StateMessage* PlayerStateMarkupAlignC::HandleMessage(StateContext* context, StateMessage* message) {
    return HandleMessageByBottom(context, message);
}
// This entry passes its per-frame work on, while the ladder's and the vertical climb's entries
// have an empty Process.
void PlayerStateMarkupAlignC::Process(StateContext* context, uintptr_t word) {
    ProcessByBottom(context, word);
}
void PlayerStateMarkupAlignC::Exit(StateContext*, const StateMessage&) {}

void PlayerStateMarkupAlignB::Enter(StateContext*, const StateMessage&) {
    EnterOffset(this, HeadingAxis(owner->instance, 1), T(kTuningHandForwardPole), T(kTuningHandDownPole),
                int32_t(T(kTuningVerticalAnimEntry)), kVerticalClimb);
}
StateMessage* PlayerStateMarkupAlignB::HandleMessage(StateContext* context, StateMessage* message) {
    return HandleMessageByBottom(context, message);
}
void PlayerStateMarkupAlignB::Process(StateContext*, uintptr_t) {}
void PlayerStateMarkupAlignB::Exit(StateContext*, const StateMessage&) {}

// --- the ladder climb ------------------------------------------------------------------------

void PLAYER_LadderUpdateLimits(PlayerStateClimbRange* state) {
    // The limits are heights of her body, not of rungs. With top 1000, step 30, 20 steps and a
    // body offset of 20, the top limit is 980 and the bottom one 1000 - 30 * (20 - 5) - 20 = 530.
    // Without a link the previous limits stay.
    const MarkupLink* link = Held(state);
    if (!link) return;
    const float top = MARKUP_GetLinkTopHeight(link);
    const float step = T(kTuningClimbStep);
    state->topLimit = top - T(kTuningRootBarDown);
    state->bottomLimit = top - step * float(PLAYER_CountVerticalSteps(link) - kLadderClimbReserve) - T(kTuningRootBarDown);
}

bool PLAYER_LadderFloorBelow(const PlayerState* state, float* height) {
    const Instance* player = state->owner->instance;
    const MarkupLink* link = Held(state);
    if (!player || !link) return false;
    const Vector& p = player->position;
    const float probe = T(kTuningLadderFloorProbe), step = T(kTuningClimbStep);
    // The ray stops at the higher of two depths, so ground far below the ladder's foot is not
    // taken for a floor. With z 100, probe 50, step 30 and link bottom 60, the depths are 20 and
    // 45, and it ends at 45. The height is written only on a hit.
    const float lowest = fmaxf(p.z - (probe + step), MARKUP_GetLinkBottomHeight(link) - step * 0.5f);
    ProbeResult hit{};
    if (!Probe(state, Vector(p.x, p.y, p.z + probe, 1.0f), Vector(p.x, p.y, lowest, 1.0f), &hit)) return false;
    *height = hit.end.z;
    return true;
}

bool PLAYER_LadderExitAbove(const PlayerState* state) {
    const Instance* player = state->owner->instance;
    const MarkupLink* link = Held(state);
    if (!player || !link) return false;
    const Vector n = LinkNormal(link);
    const float depth = T(kTuningLadderExitDepth);
    // The ray runs level, one step above the link's top, from over her position in towards the
    // ladder's far side. The way off is open when it meets nothing, hence the negated result.
    const Vector from(player->position.x, player->position.y, MARKUP_GetLinkTopHeight(link) + T(kTuningClimbStep), 1.0f);
    const Vector to(from.x - n.x * depth, from.y - n.y * depth, from.z, 1.0f);
    ProbeResult hit{};
    return !Probe(state, from, to, &hit);
}

bool PLAYER_ProbeHeadroomHigh(const PlayerState* state) {
    const Instance* player = state->owner->instance;
    if (!player) return false;
    const Vector& p = player->position;
    ProbeResult hit{};
    Probe(state, Vector(p.x, p.y, p.z + 550.0f, 1.0f), Vector(p.x, p.y, p.z + 650.0f, 1.0f), &hit);
    // Hits of other kinds between 550 and 650 above her do not stop the climb, so the result of
    // Probe itself is not used.
    return hit.kind == 3 || hit.kind == 5;
}

void PlayerStateClimbRange::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    const InterpoBlend* blend = d.blend;
    const MarkupLink* link = Held(this);
    // Her blend records name no segment: her root goes onto the rung.
    if (message.data == 0 && blend && blend->enabled && link && owner->instance) {
        // Reached when the climb was pushed directly rather than through the entry. The heading is
        // that of the reversed normal, which turns her towards the ladder.
        const Vector n = LinkNormal(link);
        const Vector target = LadderBodyFor(link, d.markupPoint, kLadderClimbReserve);
        PLAYER_SetAlignTarget(AboutZ(MATH_HeadingOfVector(Vector(-n.x, -n.y, -n.z, 0.0f))), target);
    }
    stepOffRequest = 0;
}

void PlayerStateClimbRange::Process(StateContext* context, uintptr_t word) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    if (!player) return;
    // Tested before the limits and the normal processing, since after a state change nothing more
    // of this climb should run. She stands if a floor was found and she is at or below it;
    // otherwise she gets gravity back and falls.
    if (HoldReleased()) {
        float floor = 0.0f;
        if (PLAYER_LadderFloorBelow(this, &floor) && player->position.z <= floor) {
            PLAYER_SetState(Machine(), kStateStand, 0);
        } else {
            PLAYER_LaunchWithVelocity(player, kPhysGravity, 0.0f, 0.0f, 0.0f);
            Machine()->SetState(owner, kStateFall, 0);
            gPlayerDeferredState = -1;
        }
        return;
    }
    // The heights are read from the link again on each pass, before the movement they will bound.
    // climbPhase is likewise cleared each time and set again only if one of the end tests below
    // holds.
    PLAYER_LadderUpdateLimits(this);
    ProcessByBottom(context, word);
    d.climbPhase = 0;
    // While one of these records plays, her height is not clamped and no further transition is
    // requested.
    if (BlendPlays(this, {100, 101, 102, 103, 104})) return;
    float& z = player->position.z;
    const float step = T(kTuningClimbStep);
    float floor = 0.0f;
    // A floor within reach replaces the bottom limit, because the limit test is the else branch.
    // With the limit at 530 and a floor at 500, she may climb on down past 530 and is stopped at
    // 500 with climbPhase 2.
    if (PLAYER_LadderFloorBelow(this, &floor)) {
        if (z <= floor) {
            d.climbPhase = 2;
            Request(this, 45);
            z = floor;
            return;
        }
    } else if (step * 0.5f + bottomLimit >= z) {
        // The request goes out half a step before the limit, but the clamp waits for the limit
        // itself. With step 30 and limit 530, z 545 asks for the transition and keeps its height,
        // while 528 is raised to 530.
        Request(this, 40);
        if (z <= bottomLimit) z = bottomLimit;
        return;
    }
    // An obstacle overhead is tested before the top, so it gets transition 42 even where the way
    // off above is open.
    if (PLAYER_ProbeHeadroomHigh(this)) {
        Request(this, 42);
        return;
    }
    // Near the top she gets 42 unless the exit probe is clear, which turns it into 44 and sets
    // climbPhase 1. A pending step-off request is not cleared here; it waits for a pass in which
    // no end test applies.
    if (topLimit - step * 0.5f <= z) {
        int32_t transition = 42;
        if (PLAYER_LadderExitAbove(this)) {
            transition = 44;
            d.climbPhase = 1;
        }
        Request(this, transition);
        if (z >= topLimit) z = topLimit;
    } else if (stepOffRequest) {
        Request(this, 43);
        stepOffRequest = 0;
    }
}

StateMessage* PlayerStateClimbRange::HandleMessage(StateContext* context, StateMessage* message) {
    PlayerData& d = owner->data;
    switch (message->code) {
    case kMsgAnimEnd:
    case kMsgAnimLooped: {
        // When an animation ends or loops, her heading is set square to the ladder again, so small
        // turning errors do not add up from one cycle to the next. Process then runs at once with
        // a word of 0, which repeats the limit tests at this moment.
        if (Instance* player = owner->instance) {
            const Vector n = LinkNormal(Held(this));
            player->rotation.z = MATH_HeadingOfVector(Vector(-n.x, -n.y, -n.z, 0.0f));
        }
        Process(context, 0);
        return nullptr;
    }
    case kMsgNoGround:
    case kMsgStick:
        return nullptr;
    case MSG_ActionPressed(85):
        // The press only records the kind of jump and, for kind 22, its heading. No state is
        // changed here.
        if (BlendPlays(this, {101})) {
            d.jumpKind = 1;
        } else {
            d.jumpKind = 22;
            d.jumpOffHeading = PLAYER_ClimbJumpOffHeading(owner->instance ? owner->instance->rotation.z : 0.0f);
        }
        return nullptr;
    case MSG_ActionPressed(177):
        // The request is kept in a flag because Process decides when it may be served; being near
        // an end of the ladder comes first.
        stepOffRequest = 1;
        return nullptr;
    case MSG_ActionPressed(178):
        PLAYER_ReplacePushedState(Machine(), kLadderLetGo, 0);
        return nullptr;
    default:
        return HandleMessageByBottom(context, message);
    }
}

void PlayerStateClimbRange::Exit(StateContext*, const StateMessage&) {}

// --- the wall climb --------------------------------------------------------------------------

void PLAYER_WallUpdateLimits(PlayerStateHeightLimits* state) {
    const MarkupLink* link = Held(state);
    if (!link) return;
    // The wall has no rungs, so its limits are plain link heights, with the margin taken off the
    // top only.
    state->topLimit = MARKUP_GetLinkTopHeight(link) - T(kTuningWallTopMargin);
    state->bottomLimit = MARKUP_GetLinkBottomHeight(link);
}

bool PLAYER_WallFloorBelow(const PlayerState* state) {
    const Instance* player = state->owner->instance;
    if (!player) return false;
    const Vector& p = player->position;
    ProbeResult hit{};
    return Probe(state, Vector(p.x, p.y, p.z + T(kTuningWallFloorProbe), 1.0f), Vector(p.x, p.y, p.z - 10.0f, 1.0f),
                 &hit);
}

void PlayerStateHeightLimits::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    const InterpoBlend* blend = d.blend;
    const MarkupLink* link = Held(this);
    Instance* player = owner->instance;
    if (message.data == 0 && blend && blend->enabled && link && player) {
        const Vector n = LinkNormal(link);
        // The x and y come from the grab point but the height stays her own, as there is no rung
        // to snap to. An argument of 1 from the entry skips this, since her alignment was already
        // set up there.
        PLAYER_SetAlignTarget(AboutZ(MATH_HeadingOfVector(Vector(-n.x, -n.y, -n.z, 0.0f))),
                              Vector(d.markupPoint.x, d.markupPoint.y, player->position.z, 1.0f));
    }
    stepOffRequest = 0;
}

void PlayerStateHeightLimits::Process(StateContext* context, uintptr_t word) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    if (!player) return;
    PLAYER_WallUpdateLimits(this);
    ProcessByBottom(context, word);
    if (BlendPlays(this, {200, 201})) return;
    float& z = player->position.z;
    // The floor is probed only once she reaches the bottom limit, unlike on the ladder, where a
    // floor can stop her earlier or let her go lower. It decides between transitions 64 and 62;
    // her height is clamped either way.
    if (z <= bottomLimit) {
        if (PLAYER_WallFloorBelow(this)) {
            Request(this, 64);
            d.climbPhase = 2;
        } else {
            Request(this, 62);
        }
        z = bottomLimit;
    } else if (z >= topLimit) {
        z = topLimit;
        Request(this, 60);
    } else if (stepOffRequest) {
        // Reached only between the two limits, so a request made at an end stays pending until she
        // has moved away from it.
        Request(this, 61);
        stepOffRequest = 0;
    }
}

StateMessage* PlayerStateHeightLimits::HandleMessage(StateContext* context, StateMessage* message) {
    PlayerData& d = owner->data;
    switch (message->code) {
    case MSG_ActionPressed(85): {
        // The jump heading is worked out from the wall's normal and not from her own rotation,
        // which may differ from it while she is climbing.
        const Vector n = LinkNormal(Held(this));
        d.jumpKind = 21;
        d.jumpOffHeading = PLAYER_ClimbJumpOffHeading(MATH_HeadingOfVector(Vector(-n.x, -n.y, -n.z, 0.0f)));
        return nullptr;
    }
    case kMsgNoGround:
    case kMsgAnimEnd:
    case kMsgStick:
        return nullptr;
    case MSG_ActionPressed(161):
        stepOffRequest = 1;
        return nullptr;
    case MSG_ActionPressed(162):
        PLAYER_ReplacePushedState(Machine(), kWallLetGo, 0);
        return nullptr;
    default:
        return HandleMessageByBottom(context, message);
    }
}

void PlayerStateHeightLimits::Exit(StateContext*, const StateMessage&) {
    // The release is guarded because the target may already be gone by the time the climb is left.
    if (owner->data.markupTarget) PLAYER_ReleaseMarkupTarget(-1);
}

// --- the vertical climb ----------------------------------------------------------------------

bool PLAYER_VerticalProbeFloor(const PlayerState* state, float height) {
    Instance* player = state->owner->instance;
    if (!player) return false;
    // The ray starts at the given height, moved forward along her heading axis, and drops by the
    // floor height tuning. Callers pass a z plus that same value, so with z 100 and a value of 80
    // it runs from 180 down to 100, ending level with that z.
    const Vector axis = HeadingAxis(player, 1);
    const float forward = T(kTuningVerticalFloorForward);
    const Vector from(player->position.x + axis.x * forward, player->position.y + axis.y * forward, height, 1.0f);
    ProbeResult hit{};
    return Probe(state, from, Vector(from.x, from.y, height - T(kTuningVerticalFloorHeight), 1.0f), &hit);
}

void PlayerStateMarkupMoveB::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    stepOffRequest = 0;
    d.weaponsAllowed = 0;
    d.weaponsAllowedB = 0;
    const InterpoBlend* blend = d.blend;
    if (message.data == 0 && blend && blend->enabled && player)
        PLAYER_SetAlignTarget(AboutZ(player->rotation.z), d.markupPoint);
    // The prompt gives her a limited time, taken from the difficulty row. If the timer's message
    // arrives first she lets go; pressing action 125 before that clears the prompt and the timer.
    if (d.gripPrompt == 1) {
        promptActive = 1;
        d.stateTimers[kTimerPrompt] = PLAYER_GetDifficultyValue(5);
    } else {
        promptActive = 0;
    }
}

void PlayerStateMarkupMoveB::Process(StateContext* context, uintptr_t word) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    if (!player) return;
    if (HoldReleased()) {
        d.grabCooldown = float(Tuning().Get(kTuningHoldReleaseCooldown));
        PLAYER_LaunchWithVelocity(player, kPhysGravity, 0.0f, 0.0f, 0.0f);
        // The cooldown and the launch apply to both outcomes. A floor under her means standing;
        // otherwise her stored velocity is cleared too before the fall.
        if (PLAYER_VerticalProbeFloor(this, player->position.z + T(kTuningVerticalFloorHeight))) {
            Machine()->SetState(owner, kStateStand, 0);
        } else {
            d.velocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
            Machine()->SetState(owner, kStateFall, 0);
        }
        gPlayerDeferredState = -1;
        return;
    }
    const MarkupLink* link = Held(this);
    if (!link) return;
    // A link whose flags have all gone to zero no longer holds her. This is tested before the
    // normal processing so that she is not moved along it once more.
    if (!MARKUP_GetLinkFlags(link)) {
        PLAYER_ClimbFall(this);
        return;
    }
    ProcessByBottom(context, word);
    if (BlendPlays(this, {300})) return;
    const PlayerMarkupReach* reach = PLAYER_GetReachRecord(link);
    const float top = MARKUP_GetLinkTopHeight(link);
    // She may go 10 units below the link's bottom. The upper bound is lowered by the reach
    // record's first margin, or by nothing if there is no such record.
    const float low = MARKUP_GetLinkBottomHeight(link) - 10.0f;
    const float high = top - float(reach ? reach->margins[0] : 0);
    float& z = player->position.z;
    if (z <= low) {
        z = low;
        Request(this, 62);
    } else if (z >= high) {
        z = high;
        // Stepping off also needs enough distance below the top. Closer than that, the request
        // stays set and is served once she has climbed down far enough.
        Request(this, 60);
    } else if (stepOffRequest && z < top - Tuning().Get(kTuningVerticalStepOffReach)) {
        Request(this, 61);
        stepOffRequest = 0;
    }
    // This follows the clamping because z refers to her actual position, and the probe should
    // start from the corrected height.
    if (PLAYER_VerticalProbeFloor(this, z + T(kTuningVerticalFloorHeight))) {
        if (d.blend) d.blend->SetTurn(player->rotation.z, 1, false);
        d.climbPhase = 2;
        PLAYER_ReleaseMarkupTarget(-1);
        // With the hold option on and the action still held, the layers keep running; otherwise
        // they are frozen where she touches the ground.
        const bool holding = GAMEVAR_GetInt(kHoldOptionVariable) != 0 && PLAYER_IsActionDown(kActionHold);
        if (!holding)
            if (AnimSection* section = PLAYER_BaseSection(player)) section->FreezeLayers();
    }
}

StateMessage* PlayerStateMarkupMoveB::HandleMessage(StateContext* context, StateMessage* message) {
    PlayerData& d = owner->data;
    switch (message->code) {
    case kMsgMessageTimer:
        if (MSG_Read<kMsgMessageTimer>(*message) == kTimerPrompt) {
            // The prompt is cleared and its timer zeroed along with the change to the let-go, so
            // the same expiry is not acted on twice.
            d.gripPrompt = 0;
            Machine()->ReplacePushedState(owner, kVerticalLetGo, 0);
            gPlayerDeferredState = -1;
            d.stateTimers[kTimerPrompt] = 0.0f;
        }
        return nullptr;
    case kMsgNoGround:
    case kMsgAnimEnd:
    case kMsgStick:
        return nullptr;
    case MSG_ActionPressed(85):
        d.jumpKind = 16;
        return nullptr;
    case MSG_ActionPressed(125):
        // promptActive was fixed when the climb was entered, so the press has no effect on the
        // prompt's data if none was running at that time.
        if (promptActive) {
            d.gripPrompt = 0;
            d.stateTimers[kTimerPrompt] = 0.0f;
        }
        return nullptr;
    case MSG_ActionPressed(149):
        stepOffRequest = 1;
        return nullptr;
    case MSG_ActionPressed(152):
        PLAYER_ReplacePushedState(Machine(), kVerticalLetGo, 0);
        return nullptr;
    default:
        return HandleMessageByBottom(context, message);
    }
}

void PlayerStateMarkupMoveB::Exit(StateContext*, const StateMessage&) {
    // Zeroing the timer here keeps the prompt from running on after the climb has been left by
    // some other way.
    owner->data.stateTimers[kTimerPrompt] = 0.0f;
}

// --- letting go ------------------------------------------------------------------------------

StateMessage* PlayerStateClimbLetGo::HandleMessage(StateContext* context, StateMessage* message) {
    // The release states differ from the climbs in sending their messages to FallOnAnimEnd. The
    // subclasses supply just the animation for their kind of climb.
    return FallOnAnimEnd(context, message);
}
void PlayerStateClimbLetGo::Process(StateContext* context, uintptr_t word) {
    ProcessByBottom(context, word);
}
void PlayerStateClimbLetGo::Exit(StateContext*, const StateMessage&) {}
void PlayerStateClimbLetGo::PlayLetGo(int32_t anim) {
    PLAYER_ClimbPlayAnim(this, anim, false);
}
void PlayerStateLadderLetGo::Enter(StateContext*, const StateMessage&) {
    PlayLetGo(int32_t(T(kTuningLadderAnimLetGo)));
}
void PlayerStateWallLetGo::Enter(StateContext*, const StateMessage&) {
    PlayLetGo(int32_t(T(kTuningWallAnimLetGo)));
}
void PlayerStateVerticalLetGo::Enter(StateContext*, const StateMessage&) {
    PlayLetGo(int32_t(T(kTuningVerticalAnimLetGo)));
}

void PLAYER_CheckClimbData(const SectionBounds& bounds, const uint8_t* tuning) {
    // Reads the block passed in, not the live one behind Tuning(), so data can be checked without
    // being in use. A climb step of 0 would make the ladder's top and bottom limits equal and
    // leave her no room to climb.
    const PlayerTuning t{tuning};
    bounds.Record(t.Get(kTuningLadderShape).Get(), "player tuning's ladder shape", true);
    bounds.Record(t.Get(kTuningWallClimbShape).Get(), "player tuning's climbing wall shape", true);
    bounds.Record(t.Get(kTuningVerticalClimbShape).Get(), "player tuning's vertical climb shape", true);
    // The rungs are counted and snapped by it.
    if (t.Get(kTuningClimbStep) <= 0) bounds.Fail("player tuning's climb step", "is not positive");
}

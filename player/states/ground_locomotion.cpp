/*
 * Runs her standing, running and walking states and the two stances by choosing the animation, its
 * playback rate and what she may do. An Enter sets the collision shape, the move flags and the
 * motion mode; stick messages then reclassify the stick band, which PLAYER_WalkSpeed turns into a
 * rate in 35's Process. HandleMessage returns null for a message it consumed and the message
 * itself to pass it on. Contact flags, jump kind and permissions live in the player's data and
 * outlast a state, so an Exit has to take back what should end with it.
 */
#include "player/states/ground_locomotion.h"

#include <cmath>
#include <cstdio>

#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "core/math/angles.h"
#include "core/resources/section_bounds.h"
#include "physics/line_probes.h"
#include "platform/pc/controllers.h"
#include "player/blend/interpo_blend.h"
#include "player/equipment/aim_record.h"
#include "player/equipment/equipment.h"
#include "player/markup/path_geometry.h"
#include "player/motion/motion.h"
#include "player/markup_slots.h"
#include "player/message_filter.h"
#include "player/player.h"
#include "player/player_anim.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_probes.h"
#include "player/player_report.h"
#include "player/player_routines.h"
#include "player/player_tuning.h"
#include "player/targets/aim_point.h"
#include "player/targets/target_lists.h"
#include "player/weapon_state.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"

uint8_t g_playerControlLock = 0;

namespace {

constexpr uint32_t kStickRest = 0;
constexpr uint32_t kActionButton = 0x2000000;
// The top bit marks a press: Pressed(83) is 0x80000053, which cannot collide with kStickRest or
// kActionButton, as both lack that bit. Being constexpr lets it serve as a case label.
constexpr uint32_t Pressed(uint32_t action) {
    return 0x80000000u | action;
}

constexpr uint32_t kControlQuietAction = 0x2000000;  // action 83 is swallowed while set
constexpr uint32_t kControlTilt = 0x400000;
constexpr uint32_t kContactLowStance = 0x20000000;
// Has the same value as kActionButton and kControlQuietAction but is tested against the tuning's
// stance flags; the others are a message code and a control flag, so the three must not be
// swapped.
constexpr uint32_t kStanceFeedsStick = 0x2000000;
constexpr int32_t kGroundMarkupBlocksWalk = 0x1000000;

// The drop probe's line flags, and how far above and below the point it
// runs.
constexpr uint32_t kDropProbeFlags = 3414503;
constexpr float kDropProbeUp = 100.0f;
constexpr float kDropProbeDown = 600.0f;

constexpr int32_t kStateGroundMove = 33;
constexpr int32_t kStatePickUp = 9;
constexpr int32_t kStateUseItem = 45;
constexpr int32_t kStateJumpTakeoff = 37;
constexpr int32_t kJumpKindEdge = 25;

PlayerTuning Tuning() {
    return g_playerTuningBlock;
}

float Stick() {
    // Without a state machine the stick counts as being at rest.
    return g_playerStateMachine ? g_playerStateMachine->stick.deflection : 0.0f;
}

const PlayerProxyShape* Shape(TuningField<Ptr32<PlayerProxyShape>> field) {
    // The first Get reads the field out of the tuning block, the second turns the 32-bit pointer
    // stored there into a usable one.
    return Tuning().Get(field).Get();
}

bool QuietAction(const PlayerObject* owner) {
    return owner->data.controlFlags & kControlQuietAction;
}

// What 33 to 36 set on Enter: the shape, the move flags and the motion mode.
void GroundBasics(uint32_t moveFlags) {
    PLAYER_SetCollisionProxyShape(Shape(kTuningGroundShape));
    gPlayerMoveFlags = moveFlags;
    gPlayerMotionMode = 3;
}

// 33's and 34's first four steps.
void StandingBasics(PlayerObject* owner) {
    GroundBasics(0x1a48);
    PLAYER_ReleaseMarkupTarget(-1);
    PLAYER_ReleasePathMarkup();
    PLAYER_ClearPreviousTarget();
    PlayerData& d = owner->data;
    // An assignment, not an OR: it drops whatever other contact bits were set, kContactLowStance
    // among them.
    d.contactFlags = 1;
    d.weaponsAllowed = d.viewAllowed = d.weaponInputAllowed = 1;
}

// The stick band of a ground state, told in a headless run when it changes.
void UpdateBand(PlayerObject* owner, int32_t* band, float* timer, float delay) {
    // The update overwrites the band in place, so the old value must be kept first for the report
    // to compare.
    const int32_t before = *band;
    PLAYER_UpdateSpeedBand(band, timer, delay);
    PLAYER_ReportBand(before, *band, owner->instance);
}

// With the grab tool out on entering a walk, its use ends.
void EndHeldTool(PlayerObject* owner) {
    if (PLAYER_IsWeaponOut() && owner->data.heldSlot == 4) PLAYER_SetWeaponState(11);
}

}  // namespace

Vector PLAYER_VelocityToWorld(const Vector& local) {
    // The sign of y changes before the turn into the world here, and after the turn back in
    // PLAYER_VelocityToLocal, so both flips happen in local space: a local y of 5 is turned as -5,
    // and coming back as -5 it is made 5 again.
    const Vector v(local.x, -local.y, local.z, 0.0f);
    Vector out;
    PLAYER_LocalToWorld(&out, &v);
    return out;
}

Vector PLAYER_VelocityToLocal(const Vector& world) {
    Vector out;
    PLAYER_WorldToLocal(&out, &world);
    out.y = -out.y;
    return out;
}

int32_t PLAYER_StartingBand(uintptr_t argument) {
    // Read as signed so that an all-ones argument becomes -1, and compared at full width before
    // narrowing, so an address is not cut down to something that looks like a band. An argument of
    // 3 gives band 3, and 7 gives 5.
    const intptr_t n = intptr_t(argument);
    return n >= -1 && n <= 4 ? int32_t(n) : 5;
}

float PLAYER_WalkSpeed(int32_t band, float m) {
    const PlayerTuning t = Tuning();
    // Half widths, because each threshold is a centre with a margin on both sides. Neighbouring
    // ranges overlap by the full width there, so within the overlap the same stick value gives a
    // speed that depends on the current band.
    const float h1 = t.Get(kTuningBandWidth2) / 2.0f, h2 = t.Get(kTuningBandWidth3) / 2.0f,
                h3 = t.Get(kTuningBandWidth4) / 2.0f;
    const float t1 = t.Get(kTuningBandCentre2), t2 = t.Get(kTuningBandCentre3), t3 = t.Get(kTuningBandCentre4);
    // Each band's speed runs from its low value at the lower edge of its
    // range to its high value at the upper edge; a range of no width gives
    // the low value.
    auto along = [m](float low, float high, float from, float to) {
        // The position is not clamped: a stick value outside the band's range extends the line
        // beyond the low or high speed. The width test avoids a division by zero.
        const float width = to - from;
        return width != 0.0f ? low + (m - from) / width * (high - low) : low;
    };
    float speed;
    switch (band) {
    case 4:
        speed = along(t.Get(kTuningWalkSpeed4Low), t.Get(kTuningWalkSpeed4High), t3 - h3, 1.0f);
        break;
    case 3:
        // With centres of 0.4 and 0.8 and widths of 0.1, band 3 runs from 0.35 to 0.85. A stick at
        // 0.6 is halfway, so speeds of 1.0 and 1.4 give 1.2.
        speed = along(t.Get(kTuningWalkSpeed3Low), t.Get(kTuningWalkSpeed3High), t2 - h2, t3 + h3);
        break;
    case 2:
        speed = along(t.Get(kTuningWalkSpeed2Low), t.Get(kTuningWalkSpeed2High), t1 - h1, t2 + h2);
        break;
    default:
        // Bands outside 2 to 4, such as the 5 that PLAYER_StartingBand can give, take band 4's low
        // speed whatever the stick says.
        speed = t.Get(kTuningWalkSpeed4Low);
        break;
    }
    // The floor keeps the walk animation from stopping or running backwards.
    return speed > 0.0f ? speed : 0.01f;
}

// Applies its tests from cheap to costly: distance to the obstacle point, then the cone behind
// her, then a line query for ground past the edge. Failing one returns without changing anything.
void PLAYER_DropIntoHangBehind(PlayerObject* owner) {
    Instance* player = owner ? owner->instance : nullptr;
    InterpoBlend* blend = owner ? owner->data.blend : nullptr;
    if (!player || !blend) return;
    const PlayerTuning t = Tuning();
    const Vector p = blend->obstacleCopy.point;
    const Vector v(p.x - player->position.x, p.y - player->position.y, p.z - player->position.z, 0.0f);
    const float dist = v.Length();
    if (dist > t.Get(kTuningDropDistance)) return;
    // Her second axis: her heading turned into a rotation about z.
    const float h = player->rotation.z;
    // At heading 0 this is (0, 1, 0), and the cone test below looks for points on its negative
    // side.
    const Vector axis(-sinf(h), cosf(h), 0.0f, 0.0f);
    const float a = cosf(t.Get(kTuningDropHalfAngle) * kMathRadiansPerDegree);
    // Comparing against dist instead of normalizing first avoids a division. With a half angle of
    // 60 degrees a is 0.5: a point 50 units along the negative axis gives -50, which is below -25
    // and passes, while one 50 units to the side gives 0 and is refused. Height counts in both v
    // and dist, so a point far above or below her also falls out of the cone.
    if (MATH_DotProduct(v, axis) > -a * dist) return;
    // At zero distance there is no direction to extend along, so n stays zero and the probe runs
    // through the point itself.
    const Vector n = dist > 0.0f ? Vector(v.x / dist, v.y / dist, v.z / dist, 0.0f) : Vector(0.0f, 0.0f, 0.0f, 0.0f);
    const float beyond = float(t.Get(kTuningDropBeyond));
    const Vector q(p.x + n.x * beyond, p.y + n.y * beyond, p.z + n.z * beyond, 0.0f);
    LineHit hit{};
    // A hit means ground beyond the edge, so there is nothing to hang over. For an edge point
    // level with her, 50 units along negative y at height 200, a beyond of 30 puts the probe at y
    // -80, running from height 300 down to -400.
    if (PHYS_LineQuery(kDropProbeFlags, Vector(q.x, q.y, q.z + kDropProbeUp, 0.0f),
                       Vector(q.x, q.y, q.z - kDropProbeDown, 0.0f), &hit, player))
        return;
    blend->EnterObstacleHold();
    owner->data.edgeDropReady = 0;
}

void PLAYER_StanceInteraction(PlayerObject* owner) {
    PlayerData& d = owner->data;
    // The bit's number is the reach slot: 0x20 is bit 5 and slot 5, 0x10 is bit 4 and 0x2000 bit
    // 13. Collecting comes first, but a target that cannot be collected falls through to the other
    // two slots.
    if (d.interactionMask & 0x20) {
        Instance* target = PLAYER_GetReachSlotInstance(5);
        if (target && PLAYER_CanCollect(target, false)) {
            PLAYER_SetState(g_playerStateMachine, kStatePickUp, 0);
            return;
        }
    }
    int32_t slot = -1;
    if (d.interactionMask & 0x10)
        slot = 4;
    else if (d.interactionMask & 0x2000)
        slot = 13;
    if (slot < 0) return;
    Instance* target = PLAYER_GetReachSlotInstance(slot);
    const auto* item = target ? reinterpret_cast<const int32_t*>(uintptr_t(MSG_Query<kQueryEquipmentRecord>(target))) : nullptr;
    // The record's first word decides; a missing target or a null record ends the interaction
    // without a change of state.
    if (item && item[0] == 17) PLAYER_SetState(g_playerStateMachine, kStateUseItem, 1);
}

// Tests the timers, strikes if everything agrees, then resets them. The reset must come last,
// since the test reads aimTime and holdTimer, and it happens even when no strike was made.
void PLAYER_OnLockedStrike(PlayerObject* owner, uintptr_t data) {
    PlayerData& d = owner->data;
    if (PLAYER_TestControlFlag29() && d.aimController) {
        const PlayerTuning t = Tuning();
        // Weapon slots other than 1, 2 and 3 keep the default block.
        TuningField<PlayerAimBlock> block = kTuningAimBlockDefault;
        if (d.weaponSlot == 3)
            block = kTuningAimBlockSlot3;
        else if (d.weaponSlot == 2)
            block = kTuningAimBlockSlot2;
        else if (d.weaponSlot == 1)
            block = kTuningAimBlockSlot1;
        const float threshold = t.Get(block).values[3];
        TargetRecord* aim = PLAYER_GetAimTarget();
        // The cast goes by way of HandleOwner, so the step down to TargetRecord can adjust the
        // address. An empty lock slot gives null, and with it no target.
        TargetRecord* locked = d.lockRecord.slot
                                   ? static_cast<TargetRecord*>(static_cast<HandleOwner*>(d.lockRecord.slot->pointer.Get()))
                                   : nullptr;
        Instance* target = locked ? INSTANCE_RefGet(&locked->instance) : nullptr;
        if (d.aimController->aimTime < threshold && d.aimController->holdTimer <= 0.0f && target && aim) {
            const int64_t answer = int64_t(MSG_Query<kQueryTargetSegment>(target));
            // The locked target must name the same part that the aim is on. An answer of 0 or less
            // never counts, even if the aim's part is 0 as well.
            if (answer > 0 && answer == aim->part) PLAYER_StrikeLockedTarget(data);
        }
    }
    if (PLAYER_TestControlFlag29()) PLAYER_ResetAimTimers();
}

void PLAYER_CheckGroundStateData(const SectionBounds& bounds, const uint8_t* tuning) {
    // Reads the block passed in, not the global one that Tuning() returns, so a block can be
    // checked on its own.
    const PlayerTuning t{tuning};
    const struct {
        TuningField<Ptr32<PlayerProxyShape>> field;
        const char* name;
    } shapes[] = {
        {kTuningGroundShape, "player tuning's ground shape"}, {kTuningStanceShape, "player tuning's stance shape"},
        {kTuningRiseShape, "player tuning's rising shape"},   {kTuningTurnShape, "player tuning's turn shape"},
        {kTuningLeapShape, "player tuning's leap shape"},     {kTuningSlideShape, "player tuning's slide shape"},
    };
    for (const auto& s : shapes) bounds.Record(t.Get(s.field).Get(), s.name, true);
    bounds.Record(t.Get(kTuningMoveProfileAim).Get(), "player tuning's aiming movement profile", true);
    bounds.Record(t.Get(kTuningMoveProfileUsual).Get(), "player tuning's movement profile", true);

    const float centres[3] = {t.Get(kTuningBandCentre2), t.Get(kTuningBandCentre3), t.Get(kTuningBandCentre4)};
    const float widths[3] = {t.Get(kTuningBandWidth2), t.Get(kTuningBandWidth3), t.Get(kTuningBandWidth4)};
    for (int i = 0; i < 3; ++i) {
        // The comparisons here and below are written as negated passes, so a NaN, for which every
        // ordering test is false, fails the check as well.
        if (!(widths[i] >= 0.0f)) bounds.Fail("player tuning's stick band widths", "hold a negative width");
        // Equal thresholds (a block of zeros among them) leave a band
        // empty; only a falling one would make the bands overlap.
        if (i > 0 && !(centres[i] >= centres[i - 1]))
            bounds.Fail("player tuning's stick band thresholds", "fall");
    }
    if (!(t.Get(kTuningDropDistance) >= 0.0f)) bounds.Fail("player tuning's drop distance", "is negative");
    const float cone = t.Get(kTuningDropHalfAngle);
    if (!(cone >= 0.0f && cone <= 180.0f)) bounds.Fail("player tuning's drop cone", "is not 0 to 180 degrees");
    if (!(t.Get(kTuningEdgeJumpLow) <= t.Get(kTuningEdgeJumpHigh)))
        bounds.Fail("player tuning's edge jump window", "ends before it starts");
}

// --- 33: standing and running ---------------------------------------------------------

void PlayerStateGroundMove::Enter(StateContext*, const StateMessage& message) {
    StandingBasics(owner);
    if (InterpoBlend* blend = owner->data.blend) blend->StartSet(1, true);
    band = PLAYER_StartingBand(message.data);
    // Called directly, not through UpdateBand, so the first classification on entry is not
    // reported as a change. The zero delay lets it settle at once.
    PLAYER_UpdateSpeedBand(&band, &bandTimer, 0.0f);
    owner->data.controlFlags &= ~kControlTilt;
    // Clears the tilt about x and y and leaves z, which holds her heading.
    if (Instance* player = owner->instance) player->rotation.x = player->rotation.y = 0.0f;
}

StateMessage* PlayerStateGroundMove::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    switch (message->code) {
    case kStickRest:
        // Letting go of the stick is classified without delay, while moving it waits for the
        // tuning's delay. State 34 delays both. The jump kind follows the stick: 2 at rest, 1
        // while it is pushed.
        UpdateBand(owner, &band, &bandTimer, 0.0f);
        d.jumpKind = 2;
        return nullptr;
    case kMsgStick:
        UpdateBand(owner, &band, &bandTimer, Tuning().Get(kTuningBandDelay));
        d.jumpKind = 1;
        return nullptr;
    case kActionButton:
        PLAYER_StartInteraction(owner);
        return nullptr;
    case Pressed(83):
        return QuietAction(owner) ? nullptr : message;
    case Pressed(108):
        PLAYER_DropIntoHangBehind(owner);
        return nullptr;
    case Pressed(84):
    case Pressed(112):
        return nullptr;
    default:
        return message;
    }
}

// State 34 inherits this method, so the index tests keep it from starting set 1 or varying the
// idle there.
void PlayerStateGroundMove::Process(StateContext*, uintptr_t) {
    InterpoBlend* blend = owner->data.blend;
    // Her init resets the controller after the machine has entered 33;
    // until a landing enters 33 again, standing starts its set here.
    if (index == kStateGroundMove && blend && blend->currentSet == 0) blend->StartSet(1, true);
    if (index == kStateGroundMove && blend && blend->active && blend->current && blend->currentIndex == 0)
        PLAYER_UpdateIdleVariation(owner->instance);
}

void PlayerStateGroundMove::Exit(StateContext*, const StateMessage&) {
    // Takes back the three permissions StandingBasics granted. State 34 has no Exit of its own and
    // relies on this one.
    PlayerData& d = owner->data;
    d.weaponsAllowed = d.viewAllowed = d.weaponInputAllowed = 0;
}

// --- 34 ----------------------------------------------------------------------------------

void PlayerStateGroundMoveB::Enter(StateContext*, const StateMessage& message) {
    StandingBasics(owner);
    band = PLAYER_StartingBand(message.data);
    // Unlike 33, this leaves the band as given until the first stick message and starts no blend
    // set.
    bandTimer = 0.0f;
    EndHeldTool(owner);
}

StateMessage* PlayerStateGroundMoveB::HandleMessage(StateContext* context, StateMessage* message) {
    switch (message->code) {
    case kStickRest:
        UpdateBand(owner, &band, &bandTimer, Tuning().Get(kTuningBandDelay));
        owner->data.jumpKind = 2;
        return nullptr;
    case kMsgStick:
        owner->data.jumpKind = 1;
        UpdateBand(owner, &band, &bandTimer, Tuning().Get(kTuningBandDelay));
        return nullptr;
    case kMsgAnimEvent5:
    case Pressed(112):
        return nullptr;
    default:
        // The interaction button, action 108 and the quiet action behave as in 33.
        return PlayerStateGroundMove::HandleMessage(context, message);
    }
}

// --- 35 and 36: walking ----------------------------------------------------------------

void PlayerStateGroundWalkA::Enter(StateContext*, const StateMessage& message) {
    GroundBasics(0x1a59);
    PlayerData& d = owner->data;
    // Replaces the whole word, as StandingBasics does, but with 4. The view permission is not
    // granted when walking.
    d.contactFlags = 4;
    band = PLAYER_StartingBand(message.data);
    bandTimer = 0.0f;
    d.controlFlags &= ~kControlTilt;
    d.weaponsAllowed = d.weaponInputAllowed = 1;
    EndHeldTool(owner);
    PLAYER_ReleaseMarkupTarget(-1);
}

StateMessage* PlayerStateGroundWalkA::HandleMessage(StateContext*, StateMessage* message) {
    switch (message->code) {
    case kStickRest:
    case kMsgStick:
        UpdateBand(owner, &band, &bandTimer, Tuning().Get(kTuningBandDelay));
        return nullptr;
    case kActionButton:
        PLAYER_StartInteraction(owner);
        return nullptr;
    case Pressed(85):
        owner->data.jumpKind = 1;
        return nullptr;
    case Pressed(83):
        return QuietAction(owner) ? nullptr : message;
    case Pressed(81):
    case Pressed(84):
        return nullptr;
    default:
        return message;
    }
}

bool PlayerStateGroundWalkA::EdgeJumpGate(PlayerObject* o) {
    // The markup test is skipped while the control lock is 1, so a blocking markup cannot hold up
    // the frame then.
    if (g_playerControlLock != 1 && (PLAYER_GetGroundMarkupKind(o) & kGroundMarkupBlocksWalk)) return false;
    const PlayerTuning t = Tuning();
    const float m = Stick();
    // Both ends of the window are included: with a window of 0.3 to 0.7, a stick at 0.7 still
    // jumps and one at 0.8 walks on.
    if (o->data.edgeJumpReady && m >= t.Get(kTuningEdgeJumpLow) && m <= t.Get(kTuningEdgeJumpHigh)) {
        // Written before the change of state, so the kind is already in place when 37 takes over.
        o->data.jumpKind = kJumpKindEdge;
        PLAYER_SetState(g_playerStateMachine, kStateJumpTakeoff, 0);
    }
    // True also after a jump was started, so 35's Process still sets the playback rate in that
    // frame; false comes from the markup test alone.
    return true;
}

void PlayerStateGroundWalkA::Process(StateContext*, uintptr_t) {
    PlayerObject* o = owner;
    if (!EdgeJumpGate(o)) return;
    // The state may have been left above; its fields and owner stay valid
    // until this call returns.
    const float speed = PLAYER_WalkSpeed(band, Stick());
    if (Instance* player = o->instance; player && player->anim)
        for (int32_t i = 0; i < player->anim->count; ++i) player->anim->sections[i].SetPlaybackRate(speed);
    const PlayerTuning t = Tuning();
    PLAYER_TrackFastMove(o, t.Get(kTuningRunEffortWindow), t.Get(kTuningRunEffortAmount));
}

void PlayerStateGroundWalkA::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    // 36 inherits this Exit, so the permissions are cleared there too, although its own Enter does
    // not grant them.
    d.weaponsAllowed = d.weaponInputAllowed = d.runEffortFlag = 0;
}

void PlayerStateGroundWalkB::Enter(StateContext*, const StateMessage& message) {
    GroundBasics(0x1a59);
    owner->data.contactFlags = 4;
    // 36 starts blend set 3 itself, whereas 35 plays on with whatever set is running.
    if (InterpoBlend* blend = owner->data.blend) blend->StartSet(3, true);
    band = PLAYER_StartingBand(message.data);
    bandTimer = 0.0f;
    EndHeldTool(owner);
}

StateMessage* PlayerStateGroundWalkB::HandleMessage(StateContext* context, StateMessage* message) {
    switch (message->code) {
    case kMsgAnimEvent5:
        return nullptr;
    case kMsgStick:
        UpdateBand(owner, &band, &bandTimer, Tuning().Get(kTuningBandDelay));
        return nullptr;
    default:
        return PlayerStateGroundWalkA::HandleMessage(context, message);
    }
}

void PlayerStateGroundWalkB::Process(StateContext*, uintptr_t) {
    // The result is not needed, as nothing follows: 36 neither changes the playback rate nor
    // tracks fast movement.
    EdgeJumpGate(owner);
}

// --- 23 and 43: the stances -------------------------------------------------------------

void PlayerStateLocoStance::Enter(StateContext*, const StateMessage&) {
    PLAYER_SetCollisionProxyShape(Shape(kTuningStanceShape));
    gPlayerMoveFlags = 0x848;
    gPlayerMotionMode = 3;
    if (InterpoBlend* blend = owner->data.blend) blend->StartSet(9, true);
    if (PLAYER_IsWeaponOut()) {
        // The target is released before the equipment goes away.
        PLAYER_ReleaseWeaponTarget();
        PLAYER_PutAwayEquipment();
    }
}

StateMessage* PlayerStateLocoStance::HandleMessage(StateContext*, StateMessage* message) {
    switch (message->code) {
    case kActionButton:
        PLAYER_StanceInteraction(owner);
        return nullptr;
    case kMsgWeaponFired:
        PLAYER_OnLockedStrike(owner, message->data);
        return nullptr;
    // Stick movement is consumed, but a stick at rest is passed on; state 43 does the reverse.
    case kMsgStick:
    case Pressed(84):
        return nullptr;
    case Pressed(83):
        return QuietAction(owner) ? nullptr : message;
    default:
        return message;
    }
}

void PlayerStateLocoStance::Process(StateContext*, uintptr_t) {
    if (!(Tuning().Get(kTuningStanceFlags) & kStanceFeedsStick)) return;
    Instance* player = owner->instance;
    if (!player || !player->anim || player->anim->count < 1) return;
    AnimSection& section = player->anim->sections[0];
    // Frozen input is treated like a missing pad, and the defaults below equal a centred stick, so
    // the pose returns to neutral.
    const ControllerState* pad = (gPlayerMoveFlags & PLAYERMOVE_INPUT_FROZEN) ? nullptr : PAD_GetController(0);
    section.weightParams[0] = pad ? pad->GetAxis(0) : 0.0f;
    // Maps the axis from -1..1 to 0..1: -1 gives 0, 0 gives 0.5 and 1 gives 1. The first parameter
    // keeps its sign.
    section.weightParams[1] = pad ? (pad->GetAxis(1) + 1.0f) * 0.5f : 0.5f;
}

void PlayerStateLocoStance::Exit(StateContext*, const StateMessage&) {
    // The same tuning flag that enables Process decides whether leaving holsters the weapons;
    // without it, weaponsAllowed stays as it was.
    if (!(Tuning().Get(kTuningStanceFlags) & kStanceFeedsStick)) return;
    PLAYER_HolsterWeapons();
    owner->data.weaponsAllowed = 0;
}

void PlayerStateLowStance::Enter(StateContext*, const StateMessage&) {
    PLAYER_SetCollisionProxyShape(Shape(kTuningStanceShape));
    gPlayerMoveFlags = 0xa48;
    gPlayerMotionMode = 3;
    // Her status word, not the control flags: bit 29 of the control flags
    // belongs to the slow-motion phase.
    owner->data.contactFlags |= kContactLowStance;
    if (InterpoBlend* blend = owner->data.blend) blend->StartSet(10, true);
}

StateMessage* PlayerStateLowStance::HandleMessage(StateContext*, StateMessage* message) {
    switch (message->code) {
    case kStickRest:
        return nullptr;
    case kActionButton:
        PLAYER_StanceInteraction(owner);
        return nullptr;
    default:
        return message;
    }
}

void PlayerStateLowStance::Exit(StateContext*, const StateMessage&) {
    // Removes just the bit that Enter added, leaving the other contact flags alone.
    owner->data.contactFlags &= ~kContactLowStance;
}

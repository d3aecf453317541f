/*
 * Plays what happens to her when she is knocked down, held in an attack, flung back or killed, and
 * hands back to ordinary movement or to the end of play. A state's Enter reads the message's
 * record, writes its values into her shared PlayerData, and sets the movement flags, motion mode
 * and animation. After that, messages drive the state: returning nullptr uses a message up, and
 * returning the message passes it on. Process handles what runs by frame time, such as hold
 * damage, flight timers and the death countdown. Phase and timer fields are set on entry and read
 * by later messages, so Enter must run first. The load check walks the same tuning tables that the
 * states later read without bounds.
 */
#include "player/states/damage_states.h"

#include <algorithm>
#include <cmath>

#include "anim/anim_component.h"
#include "anim/anim_controller.h"
#include "anim/anim_natives.h"
#include "anim/anim_vm.h"
#include "anim/anim_section.h"
#include "audio/sound_groups.h"
#include "anim/anim_format.h"
#include "core/game_variables.h"
#include "core/math/angles.h"
#include "core/resources/section_bounds.h"
#include "core/fade_channels.h"
#include "core/loop/game_frame.h"
#include "platform/host/host.h"
#include "core/memory/ptr32.h"
#include "player/blend/interpo_blend.h"
#include "player/death_ragdoll.h"
#include "player/markup_slots.h"
#include "player/motion/control_modes.h"
#include "player/motion/motion.h"
#include "player/player.h"
#include "player/player_anim.h"
#include "player/player_damage.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_probes.h"
#include "player/player_tuning.h"
#include "player/weapon_state.h"
#include "player/world/water_level.h"
#include "objects/physob_events.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/statemachine/state_messages.h"
#include "player/player_messages.h"

namespace {

constexpr uint32_t kDeathMoveFlags = 0x10408;
constexpr uint32_t kDeathDone = 0x80000;
// Countdowns are in frame units: Process takes the frame time off them, so at a frame time of 1
// they are plain frames.
constexpr float kDeathCountdown = 1800.0f;
constexpr int32_t kDefaultFade = 90;
constexpr float kDrownedCountdown = 210.0f;
constexpr float kRagdollCountdown = 90.0f;
constexpr float kDrownedGravity = -0.0572443f;
constexpr int32_t kDrownedAnim = 193;
constexpr int32_t kOverlaySection = 2;
constexpr uint32_t kOverlayBit = 0x40000000u;

// A field pairs a place in the tuning block with the type read there, so the number and the type
// have to change together.
constexpr TuningField<Ptr32<PlayerProxyShape>> kDeathShape{2552};
constexpr TuningField<int16_t> kDeathAnimState{2556};
constexpr TuningField<Ptr32<Ptr32<Ptr32<AnimEntry>>>> kHoldListTable{116};
constexpr TuningField<int32_t> kBodySegment{456};
constexpr TuningField<uint16_t> kEarlyInputFirst{814};
constexpr TuningField<uint16_t> kEarlyInputEnd{816};
constexpr TuningField<Ptr32<PlayerProxyShape>> kKnockbackShape{2564};
constexpr TuningField<int16_t> kKnockdownAnimState{2604};
constexpr TuningField<int16_t> kKnockbackAnimState{2608};

// Local state numbers handed to SetState; they must match the order in which the player's machine
// registers its states.
constexpr int32_t kLocalFall = 2;
constexpr int32_t kLocalActionAnimB = 14;
constexpr int32_t kLocalSwimD = 21;
constexpr int32_t kLocalGroundMove = 33;
constexpr int32_t kLocalDrop = 48;

// Includes the value 8, which the knock-down's Enter sets again straight after clearing this mask.
constexpr uint32_t kKnockdownMoveClear = 0x80021008;
constexpr uint32_t kFrameFlagHeld = 4;
constexpr uint32_t kAttackerTellsPhases = 0x100;
constexpr int32_t kBodyController = ANIMCTRL_ROOT_OFFSET;
constexpr int32_t kLookController = 34;
constexpr uint32_t kContactKnockedDown = 0x8000;
constexpr int32_t kGameVarNoDamage = 42;
// Radians either side of straight ahead, about 21.5 degrees.
constexpr float kFacingCone = 0.375f;
constexpr float kLaunchScale = 36.636353f;
constexpr float kPi = 3.14159265f;
constexpr float kWallRise = 190.0f;
// Negative because the knock-back timer starts at 3 and keeps running below zero: at a frame time
// of 1 this is passed after 18 frames.
constexpr float kWallTimeout = -15.0f;
constexpr float kGroundContactLimit = 30.0f;
constexpr float kNoWaterDepth = -32767.0f;

float FrameTime() {
    return g_gameTracker.timeMult;
}

// Without a player machine the request is dropped.
void SetState(int32_t local, uintptr_t data = 0) {
    if (g_playerStateMachine) PLAYER_SetState(g_playerStateMachine, local, data);
}

// The knock-down's and the hold's way back: in water she swims on below,
// else she stands.
void BackOnHerFeet(const PlayerData& d) {
    if (d.contactFlags & PLAYERSTATUS_IN_WATER)
        SetState(kLocalSwimD);
    else
        SetState(kLocalGroundMove, MSG_Word(MSG_PushInstanceInts(nullptr, 0, -1)));
}

void GravityRequest() {
    PLAYER_SetMotionRequest(&g_playerMotionRequests[0], 0.0f, 0.0f, kPlayerGravity, kMotionRequestLocal, 1.0f);
}

// The animation graph's expression variable of her body section.
void SetGraphAngle(Instance* player, float angle) {
    // A missing section, expression machine or native context leaves the angle unset, and the
    // caller carries on without it.
    AnimSection* section = player ? PLAYER_BaseSection(player) : nullptr;
    AnimExpressionVM* vm = section ? section->GetExpressionVM() : nullptr;
    if (AnimNativeContext* natives = vm ? vm->Natives() : nullptr) natives->angle = angle;
}

void ChangeBodyState(Instance* player, int32_t state, bool mirror) {
    if (AnimSection* section = player ? PLAYER_BaseSection(player) : nullptr)
        section->ChangeState(state, mirror ? 1 : 0);
}

// An attacker named by a record: a live instance or none.
Instance* RecordInstance(uint32_t address) {
    // Records hold the source as a 32-bit address that may have outlived its instance, so it is
    // validated before anyone follows it.
    return address ? INSTANCE_Validate(reinterpret_cast<const void*>(uintptr_t(address))) : nullptr;
}

Instance* Attacker(const PlayerData& d) {
    return d.attacker ? INSTANCE_Validate(d.attacker) : nullptr;
}

// The hold's list entry for a phase (phases count from 1); null past the
// list's end.
const AnimEntry* HoldEntry(const Ptr32<AnimEntry>* list, int32_t phase) {
    if (!list || phase < 1) return nullptr;
    // Walks from the start so that it stops at the terminator and never reads past it. For a list
    // {A, B, null}, phase 2 gives B, while phase 3 meets the null and gives null, which the hold
    // takes as its end.
    for (int32_t i = 0; i < phase; ++i)
        if (!list[i].Get()) return nullptr;
    return list[phase - 1].Get();
}

void PlayHoldEntry(Instance* player, const AnimEntry* entry) {
    PLAYER_PlayEntryOnLayer(player, entry, -1, -1, -1, -1, 0, 0);
    if (AnimSection* section = player ? PLAYER_BaseSection(player) : nullptr) section->SetAnimId(-1);
}

// Frames n of an encoded kind.
int32_t EncodedFrames(int32_t kind) {
    // Bits 16 to 27 of the kind. 0xC01E0005 gives 0x01E, so 30 frames; the sign and overlay bits
    // above are masked off.
    return (uint32_t(kind) >> 16) & 0xfff;
}

// Her body goes limp: the ragdoll takes her, her layers freeze, and the
// death ends within 90 frames.
void GoLimp(PlayerData& d, Instance* player) {
    PLAYER_BuildDeathRagdoll();
    if (AnimSection* section = player ? PLAYER_BaseSection(player) : nullptr) section->FreezeLayers();
    // Only ever shortens the countdown: 1800 becomes 90, but 40 left stays 40.
    d.stateScalar = std::min(d.stateScalar, kRagdollCountdown);
}

}  // namespace

// --- Knock-down (local 12) ---------------------------------------------------------------

void PLAYER_SlideFromFaceObject(int32_t distance, int32_t frames) {
    PlayerData* d = gPlayer;
    Instance* player = g_gameTracker.playerInstance.Get();
    AnimSection* section = player ? PLAYER_BaseSection(player) : nullptr;
    // The object to slide from is the one last put in faceObject, so a caller must set that
    // reference before calling; without one nothing moves.
    const Instance* from = d ? INSTANCE_RefGet(&d->faceObject) : nullptr;
    if (!section || !from) return;
    Vector away(player->position.x - from->position.x, player->position.y - from->position.y, 0.0f, 0.0f);
    const float length = std::sqrt(away.x * away.x + away.y * away.y);
    // Standing exactly on the object gives no direction, and the division below would be by zero.
    if (length <= 0.0f) return;
    // Stretches the horizontal offset to the wanted distance while keeping its direction. An
    // offset of (3, 4) with distance 10 has length 5 and scale 2, giving (6, 8).
    const float scale = float(distance) / length;
    const Vector target(away.x * scale, away.y * scale, 0.0f, 0.0f);
    const int32_t segment = g_playerTuningBlock.Get(kBodySegment);
    // The controller is added once and reused by later slides; the knock-down's Exit switches it
    // off again.
    if (!section->HasController(segment, kBodyController)) section->AddController(segment, kBodyController);
    section->ActivateController(segment, kBodyController);
    if (frames <= 0)
        section->SetControllerVector(segment, kBodyController, target);
    else
        section->BlendControllerTo(segment, kBodyController, target, float(frames));
}

void PlayerStateKnockdown::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    auto* hit = reinterpret_cast<HitPayload*>(message.data);
    if (!hit || !player) return;
    Instance* attacker = RecordInstance(hit->source.Raw());
    // A source that has a parent stands for that parent. The record itself is rewritten too, so
    // whoever reads it after this sees the same attacker.
    if (attacker && attacker->parent) {
        attacker = attacker->parent;
        hit->source = attacker;
    }
    // Must come before the slide at the end, which takes its direction from faceObject.
    INSTANCE_RefSet(&d.faceObject, attacker);
    gPlayerMoveFlags = (gPlayerMoveFlags & ~kKnockdownMoveClear) | 8;
    d.contactFlags |= kContactKnockedDown;
    const Vector& from = attacker ? attacker->position : player->position;
    // The angle between the line from the attacker to her and the way she faces, in the range of a
    // half turn either side. Near 0 the attacker is behind her and the blow drives her forward.
    const float a = MATH_WrapAnglePi(MATH_HeadingBetweenPoints(from, player->position) - player->rotation.z);
    gPlayerMotionMode = 0;
    PLAYER_SetGravity(player, kPlayerGravity);
    const int32_t animIndex = hit->wordK;
    // A record can name an animation belonging to the instance in wordJ. That one is played
    // instead of her own, and the early return means neither the graph angle nor the slide
    // applies.
    if (animIndex != -1) {
        PLAYER_SetControlMode(player, 3);
        if (Instance* source = RecordInstance(uint32_t(hit->wordJ)))
            INSTANCE_PlayAnimOfOther(player, source, animIndex, 0, 1, 1);
        d.statePhase = 0;
        return;
    }
    if (std::fabs(a) < kFacingCone) PLAYER_SetControlMode(player, 3);
    SetGraphAngle(player, a);
    // The angle is written before the state change, so the graph already has it when the new state
    // is chosen. One knock-down state serves both sides, mirrored for angles above 0.
    ChangeBodyState(player, g_playerTuningBlock.Get(kKnockdownAnimState), a > 0.0f);
    d.statePhase = 1;
    // wordB is the distance and wordC the frames; a distance of 0 leaves her where she is.
    if (hit->wordB != 0) PLAYER_SlideFromFaceObject(hit->wordB, hit->wordC);
}

StateMessage* PlayerStateKnockdown::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    switch (message->code) {
    // Whichever of the three arrives first ends the state. The pose blend is reset before the
    // change so that it does not carry into the next state.
    case kMsgAnimEnd:
    case kMsgAnimLooped:
    case kMsgAnimEvent5:
        if (d.blend) d.blend->Reset(true);
        BackOnHerFeet(d);
        return nullptr;
    case kMsgPlayerStepDone:
    case kMsgWaterStatus:
    case MSG_ActionPressed(83):
    case MSG_ActionPressed(84):
        return nullptr;
    case MSG_ActionPressed(85): {
        // Pressed early in the get-up, the jump acts once she stands.
        const PlayerTuning& t = g_playerTuningBlock;
        // The window includes its first frame and excludes its end. The press goes to the deferred
        // queue, since handling it here would act before she is up.
        if (PLAYER_InHalfOpenRange(float(d.animFrame), float(t.Get(kEarlyInputFirst)), float(t.Get(kEarlyInputEnd))))
            MSG_QueueAdd(&owner->deferred, MSG_ActionPressed(85), 0, 0);
        return nullptr;
    }
    default:
        return message;
    }
}

void PlayerStateKnockdown::Exit(StateContext*, const StateMessage&) {
    AnimSection* section = owner->instance ? PLAYER_BaseSection(owner->instance) : nullptr;
    if (!section) return;
    // Only controllers that are active are switched off, so leaving is harmless when no slide was
    // started.
    const int32_t segment = g_playerTuningBlock.Get(kBodySegment);
    for (int32_t type : {kLookController, kBodyController})
        if (section->IsControllerActive(segment, type)) section->DeactivateController(segment, type);
}

// --- The attack hold (local 15) -------------------------------------------------------

const Ptr32<AnimEntry>* PLAYER_HoldAnimList(int32_t listIndex) {
    const Ptr32<Ptr32<AnimEntry>>* rows = g_playerTuningBlock.Get(kHoldListTable).Get();
    if (!rows || listIndex < 0) return nullptr;
    // The table ends with a null row; an index at or past it names nothing.
    for (int32_t i = 0; i <= listIndex; ++i)
        if (!rows[i].Get()) return nullptr;
    return rows[listIndex].Get();
}

// Both queues are cleared because a timer message already on its way would otherwise be taken as
// the end of a phase in the hold that follows.
void PLAYER_CancelHoldTimer(PlayerObject* owner) {
    if (!owner) return;
    owner->data.interactTimer = 0.0f;
    MSG_QueueRemoveCode(&owner->pending, kMsgStateTimer);
    MSG_QueueRemoveCode(&owner->deferred, kMsgStateTimer);
}

void PlayerStateHitReaction::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    // Done before anything else so that a limit left from an earlier hold cannot cut this one
    // short.
    PLAYER_CancelHoldTimer(owner);
    // The machine enters the hold with the word of a secondary hit: the
    // hit's source holds her, its amount is the damage of a frame of phase 2
    // and its three words are the list row, the time limit and the byte kept
    // for the attacker.
    const HitPayload* hit = MSG_Read<kMsgSecondaryHit>(kMsgSecondaryHit.code, message.data);
    Instance* attacker = hit ? RecordInstance(hit->source.Raw()) : nullptr;
    INSTANCE_RefSet(&d.faceObject, attacker);
    // Kept apart from faceObject: the phase messages go to this one, and it is validated again
    // each time it is used.
    d.attacker = attacker;
    // Phases count from 1, so this is the first entry of the list. Without a hit record the list
    // is null, and the first animation end to arrive finds no phase 2 and stands her up.
    d.holdPhase = 1;
    d.holdAnimList = hit ? PLAYER_HoldAnimList(hit->wordA) : nullptr;
    d.holdAnim = HoldEntry(d.holdAnimList, d.holdPhase);
    if (player && attacker) player->rotation.z = MATH_HeadingBetweenPoints(player->position, attacker->position);
    PlayHoldEntry(player, d.holdAnim);
    d.stateScalar = hit ? hit->amount : 0.0f;
    d.stateWord = hit ? hit->wordA : 0;
    d.statePhase = 0;
    // Only the low byte of wordC is kept, and wordB is cut to 16 signed bits on the next line: a
    // wordC of 0x1FF is stored as 0xFF.
    d.stateValue = hit ? uint8_t(hit->wordC) : 0;
    d.holdTimeout = hit ? int16_t(hit->wordB) : 0;
    // Asked once on entry and kept, so the choice of telling the attacker about phases holds for
    // the whole hold.
    d.holdFlags = attacker ? MSG_Query<kQueryKind>(attacker) : 0;
    gPlayerMoveFlags = 64;
    gPlayerMotionMode = 3;
    if (player) PLAYER_SetControlMode(player, 0);
}

StateMessage* PlayerStateHitReaction::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    switch (message->code) {
    case kMsgStateTimer:
        // A run-out limit is turned into an animation end, so the phase advances by the ordinary
        // path below. The value -1 matters: the first-entry test there ignores only values above
        // 0.
        PLAYER_Post<kMsgAnimEnd>(-1);
        PLAYER_CancelHoldTimer(owner);
        return nullptr;
    case kMsgHit:
    case kMsgSecondaryHit:
    case kMsgNoGround:
    case kMsgGroundPlain:
    case kMsgLedgeReachable:
    case kMsgGroundSteep:
    case MSG_ActionPressed(83):
    case MSG_ActionPressed(84):
    case MSG_ActionPressed(85):
        return nullptr;
    case kMsgAnimEnd: {
        // While the list's first entry is the one last played, an animation end with a value above
        // 0 does not advance the phase.
        const bool first = d.animLayers.lastEntry && d.holdAnimList &&
                           d.animLayers.lastEntry == d.holdAnimList[0].Get();
        if (first && MSG_Read<kMsgAnimEnd>(*message) > 0) return nullptr;
        // Posted before the count goes up, so the attacker is told the number of the phase that
        // has just finished.
        if (Instance* attacker = Attacker(d); attacker && (d.holdFlags & kAttackerTellsPhases))
            MSG_Post<kMsgHoldPhase>(attacker, d.holdPhase);
        ++d.holdPhase;
        d.holdAnim = HoldEntry(d.holdAnimList, d.holdPhase);
        // Running off the end of the list is the normal way out. With two entries, the end of
        // phase 2 raises the count to 3, finds null and puts her back on the ground.
        if (!d.holdAnim) {
            SetState(kLocalGroundMove);
            return nullptr;
        }
        // The limit starts with phase 2, the one that takes health; time spent in phase 1 does not
        // count against it.
        if (d.holdPhase == 2) d.interactTimer = float(d.holdTimeout);
        PlayHoldEntry(player, d.holdAnim);
        return nullptr;
    }
    case kMsgHoldEnded:
        SetState(kLocalGroundMove);
        return nullptr;
    default:
        return message;
    }
}

void PlayerStateHitReaction::Process(StateContext*, uintptr_t) {
    // Health is taken in phase 2 alone, and only while the no-damage game variable is 0. An amount
    // of 2.9 at a frame time of 0.5 takes 2 * 0.5 = 1 this frame.
    const PlayerData& d = owner->data;
    // The whole part of the rate, times the frame time: the same damage a
    // second at any frame rate (truncating the product would deal nothing at
    // small frame times).
    if (d.holdPhase == 2 && GAMEVAR_Get(kGameVarNoDamage) == 0.0f)
        PLAYER_ApplyDamage(std::trunc(d.stateScalar) * FrameTime(), 0, nullptr);
    // Raised on each frame of the hold, whatever the phase and whether or not damage is dealt.
    g_playerGlobalFlags |= kFrameFlagHeld;
}

// --- Knock-back (local 47) ------------------------------------------------------------

KnockbackLaunch PLAYER_KnockbackLaunch(float height, float pushHeading, float elevation, float playerHeading) {
    // 0 means the push meets her head on, and a half turn means it comes from straight behind.
    const float d = MATH_WrapAnglePi(pushHeading - playerHeading + kPi);
    // A negative height counts as 0, which keeps the root real. A height of 100 gives about 60.53,
    // and an elevation of a quarter pi splits that into about 42.80 along and 42.80 up.
    const float s = std::sqrt(std::max(height, 0.0f) * kLaunchScale);
    const float along = s * std::cos(elevation);
    const float up = s * std::sin(elevation);
    KnockbackLaunch out{Vector(0.0f, 0.0f, up, 0.0f), pushHeading, d};
    // The quadrants let her keep roughly the way she faces: the new heading differs from the old
    // by at most a quarter pi, and the velocity goes on the matching axis, backward, sideways or
    // forward. Facing 0 with a push heading of pi gives d = 0, a heading equivalent to 0 and a
    // negative y. The exact three-quarter-pi borders fall to the last branch.
    if (std::fabs(d) <= kPi / 4.0f) {
        out.velocity.y = -along;
        out.heading = pushHeading + kPi;
    } else if (d > -3.0f * kPi / 4.0f && d < -kPi / 4.0f) {
        out.velocity.x = along;
        out.heading = pushHeading - kPi / 2.0f;
    } else if (d > kPi / 4.0f && d < 3.0f * kPi / 4.0f) {
        out.velocity.x = -along;
        out.heading = pushHeading + kPi / 2.0f;
    } else {
        out.velocity.y = along;
    }
    return out;
}

void PlayerStateKnockback::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    const PlayerTuning& t = g_playerTuningBlock;
    if (const PlayerProxyShape* shape = t.Get(kKnockbackShape).Get()) PLAYER_SetCollisionProxyShape(shape);
    PLAYER_ReleaseMarkupTarget(-1);
    if (player) PLAYER_SetControlMode(player, 0);
    PLAYER_ReleaseWeaponTarget();
    if (player) {
        player->acceleration = Vector(0.0f, 0.0f, kPlayerGravity, 0.0f);
        d.fallStartHeight = player->position.z;
    }
    GravityRequest();
    gPlayerMoveFlags = 0x48;
    float side = 0.0f;
    // Without a record she keeps the velocity, heading and motion mode she came with, and the
    // graph angle stays 0.
    if (const ReactionPayload* record = MSG_Read<kMsgKnockBack>(kMsgKnockBack.code, message.data); record && player) {
        const KnockbackLaunch launch =
            PLAYER_KnockbackLaunch(record->strength, record->heading, record->pitch, player->rotation.z);
        player->velocity = launch.velocity;
        player->rotation.z = MATH_WrapAngle2Pi(launch.heading);
        side = launch.side;
        d.attacker = RecordInstance(record->source.Raw());
        gPlayerMotionMode = 10;
    }
    SetGraphAngle(player, side);
    ChangeBodyState(player, t.Get(kKnockbackAnimState), false);
    // The pending mark is cleared before the event is raised, so one mark gives one event.
    if (d.pendingEvent175) {
        d.pendingEvent175 = 0;
        if (player) PHYSOB_TriggerEvent(player, 175, 0, 0, nullptr);
    }
    if (d.pendingEvent176) {
        d.pendingEvent176 = 0;
        PLAYER_Post<kMsgRemoveAllSlots>();
        if (player) PHYSOB_TriggerEvent(player, 176, 0, 0, nullptr);
    }
    PLAYER_SetUpperLayerActive(false);
    // Set afresh for this flight, whatever an earlier knock-back left in the fields.
    timer = 3.0f;
    groundTime = 0.0f;
}

void PlayerStateKnockback::Process(StateContext*, uintptr_t) {
    // The mark that she has begun to fall. It stays set once raised, and the ground messages below
    // need it before they count as a landing.
    if (owner->instance && owner->instance->velocity.z < 0.0f) gPlayerMoveFlags |= 8;
    timer -= FrameTime();
}

StateMessage* PlayerStateKnockback::HandleMessage(StateContext*, StateMessage* message) {
    Instance* player = owner->instance;
    if (!player) return message;
    // Taken before the switch, because the contact case may set the upward speed to 0 itself.
    const bool rising = player->velocity.z > 0.0f;
    switch (message->code) {
    case kMsgProxyContact: {
        // Contacts are used up unanswered until the timer has run out, which leaves her time to
        // clear whatever she was standing against at launch.
        if (timer > 0.0f) return nullptr;
        if (rising) player->velocity.z = 0.0f;
        // The proxy's contact: the wall's normal leads.
        const ProxyContact* contact = MSG_Read<kMsgProxyContact>(*message);
        const Vector* normal = contact ? &contact->normal : nullptr;
        const float risen = player->position.z - player->previousPosition.z;
        // A contact alone does not end the flight: she must have risen 190 or more since her
        // previous position, or the timer must be below -15.
        if (normal && (risen >= kWallRise || timer < kWallTimeout)) {
            float heading = std::atan2(normal->y, normal->x) + 0.25f;
            // Speed along y of 0 or less turns her a further half turn. A normal of (1, 0) gives
            // 0.25 when y is positive and about 3.39 otherwise.
            if (!(player->velocity.y > 0.0f)) heading += kPi;
            player->rotation.z = MATH_WrapAngle2Pi(heading);
            SetState(kLocalActionAnimB);
        }
        return nullptr;
    }
    case kMsgNoGround:
        // Missing ground is expected on the way up, so only a downward speed hands over to the
        // fall.
        if (player->velocity.z < 0.0f) SetState(kLocalFall);
        return nullptr;
    case kMsgGroundPlain:
    case kMsgGroundPressed:
        if (!rising && (gPlayerMoveFlags & 8)) SetState(kLocalDrop);
        return nullptr;
    case kMsgGroundBelow:
        if (!rising) {
            // Time adds up over the whole flight and is not reset between contacts, so several
            // short ones can together pass the limit of 30.
            groundTime += FrameTime();
            if (groundTime > kGroundContactLimit) SetState(kLocalFall);
        }
        return nullptr;
    case kMsgWaterStatus: {
        PlayerData& d = owner->data;
        const PlayerWaterStatus* contact = MSG_Read<kMsgWaterStatus>(*message);
        // Past the top of the flight, an acceleration that no longer points down is put back to
        // normal gravity so that she comes down.
        if (!rising && !(player->acceleration.z < 0.0f))
            PLAYER_SetGravity(player, kPlayerGravity);
        d.contactFlags &= ~PLAYERSTATUS_IN_WATER;
        PLAYER_OnContactRecord(owner, contact, 1);
        // -32767 stands for no water depth, so it has to be ruled out before a negative depth is
        // taken as real.
        if (contact && contact->bodyDepth < 0.0f && contact->bodyDepth != kNoWaterDepth) gPlayerMoveFlags |= 0x40000;
        return nullptr;
    }
    default:
        return message;
    }
}

// Gives back the upper layer that Enter switched off and renews the gravity request; a new way out
// of the state must still pass through here.
void PlayerStateKnockback::Exit(StateContext*, const StateMessage&) {
    GravityRequest();
    gPlayerMoveFlags &= ~0x400u;
    PLAYER_SetUpperLayerActive(true);
}

// --- Load check -------------------------------------------------------------------------

void PLAYER_CheckDamageData(const SectionBounds& bounds, const uint8_t* tuning) {
    // Reads the block passed in and not the global one, so a block can be checked before it is put
    // to use.
    const PlayerTuning t{tuning};
    for (TuningField<Ptr32<PlayerProxyShape>> shape : {kDeathShape, kKnockbackShape})
        bounds.Record(t.Get(shape).Get(), "player tuning's death and knock-back shapes", true);
    const auto* rows = reinterpret_cast<const uint32_t*>(t.Get(kHoldListTable).Get());
    // PLAYER_HoldAnimList and HoldEntry stop only at a null, so both the table and its lists must
    // be shown to end with one inside the section.
    const uint32_t count = bounds.Terminated(rows, "player tuning's hold-animation table");
    for (uint32_t i = 0; i < count; ++i) {
        const auto* list = reinterpret_cast<const uint32_t*>(uintptr_t(rows[i]));
        const uint32_t entries = bounds.Terminated(list, "player tuning's hold-animation list");
        for (uint32_t e = 0; e < entries; ++e)
            bounds.Record(reinterpret_cast<const AnimEntry*>(uintptr_t(list[e])), "player tuning's hold animation",
                          false);
    }
}

PlayerDeathTiming PLAYER_DeathTiming(int32_t kind) {
    // A negative kind on the overlay section runs and fades for its own frames: 0xC01E0005 gives
    // 30 and 30. Without the overlay bit the frames serve only as the blend-in, and the default
    // timing applies.
    if (kind < 0) {
        const int32_t n = EncodedFrames(kind);
        if (uint32_t(kind) & kOverlayBit) return {float(n), n};
        return {kDeathCountdown, kDefaultFade};
    }
    if (kind == kDeathKindDrowned) return {kDrownedCountdown, int32_t(kDrownedCountdown)};
    if (kind == kDeathKindRagdoll) return {kRagdollCountdown, kDefaultFade};
    return {kDeathCountdown, kDefaultFade};
}

// Both endings meet here: the black screen in Process and the animation messages in HandleMessage.
void PLAYER_DeathFinished() {
    PLAYER_Kill();
}

bool PLAYER_EndPlayOnDeath() {
    GameTracker& t = g_gameTracker;
    // While another exit is already requested the flag is left standing and play is not ended a
    // second time. Clearing it below makes one death give one restart.
    if (!(g_playerGlobalFlags & kDeathDone) || t.exitRequest != EXIT_NONE) return false;
    g_playerGlobalFlags &= ~kDeathDone;
    HOST_DebugOutput("Player death finished: restart at checkpoint\n");
    GAMELOOP_EndPlay(EXIT_RESTART_FROM_SAVE);
    return true;
}

void PlayerStateDeath::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    // The message word is the kind itself and not an address; the signed conversion keeps encoded
    // kinds negative.
    const int32_t kind = int32_t(intptr_t(message.data));
    gPlayerMoveFlags |= kDeathMoveFlags;
    if (const PlayerProxyShape* shape = g_playerTuningBlock.Get(kDeathShape).Get())
        PLAYER_SetCollisionProxyShape(shape);
    SOUND_MuteListedGroups(1);
    const PlayerDeathTiming timing = PLAYER_DeathTiming(kind);
    d.stateScalar = timing.countdown;
    d.stateFlag = 0;
    AnimComponent* anim = player ? player->anim : nullptr;
    if (kind < 0) {
        // An encoded animation, on the overlay section or blended in on the
        // body's.
        const bool overlay = (uint32_t(kind) & kOverlayBit) != 0;
        const int32_t sectionIndex = overlay ? kOverlaySection : 0;
        const int32_t n = EncodedFrames(kind);
        // The overlay is section 2, so a body with fewer than three sections shows nothing here
        // but still fades and finishes.
        if (anim && sectionIndex < anim->count && player->object) {
            AnimSection& section = anim->sections[sectionIndex];
            const int16_t list[2] = {int16_t(kind & 0xffff), -1};
            section.PlayAnimEx(player->object, list, 0, overlay ? 0 : std::max(n, 1), 0, 0, nullptr, false);
            section.SetPlaybackRate(1.0f);
            if (overlay) {
                // Remembers that the overlay's weight was raised, so that Exit lowers it only in
                // that case.
                d.stateFlag = 1;
                section.weight = 1.0f;
            }
        }
    } else if (kind == kDeathKindDrowned) {
        gPlayerMotionMode = 3;
        if (player) {
            player->velocity.z = 0.0f;
            player->acceleration.z = 0.0f;
            PLAYER_SetGravity(player, kDrownedGravity);
            PLAYER_PlayAnim(player, kDrownedAnim, -1, -1, -1, 0, 0);
        }
    } else if (kind == kDeathKindRagdoll) {
        // With a ragdoll already in place there is nothing to build; only the countdown is capped.
        if (RAGDOLL_GetInstanceRagdoll(player))
            d.stateScalar = std::min(d.stateScalar, kRagdollCountdown);
        else
            GoLimp(d, player);
    } else if (kind != kDeathKindQuiet) {
        if (AnimSection* section = player ? PLAYER_BaseSection(player) : nullptr)
            section->ChangeState(g_playerTuningBlock.Get(kDeathAnimState), 0);
    }
    // A fade to black already under way is left to run, and the death then ends with that one and
    // not with this kind's frames.
    if (GAMELOOP_IsFadeChannelDone(FADE_BLACK)) GAMELOOP_SetFadeChannel(FADE_BLACK, 100, timing.fadeFrames);
    if (d.pendingEvent176) {
        d.pendingEvent176 = 0;
        PLAYER_Post<kMsgRemoveAllSlots>();
        if (player) PHYSOB_TriggerEvent(player, 176, 255, 0, nullptr);
        SOUND_MuteListedGroups(1);
    }
}

void PlayerStateDeath::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    // The fade decides the end. A black screen spends whatever countdown is left, so the default
    // kind can finish after its 90 fade frames with most of 1800 unused, while a countdown that
    // runs out first waits for the black. The finish is repeated on later frames for as long as
    // she stays in this state.
    if (GAMELOOP_IsFadeChannelDone(FADE_BLACK)) d.stateScalar = 0.0f;
    if (d.stateScalar <= 0.0f) {
        if (!GAMELOOP_IsFadeChannelDone(FADE_BLACK)) return;
        PLAYER_DeathFinished();
    }
    d.stateScalar -= FrameTime();
}

StateMessage* PlayerStateDeath::HandleMessage(StateContext*, StateMessage* message) {
    Instance* player = owner->instance;
    switch (message->code) {
    // No further damage, death or knock-back.
    case kMsgHit:
    case kMsgRemoveWithCarried:
    case kMsgKill:
    case MSG_ActionPressed(83):
    case MSG_ActionPressed(84):
    case MSG_ActionPressed(85):
    case kMsgKnockBack:
    case kMsgLook:
    case kMsgScriptEvent:
    case kMsgObjectEvents:
    case kMsgWaterStatus:
        return nullptr;
    case kMsgGoLimp:
        // The message can come during a death that began with an animation; the test keeps a
        // second ragdoll from being built.
        if (!RAGDOLL_GetInstanceRagdoll(player)) GoLimp(owner->data, player);
        return nullptr;
    case kMsgGroundPressed:
    case kMsgGroundSteep:
        // Relaunched with the velocity she already has, so ground she cannot rest on does not stop
        // her body.
        if (player)
            PLAYER_LaunchWithVelocity(player, kPlayerGravity, player->velocity.x, player->velocity.y,
                                      player->velocity.z);
        gPlayerMotionMode = 10;
        return nullptr;
    case kMsgNoGround:
        gPlayerMotionMode = 10;
        return nullptr;
    case kMsgGroundPlain:
        gPlayerMotionMode = 3;
        // On plain ground gravity is turned off and the body stays where it lies.
        if (player) PLAYER_SetGravity(player, 0.0f);
        return nullptr;
    // An animation's end finishes the death at once, without waiting for the countdown or the
    // black screen.
    case kMsgAnimEnd:
    case kMsgAnimEvent5:
        PLAYER_DeathFinished();
        return nullptr;
    default:
        return message;
    }
}

void PlayerStateDeath::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    if (d.stateFlag && player && player->anim && kOverlaySection < player->anim->count)
        player->anim->sections[kOverlaySection].weight = 0.0f;
    // Pairs with the muting in Enter and runs whether or not an overlay was shown.
    SOUND_MuteListedGroups(0);
}

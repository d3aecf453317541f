/*
 * Plays out the holds in which she is seized, choked or pinned. The seize, local 49, counts
 * animation events as bites while her struggling adds up: enough struggle hands its record to 50,
 * a finishing animation can hand it to 51, and otherwise a throw or LeaveHold ends it. The choke
 * (52) and the pin (53) stand apart, each with its own record and its own way to win free.
 * Entering a hold from outside takes control mode and the upper layer away from her, and Exit
 * gives them back, so each change made in Enter needs its counterpart there. Paired animations
 * need a live attacker, who is validated anew at each use.
 */
#include "player/states/held_states.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "core/game_variables.h"
#include "core/math/angles.h"
#include "fx/player_overlay.h"
#include "objects/physob_events.h"
#include "platform/pc/controllers.h"
#include "player/blend/interpo_blend.h"
#include "player/motion/control_modes.h"
#include "player/player.h"
#include "player/player_anim.h"
#include "player/player_damage.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_routines.h"
#include "player/player_tuning.h"
#include "player/swim_motion.h"
#include "ui/hud/fade_groups.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/messages/message_catalogue.h"
#include "player/player_messages.h"

namespace {

constexpr int32_t kLocalDeath = 16;
constexpr int32_t kLocalSwimD = 21;
constexpr int32_t kLocalGroundMove = 33;
// Locals 50 and 51 are PlayerStateGrabbedB and PlayerStateGrabbedC below; both expect a
// SeizeRecord pointer as their state data.
constexpr int32_t kLocalBreakFree = 50;
constexpr int32_t kLocalThrown = 51;

// The value a message timer carries at the moment of the blow: GrabbedB strikes back on it and
// GrabbedC is thrown on it. Timers with another value pass through.
constexpr int32_t kStrikeTimer = 10;
constexpr uintptr_t kDeathKindRagdoll = 3;
constexpr uintptr_t kDeathKindDrowned = 1;

// What the attacker is told in kMsgHoldEnded.
constexpr uint32_t kEndedByFinish = 0;
constexpr uint32_t kEndedFree = 1;
constexpr uint32_t kEndedInWater = 2;

// The seize and pin masks both contain 0x400, the bit the exits clear.
constexpr uint32_t kMoveHeld = 0x400;
constexpr uint32_t kMoveSeized = 0x440;
constexpr uint32_t kMoveSeizedAway = 0x80000000u;
constexpr uint32_t kMovePinned = 0x408;
constexpr uint32_t kInstanceHeld = 0x20000000;
constexpr uint8_t kTrackerHeld = 0x10;
constexpr int16_t kBitingKind = 11;
constexpr int32_t kHitWeightByte = 117;

constexpr int32_t kFadeAir = 2;
constexpr int32_t kFadeStruggle = 21;
constexpr int32_t kDamageDrowning = 3;
constexpr int32_t kGameVarNoDamage = 42;
constexpr int32_t kPinAnim = 302;
constexpr uint32_t kPinEvent = 177;

// Compared with deflection times 100, so the stick must be pushed to at least 0.9 of its range.
constexpr float kFullDeflection = 90.0f;
// A record's struggleNeeded is multiplied by 100 before it is compared, so one swap counts as one
// unit. A stick swap and an axis swap in the same frame earn 175, less than the 200 they would
// earn in separate frames.
constexpr int32_t kSwapValue = 100;
constexpr int32_t kBothSwaps = 175;
constexpr float kSwayStep = 0.5f;

constexpr TuningField<int16_t> kDrownPercent{368};
constexpr TuningField<int16_t> kDrownInterval{370};
constexpr TuningField<int32_t> kKnockbackHeight{2588};
constexpr TuningField<uint16_t> kChokeAnim{2606};
constexpr TuningField<int32_t> kPinHoldValue{800};

void SetState(int32_t local, uintptr_t data = 0) {
    if (g_playerStateMachine) PLAYER_SetState(g_playerStateMachine, local, data);
}

bool InWater(const PlayerData& d) {
    return (d.contactFlags & PLAYERSTATUS_IN_WATER) != 0;
}

// The way out of every hold: swimming on below in water, else standing.
void LeaveHold(const PlayerData& d) {
    SetState(InWater(d) ? kLocalSwimD : kLocalGroundMove);
}

// Callers must expect null: the attacker can be gone by the time a message or a frame comes round,
// and the hold still has to run to its end.
Instance* Live(const Ptr32<Instance>& instance) {
    return instance.Raw() ? INSTANCE_Validate(instance.Get()) : nullptr;
}

// The attacker's object is passed along with the entry; with no attacker the animation is still
// started, with a null object.
void PlayPaired(Instance* player, const Ptr32<AnimEntry>& entry, const Instance* attacker) {
    PLAYER_PlayAnimOnLayer(player, entry.Get(), attacker ? attacker->object : nullptr, 0, 0);
}

void Tell(Instance* attacker, uint32_t how) {
    if (attacker) MSG_Post<kMsgHoldEnded>(attacker, int32_t(how));
}

// The first word of an object's own data: an attacker of kind 11 kills
// with a ragdoll.
bool IsBitingKind(const Instance* attacker) {
    const ObjectData* object = attacker ? attacker->object : nullptr;
    const uint8_t* data = object ? object->dataBlock.Get() : nullptr;
    // Stays 0 when there is no attacker or no data, so an attacker who is gone counts as not
    // biting.
    int16_t kind = 0;
    if (data) memcpy(&kind, data, sizeof kind);
    return kind == kBitingKind;
}

// Only posts the message. It changes no state itself, so a caller that uses it stays in its hold
// until something else moves her on.
void KnockHerBack(const Instance* attacker, float height, float heading, float elevation, int32_t marker) {
    PLAYER_Post<kMsgKnockBack>(
        static_cast<const ReactionPayload*>(PLAYER_NewKnockBackRecord(attacker, height, heading, elevation, marker)));
}

// The throw at the end of the bites: away from the attacker.
void Throw(const SeizeRecord& r, const Instance* attacker, const Instance* player, bool groundPlane) {
    Vector from = attacker->position;
    // Levels the two points, so a difference in height between them cannot enter the heading.
    if (groundPlane) from.z = player->position.z;
    const float heading = MATH_HeadingBetweenPoints(from, player->position);
    // The record's elevation becomes a fraction of a full turn: 60 gives 0.1667, the same value
    // the choke passes when it lets her go.
    KnockHerBack(attacker, float(r.throwHeight), heading, float(r.throwElevation) / 360.0f, -2);
}

bool HealthOn() {
    return (g_gameTracker.gameFlags & kGameFlagHealthActive) != 0;
}

// A frame of held breath: the air runs (unless frozen) and shows; a full
// drowning interval below empty costs the tuning's share of her health.
void HoldBreath() {
    PlayerData* d = gPlayer;
    if (!d) return;
    PLAYER_DrainAir(false);
    PLAYER_ShowAir();
    HUD_TriggerFadeGroup(kFadeAir);
    // With the air frozen the meter still shows, but the drowning damage below is never reached.
    if (GAMEVAR_Get(kGameVarAirFrozen) != 0.0f) return;
    const PlayerTuning& t = g_playerTuningBlock;
    const float interval = float(t.Get(kDrownInterval));
    if (d->air > -interval) return;
    // Adding the interval back, rather than setting zero, keeps the remainder and spaces the
    // damage evenly. With an interval of 60, air at -61 costs health once and goes on from -1.
    // This happens even when health is switched off.
    d->air += interval;
    if (HealthOn())
        PLAYER_ApplyDamage(PLAYER_GetMaxHealth() * float(t.Get(kDrownPercent)) * 0.01f, kDamageDrowning, nullptr);
}

// Writes the weight to the base section, or to the first section if the instance has no base one.
// Does nothing for a null instance, so a lost attacker needs no check by the caller.
void SetLayerWeight(Instance* instance, float weight) {
    AnimSection* section = instance ? PLAYER_BaseSection(instance) : nullptr;
    if (!section && instance && instance->anim && instance->anim->count > 0) section = &instance->anim->sections[0];
    if (section) section->weightParams[1] = weight;
}

const ControllerState* Pad() {
    return PAD_GetController(0);
}

}  // namespace

// Returns what this frame's input adds to the struggle: 0, 100 or 175. Only a change of side
// counts, so the memory must last from frame to frame and be cleared when a new hold begins;
// holding the stick to one side earns once.
int32_t PLAYER_StruggleStep(StruggleMemory* memory, const StruggleInput& input) {
    const float a = input.stickAngle;
    const bool full = input.stickMagnitude >= kFullDeflection;
    int32_t waggle = 0;
    // A fresh memory matches neither half, so the first full push counts whichever way it goes.
    if (full && a >= 0.0f && a <= 180.0f && memory->lastHalf != 2) {
        memory->lastHalf = 2;
        waggle = kSwapValue;
    } else if (full && a >= 180.0f && a <= 360.0f && memory->lastHalf != 1) {
        memory->lastHalf = 1;
        waggle = kSwapValue;
    }
    int32_t press = 0;
    // The axis must reach exactly -1 or 1; anything between earns nothing and leaves the
    // remembered direction as it was.
    if (input.axis2 == -1.0f && memory->lastDirection != 2) {
        memory->lastDirection = 2;
        press = kSwapValue;
    } else if (input.axis2 == 1.0f && memory->lastDirection != 1) {
        memory->lastDirection = 1;
        press = kSwapValue;
    }
    return waggle > 0 && press > 0 ? kBothSwaps : waggle + press;
}

// --- Local 49: the hold ----------------------------------------------------------------

void PlayerStateGrabbedA::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    // Coming from a message or from another state, the data is read as a seize record and copied.
    // Without one the record keeps its former contents.
    if (const SeizeRecord* r = MSG_Read<kMsgSeized>(kMsgSeized.code, message.data)) record = *r;
    Instance* attacker = Live(record.attacker);
    // Stores the validated result, so an attacker already gone is null from here on.
    record.attacker = attacker;
    struggle = 0;
    memory = StruggleMemory{};
    sway = 0.0f;
    gPlayerMoveFlags |= kMoveSeized;
    if (player) PLAYER_SetControlMode(player, 0);
    PLAYER_SetUpperLayerActive(false);
    PlayPaired(player, record.seizeAnim, attacker);
    bites = 0;
    notifyOnExit = 1;
    d.swimSpeedRate = 0.0f;
    d.waveOffset = 0.0f;
    d.riseToSurface = 0;
    if (player) {
        player->velocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        player->acceleration = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    g_gameTracker.playerFlags |= kTrackerHeld;
    if (IsBitingKind(attacker)) {
        if (player) player->flags |= kInstanceHeld;
    } else {
        gPlayerMoveFlags |= kMoveSeizedAway;
    }
}

void PlayerStateGrabbedA::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    const PlayerStick* stick = g_playerStateMachine ? &g_playerStateMachine->stick : nullptr;
    const ControllerState* pad = Pad();
    const float axis2 = pad ? pad->GetAxis(2) : 0.0f;
    const StruggleInput input{stick ? stick->angle * kMathDegreesPerRadian : 0.0f, stick ? stick->deflection * 100.0f : 0.0f,
                              axis2};
    const int32_t gained = PLAYER_StruggleStep(&memory, input);

    // Stick and axis add up and are then limited, so both pushed the same way lean no further than
    // one alone.
    const float stickX = stick ? std::clamp(stick->x, -1.0f, 1.0f) : 0.0f;
    const float wanted = std::clamp(stickX + std::clamp(axis2, -1.0f, 1.0f), -1.0f, 1.0f);
    // Moves at most 0.5 a frame: a swing from -1 to 1 takes four frames, through -0.5, 0 and 0.5.
    // Both bodies get the same weight so that their paired animations lean together.
    sway = std::clamp(std::clamp(wanted, sway - kSwayStep, sway + kSwayStep), -1.0f, 1.0f);
    SetLayerWeight(player, sway);
    SetLayerWeight(Live(record.attacker), sway);

    // The total never decays. It stops at 32767 instead of wrapping, so a struggleNeeded above 327
    // could not be reached.
    struggle = int16_t(std::min<int32_t>(struggle + gained, INT16_MAX));
    const int32_t needed = record.struggleNeeded;
    // With struggleNeeded at 5 she needs 500: five single swaps, or three double ones (525). Zero
    // means struggling cannot free her, and the struggle display below stays off too.
    if (needed > 0 && struggle > 0 && struggle >= needed * 100) {
        // Hands over this state's own record by address; the next state's Enter copies it.
        SetState(kLocalBreakFree, reinterpret_cast<uintptr_t>(&record));
        return;
    }
    // Repeated each frame so that no motion builds up while the attacker holds her.
    if (player) {
        player->velocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        player->acceleration = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    if (d.waterFlags & kWaterMediumDeep) HoldBreath();
    if (needed > 0) HUD_TriggerFadeGroupIfEnabled(kFadeStruggle);
}

// Animation events drive the bites, and losing the ground or touching water must not end the hold,
// so those messages stop here. Going limp is swallowed too, but from a biting attacker it turns
// into a ragdoll kill.
StateMessage* PlayerStateGrabbedA::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    Instance* attacker = Live(record.attacker);
    switch (message->code) {
    case kMsgGoLimp:
        if (IsBitingKind(attacker)) PLAYER_Post<kMsgKill>(int32_t(kDeathKindRagdoll));
        return nullptr;
    case kMsgNoGround:
    case kMsgWaterStatus:
        return nullptr;
    case kMsgAnimEnd:
    case kMsgAnimLooped:
    case kMsgAnimEvent5:
        break;
    default:
        return message;
    }
    // Counts events, not damage. With biteCount 3, event 0 starts the bite animation, events 1 and
    // 2 hurt her, and event 3 plays the finish. Any event after that, or event 3 itself without a
    // finish, throws her or lets her go.
    const int32_t n = bites++;
    const int32_t last = record.biteCount;
    const bool breakFree = record.breakFreeAnim.Raw() != 0;
    const bool harmless = GAMEVAR_Get(kGameVarNoDamage) != 0.0f;
    if (n == 0 && last > 0) {
        PlayPaired(player, record.biteAnim, attacker);
    } else if (n >= 1 && n < last) {
        // Applies only if the record has a break-free animation or damage is switched off by the
        // game variable; otherwise even a bite that empties her health is dealt as usual.
        if ((breakFree || harmless) && d.health <= record.biteDamage) {
            // This bite would kill: the finish plays out instead.
            PlayPaired(player, record.finishAnim, attacker);
            Tell(attacker, kEndedByFinish);
            SetState(kLocalThrown, reinterpret_cast<uintptr_t>(&record));
        } else {
            PLAYER_DamageIfEnabled(record.biteDamage);
        }
    } else if (n == last && record.finishAnim.Raw()) {
        PlayPaired(player, record.finishAnim, attacker);
        Tell(attacker, kEndedByFinish);
        // GrabbedC then throws her on its timer. Without a break-free animation this state stays,
        // and the next event falls through to the throw or the release below.
        if (breakFree) SetState(kLocalThrown, reinterpret_cast<uintptr_t>(&record));
    } else if (record.throwHeight > 0) {
        Tell(attacker, kEndedFree);
        if (attacker && player) Throw(record, attacker, player, false);
    } else {
        LeaveHold(d);
    }
    return nullptr;
}

void PlayerStateGrabbedA::Exit(StateContext*, const StateMessage&) {
    Instance* player = owner->instance;
    gPlayerMoveFlags &= ~kMoveHeld;
    if (player) PLAYER_SetControlMode(player, 1);
    PLAYER_SetUpperLayerActive(true);
    Instance* attacker = Live(record.attacker);
    if (notifyOnExit) Tell(attacker, kEndedByFinish);
    g_gameTracker.playerFlags &= uint8_t(~kTrackerHeld);
    if (player && IsBitingKind(attacker)) player->flags &= ~kInstanceHeld;
}

// --- Locals 50 and 51: breaking free and thrown off ------------------------------------------

namespace {

// Both end on the next animation event; in water the attacker hears of it.
StateMessage* EndOnAnimEvent(const PlayerData& d, const SeizeRecord& r) {
    // Must come before LeaveHold, while the record still belongs to the running state.
    if (InWater(d)) Tell(Live(r.attacker), kEndedInWater);
    LeaveHold(d);
    return nullptr;
}

// Takes her from the game tracker because, as a free function, it has no owner to ask.
void ExitHeldPhase() {
    gPlayerMoveFlags &= ~kMoveHeld;
    if (Instance* player = g_gameTracker.playerInstance.Get()) PLAYER_SetControlMode(player, 1);
    PLAYER_SetUpperLayerActive(true);
}

}  // namespace

void PlayerStateGrabbedB::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    if (const SeizeRecord* r = MSG_Read<kMsgSeized>(kMsgSeized.code, message.data)) record = *r;
    Instance* attacker = Live(record.attacker);
    record.attacker = attacker;
    gPlayerMoveFlags |= kMoveHeld;
    d.grabValue = float(record.breakFreeValue);
    // Without an animation there would be no event to end this state, so she leaves at once and
    // the attacker is not told that she broke free.
    if (record.breakFreeAnim.Raw()) {
        PlayPaired(owner->instance, record.breakFreeAnim, attacker);
        Tell(attacker, kEndedFree);
    } else {
        LeaveHold(d);
    }
}

StateMessage* PlayerStateGrabbedB::HandleMessage(StateContext*, StateMessage* message) {
    const PlayerData& d = owner->data;
    switch (message->code) {
    case kMsgMessageTimer:
        if (MSG_Read<kMsgMessageTimer>(*message) != kStrikeTimer) return message;
        // The counter blow lands only out of water and only on an attacker who still exists; the
        // timer is consumed either way.
        if (Instance* attacker = Live(record.attacker); attacker && !InWater(d))
            MSG_Post<kMsgHit>(attacker, MSG_NewHit(owner->instance, attacker, 0, float(record.counterHit), 0, 0, 0, -1, 0,
                                                   0, -1, 0, nullptr, nullptr, 255, -1, 0, nullptr, 0, 1.0f));
        return nullptr;
    case MSG_ActionPressed(125):
        return nullptr;
    case kMsgAnimEnd:
    case kMsgAnimLooped:
    case kMsgAnimEvent5:
        return EndOnAnimEvent(d, record);
    default:
        return message;
    }
}

void PlayerStateGrabbedB::Exit(StateContext*, const StateMessage&) {
    ExitHeldPhase();
    owner->data.grabValue = 0.0f;
}

// Starts no animation: GrabbedA has already played the finish, and this state waits for its timer
// and its end.
void PlayerStateGrabbedC::Enter(StateContext*, const StateMessage& message) {
    if (const SeizeRecord* r = MSG_Read<kMsgSeized>(kMsgSeized.code, message.data)) record = *r;
    record.attacker = Live(record.attacker);
    gPlayerMoveFlags |= kMoveHeld;
    owner->data.grabValue = float(record.throwValue);
}

StateMessage* PlayerStateGrabbedC::HandleMessage(StateContext*, StateMessage* message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    switch (message->code) {
    case kMsgMessageTimer:
        if (MSG_Read<kMsgMessageTimer>(*message) != kStrikeTimer) return message;
        if (Instance* attacker = Live(record.attacker); attacker && player && !InWater(d))
            Throw(record, attacker, player, true);
        // The damage does not depend on the throw: she takes it in water or with the attacker
        // gone, as long as health is on.
        if (HealthOn()) {
            PLAYER_DamageIfEnabled(record.throwDamage);
            if (d.health <= 0.0f) PLAYER_Post<kMsgKill>(int32_t(kDeathKindRagdoll));
        }
        return nullptr;
    case MSG_ActionPressed(125):
        return nullptr;
    case kMsgAnimEnd:
    case kMsgAnimLooped:
    case kMsgAnimEvent5:
        return EndOnAnimEvent(d, record);
    default:
        return message;
    }
}

void PlayerStateGrabbedC::Exit(StateContext*, const StateMessage&) {
    ExitHeldPhase();
}

// --- Local 52: the choke -----------------------------------------------------------------

void PlayerStateGrabbedD::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    if (const ChokeRecord* r = MSG_Read<kMsgChoked>(kMsgChoked.code, message.data)) record = *r;
    Instance* attacker = Live(record.attacker);
    record.attacker = attacker;
    finished = 0;
    choking = 0;
    hits = 0;
    if (player) {
        PLAYER_SetControlMode(player, 0);
        player->flags |= kInstanceHeld;
    }
    PLAYER_SetUpperLayerActive(false);
    // Starting from empty, the first drowning damage comes one full interval after the choking
    // begins.
    d.air = 0.0f;
    GAMEVAR_Set(kGameVarAirShown, 0.0f, false);
    PlayPaired(player, record.seizeAnim, attacker);
}

void PlayerStateGrabbedD::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    // Set by the first animation end after the seize, so she loses no air while being caught.
    if (choking) {
        HoldBreath();
        // Checked right after HoldBreath, which may just have taken her last health; returning
        // here keeps the choke animation from starting over her death.
        if (d.health <= 0.0f) {
            gPlayerMotionMode = 3;
            if (player) player->velocity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
            SetState(kLocalDeath, kDeathKindDrowned);
            return;
        }
        if (player) {
            PLAYER_PlayLayerAnim(player, g_playerTuningBlock.Get(kChokeAnim));
            if (player->anim && player->anim->count > 1) player->anim->sections[1].weight = 1.0f;
        }
    }
    // The finished flag lets the release play only once, though hits stays above the limit. A
    // hitsNeeded of zero means hits never free her.
    if (record.hitsNeeded > 0 && hits >= record.hitsNeeded && !finished) {
        Instance* attacker = Live(record.attacker);
        PlayPaired(player, record.releaseAnim, attacker);
        finished = 1;
        choking = 0;
        PLAYER_SetUpperLayerActive(false);
        Tell(attacker, kEndedByFinish);
    }
}

// The same animation event has two meanings: before the release it starts or restarts the choking
// loop, after it she is knocked back. kMsgAnimLooped is not caught, unlike in the seize.
StateMessage* PlayerStateGrabbedD::HandleMessage(StateContext*, StateMessage* message) {
    switch (message->code) {
    case kMsgWeaponFired: {
        // A hit counts its weight: the byte the hitter's object data keeps,
        // or 1.
        int32_t weight = 1;
        const Instance* hitter = INSTANCE_Validate(MSG_Read<kMsgWeaponFired>(*message));
        const uint8_t* data = hitter && hitter->object ? hitter->object->dataBlock.Get() : nullptr;
        // Replaces the default even when the byte is 0, and such a hit adds nothing.
        if (data) weight = data[kHitWeightByte];
        hits = int16_t(std::min<int32_t>(hits + weight, INT16_MAX));
        return nullptr;
    }
    case kMsgNoGround:
        return nullptr;
    case kMsgAnimEnd:
    case kMsgAnimEvent5:
        if (finished) {
            PLAYER_SetUpperLayerActive(false);
            KnockHerBack(nullptr, float(g_playerTuningBlock.Get(kKnockbackHeight)), 0.0f, 0.16666667f, -1);
        } else {
            PLAYER_SetUpperLayerActive(true);
            choking = 1;
            PlayPaired(owner->instance, record.loopAnim, Live(record.attacker));
        }
        return nullptr;
    default:
        return message;
    }
}

void PlayerStateGrabbedD::Exit(StateContext*, const StateMessage&) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    gPlayerMoveFlags &= ~kMoveHeld;
    if (player) {
        PLAYER_SetControlMode(player, 1);
        player->flags &= ~kInstanceHeld;
    }
    // Undoes the emptying done in Enter; otherwise she would go on with the air the choke left
    // her.
    d.air = float(g_playerTuningBlock.Get(kTuningFullAir));
    PLAYER_SetUpperLayerActive(true);
    choking = 0;
    // If the hold ends early, by death for instance, the release has not been played yet and is
    // started here.
    if (!finished) PlayPaired(player, record.releaseAnim, Live(record.attacker));
}

// --- Local 53: pinned ---------------------------------------------------------------------

void PlayerStateGrabbedE::Enter(StateContext*, const StateMessage& message) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    const PinRecord* r = MSG_Read<kMsgPinned>(kMsgPinned.code, message.data);
    // A missing record gives 0, which still takes one waggle because Process also asks for a count
    // above zero.
    required = r ? r->waggles : 0;
    lastSide = 0;
    count = 0;
    gPlayerMoveFlags |= kMovePinned;
    if (player) PLAYER_SetControlMode(player, 0);
    PLAYER_SetUpperLayerActive(false);
    if (d.blend) d.blend->Reset(true);
    if (player) PLAYER_PlayAnim(player, kPinAnim, -1, -1, -1, 0, 0);
    // The four slots hidden here are shown again in Exit; the two loops must cover the same range.
    for (int32_t i = 0; i < 4; ++i) PLAYER_Post<kMsgHideSlot>(i);
    FX_FreeEffectBuffers(&g_playerOverlay);
    if (player) player->holdValue = g_playerTuningBlock.Get(kPinHoldValue);
    if (player) PHYSOB_TriggerEvent(player, kPinEvent, 255, 0, nullptr);
}

void PlayerStateGrabbedE::Process(StateContext*, uintptr_t) {
    PlayerData& d = owner->data;
    Instance* player = owner->instance;
    PLAYER_SetUpperLayerActive(false);
    if (d.blend) d.blend->Reset(true);
    // Restarts the pin animation only if another has taken the base layer, since starting it every
    // frame would hold it at its beginning.
    if (player && PLAYER_GetLayerAnimIndex(0) != kPinAnim) PLAYER_PlayAnim(player, kPinAnim, -1, -1, -1, 0, 0);
    const PlayerStick* stick = g_playerStateMachine ? &g_playerStateMachine->stick : nullptr;
    const float a = stick ? stick->angle * kMathDegreesPerRadian : 0.0f;
    const bool full = stick && stick->deflection * 100.0f >= kFullDeflection;
    int16_t side = 0;
    // Two separate sectors, each 90 degrees wide, so a push between them counts for neither. With
    // three waggles required, pushes at 90, 270 and 90 free her, while staying at 90 counts once.
    if (full && a >= 45.0f && a <= 135.0f && lastSide != 2) side = 2;
    if (full && a >= 225.0f && a <= 315.0f && lastSide != 1) side = 1;
    if (side) {
        ++count;
        lastSide = side;
        if (player) PHYSOB_TriggerEvent(player, kPinEvent, 255, 0, nullptr);
    }
    if (count >= required && count > 0) {
        SetState(kLocalGroundMove);
        return;
    }
    HUD_TriggerFadeGroupIfEnabled(kFadeStruggle);
}

// Animation ends are swallowed because only the waggle count in Process may release her.
StateMessage* PlayerStateGrabbedE::HandleMessage(StateContext*, StateMessage* message) {
    switch (message->code) {
    case kMsgNoGround:
    case kMsgAnimEnd:
    case kMsgAnimLooped:
        return nullptr;
    default:
        return message;
    }
}

void PlayerStateGrabbedE::Exit(StateContext*, const StateMessage&) {
    Instance* player = owner->instance;
    gPlayerMoveFlags &= ~kMoveHeld;
    if (player) PLAYER_SetControlMode(player, 1);
    for (int32_t i = 0; i < 4; ++i) PLAYER_Post<kMsgShowSlot>(i);
    PLAYER_SetUpperLayerActive(true);
}

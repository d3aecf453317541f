/*
 * Turns hit records into lost health, knock-back messages and hit states, and looks after her
 * health through reset, healing and death. A hit enters at PLAYER_ReceiveHit, which passes it on,
 * drops it, applies its damage alone, or applies the damage and then picks a reaction.
 * PLAYER_ApplyDamage decides whether the hit counts, and PLAYER_SubtractHealth changes the number
 * and publishes it. These steps share the hurt timer, hurt kind and attacker in gPlayer: a hit
 * writes them, the next hit is judged by them, and PLAYER_DamageTick runs the timer down and posts
 * the kill message once health is gone.
 */
#include "player/player_damage.h"

#include <bit>
#include <initializer_list>
#include <cmath>
#include <cstdio>

#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "camera/camera.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/math/angles.h"
#include "platform/host/host.h"
#include "platform/pc/force_feedback.h"
#include "physics/rigid_body.h"
#include "player/interaction_contacts.h"
#include "player/player.h"
#include "player/player_machine.h"
#include "player/player_tuning.h"
#include "player/states/interaction_actions.h"
#include "player/states/state_routines.h"
#include "ui/hud/fade_groups.h"
#include "world/eventcode/service_arguments.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/messages/message_catalogue.h"
#include "player/player_messages.h"

namespace {

constexpr int32_t kGameVarHealth = 63;
constexpr int32_t kGameVarHealthAtReset = 64;
constexpr int32_t kGameVarNoDamage = 42;
constexpr int32_t kFadeGroupHealth = 1;
constexpr int32_t kFadeGroupHealing = 17;
constexpr uint32_t kTrackerNoVibration = 0x20000;  // debugFlags
constexpr uint8_t kPlayerFlagHealthFloor = 0x2;    // the tracker's playerFlags
constexpr uint32_t kGlobalFlagDeathDone = 0x80000;
constexpr uint32_t kEventFlagKilled = 0x8000;
constexpr float kHitTimerOnHit = 7.0f;
constexpr int32_t kRumbleDuration = 9000;
constexpr int32_t kStateDeath = 16;
constexpr int32_t kStateKnockdown = 12;
constexpr int32_t kStateTurnWheel = 44;
constexpr float kDefaultPushPitch = 1.0f / 6.0f;

// Indexed by damage type. While the hurt timer runs, a new hit must rank strictly above the last
// one to cost health: type 3 (4) gets through after type 2 (2), but type 4 (4) does not after type
// 3 (4). Types 7 and 10 skip that test in PLAYER_ApplyDamage.
constexpr int32_t kPriorities[kDamageTypeCount] = {0, 1, 2, 4, 4, 0, 3, 5, 4, 4, 5, 1, 1, 4, 1};

bool HealthActive() {
    return (g_gameTracker.gameFlags & kGameFlagHealthActive) != 0;
}

bool Invulnerable() {
    return (gPlayerMoveFlags & PLAYERMOVE_INVULNERABLE) != 0;
}

Instance* Player() {
    return g_gameTracker.playerInstance;
}

// Without a state machine the answer is -1, which equals none of the state numbers compared here.
int32_t TopIndex() {
    return g_playerStateMachine ? g_playerStateMachine->TopIndex() : -1;
}

// The game variable is a copy of gPlayer->health, so every change of health has to be followed by
// this call or the two drift apart.
void PublishHealth() {
    GAMEVAR_Set(kGameVarHealth, gPlayer->health, true);
}

// Writes a debug line only if health really moved; a negative type leaves the number out of the
// line.
void NoteChange(float before, const char* why, int32_t type) {
    if (gPlayer->health == before) return;
    char line[96];
    if (type >= 0)
        snprintf(line, sizeof line, "Player health: %.1f -> %.1f (%s %d)\n", double(before), double(gPlayer->health),
                 why, int(type));
    else
        snprintf(line, sizeof line, "Player health: %.1f -> %.1f (%s)\n", double(before), double(gPlayer->health),
                 why);
    HOST_DebugOutput(line);
}

const GeneralDifficultyRow* DifficultyRow() {
    const GeneralDifficultyRow* row = GENERAL_GetDifficultyRow(GAMEVAR_GetDifficultyIndex());
    // One flag for the whole run, shared by both factor functions, so a missing table warns once
    // and not on each hit.
    static bool s_warned;
    if (!row && !s_warned) {
        s_warned = true;
        EVENT_Warn("the general data has no difficulty rows; the player's health and damage factors are 1.0");
    }
    return row;
}

// The reaction record carries its floats in integer words. The bit pattern is kept, not the
// rounded value: 0.125f travels as 0x3E000000, where a plain conversion would give 0.
int32_t Bits(float value) {
    return std::bit_cast<int32_t>(value);
}

// A knock-back record for message 0x200007: the pusher, its speed, heading
// and pitch, and the fixed limits of a hit.
ReactionPayload* KnockBackRecord(const Instance* source, float speed, float heading, float pitch) {
    return PLAYER_NewKnockBackRecord(source, speed, heading, pitch, -1);
}

}  // namespace

ReactionPayload* PLAYER_NewKnockBackRecord(const Instance* source, float speed, float heading, float pitch,
                                           int32_t marker) {
    return MSG_NewReaction(source, Bits(speed), Bits(heading), Bits(pitch), marker, gPlayer ? gPlayer->hitCounter : 0,
                           0, 0, 0, Bits(0.125f), Bits(400.0f), Bits(400.0f), Bits(0.25f), Bits(32000.0f),
                           Bits(-32000.0f), Bits(32000.0f), 0, 0);
}

ReactionPayload* PLAYER_NewImpactReaction(const Instance* player, int32_t word) {
    const PlayerTuning& t = g_playerTuningBlock;
    return MSG_NewReaction(player, Bits(float(t.Get(kTuningImpactSpeed))), Bits(player->rotation.z),
                           Bits(float(t.Get(kTuningImpactSpin)) / 360.0f), -1, word, 0, 0, 0, Bits(0.125f),
                           Bits(400.0f), Bits(400.0f), Bits(0.25f), Bits(32000.0f), Bits(-32000.0f), Bits(32000.0f),
                           0, 0);
}

namespace {

void PostKnockBack(const ReactionPayload* record) {
    PLAYER_Post<kMsgKnockBack>(record);
}

// A heavy hit: the source says how it pushes her, or the push is taken from
// what it is.
void HeavyKnockBack(Instance* source, float amount, Instance* player) {
    // The source gets the first say. The request starts zeroed and is read straight after the
    // post, so a receiver has to fill it in during the call; one that stays unfilled leads to the
    // computed push below.
    auto* request = static_cast<ReactionRequest*>(MSG_Alloc(sizeof(ReactionRequest)));
    *request = ReactionRequest{};
    if (source) MSG_Post<kMsgReactionRequest>(source, request);
    const PlayerTuning& t = g_playerTuningBlock;
    if (request->filled) {
        PostKnockBack(KnockBackRecord(source, request->speed, request->heading, request->pitch));
        return;
    }
    // With nobody to push her there is no direction to take, so the hit ends without a knock-back.
    if (!source) return;
    // Two equal points give no heading between them, so the way the source faces is used instead.
    const bool coincide = source->position.x == player->position.x && source->position.y == player->position.y;
    const float heading = coincide ? source->rotation.z : MATH_HeadingBetweenPoints(source->position, player->position);
    const RigidBody* body = source->physicsBody;
    // A body with a positive inverse mass can be moved, and its push grows with the damage: a
    // factor of 2 and an amount of 30 give a speed of 60. A source without such a body pushes at
    // the fixed default speed.
    const float speed = body && body->inverseMass > 0.0f ? t.Get(kTuningPushFactor) * amount : t.Get(kTuningPushDefaultSpeed);
    PostKnockBack(KnockBackRecord(source, speed, heading, kDefaultPushPitch));
}

// Maps the damage type to a reaction; the type is rewritten on the way. Type 8 is graded by amount
// into 2, 1 or -1 (no reaction), and type 11 counts as 1. Type 1 knocks her down only if her touch
// flags allow it and otherwise does nothing, but in state 44 it falls through to the ordinary
// reaction B. The camera override ends in every case, even for -1.
void Reaction(const HitPayload* record, int32_t type, float amount, Instance* player) {
    Instance* source = record->source.Get();
    const PlayerTuning& t = g_playerTuningBlock;
    if (type == 8) {
        // The high limit has to be tested first: with limits of 20 and 50, an amount of 60 passes
        // both and must end as type 2.
        if (amount >= t.Get(kTuningHeavyHitHigh))
            type = 2;
        else if (amount >= t.Get(kTuningHeavyHitLow))
            type = 1;
        else
            type = -1;
    } else if (type == 11) {
        type = 1;
    }
    const Vector towards = source ? source->position : player->position;
    if (type == 9 || type == 13) {
        // A hit from another instance pushes along that instance's heading. Without one, or when
        // she is her own source, she is pushed backwards, half a turn from where she faces.
        const float heading = source && source != player ? source->rotation.z : player->rotation.z + kMathPi;
        if (type == 9)
            PostKnockBack(KnockBackRecord(source, t.Get(kTuningPushSpeed), heading,
                                          t.Get(kTuningPushPitch) * kMathRadiansPerDegree));
        PLAYER_ChangeStateToward(player, towards, t.Get(kTuningHitReactionA));
    } else if (type == 2) {
        HeavyKnockBack(source, amount, player);
    } else if (type == 1 && TopIndex() != kStateTurnWheel) {
        if (gPlayer->touchFlags & PLAYERTOUCH_KNOCKDOWN)
            PLAYER_SetState(g_playerStateMachine, kStateKnockdown, reinterpret_cast<uintptr_t>(record));
    } else if (type >= 0) {
        PLAYER_ChangeStateToward(player, towards, t.Get(kTuningHitReactionB));
    }
    CAMERA_EndOverrideModeOf(&g_camera);
}

// A hit the player's attack deals on: the attack's strength scales it.
struct PlayerAttackRecord {
    float strength;
    int32_t kind;
    int32_t flags;
    int32_t effect;
};

}  // namespace

int32_t PLAYER_DamagePriority(int32_t type) {
    return type >= 0 && type < kDamageTypeCount ? kPriorities[type] : 0;
}

float PLAYER_DifficultyHealthFactor() {
    const GeneralDifficultyRow* row = DifficultyRow();
    return row ? row->healthFactor : 1.0f;
}

float PLAYER_DifficultyDamageFactor() {
    const GeneralDifficultyRow* row = DifficultyRow();
    return row ? row->damageFactor : 1.0f;
}

float PLAYER_GetMaxHealth() {
    return g_playerTuningBlock.Get(kTuningMaxHealth) * PLAYER_DifficultyHealthFactor();
}

// Starts the damage counter again and writes the full health to both game variables, so the second
// keeps the value of the last reset while the first follows later changes.
void PLAYER_ResetHealth() {
    if (!gPlayer) return;
    gPlayer->damageCounter = 0.0f;
    gPlayer->health = PLAYER_GetMaxHealth();
    GAMEVAR_Set(kGameVarHealth, gPlayer->health, true);
    GAMEVAR_Set(kGameVarHealthAtReset, gPlayer->health, true);
}

// Caps at the maximum but does not look at the health flag; PLAYER_Heal adds that test, the fades
// and the debug line.
void PLAYER_AddHealth(float amount) {
    if (!gPlayer) return;
    gPlayer->health = std::fmin(gPlayer->health + amount, PLAYER_GetMaxHealth());
    PublishHealth();
}

void PLAYER_Heal(float amount) {
    if (!gPlayer || !HealthActive()) return;
    const float before = gPlayer->health;
    PLAYER_AddHealth(amount);
    const float maximum = PLAYER_GetMaxHealth();
    if (maximum <= gPlayer->health) gPlayer->health = maximum;
    PublishHealth();
    HUD_TriggerFadeGroup(kFadeGroupHealth);
    HUD_TriggerFadeGroup(kFadeGroupHealing);
    NoteChange(before, "heal", -1);
}

// The amount is scaled by difficulty unless raw: 20 at a factor of 1.5 takes 30, raw it takes 20.
// While game variable 42 is nonzero health stays as it is, but it is still published and shown.
void PLAYER_SubtractHealth(float amount, bool raw) {
    if (!gPlayer || Invulnerable()) return;
    PlayerData& d = *gPlayer;
    if (GAMEVAR_Get(kGameVarNoDamage) == 0.0f) {
        d.health -= raw ? amount : amount * PLAYER_DifficultyDamageFactor();
        // The refill comes before the floor, so with both switched on she returns to full health
        // and the floor of 1 finds nothing to do.
        if (d.health <= 0.0f && g_playerTuningBlock.Get(kTuningCannotDie)) d.health = PLAYER_GetMaxHealth();
        if (d.health <= 0.0f && (g_gameTracker.playerFlags & kPlayerFlagHealthFloor)) d.health = 1.0f;
    }
    PublishHealth();
    HUD_TriggerFadeGroup(kFadeGroupHealth);
}

void PLAYER_ApplyDamage(float amount, int32_t type, const HitPayload*) {
    if (!gPlayer || !HealthActive() || type == kDamageTypeGrab || Invulnerable()) return;
    PlayerData& d = *gPlayer;
    const bool raw = type == kDamageTypeFall;
    // During the hurt time a hit of equal or lower priority is refused whole: no health lost, no
    // rumble, and the timer is not restarted.
    if (type != kDamageTypeAlways && !raw && d.hurtTimer != 0.0f &&
        PLAYER_DamagePriority(type) <= PLAYER_DamagePriority(d.hurtKind))
        return;
    const float before = d.health;
    PLAYER_SubtractHealth(amount, raw);
    // The counter takes the unscaled amount, so at a factor of 1.5 a hit of 20 costs 30 health but
    // moves the counter by 20.
    d.damageCounter -= amount;
    if (!(g_gameTracker.debugFlags & kTrackerNoVibration) && type != kDamageTypeAlways)
        PADSHOCK_SetDirectMotor1(1, kRumbleDuration);
    d.hurtTimer = float(g_playerTuningBlock.Get(kTuningHurtTime));
    d.hurtKind = type;
    NoteChange(before, "damage type", type);
}

// The two flags are set before the test for gPlayer, so the death is marked even when there is no
// player data to empty.
void PLAYER_Kill() {
    g_playerGlobalFlags |= kGlobalFlagDeathDone;
    PLAYER_SetFlags(kEventFlagKilled);
    if (!gPlayer) return;
    gPlayer->contactFlags |= PLAYERSTATUS_DEAD;
    gPlayer->health = 0.0f;
}

void PLAYER_DamageTick(Instance*) {
    if (!gPlayer) return;
    PlayerData& d = *gPlayer;
    // Posted again on each tick until state 16 is on top, so a kill message that did not lead
    // there is followed by another.
    if (d.health <= 0.0f && TopIndex() != kStateDeath) PLAYER_Post<kMsgKill>(0);
    if (d.hurtTimer != 0.0f) {
        // The tracker's time step is fixed point: 4096 takes 1.0 off the timer.
        d.hurtTimer -= g_gameTracker.timeMultFixed / 4096.0f;
        if (d.hurtTimer <= 0.0f) {
            d.hurtTimer = 0.0f;
            // Forgetting the attacker together with the timer lets the same source cause a full
            // reaction again.
            d.attacker = nullptr;
        }
    }
}

Instance* PLAYER_HitTarget(const HitPayload* record) {
    if (!record || !record->data) return nullptr;
    // The record holds the target as a bare number, so it is checked against the live instances
    // before it is used as a pointer.
    return INSTANCE_Validate(reinterpret_cast<const void*>(uintptr_t(record->data)));
}

void PLAYER_ReceiveHit(const HitPayload* record) {
    Instance* player = Player();
    if (!record || !gPlayer || !player) return;
    PlayerData& d = *gPlayer;
    const int32_t type = record->kind;
    Instance* source = record->source.Get();
    Instance* target = PLAYER_HitTarget(record);
    // A grab attack changes no health; its holds are the attackers' own.
    if (type == kDamageTypeGrab) return;
    // A record aimed at someone else is her own attack landing. It goes on as a new hit with the
    // strength scaled by amount / 4096, so strength 10 and amount 2048 deal 5. Without an attack
    // record it is dropped; either way she loses nothing.
    if (target && target != player) {
        if (const auto* attack = static_cast<const PlayerAttackRecord*>(d.attackRecord)) {
            MSG_Post<kMsgHit>(target, MSG_NewHit(player, target, 0, attack->strength * record->amount / 4096.0f, 0,
                                                 0, 0, -1, attack->kind, record->wordE, attack->flags, 0, nullptr,
                                                 nullptr, 255, attack->effect, d.hitCounter, nullptr, 0, 1.0f));
            PLAYER_SendMeleeReaction(target, player, -1.0f, 0);
        }
        return;
    }
    if (type == 5) return;
    const bool hurting = d.hurtTimer != 0.0f;
    // Cases that may cost health but start no reaction: the move flag, a further hit from the
    // current attacker, a lower priority than the running hurt, or the top bit of byteH (0x80 and
    // up reads as negative).
    const bool noReaction = (gPlayerMoveFlags & PLAYERMOVE_NO_REACTION) ||
                            (hurting && (source == d.attacker ||
                                         PLAYER_DamagePriority(type) < PLAYER_DamagePriority(d.hurtKind))) ||
                            int8_t(record->byteH) < 0;
    if (noReaction) {
        PLAYER_ApplyDamage(record->amount, type, record);
        return;
    }
    // Drops the hit completely, damage included, when the running hurt has no known attacker or
    // the source is the one the grab guard names.
    if ((hurting && !d.attacker) || (d.grabGuard && source == d.grabGuardInstance)) return;
    d.hitTimer = kHitTimerOnHit;
    // The damage call makes its own tests, so a reaction can follow a hit that took no health, as
    // with equal priority from a second source. That source is then the attacker.
    PLAYER_ApplyDamage(record->amount, type, record);
    d.attacker = source;
    Reaction(record, type, record->amount, player);
}

void PLAYER_DebugHurt() {
    Instance* player = g_gameTracker.playerInstance;
    if (!player) return;
    const float base = g_playerTuningBlock.Get(kTuningMaxHealth);
    // A maximum of 110 gives 27.5, cut to 27, before the difficulty factor. Type 0 has the lowest
    // priority, so during a running hurt only the reaction below takes effect.
    PLAYER_ApplyDamage(float(MATH_TruncateToInt32(base * 0.25f)), 0, nullptr);
    PLAYER_ChangeStateToward(player, player->position, g_playerTuningBlock.Get(kTuningHitReactionB));
}

/*
 * Gives enemy object types 9 to 12 their own message and query handling and supplies the numbers
 * for the HUD's boss meter. ENEMY_InstallTypeCallbacks puts a message and a query callback in the
 * record; the type callbacks deal with a few codes and hand the others to ENEMY_HandleMessage or
 * ENEMY_HandleQuery. For types 10 to 12, messages change variant data in the record, and the
 * queries and meter providers read that same data back, so both sides must agree on each field.
 * The providers take no instance and go through BossReference, which must be set first. Aim
 * queries use AI_SolveIntercept and return a pointer into the record.
 */
#include "ai/enemy/boss_types.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_queries.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "world/instance/instance_messages.h"
#include "ai/enemy/type_variants.h"
#include "ai/behaviour/state_requests.h"
#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_anim_controller.h"
#include "ai/enemy/enemy_hits.h"
#include "ai/states/enemy_state_machine.h"
#include "ai/states/services/move_services.h"
#include "ai/states/services/voice_death.h"
#include "anim/anim_object_data.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "core/util/random.h"
#include "player/equipment/equipment.h"
#include "player/targets/aim_point.h"
#include "player/targets/target_lists.h"
#include "ui/hud/fade_groups.h"
#include "objects/projectiles/projectile.h"
#include "objects/weapons/weapon.h"
#include "ui/hud/hud.h"
#include "world/game_tracker.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"
#include "world/save/profile_data.h"
#include "world/save/saved_memory.h"
#include "world/units/object_format.h"
#include <cstring>

namespace {

// The live boss and its record; null when the reference has gone.
EnemyRecord* Boss(Instance** instance) {
    *instance = INSTANCE_RefGet(&BossReference);
    return *instance ? ENEMY_GetRecord(*instance) : nullptr;
}

// Leaves both outputs untouched when the tuning chain has no block 256, so the caller must give
// them starting values.
void WriteMeter(const EnemyRecord* r, float* meter, float* meterLimit) {
    if (!ENEMY_FindTuning256(r->chain.current)) return;
    *meter = r->tactical.meter;
    *meterLimit = r->tactical.meterLimit;
}

}  // namespace

// With no live boss the bar reads 1 of 1 and meter and meterLimit are not written. With one, the
// maximum is the base of the rolled health tuning, or 1 when that block is absent.
void ENEMY_BossMeterDefault(float* value, float* maximum, float* meter, float* meterLimit) {
    Instance* instance;
    const EnemyRecord* r = Boss(&instance);
    if (!r) {
        *value = *maximum = 1.0f;
        return;
    }
    const auto* rolled = reinterpret_cast<const TuningRolledValue*>(ENEMY_FindTuning048(r->chain.current));
    *value = r->health;
    *maximum = rolled ? rolled->base : 1.0f;
    WriteMeter(r, meter, meterLimit);
}

void ENEMY_BossMeterType9(float* value, float* maximum, float* meter, float* meterLimit) {
    ENEMY_BossMeterDefault(value, maximum, meter, meterLimit);
}

// Runs the bar backwards from damage taken: the maximum is six stage thresholds and the value is
// what damageMeter leaves of it. With a threshold of 100 the bar starts at 600, shows 500 when the
// first armour phase is entered, and 350 after the second, because that phase sets damageMeter to
// 250.
void ENEMY_BossMeterType11(float* value, float* maximum, float* meter, float* meterLimit) {
    Instance* instance;
    EnemyRecord* r = Boss(&instance);
    if (!r) {
        *value = *maximum = 1.0f;
        return;
    }
    const auto* t = reinterpret_cast<const TuningType11*>(ENEMY_FindTuning248(r->chain.current));
    const EnemyType11Data* d = ENEMY_GetType11Data(&r->variant);
    *maximum = t ? 6.0f * t->stageThreshold : 0.0f;
    *value = *maximum - (d ? d->damageMeter : 0.0f);
    WriteMeter(r, meter, meterLimit);
}

// Adds three pools into one bar: the finisher's health and the health of the two armour parts in
// values[0] and values[1]. The maximum takes the per-part tuning value twice plus the tuning word,
// so 300 and 500 give 2 * 300 + 500 = 1100.
void ENEMY_BossMeterType12(float* value, float* maximum, float* meter, float* meterLimit) {
    Instance* instance;
    EnemyRecord* r = Boss(&instance);
    if (!r) {
        *value = *maximum = 1.0f;
        return;
    }
    const auto* t = reinterpret_cast<const TuningType12*>(ENEMY_FindTuning252(r->chain.current));
    const EnemyType12Data* d = ENEMY_GetTypeVariant4(&r->variant);
    *value = d ? d->finisherHealth + d->values[0] + d->values[1] : 0.0f;
    *maximum = t ? 2.0f * t->value + float(t->word) : 0.0f;
    WriteMeter(r, meter, meterLimit);
}

// Types 9 and 10 share one provider. An instance without enemy data counts as type 0 and gets the
// default one.
BossMeterProvider ENEMY_BossMeterFor(Instance* instance) {
    const EnemyData* data = ENEMY_GetData(instance);
    switch (data ? data->objectType : 0) {
        case 9:
        case 10: return ENEMY_BossMeterType9;
        case 11: return ENEMY_BossMeterType11;
        case 12: return ENEMY_BossMeterType12;
        default: return ENEMY_BossMeterDefault;
    }
}

// The first 32-bit word of a message is its code. The reticle message is answered here and never
// reaches the general handler; a null message does go on to it.
uint64_t ENEMY_Type9Message(Instance* instance, const void* message) {
    if (message && static_cast<const uint32_t*>(message)[0] == kMsgReticle) return 1;
    return ENEMY_HandleMessage(instance, message);
}

uint64_t ENEMY_Type9Query(Instance* instance, uint32_t code) {
    return code == kQueryWeakPointTargetable ? 0 : ENEMY_HandleQuery(instance, code);
}

namespace {
constexpr uint8_t kSavedEventTimedHold = 0x40;

const TuningType10* Tuning10(const EnemyRecord* r) {
    return reinterpret_cast<const TuningType10*>(ENEMY_FindTuning(r->chain.current, 244));
}

Vector Minus(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
}

}  // namespace

// Accepts either the weapon itself or a projectile in flight. For a projectile the weapon is found
// through its launcher reference, so the result is null when the shot has neither record.
const WeaponData* ENEMY_ShotWeapon(Instance* shot) {
    if (!shot) return nullptr;
    if (const WeaponData* weapon = PHYSOB_WeaponData(shot)) return weapon;
    const ProjectileRecord* projectile = PHYSOB_ProjRecord(shot);
    return projectile ? PHYSOB_WeaponData(INSTANCE_RefGet(&projectile->launcher)) : nullptr;
}

// Velocity in units per second, from the last frame's movement. A timeMult of 1 stands for 1/30 of
// a second, so 10 units moved in such a frame give 300. The negated test stops a frame of zero
// time, or a NaN, from reaching the division.
Vector ENEMY_PlayerVelocity() {
    const Instance* player = g_gameTracker.playerInstance.Get();
    const float seconds = g_gameTracker.timeMult / 30.0f;
    if (!player || !(seconds > 0.0f)) return Vector(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector moved = Minus(player->position, player->previousPosition);
    return Vector(moved.x / seconds, moved.y / seconds, moved.z / seconds, 0.0f);
}

uint64_t ENEMY_Type10Message(Instance* instance, const void* message) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || !message) return ENEMY_HandleMessage(instance, message);
    const auto* words = static_cast<const uint32_t*>(message);
    EnemyType10Data* d = ENEMY_GetType10Data(&r->variant);
    switch (words[0]) {
        // Hits whose source object has one of the two ignored ids are swallowed with an answer of
        // 1. If the payload, source or tuning cannot be found, the hit takes the general path.
        case kMsgHit: {
            const HitPayload* hit = ENEMY_MessageRecordOf<kMsgHit>(words[0], uintptr_t(words[1]));
            const Instance* attacker = hit ? ENEMY_MessageInstance(hit->source.Raw()) : nullptr;
            const TuningType10* t = Tuning10(r);
            if (attacker && attacker->object && t &&
                (attacker->object->objectId == t->ignoredAttackers[1] ||
                 attacker->object->objectId == t->ignoredAttackers[0]))
                return 1;
            return ENEMY_HandleMessage(instance, message);
        }
        // Leaves a lasting bit in the profile and a request in the record; query 359 reads the
        // request back.
        case kMsgPinned:
            if (g_profileData) g_profileData[kProfileLevelCodeBits] |= kSavedEventTimedHold;
            r->timedHoldRequest = 1;
            return 1;
        // The provider gets no instance when it is called, so BossReference has to point at this
        // enemy for the meter to show its numbers.
        case kMsgReticle:
            INSTANCE_RefSet(&BossReference, instance);
            g_hud.SetBossMeterSource(ENEMY_BossMeterType9);
            return 1;
        case kMsgHoldOrder:
            if (d) d->action = 1;
            return 1;
        default: return ENEMY_HandleMessage(instance, message);
    }
}

uint64_t ENEMY_Type10Query(Instance* instance, uint32_t code) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    EnemyType10Data* d = r ? ENEMY_GetType10Data(&r->variant) : nullptr;
    if (!r) return ENEMY_HandleQuery(instance, code);
    switch (code) {
        // Only the tuned weak point is decided here; other ids leave the switch for the general
        // handler. The answer is 0 only when partnerFlag and carryReady are both non-zero.
        case 193: {
            const TuningType10* t = Tuning10(r);
            if (!t || INSTANCE_GetQueryData() != t->weakPointId) break;
            if (!d) return 1;
            return d->partnerFlag == 0 || d->carryReady == 0 ? 1 : 0;
        }
        // Aims at where the player will be when the shot lands. The player's velocity is flattened
        // to the ground plane and scaled by the first float of the type's extra data, and the
        // height of the aim point is the enemy's own, not the player's.
        case 213: {
            if (!d) return 0;
            Instance* player = g_gameTracker.playerInstance.Get();
            if (!player) return 0;
            Vector v = ENEMY_PlayerVelocity();
            v.z = 0.0f;
            float scale = 0.0f;
            if (const uint8_t* extra = ENEMY_GetType10Extra(instance)) std::memcpy(&scale, extra, sizeof scale);
            v = Vector(v.x * scale, v.y * scale, 0.0f, 0.0f);
            // The shot's speed is the distance over the weapon's flight time;
            // without a weapon, or a time of 0, no lead.
            const WeaponData* weapon = ENEMY_ShotWeapon(ENEMY_MessageInstance(INSTANCE_GetQueryData()));
            float t = 0.0f;
            // A player 1000 units away and a ballisticTime of 2 give a speed of 500. If the player
            // stands still the solver then returns 2 seconds again; a moving player shifts the
            // meeting time and with it the lead. No solution keeps t at 0, which aims at the
            // present position.
            if (weapon && weapon->ballisticTime > 0.0f) {
                const float speed = Minus(player->position, instance->position).Length() / weapon->ballisticTime;
                float times[2];
                if (AI_SolveIntercept(instance->position, speed, player->position, v, times) >= 1) t = times[0];
            }
            // Kept in the record, so the answer stays valid after the call.
            const float aim[4] = {player->position.x + v.x * t, player->position.y + v.y * t, instance->position.z,
                                  0.0f};
            // The next query 213 overwrites this storage, so a caller that needs the point for
            // longer must copy it.
            std::memcpy(d->storage, aim, sizeof aim);
            return uint64_t(uintptr_t(d->storage));
        }
        // The value is a signed 16-bit number just after the scale float. It is widened with its
        // sign to 32 bits and then with zeros to 64, so -1 comes back as 0xFFFFFFFF and the reader
        // must take the low 32 bits as signed.
        case 214: {
            const uint8_t* extra = ENEMY_GetType10Extra(instance);
            if (!extra) return 0;
            int16_t value;
            std::memcpy(&value, extra + 4, sizeof value);
            return uint64_t(uint32_t(int32_t(value)));
        }
        case 356: return d ? d->forcedAttack : 0;
        case 357: return d && d->partnerFlag ? 1 : 0;
        case 358: return d ? uint64_t(uintptr_t(INSTANCE_RefGet(&d->holder))) : 0;
        case 359: return r->timedHoldRequest;
        default: break;
    }
    return ENEMY_HandleQuery(instance, code);
}


namespace {
constexpr int32_t kRowType11A = 68;
constexpr int32_t kRowType11Combat = 71;
constexpr int32_t kRowType12Action = 72;
constexpr uint8_t kSavedEventArmourHit = 0x80;
constexpr uint8_t kSavedStepArmourPhase = 0x1;
constexpr uint8_t kSavedStepArmourFell = 0x4;
constexpr int32_t kFadeGroupMeterFull = 26;
constexpr int32_t kAttributeSetLeftFell = 103;
constexpr int32_t kAttributeSetRightFell = 104;
// Query 193's data that stays open while her held-target override is on.
constexpr uint32_t kHeldPointId = 1000;

// Differs from ClearFilterBit only in the last argument, which is 0 here and 1 there.
void SetFilterBit(Instance* instance, int32_t bit) {
    INSTANCE_SetFilterMaskBit(instance, bit, 0);
}
void ClearFilterBit(Instance* instance, int32_t bit) {
    INSTANCE_SetFilterMaskBit(instance, bit, 1);
}

// Bits are only added, so marking the same event twice changes nothing. Without a loaded profile
// the event is not recorded.
void MarkSaved(uint32_t offset, uint8_t bits) {
    if (g_profileData) g_profileData[offset] |= bits;
}

const TuningHealth* HitSettings(const EnemyRecord* r) {
    return reinterpret_cast<const TuningHealth*>(ENEMY_FindTuning072(r->chain.current));
}

// The index of id among the hit settings' weak points; -1 when it is none
// of them.
int32_t WeakPointIndex(const TuningHealth* h, int32_t id) {
    const TuningPair* points = TUNING_HealthPairs(h);
    // The first match wins if an id is listed twice. The index, not the id, is what the type
    // queries switch on, so the order of the pairs in the tuning data matters.
    for (int32_t i = 0; i < h->pairCount; ++i)
        if (points[i].value == id) return i;
    return -1;
}

// Query 193 answers 1 without the hit settings, for an id that is no weak
// point, and while her held-target override is on for any id but the held
// one; else the type answers by the weak point's index (-1 here).
int32_t WeakPointQuery(const EnemyRecord* r, uint32_t id) {
    const TuningHealth* h = HitSettings(r);
    const int32_t i = h ? WeakPointIndex(h, int32_t(id)) : -1;
    if (i < 0 || (PLAYER_TestControlFlag29() && id != kHeldPointId)) return -1;
    return i;
}

// 0 while the meter lies in [limits[i - 1], limits[i]), else 1.
uint64_t OutsideBand(const float* limits, int32_t i, float meter) {
    // Needs i of at least 1, since it reads the limit below. The lower edge is included and the
    // upper one is not: with limits 0, 100, 200 a meter of exactly 100 is outside band 1 and
    // inside band 2.
    return limits[i - 1] <= meter && meter < limits[i] ? 0 : 1;
}

const TuningType11* Tuning11(const EnemyRecord* r) {
    return reinterpret_cast<const TuningType11*>(ENEMY_FindTuning248(r->chain.current));
}

const TuningType12* Tuning12(const EnemyRecord* r) {
    return reinterpret_cast<const TuningType12*>(ENEMY_FindTuning252(r->chain.current));
}

// The armour's damage state, by the filter bit of the part it shows.
void EnterArmourPhase(Instance* instance, EnemyRecord* r, EnemyType11Data* d, float meter, int32_t filterBit) {
    // The meter is set to the value passed in, not to the sum the hit reached, so damage beyond
    // the step is dropped.
    d->phaseTimer = 0;
    d->damageMeter = meter;
    ClearFilterBit(instance, filterBit);
    d->phaseChanged = 1;
    r->stateMachine.channels[0].flags |= kChannelAcceptAny;
    ENEMY_RequestStateOnChannel(instance, 0, kRowType11A);
    MarkSaved(kProfileLevelCodeBits + 1, kSavedStepArmourPhase);
    // While this is set, query 193 no longer tests the armour bands for weak points 1 and 2. Until
    // secondPhase is set as well, both then answer 1.
    d->stateChange = 1;
}

}  // namespace

uint64_t ENEMY_Type11Message(Instance* instance, const void* message) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    EnemyType11Data* d = r ? ENEMY_GetType11Data(&r->variant) : nullptr;
    if (!d || !message) return ENEMY_HandleMessage(instance, message);
    const auto* words = static_cast<const uint32_t*>(message);
    switch (words[0]) {
        // Forces the combat row on channel 0 whatever the armour state, and still lets the general
        // handler see the message.
        case kMsgChargeTrigger:
            d->phaseCounter = 6;
            d->stateChange = 1;
            r->stateMachine.channels[0].flags |= kChannelAcceptAny;
            ENEMY_RequestStateOnChannel(instance, 0, kRowType11Combat);
            return ENEMY_HandleMessage(instance, message);
        case kMsgReticle: return 1;
        case kMsgHit: {
            const HitPayload* hit = ENEMY_MessageRecordOf<kMsgHit>(words[0], uintptr_t(words[1]));
            const TuningType11* t = Tuning11(r);
            // Only the tuned weapon wears the armour down, and only while armourActive is set. The
            // id byte is compared as signed, so a byte of 0xFF matches a tuning id of -1.
            if (!hit || !t || !d->armourActive || int8_t(hit->byteG) != t->hurtingWeaponId)
                return ENEMY_HandleMessage(instance, message);
            const float step = t->stageThreshold;
            const float before = d->damageMeter;
            const float after = before + hit->amount * t->damageFactor;
            MarkSaved(kProfileLevelCodeBits, kSavedEventArmourHit);
            // One hit steps one phase at most: a hit across both steps stops
            // at the first.
            if (before < step && step <= after)
                EnterArmourPhase(instance, r, d, step, 1);
            else if (before < 2.0f * step && 2.0f * step <= after)
                EnterArmourPhase(instance, r, d, 2.5f * step, 2);
            else
                d->damageMeter = after;
            // The armour meter is kept beside the normal hit handling, not in place of it.
            return ENEMY_HandleMessage(instance, message);
        }
        default: return ENEMY_HandleMessage(instance, message);
    }
}

uint64_t ENEMY_Type11Query(Instance* instance, uint32_t code) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || code != 193) return ENEMY_HandleQuery(instance, code);
    const int32_t i = WeakPointQuery(r, INSTANCE_GetQueryData());
    if (i < 0) return 1;
    if (i > 7) return ENEMY_HandleQuery(instance, code);
    const EnemyType11Data* d = ENEMY_GetType11Data(&r->variant);
    const TuningType11* t = Tuning11(r);
    if (!d) return 1;
    // The index picks the rule: 0 follows firstPointShut, 1 and 2 the two armour bands, 3 to 6 the
    // four stages of the second meter, and 7 the phase flags.
    switch (i) {
        case 0: return d->firstPointShut == 0 ? 1 : 0;
        case 1:
        case 2:
            if (d->armourActive && !d->stateChange && t) {
                const float limits[3] = {0.0f, t->stageThreshold, 2.0f * t->stageThreshold};
                return OutsideBand(limits, i, d->damageMeter);
            }
            return d->secondPhase ? (i == 1 ? 1 : 0) : 1;
        case 7: return d->secondPhase || d->meterCap ? 1 : 0;
        default: {
            if (!d->secondPhase || !t) return 1;
            float limits[5] = {0.0f};
            // Turns four stage widths into running limits. Widths of 10, 20, 30 and 40 give 0, 10,
            // 30, 60, 100, so weak point 4 becomes band 2 and answers 0 while secondMeter is in
            // [10, 30).
            for (int32_t k = 0; k < 4; ++k) limits[k + 1] = limits[k] + t->stageWidths[k];
            return OutsideBand(limits, i - 2, d->secondMeter);
        }
    }
}

// Compares the aim segment's second matrix row with the direction to the player. That direction
// starts at the enemy's position, not at the segment. Missing tuning, player or matrix, or a
// player on the very same spot, counts as outside.
bool ENEMY_IsPlayerInAimCone(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningType12* t = r ? Tuning12(r) : nullptr;
    const Instance* player = g_gameTracker.playerInstance.Get();
    if (!t || !player) return false;
    const Matrix* m = INSTANCE_SegmentMatrixAt(instance, t->aimSegment, "type-12 aim segment");
    if (!m) return false;
    const Vector axis = m->Row(1);
    const Vector d = Minus(player->position, instance->position);
    const float length = d.Length();
    if (!(length > 0.0f)) return false;
    const float cosine = (axis.x * d.x + axis.y * d.y + axis.z * d.z) / length;
    // Rounding can push the cosine slightly past 1, where acos gives NaN, hence the clamp. Only
    // the offset was divided by its length, so the axis must be of unit length for the angle to be
    // right. The tuned angle is measured from the axis to one side: 30 allows a cone 60 degrees
    // wide.
    const float degrees = std::acos(std::clamp(cosine, -1.0f, 1.0f)) * 57.29578f;
    return std::fabs(degrees) <= t->aimConeDegrees;
}

// Starts from what the player is aiming at now, not from a hit. Without hit settings any aim
// target passes. Once the armour is gone, attack mode 8, or mode 6 with control flag 29 on, also
// needs the player inside the aim cone.
bool ENEMY_Type12IsTargetable(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const EnemyType12Data* d = r ? ENEMY_GetTypeVariant4(&r->variant) : nullptr;
    if (!d || !Tuning12(r)) return false;
    const TargetRecord* aim = PLAYER_GetAimTarget();
    if (!aim) return false;
    const TuningHealth* h = HitSettings(r);
    if (!h) return true;
    // The third weak point's id is the one this query accepts; without it
    // no aim matches.
    if (h->pairCount < 3 || aim->part != TUNING_HealthPairs(h)[2].value) return false;
    if (d->mode == 0) return true;
    if ((d->attackMode == 6 && PLAYER_TestControlFlag29()) || d->attackMode == 8)
        return ENEMY_IsPlayerInAimCone(instance);
    return true;
}

namespace {

// An entry of 0 means no animation is tuned and gives null. Callers compare the returned address
// with the playing row, so they must rule out a null playing row first.
const AnimEntry* AttackRow(Instance* instance, int32_t entry) {
    return entry ? OBJECT_FindAnimTableRow(instance->object, uint32_t(entry)) : nullptr;
}

// A part's health takes the damage; when it falls its filter bits change
// and its attribute set is selected.
void HitArmourPart(Instance* instance, EnemyRecord* r, float* health, float damage, int32_t shown, int32_t hidden,
                   int32_t set) {
    *health -= damage;
    if (*health > 0.0f) return;
    SetFilterBit(instance, shown);
    ClearFilterBit(instance, hidden);
    *health = 0.0f;
    ENEMY_SetAttributeSet(&r->chain, instance, set, false);
}

// The finisher's animation moves on by three frames a hit, up to three
// before its end; an animation of no ticks per frame does not move.
void AdvanceFinisher(Instance* instance, EnemyRecord* r, EnemyType12Data* d) {
    const AnimData* anim = OBJECT_GetAnimEntry(instance->object, d->finisherEntry.anims[0]);
    if (anim && anim->ticksPerFrame > 0) {
        const int32_t a = anim->ticksPerFrame;
        const int32_t b = anim->frameCount;
        // The rounding works out to the frame count itself: 40 frames at 2 ticks give (41 * 2 - 1)
        // / 2 = 40, so the cap is 37. A start frame of 36 then moves to 37, not 39.
        const int32_t cap = ((b + 1) * a - 1) / a - 3;
        const int32_t frame = std::min(int32_t(d->finisherEntry.startFrame) + 3, cap);
        // An animation shorter than three frames has a negative cap. The clamp turns that into
        // frame 0 and keeps longer ones within the 8-bit field.
        d->finisherEntry.startFrame = uint8_t(std::clamp(frame, 0, 255));
    }
    // The controller is handed a pointer to the entry inside the variant data, so that data must
    // stay in place while the animation is pending or playing.
    r->anim.pending[0] = &d->finisherEntry;
    r->anim.flags |= kAnimRestart0;
}

// Works in two stages chosen by mode: first the two armour parts, then the third weak point, which
// fills the tactical meter and takes finisher damage. The part struck is taken from the player's
// aim target, so a hit with no aim target harms neither.
void Type12Hit(Instance* instance, EnemyRecord* r, EnemyType12Data* d, const HitPayload* hit) {
    const TuningType12* t = Tuning12(r);
    const TuningHealth* h = HitSettings(r);
    const TargetRecord* aim = PLAYER_GetAimTarget();
    const int32_t k = aim && h ? WeakPointIndex(h, aim->part) : -1;
    float damage = hit->amount;
    TacticalModule& tm = r->tactical;
    if (d->mode == 0) {
        tm.meter = 0.0f;
        tm.SetMeterRising(false);
        if (aim && h) {
            // The pairing is crossed: weak point 1 wears down values[0] and weak point 0 wears
            // down values[1]. Query 193 uses the same crossing and must change along with it.
            if (k == 1) HitArmourPart(instance, r, &d->values[0], damage, 5, 1, kAttributeSetLeftFell);
            if (k == 0) HitArmourPart(instance, r, &d->values[1], damage, 4, 8, kAttributeSetRightFell);
        }
        // Both parts are down, so the fight moves to the second stage for good as far as this
        // function goes: nothing here sets mode back to 0.
        if (d->values[0] <= 0.0f && d->values[1] <= 0.0f) {
            SetFilterBit(instance, 5);
            ClearFilterBit(instance, 1);
            SetFilterBit(instance, 4);
            ClearFilterBit(instance, 8);
            ClearFilterBit(instance, 10);
            d->mode = 1;
            d->attackMode = 0;
            MarkSaved(kProfileLevelCodeBits + 1, kSavedStepArmourFell);
        }
        if (d->mode == 0) return;
        // The hit that felled the last part does no more.
        damage = 0.0f;
    }
    if (k != 2 || !t) return;
    const Instance* player = g_gameTracker.playerInstance.Get();
    // Each hit adds an amount that depends on distance. With a limit of 100, a meter of 95 and a
    // gain of 10 stop at 100 and set the rising flag; while that flag is up, hits add nothing and
    // the HUD fade is not triggered again.
    if (!tm.meterRising && player) {
        const float distance = Minus(player->position, instance->position).Length();
        const float after = tm.meter + ENEMY_MeterDistanceFactor(distance, t->nearDistance, t->farDistance,
                                                                 t->nearGain, t->farGain);
        if (after >= tm.meterLimit) {
            tm.meter = tm.meterLimit;
            tm.SetMeterRising(true);
            HUD_TriggerFadeGroup(kFadeGroupMeterFull);
        } else {
            tm.meter = after;
        }
    }
    // The finisher pool can be hurt only during attack mode 8, which the charge trigger starts,
    // and only from inside the aim cone.
    if (d->attackMode != 8 || !ENEMY_IsPlayerInAimCone(instance)) return;
    AdvanceFinisher(instance, r, d);
    const float taken = damage * t->finisherFactor;
    const float before = d->finisherHealth;
    d->finisherHealth -= taken;
    // Counts the full damage even when the pool holds less: 25 taken from a pool of 20 adds 25
    // here, while the pool is set to 0.
    d->finisherDamage += taken;
    if (d->finisherHealth < 0.0f) {
        d->finisherHealth = 0.0f;
        if (before > 0.0f) ENEMY_ApplyDamage(instance, hit, 9999.0f, hit->kind);
    }
}

}  // namespace

uint64_t ENEMY_Type12Message(Instance* instance, const void* message) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    EnemyType12Data* d = r ? ENEMY_GetTypeVariant4(&r->variant) : nullptr;
    if (!r || !message) return ENEMY_HandleMessage(instance, message);
    const auto* words = static_cast<const uint32_t*>(message);
    const TuningType12* t = Tuning12(r);
    switch (words[0]) {
        case kMsgReticle: return 1;
        // The end of either tuned attack animation puts the attack mode back to 6. The finisher is
        // also checked by its own address, because what plays after a hit is the copy in the
        // variant data and not the table row.
        case kMsgAnimEnd: {
            const AnimEntry* playing = r->anim.current[0];
            if (d && t && playing &&
                (playing == AttackRow(instance, t->animations[1]) || playing == AttackRow(instance, t->animations[2]) ||
                 playing == &d->finisherEntry))
                d->attackMode = 6;
            return ENEMY_HandleMessage(instance, message);
        }
        // Ignored, though still answered with 1, when the player is outside the aim cone.
        // Otherwise it opens the timed window in which hits reach the finisher pool.
        case kMsgChargeTrigger: {
            if (!d || !t || !ENEMY_IsPlayerInAimCone(instance)) return 1;
            d->attackMode = 8;
            AI_Clock.PlusSeconds(&d->attackModeClock, int32_t(t->attackModeSeconds));
            if (const AnimEntry* finisher = AttackRow(instance, t->animations[2])) {
                // A private copy is taken so that AdvanceFinisher can move the start frame without
                // altering the object's shared animation table.
                d->finisherEntry = *finisher;
                d->finisherEntry.startFrame = 0;
            }
            const Matrix* m = INSTANCE_SegmentMatrixAt(instance, t->aimSegment, "type-12 aim segment");
            const Vector axis = m ? m->Row(1) : Vector(0.0f, 0.0f, 0.0f, 0.0f);
            // Steps 500 units back along the aim axis; the heading from there to the enemy is the
            // axis's own heading, stored in degrees.
            const Vector from(instance->position.x - 500.0f * axis.x, instance->position.y - 500.0f * axis.y,
                              instance->position.z - 500.0f * axis.z, 0.0f);
            d->turnHeading = MATH_HeadingBetweenPoints(from, instance->position) * 57.29578f;
            r->stateMachine.channels[0].flags |= kChannelAcceptAny;
            ENEMY_RequestNoState(instance, 0);
            ENEMY_SetRequestedAnim(instance, t->animations[1], 0, true);
            return 1;
        }
        // Hits stop here and do not go to the general handler. Type12Hit calls ENEMY_ApplyDamage
        // itself when the finisher pool runs out.
        case kMsgHit: {
            const HitPayload* hit = ENEMY_MessageRecordOf<kMsgHit>(words[0], uintptr_t(words[1]));
            if (hit && d) Type12Hit(instance, r, d, hit);
            return 1;
        }
        default: return ENEMY_HandleMessage(instance, message);
    }
}

uint64_t ENEMY_Type12Query(Instance* instance, uint32_t code) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    EnemyType12Data* d = r ? ENEMY_GetTypeVariant4(&r->variant) : nullptr;
    if (!r) return ENEMY_HandleQuery(instance, code);
    const TuningType12* t = Tuning12(r);
    switch (code) {
        case 193: {
            const int32_t i = WeakPointQuery(r, INSTANCE_GetQueryData());
            if (i < 0) return 1;
            const bool acting = ENEMY_IsCurrentState(instance, 0, kRowType12Action);
            // Ids past the third weak point answer 0 even while the action row runs. For the first
            // two, a fallen part, the second stage or the action row each give 1.
            if (i > 2) return 0;
            if (i == 2) return acting ? 1 : 0;
            if (!d) return acting ? 1 : 0;
            const float part = i == 0 ? d->values[1] : d->values[0];
            return d->mode || part <= 0.0f || acting ? 1 : 0;
        }
        case 207: return d && d->mode ? 2 : 1;
        case 211:
            if (d && d->mode) return uint64_t(uintptr_t(d->zeroPoint));
            break;
        case 213: {
            Instance* player = g_gameTracker.playerInstance.Get();
            // Leaving here does not advance wobbleStep, so only answered queries move the cycle
            // on.
            if (!d || !t || !player) return 0;
            Vector lead(d->playerVelocity[0], d->playerVelocity[1], d->playerVelocity[2], 0.0f);
            const float c = d->mode ? t->wobbleAfter : t->wobbleBefore;
            float scale = 0.0f;
            // Three successive shots get different leads: none, then c percent of the player's
            // velocity, then half that the opposite way. With c at 100 the scales run 0, 1, -0.5
            // and start over.
            switch (d->wobbleStep) {
                case 1: scale = c * 0.01f; d->wobbleStep = 2; break;
                case 2: scale = c * -0.005f; d->wobbleStep = 0; break;
                default: d->wobbleStep = 1; break;
            }
            lead = Vector(lead.x * scale, lead.y * scale, lead.z * scale, 0.0f);
            // No weapon behind the shot, or one of no speed: no lead.
            const WeaponData* weapon = ENEMY_ShotWeapon(ENEMY_MessageInstance(INSTANCE_GetQueryData()));
            float time = 0.0f;
            float times[2];
            if (weapon && weapon->projectileSpeed > 0 &&
                AI_SolveIntercept(instance->position, float(weapon->projectileSpeed), player->position, lead,
                                  times) >= 1)
                time = times[0];
            float aim[4] = {player->position.x + lead.x * time, player->position.y + lead.y * time,
                            player->position.z + lead.z * time, 0.0f};
            if (d->topSpeed > 0.5f) {
                const Vector velocity(d->playerVelocity[0], d->playerVelocity[1], d->playerVelocity[2], 0.0f);
                // The miss distance grows with the player's share of top speed: 150 of 300 with an
                // aimSpread of 40 moves the point 20 units. The 0.5 test above keeps a tiny or
                // zero top speed out of the division.
                const float spread = velocity.Length() / d->topSpeed * t->aimSpread;
                // Two named draws fix the order in which the random sequence is used; inside one
                // expression the compiler could choose it.
                const int32_t first = RAND_Next();
                const int32_t second = RAND_Next();
                const float x = 1.0f - 2.0f * float(second) / 32767.0f;
                const float y = 1.0f - 2.0f * float(first) / 32767.0f;
                // Dividing by the length leaves only a direction, so the point lands on a circle
                // of radius spread, not somewhere within it. Height is not scattered.
                const float length = std::sqrt(x * x + y * y);
                if (length > 0.0f) {
                    aim[0] += x / length * spread;
                    aim[1] += y / length * spread;
                }
            }
            aim[2] += d->mode ? 40.0f : 20.0f;
            std::memcpy(d->aimPoint, aim, sizeof aim);
            return uint64_t(uintptr_t(d->aimPoint));
        }
        case 214: return t ? uint64_t(uint32_t(int32_t(t->query214))) : 0;
        case 355: return ENEMY_Type12IsTargetable(instance) ? 1 : 0;
        default: break;
    }
    return ENEMY_HandleQuery(instance, code);
}

// Types other than 9 to 12 get the default handlers, so both callbacks are set whichever branch is
// taken.
void ENEMY_InstallTypeCallbacks(EnemyRecord* record, int32_t objectType) {
    if (objectType == 9) {
        record->messageCallback = ENEMY_Type9Message;
        record->queryCallback = ENEMY_Type9Query;
        return;
    }
    if (objectType == 10) {
        record->messageCallback = ENEMY_Type10Message;
        record->queryCallback = ENEMY_Type10Query;
        return;
    }
    if (objectType == 11) {
        record->messageCallback = ENEMY_Type11Message;
        record->queryCallback = ENEMY_Type11Query;
        return;
    }
    if (objectType == 12) {
        record->messageCallback = ENEMY_Type12Message;
        record->queryCallback = ENEMY_Type12Query;
        return;
    }
    ENEMY_SetDefaultMessageHandler(record);
    ENEMY_SetDefaultQueryHandler(record);
}

// Solves |d + v * t| = speed * t, with d the offset from shooter to target. Returns the number of
// meetings at t of 0 or later. With two, times[0] is the later one. When the result is 0, times
// may be unwritten, so check the count before reading it.
int32_t AI_SolveIntercept(const Vector& shooter, float speed, const Vector& target, const Vector& velocity,
                          float times[2]) {
    const float dx = target.x - shooter.x, dy = target.y - shooter.y, dz = target.z - shooter.z;
    const float a = velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z - speed * speed;
    const float b = 2.0f * (dx * velocity.x + dy * velocity.y + dz * velocity.z);
    const float c = dx * dx + dy * dy + dz * dz;
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f) return 0;
    if (disc == 0.0f) {
        // A double root with b = 0 is no meeting at all.
        if (b == 0.0f) return 0;
        times[0] = -2.0f * c / b;
        times[1] = 0.0f;
        return times[0] >= 0.0f ? 1 : 0;
    }
    const float r = std::sqrt(disc);
    // A root that is past, or one at infinity (a target exactly as fast as
    // the shot has one meeting, not two), is no meeting.
    int32_t n = 0;
    // Dividing 2c by the root term avoids dividing by a, which is 0 when target and shot are
    // equally fast. A target 100 away closing at 10 against a shot of 10 gives denominators 0 and
    // 4000: the first is skipped and the second yields 20000 / 4000 = 5 seconds.
    for (const float denominator : {-b - r, r - b}) {
        if (denominator == 0.0f) continue;
        const float t = 2.0f * c / denominator;
        if (std::isfinite(t) && t >= 0.0f) times[n++] = t;
    }
    if (n < 2) times[1] = 0.0f;
    // Two meetings need a target faster than the shot: 100 away, closing at 20 against a shot of
    // 10, it is met after 3.33 seconds and again after 10, and times[0] holds 10.
    if (n == 2 && times[0] < times[1]) std::swap(times[0], times[1]);
    return n;
}

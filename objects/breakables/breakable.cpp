/*
 * Runs objects that lose health to hits and then break: helpers shared by three families, and the
 * whole life of the throwable one. Messages, the frame process and collisions all work on the
 * record in classData. A hit passes through PHYSOB_ApplyBreakDamage, whose return code picks
 * explosion, damaged animation or refusal. A lifted throwable that is knocked back gets aimed and
 * launched, and while it is held or flying its process posts the message that moves it. Breaking
 * plays an animation whose end marks the throwable spent, and the next process kills it.
 * PHYSOB_ThrowableInit has to come first, because the others find no record without it.
 */
#include "objects/breakables/breakable.h"

#include <cmath>
#include <cstring>

#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "core/memory/allocator.h"
#include "core/resources/section_bounds.h"
#include "objects/anim_sets.h"
#include "objects/physob_events.h"
#include "objects/physob_queries.h"
#include "objects/projectiles/projectile.h"
#include "physics/collision_classes.h"
#include "physics/rigid_body.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/save/saved_memory.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr uint8_t kNoAnim = 255;
constexpr int16_t kFamilyStagedBreakable = 15;
constexpr int16_t kFamilyTurret = 28;
constexpr int16_t kFamilyThrownProp = 7;
constexpr uint32_t kHitKindRecoil = 3;
constexpr float kThrowEnergyScale = 1831.8176f;
constexpr float kThrowReach = 640.0f;
// This is 1/640, so a candidate at the full reach of 640 adds 1.0 to its score, as much as one
// radian off the heading.
constexpr float kThrowDistanceWeight = 0.0015625f;
// With the pi/4 tolerance that PHYSOB_AimThrow passes, the worst score is about 0.785 + 1.0 =
// 1.785, so a candidate that passes the reach and angle tests always beats this starting value.
constexpr float kThrowBestScore = 2.0f;
constexpr float kMaxFlightFrames = 450.0f;
constexpr float kTurnsPerDegree = 0.002778f;
constexpr uint32_t kInstanceHidden = 0x800;
constexpr uint32_t kSecondFlagsShownHidden = 0x20000000;
constexpr uint32_t kSecondFlagsHidden = 0x2;
constexpr uint32_t kSecondFlagsKeepDeath = 0x20000;
constexpr uint32_t kSecondFlagsPaused = 0x4;
constexpr uint32_t kThirdFlagsMarked = 0x2;

// Null unless the family matches and a header exists, so callers test the result before use.
// PHYSOB_Breakable reads the same classData as a BreakableRecord, so `common` has to stay at the
// very start of ThrowableRecord.
ThrowableRecord* Throwable(const Instance* instance) {
    return PHYSOB_IsFamily(instance, kFamilyThrowable) && PHYSOB_Header(instance)
               ? static_cast<ThrowableRecord*>(instance->classData)
               : nullptr;
}

// Common and ThrowData view the same data block through two types, so the shared fields must stay
// at the front of ThrowableData.
const BreakableData* Common(const Instance* instance) {
    return reinterpret_cast<const BreakableData*>(PHYSOB_Data(instance));
}

const ThrowableData* ThrowData(const Instance* instance) {
    return reinterpret_cast<const ThrowableData*>(PHYSOB_Data(instance));
}

bool Paused(const BreakableRecord* record) {
    return (record->header.flags & kPhysObPaused) != 0;
}

int32_t Now() {
    return g_gameTracker.gameTimeMs;
}

// The trace needs both the old and the new state, so it runs before the assignment. No clock or
// pose is touched here; PHYSOB_SetThrowableState does that.
void SetState(Instance* instance, BreakableRecord* record, int16_t state) {
    PHYSOB_TraceState(instance, "state", record->state, state);
    record->state = state;
}

void WakeBody(Instance* instance) {
    if (instance->physicsBody) PHYS_EnableBody(instance->physicsBody);
}

// The hit's id word (-1: none) and its marker.
int32_t HitId(const HitPayload* hit) {
    return hit->wordF;
}

// The caller must already know that the header exists, since the first read does not test it. An
// end flag that is already set skips the update and goes straight to the report.
void AdvanceAndReport(Instance* instance) {
    PhysObHeader* header = PHYSOB_Header(instance);
    if (!(header->flags & kPhysObAnimEnded)) INSTANCE_UpdateAnimation(instance);
    // The header is fetched again and tested, so nothing below relies on the pointer from before
    // the animation update.
    header = PHYSOB_Header(instance);
    if (header && (header->flags & kPhysObAnimEnded)) {
        // Cleared before posting, so one ended animation yields one message and the next call
        // updates the animation again.
        header->flags &= ~kPhysObAnimEnded;
        MSG_Post<kMsgAnimEnd>(instance, 0);
    }
}

float ThrowSpeed(float energy, float mass) {
    // A massless throwable would fly infinitely fast; it does not move.
    if (!(mass > 0.0f) || !(energy > 0.0f)) return 0.0f;
    // Speed grows with the square root of energy over mass: four times the energy doubles it, four
    // times the mass halves it.
    return std::sqrt(energy * kThrowEnergyScale / mass);
}

}  // namespace

// --- Shared helpers ------------------------------------------------------------------------

bool PHYSOB_IsBreakable(const Instance* instance) {
    return PHYSOB_IsFamily(instance, kFamilyThrowable) || PHYSOB_IsFamily(instance, kFamilyStagedBreakable) ||
           PHYSOB_IsFamily(instance, kFamilyTurret);
}

BreakableRecord* PHYSOB_Breakable(const Instance* instance) {
    return PHYSOB_IsBreakable(instance) && PHYSOB_Header(instance) ? static_cast<BreakableRecord*>(instance->classData)
                                                                    : nullptr;
}

// Decides by who dealt the hit. A source that no longer validates is refused, and another
// breakable is accepted whatever the filter says, while the player, projectiles, thrown props and
// carriers each need their own filter bit.
bool PHYSOB_AcceptsHit(uint32_t code, uint32_t filter, const HitPayload* hit) {
    if (code != kMsgHit || !hit) return false;
    Instance* source = INSTANCE_Validate(hit->source.Get());
    if (!source) return false;
    if (source == g_gameTracker.playerInstance.Get() && (filter & kHitFilterPlayer)) return true;
    if ((filter & kHitFilterProjectiles) && PHYSOB_IsFamily(source, kFamilyProjectile)) return true;
    if (PHYSOB_IsBreakable(source)) return true;
    if ((filter & kHitFilterThrownProps) && PHYSOB_IsFamily(source, kFamilyThrownProp)) return true;
    return (filter & kHitFilterCarriers) && (uint32_t(MSG_Query<kQueryKind>(source)) & 0x300u);
}

// Returns 0 when the hit breaks the object, 2 when it only damages it, 3 when the filter refuses
// it and 4 when it is ignored as a repeat or for want of a record or hit. `force` skips the
// filter, and `full` replaces the hit's amount with 1.0.
int32_t PHYSOB_ApplyBreakDamage(Instance* instance, const HitPayload* hit, uint32_t code, bool force, bool full) {
    BreakableRecord* record = PHYSOB_Breakable(instance);
    if (!record || !hit) return 4;
    // A hit without an id (every area hit) is never a repeat.
    const int32_t id = HitId(hit);
    if (id != -1) {
        if (id == record->lastHitId) return 4;
        // Stored before the filter is asked, so a refused hit that arrives again with the same id
        // returns 4 and does not replay the refusal.
        record->lastHitId = id;
    }
    if (!force && !PHYSOB_AcceptsHit(code, Common(instance)->hitFilter, hit)) {
        record->results |= kBreakResultRefused;
        return 3;
    }
    record->results |= kBreakResultHit;
    PHYSOB_RecordHit(hit, &record->hit);
    const float damage = full ? 1.0f : hit->amount;
    // Strictly greater: with health 3, a hit of 3 leaves 0 and returns 2, while a hit of 4 returns
    // 0. Health is set to zero on a break, so hits never drive it negative.
    if (damage > record->health) {
        record->health = 0.0f;
        return 0;
    }
    record->health -= damage;
    return 2;
}

void PHYSOB_RegenerateHealth(Instance* instance) {
    BreakableRecord* record = PHYSOB_Breakable(instance);
    if (!record) return;
    const BreakableData* data = Common(instance);
    const float maximum = float(data->maxHealth);
    if (data->regenRate && record->health < maximum) {
        // The clock is in milliseconds and the rate in health per second: 500 ms at rate 2 adds 1.
        // The sum is then capped at the maximum.
        record->health += float(Now() - record->regenClock) * 0.001f * float(data->regenRate);
        if (record->health > maximum) record->health = maximum;
    }
    // Moved on even when nothing was added, so time spent at full health is not paid out in one
    // lump after the next hit.
    record->regenClock = Now();
}

// The three setters keep the subtype 8 and 9 records in step: intact passes 1 for subtype 8 alone,
// broken passes 1 for subtype 9 alone, and off passes 0 for both. Switching one kind without the
// other would mix two looks.
void PHYSOB_SetBreakPartsIntact(Instance* instance) {
    PHYSOB_SwitchSubtype9Records(instance, 0, 0);
    PHYSOB_SwitchSubtype8Records(instance, 1, 0);
}

void PHYSOB_SetBreakPartsBroken(Instance* instance) {
    PHYSOB_SwitchSubtype9Records(instance, 1, 1);
    PHYSOB_SwitchSubtype8Records(instance, 0, 0);
}

void PHYSOB_SetBreakPartsOff(Instance* instance) {
    PHYSOB_SwitchSubtype9Records(instance, 0, 0);
    PHYSOB_SwitchSubtype8Records(instance, 0, 0);
}

// Returns null once a message is dealt with and hands the message back when it is not, which is
// how PHYSOB_ThrowableState passes on its own leftovers.
MessagePair* PHYSOB_BreakableCommonMessage(Instance* instance, MessagePair* message) {
    BreakableRecord* record = PHYSOB_Breakable(instance);
    if (!record) return message;
    switch (message->code) {
        case kMsgResume:
            // Pause lives in two places that must change together: the record's flag, which Paused
            // reads, and the matching bit in the instance's second flag word.
            record->header.flags &= ~kPhysObPaused;
            instance->flags2 &= ~kSecondFlagsPaused;
            return nullptr;
        case kMsgPause:
            record->header.flags |= kPhysObPaused;
            instance->flags2 |= kSecondFlagsPaused;
            return nullptr;
        case kMsgMarkOn:
            instance->flags3 |= kThirdFlagsMarked;
            return nullptr;
        case kMsgMarkOff:
            instance->flags3 &= ~kThirdFlagsMarked;
            return nullptr;
        case kMsgAnimRequest:
        case kMsgPlayAnimRow:
        case kMsgSetAnimMode:
            PHYSOB_AnimRequestMessage(instance, message->code, message->data);
            return nullptr;
        default:
            return message;
    }
}

uint64_t PHYSOB_BreakableQuery(Instance* instance, uint32_t code) {
    const BreakableRecord* record = PHYSOB_Breakable(instance);
    if (!record) return PHYSOB_DefaultQuery(instance, code);
    const BreakableData* data = Common(instance);
    const bool paused = Paused(record);
    switch (code) {
        case 1:
            return 32;
        case 24:
            return paused ? 0 : 1;
        case 25:
            return paused ? 1 : 0;
        case 29:
            return record->health > 0.0f ? 1 : 0;
        // The answer is the bit pattern of the float 1.0, 0x3F800000, not the integer 1, so the
        // asker has to read the word as a float.
        case 65: {
            const float one = 1.0f;
            uint32_t bits;
            memcpy(&bits, &one, 4);
            return bits;
        }
        case 85:
            return ((instance->flags & kInstanceHidden) && (instance->flags2 & kSecondFlagsShownHidden)) ||
                           (instance->flags2 & kSecondFlagsHidden)
                       ? 1
                       : 0;
        case 104:
            // Sign-extended, so the "no hit yet" value of -1 stays -1 for an asker that reads the
            // answer as signed.
            return uint64_t(int64_t(record->lastHitId));
        case 106:
            return paused ? 0 : (data->hitFilter & kHitFilterQuery106) ? 1 : 0;
        case 107:
        case 108:
        case 109:
            return data->recoil[code - 107];
        case 115:
        case 116:
        case 117:
        case 118:
            // Codes 115 to 118 map to result bits 0 to 3; code 117, for instance, reads bit 2.
            // PHYSOB_AgeBreakResults clears these bits, so an answer of 1 is short-lived.
            return (record->results >> (code - 115)) & 1u;
        case 119:
            // The fraction is cut off: health 0.5 answers 0 here while query 29 still answers 1,
            // so this query is no test for being alive.
            return uint64_t(int64_t(MATH_TruncateToInt32(record->health)));
        case 194:
            return data->query194;
        case 211:
            return MSG_Word(MSG_PushVector(Vector(0.0f, 0.0f, 160.0f)));
        case 245:
        case 246:
        case 247:
        case 248:
            return PHYSOB_HitRecordQuery(&record->hit, code);
        default:
            return PHYSOB_DefaultQuery(instance, code);
    }
}

// Sends the target a hit built from this object's own recoil values, with this instance as the
// source. Nothing is posted when the target is null or no payload could be made.
void PHYSOB_SendRecoil(Instance* instance, Instance* target) {
    if (!target) return;
    const BreakableData* data = Common(instance);
    HitPayload* hit = MSG_NewHit(instance, instance, 0, float(data->recoil[0]), data->recoil[1], data->recoil[2], 0,
                                 -1, int32_t(kHitKindRecoil), 0, 0, 0, nullptr, nullptr, 255, -1, 0, nullptr, 0, 1.0f);
    if (hit) MSG_Post<kMsgHit>(target, hit);
}

void PHYSOB_AgeBreakResults(BreakableRecord* record) {
    // Drops the low 24 bits, where queries 115 to 118 look, and moves what is left of the top byte
    // up one place. Results gathered since the last process call therefore vanish at this point of
    // the next one.
    record->results = (record->results & 0xFF000000u) << 1;
}

void PHYSOB_CheckBreakableData(const SectionBounds&, const PhysObData*) {
    // Every field of the shared block is a plain amount or flag: its length
    // is the whole check.
}

// --- Family 11 -----------------------------------------------------------------------------

void PHYSOB_ThrowableInit(Instance* instance, GameTracker*) {
    if (instance->flags & INSTANCE_FLAG_DEINIT) return;
    auto* record = static_cast<ThrowableRecord*>(MEM_Alloc(sizeof(ThrowableRecord)));
    if (!record) return;
    memset(static_cast<void*>(record), 0, sizeof(ThrowableRecord));
    record->common.header.flags = kPhysObInitialFlags;
    // The record is attached before the state function, animation and part switches are set up,
    // because Throwable and PHYSOB_Breakable look it up through classData.
    instance->classData = record;
    PHYSOB_SetState(instance, PHYSOB_ThrowableState, 0);
    const ThrowableData* data = ThrowData(instance);
    record->common.state = THROWABLE_RESTING;
    record->common.health = float(data->common.maxHealth);
    // The cleared record holds 0 here, which would make a first hit with id 0 look like a repeat;
    // -1 matches no id that is compared.
    record->common.lastHitId = -1;
    // Started at the present time so that the first regeneration does not count all the game time
    // before this object existed.
    record->common.regenClock = Now();
    PHYSOB_InitHitRecord(&record->common.hit);
    record->mass = float(data->mass);
    INSTANCE_SetAnimSectionCount(instance, 1);
    INSTANCE_SetAnimEventHandler(instance, 0, PHYSOB_AnimEventCallback, instance);
    PHYSOB_PlayAnimOnce(instance, data->idleAnim);
    PHYSOB_SetBreakPartsIntact(instance);
    instance->flags |= 0x1000;
}

// Does nothing while paused, so events, healing, ageing of results, animation and motion all stop
// together.
void PHYSOB_ThrowableProcess(Instance* instance, GameTracker* tracker) {
    ThrowableRecord* record = Throwable(instance);
    if (!record || Paused(&record->common)) return;
    PHYSOB_TickPendingEvents(instance, tracker ? tracker->timeMult : g_gameTracker.timeMult);
    PHYSOB_RegenerateHealth(instance);
    // The state was set by an earlier animation-end message. The death is recorded before the
    // kill, unless kSecondFlagsKeepDeath is set on the instance.
    if (record->common.state == THROWABLE_SPENT) {
        if (!(instance->flags2 & kSecondFlagsKeepDeath)) SAVE_MarkDeathPersistent(instance);
        INSTANCE_KillIfAlive(instance);
    }
    PHYSOB_AgeBreakResults(&record->common);
    AdvanceAndReport(instance);
    // Looked up again because the animation step may have changed the instance. The range test
    // below depends on the order of the THROWABLE_ values, as do those in the state function and
    // the queries, so reordering them changes what moves.
    record = Throwable(instance);
    if (record && record->common.state >= THROWABLE_FLYING && record->common.state <= THROWABLE_RETURNING)
        MSG_Post<kMsgAdvanceMotion>(instance);
}

// Contacts count only in flight. Exploding moves the state out of THROWABLE_FLYING, so a second
// contact from the same impact finds the test false and neither explodes nor strikes again.
void PHYSOB_ThrowableCollide(Instance* instance, GameTracker*) {
    ThrowableRecord* record = Throwable(instance);
    const auto* contact = static_cast<const CollisionRecord*>(instance->currentCollision);
    if (!record || !contact || record->common.state != THROWABLE_FLYING) return;
    const uint8_t kind = contact->otherKind;
    if (kind == 3) {
        PHYSOB_ExplodeThrowable(instance);
        return;
    }
    if (kind != 1 && kind != 5) return;
    PHYSOB_ExplodeThrowable(instance);
    // Kind 3 stops at the explosion, while kinds 1 and 5 also deal the strike values to the other
    // instance, if it still validates and is not a lite one.
    Instance* other = INSTANCE_Validate(contact->otherInstance.Get());
    if (!other || (other->flags & INSTANCE_FLAG_LITE)) return;
    const ThrowableData* data = ThrowData(instance);
    HitPayload* hit = MSG_NewHit(instance, instance, 0, float(data->strike[0]), data->strike[1], data->strike[2], 0,
                                 -1, 0, 0, -1, 0, nullptr, nullptr, 255, -1, 0, nullptr, 0, 1.0f);
    if (hit) MSG_Post<kMsgHit>(other, hit);
}

void PHYSOB_ExplodeThrowable(Instance* instance) {
    ThrowableRecord* record = Throwable(instance);
    if (!record) return;
    PHYSOB_TriggerEvent(instance, kEventBroken, 255, 0, nullptr);
    // Kept from before the change, because the animation below depends on whether the throwable
    // broke in flight.
    const int16_t from = record->common.state;
    if (from == THROWABLE_RESTING || from == THROWABLE_FLYING) {
        record->common.results |= kBreakResultBroken;
        // Set before the area hit goes out, so a hit message that comes back to this throwable is
        // dropped by the resting test in PHYSOB_ThrowableState.
        SetState(instance, &record->common, THROWABLE_BROKEN);
    }
    const BreakableData* data = Common(instance);
    PHYSOB_AreaHit(instance, float(data->breakCentre), data->breakAmount2, data->breakAmount3, data->breakRadius, 0,
                   0, 0, 0, nullptr, 0, int32_t(kHitKindRecoil), 0.0f, -1.0f);
    const ThrowableData* own = ThrowData(instance);
    PHYSOB_PlayAnimLooped(instance, from == THROWABLE_FLYING ? own->flightBreakAnim : own->breakAnim);
    PHYSOB_SetBreakPartsOff(instance);
}

void PHYSOB_BreakableOnHit(Instance* instance, const HitPayload* hit, uint32_t code) {
    const ThrowableData* data = ThrowData(instance);
    // Code 4, a repeated or unusable hit, falls to the default and shows no reaction at all.
    switch (PHYSOB_ApplyBreakDamage(instance, hit, code, false, false)) {
        case 0:
            PHYSOB_ExplodeThrowable(instance);
            break;
        case 2:
            PHYSOB_TriggerEvent(instance, kEventDamaged, 255, 0, nullptr);
            PHYSOB_PlayAnimLooped(instance, data->damagedAnim);
            break;
        case 3:
            PHYSOB_PlayAnimLooped(instance, data->refusedAnim);
            break;
        default:
            break;
    }
}

void PHYSOB_SetThrowableState(Instance* instance, int16_t state) {
    ThrowableRecord* record = Throwable(instance);
    if (!record) return;
    // Rising records the present pose as the one to come back to. Returning from rising or
    // hovering keeps that earlier pose, since overwriting it would make the throwable settle in
    // mid-air; returning from another state has no such pose and records one.
    if (state == THROWABLE_RISING || (state == THROWABLE_RETURNING && record->common.state != THROWABLE_RISING &&
                                      record->common.state != THROWABLE_HOVERING)) {
        record->hoverStart = instance->position;
        record->startRotation = instance->rotation;
        record->hoverPoint = instance->position;
        record->hoverRotation = instance->rotation;
        record->restHeight = instance->position.z;
    }
    // Restarted on each call, since PHYSOB_HeldMotion measures both its blend and its bobbing from
    // this clock.
    record->hoverClock = Now();
    SetState(instance, &record->common, state);
}

// Picks the active instance with the lowest sum of angle off the heading and distance/640. For
// example, 0.4 rad off at distance 64 scores 0.5 and beats 0.1 rad off at distance 320, which
// scores 0.6. On a tie the earlier one in the list stays. With no candidate the record is left
// untouched.
bool PHYSOB_FindThrowTarget(Instance* instance, float heading, float tolerance, float energy, float pitch) {
    ThrowableRecord* record = Throwable(instance);
    if (!record) return false;
    Instance* best = nullptr;
    float bestScore = kThrowBestScore;
    for (Instance* other = g_instanceActiveList; other; other = other->next) {
        if (other == instance || !(uint32_t(MSG_Query<kQueryKind>(other)) & 1u)) continue;
        Vector d = other->position;
        d.Sub(instance->position);
        const float distance = d.Length();
        if (distance > kThrowReach) continue;
        const float off = std::fabs(MATH_AngleDifference(heading, MATH_HeadingOfVector(d)));
        if (!(off < tolerance)) continue;
        const float score = off + distance * kThrowDistanceWeight;
        if (score < bestScore) {
            bestScore = score;
            best = other;
        }
    }
    if (!best) return false;
    record->target = best->position;
    record->targetKind = 4;
    // Only the horizontal part of the throw speed is kept; PHYSOB_SolveBallistic works out the
    // vertical part from the flight time.
    record->speed = ThrowSpeed(energy, record->mass) * std::cos(pitch);
    return true;
}

void PHYSOB_AimAtAngle(Instance* instance, float heading, float energy, float pitch) {
    ThrowableRecord* record = Throwable(instance);
    if (!record) return;
    const float s = ThrowSpeed(energy, record->mass);
    const float horizontal = s * std::cos(pitch);
    const float vertical = s * std::sin(pitch);
    // Range on level ground: the climb and fall take 2 * vertical / gravity, during which the
    // throw covers that time times the horizontal speed. The target made from it therefore keeps
    // the starting height.
    const float range = 2.0f * vertical * horizontal / kThrowGravity;
    Vector direction;
    MATH_DirectionFromHeading(&direction, heading);
    record->launch = instance->position;
    record->target = instance->position;
    record->target.x += direction.x * range;
    record->target.y += direction.y * range;
    record->speed = horizontal;
    record->targetKind = 0;
}

void PHYSOB_AimThrow(Instance* instance, float heading, float energy, float pitch) {
    // The best target ahead within a quarter turn; without one the throw
    // goes where it points.
    if (!PHYSOB_FindThrowTarget(instance, heading, kMathHalfPi * 0.5f, energy, pitch))
        PHYSOB_AimAtAngle(instance, heading, energy, pitch);
}

// Finds a vertical speed and constant acceleration that reach the target's height exactly at the
// chosen time. Among the pairs that do, it takes the one closest, by least squares, to the
// vertical speed `mass` and the acceleration `gravity`. minTime must be above zero, because the
// time is a divisor.
BallisticSolution PHYSOB_SolveBallistic(const Vector& start, const Vector& target, float minTime, float maxTime,
                                        float maxAccel, float speed, float mass, float gravity) {
    Vector d = target;
    d.Sub(start);
    const float distance = d.Length();
    BallisticSolution s{};
    s.time = speed > 0.0f ? MATH_Clamp(distance / speed, minTime, maxTime) : maxTime;
    s.lineSpeed = distance / s.time;
    const float T = s.time;
    // With a level target, T = 4, gravity -5 and mass 0 this gives -20 / 20 = -1, and the speed
    // below becomes 16 / 8 = 2. Check: 2 * 4 - 1 * 16 / 2 = 0, level again at the end.
    s.verticalAccel = (2.0f * d.z + 4.0f * gravity - 2.0f * T * mass) / (T * T + 4.0f);
    if (s.verticalAccel > maxAccel) s.verticalAccel = maxAccel;
    // Worked out after the cap on the acceleration, so the path still meets the target's height
    // when the cap applies.
    s.verticalSpeed = (2.0f * d.z - T * T * s.verticalAccel) / (2.0f * T);
    return s;
}

// Needs target and speed from one of the aiming functions first. The launch point is taken afresh
// here, whatever the aiming stored.
void PHYSOB_StartFlight(Instance* instance) {
    ThrowableRecord* record = Throwable(instance);
    if (!record) return;
    record->launch = instance->position;
    // The cap of 0 on the acceleration means the path never curves upward, and the minimum time of
    // 1 keeps the solver's divisions valid even when the target is the launch point.
    const BallisticSolution s = PHYSOB_SolveBallistic(record->launch, record->target, 1.0f, kMaxFlightFrames, 0.0f,
                                                      record->speed, record->mass, -kThrowGravity);
    record->flightTime = s.time;
    record->verticalAccel = s.verticalAccel;
    record->verticalSpeed = s.verticalSpeed;
    Vector flat = record->target;
    flat.Sub(record->launch);
    flat.z = 0.0f;
    flat.w = 0.0f;
    const float length = flat.Length();
    // A target straight above or below leaves no horizontal length, so the scaling is skipped and
    // the flat velocity stays zero.
    if (length > 0.0f) flat.Scale(s.lineSpeed / length);
    instance->velocity.x = flat.x;
    instance->velocity.y = flat.y;
    record->common.results |= kBreakResultHit;
    SetState(instance, &record->common, THROWABLE_FLYING);
    record->launchTime = Now();
    PHYSOB_SetBreakPartsBroken(instance);
}

void PHYSOB_FlightStep(Instance* instance) {
    ThrowableRecord* record = Throwable(instance);
    if (!record) return;
    // Time is counted from the launch rather than added up step by step, so uneven frames cause no
    // drift. It is turned into frames, the unit of the flight time, speed and acceleration.
    const float t = float(Now() - record->launchTime) * kThrowFramesPerMs;
    // Not capped at 1: past the target the throwable carries on along the same line and curve
    // until a collision or break message ends the flight.
    const float f = record->flightTime > 0.0f ? t / record->flightTime : 1.0f;
    Vector p = record->launch;
    p.x += (record->target.x - record->launch.x) * f;
    p.y += (record->target.y - record->launch.y) * f;
    // With speed 2, acceleration -1 and a flight time of 4, t = 2 gives 4 - 2 = 2 above the
    // launch, and t = 4 gives 8 - 8 = 0.
    p.z = record->launch.z + record->verticalSpeed * t + record->verticalAccel * t * t * 0.5f;
    INSTANCE_SetPosition(instance, p);
    instance->velocity.z = record->verticalSpeed + record->verticalAccel * t;
}

// Computes a bobbing, circling point from the time since hoverClock, then blends from the starting
// pose towards it: 0 is the start, 1 the full hover. Rising raises the blend and returning lowers
// it.
void PHYSOB_HeldMotion(Instance* instance) {
    ThrowableRecord* record = Throwable(instance);
    if (!record) return;
    const ThrowableData* data = ThrowData(instance);
    const float ms = float(Now() - record->hoverClock);
    const float t = ms * 0.001f;
    Vector point = record->hoverPoint;
    point.z += float(data->bobAmplitude) * std::sin(float(data->bobFrequency) * 0.001f * t);
    if (instance->position.z <= record->restHeight + float(data->bobAmplitude) + float(data->hoverLift))
        point.z += float(data->hoverLift);
    // Rate times seconds is in degrees, and the factor is about 1/360: at a rate of 90, one second
    // gives 0.25 turns, or about 1.57 radians.
    const float turns = t * float(data->turnRate) * kTurnsPerDegree;
    const float angle = turns * kMath2Pi;
    const float radius = float(data->turnRadius) * kTurnsPerDegree;
    point.x += radius * std::sin(angle);
    point.y += radius * std::cos(angle);
    float blend = 1.0f;
    if (record->common.state == THROWABLE_RISING) {
        // A rise time of 500 ms gives 0.25 after 125 ms. A time of zero completes the rise at once
        // and avoids the division.
        blend = data->riseTimeMs ? ms / float(data->riseTimeMs) : 1.0f;
        if (blend >= 1.0f) {
            blend = 1.0f;
            // Uses SetState and not PHYSOB_SetThrowableState, which would restart hoverClock and
            // make the bob and circle jump as hovering begins.
            SetState(instance, &record->common, THROWABLE_HOVERING);
        }
    } else if (record->common.state == THROWABLE_RETURNING) {
        // Runs backwards from 1: with a return time of 400 ms, 100 ms leaves 0.75. At 0 the state
        // turns to resting, and this same call still places the throwable exactly on its starting
        // pose.
        blend = data->returnTimeMs ? 1.0f - ms / float(data->returnTimeMs) : 0.0f;
        if (blend <= 0.0f) {
            blend = 0.0f;
            SetState(instance, &record->common, THROWABLE_RESTING);
            PHYSOB_PlayAnimOnce(instance, data->idleAnim);
        }
    }
    Vector placed = record->hoverStart;
    placed.x += (point.x - placed.x) * blend;
    placed.y += (point.y - placed.y) * blend;
    placed.z += (point.z - placed.z) * blend;
    Vector rotation = record->startRotation;
    rotation.x += (record->hoverRotation.x - rotation.x) * blend;
    rotation.y += (record->hoverRotation.y - rotation.y) * blend;
    rotation.z += (record->hoverRotation.z - rotation.z) * blend;
    PHYSOB_PlaceFromSegment(instance, placed, rotation);
}

// Without a parent, a segment number or a matrix, the offset is used as a world position. Only the
// position goes through the matrix; the rotation is stored as given.
void PHYSOB_PlaceFromSegment(Instance* instance, const Vector& offset, const Vector& rotation) {
    if (!Throwable(instance)) return;
    const ThrowableData* data = ThrowData(instance);
    Vector placed = offset;
    // Placed from the holder's reference segment when it hangs on one.
    if (instance->parent && data->hoverSegment >= 0)
        if (const Matrix* m = INSTANCE_SegmentMatrixAt(instance->parent, data->hoverSegment, "hover segment")) {
            Vector world;
            MATH_TransformPoint(&world, *m, offset);
            placed = world;
        }
    INSTANCE_SetPosition(instance, placed);
    instance->rotation = rotation;
}

MessagePair* PHYSOB_ThrowableState(Instance* instance, MessagePair* message) {
    ThrowableRecord* record = Throwable(instance);
    if (!record) return message;
    BreakableRecord& common = record->common;
    const ThrowableData* data = ThrowData(instance);
    switch (message->code) {
        case kPhysObEnterState:
        case kPhysObLeaveState:
            return nullptr;
        case kMsgAnimEnd:
            if (common.state == THROWABLE_RESTING) {
                PHYSOB_PlayAnimOnce(instance, data->idleAnim);
            } else if (common.state == THROWABLE_BROKEN) {
                // The animation end only marks the throwable as spent; the kill waits for
                // PHYSOB_ThrowableProcess, so the instance is not removed while its own message is
                // being handled.
                SetState(instance, &common, THROWABLE_SPENT);
                common.header.flags |= 2;
            }
            return nullptr;
        case kMsgHit: {
            if (Paused(&common) || common.state != THROWABLE_RESTING) return nullptr;
            const auto* hit = reinterpret_cast<const HitPayload*>(
                PHYSOB_Payload(instance, message->code, message->data, sizeof(HitPayload)));
            if (!hit) return nullptr;
            WakeBody(instance);
            if (hit->wordE == kSelfImpactMarker) {
                // The flag lets a single self-impact hit through: the first deals its damage and
                // sends recoil to the source, and later ones are dropped while the flag stays set.
                if (!(common.header.flags & kBreakableRecoilSent)) {
                    PHYSOB_BreakableOnHit(instance, hit, message->code);
                    PHYSOB_SendRecoil(instance, INSTANCE_Validate(hit->source.Get()));
                }
                common.header.flags |= kBreakableRecoilSent;
                return nullptr;
            }
            PHYSOB_BreakableOnHit(instance, hit, message->code);
            return nullptr;
        }
        case kMsgImpact: {
            if (Paused(&common) || common.state != THROWABLE_RESTING) return nullptr;
            if (data->common.flags & kBreakableImpactBreaks) {
                MSG_Post<kMsgBreak>(instance, 0);
                return nullptr;
            }
            const HitPayload* impact = MSG_Read<kMsgImpact>(message->code, message->data);
            if (!impact) return nullptr;
            HitPayload copy;
            // Copied to a local before MSG_Alloc, so the new payload does not depend on what the
            // allocation does to the incoming one. The id word comes along, so the repeat test
            // still applies to the posted hit.
            memcpy(&copy, impact, sizeof copy);
            copy.amount = float(data->common.impactDamage);
            copy.wordE = kSelfImpactMarker;
            auto* hit = static_cast<HitPayload*>(MSG_Alloc(sizeof(HitPayload)));
            if (!hit) return nullptr;
            memcpy(hit, &copy, sizeof copy);
            MSG_Post<kMsgHit>(instance, hit);
            return nullptr;
        }
        case kMsgBreak:
            PHYSOB_ExplodeThrowable(instance);
            return nullptr;
        case kMsgSetHealth: {
            const int32_t amount = int32_t(message->data);
            // A positive amount sets health without a cap. Zero breaks the throwable and leaves
            // health as it was, while a negative amount is stored and breaks it too.
            if (amount != 0) common.health = float(amount);
            if (amount <= 0) PHYSOB_ExplodeThrowable(instance);
            return nullptr;
        }
        case kMsgAdvanceMotion:
            if (common.state == THROWABLE_FLYING)
                PHYSOB_FlightStep(instance);
            else if (common.state >= THROWABLE_RISING && common.state <= THROWABLE_RETURNING)
                PHYSOB_HeldMotion(instance);
            return nullptr;
        case kMsgKnockBack: {
            if (Paused(&common)) return nullptr;
            const auto* push = reinterpret_cast<const ReactionPayload*>(
                PHYSOB_Payload(instance, message->code, message->data, sizeof(ReactionPayload)));
            if (!push || push->word != 1) return nullptr;
            // Only a throwable that is rising, hovering or returning can be launched; a resting
            // one ignores the push.
            if (common.state < THROWABLE_RISING || common.state > THROWABLE_RETURNING) return nullptr;
            const float energy = push->strength, pitch = push->pitch, heading = push->heading;
            if (push->limits[0])
                PHYSOB_AimThrow(instance, heading, energy, pitch);
            else
                PHYSOB_AimAtAngle(instance, heading, energy, pitch);
            // Has to follow the aiming, since it solves the flight from the target and speed just
            // written.
            PHYSOB_StartFlight(instance);
            return nullptr;
        }
        default:
            return PHYSOB_BreakableCommonMessage(instance, message);
    }
}

uint64_t PHYSOB_ThrowableQuery(Instance* instance, uint32_t code) {
    const ThrowableRecord* record = Throwable(instance);
    if (!record) return PHYSOB_DefaultQuery(instance, code);
    const int16_t state = record->common.state;
    switch (code) {
        case 43:
            return state >= THROWABLE_FLYING && state <= THROWABLE_BROKEN ? 1 : 0;
        case 45:
            return state >= THROWABLE_RISING && state <= THROWABLE_RETURNING ? 1 : 0;
        case 103:
            return ThrowData(instance)->mass;
        case 106:
            // Stricter than the shared answer: the throwable must also be resting, the same
            // condition under which its state function takes hits.
            return Paused(&record->common) || state != THROWABLE_RESTING
                       ? 0
                       : (Common(instance)->hitFilter & kHitFilterQuery106) ? 1 : 0;
        case 178:
            return state == THROWABLE_BROKEN || state == THROWABLE_SPENT ? 0 : 1;
        case 193:
            return state == THROWABLE_BROKEN || state == THROWABLE_SPENT ? 1 : 0;
        case 323:
            // Asks again as code 29, which ends in the shared query, so both codes report whether
            // health is above zero.
            return PHYSOB_ThrowableQuery(instance, 29);
        case 324:
        case 327:
            return 640;
        case 325:
            return 160;
        case 326:
            return 800;
        default:
            return PHYSOB_BreakableQuery(instance, code);
    }
}

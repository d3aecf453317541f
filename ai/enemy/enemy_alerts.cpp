/*
 * Decides how an enemy answers attacks, attacked allies and passing projectiles. The entry points
 * read the alert tuning from the record's current chain, draw a percentage and turn the result
 * into a state machine request, a timer or a forced order. ENEMY_ReactToAttack handles an attack
 * on the enemy and reports the outcome to both sides; ENEMY_OnAllyAttacked and
 * ENEMY_OnProjectileNear lead into ENEMY_TryLookAround, the former through a roll among several
 * reactions. Directions are tested with horizontal line queries before a move is requested.
 */
#include "ai/enemy/enemy_alerts.h"

#include <cmath>
#include <cstring>

#include "ai/enemy/enemy_hits.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_record.h"
#include "ai/states/services/voice_death.h"
#include "ai/enemy/enemy_vocals.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/states/state_params.h"
#include "ai/states/state_registry.h"
#include "anim/anim_format.h"
#include "core/math/angles.h"
#include "core/util/random.h"
#include "physics/line_probes.h"
#include "world/game_tracker.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_ring.h"

namespace {
// State machine rows. The search and stagger rows are requested here, while the get-up row is only
// compared with the current state.
constexpr int32_t kRowSearch = 34;
constexpr int32_t kRowSearchPause = 36;
constexpr int32_t kRowSearchAlert = 37;
constexpr int32_t kRowStagger = 38;
constexpr int32_t kRowGetUp = 9;
// Tells the state what its data pointer refers to: an AlertRequest, a StaggerRequest or a
// SignalRequest. Kind and struct have to be changed together.
constexpr int32_t kRequestAlert = 16;
constexpr int32_t kRequestStagger = 17;
constexpr int32_t kRequestSignal = 18;
constexpr int32_t kGuardSeconds = 10;
constexpr int32_t kForcedOrderMs = 500;
constexpr int32_t kForcedOrderKind = 9;
constexpr int32_t kRememberSeconds = 10;
// Path lines run this far above the position, at the same height from start to end.
constexpr float kEvadeLineHeight = 100.0f;
constexpr float kPi = 3.14159265f;

// Tuning comes back as raw bytes and is viewed through its struct. Null means that the current
// chain has no such tuning, which callers have to test.
const TuningAlert* Alert(const EnemyRecord* r) {
    return reinterpret_cast<const TuningAlert*>(ENEMY_FindTuning156(r->chain.current));
}

const TuningAttacks* Attacks(const EnemyRecord* r) {
    return reinterpret_cast<const TuningAttacks*>(ENEMY_FindTuning(r->chain.current, 180));
}

// The last entry of the kind wins.
const AlertEntry* EntryOf(const TuningAlert* alert, int32_t kind) {
    const AlertEntry* found = nullptr;
    const AlertEntry* entries = TUNING_AlertEntries(alert);
    for (int32_t i = 0; i < alert->entryCount; ++i)
        if (entries[i].kind == kind) found = &entries[i];
    return found;
}

// False for a null attacker and for one that has no perception slot.
bool SlotSeesClearly(EnemyRecord* r, Instance* attacker) {
    const PerceptionTarget* slot = attacker ? r->perception.FindSlot(attacker) : nullptr;
    return slot && (slot->flags & kTargetSeenClear);
}

// The callers pass the address of a local request, so data is valid only until this call returns.
// False means that there is no record or that the state machine refused.
bool Request(Instance* instance, int32_t row, void* data, int32_t kind) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const StateParams params{data, kind};
    return r && r->stateMachine.RequestPrimary(instance, row, &params);
}

// The straight-line length of the animation's displacement: (3, 4, 0) gives 5. A missing index or
// animation gives -1, which callers tell apart from a motion of length 0.
float MotionLength(Instance* instance, const int16_t* index) {
    const AnimData* anim = index ? INSTANCE_GetAnimEntry(instance, *index) : nullptr;
    if (!anim) return -1.0f;
    const float* d = anim->displacement;
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

}  // namespace

// Distance is measured on the ground plane and height separately, as b above a. The bounds are
// exclusive: with a minimum distance of 0, two points directly above each other fail.
bool AI_IsInRangeBand(const Vector& a, const Vector& b, const RangeBand& band) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    const float h = b.z - a.z;
    return float(band.minDistance) < d && d < float(band.maxDistance) && float(band.minHeight) < h &&
           h < float(band.maxHeight);
}

bool AI_IsHeadingInArc(const Vector& a, const Vector& rotation, const Vector& b, const HeadingArc& arc) {
    if (!AI_IsInRangeBand(a, b, arc.band)) return false;
    // The direction from a to b relative to where a faces, brought back into half a turn either
    // way so that it can be compared with the limits.
    const float x = MATH_WrapAnglePi(MATH_HeadingBetweenPoints(a, b) - rotation.z);
    const float lo = float(arc.lower) * kMathRadiansPerDegree, hi = float(arc.upper) * kMathRadiansPerDegree;
    if (lo < hi) return lo < x && x < hi;
    // A lower limit above the upper one describes an arc across the back: 150 to -150 accepts 170
    // and -170 but not 0. Equal limits accept nothing.
    if (lo > hi) return x > lo || x < hi;
    return false;
}

// A blanket immunity in the tuning goes before the entry for the kind. Without tuning or a
// matching entry the enemy is not immune.
bool ENEMY_IsImmuneToAttack(Instance* instance, int32_t kind) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningAlert* alert = r ? Alert(r) : nullptr;
    if (!alert) return false;
    if (alert->immuneToAll) return true;
    const AlertEntry* entry = EntryOf(alert, kind);
    return entry && entry->immune;
}

// Fills in defaults first and lets an entry for the kind replace all three. Kind 2 has its own
// defaults and kind 3 has none, so for kind 3 without an entry the caller's values stay; they must
// be set beforehand.
void ENEMY_GetReactionChances(int32_t* evade, int32_t* arm, int32_t* signal, Instance* instance, int32_t kind) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningAlert* alert = r ? Alert(r) : nullptr;
    if (!alert) return;
    if (kind == 2) {
        *evade = alert->kind2Defaults[0], *arm = alert->kind2Defaults[1], *signal = alert->kind2Defaults[2];
    } else if (kind != 3) {
        *evade = alert->defaults[0], *arm = alert->defaults[1], *signal = alert->defaults[2];
    }
    if (const AlertEntry* entry = EntryOf(alert, kind)) *evade = entry->evade, *arm = entry->arm, *signal = entry->signal;
}

// The step is written to offset whether or not the way is blocked, so a caller gets the last
// direction tried even on failure. Heading 0 with distance 200 gives (0, -200).
bool AI_IsPathBlocked(Vector* offset, float heading, float distance, Instance* instance) {
    // (0, -1, 0) turned about the vertical by the heading.
    const Vector step(std::sin(heading) * distance, -std::cos(heading) * distance, 0.0f, 0.0f);
    if (offset) *offset = step;
    const Vector start(instance->position.x, instance->position.y, instance->position.z + kEvadeLineHeight, 0.0f);
    const Vector end(start.x + step.x, start.y + step.y, start.z, 0.0f);
    return PHYS_LineQuery(kProbeMaskEnemyGround, start, end, nullptr, instance);
}

// The same line as in AI_IsPathBlocked with the opposite answer, from a bare position and without
// handing an instance to the query.
bool AI_IsDirectionClear(float heading, float distance, const Vector& position) {
    const Vector start(position.x, position.y, position.z + kEvadeLineHeight, 0.0f);
    const Vector end(start.x + std::sin(heading) * distance, start.y - std::cos(heading) * distance, start.z, 0.0f);
    return !PHYS_LineQuery(kProbeMaskEnemyGround, start, end, nullptr, nullptr);
}

// Compares the threat's motion with the line from the target to the instance and picks the side
// the instance is already on. Motion (10, 0) with the instance at (5, 3) from the target gives 3,
// hence side 1. Motion of length 1 or less, or no target, leaves it to a draw between -1 and 1.
int32_t ENEMY_ChooseEvadeSide(const Vector* threatMotion, Instance* instance, Instance* target) {
    if (threatMotion && threatMotion->Length() > 1.0f && target) {
        const float len = threatMotion->Length();
        const float nx = threatMotion->x / len, ny = threatMotion->y / len;
        const float rx = instance->position.x - target->position.x, ry = instance->position.y - target->position.y;
        return nx * ry - ny * rx > 0.0f ? 1 : -1;
    }
    return 2 * (RAND_Next() % 2) - 1;
}

bool ENEMY_FindEvadeDirection(Vector* offset, int32_t* side, const Vector* threatMotion, Instance* instance,
                              Instance* target, float sideAngle, float distance, int32_t randomExtra,
                              int32_t directions) {
    if (!target || directions <= 0) return false;
    *side = ENEMY_ChooseEvadeSide(threatMotion, instance, target);
    // Starts from the heading that leads straight away from the target, turned to the chosen side.
    const float base = MATH_HeadingBetweenPoints(target->position, instance->position) + float(*side) * sideAngle;
    // A negative extra adds nothing.
    const int32_t extra = randomExtra > 0 ? randomExtra : 0;
    // Adding 1 makes the extra inclusive and keeps the divisor above zero when there is no extra.
    const float reach = float(RAND_Next() % (extra + 1)) + distance;
    const float step = 2.0f * kPi / float(directions);
    // Fans out from the base heading, alternating sides, until a free path is found. With 8
    // directions the steps are 45 degrees and the order is 0, 45, -45, 90, -90 and so on to 180.
    // With 1 direction just the base heading is tried.
    for (int32_t i = 0; i < directions / 2 + 1; ++i) {
        if (!AI_IsPathBlocked(offset, MATH_WrapAnglePi(base + float(i) * step), reach, instance)) return true;
        if (i > 0 && !AI_IsPathBlocked(offset, MATH_WrapAnglePi(base - float(i) * step), reach, instance))
            return true;
    }
    return false;
}

// Tries a single direction, straight away from the best target, over the distance in the first
// four bytes of the tuning. True means that the state machine took the stagger request.
bool ENEMY_TryEvade(Instance* instance, uint8_t flag) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return false;
    PerceptionTarget* best = r->perception.GetBestTarget(0x7FFFFFFF, false);
    const uint8_t* evade = ENEMY_FindTuning(r->chain.current, 160);
    if (!best || !evade || !best->Target()) return false;
    int32_t distance;
    std::memcpy(&distance, evade, sizeof distance);
    Vector offset;
    int32_t side = 1;
    // The threat's motion comes with the target motion watch; without it
    // the side is drawn.
    if (!ENEMY_FindEvadeDirection(&offset, &side, nullptr, instance, best->Target(), 0.0f, float(distance), 0, 1))
        return false;
    const TuningAttacks* attacks = Attacks(r);
    // The offset was made from a heading as (sin, -cos), so its atan2 is that heading less a
    // quarter turn. Taking off another quarter leaves the opposite heading, which points back at
    // the target.
    StaggerRequest request{evade, MATH_WrapAnglePi(std::atan2(offset.y, offset.x) - kPi / 2.0f),
                           attacks ? attacks->evadeRecord.Get() : nullptr, uint8_t(side < 0), flag};
    return Request(instance, kRowStagger, &request, kRequestStagger);
}

// ENEMY_ReactToAttack passes mode 0 when the enemy arms itself and mode 1 when it signals.
void ENEMY_StartGuardTimer(Instance* instance, int32_t seconds, uint8_t mode) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    r->guardWindowEnd.SetPlusSeconds(AI_Clock, seconds);
    r->guardWindowMode = mode;
}

// Prepares a counter against the attacker. The default counter record is required even when an
// entry for the kind supplies its own; the first matching entry with a record wins.
void ENEMY_ArmForcedAttack(Instance* instance, Instance* attacker, int32_t kind) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningAttacks* attacks = r ? Attacks(r) : nullptr;
    if (!attacks || !attacks->counterRecord || !attacker) return;
    const uint8_t* record = attacks->counterRecord.Get();
    const AttackEntry* entries = TUNING_AttackEntries(attacks);
    for (int32_t i = 0; i < attacks->entryCount; ++i)
        if (entries[i].kind == kind && entries[i].record) {
            record = entries[i].record.Get();
            break;
        }
    const auto* arc = reinterpret_cast<const HeadingArc*>(record + 4);
    // An attacker within the record's arc gets an immediate order that lapses 500 ms from now, so
    // one given at 12000 ends at 12500. Otherwise the attack, its record and the attacker are
    // remembered for 10 seconds.
    if (AI_IsHeadingInArc(instance->position, instance->rotation, attacker->position, *arc)) {
        r->forcedOrderPending = 1;
        r->forcedOrderSecond = 1;
        r->forcedOrderExpiry = g_gameTracker.gameTimeMs + kForcedOrderMs;
        r->forcedOrderKind = kForcedOrderKind;
        r->forcedOrderRecord = record;
    } else {
        r->rememberedAttackClock.SetPlusSeconds(AI_Clock, kRememberSeconds);
        INSTANCE_RefSet(&r->rememberedAttacker, attacker);
        r->rememberedAttackRecord = record;
    }
}

// Cuts one roll from 0 to 99 into bands laid end to end. Chances of 20, 30 and 10 mean evade on 0
// to 19, arm on 20 to 49, signal on 50 to 59 and nothing above. An immune enemy skips the roll,
// and the reply goes out in either case.
AttackReaction ENEMY_ReactToAttack(Instance* instance, uint8_t kind, Instance* attacker) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return kAttackNone;
    AttackReaction code = kAttackImmune;
    if (!ENEMY_IsImmuneToAttack(instance, kind)) {
        const int32_t roll = RAND_Next() % 100;
        int32_t e = 0, a = 0, s = 0;
        ENEMY_GetReactionChances(&e, &a, &s, instance, kind);
        const bool seen = SlotSeesClearly(r, attacker);
        // Without a clear view the enemy can neither evade nor arm. The signal band then starts at
        // 0, so a chance of 10 covers rolls 0 to 9.
        if (!seen) e = a = 0;
        if (roll < e) {
            // A failed evade ends as no reaction; the other bands are not tried in its place.
            code = ENEMY_TryEvade(instance, 0) ? kAttackEvaded : kAttackNone;
        } else if (roll < e + a) {
            if (kind == 2)
                ENEMY_StartGuardTimer(instance, kGuardSeconds, 0);
            else
                ENEMY_ArmForcedAttack(instance, attacker, kind);
            code = kAttackArmed;
        } else if (roll < e + a + s) {
            if (kind == 2) {
                ENEMY_StartGuardTimer(instance, kGuardSeconds, 1);
            } else {
                SignalRequest request{ENEMY_FindTuning(r->chain.current, 188), {nullptr, 0}, 1};
                // The request names the attacker only when the enemy saw it.
                if (seen) INSTANCE_RefSet(&request.about, attacker);
                Request(instance, kStateRowSignal, &request, kRequestSignal);
            }
            code = kAttackSignalled;
        } else {
            code = kAttackNone;
        }
    }
    // One reply serves both sides: it is posted to the attacker and handed directly to this enemy
    // as a message of id and address.
    auto* reply = static_cast<AttackReply*>(MSG_Alloc(sizeof(AttackReply)));
    reply->attacker = attacker;
    reply->enemy = instance;
    reply->code = code;
    if (attacker) MSG_Post<kMsgPartnerAnswer>(attacker, reply);
    const uint32_t message[2] = {kMsgPartnerAnswer, PTR32_Address(reply)};
    ENEMY_DeliverMessage(instance, message);
    return code;
}

// Prefers the left and right motions, which need both animations and at least one free side, and
// falls back to the single motion. True means that a request was made, not that the state machine
// accepted it.
bool ENEMY_TryLookAround(float heading, Instance* instance, Instance*, const TuningAlert* alert, float sideAngle) {
    if (!alert) return false;
    const float off = sideAngle * kMathRadiansPerDegree;
    const float dLeft = MotionLength(instance, alert->lookLeft.Get());
    const float dRight = MotionLength(instance, alert->lookRight.Get());
    if (dLeft >= 0.0f && dRight >= 0.0f) {
        // The paired motions are tested half a turn from the heading, the single motion around the
        // heading itself.
        const float back = heading + kPi;
        const int32_t left = AI_IsDirectionClear(back + off, dLeft + alert->extraLook, instance->position);
        const int32_t right = AI_IsDirectionClear(back - off, dRight + alert->extraLook, instance->position);
        if (left + right > 0) {
            // Draws among the free sides. With both free, 0 is left and 1 is right; with only the
            // right free, the roll is 0 and left is 0, so the comparison fails and right is taken.
            const int32_t roll = RAND_Next() % (left + right);
            AlertRequest request{alert, back, roll < left ? 1 : -1};
            Request(instance, kRowSearchAlert, &request, kRequestAlert);
            return true;
        }
    }
    const float single = MotionLength(instance, alert->singleLook.Get());
    if (single < 0.0f) return false;
    const float reach = single + alert->extraLook;
    const float candidates[2] = {heading + off, heading - off};
    const int32_t firstClear = AI_IsDirectionClear(candidates[0], reach, instance->position);
    const int32_t secondClear = AI_IsDirectionClear(candidates[1], reach, instance->position);
    const int32_t n = firstClear + secondClear;
    if (n == 0) return false;
    // The same draw as above, between the two headings.
    const int32_t roll = RAND_Next() % n;
    const float chosen = roll < firstClear ? candidates[0] : candidates[1];
    AlertRequest request{alert, chosen, 0};
    Request(instance, kRowSearchAlert, &request, kRequestAlert);
    return true;
}

// Stays silent unless the record has both its vocal data and entry. The fields are copied out of
// raw bytes at fixed offsets, so they depend on the layout of the loaded data.
void ENEMY_PlayAlertVoice(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    const auto* data = static_cast<const VocalVariantData*>(r->vocal.data);
    const auto* entry = static_cast<const uint8_t*>(r->vocal.entry);
    if (!data || !entry) return;
    int16_t chance;
    int32_t pair[2];
    std::memcpy(&chance, reinterpret_cast<const uint8_t*>(data) + 18, sizeof chance);
    std::memcpy(pair, entry + 60, sizeof pair);
    ENEMY_PlayVoiceChance(instance, chance, pair);
}

// Picks one reaction with a single roll. Chances of 30, 20 and 10 give a look on 0 to 29, a search
// with pause on 30 to 50, a search on 51 to 60 and nothing above.
void ENEMY_RollAlertReaction(float heading, Instance* instance, Instance* victim, const TuningAlert* alert,
                             float sideAngle) {
    if (!alert) return;
    const int32_t roll = RAND_Next() % 100;
    if (roll < alert->lookChance) {
        // The voice needs a look that found room. A look that finds none ends the reaction without
        // trying a search.
        if (ENEMY_TryLookAround(heading, instance, victim, alert, sideAngle)) ENEMY_PlayAlertVoice(instance);
        return;
    }
    int32_t row = -1;
    if (roll <= alert->lookChance + alert->searchPauseChance)
        row = kRowSearchPause;
    else if (roll <= alert->lookChance + alert->searchPauseChance + alert->searchChance)
        row = kRowSearch;
    if (row < 0) return;
    const int32_t side = 2 * (RAND_Next() % 2) - 1;
    AlertRequest request{alert, heading + float(side) * sideAngle * kMathRadiansPerDegree, 0};
    Request(instance, row, &request, kRequestAlert);
    ENEMY_PlayAlertVoice(instance);
}

void ENEMY_OnAllyAttacked(Instance* instance, Instance* victim, Instance* attacker) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningAlert* alert = r ? Alert(r) : nullptr;
    Instance* player = g_gameTracker.playerInstance.Get();
    if (!alert || !victim || !attacker || attacker != player) return;
    // Comes before the range test, so an enemy too far away to react still notes the player, at
    // the victim's position and not at the player's own.
    r->perception.NoteTarget(player, victim->position, victim->position, true);
    const float dx = victim->position.x - instance->position.x, dy = victim->position.y - instance->position.y,
                dz = victim->position.z - instance->position.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) >= float(alert->alertRange)) return;
    ENEMY_StartReactionTimer(r, AI_Clock, alert->windowSeconds);
    INSTANCE_RefSet(&r->reactionCause, attacker);
    r->reactionTuning = reinterpret_cast<const uint8_t*>(alert);
    // The heading runs from the victim to this enemy, so the half turn in ENEMY_TryLookAround
    // points the paired motions at the victim. With a side angle of 0, both sides test the same
    // direction.
    ENEMY_RollAlertReaction(MATH_HeadingBetweenPoints(victim->position, instance->position), instance, victim, alert,
                            0.0f);
}

void ENEMY_OnProjectileNear(Instance* instance, Instance* projectile, Instance*, int32_t flags) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningAlert* alert = r ? Alert(r) : nullptr;
    if (!alert || !projectile) return;
    const int32_t current = r->stateMachine.channels[0].current;
    // Rows of the first channel that count as combat; they matter only when the tuning asks for
    // calm in combat.
    const bool combat = current == 16 || current == 17 || current == 20 || current == 22;
    if (alert->calmInCombat && combat) return;
    // A projectile still in the ring has had its chance and is not judged again on later calls.
    for (const InstanceRef& seen : r->projectileRing)
        if (INSTANCE_RefGet(&seen) == projectile) return;
    // These returns leave the projectile out of the ring, so a later call can still react to it.
    if (!(flags & 0x1) || current == kRowSearchAlert || current == kRowGetUp) return;
    // Entered before the roll, so that a failed roll is final for this projectile while it stays
    // in the ring. The ring holds four and the index goes from 3 back to 0, replacing the oldest.
    INSTANCE_RefSet(&r->projectileRing[r->projectileRingNext], projectile);
    r->projectileRingNext = (r->projectileRingNext + 1) % 4;
    // The side angle of 90 degrees makes the enemy move across the line to the projectile and not
    // along it.
    if (RAND_Next() % 100 < alert->projectileChance)
        ENEMY_TryLookAround(MATH_HeadingBetweenPoints(instance->position, projectile->position), instance, projectile,
                            alert, 90.0f);
}

/*
 * Chooses and plays enemy voice lines, takes health from enemies and does the bookkeeping when one
 * dies, with a few record helpers at the end. Voice events look up the enemy's bound voice data,
 * then pass a chance and a sound pair to ENEMY_PlayVoiceChance, which may start the one voice held
 * in g_enemyVoice. Damage runs from ENEMY_ApplyDamage through ENEMY_SubtractHealth to
 * ENEMY_RequestDeath, which asks the state machine for the directional death row. ENEMY_BeginDeath
 * then cuts the dying enemy's ties to physics, jobs, carried objects and its voice.
 */
#include "ai/states/services/voice_death.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "ai/enemy/carried_objects.h"
#include "ai/enemy/enemy_hits.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_vocals.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/jobs/ai_scheduler.h"
#include "ai/states/enemy_state_machine.h"
#include "ai/states/services/move_services.h"
#include "ai/states/state_params.h"
#include "audio/playing_sounds.h"
#include "core/game_variables.h"
#include "core/math/vector.h"
#include "core/util/random.h"
#include "platform/host/host.h"
#include "physics/instance_physics.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"
#include "world/progress/collectables.h"
#include "world/save/saved_memory.h"
#include "world/units/object_format.h"

EnemyVoice g_enemyVoice{-1, {nullptr, 0}};
bool g_enemyDeathNotes = true;

namespace {

// Read by ENEMY_SubtractHealth on every call, so switching it takes effect at the next hit, for
// all enemies at once.
bool s_oneHitKill;

constexpr uint32_t kEnemyHitImmune = 0x800;
constexpr uint32_t kEnemyNoFollowJob = 0x20000;
constexpr float kChildRaise = 20.0f;
// Compared with the x and y distances separately, so the near area is a square around the enemy,
// not a circle.
constexpr float kNearTarget = 200.0f;
// Cosines of the angle between the target and the goal as seen from the enemy: 0.87 is about 30
// degrees, and 0.5 below is 60 degrees.
constexpr float kToward = 0.87f;
constexpr float kAway = 0.5f;
constexpr int32_t kRowTableEnd = -1;
// Each level row takes 8 bytes of the saved counters.
constexpr int32_t kLevelRows = int32_t(kSaveLevelCountersSize / 8);

void ResetVoice() {
    g_enemyVoice = EnemyVoice{-1, {nullptr, 0}};
}

// A sound that has ended leaves its handle behind until ENEMY_UpdateVoice resets it, so a handle
// other than -1 does not by itself mean that someone is speaking.
bool VoicePlaying() {
    return g_enemyVoice.handle != -1 && SOUND_IsPlaying(g_enemyVoice.handle);
}

// Overwrites the handle without stopping the sound behind it. Callers must first make sure that no
// voice plays, or that sound could no longer be stopped or moved from here.
void Speak(Instance* instance, int32_t sound) {
    g_enemyVoice.handle = SOUND_PlayAtPosition(instance->position, sound);
    INSTANCE_RefSet(&g_enemyVoice.speaker, instance);
    char text[128];
    snprintf(text, sizeof text, "Enemy %s speaks sound %d\n", ENEMY_InstanceName(instance), int(sound));
    HOST_DebugOutput(text);
}

// The bound voice data: the chances record and the sounds of the chosen
// entry; both null while the data is not loaded.
struct VoiceData {
    const VocalVariantData* chances;
    const uint8_t* sounds;
};

VoiceData LookUpVoice(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return {nullptr, nullptr};
    VocalBinding& b = r->vocal;
    // While an id is pending, each voice event tries the lookup again, and it must come before
    // data and entry are read below.
    if (b.pendingId) AI_LookupObjectData(&b, instance, b.pendingId);
    return {static_cast<const VocalVariantData*>(b.data), static_cast<const uint8_t*>(b.entry)};
}

// One event: its chance field and the byte of its sound pair.
void PlayEvent(Instance* instance, int16_t VocalVariantData::*chance, uint32_t pairAt) {
    const VoiceData v = LookUpVoice(instance);
    if (!v.chances || !v.sounds) return;
    int32_t pair[2];
    // The sounds are addressed by byte offset, so the pair is copied out instead of being read
    // through an int32_t pointer that might be misaligned.
    memcpy(pair, v.sounds + pairAt, sizeof pair);
    ENEMY_PlayVoiceChance(instance, v.chances->*chance, pair);
}

// The list must end with kRowTableEnd, or the loop runs past it. The end is tested before the
// comparison, so a current row of -1 matches nothing.
bool CurrentRowIn(Instance* instance, const int32_t* rows) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return false;
    const int32_t current = r->stateMachine.channels[0].current;
    for (; *rows != kRowTableEnd; ++rows)
        if (*rows == current) return true;
    return false;
}

// The kill count of the level game variable 53 selects; a value that names
// no level row counts nothing rather than another level's deaths.
void CountKill(Instance* instance) {
    const float level = GAMEVAR_Get(GV_STATISTICS_LEVEL);
    // Written as a negated range test so that a NaN level, for which every comparison is false, is
    // turned away too.
    if (!(level >= 0.0f && level < float(kLevelRows))) {
        char text[128];
        snprintf(text, sizeof text, "Enemy %s dies: level %g has no kill counter\n", ENEMY_InstanceName(instance),
                 double(level));
        HOST_DebugOutput(text);
        return;
    }
    COLLECT_AddLevelCounterA();
    if (g_enemyDeathNotes) {
        char text[128];
        snprintf(text, sizeof text, "Enemy %s dies, kills %d\n", ENEMY_InstanceName(instance),
                 int(GAMEVAR_Get(GV_LEVEL_DEATHS)));
        HOST_DebugOutput(text);
    }
}

}  // namespace

const char* ENEMY_InstanceName(const Instance* instance) {
    return instance->object && instance->object->name ? instance->object->name.Get() : "?";
}

// The mute flag, the chance and the missing record are settled before the sound is chosen; a voice
// that already plays is checked last and wins over the new one.
void ENEMY_PlayVoiceChance(Instance* instance, int32_t chance, const int32_t pair[2]) {
    if (g_gameTracker.gameFlags & kGameFlagEnemyVoiceMute) return;
    // A chance of 2500 lets rolls 0 to 2499 through, a quarter of them; 10000 or more lets all
    // through. At 0 or below no random number is drawn.
    if (chance > 0 && RAND_Next() % 10000 >= chance) return;
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    const VoiceData v = LookUpVoice(instance);
    // Without voice data the excluded sound is 0, so a sound numbered 0 is then refused below.
    const int32_t excluded = v.sounds ? TUNING_ExcludedVoice(v.sounds) : 0;
    int32_t sound = pair[1];
    // An excluded friend sound falls back to the second one. With the pair 40, 41 and 40 excluded,
    // 41 is said even when a friend is seen; with 41 excluded, 40 is said beside a friend and
    // nothing otherwise.
    if (r->perception.SeesActiveFriend() && pair[0] != excluded) sound = pair[0];
    if (sound == excluded || VoicePlaying()) return;
    Speak(instance, sound);
}

void ENEMY_PlayVoice(Instance* instance, int32_t sound, bool cut) {
    if (cut)
        ENEMY_StopVoice();
    else if (VoicePlaying())
        return;
    Speak(instance, sound);
}

// May be called with no voice playing: the stop is skipped and the reset changes nothing that
// matters.
void ENEMY_StopVoice() {
    if (g_enemyVoice.handle != -1) SOUND_Stop(g_enemyVoice.handle);
    ResetVoice();
}

// A finished sound is reset first, which also drops the reference to its speaker. Only a voice
// still playing is moved, or stopped when its speaker no longer resolves.
void ENEMY_UpdateVoice() {
    if (!VoicePlaying()) {
        ResetVoice();
        return;
    }
    if (Instance* speaker = INSTANCE_RefGet(&g_enemyVoice.speaker))
        SOUND_SetPosition(g_enemyVoice.handle, speaker->position);
    else
        ENEMY_StopVoice();
}

void ENEMY_PlayAttackVoice(Instance* instance) {
    PlayEvent(instance, &VocalVariantData::attackChance, kVoicePairAttack);
}

void ENEMY_PlayMeleeVoice(Instance* instance) {
    PlayEvent(instance, &VocalVariantData::meleeChance, kVoicePairMelee);
}

void ENEMY_PlayGetUpVoice(Instance* instance) {
    PlayEvent(instance, &VocalVariantData::getUpChance, kVoicePairGetUp);
}

void ENEMY_PlayDeathVoice(Instance* instance) {
    PlayEvent(instance, &VocalVariantData::deathChance, kVoicePairDeath);
}

// Compares the direction to the best target with the direction to the goal. The near test comes
// first and needs no goal, so a null goal only silences the toward and away lines.
void ENEMY_PlayMoveVoice(Instance* instance, const Vector* goal, int32_t moveType) {
    if (moveType != 1 && moveType != 3) return;
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    const PerceptionTarget* target = r->perception.GetBestTarget(-1, true);
    if (!target) return;
    const Vector& at = instance->position;
    if (std::fabs(target->position.x - at.x) < kNearTarget && std::fabs(target->position.y - at.y) < kNearTarget) {
        PlayEvent(instance, &VocalVariantData::moveNearChance, kVoicePairMoveNear);
        return;
    }
    if (!goal) return;
    // Height is left out, so a target on another floor counts by its flat direction alone.
    Vector u(target->position.x - at.x, target->position.y - at.y, 0.0f);
    Vector w(goal->x - at.x, goal->y - at.y, 0.0f);
    const float lu = MATH_VectorLengthXY(u);
    const float lw = MATH_VectorLengthXY(w);
    // Keeps the division below from a zero length when the enemy already stands at the goal or the
    // target.
    if (lu < 1e-3f || lw < 1e-3f) return;
    const float cosine = MATH_DotXY(u, w) / (lu * lw);
    // With the target 500 units along x, a goal at (300, 0) from the enemy gives 1 and the toward
    // line, (0, 300) gives 0 and the away line, and (300, 300) gives about 0.71, which lies
    // between the limits and stays silent.
    if (cosine > kToward)
        PlayEvent(instance, &VocalVariantData::moveTowardChance, kVoicePairMoveToward);
    else if (cosine < kAway)
        PlayEvent(instance, &VocalVariantData::moveAwayChance, kVoicePairMoveAway);
}

void ENEMY_SetOneHitKill(bool on) {
    s_oneHitKill = on;
}

bool ENEMY_OneHitKill() {
    return s_oneHitKill;
}

// The total grows by the real amount even when the one-hit switch empties the health: 80 health
// and a hit of 5 leave 75, or 0 with the switch on, and add 5 either way. Health may drop below
// zero here.
void ENEMY_SubtractHealth(float* health, float* damageTotal, float amount) {
    *health = s_oneHitKill ? 0.0f : *health - amount;
    *damageTotal += amount;
}

void ENEMY_ApplyDamage(Instance* instance, const HitPayload* hit, float amount, int32_t hitKind) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || (r->flags & kEnemyHitImmune)) return;
    ENEMY_SubtractHealth(&r->health, &r->damageTotal, amount);
    if (g_enemyHitNotes) {
        char text[128];
        snprintf(text, sizeof text, "Enemy %s health %.2f\n", ENEMY_InstanceName(instance), double(r->health));
        HOST_DebugOutput(text);
    }
    if (r->health <= 0.0f) ENEMY_RequestDeath(instance, hit, hitKind == 8 || hitKind == 10 || hitKind == 11);
}

// Goes through the ordinary damage path, so a hit-immune enemy survives it and the damage total
// grows by the health that was left.
void ENEMY_Kill(Instance* instance, const HitPayload* hit, int32_t hitKind) {
    if (const EnemyRecord* r = ENEMY_GetRecord(instance)) ENEMY_ApplyDamage(instance, hit, r->health, hitKind);
}

bool ENEMY_RequestDeath(Instance* instance, const HitPayload* hit, bool noDelay) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return false;
    // Set before the request, so the health is 0 even if both tries are refused.
    r->health = 0.0f;
    DieDirectionalRequest request{};
    // Copies the first bytes of the payload, so the direction has to stay at the start of
    // HitPayload. Without a hit the zeroed direction stands.
    if (hit) memcpy(&request.direction, hit, sizeof request.direction);
    request.noRagdollDelay = noDelay ? 1 : 0;
    const StateParams params{&request, kRequestDieDirectional};
    if (r->stateMachine.RequestPrimary(instance, kStateRowDieDirectional, &params)) return true;
    r->stateMachine.channels[0].flags |= kChannelAcceptAny;
    // params points at this local request, so the second try sees the change without being
    // rebuilt.
    request.noRagdollDelay = 1;
    return r->stateMachine.RequestPrimary(instance, kStateRowDieDirectional, &params);
}

// Any voice this enemy has started before the call is cut here, so a death cry has to be started
// afterwards.
void ENEMY_BeginDeath(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    if (!ENEMY_MovesFreely(instance) && instance->physicsBody) PHYS_FreeInstancePhysics(instance);
    if (r->flags & kEnemySeesPlayer) {
        if (Instance* player = g_gameTracker.playerInstance.Get()) MSG_Post<kMsgPlayerWatched>(player, 0);
        // Cleared with the message, so a later pass does not tell the player a second time.
        r->flags &= ~kEnemySeesPlayer;
    }
    r->flags |= kEnemySeeReportDone;
    SAVE_MarkDeathPersistent(instance);
    SAVE_RecordInstanceDeath(instance);
    CountKill(instance);
    // The thinking removal keeps the follow job, so the corpse stays on
    // the ground.
    if (r->flags & kEnemyNoFollowJob)
        ENEMY_RemoveAllJobs(instance);
    else
        ENEMY_RemoveThinkingJobs(instance);
    ENEMY_ReleaseCarriedObject(&r->carry[0], false);
    if ((r->flags & kEnemyDropsCarried) && r->carry[1].child.instance) {
        if (Instance* child = INSTANCE_RefGet(&r->carry[1].child)) {
            // The second carried object is moved to 20 units above the enemy's position while it
            // is still held; the release follows below.
            Vector at = instance->position;
            at.z += kChildRaise;
            INSTANCE_SetPosition(child, at);
        }
    }
    ENEMY_ReleaseCarriedObject(&r->carry[1], false);
    ENEMY_ReleaseItem(&r->item, false);
    // Only the dying enemy's own voice stops; a line spoken by another enemy goes on.
    if (g_enemyVoice.handle != -1 && INSTANCE_RefGet(&g_enemyVoice.speaker) == instance) ENEMY_StopVoice();
    r->membership.Leave();
    // Comes last, so the callback finds the objects released and the membership already left.
    if (r->messageCallback) {
        const uint32_t message[2] = {kMsgBossMeter, 0};
        r->messageCallback(instance, message);
    }
}

bool ENEMY_IsInMovementState(Instance* instance) {
    static constexpr int32_t kRows[] = {28, 29, 30, 31, 32, 33, 40, 41, 42, 43, 44,
                                        59, 60, 61, 62, 63, 64, kRowTableEnd};
    return CurrentRowIn(instance, kRows);
}

bool ENEMY_IsInAttackAim(Instance* instance) {
    static constexpr int32_t kRows[] = {16, 17, 20, 22, kRowTableEnd};
    return CurrentRowIn(instance, kRows);
}

// Not a subset of the movement rows: 66 appears only here, while 30, 31, 32 and 43 are in both
// lists.
bool ENEMY_IsMovingOnPath(Instance* instance) {
    static constexpr int32_t kRows[] = {30, 31, 32, 43, 66, kRowTableEnd};
    return CurrentRowIn(instance, kRows);
}

// Adds lengths, not vectors, so opposite impulses do not cancel: (3, 0, 0) and (-4, 0, 0) give 7.
// The second bound keeps a count larger than the array from reading past it.
float ENEMY_SumVectorLengths(const EnemyRecord* record) {
    const RagdollImpulseModule& m = record->ragdoll;
    float sum = 0.0f;
    for (int32_t i = 0; i < m.impulseCount && i < kRagdollRecords; ++i)
        sum += std::sqrt(MATH_VectorLengthSquared(m.impulseEnds[i]));
    return sum;
}

float ENEMY_SumValues(const EnemyRecord* record) {
    const RagdollImpulseModule& m = record->ragdoll;
    float sum = 0.0f;
    for (int32_t i = 0; i < m.hitCount && i < kRagdollRecords; ++i) sum += m.secondValues[i];
    return sum;
}

bool ENEMY_AnyCountPositive(const EnemyRecord* record) {
    return record->ragdoll.pending[0] > 0 || record->ragdoll.pending[1] > 0;
}

// The first word is not read here. A zero third word means no water entry: {9, 5, 0} gives 5 even
// in water, {9, 5, 6} gives 6 there. An instance without an enemy record gets the normal entry.
int32_t ENEMY_PickWaterVariant(Instance* instance, const int32_t* record) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    return record[2] != 0 && r && r->membership.submerged ? record[2] : record[1];
}

void AI_InitTimeWindow(AiClock window[2], const AiClock& clock, int32_t n) {
    window[0] = clock;
    window[1] = clock;
    window[1].AddTicks(n);
}

// Leaves the first two clocks untouched.
void AI_InitTimeWindowAt16(AiClock windows[4], const AiClock& clock, int32_t n) {
    AI_InitTimeWindow(windows + 2, clock, n);
}

void ENEMY_InitType9Block(stateblock::Type9Action* block, const Type9ActionRequest* request) {
    if (!block || !request) return;
    // Emptied first, so a request without a target does not leave the previous charge's target in
    // the block.
    block->target = InstanceRef{nullptr, 0};
    if (request->target) INSTANCE_RefSet(&block->target, request->target);
    block->zero = 0;
    // A charge that follows a charge keeps the block: nothing of the last
    // one's marks or clocks may carry over.
    block->cleared = stateblock::Type9Action::Marks{};
    block->startDistanceSq = 0.0f;
    if (request->origin) block->startPoint = block->chargeStart = request->origin->position;
    block->targetMode = request->options != 0;
}

void ENEMY_InitApproachRecord(ApproachRecord* record, int32_t a, int32_t b, int32_t c, int32_t value) {
    *record = ApproachRecord{Vector(0.0f, 0.0f, 0.0f, 0.0f), {nullptr, 0}, {nullptr, 0}, a, b, c, value};
}

void PHYSOB_InitEventRecord(PhysObEventRecord* record, int16_t value, int16_t word, const uint8_t bytes[11]) {
    // Packed fields are unaligned: written bytewise.
    const int32_t none[4] = {-1, -1, -1, -1};
    // The fields sit at 0, 2, 18 and 20 with no padding, which puts the four-byte words at an
    // address that is not a multiple of four.
    memcpy(reinterpret_cast<uint8_t*>(record) + offsetof(PhysObEventRecord, value), &value, sizeof value);
    memcpy(reinterpret_cast<uint8_t*>(record) + offsetof(PhysObEventRecord, words), none, sizeof none);
    memcpy(reinterpret_cast<uint8_t*>(record) + offsetof(PhysObEventRecord, word), &word, sizeof word);
    memcpy(record->bytes, bytes, sizeof record->bytes);
}

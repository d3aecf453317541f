/*
 * Moves an enemy through roaming and signalling: a walk with drifting headings, a look around, a
 * pause, a reaction to one side, and a timed signal facing something. Enter takes the tuning
 * record and choices from a typed request into the channel's state block; updates and message
 * handlers then work from that block. Search, pause and side reaction share one block, so the
 * record and side stored by one remain there for the next. Wander and search entered without a
 * request go on with the stored record and end clock, while the signal clears its block on entry.
 * Heading changes too large for easing become a turn request to the state machine.
 */
#include "ai/states/classes/search_states.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "ai/behaviour/state_requests.h"
#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/enemy_alerts.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_hits.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/states/perception.h"
#include "ai/states/services/move_services.h"
#include "core/math/angles.h"
#include "core/util/random.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"

namespace {

constexpr float kLookAhead = 10000.0f;
// A half turn toward the signal's subject takes six ticks at this rate.
constexpr float kSignalTurnRate = 30.0f;  // degrees per tick
constexpr int32_t kSearchDelaySpread = 6;
constexpr int32_t kSignalAnswer = 3;
constexpr int32_t kPartnerAskKind = 2;
constexpr int32_t kHitKindFromFaced = 2;
constexpr int32_t kSignalPartnerMode = 2;
constexpr int32_t kRequestAlert = 16;
constexpr int32_t kRequestSignalKind = 18;

// The wander record (the +152 node data).
struct WanderRecord {
    Ptr32<const MoveData> moveData;  // 0
    int32_t spare4;
    int32_t walk;         // 8
    int16_t timeMin;      // 12
    int16_t timeMax;      // 14
    int16_t changeMin;    // 16: ticks between heading changes
    int16_t changeMax;    // 18
    int16_t angleMin;     // 20: degrees
    int16_t angleMax;     // 22
    uint8_t spare24[8];
    uint8_t turnThreshold;  // 32: degrees
    uint8_t spare33[3];
};
// Records are read by casting a raw tuning pointer, so the field offsets must match the data
// exactly. Spare bytes hold the gaps and have to stay when fields change.
static_assert(offsetof(WanderRecord, walk) == 8);
static_assert(offsetof(WanderRecord, angleMax) == 22);
static_assert(offsetof(WanderRecord, turnThreshold) == 32);
static_assert(sizeof(WanderRecord) == kWanderRecordSize);

// The search and side-reaction record (the +156 node data). Side entries
// are ordered side 0, side 1, side -1.
struct SearchRecord {
    int32_t loop;           // 0
    uint8_t spare4[16];
    int32_t sideAnims[3];   // 20, 24, 28
    int32_t disturbed;      // 32
    int32_t pause;          // 36
    TurnSet turnSet;        // 40: also the turn conditions
    uint8_t spare72[8];
    float turnRate;         // 80: degrees per tick
    int16_t timeMin;        // 84
    int16_t timeRange;      // 86
    int16_t changeMin;      // 88
    int16_t changeRange;    // 90
    int16_t maxChange;      // 92: whole radians
    uint8_t spare94[6];
    uint8_t turnThreshold;  // 100: degrees
    uint8_t spare101;
    uint8_t falls[3];       // 102, 103, 104
    uint8_t spare105[15];
    // Side 0 has no follow-up, so this array is one shorter than sideAnims and is indexed by the
    // side index less one.
    Ptr32<const uint8_t> followUps[2];  // 120 (side 1), 124 (side -1)
};
static_assert(offsetof(SearchRecord, turnSet) == 40);
static_assert(offsetof(SearchRecord, turnRate) == 80);
static_assert(offsetof(SearchRecord, turnThreshold) == 100);
static_assert(offsetof(SearchRecord, falls) == 102);
static_assert(offsetof(SearchRecord, followUps) == 120);

// The signal record (the +188 node data).
struct SignalRecord {
    int32_t anims[3];        // 0 (mode 1), 4 (mode 3), 8 (mode 4)
    int16_t longDuration;    // 12: modes 3 and 4
    int16_t shortDuration;   // 14: mode 1
};
static_assert(sizeof(SignalRecord) == 16);

// Wander and search blocks (kinds 12 and 13).
struct RoamBlock {
    // Wander interrupts the tree when this is reached; search and pause finish quietly.
    AiClock end;
    // Reaching this draws a new heading. It is not set again when a turn is requested; the next
    // Enter does that.
    AiClock change;
    AiClock delay;
    // In radians. Each new change is added to this heading, not to the body's present rotation, so
    // a turn still in progress is not lost.
    float target;
    int32_t side;
    // Untyped because wander stores a WanderRecord here and the search states a SearchRecord; the
    // accessor used must match the block's kind.
    const void* record;
    // Set once the delayed animation has started, so the update does not restart it every tick.
    uint8_t played;
};

// Signal blocks (kind 15).
struct SignalBlock {
    // Meaningful only while hasDeadline is set.
    AiClock deadline;
    uint8_t hasDeadline;
    int32_t mode;
    const SignalRecord* record;
    InstanceRef about;
};

RoamBlock* Wandering(Instance* instance, int32_t channel) {
    return STATE_Block<RoamBlock, stateblock::Wander>(instance, channel);
}
RoamBlock* Searching(Instance* instance, int32_t channel) {
    return STATE_Block<RoamBlock, stateblock::Search>(instance, channel);
}
SignalBlock* Signalling(Instance* instance, int32_t channel) {
    return STATE_Block<SignalBlock, stateblock::Signal>(instance, channel);
}

// The draw in (minimum, maximum]: maximum less rand15 % the spread, or the
// maximum itself when there is no spread.
int32_t DrawUpTo(int32_t minimum, int32_t maximum) {
    // With 30 and 90 the remainder runs 0 to 59, giving 31 to 90. When the minimum is not below
    // the maximum, no random number is drawn and the modulo by zero is avoided.
    return maximum - (minimum < maximum ? STATE_Rand15() % (maximum - minimum) : 0);
}
// A search range of 0 or less counts as 1, so a record cannot divide by it.
int32_t SearchRange(int16_t range) {
    // With 1 the remainder is 0, so the result is the plain minimum, though a random number is
    // still consumed.
    return range > 0 ? range : 1;
}

// Turns a heading into a far point for move requests that want a position. Heading 0 lies along +y
// and a quarter turn along -x; the height stays the enemy's own.
Vector PointAlong(const Instance* instance, float heading) {
    return Vector(instance->position.x - std::sin(heading) * kLookAhead,
                  instance->position.y + std::cos(heading) * kLookAhead, instance->position.z);
}

// A turn-in-place toward the heading, on the move request's turn set.
void RequestTurn(Instance* instance, int32_t row, const TurnSet* turnSet, float heading) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    TurnRequest turn;
    AI_InitMoveRequest(&turn, turnSet, PointAlong(instance, heading));
    const StateParams p{&turn, kRequestTurn};
    r->stateMachine.Request(0, row, &p);
}

void TurnToward(Instance* instance, float heading, float rate) {
    EnemyStateMachine* m = STATE_MachineOf(instance);
    if (!m) return;
    MATH_TurnAngleToward(&instance->rotation.z, heading, rate * m->GetDeltaTime() * kMathRadiansPerDegree);
}

// A missing state machine also counts as forced, so the PostUpdate methods that ask here leave
// early in both cases.
bool Forced(Instance* instance, int32_t channel) {
    EnemyStateMachine* m = STATE_MachineOf(instance);
    return !m || (m->channels[channel].flags & kChannelAcceptAny);
}

// Index of the side's entries: side 0, 1, -1.
int32_t SideIndex(int32_t side) {
    // Values other than 1 and -1 fall to entry 0, which keeps the index inside the three-entry
    // arrays.
    return side == 1 ? 1 : side == -1 ? 2 : 0;
}

// Null covers both a missing block and a block without a record, so callers need one test before
// reading tuning.
const SearchRecord* HeldSearch(Instance* instance, int32_t channel) {
    const RoamBlock* b = Searching(instance, channel);
    return b ? static_cast<const SearchRecord*>(b->record) : nullptr;
}

// Search and pause share their entry: the record, the word, the end clock
// from +84/+86, the delay and the heading-change clock. The pause draws the
// end before the delay, the search after.
void EnterSearch(Instance* instance, int32_t channel, const StateParams* params, bool pause) {
    RoamBlock* b = Searching(instance, channel);
    if (!b) return;
    const auto* request = STATE_Request<AlertRequest>(params, kRequestAlert);
    b->played = 0;
    if (request) {
        b->record = request->tuning;
        b->side = request->side;
    } else {
        // Without a request the record, side and end clock stay as they were, and the loop may
        // start at once instead of after a random delay.
        b->delay = AI_Clock;
    }
    const auto* record = static_cast<const SearchRecord*>(b->record);
    if (request && record) {
        int32_t delay;
        if (pause) {
            // Both values come from the same random sequence, so the order of the two draws
            // decides which number each gets. The delay is 0 to 5 ticks.
            delay = STATE_Rand15() % kSearchDelaySpread;
            b->end = STATE_After(record->timeMin + STATE_Rand15() % SearchRange(record->timeRange));
        } else {
            // The minimum is included and the top is not: timeMin 60 with timeRange 30 gives 60 to
            // 89 ticks, unlike DrawUpTo.
            b->end = STATE_After(record->timeMin + STATE_Rand15() % SearchRange(record->timeRange));
            delay = STATE_Rand15() % kSearchDelaySpread;
        }
        b->delay = STATE_After(delay);
    } else if (request) {
        b->end = AI_Clock;
        b->delay = AI_Clock;
    }
    b->change = record ? STATE_After(record->changeMin + STATE_Rand15() % SearchRange(record->changeRange))
                       : AI_Clock;
    // Starting from the present rotation means no turning until the first heading change is due.
    b->target = instance->rotation.z;
}

}  // namespace

// Only a request replaces the record and end clock. A later entry without one redraws the change
// clock and takes the present rotation as its heading, but does not extend the walk.
void EnemyStateWander::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    RoamBlock* b = Wandering(instance, channel);
    if (!b) return;
    if (const auto* request = STATE_Request<WanderRequest>(params, kRequestWander)) {
        b->record = request->tuning;
        if (const auto* record = static_cast<const WanderRecord*>(b->record))
            b->end = STATE_After(DrawUpTo(record->timeMin, record->timeMax));
    }
    const auto* record = static_cast<const WanderRecord*>(b->record);
    b->change = STATE_After(record ? DrawUpTo(record->changeMin, record->changeMax) : 0);
    b->target = instance->rotation.z;
    if (record) STATE_PlayBody(instance, record->walk, true);
}

void EnemyStateWander::PostUpdate(Instance* instance, int32_t channel) {
    RoamBlock* b = Wandering(instance, channel);
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!b || !r || Forced(instance, channel)) return;
    const auto* record = static_cast<const WanderRecord*>(b->record);
    // This must come before the end test: a request without a record leaves the end clock unset
    // for this walk.
    if (!record) {
        STATE_Finish(instance, channel, true);
        return;
    }
    if (AI_Clock.HasReached(b->end)) {
        r->tree.Interrupt(instance, false);
        return;
    }
    const MoveData* move = record->moveData.Get();
    if (AI_Clock.HasReached(b->change)) {
        // The draw is in whole degrees: limits 30 and 90 give 31 to 90, made negative half the
        // time by the side choice below.
        float change = float(DrawUpTo(record->angleMin, record->angleMax)) * kMathRadiansPerDegree;
        // The result is dropped on purpose; the call is there to step the seed before its bit is
        // tested, so the side does not rest on the seed left by the angle draw.
        STATE_Rand15();
        // The raw seed's bit 16 picks the side.
        if (!(g_randSeed & 0x10000)) change = -change;
        b->target = MATH_WrapAngle2Pi(b->target + change);
        // Passing conditions permit a turn in place; without move data there is no turn set, so
        // the walk carries on.
        const bool conditions = move && AI_TestConditionPairs(move->turnSet.entries, instance);
        if (conditions) {
            // A smaller difference leaves the change clock reached, so the next update adds
            // another change until the threshold is passed or the conditions fail.
            if (std::fabs(MATH_AngleDifference(instance->rotation.z, b->target)) >
                float(record->turnThreshold) * kMathRadiansPerDegree) {
                // The turn state takes over the rotation, hence the return before TurnToward.
                RequestTurn(instance, kStateRowWanderTurn, &move->turnSet, b->target);
                return;
            }
        } else {
            // No turn in place is possible now, so the walk eases onto the new heading and waits a
            // full interval before the next one.
            b->change = STATE_After(DrawUpTo(record->changeMin, record->changeMax));
        }
    }
    if (move) TurnToward(instance, b->target, move->walkTurnRate);
}

void EnemyStateSearch::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    EnterSearch(instance, channel, params, false);
}

void EnemyStateSearch::PreUpdate(Instance* instance, int32_t channel) {
    RoamBlock* b = Searching(instance, channel);
    const SearchRecord* record = HeldSearch(instance, channel);
    // The random delay keeps enemies that begin searching on the same tick from all starting the
    // loop together.
    if (!b || !record || b->played || !AI_Clock.HasReached(b->delay)) return;
    STATE_PlayBody(instance, record->loop, true);
    b->played = 1;
}

void EnemyStateSearch::PostUpdate(Instance* instance, int32_t channel) {
    RoamBlock* b = Searching(instance, channel);
    const SearchRecord* record = HeldSearch(instance, channel);
    if (!b || Forced(instance, channel)) return;
    if (!record || AI_Clock.HasReached(b->end)) {
        STATE_FinishQuietly(instance, channel);
        return;
    }
    if (AI_Clock.HasReached(b->change)) {
        // A floor of 1 keeps the modulo below from dividing by zero.
        const int32_t most = record->maxChange > 0 ? record->maxChange : 1;
        // The step is in whole radians and leaves out the positive limit: with most at 2 the
        // remainder 0 to 3 becomes -2, -1, 0 or 1.
        b->target = MATH_WrapAngle2Pi(b->target + float(STATE_Rand15() % (2 * most) - most));
        if (AI_TestConditionPairs(record->turnSet.entries, instance)) {
            // As in wander, the clock is redrawn only when the conditions fail; a difference
            // within the threshold brings another draw on the next update.
            if (std::fabs(MATH_AngleDifference(instance->rotation.z, b->target)) >
                float(record->turnThreshold) * kMathRadiansPerDegree) {
                RequestTurn(instance, kStateRowSearchTurn, &record->turnSet, b->target);
                return;
            }
        } else {
            b->change = STATE_After(record->changeMin + STATE_Rand15() % SearchRange(record->changeRange));
        }
    }
    TurnToward(instance, b->target, record->turnRate);
}

void EnemyStateSearchPause::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    EnterSearch(instance, channel, params, true);
}

// The heading target and change clock set on entry are not used here, so the enemy holds its
// rotation for the whole pause.
void EnemyStateSearchPause::PostUpdate(Instance* instance, int32_t channel) {
    RoamBlock* b = Searching(instance, channel);
    const SearchRecord* record = HeldSearch(instance, channel);
    if (!b || Forced(instance, channel)) return;
    if (!record) {
        STATE_FinishQuietly(instance, channel);
        return;
    }
    if (!b->played && AI_Clock.HasReached(b->delay)) {
        STATE_PlayBody(instance, record->pause, true);
        b->played = 1;
    }
    if (AI_Clock.HasReached(b->end)) STATE_FinishQuietly(instance, channel);
}

// The clocks and the played flag are left alone: the pause still ends on time, and a disturbance
// before the delay runs out is followed by the normal pause animation. The message is claimed even
// without a record.
bool EnemyStateSearchPause::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    if (id != kMsgProxyTouchedWorld && id != kMsgProxyTouchedObject && id != kMsgGroundRestored) return false;
    if (const SearchRecord* record = HeldSearch(instance, channel)) STATE_PlayBody(instance, record->disturbed, true);
    return true;
}

void EnemyStateSearchAlert::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    RoamBlock* b = Searching(instance, channel);
    const auto* request = STATE_Request<AlertRequest>(params, kRequestAlert);
    if (!b || !request) return;
    // The body snaps to the heading in one step, so the side animation starts from the right
    // direction.
    instance->rotation.z = MATH_WrapAngle2Pi(request->heading);
    b->record = request->tuning;
    b->side = request->side;
    if (const auto* record = static_cast<const SearchRecord*>(b->record))
        STATE_PlayBody(instance, record->sideAnims[SideIndex(b->side)], true);
}

// The animation's end or restored ground moves this state on. A side marked as falling goes to a
// launch or to getting up, and other sides finish, with an attack after the animation if the
// record names one.
bool EnemyStateSearchAlert::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) {
    RoamBlock* b = Searching(instance, channel);
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!b || !r) return false;
    const SearchRecord* record = HeldSearch(instance, channel);
    const int32_t side = SideIndex(b->side);
    const bool falls = record && record->falls[side] != 0;
    switch (id) {
        case kMsgHit:
            if (const auto* hit = ENEMY_MessageRecordOf<kMsgHit>(id, data))
                ENEMY_OnHit(instance, hit, false);
            return true;
        case kMsgGroundRestored:
            if (falls)
                ENEMY_RequestLaunch(instance, false, -1.0f, 0.0f);
            else
                STATE_FinishQuietly(instance, channel);
            // The message is reported as unhandled even though it was acted on, for both outcomes.
            return false;
        case kMsgAnimEnd: {
            if (falls) {
                const uint8_t flag = 0;
                const StateParams p{const_cast<uint8_t*>(&flag), 7};
                r->stateMachine.Request(0, kStateRowGetUp, &p);
                return true;
            }
            // The finish is asked for before the attack, so the aim request is the later of the
            // two.
            STATE_FinishQuietly(instance, channel);
            // Here side is the array index, not the raw side: index 1 (side 1) reads entry 0,
            // index 2 (side -1) reads entry 1, and index 0 has no attack.
            const uint8_t* attack = record && side > 0 ? record->followUps[side - 1].Get() : nullptr;
            PerceptionTarget* best = attack ? r->perception.GetBestTarget(0x7FFFFFFF, false) : nullptr;
            if (best) {
                TargetRequest aim{};
                aim.point = best->position;
                aim.instance = best->target;
                aim.target = TargetRef{best, best->target.serial};
                aim.data = attack;
                aim.value = 0;
                const StateParams p{&aim, kRequestTarget};
                r->stateMachine.Request(0, kStateRowAttackAim, &p);
            }
            return true;
        }
        default:
            return false;
    }
}

void EnemyStateSignal::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    SignalBlock* b = Signalling(instance, channel);
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!b || !r) return;
    *b = SignalBlock{};
    // The block has just been cleared, so returning here leaves mode 0 and no deadline, and the
    // state will not end by itself.
    const auto* request = STATE_Request<SignalRequest>(params, kRequestSignalKind);
    if (!request) return;
    b->record = static_cast<const SignalRecord*>(request->tuning);
    b->about = request->about;
    b->mode = request->reason;
    int32_t ticks = 0;
    int32_t entry = 0;
    const SignalRecord* s = b->record;
    switch (b->mode) {
        case 1:
            if (!s) return;
            ticks = s->shortDuration;
            entry = s->anims[0];
            break;
        // This mode takes its animation and duration from the enemy's tuning chain, not from the
        // request's record. If the entry is missing, the signal stays without a deadline.
        case kSignalPartnerMode: {
            const uint8_t* partner = ENEMY_FindTuning076(r->chain.current);
            if (!partner) return;
            int16_t duration;
            // Copying from byte offsets avoids an unaligned or wrongly typed read. The duration is
            // 16 bits wide, so it goes through its own variable before widening to ticks.
            std::memcpy(&entry, partner + 60, sizeof entry);
            std::memcpy(&duration, partner + 70, sizeof duration);
            ticks = duration;
            break;
        }
        case 3:
        case 4:
            if (!s) return;
            ticks = s->longDuration;
            entry = s->anims[b->mode == 3 ? 1 : 2];
            break;
        default:
            // No deadline: the signal lasts until another request replaces it.
            return;
    }
    b->deadline = STATE_After(ticks);
    // Set only after every early return, so a signal without tuning is never ended by an empty
    // clock.
    b->hasDeadline = 1;
    STATE_PlayBody(instance, entry, true);
}

void EnemyStateSignal::PostUpdate(Instance* instance, int32_t channel) {
    SignalBlock* b = Signalling(instance, channel);
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!b || !r || Forced(instance, channel)) return;
    // The heading is worked out anew each update, so the enemy keeps following a subject that
    // moves; if the reference no longer resolves, it holds its rotation.
    if (const Instance* about = INSTANCE_RefGet(&b->about))
        TurnToward(instance, MATH_HeadingBetweenPoints(instance->position, about->position), kSignalTurnRate);
    if (b->hasDeadline && AI_Clock.HasReached(b->deadline)) {
        // The state is finished and cleared before the tree is interrupted, so the tree chooses
        // again with the signal already over.
        STATE_FinishAndClear(instance, channel);
        r->tree.Interrupt(instance, false);
    }
}

bool EnemyStateSignal::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) {
    SignalBlock* b = Signalling(instance, channel);
    if (!b) return false;
    const uint32_t word = PTR32_Address(data);
    switch (id) {
        case kMsgPairOffer:
            // Only the partner mode tells the offered partner to let go; in other modes the offer
            // is claimed without a reply.
            if (b->mode == kSignalPartnerMode)
                if (const auto* offer = ENEMY_MessageRecordOf<kMsgPairOffer>(id, word))
                    if (Instance* partner = ENEMY_MessageInstance(offer->second.Raw()))
                        MSG_Post<kMsgLetGo>(partner, 0);
            return true;
        case kMsgHit: {
            if (b->mode != 1) return false;
            const auto* hit = ENEMY_MessageRecordOf<kMsgHit>(id, word);
            const Instance* faced = INSTANCE_RefGet(&b->about);
            // Claims only hits of this one kind from the faced instance, or from anyone when
            // nothing is faced. Other hits return false and are left to other handling.
            return hit && hit->wordL == kHitKindFromFaced && (!faced || hit->source.Get() == faced);
        }
        case kMsgPartnerAsks: {
            if (b->mode != kSignalPartnerMode) return false;
            if (const auto* ask = ENEMY_MessageRecordOf<kMsgPartnerAsks>(id, word)) {
                // A different kind of question is left unclaimed. One of the right kind counts as
                // handled even if its partner cannot be resolved and no answer goes out.
                if (ask->kind != kPartnerAskKind) return false;
                if (Instance* partner = ENEMY_MessageInstance(ask->attacker.Raw())) {
                    // The reply comes from the message allocator because it must outlive this
                    // call; it is handed over with the post and not touched afterwards.
                    auto* reply = static_cast<AttackReply*>(MSG_Alloc(sizeof(AttackReply)));
                    reply->attacker = partner;
                    reply->enemy = instance;
                    reply->code = kSignalAnswer;
                    MSG_Post<kMsgPartnerAnswer>(partner, reply);
                }
            }
            return true;
        }
        default:
            return false;
    }
}

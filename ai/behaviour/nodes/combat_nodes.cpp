/*
 * Scores, vetoes and launches the combat leaves of an enemy's behaviour tree. GetStartScore
 * answers -1 to refuse and mostly -2 when willing, CanStart makes the costlier tests, and Start
 * fills a request record and hands it to the state machine with a state row. The nodes keep little
 * of their own: cooldown windows, the last attack kind, forced orders and dodge or taunt deadlines
 * live in the enemy record, and a pair of type-10 enemies also shares a global clock and instance.
 * The attack chooser is the exception, as its CanStart stores the pick that its Start sends.
 */
#include "ai/behaviour/nodes/combat_nodes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ai/behaviour/attack_geometry.h"
#include "ai/behaviour/nodes/approach_nodes.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/state_requests.h"
#include "ai/enemy/enemy_alerts.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_services.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/enemy/type_variants.h"
#include "ai/nav/nav_clients.h"
#include "ai/states/state_params.h"
#include "ai/states/state_registry.h"
#include "core/math/angles.h"
#include "core/util/random.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr int32_t kRowIdle = 2;
constexpr int32_t kRowIdleVariant = 3;
constexpr int32_t kRowCombatA = 16;
constexpr int32_t kRowCombatB = 18;
constexpr int32_t kRowCombatReady = 21;
constexpr int32_t kRowApproachTarget = 25;
constexpr int32_t kRowMoveToPoint = 32;
constexpr int32_t kRowAimHold = 46;
constexpr int32_t kRowUseObject = 49;
constexpr int32_t kRowDodge = 53;
constexpr int32_t kRowTaunt = 54;
constexpr int32_t kRequestAimHold = 22;
constexpr int32_t kRequestDodge = 26;
constexpr int32_t kRequestTaunt = 27;

// Record flags the combat choices stand back for.
constexpr uint32_t kEnemyReadying = 0x20;
constexpr uint32_t kEnemyHoldsAttacks = 0x80000;

constexpr int32_t kKindCombatA = 12;
// One past the highest kind, so it falls outside the 16-entry record table in
// BTNodeCombatB::CanStart. There it means that no kind is settled yet and the weighted draw must
// run.
constexpr int32_t kKindNone = 16;
// Slot flags the first attack needs: both inner probes clear and probed at
// the memory point.
constexpr uint32_t kCombatAProbes = kTargetInnerLeftClear | kTargetProbesAtMemory | kTargetInnerRightClear;

// The chooser's kinds with their tuning slots; the draw runs in this order.
struct DrawnKind {
    int32_t kind;
    int32_t offset;
};
// BTNodeCombatB::CanStart sizes its weight array and loops to seven by hand, so a new entry here
// needs those changed as well.
constexpr DrawnKind kDrawnKinds[] = {{4, 108}, {5, 104}, {6, 100}, {7, 112}, {8, 116}, {9, 120}, {13, 140}};
// The kind each forced-order code names (code 0 draws).
constexpr int32_t kForcedKinds[] = {kKindNone, 5, 4, 6, 8, 13, 14, 15, 9, 10};

// Channel 0's block as the move states keep it: the point they head for
// and their flag byte.
struct ChannelMoveView {
    uint8_t spare0[48];
    Vector point;   // 48
    uint8_t flags;  // 64: bit 0 set while the approach has reached its range
};
// The view is laid over a raw state block by a cast, so a shifted field would read the wrong
// bytes. These checks stop the build instead.
static_assert(offsetof(ChannelMoveView, point) == 48);
static_assert(offsetof(ChannelMoveView, flags) == 64);

// Yields null when the enemy has no current tuning chain as well as when the lookup finds nothing,
// so callers test the result before use.
const EnemyAttackRecord* AttackAt(const EnemyRecord* r, int32_t offset) {
    return r->chain.current ? reinterpret_cast<const EnemyAttackRecord*>(ENEMY_FindTuning(r->chain.current, offset))
                            : nullptr;
}

PerceptionTarget* CombatBest(EnemyRecord* r) {
    return r->perception.GetBestTarget(0x7fffffff, false);
}

// The comparison is strict, so an order whose expiry equals the current game time is already dead.
// BTNodeCombatB::Start relies on this to use an order up.
bool ForcedOrderLive(const EnemyRecord* r) {
    return r->forcedOrderPending && g_gameTracker.gameTimeMs < r->forcedOrderExpiry;
}

int32_t ObjectType(Instance* instance) {
    const EnemyData* data = ENEMY_GetData(instance);
    return data ? data->objectType : -1;
}

// True while the given number of seconds since the stamp has not yet run out: with a stamp at 10 s
// and a span of 3, it holds until 13 s.
bool Before(const AiClock& clock, int32_t seconds) {
    AiClock until;
    clock.PlusSeconds(&until, seconds);
    return AI_Clock.IsBefore(until);
}

// Whole seconds of a float the type-10 blocks hold.
int32_t WholeSeconds(const uint8_t* block, uint32_t offset) {
    // The block is raw bytes, so the float is copied out and not read through a cast pointer.
    // Truncation drops the fraction: 2.9 counts as 2 seconds.
    float seconds;
    memcpy(&seconds, block + offset, sizeof seconds);
    return MATH_TruncateToInt32(seconds);
}

// A returned partner still resolves, has an enemy record and has health above zero.
// BTNodeCombatB::GetStartScore counts on this when it uses the partner's record without a null
// test.
Instance* LivePartner(EnemyType10Data* d) {
    Instance* partner = INSTANCE_RefGet(&d->partner);
    const EnemyRecord* pr = partner ? ENEMY_GetRecord(partner) : nullptr;
    return pr && pr->health > 0.0f ? partner : nullptr;
}

// A missing target counts as no refusal, so callers still have to test the slot themselves.
bool TargetRefusesAttack(PerceptionTarget* best) {
    Instance* target = best ? best->Target() : nullptr;
    return target && INSTANCE_Query(target, kQueryTargetDown) != 0;
}

// Both sides are reduced to a bool before the comparison. A flagged attack fits while meterRising
// is nonzero, an unflagged one while it is zero.
bool StanceMatches(const EnemyRecord* r, const EnemyAttackRecord* attack) {
    return ((attack->flags & kAttackStance) != 0) == (r->tactical.meterRising != 0);
}

// The result tells whether the state machine took the request. The dodge and taunt nodes clear
// their orders on true and keep them on false.
bool PrimaryWithKind(Instance* instance, EnemyRecord* r, int32_t row, const void* request, int32_t kind) {
    const EnemyStateRequest d{const_cast<void*>(request), kind};
    return r->stateMachine.RequestPrimary(instance, row, &d);
}

// An empty channel or unknown row yields 0, which is below the limit of 5 that
// BTNodeCombatB::Start compares with.
int32_t ChannelPriority(const EnemyStateChannel& channel) {
    const EnemyState* state = STATE_GetRow(channel.current);
    return state ? state->priority : 0;
}

// Clearing the kind's bit makes the CanStart tests refuse that kind until the bit is set again;
// kind 12 clears 0x1000. The stored kind drives the rest and priority checks.
void NoteAttack(EnemyRecord* r, int32_t kind) {
    r->tactical.conditionMasks[0] &= ~(1u << kind);
    r->tactical.lastAttackKind = kind;
}

}  // namespace

const EnemyAttackRecord* ENEMY_FindReadyTuning(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return nullptr;
    // The order is the preference: a tuning at 88 that readies hides those at 92 and 96.
    for (int32_t offset : {88, 92, 96})
        if (const EnemyAttackRecord* t = AttackAt(r, offset); t && t->ready != 0) return t;
    return nullptr;
}

bool ENEMY_RequestAttackOrUse(Instance* instance, PerceptionTarget* slot, Instance* target, const Vector* point,
                              const EnemyAttackRecord* attack, const void* secondary, int32_t row, bool carrying,
                              bool b, int32_t c) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return false;
    const Vector at = point ? *point : MATH_VectorZero;
    if ((r->carrying != 0) == carrying) {
        // Carrying outranks b, and b outranks the sign of c. BTNodeCombatB passes carrying as
        // false, so its kind 13 gives mode 5, kind 14 sends c = -1 for mode 6, kind 15 sends 1 for
        // mode 7, and its other kinds give 0.
        const int32_t mode = carrying ? 2 : b ? 5 : c < 0 ? 6 : c == 0 ? 0 : 7;
        TargetRequest request;
        if (slot) {
            AI_InitTargetRequest(&request, slot, attack, mode);
            return PrimaryWithKind(instance, r, row, &request, kRequestTarget);
        }
        if (target)
            AI_InitInstanceRequest(&request, target, attack, mode);
        else
            AI_InitPointRequest(&request, at, attack, mode);
        return ENEMY_RequestStateKind10(instance, row, &request);
    }
    // The follow-up row rides in the request's third pointer.
    const void* followUp = reinterpret_cast<const void*>(intptr_t(row));
    // The follow-up pointer made above holds a plain row number, 18 for BTNodeCombatB, and must
    // not be dereferenced.
    ActionRequest request;
    if (slot) {
        AI_InitActionRequestForTarget(&request, slot, secondary, attack, followUp, carrying);
        return PrimaryWithKind(instance, r, kRowUseObject, &request, kRequestUseObject);
    }
    if (target)
        AI_InitActionRequestForInstance(&request, target, secondary, attack, followUp, carrying);
    else
        AI_InitActionRequestAtPoint(&request, at, secondary, attack, followUp, carrying);
    return ENEMY_RequestStateKind23(instance, kRowUseObject, &request);
}

// --- Type 2 ----------------------------------------------------------------------------------

int16_t BTNodeCombatA::GetStartScore(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const EnemyAttackRecord* a = r ? AttackAt(r, 124) : nullptr;
    if (!a || (r->flags & (kEnemyReadying | kEnemyHoldsAttacks))) return -1;
    PerceptionTarget* best = CombatBest(r);
    if (ObjectType(instance) == 10) {
        if (TargetRefusesAttack(best)) return -1;
        if (EnemyType10Data* d = ENEMY_GetType10Data(&r->variant)) {
            Instance* partner = LivePartner(d);
            // The two type-10 enemies take turns: a living partner that answers busy holds this
            // one back.
            if (partner && INSTANCE_Query(partner, kQueryPartnerBusy) == 1) return -1;
            // Start stores the instance that last launched this attack. While the partner is
            // active, that instance has to let the other go next.
            if (ENEMY_IsPartnerActive(instance) && INSTANCE_RefGet(&g_enemyType10Shared.instance) == instance)
                return -1;
            // The shared clock is stamped by whichever type-10 enemy attacked last, so this delay
            // spaces the attacks of the pair and not just those of one enemy.
            if (const uint8_t* extra = ENEMY_GetType10Extra(instance))
                if (Before(g_enemyType10Shared.clock, WholeSeconds(extra, 8))) return -1;
            if (const uint8_t* block = ENEMY_GetType10Block(instance))
                if (Before(d->throwClock, WholeSeconds(block, 36))) return -1;
        }
    }
    if (!best) return -1;
    if ((best->flags & kCombatAProbes) != kCombatAProbes || (best->flags & kTargetLineCrowded)) return -1;
    // Turns true once the attack's memory span has passed since the target was last seen: with
    // lastSeen at 20 s and a memory of 5, from 25 s on.
    const bool memoryOut = !Before(best->lastSeen, a->memory);
    // A clearly seen target with the memory span over passes at once. Otherwise the target must at
    // least be seen, and either be sensed clear with the span over or be near a carrier. The
    // carrier route is the one that ignores the span, and the attack must carry
    // kAttackWithoutMemory for it.
    if (!((best->flags & kTargetSeenClear) && memoryOut)) {
        if (!(best->flags & kTargetSeen)) return -1;
        const bool pass = ((best->flags & kTargetSensedClear) && memoryOut) ||
                          ((best->flags & kTargetNearCarrier) && (a->flags & kAttackWithoutMemory));
        if (!pass) return -1;
    }
    if (AI_Clock.IsBefore(AI_GlobalHoldUntil)) return -1;
    // Right after its own attack it outranks its equals; can-start still
    // waits for the rest.
    if (r->tactical.lastAttackKind == kKindCombatA && AI_Clock.IsBefore(r->tactical.secondWindowEnd))
        return int16_t(ENEMY_GetStartDefaultPriority(2, instance) + 1);
    return -2;
}

bool BTNodeCombatA::CanStart(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const EnemyAttackRecord* a = r ? AttackAt(r, 124) : nullptr;
    if (!a) return false;
    // The rest span binds only after this same attack. Once another kind has been noted in
    // between, the check no longer applies.
    if (r->tactical.lastAttackKind == kKindCombatA && Before(r->tactical.windowStart, a->rest)) return false;
    if (!StanceMatches(r, a)) return false;
    PerceptionTarget* best = CombatBest(r);
    if (!best || !(r->tactical.conditionMasks[0] & (1u << kKindCombatA))) return false;
    Vector aim;
    AI_GetAimPoint(&aim, instance);
    // The arc is measured from the aim point and the enemy's rotation to the slot's position, so
    // the enemy must already face roughly toward the target.
    if (!AI_IsHeadingInArc(aim, instance->rotation, best->position, a->arc)) return false;
    const auto* behaviour =
        reinterpret_cast<const TuningBehaviourFlags*>(ENEMY_FindTuning236(r->chain.current));
    const uint32_t bits = behaviour ? behaviour->bits : 0;
    // Bit 0, or bit 1 while submerged, skips the navigation test below. Without the behaviour
    // tuning the bits are 0 and that test decides.
    if (((bits & 0x2) && r->membership.submerged) || (bits & 0x1)) return true;
    // Off the mesh (or without one) it may attack from where it is.
    const NavLocation location = NAV_FindNearestPolygon(instance->position);
    // The limit itself passes: a nearest polygon 499 units away refuses the attack, one at 500
    // allows it.
    return !location || NAV_DistanceToPolygon(location, instance->position) >= 500.0f;
}

void BTNodeCombatA::Start(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const EnemyAttackRecord* a = r ? AttackAt(r, 124) : nullptr;
    if (!a) return;
    PerceptionTarget* best = CombatBest(r);
    int32_t cooldown = a->cooldown;
    TargetRequest request;
    EnemyType10Data* d = ObjectType(instance) == 10 ? ENEMY_GetType10Data(&r->variant) : nullptr;
    if (d) {
        // GetStartScore reads these two on both enemies of the pair. The clock sets the gap
        // between their attacks and the instance decides whose turn it is.
        g_enemyType10Shared.clock = AI_Clock;
        INSTANCE_RefSet(&g_enemyType10Shared.instance, instance);
        // The type path leads to the tactical move node, type 15, which makes the cast below
        // valid. Its destination becomes the request's point, or zero when the tree has no such
        // node.
        NodeTypePath path;
        path.Push(0);
        path.Push(15);
        BehaviourNode* node = r->tree.FindNodeByTypePath(path);
        const auto* approach = node ? static_cast<const BTNodeTacticalMove15*>(node) : nullptr;
        const Vector point = approach ? approach->to : MATH_VectorZero;
        const EnemyAttackRecord* attack = a;
        // With no active partner the attack is swapped for the solo one from the +244 tuning. The
        // cooldown changes with it, so that the window opened below fits the attack that is sent.
        if (!ENEMY_IsPartnerActive(instance)) {
            const auto* t10 = reinterpret_cast<const TuningType10*>(ENEMY_FindTuning244(r->chain.current));
            attack = t10 ? reinterpret_cast<const EnemyAttackRecord*>(t10->soloAttack.Get()) : nullptr;
            cooldown = attack ? attack->cooldown : 0;
        }
        AI_InitTargetRequestWithPoint(&request, best, attack, point, 3);
    } else {
        AI_InitTargetRequest(&request, best, a, 3);
    }
    ENEMY_RequestStateKind10(instance, kRowCombatA, &request);
    // GetStartScore's extra priority point needs both of these: a second window that has not
    // ended, and kind 12 as the last attack.
    r->tactical.SetSecondWindow(AI_Clock, cooldown);
    NoteAttack(r, kKindCombatA);
}

// --- Type 3 ----------------------------------------------------------------------------------

namespace {

// While the enemy carries something, the +128 tuning is the sole candidate and its ready field is
// not looked at here, so GetStartScore tests that field itself.
const EnemyAttackRecord* ReadyTuning(Instance* instance, const EnemyRecord* r) {
    return r->carrying ? AttackAt(r, 128) : ENEMY_FindReadyTuning(instance);
}

}  // namespace

int16_t BTNodeCombatReady::GetStartScore(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || !(r->flags & kEnemyReadying)) return -1;
    const EnemyAttackRecord* ready = ReadyTuning(instance, r);
    return ready && ready->ready != 0 ? -2 : -1;
}

void BTNodeCombatReady::Start(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    // Value-initialised because just the data pointer is filled in; unset fields would otherwise
    // hold leftover stack bytes.
    TargetRequest request{};
    request.data = ReadyTuning(instance, r);
    ENEMY_RequestStateKind10(instance, kRowCombatReady, &request);
}

// Going on depends on the flag alone. The tuning is not looked up again, so a change in what the
// enemy carries does not end the state.
int16_t BTNodeCombatReady::GetContinueScore(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    return r && (r->flags & kEnemyReadying) ? -2 : -1;
}

// --- Type 6 ----------------------------------------------------------------------------------

void BTNodeIdle::Start(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    // Row 3 needs the +056 tuning. Without it, or without a record or chain, row 2 is requested.
    const bool variants = r && r->chain.current && ENEMY_FindTuning056(r->chain.current);
    ENEMY_RequestState(instance, variants ? kRowIdleVariant : kRowIdle);
}

// --- Type 7 ----------------------------------------------------------------------------------

int16_t BTNodeCombatB::GetStartScore(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return -1;
    const int32_t objectType = ObjectType(instance);
    if (objectType == 9 && r->tactical.meterRising) return -1;
    if (EnemyType10Data* d = objectType == 10 ? ENEMY_GetType10Data(&r->variant) : nullptr) {
        if (Instance* partner = LivePartner(d)) {
            if (INSTANCE_Query(partner, kQueryPartnerBusy) == 1) return -1;
            // The partner's leaf is read straight from its own tree: besides a busy answer, an
            // active leaf of type 57 also holds this enemy back.
            const BehaviourNode* theirs = ENEMY_GetRecord(partner)->tree.active;
            if (theirs && theirs->type == 57) return -1;
        }
        const BehaviourNode* own = r->tree.active;
        if (own && own->type == 15) {
            // The type test just above makes this cast valid. A tactical move that is circling
            // must finish that before an attack is chosen.
            if (static_cast<const BTNodeTacticalMove15*>(own)->orbit.circling) return -1;
        }
        if (const uint8_t* block = ENEMY_GetType10Block(instance))
            if (Before(d->throwClock, WholeSeconds(block, 36))) return -1;
    }
    const bool forced = ForcedOrderLive(r);
    // Without attack weights a live forced order can still open the node. Code 9 maps to kind 10,
    // whose record comes from the order itself, so that code also needs a record.
    if (!ENEMY_HasAttackWeights(instance) && !(forced && (r->forcedOrderKind != 9 || r->forcedOrderRecord)))
        return -1;
    PerceptionTarget* best = CombatBest(r);
    if (!best) return -1;
    if (r->forcedOrderSecond && !(best->flags & kTargetSeenClear)) return -1;
    if (r->flags & kEnemyHoldsAttacks) return -1;
    // Returned ahead of the global hold test, so a live order goes through while ordinary attacks
    // are still held.
    if (forced) return 77;
    const bool holdOver = AI_Clock.HasReached(AI_GlobalHoldUntil);
    if (objectType == 9) return holdOver ? 77 : -1;
    return holdOver ? -2 : -1;
}

bool BTNodeCombatB::CanStart(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return false;
    // Indexed by kind. Slots 10, 14 and 15 stay null because those kinds take their record from
    // the forced order, and an attack of the wrong stance stays null too.
    const EnemyAttackRecord* records[16] = {};
    for (const DrawnKind& k : kDrawnKinds)
        if (const EnemyAttackRecord* a = AttackAt(r, k.offset); a && StanceMatches(r, a)) records[k.kind] = a;
    const int32_t last = r->tactical.lastAttackKind;
    // chosenRecord is still the pick of an earlier call here, so its rest span is the one that
    // counts. Last attacks of kind 12 to 15 do not trigger this wait.
    if (chosenRecord && last >= 4 && last <= 10 && Before(r->tactical.windowStart, chosenRecord->rest)) return false;
    PerceptionTarget* best = CombatBest(r);
    if (!best || TargetRefusesAttack(best)) return false;
    chosenKind = kKindNone;
    if (ForcedOrderLive(r)) {
        const int32_t code = r->forcedOrderKind;
        // Codes outside 0 to 9 would index past the ten entries of kForcedKinds. Code 0 maps to
        // kKindNone and so falls through to the draw.
        if (code < 0 || code > 9) return false;
        chosenKind = kForcedKinds[code];
    }
    if (chosenKind == kKindNone) {
        int32_t weights[7];
        int32_t total = 0;
        for (int32_t i = 0; i < 7; ++i) {
            const EnemyAttackRecord* a = records[kDrawnKinds[i].kind];
            // Integer division: a weight of 250 counts as 2, and anything from 0 to 99 counts as 0
            // and cannot be drawn.
            weights[i] = a ? a->weight / 100 : 0;
            total += weights[i];
        }
        // Also keeps the modulo below from dividing by zero when no attack has a usable weight.
        if (total <= 0) return false;
        // The draw walks the table and subtracts weights. With weights 2, 0, 3 and then zeros the
        // total is 5; a draw of 3 passes the first entry leaving 1, passes the empty second, and
        // stops at the third, kind 6.
        int32_t x = RAND_Next() % total;
        int32_t i = 0;
        while (i < 6 && x >= weights[i]) x -= weights[i++];
        chosenKind = kDrawnKinds[i].kind;
    }
    const bool ordered = chosenKind == 10 || chosenKind == 14 || chosenKind == 15;
    chosenRecord = ordered ? reinterpret_cast<const EnemyAttackRecord*>(r->forcedOrderRecord) : records[chosenKind];
    // A pick whose condition bit is cleared fails the whole call; there is no second draw among
    // the remaining kinds.
    if (!chosenRecord || !(r->tactical.conditionMasks[0] & (1u << chosenKind))) return false;
    return ENEMY_IsAttackUsable(instance, instance->position, best->position, chosenRecord);
}

void BTNodeCombatB::Start(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || !chosenRecord || chosenKind < 4 || chosenKind > 15) return;
    EnemyStateChannel& channel = r->stateMachine.channels[0];
    // A live order may break into channel 0 when that is empty or runs a state of priority below
    // 5. Setting the expiry to now uses the order up; against a higher priority it stays live for
    // a later try.
    if (ForcedOrderLive(r) && (channel.current < 0 || ChannelPriority(channel) < 5)) {
        channel.flags |= kChannelAcceptAny;
        r->forcedOrderExpiry = g_gameTracker.gameTimeMs;
    }
    const int32_t c = chosenKind == 14 ? -1 : chosenKind == 15 ? 1 : 0;
    const void* secondary = r->chain.current ? ENEMY_FindTuning192(r->chain.current) : nullptr;
    // Carrying is passed as false, so an enemy with something in hand first gets row 49, with row
    // 18 as the follow-up.
    const bool accepted = ENEMY_RequestAttackOrUse(instance, CombatBest(r), nullptr, nullptr, chosenRecord,
                                                   secondary, kRowCombatB, false, chosenKind == 13, c);
    // The second window opens when the request is accepted and the kind differs from the last one.
    // Repeating a kind leaves the running window as it was, and the test must precede NoteAttack,
    // which overwrites the last kind.
    if (accepted && chosenKind != r->tactical.lastAttackKind)
        r->tactical.SetSecondWindow(AI_Clock, chosenRecord->cooldown);
    NoteAttack(r, chosenKind);
}

void BTNodeCombatB::Enter(Instance* instance, BehaviourNode*, bool newly) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    // Sent on a fresh entry only, so staying in the branch does not announce the same attack
    // again.
    if (r && newly) r->tree.DispatchMessage(instance, kMsgAttackChosen, nullptr);
}

// --- Types 11 and 12 -------------------------------------------------------------------------

namespace {

const TuningAim* AimTuning(const EnemyRecord* r) {
    return r->chain.current ? reinterpret_cast<const TuningAim*>(ENEMY_FindTuning172(r->chain.current)) : nullptr;
}

bool ActiveIs(const EnemyRecord* r, int16_t type) {
    return r->tree.active && r->tree.active->type == type;
}

// Valid only while channel 0 runs a move state, whose block has this layout. The callers check for
// row 32 or 25 before they read it.
const ChannelMoveView* MoveView(Instance* instance) {
    return static_cast<const ChannelMoveView*>(ENEMY_GetStateBlock(instance, 0));
}

}  // namespace

int16_t BTNodeAim::GetStartScore(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || r->stateMachine.channels[0].current != kRowMoveToPoint || ActiveIs(r, 19)) return -1;
    if (ActiveIs(r, 13) && ForcedOrderLive(r)) return -1;
    const TuningAim* aim = AimTuning(r);
    if (!aim || !aim->record) return -1;
    PerceptionTarget* best = CombatBest(r);
    if (!best) return -1;
    Vector goal;
    int32_t a, b;
    Instance* goalTarget;
    uint32_t serial;
    r->tactical.GetMoveGoal(&goal, &a, &b, &goalTarget, &serial);
    // The serial has to match because an instance pointer alone could refer to a slot that has
    // been reused. A goal nearer than the best target returns 0 before the sight and range tests
    // are reached.
    if (goalTarget && goalTarget->serial == serial &&
        MATH_Distance(goalTarget->position, instance->position) < MATH_Distance(best->position, instance->position))
        return 0;
    if (!(best->flags & kTargetSeenClear)) return -1;
    if (!AI_IsWithinDistance2D(instance->position, best->position, float(aim->startRange))) return -1;
    // With a leaf of type 16 active, the last 1000 units to the move point, measured in the XY
    // plane, are left to the move: at 999 the node refuses, at 1000 it may start.
    if (!ActiveIs(r, 16)) return -2;
    const ChannelMoveView* view = MoveView(instance);
    if (view && MATH_DistanceXY(instance->position, view->point) < 1000.0f) return -1;
    return -2;
}

void BTNodeAim::Start(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningAim* aim = r ? AimTuning(r) : nullptr;
    if (!aim) return;
    const AimHoldRequest request{0, aim->record.Get()};
    PrimaryWithKind(instance, r, kRowAimHold, &request, kRequestAimHold);
    ENEMY_CommitMoveGoal(instance);
}

int16_t BTNodeAim::GetContinueScore(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningAim* aim = r ? AimTuning(r) : nullptr;
    if (!aim || !aim->record) return -1;
    PerceptionTarget* best = CombatBest(r);
    // Entry is limited by startRange and going on by keepRange, so the two distances are tuned
    // apart.
    if (!best || !AI_IsWithinDistance2D(instance->position, best->position, float(aim->keepRange))) return -1;
    if (r->stateMachine.channels[0].current != kRowApproachTarget) return -1;
    const ChannelMoveView* view = MoveView(instance);
    // Ends once the approach has reached its range, and also when the state block is not there.
    return view && !(view->flags & 0x1) ? -2 : -1;
}

int16_t BTNodeAimHold::GetStartScore(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    // Needs the +148 tuning, which Start sends as the request's record, and empty hands.
    if (!r || !r->chain.current || !ENEMY_FindTuning148(r->chain.current) || r->carrying) return -1;
    return -2;
}

void BTNodeAimHold::Start(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || !r->chain.current) return;
    const AimHoldRequest request{0, ENEMY_FindTuning148(r->chain.current)};
    PrimaryWithKind(instance, r, kRowAimHold, &request, kRequestAimHold);
}

// --- Types 25 and 26 -------------------------------------------------------------------------

int16_t BTNodeDodge::GetStartScore(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    return r && AI_Clock.IsBefore(r->dodgeUntil) ? -2 : -1;
}

// Follows the running state and not the deadline, because Start has already set dodgeUntil to now;
// a clock test here would end the dodge at once.
int16_t BTNodeDodge::GetContinueScore(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    return r && r->stateMachine.channels[0].current == kRowDodge ? -2 : -1;
}

void BTNodeDodge::Start(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    // Row 53's state takes an alignment record: the order's data is its
    // partner query; the order's value has no place in it.
    AlignRequest request{};
    // The copy below takes its length from the request, so the build stops if the two buffers ever
    // differ in size.
    static_assert(sizeof request.query == sizeof r->dodgeData);
    memcpy(request.query, r->dodgeData, sizeof request.query);
    // A refused request leaves the order standing for the next try.
    if (!PrimaryWithKind(instance, r, kRowDodge, &request, kRequestDodge)) return;
    // The deadline moves to now, which makes GetStartScore refuse until a new order sets a later
    // one.
    r->dodgeUntil = AI_Clock;
    r->dodgeValue = 0;
}

int16_t BTNodeTaunt::GetStartScore(Instance* instance) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    // Used as a deadline: the node may start while the clock is still before it, and Start closes
    // it by setting it to now.
    return r && AI_Clock.IsBefore(r->rememberedAttackClock) ? -2 : -1;
}

void BTNodeTaunt::Start(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    // Row 54's state watches the attacker through the attack's arc.
    const auto* attack = reinterpret_cast<const EnemyAttackRecord*>(r->rememberedAttackRecord);
    // A remembered attack without a record leaves the arc pointer null; the attacker is passed on
    // either way.
    const WatchRequest request{r->rememberedAttacker, attack ? &attack->arc : nullptr};
    if (!PrimaryWithKind(instance, r, kRowTaunt, &request, kRequestTaunt)) return;
    // The three fields describe one remembered attack and are cleared together after acceptance,
    // so no old attacker or record is left for the next taunt.
    r->rememberedAttackClock = AI_Clock;
    r->rememberedAttacker = InstanceRef{nullptr, 0};
    r->rememberedAttackRecord = nullptr;
}

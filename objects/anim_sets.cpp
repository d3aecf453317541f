/*
 * Drives an instance through a list of animation sets, each giving a model, an animation and
 * flags, with entries that wait for events. PHYSOB_AnimSetMessage and the per-update
 * PHYSOB_AnimSetProcess turn uses, pushes, hits, fire and time into an event mask and a strength,
 * and a chooser picks an entry of the current set. The chosen entry plays its own animation and
 * leaves its next set pending until an animation end, loop or action-done message applies it. The
 * state lives in the instance's AnimSetPlayer, so PHYSOB_CreateAnimSetPlayer must come before
 * PHYSOB_StartAnimSets; without a player the messages pass through untouched.
 */
#include "objects/anim_sets.h"

#include <cmath>
#include <cstring>

#include "ai/states/paths/obstacle_table.h"
#include "core/memory/allocator.h"
#include "core/util/random.h"
#include "objects/flammable.h"
#include "objects/physical_objects.h"
#include "objects/physob_services.h"
#include "physics/collision_classes.h"
#include "physics/contact.h"
#include "physics/instance_physics.h"
#include "physics/rigid_body.h"
#include "player/player_object.h"
#include "world/game_tracker.h"
#include "world/instance/collision_lists.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/markup/markup.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/save/saved_memory.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

// Indexed by event number, as a flame event message carries it: number 7 gives 0x800. Number 0
// gives no bit, which leaves the message's extra mask to say what happened. The accumulator
// numbers below index the same order, so moving a value here also means moving them.
const uint32_t AnimSetEventMasks[kAnimSetEvents] = {0,     1,     2,     0x8000, 0x4000,  0x2000,
                                                    0x1000, 0x800, 0x400, 0x200,  0x100,   0x80,
                                                    0x40,  0x20,  0x10,  0x20000, 0x10000, 0x4};

namespace {

// The accumulators each class adds into: the event number whose mask is
// the class.
constexpr int32_t kAccumulateUse = 3;
constexpr int32_t kAccumulatePush = 5;
constexpr int32_t kAccumulateHit = 6;
constexpr int32_t kAccumulateFire = 7;
constexpr int32_t kAccumulateSignal = 13;
constexpr int32_t kAccumulateTime = 16;

// Ids are tracked as bits of one 32-bit word in Number, so this can't grow without widening that
// word.
constexpr int32_t kIdCount = 32;
constexpr uint32_t kPlayerSecondUseMode = 0x40000;
constexpr uint32_t kThirdFlagSet = 0x2;
constexpr uint32_t kSecondFlagFinal = 0x4;
constexpr uint32_t kSecondFlagCleared = 0x800000;
constexpr int32_t kAreaHitKind = 3;
// Far enough below any ordinary difference that an entry without an accumulated threshold is
// judged by its single threshold alone.
constexpr float kNoAccumulation = -1000000.0f;
// Serves twice in PHYSOB_AnimSetChooseClosest: as the distance given to an entry with a zero
// threshold, and as the largest distance that still counts as a match.
constexpr float kClosestUnset = 0.1f;
constexpr uint8_t kNoAnim = 255;
// Compared with a squared length, so contacts slower than 5 are ignored without taking a square
// root.
constexpr float kContactSpeedSq = 25.0f;
constexpr uint8_t kRecordShape = 1, kRecordPlate = 5, kRecordPart = 10;

AnimSetPlayer* PlayerOf(const Instance* instance) {
    return instance ? instance->animSetPlayer : nullptr;
}

// The answer depends on the player's current mode and not on the instance, so the same set can
// offer different entries from one use to the next. With no player object it is the plain use.
uint32_t UseMask() {
    return gPlayer && (gPlayer->contactFlags & kPlayerSecondUseMode) ? kSetEventUseAlt : kSetEventUse;
}

// Walks a list of tagged records, each its own length, until a record
// without the tag.
template <class Visit>
void ForEachSet(const AnimSet* list, Visit visit) {
    // The next record starts after the header and its 4-byte entry pointers: a set with 3 entries
    // is followed 12 bytes past its header. A negative count is taken as 0, and a null list visits
    // nothing. The visitor returns false to stop early.
    for (const AnimSet* set = list; set && set->tag == kAnimSetTag;) {
        if (!visit(set)) return;
        set = reinterpret_cast<const AnimSet*>(reinterpret_cast<const uint8_t*>(set + 1) +
                                               4 * size_t(set->entryCount > 0 ? set->entryCount : 0));
    }
}
template <class Visit>
void ForEachEntry(const AnimSetEntry* list, Visit visit) {
    for (const AnimSetEntry* e = list; e && e->tag == kAnimSetEntryTag; ++e)
        if (!visit(e)) return;
}
template <class Visit>
void ForEachSetEntry(const AnimSet* set, Visit visit) {
    // The entry pointers lie straight after the set's header. Null ones are skipped, and unlike
    // the list walks this one has no early stop.
    const Ptr32<AnimSetEntry>* entries = ANIMSET_Entries(set);
    for (int32_t i = 0; i < set->entryCount; ++i)
        if (const AnimSetEntry* e = entries[i].Get()) visit(e);
}

// Gives every negative id the lowest free number, writing it into the
// loaded record.
template <class Record, class Walk>
void Number(Walk walk) {
    // Two passes are needed: every id already taken must be known before a free one is handed out.
    // Ids 0, -1, 2, -1 become 0, 1, 2, 3. Since the numbers are written into the loaded record, a
    // later player on the same list finds them set and keeps them.
    uint32_t used = 0;
    walk([&](const Record* r) {
        if (r->id >= 0 && r->id < kIdCount) used |= 1u << r->id;
        return true;
    });
    walk([&](const Record* r) {
        if (r->id >= 0) return true;
        int32_t n = 0;
        while (n < kIdCount && (used & (1u << n))) ++n;
        // With all 32 numbers taken the walk stops, and the remaining records keep their negative
        // ids.
        if (n == kIdCount) return false;
        used |= 1u << n;
        const_cast<Record*>(r)->id = int16_t(n);
        return true;
    });
}

bool HasKey(const AnimSetEntry* e, uint32_t kind) {
    const uint32_t* keys = e->keys.Get();
    for (uint32_t k = 0; keys && k < e->keyCount; ++k)
        if (keys[k] == kind) return true;
    return false;
}

// Clears what belongs to one stay in a set. The current and base sets, the lists and hitDamage are
// left alone, so damage still waiting for PHYSOB_AnimSetProcess counts towards the new set.
void ClearState(AnimSetPlayer* p) {
    p->pendingSet = nullptr;
    p->activeMask = 0;
    p->value = 0.0f;
    for (float& a : p->accumulators) a = 0.0f;
    p->timeInSet = 0.0f;
    p->chosenEntry = nullptr;
    p->eventMask = 0;
    p->keyBits = 0;
}

// The id's byte offset depends on the record's kind; a record without data or of another kind
// answers 0xFF.
uint8_t RecordId(const CollisionItem& e) {
    const uint8_t* data = e.shape.Get();
    if (!data) return 0xFF;
    if (e.kind == kRecordShape) return data[3];
    if (e.kind == kRecordPlate) return data[51];
    if (e.kind == kRecordPart) return data[35];
    return 0xFF;
}

// Bit 0 of every primitive record of the current model set; then cleared for
// those the set names.
void SwitchParts(Instance* instance, int32_t previousCount, const AnimSet* set) {
    // Works on the list of the model shown now, so it must run after the model has been changed.
    // An instance without collision lists, or with a model number out of range, is left as it is.
    const CollisionListHeader* lists = instance->collisionLists;
    if (!lists || instance->model < 0 || instance->model >= instance->object->modelCount) return;
    const CollisionListHeader& list = lists[instance->model];
    CollisionItem* entries = list.entries.Get();
    if (!entries) return;
    // The bits are turned back on only when the previous set had named parts. Otherwise they keep
    // whatever state they were in.
    if (previousCount > 0)
        for (int32_t i = 0; i < list.count; ++i) entries[i].enable |= 1;
    const int32_t* parts = set->parts.Get();
    for (int32_t p = 0; parts && p < set->partCount; ++p)
        for (int32_t i = 0; i < list.count; ++i)
            if (RecordId(entries[i]) == uint32_t(parts[p])) entries[i].enable &= uint8_t(~1u);
}

void SetFire(Instance* instance, int32_t amount) {
    MSG_Post<kMsgSetFire>(instance, uint32_t(amount));
}

void PlayAnim(Instance* instance, const AnimSet* set) {
    if (set->flags & kSetPlayOnce)
        PHYSOB_PlayAnimOnce(instance, set->anim);
    else
        PHYSOB_PlayAnimLooped(instance, set->anim);
}

// The weighted choice the value and key choosers share: eligible entries
// by weight l, else the near miss with the largest l.
template <class Candidate>
int32_t ChooseWeighted(AnimSetPlayer* p, Instance* instance, uint32_t mask, float x, Candidate candidate) {
    // One pass picks among the eligible entries in proportion to how far each threshold is
    // exceeded. With x = 40 and thresholds 10 and 30 the margins are 30 and 10: the first is
    // taken, then the second replaces it with a chance of 10 in 40. Entries that fall short
    // compete separately for the smallest shortfall.
    const AnimSetEntry* choice = nullptr;
    const AnimSetEntry* nearMiss = nullptr;
    float sum = 0.0f, best = 0.0f;
    ForEachSetEntry(p->currentSet, [&](const AnimSetEntry* e) {
        if (!candidate(e)) return;
        // An entry qualifies by a single strong event or by the running total. With x = 5,
        // threshold 10, total 50 and accumulated threshold 45 the margins are -5 and 5, so it
        // qualifies with 5.
        const float accumulated = e->accumulatedThreshold > 0.0f ? p->value - e->accumulatedThreshold : kNoAccumulation;
        const float single = x - e->threshold;
        const float l = single > accumulated ? single : accumulated;
        if (l >= 0.0f) {
            sum += l;
            if (!choice || RAND_FloatRange(0.0f, sum) <= l) choice = e;
        } else if (!nearMiss || l > best) {
            nearMiss = e;
            best = l;
        }
    });
    if (choice) {
        p->activeMask = mask & choice->mask;
        PHYSOB_AnimSetPlayEntry(p, instance, choice);
        return 1;
    }
    // A near miss changes the animation but leaves the pending set and event mask alone, so the
    // set goes on listening.
    if (nearMiss) PHYSOB_PlayAnimLooped(instance, nearMiss->nearMissAnim);
    return 0;
}

// value holds the total of whichever class was added last. A chooser compares it with the
// accumulated thresholds, so the class being tested must be the latest one added.
float Accumulate(AnimSetPlayer* p, int32_t index, float amount) {
    p->accumulators[index] += amount;
    p->value = p->accumulators[index];
    return p->value;
}

float Length(const Vector& v) {
    return sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
}

const AnimSet* SetById(const AnimSetPlayer* p, int32_t id) {
    const AnimSet* found = nullptr;
    ForEachSet(p->list, [&](const AnimSet* s) {
        if (s->id != id) return true;
        found = s;
        return false;
    });
    return found;
}

// Null for a negative position or one past the end, which is how a restored position that fits no
// set is ignored.
const AnimSet* SetAt(const AnimSetPlayer* p, int32_t position) {
    const AnimSet* found = nullptr;
    int32_t i = 0;
    ForEachSet(p->list, [&](const AnimSet* s) {
        if (i++ != position) return true;
        found = s;
        return false;
    });
    return found;
}

}  // namespace

void PHYSOB_CreateAnimSetPlayer(Instance* instance) {
    // Refuses an instance being torn down, and a second call, which would otherwise lose the first
    // player's memory.
    if ((instance->flags & INSTANCE_FLAG_DEINIT) || instance->animSetPlayer) return;
    auto* p = static_cast<AnimSetPlayer*>(MEM_Alloc(sizeof(AnimSetPlayer)));
    if (!p) return;
    memset(p, 0, sizeof *p);
    // The lists come from the instance's own answers to queries. A zero answer becomes a null
    // list, which the walks treat as empty.
    p->list = reinterpret_cast<const AnimSet*>(uintptr_t(MSG_Query<kQueryAnimSetList>(instance)));
    p->entryList = reinterpret_cast<const AnimSetEntry*>(uintptr_t(MSG_Query<kQueryAnimEntryList>(instance)));
    Number<AnimSet>([&](auto visit) { ForEachSet(p->list, visit); });
    Number<AnimSetEntry>([&](auto visit) { ForEachEntry(p->entryList, visit); });
    instance->animSetPlayer = p;
}

void PHYSOB_FreeAnimSetPlayer(Instance* instance) {
    if (!instance->animSetPlayer) return;
    MEM_Free(instance->animSetPlayer);
    // Clearing the pointer makes a second free harmless and turns later messages into plain
    // pass-throughs.
    instance->animSetPlayer = nullptr;
}

// The base set is remembered as well as applied, because a final set later goes back to its model
// and animation.
void PHYSOB_StartAnimSets(Instance* instance, const AnimSet* baseSet) {
    AnimSetPlayer* p = PlayerOf(instance);
    if (!p) return;
    p->baseSet = baseSet;
    if (baseSet) PHYSOB_ApplyAnimSet(p, instance, baseSet);
}

void PHYSOB_ApplyAnimSet(AnimSetPlayer* p, Instance* instance, const AnimSet* set) {
    // A null set means the best one known: the pending set, then the current one, then the base.
    if (!set) set = p->pendingSet ? p->pendingSet : p->currentSet ? p->currentSet : p->baseSet;
    if (!set) return;
    // Read before currentSet is replaced, since SwitchParts needs to know whether the outgoing set
    // had switched parts off.
    const int32_t previousParts = p->currentSet ? p->currentSet->partCount : 0;
    PHYSOB_TraceState(instance, "set", p->currentSet ? PHYSOB_AnimSetPosition(p, p->currentSet) : 0,
                      PHYSOB_AnimSetPosition(p, set));
    p->currentSet = set;
    // Must precede the loop below, which gathers the union of the entries' masks and keys into
    // fields this zeroes. The union lets choosers turn down an event without walking the entries.
    ClearState(p);
    ForEachSetEntry(set, [&](const AnimSetEntry* e) {
        p->eventMask |= e->mask;
        const uint32_t* keys = e->keys.Get();
        // Keys of 32 and above don't fit the bit word and are left out, so a hit message doesn't
        // reach an entry through them.
        for (uint32_t k = 0; keys && k < e->keyCount; ++k)
            if (keys[k] < 32) p->keyBits |= 1u << keys[k];
    });
    // With no animation there would be no end message to wait for, so the instance is killed here.
    // With one, the kill comes when it ends or loops.
    if ((set->flags & kSetKillOrKeep) && set->anim == kNoAnim) INSTANCE_KillIfAlive(instance);
    if ((set->flags & kSetRemoveMarkup) && g_markupManager) MARKUP_RemoveInstance(g_markupManager, instance);
    // A final set doesn't use its own model or animation: the base set's are shown, unless the
    // kill flag is set. The instance then gives up its physics and, for a navigating object, its
    // place as a navigation agent.
    if (set->flags & kSetFinal) {
        instance->flags2 |= kSecondFlagFinal;
        if (!(set->flags & kSetKillOrKeep) && p->baseSet) {
            INSTANCE_SetModel(instance, p->baseSet->model);
            PHYSOB_PlayAnimOnce(instance, p->baseSet->anim);
        }
        INSTANCE_SetAllFilterMask(instance);
        PHYSOB_SwitchSubtype9Records(instance, 0, 0);
        PHYSOB_SwitchSubtype8Records(instance, 0, 0);
        PHYS_FreeInstancePhysics(instance);
        if (instance->object->flags2 & kObjectNavAgent) NAV_RemoveAgent(instance);
    } else {
        INSTANCE_SetModel(instance, set->model);
        PlayAnim(instance, set);
    }
    // Written both ways so that the bit from the previous set or entry doesn't linger.
    if (set->flags & kSetThirdFlag)
        instance->flags3 |= kThirdFlagSet;
    else
        instance->flags3 &= ~kThirdFlagSet;
    if (set->flags & kSetClearSecondFlag) instance->flags2 &= ~kSecondFlagCleared;
    SwitchParts(instance, previousParts, set);
    // The fire flags are tested independently, so a set carrying several posts a message for each,
    // in this order. Dousing sends -1, apart from the 0 that puts a fire out.
    if (set->flags & kSetFire1) SetFire(instance, 1);
    if (set->flags & kSetFire3) SetFire(instance, 3);
    if (set->flags & kSetFire5) SetFire(instance, 5);
    if (set->flags & kSetPutOut) SetFire(instance, 0);
    if (set->flags & kSetDouse) SetFire(instance, -1);
}

void PHYSOB_AnimSetPlayEntry(AnimSetPlayer* p, Instance* instance, const AnimSetEntry* e) {
    // Emptying both masks stops further value, closest and keyed hit events from interrupting the
    // entry. This holds even when it has no next set, and lasts until a set is applied.
    p->eventMask = 0;
    p->keyBits = 0;
    p->pendingSet = e->next.Get();
    p->chosenEntry = e;
    // Looped even if a next set is waiting: the message at the end of the first pass is what
    // applies that set.
    PHYSOB_PlayAnimLooped(instance, e->anim);
    if (const AreaHitRecord* hit = e->areaHit.Get())
        PHYSOB_AreaHit(instance, float(hit->centre), hit->second, hit->third, hit->radius, 0, 0, hit->push,
                       hit->angle, nullptr, 0, kAreaHitKind, float(hit->edge), float(hit->edgePush));
    if (e->mask & 0x8)
        instance->flags3 |= kThirdFlagSet;
    else
        instance->flags3 &= ~kThirdFlagSet;
}

int32_t PHYSOB_AnimSetChooseByValue(AnimSetPlayer* p, Instance* instance, uint32_t mask, float x) {
    // An event is dropped if no entry listens for it or a change is already pending. Entries with
    // keys are left to PHYSOB_AnimSetChooseByKey.
    if (!(mask & p->eventMask) || !p->currentSet || p->pendingSet) return 0;
    return ChooseWeighted(p, instance, mask, x,
                          [&](const AnimSetEntry* e) { return (e->mask & mask) && e->keyCount == 0; });
}

int32_t PHYSOB_AnimSetChooseByKey(AnimSetPlayer* p, Instance* instance, uint32_t kind, float x) {
    if (!p->currentSet || p->pendingSet) return 0;
    return ChooseWeighted(p, instance, kSetEventHit, x,
                          [&](const AnimSetEntry* e) { return (e->mask & kSetEventHit) && HasKey(e, kind); });
}

// Ignores thresholds and keys, and doesn't look at pendingSet, so a caller that must not interrupt
// a pending change has to test that first.
int32_t PHYSOB_AnimSetChooseRandom(AnimSetPlayer* p, Instance* instance, uint32_t mask) {
    if (!p->currentSet) return 0;
    const AnimSetEntry* choice = nullptr;
    int32_t j = 0;
    ForEachSetEntry(p->currentSet, [&](const AnimSetEntry* e) {
        if (!(e->mask & mask)) return;
        ++j;
        // The j-th match replaces the choice about one time in j, which gives equal chances
        // without counting first. For j = 2 a draw of up to 16383 passes.
        if (!choice || RAND_Next() * j / 32767 < 1) choice = e;
    });
    if (!choice) return 0;
    p->activeMask = mask;
    PHYSOB_AnimSetPlayEntry(p, instance, choice);
    return 1;
}

int32_t PHYSOB_AnimSetChooseClosest(AnimSetPlayer* p, Instance* instance, uint32_t mask, float x,
                                    uint32_t request) {
    if (!(mask & p->eventMask) || !p->currentSet || p->pendingSet) return 0;
    const AnimSetEntry* best = nullptr;
    float bestDistance = 0.0f;
    int32_t ties = 0;
    ForEachSetEntry(p->currentSet, [&](const AnimSetEntry* e) {
        if (!(e->mask & mask) || e->keyCount != 0) return;
        // For x = 0, an entry with threshold 0 is at 0.1, so one with threshold 0.05 beats it,
        // while one with threshold 2 is too far to match.
        const float d = e->threshold == 0.0f ? kClosestUnset : fabsf(x - e->threshold);
        if (!best || d < bestDistance) {
            best = e;
            bestDistance = d;
            ties = 1;
        } else if (d == bestDistance) {
            // The k-th equal entry takes over with a chance of 1 in k, which keeps ties even.
            ++ties;
            if (RAND_FloatRange(0.0f, float(ties)) < 1.0f) best = e;
        }
    });
    if (!best) return 0;
    if (bestDistance > kClosestUnset) {
        PHYSOB_PlayAnimLooped(instance, best->nearMissAnim);
        return 0;
    }
    // The request's low byte travels with the entry's animation.
    (void)request;
    p->activeMask = mask & best->mask;
    PHYSOB_AnimSetPlayEntry(p, instance, best);
    return 1;
}

void PHYSOB_AnimSetProcess(Instance* instance) {
    AnimSetPlayer* p = PlayerOf(instance);
    if (!p) return;
    // Hits since the last update are judged as one blow: two of 4 are tested as 8. The body is
    // enabled whether or not an entry was chosen.
    if (p->hitDamage > 0.0f) {
        const float damage = p->hitDamage;
        Accumulate(p, kAccumulateHit, damage);
        PHYSOB_AnimSetChooseByValue(p, instance, kSetEventHit, damage);
        if (instance->physicsBody) PHYS_EnableBody(instance->physicsBody);
        p->hitDamage = 0.0f;
    }
    const float f = g_gameTracker.timeMult;
    p->timeInSet += f;
    Accumulate(p, kAccumulateTime, f);
    // Runs after the hit, so an entry chosen by damage has already emptied the event mask and time
    // can't replace it in the same update.
    PHYSOB_AnimSetChooseByValue(p, instance, kSetEventTime, p->timeInSet);
}

// Returns null for a message it consumes and the message itself to let it travel on.
MessagePair* PHYSOB_AnimSetMessage(Instance* instance, MessagePair* message) {
    AnimSetPlayer* p = PlayerOf(instance);
    if (!p) return message;
    const uint32_t code = message->code;
    const uint32_t data = message->data;
    switch (code) {
        case kMsgRestoreState: {
            const uint8_t* saved = PHYSOB_RestorePayload(instance, data, 4);
            int32_t position;
            if (saved) {
                memcpy(&position, saved, 4);
                // Applying the set repeats its full entry effects and starts its totals and time
                // from zero. The message is passed on so that other handlers can restore their
                // share.
                if (const AnimSet* set = SetAt(p, position)) PHYSOB_ApplyAnimSet(p, instance, set);
            }
            return message;
        }
        case kMsgKnockBack: {
            const auto* push = reinterpret_cast<const ReactionPayload*>(
                PHYSOB_Payload(instance, code, data, sizeof(ReactionPayload)));
            // The running total is passed as the single strength too: pushes of 3 and then 4 test
            // the second as 7. Hits and fire pass their own amount instead.
            if (push) PHYSOB_AnimSetChooseByValue(p, instance, kSetEventPush, Accumulate(p, kAccumulatePush, push->strength));
            return nullptr;
        }
        case kMsgUse:
        case kMsgActivate:
            // A strength of 0 matches entries whose threshold is unset or within 0.1 of zero.
            PHYSOB_AnimSetChooseClosest(p, instance, UseMask(), 0.0f, data);
            return nullptr;
        case kMsgActionDone:
            if (p->pendingSet) PHYSOB_ApplyAnimSet(p, instance, p->pendingSet);
            return nullptr;
        case kMsgPhysicsImpulse: {
            const MessageScratch* shove = MSG_ScratchOf(data);
            if (!shove) return nullptr;
            const float strength = Length(shove->vecA);
            const uint32_t mask = kSetEventPush | (shove->kind == 6 ? kSetEventShoveKind6 : 0);
            PHYSOB_AnimSetChooseByValue(p, instance, mask, Accumulate(p, kAccumulatePush, strength));
            return nullptr;
        }
        case kMsgApplyAnimSet:
            if (const AnimSet* set = SetById(p, int32_t(data))) PHYSOB_ApplyAnimSet(p, instance, set);
            return nullptr;
        case kMsgPlayAnimEntry: {
            const AnimSetEntry* found = nullptr;
            // Searches the object's whole entry list and not just the current set, and plays the
            // entry even over a pending change.
            ForEachEntry(p->entryList, [&](const AnimSetEntry* e) {
                if (e->id != int32_t(data)) return true;
                found = e;
                return false;
            });
            if (found) PHYSOB_AnimSetPlayEntry(p, instance, found);
            return nullptr;
        }
        case kMsgFlameEvent: {
            // Tested here because the random chooser below doesn't do so itself.
            if (p->pendingSet) return nullptr;
            const uint8_t* event = PHYSOB_Payload(instance, code, data, 12);
            if (!event) return nullptr;
            int16_t n;
            int32_t extra, x;
            memcpy(&n, event, 2);
            memcpy(&extra, event + 4, 4);
            memcpy(&x, event + 8, 4);
            if (n < 0 || n >= kAnimSetEvents) return nullptr;
            const uint32_t mask = AnimSetEventMasks[n] | uint32_t(extra);
            // A negative value asks for a random matching entry; zero or more is a strength to
            // hold against thresholds.
            if (x < 0)
                PHYSOB_AnimSetChooseRandom(p, instance, mask);
            else
                PHYSOB_AnimSetChooseByValue(p, instance, mask, float(x));
            return nullptr;
        }
        case kMsgFireInReach: {
            // An instance whose own flame is idle or burning doesn't react to a neighbour's fire.
            if (instance->flammableState && (PHYSOB_IsFlameIdle(instance) || PHYSOB_IsBurning(instance)))
                return nullptr;
            const auto* reach = reinterpret_cast<const PointSourcePayload*>(
                PHYSOB_Payload(instance, code, data, sizeof(PointSourcePayload)));
            if (!reach) return nullptr;
            const Instance* sender = PHYSOB_PayloadInstance(reach->source.Raw());
            const FlammableState* fire = sender ? sender->flammableState : nullptr;
            if (!fire) return nullptr;
            const float dx = instance->position.x - reach->point.x, dy = instance->position.y - reach->point.y,
                        dz = instance->position.z - reach->point.z;
            if (sqrtf(dx * dx + dy * dy + dz * dz) > reach->value) return nullptr;
            Accumulate(p, kAccumulateFire, fire->damageRate);
            PHYSOB_AnimSetChooseByValue(p, instance, kSetEventFire, fire->damageRate);
            return nullptr;
        }
        case kMsgSignal: {
            const uint8_t* amount = PHYSOB_Payload(instance, code, data, 2);
            if (!amount) return nullptr;
            int16_t signal;
            // The amount is signed, so a negative signal lowers the total.
            memcpy(&signal, amount, 2);
            PHYSOB_AnimSetChooseByValue(p, instance, kSetEventSignal, Accumulate(p, kAccumulateSignal, signal));
            return nullptr;
        }
        case kMsgPhysicalContact: {
            // Skips reading the contacts when no entry of the set waits for a push.
            if (!(p->eventMask & kSetEventPush)) return nullptr;
            const uint8_t* pair = PHYSOB_Payload(instance, code, data, 8);
            if (!pair) return nullptr;
            uint32_t first, count;
            memcpy(&first, pair, 4);
            memcpy(&count, pair + 4, 4);
            const auto* contacts = reinterpret_cast<const ContactPoint*>(
                PHYSOB_Payload(instance, code, first, count * uint32_t(sizeof(ContactPoint))));
            for (uint32_t i = 0; contacts && i < count && count < 4096; ++i) {
                const Vector& v = contacts[i].relativeVelocity;
                if (v.x * v.x + v.y * v.y + v.z * v.z < kContactSpeedSq) continue;
                const float impulse = fabsf(PHYS_GetContactImpulse(&contacts[i]));
                PHYSOB_AnimSetChooseByValue(p, instance, kSetEventPush, Accumulate(p, kAccumulatePush, impulse));
            }
            return nullptr;
        }
        case kMsgHit: {
            const auto* hit = reinterpret_cast<const HitPayload*>(PHYSOB_Payload(instance, code, data, sizeof(HitPayload)));
            if (!hit) return nullptr;
            // The range test comes first because kind is used as a shift count. A keyed entry
            // answers at once, while the damage is also stored for the next PHYSOB_AnimSetProcess.
            if (hit->kind >= 0 && hit->kind < 32 && (p->keyBits & (1u << hit->kind)))
                PHYSOB_AnimSetChooseByKey(p, instance, uint32_t(hit->kind), hit->amount);
            p->hitDamage += hit->amount;
            return nullptr;
        }
        case kMsgAnimEnd:
        case kMsgAnimLooped:
            if (p->currentSet && (p->currentSet->flags & kSetKillOrKeep)) INSTANCE_KillIfAlive(instance);
            if (p->pendingSet) PHYSOB_ApplyAnimSet(p, instance, p->pendingSet);
            return nullptr;
        default:
            return message;
    }
}

// Applies the same gates as the value chooser but no thresholds, and counts keyed entries too, so
// true means an entry listens, not that an event would succeed.
bool PHYSOB_AnimSetReacts(const AnimSetPlayer* p, uint32_t mask) {
    if (!p || !(mask & p->eventMask) || !p->currentSet || p->pendingSet) return false;
    bool reacts = false;
    ForEachSetEntry(p->currentSet, [&](const AnimSetEntry* e) { reacts |= (e->mask & mask) != 0; });
    return reacts;
}

// Returns -1 for a set that isn't in the list.
int32_t PHYSOB_AnimSetPosition(const AnimSetPlayer* p, const AnimSet* set) {
    int32_t position = -1, i = 0;
    ForEachSet(p->list, [&](const AnimSet* s) {
        if (s == set) {
            position = i;
            return false;
        }
        ++i;
        return true;
    });
    return position;
}

uint64_t PHYSOB_AnimSetQuery(Instance* instance, uint32_t code) {
    const AnimSetPlayer* p = PlayerOf(instance);
    if (!p) return 0;
    const AnimSet* set = p->currentSet;
    switch (code) {
        case 2:
            return (p->eventMask & UseMask()) ? 0x80 : 0;
        case kQuerySavedData: {
            // One buffer serves every instance, so the answer must be used before the next save
            // query overwrites it.
            static SaveRecordBuffer buffer;
            uint8_t* block = SAVE_GetRecordBuffer(&buffer, 4);
            // A pending set is saved in place of the current one, so a save made during a change
            // restores to its destination.
            const int32_t position = PHYSOB_AnimSetPosition(p, p->pendingSet ? p->pendingSet : set);
            memcpy(block + 16, &position, 4);
            return MSG_Word(block);
        }
        case 72:
            return set ? MSG_Word(UseMask() == kSetEventUseAlt ? set->interactionB.Get() : set->interactionA.Get()) : 0;
        case 146:
            return p->chosenEntry ? uint64_t(int64_t(p->chosenEntry->queryValue == 255 ? -1 : p->chosenEntry->queryValue))
                                  : 0;
        case 230:
            return 1;
        case 233:
            return set ? uint64_t(int64_t(set->id)) : 0;
        case 234:
            // Without a chosen entry this is -1 widened to 64 bits, while the set id query above
            // answers 0 when there is no set.
            return uint64_t(int64_t(p->chosenEntry ? p->chosenEntry->id : -1));
        case 238:
            return set && (set->flags & kSetAnswers238) ? 1 : 0;
        case 329:
            return PHYSOB_AnimSetReacts(p, kSetEventHit) ? 1 : 0;
        default:
            return 0;
    }
}

/*
 * Keeps a bounded table of instances, each with a cube in a sweep-and-prune world, and answers who
 * is near whom or near a point. Each box carries its slot number in userData, which leads from an
 * overlap back to the member. Removal leaves a hole so that slot numbers hold still, and Compact
 * later closes the holes and renumbers the boxes. The set has a single neighbour query, begun by
 * one call and stepped by another, so one walk must end before the next begins. The free functions
 * at the end wrap the global set and do nothing while it is null.
 */
#include "ai/jobs/proximity_set.h"

#include <cmath>
#include <new>

#include "ai/enemy/enemy_class.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_record.h"
#include "core/memory/allocator.h"
#include "core/trace/call_record.h"
#include "physics/sweep_and_prune.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/units/unit_format.h"

ProximitySet* g_proximitySet = nullptr;

namespace {

// Only objects flagged as characters count as receivers. Add caches the answer as a bit per slot,
// which the slot walks read instead of the object.
bool HearsBroadcasts(const Instance* instance) {
    return instance->object && (instance->object->flags & kObjectCharacter);
}

float Distance(const Vector& a, const Vector& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Vector Corner(const Vector& p, float dx, float dy, float dz) {
    return Vector(p.x + dx, p.y + dy, p.z + dz, 0.0f);
}

void SetBit(uint32_t* bits, int32_t i, bool on) {
    // The upper part of the index picks the word and the low five bits the bit: slot 37 is bit 5
    // of word 1.
    const uint32_t mask = 1u << (i & 31);
    bits[i >> 5] = on ? bits[i >> 5] | mask : bits[i >> 5] & ~mask;
}

bool Bit(const uint32_t* bits, int32_t i) {
    return (bits[i >> 5] >> (i & 31)) & 1u;
}

}  // namespace

ProximitySet::ProximitySet()
    : world(SweepAndPrune::Create(kMembers, kPairs)),
      flags(0),
      count(0),
      members{},
      receiverBits{0, 0},
      spare(0),
      slots{},
      queryCentre(nullptr),
      queryEntry(nullptr),
      querySlot(0),
      queryPosition{},
      queryRadius(0.0f) {}

ProximitySet::~ProximitySet() {
    SweepAndPrune::Destroy(world);
}

int32_t ProximitySet::SlotOf(const Instance* instance) const {
    // Null is refused first because holes in the table are null too and would otherwise match.
    if (!instance) return -1;
    for (int32_t i = 0; i < count; ++i)
        if (members[i] == instance) return i;
    return -1;
}

bool ProximitySet::Add(Instance* instance, const Vector& position, bool keepsPairs) {
    if (const int32_t i = SlotOf(instance); i >= 0) {
        // Set-up adds every enemy passively before its membership joins
        // keeping pairs: the box becomes one that keeps its overlap list.
        Slot& s = slots[i];
        if (keepsPairs && world && s.box && (s.box->flags & kSapStatic)) {
            world->RemoveBox(s.box);
            s.box = world->AddBox(Corner(position, -kHalfSize, -kHalfSize, -kHalfSize),
                                  Corner(position, kHalfSize, kHalfSize, kHalfSize), 0);
            // If the new box could not be made, the member stays in the set without one, and its
            // neighbour queries walk the slots instead.
            if (s.box) s.box->userData = AI_ProximityUserWord(i);
            s.position = position;
            s.halfSize = kHalfSize;
            return true;
        }
        // The result is ignored: MoveBox returns false for an unchanged position, yet the instance
        // is a member either way.
        MoveBox(i, position, kHalfSize);
        return true;
    }
    // The count includes holes, so after removals the set can refuse a newcomer until Compact has
    // run.
    if (count >= kMembers) return false;
    Slot& s = slots[count];
    members[count] = instance;
    s.halfSize = kHalfSize;
    // The position is stored now, so a query before the first move does
    // not measure from a stale one.
    s.position = position;
    s.box = nullptr;
    if (world) {
        s.box = world->AddBox(Corner(position, -kHalfSize, -kHalfSize, -kHalfSize),
                              Corner(position, kHalfSize, kHalfSize, kHalfSize), keepsPairs ? 0 : kSapStatic);
        // The box must know its slot from the start, since pair lists and box queries return only
        // this word.
        if (s.box) s.box->userData = AI_ProximityUserWord(count);
    }
    SetBit(receiverBits, count, HearsBroadcasts(instance));
    ++count;
    return true;
}

bool ProximitySet::MoveBox(int32_t slot, const Vector& position, float halfSize) {
    if (slot < 0 || slot >= count) return false;
    Slot& s = slots[slot];
    // Unmoved members leave the sweep-and-prune world untouched, which spares it the work for
    // everything that stands still.
    if (position.x == s.position.x && position.y == s.position.y && position.z == s.position.z) return false;
    s.position = position;
    // Zero or a negative size keeps the stored one, which is how the per-frame callers move a box
    // without knowing its size.
    if (halfSize > 0.0f) s.halfSize = halfSize;
    const float h = s.halfSize;
    if (world && s.box) world->MoveBox(s.box, Corner(position, -h, -h, -h), Corner(position, h, h, h));
    return true;
}

void ProximitySet::Remove(Instance* instance) {
    const int32_t i = SlotOf(instance);
    if (i < 0) return;
    // The count stays as it is and no other member changes its slot, so loops over the slots, such
    // as a broadcast in progress, remain valid.
    flags |= kHoles;
    members[i] = nullptr;
    if (world && slots[i].box) world->RemoveBox(slots[i].box);
    slots[i].box = nullptr;
    SetBit(receiverBits, i, false);
    // A query centred on the leaver ends; one walking its pair list would
    // otherwise step through entries the removal freed.
    if (queryCentre == instance) queryCentre = nullptr;
}

// Packs the members in their old order: A, hole, C becomes A, C with C moved from slot 2 to 1 and
// the count cut to 2. Call it between neighbour walks, because querySlot is not adjusted to the
// new numbering.
void ProximitySet::Compact() {
    if (!(flags & kHoles)) return;
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!members[i]) continue;
        if (kept != i) {
            members[kept] = members[i];
            slots[kept] = slots[i];
            SetBit(receiverBits, kept, Bit(receiverBits, i));
        }
        // Without the new number, a moved member's box would still lead to its old slot.
        if (slots[kept].box) slots[kept].box->userData = AI_ProximityUserWord(kept);
        ++kept;
    }
    for (int32_t i = kept; i < count; ++i) {
        members[i] = nullptr;
        slots[i] = Slot{};
        SetBit(receiverBits, i, false);
    }
    count = kept;
    flags &= ~kHoles;
}

void ProximitySet::BeginNeighbours(Instance* centre, float radius) {
    queryCentre = centre;
    queryPosition = centre ? centre->position : Vector{};
    queryRadius = radius;
    const int32_t c = SlotOf(centre);
    // Only a box that keeps pairs has a list to walk: a passive centre (the
    // player, an object) walks the slots.
    if (radius >= 0.0f && radius < kHalfSize && c >= 0 && slots[c].box && !(slots[c].box->flags & kSapStatic)) {
        flags |= kPairListQuery;
        queryEntry = slots[c].box->pairs;
    } else {
        flags &= ~kPairListQuery;
        querySlot = 0;
    }
}

Instance* ProximitySet::NextNeighbour(Instance* centre) {
    // A query that has ended, or that another centre has since replaced, simply reports no more
    // neighbours.
    if (!centre || centre != queryCentre) return nullptr;
    const Vector& at = centre->position;
    if (flags & kPairListQuery) {
        while (SapPair* e = queryEntry) {
            // Steps on before testing the entry, so the next call resumes behind the one returned.
            queryEntry = e->next;
            const int32_t i = AI_ProximitySlotOfWord(e->other->userData);
            if (i < 0 || i >= count) continue;
            Instance* m = members[i];
            if (!m || m == centre) continue;
            // Overlapping cubes can still be further apart than the radius, so the distance
            // decides. It runs from the centre's current position to the place stored at the
            // member's last move.
            if (Distance(slots[i].position, at) < queryRadius) return m;
        }
    } else {
        for (; querySlot < count; ++querySlot) {
            Instance* m = members[querySlot];
            if (!m || m == centre) continue;
            // A negative radius skips the distance test and lets every other member through.
            if (queryRadius >= 0.0f && !(Distance(slots[querySlot].position, at) < queryRadius)) continue;
            ++querySlot;
            return m;
        }
    }
    // Ends the query, so calls after the last neighbour keep returning null until a new Begin.
    queryCentre = nullptr;
    return nullptr;
}

bool ProximitySet::IsReceiverNear(const Vector& point, float radius, float height) const {
    // The two ways measure differently. The box query uses the full distance and the fixed height
    // band, the slot walk the flat distance and the caller's height: a receiver 30 aside and 40 up
    // counts as 50 away in the first and 30 in the second.
    if (radius >= 0.0f && radius < kHalfSize && world) {
        void* words[kReceiverTestBoxes];
        const int32_t n = world->QueryBox(Corner(point, -radius, -radius, 0.0f),
                                          Corner(point, radius, radius, kHeightBand), words, kReceiverTestBoxes);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t i = AI_ProximitySlotOfWord(words[k]);
            // A box can lead to a slot that holds nobody, so the slot is checked before the member
            // is used.
            if (i < 0 || i >= count || !members[i]) continue;
            const Instance* m = members[i];
            if (!HearsBroadcasts(m)) continue;
            if (std::fabs(point.z - m->position.z) < kHeightBand && Distance(point, m->position) < radius) return true;
        }
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        const Instance* m = members[i];
        if (!m || !Bit(receiverBits, i)) continue;
        const float dx = point.x - m->position.x;
        const float dy = point.y - m->position.y;
        if (std::fabs(point.z - m->position.z) < height && std::sqrt(dx * dx + dy * dy) < radius) return true;
    }
    return false;
}

void ProximitySet::Broadcast(Instance* sender, uint32_t id, const void* payload) {
    // A message is two words, the id and the payload's word, with 0 standing for no payload.
    const uint32_t message[2] = {id, payload ? MSG_Word(payload) : 0u};
    // The count is read again after each delivery: a receiver may join or
    // leave the set while it handles the message.
    for (int32_t i = 0; i < count; ++i) {
        Instance* m = members[i];
        // Slots do not shift during the loop: a member that leaves becomes a hole and is skipped
        // here, while one that joins lands at the end and is still reached.
        if (!m || m == sender || !Bit(receiverBits, i)) continue;
        // Only enemies have a message system to hand the broadcast to.
        if (ENEMY_GetRecord(m)) ENEMY_DeliverMessage(m, message);
    }
}

void ProximitySet::Shift(const StreamUnitData* unit, const Vector& offset) {
    const Instance* player = g_gameTracker.playerInstance.Get();
    // The shift applies only when the unit given is the one the player is in.
    if (!world || !player || !unit || player->unitId != unit->unitId) return;
    for (int32_t i = 0; i < count; ++i) {
        // The stored positions must move by the same offset as the boxes, since queries measure
        // distances from them.
        slots[i].position.x += offset.x;
        slots[i].position.y += offset.y;
        slots[i].position.z += offset.z;
    }
    world->Shift(offset);
}

void AI_CreateProximitySet() {
    if (g_proximitySet) return;
    void* memory = MEM_Alloc(sizeof(ProximitySet));
    // A failed allocation is not fatal here: the pointer stays null and the wrappers below then do
    // nothing or return false.
    if (memory) g_proximitySet = new (memory) ProximitySet();
}

void AI_DestroyProximitySet() {
    if (!g_proximitySet) return;
    g_proximitySet->~ProximitySet();
    MEM_Free(g_proximitySet);
    g_proximitySet = nullptr;
}

void AI_AddToProximitySet(Instance* instance) {
    // Joins passively, without an overlap list; an enemy's membership later turns the box into one
    // that keeps it.
    if (g_proximitySet) g_proximitySet->Add(instance, instance->position, false);
}

void AI_RemoveFromProximitySet(Instance* instance) {
    if (g_proximitySet) g_proximitySet->Remove(instance);
}

bool AI_UpdateProximityBox(Instance* instance) {
    if (!g_proximitySet) return false;
    const int32_t slot = g_proximitySet->SlotOf(instance);
    // The heroine may be another object than the one named "player", which
    // set-up adds: she joins at her first frame instead.
    if (slot < 0 && instance == g_gameTracker.playerInstance.Get())
        return g_proximitySet->Add(instance, instance->position, false);
    // An instance that is not a member has slot -1, which MoveBox turns down with false.
    return g_proximitySet->MoveBox(slot, instance->position, -1.0f);
}

void AI_CompactProximitySet() {
    if (g_proximitySet) g_proximitySet->Compact();
}

bool AI_IsReceiverNear(const Vector& point, float radius, float height) {
    return g_proximitySet && g_proximitySet->IsReceiverNear(point, radius, height);
}

void AI_BroadcastMessage(Instance* sender, uint32_t id, const void* payload) {
    TRACE_NoteCall("AI_BroadcastMessage");
    if (g_proximitySet) g_proximitySet->Broadcast(sender, id, payload);
}

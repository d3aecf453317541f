#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "world/messages/message_catalogue.h"

struct Instance;
struct SapBox;
struct SapPair;
struct StreamUnitData;
struct SweepAndPrune;

// The one registry of the objects the AI cares about near each other: the
// enemies, the player and a few objects that join at set-up. Each member
// owns a cube of half-size 2000 in a broad phase of its own; a member that
// keeps pairs has the list of the cubes overlapping its own, so a radius
// query below 2000 walks that list instead of every member.
struct ProximitySet {
    static constexpr int32_t kMembers = 50;
    static constexpr int32_t kPairs = 500;
    static constexpr float kHalfSize = 2000.0f;
    static constexpr int32_t kReceiverTestBoxes = 20;
    static constexpr float kHeightBand = 320.0f;
    // Flags.
    static constexpr uint32_t kHoles = 0x1;
    static constexpr uint32_t kPairListQuery = 0x2;

    struct Slot {
        Vector position;
        float halfSize;
        SapBox* box;  // null when the world had none to give
        uint32_t spare[2];
    };

    ProximitySet();
    ~ProximitySet();
    ProximitySet(const ProximitySet&) = delete;
    ProximitySet& operator=(const ProximitySet&) = delete;

    bool Add(Instance* instance, const Vector& position, bool keepsPairs);
    void Remove(Instance* instance);
    bool MoveBox(int32_t slot, const Vector& position, float halfSize);
    void Compact();
    void BeginNeighbours(Instance* centre, float radius);
    Instance* NextNeighbour(Instance* centre);
    bool IsReceiverNear(const Vector& point, float radius, float height) const;
    void Broadcast(Instance* sender, uint32_t id, const void* payload);
    void Shift(const StreamUnitData* unit, const Vector& offset);

    // The member's slot, or -1.
    int32_t SlotOf(const Instance* instance) const;

    SweepAndPrune* world;
    uint32_t flags;
    int32_t count;
    Instance* members[kMembers];
    uint32_t receiverBits[2];
    uint32_t spare;
    Slot slots[kMembers];
    // The running neighbour query.
    Instance* queryCentre;
    SapPair* queryEntry;  // pair-list mode
    int32_t querySlot;    // linear mode
    Vector queryPosition;
    float queryRadius;
};

// The set's box user word: the slot + 1, so that slot 0 is told apart from
// "no member".
inline void* AI_ProximityUserWord(int32_t slot) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(slot) + 1);
}
inline int32_t AI_ProximitySlotOfWord(const void* word) {
    return int32_t(reinterpret_cast<uintptr_t>(word)) - 1;
}

// The global set, made by AI_Init.
extern ProximitySet* g_proximitySet;
void AI_CreateProximitySet();
void AI_DestroyProximitySet();

void AI_AddToProximitySet(Instance* instance);
void AI_RemoveFromProximitySet(Instance* instance);
bool AI_UpdateProximityBox(Instance* instance);
void AI_CompactProximitySet();
bool AI_IsReceiverNear(const Vector& point, float radius, float height);
// Tells every member that hears broadcasts, but the sender; every receiver
// gets the same payload record.
void AI_BroadcastMessage(Instance* sender, uint32_t id, const void* payload);
// The same through the catalogue: a code's record, or its instance.
template <auto entry>
    requires(msgdetail::kIsMessage<std::remove_cvref_t<decltype(entry)>> && kMsgCarries<msgdetail::Data<entry>> &&
             msgdetail::Data<entry>::kind != MSGDATA_VALUE && msgdetail::Data<entry>::kind != MSGDATA_STATE)
void AI_Broadcast(Instance* sender, typename MsgTraits<msgdetail::Data<entry>>::Arg payload) {
    AI_BroadcastMessage(sender, entry.code, payload);
}
template <class D>
void AI_BroadcastMessage(Instance*, MessageCode<D>, const void*) = delete;

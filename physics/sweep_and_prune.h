#pragma once
#include <cstdint>

#include "core/math/vector.h"

// The broad phase: axis-aligned boxes kept sorted by their end points on the
// three world axes, with the overlapping pairs maintained as the boxes are
// added, moved and removed. The physics world keeps one for its collision
// geometries; the markup keeps one for its links. Everything is allocated at
// creation; a full table warns and refuses.

struct SapBox;

// One entry of a box's pair list.
struct SapPair {
    SapBox* other;
    SapPair* next;
};

// Box flags.
constexpr uint32_t kSapStatic = 0x1;     // keeps no pair list of its own
constexpr uint32_t kSapProcessed = 0x2;  // free for the pair lists' user

struct SapBox {
    Vector min, max;
    uint32_t flags;
    void* userData;
    // The free-list link; while the box is in use its owner may chain its
    // boxes through it.
    SapBox* next;
    SapPair* pairs;       // the boxes it overlaps
    int32_t minIndex[3];  // where its endpoints stand in each axis array
    int32_t maxIndex[3];
    int32_t hitCount;  // per-query counter, valid while hitStamp is current
    uint32_t hitStamp;
};

// One end of one box on one axis.
struct SapEndpoint {
    float value;
    int32_t open;  // boxes whose interval is open just after this endpoint
    uint32_t tag;  // 2 × box index, + 1 for a max endpoint
};

// Called for each box a cast enters on every chosen axis; *t may be lowered
// to stop the walk there. Nonzero: the box was hit.
using SapRayCallback = int32_t (*)(float* t, void* result, const Vector& origin, const Vector& delta, void* boxData,
                                   void* user);

struct SweepAndPrune {
    // Null when the memory cannot be had or the sizes do not fit.
    static SweepAndPrune* Create(int32_t capacity, int32_t pairCapacity);
    static void Destroy(SweepAndPrune* sap);
    // Forgets every box and pair at once.
    static void Reset(SweepAndPrune* sap);

    // A box that is not finite, or whose min exceeds its max, becomes the
    // unit box around the origin. Null, with a warning, when every box is in
    // use. The caller sets the user data.
    SapBox* AddBox(const Vector& min, const Vector& max, uint32_t flags);
    void RemoveBox(SapBox* box);
    // Ignored when not finite or when min exceeds max.
    void MoveBox(SapBox* box, const Vector& min, const Vector& max);
    void Shift(const Vector& offset);
    // The user data of the boxes overlapping [min, max], at most capacity.
    int32_t QueryBox(const Vector& min, const Vector& max, void** out, int32_t capacity);
    // Walks the boxes met by origin + s·delta for s from 0 up to *t on the
    // axes chosen (1 x, 2 y, 4 z): first those holding the origin, then in
    // the order the segment enters them. Answers the user data of the last
    // box the callback hit, or null.
    void* CastRay(float* t, void* result, const Vector& origin, const Vector& delta, uint32_t axes,
                  SapRayCallback callback, void* user);

    // The boxes of the box's pair list, at most capacity of them.
    int32_t Overlapping(const SapBox* box, SapBox** out, int32_t capacity) const;
    bool OverlapsAny(const SapBox* box) const { return box->pairs != nullptr; }
    int32_t BoxesInUse() const { return boxCount; }

    SapBox* boxes;
    SapBox* boxFree;
    SapPair* pairEntries;  // 2 × pair capacity
    SapPair* pairFree;
    SapBox** candidates;  // one query's answer
    SapEndpoint* endpoints[3];
    int32_t capacity;
    int32_t boxCount;
    int32_t pairCapacity;
    int32_t pairCount;      // entries in use
    int32_t endpointCount;  // in each axis array
    int32_t candidateCount;
    uint32_t stamp;  // query stamp; 0 only before the first query
};

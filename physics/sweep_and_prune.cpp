/*
 * Keeps boxes sorted by their endpoints on x, y and z and updates the overlapping pairs as that
 * order changes. Adding, removing and querying count hits with CountRange axis by axis; a box hit
 * on all three under the current stamp becomes a candidate. Moving a box swaps its endpoints with
 * their neighbours instead, and a min trading places with a max may start or end a pair. Endpoint
 * order, the boxes' stored indexes and the open counts describe one state and must change
 * together. The queries share the stamp, hit counts and candidates, so one must finish before
 * another starts.
 */
#include "physics/sweep_and_prune.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "core/memory/allocator.h"
#include "physics/physics_warning.h"

namespace {

constexpr uint32_t kMaxEnd = 1;

float On(const Vector& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

bool IsMax(const SapEndpoint& e) {
    return e.tag & kMaxEnd;
}

SapBox* BoxOf(const SweepAndPrune& s, const SapEndpoint& e) {
    return &s.boxes[e.tag >> 1];
}

// The low bit is left for the end: box 5 has the tags 10 and 11.
uint32_t TagOf(const SweepAndPrune& s, const SapBox* box, uint32_t end) {
    return uint32_t(box - s.boxes) << 1 | end;
}

void SetIndex(const SweepAndPrune& s, const SapEndpoint& e, int axis, int32_t at) {
    SapBox* box = BoxOf(s, e);
    if (IsMax(e))
        box->maxIndex[axis] = at;
    else
        box->minIndex[axis] = at;
}

bool Ordered(const Vector& min, const Vector& max) {
    return min.x <= max.x && min.y <= max.y && min.z <= max.z;
}

// Touching counts as overlap: a max of 1 meets a min of 1. The order kept for equal endpoints
// follows the same rule, and the pair lists would disagree with it otherwise.
bool Overlap(const Vector& minA, const Vector& maxA, const SapBox& b) {
    return minA.x <= b.max.x && b.min.x <= maxA.x && minA.y <= b.max.y && b.min.y <= maxA.y && minA.z <= b.max.z &&
           b.min.z <= maxA.z;
}

// A new stamp makes all hit counts stale without touching the boxes. At the last value the
// numbering restarts at 1 and the boxes are cleared, or a count left from an early stamp would
// look current.
void NewStamp(SweepAndPrune& s) {
    if (s.stamp == 0xFFFFFFFFu) {
        s.stamp = 1;
        for (int32_t i = 0; i < s.capacity; ++i) s.boxes[i].hitStamp = 0;
        return;
    }
    ++s.stamp;
}

// One more hit of the box under the current stamp; the box becomes a
// candidate when it reaches the number of axes asked for.
void Count(SweepAndPrune& s, SapBox* box, int32_t needed) {
    if (box->hitStamp == s.stamp) {
        ++box->hitCount;
    } else {
        box->hitStamp = s.stamp;
        box->hitCount = 1;
    }
    // Tested for equality, so a box becomes a candidate at most once per stamp; the array has one
    // slot per box.
    if (box->hitCount == needed) s.candidates[s.candidateCount++] = box;
}

// Needs sorted values and answers n when all are smaller. For 1, 2, 2, 5 and the value 2 it gives
// 1, where FirstAbove gives 3.
int32_t FirstAtLeast(const SapEndpoint* e, int32_t n, float value) {
    int32_t lo = 0, hi = n;
    while (lo < hi) {
        const int32_t mid = (lo + hi) >> 1;
        if (e[mid].value < value)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int32_t FirstAbove(const SapEndpoint* e, int32_t from, int32_t n, float value) {
    int32_t lo = from, hi = n;
    while (lo < hi) {
        const int32_t mid = (lo + hi) >> 1;
        if (e[mid].value <= value)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Counts every box whose interval on the axis meets [lo, hi], touching the
// endpoints inside the range and, walking back, the boxes still open before
// it. n is the length of the axis array.
void CountRange(SweepAndPrune& s, int axis, int32_t n, float lo, float hi, int32_t* first, int32_t* past) {
    const SapEndpoint* e = s.endpoints[axis];
    const int32_t i0 = FirstAtLeast(e, n, lo);
    const int32_t i1 = FirstAbove(e, i0, n, hi);
    // A box whose min lies in the range meets it wherever its max is. Skipping the maxes keeps a
    // box with both ends inside from being counted twice.
    for (int32_t i = i0; i < i1; ++i)
        if (!IsMax(e[i])) Count(s, BoxOf(s, e[i]), 3);
    if (i0 > 0) {
        // The open count says how many earlier boxes reach past this place, so the walk back can
        // stop once the last of them is found.
        int32_t open = e[i0 - 1].open;
        for (int32_t j = i0 - 1; open > 0 && j >= 0; --j) {
            if (IsMax(e[j])) continue;
            SapBox* box = BoxOf(s, e[j]);
            if (On(box->max, axis) >= lo) {
                Count(s, box, 3);
                --open;
            }
        }
    }
    *first = i0;
    *past = i1;
}

bool InList(const SapBox* a, const SapBox* b) {
    for (const SapPair* p = a->pairs; p; p = p->next)
        if (p->other == b) return true;
    return false;
}

// Puts b on a's list only. A move may find the same overlap on several axes, so a pair already
// listed is left alone. With no free entry the pair is dropped, and only a later add or move that
// finds the overlap anew tries again.
void AddPair(SweepAndPrune& s, SapBox* a, SapBox* b) {
    if (InList(a, b)) return;
    SapPair* pair = s.pairFree;
    if (!pair) {
        PHYS_Warning("WARNING: [SweepAndPrune] Out of space for pairs!\n");
        return;
    }
    s.pairFree = pair->next;
    ++s.pairCount;
    pair->other = b;
    pair->next = a->pairs;
    a->pairs = pair;
}

void RemovePair(SweepAndPrune& s, SapBox* a, const SapBox* b) {
    // link is the pointer that leads to the entry, so removing the head needs no case of its own.
    // A pair that is not listed changes nothing, which lets several axes report the same
    // separation.
    for (SapPair** link = &a->pairs; *link; link = &(*link)->next) {
        SapPair* pair = *link;
        if (pair->other != b) continue;
        *link = pair->next;
        pair->next = s.pairFree;
        s.pairFree = pair;
        --s.pairCount;
        return;
    }
}

// Two moving boxes use two entries, a moving and a static one use one, and two static boxes use
// none.
void AddBothWays(SweepAndPrune& s, SapBox* a, SapBox* b) {
    if (!(a->flags & kSapStatic)) AddPair(s, a, b);
    if (!(b->flags & kSapStatic)) AddPair(s, b, a);
}

void RemoveBothWays(SweepAndPrune& s, SapBox* a, SapBox* b) {
    if (!(a->flags & kSapStatic)) RemovePair(s, a, b);
    if (!(b->flags & kSapStatic)) RemovePair(s, b, a);
}

struct Move {
    SapBox* box;
    Vector oldMin, oldMax;  // the box before the move; box->min, max are the new one
};

// The pair the box and the endpoint's box form or lose when one of the
// box's endpoints passes the other: the max going up past a min, or the min
// going down past a max, may start an overlap; the reverse may end one.
void Passed(SweepAndPrune& s, const Move& m, bool ownMax, bool up, const SapEndpoint& passed) {
    if (IsMax(passed) == ownMax) return;
    SapBox* other = BoxOf(s, passed);
    if (ownMax == up) {
        // The whole new box is tested, so the first axis that passes may already add the pair.
        if (Overlap(m.box->min, m.box->max, *other)) AddBothWays(s, m.box, other);
    } else if (Overlap(m.oldMin, m.oldMax, *other)) {
        // The boxes overlapped before and are now apart on this axis, which ends the pair whatever
        // the other axes do.
        RemoveBothWays(s, m.box, other);
    }
}

// Moves one endpoint of the box up to the new value by adjacent swaps: past
// every endpoint below the value (inclusive: also past equal ones).
void MoveUp(SweepAndPrune& s, const Move& m, int axis, bool ownMax, float value, bool inclusive) {
    SapEndpoint* e = s.endpoints[axis];
    int32_t at = ownMax ? m.box->maxIndex[axis] : m.box->minIndex[axis];
    const int32_t from = at;
    SapEndpoint moving = e[at];
    while (at + 1 < s.endpointCount && (inclusive ? e[at + 1].value <= value : e[at + 1].value < value)) {
        SapEndpoint next = e[at + 1];
        // The passed endpoint gains or loses the moving box, and the moving endpoint takes over
        // the passed one's effect. With the counts min A 1, max A 0, min B 1, max B 0, moving max
        // A past min B gives min A 1, min B 2, max A 1, max B 0.
        next.open += ownMax ? 1 : -1;
        moving.open += IsMax(next) ? -1 : 1;
        Passed(s, m, ownMax, true, next);
        e[at] = next;
        SetIndex(s, next, axis, at);
        ++at;
    }
    // Stored even when nothing was passed, since the value may change without changing the order.
    moving.value = value;
    e[at] = moving;
    if (at != from) SetIndex(s, moving, axis, at);
}

// The same downward: past every endpoint above the value (inclusive: also
// past equal ones).
void MoveDown(SweepAndPrune& s, const Move& m, int axis, bool ownMax, float value, bool inclusive) {
    SapEndpoint* e = s.endpoints[axis];
    int32_t at = ownMax ? m.box->maxIndex[axis] : m.box->minIndex[axis];
    const int32_t from = at;
    SapEndpoint moving = e[at];
    while (at > 0 && (inclusive ? value <= e[at - 1].value : value < e[at - 1].value)) {
        SapEndpoint previous = e[at - 1];
        // The signs mirror MoveUp: a max going down closes its box before the passed endpoint, a
        // min going down opens it before that endpoint.
        previous.open += ownMax ? -1 : 1;
        moving.open += IsMax(previous) ? 1 : -1;
        Passed(s, m, ownMax, false, previous);
        e[at] = previous;
        SetIndex(s, previous, axis, at);
        --at;
    }
    moving.value = value;
    e[at] = moving;
    if (at != from) SetIndex(s, moving, axis, at);
}

// Equal values keep min endpoints ahead of max endpoints, so touching boxes
// stay paired: a min moving up stops before an equal value and moving down
// passes it; a max does the reverse.
void MoveAxis(SweepAndPrune& s, const Move& m, int axis) {
    const float a0 = On(m.oldMin, axis), b0 = On(m.oldMax, axis);
    const float a1 = On(m.box->min, axis), b1 = On(m.box->max, axis);
    // The new interval lies wholly above the old one, so the max goes first: for [0, 1] moving to
    // [2, 3], a min sent ahead would swap with its own max at 1. In the other cases a1 is at most
    // b0 and the min can lead.
    if (a1 > b0) {
        MoveUp(s, m, axis, true, b1, true);
        MoveUp(s, m, axis, false, a1, false);
        return;
    }
    if (a1 < a0)
        MoveDown(s, m, axis, false, a1, true);
    else
        MoveUp(s, m, axis, false, a1, false);
    if (b1 < b0)
        MoveDown(s, m, axis, true, b1, false);
    else
        MoveUp(s, m, axis, true, b1, true);
}

// Sizes that fit the allocator's 32-bit requests, or 0 for a bad count.
uint32_t Bytes(int64_t count, uint64_t size) {
    if (count < 0) return 0;
    const uint64_t bytes = uint64_t(count) * size;
    return bytes > 0xFFFFFFF0u ? 0 : uint32_t(bytes);
}

void ChainFreeLists(SweepAndPrune& s) {
    for (int32_t i = 0; i < s.capacity; ++i) s.boxes[i].next = i + 1 < s.capacity ? &s.boxes[i + 1] : nullptr;
    s.boxFree = s.capacity > 0 ? &s.boxes[0] : nullptr;
    const int32_t entries = 2 * s.pairCapacity;
    for (int32_t i = 0; i < entries; ++i) s.pairEntries[i].next = i + 1 < entries ? &s.pairEntries[i + 1] : nullptr;
    s.pairFree = entries > 0 ? &s.pairEntries[0] : nullptr;
}

}  // namespace

SweepAndPrune* SweepAndPrune::Create(int32_t capacity, int32_t pairCapacity) {
    // Half the int32_t range, so that twice either capacity still fits the 32-bit counts and
    // indexes.
    if (capacity < 0 || pairCapacity < 0 || capacity > 0x3FFFFFFF || pairCapacity > 0x3FFFFFFF) return nullptr;
    const uint32_t boxBytes = Bytes(capacity, sizeof(SapBox));
    const uint32_t pairBytes = Bytes(2 * int64_t(pairCapacity), sizeof(SapPair));
    const uint32_t candidateBytes = Bytes(capacity, sizeof(SapBox*));
    const uint32_t endpointBytes = Bytes(2 * int64_t(capacity), sizeof(SapEndpoint));
    if ((capacity && (!boxBytes || !candidateBytes || !endpointBytes)) || (pairCapacity && !pairBytes)) return nullptr;
    void* memory = MEM_Alloc(sizeof(SweepAndPrune));
    if (!memory) return nullptr;
    SweepAndPrune* s = new (memory) SweepAndPrune{};
    s->capacity = capacity;
    s->pairCapacity = pairCapacity;
    bool ok = true;
    // An empty block stays null without counting as a failure. Every block is asked for before ok
    // is tested, so Destroy finds either a block or null in each pointer.
    auto take = [&ok](uint32_t bytes) -> void* {
        if (!bytes) return nullptr;
        void* block = MEM_Alloc(bytes);
        if (!block) ok = false;
        return block;
    };
    s->boxes = static_cast<SapBox*>(take(boxBytes));
    s->pairEntries = static_cast<SapPair*>(take(pairBytes));
    s->candidates = static_cast<SapBox**>(take(candidateBytes));
    for (SapEndpoint*& axis : s->endpoints) axis = static_cast<SapEndpoint*>(take(endpointBytes));
    if (!ok) {
        Destroy(s);
        return nullptr;
    }
    for (int32_t i = 0; i < capacity; ++i) new (&s->boxes[i]) SapBox{};
    for (int32_t i = 0; i < 2 * pairCapacity; ++i) s->pairEntries[i] = SapPair{};
    Reset(s);
    return s;
}

void SweepAndPrune::Destroy(SweepAndPrune* s) {
    if (!s) return;
    MEM_Free(s->boxes);
    MEM_Free(s->pairEntries);
    MEM_Free(s->candidates);
    for (SapEndpoint* axis : s->endpoints) MEM_Free(axis);
    MEM_Free(s);
}

void SweepAndPrune::Reset(SweepAndPrune* s) {
    if (!s) return;
    s->boxCount = s->pairCount = s->endpointCount = s->candidateCount = 0;
    // Old hit stamps can stay in the boxes, as AddBox clears the one it hands out. Box pointers
    // handed out before the reset must no longer be used.
    s->stamp = 0;
    ChainFreeLists(*s);
}

SapBox* SweepAndPrune::AddBox(const Vector& minIn, const Vector& maxIn, uint32_t flags) {
    SapBox* box = boxFree;
    if (!box) {
        PHYS_Warning("WARNING: [SweepAndPrune] Out of space for boxes!\n");
        return nullptr;
    }
    Vector min = minIn, max = maxIn;
    if (!min.IsFinite() || !max.IsFinite() || !Ordered(min, max)) {
        min = Vector(-1.0f, -1.0f, -1.0f);
        max = Vector(1.0f, 1.0f, 1.0f);
    }
    NewStamp(*this);
    boxFree = box->next;
    box->min = min;
    box->max = max;
    box->flags = flags;
    box->userData = nullptr;
    box->next = nullptr;
    box->pairs = nullptr;
    box->hitCount = 0;
    box->hitStamp = 0;
    const int32_t n = endpointCount;
    for (int axis = 0; axis < 3; ++axis) {
        const float lo = On(min, axis), hi = On(max, axis);
        int32_t i0, i1;
        // Counted before the new endpoints go in, so the box cannot become its own candidate.
        CountRange(*this, axis, n, lo, hi, &i0, &i1);
        SapEndpoint* e = endpoints[axis];
        // The tail moves by two and the inner part by one, leaving gaps at i0 and i1 + 1. The tail
        // must go first, because the inner part moves into its first place.
        memmove(e + i1 + 2, e + i1, size_t(n - i1) * sizeof(SapEndpoint));
        memmove(e + i0 + 1, e + i0, size_t(i1 - i0) * sizeof(SapEndpoint));
        e[i0] = SapEndpoint{lo, i0 > 0 ? e[i0 - 1].open : 0, TagOf(*this, box, 0)};
        // e[i1] is now the last endpoint before the new max, or the new min itself, and its count
        // does not yet include this box. For the very first box both counts start at 0, and the
        // loop below raises the min's to 1.
        e[i1 + 1] = SapEndpoint{hi, e[i1].open, TagOf(*this, box, kMaxEnd)};
        for (int32_t k = i0; k <= i1; ++k) ++e[k].open;
        for (int32_t k = i0; k < n + 2; ++k) SetIndex(*this, e[k], axis, k);
    }
    ++boxCount;
    endpointCount += 2;
    for (int32_t i = 0; i < candidateCount; ++i) AddBothWays(*this, candidates[i], box);
    candidateCount = 0;
    return box;
}

// The box must be in use: the indexes of a freed one are stale and would take out other boxes'
// endpoints.
void SweepAndPrune::RemoveBox(SapBox* box) {
    if (!box) return;
    NewStamp(*this);
    const int32_t n = endpointCount;
    for (int axis = 0; axis < 3; ++axis) {
        SapEndpoint* e = endpoints[axis];
        const int32_t lo = box->minIndex[axis], hi = box->maxIndex[axis];
        // Endpoints between the two ends lose this box from their counts. Then the inner part
        // closes up by one place and the tail by two.
        for (int32_t k = lo + 1; k < hi; ++k) --e[k].open;
        memmove(e + lo, e + lo + 1, size_t(hi - lo - 1) * sizeof(SapEndpoint));
        memmove(e + hi - 1, e + hi + 1, size_t(n - hi - 1) * sizeof(SapEndpoint));
        for (int32_t k = lo; k < n - 2; ++k) SetIndex(*this, e[k], axis, k);
        int32_t i0, i1;
        // The shortened array no longer holds the box, so this finds the others overlapping its
        // stored bounds, the ones that can share a pair with it.
        CountRange(*this, axis, n - 2, On(box->min, axis), On(box->max, axis), &i0, &i1);
    }
    --boxCount;
    endpointCount -= 2;
    for (int32_t i = 0; i < candidateCount; ++i) RemoveBothWays(*this, box, candidates[i]);
    candidateCount = 0;
    box->next = boxFree;
    boxFree = box;
}

void SweepAndPrune::MoveBox(SapBox* box, const Vector& min, const Vector& max) {
    if (!min.IsFinite() || !max.IsFinite() || !Ordered(min, max)) return;
    const Move m{box, box->min, box->max};
    box->min = min;
    box->max = max;
    for (int axis = 0; axis < 3; ++axis) MoveAxis(*this, m, axis);
}

void SweepAndPrune::Shift(const Vector& offset) {
    if (!offset.IsFinite()) return;
    for (int axis = 0; axis < 3; ++axis) {
        const float d = On(offset, axis);
        SapEndpoint* e = endpoints[axis];
        // Endpoint values and box bounds get the same sum and so keep matching, and one offset for
        // all leaves the array sorted. The pair lists are not touched.
        for (int32_t k = 0; k < endpointCount; ++k) e[k].value += d;
    }
    for (int32_t i = 0; i < capacity; ++i) {
        SapBox& box = boxes[i];
        box.min = Vector(box.min.x + offset.x, box.min.y + offset.y, box.min.z + offset.z, box.min.w);
        box.max = Vector(box.max.x + offset.x, box.max.y + offset.y, box.max.z + offset.z, box.max.w);
    }
}

int32_t SweepAndPrune::QueryBox(const Vector& min, const Vector& max, void** out, int32_t room) {
    if (!min.IsFinite() || !max.IsFinite() || !Ordered(min, max)) return 0;
    NewStamp(*this);
    for (int axis = 0; axis < 3; ++axis) {
        int32_t i0, i1;
        CountRange(*this, axis, endpointCount, On(min, axis), On(max, axis), &i0, &i1);
    }
    int32_t copied = 0;
    for (; copied < candidateCount && copied < room; ++copied) out[copied] = candidates[copied]->userData;
    candidateCount = 0;
    return copied;
}

void* SweepAndPrune::CastRay(float* t, void* result, const Vector& origin, const Vector& delta, uint32_t axes,
                             SapRayCallback callback, void* user) {
    if (!origin.IsFinite() || !delta.IsFinite()) return nullptr;
    NewStamp(*this);
    int active[3];
    int32_t k = 0;
    // k is also the number of hits a box needs: with axes 3 only x and y are walked and two hits
    // are enough.
    for (int axis = 0; axis < 3; ++axis)
        if (axes & (1u << axis)) active[k++] = axis;
    if (k == 0) return nullptr;
    void* hit = nullptr;
    const int32_t n = endpointCount;

    // The boxes holding the origin: those open at its place on every axis.
    int32_t index[3] = {};
    float inverse[3] = {}, next[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    for (int32_t a = 0; a < k; ++a) {
        const int axis = active[a];
        const SapEndpoint* e = endpoints[axis];
        const float o = On(origin, axis), d = On(delta, axis);
        // On an axis with movement, endpoints exactly at the origin are settled here and not
        // crossed later: a box entered there counts as holding the origin, a box left there does
        // not.
        const int32_t start = d < 0.0f ? FirstAtLeast(e, n, o) : FirstAbove(e, 0, n, o);
        if (start > 0) {
            int32_t open = e[start - 1].open;
            for (int32_t j = start - 1; open > 0 && j >= 0; --j) {
                if (IsMax(e[j])) continue;
                SapBox* box = BoxOf(*this, e[j]);
                const float top = On(box->max, axis);
                if (d < 0.0f ? top >= o : top > o) {
                    Count(*this, box, k);
                    --open;
                }
            }
        }
        index[a] = start;
    }
    // The callback must not query this table, as that would take over the stamp, counts and
    // candidates. Counts still short of k stay on their boxes for the walk below.
    for (int32_t i = 0; i < candidateCount; ++i)
        if (callback(t, result, origin, delta, candidates[i]->userData, user)) hit = candidates[i]->userData;
    candidateCount = 0;

    // Then the endpoints the segment crosses, nearest first.
    for (int32_t a = 0; a < k; ++a) {
        const int axis = active[a];
        const SapEndpoint* e = endpoints[axis];
        const float o = On(origin, axis), d = On(delta, axis);
        inverse[a] = fabsf(d) > 3.731e-36f ? 1.0f / d : 0.0f;
        next[a] = FLT_MAX;
        // Going down, index stands at the endpoint to cross next; going up, one past it. With a
        // delta of 4 an endpoint 1 ahead is crossed at 0.25. An axis with zero delta stays at
        // FLT_MAX, so only its count from the first pass matters.
        if (d < 0.0f && index[a] > 0) {
            --index[a];
            next[a] = inverse[a] * (e[index[a]].value - o);
        } else if (d > 0.0f && index[a] < n) {
            next[a] = inverse[a] * (e[index[a]].value - o);
            ++index[a];
        }
    }
    auto nearest = [&] {
        int32_t best = 0;
        for (int32_t a = 1; a < k; ++a)
            if (next[a] < next[best]) best = a;
        return best;
    };
    int32_t current = nearest();
    // *t is read again each round, so a callback that lowers it ends the walk early. Exhausted
    // axes hold FLT_MAX, and *t must stay below that for the loop to end.
    while (next[current] <= *t) {
        next[current] = FLT_MAX;
        const int axis = active[current];
        const SapEndpoint* e = endpoints[axis];
        const float o = On(origin, axis), d = On(delta, axis);
        const SapEndpoint& crossed = d < 0.0f ? e[index[current]] : e[index[current] - 1];
        SapBox* box = BoxOf(*this, crossed);
        // Crossing a min going up or a max going down enters the box on this axis; the opposite
        // crossing takes the hit back. With x and y chosen, a box left on x before it is entered
        // on y is therefore not reported.
        if (IsMax(crossed) == (d < 0.0f)) {
            if (box->hitStamp == stamp) {
                ++box->hitCount;
            } else {
                box->hitStamp = stamp;
                box->hitCount = 1;
            }
            if (box->hitCount == k && callback(t, result, origin, delta, box->userData, user)) hit = box->userData;
        } else if (box->hitStamp == stamp) {
            --box->hitCount;
        }
        if (d < 0.0f) {
            if (index[current] > 0) {
                --index[current];
                next[current] = inverse[current] * (e[index[current]].value - o);
            }
        } else if (index[current] < n) {
            next[current] = inverse[current] * (e[index[current]].value - o);
            ++index[current];
        }
        current = nearest();
    }
    return hit;
}

int32_t SweepAndPrune::Overlapping(const SapBox* box, SapBox** out, int32_t room) const {
    int32_t found = 0;
    for (const SapPair* p = box->pairs; p && found < room; p = p->next) out[found++] = p->other;
    return found;
}

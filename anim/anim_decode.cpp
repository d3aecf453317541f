#include "anim/anim_decode.h"

#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "anim/anim_registry.h"
#include "world/units/object_format.h"

namespace {

const uint8_t* Bytes(const AnimData* anim) {
    return reinterpret_cast<const uint8_t*>(anim);
}

// Bits of one mask array: 3 per segment, rounded up to a byte.
uint32_t MaskArrayBits(uint32_t segments) {
    return (3 * segments + 7) & ~7u;
}

const BoneMask kBoneMasks[4][4] = {
    {{1.0f, 0, 1}, {0.0f, 2, 99}, {1.0f, 100, 108}, {0.0f, -1, -1}},
    {{0.0f, 0, 1}, {1.0f, 2, 99}, {0.0f, 100, 108}, {0.0f, -1, -1}},
    {{0.0f, 0, 3}, {1.0f, 4, 53}, {0.0f, 54, 108}, {0.0f, -1, -1}},
    {{0.0f, 0, 0}, {1.0f, 1, 99}, {0.0f, 100, 108}, {0.0f, -1, -1}},
};

bool IsMaskEnd(const BoneMask& entry) {
    return entry.first == -1 && entry.last == -1;
}

// A segment's bind position: its model's offset, 0 without one.
Vector BindOffset(const ObjectModel* model, int32_t segment) {
    if (model && model->segments && segment < model->segmentCount) return model->segments[segment].offset;
    return Vector(0.0f, 0.0f, 0.0f, 0.0f);
}

// The bytes of a channel block when the whole block lies before the end of
// the animation, else 0. A walk that starts at a later segment than its data
// section was written for can run out of blocks; what it cannot read stays
// unanimated.
uint32_t FittingSize(const uint8_t* block, const uint8_t* end, uint32_t frameCount) {
    if (!block || end - block < 4) return 0;
    const uint32_t size = ANIM_ChannelSize(block, frameCount);
    return size > 0 && uint64_t(end - block) >= size ? size : 0;
}

// Steps over one segment's blocks without evaluating them; null once the
// blocks run out.
const uint8_t* SkipSegment(const uint8_t* block, const uint8_t* end, const uint32_t masks[3], uint32_t frameCount) {
    for (int kind = 0; kind < 3; ++kind) {
        for (int axis = 0; axis < 3; ++axis) {
            if (!(masks[kind] & (1u << axis))) continue;
            const uint32_t size = FittingSize(block, end, frameCount);
            if (!size) return nullptr;
            block += size;
        }
    }
    return block;
}

// The key-cursor store: each layer's cursors are a run of entries, one per
// keyed block its slice walks, in walk order. Runs are handed out in turn;
// when the store is full, or a block is freed, every run is forgotten (the
// epoch moves on) and layers start again from their first keys.
constexpr uint32_t kKeyCursorEntries = 1u << 17;
constexpr uint32_t kKeyCursorSetBits = 12;
constexpr uint32_t kKeyCursorSets = 1u << kKeyCursorSetBits;
constexpr uint32_t kKeyCursorEpochMask = 0xFFFFFFFFu >> kKeyCursorSetBits;
constexpr uint32_t kKeyMarkEntries = 1u << 18;

// One channel's sample, held as a whole 16-byte register value. A segment's
// samples are written one at a time at channel numbers known only at run
// time; when they were single floats, the compiler read neighbouring ones
// with one wider load, which cannot take its bytes from several pending
// writes and waits until they reach the cache.
struct SampleSlot {
    __m128 bits;
    void Set(float v) { bits = _mm_set1_ps(v); }
    float Get() const { return _mm_cvtss_f32(bits); }
};

// A keyed channel's cursor and its last two samples, the frame before and
// the frame (their frame + 1; 0 for none): a layer that moves on by a frame
// samples only the new frame, one that stays samples nothing.
struct ChannelCursor {
    AnimKeyCursor walk;
    uint16_t prevTag;
    uint16_t frameTag;
    float prevValue;
    float frameValue;
};

struct KeyCursorSet;
AnimKeyMarks* MarksOf(KeyCursorSet* set, const ChannelCursor* c, int32_t keys);

// A keyed channel's values at the frame before and the frame.
struct KeyedSamples {
    float a;
    float b;
};

// A keyed channel's samples when they are not those of the last sample or
// the next frame's; `set` is the run the cursor belongs to (null: a cursor
// without marks).
[[gnu::noinline]] KeyedSamples SampleKeyedFar(const uint8_t* block, int32_t prev, int32_t frame, ChannelCursor* c,
                                              KeyCursorSet* set) {
    const uint16_t prevTag = uint16_t(prev + 1), frameTag = uint16_t(frame + 1);
    const AnimKeys keys = ANIM_OpenKeys(block);
    AnimKeyMarks* marks = nullptr;
    if (set && keys.count > kAnimKeyMarkStride) marks = MarksOf(set, c, keys.count);
    KeyedSamples s;
    if (c->frameTag == prevTag)
        s.a = c->frameValue;
    else if (c->prevTag == prevTag)
        s.a = c->prevValue;
    else
        s.a = ANIM_WalkKeys(keys, prev, &c->walk, marks);
    s.b = ANIM_WalkKeys(keys, frame, &c->walk, marks);
    *c = ChannelCursor{c->walk, prevTag, frameTag, s.a, s.b};
    return s;
}

// The same for any sample. A layer that stays samples nothing; one that
// moves on by a frame over a block too short for marks walks on from its
// cursor without leaving the caller.
[[gnu::always_inline]] inline KeyedSamples SampleKeyed(const uint8_t* block, int32_t prev, int32_t frame,
                                                       ChannelCursor* c, KeyCursorSet* set) {
    const uint16_t prevTag = uint16_t(prev + 1), frameTag = uint16_t(frame + 1);
    if (c->prevTag == prevTag && c->frameTag == frameTag) return KeyedSamples{c->prevValue, c->frameValue};
    if (c->frameTag == prevTag) {
        const AnimKeys keys = ANIM_OpenKeys(block);
        if (keys.count <= kAnimKeyMarkStride) {
            const KeyedSamples s{c->frameValue, ANIM_WalkKeysWith<false>(keys, frame, &c->walk, nullptr)};
            *c = ChannelCursor{c->walk, prevTag, frameTag, s.a, s.b};
            return s;
        }
    }
    return SampleKeyedFar(block, prev, frame, c, set);
}

// Channel plans: the walk over a slice's blocks done once, when a layer's
// cursor run is made, so that every later decode reads neither the mask
// streams nor the block sizes. Per segment, one word of channel kinds (two
// bits per channel 0..8: 0 for none, else a PlanKind), then a word for each
// channel present: a constant's value, the offset of a per-frame block's
// first value, or the offset of a keyed block. A block that does not fit
// ends the walk, so that channel and every later one of the slice are none.
// Layers playing the same slice share its plan.
enum PlanKind : uint32_t { kPlanConstant = 1, kPlanPerFrame = 2, kPlanKeyed = 3 };
constexpr uint32_t kPlanLowBits = 0x15555;  // the low bit of each channel's two
constexpr uint32_t kPlanWords = 1u << 18;
constexpr uint32_t kPlanSlots = 2 * kKeyCursorSets;

// The words a plan of n segments may take at most.
constexpr uint32_t PlanWordsAtMost(int32_t segments) {
    return 10 * uint32_t(segments);
}

inline uint32_t PlanPresent(uint32_t kinds) {
    return (kinds | kinds >> 1) & kPlanLowBits;
}

inline uint32_t PlanKeyed(uint32_t kinds) {
    return kinds & kinds >> 1 & kPlanLowBits;
}

struct SlicePlan {
    const AnimData* anim;
    int32_t firstSegment;
    int32_t end;
    int32_t dataSection;
    uint32_t words;  // its first word
    uint32_t keyed;  // keyed blocks
    uint32_t marks;  // key marks they have room for
};

struct KeyCursorSet {
    const AnimData* anim;
    int32_t firstSegment;
    int32_t end;  // one past the last segment walked
    int32_t dataSection;
    uint32_t first;         // entry
    uint32_t capacity;      // entries of the run
    uint32_t markFirst;     // key mark entry
    uint32_t markCapacity;  // key mark entries of the run
    uint32_t marksTaken;    // of them, given to the run's cursors
    uint32_t plan;          // the slice's plan
};

uint32_t g_keyCursorEpoch = 1;
uint32_t g_keyCursorSetsUsed;
uint32_t g_keyCursorEntriesUsed;
KeyCursorSet g_keyCursorSets[kKeyCursorSets];
ChannelCursor g_keyCursors[kKeyCursorEntries];
// Each cursor's marks, beside the cursors so that channels of few keys,
// which have none, never touch them. A cursor is given its place in its
// run's marks at its first sample (entries null until then).
AnimKeyMarks g_keyCursorMarks[kKeyCursorEntries];
uint32_t g_keyMarksUsed;
AnimKeyCursor g_keyMarks[kKeyMarkEntries];

// Plans are forgotten with the runs (a run has at most one, so there are
// never more plans than runs); a slot of the table that finds them by slice
// holds a plan of the present epoch only.
struct PlanSlot {
    uint32_t epoch;
    uint32_t plan;
};
SlicePlan g_plans[kKeyCursorSets];
uint32_t g_plansUsed;
uint32_t g_planWords[kPlanWords];
uint32_t g_planWordsUsed;
PlanSlot g_planSlots[kPlanSlots];

// The marks of a run's cursor over a block of `keys` keys; null when the
// run's marks are all taken.
AnimKeyMarks* MarksOf(KeyCursorSet* set, const ChannelCursor* c, int32_t keys) {
    AnimKeyMarks* marks = &g_keyCursorMarks[c - g_keyCursors];
    if (!marks->entries) {
        const uint32_t left = set->markCapacity - set->marksTaken;
        marks->capacity = ANIM_KeyMarkCount(keys) < left ? ANIM_KeyMarkCount(keys) : left;
        marks->entries = g_keyMarks + (set->markFirst + set->marksTaken);
        set->marksTaken += marks->capacity;
    }
    return marks->capacity ? marks : nullptr;
}

// Writes the plan of segments first..end - 1 from word g_planWordsUsed on,
// which has room for PlanWordsAtMost(end - first) words.
void BuildPlan(const AnimData* anim, int32_t dataSection, int32_t first, int32_t end, SlicePlan* plan) {
    AnimMaskReader readers[3];
    ANIM_OpenMaskStreams(anim, first, &readers[0], &readers[1], &readers[2]);
    const uint8_t* block = ANIM_DataSectionStart(anim, dataSection);
    const uint8_t* blockEnd = ANIM_DataEnd(anim);
    const uint32_t frames = anim->frameCount;
    uint32_t* words = g_planWords + g_planWordsUsed;
    uint32_t used = 0;
    *plan = SlicePlan{anim, first, end, dataSection, g_planWordsUsed, 0, 0};
    for (int32_t segment = first; segment < end; ++segment) {
        uint32_t channels = 0;
        if (block) {
            channels = ANIM_ReadMask3(&readers[0]);
            channels |= ANIM_ReadMask3(&readers[1]) << 3;
            channels |= ANIM_ReadMask3(&readers[2]) << 6;
        }
        uint32_t& kinds = words[used++];
        kinds = 0;
        for (; channels; channels &= channels - 1) {
            const uint32_t k = uint32_t(__builtin_ctz(channels));
            const uint32_t size = FittingSize(block, blockEnd, frames);
            if (!size) {
                block = nullptr;
                break;
            }
            const uint32_t offset = uint32_t(block - Bytes(anim));
            switch (ANIM_ReadU16(block)) {
                case kAnimChannelKeyed:
                    kinds |= kPlanKeyed << 2 * k;
                    words[used++] = offset;
                    ++plan->keyed;
                    plan->marks += ANIM_KeyMarkCount(ANIM_ReadS16(block + 2));
                    break;
                case kAnimChannelPerFrame:
                    kinds |= kPlanPerFrame << 2 * k;
                    words[used++] = offset + 4;
                    break;
                default:
                    kinds |= kPlanConstant << 2 * k;
                    words[used++] = ANIM_ReadU32(block + 4);
                    break;
            }
            block += size;
        }
    }
    g_planWordsUsed += used;
}

uint32_t PlanSlotOf(const AnimData* anim, int32_t first, int32_t end, int32_t dataSection) {
    uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(anim));
    h = (h ^ uint64_t(uint32_t(first)) << 40 ^ uint64_t(uint32_t(end)) << 48 ^ uint64_t(uint32_t(dataSection)) << 56) *
        0x9E3779B97F4A7C15ull;
    return uint32_t(h >> 40) & (kPlanSlots - 1);
}

// The plan of a slice, made when no layer has made it since the runs were
// last forgotten (which making it may do, when the store has no room).
const SlicePlan* PlanOf(const AnimData* anim, int32_t first, int32_t end, int32_t dataSection) {
    uint32_t slot = PlanSlotOf(anim, first, end, dataSection);
    for (;; slot = (slot + 1) & (kPlanSlots - 1)) {
        const PlanSlot& s = g_planSlots[slot];
        if (s.epoch != g_keyCursorEpoch) break;
        const SlicePlan& plan = g_plans[s.plan];
        if (plan.anim == anim && plan.firstSegment == first && plan.end == end && plan.dataSection == dataSection)
            return &plan;
    }
    if (g_plansUsed == kKeyCursorSets || kPlanWords - g_planWordsUsed < PlanWordsAtMost(end - first)) {
        ANIM_ForgetKeyCursors();
        slot = PlanSlotOf(anim, first, end, dataSection);
    }
    // The table is at most half full: the probe ends at a free slot.
    while (g_planSlots[slot].epoch == g_keyCursorEpoch) slot = (slot + 1) & (kPlanSlots - 1);
    g_planSlots[slot] = PlanSlot{g_keyCursorEpoch, g_plansUsed};
    SlicePlan* plan = &g_plans[g_plansUsed++];
    BuildPlan(anim, dataSection, first, end, plan);
    return plan;
}

// The cursors of a layer's slice (segments first..end - 1), one per keyed
// block in walk order; null without a handle. *owner is their run, *plan
// the slice's plan words.
ChannelCursor* KeyCursorsOf(const AnimDecodeSlice& slice, int32_t first, int32_t end, KeyCursorSet** owner,
                            const uint32_t** plan) {
    *owner = nullptr;
    *plan = nullptr;
    uint32_t* handle = slice.keyCursors;
    if (!handle) return nullptr;
    const uint32_t index = *handle & (kKeyCursorSets - 1);
    KeyCursorSet* set = nullptr;
    if (*handle != 0 && (*handle >> kKeyCursorSetBits) == (g_keyCursorEpoch & kKeyCursorEpochMask) &&
        index < g_keyCursorSetsUsed) {
        set = &g_keyCursorSets[index];
        if (set->anim == slice.anim && set->firstSegment == first && set->end == end &&
            set->dataSection == slice.dataSection) {
            *owner = set;
            *plan = g_planWords + g_plans[set->plan].words;
            return &g_keyCursors[set->first];
        }
    }
    const SlicePlan* sp;
    uint32_t needed, marks;
    for (;;) {
        const uint32_t epoch = g_keyCursorEpoch;
        sp = PlanOf(slice.anim, first, end, slice.dataSection);
        if (g_keyCursorEpoch != epoch) set = nullptr;
        needed = sp->keyed;
        // A slice with more marks than the whole store walks on without them.
        marks = sp->marks > kKeyMarkEntries ? 0 : sp->marks;
        if (set && set->capacity >= needed && set->markCapacity >= marks) break;
        // A run of its own, the store emptied first when it has no room (and
        // the plan made again).
        if (g_keyCursorSetsUsed < kKeyCursorSets && kKeyCursorEntries - g_keyCursorEntriesUsed >= needed &&
            kKeyMarkEntries - g_keyMarksUsed >= marks) {
            set = &g_keyCursorSets[g_keyCursorSetsUsed];
            set->first = g_keyCursorEntriesUsed;
            set->capacity = needed;
            set->markFirst = g_keyMarksUsed;
            set->markCapacity = marks;
            g_keyCursorEntriesUsed += needed;
            g_keyMarksUsed += marks;
            *handle = (g_keyCursorEpoch & kKeyCursorEpochMask) << kKeyCursorSetBits | g_keyCursorSetsUsed++;
            break;
        }
        ANIM_ForgetKeyCursors();
        set = nullptr;
    }
    // The layer plays another slice: its run starts again from first keys.
    set->anim = slice.anim;
    set->firstSegment = first;
    set->end = end;
    set->dataSection = slice.dataSection;
    set->marksTaken = 0;
    set->plan = uint32_t(sp - g_plans);
    memset(static_cast<void*>(&g_keyCursors[set->first]), 0, needed * sizeof(ChannelCursor));
    memset(static_cast<void*>(&g_keyCursorMarks[set->first]), 0, needed * sizeof(AnimKeyMarks));
    *owner = set;
    *plan = g_planWords + sp->words;
    return &g_keyCursors[set->first];
}

// Calls f(k) for k = first..end - 1, each k a constant of its own type.
template <int first, int... k, class F>
void UnrolledFrom(std::integer_sequence<int, k...>, F f) {
    (f(std::integral_constant<int, first + k>{}), ...);
}

template <int first, int end, class F>
void Unrolled(F f) {
    UnrolledFrom<first>(std::make_integer_sequence<int, end - first>{}, f);
}

// A segment's samples at the frame before (a) and the frame (b) read from
// the mask streams and the blocks themselves, every keyed channel walked
// from its first key.
struct StreamWalk {
    AnimMaskReader readers[3];
    const uint8_t* block;
    const uint8_t* blockEnd;
    uint32_t frames;

    void Skip() {
        const uint32_t masks[3] = {ANIM_ReadMask3(&readers[0]), ANIM_ReadMask3(&readers[1]),
                                   ANIM_ReadMask3(&readers[2])};
        block = SkipSegment(block, blockEnd, masks, frames);
    }

    // Whether any channel of the segment has a block; the others keep a and b.
    bool Gather(int32_t prev, int32_t frame, float a[9], float b[9]) {
        SampleSlot sa[9], sb[9];
        Unrolled<0, 9>([&](auto k) {
            sa[k].Set(a[k]);
            sb[k].Set(b[k]);
        });
        bool animated = false;
        // Channels 0..8 (rotation, scale, translation x, y, z), a block each
        // where the masks' bits are set, in that order.
        uint32_t channels = ANIM_ReadMask3(&readers[0]);
        channels |= ANIM_ReadMask3(&readers[1]) << 3;
        channels |= ANIM_ReadMask3(&readers[2]) << 6;
        for (; channels; channels &= channels - 1) {
            const int k = __builtin_ctz(channels);
            const uint32_t size = FittingSize(block, blockEnd, frames);
            if (!size) {
                block = nullptr;
                continue;
            }
            switch (ANIM_ReadU16(block)) {
                case kAnimChannelKeyed: {
                    ChannelCursor scratch{};
                    const KeyedSamples samples = SampleKeyed(block, prev, frame, &scratch, nullptr);
                    sa[k].Set(samples.a);
                    sb[k].Set(samples.b);
                    break;
                }
                case kAnimChannelPerFrame:
                    sa[k].Set(ANIM_ReadFloat(block + 4 + 4 * uint32_t(prev)));
                    sb[k].Set(ANIM_ReadFloat(block + 4 + 4 * uint32_t(frame)));
                    break;
                default:
                    sa[k].Set(ANIM_ReadFloat(block + 4));
                    sb[k] = sa[k];
                    break;
            }
            block += size;
            animated = true;
        }
        Unrolled<0, 9>([&](auto k) {
            a[k] = sa[k].Get();
            b[k] = sb[k].Get();
        });
        return animated;
    }
};

// The same from a slice's plan, keyed channels walked on from their cursors.
struct PlanWalk {
    const uint8_t* base;
    const uint32_t* words;
    ChannelCursor* cursors;
    KeyCursorSet* run;

    void Skip() {
        const uint32_t kinds = *words++;
        words += __builtin_popcount(PlanPresent(kinds));
        cursors += __builtin_popcount(PlanKeyed(kinds));
    }

    // Channel k's samples, when the segment's kinds give it a block. Written
    // out per channel, so that a and b stay in registers.
    template <int k>
    void Channel(uint32_t kinds, int32_t prev, int32_t frame, float* a, float* b) {
        const uint32_t kind = kinds >> 2 * k & 3;
        if (!kind) return;
        const uint32_t word = *words++;
        if (kind == kPlanKeyed) {
            const KeyedSamples samples = SampleKeyed(base + word, prev, frame, cursors++, run);
            *a = samples.a;
            *b = samples.b;
        } else if (kind == kPlanPerFrame) {
            *a = ANIM_ReadFloat(base + word + 4 * uint32_t(prev));
            *b = ANIM_ReadFloat(base + word + 4 * uint32_t(frame));
        } else {
            *a = *b = std::bit_cast<float>(word);
        }
    }

    bool Gather(int32_t prev, int32_t frame, float a[9], float b[9]) {
        const uint32_t kinds = *words++;
        Unrolled<0, 9>([&](auto k) { Channel<k>(kinds, prev, frame, &a[k], &b[k]); });
        return kinds != 0;
    }
};

// The blend of one layer's decode into the pose records.
struct DecodeBlend {
    const ObjectModel* model;
    PoseRecord* pose;
    int32_t frame;
    int32_t prev;
    float fraction;
    float c;
    float d;
    bool initialise;
    bool blend;
    bool relative;
    const BoneMask* boneMask;
    bool skipMasked;
};

// Decodes segments first..end - 1 range by range of the bone mask.
template <class Walk>
void DecodeSegments(Walk& walk, const DecodeBlend& p, int32_t first, int32_t end) {
    const ObjectModel* model = p.model;
    const float fraction = p.fraction;
    int32_t segment = first;
    const BoneMask* entry = p.boneMask ? p.boneMask : g_animDefaultBoneMask;
    for (; segment < end && !IsMaskEnd(*entry); ++entry) {
        const int32_t rangeEnd = entry->last + 1 < end ? entry->last + 1 : end;
        if (rangeEnd <= segment) continue;
        const float weight = entry->weight;
        if (weight == 0.0f && p.skipMasked) {
            for (; segment < rangeEnd; ++segment) walk.Skip();
            continue;
        }
        const float keep = 1.0f - weight * (1.0f - p.d);
        const float gain = weight * p.c;
        for (; segment < rangeEnd; ++segment) {
            // What a segment with flag 0x10 would decode is thrown away.
            if (model && segment < model->segmentCount && (model->segments[segment].flags & 0x10)) {
                walk.Skip();
                continue;
            }
            // a: the frame before, b: the frame; axes without a block keep
            // the default. Every index is a constant, so that the samples
            // can live in registers.
            const Vector bind = BindOffset(model, segment);
            float a[9] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, bind.x, bind.y, bind.z};
            float b[9];
            Unrolled<0, 9>([&](auto k) { b[k] = a[k]; });
            const bool animated = walk.Gather(p.prev, p.frame, a, b);
            float v[9];
            Unrolled<0, 9>([&](auto k) { v[k] = a[k]; });
            if (animated) {
                if (segment != 0) Unrolled<3, 9>([&](auto k) { v[k] = a[k] + (b[k] - a[k]) * fraction; });
                Vector ra(a[0], a[1], a[2], 0.0f);
                ANIM_NearestRotation(&ra, Vector(b[0], b[1], b[2], 0.0f));
                v[0] = ra.x + (b[0] - ra.x) * fraction;
                v[1] = ra.y + (b[1] - ra.y) * fraction;
                v[2] = ra.z + (b[2] - ra.z) * fraction;
            }
            if (p.relative) {
                Unrolled<3, 6>([&](auto k) { v[k] -= 1.0f; });
                v[6] -= bind.x;
                v[7] -= bind.y;
                v[8] -= bind.z;
            }
            PoseRecord& record = p.pose[segment];
            if (p.initialise) {
                record.rotation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
                record.scale = Vector(1.0f, 1.0f, 1.0f, 0.0f);
                record.translation = Vector(bind.x, bind.y, bind.z, 0.0f);
            }
            float* r = &record.rotation.x;
            float* s = &record.scale.x;
            float* t = &record.translation.x;
            if (p.initialise || p.blend) {
                Unrolled<0, 3>([&](auto k) {
                    r[k] = r[k] * keep + v[k] * gain;
                    s[k] = s[k] * keep + v[3 + k] * gain;
                    t[k] = t[k] * keep + v[6 + k] * gain;
                });
            } else {
                Unrolled<0, 3>([&](auto k) {
                    r[k] += v[k] * gain;
                    s[k] += v[3 + k] * gain;
                    t[k] += v[6 + k] * gain;
                });
            }
            record.quaternion = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
        }
    }
}

}  // namespace

void ANIM_ForgetKeyCursors() {
    ++g_keyCursorEpoch;
    g_keyCursorSetsUsed = 0;
    g_keyCursorEntriesUsed = 0;
    g_keyMarksUsed = 0;
    g_plansUsed = 0;
    g_planWordsUsed = 0;
}

const BoneMask g_animDefaultBoneMask[2] = {{1.0f, 0, 10000}, {0.0f, -1, -1}};

const BoneMask* ANIM_GetBoneMask(int32_t index) {
    return index >= 0 && index < 4 ? kBoneMasks[index] : nullptr;
}

void ANIM_OpenMaskStreams(const AnimData* anim, int32_t segment, AnimMaskReader* rotation, AnimMaskReader* scale,
                          AnimMaskReader* translation) {
    const uint8_t* words = Bytes(anim) + sizeof(AnimHeader) + 4 * uint32_t(anim->sectionCount);
    const uint8_t flags = words[0];
    const uint32_t arrayBits = MaskArrayBits(anim->segmentCount);
    uint32_t start = 8;
    AnimMaskReader* readers[3] = {rotation, scale, translation};
    for (int kind = 0; kind < 3; ++kind) {
        AnimMaskReader* reader = readers[kind];
        reader->words = words;
        reader->empty = !(flags & (1u << kind));
        reader->bit = start + 3 * uint32_t(segment);
        if (!reader->empty) start += arrayBits;
    }
}

void ANIM_ResetPoseRecord(PoseRecord* record, const ObjectModel* model, int32_t segment) {
    const Vector bind = BindOffset(model, segment);
    record->rotation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    record->scale = Vector(1.0f, 1.0f, 1.0f, 0.0f);
    record->translation = Vector(bind.x, bind.y, bind.z, 0.0f);
    record->quaternion = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
}

void ANIM_DecodeKeylist(const AnimDecodeSlice& slice, const ObjectModel* model, PoseRecord* pose, int32_t frame,
                        float fraction, float c, float d, bool initialise, bool blend, bool relative,
                        const BoneMask* boneMask, bool skipMasked) {
    const AnimData* anim = slice.anim;
    const int32_t frames = anim->frameCount;
    if (frame >= frames) frame = frames - 1;
    if (frame < 0) frame = 0;
    int32_t prev = frame - 1;
    if (prev < 0) {
        if (slice.looping) {
            prev = frames - 1;
        } else {
            prev = 0;
            fraction = 1.0f;
        }
    }
    const int32_t first = slice.firstSegment;
    int32_t last = slice.firstSegment + slice.segmentCount;  // one past
    if (last > kAnimMaxSegments) last = kAnimMaxSegments;
    const int32_t end = last < anim->segmentCount ? last : anim->segmentCount;
    const bool hasData = slice.dataSection < anim->sectionCount;

    if (hasData && first < end) {
        const DecodeBlend blending{model, pose,       frame, prev,     fraction, c,
                                   d,     initialise, blend, relative, boneMask, skipMasked};
        KeyCursorSet* run;
        const uint32_t* plan;
        ChannelCursor* cursors = KeyCursorsOf(slice, first, end, &run, &plan);
        if (plan) {
            PlanWalk walk{Bytes(anim), plan, cursors, run};
            DecodeSegments(walk, blending, first, end);
        } else {
            StreamWalk walk;
            ANIM_OpenMaskStreams(anim, first, &walk.readers[0], &walk.readers[1], &walk.readers[2]);
            walk.block = ANIM_DataSectionStart(anim, slice.dataSection);
            walk.blockEnd = ANIM_DataEnd(anim);
            walk.frames = uint32_t(frames);
            DecodeSegments(walk, blending, first, end);
        }
    }
    if (initialise && !skipMasked) {
        const int32_t from = end > first ? end : first;
        for (int32_t s = from; s < last && s < kAnimMaxSegments; ++s) ANIM_ResetPoseRecord(&pose[s], model, s);
    }
}

namespace {

// Calls fn(channel, block) for each animated channel of segment 0 in data
// section 0 (channel 0..8: rotation, scale, translation x, y, z); fn answers
// whether to go on.
template <class Fn>
void ForRootChannels(const AnimData* anim, Fn fn) {
    if (anim->sectionCount == 0 || anim->segmentCount == 0) return;
    AnimMaskReader readers[3];
    ANIM_OpenMaskStreams(anim, 0, &readers[0], &readers[1], &readers[2]);
    const uint8_t* block = ANIM_DataSectionStart(anim, 0);
    for (int kind = 0; kind < 3; ++kind) {
        const uint32_t mask = ANIM_ReadMask3(&readers[kind]);
        for (int axis = 0; axis < 3; ++axis) {
            if (!(mask & (1u << axis))) continue;
            if (!fn(3 * kind + axis, block)) return;
            block += ANIM_ChannelSize(block, anim->frameCount);
        }
    }
}

}  // namespace

bool ANIM_HasRootMotion(const AnimData* anim) {
    bool moves = false;
    ForRootChannels(anim, [&](int, const uint8_t* block) {
        moves = ANIM_ReadU16(block) != kAnimChannelConstant || ANIM_ReadFloat(block + 4) != 0.0f;
        return !moves;
    });
    return moves;
}

namespace {

// Segment 0's channels at two frames; unanimated axes give 0.
void RootChannels(const AnimData* anim, int32_t frame0, int32_t frame1, float a[9], float b[9]) {
    for (int k = 0; k < 9; ++k) a[k] = b[k] = 0.0f;
    ForRootChannels(anim, [&](int channel, const uint8_t* block) {
        if (frame0 >= 0) a[channel] = ANIM_ChannelValue(block, frame0);
        b[channel] = ANIM_ChannelValue(block, frame1);
        return true;
    });
}

// f and u of a time: the frame and the fraction into it, f at most F - 1.
void FrameOf(const AnimData* anim, float time, int32_t* f, float* u) {
    const float frames = time / float(anim->ticksPerFrame);
    float whole = floorf(frames);
    *u = frames - whole;
    if (whole > float(anim->frameCount - 1)) {
        whole = float(anim->frameCount - 1);
        *u = 1.0f;
    }
    *f = int32_t(whole);
}

}  // namespace

Vector ANIM_SampleRootTranslation(const AnimData* anim, float time) {
    if (!(time > 0.0f) || anim->ticksPerFrame <= 0 || anim->frameCount == 0) return Vector(0.0f, 0.0f, 0.0f, 0.0f);
    int32_t f;
    float u;
    FrameOf(anim, time, &f, &u);
    float a[9], b[9];
    RootChannels(anim, f - 1, f, a, b);
    return Vector(u * b[6] + (1.0f - u) * a[6], u * b[7] + (1.0f - u) * a[7], u * b[8] + (1.0f - u) * a[8], 0.0f);
}

void ANIM_SampleRoot(const AnimData* anim, float time, Quaternion* rotation, Vector* translation) {
    rotation->SetIdentity();
    *translation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    if (!(time > 0.0f) || anim->ticksPerFrame <= 0 || anim->frameCount == 0) return;
    int32_t f;
    float u;
    FrameOf(anim, time, &f, &u);
    float a[9], b[9];
    RootChannels(anim, f - 1, f, a, b);
    Vector ra(a[0], a[1], a[2], 0.0f);
    ANIM_NearestRotation(&ra, Vector(b[0], b[1], b[2], 0.0f));
    const Vector r(u * b[0] + (1.0f - u) * ra.x, u * b[1] + (1.0f - u) * ra.y, u * b[2] + (1.0f - u) * ra.z, 0.0f);
    rotation->FromRotationVector(r);
    *translation =
        Vector(u * b[6] + (1.0f - u) * a[6], u * b[7] + (1.0f - u) * a[7], u * b[8] + (1.0f - u) * a[8], 0.0f);
}

Vector ANIM_GetTotalRotationVector(const AnimData* anim) {
    return Vector(anim->rotation[0], anim->rotation[1], anim->rotation[2], 0.0f);
}

Vector ANIM_GetTotalDisplacementVector(const AnimData* anim) {
    return Vector(anim->displacement[0], anim->displacement[1], anim->displacement[2], 0.0f);
}

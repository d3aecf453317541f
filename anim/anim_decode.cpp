#include "anim/anim_decode.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>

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

void SetDefault(float out[9], const ObjectModel* model, int32_t segment) {
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = out[4] = out[5] = 1.0f;
    if (model && model->segments && segment < model->segmentCount) {
        const Vector& bind = model->segments[segment].offset;
        out[6] = bind.x;
        out[7] = bind.y;
        out[8] = bind.z;
    } else {
        out[6] = out[7] = out[8] = 0.0f;
    }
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

// Steps over one segment's blocks without evaluating them, counting the
// keyed ones (and, with `marks`, the key marks they have room for); null once
// the blocks run out.
const uint8_t* SkipSegment(const uint8_t* block, const uint8_t* end, const uint32_t masks[3], uint32_t frameCount,
                           uint32_t* keyed, uint32_t* marks = nullptr) {
    for (int kind = 0; kind < 3; ++kind) {
        for (int axis = 0; axis < 3; ++axis) {
            if (!(masks[kind] & (1u << axis))) continue;
            const uint32_t size = FittingSize(block, end, frameCount);
            if (!size) return nullptr;
            if (ANIM_ReadU16(block) == kAnimChannelKeyed) {
                ++*keyed;
                if (marks) *marks += ANIM_KeyMarkCount(ANIM_ReadS16(block + 2));
            }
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

// A keyed channel's values at the frame before (a) and the frame (b); `set`
// is the run the cursor belongs to (null: a cursor without marks).
inline void SampleKeyed(const uint8_t* block, int32_t prev, int32_t frame, ChannelCursor* c, KeyCursorSet* set,
                        float* a, float* b) {
    const uint16_t prevTag = uint16_t(prev + 1), frameTag = uint16_t(frame + 1);
    if (c->prevTag == prevTag && c->frameTag == frameTag) {
        *a = c->prevValue;
        *b = c->frameValue;
        return;
    }
    const AnimKeys keys = ANIM_OpenKeys(block);
    AnimKeyMarks* marks = nullptr;
    if (set && keys.count > kAnimKeyMarkStride) marks = MarksOf(set, c, keys.count);
    if (c->frameTag == prevTag)
        *a = c->frameValue;
    else if (c->prevTag == prevTag)
        *a = c->prevValue;
    else
        *a = ANIM_WalkKeys(keys, prev, &c->walk, marks);
    *b = ANIM_WalkKeys(keys, frame, &c->walk, marks);
    *c = ChannelCursor{c->walk, prevTag, frameTag, *a, *b};
}

struct KeyCursorSet {
    const AnimData* anim;
    int32_t firstSegment;
    int32_t end;  // one past the last segment walked
    int32_t dataSection;
    uint32_t first;         // entry
    uint32_t count;         // keyed blocks of the slice
    uint32_t capacity;      // entries of the run
    uint32_t markFirst;     // key mark entry
    uint32_t markCapacity;  // key mark entries of the run
    uint32_t marksTaken;    // of them, given to the run's cursors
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

// The keyed blocks a walk over segments first..end - 1 meets, and the key
// marks they have room for.
uint32_t CountKeyedBlocks(const AnimData* anim, int32_t dataSection, int32_t first, int32_t end, uint32_t* marks) {
    AnimMaskReader readers[3];
    ANIM_OpenMaskStreams(anim, first, &readers[0], &readers[1], &readers[2]);
    const uint8_t* block = ANIM_DataSectionStart(anim, dataSection);
    const uint8_t* blockEnd = ANIM_DataEnd(anim);
    const uint32_t frames = anim->frameCount;
    uint32_t keyed = 0;
    *marks = 0;
    for (int32_t segment = first; segment < end && block; ++segment) {
        const uint32_t masks[3] = {ANIM_ReadMask3(&readers[0]), ANIM_ReadMask3(&readers[1]),
                                   ANIM_ReadMask3(&readers[2])};
        block = SkipSegment(block, blockEnd, masks, frames, &keyed, marks);
    }
    return keyed;
}

// The cursors of a layer's slice (segments first..end - 1), one per keyed
// block; null without a handle. *count is their number, *owner their run.
ChannelCursor* KeyCursorsOf(const AnimDecodeSlice& slice, int32_t first, int32_t end, uint32_t* count,
                            KeyCursorSet** owner) {
    *count = 0;
    *owner = nullptr;
    uint32_t* handle = slice.keyCursors;
    if (!handle) return nullptr;
    const uint32_t index = *handle & (kKeyCursorSets - 1);
    KeyCursorSet* set = nullptr;
    if (*handle != 0 && (*handle >> kKeyCursorSetBits) == (g_keyCursorEpoch & kKeyCursorEpochMask) &&
        index < g_keyCursorSetsUsed) {
        set = &g_keyCursorSets[index];
        if (set->anim == slice.anim && set->firstSegment == first && set->end == end &&
            set->dataSection == slice.dataSection) {
            *count = set->count;
            *owner = set;
            return &g_keyCursors[set->first];
        }
    }
    uint32_t marks;
    const uint32_t needed = CountKeyedBlocks(slice.anim, slice.dataSection, first, end, &marks);
    // A slice with more marks than the whole store walks on without them.
    if (marks > kKeyMarkEntries) marks = 0;
    if (!set || set->capacity < needed || set->markCapacity < marks) {
        // A run of its own, the store emptied first when it has no room.
        if (g_keyCursorSetsUsed == kKeyCursorSets || kKeyCursorEntries - g_keyCursorEntriesUsed < needed ||
            kKeyMarkEntries - g_keyMarksUsed < marks)
            ANIM_ForgetKeyCursors();
        set = &g_keyCursorSets[g_keyCursorSetsUsed];
        set->first = g_keyCursorEntriesUsed;
        set->capacity = needed;
        set->markFirst = g_keyMarksUsed;
        set->markCapacity = marks;
        g_keyCursorEntriesUsed += needed;
        g_keyMarksUsed += marks;
        *handle = (g_keyCursorEpoch & kKeyCursorEpochMask) << kKeyCursorSetBits | g_keyCursorSetsUsed++;
    }
    // The layer plays another slice: its run starts again from first keys.
    set->anim = slice.anim;
    set->firstSegment = first;
    set->end = end;
    set->dataSection = slice.dataSection;
    set->count = needed;
    set->marksTaken = 0;
    memset(static_cast<void*>(&g_keyCursors[set->first]), 0, needed * sizeof(ChannelCursor));
    memset(static_cast<void*>(&g_keyCursorMarks[set->first]), 0, needed * sizeof(AnimKeyMarks));
    *count = needed;
    *owner = set;
    return &g_keyCursors[set->first];
}

}  // namespace

void ANIM_ForgetKeyCursors() {
    ++g_keyCursorEpoch;
    g_keyCursorSetsUsed = 0;
    g_keyCursorEntriesUsed = 0;
    g_keyMarksUsed = 0;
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
    float v[9];
    SetDefault(v, model, segment);
    record->rotation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    record->scale = Vector(1.0f, 1.0f, 1.0f, 0.0f);
    record->translation = Vector(v[6], v[7], v[8], 0.0f);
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
    int32_t segment = first;

    if (hasData && first < end) {
        AnimMaskReader readers[3];
        ANIM_OpenMaskStreams(anim, first, &readers[0], &readers[1], &readers[2]);
        const uint8_t* block = ANIM_DataSectionStart(anim, slice.dataSection);
        const uint8_t* blockEnd = ANIM_DataEnd(anim);
        uint32_t cursorCount;
        KeyCursorSet* run;
        ChannelCursor* cursors = KeyCursorsOf(slice, first, end, &cursorCount, &run);
        uint32_t keyed = 0;     // keyed blocks walked so far: the index of the next one's cursor
        ChannelCursor scratch;  // for a keyed block without a cursor of its own
        const BoneMask* entry = boneMask ? boneMask : g_animDefaultBoneMask;
        for (; segment < end && !IsMaskEnd(*entry); ++entry) {
            const int32_t rangeEnd = entry->last + 1 < end ? entry->last + 1 : end;
            if (rangeEnd <= segment) continue;
            const float weight = entry->weight;
            if (weight == 0.0f && skipMasked) {
                for (; segment < rangeEnd; ++segment) {
                    uint32_t masks[3] = {ANIM_ReadMask3(&readers[0]), ANIM_ReadMask3(&readers[1]),
                                         ANIM_ReadMask3(&readers[2])};
                    block = SkipSegment(block, blockEnd, masks, uint32_t(frames), &keyed);
                }
                continue;
            }
            const float keep = 1.0f - weight * (1.0f - d);
            const float gain = weight * c;
            for (; segment < rangeEnd; ++segment) {
                // a: the frame before, b: the frame; axes without a block keep the default.
                float bind[9];
                SetDefault(bind, model, segment);
                SampleSlot a[9], b[9];
                for (int k = 0; k < 9; ++k) {
                    a[k].Set(bind[k]);
                    b[k] = a[k];
                }
                bool animated = false;
                // Channels 0..8 (rotation, scale, translation x, y, z), a block each
                // where the masks' bits are set, in that order.
                uint32_t channels = ANIM_ReadMask3(&readers[0]);
                channels |= ANIM_ReadMask3(&readers[1]) << 3;
                channels |= ANIM_ReadMask3(&readers[2]) << 6;
                for (; channels; channels &= channels - 1) {
                    const int k = __builtin_ctz(channels);
                    const uint32_t size = FittingSize(block, blockEnd, uint32_t(frames));
                    if (!size) {
                        block = nullptr;
                        continue;
                    }
                    switch (ANIM_ReadU16(block)) {
                        case kAnimChannelKeyed: {
                            ChannelCursor* cursor = &scratch;
                            KeyCursorSet* owner = nullptr;
                            if (keyed < cursorCount) {
                                cursor = &cursors[keyed];
                                owner = run;
                            } else {
                                scratch = ChannelCursor{};
                            }
                            float before, at;
                            SampleKeyed(block, prev, frame, cursor, owner, &before, &at);
                            a[k].Set(before);
                            b[k].Set(at);
                            ++keyed;
                            break;
                        }
                        case kAnimChannelPerFrame:
                            a[k].Set(ANIM_ReadFloat(block + 4 + 4 * uint32_t(prev)));
                            b[k].Set(ANIM_ReadFloat(block + 4 + 4 * uint32_t(frame)));
                            break;
                        default:
                            a[k].Set(ANIM_ReadFloat(block + 4));
                            b[k] = a[k];
                            break;
                    }
                    block += size;
                    animated = true;
                }
                if (model && segment < model->segmentCount && (model->segments[segment].flags & 0x10)) continue;
                float v[9];
                for (int k = 0; k < 9; ++k) v[k] = a[k].Get();
                if (animated) {
                    if (segment != 0)
                        for (int k = 3; k < 9; ++k) v[k] = a[k].Get() + (b[k].Get() - a[k].Get()) * fraction;
                    Vector ra(a[0].Get(), a[1].Get(), a[2].Get(), 0.0f);
                    ANIM_NearestRotation(&ra, Vector(b[0].Get(), b[1].Get(), b[2].Get(), 0.0f));
                    v[0] = ra.x + (b[0].Get() - ra.x) * fraction;
                    v[1] = ra.y + (b[1].Get() - ra.y) * fraction;
                    v[2] = ra.z + (b[2].Get() - ra.z) * fraction;
                }
                if (relative) {
                    for (int k = 3; k < 6; ++k) v[k] -= 1.0f;
                    for (int k = 6; k < 9; ++k) v[k] -= bind[k];
                }
                PoseRecord& record = pose[segment];
                if (initialise) {
                    record.rotation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
                    record.scale = Vector(1.0f, 1.0f, 1.0f, 0.0f);
                    record.translation = Vector(bind[6], bind[7], bind[8], 0.0f);
                }
                float* r = &record.rotation.x;
                float* s = &record.scale.x;
                float* t = &record.translation.x;
                if (initialise || blend) {
                    for (int k = 0; k < 3; ++k) {
                        r[k] = r[k] * keep + v[k] * gain;
                        s[k] = s[k] * keep + v[3 + k] * gain;
                        t[k] = t[k] * keep + v[6 + k] * gain;
                    }
                } else {
                    for (int k = 0; k < 3; ++k) {
                        r[k] += v[k] * gain;
                        s[k] += v[3 + k] * gain;
                        t[k] += v[6 + k] * gain;
                    }
                }
                record.quaternion = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
            }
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

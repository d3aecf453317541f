#pragma once
#include <cmath>
#include <cstdint>

#include "anim/anim_format.h"

struct ObjectModel;

// Reads three-bit channel masks from an animation's mask bit stream. An
// empty reader (a kind the block does not carry) yields 0.
struct AnimMaskReader {
    const uint8_t* words;  // the first 32-bit word of the stream
    uint32_t bit;          // the next bit to read
    bool empty;
};

// Key cursors: where the walk over each keyed channel of a layer's slice
// stopped at its last sample (the key whose span it was in, that key's frame
// and the running value there), so that the next sample walks on from there
// rather than from the first key. A layer holds its cursors by a handle (0:
// none yet); the decoder keeps them in a store of its own, with what the
// slice's mask streams and blocks hold, read once for all the layers that
// play it. Resuming a walk gives exactly the value a walk from the first key
// gives.
struct AnimKeyCursor {
    uint16_t key;
    uint16_t frame;
    float value;
};
static_assert(sizeof(AnimKeyCursor) == 8);

// The slice of an animation one layer decodes.
struct AnimDecodeSlice {
    const AnimData* anim;
    int32_t firstSegment;
    int32_t segmentCount;
    int32_t dataSection;
    bool looping;
    uint32_t* keyCursors = nullptr;  // the layer's cursor handle; null: every sample walks from the first key
};

// Positions the three readers at a segment (bit 8 + 3 × segment within each
// present array).
void ANIM_OpenMaskStreams(const AnimData* anim, int32_t segment, AnimMaskReader* rotation, AnimMaskReader* scale,
                          AnimMaskReader* translation);

inline uint32_t ANIM_ReadMask3(AnimMaskReader* reader) {
    if (reader->empty) return 0;
    const uint32_t word = reader->bit >> 5;
    const uint32_t shift = reader->bit & 31;
    uint32_t bits = ANIM_ReadU32(reader->words + 4 * word) >> shift;
    // The missing high bits come from the next word, which is read only then.
    if (shift > 29) bits |= ANIM_ReadU32(reader->words + 4 * (word + 1)) << (32 - shift);
    reader->bit += 3;
    return bits & 7;
}

// Where a data section's channel blocks begin.
inline const uint8_t* ANIM_DataSectionStart(const AnimData* anim, int32_t section) {
    const uint8_t* entry = reinterpret_cast<const uint8_t*>(anim) + sizeof(AnimHeader) + 4 * uint32_t(section);
    return entry + ANIM_ReadS32(entry);
}

// A keyed block (kind 2): n keys, n - 1 span bytes, the start value and
// n - 1 deltas.
struct AnimKeys {
    int32_t count;
    const uint8_t* spans;
    const uint8_t* values;
};

inline AnimKeys ANIM_OpenKeys(const uint8_t* block) {
    const int32_t keys = ANIM_ReadS16(block + 2);
    return AnimKeys{keys, block + 4, block + 4 + 4 * (keys > 0 ? uint32_t(keys + 2) / 4 : 0u)};
}

// Marks: the walk's state at every kAnimKeyMarkStride-th key of a keyed
// block, recorded as walks first pass them (entries 0..known - 1 hold keys
// stride, 2·stride, ...), so that a far jump finds the last key it passes by
// a binary search over the marks and walks on from there. Key frames and
// values are running sums of the spans and deltas, so no key can be found by
// its index alone.
constexpr int32_t kAnimKeyMarkStride = 16;
struct AnimKeyMarks {
    AnimKeyCursor* entries;
    uint32_t known;
    uint32_t capacity;
};

// The marks a keyed block of n keys has room for.
inline uint32_t ANIM_KeyMarkCount(int32_t keys) {
    return keys > 1 ? uint32_t(keys - 1) / kAnimKeyMarkStride : 0u;
}

// The value of keyed channel at a frame: the spans are walked from the start
// value; past the last key the last key holds, and a span of 0 lands on its
// next key. A walk from the first key passes key i only for frames beyond
// key i's frame, so it may start instead from the cursor or from the last
// mark that lies before the frame, whichever is further on; the cursor is
// left where the walk stopped.
// A walk without marks compiles to the plain loop.
template <bool kMarked>
inline float ANIM_WalkKeysWith(const AnimKeys& k, int32_t frame, AnimKeyCursor* cursor, AnimKeyMarks* marks) {
    if (k.count <= 0) return 0.0f;
    int32_t i = 0, at = 0;
    float value;
    if (cursor->key != 0 && cursor->key < k.count && frame > int32_t(cursor->frame)) {
        i = cursor->key;
        at = cursor->frame;
        value = cursor->value;
    } else {
        value = ANIM_ReadFloat(k.values);
    }
    int32_t nextMark = 0x7FFFFFFF;  // the key whose mark is recorded next
    if constexpr (kMarked) {
        // Mark frames never fall: the first mark at or past the frame.
        uint32_t lo = 0, hi = marks->known;
        while (lo < hi) {
            const uint32_t mid = (lo + hi) / 2;
            if (int32_t(marks->entries[mid].frame) < frame)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo > 0 && int32_t(marks->entries[lo - 1].key) > i) {
            const AnimKeyCursor& mark = marks->entries[lo - 1];
            i = mark.key;
            at = mark.frame;
            value = mark.value;
        }
        if (marks->known < marks->capacity) nextMark = int32_t(marks->known + 1) * kAnimKeyMarkStride;
    }
    int32_t f = frame - at;
    while (i < k.count - 1 && f > k.spans[i]) {
        f -= k.spans[i];
        at += k.spans[i];
        value += ANIM_ReadFloat(k.values + 4 * uint32_t(i + 1));
        ++i;
        if (kMarked && i == nextMark) {
            // Every mark before this key is known: walks start at most at the
            // furthest key a walk has reached.
            marks->entries[marks->known++] = AnimKeyCursor{uint16_t(i), uint16_t(at), value};
            nextMark = marks->known < marks->capacity ? nextMark + kAnimKeyMarkStride : 0x7FFFFFFF;
        }
    }
    *cursor = AnimKeyCursor{uint16_t(i), uint16_t(at), value};
    if (i >= k.count - 1) return value;
    const float delta = ANIM_ReadFloat(k.values + 4 * uint32_t(i + 1));
    if (k.spans[i] == 0) return value + delta;
    return value + delta * float(f) / float(k.spans[i]);
}

inline float ANIM_WalkKeys(const AnimKeys& k, int32_t frame, AnimKeyCursor* cursor, AnimKeyMarks* marks = nullptr) {
    return marks ? ANIM_WalkKeysWith<true>(k, frame, cursor, marks)
                 : ANIM_WalkKeysWith<false>(k, frame, cursor, nullptr);
}

// A keyed block (kind 2) at a frame, walked from the first key.
inline float ANIM_KeyValue(const uint8_t* block, int32_t frame) {
    AnimKeyCursor start{};
    return ANIM_WalkKeys(ANIM_OpenKeys(block), frame, &start);
}

// The value of a channel block at a frame; kinds other than 0, 1 and 2 give 0.
inline float ANIM_ChannelValue(const uint8_t* block, int32_t frame) {
    switch (ANIM_ReadU16(block)) {
        case kAnimChannelPerFrame:
            return ANIM_ReadFloat(block + 4 + 4 * uint32_t(frame));
        case kAnimChannelConstant:
            return ANIM_ReadFloat(block + 4);
        case kAnimChannelKeyed:
            return ANIM_KeyValue(block, frame);
        default:
            return 0.0f;
    }
}

// The bytes of a channel block in an animation of F frames; 0 for a kind
// other than 0, 1 and 2 (the walk does not advance over it).
inline uint32_t ANIM_ChannelSize(const uint8_t* block, uint32_t frameCount) {
    switch (ANIM_ReadU16(block)) {
        case kAnimChannelPerFrame:
            return 4 + 4 * frameCount;
        case kAnimChannelConstant:
            return 8;
        case kAnimChannelKeyed: {
            const int32_t keys = ANIM_ReadS16(block + 2);
            return keys <= 0 ? 4 : 4 + 4 * uint32_t((keys + 2) / 4) + 4 * uint32_t(keys);
        }
        default:
            return 0;
    }
}

// Every layer's key cursors become unknown: called when an animation block
// is freed, since another may take its place at the same address.
void ANIM_ForgetKeyCursors();

// The default pose of a segment: no rotation, scale 1, its bind position.
void ANIM_ResetPoseRecord(PoseRecord* record, const ObjectModel* model, int32_t segment);

// Decodes one layer's slice of an animation at a frame into the pose
// records, weighted by the bone mask's ranges (null: weight 1 everywhere).
// With keep = 1 - V(1 - d) and gain = V·c for a range of weight V, a record
// becomes record·keep + value·gain (initialise: from the default record;
// neither initialise nor blend: record + value·gain). skipMasked steps over
// the blocks of ranges of weight 0 without evaluating them.
void ANIM_DecodeKeylist(const AnimDecodeSlice& slice, const ObjectModel* model, PoseRecord* pose, int32_t frame,
                        float fraction, float c, float d, bool initialise, bool blend, bool relative,
                        const BoneMask* boneMask, bool skipMasked);

// Whether segment 0 moves: an axis animated by a block that is not a
// constant 0.
bool ANIM_HasRootMotion(const AnimData* anim);
// Segment 0's translation at a time in ticks, interpolated between the
// frame before and the frame; zero at or before 0.
Vector ANIM_SampleRootTranslation(const AnimData* anim, float time);
// Segment 0's rotation and translation at a time; identity and zero at or
// before 0.
void ANIM_SampleRoot(const AnimData* anim, float time, Quaternion* rotation, Vector* translation);
// The header's rotation over the whole animation as (x, y, z, 0).
Vector ANIM_GetTotalRotationVector(const AnimData* anim);
Vector ANIM_GetTotalDisplacementVector(const AnimData* anim);

// A rotation vector brought within half a turn of another, so that
// interpolating between them takes the short way.
inline void ANIM_NearestRotation(Vector* rotation, const Vector& toward) {
    constexpr float kTwoPi = 6.28318530717958647692f;
    // Neighbouring samples are nearly always well within the half turn: a
    // test without the three divisions settles those. Its bound lies 1 %
    // inside the exact test's, far beyond rounding, so it never settles a
    // case the exact test would not.
    const float ex = toward.x - rotation->x, ey = toward.y - rotation->y, ez = toward.z - rotation->z;
    if (ex * ex + ey * ey + ez * ez <= 0.99f * 0.25f * kTwoPi * kTwoPi) return;
    const float dx = ex / kTwoPi;
    const float dy = ey / kTwoPi;
    const float dz = ez / kTwoPi;
    const float d2 = dx * dx + dy * dy + dz * dz;
    if (d2 <= 0.25f) return;
    const float length = sqrtf(rotation->x * rotation->x + rotation->y * rotation->y + rotation->z * rotation->z);
    if (length == 0.0f) return;
    const float turns = kTwoPi * roundf(sqrtf(d2)) / length;
    rotation->x -= rotation->x * turns;
    rotation->y -= rotation->y * turns;
    rotation->z -= rotation->z * turns;
}

// The four masks animation-table rows select, and the default mask.
const BoneMask* ANIM_GetBoneMask(int32_t index);
extern const BoneMask g_animDefaultBoneMask[2];

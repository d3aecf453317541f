#include "anim/anim_decode.h"

#include <cmath>

#include "anim/anim_registry.h"
#include "world/units/object_format.h"

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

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

// Whether a whole channel block lies before the end of the animation. A
// walk that starts at a later segment than its data section was written for
// can run out of blocks; what it cannot read stays unanimated.
bool Fits(const uint8_t* block, const uint8_t* end, uint32_t frameCount) {
    if (end - block < 4) return false;
    const uint32_t size = ANIM_ChannelSize(block, frameCount);
    return size > 0 && uint64_t(end - block) >= size;
}

// Steps over one segment's blocks without evaluating them; null once the
// blocks run out.
const uint8_t* SkipSegment(const uint8_t* block, const uint8_t* end, uint32_t masks[3], uint32_t frameCount) {
    for (int kind = 0; kind < 3; ++kind) {
        for (int axis = 0; axis < 3; ++axis) {
            if (!(masks[kind] & (1u << axis))) continue;
            if (!block || !Fits(block, end, frameCount)) return nullptr;
            block += ANIM_ChannelSize(block, frameCount);
        }
    }
    return block;
}

}  // namespace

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

uint32_t ANIM_ReadMask3(AnimMaskReader* reader) {
    if (reader->empty) return 0;
    const uint32_t word = reader->bit >> 5;
    const uint32_t shift = reader->bit & 31;
    uint32_t bits = ANIM_ReadU32(reader->words + 4 * word) >> shift;
    // The missing high bits come from the next word, which is read only then.
    if (shift > 29) bits |= ANIM_ReadU32(reader->words + 4 * (word + 1)) << (32 - shift);
    reader->bit += 3;
    return bits & 7;
}

const uint8_t* ANIM_DataSectionStart(const AnimData* anim, int32_t section) {
    const uint8_t* entry = Bytes(anim) + sizeof(AnimHeader) + 4 * uint32_t(section);
    return entry + ANIM_ReadS32(entry);
}

float ANIM_KeyValue(const uint8_t* block, int32_t frame) {
    const int32_t keys = ANIM_ReadS16(block + 2);
    if (keys <= 0) return 0.0f;
    const uint8_t* spans = block + 4;
    const uint8_t* values = spans + 4 * uint32_t((keys + 2) / 4);
    float value = ANIM_ReadFloat(values);
    int32_t f = frame;
    int32_t i = 0;
    while (i < keys - 1 && f > spans[i]) {
        f -= spans[i];
        value += ANIM_ReadFloat(values + 4 * uint32_t(i + 1));
        ++i;
    }
    if (i >= keys - 1) return value;
    const float delta = ANIM_ReadFloat(values + 4 * uint32_t(i + 1));
    if (spans[i] == 0) return value + delta;
    return value + delta * float(f) / float(spans[i]);
}

float ANIM_ChannelValue(const uint8_t* block, int32_t frame) {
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

uint32_t ANIM_ChannelSize(const uint8_t* block, uint32_t frameCount) {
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

void ANIM_ResetPoseRecord(PoseRecord* record, const ObjectModel* model, int32_t segment) {
    float v[9];
    SetDefault(v, model, segment);
    record->rotation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    record->scale = Vector(1.0f, 1.0f, 1.0f, 0.0f);
    record->translation = Vector(v[6], v[7], v[8], 0.0f);
    record->quaternion = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
}

void ANIM_NearestRotation(Vector* rotation, const Vector& toward) {
    const float dx = (toward.x - rotation->x) / kTwoPi;
    const float dy = (toward.y - rotation->y) / kTwoPi;
    const float dz = (toward.z - rotation->z) / kTwoPi;
    const float d2 = dx * dx + dy * dy + dz * dz;
    if (d2 <= 0.25f) return;
    const float length = sqrtf(rotation->x * rotation->x + rotation->y * rotation->y + rotation->z * rotation->z);
    if (length == 0.0f) return;
    const float turns = kTwoPi * roundf(sqrtf(d2)) / length;
    rotation->x -= rotation->x * turns;
    rotation->y -= rotation->y * turns;
    rotation->z -= rotation->z * turns;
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
        const BoneMask* entry = boneMask ? boneMask : g_animDefaultBoneMask;
        for (; segment < end && !IsMaskEnd(*entry); ++entry) {
            const int32_t rangeEnd = entry->last + 1 < end ? entry->last + 1 : end;
            if (rangeEnd <= segment) continue;
            const float weight = entry->weight;
            if (weight == 0.0f && skipMasked) {
                for (; segment < rangeEnd; ++segment) {
                    uint32_t masks[3] = {ANIM_ReadMask3(&readers[0]), ANIM_ReadMask3(&readers[1]),
                                         ANIM_ReadMask3(&readers[2])};
                    block = SkipSegment(block, blockEnd, masks, uint32_t(frames));
                }
                continue;
            }
            const float keep = 1.0f - weight * (1.0f - d);
            const float gain = weight * c;
            for (; segment < rangeEnd; ++segment) {
                float a[9], b[9];
                SetDefault(a, model, segment);
                SetDefault(b, model, segment);
                bool animated = false;
                for (int kind = 0; kind < 3; ++kind) {
                    const uint32_t mask = ANIM_ReadMask3(&readers[kind]);
                    for (int axis = 0; axis < 3; ++axis) {
                        if (!(mask & (1u << axis))) continue;
                        if (!block || !Fits(block, blockEnd, uint32_t(frames))) {
                            block = nullptr;
                            continue;
                        }
                        a[3 * kind + axis] = ANIM_ChannelValue(block, prev);
                        b[3 * kind + axis] = ANIM_ChannelValue(block, frame);
                        block += ANIM_ChannelSize(block, uint32_t(frames));
                        animated = true;
                    }
                }
                if (model && segment < model->segmentCount && (model->segments[segment].flags & 0x10)) continue;
                float v[9];
                for (int k = 0; k < 9; ++k) v[k] = a[k];
                if (animated) {
                    if (segment != 0)
                        for (int k = 3; k < 9; ++k) v[k] = a[k] + (b[k] - a[k]) * fraction;
                    Vector ra(a[0], a[1], a[2], 0.0f);
                    ANIM_NearestRotation(&ra, Vector(b[0], b[1], b[2], 0.0f));
                    v[0] = ra.x + (b[0] - ra.x) * fraction;
                    v[1] = ra.y + (b[1] - ra.y) * fraction;
                    v[2] = ra.z + (b[2] - ra.z) * fraction;
                }
                if (relative) {
                    float bind[9];
                    SetDefault(bind, model, segment);
                    for (int k = 3; k < 6; ++k) v[k] -= 1.0f;
                    for (int k = 6; k < 9; ++k) v[k] -= bind[k];
                }
                PoseRecord& record = pose[segment];
                if (initialise) ANIM_ResetPoseRecord(&record, model, segment);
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
    *translation = Vector(u * b[6] + (1.0f - u) * a[6], u * b[7] + (1.0f - u) * a[7], u * b[8] + (1.0f - u) * a[8], 0.0f);
}

Vector ANIM_GetTotalRotationVector(const AnimData* anim) {
    return Vector(anim->rotation[0], anim->rotation[1], anim->rotation[2], 0.0f);
}

Vector ANIM_GetTotalDisplacementVector(const AnimData* anim) {
    return Vector(anim->displacement[0], anim->displacement[1], anim->displacement[2], 0.0f);
}

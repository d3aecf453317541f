/*
 * Turns the first problem found in an animation block into a message and false. Each bound is
 * proved before the data behind it is read: the header, then the offset table, then the channel
 * masks. The masks give the number of channel blocks a full walk would read, and each data section
 * is then walked up to that number or the block's end.
 */
#include "anim/anim_validate.h"

#include <cstdarg>
#include <cstdio>

#include "anim/anim_decode.h"

namespace {

bool Fail(char* problem, size_t problemSize, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool Fail(char* problem, size_t problemSize, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(problem, problemSize, format, arguments);
    va_end(arguments);
    return false;
}

int BitCount3(uint32_t mask) {
    return int(mask & 1) + int((mask >> 1) & 1) + int((mask >> 2) & 1);
}

// One channel block at `at`; its size, or 0 when it is not a sound block.
uint32_t CheckChannel(const uint8_t* block, uint32_t at, uint32_t size, uint32_t frames, const char** why) {
    // The subtraction is unsigned, so `at` must not lie beyond `size`; the caller's loop tests at
    // < size before each call.
    if (size - at < 4) {
        *why = "a channel block runs past the end";
        return 0;
    }
    const uint8_t* p = block + at;
    const uint16_t kind = ANIM_ReadU16(p);
    if (kind > kAnimChannelKeyed) {
        *why = "a channel block has an unknown kind";
        return 0;
    }
    if (kind == kAnimChannelKeyed) {
        const int32_t keys = ANIM_ReadS16(p + 2);
        if (keys < 1) {
            *why = "a keyed channel has no keys";
            return 0;
        }
        // The keys - 1 span bytes are padded to whole words, which (keys + 2) / 4 counts: 6 keys
        // have 5 spans in 2 words, so the block takes 4 + 8 + 24 = 36 bytes.
        const uint64_t bytes = 4 + 4 * uint64_t((keys + 2) / 4) + 4 * uint64_t(keys);
        if (bytes > size - at) {
            *why = "a keyed channel runs past the end";
            return 0;
        }
        uint32_t covered = 0;
        for (int32_t i = 0; i < keys - 1; ++i) {
            if (p[4 + i] == 0) {
                *why = "a keyed channel has a span of 0 frames";
                return 0;
            }
            covered += p[4 + i];
        }
        // Spans are the distances between keys, so the last key sits on frame `covered`: 10 frames
        // need a sum of at least 9, and a single key is enough for one frame only.
        if (covered + 1 < frames) {
            *why = "a keyed channel's spans do not cover every frame";
            return 0;
        }
        return uint32_t(bytes);
    }
    const uint64_t bytes = kind == kAnimChannelPerFrame ? 4 + 4 * uint64_t(frames) : 8;
    if (bytes > size - at) {
        *why = "a channel block runs past the end";
        return 0;
    }
    return uint32_t(bytes);
}

}  // namespace

bool ANIM_ValidateBlock(const uint8_t* block, uint32_t size, char* problem, size_t problemSize) {
    if (size < sizeof(AnimHeader) + 1) return Fail(problem, problemSize, "%u bytes hold no header", size);
    const AnimHeader* header = reinterpret_cast<const AnimHeader*>(block);
    if (header->frameCount == 0) return Fail(problem, problemSize, "it has no frames");
    if (header->ticksPerFrame < 1) return Fail(problem, problemSize, "%d ticks per frame", header->ticksPerFrame);
    const uint32_t sections = header->sectionCount;
    const uint32_t segments = header->segmentCount;
    const uint32_t masksAt = uint32_t(sizeof(AnimHeader)) + 4 * sections;
    if (masksAt + 1 > size) return Fail(problem, problemSize, "the offset table runs past the end");
    const uint8_t flags = block[masksAt];
    // A mask array holds 3 bits per segment, rounded up to whole bytes, and counts only when its
    // flag is set. With 20 segments an array takes 64 bits; all three and the flag byte make 200
    // bits, or 7 words.
    const uint32_t arrayBits = (3 * segments + 7) & ~7u;
    uint32_t bits = 8;
    for (int kind = 0; kind < 3; ++kind)
        if (flags & (1u << kind)) bits += arrayBits;
    const uint32_t maskWords = (bits + 31) / 32;
    if (uint64_t(masksAt) + 4 * uint64_t(maskWords) > size)
        return Fail(problem, problemSize, "the channel masks run past the end");

    const AnimData* anim = reinterpret_cast<const AnimData*>(block);
    AnimMaskReader readers[3];
    ANIM_OpenMaskStreams(anim, 0, &readers[0], &readers[1], &readers[2]);
    uint32_t allBlocks = 0, rootBlocks = 0;
    for (uint32_t s = 0; s < segments; ++s) {
        int n = 0;
        for (AnimMaskReader& reader : readers) n += BitCount3(ANIM_ReadMask3(&reader));
        allBlocks += uint32_t(n);
        if (s == 0) rootBlocks = uint32_t(n);
    }

    for (uint32_t n = 0; n < sections; ++n) {
        const uint32_t entry = uint32_t(sizeof(AnimHeader)) + 4 * n;
        // An entry's offset counts from the entry itself, not from the block's start. A start
        // equal to `size` passes and leaves nothing to walk.
        const int64_t start = int64_t(entry) + ANIM_ReadS32(block + entry);
        if (start < 0 || start > int64_t(size))
            return Fail(problem, problemSize, "data section %u begins outside the block", n);
        // Every walk from this start reads a prefix of the same sequence of
        // blocks, no longer than a walk over every segment.
        uint32_t at = uint32_t(start), count = 0;
        while (count < allBlocks && at < size) {
            const char* why = nullptr;
            const uint32_t bytes = CheckChannel(block, at, size, header->frameCount, &why);
            if (bytes == 0) return Fail(problem, problemSize, "data section %u: %s", n, why);
            at += bytes;
            ++count;
        }
        // A walk may stop early at the block's end; only section 0 has a minimum, the root's
        // channels.
        if (n == 0 && count < rootBlocks)
            return Fail(problem, problemSize, "data section 0 lacks the root segment's channels");
    }
    return true;
}

/*
 * Streams texture sections into texture slots. Begin binds an id to a slot, Receive puts the
 * header together and passes the texels on, and Loaded writes what is still held back. A Stream
 * per slot carries the progress between these calls, while the id map and the reference counts
 * live in the slot table. Plain texels reach the texture level by level as they arrive; encoded
 * ones wait for Loaded, because their decoder starts from the first byte of its input. A header
 * that can make no texture leaves the slot reserved and empty, and the rest of its section is
 * accepted and dropped.
 */
#include "render/port/texture_resolver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/host/host.h"
#include "platform/pc/fatal_error.h"
#include "render/pc/device_manager.h"
#include "render/pc/device_texture.h"

namespace {

constexpr uint32_t kHeaderBytes = sizeof(TextureBlockHeader);

// snprintf cuts the line to the buffer, so a long problem text shortens the message and does no
// harm.
void Warn(uint32_t id, const char* problem) {
    char line[200];
    snprintf(line, sizeof line, "WARNING: texture %u %s; its slot stays without a texture\n", id, problem);
    HOST_DebugOutput(line);
}

// The most texels a section's bytes can decode to: the spread encoding makes
// at most 16 of a word; run-length words have no such bound (one run of
// three words may fill any texture).
uint64_t MostEncodedTexels(uint32_t flags, uint32_t sectionSize) {
    // Run-length is tested first, as in the decoder, so a texture with both flags set has no
    // bound. Plain texels have none either: they are stored as they arrive, and a short section
    // just fills less of the texture.
    if ((flags & kTexelsRunLength) || !(flags & kTexelsSpread7)) return UINT64_MAX;
    // A section holding 8 bytes behind its header has two words, so at most 32 texels: an 8 by 8
    // texture (64 texels) is refused. The size test keeps the unsigned subtraction from wrapping
    // on a section shorter than its header.
    return sectionSize > kHeaderBytes ? uint64_t(sectionSize - kHeaderBytes) / 4 * 16 : 0;
}

// Why a streamed header can make no texture; null when it can.
const char* HeaderProblem(const TextureBlockHeader& h, uint32_t sectionSize) {
    // Sizes of 0 go first, so the level count further down is never worked out for an empty
    // texture.
    if (!h.width || !h.height) return "has a width or height of 0";
    if (uint64_t(h.width) * h.height > MostEncodedTexels(h.flags, sectionSize))
        return "is larger than its section's encoded texels can fill";
    // Without a device manager the device limits are skipped, and a limit of 0 counts as no limit.
    if (const PCDeviceManager* manager = g_pcDeviceManager) {
        const HostGfxCaps& caps = manager->GetDeviceCaps();
        if ((caps.maxTextureWidth && h.width > caps.maxTextureWidth) ||
            (caps.maxTextureHeight && h.height > caps.maxTextureHeight))
            return "is larger than the device's textures";
    }
    if (h.levelsMinusOne + 1u > TEXBLOCK_MaxLevels(h.width, h.height)) return "has more levels than its size allows";
    if (!TEXBLOCK_IsTexelFormat(h.format)) return "has an unknown texel format";
    return nullptr;
}

}  // namespace

SectionResolver* TEXRES_Create() {
    return new TextureSectionResolver;
}

// Takes one reference for the caller either way, to be given back by Release or Abandon. Whether
// the id counts as loaded is read from the map alone, and the map is filled here, before the first
// byte arrives.
uint32_t TextureSectionResolver::Begin(uint32_t id, uint16_t, uint32_t size, bool* alreadyLoaded) {
    if (id >= kTextureIdCount) PC_FatalError("Texture section id %u is outside the 13-bit texture ids\n", id);
    if (g_textureIdMap[id] != kTextureIdUnmapped) {
        const uint32_t slot = g_textureIdMap[id];
        GFX_AddSlotRef(int32_t(slot));
        *alreadyLoaded = true;
        return slot;
    }
    // A new slot starts with a count of 0, so the reference added below makes it 1.
    const int32_t slot = GFX_AllocTextureSlot();
    g_textureIdMap[id] = uint16_t(slot);
    GFX_AddSlotRef(slot);
    Stream& stream = m_streams[slot];
    // The slot number may have served another id before; its leftover bytes and progress must not
    // leak into this section.
    DropGathered(stream);
    stream.state = 0;
    stream.headerBytes = 0;
    stream.id = id;
    stream.size = size;
    *alreadyLoaded = false;
    return uint32_t(slot);
}

void TextureSectionResolver::Reuse(uint32_t handle, uint32_t id, uint32_t size) {
    if (!GFX_IsSlotNumber(handle)) return;
    // Keeping the slot reserved leaves its number taken and its reference count as it was, so
    // words already remapped to this slot stay valid while the new texture streams in.
    GFX_FreeTextureSlot(int32_t(handle), true);
    Stream& stream = m_streams[handle];
    DropGathered(stream);
    stream.state = 0;
    stream.headerBytes = 0;
    stream.id = id;
    stream.size = size;
}

void TextureSectionResolver::Release(uint32_t handle) {
    // A count already at 0 must stop here: GFX_ReleaseSlotRef answers 0 for it as well, and a
    // surplus release would free the slot a second time.
    if (!GFX_IsSlotNumber(handle) || GFX_GetSlotRefCount(int32_t(handle)) == 0) return;
    if (GFX_ReleaseSlotRef(int32_t(handle)) > 0) return;
    GFX_FreeTextureSlot(int32_t(handle), false);
    Stream& stream = m_streams[handle];
    DropGathered(stream);
    // The map entry is cleared only while it still names this slot; an id bound to another slot
    // since then keeps its entry.
    if (stream.id < kTextureIdCount && g_textureIdMap[stream.id] == handle)
        g_textureIdMap[stream.id] = kTextureIdUnmapped;
}

void TextureSectionResolver::Abandon(uint32_t handle) {
    Release(handle);
}

void TextureSectionResolver::DropGathered(Stream& stream) {
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity
    // for as long as the resolver lives.
    std::vector<uint8_t>().swap(stream.gathered);
    stream.gatheredOffset = 0;
    stream.encoded = false;
}

// Plain texels at offset of the texel layout. Pieces that follow one another
// are gathered; every level they complete goes to the texture in one write.
// A piece that does not follow on writes what was gathered first.
void TextureSectionResolver::GatherTexels(uint32_t slot, const uint8_t* bytes, uint32_t length, uint32_t offset) {
    Stream& stream = m_streams[slot];
    const uint32_t* ends = stream.levelEnds;
    // Without level ends the total is 0, and the piece is dropped by the next test.
    const uint32_t total = stream.levelCount ? ends[stream.levelCount - 1] : 0;
    if (offset >= total) return;
    length = std::min(length, total - offset);
    if (!stream.gathered.empty() && stream.gatheredOffset + stream.gathered.size() != offset)
        WriteGathered(slot, uint32_t(stream.gathered.size()));
    // Grows only with the bytes the file delivers: a header may claim a
    // level far larger than the file holds.
    if (stream.gathered.empty()) stream.gatheredOffset = offset;
    stream.gathered.insert(stream.gathered.end(), bytes, bytes + length);
    const uint32_t end = stream.gatheredOffset + uint32_t(stream.gathered.size());
    // The last level end the gathered bytes reach.
    const uint32_t* past = std::upper_bound(ends, ends + stream.levelCount, end);
    // With level ends 256, 320 and 336 and 300 bytes gathered from offset 0, past points at 320
    // and past[-1] is 256: 256 bytes are written and 44 stay. At 310 bytes past[-1] is still 256,
    // which is now the gathered offset, so nothing is written. When past equals ends not even the
    // first level is complete, and past[-1] would lie before the array.
    if (past != ends && past[-1] > stream.gatheredOffset) WriteGathered(slot, past[-1] - stream.gatheredOffset);
}

// The first count gathered bytes to the texture; the rest stays gathered.
void TextureSectionResolver::WriteGathered(uint32_t slot, uint32_t count) {
    // count must not exceed the gathered bytes. The offset moves on by the same amount, so it
    // keeps naming the place of the first byte still held.
    Stream& stream = m_streams[slot];
    GFX_WriteSlotTexels(int32_t(slot), stream.gatheredOffset, stream.gathered.data(), count);
    stream.gathered.erase(stream.gathered.begin(), stream.gathered.begin() + count);
    stream.gatheredOffset += count;
}

void TextureSectionResolver::StartTexture(uint32_t slot) {
    Stream& stream = m_streams[slot];
    const TextureBlockHeader& h = stream.header;
    // Set before the header is judged: a refused header counts as read, so later pieces are not
    // taken for header bytes and Loaded does not warn a second time.
    stream.state = 1;
    stream.keptValue = h.word8;
    stream.levelCount = 0;
    if (const char* problem = HeaderProblem(h, stream.size)) {
        Warn(stream.id, problem);
        // Frees the texture but not the slot, whose references are still held. The missing device
        // texture is what makes Receive and Loaded pass over the remaining texels.
        GFX_FreeTextureSlot(int32_t(slot), true);
        return;
    }
    GFX_CreateSlotTexture(int32_t(slot), h.width, h.height, h.format, h.levelsMinusOne, h.flags, false);
    stream.encoded = (h.flags & (kTexelsRunLength | kTexelsSpread7)) != 0;
    if (const PCDeviceTexture* texture = g_textureSlots[slot].deviceTexture) {
        const uint32_t total = texture->TotalSize();
        // Each level end is the offset from which the next one is asked: levels of 256, 64 and 16
        // bytes give 256, 320 and 336. The loop also stops when the array is full.
        for (uint32_t end = 0; end < total && stream.levelCount < std::size(stream.levelEnds);)
            stream.levelEnds[stream.levelCount++] = end = texture->LevelEnd(end);
    }
}

// Every path accepts the whole piece. Header bytes are placed by how many came before, not by
// offset, so the header's pieces must arrive in order.
uint32_t TextureSectionResolver::Receive(uint32_t handle, const void* data, uint32_t length, uint32_t offset) {
    if (!GFX_IsSlotNumber(handle)) return length;
    Stream& stream = m_streams[handle];
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Offset 0 starts the section over, whatever was received before.
    if (offset == 0) {
        DropGathered(stream);
        stream.state = 0;
        stream.headerBytes = 0;
    }
    uint32_t used = 0;
    if (stream.state == 0) {
        // A header may come in pieces.
        const uint32_t n = std::min(kHeaderBytes - stream.headerBytes, length);
        memcpy(reinterpret_cast<uint8_t*>(&stream.header) + stream.headerBytes, bytes, n);
        stream.headerBytes += n;
        used = n;
        if (stream.headerBytes < kHeaderBytes) return used;
        StartTexture(handle);
    }
    const uint32_t n = length - used;
    // offset counts from the start of the section, header included. The piece that completes the
    // header yields texel offset 0; a later one at kHeaderBytes + 100 yields 100.
    const uint32_t texelOffset = offset + used - kHeaderBytes;
    if (!n || !g_textureSlots[handle].deviceTexture) return length;
    // Encoded bytes are appended in order of arrival without a look at their offset, so they have
    // to come in sequence.
    if (stream.encoded)
        stream.gathered.insert(stream.gathered.end(), bytes + used, bytes + length);
    else
        GatherTexels(handle, bytes + used, n, texelOffset);
    return length;
}

void TextureSectionResolver::Loaded(uint32_t handle, const SectionHeader&) {
    if (!GFX_IsSlotNumber(handle)) return;
    Stream& stream = m_streams[handle];
    if (stream.state == 0) {
        Warn(stream.id, "ends inside its header");
        return;
    }
    if (g_textureSlots[handle].deviceTexture) {
        // The encoded size says nothing about the decoded one, so the header's width and height go
        // along to size the decoder's output.
        if (stream.encoded)
            GFX_UpdateSlotTexture(int32_t(handle), stream.gathered.data(), uint32_t(stream.gathered.size()),
                                  stream.header.width, stream.header.height);
        else if (!stream.gathered.empty())
            WriteGathered(handle, uint32_t(stream.gathered.size()));  // a section ending inside a level
    }
    DropGathered(stream);
}

uint32_t TextureSectionResolver::GetUseCount(uint32_t handle) {
    return GFX_GetSlotRefCount(int32_t(handle));
}

uint32_t TextureSectionResolver::Lookup(uint32_t id) {
    return GFX_MapTextureId(id);
}

uint32_t TextureSectionResolver::GetKeptValue(uint32_t handle) const {
    // StartTexture stores the value before it judges the header, so a refused header leaves its
    // value here too.
    return GFX_IsSlotNumber(handle) ? m_streams[handle].keptValue : 0;
}

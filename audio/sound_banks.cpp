/*
 * Loads sound banks from section data that arrives in pieces and turns each into a driver sample.
 * Begin claims a table entry, Receive gathers the header and then the sample bytes, and the last
 * byte triggers creation of the sample. Entries are counted by reference: a repeated Begin adds a
 * holder, and Release empties the entry when the last one goes. The section id serves as both
 * table index and handle.
 */
#include "audio/sound_banks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/driver/sound_driver.h"
#include "audio/sound_records.h"
#include "core/memory/heap.h"
#include "platform/host/host.h"

namespace {

SoundBankEntry g_banks[kSoundBankLimit];

// Can be called repeatedly, since the pointer is cleared after the free. The header count stays,
// so a finished bank does not start parsing again.
void FreeParse(SoundBankEntry& e) {
    if (e.data) SECTION_GetHeap()->Free(e.data);
    e.data = nullptr;
    e.dataBytes = 0;
}

void Finish(SoundBankEntry& e) {
    SoundBankHeader header;
    memcpy(&header, e.header, sizeof header);
    e.sample = SNDDRV_CreateSample(e.data, e.dataSize, header.loopStart, header.loopEnd);
    FreeParse(e);
}

}  // namespace

SoundBankEntry* SOUND_GetBankEntry(uint32_t index) {
    return index < kSoundBankLimit ? &g_banks[index] : nullptr;
}

SoundBankResolver* SoundBankResolver::Create() {
    return new SoundBankResolver;
}

uint32_t SoundBankResolver::Begin(uint32_t id, uint16_t, uint32_t size, bool* alreadyLoaded) {
    // Id 0 is refused because Lookup returns 0 for a bank that is not there.
    SoundBankEntry* e = id != 0 ? SOUND_GetBankEntry(id) : nullptr;
    if (!e || size < sizeof(SoundBankHeader)) {
        char text[160];
        snprintf(text, sizeof text, "WARNING: sound bank %u of %u bytes is refused: %s\n", id, size,
                 e ? "it cannot hold its 12-byte header" : "its id lies outside the bank table");
        HOST_DebugOutput(text);
        *alreadyLoaded = true;
        return kSectionNoHandle;
    }
    // A bank still being gathered also counts as loaded here; the second holder shares the entry.
    if (e->referenceCount != 0) {
        ++e->referenceCount;
        *alreadyLoaded = true;
        return id;
    }
    *e = SoundBankEntry{};
    // The size includes the header: a section of 1012 bytes leaves 1000 bytes of sample.
    e->dataSize = size - uint32_t(sizeof(SoundBankHeader));
    e->referenceCount = 1;
    *alreadyLoaded = false;
    return id;
}

void SoundBankResolver::Release(uint32_t handle) {
    SoundBankEntry* e = SOUND_GetBankEntry(handle);
    if (!e || e->referenceCount <= 0) return;
    if (--e->referenceCount > 0) return;
    FreeParse(*e);
    SNDDRV_FreeSample(e->sample);
    *e = SoundBankEntry{};
}

// Returns how many bytes it consumed. For an entry nobody holds it claims the full length, so the
// data is skipped.
uint32_t SoundBankResolver::Receive(uint32_t handle, const void* data, uint32_t length, uint32_t) {
    SoundBankEntry* e = SOUND_GetBankEntry(handle);
    if (!e || e->referenceCount <= 0) return length;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t used = 0;
    if (e->headerBytes < sizeof e->header) {
        // The header may be split between calls: after 5 bytes, the next call takes at most 7
        // more.
        const uint32_t n = std::min<uint32_t>(uint32_t(sizeof e->header) - e->headerBytes, length);
        memcpy(e->header + e->headerBytes, bytes, n);
        e->headerBytes += n;
        used += n;
        if (e->headerBytes < sizeof e->header) return used;
        SoundBankHeader header;
        memcpy(&header, e->header, sizeof header);
        e->sampleRate = header.sampleRate;
        // With no sample bytes to wait for, the bank must be finished here, as the completion test
        // at the end would not be reached.
        if (e->dataSize == 0) {
            Finish(*e);
            return used;
        }
        // Gathered here rather than waiting for the reader to hold the whole
        // sample at once, which it cannot for samples larger than its buffer.
        e->data = static_cast<uint8_t*>(SECTION_GetHeap()->Allocate(e->dataSize, 0));
    }
    // No buffer means the sample is already made or the allocation gave nothing; the remaining
    // bytes are swallowed.
    if (!e->data) return length;
    // Limited by both the input left and the space left. For 1000 sample bytes, a first piece of
    // 600 gives 588 after the header, and the next 600 gives only 412.
    const uint32_t n = std::min(length - used, e->dataSize - e->dataBytes);
    memcpy(e->data + e->dataBytes, bytes + used, n);
    e->dataBytes += n;
    used += n;
    if (e->dataBytes == e->dataSize) Finish(*e);
    return used;
}

void SoundBankResolver::Abandon(uint32_t handle) {
    // The data being gathered is the abandoned file's own only when no other
    // file holds the bank.
    SoundBankEntry* e = SOUND_GetBankEntry(handle);
    if (e && e->referenceCount == 1) FreeParse(*e);
    // With two holders this only lowers the count to 1, and gathering can go on.
    Release(handle);
}

// Gives the table entry, not the sample bytes, and GetSize matches that. It may be non-null before
// the sample exists.
void* SoundBankResolver::GetData(uint32_t handle) {
    SoundBankEntry* e = SOUND_GetBankEntry(handle);
    return e && e->referenceCount > 0 ? e : nullptr;
}

uint32_t SoundBankResolver::GetSize(uint32_t handle) {
    SoundBankEntry* e = SOUND_GetBankEntry(handle);
    return e && e->referenceCount > 0 ? uint32_t(sizeof(SoundBankEntry)) : 0;
}

uint32_t SoundBankResolver::GetUseCount(uint32_t handle) {
    SoundBankEntry* e = SOUND_GetBankEntry(handle);
    return e && e->referenceCount > 0 ? uint32_t(e->referenceCount) : 0;
}

uint32_t SoundBankResolver::Lookup(uint32_t id) {
    SoundBankEntry* e = SOUND_GetBankEntry(id);
    return e && e->referenceCount > 0 ? id : 0;
}

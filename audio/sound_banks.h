#pragma once
#include <cstdint>

#include "core/resources/section_resolver.h"

struct DriverSample;

// The loaded sound banks, one entry per bank index (the id of the bank's
// section, 1 to kSoundBankLimit - 1). A bank is loaded once and counted per
// file that carries it; its sample goes with its last release.
constexpr uint32_t kSoundBankLimit = 4096;

struct SoundBankEntry {
    int32_t referenceCount;
    DriverSample* sample;  // null until the data is complete
    uint32_t sampleRate;
    uint32_t dataSize;  // ADPCM bytes behind the header
    // Parsing while the section streams in.
    uint8_t header[12];
    uint32_t headerBytes;
    uint8_t* data;  // the ADPCM gathered so far, from the game's heap
    uint32_t dataBytes;
};

// The entry of a bank index, loaded or not; null outside the table.
SoundBankEntry* SOUND_GetBankEntry(uint32_t index);

// The resolver of sound-bank sections (type 6). The handle is the bank
// index. A section under 12 bytes or with an id outside the table is
// refused with a warning (passed over as if loaded; its release does
// nothing). The sample data is gathered as it arrives and decoded once
// whole.
class SoundBankResolver final : public SectionResolver {
public:
    static SoundBankResolver* Create();

    uint32_t Begin(uint32_t id, uint16_t tag, uint32_t size, bool* alreadyLoaded) override;
    void Release(uint32_t handle) override;
    uint32_t Receive(uint32_t handle, const void* data, uint32_t length, uint32_t offset) override;
    void Abandon(uint32_t handle) override;
    // The entry of a loaded bank (its section's bytes are not kept), and the
    // entry's size.
    void* GetData(uint32_t handle) override;
    // Its data is the bank's entry, not the file's bytes.
    bool HoldsSectionBytes() const override { return false; }
    uint32_t GetSize(uint32_t handle) override;
    uint32_t GetUseCount(uint32_t handle) override;
    uint32_t Lookup(uint32_t id) override;
};

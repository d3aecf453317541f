#pragma once
#include <cstdint>
#include <vector>

#include "core/resources/section_resolver.h"
#include "render/pc/texture_block.h"
#include "render/port/texture_slots.h"

// Texture sections (type 5): each texture id gets a texture slot, which is
// the handle and what relocations fill texture fields with. A section is a
// texture block header and the levels' texels, streamed into the slot's
// texture as they arrive; textures keep no bytes in section memory. Encoded
// texels (format flags bits 3 and 4) are gathered and decoded once the
// section is complete. On a language change the old texture stays in its
// slot until the new language's texture of the same id streams into it.
class TextureSectionResolver final : public SectionResolver {
public:
    // A section id past the 13-bit texture ids is fatal.
    uint32_t Begin(uint32_t id, uint16_t tag, uint32_t size, bool* alreadyLoaded) override;
    void Reuse(uint32_t handle, uint32_t id, uint32_t size) override;
    void Release(uint32_t handle) override;
    uint32_t Receive(uint32_t handle, const void* data, uint32_t length, uint32_t offset) override;
    void Loaded(uint32_t handle, const SectionHeader& header) override;
    void Abandon(uint32_t handle) override;
    bool KeepsUntilReplaced() const override { return true; }
    void* GetData(uint32_t) override { return nullptr; }
    uint32_t GetSize(uint32_t) override { return 0; }
    uint32_t GetUseCount(uint32_t handle) override;
    // The slot of a texture id: 0 for id 0 and for ids no slot holds.
    uint32_t Lookup(uint32_t id) override;

    // The header value at byte 8 of a slot's last header.
    uint32_t GetKeptValue(uint32_t handle) const;

private:
    struct Stream {
        uint32_t state;  // 0: gathering the header, 1: texels
        uint32_t id;
        uint32_t size;  // the section's bytes, header included
        uint32_t headerBytes;
        TextureBlockHeader header;
        uint32_t keptValue;
        bool encoded;
        std::vector<uint8_t> gathered;  // encoded texels, until the section is complete
    };
    void StartTexture(uint32_t slot);
    void DropGathered(Stream& stream);

    Stream m_streams[kTextureSlotCount];
};

// The resolver of texture sections for the section loader's registry.
SectionResolver* TEXRES_Create();

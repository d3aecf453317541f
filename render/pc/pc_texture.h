#pragma once
#include <cstdint>

#include "render/pc/render_resource.h"

class PCDeviceTexture;

// Format classes of a texture, as the renderer groups them.
enum TextureFormatClass : uint32_t {
    TEXCLASS_OTHER = 0,
    TEXCLASS_16_ALPHA = 1,  // A1R5G5B5, A4R4G4B4
    TEXCLASS_16 = 2,        // R5G6B5, X1R5G5B5
    TEXCLASS_32 = 4,        // X8R8G8B8
    TEXCLASS_32_ALPHA = 5,  // A8R8G8B8
    TEXCLASS_DXT1 = 10,
    TEXCLASS_DXT_ALPHA = 11,  // DXT2 to DXT5
};

// A texture of the renderer: one device texture (owned) and the flags of its
// block, whose bits 0 to 2 say which axes repeat. Release defers its
// destruction to the end of the renderer's frame, so primitives queued in the
// frame may still draw with it.
class PCTexture : public PCRenderResource {
public:
    // From a texture block of length bytes, which must come from the global
    // allocator: it is freed here. A block that is not whole (wrong magic, a
    // header naming no texel format, levels its size cannot have, or fewer
    // bytes than its levels need) is fatal.
    PCTexture(void* block, uint32_t length, PCRenderDevice* renderer);
    // Around a device texture, which the texture then owns.
    PCTexture(PCDeviceTexture* texture, PCRenderDevice* renderer, uint16_t flags);
    ~PCTexture() override;

    // Bytes used: the texels of every level plus this object; 4 without a
    // device texture.
    uint32_t GetSize() const;
    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    TextureFormatClass GetFormatClass() const;

    PCDeviceTexture* GetDeviceTexture() const { return m_texture; }
    uint32_t GetFlags() const { return m_flags; }
    // Bit 0 U, bit 1 V, bit 2 W repeat; clear bits clamp.
    uint32_t GetWrapBits() const { return m_flags & 7; }

private:
    uint32_t m_flags;
    PCDeviceTexture* m_texture = nullptr;
};

/*
 * Turns a texture block, a header followed by its texels, into an owned device texture, and
 * answers size and format questions from that texture. The block constructor checks the header
 * before it creates or copies anything, so corrupt data ends in a fatal error instead of a read
 * past the block. The queries accept a missing device texture and return fixed values for it.
 */
#include "render/pc/pc_texture.h"

#include "core/memory/allocator.h"
#include "platform/host/gfx_device.h"
#include "platform/pc/fatal_error.h"
#include "render/pc/device_texture.h"
#include "render/pc/texture_block.h"

namespace {

// Textures of the renderer may be sampled with any filter the device has.
constexpr uint32_t kTextureFilterLevel = 18;

// Being noreturn, this lets the constructor use the header after each check without another way
// out.
[[noreturn]] void Corrupt() {
    PC_RaiseFatalError("Corrupt texture data passed into PCTexture constructor!");
}

}  // namespace

PCTexture::PCTexture(void* block, uint32_t length, PCRenderDevice* renderer) : PCRenderResource(renderer) {
    if (!block || length < sizeof(TextureBlockHeader)) Corrupt();
    const TextureBlockHeader* header = static_cast<const TextureBlockHeader*>(block);
    if (header->magic != kTextureBlockMagic) Corrupt();
    const uint32_t levels = header->levelsMinusOne + 1u;
    const uint32_t bytes = TEXBLOCK_TexelBytes(header->format, header->width, header->height, levels);
    // The first check made length at least the header's size, so this subtraction cannot wrap.
    // Bytes left over after the last level are accepted.
    if (!bytes || levels > TEXBLOCK_MaxLevels(header->width, header->height) ||
        length - sizeof(TextureBlockHeader) < bytes)
        Corrupt();
    m_flags = header->flags;
    m_texture =
        new PCDeviceTexture(header->width, header->height, header->format, levels, TEXKIND_STATIC, kTextureFilterLevel);
    m_texture->WriteTexels(header + 1, 0, m_texture->TotalSize());
    // The header pointer points into the block, so the block goes only after the last read of
    // flags, format and texels.
    MEM_Free(block);
}

PCTexture::PCTexture(PCDeviceTexture* texture, PCRenderDevice* renderer, uint16_t flags)
    : PCRenderResource(renderer), m_flags(flags), m_texture(texture) {
}

PCTexture::~PCTexture() {
    PCDeviceTexture::Delete(m_texture);
}

uint32_t PCTexture::GetSize() const {
    return m_texture ? m_texture->TotalSize() + uint32_t(sizeof *this) : 4;
}

uint32_t PCTexture::GetWidth() const {
    return m_texture ? m_texture->GetWidth() : 0;
}

uint32_t PCTexture::GetHeight() const {
    return m_texture ? m_texture->GetHeight() : 0;
}

TextureFormatClass PCTexture::GetFormatClass() const {
    if (!m_texture) return TEXCLASS_OTHER;
    switch (m_texture->GetFormat()) {
        case HOST_FMT_DXT1:
            return TEXCLASS_DXT1;
        case HOST_FMT_DXT2:
        case HOST_FMT_DXT3:
        case HOST_FMT_DXT4:
        case HOST_FMT_DXT5:
            return TEXCLASS_DXT_ALPHA;
        case HOST_FMT_A8R8G8B8:
            return TEXCLASS_32_ALPHA;
        case HOST_FMT_X8R8G8B8:
            return TEXCLASS_32;
        case HOST_FMT_R5G6B5:
        case HOST_FMT_X1R5G5B5:
            return TEXCLASS_16;
        case HOST_FMT_A1R5G5B5:
        case HOST_FMT_A4R4G4B4:
            return TEXCLASS_16_ALPHA;
        // Formats outside the groups above share this class with a missing device texture.
        default:
            return TEXCLASS_OTHER;
    }
}

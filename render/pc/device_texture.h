#pragma once
#include <cstdint>

#include "platform/host/gfx_device.h"
#include "render/pc/device_manager.h"

// A device texture that outlives its device: it makes its texture whenever a
// device is ready and drops it when the device goes, keeping ordinary
// textures' texels in memory meanwhile. Where the device cannot store the
// texels' format the texture is made in a substitute and the texels are
// converted (DXT blocks decoded) on the way in.

enum TextureKind : uint32_t {
    TEXKIND_STATIC = 0,  // kept in memory across a lost device
    TEXKIND_RENDER_TARGET = 1,
    TEXKIND_DEPTH = 2,
    TEXKIND_DYNAMIC = 3,  // rewritten every frame
};

class PCRenderSurface;
class PCDepthSurface;

class PCDeviceTexture : public PCDeviceListener {
public:
    // The texels' layout follows the size given here: its levels one after
    // the other, rows packed (TotalSize bytes). Render kinds with format 0
    // take the adapter's back-buffer format. filterLevel is the best filter
    // the texture may be sampled with.
    PCDeviceTexture(uint32_t width, uint32_t height, uint32_t format, uint32_t levelCount, uint32_t kind,
                    uint32_t filterLevel);
    ~PCDeviceTexture() override;

    bool OnDeviceReady() override;
    void OnDeviceLost() override;

    HostGfxTexture* GetTexture() const { return m_texture; }
    void SetFilterLevel(uint32_t level);
    // Destroys the texture; nothing for null.
    static void Delete(PCDeviceTexture* texture);

    void SetTexels(const void* source);
    // Writes count bytes of the texel layout from offset on; a null source
    // writes zeros.
    void WriteTexels(const void* source, uint32_t offset, uint32_t count);
    uint32_t TotalSize() const;
    // Where the level holding byte offset of the texel layout ends;
    // TotalSize for offsets past the levels.
    uint32_t LevelEnd(uint32_t offset) const;

    // Level 0 for writing; null (and the device dropped) when it cannot be
    // locked. The pitch holds until Unlock.
    void* Lock();
    void Unlock();

    uint32_t GetLockPitch() const { return m_lockPitch; }
    // The device texture's size, which power-of-two rounding and the device's
    // limits may have changed.
    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    uint32_t GetFormat() const { return m_format; }
    uint32_t GetFilterLevel() const { return m_filterLevel; }
    bool HasSystemCopy() const { return m_systemCopy != nullptr; }
    // The surface drawn into: render-target textures' colour surface, depth
    // textures' depth surface; null for other kinds.
    PCRenderSurface* GetRenderSurface() const { return m_renderSurface; }
    PCDepthSurface* GetDepthSurface() const { return m_depthSurface; }
    HostGfxSurface* GetLevelSurface() const { return m_levelSurface; }

private:
    bool UsesSubstitute() const;
    uint8_t* SystemCopy();
    void FreeSystemCopy();
    void ReleaseDeviceObjects();
    void ReadBack();
    void WriteTexelRange(const uint8_t* source, uint32_t offset, uint32_t count);
    void WriteLevel(const uint8_t* levelStart, uint32_t offset, uint32_t count, uint32_t width, uint32_t height,
                    uint32_t level);

    uint32_t m_filterLevel;
    uint32_t m_lockPitch = 0;
    uint32_t m_width, m_height;
    // The size the program supplies texels for; the texel layout follows it.
    uint32_t m_sourceWidth, m_sourceHeight;
    uint32_t m_format;
    uint32_t m_levelCount;
    uint32_t m_kind;
    uint8_t* m_systemCopy = nullptr;
    uint32_t m_systemCopySize = 0;
    HostGfxSurface* m_levelSurface = nullptr;
    HostGfxTexture* m_texture = nullptr;
    bool m_formatHeld = false;
    PCRenderSurface* m_renderSurface = nullptr;
    PCDepthSurface* m_depthSurface = nullptr;
};

// One dynamic texture where the device has them (and the setting allows),
// else a number of plain ones of which the user picks the one to draw into.
class PCDynamicTextureRing : public PCDeviceListener {
public:
    PCDynamicTextureRing(uint32_t width, uint32_t height, uint32_t format, uint32_t count, uint32_t filterLevel);
    ~PCDynamicTextureRing() override;

    bool OnDeviceReady() override;
    void OnDeviceLost() override;

    HostGfxTexture* GetTexture() const { return m_current ? m_current->GetTexture() : nullptr; }
    void SetFilterLevel(uint32_t level);
    PCDeviceTexture* GetCurrent() const { return m_current; }
    // The array's textures; null while the ring holds one dynamic texture.
    PCDeviceTexture* const* GetTextures() const { return m_textures; }
    uint32_t GetTextureCount() const { return m_textureCount; }
    void SetCurrent(PCDeviceTexture* texture) { m_current = texture; }

private:
    uint32_t m_filterLevel;
    uint32_t m_width, m_height, m_format;
    uint32_t m_textureCount;
    PCDeviceTexture* m_current = nullptr;
    PCDeviceTexture** m_textures = nullptr;
};

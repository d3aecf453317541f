#pragma once
#include <cstdint>
#include <vector>

#include "render/pc/device_texture.h"

class PCRenderTargetPool;
class PCRenderSurface;
class PCDepthSurface;

// A 32-bit colour texture drawn into, shared through its pool: a pass takes
// one of the size it needs and releases it, and the released target waits in
// its size's free list for the next pass.
class PCRenderTarget : public PCDeviceTexture {
public:
    PCRenderTarget(PCRenderTargetPool* pool, uint32_t width, uint32_t height);

    void AddRef() { ++m_referenceCount; }
    // At no references the target goes back to its pool's free list.
    void Release();
    uint32_t GetReferenceCount() const { return m_referenceCount; }

private:
    uint32_t m_referenceCount = 1;
    PCRenderTargetPool* m_pool;
};

// The renderer's render targets by size, with the anti-aliased colour
// surface and the reflection view's depth surface.
class PCRenderTargetPool {
public:
    struct SizeEntry {
        uint32_t width, height;
        std::vector<PCRenderTarget*> all;
        std::vector<PCRenderTarget*> free;
    };

    void Init();
    // (Re)builds the pool for a frame size and the settings; nothing when
    // the size and every setting that counts are unchanged.
    void Configure(uint32_t width, uint32_t height, bool effectsRequested);
    // A target of exactly that size (0 counts as 1) with one reference for the caller.
    PCRenderTarget* GetTarget(uint32_t width, uint32_t height);
    // Destroys every target and both surfaces; the size entries stay.
    void ReleaseAll();
    void Destroy();

    // Called by a target at no references.
    void Return(PCRenderTarget* target);

    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    PCRenderSurface* GetAntiAliasedSurface() const { return m_aaSurface; }
    PCDepthSurface* GetReflectionDepth() const { return m_reflectionDepth; }
    const std::vector<SizeEntry>& GetSizes() const { return m_sizes; }

private:
    SizeEntry* Entry(uint32_t width, uint32_t height);
    void PreCreate(uint32_t width, uint32_t height, uint32_t count);

    uint32_t m_width = 0, m_height = 0;
    PCRenderSurface* m_aaSurface = nullptr;
    PCDepthSurface* m_reflectionDepth = nullptr;
    std::vector<SizeEntry> m_sizes;
    bool m_configured = false;
    bool m_antiAliasing = false;
    bool m_reflections = false;
    bool m_halfSize = false;
    bool m_shaderPath = false;
    bool m_depthOfField = false;
};

// The device has vertex and pixel shader 3.0.
bool PC_DeviceHasShaderModel3(const HostGfxCaps& caps);

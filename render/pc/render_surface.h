#pragma once
#include <cstdint>

#include "platform/host/gfx_device.h"
#include "render/pc/device_manager.h"

enum RenderSurfaceKind : uint32_t {
    SURFACE_OWN = 0,      // a render target of its own
    SURFACE_TEXTURE = 1,  // level 0 of a render-target texture
    SURFACE_WINDOW = 2,   // the back buffer of a present window
};

// Ordinary drawing uses the front 98% of the depth range, the far layer (the
// sky) the last 2%.
constexpr float kFarLayerStart = 0.98f;

// A colour surface with its viewport; drawing goes to the one the device
// manager has bound.
class PCRenderSurface : public PCDeviceListener {
public:
    // format 0: the adapter's back-buffer format. A size of 0 becomes 1.
    PCRenderSurface(uint32_t width, uint32_t height, uint32_t kind, uint32_t format, bool multisampled);
    ~PCRenderSurface() override;

    bool OnDeviceReady() override;
    void OnDeviceLost() override;

    HostGfxSurface* GetSurface() const { return m_surface; }
    // Kinds 1 and 2: the owner hands over its surface (null takes it back);
    // the viewport becomes the whole surface.
    void Attach(HostGfxSurface* surface);
    // Sends the viewport when this surface is the bound render target.
    void ApplyViewport();
    // Clears to the colour when this surface is the bound render target.
    void Clear(uint32_t colour);

    void SetSize(uint32_t width, uint32_t height);
    void ResetViewport();
    void SetViewport(const HostViewport& viewport) { m_viewport = viewport; }
    const HostViewport& GetViewport() const { return m_viewport; }
    void SetFarLayer(bool on) { m_farLayer = on; }
    void SetFullDepth(bool on) { m_fullDepth = on; }
    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    uint32_t GetKind() const { return m_kind; }

private:
    uint32_t m_width, m_height;
    uint32_t m_kind;
    uint32_t m_format;
    bool m_multisampled;
    HostGfxSurface* m_surface = nullptr;
    HostViewport m_viewport;
    bool m_farLayer = false;
    bool m_fullDepth = false;
};

// A depth-stencil surface: its own, or one its owner (a depth texture or a
// present window) supplies.
class PCDepthSurface : public PCDeviceListener {
public:
    PCDepthSurface(uint32_t width, uint32_t height, bool multisampled, const void* owner);
    ~PCDepthSurface() override;

    bool OnDeviceReady() override;
    void OnDeviceLost() override;

    HostGfxSurface* GetSurface() const { return m_surface; }
    void Attach(HostGfxSurface* surface) { m_surface = surface; }
    void SetSize(uint32_t width, uint32_t height);
    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }

private:
    const void* m_owner;
    HostGfxSurface* m_surface = nullptr;
    uint32_t m_width, m_height;
    bool m_multisampled;
};

// The multisampling of surfaces made multisampled while anti-aliasing is on.
void RENDER_SurfaceMultisample(bool multisampled, uint32_t* type, uint32_t* quality);

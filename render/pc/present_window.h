#pragma once
#include <cstdint>

#include "platform/host/gfx_device.h"
#include "render/pc/device_manager.h"
#include "render/pc/render_surface.h"

// A window with the surfaces drawn for it: in full screen the device's own
// back buffer and depth buffer, in a window a swap chain of the window's
// size with a depth surface of its own.
class PCPresentWindow : public PCDeviceListener {
public:
    PCPresentWindow(void* window, uint32_t width, uint32_t height);
    ~PCPresentWindow() override;

    bool OnDeviceReady() override;
    void OnDeviceLost() override;
    // A size of 0 becomes 1; while the device is lost only the size is kept.
    void Resize(uint32_t width, uint32_t height);
    bool Present(const HostRect* sourceRect, const HostRect* destRect, void* overrideWindow);

    PCRenderSurface* GetRenderSurface() { return &m_renderSurface; }
    PCDepthSurface* GetDepthSurface() { return &m_depthSurface; }
    void* GetWindow() const { return m_window; }

private:
    PCRenderSurface m_renderSurface;
    PCDepthSurface m_depthSurface;
    HostGfxSwapChain* m_swapChain = nullptr;
    void* m_window;
};

/*
 * Ties a window to the surfaces drawn for it and rebuilds them as the device comes and goes.
 * OnDeviceReady begins with OnDeviceLost, so it can run again on a live window without keeping the
 * old surfaces. Resize releases the surfaces, stores the new size and rebuilds at once only while
 * the device is ready; otherwise a later OnDeviceReady in windowed mode uses the stored size.
 * Present returns false without a swap chain.
 */
#include "render/pc/present_window.h"

namespace {

bool AntiAliasing() {
    return g_pcDeviceManager && g_pcDeviceManager->GetSettings().antiAliasing != 0;
}

}  // namespace

PCPresentWindow::PCPresentWindow(void* window, uint32_t width, uint32_t height)
    : m_renderSurface(width, height, SURFACE_WINDOW, 0, AntiAliasing()),
      m_depthSurface(width, height, AntiAliasing(), this),
      m_window(window) {
    CreateIfReady();
}

PCPresentWindow::~PCPresentWindow() {
    OnDeviceLost();
}

bool PCPresentWindow::OnDeviceReady() {
    OnDeviceLost();
    PCDeviceManager* manager = g_pcDeviceManager;
    HostGfxDevice* device = manager->GetDevice();
    const AdapterInfo* adapter = manager->GetCurrentAdapter();
    device->EvictManagedResources();
    HostGfxSurface* depth = nullptr;
    if (!manager->GetSettings().fullscreen) {
        HostPresentParameters p = manager->GetPresentParameters();
        p.backBufferWidth = m_renderSurface.GetWidth();
        p.backBufferHeight = m_renderSurface.GetHeight();
        p.backBufferFormat = adapter->backBufferFormat;
        p.windowed = true;
        p.autoDepthStencil = false;
        m_swapChain = device->CreateAdditionalSwapChain(p, m_window);
        if (m_swapChain) {
            m_renderSurface.Attach(m_swapChain->GetBackBuffer());
            m_depthSurface.SetSize(m_renderSurface.GetWidth(), m_renderSurface.GetHeight());
            // Multisample type and quality come from the same parameters as the swap chain, so the
            // colour and depth surfaces match.
            depth =
                device->CreateDepthStencilSurface(m_depthSurface.GetWidth(), m_depthSurface.GetHeight(),
                                                  adapter->depthStencilFormat, p.multiSampleType, p.multiSampleQuality);
        }
    } else {
        m_swapChain = device->GetSwapChain(0);
        if (m_swapChain) {
            m_renderSurface.Attach(device->GetRenderTarget(0));
            m_depthSurface.SetSize(m_renderSurface.GetWidth(), m_renderSurface.GetHeight());
            depth = device->GetDepthStencilSurface();
        }
    }
    // A null depth is attached as well; the test below then fails the window, which needs its swap
    // chain, colour surface and depth surface together.
    m_depthSurface.Attach(depth);
    if (m_swapChain && m_renderSurface.GetSurface() && depth) return true;
    Fail();
    return false;
}

void PCPresentWindow::OnDeviceLost() {
    PCDeviceManager* manager = g_pcDeviceManager;
    // The manager lets go of this window's surfaces before they are released, so it holds no
    // binding to them.
    if (manager && manager->GetCurrentWindow() == this) manager->ClearBindings();
    m_renderSurface.OnDeviceLost();
    m_depthSurface.OnDeviceLost();
    if (m_swapChain) m_swapChain->Release();
    m_swapChain = nullptr;
}

void PCPresentWindow::Resize(uint32_t width, uint32_t height) {
    width = width ? width : 1;
    height = height ? height : 1;
    // Compared after the clamp above: a request for 0 by 0 on a 1 by 1 window keeps the surfaces
    // as they are.
    if (width == m_renderSurface.GetWidth() && height == m_renderSurface.GetHeight()) return;
    PCDeviceManager* manager = g_pcDeviceManager;
    if (manager && manager->GetCurrentWindow() == this) manager->ClearBindings();
    OnDeviceLost();
    m_renderSurface.OnDeviceLost();
    m_renderSurface.SetSize(width, height);
    m_depthSurface.SetSize(width, height);
    m_renderSurface.ResetViewport();
    if (!manager || manager->GetState() != DS_READY) return;
    if (OnDeviceReady() && manager->GetState() == DS_READY) m_renderSurface.OnDeviceReady();
}

bool PCPresentWindow::Present(const HostRect* sourceRect, const HostRect* destRect, void* overrideWindow) {
    return m_swapChain && m_swapChain->Present(sourceRect, destRect, overrideWindow);
}

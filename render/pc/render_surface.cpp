/*
 * Wraps the device's colour and depth-stencil surfaces in objects that can outlive a lost device.
 * OnDeviceReady creates the device surface from the stored size, format and multisampling, and
 * OnDeviceLost releases it; surfaces supplied by an owner arrive through Attach instead. A colour
 * surface also stores a viewport, which reaches the device only through ApplyViewport and only
 * while that surface is the bound render target.
 */
#include "render/pc/render_surface.h"

namespace {

uint32_t AtLeastOne(uint32_t size) {
    return size ? size : 1;
}

}  // namespace

// Both outputs are written before the test, so a plain surface, or one made with anti-aliasing
// off, gets type 0 and quality 0.
void RENDER_SurfaceMultisample(bool multisampled, uint32_t* type, uint32_t* quality) {
    *type = 0;
    *quality = 0;
    if (!multisampled || !g_pcDeviceManager->GetSettings().antiAliasing) return;
    *type = g_pcDeviceManager->GetPresentParameters().multiSampleType;
    *quality = g_pcDeviceManager->GetPresentParameters().multiSampleQuality;
}

// --- Colour surfaces ------------------------------------------------------------------

PCRenderSurface::PCRenderSurface(uint32_t width, uint32_t height, uint32_t kind, uint32_t format, bool multisampled)
    : m_width(AtLeastOne(width)),
      m_height(AtLeastOne(height)),
      m_kind(kind),
      m_format(format),
      m_multisampled(multisampled),
      m_viewport{0, 0, m_width, m_height, 0.0f, 1.0f} {
    CreateIfReady();
}

PCRenderSurface::~PCRenderSurface() {
    OnDeviceLost();
}

bool PCRenderSurface::OnDeviceReady() {
    if (m_kind == SURFACE_OWN) {
        // Drops a surface left from an earlier call, which would leak when m_surface is
        // overwritten below.
        OnDeviceLost();
        const AdapterInfo* adapter = g_pcDeviceManager->GetCurrentAdapter();
        uint32_t type, quality;
        RENDER_SurfaceMultisample(m_multisampled, &type, &quality);
        m_surface = g_pcDeviceManager->GetDevice()->CreateRenderTarget(
            m_width, m_height, m_format ? m_format : adapter->backBufferFormat, type, quality);
        if (!m_surface) {
            Fail();
            return false;
        }
    }
    ResetViewport();
    return true;
}

// Releases an attached surface as well, although Attach adds no reference; an owner that wants to
// keep its reference has to detach with null first.
void PCRenderSurface::OnDeviceLost() {
    if (m_surface) m_surface->Release();
    m_surface = nullptr;
}

void PCRenderSurface::Attach(HostGfxSurface* surface) {
    m_surface = surface;
    if (surface) {
        HostSurfaceDesc desc;
        surface->GetDesc(&desc);
        SetSize(desc.width, desc.height);
    }
    ResetViewport();
}

// Changes only the stored numbers: an existing device surface keeps its size until OnDeviceReady
// creates it again, and the viewport waits for ResetViewport.
void PCRenderSurface::SetSize(uint32_t width, uint32_t height) {
    m_width = AtLeastOne(width);
    m_height = AtLeastOne(height);
}

// The whole surface; the depth range stays.
void PCRenderSurface::ResetViewport() {
    m_viewport = HostViewport{0, 0, m_width, m_height, m_viewport.minZ, m_viewport.maxZ};
}

void PCRenderSurface::ApplyViewport() {
    PCDeviceManager* manager = g_pcDeviceManager;
    if (!manager || manager->GetRenderTarget() != this || manager->GetState() != DS_READY) return;
    // Works on a copy, because scaling m_viewport itself would shrink the range again at each
    // call.
    HostViewport viewport = m_viewport;
    if (!m_fullDepth) {
        // With a depth range of 0 to 1, ordinary drawing gets 0 to 0.98 and the far layer 0.98 to
        // 1.
        if (m_farLayer)
            viewport.minZ = kFarLayerStart * viewport.maxZ;
        else
            viewport.maxZ = kFarLayerStart * viewport.maxZ;
    }
    manager->GetDevice()->SetViewport(viewport);
}

void PCRenderSurface::Clear(uint32_t colour) {
    PCDeviceManager* manager = g_pcDeviceManager;
    if (!manager || manager->GetRenderTarget() != this || !manager->GetDevice()) return;
    manager->GetDevice()->Clear(HOST_CLEAR_TARGET, colour, 0.0f, 0);
}

// --- Depth surfaces -------------------------------------------------------------------

PCDepthSurface::PCDepthSurface(uint32_t width, uint32_t height, bool multisampled, const void* owner)
    : m_owner(owner), m_width(AtLeastOne(width)), m_height(AtLeastOne(height)), m_multisampled(multisampled) {
    CreateIfReady();
}

PCDepthSurface::~PCDepthSurface() {
    OnDeviceLost();
}

bool PCDepthSurface::OnDeviceReady() {
    // An owner supplies the surface through Attach, so there is nothing to create and no failure
    // to report.
    if (m_owner) return true;
    OnDeviceLost();
    uint32_t type, quality;
    RENDER_SurfaceMultisample(m_multisampled, &type, &quality);
    m_surface = g_pcDeviceManager->GetDevice()->CreateDepthStencilSurface(
        m_width, m_height, g_pcDeviceManager->GetCurrentAdapter()->depthStencilFormat, type, quality);
    if (m_surface) return true;
    Fail();
    return false;
}

void PCDepthSurface::OnDeviceLost() {
    if (m_surface) m_surface->Release();
    m_surface = nullptr;
}

void PCDepthSurface::SetSize(uint32_t width, uint32_t height) {
    m_width = AtLeastOne(width);
    m_height = AtLeastOne(height);
}

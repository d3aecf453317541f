#include "platform/host/gfx_record.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "platform/host/gfx_texture_levels.h"

namespace {

bool Contains(const std::vector<uint32_t>& list, uint32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

class RecordSurface : public HostGfxSurface {
public:
    RecordSurface(RecordGfxSystem* system, const HostSurfaceDesc& desc, bool owned)
        : m_system(system), m_desc(desc), m_owned(owned) {}
    void GetDesc(HostSurfaceDesc* desc) const override { *desc = m_desc; }
    void Release() override {
        if (!m_owned) return;
        m_system->Note("ReleaseSurface %ux%u fmt=%u", m_desc.width, m_desc.height, m_desc.format);
        delete this;
    }
    // Level surfaces go with their texture.
    void Destroy() { delete this; }

private:
    RecordGfxSystem* m_system;
    HostSurfaceDesc m_desc;
    bool m_owned;
};

class RecordTexture : public HostLeveledTexture {
public:
    RecordTexture(RecordGfxSystem* system, RecordGfxDevice* device, uint32_t width, uint32_t height, uint32_t levels,
                  uint32_t usage, uint32_t format, uint32_t pool)
        : m_system(system), m_device(device) {
        const bool compressed = HOST_IsDxtFormat(format);
        for (uint32_t level = 0; level < levels; ++level) {
            RecordLevel stored;
            stored.width = std::max(width >> level, 1u);
            stored.height = std::max(height >> level, 1u);
            stored.pitch = HOST_RowBytes(format, stored.width) + (compressed ? 0 : system->rowPadding);
            stored.rows = HOST_RowCount(format, stored.height);
            stored.bytes.assign(size_t(stored.pitch) * stored.rows, 0);
            m_levels.push_back(std::move(stored));
            m_surfaces.push_back(
                new RecordSurface(system, HostSurfaceDesc{format, usage, pool, m_levels.back().width,
                                                          m_levels.back().height},
                                  false));
        }
        m_locked.assign(levels, false);
        ++m_device->liveTextures;
    }

    bool LockRect(uint32_t level, HostLockedRect* locked, uint32_t flags) override {
        m_system->Note("LockRect level=%u flags=0x%x", level, flags);
        if (level >= m_levels.size() || m_locked[level]) return false;
        m_locked[level] = true;
        locked->pitch = m_levels[level].pitch;
        locked->bits = m_levels[level].bytes.data();
        return true;
    }
    void UnlockRect(uint32_t level) override {
        m_system->Note("UnlockRect level=%u", level);
        if (level < m_locked.size()) m_locked[level] = false;
    }
    void Release() override {
        m_system->Note("ReleaseTexture");
        delete this;
    }
    const std::vector<RecordLevel>& Levels() const { return m_levels; }

private:
    ~RecordTexture() override {
        for (HostGfxSurface* surface : m_surfaces) static_cast<RecordSurface*>(surface)->Destroy();
        --m_device->liveTextures;
    }

    RecordGfxSystem* m_system;
    RecordGfxDevice* m_device;
    std::vector<RecordLevel> m_levels;
    std::vector<bool> m_locked;
};

}  // namespace

RecordAdapter RECORD_DefaultAdapter() {
    RecordAdapter a;
    snprintf(a.identifier.description, sizeof a.identifier.description, "Recording display");
    snprintf(a.identifier.driver, sizeof a.identifier.driver, "recording device");
    for (int i = 0; i < 16; ++i) a.identifier.deviceIdentifier[i] = uint8_t(0x10 + i);
    a.caps.textureCaps = HOST_TEXCAPS_MIPMAP;
    a.caps.caps2 = HOST_CAPS2_DYNAMIC_TEXTURES;
    a.caps.textureFilterCaps = HOST_FILTERCAPS_MINFPOINT | HOST_FILTERCAPS_MAGFPOINT | HOST_FILTERCAPS_MINFLINEAR |
                               HOST_FILTERCAPS_MAGFLINEAR | HOST_FILTERCAPS_MIPFLINEAR |
                               HOST_FILTERCAPS_MINFANISOTROPIC | HOST_FILTERCAPS_MAGFANISOTROPIC;
    a.caps.stretchRectFilterCaps = HOST_FILTERCAPS_MINFLINEAR | HOST_FILTERCAPS_MAGFLINEAR |
                                   HOST_FILTERCAPS_MINFPOINT | HOST_FILTERCAPS_MAGFPOINT;
    a.caps.maxAnisotropy = 16;
    a.caps.maxTextureWidth = 8192;
    a.caps.maxTextureHeight = 8192;
    a.caps.vertexShaderVersion = HOST_VertexShaderVersion(1, 1);
    a.caps.pixelShaderVersion = HOST_PixelShaderVersion(1, 4);
    a.displayFormats = {HOST_FMT_X8R8G8B8};
    a.renderTargetFormats = {HOST_FMT_A8R8G8B8, HOST_FMT_X8R8G8B8, HOST_FMT_R16F, HOST_FMT_G16R16F, HOST_FMT_R32F};
    a.depthFormats = {HOST_FMT_D24S8, HOST_FMT_D24X8, HOST_FMT_D16, HOST_FMT_D32};
    a.textureFormats = {HOST_FMT_A8R8G8B8, HOST_FMT_X8R8G8B8, HOST_FMT_R5G6B5, HOST_FMT_X1R5G5B5,
                        HOST_FMT_A1R5G5B5, HOST_FMT_A4R4G4B4, HOST_FMT_A8,      HOST_FMT_A8L8,
                        HOST_FMT_G16R16,   HOST_FMT_R16F,     HOST_FMT_G16R16F, HOST_FMT_R32F};
    for (const uint32_t size : {640u | 480u << 16, 800u | 600u << 16, 1024u | 768u << 16})
        a.modes.push_back(HostDisplayMode{size & 0xFFFF, size >> 16, 60, HOST_FMT_X8R8G8B8});
    a.maxSamples = 4;
    return a;
}

// --- System -----------------------------------------------------------------

void RecordGfxSystem::Note(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // A long run keeps the recent calls only.
    if (log.size() >= kMaxLogLines) log.erase(log.begin(), log.begin() + kMaxLogLines / 2);
    log.emplace_back(line);
}

int32_t RecordGfxSystem::Count(const char* call) const {
    const size_t length = strlen(call);
    int32_t count = 0;
    for (const std::string& line : log)
        if (line.compare(0, length, call) == 0 && (line.size() == length || line[length] == ' ')) ++count;
    return count;
}

bool RecordGfxSystem::TakeResourceFailure() {
    if (failResourceAt <= 0) return false;
    return --failResourceAt == 0;
}

uint32_t RecordGfxSystem::GetAdapterCount() {
    Note("GetAdapterCount");
    return uint32_t(adapters.size());
}

bool RecordGfxSystem::GetAdapterIdentifier(uint32_t adapter, HostAdapterIdentifier* identifier) {
    Note("GetAdapterIdentifier %u", adapter);
    if (adapter >= adapters.size() || adapters[adapter].identifierFails) return false;
    *identifier = adapters[adapter].identifier;
    return true;
}

bool RecordGfxSystem::GetDeviceCaps(uint32_t adapter, uint32_t deviceType, HostGfxCaps* caps) {
    Note("GetDeviceCaps %u type=%u", adapter, deviceType);
    if (adapter >= adapters.size() || adapters[adapter].capsFail) return false;
    *caps = adapters[adapter].caps;
    return true;
}

bool RecordGfxSystem::CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat, uint32_t usage,
                                        uint32_t resourceType, uint32_t format) {
    Note("CheckDeviceFormat %u type=%u display=%u usage=0x%x resource=%u fmt=%u", adapter, deviceType, displayFormat,
         usage, resourceType, format);
    if (adapter >= adapters.size()) return false;
    const RecordAdapter& a = adapters[adapter];
    if (!Contains(a.displayFormats, displayFormat)) return false;
    if (usage & HOST_USAGE_DEPTHSTENCIL) return Contains(a.depthFormats, format);
    if (usage & HOST_USAGE_RENDERTARGET) return Contains(a.renderTargetFormats, format);
    if (resourceType == HOST_RTYPE_TEXTURE) return Contains(a.textureFormats, format);
    return Contains(a.textureFormats, format) || Contains(a.renderTargetFormats, format);
}

bool RecordGfxSystem::CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat,
                                             uint32_t renderTargetFormat, uint32_t depthFormat) {
    Note("CheckDepthStencilMatch %u type=%u display=%u target=%u depth=%u", adapter, deviceType, displayFormat,
         renderTargetFormat, depthFormat);
    if (adapter >= adapters.size()) return false;
    return Contains(adapters[adapter].displayFormats, displayFormat) &&
           Contains(adapters[adapter].depthFormats, depthFormat);
}

bool RecordGfxSystem::CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType, uint32_t surfaceFormat,
                                                 bool windowed, uint32_t type, uint32_t* qualityLevels) {
    Note("CheckDeviceMultiSampleType %u type=%u fmt=%u windowed=%d samples=%u", adapter, deviceType, surfaceFormat,
         windowed ? 1 : 0, type);
    if (adapter >= adapters.size()) return false;
    const RecordAdapter& a = adapters[adapter];
    if (type < 2 || type > a.maxSamples) return false;
    *qualityLevels = a.qualityLevels;
    return true;
}

uint32_t RecordGfxSystem::GetAdapterModeCount(uint32_t adapter, uint32_t format) {
    Note("GetAdapterModeCount %u fmt=%u", adapter, format);
    if (adapter >= adapters.size()) return 0;
    uint32_t count = 0;
    for (const HostDisplayMode& mode : adapters[adapter].modes) count += mode.format == format ? 1 : 0;
    return count;
}

bool RecordGfxSystem::EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index, HostDisplayMode* out) {
    Note("EnumAdapterModes %u fmt=%u mode=%u", adapter, format, index);
    if (adapter >= adapters.size()) return false;
    for (const HostDisplayMode& mode : adapters[adapter].modes) {
        if (mode.format != format) continue;
        if (index-- == 0) {
            *out = mode;
            return true;
        }
    }
    return false;
}

bool RecordGfxSystem::GetAdapterMonitorRect(uint32_t adapter, HostRect* rect) {
    Note("GetAdapterMonitorRect %u", adapter);
    if (adapter >= adapters.size() || adapters[adapter].monitorFails) return false;
    *rect = adapters[adapter].monitor;
    return true;
}

HostGfxDevice* RecordGfxSystem::CreateDevice(uint32_t adapter, uint32_t deviceType, void*, uint32_t behaviourFlags,
                                             const HostPresentParameters& p) {
    Note("CreateDevice adapter=%u type=%u flags=0x%x %ux%u fmt=%u windowed=%d ms=%u/%u depth=%u refresh=%u "
         "interval=0x%x",
         adapter, deviceType, behaviourFlags, p.backBufferWidth, p.backBufferHeight, p.backBufferFormat,
         p.windowed ? 1 : 0, p.multiSampleType, p.multiSampleQuality, p.autoDepthStencil ? p.autoDepthStencilFormat : 0,
         p.fullscreenRefreshRate, p.presentationInterval);
    if (failDeviceCreations > 0) {
        --failDeviceCreations;
        return nullptr;
    }
    if (adapter >= adapters.size()) return nullptr;
    device = new RecordGfxDevice(this, adapter, p);
    return device;
}

void RecordGfxSystem::Release() {
    delete this;
}

// --- Device -----------------------------------------------------------------

RecordGfxDevice::RecordGfxDevice(RecordGfxSystem* system, uint32_t adapterIndex, const HostPresentParameters& p)
    : adapter(adapterIndex), parameters(p), m_system(system) {
    m_backBuffer = new RecordSurface(
        system, HostSurfaceDesc{p.backBufferFormat, HOST_USAGE_RENDERTARGET, HOST_POOL_DEFAULT, p.backBufferWidth,
                                p.backBufferHeight},
        false);
}

RecordGfxDevice::~RecordGfxDevice() {
    static_cast<RecordSurface*>(m_backBuffer)->Destroy();
    if (m_system->device == this) m_system->device = nullptr;
}

HostDeviceStatus RecordGfxDevice::TestCooperativeLevel() {
    m_system->Note("TestCooperativeLevel 0x%x", status);
    return status;
}

bool RecordGfxDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
    m_system->Note("Clear flags=0x%x colour=0x%08x z=%g stencil=%u", flags, colour, double(z), stencil);
    lastClearColour = colour;
    return true;
}

bool RecordGfxDevice::StretchRect(HostGfxSurface* source, const HostRect* sourceRect, HostGfxSurface* dest,
                                  const HostRect* destRect, uint32_t filter) {
    const HostRect none{0, 0, 0, 0};
    const HostRect& a = sourceRect ? *sourceRect : none;
    const HostRect& b = destRect ? *destRect : none;
    m_system->Note("StretchRect %d,%d,%d,%d to %d,%d,%d,%d filter=%u", a.left, a.top, a.right, a.bottom, b.left, b.top,
                   b.right, b.bottom, filter);
    return source && dest;
}

void RecordGfxDevice::SetGammaRamp(const uint16_t* ramp) {
    m_system->Note("SetGammaRamp %u %u %u", ramp[0], ramp[128], ramp[255]);
    memcpy(gammaRamp, ramp, sizeof gammaRamp);
    gammaSet = true;
}

void RecordGfxDevice::ShowCursor(bool show) {
    m_system->Note("ShowCursor %d", show ? 1 : 0);
}

void RecordGfxDevice::SetRenderState(uint32_t state, uint32_t value) {
    m_system->Note("SetRenderState %u 0x%08x", state, value);
}

HostGfxTexture* RecordGfxDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                               uint32_t format, uint32_t pool) {
    m_system->Note("CreateTexture %ux%u levels=%u usage=0x%x fmt=%u pool=%u", width, height, levels, usage, format,
                   pool);
    if (m_system->TakeResourceFailure() || width == 0 || height == 0 || HOST_RowBytes(format, 1) == 0) return nullptr;
    if (levels == 0) {
        levels = 1;
        while ((width >> levels) || (height >> levels)) ++levels;
    }
    return new RecordTexture(m_system, this, width, height, levels, usage, format, pool);
}

HostGfxSurface* RecordGfxDevice::MakeSurface(const char* call, uint32_t width, uint32_t height, uint32_t format,
                                             uint32_t usage, uint32_t pool) {
    m_system->Note("%s %ux%u fmt=%u", call, width, height, format);
    if (m_system->TakeResourceFailure()) return nullptr;
    return new RecordSurface(m_system, HostSurfaceDesc{format, usage, pool, width, height}, true);
}

HostGfxSurface* RecordGfxDevice::CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t,
                                                    uint32_t) {
    return MakeSurface("CreateRenderTarget", width, height, format, HOST_USAGE_RENDERTARGET, HOST_POOL_DEFAULT);
}

HostGfxSurface* RecordGfxDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t,
                                                           uint32_t) {
    return MakeSurface("CreateDepthStencilSurface", width, height, format, HOST_USAGE_DEPTHSTENCIL, HOST_POOL_DEFAULT);
}

HostGfxSurface* RecordGfxDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                                             uint32_t pool) {
    return MakeSurface("CreateOffscreenPlainSurface", width, height, format, 0, pool);
}

HostGfxSurface* RecordGfxDevice::GetBackBuffer() {
    m_system->Note("GetBackBuffer");
    return m_backBuffer;
}

bool RecordGfxDevice::Present() {
    m_system->Note("Present");
    return true;
}

bool RecordGfxDevice::ReadFrontBuffer(uint32_t*, uint32_t width, uint32_t height) {
    m_system->Note("ReadFrontBuffer %ux%u", width, height);
    return false;
}

void RecordGfxDevice::Release() {
    m_system->Note("ReleaseDevice");
    delete this;
}

const std::vector<RecordLevel>* RECORD_GetTextureLevels(HostGfxTexture* texture) {
    RecordTexture* record = dynamic_cast<RecordTexture*>(texture);
    return record ? &record->Levels() : nullptr;
}

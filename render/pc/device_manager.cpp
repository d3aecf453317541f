/*
 * Chooses among the host's graphics adapters and display modes, makes a device from a settings
 * record and tells a linked list of listeners when to make and drop their device objects.
 * RENDER_CreateDeviceManager counts references to one global manager, whose constructor lists the
 * adapters; ApplySettings then makes the device. CreateDevice ends by walking the listeners with
 * OnDeviceReady, and ReleaseDevice walks them with OnDeviceLost before it lets the device go.
 * CheckDevice must be polled, since a lost device or a failed listener is acted on there. The
 * binding methods remember what is bound, and ReleaseDevice forgets those records along with the
 * push stacks.
 */
#include "render/pc/device_manager.h"

#include <cstdio>
#include <cstring>

#include "core/math/angles.h"
#include "platform/host/host.h"
#include "platform/pc/fatal_error.h"
#include "render/pc/present_window.h"
#include "render/pc/render_surface.h"
#include "render/pc/shader_cache.h"
#include "render/pc/state_cache.h"
#include "render/pc/vertex_declaration.h"

PCDeviceManager* g_pcDeviceManager;

// Each flag is a bit of its own, so EnumerateAdapters can OR the supported rows together while a
// setting stores one of them. In each row deviceQuality equals minQuality, so the test for more
// levels than minQuality also keeps the device's quality index in range: {4, 2, 8, ...} needs at
// least 3 levels and is made with quality 2.
const AntiAliasingRow kAntiAliasingRows[7] = {
    {2, 0, 1, 0, 0},      {4, 0, 2, 0, 0},      {6, 0, 4, 0, 0},       {4, 2, 8, 0x10DE, 2},
    {8, 0, 16, 0x10DE, 0}, {4, 4, 32, 0x10DE, 4}, {8, 2, 64, 0x10DE, 2},
};

namespace {

// In order of preference: EnumerateAdapters takes the first that fits. The last one is the only
// candidate that IsStencilFormat does not count as having stencil.
constexpr uint32_t kDepthCandidates[] = {HOST_FMT_D24S8, HOST_FMT_D24X4S4, HOST_FMT_D24FS8, HOST_FMT_D15S1,
                                         HOST_FMT_D16};
constexpr uint32_t kMinimumWidth = 640;
constexpr uint32_t kMinimumHeight = 480;
constexpr uint32_t kDesktopRefreshRate = 60;
// Render state 181 carries the game's four-character code to drivers that
// know the game by it.
constexpr uint32_t kFourCCRenderState = 181;
constexpr uint32_t kGameFourCC = HOST_FourCC('Z', 'O', '7', '0');

// Rounds the anisotropy down to a step of 1, 2, 4, 8 or 16 and adds 2, because levels 1 and 2 are
// the linear ones of MaxFilterLevel. An adapter that reports 12 falls in the step of 8 and gets
// level 10.
uint32_t FilterLevelFromAnisotropy(uint32_t anisotropy) {
    if (anisotropy >= 16) return 18;
    if (anisotropy >= 8) return 10;
    if (anisotropy >= 4) return 6;
    if (anisotropy >= 2) return 4;
    return anisotropy == 1 ? 3 : 0;
}

// Anisotropic support for either minifying or magnifying decides first; linear levels are looked
// at only without it. Level 2 is linear with linear mipmaps, level 1 is linear without them.
uint32_t MaxFilterLevel(const HostGfxCaps& caps) {
    const uint32_t filter = caps.textureFilterCaps;
    if (filter & (HOST_FILTERCAPS_MINFANISOTROPIC | HOST_FILTERCAPS_MAGFANISOTROPIC))
        return FilterLevelFromAnisotropy(caps.maxAnisotropy);
    if (filter & (HOST_FILTERCAPS_MINFLINEAR | HOST_FILTERCAPS_MAGFLINEAR))
        return (filter & HOST_FILTERCAPS_MIPFLINEAR) ? 2 : 1;
    return 0;
}

uint32_t StretchFilter(const HostGfxCaps& caps) {
    const uint32_t filter = caps.stretchRectFilterCaps;
    if (filter & (HOST_FILTERCAPS_MINFLINEAR | HOST_FILTERCAPS_MAGFLINEAR)) return HOST_TEXF_LINEAR;
    if (filter & (HOST_FILTERCAPS_MINFPOINT | HOST_FILTERCAPS_MAGFPOINT)) return HOST_TEXF_POINT;
    return HOST_TEXF_NONE;
}

uint32_t CapabilityFlags(const HostGfxCaps& caps) {
    uint32_t flags = 0;
    // Textures of any size are possible when the power-of-two limit is missing, or when it is
    // there but conditionally lifted.
    if (!(caps.textureCaps & HOST_TEXCAPS_POW2) || (caps.textureCaps & HOST_TEXCAPS_NONPOW2_CONDITIONAL))
        flags |= ADAPTER_ANY_SIZE_TEXTURES;
    if (caps.textureCaps & HOST_TEXCAPS_MIPMAP) flags |= ADAPTER_MIPMAPS;
    if (caps.caps2 & HOST_CAPS2_DYNAMIC_TEXTURES) flags |= ADAPTER_DYNAMIC_TEXTURES;
    // Reads the any-size bit set above, so this test has to stay after that one.
    if (caps.pixelShaderVersion >= HOST_PixelShaderVersion(1, 1) && (flags & ADAPTER_ANY_SIZE_TEXTURES))
        flags |= ADAPTER_FULLSCREEN_EFFECTS;
    return flags;
}

// Compares raw bytes, so a field added to GraphicsSettings takes part without a change here.
// ApplySettings relies on that: a new field it does not copy by itself leads to a new device.
bool SameSettings(const GraphicsSettings& a, const GraphicsSettings& b) {
    return memcmp(&a, &b, sizeof a) == 0;
}

bool IsStencilFormat(uint32_t format) {
    return format == HOST_FMT_D15S1 || format == HOST_FMT_D24S8 || format == HOST_FMT_D24X4S4 ||
           format == HOST_FMT_D24FS8;
}

}  // namespace

// --- Listeners ---------------------------------------------------------------

PCDeviceListener::PCDeviceListener() : m_previous(nullptr), m_next(nullptr), m_inList(false) {
    // OnDeviceReady cannot be called from here, because the derived part of the object does not
    // exist yet; CreateIfReady is the second step for that. A listener built while there is no
    // manager stays out of the list, and a manager made later does not pick it up.
    if (g_pcDeviceManager) g_pcDeviceManager->Append(this);
}

PCDeviceListener::~PCDeviceListener() {
    // The flag matters for a listener that never joined or that outlived its manager. Its links
    // are null, so Remove would take it for the only element and empty the list.
    if (m_inList && g_pcDeviceManager) g_pcDeviceManager->Remove(this);
}

void PCDeviceListener::Fail() {
    // Runs OnDeviceLost on the whole list, the caller included, before it returns. OnDeviceLost
    // must therefore cope with objects that are half made or were not made yet.
    if (g_pcDeviceManager) g_pcDeviceManager->ReleaseDevice(DS_FAILED);
}

// Derived classes call this at the end of their own constructor, once the
// object can make its device objects.
void PCDeviceListener::CreateIfReady() {
    // While CreateAllListeners is walking, a listener built inside another's OnDeviceReady has
    // just been appended at the tail, and the walk will reach it. Calling OnDeviceReady here as
    // well would make its objects twice.
    if (!g_pcDeviceManager || g_pcDeviceManager->GetState() != DS_READY || g_pcDeviceManager->m_creatingAll) return;
    OnDeviceReady();
}

void PCDeviceManager::Append(PCDeviceListener* listener) {
    listener->m_previous = m_tail;
    listener->m_next = nullptr;
    if (m_tail)
        m_tail->m_next = listener;
    else
        m_head = listener;
    m_tail = listener;
    listener->m_inList = true;
}

// The listener must be in the list: a null neighbour is read as being at that end, and the head or
// tail is moved accordingly.
void PCDeviceManager::Remove(PCDeviceListener* listener) {
    if (listener->m_previous)
        listener->m_previous->m_next = listener->m_next;
    else
        m_head = listener->m_next;
    if (listener->m_next)
        listener->m_next->m_previous = listener->m_previous;
    else
        m_tail = listener->m_previous;
    listener->m_previous = listener->m_next = nullptr;
    listener->m_inList = false;
}

// --- Life cycle --------------------------------------------------------------

PCDeviceManager::PCDeviceManager(HostGfxSystem* system) : m_system(system), m_settings(kDefaultGraphicsSettings) {
    m_renderTargetStack.reserve(16);
    m_depthStencilStack.reserve(16);
    m_shaderCache = new ShaderCache;
    EnumerateAdapters();
}

void PCDeviceManager::CreateStateCache() {
    if (!m_stateCache) m_stateCache = new PCStateCache;
}

PCDeviceManager::~PCDeviceManager() {
    // Comes first, while the listeners are still linked, so that they drop their objects before
    // the device is released.
    ReleaseDevice(DS_NO_DEVICE);
    VertexDeclaration::DeleteAll();
    delete m_shaderCache;
    m_shaderCache = nullptr;
    delete m_stateCache;
    m_stateCache = nullptr;
    // Listeners that outlive the manager are unlinked here. With m_inList false their destructors
    // leave the list alone, even if another manager exists by then.
    for (PCDeviceListener* listener = m_head; listener;) {
        PCDeviceListener* next = listener->m_next;
        listener->m_previous = listener->m_next = nullptr;
        listener->m_inList = false;
        listener = next;
    }
    m_head = m_tail = nullptr;
    if (m_system) m_system->Release();
}

PCDeviceManager* RENDER_CreateDeviceManager() {
    if (g_pcDeviceManager) {
        ++g_pcDeviceManager->m_referenceCount;
        return g_pcDeviceManager;
    }
    HostGfxSystem* system = HOST_CreateGfxSystem();
    if (!system) return nullptr;
    if (system->GetAdapterCount() == 0) {
        system->Release();
        return nullptr;
    }
    g_pcDeviceManager = new PCDeviceManager(system);
    // The system may report adapters that EnumerateAdapters skipped because they gave no
    // identifier or capabilities. Deleting the manager also releases the system, so there is no
    // separate Release here.
    if (g_pcDeviceManager->GetAdapterCount() == 0) {
        delete g_pcDeviceManager;
        g_pcDeviceManager = nullptr;
        return nullptr;
    }
    // Runs after the global is set. A listener built inside the manager's constructor would find
    // g_pcDeviceManager null and would not be appended.
    g_pcDeviceManager->CreateStateCache();
    ++g_pcDeviceManager->m_referenceCount;
    return g_pcDeviceManager;
}

void RENDER_ReleaseDeviceManager() {
    if (!g_pcDeviceManager) return;
    if (--g_pcDeviceManager->m_referenceCount > 0) return;
    PCDeviceManager* manager = g_pcDeviceManager;
    delete manager;
    // Cleared only after the delete, because listeners destroyed along with the manager take
    // themselves out of the list through this pointer.
    g_pcDeviceManager = nullptr;
}

bool RENDER_IsDeviceLost() {
    return g_pcDeviceManager && g_pcDeviceManager->GetState() == DS_LOST;
}

bool RENDER_IsAlternativePath() {
    return g_pcDeviceManager && g_pcDeviceManager->IsShaderModel2Active();
}

// --- Adapters ----------------------------------------------------------------

void PCDeviceManager::EnumerateAdapters() {
    // Pointers and references to adapters handed out earlier are stale after this.
    // GetCurrentAdapter gives null until a device is made again.
    m_adapters.clear();
    m_currentAdapter = -1;
    if (!m_system) return;
    const uint32_t count = m_system->GetAdapterCount();
    for (uint32_t ordinal = 0; ordinal < count; ++ordinal) {
        AdapterInfo adapter{};
        HostGfxCaps caps;
        // A skipped adapter leaves no gap, so an index into m_adapters is not always an ordinal,
        // and calls to the system must use the stored ordinal. If the first of two fails, the
        // second sits at index 0 with ordinal 1, and its name still ends in (2).
        if (!m_system->GetAdapterIdentifier(ordinal, &adapter.identifier) ||
            !m_system->GetDeviceCaps(ordinal, m_deviceType, &caps))
            continue;
        adapter.ordinal = ordinal;
        // The name is cut to leave room for the adapter's number.
        if (count >= 2)
            snprintf(adapter.displayName, sizeof adapter.displayName, "%.490s (%u)", adapter.identifier.description,
                     ordinal + 1);
        else
            snprintf(adapter.displayName, sizeof adapter.displayName, "%.511s", adapter.identifier.description);
        adapter.capabilityFlags = CapabilityFlags(caps);
        adapter.stretchFilter = StretchFilter(caps);
        adapter.maxFilterLevel = MaxFilterLevel(caps);

        // Prefers a 32-bit display and back buffer, then a 16-bit one. When neither is accepted
        // both formats stay 0.
        if (m_system->CheckDeviceFormat(ordinal, m_deviceType, HOST_FMT_X8R8G8B8, HOST_USAGE_RENDERTARGET,
                                        HOST_RTYPE_SURFACE, HOST_FMT_A8R8G8B8)) {
            adapter.displayFormat = HOST_FMT_X8R8G8B8;
            adapter.backBufferFormat = HOST_FMT_A8R8G8B8;
        } else if (m_system->CheckDeviceFormat(ordinal, m_deviceType, HOST_FMT_R5G6B5, HOST_USAGE_RENDERTARGET,
                                               HOST_RTYPE_SURFACE, HOST_FMT_R5G6B5)) {
            adapter.displayFormat = HOST_FMT_R5G6B5;
            adapter.backBufferFormat = HOST_FMT_R5G6B5;
        }

        for (const uint32_t candidate : kDepthCandidates) {
            // The format must exist as a depth buffer and also work together with the chosen
            // display and back buffer formats, so those have to be settled before this loop.
            if (m_system->CheckDeviceFormat(ordinal, m_deviceType, adapter.displayFormat, HOST_USAGE_DEPTHSTENCIL,
                                            HOST_RTYPE_SURFACE, candidate) &&
                m_system->CheckDepthStencilMatch(ordinal, m_deviceType, adapter.displayFormat,
                                                 adapter.backBufferFormat, candidate)) {
                adapter.depthStencilFormat = candidate;
                break;
            }
        }

        HostAdapterIdentifier again;
        if (m_system->GetAdapterIdentifier(ordinal, &again)) {
            // A row counts only when the display format and the depth format both offer its
            // multisample type with enough quality levels, since the two buffers are used
            // together.
            for (const AntiAliasingRow& row : kAntiAliasingRows) {
                if (row.vendor != 0 && row.vendor != again.vendorId) continue;
                uint32_t q1 = 0;
                uint32_t q2 = 0;
                if (m_system->CheckDeviceMultiSampleType(ordinal, HOST_DEVTYPE_HAL, adapter.displayFormat, false,
                                                         row.multiSampleType, &q1) &&
                    m_system->CheckDeviceMultiSampleType(ordinal, HOST_DEVTYPE_HAL, adapter.depthStencilFormat,
                                                         false, row.multiSampleType, &q2) &&
                    q1 > row.minQuality && q2 > row.minQuality)
                    adapter.antiAliasingFlags |= row.flag;
            }
        }

        // The modes are listed for one display format, so this must follow the choice of
        // displayFormat.
        ReadResolutions(&adapter);
        adapter.vertexShaderVersion = caps.vertexShaderVersion;
        adapter.pixelShaderVersion = caps.pixelShaderVersion;
        m_adapters.push_back(std::move(adapter));
    }
}

namespace {

// Appends a mode to the resolution of its size, or as a new resolution.
void AddMode(AdapterInfo* adapter, const HostDisplayMode& mode) {
    // Both sizes must reach the minimum: 640 by 400 is dropped although its width is enough.
    if (mode.width < kMinimumWidth || mode.height < kMinimumHeight) return;
    // The packed id holds 12 bits of each size.
    if (mode.width > 0xFFF || mode.height > 0xFFF) return;
    const DisplayMode entry{RENDER_PackModeID(mode.width, mode.height, mode.refreshRate), mode.refreshRate};
    // Modes of one size are gathered in one resolution, at the place where that size was first
    // listed. A resolution is created together with its first mode, so modes[0] exists for each
    // entry; CreateDevice depends on that.
    for (DisplayResolution& resolution : adapter->resolutions) {
        if (resolution.width == mode.width && resolution.height == mode.height) {
            resolution.modes.push_back(entry);
            return;
        }
    }
    adapter->resolutions.push_back(DisplayResolution{uint16_t(mode.width), uint16_t(mode.height), {entry}});
}

}  // namespace

// A display that lists no modes (some X servers, a display still starting)
// offers its desktop, the monitor's rectangle, at 60 Hz: every adapter found
// has a mode to choose and to store.
void PCDeviceManager::ReadResolutions(AdapterInfo* adapter) {
    const uint32_t count = m_system->GetAdapterModeCount(adapter->ordinal, adapter->displayFormat);
    for (uint32_t index = 0; index < count; ++index) {
        HostDisplayMode mode;
        if (m_system->EnumAdapterModes(adapter->ordinal, adapter->displayFormat, index, &mode)) AddMode(adapter, mode);
    }
    HostRect desktop;
    // The desktop is used when no listed mode passed AddMode, not only when none was listed. It
    // goes through the same size limits, so the list can still end up empty, and CreateDevice
    // checks for that.
    if (!adapter->resolutions.empty() || !m_system->GetAdapterMonitorRect(adapter->ordinal, &desktop)) return;
    AddMode(adapter, HostDisplayMode{uint32_t(desktop.right - desktop.left), uint32_t(desktop.bottom - desktop.top),
                                     kDesktopRefreshRate, adapter->displayFormat});
}

const char* PCDeviceManager::GetAdapterName(uint32_t index) const {
    return index < m_adapters.size() ? m_adapters[index].displayName : "<invalid>";
}

uint32_t PCDeviceManager::GetResolutionCount(uint32_t adapter) const {
    return adapter < m_adapters.size() ? uint32_t(m_adapters[adapter].resolutions.size()) : 0;
}

// Neither index is checked; callers must stay below GetAdapterCount and GetResolutionCount.
const DisplayResolution& PCDeviceManager::GetResolution(uint32_t adapter, uint32_t resolution) const {
    return m_adapters[adapter].resolutions[resolution];
}

uint32_t PCDeviceManager::FindModeId(uint32_t adapter, uint32_t width, uint32_t height, uint32_t refresh) const {
    if (adapter >= m_adapters.size()) return 0;
    for (const DisplayResolution& resolution : m_adapters[adapter].resolutions) {
        if (resolution.width != width || resolution.height != height || resolution.modes.empty()) continue;
        // With 60 and 75 Hz listed in that order, asking for 75 gives the second mode, while
        // asking for 85 or for 0 gives the 60 Hz one.
        if (refresh != 0)
            for (const DisplayMode& mode : resolution.modes)
                if (mode.refreshRate == refresh) return mode.modeId;
        return resolution.modes[0].modeId;
    }
    return 0;
}

bool PCDeviceManager::HasModeId(uint32_t adapter, uint32_t modeId) const {
    if (adapter >= m_adapters.size()) return false;
    uint32_t width, height;
    uint8_t refresh;
    // The refresh rate is the top byte of the id, so it is compared with the top byte of the
    // stored ids and not with refreshRate, which is a wider field.
    RENDER_UnpackModeID(modeId, &width, &height, &refresh);
    for (const DisplayResolution& resolution : m_adapters[adapter].resolutions) {
        if (resolution.width != width || resolution.height != height) continue;
        for (const DisplayMode& mode : resolution.modes)
            if ((mode.modeId >> 24) == refresh) return true;
    }
    return false;
}

bool PCDeviceManager::GetAdapterMonitorRect(uint32_t adapter, HostRect* rect) const {
    if (adapter >= m_adapters.size() || !m_system) return false;
    return m_system->GetAdapterMonitorRect(m_adapters[adapter].ordinal, rect);
}

const AdapterInfo* PCDeviceManager::GetCurrentAdapter() const {
    return m_currentAdapter >= 0 && uint32_t(m_currentAdapter) < m_adapters.size() ? &m_adapters[m_currentAdapter]
                                                                                   : nullptr;
}

bool PCDeviceManager::CheckFormatSupport(uint32_t format, uint32_t resourceType, uint32_t usage) const {
    const AdapterInfo* adapter = GetCurrentAdapter();
    if (!m_system || !adapter) return false;
    if (!m_system->CheckDeviceFormat(adapter->ordinal, m_deviceType, adapter->displayFormat, usage, resourceType,
                                     format))
        return false;
    // Before there is a device, the adapter's answer is all that can be had.
    if (!m_device) return true;
    // The driver's answer is tried for real: some accept formats they cannot make.
    if (resourceType == HOST_RTYPE_TEXTURE) {
        // Four by four is one whole block for the block-compressed formats, which a smaller top
        // level would not fill.
        HostGfxTexture* texture = m_device->CreateTexture(4, 4, 0, usage, format, HOST_POOL_DEFAULT);
        if (!texture) return false;
        texture->Release();
        return true;
    }
    if (resourceType == HOST_RTYPE_SURFACE) {
        HostGfxSurface* surface;
        if (usage & HOST_USAGE_RENDERTARGET)
            surface = m_device->CreateRenderTarget(1, 1, format, 0, 0);
        else if (usage & HOST_USAGE_DEPTHSTENCIL)
            surface = m_device->CreateDepthStencilSurface(1, 1, format, 0, 0);
        else
            surface = m_device->CreateOffscreenPlainSurface(1, 1, format, HOST_POOL_DEFAULT);
        if (!surface) return false;
        surface->Release();
        return true;
    }
    // With a device, resource types other than textures and surfaces are refused, even if the
    // adapter accepted the format.
    return false;
}

bool PCDeviceManager::DepthHasStencil() const {
    const AdapterInfo* adapter = GetCurrentAdapter();
    // Goes by the depth format chosen for the adapter; the bound surface itself is not asked.
    return m_depthBound && adapter && IsStencilFormat(adapter->depthStencilFormat);
}

// --- The device --------------------------------------------------------------

bool PCDeviceManager::ApplySettings(void* focusWindow, const GraphicsSettings& settings) {
    // Kept even when the settings are then refused or turn out unchanged; the next CreateDevice
    // uses it.
    m_focusWindow = focusWindow;
    if (!RENDER_ValidateSettings(this, &settings)) return false;
    if (m_device && SameSettings(settings, m_settings)) return true;
    const GraphicsSettings kept = m_settings;

    // Copies only the fields that need no object remade, then compares again: if the records are
    // now equal, nothing else differed. The same trick is repeated below for the fields that need
    // the listeners remade but not the device.
    m_settings.bestTextureFilter = settings.bestTextureFilter;
    m_settings.brightness = settings.brightness;
    m_settings.contrast = settings.contrast;
    if (m_device && SameSettings(settings, m_settings)) {
        ApplyDerivedSettings();
        return true;
    }

    m_settings.enableDepthOfField = settings.enableDepthOfField;
    m_settings.enableFullscreenEffects = settings.enableFullscreenEffects;
    m_settings.enableShadows = settings.enableShadows;
    m_settings.useShader20 = settings.useShader20;
    m_settings.useShader30 = settings.useShader30;
    m_settings.disable32BitTextures = settings.disable32BitTextures;
    m_settings.disableHardwareDXTC = settings.disableHardwareDXTC;
    m_settings.dontDeferShaderCreation = settings.dontDeferShaderCreation;
    if (m_device && SameSettings(settings, m_settings)) {
        // The shader model and filter level must be up to date before the listeners make their
        // objects again, since they can read them from the manager.
        ApplyDerivedSettings();
        TellListenersLost();
        CreateAllListeners();
        if (m_state == DS_READY) return true;
        // The listeners could not live with the new switches: back to the
        // old ones on a new device, and the caller keeps its old record.
        m_settings = kept;
        ReleaseDevice(DS_NO_DEVICE);
        CreateDevice(m_settings);
        return false;
    }

    const bool hadDevice = m_device != nullptr;
    // Must precede the assignment below: ReleaseDevice looks at m_settings.fullscreen of the old
    // record to decide whether the cursor has to come back.
    if (hadDevice) ReleaseDevice(DS_NO_DEVICE);
    m_settings = settings;
    if (CreateDevice(m_settings) && m_state == DS_READY) return true;
    m_settings = kept;
    if (hadDevice) {
        // CreateDevice can fail and still leave a device behind, when a listener returned false
        // without calling Fail. It is dropped before the old settings are tried again.
        if (m_device) ReleaseDevice(DS_NO_DEVICE);
        CreateDevice(m_settings);
    }
    return false;
}

void PCDeviceManager::CheckDevice() {
    if (!m_device) {
        // A listener that failed dropped the device; one new device is
        // tried, and a program that cannot have one cannot go on.
        if (m_state != DS_FAILED || !m_listenerFailed) return;
        m_listenerFailed = false;
        if (CreateDevice(m_settings) && m_state == DS_READY) return;
        PC_FatalError("The graphics device could not be made again after one of its objects failed.");
    }
    const HostDeviceStatus status = m_device->TestCooperativeLevel();
    if (status == HOST_DEVICE_LOST) {
        // The listeners are told once per loss. The lost device is kept, because its status must
        // be polled until it can be replaced.
        if (m_state == DS_LOST) return;
        m_state = DS_LOST;
        TellListenersLost();
        ShowSystemCursor(true);
    } else if (status == HOST_DEVICE_NOT_RESET) {
        // Tells the listeners a second time after the loss, so OnDeviceLost must bear being called
        // with nothing left to drop.
        ReleaseDevice(DS_NO_DEVICE);
        CreateDevice(m_settings);
    }
}

void PCDeviceManager::ReleaseDevice(DeviceState code) {
    // Set before the listeners are told, so that a CreateIfReady during the walk finds no ready
    // device.
    m_state = code;
    if (code == DS_FAILED) m_listenerFailed = true;
    // The stacks hold plain pointers to surfaces whose device objects are about to go. A pop that
    // comes after the release finds an empty stack and returns false.
    m_renderTargetStack.clear();
    m_depthStencilStack.clear();
    // The listeners let go of their objects while the device still exists. They stay in the list
    // and are called again when the next device is ready.
    for (PCDeviceListener* listener = m_head; listener; listener = listener->m_next) listener->OnDeviceLost();
    ClearBindings();
    m_depthBound = false;
    if (m_device) {
        m_device->Release();
        m_device = nullptr;
    }
    if (m_settings.fullscreen) ShowSystemCursor(true);
}

bool PCDeviceManager::CreateDevice(const GraphicsSettings& settings) {
    if (!m_system) {
        m_state = DS_NO_DIRECT3D;
        return false;
    }
    m_state = DS_NO_DEVICE;
    m_listenerFailed = false;
    if (settings.adapter >= m_adapters.size()) {
        m_state = DS_BAD_SETTINGS;
        return false;
    }
    const AdapterInfo& adapter = m_adapters[settings.adapter];

    HostPresentParameters p{};
    p.presentationInterval = settings.enableVSync ? HOST_PRESENT_ONE : HOST_PRESENT_IMMEDIATE;
    // No row has flag 0, so that setting leaves the multisampling fields at zero. Flag 8 gives
    // type 4 with quality 2.
    for (const AntiAliasingRow& row : kAntiAliasingRows) {
        if (row.flag != settings.antiAliasing) continue;
        p.multiSampleType = row.multiSampleType;
        p.multiSampleQuality = row.deviceQuality;
    }
    p.backBufferFormat = adapter.backBufferFormat;
    p.backBufferCount = 1;
    if (settings.fullscreen) {
        uint32_t modeId = settings.modeId;
        // A stored mode may belong to another adapter or a display that has changed, so it is
        // looked up again instead of being handed to the driver.
        if (modeId != 0 && !HasModeId(settings.adapter, modeId)) {
            m_state = DS_BAD_SETTINGS;
            return false;
        }
        // Mode 0 means no choice: the first mode of the first resolution is taken.
        if (modeId == 0) {
            if (adapter.resolutions.empty()) {
                m_state = DS_BAD_SETTINGS;
                return false;
            }
            modeId = adapter.resolutions[0].modes[0].modeId;
        }
        uint8_t refresh;
        RENDER_UnpackModeID(modeId, &p.backBufferWidth, &p.backBufferHeight, &refresh);
        p.fullscreenRefreshRate = refresh;
        p.windowed = false;
        p.autoDepthStencil = true;
        p.autoDepthStencilFormat = adapter.depthStencilFormat;
    } else {
        // Windows draw through their own present windows.
        p.backBufferWidth = 2;
        p.backBufferHeight = 2;
        // No automatic depth buffer is asked for here, so m_depthBound stays false until a
        // window's depth surface is bound.
        p.windowed = true;
    }

    if (!m_system->GetDeviceCaps(adapter.ordinal, m_deviceType, &m_deviceCaps)) return false;
    uint32_t flags;
    // Vertices are processed in software when the adapter lacks vertex shader 1.1 or the setting
    // demands it. A pure device is asked for only on the other branch, as it requires hardware
    // vertex processing.
    if (m_deviceCaps.vertexShaderVersion < HOST_VertexShaderVersion(1, 1) || settings.disableHardwareVP) {
        flags = HOST_CREATE_SOFTWARE_VP;
    } else {
        flags = HOST_CREATE_HARDWARE_VP;
        if (!settings.disablePureDevice) flags |= HOST_CREATE_PUREDEVICE;
    }
    if (settings.useD3DFPUPreserve) flags |= HOST_CREATE_FPU_PRESERVE;
    if (settings.disableDriverManagement) flags |= HOST_CREATE_DISABLE_DRIVER_MANAGEMENT;
    m_deviceType = settings.useRefDevice ? HOST_DEVTYPE_REF : HOST_DEVTYPE_HAL;
    m_behaviourFlags = flags;
    m_presentParameters = p;

    m_device = m_system->CreateDevice(adapter.ordinal, m_deviceType, m_focusWindow, flags, p);
    if (!m_device) {
        m_state = DS_FAILED;
        return false;
    }
    if (settings.createGameFourCC) m_device->SetRenderState(kFourCCRenderState, kGameFourCC);
    // Must be set before ApplyDerivedSettings, which reads the current adapter's shader version
    // and filter level.
    m_currentAdapter = int32_t(settings.adapter);
    m_depthBound = p.autoDepthStencil;
    // The bindings start as the device's own, so that a change from them is
    // seen as one (unbinding the automatic depth buffer among them).
    m_renderTargetSurface = m_device->GetRenderTarget(0);
    m_depthStencilSurface = m_device->GetDepthStencilSurface();
    ShowSystemCursor(false);
    ApplyDerivedSettings();
    // Set before the walk, because CreateAllListeners stops as soon as the state is anything else.
    // If a listener calls Fail during the walk, m_device is already null when this method returns.
    m_state = DS_READY;
    return CreateAllListeners();
}

bool PCDeviceManager::CreateAllListeners() {
    m_creatingAll = true;
    bool ready = true;
    for (PCDeviceListener* listener = m_head; listener; listener = listener->m_next) {
        // The state is checked as well as the result, because a Fail during the call has already
        // released the device. m_next is read only after the call, so listeners appended meanwhile
        // are visited too.
        if (!listener->OnDeviceReady() || m_state != DS_READY) {
            ready = false;
            break;
        }
    }
    m_creatingAll = false;
    return ready;
}

// For changes that keep the device: unlike ReleaseDevice, this leaves the state and the bindings
// alone.
void PCDeviceManager::TellListenersLost() {
    for (PCDeviceListener* listener = m_head; listener; listener = listener->m_next) listener->OnDeviceLost();
}

void PCDeviceManager::ApplyDerivedSettings() {
    const AdapterInfo* adapter = GetCurrentAdapter();
    const uint32_t pixelShader = adapter ? adapter->pixelShaderVersion : 0;
    // Only the special value is replaced by the adapter's best level; other values are passed on
    // as they are.
    m_textureFilterLevel = m_settings.bestTextureFilter == kBestTextureFilter && adapter ? adapter->maxFilterLevel
                                                                                         : m_settings.bestTextureFilter;
    // Model 3 also needs the switch for model 2, so turning useShader20 off disables both. With
    // both switches on and a 3.0 adapter, both flags are true.
    m_shaderModel3 = m_settings.useShader20 && m_settings.useShader30 && pixelShader >= HOST_PixelShaderVersion(3, 0);
    m_shaderModel2 = m_settings.useShader20 && pixelShader >= HOST_PixelShaderVersion(2, 0);
    SetGamma(m_settings.brightness, m_settings.contrast);
}

void PCDeviceManager::SetGamma(float brightness, float contrast) {
    for (int i = 0; i < 256; ++i) {
        // Brightness shifts the ramp by up to 60 steps per unit and contrast sets its slope. With
        // brightness 0 and contrast 0.5 entry 255 is 65280; with brightness 0.5 the ramp starts at
        // 7680 and is cut to 65535 from entry 226 on.
        const float value = (60.0f * brightness + (contrast + 0.5f) * float(i)) * 256.0f;
        // The upper limit is applied to the float, before the conversion, so a large value cannot
        // overflow the integer.
        const int32_t entry = value >= 65535.0f ? 65535 : MATH_TruncateToInt32(value);
        m_gammaRamp[i] = uint16_t(entry < 0 ? 0 : entry);
    }
    if (m_device) m_device->SetGammaRamp(m_gammaRamp);
}

void PCDeviceManager::ShowSystemCursor(bool show) {
    // In a window the cursor is left alone, so callers need not check the mode first.
    if (!m_settings.fullscreen) return;
    HOST_ShowCursor(show);
    if (!show && m_device) m_device->ShowCursor(false);
}

void PCDeviceManager::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
    if (!m_device) return;
    if (!m_depthBound) flags &= ~(HOST_CLEAR_ZBUFFER | HOST_CLEAR_STENCIL);
    // The port's lists clear the stencil themselves and draw with it, so
    // later clears leave it alone; a depth format without stencil has none
    // to clear at all.
    flags &= ~HOST_CLEAR_STENCIL;
    // Nothing may be left by now, for example after a depth clear with no depth buffer bound; the
    // device is then not called.
    if (flags) m_device->Clear(flags, colour, z, stencil);
}

void PCDeviceManager::StretchCopy(HostGfxSurface* source, const HostRect* sourceRect, HostGfxSurface* dest,
                                  const HostRect* destRect) {
    const AdapterInfo* adapter = GetCurrentAdapter();
    if (!m_device || !adapter) return;
    m_device->StretchRect(source, sourceRect, dest, destRect, adapter->stretchFilter);
}

// --- Bindings and present windows ---------------------------------------------

PCPresentWindow* PCDeviceManager::CreatePresentWindow(void* window, uint32_t width, uint32_t height) {
    // The caller owns the window. The manager keeps a plain pointer to it only from
    // MakeWindowCurrent until the bindings are cleared.
    return new PCPresentWindow(window, width, height);
}

bool PCDeviceManager::SetRenderTarget(PCRenderSurface* surface) {
    if (!m_device || !surface) return false;
    HostGfxSurface* held = surface->GetSurface();
    // The device surface is compared, not the wrapper: if another wrapper holds the same surface,
    // only the record changes, and the viewport is not applied again.
    if (held && held == m_renderTargetSurface) {
        m_renderTarget = surface;
        return true;
    }
    if (!held || !m_device->SetRenderTarget(0, held)) return false;
    // Recorded only after the device accepted the target, so a failure leaves the old binding on
    // record.
    m_renderTarget = surface;
    m_renderTargetSurface = held;
    surface->ApplyViewport();
    return true;
}

bool PCDeviceManager::SetDepthStencil(PCDepthSurface* surface) {
    if (!m_device) return false;
    // A null wrapper and a wrapper without a device surface both come down to null, which unbinds
    // the depth buffer.
    HostGfxSurface* held = surface ? surface->GetSurface() : nullptr;
    if (held == m_depthStencilSurface) {
        m_depthStencil = surface;
        return true;
    }
    if (!m_device->SetDepthStencilSurface(held)) return false;
    m_depthStencil = surface;
    m_depthStencilSurface = held;
    // Clear and DepthHasStencil go by this flag, so it has to follow each real change.
    m_depthBound = held != nullptr;
    return true;
}

void PCDeviceManager::FollowWindowMonitor(PCPresentWindow* window) {
    HostRect monitor, current;
    const AdapterInfo* adapter = GetCurrentAdapter();
    if (!adapter || !m_system->GetWindowMonitorRect(window->GetWindow(), &monitor) ||
        !GetAdapterMonitorRect(m_currentAdapter, &current))
        return;
    auto same = [](const HostRect& a, const HostRect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    // Monitors are told apart by their rectangles. If the window's monitor matches no adapter, the
    // loop below ends without a change and the device stays where it is.
    if (same(monitor, current)) return;
    for (uint32_t index = 0; index < m_adapters.size(); ++index) {
        HostRect rect;
        if (!GetAdapterMonitorRect(index, &rect) || !same(rect, monitor)) continue;
        // The manager's own settings keep their adapter.
        GraphicsSettings moved = m_settings;
        // Only the copy names the new adapter. If CheckDevice has to make the device again it uses
        // m_settings and returns to the stored adapter, and the next MakeWindowCurrent moves it
        // once more.
        moved.adapter = index;
        ReleaseDevice(DS_NO_DEVICE);
        CreateDevice(moved);
        return;
    }
}

bool PCDeviceManager::MakeWindowCurrent(PCPresentWindow* window) {
    if (m_state != DS_READY || !window) return false;
    if (!m_settings.fullscreen) {
        FollowWindowMonitor(window);
        // Following the window may have replaced the device, and making the new one can fail.
        if (m_state != DS_READY) return false;
    }
    // Must come after FollowWindowMonitor, since releasing the device there clears
    // m_currentWindow.
    m_currentWindow = window;
    return SetRenderTarget(window->GetRenderSurface()) && SetDepthStencil(window->GetDepthSurface());
}

bool PCDeviceManager::RebindWindowTarget() {
    return m_currentWindow && SetRenderTarget(m_currentWindow->GetRenderSurface());
}

bool PCDeviceManager::RebindWindowDepth() {
    return m_currentWindow && SetDepthStencil(m_currentWindow->GetDepthSurface());
}

void PCDeviceManager::ClearBindings() {
    m_currentWindow = nullptr;
    m_renderTarget = nullptr;
    m_renderTargetSurface = nullptr;
    m_depthStencil = nullptr;
    m_depthStencilSurface = nullptr;
}

bool PCDeviceManager::PushRenderTarget(PCRenderSurface* surface) {
    // The old target is saved even if binding the new one then fails, so a push needs its pop
    // whatever it returned.
    m_renderTargetStack.push_back(m_renderTarget);
    return SetRenderTarget(surface);
}

bool PCDeviceManager::PopRenderTarget() {
    if (m_renderTargetStack.empty()) return false;
    PCRenderSurface* surface = m_renderTargetStack.back();
    m_renderTargetStack.pop_back();
    // Null was saved if no target was on record at the push. A render target cannot be unbound, so
    // the present one stays and the result is false.
    return surface && SetRenderTarget(surface);
}

bool PCDeviceManager::PushDepthStencil(PCDepthSurface* surface) {
    m_depthStencilStack.push_back(m_depthStencil);
    return SetDepthStencil(surface);
}

bool PCDeviceManager::PopDepthStencil() {
    if (m_depthStencilStack.empty()) return false;
    PCDepthSurface* surface = m_depthStencilStack.back();
    m_depthStencilStack.pop_back();
    // Unlike the render target, a saved null is restored here: it unbinds the depth buffer.
    return SetDepthStencil(surface);
}

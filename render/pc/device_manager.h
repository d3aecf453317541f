#pragma once
#include <cstdint>
#include <vector>

#include "platform/host/gfx_device.h"
#include "render/pc/graphics_settings.h"

// The one graphics device manager: owns the graphics system and its device,
// the adapters with their modes and capabilities, the settings the device was
// made with, and every object that holds device objects (the listeners). The
// device is never reset in place: a device that must change is released with
// every listener's objects and made again.

enum DeviceState : int32_t {
    DS_READY = 0,          // a device exists and every listener is ready
    DS_NO_DEVICE = -1,     // none yet, or one is being released or made
    DS_LOST = -2,          // the device was lost; listeners were told
    DS_BAD_SETTINGS = -3,  // the settings name an adapter or mode that does not exist
    DS_FAILED = -4,        // creation failed, or a listener could not make its objects
    DS_NO_DIRECT3D = -5,   // there is no graphics system
};

// AdapterInfo::capabilityFlags
enum AdapterCapability : uint32_t {
    ADAPTER_ANY_SIZE_TEXTURES = 0x1,
    ADAPTER_MIPMAPS = 0x2,
    ADAPTER_DYNAMIC_TEXTURES = 0x4,
    ADAPTER_FULLSCREEN_EFFECTS = 0x8,  // pixel shader 1.1 or better and textures of any size
};

struct DisplayMode {
    uint32_t modeId;  // RENDER_PackModeID of width, height and refresh
    uint32_t refreshRate;
};

struct DisplayResolution {
    uint16_t width, height;
    std::vector<DisplayMode> modes;  // in the order the adapter lists them
};

struct AdapterInfo {
    uint32_t ordinal;
    char displayName[512];
    HostAdapterIdentifier identifier;
    uint32_t capabilityFlags;
    uint32_t maxFilterLevel;
    uint32_t displayFormat;
    uint32_t backBufferFormat;
    uint32_t depthStencilFormat;
    uint32_t antiAliasingFlags;
    uint32_t stretchFilter;
    std::vector<DisplayResolution> resolutions;
    uint32_t vertexShaderVersion;
    uint32_t pixelShaderVersion;
};

// One row of the anti-aliasing table: the flag a setting stores and the
// multisampling the device is made with.
struct AntiAliasingRow {
    uint32_t multiSampleType;
    uint32_t minQuality;  // the adapter's quality levels must exceed this
    uint32_t flag;
    uint32_t vendor;  // 0 any adapter
    uint32_t deviceQuality;
};
extern const AntiAliasingRow kAntiAliasingRows[7];
constexpr uint32_t kVendorWithExtraAntiAliasing = 0x10DE;

class PCDeviceManager;
class ShaderCache;
class PCStateCache;
class PCRenderSurface;
class PCDepthSurface;
class PCPresentWindow;

// Base of every object that owns device objects. Construction appends it to
// the manager's list and makes its objects at once when a device is ready;
// destruction takes it out of the list.
class PCDeviceListener {
public:
    PCDeviceListener();
    virtual ~PCDeviceListener();
    PCDeviceListener(const PCDeviceListener&) = delete;
    PCDeviceListener& operator=(const PCDeviceListener&) = delete;

    // Makes the device objects; false when that failed (the implementation
    // then calls Fail).
    virtual bool OnDeviceReady() = 0;
    virtual void OnDeviceLost() = 0;

    // For an OnDeviceReady that failed: drops the whole device.
    void Fail();
    // OnDeviceReady unless there is no ready device or every listener is
    // being made anyway.
    void CreateIfReady();

private:
    friend class PCDeviceManager;
    PCDeviceListener* m_previous;
    PCDeviceListener* m_next;
    bool m_inList;
};

class PCDeviceManager {
public:
    explicit PCDeviceManager(HostGfxSystem* system);
    virtual ~PCDeviceManager();
    PCDeviceManager(const PCDeviceManager&) = delete;
    PCDeviceManager& operator=(const PCDeviceManager&) = delete;

    // Makes the device match the settings with the least work: gamma alone,
    // listeners remade on the same device, or a new device. False whenever the
    // requested settings are not in force afterwards.
    bool ApplySettings(void* focusWindow, const GraphicsSettings& settings);
    // Polls the device for loss and restores it; the message pump and every
    // renderer frame call it.
    void CheckDevice();
    void ReleaseDevice(DeviceState code);

    // Fills the adapter list again (start and every opening of the setup
    // dialog).
    void EnumerateAdapters();

    uint32_t GetAdapterCount() const { return uint32_t(m_adapters.size()); }
    const AdapterInfo& GetAdapter(uint32_t index) const { return m_adapters[index]; }
    // "<invalid>" for an index past the adapters.
    const char* GetAdapterName(uint32_t index) const;
    uint32_t GetResolutionCount(uint32_t adapter) const;
    const DisplayResolution& GetResolution(uint32_t adapter, uint32_t resolution) const;
    // The first resolution of that size: its mode of that refresh rate when
    // one is given (0 = any) and listed, else its first mode; 0 when the
    // adapter or the size does not exist.
    uint32_t FindModeId(uint32_t adapter, uint32_t width, uint32_t height, uint32_t refresh) const;
    bool HasModeId(uint32_t adapter, uint32_t modeId) const;
    bool GetAdapterMonitorRect(uint32_t adapter, HostRect* rect) const;
    bool CheckFormatSupport(uint32_t format, uint32_t resourceType, uint32_t usage) const;
    bool DepthHasStencil() const;

    void SetGamma(float brightness, float contrast);
    void ShowSystemCursor(bool show);
    // Target, z-buffer and stencil flags; the depth flags need a bound depth
    // buffer, and the stencil is left as the port's lists leave it.
    void Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil);
    void StretchCopy(HostGfxSurface* source, const HostRect* sourceRect, HostGfxSurface* dest,
                     const HostRect* destRect);

    // --- Render targets, depth surfaces and present windows ------------------
    // A binding reaches the device only when it changes.
    virtual PCPresentWindow* CreatePresentWindow(void* window, uint32_t width, uint32_t height);
    // In a window the device first follows the window onto another adapter's
    // monitor; then the window's surfaces are bound. False unless ready.
    bool MakeWindowCurrent(PCPresentWindow* window);
    bool SetRenderTarget(PCRenderSurface* surface);
    // Null unbinds.
    bool SetDepthStencil(PCDepthSurface* surface);
    bool RebindWindowTarget();
    bool RebindWindowDepth();
    // Forgets the window and the bindings without telling the device.
    void ClearBindings();
    // Binds a surface, keeping the one bound before for the matching pop.
    bool PushRenderTarget(PCRenderSurface* surface);
    bool PopRenderTarget();
    bool PushDepthStencil(PCDepthSurface* surface);
    bool PopDepthStencil();
    PCPresentWindow* GetCurrentWindow() const { return m_currentWindow; }
    PCRenderSurface* GetRenderTarget() const { return m_renderTarget; }
    PCDepthSurface* GetDepthStencil() const { return m_depthStencil; }

    DeviceState GetState() const { return m_state; }
    bool HasSystem() const { return m_system != nullptr; }
    HostGfxSystem* GetSystem() const { return m_system; }
    HostGfxDevice* GetDevice() const { return m_device; }
    // The capabilities of the adapter the device was made on.
    const HostGfxCaps& GetDeviceCaps() const { return m_deviceCaps; }
    const GraphicsSettings& GetSettings() const { return m_settings; }
    // The adapter the device was made on; null before the first device.
    const AdapterInfo* GetCurrentAdapter() const;
    // The best filter level the samplers may use (the setting, or the
    // adapter's best for 256).
    uint32_t GetTextureFilterLevel() const { return m_textureFilterLevel; }
    bool IsShaderModel2Active() const { return m_shaderModel2; }
    bool IsShaderModel3Active() const { return m_shaderModel3; }
    void* GetFocusWindow() const { return m_focusWindow; }
    // The gamma ramp last handed to the device.
    const uint16_t* GetGammaRamp() const { return m_gammaRamp; }
    const HostPresentParameters& GetPresentParameters() const { return m_presentParameters; }
    uint32_t GetBehaviourFlags() const { return m_behaviourFlags; }
    ShaderCache* GetShaderCache() const { return m_shaderCache; }
    PCStateCache* GetStateCache() const { return m_stateCache; }
    // Made once adapters exist (RENDER_CreateDeviceManager).
    void CreateStateCache();

    int32_t m_referenceCount = 0;

private:
    friend class PCDeviceListener;

    bool CreateDevice(const GraphicsSettings& settings);
    bool CreateAllListeners();
    void ApplyDerivedSettings();
    void TellListenersLost();
    void ReadResolutions(AdapterInfo* adapter);
    void FollowWindowMonitor(PCPresentWindow* window);
    void Append(PCDeviceListener* listener);
    void Remove(PCDeviceListener* listener);

    PCDeviceListener* m_head = nullptr;
    PCDeviceListener* m_tail = nullptr;
    DeviceState m_state = DS_NO_DEVICE;
    void* m_focusWindow = nullptr;
    HostGfxSystem* m_system;
    HostGfxDevice* m_device = nullptr;
    HostGfxCaps m_deviceCaps{};
    bool m_creatingAll = false;
    GraphicsSettings m_settings;
    bool m_shaderModel2 = false;
    bool m_shaderModel3 = false;
    HostPresentParameters m_presentParameters{};
    uint32_t m_deviceType = HOST_DEVTYPE_HAL;
    uint32_t m_behaviourFlags = 0;
    // A depth-stencil surface is bound on the device.
    bool m_depthBound = false;
    PCPresentWindow* m_currentWindow = nullptr;
    PCRenderSurface* m_renderTarget = nullptr;
    HostGfxSurface* m_renderTargetSurface = nullptr;
    PCDepthSurface* m_depthStencil = nullptr;
    HostGfxSurface* m_depthStencilSurface = nullptr;
    std::vector<PCRenderSurface*> m_renderTargetStack;
    std::vector<PCDepthSurface*> m_depthStencilStack;
    std::vector<AdapterInfo> m_adapters;
    int32_t m_currentAdapter = -1;
    uint32_t m_textureFilterLevel = 0;
    // Set by a listener's failure; CheckDevice then tries one new device.
    bool m_listenerFailed = false;
    ShaderCache* m_shaderCache = nullptr;
    PCStateCache* m_stateCache = nullptr;
    uint16_t m_gammaRamp[256] = {};
};

// The manager while a reference is held; null otherwise.
extern PCDeviceManager* g_pcDeviceManager;

// Takes a reference, making the manager first when there is none; null when
// no graphics system or no adapter can be had.
PCDeviceManager* RENDER_CreateDeviceManager();
// Gives a reference back; the last one destroys the manager. Safe without one.
void RENDER_ReleaseDeviceManager();
// True while the device is lost; the platform tick then waits.
bool RENDER_IsDeviceLost();
// The renderer's shader path: the device has pixel shader 2.0 and the setting
// asks for it. Several unit and frame routines branch on it.
bool RENDER_IsAlternativePath();

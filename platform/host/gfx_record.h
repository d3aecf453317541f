#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/gfx_device.h"

// The recording graphics system: the device interface without a GPU. Every
// call is logged with its arguments as one line of text; textures keep their
// texels in memory with a chosen row padding; the adapters are a script, and
// failures can be injected (device creation, the n-th resource, loss).

struct RecordAdapter {
    HostAdapterIdentifier identifier{};
    bool identifierFails = false;
    bool capsFail = false;
    HostGfxCaps caps{};
    std::vector<uint32_t> displayFormats;       // X8R8G8B8 and/or R5G6B5
    std::vector<uint32_t> renderTargetFormats;  // back buffers and render-target textures
    std::vector<uint32_t> depthFormats;
    std::vector<uint32_t> textureFormats;
    std::vector<HostDisplayMode> modes;  // each lists its display format
    uint32_t maxSamples = 0;             // multisample types 2..maxSamples answer
    uint32_t qualityLevels = 1;          // per multisample type
    HostRect monitor{0, 0, 1024, 768};
    bool monitorFails = false;
};

// The adapter a HALCYRA_GFX=record run gets: what the headless OpenGL backend
// reports, without S3TC.
RecordAdapter RECORD_DefaultAdapter();

class RecordGfxDevice;

class RecordGfxSystem : public HostGfxSystem {
public:
    std::vector<RecordAdapter> adapters;
    std::vector<std::string> log;  // the most recent calls, oldest first
    static constexpr size_t kMaxLogLines = 100000;
    uint32_t rowPadding = 0;         // extra bytes after every row of an uncompressed level
    int32_t failDeviceCreations = 0;  // the next n CreateDevice calls fail
    int32_t failResourceAt = 0;       // the n-th resource made from now fails (0: none)

    // The device of the last CreateDevice while it lives.
    RecordGfxDevice* device = nullptr;

    // Lines of the log that start with the call's name.
    int32_t Count(const char* call) const;
    void ClearLog() { log.clear(); }

    uint32_t GetAdapterCount() override;
    bool GetAdapterIdentifier(uint32_t adapter, HostAdapterIdentifier* identifier) override;
    bool GetDeviceCaps(uint32_t adapter, uint32_t deviceType, HostGfxCaps* caps) override;
    bool CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat, uint32_t usage,
                           uint32_t resourceType, uint32_t format) override;
    bool CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat,
                                uint32_t renderTargetFormat, uint32_t depthFormat) override;
    bool CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType, uint32_t surfaceFormat, bool windowed,
                                    uint32_t type, uint32_t* qualityLevels) override;
    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) override;
    bool EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode, HostDisplayMode* out) override;
    bool GetAdapterMonitorRect(uint32_t adapter, HostRect* rect) override;
    HostGfxDevice* CreateDevice(uint32_t adapter, uint32_t deviceType, void* focusWindow, uint32_t behaviourFlags,
                                const HostPresentParameters& parameters) override;
    void Release() override;

    void Note(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // True when the next resource should fail (counts it).
    bool TakeResourceFailure();
};

class RecordGfxDevice : public HostGfxDevice {
public:
    RecordGfxDevice(RecordGfxSystem* system, uint32_t adapter, const HostPresentParameters& parameters);

    // What TestCooperativeLevel answers from now on.
    HostDeviceStatus status = HOST_DEVICE_OK;
    uint16_t gammaRamp[256] = {};
    bool gammaSet = false;
    uint32_t adapter;
    HostPresentParameters parameters;
    uint32_t lastClearColour = 0;
    int32_t liveTextures = 0;

    HostDeviceStatus TestCooperativeLevel() override;
    bool Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override;
    bool StretchRect(HostGfxSurface* source, const HostRect* sourceRect, HostGfxSurface* dest, const HostRect* destRect,
                     uint32_t filter) override;
    void SetGammaRamp(const uint16_t* ramp) override;
    void ShowCursor(bool show) override;
    void SetRenderState(uint32_t state, uint32_t value) override;
    HostGfxTexture* CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                  uint32_t pool) override;
    HostGfxSurface* CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSampleType,
                                       uint32_t multiSampleQuality) override;
    HostGfxSurface* CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                              uint32_t multiSampleType, uint32_t multiSampleQuality) override;
    HostGfxSurface* CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                                uint32_t pool) override;
    HostGfxSurface* GetBackBuffer() override;
    bool Present() override;
    bool ReadFrontBuffer(uint32_t* texels, uint32_t width, uint32_t height) override;
    void Release() override;

private:
    ~RecordGfxDevice() override;
    HostGfxSurface* MakeSurface(const char* call, uint32_t width, uint32_t height, uint32_t format, uint32_t usage,
                                uint32_t pool);

    RecordGfxSystem* m_system;
    HostGfxSurface* m_backBuffer;
};

// A recording texture's level as it is stored (rows at the level's pitch).
struct RecordLevel {
    uint32_t width, height, pitch, rows;
    std::vector<uint8_t> bytes;
};
// The levels of a texture the recording device made; null for others.
const std::vector<RecordLevel>* RECORD_GetTextureLevels(HostGfxTexture* texture);

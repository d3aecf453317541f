#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/gfx_device.h"
#include "platform/host/gfx_draw_guard.h"
#include "platform/host/system_memory.h"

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

class RecordStateBlock;

// The adapter a HALCYRA_GFX=record run gets: what the headless OpenGL backend
// reports on a graphics card (with its anisotropic filter), without S3TC.
RecordAdapter RECORD_DefaultAdapter();

class RecordGfxDevice;

class RecordGfxSystem : public HostGfxSystem {
public:
    std::vector<RecordAdapter> adapters;
    std::vector<std::string> log;  // the most recent calls, oldest first
    static constexpr size_t kMaxLogLines = 100000;
    bool keepLog = true;              // false: calls are answered but not written down
    uint32_t rowPadding = 0;          // extra bytes after every row of an uncompressed level
    int32_t failDeviceCreations = 0;  // the next n CreateDevice calls fail
    int32_t failResourceAt = 0;       // the n-th resource made from now fails (0: none)

    // The device of the last CreateDevice while it lives.
    RecordGfxDevice* device = nullptr;
    // The monitor every window is on (GetWindowMonitorRect).
    HostRect windowMonitor{0, 0, 1024, 768};
    // Serial numbers of the objects the devices make, "#n" in the log.
    uint32_t nextId = 1;
    // The draws and viewports the devices refused (each kind said once for
    // the system), and the draws they looked at.
    HostDrawGuardReport drawGuard;
    uint64_t drawsChecked = 0;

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
    bool GetWindowMonitorRect(void* window, HostRect* rect) override;
    HostGfxDevice* CreateDevice(uint32_t adapter, uint32_t deviceType, void* focusWindow, uint32_t behaviourFlags,
                                const HostPresentParameters& parameters) override;
    void Release() override;

    void Note(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // True when the next resource should fail (counts it).
    bool TakeResourceFailure();
};

class RecordGfxDevice : public HostGfxDevice {
public:
    RecordGfxDevice(RecordGfxSystem* system, uint32_t adapter, void* focusWindow,
                    const HostPresentParameters& parameters);

    // What TestCooperativeLevel answers from now on; while it is OK, the
    // focus window's activity decides, as on every device.
    HostDeviceStatus status = HOST_DEVICE_OK;
    uint16_t gammaRamp[256] = {};
    bool gammaSet = false;
    uint32_t adapter;
    HostPresentParameters parameters;
    uint32_t lastClearColour = 0;
    int32_t liveTextures = 0;
    // Buffers, shaders, declarations, state blocks and swap chains alive.
    int32_t liveObjects = 0;
    // The stage states last set on the device (outside state blocks).
    uint32_t stageStates[HOST_MAX_STAGES][HOST_TSS_COUNT] = {};
    uint32_t renderStates[HOST_RS_COUNT] = {};
    HostViewport viewport{};
    float clipPlane[4] = {};
    bool inScene = false;
    // The vertices of the last DrawPrimitiveUP.
    std::vector<uint8_t> lastUserVertices;

    HostDeviceStatus TestCooperativeLevel() override;
    bool Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override;
    bool StretchRect(HostGfxSurface* source, const HostRect* sourceRect, HostGfxSurface* dest, const HostRect* destRect,
                     uint32_t filter) override;
    void SetGammaRamp(const uint16_t* ramp) override;
    void ShowCursor(bool show) override;
    void SetRenderState(uint32_t state, uint32_t value) override;
    void SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override;
    void SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) override;
    bool BeginStateBlock() override;
    HostGfxStateBlock* EndStateBlock() override;
    void SetTexture(uint32_t sampler, HostGfxTexture* texture) override;
    HostGfxShader* CreateVertexShader(const uint32_t* code) override;
    HostGfxShader* CreatePixelShader(const uint32_t* code) override;
    void SetVertexShader(HostGfxShader* shader) override;
    void SetPixelShader(HostGfxShader* shader) override;
    void SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    void SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    HostGfxVertexDeclaration* CreateVertexDeclaration(const HostVertexElement* elements) override;
    void SetVertexDeclaration(HostGfxVertexDeclaration* declaration) override;
    void SetFVF(uint32_t fvf) override;
    HostGfxBuffer* CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool) override;
    HostGfxBuffer* CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool) override;
    void SetStreamSource(uint32_t stream, HostGfxBuffer* buffer, uint32_t offset, uint32_t stride) override;
    void GetStreamSource(uint32_t stream, HostGfxBuffer** buffer, uint32_t* offset, uint32_t* stride) override;
    void SetIndices(HostGfxBuffer* buffer) override;
    HostGfxBuffer* GetIndices() override;
    bool DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) override;
    bool DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                              uint32_t startIndex, uint32_t primitiveCount) override;
    bool DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride) override;
    bool SetRenderTarget(uint32_t index, HostGfxSurface* surface) override;
    HostGfxSurface* GetRenderTarget(uint32_t index) override;
    bool SetDepthStencilSurface(HostGfxSurface* surface) override;
    HostGfxSurface* GetDepthStencilSurface() override;
    bool SetViewport(const HostViewport& viewport) override;
    void SetClipPlane(uint32_t index, const float* plane) override;
    void GetViewport(HostViewport* viewport) override;
    bool BeginScene() override;
    bool EndScene() override;
    void EvictManagedResources() override;
    HostGfxSwapChain* CreateAdditionalSwapChain(const HostPresentParameters& parameters, void* window) override;
    HostGfxSwapChain* GetSwapChain(uint32_t index) override;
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

    // A released buffer bound as the stream or the indices is unbound.
    void Forget(const HostGfxBuffer* buffer);
    // The numbers the devices know their shaders and declarations by.
    void Forget(const HostGfxShader* shader);
    void Forget(const HostGfxVertexDeclaration* declaration);

private:
    ~RecordGfxDevice() override;
    HostGfxSurface* MakeSurface(const char* call, uint32_t width, uint32_t height, uint32_t format, uint32_t usage,
                                uint32_t pool);
    HostGfxShader* MakeShader(const uint32_t* code, bool pixel);
    // The guard on what a draw of vertices [first, first + count), or of
    // those its indices name, hands a rasteriser, over the bytes given or
    // the stream's.
    bool Drawable(const uint8_t* vertices, size_t size, uint32_t stride, uint32_t first, uint32_t count,
                  const HostIndexedVertices* indexed = nullptr);

    RecordGfxSystem* m_system;
    HostGfxSurface* m_backBuffer;
    HostGfxSurface* m_autoDepth = nullptr;
    HostGfxSwapChain* m_swapChain;
    HostGfxSurface* m_renderTarget;
    HostGfxSurface* m_depthStencil;
    HostGfxBuffer* m_stream = nullptr;
    uint32_t m_streamOffset = 0, m_streamStride = 0;
    HostGfxBuffer* m_indices = nullptr;
    const HostGfxShader* m_vertexShader = nullptr;
    const HostGfxVertexDeclaration* m_declaration = nullptr;
    uint32_t m_fvf = 0;
    float m_vertexConstants[256 * 4] = {};
    RecordStateBlock* m_recording = nullptr;
    HostFocusLoss m_focusLoss;
    HostRequestCheck m_checks;
};

// Every object a recording device makes carries its serial, "#n" in the log.
struct RecordObject {
    explicit RecordObject(uint32_t serial) : id(serial) {}
    virtual ~RecordObject() = default;
    uint32_t id;
};

// The serial of an object of the recording device; 0 for null or others.
template <class T>
uint32_t RECORD_GetId(const T* object) {
    const RecordObject* record = dynamic_cast<const RecordObject*>(object);
    return record ? record->id : 0;
}

// A recording texture's level as it is stored (rows at the level's pitch).
// The texels stand for card memory, so they stay out of the game's heap.
struct RecordLevel {
    uint32_t width, height, pitch, rows;
    SystemBytes bytes;
};
// The levels of a texture the recording device made; null for others.
const std::vector<RecordLevel>* RECORD_GetTextureLevels(HostGfxTexture* texture);

#pragma once
#include <cstdint>

#include "platform/host/window.h"

// The graphics device the renderer draws through: a system object that knows
// the adapters, their modes and what they can do and makes devices, and the
// device with its textures and surfaces. Two backends answer it: OpenGL 3.3
// (in the game's window, or headless through EGL) and a recording device that
// logs every call for tests and runs without a GPU.
//
// Formats, usages, flags and results carry the numbers the game's data and
// settings use: texel formats 21 A8R8G8B8 ... 114 R32F, four-character codes
// for the compressed ones.

constexpr uint32_t HOST_FourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

enum HostFormat : uint32_t {
    HOST_FMT_UNKNOWN = 0,
    HOST_FMT_A8R8G8B8 = 21,
    HOST_FMT_X8R8G8B8 = 22,
    HOST_FMT_R5G6B5 = 23,
    HOST_FMT_X1R5G5B5 = 24,
    HOST_FMT_A1R5G5B5 = 25,
    HOST_FMT_A4R4G4B4 = 26,
    HOST_FMT_A8 = 28,
    HOST_FMT_G16R16 = 34,
    HOST_FMT_A8L8 = 51,
    HOST_FMT_D32 = 71,
    HOST_FMT_D15S1 = 73,
    HOST_FMT_D24S8 = 75,
    HOST_FMT_D24X8 = 77,
    HOST_FMT_D24X4S4 = 79,
    HOST_FMT_D16 = 80,
    HOST_FMT_D24FS8 = 83,
    HOST_FMT_R16F = 111,
    HOST_FMT_G16R16F = 112,
    HOST_FMT_R32F = 114,
    HOST_FMT_DXT1 = HOST_FourCC('D', 'X', 'T', '1'),
    HOST_FMT_DXT2 = HOST_FourCC('D', 'X', 'T', '2'),
    HOST_FMT_DXT3 = HOST_FourCC('D', 'X', 'T', '3'),
    HOST_FMT_DXT4 = HOST_FourCC('D', 'X', 'T', '4'),
    HOST_FMT_DXT5 = HOST_FourCC('D', 'X', 'T', '5'),
};

inline bool HOST_IsDxtFormat(uint32_t format) {
    return format >= HOST_FMT_DXT1 && format <= HOST_FMT_DXT5 && (format & 0x00FFFFFF) == (HOST_FMT_DXT1 & 0x00FFFFFF);
}

// Bytes per texel, or per 4 x 4 block for the compressed formats (blockSize 4);
// false for a format this system does not know.
bool HOST_GetFormatBlock(uint32_t format, uint32_t* bytes, uint32_t* blockSize);
// Bytes of one row (of blocks) and of a whole packed level; 0 for unknown
// formats.
uint32_t HOST_RowBytes(uint32_t format, uint32_t width);
uint32_t HOST_LevelBytes(uint32_t format, uint32_t width, uint32_t height);
// Rows of texels, or of blocks for compressed formats.
uint32_t HOST_RowCount(uint32_t format, uint32_t height);

enum HostDeviceType : uint32_t { HOST_DEVTYPE_HAL = 1, HOST_DEVTYPE_REF = 2 };
enum HostResourceType : uint32_t { HOST_RTYPE_SURFACE = 1, HOST_RTYPE_TEXTURE = 3 };
enum HostPool : uint32_t { HOST_POOL_DEFAULT = 0, HOST_POOL_MANAGED = 1, HOST_POOL_SYSTEMMEM = 2 };

enum HostUsage : uint32_t {
    HOST_USAGE_RENDERTARGET = 0x1,
    HOST_USAGE_DEPTHSTENCIL = 0x2,
    HOST_USAGE_DYNAMIC = 0x200,
};

enum HostLockFlags : uint32_t { HOST_LOCK_READONLY = 0x10, HOST_LOCK_DISCARD = 0x2000 };
enum HostClearFlags : uint32_t { HOST_CLEAR_TARGET = 0x1, HOST_CLEAR_ZBUFFER = 0x2, HOST_CLEAR_STENCIL = 0x4 };

enum HostCreateFlags : uint32_t {
    HOST_CREATE_FPU_PRESERVE = 0x2,
    HOST_CREATE_PUREDEVICE = 0x10,
    HOST_CREATE_SOFTWARE_VP = 0x20,
    HOST_CREATE_HARDWARE_VP = 0x40,
    HOST_CREATE_DISABLE_DRIVER_MANAGEMENT = 0x100,
};

enum HostPresentInterval : uint32_t { HOST_PRESENT_ONE = 0x1, HOST_PRESENT_IMMEDIATE = 0x80000000u };
enum HostStretchFilter : uint32_t { HOST_TEXF_NONE = 0, HOST_TEXF_POINT = 1, HOST_TEXF_LINEAR = 2 };

// Device status of TestCooperativeLevel.
enum HostDeviceStatus : uint32_t {
    HOST_DEVICE_OK = 0,
    HOST_DEVICE_LOST = 0x88760868,
    HOST_DEVICE_NOT_RESET = 0x88760869,
};

// Texture capabilities (HostGfxCaps::textureCaps).
enum HostTextureCaps : uint32_t {
    HOST_TEXCAPS_POW2 = 0x1,                 // sizes must be powers of two...
    HOST_TEXCAPS_NONPOW2_CONDITIONAL = 0x2,  // ...except without mipmaps and wrapping
    HOST_TEXCAPS_MIPMAP = 0x4,
};
// Further device capabilities (HostGfxCaps::caps2).
enum HostCaps2 : uint32_t { HOST_CAPS2_DYNAMIC_TEXTURES = 0x1 };
// Filter capabilities (textureFilterCaps, stretchRectFilterCaps).
enum HostFilterCaps : uint32_t {
    HOST_FILTERCAPS_MINFPOINT = 0x100,
    HOST_FILTERCAPS_MINFLINEAR = 0x200,
    HOST_FILTERCAPS_MINFANISOTROPIC = 0x400,
    HOST_FILTERCAPS_MIPFLINEAR = 0x20000,
    HOST_FILTERCAPS_MAGFPOINT = 0x1000000,
    HOST_FILTERCAPS_MAGFLINEAR = 0x2000000,
    HOST_FILTERCAPS_MAGFANISOTROPIC = 0x4000000,
};

// Shader versions as the capabilities report them: 0xFFFE0101 is vertex
// shader 1.1, 0xFFFF0104 pixel shader 1.4.
constexpr uint32_t HOST_VertexShaderVersion(uint32_t major, uint32_t minor) {
    return 0xFFFE0000u | major << 8 | minor;
}
constexpr uint32_t HOST_PixelShaderVersion(uint32_t major, uint32_t minor) {
    return 0xFFFF0000u | major << 8 | minor;
}

struct HostAdapterIdentifier {
    char description[512];  // the adapter's name
    char driver[512];       // the renderer behind it
    uint32_t vendorId;
    uint32_t deviceId;
    uint8_t deviceIdentifier[16];  // stable identity of the adapter
};

struct HostGfxCaps {
    uint32_t textureCaps;
    uint32_t caps2;
    uint32_t textureFilterCaps;
    uint32_t stretchRectFilterCaps;
    uint32_t maxAnisotropy;
    uint32_t maxTextureWidth;
    uint32_t maxTextureHeight;
    uint32_t vertexShaderVersion;
    uint32_t pixelShaderVersion;
};

struct HostDisplayMode {
    uint32_t width;
    uint32_t height;
    uint32_t refreshRate;
    uint32_t format;
};

struct HostPresentParameters {
    uint32_t backBufferWidth;
    uint32_t backBufferHeight;
    uint32_t backBufferFormat;
    uint32_t backBufferCount;
    uint32_t multiSampleType;
    uint32_t multiSampleQuality;
    bool windowed;
    bool autoDepthStencil;
    uint32_t autoDepthStencilFormat;
    uint32_t fullscreenRefreshRate;
    uint32_t presentationInterval;
};

struct HostSurfaceDesc {
    uint32_t format;
    uint32_t usage;
    uint32_t pool;
    uint32_t width;
    uint32_t height;
};

struct HostLockedRect {
    uint32_t pitch;  // bytes from one row (of blocks, for compressed formats) to the next
    void* bits;
};

class HostGfxSurface {
public:
    virtual void GetDesc(HostSurfaceDesc* desc) const = 0;
    // Surfaces made by the device itself; a texture's level surfaces belong to
    // the texture and are never released on their own.
    virtual void Release() = 0;

protected:
    virtual ~HostGfxSurface() = default;
};

class HostGfxTexture {
public:
    virtual uint32_t GetLevelCount() const = 0;
    virtual bool GetLevelDesc(uint32_t level, HostSurfaceDesc* desc) const = 0;
    // Owned by the texture; valid while it lives.
    virtual HostGfxSurface* GetSurfaceLevel(uint32_t level) = 0;
    // The whole level; false when the level does not exist or is locked.
    virtual bool LockRect(uint32_t level, HostLockedRect* locked, uint32_t flags) = 0;
    virtual void UnlockRect(uint32_t level) = 0;
    virtual void Release() = 0;

protected:
    virtual ~HostGfxTexture() = default;
};

class HostGfxDevice {
public:
    virtual HostDeviceStatus TestCooperativeLevel() = 0;
    // colour is 0xAARRGGBB.
    virtual bool Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) = 0;
    // Null rectangles mean the whole surface. Rows count in the surfaces' own
    // order; a texture's colours are read as a shader samples them.
    virtual bool StretchRect(HostGfxSurface* source, const HostRect* sourceRect, HostGfxSurface* dest,
                             const HostRect* destRect, uint32_t filter) = 0;
    // One ramp of 256 entries for red, green and blue alike.
    virtual void SetGammaRamp(const uint16_t* ramp) = 0;
    virtual void ShowCursor(bool show) = 0;
    virtual void SetRenderState(uint32_t state, uint32_t value) = 0;
    // Null on failure.
    virtual HostGfxTexture* CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                          uint32_t format, uint32_t pool) = 0;
    virtual HostGfxSurface* CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format,
                                               uint32_t multiSampleType, uint32_t multiSampleQuality) = 0;
    virtual HostGfxSurface* CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                                      uint32_t multiSampleType, uint32_t multiSampleQuality) = 0;
    virtual HostGfxSurface* CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                                        uint32_t pool) = 0;
    // The back buffer the frame is drawn into; owned by the device.
    virtual HostGfxSurface* GetBackBuffer() = 0;
    virtual bool Present() = 0;
    // What the last Present showed, as 0xAARRGGBB texels in the back
    // buffer's row order (OpenGL's: the first row is the bottom of the
    // window); false where the backend cannot read it back.
    virtual bool ReadFrontBuffer(uint32_t* texels, uint32_t width, uint32_t height) = 0;
    virtual void Release() = 0;

protected:
    virtual ~HostGfxDevice() = default;
};

class HostGfxSystem {
public:
    virtual uint32_t GetAdapterCount() = 0;
    virtual bool GetAdapterIdentifier(uint32_t adapter, HostAdapterIdentifier* identifier) = 0;
    virtual bool GetDeviceCaps(uint32_t adapter, uint32_t deviceType, HostGfxCaps* caps) = 0;
    virtual bool CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat, uint32_t usage,
                                   uint32_t resourceType, uint32_t format) = 0;
    virtual bool CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat,
                                        uint32_t renderTargetFormat, uint32_t depthFormat) = 0;
    // qualityLevels receives the number of quality levels of the type.
    virtual bool CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType, uint32_t surfaceFormat,
                                            bool windowed, uint32_t type, uint32_t* qualityLevels) = 0;
    virtual uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) = 0;
    virtual bool EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode, HostDisplayMode* out) = 0;
    // The screen rectangle of the monitor the adapter drives.
    virtual bool GetAdapterMonitorRect(uint32_t adapter, HostRect* rect) = 0;
    // focusWindow may be null: the device then draws offscreen.
    virtual HostGfxDevice* CreateDevice(uint32_t adapter, uint32_t deviceType, void* focusWindow,
                                        uint32_t behaviourFlags, const HostPresentParameters& parameters) = 0;
    virtual void Release() = 0;

protected:
    virtual ~HostGfxSystem() = default;
};

// The system of the backend HALCYRA_GFX names: "record" for the recording
// device, else OpenGL. Null when the backend cannot start.
HostGfxSystem* HOST_CreateGfxSystem();
// The OpenGL system alone; null without OpenGL 3.3.
HostGfxSystem* HOST_CreateGlSystem();
// The next HOST_CreateGfxSystem returns this system instead (tests script
// their adapters so).
void HOST_InstallGfxSystem(HostGfxSystem* system);

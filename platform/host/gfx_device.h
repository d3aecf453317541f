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
    HOST_USAGE_WRITEONLY = 0x8,
    HOST_USAGE_DYNAMIC = 0x200,
};

enum HostLockFlags : uint32_t { HOST_LOCK_READONLY = 0x10, HOST_LOCK_NOOVERWRITE = 0x1000, HOST_LOCK_DISCARD = 0x2000 };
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

// --- Drawing state, numbered as the game's data and tables number it ---------

enum HostRenderState : uint32_t {
    HOST_RS_ZENABLE = 7,
    HOST_RS_FILLMODE = 8,  // 2 wireframe, 3 solid
    HOST_RS_ZWRITEENABLE = 14,
    HOST_RS_ALPHATESTENABLE = 15,
    HOST_RS_SRCBLEND = 19,
    HOST_RS_DESTBLEND = 20,
    HOST_RS_CULLMODE = 22,
    HOST_RS_ZFUNC = 23,
    HOST_RS_ALPHAREF = 24,
    HOST_RS_ALPHAFUNC = 25,
    HOST_RS_ALPHABLENDENABLE = 27,
    HOST_RS_FOGENABLE = 28,
    HOST_RS_FOGCOLOR = 34,
    HOST_RS_FOGTABLEMODE = 35,
    HOST_RS_FOGSTART = 36,  // float bits
    HOST_RS_FOGEND = 37,    // float bits
    HOST_RS_STENCILENABLE = 52,
    HOST_RS_STENCILFAIL = 53,
    HOST_RS_STENCILZFAIL = 54,
    HOST_RS_STENCILPASS = 55,
    HOST_RS_STENCILFUNC = 56,
    HOST_RS_STENCILREF = 57,
    HOST_RS_STENCILMASK = 58,
    HOST_RS_STENCILWRITEMASK = 59,
    HOST_RS_TEXTUREFACTOR = 60,
    HOST_RS_LIGHTING = 137,
    HOST_RS_CLIPPLANEENABLE = 152,
    HOST_RS_COLORWRITEENABLE = 168,
    HOST_RS_BLENDOP = 171,
    HOST_RS_SCISSORTESTENABLE = 174,
    HOST_RS_SLOPESCALEDEPTHBIAS = 175,  // float bits
    HOST_RS_BLENDFACTOR = 193,
    HOST_RS_DEPTHBIAS = 195,  // float bits, in units of the whole depth range
    HOST_RS_COUNT = 210,
};

enum HostBlend : uint32_t {
    HOST_BLEND_ZERO = 1,
    HOST_BLEND_ONE = 2,
    HOST_BLEND_SRCCOLOR = 3,
    HOST_BLEND_INVSRCCOLOR = 4,
    HOST_BLEND_SRCALPHA = 5,
    HOST_BLEND_INVSRCALPHA = 6,
    HOST_BLEND_DESTALPHA = 7,
    HOST_BLEND_INVDESTALPHA = 8,
    HOST_BLEND_DESTCOLOR = 9,
    HOST_BLEND_INVDESTCOLOR = 10,
    HOST_BLEND_SRCALPHASAT = 11,
    HOST_BLEND_BLENDFACTOR = 14,
    HOST_BLEND_INVBLENDFACTOR = 15,
};
enum HostBlendOp : uint32_t {
    HOST_BLENDOP_ADD = 1,
    HOST_BLENDOP_SUBTRACT = 2,
    HOST_BLENDOP_REVSUBTRACT = 3,
    HOST_BLENDOP_MIN = 4,
    HOST_BLENDOP_MAX = 5,
};
enum HostCompare : uint32_t {
    HOST_CMP_NEVER = 1,
    HOST_CMP_LESS = 2,
    HOST_CMP_EQUAL = 3,
    HOST_CMP_LESSEQUAL = 4,
    HOST_CMP_GREATER = 5,
    HOST_CMP_NOTEQUAL = 6,
    HOST_CMP_GREATEREQUAL = 7,
    HOST_CMP_ALWAYS = 8,
};
enum HostCull : uint32_t { HOST_CULL_NONE = 1, HOST_CULL_CW = 2, HOST_CULL_CCW = 3 };
enum HostStencilOp : uint32_t {
    HOST_STENCILOP_KEEP = 1,
    HOST_STENCILOP_ZERO = 2,
    HOST_STENCILOP_REPLACE = 3,
    HOST_STENCILOP_INCRSAT = 4,
    HOST_STENCILOP_DECRSAT = 5,
    HOST_STENCILOP_INVERT = 6,
    HOST_STENCILOP_INCR = 7,
    HOST_STENCILOP_DECR = 8,
};
enum HostFogMode : uint32_t { HOST_FOG_NONE = 0, HOST_FOG_LINEAR = 3 };

// Texture stage states and their operations and arguments: each stage of the
// pixel cascade combines two or three arguments into the current colour.
enum HostStageState : uint32_t {
    HOST_TSS_COLOROP = 1,
    HOST_TSS_COLORARG1 = 2,
    HOST_TSS_COLORARG2 = 3,
    HOST_TSS_ALPHAOP = 4,
    HOST_TSS_ALPHAARG1 = 5,
    HOST_TSS_ALPHAARG2 = 6,
    HOST_TSS_TEXCOORDINDEX = 11,
    HOST_TSS_TEXTURETRANSFORMFLAGS = 24,
    HOST_TSS_COLORARG0 = 26,
    HOST_TSS_ALPHAARG0 = 27,
    HOST_TSS_RESULTARG = 28,
    HOST_TSS_COUNT = 33,
};
enum HostStageOp : uint32_t {
    HOST_TOP_DISABLE = 1,
    HOST_TOP_SELECTARG1 = 2,
    HOST_TOP_SELECTARG2 = 3,
    HOST_TOP_MODULATE = 4,
    HOST_TOP_MODULATE2X = 5,
    HOST_TOP_MODULATE4X = 6,
    HOST_TOP_ADD = 7,
    HOST_TOP_ADDSIGNED = 8,
    HOST_TOP_SUBTRACT = 10,
    HOST_TOP_BLENDDIFFUSEALPHA = 12,
    HOST_TOP_BLENDTEXTUREALPHA = 13,
    HOST_TOP_BLENDCURRENTALPHA = 16,
    HOST_TOP_MULTIPLYADD = 25,
    HOST_TOP_LERP = 26,
};
enum HostStageArg : uint32_t {
    HOST_TA_DIFFUSE = 0,
    HOST_TA_CURRENT = 1,
    HOST_TA_TEXTURE = 2,
    HOST_TA_TFACTOR = 3,
    HOST_TA_SPECULAR = 4,
    HOST_TA_TEMP = 5,
    HOST_TA_SELECTMASK = 0xF,
    HOST_TA_COMPLEMENT = 0x10,
    HOST_TA_ALPHAREPLICATE = 0x20,
};
constexpr uint32_t HOST_TTFF_PROJECTED = 0x100;
// Stages of the cascade the device carries out (stage i samples sampler i),
// samplers it binds, and the texture-coordinate sets vertices carry; a stage
// reads the set its HOST_TSS_TEXCOORDINDEX names (by default its own number).
constexpr uint32_t HOST_MAX_STAGES = 8;
constexpr uint32_t HOST_MAX_SAMPLERS = 16;
constexpr uint32_t HOST_MAX_TEXCOORD_SETS = 4;

// What the devices cannot carry out, each kind reported once per device on
// the debugger output.
class HostRequestCheck {
public:
    // False for a stage or sampler past the device's.
    bool Stage(uint32_t stage);
    bool Sampler(uint32_t sampler);
    // A stage operation the cascade does not know (it then selects argument
    // 1), and a coordinate index past the sets or asking for generated
    // coordinates (the stage then reads the coordinates (0, 0)).
    void StageValue(uint32_t state, uint32_t value);

private:
    void Warn(uint32_t bit, const char* what, uint32_t value);
    uint64_t m_warned = 0;
};
// Whether the cascade carries out the operation.
bool HOST_IsStageOpSupported(uint32_t op);

enum HostSamplerState : uint32_t {
    HOST_SAMP_ADDRESSU = 1,
    HOST_SAMP_ADDRESSV = 2,
    HOST_SAMP_ADDRESSW = 3,
    HOST_SAMP_MAGFILTER = 5,
    HOST_SAMP_MINFILTER = 6,
    HOST_SAMP_MIPFILTER = 7,
    HOST_SAMP_MAXANISOTROPY = 10,
    HOST_SAMP_COUNT = 14,
};
enum HostTextureAddress : uint32_t { HOST_TADDRESS_WRAP = 1, HOST_TADDRESS_MIRROR = 2, HOST_TADDRESS_CLAMP = 3 };
// Sampler filters; HOST_TEXF_NONE, POINT and LINEAR are shared with copies.
constexpr uint32_t HOST_TEXF_ANISOTROPIC = 3;

enum HostPrimitiveType : uint32_t {
    HOST_PT_POINTLIST = 1,
    HOST_PT_LINELIST = 2,
    HOST_PT_LINESTRIP = 3,
    HOST_PT_TRIANGLELIST = 4,
    HOST_PT_TRIANGLESTRIP = 5,
    HOST_PT_TRIANGLEFAN = 6,
};
enum HostIndexFormat : uint32_t { HOST_FMT_INDEX16 = 101, HOST_FMT_INDEX32 = 102 };

// Flexible vertex formats: the layout a draw without a declaration uses.
enum HostFvf : uint32_t {
    HOST_FVF_XYZ = 0x2,
    HOST_FVF_XYZRHW = 0x4,  // positions already in pixels, with 1 / w
    HOST_FVF_NORMAL = 0x10,
    HOST_FVF_DIFFUSE = 0x40,
    HOST_FVF_SPECULAR = 0x80,
    HOST_FVF_TEXCOUNT_SHIFT = 8,  // bits 8..11: texture coordinate pairs
};

// One element of a vertex declaration, 8 bytes as declarations are stored.
struct HostVertexElement {
    uint16_t stream;  // 0xFF ends the list
    uint16_t offset;
    uint8_t type;
    uint8_t method;
    uint8_t usage;
    uint8_t usageIndex;
};
static_assert(sizeof(HostVertexElement) == 8);
enum HostDeclType : uint8_t {
    HOST_DECLTYPE_FLOAT1 = 0,
    HOST_DECLTYPE_FLOAT2 = 1,
    HOST_DECLTYPE_FLOAT3 = 2,
    HOST_DECLTYPE_FLOAT4 = 3,
    HOST_DECLTYPE_D3DCOLOR = 4,  // 0xAARRGGBB words, read as normalised bytes
    HOST_DECLTYPE_UBYTE4 = 5,
    HOST_DECLTYPE_SHORT2 = 6,
    HOST_DECLTYPE_SHORT4 = 7,
    HOST_DECLTYPE_UBYTE4N = 8,
    HOST_DECLTYPE_SHORT2N = 9,
    HOST_DECLTYPE_SHORT4N = 10,
    HOST_DECLTYPE_USHORT2N = 11,
    HOST_DECLTYPE_USHORT4N = 12,
    HOST_DECLTYPE_FLOAT16_2 = 15,
    HOST_DECLTYPE_FLOAT16_4 = 16,
    HOST_DECLTYPE_UNUSED = 17,
};
enum HostDeclUsage : uint8_t {
    HOST_DECLUSAGE_POSITION = 0,
    HOST_DECLUSAGE_NORMAL = 3,
    HOST_DECLUSAGE_TEXCOORD = 5,
    HOST_DECLUSAGE_POSITIONT = 9,
    HOST_DECLUSAGE_COLOR = 10,
};
constexpr HostVertexElement HOST_DECL_END{0xFF, 0, HOST_DECLTYPE_UNUSED, 0, 0, 0};

// Shader code as the device takes it: a version word (0xFFFE0101 vertex
// shader 1.1, 0xFFFF0200 pixel shader 2.0, ...), the number of one of the
// device's own programs, its feature bits, and the end word.
constexpr uint32_t HOST_SHADER_END = 0x0000FFFF;
constexpr uint32_t HOST_SHADER_CODE_WORDS = 4;
inline bool HOST_IsVertexShaderVersion(uint32_t word) {
    return (word >> 16) == 0xFFFE;
}
inline bool HOST_IsPixelShaderVersion(uint32_t word) {
    return (word >> 16) == 0xFFFF;
}
// The vertex programs: positions through constants 0 to 3 (world), or
// screen coordinates 0 to 1 with view depth through the screen matrix in
// constants 40 to 43. The features say which vertex parts the program reads.
// The port's three programs take positions in view space through constants
// 0 to 3, fog from the view depth z as z * c4.x + c4.y (clamped to 0..1) and
// add c6.x and c6.y to the texture coordinates: A for position, colour and
// one pair, B for position, colour and four projective coordinates, C for
// position and colour.
enum HostVertexProgram : uint32_t {
    HOST_VSPROG_SCREEN = 1,
    HOST_VSPROG_WORLD = 2,
    HOST_VSPROG_PORT_A = 3,
    HOST_VSPROG_PORT_B = 4,
    HOST_VSPROG_PORT_C = 5,
    HOST_VSPROG_TERRAIN = 6,  // its feature word is the terrain variant (HOST_TerrainVariantBits)
    HOST_VSPROG_LAST = 6,
};
// The terrain program's variants: positions in group space through
// constants 0 to 3, fog from the view depth by constant 4, texture
// coordinates in 1/4096 scrolled by constant 6. Low two bits: 1 coordinates
// 0 through the rows of constants 40 and 41, 2 coordinates 0 from the view
// vector (camera in constant 44) reflected in the ground plane, 3 the depth
// variants (position and coordinates only); bits 2 to 4 the number of point
// lights (constants 16 + 2i and 17 + 2i, at most 6); 32 the colour scaled
// by the colour ramp of constants 29 to 36 at the vertex alpha; 64
// coordinates 1 in place of coordinates 0; 128, 256 and 512 long vertices:
// the wave value f moves the position by the second position, blends the
// colour toward the second colour, moves the coordinates by coordinates 2.
constexpr uint32_t HOST_TERRAIN_VARIANTS = 1024;
enum HostVertexFeature : uint32_t {
    HOST_VSFEAT_COLOUR = 0x1,     // a diffuse colour
    HOST_VSFEAT_TEXCOORD0 = 0x2,  // texture coordinates of set 0
    HOST_VSFEAT_TEXCOORD1 = 0x4,  // and of set 1
    HOST_VSFEAT_NORMAL = 0x8,     // a normal; such vertices carry no colour
    HOST_VSFEAT_ALL = 0xF,
};
// The pixel programs; without one, pixel work is the stage cascade. Each
// names what it computes from its stages (texture i read at coordinate set
// i unless said otherwise):
// - BLUR_COLOUR: the four textures averaged in red, green and blue, alpha
//   from the diffuse colour; BLUR_ALL: all four channels averaged.
// - LOOKUP: texture 0 is the source; textures 1 (1 by 256), 2 (256 by 1)
//   and 3 (1 by 256) read at the source's red, green and blue; the three
//   summed and saturated.
// - DEPTH_MASK: colour from texture 2 (the depth lookup, at set 2), alpha
//   from texture 0.
// - DEPTH_BLEND: colour texture 0 times the diffuse colour, alpha texture
//   1's red times the diffuse alpha.
enum HostPixelProgram : uint32_t {
    HOST_PSPROG_BLUR_COLOUR = 1,
    HOST_PSPROG_BLUR_ALL = 2,
    HOST_PSPROG_LOOKUP = 3,
    HOST_PSPROG_DEPTH_MASK = 4,
    HOST_PSPROG_DEPTH_BLEND = 5,
    HOST_PSPROG_LAST = 5,
};
// True for code of the form above naming a program of the device.
bool HOST_IsDeviceShaderCode(const uint32_t* code, uint32_t words, bool pixel);

struct HostViewport {
    uint32_t x, y, width, height;
    float minZ, maxZ;
};

// Device status of TestCooperativeLevel.
enum HostDeviceStatus : uint32_t {
    HOST_DEVICE_OK = 0,
    HOST_DEVICE_LOST = 0x88760868,
    HOST_DEVICE_NOT_RESET = 0x88760869,
};

// The loss of a full-screen device, as both backends report it: while the
// device's window is inactive (another program has the focus, or the window
// is minimised) the screen is not the device's and it is lost; once the
// window is active again the device must be made anew. A windowed device
// keeps its window and is never lost.
class HostFocusLoss {
public:
    HostFocusLoss(void* window, bool windowed) : m_window(window), m_windowed(windowed) {}
    HostDeviceStatus Test();

private:
    void* m_window;
    bool m_windowed;
    bool m_lost = false;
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
    // Replaces the whole level with HOST_LevelBytes of texels, rows (of
    // blocks) packed: what a discarding lock, a copy and an unlock would do,
    // without the copy. False when the level does not exist or is locked.
    virtual bool UploadLevel(uint32_t level, const void* texels) = 0;
    virtual void Release() = 0;

protected:
    virtual ~HostGfxTexture() = default;
};

// A vertex or index buffer. Locks hand out the bytes to write (or, read-only,
// to read); a discard lock says the old contents are no longer needed.
class HostGfxBuffer {
public:
    virtual uint32_t GetLength() const = 0;
    // 0 for vertex buffers, HOST_FMT_INDEX16 or 32 for index buffers.
    virtual uint32_t GetFormat() const = 0;
    // Bytes [offset, offset + size) of the buffer (size 0: to its end); false
    // when the range lies outside the buffer or the buffer is locked.
    virtual bool Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual void Unlock() = 0;
    virtual void Release() = 0;

protected:
    virtual ~HostGfxBuffer() = default;
};

class HostGfxShader {
public:
    virtual void Release() = 0;

protected:
    virtual ~HostGfxShader() = default;
};

class HostGfxVertexDeclaration {
public:
    virtual void Release() = 0;

protected:
    virtual ~HostGfxVertexDeclaration() = default;
};

// The stage, sampler and render states set between BeginStateBlock and
// EndStateBlock, set again as one by Apply.
class HostGfxStateBlock {
public:
    virtual void Apply() = 0;
    virtual void Release() = 0;

protected:
    virtual ~HostGfxStateBlock() = default;
};

// A back buffer of its own presented to a window of its own.
class HostGfxSwapChain {
public:
    // Owned by the swap chain.
    virtual HostGfxSurface* GetBackBuffer() = 0;
    // Null rectangles mean the whole back buffer and the whole window; a null
    // window is the swap chain's own.
    virtual bool Present(const HostRect* sourceRect, const HostRect* destRect, void* window) = 0;
    virtual void Release() = 0;

protected:
    virtual ~HostGfxSwapChain() = default;
};

class HostGfxDevice {
public:
    virtual HostDeviceStatus TestCooperativeLevel() = 0;
    // The viewport of the bound render target and depth-stencil surface;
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
    virtual void SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) = 0;
    virtual void SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) = 0;
    // Between the two, stage, sampler and render states go into the block
    // instead of the device.
    virtual bool BeginStateBlock() = 0;
    virtual HostGfxStateBlock* EndStateBlock() = 0;
    // Sampler 0 to 15; null leaves it empty, which reads as white.
    virtual void SetTexture(uint32_t sampler, HostGfxTexture* texture) = 0;

    // Null when the code is not the device's own (see HOST_SHADER_END).
    virtual HostGfxShader* CreateVertexShader(const uint32_t* code) = 0;
    virtual HostGfxShader* CreatePixelShader(const uint32_t* code) = 0;
    virtual void SetVertexShader(HostGfxShader* shader) = 0;
    virtual void SetPixelShader(HostGfxShader* shader) = 0;
    // count registers of four floats from register start on; 256 vertex and
    // 32 pixel registers.
    virtual void SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    virtual void SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;

    // The list ends with HOST_DECL_END; at most 15 elements before it.
    virtual HostGfxVertexDeclaration* CreateVertexDeclaration(const HostVertexElement* elements) = 0;
    virtual void SetVertexDeclaration(HostGfxVertexDeclaration* declaration) = 0;
    // A flexible vertex format in place of the declaration.
    virtual void SetFVF(uint32_t fvf) = 0;
    virtual HostGfxBuffer* CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool) = 0;
    virtual HostGfxBuffer* CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool) = 0;
    // Stream 0 only.
    virtual void SetStreamSource(uint32_t stream, HostGfxBuffer* buffer, uint32_t offset, uint32_t stride) = 0;
    virtual void GetStreamSource(uint32_t stream, HostGfxBuffer** buffer, uint32_t* offset, uint32_t* stride) = 0;
    virtual void SetIndices(HostGfxBuffer* buffer) = 0;
    virtual HostGfxBuffer* GetIndices() = 0;

    virtual bool DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    // Index i draws vertex i + baseVertex of the stream.
    virtual bool DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                      uint32_t startIndex, uint32_t primitiveCount) = 0;
    // Vertices from the caller's memory; stream 0 is empty afterwards.
    virtual bool DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride) = 0;

    // Render target 0 (never null) and the depth-stencil surface (null: none).
    // Setting the render target resets the viewport to the whole target.
    virtual bool SetRenderTarget(uint32_t index, HostGfxSurface* surface) = 0;
    virtual HostGfxSurface* GetRenderTarget(uint32_t index) = 0;
    virtual bool SetDepthStencilSurface(HostGfxSurface* surface) = 0;
    virtual HostGfxSurface* GetDepthStencilSurface() = 0;
    virtual bool SetViewport(const HostViewport& viewport) = 0;
    // Clip plane 0 (a, b, c, d in clip space): with bit 0 of
    // HOST_RS_CLIPPLANEENABLE set, what has a.x + b.y + c.z + d.w below 0 is
    // not drawn. Planes past 0 are not the device's.
    virtual void SetClipPlane(uint32_t index, const float* plane) = 0;
    virtual void GetViewport(HostViewport* viewport) = 0;
    virtual bool BeginScene() = 0;
    virtual bool EndScene() = 0;
    // Managed resources may leave video memory; nothing is lost.
    virtual void EvictManagedResources() = 0;
    // A swap chain for a window of its own: the back-buffer size and format
    // and the multisampling come from the parameters.
    virtual HostGfxSwapChain* CreateAdditionalSwapChain(const HostPresentParameters& parameters, void* window) = 0;
    // The device's own swap chain (index 0), owned by the device.
    virtual HostGfxSwapChain* GetSwapChain(uint32_t index) = 0;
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
    // What the last Present (of the device or a swap chain) showed, as
    // 0xAARRGGBB texels, the top row first, at the size of what was
    // presented; false where the backend cannot read it back or the size is
    // not that one. In a window it is kept only while a screenshot is asked
    // for (HALCYRA_SCREENSHOT).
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
    // The screen rectangle of the monitor that shows most of the window.
    virtual bool GetWindowMonitorRect(void* window, HostRect* rect) = 0;
    virtual HostGfxDevice* CreateDevice(uint32_t adapter, uint32_t deviceType, void* focusWindow,
                                        uint32_t behaviourFlags, const HostPresentParameters& parameters) = 0;
    virtual void Release() = 0;

protected:
    virtual ~HostGfxSystem() = default;
};

// HALCYRA_HANG_FRAME=N, for tests of quitting: the device's Nth present
// never returns, as a frame the graphics driver never finishes would not.
void HOST_HangAtPresentWhenAsked();

// The system of the backend HALCYRA_GFX names: "record" for the recording
// device, else OpenGL. Null when the backend cannot start.
HostGfxSystem* HOST_CreateGfxSystem();
// The OpenGL system alone; null without OpenGL 3.3.
HostGfxSystem* HOST_CreateGlSystem();
// The next HOST_CreateGfxSystem returns this system instead (tests script
// their adapters so).
void HOST_InstallGfxSystem(HostGfxSystem* system);

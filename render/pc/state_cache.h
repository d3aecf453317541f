#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "platform/host/gfx_device.h"
#include "render/pc/device_manager.h"

class PCDeviceTexture;
class PCPixelShader;
class PCVertexShader;
class VertexDeclaration;
class VertexSource;
class IndexSource;

// Mode flags: bits of the port's mode words and the renderer's materials.
enum ModeFlag : uint32_t {
    MODE_NO_FOG = 0x10,
    MODE_TWO_SIDED = 0x40,  // culling off
    MODE_NO_ALPHA_WRITES = 0x80,
    MODE_NO_COLOUR_WRITES = 0x100,  // red, green and blue
    MODE_NO_DEPTH_WRITES = 0x200,   // with MODE_DEPTH_ALWAYS also no depth test
    MODE_DEPTH_ALWAYS = 0x400,
    MODE_BLENDED_DEPTH_WRITES = 0x2000,  // write depth even in blended modes
    MODE_PROJECTED = 0x4000000,          // projected coordinates on stage 0
    MODE_FLAGS_MASK = 0x040027D0,
};
constexpr uint32_t kModeFlagsUnknown = 0xFFFFFFFF;
constexpr uint32_t kRenderStateUnknown = 0xFFFFFFFF;
constexpr uint32_t kCombinerModeCount = 13;
constexpr uint32_t kCombinerNone = 13;
constexpr uint32_t kFilterLevelUnknown = 512;

// Everything drawing sends to the device goes through here and is sent only
// when it differs from what was sent last: render states, the texture stages
// as combiner modes, samplers, textures, shaders, the vertex stream and the
// indices, and the transforms of the shader path as vertex constants.
class PCStateCache : public PCDeviceListener {
public:
    PCStateCache();
    ~PCStateCache() override;

    bool OnDeviceReady() override;
    void OnDeviceLost() override;

    void SetRenderStateCached(uint32_t state, uint32_t value);
    // The value last sent for the state; kRenderStateUnknown when none was
    // sent since the device was (re)made.
    uint32_t GetRenderStateCached(uint32_t state) const {
        return state < HOST_RS_COUNT ? m_renderStates[state] : kRenderStateUnknown;
    }
    void SetModeFlags(uint32_t flags);
    // Mode flags unknown, nothing forced.
    void ResetModeFlags();
    // Flags the renderer forces: values where the mask has a bit.
    void SetForcedModeFlags(uint32_t mask, uint32_t values);
    void SetBlendMode(uint32_t mode);
    void ResetBlendMode();
    void SetCombinerMode(uint32_t mode);
    // The port set blend or texture-stage states on the device itself: the
    // next blend and combiner modes are sent whole, whatever was sent before.
    void ForgetBlendAndCombiner() {
        m_blendMode = 0xFFFFFFFF;
        m_combinerMode = kCombinerNone;
    }
    void SetTexture(uint32_t sampler, const PCDeviceTexture* texture);
    void SetSamplerFilter(uint32_t sampler, uint32_t level);
    // Bit 0 wraps U, bit 1 V, bit 2 W; clear bits clamp.
    void SetSamplerWrap(uint32_t sampler, uint32_t bits);
    void SetPixelShader(const PCPixelShader* shader);
    // While set, every pixel shader asked for (none included) is this one:
    // a pass that redraws others' items with a program of its own.
    void SetForcedPixelShader(const PCPixelShader* shader);
    void SetVertexShader(const PCVertexShader* shader);
    void SetIndices(const IndexSource* indices);
    // The source's buffer and stride on stream 0 with its declaration, or the
    // override's.
    void SetVertexStream(const VertexSource* source, const VertexDeclaration* override);
    // Vertices of a flexible format from the caller's memory: the device then
    // has neither the declaration nor the stream the cache last bound.
    bool DrawUserPrimitives(uint32_t type, uint32_t count, const void* vertices, uint32_t stride, uint32_t fvf);
    void SetPixelShaderConstants(uint32_t first, const float* data, uint32_t count);
    void SetVertexShaderConstants(uint32_t first, const float* data, uint32_t count);

    // Transforms of the shader path; UploadTransforms sends what changed.
    void SetViewProjection(const Matrix& view, const Matrix& projection);
    void SetWorld(const Matrix& world);
    void UploadTransforms();

    // The renderer's fog setting: the colour of blend modes that keep fog.
    void SetFog(uint32_t colour, bool allowed);
    // The cull mode used where culling is on (mirrored views exchange it);
    // in force at once when the current mode flags cull.
    void SetCullMode(uint32_t mode);
    uint32_t GetCullMode() const { return m_cullMode; }

    bool IsInScene() const { return m_inScene; }
    void SetInScene(bool open) { m_inScene = open; }

    HostGfxDevice* GetDevice() const { return m_device; }
    uint32_t GetModeFlags() const { return m_modeFlags; }
    uint32_t GetBlendMode() const { return m_blendMode; }
    uint32_t GetCombinerMode() const { return m_combinerMode; }
    const Matrix& GetViewProjection() const { return m_viewProjection; }

private:
    uint32_t OpaqueDepthWrite() const;
    uint32_t BlendedDepthWrite() const;

    HostGfxDevice* m_device = nullptr;
    bool m_inScene = false;
    HostGfxBuffer* m_indexBuffer = nullptr;
    const PCDeviceTexture* m_textures[HOST_MAX_SAMPLERS] = {};
    const PCPixelShader* m_pixelShader = nullptr;
    const PCPixelShader* m_forcedPixelShader = nullptr;
    HostGfxBuffer* m_streamBuffer = nullptr;
    HostGfxVertexDeclaration* m_declaration = nullptr;
    uint16_t m_streamStride = 0;
    const PCVertexShader* m_vertexShader = nullptr;
    uint32_t m_filterLevels[HOST_MAX_SAMPLERS];
    uint32_t m_wrapBits[HOST_MAX_SAMPLERS] = {};
    uint32_t m_renderStates[HOST_RS_COUNT];
    HostGfxStateBlock* m_combinerBlocks[kCombinerModeCount] = {};
    uint32_t m_combinerMode = kCombinerNone;
    uint32_t m_modeFlags = kModeFlagsUnknown;
    // Requested flags with the forced ones, before the mask of flags that count.
    uint32_t m_requestedFlags = 0;
    uint32_t m_forcedMask = 0, m_forcedValues = 0;
    uint32_t m_blendMode = 0;
    uint32_t m_cullMode = HOST_CULL_CW;
    Matrix m_projection, m_view, m_viewProjection, m_world;
    bool m_viewChanged = true, m_worldChanged = true;
    uint32_t m_fogColour = 0xFF000000;
    uint32_t m_fogAllowed = 0;
};

// The manager's state cache; null without a manager.
PCStateCache* RENDER_GetStateCache();
// PCStateCache::SetRenderStateCached on the manager's cache.
void GFX_SetRenderStateCached(uint32_t state, uint32_t value);

/*
 * Collects a frame's drawing as items in lists, grouped by kind of pass, and draws them on the
 * host device. The calls run BeginFrame, BeginView, draws, RenderView, then EndFrame; a frame may
 * hold several views. Items and ordinary views live in the renderer's heap, which EndFrame resets,
 * so no pointer to them may outlast the frame. When a frame cannot start, m_suppressed makes the
 * drawing calls do nothing, and EndFrame must still be called. The effect set borrows targets from
 * the pool in m_targets, so it gives them back before that pool is reconfigured or destroyed.
 */
#include "render/pc/render_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/memory/allocator.h"
#include "core/memory/heap.h"
#include "platform/host/host.h"
#include "render/pc/builtin_shaders.h"
#include "render/pc/decal.h"
#include "render/pc/draw_list.h"
#include "render/pc/fullscreen_effects.h"
#include "render/pc/mesh_buffers.h"
#include "render/pc/pc_texture.h"
#include "render/pc/present_window.h"
#include "render/pc/render_resource.h"
#include "render/pc/shader_set.h"
#include "render/pc/state_cache.h"
#include "render/pc/texture_block.h"
#include "render/pc/transient_buffers.h"
#include "render/pc/vertex_declaration.h"

PCRenderDevice* g_pcRenderDevice;
// True from the BeginScene in BeginFrame until the EndFrame that closes that scene. BeginFrame and
// CanBeginFrame both refuse while it is set, so scenes do not nest.
bool g_renderSceneOpen;

namespace {

constexpr uint32_t kVertexPoolBytes = 0x80000;
constexpr uint32_t kSmallPoolBytes = 0x10000;
constexpr uint32_t kMeshVertexPage = 0x7FFF80;
constexpr uint32_t kMeshIndexPage = 0x400000;
// The renderer's lists: 0 the opaque pass, 4 over the reflection's
// projection, 5 state order, 6 decals, 7 and 8 back to front (below and
// above the reflecting plane), 9 and 10 over a copy of the target; 1 to 3
// receive nothing here.
constexpr uint32_t kOpaqueList = 0, kReflectedList = 4, kStateList = 5, kDecalList = 6, kBlendedList = 7, kCopyList = 9,
                   kLateCopyList = 10;
// The samplers of the reflection target and of the target's copy for list 4.
constexpr uint32_t kReflectionSampler = 6, kCopySampler = 5;
// The mode flags of a depth-only pass: no colour, no alpha, no fog.
constexpr uint32_t kDepthOnlyFlags = 400;
// The combiner mode of full-target quads: texture times diffuse.
constexpr uint32_t kQuadCombiner = 7;
// A candidate this far or further is no reflection.
constexpr float kReflectionRange = 1e8f;

// MakePrimitive picks a format by its letter, 'A' to 'D', through m_formats. A vertex takes 24
// bytes in A, 32 in B, 16 in C and 32 in D. MakeSprites writes formats A and D by fixed byte
// offsets (0, 12, 16 and 24), so a change of layout here needs the same change there. Each format
// starts with the position, which MakePrimitive reads for the sort depth.
const HostVertexElement kFormatA[] = {{0, 0, HOST_DECLTYPE_FLOAT3, 0, HOST_DECLUSAGE_POSITION, 0},
                                      {0, 12, HOST_DECLTYPE_D3DCOLOR, 0, HOST_DECLUSAGE_COLOR, 0},
                                      {0, 16, HOST_DECLTYPE_FLOAT2, 0, HOST_DECLUSAGE_TEXCOORD, 0},
                                      HOST_DECL_END};
const HostVertexElement kFormatB[] = {{0, 0, HOST_DECLTYPE_FLOAT3, 0, HOST_DECLUSAGE_POSITION, 0},
                                      {0, 12, HOST_DECLTYPE_FLOAT2, 0, HOST_DECLUSAGE_TEXCOORD, 0},
                                      {0, 20, HOST_DECLTYPE_FLOAT3, 0, HOST_DECLUSAGE_NORMAL, 0},
                                      HOST_DECL_END};
const HostVertexElement kFormatC[] = {{0, 0, HOST_DECLTYPE_FLOAT3, 0, HOST_DECLUSAGE_POSITION, 0},
                                      {0, 12, HOST_DECLTYPE_D3DCOLOR, 0, HOST_DECLUSAGE_COLOR, 0},
                                      HOST_DECL_END};
const HostVertexElement kFormatD[] = {{0, 0, HOST_DECLTYPE_FLOAT3, 0, HOST_DECLUSAGE_POSITION, 0},
                                      {0, 12, HOST_DECLTYPE_D3DCOLOR, 0, HOST_DECLUSAGE_COLOR, 0},
                                      {0, 16, HOST_DECLTYPE_FLOAT2, 0, HOST_DECLUSAGE_TEXCOORD, 0},
                                      {0, 24, HOST_DECLTYPE_FLOAT2, 0, HOST_DECLUSAGE_TEXCOORD, 1},
                                      HOST_DECL_END};

// The built-in 1 by 1 textures: white, transparent black, the flat normal.
// Texel bytes in memory order blue, green, red, alpha.
const uint8_t kBuiltinTexels[3][4] = {{0xFF, 0xFF, 0xFF, 0xFF}, {0, 0, 0, 0}, {0xFF, 0x80, 0x80, 0x80}};

// The environment's irradiance until one is set: red, green, blue of c0 to c8.
const float kEnvironmentSH[9][3] = {{0.38f, 0.43f, 0.45f},    {0.29f, 0.36f, 0.41f},    {0.04f, 0.03f, 0.01f},
                                    {-0.1f, -0.1f, -0.09f},   {-0.06f, -0.06f, -0.04f}, {0.01f, -0.01f, -0.05f},
                                    {-0.09f, -0.13f, -0.15f}, {-0.06f, -0.05f, -0.04f}, {0.02f, 0.0f, -0.05f}};

// Pass flags of a drawable with the flag word.
uint32_t PassFlagsOf(uint32_t flags, bool decals) {
    // The first match wins: the effect flag beats the decal flag, which beats the blend bits. With
    // decals false, as for sprites, a set PRIM_DECAL is ignored and the blend bits decide. An
    // unblended drawable gets two pass bits, state and opaque.
    if (flags & PRIM_EFFECT_PASS) return PASS_EFFECT;
    if (decals && (flags & PRIM_DECAL)) return PASS_DECAL;
    return (flags & PRIM_BLEND_MASK) ? PASS_BLENDED : PASS_STATE | PASS_OPAQUE;
}

// The z of the point in view space, from the third column of the view matrix with points as row
// vectors. With no rotation and a translation of 5 in z, a point at z 10 has depth 15. Without a
// view, z itself counts as the depth.
float ViewDepth(const PCRenderView* view, float x, float y, float z) {
    if (!view) return z;
    const Matrix& m = view->GetViewMatrix();
    return x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
}

// Determinant of the upper left 3 by 3 part, expanded along its first row. Only the sign matters
// to RenderView: a pure rotation gives 1, while flipping one axis, as in a diagonal of -1, 1, 1,
// gives -1 and marks a mirrored view.
float Determinant3(const Matrix& m) {
    return m.m[0][0] * (m.m[1][1] * m.m[2][2] - m.m[1][2] * m.m[2][1]) -
           m.m[0][1] * (m.m[1][0] * m.m[2][2] - m.m[1][2] * m.m[2][0]) +
           m.m[0][2] * (m.m[1][0] * m.m[2][1] - m.m[1][1] * m.m[2][0]);
}

// Render states take a 32-bit word, so a float setting is passed as its bit pattern and not
// converted: 1.0 becomes 0x3F800000, not 1.
uint32_t FloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

PCTexture* MakeBuiltinTexture(PCRenderDevice* renderer, const uint8_t* texel) {
    // The fields are filled by position, so this line depends on their order in
    // TextureBlockHeader. The block has one level of 1 by 1 texel at 4 bytes, which is exactly the
    // 4 bytes added to the length. It must come from MEM_Alloc because the PCTexture constructor
    // frees it.
    TextureBlockHeader header{kTextureBlockMagic, HOST_FMT_A8R8G8B8, 4, 0, 1, 1, 32, 0, 0};
    const uint32_t length = sizeof header + 4;
    uint8_t* block = static_cast<uint8_t*>(MEM_Alloc(length));
    memcpy(block, &header, sizeof header);
    memcpy(block + sizeof header, texel, 4);
    return renderer->CreatePCTexture(block, length);
}

}  // namespace

// --- Shader resources ----------------------------------------------------------------

PCShaderResource::PCShaderResource(PCRenderDevice* renderer, void* record)
    : PCRenderResource(renderer), m_record(record), m_pixel(*static_cast<const uint32_t*>(record) != 0) {
    // The record's first word chooses the kind, nonzero for pixel and zero for vertex shaders, and
    // the shader data starts at the word after it. Just one of the two sets is created; the other
    // pointer stays null, which GetShader uses to tell the kinds apart.
    const void* shaders = static_cast<const uint32_t*>(record) + 1;
    if (m_pixel)
        m_pixelSet = new PCPixelShaderSet(shaders, false, false);
    else
        m_vertexSet = new PCVertexShaderSet(shaders, false, false);
}

PCShaderResource::~PCShaderResource() {
    delete m_pixelSet;
    delete m_vertexSet;
    // The record belongs to this resource and goes last, after the set that was built from it.
    MEM_Free(m_record);
}

PCShader* PCShaderResource::GetShader(uint32_t variant) {
    if (m_pixelSet) return m_pixelSet->GetVariant(variant);
    return m_vertexSet->GetVariant(variant);
}

// --- Life cycle ----------------------------------------------------------------------

PCRenderDevice* PCRenderDevice::Create(void* window, uint32_t width, uint32_t height, bool effectsAllowed) {
    PCDeviceManager* manager = RENDER_CreateDeviceManager();
    if (!manager) return nullptr;
    // A manager that already has a device keeps its settings; the defaults are applied only where
    // there is no device yet. On failure the manager taken above is given back, so a null result
    // leaves nothing for the caller to release.
    if (!manager->GetDevice() && !manager->ApplySettings(window, kDefaultGraphicsSettings)) {
        RENDER_ReleaseDeviceManager();
        return nullptr;
    }
    g_pcRenderDevice = new PCRenderDevice(window, width, height, effectsAllowed);
    return g_pcRenderDevice;
}

void PCRenderDevice::Release() {
    if (g_pcRenderDevice == this) g_pcRenderDevice = nullptr;
    delete this;
    // The manager goes after the renderer, because the destructors run by the delete still use it,
    // for example to clear the bindings of the window target.
    RENDER_ReleaseDeviceManager();
}

PCRenderDevice::PCRenderDevice(void* window, uint32_t width, uint32_t height, bool effectsAllowed)
    : m_heap(kRendererHeapBytes), m_effectsAllowed(effectsAllowed) {
    RenderViewDesc desc;
    RENDER_InitViewDesc(&desc);
    // Used by BeginView in place of a heap view while the frame is suppressed, so that there is
    // still a current view to ask about.
    m_spareView = new PCRenderView(this, 0, desc, m_fogColour);
    m_extraColour = Vector(1.0f, 1.0f, 1.0f, 1.0f);
    for (Vector& constant : m_vectorConstants) constant = Vector(1 / 255.0f, 1 / 255.0f, 1 / 255.0f, 1 / 255.0f);
    // No candidate yet: FLT_MAX is beyond kReflectionRange, so EndFrame reports no reflection
    // until something nearer is stored.
    m_candidate.distance = FLT_MAX;

    m_vertexSets[0] = new PCVertexShaderSet(RENDER_GetBuiltinShaderRecord(8), false, false);
    m_vertexSets[1] = new PCVertexShaderSet(RENDER_GetBuiltinShaderRecord(13), false, false);
    m_vertexSets[2] = new PCVertexShaderSet(RENDER_GetBuiltinShaderRecord(11), false, true);
    m_vertexSets[3] = new PCVertexShaderSet(RENDER_GetBuiltinShaderRecord(10), false, false);
    m_pixelSets[0] = new PCPixelShaderSet(RENDER_GetBuiltinShaderRecord(14), false, false);
    m_pixelSets[1] = new PCPixelShaderSet(RENDER_GetBuiltinShaderRecord(12), false, true);
    m_pixelSets[2] = new PCPixelShaderSet(RENDER_GetBuiltinShaderRecord(9), false, false);

    // The lists take their nodes from m_heap, which is why EndFrame empties them before it resets
    // the heap.
    for (TransientList*& list : m_lists) list = new TransientList(&m_heap);
    m_windowTarget = g_pcDeviceManager->CreatePresentWindow(window, width, height);
    m_vertexPool = new TransientVertexPool(kVertexPoolBytes, 1);
    m_smallPool = new TransientVertexPool(kSmallPoolBytes, 1);
    m_indexPool = new TransientIndexPool(&m_heap, g_pcDeviceManager->IsShaderModel2Active() ? 16 : 1);
    m_formats[0] = VertexDeclaration::Get(kFormatA);
    m_formats[1] = VertexDeclaration::Get(kFormatB);
    m_formats[2] = VertexDeclaration::Get(kFormatC);
    m_formats[3] = VertexDeclaration::Get(kFormatD);

    // Set 0 from no light at all; set 1 the built-in environment.
    for (uint32_t set = 0; set < 2; ++set) m_shLive[set] = m_sh[set];
    UpdateLightSH();
    Vector environment[9];
    for (int c = 0; c < 9; ++c)
        environment[c] = Vector(kEnvironmentSH[c][0], kEnvironmentSH[c][1], kEnvironmentSH[c][2], 0.0f);
    SetEnvironmentSH(environment);
    for (uint32_t i = 0; i < kPointLightCount; ++i) m_pointLive[i] = m_pointLights[i];

    m_meshArena = new MeshBufferArena(kMeshVertexPage, kMeshIndexPage, false);
    m_targets.Init();
    for (uint32_t k = 0; k < kMaxSpritesPerBatch; ++k) {
        const uint16_t base = uint16_t(4 * k);
        const uint16_t quad[6] = {base, uint16_t(base + 3), uint16_t(base + 1),
                                  base, uint16_t(base + 2), uint16_t(base + 3)};
        memcpy(m_quadIndexArray + 6 * k, quad, sizeof quad);
    }
    // The index data takes its block from the mesh arena, so the arena has to exist first. The
    // destructor deletes the two in the opposite order.
    m_quadIndices = new MeshIndexData(m_meshArena, m_quadIndexArray, kQuadIndexCount);
    for (uint32_t i = 0; i < 3; ++i) m_builtin[i] = MakeBuiltinTexture(this, kBuiltinTexels[i]);
    // Comes last because device set-up relies on the members built above, such as the target pool
    // and the window target whose size it reads.
    CreateIfReady();
}

PCRenderDevice::~PCRenderDevice() {
    // Gives the effect set's targets and the reflection target back while the target pool still
    // exists.
    OnDeviceLost();
    for (PCTexture*& texture : m_builtin) {
        if (texture) texture->Release();
        texture = nullptr;
    }
    delete m_decal;
    m_targets.Destroy();
    delete m_quadIndices;
    for (PCVertexShaderSet* set : m_vertexSets) delete set;
    for (PCPixelShaderSet* set : m_pixelSets) delete set;
    // Textures released above have only been deferred, as no later EndFrame will come to delete
    // them, so it is done here. The loop after it takes whatever is still linked, and it ends only
    // because a resource leaves the list when it is destroyed. All of this precedes the pools and
    // the arena.
    for (PCRenderResource* resource : m_deferred) delete resource;
    m_deferred.clear();
    while (m_resources) delete m_resources;
    delete m_meshArena;
    delete m_indexPool;
    delete m_smallPool;
    delete m_vertexPool;
    delete m_windowTarget;
    for (TransientList* list : m_lists) delete list;
    delete m_spareView;
}

bool PCRenderDevice::OnDeviceReady() {
    PCDeviceManager* manager = g_pcDeviceManager;
    uint32_t width = 1, height = 1;
    if (manager->GetSettings().fullscreen) {
        uint8_t refresh;
        RENDER_UnpackModeID(manager->GetSettings().modeId, &width, &height, &refresh);
        // A mode id that gives no size falls back to the back buffer's size. In a window the size
        // comes from the target in use, and without any target it stays 1 by 1.
        if (!width || !height) {
            width = manager->GetPresentParameters().backBufferWidth;
            height = manager->GetPresentParameters().backBufferHeight;
        }
    } else if (PCRenderSurface* target = GetTargetInUse()) {
        width = target->GetWidth();
        height = target->GetHeight();
    }
    // The old set's pooled targets go back before the pool is rebuilt.
    FSEFFECT_DestroySet(m_effectSet);
    m_effectSet = nullptr;
    m_targets.Configure(width, height, m_effectsAllowed);
    const GraphicsSettings& settings = manager->GetSettings();
    m_effectSet =
        FSEFFECT_CreateSet(m_effectsAllowed && settings.enableFullscreenEffects && !settings.disableNonPow2Textures,
                           &m_heap, width, height, &m_targets);
    // The set is new and knows nothing of earlier calls, so the fade level kept in m_fadeLevel is
    // handed over again.
    FSEFFECT_SetPersistence(m_effectSet, m_fadeLevel);
    // The records depend on the shader model, 5 and 3 for model 3 and 4 and 2 otherwise.
    // OnDeviceLost deletes both sets, so the choice is made afresh for the next device, while a
    // repeated call with the sets in place keeps them.
    if (RENDER_IsAlternativePath() && !m_pathVertexSet) {
        const bool model3 = manager->IsShaderModel3Active();
        m_pathVertexSet = new PCVertexShaderSet(RENDER_GetBuiltinShaderRecord(model3 ? 5 : 4), false, false);
        m_pathPixelSet = new PCPixelShaderSet(RENDER_GetBuiltinShaderRecord(model3 ? 3 : 2), false, false);
    }
    return true;
}

void PCRenderDevice::OnDeviceLost() {
    FSEFFECT_DestroySet(m_effectSet);
    m_effectSet = nullptr;
    delete m_pathVertexSet;
    delete m_pathPixelSet;
    m_pathVertexSet = nullptr;
    m_pathPixelSet = nullptr;
    if (m_reflectionTarget) m_reflectionTarget->Release();
    m_reflectionTarget = nullptr;
}

void PCRenderDevice::LinkResource(PCRenderResource* resource) {
    // Appends at the tail, so the list keeps the order of creation. The first resource becomes
    // head and tail at once.
    resource->m_previous = m_resourcesTail;
    resource->m_next = nullptr;
    if (m_resourcesTail)
        m_resourcesTail->m_next = resource;
    else
        m_resources = resource;
    m_resourcesTail = resource;
}

void PCRenderDevice::UnlinkResource(PCRenderResource* resource) {
    // A missing neighbour means the resource is at that end of the list, but head and tail move
    // only if they really point at it. Since both links are cleared at the end, unlinking a
    // resource a second time changes nothing.
    if (resource->m_previous)
        resource->m_previous->m_next = resource->m_next;
    else if (m_resources == resource)
        m_resources = resource->m_next;
    if (resource->m_next)
        resource->m_next->m_previous = resource->m_previous;
    else if (m_resourcesTail == resource)
        m_resourcesTail = resource->m_previous;
    resource->m_previous = resource->m_next = nullptr;
}

void PCRenderDevice::Defer(PCRenderResource* resource) {
    // The pointer is owned from here on and deleted at the end of the frame, or by the destructor
    // if no frame ends before that.
    m_deferred.push_back(resource);
}

void* PCRenderDevice::AllocateResourceMemory(uint32_t size, uint32_t alignment, const char*) {
    MEM_EnsureInitialised();
    return MEM_GetMainHeap()->Allocate(size, alignment);
}

void PCRenderDevice::FreeResourceMemory(void* memory) {
    MEM_Free(memory);
}

PCTexture* PCRenderDevice::CreatePCTexture(void* block, uint32_t length) {
    return new PCTexture(block, length, this);
}

PCShaderResource* PCRenderDevice::CreateShaderResource(void* record) {
    return new PCShaderResource(this, record);
}

PCPresentWindow* PCRenderDevice::CreateTarget(void* window, uint32_t width, uint32_t height) {
    return g_pcDeviceManager->CreatePresentWindow(window, width, height);
}

void PCRenderDevice::SetRenderTarget(PCRenderSurface* surface) {
    // The target cannot change in the middle of a frame; such a call is dropped without a report.
    // Passing null between frames goes back to the window's own surface.
    if (m_frameBegun) return;
    m_explicitTarget = surface;
    CompareTargetSizes();
}

void PCRenderDevice::Resize(int32_t width, int32_t height) {
    // Clamped while still signed: a height of -5 becomes 1, where a direct cast would ask for
    // 4294967291 rows.
    m_windowTarget->Resize(uint32_t(std::max(width, 1)), uint32_t(std::max(height, 1)));
    CompareTargetSizes();
}

// The effect set follows the target pool's size here: an explicit target no
// larger than it leaves both alone.
void PCRenderDevice::CompareTargetSizes() {
    PCRenderSurface* target = GetTargetInUse();
    if (!target) return;
    // With a pool of 1280 by 720, an explicit target of 512 by 512 changes nothing, but one of
    // 2048 by 512 is wider and makes the pool 2048 by 512. The window's target gets no such leave:
    // any difference, even a smaller size, reconfigures the pool.
    if (m_explicitTarget && target->GetWidth() <= m_targets.GetWidth() && target->GetHeight() <= m_targets.GetHeight())
        return;
    if (target->GetWidth() != m_targets.GetWidth() || target->GetHeight() != m_targets.GetHeight()) {
        // The set gives its pooled targets back before the pool deletes them.
        FSEFFECT_ResizeSet(m_effectSet, target->GetWidth(), target->GetHeight());
        m_targets.Configure(target->GetWidth(), target->GetHeight(), m_effectsAllowed);
    }
}

PCRenderSurface* PCRenderDevice::GetTargetInUse() const {
    return m_explicitTarget ? m_explicitTarget : m_windowTarget ? m_windowTarget->GetRenderSurface() : nullptr;
}

void PCRenderDevice::ApplyEffectSettings(const void* settings, float weight) {
    FSEFFECT_PassSettings(m_effectSet, static_cast<const FullscreenEffectSettings*>(settings), weight, false);
}

void PCRenderDevice::SetFadeLevel(float level) {
    // Kept in the renderer as well as in the set, because OnDeviceReady destroys the set and has
    // to pass the level to its successor.
    m_fadeLevel = level;
    FSEFFECT_SetPersistence(m_effectSet, level);
}

// The request names a distortion record (a game address) and its weight's
// bits.
void PCRenderDevice::ApplyEffectRequest(uint32_t record, uint32_t weight) {
    float w;
    // The weight travels as raw float bits, so 0x3F800000 arrives as 1.0. A numeric conversion
    // would give over a billion.
    memcpy(&w, &weight, sizeof w);
    FSEFFECT_ApplyDistortion(m_effectSet, reinterpret_cast<const DistortionSettings*>(uintptr_t(record)), w);
}

void PCRenderDevice::AddPoint(const float* point) {
    // Points beyond the limit are dropped without a report. The list fills up over the whole frame
    // and is cleared by EndFrame.
    if (m_points.size() < kMaxFramePoints) m_points.push_back(Vector(point[0], point[1], point[2], point[3]));
}

// --- The frame --------------------------------------------------------------------

bool PCRenderDevice::CanBeginFrame() const {
    return !RENDER_IsDeviceLost() && !m_frameBegun && !g_renderSceneOpen;
}

bool PCRenderDevice::BeginFrame(float seconds) {
    // Starts out suppressed and is cleared only when everything below has worked, so each early
    // return leaves drawing switched off. m_frameBegun is set even then, which is why a failed
    // BeginFrame still needs its EndFrame before CanBeginFrame can be true again.
    m_suppressed = true;
    m_frameBegun = true;
    if (g_renderSceneOpen) return false;
    m_seconds = seconds;
    // The fraction of a millisecond is cut off in each frame: 0.0167 seconds adds 16, not 16.7, so
    // this counter runs slightly behind the sum of the seconds.
    m_milliseconds += uint32_t(seconds * 1000.0f);
    FSEFFECT_BeginFrame(m_effectSet, seconds);
    PCDeviceManager* manager = g_pcDeviceManager;
    manager->CheckDevice();
    if (manager->GetState() != DS_READY) return false;
    const bool selected =
        m_explicitTarget ? manager->SetRenderTarget(m_explicitTarget) : manager->MakeWindowCurrent(m_windowTarget);
    if (!selected) return false;
    PCStateCache* cache = manager->GetStateCache();
    if (!cache || !manager->GetDevice()->BeginScene()) return false;
    cache->SetInScene(true);
    // Records that this renderer opened the scene. EndFrame goes by this and not by m_suppressed,
    // which a later failed BeginFrame can set again.
    m_sceneOpened = true;
    m_currentView = nullptr;
    // Views are numbered from 0 in each frame.
    m_viewCounter = 0;
    m_sphereTest = true;
    m_suppressed = false;
    g_renderSceneOpen = true;
    return true;
}

bool PCRenderDevice::EndFrame() {
    PCDeviceManager* manager = g_pcDeviceManager;
    // A scene this renderer opened is closed even when a second BeginFrame
    // failed meanwhile; otherwise no frame could begin again.
    if (m_sceneOpened) {
        m_sceneOpened = false;
        g_renderSceneOpen = false;
        if (!m_suppressed && manager->GetState() == DS_READY) {
            FSEFFECT_Render(m_effectSet, nullptr);
            FSEFFECT_EndFrame(m_effectSet, nullptr);
            const GraphicsSettings& settings = manager->GetSettings();
            if (!settings.fullscreen && settings.brightness > 0.0f) {
                // Maps a brightness above 0 and up to 1 to a grey of 128 to 255, and the
                // multiplication copies that byte into all four channels. A brightness of 0.5
                // gives 191.5, cut to 191 or 0xBF, so the colour is 0xBFBFBFBF. At 0 the quad is
                // not drawn at all.
                const uint32_t grey = uint32_t(std::min(settings.brightness, 1.0f) * 127.0f + 128.0f);
                FSEFFECT_DrawQuad(nullptr, nullptr, 0, 0, 1, 1, 0, 0, 1, 1, grey * 0x01010101u, 0, 7, kQuadCombiner);
            }
        }
        if (manager->GetDevice()) manager->GetDevice()->EndScene();
        if (PCStateCache* cache = manager->GetStateCache()) cache->SetInScene(false);
        // Presented after EndScene, as a scene has to be closed before its picture is shown. With
        // an explicit target the window is not touched, and a suppressed frame leaves the last
        // picture standing.
        if (!m_suppressed && !m_explicitTarget) m_windowTarget->Present(nullptr, nullptr, nullptr);
    }
    m_frameBegun = false;
    m_suppressed = false;
    FoldLiveCopies();
    // Nothing of the frame survives it: the lists' nodes lie in the heap.
    for (TransientList* list : m_lists) list->Empty();
    m_currentView = nullptr;
    m_viewOpen = false;
    m_heap.Reset();
    // A texture released during its own destruction's turn waits a frame.
    std::vector<PCRenderResource*> deferred;
    // The swap gives the loop a vector of its own. A destructor that releases another resource
    // calls Defer, which pushes to m_deferred; walking that same vector would then break when it
    // grows.
    deferred.swap(m_deferred);
    for (PCRenderResource* resource : deferred) delete resource;
    m_points.clear();
    m_vertexPool->EndFrame();
    m_smallPool->EndFrame();
    m_indexPool->EndFrame();
    FSEFFECT_ForgetObjects(m_effectSet);
    m_shortageWarned = false;
    // The nearest candidate noted in this frame becomes the reflection offered to the next one. If
    // none was noted, the distance is still FLT_MAX, the test fails, and the plane, point and
    // owner copied below mean nothing.
    m_reflectionAvailable = m_candidate.distance < kReflectionRange;
    m_reflectionPlane = m_candidate.plane;
    m_reflectionPoint = m_candidate.point;
    m_reflectionOwner = m_candidate.owner;
    m_candidate.distance = FLT_MAX;
    return true;
}

// --- Views ------------------------------------------------------------------------

int32_t PCRenderDevice::BeginView(const RenderViewDesc& desc) {
    ++m_viewsBegun;
    m_viewOpen = true;
    // The spare view is destroyed and built again in place, so GetCurrentView still returns the
    // caller's description, yet nothing is taken from the heap and no view number is used up.
    if (m_suppressed) {
        m_spareView->~PCRenderView();
        new (m_spareView) PCRenderView(this, 0, desc, m_fogColour);
        m_currentView = m_spareView;
        return 0;
    }
    m_reflectionView = desc.reflection != 0;
    FSEFFECT_ResetAccumulators(m_effectSet);
    m_currentView = m_heap.New<PCRenderView>(this, m_viewCounter++, desc, m_fogColour);
    // Has to follow the assignment of m_currentView, because SetCullRect builds the view planes
    // only when there is a view. It also resets the rectangle to the full view, so a narrower one
    // must be set after BeginView.
    SetCullRect(0.0f, 1.0f, 0.0f, 1.0f);
    m_vertexPool->ReadyForDrawing();
    // A view without a positive field of view switches the sphere test off, and TestSphereInView
    // then returns false for every sphere.
    m_sphereTest = desc.fieldOfView > 0.0f;
    return 0;
}

const RenderViewDesc* PCRenderDevice::GetCurrentView() const {
    return m_currentView ? &m_currentView->GetDesc() : nullptr;
}

void PCRenderDevice::SetCullRect(float x0, float x1, float y0, float y1) {
    m_cullRect[0] = x0;
    m_cullRect[1] = x1;
    m_cullRect[2] = y0;
    m_cullRect[3] = y1;
    if (m_currentView) RENDER_BuildViewVolume(&m_viewPlanes, m_currentView->GetDesc(), x0, x1, y0, y1);
}

// Returns the answer of the outside test, so despite the name true stands for a sphere outside the
// view and false for one that has to be drawn.
bool PCRenderDevice::TestSphereInView(const Matrix& matrix, const Vector& centre, float radius) const {
    return m_sphereTest && RENDER_IsSphereOutside(m_viewPlanes, matrix, centre, radius);
}

// The same sense as TestSphereInView, true for outside, but against the decal planes and without
// regard to m_sphereTest.
bool PCRenderDevice::TestSphereInPlanes(const Matrix& matrix, const Vector& centre, float radius) const {
    return RENDER_IsSphereOutside(m_decalPlanes, matrix, centre, radius);
}

// Divided by w, the view depth: points off the centre land where the
// projection draws them.
void PCRenderDevice::ProjectPoint(Vector* point) const {
    if (!m_currentView) return;
    const Vector p(point->x, point->y, point->z, 1.0f);
    Vector clip;
    MATH_TransformVector4(&clip, m_currentView->GetViewProjection(), p);
    // A w of 0 is replaced by 1 to avoid dividing by it. The result runs from 0 to 1 across the
    // view with y downwards: clip x 2, y 1 and w 4 give 0.75 and 0.375. The z and w are returned
    // undivided, and without a current view the point is left as it was.
    const float w = clip.w != 0.0f ? clip.w : 1.0f;
    *point = Vector((clip.x / w + 1.0f) * 0.5f, 0.5f - (clip.y / w) * 0.5f, clip.z, clip.w);
}

// --- Drawing a view ------------------------------------------------------------------

void PCRenderDevice::DrawListSorted(uint32_t index, uint32_t pass) {
    RENDER_SortByState(m_lists[index], pass);
    RENDER_DrawList(m_lists[index], pass);
}

void PCRenderDevice::DrawListThroughCopy(uint32_t index) {
    TransientList& list = *m_lists[index];
    PCRenderSurface* target = GetTargetInUse();
    PCStateCache* cache = RENDER_GetStateCache();
    // An empty list leaves before the copy is made, so the cost is paid only when something will
    // sample it.
    if (!list.GetCount() || !target || !target->GetSurface()) return;
    PCRenderTarget* copy = m_targets.GetTarget(target->GetWidth() / 2, target->GetHeight() / 2);
    // Taken once, ahead of the whole list: its items see the target as it was before any of them,
    // and do not see each other. The copy has half the width and height.
    g_pcDeviceManager->StretchCopy(target->GetSurface(), nullptr, copy->GetLevelSurface(), nullptr);
    cache->SetTexture(0, copy);
    // Wrap bits of 0 clamp all axes, so lookups past the edge repeat the border and do not bring
    // in the opposite side.
    cache->SetSamplerWrap(0, 0);
    DrawListSorted(index, PASS_SCREEN_COPY);
    // Unbound before it goes back to the pool, since the pool may hand the same texture out next
    // as a target to draw into.
    cache->SetTexture(0, nullptr);
    copy->Release();
}

// List 4 samples the target as drawn so far through the reflection's
// projection.
void PCRenderDevice::DrawList4() {
    PCRenderSurface* target = GetTargetInUse();
    PCStateCache* cache = RENDER_GetStateCache();
    if (!m_lists[kReflectedList]->GetCount() || !target || !target->GetSurface()) return;
    float rows[12];
    for (int r = 0; r < 3; ++r) {
        const float* m = m_reflectionViewProjection.m[r];
        // Halving x and y and turning y over is the scale from clip space, -1 to 1 with y up, to
        // texture space, 0 to 1 with v down. Only the first three rows are sent; the fourth, which
        // holds the translation, is left out.
        const float row[4] = {0.5f * m[0], -0.5f * m[1], m[2], m[3]};
        memcpy(rows + 4 * r, row, sizeof row);
    }
    cache->SetVertexShaderConstants(9, rows, 3);
    PCRenderTarget* copy = m_targets.GetTarget(target->GetWidth(), target->GetHeight());
    g_pcDeviceManager->StretchCopy(target->GetSurface(), nullptr, copy->GetLevelSurface(), nullptr);
    cache->SetTexture(kCopySampler, copy);
    // Clip space onto the surface's viewport within the copy.
    HostViewport v;
    cache->GetDevice()->GetViewport(&v);
    const float W = float(std::max(copy->GetWidth(), 1u)), H = float(std::max(copy->GetHeight(), 1u));
    Matrix m = MATH_IdentityMatrix;
    // Scales and shifts clip space onto the part of the copy that the viewport covers, with half a
    // pixel added to hit texel centres. For a viewport of 800 by 600 at 0, 0 in a copy of the same
    // size, x is scaled by 0.5 and shifted by 400.5 / 800 = 0.500625, so clip x -1 lands at
    // 0.000625, half a texel in.
    m.m[0][0] = float(v.width) / (2.0f * W);
    m.m[1][1] = -float(v.height) / (2.0f * H);
    m.m[3][0] = (float(v.x) + 0.5f + float(v.width) / 2.0f) / W;
    m.m[3][1] = (float(v.y) + 0.5f + float(v.height) / 2.0f) / H;
    float transposed[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) transposed[r * 4 + c] = m.m[c][r];
    // Sent transposed, one matrix column per constant register, so that a shader can get each
    // output coordinate with a single dot product.
    cache->SetVertexShaderConstants(26, transposed, 4);
    DrawListSorted(kReflectedList, 256);
    cache->SetTexture(kCopySampler, nullptr);
    copy->Release();
}

// Modes 1 and 2 clear colour only, 4 depth and stencil, 5 all three; mode 3 draws a full-target
// quad instead and returns, and other values do nothing. keepDepth takes the depth and stencil
// bits out again, so mode 4 with it leaves no flags and no clear is issued. It has no effect on
// mode 3.
void PCRenderDevice::ClearView(const RenderViewDesc& desc, bool keepDepth) {
    const uint32_t colour =
        RENDER_PackColour(desc.clearColour[0], desc.clearColour[1], desc.clearColour[2], desc.clearColour[3]);
    uint32_t flags = 0;
    switch (desc.clearMode) {
        case 1:
        case 2:
            flags = HOST_CLEAR_TARGET;
            break;
        case 3:
            FSEFFECT_DrawQuad(nullptr, nullptr, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0x100, 0, kQuadCombiner);
            return;
        case 4:
            flags = HOST_CLEAR_ZBUFFER | HOST_CLEAR_STENCIL;
            break;
        case 5:
            flags = HOST_CLEAR_TARGET | HOST_CLEAR_ZBUFFER | HOST_CLEAR_STENCIL;
            break;
        default:
            return;
    }
    if (keepDepth) flags &= ~uint32_t(HOST_CLEAR_ZBUFFER | HOST_CLEAR_STENCIL);
    if (flags) g_pcDeviceManager->Clear(flags, colour, 1.0f, 0);
}

bool PCRenderDevice::RenderView() {
    PCStateCache* cache = RENDER_GetStateCache();
    // When any of this fails the view is skipped, but the lists are still emptied below and the
    // result is still true.
    if (!m_suppressed && m_viewOpen && m_currentView && !RENDER_IsDeviceLost() && cache && cache->GetDevice()) {
        PCDeviceManager* manager = g_pcDeviceManager;
        PCRenderView* view = m_currentView;
        const RenderViewDesc& desc = view->GetDesc();
        const bool reflection = desc.reflection != 0;
        if (reflection) {
            if (m_reflectionTarget) m_reflectionTarget->Release();
            // A reflection view draws into a pooled target of half the pool's size, with a depth
            // surface of its own. The target is kept after this call, and the next ordinary view
            // samples and releases it, so the reflection has to be rendered before the view that
            // shows it. A second reflection view replaces the first one's target.
            m_reflectionTarget = m_targets.GetTarget(m_targets.GetWidth() / 2, m_targets.GetHeight() / 2);
            manager->PushRenderTarget(m_reflectionTarget->GetRenderSurface());
            manager->PushDepthStencil(m_targets.GetReflectionDepth());
        } else if (m_explicitTarget) {
            manager->SetRenderTarget(m_explicitTarget);
        } else {
            manager->MakeWindowCurrent(m_windowTarget);
        }
        view->Apply();
        // Lines still waiting in the batch become an item now, before the lists are drawn;
        // otherwise they would slip into a later view.
        FlushLines();
        m_vertexPool->ReadyForDrawing();

        // A mirrored camera turns every triangle over.
        const uint32_t cull = cache->GetCullMode();
        const bool mirrored = Determinant3(view->GetViewMatrix()) < 0.0f;
        if (mirrored) cache->SetCullMode(cull == HOST_CULL_CW ? HOST_CULL_CCW : HOST_CULL_CW);

        const bool above = desc.camera.m[3][2] > m_candidate.plane.w;
        if (reflection) {
            m_reflectionViewProjection = view->GetViewProjection();
            Matrix inverse, inverseTransposed;
            MATH_InvertMatrix(&inverse, m_reflectionViewProjection);
            MATH_TransposeMatrix(&inverseTransposed, inverse);
            // The distance changes sign to give a plane equation: normal 0, 0, 1 with distance 2
            // becomes 0, 0, 1, -2, which is zero at z 2. With vertex shaders the device expects
            // clip planes in clip space, and a plane is carried there by the inverse transpose of
            // the matrix that carries the points.
            const Vector plane(desc.clipPlane[0], desc.clipPlane[1], desc.clipPlane[2], -desc.clipPlane[3]);
            Vector clipPlane;
            MATH_TransformVector4(&clipPlane, inverseTransposed, plane);
            const float planeWords[4] = {clipPlane.x, clipPlane.y, clipPlane.z, clipPlane.w};
            cache->GetDevice()->SetClipPlane(0, planeWords);
            cache->SetRenderStateCached(HOST_RS_CLIPPLANEENABLE, 1);
        } else {
            // Without a usable reflection the sampler gets the built-in transparent black texture,
            // so shaders that read it find zero and not whatever was bound before.
            const PCDeviceTexture* reflected =
                above && m_reflectionTarget ? m_reflectionTarget : m_builtin[1]->GetDeviceTexture();
            cache->SetTexture(kReflectionSampler, reflected);
        }

        // The clear comes first and the opaque pass is always drawn; the
        // effect set's depth pre-pass is offered the lists after it.
        const bool depthFirst = manager->GetSettings().alwaysRenderZPassFirst;
        ClearView(desc, false);
        // With the setting on, this pass is forced to depth only, and the forced flags are taken
        // off right after it so that the later passes write colour again.
        if (depthFirst) cache->SetForcedModeFlags(kDepthOnlyFlags, kDepthOnlyFlags);
        cache->SetRenderStateCached(HOST_RS_ZFUNC, HOST_CMP_LESSEQUAL);
        DrawListSorted(kOpaqueList, PASS_OPAQUE);
        if (depthFirst) cache->SetForcedModeFlags(0, 0);
        if (!reflection) {
            TransientList* const lists[2] = {m_lists[kOpaqueList], m_lists[kStateList]};
            const float ranges[2][2] = {{0.0f, 1.0f}, {0.0f, 1.0f}};
            // When the pre-pass returns true the view is applied again, to put its state back
            // before the remaining lists are drawn.
            if (FSEFFECT_DepthPrePass(m_effectSet, lists, ranges, depthFirst ? 2 : 1)) view->Apply();
        }

        cache->SetRenderStateCached(HOST_RS_ZFUNC, HOST_CMP_LESSEQUAL);
        DrawListSorted(kStateList, PASS_STATE);
        // Decals lie on surfaces that are already drawn. The two negative biases pull them
        // slightly towards the viewer, so they pass the depth test against the surface below. Both
        // go back to 0 afterwards, or every later pass would be shifted as well.
        cache->SetRenderStateCached(HOST_RS_SLOPESCALEDEPTHBIAS, FloatBits(-0.3f));
        cache->SetRenderStateCached(HOST_RS_DEPTHBIAS, 0xB727C5AC);  // -0.00001
        DrawListSorted(kDecalList, PASS_DECAL);
        cache->SetRenderStateCached(HOST_RS_SLOPESCALEDEPTHBIAS, 0);
        cache->SetRenderStateCached(HOST_RS_DEPTHBIAS, 0);
        if (!reflection) FSEFFECT_RenderDistortion(m_effectSet, view);
        DrawListThroughCopy(kCopyList);
        const uint32_t first = above ? kBlendedList + 1 : kBlendedList;
        const uint32_t second = above ? kBlendedList : kBlendedList + 1;
        RENDER_SortBackToFront(m_lists[first]);
        RENDER_DrawList(m_lists[first], PASS_BLENDED);
        if (!reflection) DrawList4();
        RENDER_SortBackToFront(m_lists[second]);
        RENDER_DrawList(m_lists[second], PASS_BLENDED);
        DrawListThroughCopy(kLateCopyList);
        cache->SetTexture(1, nullptr);

        if (reflection) {
            manager->PopRenderTarget();
            manager->PopDepthStencil();
            cache->SetRenderStateCached(HOST_RS_CLIPPLANEENABLE, 0);
        } else {
            // The sampler lets go of the reflection target before it returns to the pool. The
            // pointer is cleared too, so the picture serves one ordinary view only.
            cache->SetTexture(kReflectionSampler, nullptr);
            if (m_reflectionTarget) m_reflectionTarget->Release();
            m_reflectionTarget = nullptr;
            FSEFFECT_Render(m_effectSet, view);
        }
        if (mirrored) cache->SetCullMode(cull);
        view->Close();
        cache->SetRenderStateCached(HOST_RS_DEPTHBIAS, 0);
    }
    m_viewOpen = false;
    // Runs for skipped views as well, so no item is drawn again in the next view. The memory of
    // the items stays in the heap until EndFrame.
    for (TransientList* list : m_lists) list->Empty();
    return true;
}

// --- Drawing ------------------------------------------------------------------------------

void PCRenderDevice::WarnShortage() {
    // At most one message per frame, however many primitives are dropped; EndFrame clears the
    // flag.
    if (m_shortageWarned) return;
    m_shortageWarned = true;
    HOST_DebugOutput("WARNING: the transient vertex pool is exhausted; primitives are dropped this frame\n");
}

void PCRenderDevice::Submit(DrawItem* item) {
    const uint32_t pass = item->GetPassFlags();
    // The order of the tests matters, since an unblended item carries both the state and the
    // opaque bit and has to go to the state list. An item with none of the tested bits, such as
    // one for the effect pass, enters no list and is only reported to the effect set.
    if (pass & PASS_STATE)
        m_lists[kStateList]->Add(item);
    else if (pass & PASS_DECAL)
        m_lists[kDecalList]->Add(item);
    else if (pass & PASS_BLENDED)
        m_lists[kBlendedList]->Add(item);
    else if (pass & PASS_SCREEN_COPY)
        m_lists[(item->GetFlags() & PRIM_LATE_COPY) ? kLateCopyList : kCopyList]->Add(item);
    FSEFFECT_NoteDrawnObject(m_effectSet, item);
}

bool PCRenderDevice::MakePrimitive(const PCTexture* texture, const void* source, uint32_t count, uint32_t flags,
                                   float depthBias, char format, uint32_t variant) {
    // A suppressed frame reports success, so true does not tell the caller that anything will be
    // drawn.
    if (m_suppressed) return true;
    PCImmediatePrimitive* p = m_heap.New<PCImmediatePrimitive>();
    p->view = m_currentView;
    p->texture = texture;
    // The blend bits are split off into blendMode; the item's flags keep the rest. The pass is
    // still worked out further down from the caller's full flags.
    p->flags = flags & ~uint32_t(PRIM_BLEND_MASK);
    p->blendMode = flags & PRIM_BLEND_MASK;
    p->renderer = this;
    p->format = m_formats[format - 'A'];
    p->shader = m_vertexSets[0]->GetVariant(variant);
    uint32_t vertexCount = 0;
    // What count means depends on the flags: lines, triangles or quads, but vertices for a strip.
    // A count of 10 needs 20 vertices as lines, 30 as triangles and 40 as quads; as a strip it is
    // 10 vertices making 8 triangles. PRIM_LINES is tested first, so it overrides the quad and
    // strip flags.
    if (flags & PRIM_LINES) {
        p->primitiveType = HOST_PT_LINELIST;
        vertexCount = 2 * count;
        p->primitiveCount = count;
    } else {
        switch (flags & (PRIM_QUADS | PRIM_STRIP)) {
            case 0:
                p->primitiveType = HOST_PT_TRIANGLELIST;
                vertexCount = 3 * count;
                p->primitiveCount = count;
                break;
            case PRIM_QUADS:
                p->primitiveType = HOST_PT_TRIANGLELIST;
                vertexCount = 4 * count;
                p->primitiveCount = count;
                break;
            case PRIM_STRIP:
                p->primitiveType = HOST_PT_TRIANGLESTRIP;
                vertexCount = count;
                // A strip of fewer than 3 vertices has no triangle; without the test the unsigned
                // subtraction would wrap to a huge count.
                p->primitiveCount = count > 2 ? count - 2 : 0;
                break;
            default:
                break;
        }
    }
    p->vertices = m_heap.New<VertexSpan>(m_vertexPool, p->format, vertexCount);
    const uint32_t stride = p->format->GetVertexSize();
    // When the pool has no room, the item is still submitted but with no primitives, and the call
    // still returns true. Otherwise the vertices are copied at once, so the caller may reuse its
    // memory as soon as the call returns.
    if (vertexCount && !p->vertices->GetData()) {
        WarnShortage();
        p->primitiveCount = 0;
    } else if (vertexCount) {
        memcpy(p->vertices->GetData(), source, size_t(vertexCount) * stride);
    }
    // PRIM_GIVEN_DEPTH makes the argument the depth itself instead of a bias. In the other cases
    // the first vertex stands for the whole primitive: at view depth 12 with a bias of -0.5 it
    // sorts at 11.5. Screen vertices are already projected, so their z is taken as it is.
    if (flags & PRIM_GIVEN_DEPTH) {
        p->sortDepth = depthBias;
    } else {
        const float* first = static_cast<const float*>(source);
        const float z = !vertexCount            ? 0.0f
                        : (flags & PRIM_SCREEN) ? first[2]
                                                : ViewDepth(m_currentView, first[0], first[1], first[2]);
        p->sortDepth = z + depthBias;
    }
    p->passFlags = PassFlagsOf(flags, true);
    Submit(p);
    return true;
}

bool PCRenderDevice::DrawPrimitive(const PCTexture* texture, const void* vertices, uint32_t count, uint32_t flags,
                                   float depthBias) {
    // VSVAR_ALTERNATE is an offset added to the world variant, not a variant of its own. The
    // version with normals does the same from its own base, while the screen versions ignore
    // PRIM_ALTERNATE when they pick a variant.
    const uint32_t variant = (flags & PRIM_ALTERNATE) ? VSVAR_WORLD_A + VSVAR_ALTERNATE : VSVAR_WORLD_A;
    return MakePrimitive(texture, vertices, count, flags, depthBias, 'A', variant);
}

bool PCRenderDevice::DrawPrimitiveNormals(const PCTexture* texture, const void* vertices, uint32_t count,
                                          uint32_t flags, float depthBias) {
    const uint32_t variant = (flags & PRIM_ALTERNATE) ? VSVAR_WORLD_B + VSVAR_ALTERNATE : VSVAR_WORLD_B;
    return MakePrimitive(texture, vertices, count, flags | PRIM_NORMALS, depthBias, 'B', variant);
}

bool PCRenderDevice::DrawScreenPrimitive(const PCTexture* texture, const void* vertices, uint32_t count, uint32_t flags,
                                         float depthBias) {
    // PRIM_SCREEN is added here, so callers need not set it; it makes MakePrimitive sort by the
    // vertex's own z and not by view depth.
    return MakePrimitive(texture, vertices, count, flags | PRIM_SCREEN, depthBias, 'A', VSVAR_SCREEN_A);
}

bool PCRenderDevice::DrawScreenPrimitiveNormals(const PCTexture* texture, const void* vertices, uint32_t count,
                                                uint32_t flags, float depthBias) {
    return MakePrimitive(texture, vertices, count, flags | PRIM_SCREEN | PRIM_NORMALS, depthBias, 'B', VSVAR_SCREEN_B);
}

bool PCRenderDevice::MakeSprites(const PCTexture* texture, const void* records, uint32_t count, uint32_t flags,
                                 float depthOffset, bool second) {
    if (m_suppressed) return true;
    // Sprites past the limit are dropped without a warning, because the shared quad indices are
    // built for kMaxSpritesPerBatch quads and no more.
    if (count > kMaxSpritesPerBatch) count = kMaxSpritesPerBatch;
    PCSpriteBatch* batch = m_heap.New<PCSpriteBatch>();
    batch->view = m_currentView;
    batch->renderer = this;
    batch->texture = texture;
    batch->format = m_formats[second ? 3 : 0];
    batch->shader = m_vertexSets[0]->GetVariant(second ? VSVAR_WORLD_D : VSVAR_WORLD_A);
    batch->flags = flags & ~uint32_t(PRIM_BLEND_MASK);
    batch->blendMode = flags & PRIM_BLEND_MASK;
    batch->spriteCount = count;
    batch->vertices = m_heap.New<VertexSpan>(m_vertexPool, batch->format, 4 * count);
    uint8_t* out = batch->vertices->GetData();
    if (count && !out) {
        WarnShortage();
        // Both counts go to 0, so the loop below does not run on a null pointer and the average
        // depth is not divided by zero. The empty batch is still submitted.
        batch->spriteCount = count = 0;
    }
    const Matrix camera = m_currentView ? m_currentView->GetDesc().camera : MATH_IdentityMatrix;
    const float* row0 = camera.m[0];
    const float* row1 = camera.m[1];
    const float* row2 = camera.m[2];
    const uint32_t stride = batch->format->GetVertexSize();
    float sum[3] = {0, 0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        // Only the pointer that fits the record type is set, and later reads choose by the same
        // flag. The centre and the colour are read as arrays starting at x and red, so their
        // components must stay next to each other in both structures.
        const RenderSprite* s = second ? nullptr : static_cast<const RenderSprite*>(records) + i;
        const RenderSprite2* s2 = second ? static_cast<const RenderSprite2*>(records) + i : nullptr;
        const float* centre = second ? &s2->x : &s->x;
        const float angle = second ? s2->angle : s->angle;
        const float* colour = second ? &s2->red : &s->red;
        const float width = second ? s2->width : s->width, height = second ? s2->height : s->height;
        float c[3];
        // Moves the sprite back along the camera's third axis. With an unrotated camera, where
        // that axis is 0, 0, 1, an offset of 2 takes a centre at z 10 to z 8. The shifted centres
        // also feed the sort depth.
        for (int k = 0; k < 3; ++k) c[k] = centre[k] - depthOffset * row2[k];
        for (int k = 0; k < 3; ++k) sum[k] += c[k];
        // Half extents along the camera's right and up axes, turned about the
        // viewing direction (an angle of 0 is the limit of the turn).
        const float cosine = std::cos(angle), sine = std::sin(angle);
        float halfWidth[3], halfHeight[3];
        for (int k = 0; k < 3; ++k) {
            // At angle 0 a width of 2 gives one unit along the camera's right axis. At a quarter
            // turn the width lies along the up axis and the height along the negative right axis.
            halfWidth[k] = 0.5f * width * (cosine * row0[k] + sine * row1[k]);
            halfHeight[k] = 0.5f * height * (-sine * row0[k] + cosine * row1[k]);
        }
        const uint32_t packed = RENDER_PackColour(colour[0], colour[1], colour[2], colour[3]);
        static const float kCorner[4][4] = {{-1, 1, 0, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}, {1, 1, 1, 0}};
        for (int corner = 0; corner < 4; ++corner) {
            const float y = kCorner[corner][0], x = kCorner[corner][1];
            // Each sprite has four vertices in a row: with a stride of 24, corner 1 of sprite 2
            // starts at byte (2 * 4 + 1) * 24 = 216. The copies below go by the offsets of format
            // A, and format D agrees with it up to byte 24.
            uint8_t* v = out + (size_t(i) * 4 + corner) * stride;
            float position[3];
            for (int k = 0; k < 3; ++k) position[k] = c[k] + y * halfWidth[k] + x * halfHeight[k];
            memcpy(v, position, 12);
            memcpy(v + 12, &packed, 4);
            const float uv[2] = {kCorner[corner][2], kCorner[corner][3]};
            memcpy(v + 16, uv, 8);
            if (second) {
                // The second coordinates are the first ones moved by the record's u and v: a
                // corner at 0, 1 with u 0.25 and v 0.5 gets 0.25, 1.5.
                const float uv2[2] = {uv[0] + s2->u, uv[1] + s2->v};
                memcpy(v + 24, uv2, 8);
            }
        }
    }
    // The batch is sorted as one item by the average of its centres: sprites at depths 10 and 20
    // give 15. Inside the batch they keep the caller's order, so overlapping blended sprites must
    // already come in the order wanted.
    batch->sortDepth =
        count ? ViewDepth(m_currentView, sum[0] / float(count), sum[1] / float(count), sum[2] / float(count)) : 0.0f;
    batch->passFlags = PassFlagsOf(flags, false);
    Submit(batch);
    return true;
}

bool PCRenderDevice::DrawSprites(const PCTexture* texture, const RenderSprite* sprites, uint32_t count, uint32_t flags,
                                 float depthOffset) {
    return MakeSprites(texture, sprites, count, flags, depthOffset, false);
}

bool PCRenderDevice::DrawSprites2(const PCTexture* texture, const RenderSprite2* sprites, uint32_t count,
                                  uint32_t flags, float depthOffset) {
    return MakeSprites(texture, sprites, count, flags, depthOffset, true);
}

void PCRenderDevice::FlushLines() {
    // Flags of 0xFFFFFFFF mean that no batch is open. MakePrimitive copies the vertices into the
    // pool, so m_lines can be filled again straight after this call.
    if (m_lineCount && m_lineFlags != 0xFFFFFFFF)
        MakePrimitive(nullptr, m_lines, m_lineCount, m_lineFlags, 0.0f, 'C',
                      (m_lineFlags & PRIM_SCREEN) ? VSVAR_SCREEN_C : VSVAR_WORLD_C);
    m_lineCount = 0;
    m_lineFlags = 0xFFFFFFFF;
}

void PCRenderDevice::AddLines(const RenderVertexC* vertices, uint32_t count, uint32_t flags) {
    while (count > 0) {
        // Lines with equal flags gather into one item until the flags change or the array is full.
        // If the limit were 100, a call with 250 lines would fill and flush two batches of 100 and
        // leave 50 waiting for more lines or for RenderView.
        const uint32_t n = count < kMaxBatchedLines ? count : kMaxBatchedLines;
        if (flags != m_lineFlags || m_lineCount + n > kMaxBatchedLines) {
            FlushLines();
            // Set after the flush, since FlushLines has just reset the flags to the value for no
            // open batch.
            m_lineFlags = flags;
        }
        memcpy(m_lines + 2 * m_lineCount, vertices, sizeof(RenderVertexC) * 2 * n);
        m_lineCount += n;
        vertices += 2 * n;
        count -= n;
    }
}

void PCRenderDevice::DrawLines(const RenderVertexC* vertices, uint32_t count, uint32_t flags) {
    if (!m_suppressed) AddLines(vertices, count, flags | PRIM_LINES);
}

void PCRenderDevice::DrawScreenLines(const RenderVertexC* vertices, uint32_t count, uint32_t flags) {
    if (!m_suppressed) AddLines(vertices, count, flags | PRIM_LINES | PRIM_SCREEN);
}

void PCRenderDevice::BindTexture(uint32_t sampler, const PCTexture* texture) {
    PCStateCache* cache = RENDER_GetStateCache();
    if (!cache) return;
    cache->SetTexture(sampler, texture ? texture->GetDeviceTexture() : nullptr);
    // Without a texture the sampler is emptied and set to repeat on all three axes, as 7 has the
    // U, V and W bits. Without a state cache the call does nothing.
    cache->SetSamplerWrap(sampler, texture ? texture->GetWrapBits() : 7);
}

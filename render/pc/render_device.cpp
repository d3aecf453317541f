#include "render/pc/render_device.h"

#include <cmath>
#include <cstring>

#include "platform/host/host.h"
#include "render/pc/builtin_shaders.h"
#include "render/pc/draw_list.h"
#include "render/pc/fullscreen_effects.h"
#include "render/pc/mesh_buffers.h"
#include "render/pc/pc_texture.h"
#include "render/pc/present_window.h"
#include "render/pc/render_resource.h"
#include "render/pc/shader_set.h"
#include "render/pc/state_cache.h"
#include "render/pc/transient_buffers.h"
#include "render/pc/vertex_declaration.h"

PCRenderDevice* g_pcRenderDevice;
bool g_renderSceneOpen;

namespace {

constexpr uint32_t kVertexPoolBytes = 0x80000;
constexpr uint32_t kSmallPoolBytes = 0x10000;
constexpr uint32_t kMeshVertexPage = 0x7FFF80;
constexpr uint32_t kMeshIndexPage = 0x400000;
// The renderer's lists: 5 state order, 6 decals, 7 and 8 back to front, 9
// and 10 over a copy of the target; 0, 3 and 4 receive nothing yet.
constexpr uint32_t kStateList = 5, kDecalList = 6, kBlendedList = 7, kCopyList = 9, kLateCopyList = 10;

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

// Pass flags of a drawable with the flag word.
uint32_t PassFlagsOf(uint32_t flags, bool decals) {
    if (flags & PRIM_EFFECT_PASS) return PASS_EFFECT;
    if (decals && (flags & PRIM_DECAL)) return PASS_DECAL;
    return (flags & PRIM_BLEND_MASK) ? PASS_BLENDED : PASS_STATE | PASS_OPAQUE;
}

float ViewDepth(const PCRenderView* view, float x, float y, float z) {
    if (!view) return z;
    const Matrix& m = view->GetViewMatrix();
    return x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
}

}  // namespace

// --- Life cycle ----------------------------------------------------------------------

PCRenderDevice* PCRenderDevice::Create(void* window, uint32_t width, uint32_t height, bool effectsAllowed) {
    PCDeviceManager* manager = RENDER_CreateDeviceManager();
    if (!manager) return nullptr;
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
    RENDER_ReleaseDeviceManager();
}

PCRenderDevice::PCRenderDevice(void* window, uint32_t width, uint32_t height, bool effectsAllowed)
    : m_heap(kRendererHeapBytes), m_effectsAllowed(effectsAllowed) {
    RenderViewDesc desc;
    RENDER_InitViewDesc(&desc);
    m_spareView = new PCRenderView(this, 0, desc, m_fogColour);

    m_vertexSets[0] = new PCVertexShaderSet(RENDER_GetBuiltinShaderRecord(8), false, false);
    m_vertexSets[1] = new PCVertexShaderSet(RENDER_GetBuiltinShaderRecord(13), false, false);
    m_vertexSets[2] = new PCVertexShaderSet(RENDER_GetBuiltinShaderRecord(11), false, true);
    m_vertexSets[3] = new PCVertexShaderSet(RENDER_GetBuiltinShaderRecord(10), false, false);
    m_pixelSets[0] = new PCPixelShaderSet(RENDER_GetBuiltinShaderRecord(14), false, false);
    m_pixelSets[1] = new PCPixelShaderSet(RENDER_GetBuiltinShaderRecord(12), false, true);
    m_pixelSets[2] = new PCPixelShaderSet(RENDER_GetBuiltinShaderRecord(9), false, false);

    for (TransientList*& list : m_lists) list = new TransientList(&m_heap);
    m_effectSet = new PCFullscreenEffectSet(&m_heap);
    m_windowTarget = g_pcDeviceManager->CreatePresentWindow(window, width, height);
    m_vertexPool = new TransientVertexPool(kVertexPoolBytes, 1);
    m_smallPool = new TransientVertexPool(kSmallPoolBytes, 1);
    m_indexPool = new TransientIndexPool(&m_heap, g_pcDeviceManager->IsShaderModel2Active() ? 16 : 1);
    m_formats[0] = VertexDeclaration::Get(kFormatA);
    m_formats[1] = VertexDeclaration::Get(kFormatB);
    m_formats[2] = VertexDeclaration::Get(kFormatC);
    m_formats[3] = VertexDeclaration::Get(kFormatD);

    m_meshArena = new MeshBufferArena(kMeshVertexPage, kMeshIndexPage, false);
    m_targets.Init();
    for (uint32_t k = 0; k < kMaxSpritesPerBatch; ++k) {
        const uint16_t base = uint16_t(4 * k);
        const uint16_t quad[6] = {base, uint16_t(base + 3), uint16_t(base + 1), base, uint16_t(base + 2),
                                  uint16_t(base + 3)};
        memcpy(m_quadIndexArray + 6 * k, quad, sizeof quad);
    }
    m_quadIndices = new MeshIndexData(m_meshArena, m_quadIndexArray, kQuadIndexCount);
    CreateIfReady();
}

PCRenderDevice::~PCRenderDevice() {
    OnDeviceLost();
    m_targets.Destroy();
    delete m_quadIndices;
    for (PCVertexShaderSet* set : m_vertexSets) delete set;
    for (PCPixelShaderSet* set : m_pixelSets) delete set;
    for (PCRenderResource* resource : m_deferred) delete resource;
    m_deferred.clear();
    while (m_resources) delete m_resources;
    delete m_meshArena;
    delete m_indexPool;
    delete m_smallPool;
    delete m_vertexPool;
    delete m_windowTarget;
    delete m_effectSet;
    for (TransientList* list : m_lists) delete list;
    delete m_spareView;
}

bool PCRenderDevice::OnDeviceReady() {
    PCDeviceManager* manager = g_pcDeviceManager;
    uint32_t width = 1, height = 1;
    if (manager->GetSettings().fullscreen) {
        uint8_t refresh;
        RENDER_UnpackModeID(manager->GetSettings().modeId, &width, &height, &refresh);
        if (!width || !height) {
            width = manager->GetPresentParameters().backBufferWidth;
            height = manager->GetPresentParameters().backBufferHeight;
        }
    } else if (PCRenderSurface* target = GetTargetInUse()) {
        width = target->GetWidth();
        height = target->GetHeight();
    }
    m_targets.Configure(width, height, m_effectsAllowed);
    return true;
}

void PCRenderDevice::OnDeviceLost() {}

void PCRenderDevice::LinkResource(PCRenderResource* resource) {
    resource->m_next = m_resources;
    if (m_resources) m_resources->m_previous = resource;
    m_resources = resource;
}

void PCRenderDevice::UnlinkResource(PCRenderResource* resource) {
    if (resource->m_previous)
        resource->m_previous->m_next = resource->m_next;
    else if (m_resources == resource)
        m_resources = resource->m_next;
    if (resource->m_next) resource->m_next->m_previous = resource->m_previous;
    resource->m_previous = resource->m_next = nullptr;
}

void PCRenderDevice::Defer(PCRenderResource* resource) {
    m_deferred.push_back(resource);
}

void PCRenderDevice::SetRenderTarget(PCRenderSurface* surface) {
    if (!m_frameBegun) m_explicitTarget = surface;
}

PCRenderSurface* PCRenderDevice::GetTargetInUse() const {
    return m_explicitTarget ? m_explicitTarget : m_windowTarget ? m_windowTarget->GetRenderSurface() : nullptr;
}

// --- The frame --------------------------------------------------------------------

bool PCRenderDevice::CanBeginFrame() const {
    return !RENDER_IsDeviceLost() && !m_frameBegun && !g_renderSceneOpen;
}

bool PCRenderDevice::BeginFrame(float seconds) {
    m_suppressed = true;
    m_frameBegun = true;
    if (g_renderSceneOpen) return false;
    m_seconds = seconds;
    m_milliseconds += uint32_t(seconds * 1000.0f);
    PCDeviceManager* manager = g_pcDeviceManager;
    manager->CheckDevice();
    if (manager->GetState() != DS_READY) return false;
    const bool selected =
        m_explicitTarget ? manager->SetRenderTarget(m_explicitTarget) : manager->MakeWindowCurrent(m_windowTarget);
    if (!selected) return false;
    PCStateCache* cache = manager->GetStateCache();
    if (!cache || !manager->GetDevice()->BeginScene()) return false;
    cache->SetInScene(true);
    m_sceneOpened = true;
    m_currentView = nullptr;
    m_viewCounter = 0;
    m_suppressed = false;
    g_renderSceneOpen = true;
    return true;
}

bool PCRenderDevice::EndFrame() {
    // A scene this renderer opened is closed even when a second BeginFrame
    // failed meanwhile; otherwise no frame could begin again.
    if (m_sceneOpened) {
        m_sceneOpened = false;
        g_renderSceneOpen = false;
        PCDeviceManager* manager = g_pcDeviceManager;
        if (manager->GetDevice()) manager->GetDevice()->EndScene();
        if (PCStateCache* cache = manager->GetStateCache()) cache->SetInScene(false);
        if (!m_suppressed && !m_explicitTarget) m_windowTarget->Present(nullptr, nullptr, nullptr);
    }
    m_frameBegun = false;
    m_suppressed = false;
    // Nothing of the frame survives it: the lists' nodes lie in the heap.
    for (TransientList* list : m_lists) list->Empty();
    m_currentView = nullptr;
    m_viewOpen = false;
    m_heap.Reset();
    for (PCRenderResource* resource : m_deferred) delete resource;
    m_deferred.clear();
    m_vertexPool->EndFrame();
    m_smallPool->EndFrame();
    m_indexPool->EndFrame();
    m_effectSet->EndFrame();
    m_shortageWarned = false;
    return true;
}

int32_t PCRenderDevice::BeginView(const RenderViewDesc& desc) {
    ++m_viewsBegun;
    m_viewOpen = true;
    if (m_suppressed) {
        m_spareView->~PCRenderView();
        new (m_spareView) PCRenderView(this, 0, desc, m_fogColour);
        m_currentView = m_spareView;
        return 0;
    }
    m_currentView = m_heap.New<PCRenderView>(this, m_viewCounter++, desc, m_fogColour);
    m_vertexPool->ReadyForDrawing();
    return 0;
}

const RenderViewDesc* PCRenderDevice::GetCurrentView() const {
    return m_currentView ? &m_currentView->GetDesc() : nullptr;
}

void PCRenderDevice::DrawListsThroughCopy(uint32_t index) {
    TransientList& list = *m_lists[index];
    PCRenderSurface* target = GetTargetInUse();
    PCStateCache* cache = RENDER_GetStateCache();
    if (!list.GetCount() || !target || !target->GetSurface()) return;
    PCRenderTarget* copy = m_targets.GetTarget(target->GetWidth() / 2, target->GetHeight() / 2);
    g_pcDeviceManager->StretchCopy(target->GetSurface(), nullptr, copy->GetLevelSurface(), nullptr);
    cache->SetTexture(0, copy);
    cache->SetSamplerWrap(0, 0);
    RENDER_SortByState(&list, PASS_SCREEN_COPY);
    RENDER_DrawList(&list, PASS_SCREEN_COPY);
    cache->SetTexture(0, nullptr);
    copy->Release();
}

bool PCRenderDevice::RenderView() {
    PCStateCache* cache = RENDER_GetStateCache();
    if (!m_suppressed && m_viewOpen && m_currentView && !RENDER_IsDeviceLost() && cache && cache->GetDevice()) {
        PCRenderView* view = m_currentView;
        view->Apply();
        FlushLines();
        m_vertexPool->ReadyForDrawing();
        const RenderViewDesc& desc = view->GetDesc();
        uint32_t clear = 0;
        if (desc.clearMode == 1 || desc.clearMode == 2) clear = HOST_CLEAR_TARGET;
        if (desc.clearMode == 4) clear = HOST_CLEAR_ZBUFFER | HOST_CLEAR_STENCIL;
        if (desc.clearMode == 5) clear = HOST_CLEAR_TARGET | HOST_CLEAR_ZBUFFER | HOST_CLEAR_STENCIL;
        if (clear)
            g_pcDeviceManager->Clear(clear, RENDER_PackColour(desc.clearColour[0], desc.clearColour[1],
                                                              desc.clearColour[2], desc.clearColour[3]),
                                     1.0f, 0);
        cache->SetRenderStateCached(HOST_RS_ZFUNC, HOST_CMP_LESSEQUAL);
        RENDER_SortByState(m_lists[0], PASS_OPAQUE);
        RENDER_DrawList(m_lists[0], PASS_OPAQUE);
        RENDER_SortByState(m_lists[kStateList], PASS_STATE);
        RENDER_DrawList(m_lists[kStateList], PASS_STATE);
        const float slope = -0.3f;
        uint32_t slopeBits;
        memcpy(&slopeBits, &slope, 4);
        cache->SetRenderStateCached(HOST_RS_SLOPESCALEDEPTHBIAS, slopeBits);
        cache->SetRenderStateCached(HOST_RS_DEPTHBIAS, 0xB727C5AC);  // -0.00001
        RENDER_SortByState(m_lists[kDecalList], PASS_DECAL);
        RENDER_DrawList(m_lists[kDecalList], PASS_DECAL);
        cache->SetRenderStateCached(HOST_RS_SLOPESCALEDEPTHBIAS, 0);
        cache->SetRenderStateCached(HOST_RS_DEPTHBIAS, 0);
        DrawListsThroughCopy(kCopyList);
        for (const uint32_t index : {kBlendedList, kBlendedList + 1}) {
            RENDER_SortBackToFront(m_lists[index]);
            RENDER_DrawList(m_lists[index], PASS_BLENDED);
        }
        DrawListsThroughCopy(kLateCopyList);
        cache->SetTexture(1, nullptr);
        view->Close();
        cache->SetRenderStateCached(HOST_RS_DEPTHBIAS, 0);
    }
    m_viewOpen = false;
    for (TransientList* list : m_lists) list->Empty();
    return true;
}

// --- Drawing ------------------------------------------------------------------------------

void PCRenderDevice::WarnShortage() {
    if (m_shortageWarned) return;
    m_shortageWarned = true;
    HOST_DebugOutput("WARNING: the transient vertex pool is exhausted; primitives are dropped this frame\n");
}

void PCRenderDevice::Submit(DrawItem* item) {
    const uint32_t pass = item->GetPassFlags();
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
    if (m_suppressed) return true;
    PCImmediatePrimitive* p = m_heap.New<PCImmediatePrimitive>();
    p->view = m_currentView;
    p->texture = texture;
    p->flags = flags & ~uint32_t(PRIM_BLEND_MASK);
    p->blendMode = flags & PRIM_BLEND_MASK;
    p->renderer = this;
    p->format = m_formats[format - 'A'];
    p->shader = m_vertexSets[0]->GetVariant(variant);
    uint32_t vertexCount = 0;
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
                p->primitiveCount = count > 2 ? count - 2 : 0;
                break;
            default:
                break;
        }
    }
    p->vertices = m_heap.New<VertexSpan>(m_vertexPool, p->format, vertexCount);
    const uint32_t stride = p->format->GetVertexSize();
    if (vertexCount && !p->vertices->GetData()) {
        WarnShortage();
        p->primitiveCount = 0;
    } else if (vertexCount) {
        memcpy(p->vertices->GetData(), source, size_t(vertexCount) * stride);
    }
    if (flags & PRIM_GIVEN_DEPTH) {
        p->sortDepth = depthBias;
    } else {
        const float* first = static_cast<const float*>(source);
        const float z = !vertexCount          ? 0.0f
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
    const uint32_t variant = (flags & PRIM_ALTERNATE) ? VSVAR_WORLD_A + VSVAR_ALTERNATE : VSVAR_WORLD_A;
    return MakePrimitive(texture, vertices, count, flags, depthBias, 'A', variant);
}

bool PCRenderDevice::DrawPrimitiveNormals(const PCTexture* texture, const void* vertices, uint32_t count,
                                          uint32_t flags, float depthBias) {
    const uint32_t variant = (flags & PRIM_ALTERNATE) ? VSVAR_WORLD_B + VSVAR_ALTERNATE : VSVAR_WORLD_B;
    return MakePrimitive(texture, vertices, count, flags | PRIM_NORMALS, depthBias, 'B', variant);
}

bool PCRenderDevice::DrawScreenPrimitive(const PCTexture* texture, const void* vertices, uint32_t count,
                                         uint32_t flags, float depthBias) {
    return MakePrimitive(texture, vertices, count, flags | PRIM_SCREEN, depthBias, 'A', VSVAR_SCREEN_A);
}

bool PCRenderDevice::DrawScreenPrimitiveNormals(const PCTexture* texture, const void* vertices, uint32_t count,
                                                uint32_t flags, float depthBias) {
    return MakePrimitive(texture, vertices, count, flags | PRIM_SCREEN | PRIM_NORMALS, depthBias, 'B',
                         VSVAR_SCREEN_B);
}

bool PCRenderDevice::MakeSprites(const PCTexture* texture, const void* records, uint32_t count, uint32_t flags,
                                 float depthOffset, bool second) {
    if (m_suppressed) return true;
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
        batch->spriteCount = count = 0;
    }
    const Matrix camera = m_currentView ? m_currentView->GetDesc().camera : MATH_IdentityMatrix;
    const float* row0 = camera.m[0];
    const float* row1 = camera.m[1];
    const float* row2 = camera.m[2];
    const uint32_t stride = batch->format->GetVertexSize();
    float sum[3] = {0, 0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        const RenderSprite* s = second ? nullptr : static_cast<const RenderSprite*>(records) + i;
        const RenderSprite2* s2 = second ? static_cast<const RenderSprite2*>(records) + i : nullptr;
        const float* centre = second ? &s2->x : &s->x;
        const float angle = second ? s2->angle : s->angle;
        const float* colour = second ? &s2->red : &s->red;
        const float width = second ? s2->width : s->width, height = second ? s2->height : s->height;
        float c[3];
        for (int k = 0; k < 3; ++k) c[k] = centre[k] - depthOffset * row2[k];
        for (int k = 0; k < 3; ++k) sum[k] += c[k];
        // Half extents along the camera's right and up axes, turned about the
        // viewing direction (an angle of 0 is the limit of the turn).
        const float cosine = std::cos(angle), sine = std::sin(angle);
        float halfWidth[3], halfHeight[3];
        for (int k = 0; k < 3; ++k) {
            halfWidth[k] = 0.5f * width * (cosine * row0[k] + sine * row1[k]);
            halfHeight[k] = 0.5f * height * (-sine * row0[k] + cosine * row1[k]);
        }
        const uint32_t packed = RENDER_PackColour(colour[0], colour[1], colour[2], colour[3]);
        static const float kCorner[4][4] = {{-1, 1, 0, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}, {1, 1, 1, 0}};
        for (int corner = 0; corner < 4; ++corner) {
            const float y = kCorner[corner][0], x = kCorner[corner][1];
            uint8_t* v = out + (size_t(i) * 4 + corner) * stride;
            float position[3];
            for (int k = 0; k < 3; ++k) position[k] = c[k] + y * halfWidth[k] + x * halfHeight[k];
            memcpy(v, position, 12);
            memcpy(v + 12, &packed, 4);
            const float uv[2] = {kCorner[corner][2], kCorner[corner][3]};
            memcpy(v + 16, uv, 8);
            if (second) {
                const float uv2[2] = {uv[0] + s2->u, uv[1] + s2->v};
                memcpy(v + 24, uv2, 8);
            }
        }
    }
    batch->sortDepth = count ? ViewDepth(m_currentView, sum[0] / float(count), sum[1] / float(count),
                                         sum[2] / float(count))
                             : 0.0f;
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
    if (m_lineCount && m_lineFlags != 0xFFFFFFFF)
        MakePrimitive(nullptr, m_lines, m_lineCount, m_lineFlags, 0.0f, 'C',
                      (m_lineFlags & PRIM_SCREEN) ? VSVAR_SCREEN_C : VSVAR_WORLD_C);
    m_lineCount = 0;
    m_lineFlags = 0xFFFFFFFF;
}

void PCRenderDevice::AddLines(const RenderVertexC* vertices, uint32_t count, uint32_t flags) {
    while (count > 0) {
        const uint32_t n = count < kMaxBatchedLines ? count : kMaxBatchedLines;
        if (flags != m_lineFlags || m_lineCount + n > kMaxBatchedLines) {
            FlushLines();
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
    cache->SetSamplerWrap(sampler, texture ? texture->GetWrapBits() : 7);
}

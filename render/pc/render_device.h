#pragma once
#include <cstdint>
#include <vector>

#include "render/pc/device_manager.h"
#include "render/pc/render_primitives.h"
#include "render/pc/render_target.h"
#include "render/pc/render_view.h"
#include "render/pc/transient_heap.h"

class PCFullscreenEffectSet;
class PCPresentWindow;
class PCRenderResource;
class PCRenderSurface;
class PCTexture;
class PCVertexShaderSet;
class PCPixelShaderSet;
class MeshBufferArena;
class MeshIndexData;
class TransientIndexPool;
class TransientVertexPool;
class VertexDeclaration;

constexpr uint32_t kRendererHeapBytes = 0xA00000;
constexpr uint32_t kRenderListCount = 11;
constexpr uint32_t kQuadIndexCount = kMaxSpritesPerBatch * 6;

// The renderer: everything drawn in a frame becomes a drawable in its
// transient heap, goes to one of its draw lists and is sorted and drawn when
// the view is rendered. Only the frame, views and immediate primitives are
// here so far.
class PCRenderDevice : public PCDeviceListener {
public:
    // Null when no device can be had for the window.
    static PCRenderDevice* Create(void* window, uint32_t width, uint32_t height, bool effectsAllowed);
    void Release();

    bool OnDeviceReady() override;
    void OnDeviceLost() override;

    // --- The frame ---
    bool CanBeginFrame() const;
    bool BeginFrame(float seconds);
    bool EndFrame();
    int32_t BeginView(const RenderViewDesc& desc);
    const RenderViewDesc* GetCurrentView() const;
    bool RenderView();
    bool IsViewOpen() const { return m_viewOpen; }

    // --- Drawing ---
    bool DrawPrimitive(const PCTexture* texture, const void* vertices, uint32_t count, uint32_t flags,
                       float depthBias);
    bool DrawPrimitiveNormals(const PCTexture* texture, const void* vertices, uint32_t count, uint32_t flags,
                              float depthBias);
    bool DrawScreenPrimitive(const PCTexture* texture, const void* vertices, uint32_t count, uint32_t flags,
                             float depthBias);
    bool DrawScreenPrimitiveNormals(const PCTexture* texture, const void* vertices, uint32_t count, uint32_t flags,
                                    float depthBias);
    bool DrawSprites(const PCTexture* texture, const RenderSprite* sprites, uint32_t count, uint32_t flags,
                     float depthOffset);
    bool DrawSprites2(const PCTexture* texture, const RenderSprite2* sprites, uint32_t count, uint32_t flags,
                      float depthOffset);
    void DrawLines(const RenderVertexC* vertices, uint32_t count, uint32_t flags);
    void DrawScreenLines(const RenderVertexC* vertices, uint32_t count, uint32_t flags);
    // The texture's device texture and wrap axes on the sampler; none clears
    // it and wraps all three axes.
    void BindTexture(uint32_t sampler, const PCTexture* texture);
    // The sink: a drawable goes to the list its pass flags choose, and the
    // effect set is told of it.
    void Submit(DrawItem* item);

    // --- Targets and resources ---
    // Drawing goes to this surface instead of the window's (null: the window's).
    void SetRenderTarget(PCRenderSurface* surface);
    PCRenderSurface* GetTargetInUse() const;
    PCPresentWindow* GetWindowTarget() const { return m_windowTarget; }
    void Defer(PCRenderResource* resource);
    void LinkResource(PCRenderResource* resource);
    void UnlinkResource(PCRenderResource* resource);

    // --- What the frame's parts reach ---
    PCRenderView* GetView() const { return m_currentView; }
    void SetCurrentView(PCRenderView* view) { m_currentView = view; }
    TransientHeap& GetHeap() { return m_heap; }
    TransientList& GetList(uint32_t index) { return *m_lists[index]; }
    PCFullscreenEffectSet* GetEffectSet() const { return m_effectSet; }
    PCRenderTargetPool& GetTargetPool() { return m_targets; }
    TransientVertexPool* GetVertexPool() const { return m_vertexPool; }
    PCVertexShaderSet* GetVertexSet(uint32_t number) const { return m_vertexSets[number - 1]; }
    const VertexDeclaration* GetFormat(char letter) const { return m_formats[letter - 'A']; }
    const MeshIndexData* GetQuadIndices() const { return m_quadIndices; }
    uint32_t GetBatchedLineCount() const { return m_lineCount; }
    bool ArePrimitivesSuppressed() const { return m_suppressed; }

private:
    PCRenderDevice(void* window, uint32_t width, uint32_t height, bool effectsAllowed);
    ~PCRenderDevice() override;

    bool MakePrimitive(const PCTexture* texture, const void* vertices, uint32_t count, uint32_t flags,
                       float depthBias, char format, uint32_t variant);
    bool MakeSprites(const PCTexture* texture, const void* sprites, uint32_t count, uint32_t flags,
                     float depthOffset, bool second);
    void AddLines(const RenderVertexC* vertices, uint32_t count, uint32_t flags);
    void FlushLines();
    void DrawListsThroughCopy(uint32_t list);
    void WarnShortage();

    // Frame state.
    bool m_viewOpen = false;
    bool m_frameBegun = false;
    bool m_sceneOpened = false;  // this renderer's BeginScene is open
    bool m_suppressed = true;
    float m_seconds = 0.0f;
    uint32_t m_milliseconds = 0;
    PCRenderView* m_currentView = nullptr;
    PCRenderView* m_spareView;
    int32_t m_viewCounter = 0;
    uint32_t m_viewsBegun = 0;
    bool m_shortageWarned = false;
    uint32_t m_fogColour = 0xFF000000;

    // Targets.
    PCRenderSurface* m_explicitTarget = nullptr;
    PCPresentWindow* m_windowTarget = nullptr;

    // Memory.
    TransientHeap m_heap;
    TransientList* m_lists[kRenderListCount];
    std::vector<PCRenderResource*> m_deferred;
    PCRenderResource* m_resources = nullptr;
    TransientVertexPool* m_vertexPool = nullptr;
    TransientVertexPool* m_smallPool = nullptr;
    TransientIndexPool* m_indexPool = nullptr;
    MeshBufferArena* m_meshArena = nullptr;

    PCVertexShaderSet* m_vertexSets[4] = {};
    PCPixelShaderSet* m_pixelSets[3] = {};
    const VertexDeclaration* m_formats[4] = {};
    uint16_t m_quadIndexArray[kQuadIndexCount];
    MeshIndexData* m_quadIndices = nullptr;
    PCRenderTargetPool m_targets;
    PCFullscreenEffectSet* m_effectSet = nullptr;
    bool m_effectsAllowed;

    // The line batch: pairs of format-C vertices.
    RenderVertexC m_lines[kMaxBatchedLines * 2];
    uint32_t m_lineCount = 0;
    uint32_t m_lineFlags = 0xFFFFFFFF;
};

// The renderer while one exists.
extern PCRenderDevice* g_pcRenderDevice;
// A scene is open on some renderer.
extern bool g_renderSceneOpen;

#pragma once
#include <cfloat>
#include <cstdint>
#include <vector>

#include "render/pc/device_manager.h"
#include "render/pc/render_interface.h"
#include "render/pc/render_primitives.h"
#include "render/pc/render_resource.h"
#include "render/pc/render_target.h"
#include "render/pc/render_view.h"
#include "render/pc/transient_heap.h"

class PCDecalMesh;
class PCShader;
class PCFullscreenEffectSet;
class PCPresentWindow;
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
constexpr uint32_t kVectorConstantCount = 64;
constexpr uint32_t kMaxFramePoints = 256;
// A spherical-harmonics irradiance set: ten vectors for the shaders.
constexpr uint32_t kSHVectorCount = 10;
constexpr uint32_t kPointLightCount = 3;
constexpr uint32_t kDirectionalLightCount = 3;

// A mesh offered to a decal capture: triangles of 16-bit indices over
// vertices whose first 12 bytes are the position, placed in the world by the
// matrix when one is given.
struct DecalSourceMesh {
    uint32_t triangleCount;
    const uint16_t* indices;
    uint32_t stride;
    uint32_t vertexCount;
    const void* vertices;
    const Matrix* matrix;
};

// A surface that reflects, registered for the next frame's reflection: the
// nearest candidate of a frame wins.
struct ReflectionCandidate {
    Vector plane;  // normal and, in w, its height
    Vector point;
    void* owner;
    float distance;
};

// A renderer object holding a vertex- or pixel-shader set over a shader
// record that it frees when it goes.
class PCShaderResource : public PCRenderResource {
public:
    PCShaderResource(PCRenderDevice* renderer, void* record);
    ~PCShaderResource() override;
    // The set's shader of the variant (PCVertexShader or PCPixelShader).
    PCShader* GetShader(uint32_t variant);
    bool IsPixel() const { return m_pixel; }

private:
    void* m_record;
    bool m_pixel;
    PCVertexShaderSet* m_vertexSet = nullptr;
    PCPixelShaderSet* m_pixelSet = nullptr;
};

// The renderer: everything drawn in a frame becomes a drawable in its
// transient heap, goes to one of its draw lists and is sorted and drawn when
// the view is rendered. It keeps the lighting, fog and constants the shader
// path reads, the built-in textures and the decal capture.
class PCRenderDevice : public RenderInterface, public PCDeviceListener {
public:
    // Null when no device can be had for the window.
    static PCRenderDevice* Create(void* window, uint32_t width, uint32_t height, bool effectsAllowed);
    void Release() override;

    bool OnDeviceReady() override;
    void OnDeviceLost() override;

    // --- The frame ---
    bool CanBeginFrame() const override;
    bool BeginFrame(float seconds) override;
    bool EndFrame() override;
    int32_t BeginView(const RenderViewDesc& desc) override;
    const RenderViewDesc* GetCurrentView() const override;
    bool RenderView() override;
    bool IsViewOpen() const override { return m_viewOpen; }
    int32_t NextFrameNumber() override { return ++m_frameNumber; }
    int32_t GetFrameNumber() const override { return m_frameNumber; }

    // --- Views ---
    // x := (x / w + 1) / 2, y := 1/2 - y / w / 2 of the point through the
    // current view's view and projection; z and w stay as projected.
    void ProjectPoint(Vector* point) const override;
    bool TestSphereInView(const Matrix& matrix, const Vector& centre, float radius) const override;
    bool TestSphereInPlanes(const Matrix& matrix, const Vector& centre, float radius) const override;
    void SetCullRect(float x0, float x1, float y0, float y1) override;

    // --- Drawing ---
    bool DrawPrimitive(const PCTexture* texture, const void* vertices, uint32_t count, uint32_t flags,
                       float depthBias) override;
    bool DrawPrimitiveNormals(const PCTexture* texture, const void* vertices, uint32_t count, uint32_t flags,
                              float depthBias) override;
    bool DrawScreenPrimitive(const PCTexture* texture, const void* vertices, uint32_t count, uint32_t flags,
                             float depthBias) override;
    bool DrawScreenPrimitiveNormals(const PCTexture* texture, const void* vertices, uint32_t count, uint32_t flags,
                                    float depthBias) override;
    bool DrawSprites(const PCTexture* texture, const RenderSprite* sprites, uint32_t count, uint32_t flags,
                     float depthOffset) override;
    bool DrawSprites2(const PCTexture* texture, const RenderSprite2* sprites, uint32_t count, uint32_t flags,
                      float depthOffset) override;
    void DrawLines(const RenderVertexC* vertices, uint32_t count, uint32_t flags) override;
    void DrawScreenLines(const RenderVertexC* vertices, uint32_t count, uint32_t flags) override;
    // The texture's device texture and wrap axes on the sampler; none clears
    // it and wraps all three axes.
    void BindTexture(uint32_t sampler, const PCTexture* texture);
    // The sink: a drawable goes to the list its pass flags choose, and the
    // effect set is told of it.
    void Submit(DrawItem* item);
    void AddPoint(const float* point) override;

    // --- Lighting, constants and fog ---
    void SetAmbient(float red, float green, float blue) override;
    void SetLight(uint32_t index, const RenderLight* light) override;
    void SetExtraColor(float red, float green, float blue) override;
    void SetPointLight(uint32_t index, const RenderPointLight* light) override;
    // Nine colour vectors c0 to c8 of the lights' and the ambient's
    // irradiance; no renderer state.
    void ComputeLightSH(const RenderLight* lights, uint32_t count, const Vector& ambient, Vector* out) const override;
    void SetEnvironmentSH(const Vector* coefficients) override;
    // Set 0 from the renderer's own ambient and directional lights.
    void UpdateLightSH();
    void SetVectorConstant(uint32_t index, const Vector& value) override;
    void SetFog(const RenderFog& fog) override;

    // --- Reflection ---
    bool GetReflectionPlane(Vector* plane, Vector* point, void** owner) const override;
    // Kept when nearer than this frame's candidate so far.
    void RegisterReflectionCandidate(const Vector& plane, const Vector& point, void* owner, float distance);

    // --- Decals ---
    void BeginDecal(const DecalDesc& desc) override;
    void EndDecal() override;
    void BeginDecalCapture(const DecalDesc& desc) override;
    PCDecalMesh* EndDecalCapture() override;
    // Adds a mesh to the capture in progress; nothing without one.
    void OfferDecalMesh(const DecalSourceMesh& mesh);

    // --- Effects ---
    void ApplyEffectSettings(const void* settings, float weight) override;
    void SetFadeLevel(float level) override;
    void ApplyEffectRequest(uint32_t kind, uint32_t value) override;

    // --- Targets and resources ---
    void* AllocateResourceMemory(uint32_t size, uint32_t alignment, const char* name) override;
    void FreeResourceMemory(void* memory) override;
    // The block (length bytes from the global allocator) passes to the
    // texture; a damaged block is fatal.
    PCTexture* CreatePCTexture(void* block, uint32_t length) override;
    PCShaderResource* CreateShaderResource(void* record) override;
    PCPresentWindow* CreateTarget(void* window, uint32_t width, uint32_t height) override;
    // Drawing goes to this surface instead of the window's (null: the
    // window's); ignored while a frame is begun.
    void SetRenderTarget(PCRenderSurface* surface) override;
    void Resize(int32_t width, int32_t height) override;
    PCRenderSurface* GetTargetInUse() const;
    PCPresentWindow* GetWindowTarget() const { return m_windowTarget; }
    void Defer(PCRenderResource* resource);
    void LinkResource(PCRenderResource* resource);
    void UnlinkResource(PCRenderResource* resource);

    // --- What the frame's parts and the tests reach ---
    PCRenderView* GetView() const { return m_currentView; }
    void SetCurrentView(PCRenderView* view) { m_currentView = view; }
    TransientHeap& GetHeap() { return m_heap; }
    TransientList& GetList(uint32_t index) { return *m_lists[index]; }
    PCFullscreenEffectSet* GetEffectSet() const { return m_effectSet; }
    PCRenderTargetPool& GetTargetPool() { return m_targets; }
    TransientVertexPool* GetVertexPool() const { return m_vertexPool; }
    PCVertexShaderSet* GetVertexSet(uint32_t number) const { return m_vertexSets[number - 1]; }
    // The shader path's sets, made while the device is ready on that path.
    PCVertexShaderSet* GetPathVertexSet() const { return m_pathVertexSet; }
    PCPixelShaderSet* GetPathPixelSet() const { return m_pathPixelSet; }
    const VertexDeclaration* GetFormat(char letter) const { return m_formats[letter - 'A']; }
    const MeshIndexData* GetQuadIndices() const { return m_quadIndices; }
    uint32_t GetBatchedLineCount() const { return m_lineCount; }
    bool ArePrimitivesSuppressed() const { return m_suppressed; }
    bool IsSphereTestEnabled() const { return m_sphereTest; }
    uint32_t GetViewsBegun() const { return m_viewsBegun; }
    uint32_t GetMilliseconds() const { return m_milliseconds; }
    const PlaneSet& GetViewPlanes() const { return m_viewPlanes; }
    const PlaneSet& GetDecalPlanes() const { return m_decalPlanes; }
    // Built-in textures: 0 white, 1 transparent black, 2 flat normal.
    PCTexture* GetBuiltinTexture(uint32_t which) const { return m_builtin[which]; }
    const Vector* GetVectorConstants() const { return m_vectorConstants; }
    const Vector& GetExtraColour() const { return m_extraColour; }
    // The live copy of an irradiance set (0 the lights, 1 the environment).
    const Vector* GetSHSet(uint32_t set) const { return m_shLive[set]; }
    // The live copy of a point light ({x, y, z, 1 / range}, {colour / 2, 0}).
    const Vector* GetPointLight(uint32_t index) const { return m_pointLive[index]; }
    bool IsPointLightEnabled(uint32_t index) const { return m_pointEnabled[index]; }
    const RenderLight& GetLight(uint32_t index) const { return m_lights[index]; }
    const Vector& GetAmbient() const { return m_ambient; }
    uint32_t GetFogColour() const { return m_fogColour; }
    // The range vector and the colour vector of the fog.
    const Vector* GetFogVectors() const { return m_fogVectors; }
    const std::vector<Vector>& GetPoints() const { return m_points; }
    const ReflectionCandidate& GetReflectionCandidate() const { return m_candidate; }
    PCRenderTarget* GetReflectionTarget() const { return m_reflectionTarget; }

private:
    PCRenderDevice(void* window, uint32_t width, uint32_t height, bool effectsAllowed);
    ~PCRenderDevice() override;

    bool MakePrimitive(const PCTexture* texture, const void* vertices, uint32_t count, uint32_t flags, float depthBias,
                       char format, uint32_t variant);
    bool MakeSprites(const PCTexture* texture, const void* sprites, uint32_t count, uint32_t flags, float depthOffset,
                     bool second);
    void AddLines(const RenderVertexC* vertices, uint32_t count, uint32_t flags);
    void FlushLines();
    void DrawListThroughCopy(uint32_t list);
    void DrawListSorted(uint32_t list, uint32_t pass);
    void DrawList4();
    void ClearView(const RenderViewDesc& desc, bool keepDepth);
    void CompareTargetSizes();
    void WarnShortage();
    void StoreSHSet(uint32_t set, const Vector* coefficients);
    // Gives the live copy its own place in the transient heap while a view
    // is open, so that drawables queued before keep the old values.
    Vector* LiveCopy(Vector** live, uint32_t count);
    void FoldLiveCopies();

    // Frame state.
    bool m_viewOpen = false;
    bool m_frameBegun = false;
    bool m_sceneOpened = false;  // this renderer's BeginScene is open
    bool m_suppressed = true;
    float m_seconds = 0.0f;
    float m_fadeLevel = 1.0f;  // kept for an effect set made after a lost device
    uint32_t m_milliseconds = 0;
    PCRenderView* m_currentView = nullptr;
    PCRenderView* m_spareView;
    int32_t m_viewCounter = 0;
    uint32_t m_viewsBegun = 0;
    int32_t m_frameNumber = 0;
    bool m_sphereTest = true;
    bool m_shortageWarned = false;
    float m_cullRect[4] = {0, 1, 0, 1};
    PlaneSet m_viewPlanes{};
    PlaneSet m_decalPlanes{};

    // Fog.
    RenderFog m_fog{};
    uint32_t m_fogColour = 0xFF000000;
    Vector m_fogVectors[2] = {};

    // Lighting.
    Vector m_vectorConstants[kVectorConstantCount];
    Vector m_extraColour;
    Vector m_sh[2][kSHVectorCount] = {};
    Vector* m_shLive[2];
    Vector m_ambient{0, 0, 0, 0};
    RenderLight m_lights[kDirectionalLightCount] = {};
    Vector m_pointLights[kPointLightCount][2] = {};
    Vector* m_pointLive[kPointLightCount];
    bool m_pointEnabled[kPointLightCount] = {};

    // Targets.
    PCRenderSurface* m_explicitTarget = nullptr;
    PCPresentWindow* m_windowTarget = nullptr;

    // Memory.
    TransientHeap m_heap;
    TransientList* m_lists[kRenderListCount];
    std::vector<PCRenderResource*> m_deferred;
    PCRenderResource* m_resources = nullptr;
    PCRenderResource* m_resourcesTail = nullptr;
    TransientVertexPool* m_vertexPool = nullptr;
    TransientVertexPool* m_smallPool = nullptr;
    TransientIndexPool* m_indexPool = nullptr;
    MeshBufferArena* m_meshArena = nullptr;
    std::vector<Vector> m_points;

    PCVertexShaderSet* m_vertexSets[4] = {};
    PCPixelShaderSet* m_pixelSets[3] = {};
    PCVertexShaderSet* m_pathVertexSet = nullptr;
    PCPixelShaderSet* m_pathPixelSet = nullptr;
    const VertexDeclaration* m_formats[4] = {};
    uint16_t m_quadIndexArray[kQuadIndexCount];
    MeshIndexData* m_quadIndices = nullptr;
    PCTexture* m_builtin[3] = {};
    PCRenderTargetPool m_targets;
    PCFullscreenEffectSet* m_effectSet = nullptr;
    bool m_effectsAllowed;

    // Reflection.
    ReflectionCandidate m_candidate{};
    Vector m_reflectionPlane{0, 0, 0, 0};
    Vector m_reflectionPoint{0, 0, 0, 0};
    void* m_reflectionOwner = nullptr;
    bool m_reflectionAvailable = false;
    PCRenderTarget* m_reflectionTarget = nullptr;
    bool m_reflectionView = false;
    Matrix m_reflectionViewProjection = MATH_IdentityMatrix;

    // The decal capture in progress and the meshes offered to it.
    PCDecalMesh* m_decal = nullptr;
    std::vector<DecalSourceMesh> m_decalMeshes;

    // The line batch: pairs of format-C vertices.
    RenderVertexC m_lines[kMaxBatchedLines * 2];
    uint32_t m_lineCount = 0;
    uint32_t m_lineFlags = 0xFFFFFFFF;
};

// The renderer while one exists.
extern PCRenderDevice* g_pcRenderDevice;
// A scene is open on some renderer.
extern bool g_renderSceneOpen;

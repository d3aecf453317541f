#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "render/pc/render_primitives.h"
#include "render/pc/render_view.h"

class PCDecalMesh;
class PCPresentWindow;
class PCRenderSurface;
class PCShaderResource;
class PCTexture;
struct LightDescription;

// A light source: the renderer's object made from a light description; the
// scene reads the description's kind, range, cone angle, width and shadow
// switch from it.
class RenderLightSource {
public:
    virtual void Release() = 0;
    virtual const LightDescription& GetDescription() const = 0;

protected:
    virtual ~RenderLightSource() = default;
};

// A renderer light made from a light source for a scene light: told of the
// light's placement and range, handed back to the renderer with the lights
// of what it draws.
class RendererLight {
public:
    virtual void Release() = 0;
    virtual void SetMatrix(const Matrix& matrix) = 0;
    virtual void SetRange(float range) = 0;
    // What the owner of the light sets: two colours (r, g, b, a), its value
    // and, for spot lights, the two cone values.
    virtual void SetColours(const Vector& first, const Vector& second) = 0;
    virtual void SetIntensity(float value) = 0;
    virtual void SetCone(float inner, float outer) = 0;

protected:
    virtual ~RendererLight() = default;
};

// A directional light: colour (w 0) and the direction it shines along.
struct RenderLight {
    Vector colour;
    Vector direction;
};

// A point light handed to the renderer: where it is, how far it reaches and
// its colour 0 to 1.
struct RenderPointLight {
    float x, y, z;
    float range;
    float red, green, blue;
};

// The fog the renderer draws with: distances and colour 0 to 1.
struct RenderFog {
    float nearDistance, farDistance;
    float red, green, blue;
    uint8_t enabled;
};

// A projector: an apex, the four corners of its image in the near plane
// (top left, top right, bottom left, bottom right), near and far distances.
struct DecalDesc {
    PCTexture* texture;
    Vector apex;
    Vector corners[4];
    float nearDistance, farDistance;
};

// The renderer as the port layer, the scene and the effects see it: its
// operations in the order of its table. Operations without a name are the
// table's places this renderer fills with nothing (queries answer 0 or none).
class RenderInterface {
public:
    virtual ~RenderInterface() = default;
    virtual void Release() = 0;
    virtual bool CanBeginFrame() const = 0;
    virtual bool BeginFrame(float seconds) = 0;
    virtual bool EndFrame() = 0;
    virtual int32_t BeginView(const RenderViewDesc& desc) = 0;
    virtual const RenderViewDesc* GetCurrentView() const = 0;
    virtual uint32_t Query7() { return 0; }
    virtual bool RenderView() = 0;
    virtual bool IsViewOpen() const = 0;
    virtual uint32_t Query10(uint32_t) { return 0; }
    virtual void Nothing11() {}
    virtual void ProjectPoint(Vector* point) const = 0;
    virtual bool DrawPrimitive(const PCTexture* texture, const void* vertices, uint32_t count, uint32_t flags,
                               float depthBias) = 0;
    virtual bool DrawPrimitiveNormals(const PCTexture* texture, const void* vertices, uint32_t count, uint32_t flags,
                                      float depthBias) = 0;
    virtual bool DrawScreenPrimitive(const PCTexture* texture, const void* vertices, uint32_t count, uint32_t flags,
                                     float depthBias) = 0;
    virtual bool DrawScreenPrimitiveNormals(const PCTexture* texture, const void* vertices, uint32_t count,
                                            uint32_t flags, float depthBias) = 0;
    virtual bool DrawSprites(const PCTexture* texture, const RenderSprite* sprites, uint32_t count, uint32_t flags,
                             float depthOffset) = 0;
    virtual bool DrawSprites2(const PCTexture* texture, const RenderSprite2* sprites, uint32_t count, uint32_t flags,
                              float depthOffset) = 0;
    virtual void ApplyEffectSettings(const void* settings, float weight) = 0;
    virtual void DrawLines(const RenderVertexC* vertices, uint32_t count, uint32_t flags) = 0;
    virtual void DrawScreenLines(const RenderVertexC* vertices, uint32_t count, uint32_t flags) = 0;
    virtual bool TestSphereInView(const Matrix& matrix, const Vector& centre, float radius) const = 0;
    virtual bool TestSphereInPlanes(const Matrix& matrix, const Vector& centre, float radius) const = 0;
    virtual bool Query24(uint32_t, uint32_t, uint32_t) { return false; }
    virtual void SetCullRect(float x0, float x1, float y0, float y1) = 0;
    virtual void SetAmbient(float red, float green, float blue) = 0;
    virtual void SetLight(uint32_t index, const RenderLight* light) = 0;
    virtual void SetExtraColor(float red, float green, float blue) = 0;
    virtual void SetPointLight(uint32_t index, const RenderPointLight* light) = 0;
    virtual void ComputeLightSH(const RenderLight* lights, uint32_t count, const Vector& ambient,
                                Vector* out) const = 0;
    virtual void SetEnvironmentSH(const Vector* coefficients) = 0;
    // The lights of what is drawn next: cleared, or set from an array.
    virtual void ClearLights() {}
    virtual void SetLights(RendererLight* const* lights, uint32_t count) {
        (void)lights;
        (void)count;
    }
    virtual void Nothing34(uint32_t) {}
    virtual void Nothing35() {}
    virtual void BeginDecal(const DecalDesc& desc) = 0;
    virtual void EndDecal() = 0;
    virtual void BeginDecalCapture(const DecalDesc& desc) = 0;
    virtual PCDecalMesh* EndDecalCapture() = 0;
    virtual void SetVectorConstant(uint32_t index, const Vector& value) = 0;
    virtual void SetFog(const RenderFog& fog) = 0;
    virtual void* AllocateResourceMemory(uint32_t size, uint32_t alignment, const char* name) = 0;
    virtual void FreeResourceMemory(void* memory) = 0;
    virtual PCTexture* CreatePCTexture(void* block, uint32_t length) = 0;
    virtual PCShaderResource* CreateShaderResource(void* record) = 0;
    virtual void* Factory46(uint32_t, uint32_t, uint32_t, uint32_t) { return nullptr; }
    virtual uint32_t Query47(uint32_t) { return 0; }
    virtual void* Factory48(uint32_t, uint32_t, uint32_t, uint32_t) { return nullptr; }
    // A light source from a description, and a renderer light from a source
    // and two vectors; none from a renderer that has no lights.
    virtual RenderLightSource* CreateLightSource(const LightDescription& description) {
        (void)description;
        return nullptr;
    }
    virtual RendererLight* CreateRendererLight(RenderLightSource* source, const Vector& a, const Vector& b) {
        (void)source;
        (void)a;
        (void)b;
        return nullptr;
    }
    virtual void AddPoint(const float* point) = 0;
    virtual bool GetReflectionPlane(Vector* plane, Vector* point, void** owner) const = 0;
    virtual void SetFadeLevel(float level) = 0;
    virtual void Nothing54(uint32_t, uint32_t) {}
    virtual void ApplyEffectRequest(uint32_t kind, uint32_t value) = 0;
    virtual void Nothing56(uint32_t) {}
    virtual uint32_t Query57(uint32_t, uint32_t) { return 0; }
    virtual int32_t NextFrameNumber() = 0;
    virtual int32_t GetFrameNumber() const = 0;
    virtual PCPresentWindow* CreateTarget(void* window, uint32_t width, uint32_t height) = 0;
    virtual void SetRenderTarget(PCRenderSurface* surface) = 0;
    virtual void Nothing62(uint32_t, uint32_t) {}
    virtual void Resize(int32_t width, int32_t height) = 0;
};

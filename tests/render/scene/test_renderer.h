/*
 * Stands in for the renderer without drawing anything, so that a test can drive a scene and then
 * compare text lines and light state. The scene asks TestRenderer for light sources and renderer
 * lights; both light classes keep what they are given and point back to the renderer, whose live
 * counters rise on creation and fall on Release. SetLights and ClearLights add lines to the log,
 * which the test collects with Take. A TestRenderer must outlive the lights it made, because their
 * Release writes to its counters.
 */
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "render/light_description.h"
#include "render/pc/render_interface.h"

// A renderer for scene tests: it makes light sources and renderer lights
// (which the game's renderer does not) and records every light call, with
// the names of the lights, beside the calls of the drawables and meshes
// the tests give the scene.

class TestRenderer;

class TestLightSource final : public RenderLightSource {
public:
    TestLightSource(TestRenderer* renderer, const LightDescription& description)
        : m_renderer(renderer), m_description(description) {}
    void Release() override;
    const LightDescription& GetDescription() const override { return m_description; }

private:
    TestRenderer* m_renderer;
    // Held by value, so the caller may change or drop its own description once the source is made.
    LightDescription m_description;
};

class TestRendererLight final : public RendererLight {
public:
    TestRendererLight(TestRenderer* renderer, std::string name) : m_renderer(renderer), m_name(std::move(name)) {}
    void Release() override;
    // The setters overwrite the previous value and log nothing; a test checks them by reading the
    // light itself.
    void SetMatrix(const Matrix& matrix) override { m_matrix = matrix; }
    void SetRange(float range) override { m_range = range; }
    void SetColours(const Vector& first, const Vector& second) override {
        colours[0] = first;
        colours[1] = second;
    }
    void SetIntensity(float value) override { intensity = value; }
    void SetCone(float inner, float outer) override {
        cone[0] = inner;
        cone[1] = outer;
    }
    const std::string& Name() const { return m_name; }
    const Matrix& GetMatrix() const { return m_matrix; }
    float Range() const { return m_range; }
    // White until SetColours is called. Public, like intensity and cone, so that tests read it
    // directly.
    Vector colours[2] = {Vector(1, 1, 1, 1), Vector(1, 1, 1, 1)};
    float intensity = 1.0f;
    float cone[2] = {0.0f, 0.0f};

private:
    TestRenderer* m_renderer;
    std::string m_name;
    Matrix m_matrix = MATH_IdentityMatrix;
    float m_range = 0.0f;
};

class TestRenderer final : public RenderInterface {
public:
    // Every call of the scene's light operations, and what the tests add
    // (draws of objects and mesh nodes), in order.
    std::vector<std::string> log;
    // Set by the test, not by BeginView, and not owned: the view must live as long as it is set
    // here. IsViewOpen follows from it, so null means no open view.
    const RenderViewDesc* currentView = nullptr;
    // Sources created and not yet released; zero at the end of a test shows that the scene gave
    // back what it took.
    int32_t liveSources = 0;
    int32_t liveLights = 0;
    // Numbers the light names and does not fall on Release, so a name is not reused. After making
    // two lights, releasing the first and making another, the names given are L0, L1 and L2 while
    // liveLights is 2.
    int32_t madeLights = 0;

    void Note(const std::string& line) { log.push_back(line); }
    // Swapping with an empty vector clears the log as it is read, so each Take returns just the
    // lines noted since the one before.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }

    void ClearLights() override { Note("clear"); }
    // Writes one line with the names in the order given, such as "set L0 L2"; a count of 0 gives a
    // bare "set". The cast is unchecked, so each pointer must be a light made by
    // CreateRendererLight.
    void SetLights(RendererLight* const* lights, uint32_t count) override {
        std::string line = "set";
        for (uint32_t i = 0; i < count; ++i) line += " " + static_cast<TestRendererLight*>(lights[i])->Name();
        Note(line);
    }
    RenderLightSource* CreateLightSource(const LightDescription& description) override {
        ++liveSources;
        return new TestLightSource(this, description);
    }
    // The source and both vectors are ignored: a new light starts with the identity matrix, range
    // 0 and white colours, and changes only through its setters.
    RendererLight* CreateRendererLight(RenderLightSource*, const Vector&, const Vector&) override {
        ++liveLights;
        return new TestRendererLight(this, "L" + std::to_string(madeLights++));
    }

    void Release() override {}
    bool CanBeginFrame() const override { return true; }
    bool BeginFrame(float) override { return true; }
    bool EndFrame() override { return true; }
    int32_t BeginView(const RenderViewDesc&) override { return 0; }
    const RenderViewDesc* GetCurrentView() const override { return currentView; }
    bool RenderView() override { return true; }
    bool IsViewOpen() const override { return currentView != nullptr; }
    // Leaves the point as it came in, so the caller goes on with its untransformed coordinates.
    void ProjectPoint(Vector*) const override {}
    bool DrawPrimitive(const PCTexture*, const void*, uint32_t, uint32_t, float) override { return true; }
    bool DrawPrimitiveNormals(const PCTexture*, const void*, uint32_t, uint32_t, float) override { return true; }
    bool DrawScreenPrimitive(const PCTexture*, const void*, uint32_t, uint32_t, float) override { return true; }
    bool DrawScreenPrimitiveNormals(const PCTexture*, const void*, uint32_t, uint32_t, float) override { return true; }
    bool DrawSprites(const PCTexture*, const RenderSprite*, uint32_t, uint32_t, float) override { return true; }
    bool DrawSprites2(const PCTexture*, const RenderSprite2*, uint32_t, uint32_t, float) override { return true; }
    void ApplyEffectSettings(const void*, float) override {}
    void DrawLines(const RenderVertexC*, uint32_t, uint32_t) override {}
    void DrawScreenLines(const RenderVertexC*, uint32_t, uint32_t) override {}
    // Both sphere tests pass whatever they are given, so no object is dropped from a test's log by
    // these culling answers.
    bool TestSphereInView(const Matrix&, const Vector&, float) const override { return true; }
    bool TestSphereInPlanes(const Matrix&, const Vector&, float) const override { return true; }
    void SetCullRect(float, float, float, float) override {}
    void SetAmbient(float, float, float) override {}
    void SetLight(uint32_t, const RenderLight*) override {}
    void SetExtraColor(float, float, float) override {}
    void SetPointLight(uint32_t, const RenderPointLight*) override {}
    // Writes nothing to the output vector; a caller that reads it sees what it held before.
    void ComputeLightSH(const RenderLight*, uint32_t, const Vector&, Vector*) const override {}
    void SetEnvironmentSH(const Vector*) override {}
    void BeginDecal(const DecalDesc&) override {}
    void EndDecal() override {}
    void BeginDecalCapture(const DecalDesc&) override {}
    PCDecalMesh* EndDecalCapture() override { return nullptr; }
    void SetVectorConstant(uint32_t, const Vector&) override {}
    void SetFog(const RenderFog&) override {}
    void* AllocateResourceMemory(uint32_t, uint32_t, const char*) override { return nullptr; }
    void FreeResourceMemory(void*) override {}
    PCTexture* CreatePCTexture(void*, uint32_t) override { return nullptr; }
    PCShaderResource* CreateShaderResource(void*) override { return nullptr; }
    void AddPoint(const float*) override {}
    bool GetReflectionPlane(Vector*, Vector*, void**) const override { return false; }
    void SetFadeLevel(float) override {}
    void ApplyEffectRequest(uint32_t, uint32_t) override {}
    int32_t NextFrameNumber() override { return 0; }
    int32_t GetFrameNumber() const override { return 0; }
    PCPresentWindow* CreateTarget(void*, uint32_t, uint32_t) override { return nullptr; }
    void SetRenderTarget(PCRenderSurface*) override {}
    void Resize(int32_t, int32_t) override {}
};

// Defined after TestRenderer because the body needs the complete class. There is no reference
// count: the first Release destroys the object, and the counter has to be changed before that,
// while m_renderer can still be read.
inline void TestLightSource::Release() {
    --m_renderer->liveSources;
    delete this;
}

inline void TestRendererLight::Release() {
    --m_renderer->liveLights;
    delete this;
}

// A light description of the kind with its range, cone angle (spot), width
// (beam) and shadow switch.
inline LightDescription TEST_LightDescription(uint32_t kind, float range, float angleOrWidth = 0.0f,
                                              bool shadows = false) {
    // The empty braces give the fields not assigned below a defined starting value instead of
    // leftover stack contents.
    LightDescription d{};
    d.kind = kind;
    d.range = range;
    // The one argument goes into both fields without a look at the kind, so a spot also carries a
    // width and a beam a cone angle.
    d.coneAngle = angleOrWidth;
    d.width = angleOrWidth;
    d.castsShadows = shadows ? 1 : 0;
    return d;
}

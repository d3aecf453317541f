// The renderer's frame on the recording device: beginning and ending frames,
// the clear of a view, culling of mirrored views, the brightness quad, the
// reflection candidate and its target, the point list.

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/allocator.h"
#include "render/pc/device_texture.h"
#include "render/pc/fullscreen_effects.h"
#include "render/pc/pc_texture.h"
#include "render/pc/present_window.h"
#include "render/pc/render_device.h"
#include "render/pc/shader_set.h"
#include "render/pc/state_cache.h"
#include "render/port/effect_settings.h"
#include "tests/render/recorded_manager.h"
#include "tools/render/texture_writer.h"

namespace {

// Gives each test a renderer on a ready device. Tests that need other settings release it, apply
// the settings and call MakeRenderer again, in that order, so that the new renderer is created
// under the new settings.
class FrameTest : public ReadyDeviceTest {
protected:
    void SetUp() override {
        ReadyDeviceTest::SetUp();
        MakeRenderer();
    }
    void TearDown() override {
        // The pointer is null if the creation failed, and TearDown runs even after a fatal failure
        // in SetUp.
        if (m_renderer) m_renderer->Release();
    }
    void MakeRenderer() {
        m_renderer = PCRenderDevice::Create(nullptr, 64, 64, false);
        ASSERT_NE(m_renderer, nullptr);
    }
    // A perspective view from the camera (forward along its third row).
    static RenderViewDesc View(const Matrix& camera = MATH_IdentityMatrix, int32_t clearMode = 0) {
        RenderViewDesc desc;
        RENDER_InitViewDesc(&desc);
        desc.camera = camera;
        desc.fieldOfView = 1.0f;
        desc.clearMode = clearMode;
        return desc;
    }
    // A fresh texture of one texel, which the caller has to release.
    PCTexture* Texture() {
        TextureDesc desc;
        desc.texels = {1, 2, 3, 4};
        const std::vector<uint8_t> bytes = TEXKIT_Block(desc);
        void* block = MEM_Alloc(uint32_t(bytes.size()));
        memcpy(block, bytes.data(), bytes.size());
        return m_renderer->CreatePCTexture(block, uint32_t(bytes.size()));
    }
    // Queues one untextured triangle 10 units along z, in front of the identity camera, which
    // looks along its third row (0, 0, 1).
    void Triangle(uint32_t flags = 0) {
        const RenderVertexA v[3] = {
            {-1, 0, 10, 0xFFFFFFFF, 0, 0}, {1, 0, 10, 0xFFFFFFFF, 1, 0}, {0, 1, 10, 0xFFFFFFFF, 0, 1}};
        m_renderer->DrawPrimitive(nullptr, v, 1, flags, 0.0f);
    }
    // Adds up the entries of the renderer's lists, so a test can tell that nothing was queued
    // without knowing which list a draw would go to.
    uint32_t CountInLists() {
        uint32_t count = 0;
        for (uint32_t list = 0; list < kRenderListCount; ++list) count += m_renderer->GetList(list).GetCount();
        return count;
    }

    PCRenderDevice* m_renderer = nullptr;
};

// A failed BeginFrame still counts as begun: drawing stays off until EndFrame, and a single
// EndFrame closes both. The view and frame calls in between must go on working, or the caller's
// usual sequence would break.
TEST_F(FrameTest, ASecondBeginFrameFailsAndSuppressesDrawingTillTheEnd) {
    const int32_t textures = System().device->liveTextures;
    ASSERT_TRUE(m_renderer->BeginFrame(0.1f));
    EXPECT_FALSE(m_renderer->CanBeginFrame());
    EXPECT_FALSE(m_renderer->BeginFrame(0.1f));
    EXPECT_TRUE(m_renderer->ArePrimitivesSuppressed());
    m_renderer->BeginView(View());
    Triangle();
    // The triangle was dropped when it was submitted, so there is nothing for RenderView to skip
    // later.
    EXPECT_EQ(CountInLists(), 0u);
    // A texture released meanwhile still goes with the frame, and the heap
    // empties.
    Texture()->Release();
    // The released texture is still alive because its deletion waits for EndFrame, even in a
    // suppressed frame.
    EXPECT_EQ(System().device->liveTextures, textures + 1);
    System().ClearLog();
    EXPECT_TRUE(m_renderer->RenderView());
    EXPECT_TRUE(Lines("Draw").empty());
    EXPECT_TRUE(m_renderer->EndFrame());
    EXPECT_EQ(System().device->liveTextures, textures);
    EXPECT_EQ(m_renderer->GetHeap().GetUsed(), 0u);
    EXPECT_FALSE(m_renderer->ArePrimitivesSuppressed());
    // Both begun frames were closed: the next one begins.
    EXPECT_TRUE(m_renderer->CanBeginFrame());
    // With this frame two have begun successfully at 0.1 s each, which makes the 200 ms checked
    // below; counting the failed one would give 300.
    ASSERT_TRUE(m_renderer->BeginFrame(0.1f));
    m_renderer->EndFrame();
    // The frame that failed to begin counted no time.
    EXPECT_EQ(m_renderer->GetMilliseconds(), 200u);
}

TEST_F(FrameTest, TargetsAreKeptOutsideFramesAndSizedAtLeastOne) {
    // A window's target follows the window's size.
    m_renderer->Release();
    GraphicsSettings settings = UsableSettings();
    settings.fullscreen = 0;
    Apply(settings);
    MakeRenderer();
    // A size of 0 is raised to 1 on both axes, since a target needs at least one texel.
    m_renderer->Resize(0, 0);
    EXPECT_EQ(m_renderer->GetWindowTarget()->GetRenderSurface()->GetWidth(), 1u);
    EXPECT_EQ(m_renderer->GetWindowTarget()->GetRenderSurface()->GetHeight(), 1u);
    PCDeviceTexture target(16, 16, HOST_FMT_A8R8G8B8, 1, TEXKIND_RENDER_TARGET, 0);
    ASSERT_TRUE(m_renderer->BeginFrame(0.1f));
    // Ignored while a frame is open: the window's target stays in use. The same call after
    // EndFrame takes effect.
    m_renderer->SetRenderTarget(target.GetRenderSurface());
    EXPECT_EQ(m_renderer->GetTargetInUse(), m_renderer->GetWindowTarget()->GetRenderSurface());
    m_renderer->EndFrame();
    m_renderer->SetRenderTarget(target.GetRenderSurface());
    EXPECT_EQ(m_renderer->GetTargetInUse(), target.GetRenderSurface());
    // The target is a local object, so the renderer must let go of its surface before the test
    // returns.
    m_renderer->SetRenderTarget(nullptr);
}

// The effect set keeps targets of the pool across frames (the persistence
// picture, the echo's capture); a new window size rebuilds the pool, and the
// set must neither release nor draw into the targets it deleted.
TEST_F(FrameTest, ResizingKeepsTheEffectSetsHeldTargetsValid) {
    m_renderer->Release();
    GraphicsSettings settings = UsableSettings();
    settings.fullscreen = 0;
    settings.enableFullscreenEffects = 1;
    settings.disableNonPow2Textures = 0;
    Apply(settings);
    // Unlike the fixture's renderer this one is created with true as its last argument, and the
    // test needs the effect set it then has.
    m_renderer = PCRenderDevice::Create(nullptr, 64, 64, true);
    ASSERT_NE(m_renderer, nullptr);
    m_renderer->Resize(64, 64);
    PCFullscreenEffectSet* set = m_renderer->GetEffectSet();
    ASSERT_TRUE(set && set->enabled);
    m_renderer->SetFadeLevel(0.5f);
    FullscreenEffectSettings block;
    FSEFFECT_InitSettings(&block);
    block.echo.enable = 1;
    block.echo.opacity = 0.5f;
    // Each value is the window size in force during that pass. The first runs at 64; the resize at
    // the end of the body makes the second run at 32 with new targets; the third follows a resize
    // to the size it already had.
    for (int32_t size : {64, 32, 32}) {
        ASSERT_TRUE(m_renderer->BeginFrame(1.0f / 30.0f));
        m_renderer->BeginView(View());
        m_renderer->ApplyEffectSettings(&block, 1.0f);
        m_renderer->RenderView();
        m_renderer->EndFrame();
        // Checked after EndFrame: the set holds both targets beyond the frame, which is why a
        // resize in between matters.
        ASSERT_NE(set->persistTarget, nullptr);
        ASSERT_NE(set->echo.capture, nullptr);
        // The targets taken after a resize are of the new size.
        EXPECT_EQ(set->persistTarget->GetWidth(), uint32_t(size));
        // The echo captures at half the window's width: 32 for a window of 64, 16 for one of 32.
        EXPECT_EQ(set->echo.capture->GetWidth(), uint32_t(size / 2));
        // Falls between two frames while the set still holds its targets, the very case this test
        // is about.
        m_renderer->Resize(32, 32);
    }
}

TEST_F(FrameTest, ClearModesReachTheDeviceAsTheirClearsOrTheQuad) {
    struct Case {
        int32_t mode;
        // Clears come first and draws after them, whatever their order in the log, because the
        // test collects them in two passes.
        std::vector<std::string> calls;  // clears and user-memory draws
        bool alphaOnly;                  // colour writes of the quad: alpha alone
    };
    // (0.25, 0.5, 0.75, 1) packs to A 255, R 63, G 127, B 191 (truncated).
    const Case cases[] = {
        {0, {}, false},
        {1, {"Clear flags=0x1 colour=0xff3f7fbf z=1 stencil=0"}, false},
        {2, {"Clear flags=0x1 colour=0xff3f7fbf z=1 stencil=0"}, false},
        {3, {"DrawPrimitiveUP 5 2 stride=36"}, true},
        // The device manager leaves the stencil as the lists leave it.
        {4, {"Clear flags=0x2 colour=0xff3f7fbf z=1 stencil=0"}, false},
        {5, {"Clear flags=0x3 colour=0xff3f7fbf z=1 stencil=0"}, false},
        {6, {}, false},
    };
    // The order of the depth pass must not change how a view is cleared, so the same table has to
    // hold for both settings.
    for (const bool depthFirst : {true, false}) {
        GraphicsSettings settings = UsableSettings();
        settings.alwaysRenderZPassFirst = depthFirst ? 1 : 0;
        m_renderer->Release();
        Apply(settings);
        MakeRenderer();
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << (depthFirst ? ", depth first" : ""));
            RenderViewDesc desc = View(MATH_IdentityMatrix, c.mode);
            const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
            memcpy(desc.clearColour, colour, sizeof colour);
            ASSERT_TRUE(m_renderer->BeginFrame(0.1f));
            m_renderer->BeginView(desc);
            // BeginView comes before this, so the calls counted are those RenderView makes.
            System().ClearLog();
            m_renderer->RenderView();
            std::vector<std::string> calls = Lines("Clear");
            for (const std::string& line : Lines("DrawPrimitiveUP")) calls.push_back(line);
            EXPECT_EQ(calls, c.calls);
            if (c.alphaOnly) {
                // The quad is four vertices of 36 bytes, 144 in all. The colour is read at byte 16
                // of the first vertex, after four floats.
                ASSERT_EQ(System().device->lastUserVertices.size(), 4 * 36u);
                uint32_t quadColour;
                memcpy(&quadColour, System().device->lastUserVertices.data() + 16, 4);
                // Mode 3 writes an alpha of 0, not the 1 of the view's clear colour.
                EXPECT_EQ(quadColour, 0u);
                // State 168 is the colour write mask, and 8 lets alpha alone through, so the
                // picture's colours survive the quad.
                EXPECT_FALSE(Lines("SetRenderState 168 0x00000008").empty());
            }
            m_renderer->EndFrame();
        }
    }
}

TEST_F(FrameTest, AMirroredCameraSwapsTheCullModesForItsView) {
    // x turned over: a reflection in the y-z plane.
    Matrix mirrored = MATH_IdentityMatrix;
    // Negating one axis makes the determinant negative, which reverses the winding of triangles on
    // screen. Without the swapped cull mode the view would show back faces and drop front ones.
    mirrored.m[0][0] = -1.0f;
    struct Case {
        const Matrix* camera;
        uint32_t cull;
    };
    const Case cases[] = {{&MATH_IdentityMatrix, HOST_CULL_CW}, {&mirrored, HOST_CULL_CCW}};
    for (const Case& c : cases) {
        ASSERT_TRUE(m_renderer->BeginFrame(0.1f));
        m_renderer->BeginView(View(*c.camera));
        Triangle();
        System().ClearLog();
        m_renderer->RenderView();
        // The cull mode in force when the triangle was drawn.
        uint32_t cull = System().device->renderStates[HOST_RS_CULLMODE];
        // Replays the logged changes up to the first draw. The starting value is the mode after
        // the view, so if the log has no change before the draw, the result is that mode, CW in a
        // correct run.
        for (const std::string& line : System().log) {
            // Changes after the draw, such as the one that puts the mode back, must not count.
            if (line.rfind("Draw", 0) == 0) break;
            // The prefix is 18 characters long, so the hexadecimal value starts at index 18.
            if (line.rfind("SetRenderState 22 ", 0) == 0) cull = uint32_t(std::stoul(line.substr(18), nullptr, 16));
        }
        EXPECT_EQ(cull, c.cull);
        // The view's end gives the cache and the device their own mode back.
        EXPECT_EQ(RENDER_GetStateCache()->GetCullMode(), uint32_t(HOST_CULL_CW));
        // The device is checked as well as the cache: if the two disagreed, later views would work
        // from a mode that is not in force.
        EXPECT_EQ(System().device->renderStates[HOST_RS_CULLMODE], uint32_t(HOST_CULL_CW));
        m_renderer->EndFrame();
    }
}

TEST_F(FrameTest, InAWindowTheBrightnessQuadBrightensTheFrame) {
    struct Case {
        bool fullscreen;
        float brightness;
        int32_t quads;
        // For 0.5 this is 63.5 + 128 = 191.5, cut to 191 or 0xBF. For 2.0 the brightness counts as
        // 1, giving 127 + 128 = 255.
        uint32_t colour;  // grey min(b, 1) x 127 + 128 in all four bytes
    };
    const Case cases[] = {
        {false, 0.0f, 0, 0},
        {false, 0.5f, 1, 0xBFBFBFBF},
        {false, 2.0f, 1, 0xFFFFFFFF},
        {true, 1.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.fullscreen ? "full screen" : "window") << ", " << c.brightness);
        GraphicsSettings settings = UsableSettings();
        settings.fullscreen = c.fullscreen ? 1 : 0;
        settings.brightness = c.brightness;
        m_renderer->Release();
        Apply(settings);
        MakeRenderer();
        ASSERT_TRUE(m_renderer->BeginFrame(0.1f));
        System().ClearLog();
        // The frame has no view, so a quad found in the log was drawn by EndFrame itself.
        m_renderer->EndFrame();
        const std::vector<std::string> quads = Lines("DrawPrimitiveUP 5 2 stride=36");
        ASSERT_EQ(int32_t(quads.size()), c.quads);
        // The checks below read the quad's vertices and blend state, which mean nothing in a frame
        // without one.
        if (!c.quads) continue;
        uint32_t colour;
        memcpy(&colour, System().device->lastUserVertices.data() + 16, 4);
        EXPECT_EQ(colour, c.colour);
        // Blend mode 7: the destination times the grey, twice.
        EXPECT_EQ(System().device->renderStates[HOST_RS_SRCBLEND], uint32_t(HOST_BLEND_DESTCOLOR));
        // The blend adds destination x colour and destination x alpha. Because the quad's alpha
        // equals its grey, both terms are the same: 0xBF scales the picture by about 1.5 and 0xFF
        // by 2.
        EXPECT_EQ(System().device->renderStates[HOST_RS_DESTBLEND], uint32_t(HOST_BLEND_SRCALPHA));
        // The quad comes before the picture is shown.
        size_t quad = 0, shown = 0;
        // Finds the last quad and the last Present in the log. If nothing was presented, shown
        // stays 0 and the comparison below fails, as it should.
        for (size_t i = 0; i < System().log.size(); ++i) {
            if (System().log[i].rfind("DrawPrimitiveUP", 0) == 0) quad = i;
            if (System().log[i].rfind("Present", 0) == 0) shown = i;
        }
        EXPECT_LT(quad, shown);
    }
}

TEST_F(FrameTest, TheNearestCandidateBecomesNextFramesReflection) {
    Vector plane, point;
    void* owner = nullptr;
    int first = 1, second = 2;
    ASSERT_TRUE(m_renderer->BeginFrame(0.1f));
    // The last argument is the distance that decides: 50 beats the 80 of the next candidate. The
    // owner is an opaque pointer that is handed back as given, so the address of a local serves.
    m_renderer->RegisterReflectionCandidate(Vector(0, 0, 1, 10), Vector(1, 2, 10), &first, 50.0f);
    m_renderer->RegisterReflectionCandidate(Vector(0, 0, 1, 20), Vector(3, 4, 20), &second, 80.0f);
    // Not before the frame ends.
    EXPECT_FALSE(m_renderer->GetReflectionPlane(&plane, &point, &owner));
    m_renderer->EndFrame();
    ASSERT_TRUE(m_renderer->GetReflectionPlane(&plane, &point, &owner));
    // Plane, point and owner must all come from the same candidate; the losing one would give 20,
    // 4 and &second.
    EXPECT_EQ(plane.w, 10.0f);
    EXPECT_EQ(point.y, 2.0f);
    EXPECT_EQ(owner, &first);
    // Any output may be left out.
    EXPECT_TRUE(m_renderer->GetReflectionPlane(nullptr, nullptr, nullptr));
    // A candidate at 1e8 or beyond is none; a frame without one has none.
    ASSERT_TRUE(m_renderer->BeginFrame(0.1f));
    // Exactly 1e8 is already too far, so this checks the limit itself.
    m_renderer->RegisterReflectionCandidate(Vector(0, 0, 1, 5), Vector(0, 0, 5), &first, 1e8f);
    m_renderer->EndFrame();
    // The plane of the frame before must not linger once a frame ends without a candidate.
    EXPECT_FALSE(m_renderer->GetReflectionPlane(&plane, &point, &owner));
    // Without the setting nothing reflects.
    m_renderer->Release();
    GraphicsSettings settings = UsableSettings();
    settings.enableReflection = 0;
    Apply(settings);
    MakeRenderer();
    ASSERT_TRUE(m_renderer->BeginFrame(0.1f));
    // The same candidate that won above, so the refusal can only come from the setting.
    m_renderer->RegisterReflectionCandidate(Vector(0, 0, 1, 10), Vector(1, 2, 10), &first, 50.0f);
    m_renderer->EndFrame();
    EXPECT_FALSE(m_renderer->GetReflectionPlane(&plane, &point, &owner));
}

TEST_F(FrameTest, TheMainViewSamplesTheReflectionOnlyFromAboveItsPlane) {
    // Built-in texture 1 is the transparent black one, bound in place of the reflection when the
    // camera is below the plane.
    const uint32_t black = RECORD_GetId(m_renderer->GetBuiltinTexture(1)->GetDeviceTexture()->GetTexture());
    // The plane lies at z = 10, so 15 puts the camera above it and 5 below.
    for (const float height : {15.0f, 5.0f}) {
        SCOPED_TRACE(testing::Message() << "camera at " << height);
        ASSERT_TRUE(m_renderer->BeginFrame(0.1f));
        m_renderer->RegisterReflectionCandidate(Vector(0, 0, 1, 10), Vector(0, 0, 10), nullptr, 50.0f);
        // The reflection view: the mirrored camera below the plane, clipped
        // to what lies above it.
        Matrix below = MATH_IdentityMatrix;
        // Mirroring at z = 10 gives 2 x 10 - height: a camera at 15 is mirrored to 5.
        below.m[3][2] = 20.0f - height;
        RenderViewDesc reflected = View(below);
        reflected.reflection = 1;
        // A plane is stored as its normal and its distance along it: normal (0, 0, 1) with 10
        // means z = 10.
        const float clip[4] = {0, 0, 1, 10};
        memcpy(reflected.clipPlane, clip, sizeof clip);
        m_renderer->BeginView(reflected);
        System().ClearLog();
        m_renderer->RenderView();
        // State 152 switches the clip plane. It must go on once and off once, or the views that
        // follow would be clipped too.
        EXPECT_EQ(Lines("SetRenderState 152 0x00000001").size(), 1u);
        EXPECT_EQ(Lines("SetRenderState 152 0x00000000").size(), 1u);
        ASSERT_NE(m_renderer->GetReflectionTarget(), nullptr);
        // The id has to be read now, because the target is gone once the main view has been
        // rendered.
        const uint32_t target = RECORD_GetId(m_renderer->GetReflectionTarget()->GetTexture());
        // The plane in clip space: the reflection's points on the plane give
        // 0, points above it more.
        const float* p = System().device->clipPlane;
        Matrix viewProjection;
        {
            // Built only to read the matrix for the same description. The inner scope destroys it
            // before the next view begins.
            PCRenderView view(m_renderer, 0, reflected, 0);
            viewProjection = view.GetViewProjection();
        }
        // One point on the plane and one 2 units above it. Their x and y may be anything, since
        // the plane depends on z alone.
        for (const float z : {10.0f, 12.0f}) {
            Vector clipPoint;
            MATH_TransformVector4(&clipPoint, viewProjection, Vector(3.0f, -2.0f, z, 1.0f));
            // The device takes the clip plane in clip space, so the point is carried there as well
            // before the two are multiplied. The sign tells the side: zero on the plane, positive
            // on the side that is kept.
            const float distance = p[0] * clipPoint.x + p[1] * clipPoint.y + p[2] * clipPoint.z + p[3] * clipPoint.w;
            if (z == 10.0f)
                EXPECT_NEAR(distance, 0.0f, 1e-4f);
            else
                EXPECT_GT(distance, 0.1f);
        }

        Matrix camera = MATH_IdentityMatrix;
        camera.m[3][2] = height;
        m_renderer->BeginView(View(camera));
        System().ClearLog();
        m_renderer->RenderView();
        const std::vector<std::string> bound = Lines("SetTexture 6 ");
        // One binding for the drawing and one that clears sampler 6 afterwards. A target left
        // bound could not safely be rendered to in a later frame.
        ASSERT_EQ(bound.size(), 2u);
        EXPECT_EQ(bound[0], "SetTexture 6 #" + std::to_string(height > 10.0f ? target : black));
        EXPECT_EQ(bound[1], "SetTexture 6 #0");
        // The main view uses the reflection up: the renderer no longer offers the target, so it
        // does not carry over to another view.
        EXPECT_EQ(m_renderer->GetReflectionTarget(), nullptr);
        m_renderer->EndFrame();
    }
}

TEST_F(FrameTest, AFrameKeepsAtMost256PointsAndForgetsThemAtItsEnd) {
    ASSERT_TRUE(m_renderer->BeginFrame(0.1f));
    // 44 points more than the list takes.
    for (int i = 0; i < 300; ++i) {
        const float point[4] = {float(i), 1, 2, 3};
        m_renderer->AddPoint(point);
    }
    ASSERT_EQ(m_renderer->GetPoints().size(), 256u);
    // The first 256 stay and the later ones are dropped. A list that overwrote old points would
    // not have 255 in its last place.
    EXPECT_EQ(m_renderer->GetPoints()[255].x, 255.0f);
    m_renderer->EndFrame();
    EXPECT_TRUE(m_renderer->GetPoints().empty());
    // The call advances the number and returns the new one. The first call gives 1 although a
    // frame has already run, so BeginFrame and EndFrame do not count here.
    EXPECT_EQ(m_renderer->NextFrameNumber(), 1);
    EXPECT_EQ(m_renderer->NextFrameNumber(), 2);
    EXPECT_EQ(m_renderer->GetFrameNumber(), 2);
}

// An adapter with shader model 3, so that either shader path can be chosen.
RecordAdapter ShaderModel3Adapter() {
    RecordAdapter adapter = RECORD_DefaultAdapter();
    adapter.caps.vertexShaderVersion = HOST_VertexShaderVersion(3, 0);
    adapter.caps.pixelShaderVersion = HOST_PixelShaderVersion(3, 0);
    return adapter;
}

class ShaderPathTest : public ReadyDeviceTest {
protected:
    // The adapter has to reach the base constructor, since the device is set up from it. The
    // default adapter refuses settings that ask for either shader model.
    ShaderPathTest() : ReadyDeviceTest({ShaderModel3Adapter()}) {}
};

TEST_F(ShaderPathTest, TheShaderPathsSetsLiveWhileTheDeviceIsReady) {
    struct Case {
        uint8_t useShader20, useShader30;
        uint32_t pixelVariants;  // 0: no sets; 32 the model-2 record, 64 the model-3 record
    };
    // With both switches on, model 3 wins, as the 64 variants in the last row show.
    const Case cases[] = {{0, 0, 0}, {1, 0, 32}, {1, 1, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shader 2.0 " << int(c.useShader20) << ", 3.0 " << int(c.useShader30));
        GraphicsSettings settings = UsableSettings();
        settings.useShader20 = c.useShader20;
        settings.useShader30 = c.useShader30;
        Apply(settings);
        // Created after the settings are applied, because the chosen path decides which sets are
        // made.
        PCRenderDevice* renderer = PCRenderDevice::Create(nullptr, 64, 64, false);
        ASSERT_NE(renderer, nullptr);
        if (!c.pixelVariants) {
            EXPECT_EQ(renderer->GetPathVertexSet(), nullptr);
            EXPECT_EQ(renderer->GetPathPixelSet(), nullptr);
            // This branch skips the release at the end of the loop, so it needs its own.
            renderer->Release();
            continue;
        }
        ASSERT_NE(renderer->GetPathPixelSet(), nullptr);
        ASSERT_NE(renderer->GetPathVertexSet(), nullptr);
        EXPECT_EQ(renderer->GetPathPixelSet()->GetVariantCount(), c.pixelVariants);
        // The vertex set has 8 variants on either path; only the pixel set tells the two apart.
        EXPECT_EQ(renderer->GetPathVertexSet()->GetVariantCount(), 8u);
        // Lost with the device, made again with it.
        System().device->status = HOST_DEVICE_LOST;
        // The lost status takes effect only when the manager checks the device; the sets are
        // dropped during that call while the renderer itself lives on.
        Manager()->CheckDevice();
        ASSERT_EQ(Manager()->GetState(), DS_LOST);
        EXPECT_EQ(renderer->GetPathVertexSet(), nullptr);
        EXPECT_EQ(renderer->GetPathPixelSet(), nullptr);
        System().device->status = HOST_DEVICE_NOT_RESET;
        // The device now reports that it can be reset, and this one check takes the manager from
        // lost to ready, with the sets made again.
        Manager()->CheckDevice();
        ASSERT_EQ(Manager()->GetState(), DS_READY);
        // The set is fetched anew, because a pointer kept from before the loss would refer to a
        // deleted set.
        ASSERT_NE(renderer->GetPathPixelSet(), nullptr);
        EXPECT_EQ(renderer->GetPathPixelSet()->GetVariantCount(), c.pixelVariants);
        renderer->Release();
    }
}

}  // namespace

// Render targets and their pool on the recording device.

#include "render/pc/render_target.h"

#include <gtest/gtest.h>

#include "render/pc/render_surface.h"
#include "tests/render/recorded_manager.h"

namespace {

// Runs a render target pool on a device that records its calls, and judges it by the logged calls
// and by the free targets listed for a size. The fixture starts the pool after the base set-up and
// destroys it in tear-down. A test clears the log just before the step it measures, so that
// earlier creations do not count. FreeTargets gives 0 both for a size the pool does not list and
// for one whose targets are all taken, so a 0 does not tell the two apart.
size_t FreeTargets(const PCRenderTargetPool& pool, uint32_t width, uint32_t height) {
    for (const PCRenderTargetPool::SizeEntry& entry : pool.GetSizes())
        if (entry.width == width && entry.height == height) return entry.free.size();
    return 0;
}

// An adapter with shader model 3, so the shader path can be switched on.
class RenderTargetTest : public ReadyDeviceTest {
protected:
    static RecordAdapter ShaderModel3() {
        RecordAdapter adapter = RECORD_DefaultAdapter();
        // Both versions are raised, because one alone does not count as shader model 3 (see
        // BothShaderVersionsMustReachThree).
        adapter.caps.vertexShaderVersion = HOST_VertexShaderVersion(3, 0);
        adapter.caps.pixelShaderVersion = HOST_PixelShaderVersion(3, 0);
        return adapter;
    }
    RenderTargetTest() : ReadyDeviceTest({ShaderModel3()}) {}
    void SetUp() override {
        ReadyDeviceTest::SetUp();
        m_pool.Init();
    }
    void TearDown() override { m_pool.Destroy(); }

    PCRenderTargetPool m_pool;
};

TEST_F(RenderTargetTest, TargetsAreTakenReleasedAndTakenAgain) {
    System().ClearLog();
    PCRenderTarget* a = m_pool.GetTarget(64, 32);
    PCRenderTarget* b = m_pool.GetTarget(64, 32);
    EXPECT_NE(a, b);
    // One eviction for each of the two new textures. The reuse further down expects none, so
    // evicting goes with creating a texture, not with taking a target.
    EXPECT_EQ(System().Count("EvictManagedResources"), 2);
    EXPECT_EQ(LogLines(System(), "CreateTexture 64x32 levels=1 usage=0x1 fmt=21").size(), 2u);
    a->Release();
    b->Release();
    System().ClearLog();
    EXPECT_EQ(m_pool.GetTarget(64, 32), b);  // the one released last
    EXPECT_EQ(m_pool.GetTarget(64, 32), a);
    EXPECT_EQ(LogLines(System(), "CreateTexture 64x32").size(), 0u);
    EXPECT_EQ(System().Count("EvictManagedResources"), 0);
    // A reference added keeps the target out of the free list.
    a->AddRef();
    // The count goes from 2 to 1 here, so the target is still held. The next release brings it to
    // 0 and puts it on the free list, which then holds 1 and not 2 because b is still taken.
    a->Release();
    EXPECT_EQ(FreeTargets(m_pool, 64, 32), 0u);
    a->Release();
    EXPECT_EQ(FreeTargets(m_pool, 64, 32), 1u);
    // 0 x 0 is 1 x 1.
    PCRenderTarget* tiny = m_pool.GetTarget(0, 0);
    EXPECT_EQ(tiny->GetWidth(), 1u);
    EXPECT_EQ(tiny->GetHeight(), 1u);
    ASSERT_NE(tiny->GetRenderSurface(), nullptr);
    EXPECT_EQ(tiny->GetRenderSurface()->GetSurface(), tiny->GetLevelSurface());
}

TEST_F(RenderTargetTest, ConfigurationPreCreatesWhatTheEffectsWillTake) {
    struct Case {
        const char* what;
        bool shader20, depthOfField, fullscreenEffects, effectsRequested, reflection;
        // Free targets expected at 640x480 and at half that size, 320x240. The shader path alone
        // gives one full target; depth of field and effects add one full and four half ones, but
        // not while effectsRequested is false.
        size_t full, half;
    };
    const Case cases[] = {
        {"shader path, depth of field, effects", true, true, true, true, false, 2, 4},
        {"shader path alone", true, false, false, true, false, 1, 0},
        {"effects not requested", true, true, true, false, false, 1, 0},
        {"nothing", false, false, false, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        GraphicsSettings settings = UsableSettings();
        settings.useShader20 = c.shader20;
        settings.enableDepthOfField = c.depthOfField;
        settings.enableFullscreenEffects = c.fullscreenEffects;
        // The settings must be applied before Configure, which is passed only the size and the
        // request for effects.
        Apply(settings);
        m_pool.Configure(640, 480, c.effectsRequested);
        EXPECT_EQ(FreeTargets(m_pool, 640, 480), c.full) << c.what;
        EXPECT_EQ(FreeTargets(m_pool, 320, 240), c.half) << c.what;
        // Starting the pool afresh keeps one row's targets out of the next row's counts.
        m_pool.Destroy();
        m_pool.Init();
    }
}

TEST_F(RenderTargetTest, OnlyAChangeThatCountsRebuildsThePool) {
    GraphicsSettings settings = UsableSettings();
    settings.useShader20 = 1;
    settings.enableReflection = 1;
    settings.enableDepthOfField = 0;
    settings.enableFullscreenEffects = 0;
    Apply(settings);
    m_pool.Configure(640, 480, true);
    // A fatal check, since free[0] is read from this list below.
    ASSERT_EQ(FreeTargets(m_pool, 640, 480), 1u);
    ASSERT_NE(m_pool.GetReflectionDepth(), nullptr);
    EXPECT_EQ(m_pool.GetReflectionDepth()->GetWidth(), 320u);
    EXPECT_EQ(m_pool.GetAntiAliasedSurface(), nullptr);
    System().ClearLog();
    m_pool.Configure(640, 480, true);
    EXPECT_TRUE(System().log.empty());
    // Anti-aliasing on: every target destroyed and made again, with the
    // anti-aliased colour surface.
    const PCRenderTarget* before = m_pool.GetSizes()[0].free[0];
    settings.antiAliasing = 1;
    Apply(settings);
    // The id is read before Configure destroys the target; afterwards only this number is used,
    // not the pointer.
    const uint32_t beforeTexture = RECORD_GetId(before->GetTexture());
    System().ClearLog();
    m_pool.Configure(640, 480, true);
    EXPECT_EQ(LogLines(System(), "ReleaseTexture #" + std::to_string(beforeTexture)).size(), 1u);
    EXPECT_EQ(LogLines(System(), "CreateTexture 640x480").size(), 1u);
    ASSERT_NE(m_pool.GetAntiAliasedSurface(), nullptr);
    EXPECT_EQ(LogLines(System(), "CreateRenderTarget"), std::vector<std::string>{"CreateRenderTarget 640x480 fmt=21"});
    // A new size rebuilds as well; a size of 1 gives a reflection depth of 1.
    m_pool.Configure(1, 1, true);
    // Half of 1 in whole numbers would be 0, so the halved size is held to at least 1.
    EXPECT_EQ(m_pool.GetReflectionDepth()->GetWidth(), 1u);
}

TEST(ShaderModel3Test, BothShaderVersionsMustReachThree) {
    struct Case {
        uint32_t vertex, pixel;
        bool three;
    };
    const Case cases[] = {
        {HOST_VertexShaderVersion(3, 0), HOST_PixelShaderVersion(3, 0), true},
        {HOST_VertexShaderVersion(2, 0), HOST_PixelShaderVersion(3, 0), false},
        {HOST_VertexShaderVersion(3, 0), HOST_PixelShaderVersion(2, 0), false},
    };
    for (const Case& c : cases) {
        // The other caps are zero, so the two versions alone decide the result.
        HostGfxCaps caps{};
        caps.vertexShaderVersion = c.vertex;
        caps.pixelShaderVersion = c.pixel;
        EXPECT_EQ(PC_DeviceHasShaderModel3(caps), c.three);
    }
}

}  // namespace

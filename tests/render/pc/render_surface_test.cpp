// Render surfaces, depth surfaces, present windows and the manager's
// bindings on the recording device.

#include "render/pc/render_surface.h"

#include <gtest/gtest.h>

#include "render/pc/device_texture.h"
#include "render/pc/present_window.h"
#include "tests/render/recorded_manager.h"

namespace {

// Checks render surfaces, depth surfaces, present windows and the manager's bindings by counting
// or reading the calls that reach the recording device. The manager remembers what is bound and
// passes on only changes, so tests clear the log just before the step they measure. Releasing the
// device takes the host objects away while the wrapper objects stay, and applying settings fills
// them again. The settings in force when a present window is created decide whether it gets its
// own swap chain or wraps the device's buffers, so windowed tests switch mode first.
class RenderSurfaceTest : public ReadyDeviceTest {
protected:
    // Reads the viewport held by the recording device itself, not the one stored in a surface, so
    // a device must exist.
    const HostViewport& DeviceViewport() const { return System().device->viewport; }
    // Applying settings also brings back a released device, and the present window test uses it
    // for that too.
    void UseWindowed() {
        GraphicsSettings settings = UsableSettings();
        settings.fullscreen = 0;
        Apply(settings);
    }
};

TEST_F(RenderSurfaceTest, ABindingReachesTheDeviceOnlyWhenItChanges) {
    PCRenderSurface a(32, 16, SURFACE_OWN, 0, false);
    PCRenderSurface b(8, 8, SURFACE_OWN, 0, false);
    PCDepthSurface depth(32, 16, false, nullptr);
    // Creating the surfaces may log calls of its own, so counting starts after it.
    System().ClearLog();
    EXPECT_TRUE(Manager()->SetRenderTarget(&a));
    EXPECT_TRUE(Manager()->SetRenderTarget(&a));
    EXPECT_EQ(System().Count("SetRenderTarget"), 1);
    EXPECT_TRUE(Manager()->SetDepthStencil(&depth));
    EXPECT_TRUE(Manager()->SetDepthStencil(&depth));
    EXPECT_EQ(System().Count("SetDepthStencilSurface"), 1);
    // Push and pop come back to the surface bound before.
    EXPECT_TRUE(Manager()->PushRenderTarget(&b));
    EXPECT_EQ(Manager()->GetRenderTarget(), &b);
    EXPECT_TRUE(Manager()->PopRenderTarget());
    EXPECT_EQ(Manager()->GetRenderTarget(), &a);
    // There was one push, so a second pop finds nothing to restore. It returns false and sends
    // nothing to the device.
    EXPECT_FALSE(Manager()->PopRenderTarget());
    // Null can be pushed like a surface; the pop then restores the depth surface bound before.
    EXPECT_TRUE(Manager()->PushDepthStencil(nullptr));
    EXPECT_TRUE(Manager()->PopDepthStencil());
    EXPECT_EQ(Manager()->GetDepthStencil(), &depth);
    // One call for the first binding, one for the push and one for the pop. The repeated binding
    // and the failed pop add none.
    EXPECT_EQ(System().Count("SetRenderTarget"), 3);
    // A released device forgets every binding.
    Manager()->ReleaseDevice(DS_NO_DEVICE);
    EXPECT_EQ(Manager()->GetRenderTarget(), nullptr);
    EXPECT_EQ(Manager()->GetDepthStencil(), nullptr);
}

TEST_F(RenderSurfaceTest, TheViewportKeepsTheFarLayerInTheLastPartOfTheDepthRange) {
    PCRenderSurface surface(16, 8, SURFACE_OWN, 0, false);
    surface.SetViewport(HostViewport{2, 1, 10, 6, 0.0f, 1.0f});
    struct Case {
        bool farLayer, fullDepth;
        float minZ, maxZ;
    };
    // Normal drawing gets depths 0 to 0.98 and the far layer 0.98 to 1, so the far layer stays
    // behind the rest. Full depth overrides the far layer flag and gives 0 to 1 either way.
    const Case cases[] = {
        {false, false, 0.0f, 0.98f},
        {true, false, 0.98f, 1.0f},
        {true, true, 0.0f, 1.0f},
        {false, true, 0.0f, 1.0f},
    };
    surface.ApplyViewport();  // not bound: nothing
    EXPECT_EQ(System().Count("SetViewport"), 0);
    // ApplyViewport acts only on the bound surface, so the cases below need this binding.
    ASSERT_TRUE(Manager()->SetRenderTarget(&surface));
    for (const Case& c : cases) {
        surface.SetFarLayer(c.farLayer);
        surface.SetFullDepth(c.fullDepth);
        // The two setters only store their flags; this call works out the depth range from them
        // and sends it.
        surface.ApplyViewport();
        // The pixel rectangle must come through unchanged whichever depth range is chosen.
        EXPECT_EQ(DeviceViewport().x, 2u);
        EXPECT_EQ(DeviceViewport().height, 6u);
        EXPECT_FLOAT_EQ(DeviceViewport().minZ, c.minZ) << c.farLayer << c.fullDepth;
        EXPECT_FLOAT_EQ(DeviceViewport().maxZ, c.maxZ) << c.farLayer << c.fullDepth;
    }
    surface.Clear(0xFF00FF00);
    EXPECT_EQ(System().device->lastClearColour, 0xFF00FF00u);
}

TEST_F(RenderSurfaceTest, TextureSurfacesTakeTheTexturesLevel) {
    PCDeviceTexture target(64, 32, 0, 1, TEXKIND_RENDER_TARGET, 18);
    PCDeviceTexture depth(64, 32, HOST_FMT_D24S8, 1, TEXKIND_DEPTH, 18);
    ASSERT_NE(target.GetRenderSurface(), nullptr);
    EXPECT_EQ(target.GetRenderSurface()->GetSurface(), target.GetLevelSurface());
    EXPECT_EQ(target.GetRenderSurface()->GetViewport().width, 64u);
    EXPECT_EQ(depth.GetDepthSurface()->GetSurface(), depth.GetLevelSurface());
    // Binding the surface first means the release is tested on one that is in use.
    EXPECT_TRUE(Manager()->SetRenderTarget(target.GetRenderSurface()));
    Manager()->ReleaseDevice(DS_NO_DEVICE);
    // The wrapper outlives the device but holds no host surface in between. After Apply the same
    // wrapper must point at the texture's new level.
    EXPECT_EQ(target.GetRenderSurface()->GetSurface(), nullptr);
    Apply(UsableSettings());
    EXPECT_EQ(target.GetRenderSurface()->GetSurface(), target.GetLevelSurface());
}

TEST_F(RenderSurfaceTest, AWindowedPresentWindowHasASwapChainOfItsSize) {
    UseWindowed();
    System().ClearLog();
    // A requested size of 0 by 0 is raised to 1 by 1, as the created objects show.
    PCPresentWindow* window = Manager()->CreatePresentWindow(nullptr, 0, 0);
    ASSERT_EQ(LogLines(System(), "CreateAdditionalSwapChain").size(), 1u);
    EXPECT_NE(LogLines(System(), "CreateAdditionalSwapChain")[0].find(" 1x1 fmt=21 ms=0/0"), std::string::npos);
    EXPECT_EQ(LogLines(System(), "CreateDepthStencilSurface"),
              std::vector<std::string>{"CreateDepthStencilSurface 1x1 fmt=75"});
    EXPECT_TRUE(Manager()->MakeWindowCurrent(window));
    EXPECT_EQ(Manager()->GetCurrentWindow(), window);
    EXPECT_EQ(Manager()->GetRenderTarget(), window->GetRenderSurface());
    EXPECT_TRUE(window->Present(nullptr, nullptr, nullptr));
    // Resizing to the size held does nothing; another size makes the objects again.
    System().ClearLog();
    window->Resize(1, 1);
    EXPECT_TRUE(System().log.empty());
    window->Resize(300, 200);
    // The old swap chain has to be released, exactly once, before the 300 by 200 objects stand in
    // its place.
    EXPECT_EQ(System().Count("ReleaseSwapChain"), 1);
    EXPECT_EQ(LogLines(System(), "CreateDepthStencilSurface"),
              std::vector<std::string>{"CreateDepthStencilSurface 300x200 fmt=75"});
    // Resizing also ends the window's time as the current one, so it must be made current again
    // before drawing to it.
    EXPECT_EQ(Manager()->GetCurrentWindow(), nullptr);
    EXPECT_EQ(window->GetRenderSurface()->GetViewport().width, 300u);
    // While the device is lost only the size is kept.
    Manager()->ReleaseDevice(DS_NO_DEVICE);
    System().ClearLog();
    window->Resize(640, 480);
    EXPECT_TRUE(System().log.empty());
    EXPECT_EQ(window->GetRenderSurface()->GetWidth(), 640u);
    UseWindowed();
    // The objects are made from the size stored while there was no device, not from the earlier
    // 300 by 200.
    EXPECT_EQ(LogLines(System(), "CreateDepthStencilSurface"),
              std::vector<std::string>{"CreateDepthStencilSurface 640x480 fmt=75"});
    delete window;
}

TEST_F(RenderSurfaceTest, AFullScreenPresentWindowWrapsTheDevicesOwnBuffers) {
    // The requested 10 by 10 is ignored in full screen: the surfaces report the device's width of
    // 1024.
    PCPresentWindow* window = Manager()->CreatePresentWindow(nullptr, 10, 10);
    EXPECT_EQ(System().Count("CreateAdditionalSwapChain"), 0);
    EXPECT_EQ(window->GetRenderSurface()->GetSurface(), Manager()->GetDevice()->GetBackBuffer());
    EXPECT_EQ(window->GetRenderSurface()->GetWidth(), 1024u);
    EXPECT_EQ(window->GetDepthSurface()->GetWidth(), 1024u);
    EXPECT_NE(window->GetDepthSurface()->GetSurface(), nullptr);
    EXPECT_TRUE(Manager()->MakeWindowCurrent(window));
    System().ClearLog();
    EXPECT_TRUE(window->Present(nullptr, nullptr, nullptr));
    // Presenting still goes through a swap chain call, although no additional chain was created.
    EXPECT_EQ(System().Count("PresentSwapChain"), 1);
    delete window;
    // Deleting the current window must clear the manager's pointer to it, or it would dangle.
    EXPECT_EQ(Manager()->GetCurrentWindow(), nullptr);
}

// Two adapters on two monitors side by side.
class MonitorFollowingTest : public ReadyDeviceTest {
protected:
    // Static because the constructor calls it to build the base class argument, before this
    // object's own part exists.
    static std::vector<RecordAdapter> TwoMonitors() {
        RecordAdapter left = RECORD_DefaultAdapter(), right = RECORD_DefaultAdapter();
        right.monitor = HostRect{1024, 0, 2048, 768};
        // Changes one byte of the identifier so that the two otherwise equal adapters can be told
        // apart.
        right.identifier.deviceIdentifier[0] = 0x99;
        return {left, right};
    }
    MonitorFollowingTest() : ReadyDeviceTest(TwoMonitors()) {}
};

TEST_F(MonitorFollowingTest, AWindowMovedToAnotherAdaptersMonitorTakesTheDeviceAlong) {
    GraphicsSettings settings = UsableSettings();
    settings.fullscreen = 0;
    Apply(settings);
    PCPresentWindow* window = Manager()->CreatePresentWindow(nullptr, 64, 64);
    // Drops the device creation done by Apply, so the counts below cover only MakeWindowCurrent.
    System().ClearLog();
    EXPECT_TRUE(Manager()->MakeWindowCurrent(window));
    EXPECT_EQ(System().Count("CreateDevice"), 0);
    // Changing the reported monitor does nothing by itself; the next MakeWindowCurrent compares it
    // with the adapters and makes a new device on adapter 1.
    System().windowMonitor = HostRect{1024, 0, 2048, 768};
    EXPECT_TRUE(Manager()->MakeWindowCurrent(window));
    EXPECT_EQ(LogLines(System(), "CreateDevice").size(), 1u);
    EXPECT_EQ(LogLines(System(), "CreateDevice")[0].rfind("CreateDevice adapter=1", 0), 0u);
    EXPECT_EQ(Manager()->GetCurrentAdapter(), &Manager()->GetAdapter(1));
    EXPECT_EQ(Manager()->GetSettings().adapter, 0u);  // the settings keep their adapter
    // A new device starts without bindings, so the window's surface must be bound again after the
    // move.
    EXPECT_EQ(Manager()->GetRenderTarget(), window->GetRenderSurface());
    // A monitor no adapter drives leaves the device where it is.
    System().windowMonitor = HostRect{0, 768, 1024, 1536};
    System().ClearLog();
    EXPECT_TRUE(Manager()->MakeWindowCurrent(window));
    EXPECT_EQ(System().Count("CreateDevice"), 0);
    delete window;
}

}  // namespace

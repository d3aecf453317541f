#pragma once
// Tests that draw on OpenGL (Mesa's llvmpipe through EGL, headless): the
// system installed and a device manager made, then either the manager's
// device alone or the port on it, and the frame shown read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/host/gfx_device.h"
#include "render/pc/device_manager.h"
#include "render/pc/graphics_settings.h"
#include "render/port/port.h"
#include "tests/render/port/port_test_kit.h"

// OpenGL installed and a device manager made (g_pcDeviceManager); a fatal
// failure of the test without them.
inline void GLKIT_CreateManager() {
    HostGfxSystem* system = HOST_CreateGlSystem();
    ASSERT_NE(system, nullptr) << "OpenGL 3.3 through EGL on Mesa is needed";
    HOST_InstallGfxSystem(system);
    ASSERT_NE(RENDER_CreateDeviceManager(), nullptr);
}

// A window of width x height on the fixed-function path.
inline GraphicsSettings GLKIT_PortSettings(uint32_t width, uint32_t height) {
    GraphicsSettings settings = kDefaultGraphicsSettings;
    settings.fullscreen = 0;
    settings.modeId = RENDER_PackModeID(width, height, 60);
    settings.useShader30 = 0;
    return settings;
}

// The port started on OpenGL with the settings, on the fixed-function path,
// with fog beyond every depth and no fade (the port's fade lives on between
// tests); a fatal failure when it cannot start so.
inline void GLKIT_StartPort(const GraphicsSettings& settings) {
    GLKIT_CreateManager();
    if (testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(GFX_StartDevice(nullptr, settings));
    ASSERT_FALSE(GFX_IsShaderPath());
    GFX_SetFog(0, 0, 0, 131070, 131071);
    GFX_StartFade(0, 0, 0);
}

// Undoes GLKIT_StartPort (or as much of it as was done).
inline void GLKIT_StopPort() {
    PORTKIT_ShutdownPort();
    while (g_pcDeviceManager) RENDER_ReleaseDeviceManager();
}

// The frame shown, 0xAARRGGBB, rows top first.
inline std::vector<uint32_t> GLKIT_Shown(uint32_t width, uint32_t height) {
    std::vector<uint32_t> texels(size_t(width) * height);
    EXPECT_TRUE(g_pcDeviceManager->GetDevice()->ReadFrontBuffer(texels.data(), width, height));
    return texels;
}

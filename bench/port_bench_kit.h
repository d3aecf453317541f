#pragma once
#include <epoxy/gl.h>

#include <cstdint>
#include <cstdlib>

#include "platform/host/gfx_device.h"
#include "render/pc/device_manager.h"
#include "render/pc/graphics_settings.h"
#include "render/port/port.h"
#include "render/port/texture_slots.h"

// The port's frame benchmarks: the port started on a headless GL device in a
// window of its own, and the frame both their loops begin with.

// Windowed settings at width x height on the fixed path.
inline GraphicsSettings BENCH_PortSettings(uint32_t width, uint32_t height) {
    GraphicsSettings settings = kDefaultGraphicsSettings;
    settings.fullscreen = 0;
    settings.modeId = RENDER_PackModeID(width, height, 60);
    settings.useShader30 = 0;
    return settings;
}

// The port on the fixed path, fog off, cleared to black; false without
// OpenGL 3.3 through EGL.
inline bool BENCH_StartPort(const GraphicsSettings& settings) {
    setenv("HALCYRA_HEADLESS", "1", 1);
    HostGfxSystem* system = HOST_CreateGlSystem();
    if (!system) return false;
    HOST_InstallGfxSystem(system);
    if (!RENDER_CreateDeviceManager()) return false;
    if (!GFX_StartDevice(nullptr, settings) || GFX_IsShaderPath()) return false;
    GFX_SetFog(0, 0, 0, 131070, 131071);
    GFX_SetClearColor(0, 0, 0);
    return true;
}

// Undoes BENCH_StartPort, leaving the slot table as start-up leaves it.
inline void BENCH_StopPort() {
    GFX_Shutdown();
    GFX_InitTextureSlots();
    GFX_ShutdownTextureSlots(false);
    while (g_pcDeviceManager) RENDER_ReleaseDeviceManager();
}

// One frame of ours around the drawing calls, finished.
template <class Queue>
void BENCH_PortFrame(Queue queue) {
    GFX_BeginFrame(0);
    queue();
    GFX_EndFrame(0);
    glFinish();
}

// The raw loops' start of a frame: the port's framebuffer at the window's
// size, every mask open, colour, depth and stencil cleared.
inline void BENCH_ClearRawFrame(GLuint framebuffer, GLsizei width, GLsizei height) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

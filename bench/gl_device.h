#pragma once
#include <cstdint>
#include <cstdlib>

#include "platform/host/gfx_device.h"
#include "render/pc/device_manager.h"
#include "render/pc/graphics_settings.h"

// The headless OpenGL system installed and a device manager made ready on it
// in a 640 x 480 mode without shader model 3, anti-aliased as the defaults
// are or not at all; null when there is no OpenGL or the mode does not start.
inline PCDeviceManager* BENCH_StartGlDevice(bool defaultAntiAliasing) {
    setenv("HALCYRA_HEADLESS", "1", 1);
    HostGfxSystem* system = HOST_CreateGlSystem();
    if (!system) return nullptr;
    HOST_InstallGfxSystem(system);
    PCDeviceManager* manager = RENDER_CreateDeviceManager();
    if (!manager) return nullptr;
    GraphicsSettings settings = kDefaultGraphicsSettings;
    settings.modeId = RENDER_PackModeID(640, 480, 60);
    settings.useShader30 = 0;
    if (!defaultAntiAliasing) settings.antiAliasing = 0;
    return manager->ApplySettings(nullptr, settings) ? manager : nullptr;
}

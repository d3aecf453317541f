/*
 * Puts a recording graphics system with one adapter in place, then creates a device manager and
 * applies the default settings with mode and shader choice changed.
 */
#include "tests/fuzz/fuzz_device.h"

#include "render/pc/device_manager.h"

void FUZZ_StartRecordingDevice(const RecordAdapter& adapter) {
    RecordGfxSystem* system = new RecordGfxSystem;
    system->adapters = {adapter};
    HOST_InstallGfxSystem(system);
    PCDeviceManager* manager = RENDER_CreateDeviceManager();
    GraphicsSettings settings = kDefaultGraphicsSettings;
    settings.modeId = RENDER_PackModeID(1024, 768, 60);
    settings.useShader30 = 0;
    manager->ApplySettings(nullptr, settings);
}

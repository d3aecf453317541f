#pragma once
// The port started on the recording device at 1024x768 on the fixed path,
// for benchmarks that time what the game queues rather than what a card
// draws; shut down with the texture slots and the device manager.
#include "platform/host/gfx_record.h"
#include "render/pc/device_manager.h"
#include "render/pc/graphics_settings.h"
#include "render/port/port.h"
#include "render/port/texture_slots.h"

struct BenchRecordingPort {
    BenchRecordingPort() {
        system = new RecordGfxSystem;
        system->adapters = {RECORD_DefaultAdapter()};
        HOST_InstallGfxSystem(system);
        RENDER_CreateDeviceManager();
        GraphicsSettings settings = kDefaultGraphicsSettings;
        settings.modeId = RENDER_PackModeID(1024, 768, 60);
        settings.useShader30 = 0;
        started = GFX_StartDevice(nullptr, settings);
    }
    ~BenchRecordingPort() {
        GFX_Shutdown();
        GFX_InitTextureSlots();
        GFX_ShutdownTextureSlots(false);
        while (g_pcDeviceManager) RENDER_ReleaseDeviceManager();
    }
    BenchRecordingPort(const BenchRecordingPort&) = delete;
    BenchRecordingPort& operator=(const BenchRecordingPort&) = delete;

    RecordGfxSystem* system = nullptr;
    bool started = false;
};

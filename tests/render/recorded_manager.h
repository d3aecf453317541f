#pragma once
#include <vector>

#include "platform/host/gfx_record.h"
#include "render/pc/device_manager.h"

// Settings every test adapter takes: full screen at 1024 x 768 and 60 Hz,
// without the shader-model-3 switch these adapters cannot honour.
inline GraphicsSettings UsableSettings() {
    GraphicsSettings settings = kDefaultGraphicsSettings;
    settings.modeId = RENDER_PackModeID(1024, 768, 60);
    settings.useShader30 = 0;
    return settings;
}

// A device manager over a recording system with the given adapters, held for
// a test's length; the system stays reachable for its log and its script.
class RecordedManager {
public:
    explicit RecordedManager(std::vector<RecordAdapter> adapters = {RECORD_DefaultAdapter()}) {
        m_system = new RecordGfxSystem;
        m_system->adapters = std::move(adapters);
        HOST_InstallGfxSystem(m_system);
        m_manager = RENDER_CreateDeviceManager();
    }
    ~RecordedManager() {
        while (g_pcDeviceManager) RENDER_ReleaseDeviceManager();
    }
    RecordedManager(const RecordedManager&) = delete;
    RecordedManager& operator=(const RecordedManager&) = delete;

    PCDeviceManager* operator->() const { return m_manager; }
    PCDeviceManager* Get() const { return m_manager; }
    RecordGfxSystem& System() const { return *m_system; }

private:
    RecordGfxSystem* m_system;
    PCDeviceManager* m_manager;
};

#pragma once
#include <gtest/gtest.h>

#include <string>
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

// Lines of the recording log that start with the prefix.
inline std::vector<std::string> LogLines(const RecordGfxSystem& system, const std::string& prefix) {
    std::vector<std::string> lines;
    for (const std::string& line : system.log)
        if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    return lines;
}

// A recording manager with a ready device made from UsableSettings, for
// tests of what the pipeline sends to the device.
class ReadyDeviceTest : public testing::Test {
protected:
    explicit ReadyDeviceTest(std::vector<RecordAdapter> adapters = {RECORD_DefaultAdapter()})
        : m_manager(std::move(adapters)) {}
    void SetUp() override { Apply(UsableSettings()); }
    void Apply(const GraphicsSettings& settings) {
        ASSERT_TRUE(m_manager->ApplySettings(nullptr, settings));
        ASSERT_EQ(m_manager->GetState(), DS_READY);
    }
    PCDeviceManager* Manager() const { return m_manager.Get(); }
    RecordGfxSystem& System() const { return m_manager.System(); }
    std::vector<std::string> Lines(const std::string& prefix) const { return LogLines(System(), prefix); }

    RecordedManager m_manager;
};

#pragma once
// The sound layer in tests: its sound information, sound data loaded through
// the real section loader from files the data kit writes, and the layer
// started on the null output, whose mix the tests pump by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audio/driver/sound_driver.h"
#include "audio/playing_sounds.h"
#include "audio/sound.h"
#include "audio/sound_info.h"
#include "camera/camera.h"
#include "core/files/file_loader.h"
#include "core/files/file_system.h"
#include "core/resources/section_file.h"
#include "platform/host/file_device.h"
#include "platform/host/sound_kit.h"
#include "tests/tools/test_files.h"
#include "tools/audio/audio_kit.h"
#include "tools/resources/resource_writer.h"

namespace audiotest {

// The sound layer started with its mix written to a WAV file at the path,
// the camera at the origin with its axes the world's.
inline void StartWavLayer(const std::string& path) {
    setenv("HALCYRA_AUDIO", ("wav:" + path).c_str(), 1);
    SOUND_Init();
    unsetenv("HALCYRA_AUDIO");
    g_camera = Camera{};
    g_camera.worldToView = MATH_IdentityMatrix;
}

// The sound information registered while the scope lives.
class SoundInfoScope {
public:
    explicit SoundInfoScope(const SoundInfoDesc& desc = {}) : m_bytes(AUDIOKIT_SoundInfoBytes(desc)) {
        SOUND_RegisterSoundInfo(m_bytes.data(), uint32_t(m_bytes.size()));
    }
    ~SoundInfoScope() { SOUND_ReleaseSoundInfo(); }
    SoundInfoScope(const SoundInfoScope&) = delete;
    SoundInfoScope& operator=(const SoundInfoScope&) = delete;

private:
    std::vector<uint8_t> m_bytes;
};

// Resource files of sound data in a folder of their own, read through the
// file loader (the current file system while a file loads) and unloaded at
// the end.
class SoundFiles {
public:
    SoundFiles() : m_loader(HOST_CreateFileDevice(m_folder.Path().c_str())) {}
    ~SoundFiles() {
        for (SectionFile*& file : m_files) SECTION_Unload(&file);
    }
    SoundFiles(const SoundFiles&) = delete;
    SoundFiles& operator=(const SoundFiles&) = delete;

    // Writes the sections as one file and loads it; its index for Unload.
    size_t Load(const std::vector<ResourceSection>& sections) {
        ResourceWriter writer;
        for (const ResourceSection& s : sections) writer.AddSection(s);
        const std::string name = "sounds" + std::to_string(m_files.size()) + ".drm";
        std::string error;
        EXPECT_TRUE(writer.WriteFile(m_folder / name, &error)) << error;
        FileSystem* previous = FILE_GetFileSystem();
        FILE_SetFileSystem(&m_loader);
        SectionFile* file = SECTION_RequestLoad(name.c_str(), nullptr, 0, 0, nullptr);
        m_loader.WaitAll();
        FILE_SetFileSystem(previous);
        EXPECT_TRUE(SECTION_IsLoaded(file));
        m_files.push_back(file);
        return m_files.size() - 1;
    }
    void Unload(size_t index) { SECTION_Unload(&m_files.at(index)); }

private:
    TempFolder m_folder;
    FileLoader m_loader;
    std::vector<SectionFile*> m_files;
};

// The sound layer up on the null output (the tests' environment is
// headless), with the default sound information, shut down afterwards.
class SoundLayerTest : public testing::Test {
protected:
    SoundLayerTest() {
        SOUND_Init();
        info = new SoundInfoScope;
    }
    ~SoundLayerTest() override {
        delete info;
        files.reset();
        SOUND_Shutdown();
    }

    // Mixes frames of the output.
    std::vector<int16_t> Render(int32_t frames) {
        std::vector<int16_t> out(2 * size_t(frames));
        SNDKIT_Render(out.data(), frames);
        return out;
    }
    SoundFiles& Files() {
        if (!files) files.reset(new SoundFiles);
        return *files;
    }

    SoundInfoScope* info = nullptr;
    std::unique_ptr<SoundFiles> files;
};

}  // namespace audiotest

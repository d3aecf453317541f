#pragma once
// Event-code modules in tests: images compiled at build time (or written by
// hand with the data kit) placed in game memory as a unit's data holds them,
// relocated, and their exports called in the interpreter.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/heap.h"
#include "core/memory/ptr32.h"
#include "platform/guest/guest.h"
#include "tests/module_dir.h"
#include "tests/tools/test_files.h"
#include "world/eventcode/event_module.h"

namespace moduletest {

inline std::vector<uint8_t> ReadModuleFile(const std::string& name) {
    const std::string path = std::string(HALCYRA_ModuleDir()) + "/" + name + ".dll";
    std::vector<uint8_t> bytes = ReadTestFile(path);
    EXPECT_FALSE(bytes.empty()) << "no module " << path;
    return bytes;
}

// An image where the game keeps the modules it runs: a block of level
// code's heap, on a 16-byte boundary.
class ModuleImage {
public:
    explicit ModuleImage(const std::vector<uint8_t>& bytes)
        : m_size(uint32_t(bytes.size())),
          m_data(static_cast<uint8_t*>(MEM_GetLevelCodeHeap()->Allocate(m_size ? m_size : 1, 0))) {
        memcpy(m_data, bytes.data(), bytes.size());
    }
    ~ModuleImage() { EVENTMODULE_FreeImage(m_data); }
    ModuleImage(const ModuleImage&) = delete;
    ModuleImage& operator=(const ModuleImage&) = delete;

    static std::unique_ptr<ModuleImage> Load(const std::string& name) {
        return std::make_unique<ModuleImage>(ReadModuleFile(name));
    }
    // Loaded and relocated where it lies, its EventRelocate run.
    static std::unique_ptr<ModuleImage> Relocated(const std::string& name) {
        std::unique_ptr<ModuleImage> image = Load(name);
        EVENTMODULE_Relocate(image->Data(), image->Size(), image->Address(), name.c_str());
        return image;
    }

    uint8_t* Data() const { return m_data; }
    uint32_t Size() const { return m_size; }
    uint32_t Address() const { return PTR32_Address(m_data); }
    uint32_t Export(const char* name) const { return EVENTMODULE_GetExport(m_data, m_size, name); }

private:
    uint32_t m_size;
    uint8_t* m_data;
};

inline GuestResult Call(uint32_t address, std::initializer_list<uint32_t> arguments) {
    return GUEST_Call(address, arguments.begin(), int(arguments.size()));
}

inline uint32_t FloatBits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

}  // namespace moduletest

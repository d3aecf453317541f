/*
 * Backs a file loader with a table of named byte ranges. FUZZ_UseMemoryFiles creates the device
 * and loader on its first call and must come before files are put, cleared or renewed, since those
 * use the device unchecked. Open copies a table entry into the list of open files, and reads go
 * through that copy.
 */
#include "tests/fuzz/fuzz_files.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/files/file_loader.h"
#include "core/files/file_system.h"
#include "platform/host/file_device.h"

namespace {

// Borrows the bytes: whoever puts a file keeps them alive while it can still be read.
struct MemoryFile {
    const uint8_t* data;
    uint32_t size;
};

// Reads finish at once; names match as given.
class MemoryFileDevice final : public FileDevice {
public:
    std::map<std::string, MemoryFile> files;

    FileDeviceHandle Open(const char* name) override {
        auto it = files.find(name);
        if (it == files.end()) return 0;
        m_open.push_back(it->second);
        // The handle is the entry's index plus one, which leaves 0 to mean that the name was not
        // found.
        return FileDeviceHandle(m_open.size());
    }
    void Close(FileDeviceHandle) override {}
    bool Read(FileDeviceHandle handle, uint32_t offset, uint32_t length, void* destination) override {
        if (handle == 0 || handle > m_open.size()) return false;
        const MemoryFile& file = m_open[handle - 1];
        // An offset at or past the end leaves 0 bytes, and the read still succeeds: for a 10-byte
        // file, offset 8 and length 4 transfer 2.
        const uint32_t available = offset < file.size ? file.size - offset : 0;
        m_transferred = std::min(available, length);
        if (m_transferred) memcpy(destination, file.data + offset, m_transferred);
        return true;
    }
    FileReadStatus GetResult(FileDeviceHandle, uint32_t* transferred) override {
        *transferred = m_transferred;
        return FILEREAD_COMPLETE;
    }
    uint32_t SizeByName(const char* name) override {
        auto it = files.find(name);
        return it == files.end() ? 0 : it->second.size;
    }
    bool SizeOfHandle(FileDeviceHandle handle, uint32_t* size) override {
        if (handle == 0 || handle > m_open.size()) return false;
        *size = m_open[handle - 1].size;
        return true;
    }
    // Handles stay valid until the files are cleared.
    void ForgetHandles() { m_open.clear(); }

private:
    std::vector<MemoryFile> m_open;
    uint32_t m_transferred = 0;
};

MemoryFileDevice* g_device;
FileLoader* g_loader;

}  // namespace

FileLoader* FUZZ_UseMemoryFiles() {
    if (!g_loader) {
        g_device = new MemoryFileDevice;
        g_loader = new FileLoader(g_device);
    }
    FILE_SetFileSystem(g_loader);
    return g_loader;
}

void FUZZ_PutFile(const char* name, const uint8_t* data, size_t size) {
    g_device->files[name] = MemoryFile{data, uint32_t(std::min<size_t>(size, UINT32_MAX))};
}

void FUZZ_ClearFiles() {
    g_device->files.clear();
    g_device->ForgetHandles();
}

void FUZZ_PumpFiles() {
    FileSystem* fileSystem = FILE_GetFileSystem();
    for (int i = 0; i < 100000 && fileSystem && fileSystem->Busy(); ++i) fileSystem->Pump();
}

void FUZZ_RenewFileLoader() {
    // Compared before g_loader changes, so a different file system that a target made current
    // stays in place.
    const bool current = FILE_GetFileSystem() == g_loader;
    std::map<std::string, MemoryFile> files = std::move(g_device->files);
    delete g_loader;
    g_device = new MemoryFileDevice;
    g_device->files = std::move(files);
    g_loader = new FileLoader(g_device);
    if (current) FILE_SetFileSystem(g_loader);
}

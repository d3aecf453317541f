// The archive: its index at the start of part 0, then files asked for by
// name in several languages, read whole and through handles.
#include <cstring>
#include <string>

#include "core/files/bigfile.h"
#include "core/files/file_loader.h"
#include "core/files/file_system.h"
#include "core/memory/allocator.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/archive/archive_writer.h"

namespace {

// The names the seeds hold, as the game asks for them.
const char* const kNames[] = {"PC-W\\generalbank.drm", "PC-W\\locals.bin", "PC-W\\units\\hall.drm", "PC-W\\empty.bin",
                              "\\ZOVE\\PC-W\\objlist.dat"};
const uint32_t kMasks[] = {1, 2, 0x80000001u, 0xFFFFFFFFu};

BigFile* g_bigFile;

// The loader as the archive's underlying file system, except that a part
// that is not there is answered with no handle rather than the loader's own
// fatal error: the archive then ends with its "Unable to open bigfile"
// message having counted only the parts it opened, so that the harness can
// delete it after the error.
class PartFiles final : public FileSystem {
public:
    explicit PartFiles(FileSystem* inner) : m_inner(inner) {}
    FileRequest* OpenRequest(FileReceiver* receiver, const char* name, uint32_t offset) override {
        return m_inner->OpenRequest(receiver, name, offset);
    }
    FileHandle* OpenHandle(const char* name) override {
        return m_inner->Exists(name) ? m_inner->OpenHandle(name) : nullptr;
    }
    bool Exists(const char* name) override { return m_inner->Exists(name); }
    uint32_t Size(const char* name) override { return m_inner->Size(name); }
    void SetLanguageMask(uint32_t mask) override { m_inner->SetLanguageMask(mask); }
    uint32_t GetLanguageMask() override { return m_inner->GetLanguageMask(); }
    bool Busy() override { return m_inner->Busy(); }
    void Pump() override { m_inner->Pump(); }
    void WaitAll() override { m_inner->WaitAll(); }

private:
    FileSystem* m_inner;
};
PartFiles* g_parts;

void ReadEveryFile() {
    for (uint32_t mask : kMasks) {
        g_bigFile->SetLanguageMask(mask);
        for (const char* name : kNames) {
            if (!g_bigFile->Exists(name)) continue;
            if (char* bytes = FILE_ReadWholeFile(name, nullptr, g_bigFile)) MEM_Free(bytes);
            if (FileHandle* handle = g_bigFile->OpenHandle(name)) {
                handle->Size();
                delete handle;
            }
        }
    }
}

}  // namespace

void FUZZ_Start() {
    FUZZ_UseMemoryFiles();
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    // Parts 1 and 2 repeat part 0, so that entries may lie in three parts.
    for (const char* part : {"BIGFILE.000", "BIGFILE.001", "BIGFILE.002"}) FUZZ_PutFile(part, data, size);
    g_parts = new PartFiles(FUZZ_UseMemoryFiles());
    g_bigFile = new BigFile(g_parts);
    g_bigFile->Open("BIGFILE.DAT");
    ReadEveryFile();
}

void FUZZ_Finish(const char* fatal) {
    // The parts are handles of the loader: they go first.
    delete g_bigFile;
    g_bigFile = nullptr;
    delete g_parts;
    g_parts = nullptr;
    if (fatal) FUZZ_RenewFileLoader();
    FUZZ_ClearFiles();
}

void FUZZ_WriteSeeds() {
    ArchiveWriter writer;
    writer.AddData(kNames[0], 0xFFFFFFFFu, std::vector<uint8_t>(300, 7));
    writer.AddData(kNames[1], 1, std::vector<uint8_t>(40, 1));
    writer.AddData(kNames[1], 2, std::vector<uint8_t>(50, 2));
    writer.AddData(kNames[2], 0xFFFFFFFFu, std::vector<uint8_t>(2100, 3), 77);
    writer.AddData(kNames[3], 0xFFFFFFFFu, {});
    writer.AddData(kNames[4], 0x80000001u, std::vector<uint8_t>(10, 4));
    const std::string folder = std::string(getenv("XDG_RUNTIME_DIR"));
    std::string error;
    std::vector<std::string> parts;
    if (!writer.Write(folder + "/BIGFILE.DAT", &error, nullptr, &parts) || parts.size() != 1) return;
    FILE* file = fopen(parts[0].c_str(), "rb");
    std::vector<uint8_t> bytes;
    for (int c; file && (c = fgetc(file)) != EOF;) bytes.push_back(uint8_t(c));
    if (file) fclose(file);
    FUZZ_WriteSeed("five-files.000", bytes);
}

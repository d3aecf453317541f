#pragma once
// Resource files streamed through the archive and the reader: a device that
// can hold reads and logs them, a file system that cuts the reader's pieces
// into pieces of chosen sizes and can stop at a byte, and resolvers that
// record every call before passing it on to the registry's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/files/bigfile.h"
#include "core/files/file_loader.h"
#include "core/resources/section_file.h"
#include "core/resources/section_resolver.h"
#include "platform/host/file_device.h"
#include "tests/tools/test_files.h"
#include "tools/archive/archive_writer.h"
#include "tools/resources/resource_writer.h"

namespace restest {

struct DeviceRead {
    uint32_t offset;
    uint32_t length;
};

// The host's device, with reads that can be held in flight and a log of them.
class HoldingDevice final : public FileDevice {
public:
    explicit HoldingDevice(FileDevice* inner) : m_inner(inner) {}
    ~HoldingDevice() override { delete m_inner; }

    bool hold = false;
    std::vector<DeviceRead> reads;

    FileDeviceHandle Open(const char* name) override { return m_inner->Open(name); }
    void Close(FileDeviceHandle handle) override { m_inner->Close(handle); }
    bool Read(FileDeviceHandle handle, uint32_t offset, uint32_t length, void* destination) override {
        reads.push_back({offset, length});
        return m_inner->Read(handle, offset, length, destination);
    }
    FileReadStatus GetResult(FileDeviceHandle handle, uint32_t* transferred) override {
        return hold ? FILEREAD_PENDING : m_inner->GetResult(handle, transferred);
    }
    uint32_t SizeByName(const char* name) override { return m_inner->SizeByName(name); }
    bool SizeOfHandle(FileDeviceHandle handle, uint32_t* size) override { return m_inner->SizeOfHandle(handle, size); }

private:
    FileDevice* m_inner;
};

// How a SlicingFileSystem hands on what the reader offers.
struct Slicing {
    // The first piece, then the rest cycling; empty: each offer as it is.
    std::vector<uint32_t> pieces;
    // Nothing at or beyond this byte of a file is taken until it is raised.
    uint32_t gate = 0xFFFFFFFFu;
    // The furthest byte handed on so far.
    uint32_t reached = 0;
};

// Cuts every offer of the reader into pieces before the real receiver sees
// them, and answers for the receiver what it consumed of the whole offer.
class SlicingReceiver final : public FileReceiver {
public:
    SlicingReceiver(FileReceiver* inner, Slicing* slicing) : m_inner(inner), m_slicing(slicing) {}

    uint32_t Receive(const void* data, uint32_t length, uint32_t position) override {
        const uint32_t used = Slice(data, length, position);
        m_slicing->reached = std::max(m_slicing->reached, position + std::min(used, length));
        return used;
    }
    void Begin(FileRequest* request, uint32_t size) override { m_inner->Begin(request, size); }
    void Cancelled(FileRequest* request) override {
        m_inner->Cancelled(request);
        delete this;
    }
    void Done(FileRequest* request) override {
        m_inner->Done(request);
        delete this;
    }

private:
    uint32_t Slice(const void* data, uint32_t length, uint32_t position) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        uint32_t used = 0;
        while (used < length) {
            const uint32_t at = position + used;
            if (at >= m_slicing->gate) return used;
            uint32_t piece = length - used;
            if (!m_slicing->pieces.empty()) {
                const std::vector<uint32_t>& pieces = m_slicing->pieces;
                piece =
                    std::min(piece, m_next == 0 || pieces.size() == 1 ? pieces[0]
                                                                      : pieces[1 + (m_next - 1) % (pieces.size() - 1)]);
                ++m_next;
            }
            piece = std::min(piece, m_slicing->gate - at);
            const uint32_t taken = m_inner->Receive(bytes + used, piece, at);
            // Taking more skips; the reader learns where the next byte lies.
            if (taken > piece) return used + taken;
            used += taken;
            if (taken < piece) return used;
        }
        return used;
    }

    FileReceiver* m_inner;
    Slicing* m_slicing;
    size_t m_next = 0;
};

class SlicingFileSystem final : public FileSystem {
public:
    FileSystem* inner = nullptr;
    Slicing slicing;
    std::vector<std::string> opened;

    FileRequest* OpenRequest(FileReceiver* receiver, const char* name, uint32_t offset) override {
        opened.push_back(name);
        slicing.reached = 0;
        return inner->OpenRequest(new SlicingReceiver(receiver, &slicing), name, offset);
    }
    FileHandle* OpenHandle(const char* name) override { return inner->OpenHandle(name); }
    bool Exists(const char* name) override { return inner->Exists(name); }
    uint32_t Size(const char* name) override { return inner->Size(name); }
    void SetLanguageMask(uint32_t mask) override { inner->SetLanguageMask(mask); }
    uint32_t GetLanguageMask() override { return inner->GetLanguageMask(); }
    bool Busy() override { return inner->Busy(); }
    void Pump() override { inner->Pump(); }
    void WaitAll() override { inner->WaitAll(); }
};

struct Call {
    uint32_t type;
    std::string op;  // Begin, Reuse, Release, Receive, Loaded, Abandon, Finished
    uint32_t handle;
    uint32_t id;  // Begin and Reuse
};

// Records each call, then passes it on. Consecutive receives of one handle
// are logged once; their bytes are kept per resource.
class SpyResolver final : public SectionResolver {
public:
    SpyResolver(uint32_t type, SectionResolver* inner, std::vector<Call>* log,
                std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>>* received, const uint32_t* takeAtMost,
                const std::function<void(const Call&)>* observer)
        : m_type(type),
          m_inner(inner),
          m_log(log),
          m_received(received),
          m_takeAtMost(takeAtMost),
          m_observer(observer) {}

    SectionResolver* Inner() const { return m_inner; }

    uint32_t Begin(uint32_t id, uint16_t tag, uint32_t size, bool* alreadyLoaded) override {
        const uint32_t handle = m_inner->Begin(id, tag, size, alreadyLoaded);
        if (!*alreadyLoaded) (*m_received)[{m_type, handle}].clear();
        Log("Begin", handle, id);
        return handle;
    }
    void Reuse(uint32_t handle, uint32_t id, uint32_t size) override {
        Log("Reuse", handle, id);
        (*m_received)[{m_type, handle}].clear();
        m_inner->Reuse(handle, id, size);
    }
    void Release(uint32_t handle) override {
        Log("Release", handle);
        m_inner->Release(handle);
    }
    uint32_t Receive(uint32_t handle, const void* data, uint32_t length, uint32_t offset) override {
        if (m_log->empty() || m_log->back().op != "Receive" || m_log->back().handle != handle ||
            m_log->back().type != m_type)
            Log("Receive", handle);
        const uint32_t offered = *m_takeAtMost ? std::min(length, *m_takeAtMost) : length;
        const uint32_t taken = m_inner->Receive(handle, data, offered, offset);
        std::vector<uint8_t>& bytes = (*m_received)[{m_type, handle}];
        EXPECT_EQ(bytes.size(), offset) << "type " << m_type << ": bytes out of order";
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + taken);
        return taken;
    }
    void Loaded(uint32_t handle, const SectionHeader& header) override {
        Log("Loaded", handle);
        m_inner->Loaded(handle, header);
    }
    void Abandon(uint32_t handle) override {
        Log("Abandon", handle);
        m_inner->Abandon(handle);
    }
    void Finished(uint32_t handle, const SectionHeader& header) override {
        Log("Finished", handle);
        m_inner->Finished(handle, header);
    }
    bool KeepsUntilReplaced() const override { return m_inner->KeepsUntilReplaced(); }
    bool HoldsSectionBytes() const override { return m_inner->HoldsSectionBytes(); }
    void* GetData(uint32_t handle) override { return m_inner->GetData(handle); }
    uint32_t GetSize(uint32_t handle) override { return m_inner->GetSize(handle); }
    uint32_t GetUseCount(uint32_t handle) override { return m_inner->GetUseCount(handle); }
    uint32_t Lookup(uint32_t id) override { return m_inner->Lookup(id); }

private:
    void Log(const char* op, uint32_t handle, uint32_t id = 0) {
        m_log->push_back({m_type, op, handle, id});
        if (*m_observer) (*m_observer)(m_log->back());
    }

    uint32_t m_type;
    SectionResolver* m_inner;
    std::vector<Call>* m_log;
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>>* m_received;
    const uint32_t* m_takeAtMost;
    const std::function<void(const Call&)>* m_observer;
};

// An archive of resource files in a temporary folder, read through the
// archive and the loader over a holding device, with spies in front of every
// resolver. The current file system is the slicing one while the fixture
// lives.
class ResourceTest : public testing::Test {
protected:
    ResourceTest() : device(new HoldingDevice(HOST_CreateFileDevice(folder.Path().c_str()))), loader(device) {
        SECTION_InitResolvers();
        for (uint32_t type = 0; type < kSectionTypeCount; ++type) {
            SectionResolver* real = SECTION_GetResolver(type);
            if (!real) continue;
            spies[type] = new SpyResolver(type, real, &log, &received, &takeAtMost, &observer);
            SECTION_SetResolver(type, spies[type]);
        }
        previousFileSystem = FILE_GetFileSystem();
        FILE_SetFileSystem(&slicer);
    }
    ~ResourceTest() override {
        EXPECT_EQ(SECTION_FirstFile(), nullptr) << "a test left files loaded";
        FILE_SetFileSystem(previousFileSystem);
        for (uint32_t type = 0; type < kSectionTypeCount; ++type) {
            if (!spies[type]) continue;
            SECTION_SetResolver(type, spies[type]->Inner());
            delete spies[type];
        }
        delete bigFile;
    }

    void Add(const std::string& name, const ResourceWriter& writer, uint32_t archiveMask = 0xFFFFFFFFu) {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(writer.Write(&bytes, &error)) << error;
        AddBytes(name, bytes, archiveMask);
    }
    void AddBytes(const std::string& name, std::vector<uint8_t> bytes, uint32_t archiveMask = 0xFFFFFFFFu) {
        archive.AddData(name, archiveMask, std::move(bytes));
    }
    // Packs what was added and makes the archive the slicer's file system.
    void Open() {
        std::string error;
        placements.clear();
        ASSERT_TRUE(archive.Write(folder / "BIGFILE.DAT", &error, &placements)) << error;
        delete bigFile;
        bigFile = new BigFile(&loader);
        ASSERT_TRUE(bigFile->Open("BIGFILE.DAT"));
        slicer.inner = bigFile;
    }
    // Offset of a file within part 0.
    uint32_t PlacementOf(const std::string& name) const {
        for (const ArchivePlacement& p : placements)
            if (p.name == name) return p.offset;
        ADD_FAILURE() << "no file " << name;
        return 0;
    }
    void PumpUntilIdle() {
        for (int i = 0; i < 1000000 && slicer.Busy(); ++i) slicer.Pump();
        ASSERT_FALSE(slicer.Busy());
    }
    // Pumps until the file has been handed on up to the gate, where it stays.
    void PumpUntilStuck() {
        for (int i = 0; i < 1000000 && slicer.slicing.reached < slicer.slicing.gate; ++i) slicer.Pump();
        ASSERT_EQ(slicer.slicing.reached, slicer.slicing.gate);
        ASSERT_TRUE(slicer.Busy());
    }
    SectionFile* Load(const char* name, void** out = nullptr) {
        SectionFile* file = SECTION_RequestLoad(name, nullptr, 0, 0, out);
        PumpUntilIdle();
        EXPECT_TRUE(SECTION_IsLoaded(file));
        return file;
    }

    // The calls made on one resource, in order.
    std::vector<std::string> OpsOf(uint32_t type, uint32_t handle) const {
        std::vector<std::string> ops;
        for (const Call& c : log)
            if (c.type == type && c.handle == handle) ops.push_back(c.op);
        return ops;
    }
    size_t CountOps(const std::string& op) const {
        return size_t(std::count_if(log.begin(), log.end(), [&](const Call& c) { return c.op == op; }));
    }

    TempFolder folder;
    HoldingDevice* device;
    FileLoader loader;
    BigFile* bigFile = nullptr;
    ArchiveWriter archive;
    std::vector<ArchivePlacement> placements;
    SlicingFileSystem slicer;
    FileSystem* previousFileSystem = nullptr;

    SpyResolver* spies[kSectionTypeCount] = {};
    std::vector<Call> log;
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> received;
    uint32_t takeAtMost = 0;  // 0: resolvers take what they are offered
    std::function<void(const Call&)> observer;
};

// A section of the given type and id, filled with bytes of its own. An
// animation section (at least 36 bytes) begins with a block the animation
// system accepts: one frame of 100 ticks, no segments, no data sections.
inline ResourceSection MakeSection(uint8_t type, uint32_t id, uint32_t size, uint32_t seed,
                                   uint32_t languageMask = 0xFFFFFFFFu, uint16_t tag = 0) {
    ResourceSection section;
    section.type = type;
    section.id = id;
    section.tag = tag;
    section.languageMask = languageMask;
    section.data = TestBytes(size, seed);
    if (type == SECTIONTYPE_ANIMATION && size >= 36) {
        const uint8_t header[] = {1, 0, 100, 0, 0, 0, 0};  // F, K, S, N, mask flags from offset 26
        memcpy(section.data.data() + 26, header, sizeof header);
    }
    return section;
}

// A word to patch and the relocation that patches it.
inline void Patch(ResourceSection* section, ResourceRelocation relocation, uint32_t word) {
    section->PutWord(relocation.offset, word);
    section->relocations.push_back(relocation);
}

inline uint32_t WordAt(const void* data, uint32_t offset) {
    uint32_t word;
    memcpy(&word, static_cast<const uint8_t*>(data) + offset, 4);
    return word;
}

inline uint32_t Address(const void* p) {
    return uint32_t(reinterpret_cast<uintptr_t>(p));
}

}  // namespace restest

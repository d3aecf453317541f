#pragma once
#include <cstdint>

#include "core/files/file_system.h"
#include "platform/host/file_device.h"

class FileLoader;

constexpr uint32_t kFileSectorSize = 2048;
// Names of requests and handles, terminating zero included.
constexpr uint32_t kFileNameSize = 128;
constexpr int kFileRequestCount = 256;

// Steps of the reader on the request at the head of the active list.
enum FilePumpStep : int32_t {
    FILESTEP_OPEN = 0,
    FILESTEP_ISSUE = 1,
    FILESTEP_WAIT = 2,
    FILESTEP_DELIVER = 3,
    FILESTEP_RESUME = 4,
    FILESTEP_FINISH = 5,
    FILESTEP_FINISHED = 6,
};

// One of the loader's request records.
class FileLoaderRequest final : public FileRequest {
public:
    void AddRef() override;
    void Release() override;
    void SetExtra(uint32_t) override {}
    void SetSize(uint32_t size) override;
    int32_t GetState() override;
    void Start(int32_t priority) override;
    void Cancel() override;

    uint32_t GetSize() const { return m_size; }
    int32_t GetStep() const { return m_step; }

private:
    friend class FileLoader;

    FileLoader* m_loader = nullptr;
    bool m_inUse = false;
    bool m_ownsHandle = false;  // opened by the reader, which closes it
    bool m_cancel = false;
    FileDeviceHandle m_handle = 0;  // 0 until the reader opens the file by name
    uint32_t m_skip = 0;            // bytes still to pass over
    char m_name[kFileNameSize] = {};
    int32_t m_priority = kFilePriorityNormal;
    FileReceiver* m_receiver = nullptr;
    int32_t m_state = FILEREQ_FREE;
    int32_t m_refCount = 0;
    uint32_t m_bytesRead = 0;  // read from the file since the start offset
    uint32_t m_position = 0;   // delivered or skipped
    int32_t m_step = FILESTEP_OPEN;
    uint32_t m_startOffset = 0;
    uint32_t m_size = 0;
    FileLoaderRequest* m_next = nullptr;
};

// The loader's handle: requests on it share its open file and never close it.
class FileLoaderHandle final : public FileHandle {
public:
    FileLoaderHandle(FileLoader* loader, FileDeviceHandle handle, const char* name);
    ~FileLoaderHandle() override;
    // The name is ignored: the request reads the handle's file.
    FileRequest* OpenRequest(FileReceiver* receiver, const char* name, uint32_t offset) override;
    uint32_t Size() override;

private:
    FileLoader* m_loader;
    FileDeviceHandle m_handle;
    char m_name[kFileNameSize];
};

// Reads operating-system files through a device, one read of whole sectors at
// a time into a ring of two halves: urgent requests (priority 0) use the
// second half, so a request they pre-empt keeps its pending bytes in the
// first. The ring and the request records are part of the loader, so reading
// allocates nothing.
class FileLoader final : public FileSystem {
public:
    static constexpr uint32_t kHalfSize = 512 * 1024 + 1024;
    static constexpr uint32_t kRingSize = 2 * kHalfSize;
    static constexpr uint32_t kMaxRead = 512 * 1024;
    // A skip beyond this seeks rather than reading through.
    static constexpr uint32_t kSeekThreshold = 256 * 1024;

    // Takes ownership of the device.
    explicit FileLoader(FileDevice* device);
    ~FileLoader() override;

    FileRequest* OpenRequest(FileReceiver* receiver, const char* name, uint32_t offset) override;
    // A file that cannot be opened is fatal.
    FileHandle* OpenHandle(const char* name) override;
    bool Exists(const char* name) override;
    uint32_t Size(const char* name) override;
    void SetLanguageMask(uint32_t) override {}
    uint32_t GetLanguageMask() override { return 0; }
    bool Busy() override;
    void Pump() override;
    void WaitAll() override;

    FileDevice* GetDevice() const { return m_device; }
    // Why the device's last call failed (or found no file), for messages.
    const char* FailureReason() const;

private:
    friend class FileLoaderRequest;
    friend class FileLoaderHandle;

    FileLoaderRequest* NewRequest(FileReceiver* receiver, const char* name, uint32_t offset, FileDeviceHandle handle);
    void Enqueue(FileLoaderRequest* request);
    void FreeRequest(FileLoaderRequest* request);
    uint8_t* HalfOf(const FileLoaderRequest* request);

    // Each step answers whether the pump goes on with the head.
    bool StepOpen(FileLoaderRequest* request);
    bool StepIssue(FileLoaderRequest* request);
    bool StepWait(FileLoaderRequest* request);
    bool StepDeliver(FileLoaderRequest* request);
    bool StepResume(FileLoaderRequest* request);
    bool StepFinish(FileLoaderRequest* request);
    void Suspend();
    void Deliver(FileLoaderRequest* request, bool compact);

    FileDevice* m_device;
    uint32_t m_pendingCount = 0;  // read but not yet consumed
    uint32_t m_pendingStart = 0;  // within the half
    uint32_t m_fileOffset = 0;    // of the next read
    uint32_t m_lastReadLength = 0;
    // Room for one suspended request.
    bool m_suspended = false;
    uint32_t m_savedPendingCount = 0;
    uint32_t m_savedPendingStart = 0;
    uint32_t m_savedFileOffset = 0;
    int32_t m_savedStep = 0;
    FileLoaderRequest* m_active = nullptr;  // in the order they are served
    FileLoaderRequest* m_free = nullptr;
    FileLoaderRequest m_requests[kFileRequestCount];
    alignas(8) uint8_t m_ring[kRingSize];  // reads land 4-byte aligned
};

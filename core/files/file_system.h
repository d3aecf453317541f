#pragma once
#include <cstdint>

// All data reaches the game through a FileSystem. Reading is asynchronous: a
// caller opens a request with a receiver of its own, starts it, and the game
// thread drives the reading by pumping the file system; the receiver is
// called back from inside the pump with consecutive pieces of the file.

class FileRequest;

// Public states of a request.
enum FileRequestState : int32_t {
    FILEREQ_FREE = 0,
    FILEREQ_QUEUED = 1,     // started, not yet opened
    FILEREQ_READING = 2,
    FILEREQ_DELIVERED = 3,  // every byte handed over and Done called
    FILEREQ_CANCELLED = 4,
};

// Priority of urgent requests: whole-file reads and stream files. Resource
// sections, music and the archive index use 1.
constexpr int32_t kFilePriorityUrgent = 0;
constexpr int32_t kFilePriorityNormal = 1;

// The caller's side of a request.
class FileReceiver {
public:
    // Offered length bytes at the position (counted from the request's start
    // offset). Returns how many it consumed: fewer leaves the rest to be
    // offered again joined to the next read; more skips that many further
    // bytes of the file.
    virtual uint32_t Receive(const void* data, uint32_t length, uint32_t position) = 0;
    // Once, when the reader takes up the request, before the file is opened.
    virtual void Begin(FileRequest* request, uint32_t size);
    // A receiver may delete itself in Cancelled or Done.
    virtual void Cancelled(FileRequest* request);
    virtual void Done(FileRequest* request);
    virtual ~FileReceiver();
};

// Reference counted: the caller and the reader each hold one reference.
// Calling order: open, then SetSize and SetExtra as needed, Start, and
// Release once the caller no longer looks at the state.
class FileRequest {
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual void SetExtra(uint32_t extra) = 0;
    // Kept so the operations stay in their order; does nothing.
    virtual void Reserved();
    // 0 takes the size of the file.
    virtual void SetSize(uint32_t size) = 0;
    virtual int32_t GetState() = 0;
    // Priority 0 goes ahead of everything else; any other joins the tail.
    virtual void Start(int32_t priority) = 0;
    virtual void Cancel() = 0;
    // Kept so the operations stay in their order; answers 0.
    virtual float ReservedFloat();
    virtual ~FileRequest();
};

// An open file to which requests can be addressed.
class FileHandle {
public:
    virtual FileRequest* OpenRequest(FileReceiver* receiver, const char* name, uint32_t offset) = 0;
    virtual uint32_t Size() = 0;
    virtual ~FileHandle();
};

class FileSystem {
public:
    // A new request, not yet started. The offset is where reading starts.
    virtual FileRequest* OpenRequest(FileReceiver* receiver, const char* name, uint32_t offset) = 0;
    // Null when the file is not there.
    virtual FileHandle* OpenHandle(const char* name) = 0;
    virtual bool Exists(const char* name) = 0;
    // 0 when the file is not there.
    virtual uint32_t Size(const char* name) = 0;
    virtual void SetLanguageMask(uint32_t mask) = 0;
    virtual uint32_t GetLanguageMask() = 0;
    // Whether any started request is still unfinished.
    virtual bool Busy() = 0;
    virtual void Pump() = 0;
    virtual void WaitAll() = 0;
    virtual ~FileSystem();
};

// Copies every piece to destination + position. Allocate it with new: it
// deletes itself when the request is done or cancelled.
class BufferReceiver final : public FileReceiver {
public:
    explicit BufferReceiver(void* destination) : m_destination(static_cast<uint8_t*>(destination)) {}
    uint32_t Receive(const void* data, uint32_t length, uint32_t position) override;
    void Cancelled(FileRequest* request) override;
    void Done(FileRequest* request) override;

private:
    uint8_t* m_destination;
};

class FileLoader;

// Creates the operating-system loader over the given root folder (empty: the
// working folder) and makes it both the operating-system and the current
// file system.
FileLoader* FILE_CreateFileLoader(const char* root = "");
// The archive once it is open, else the operating-system loader.
FileSystem* FILE_GetFileSystem();
FileLoader* FILE_GetOSFileSystem();
void FILE_SetFileSystem(FileSystem* fileSystem);
// Destroys the current file system, then the operating-system one when it is
// a different object.
void FILE_DestroyFileSystems();

// Reads a whole file by pumping the file system until it is delivered. The
// block comes from the global allocator with a zero byte behind the data; the
// caller frees it. Null when the file is missing or empty. The second
// argument is not used.
char* FILE_ReadWholeFile(const char* name, const void* unused, FileSystem* fileSystem);

// The data-folder prefix every data path starts with: the edition folder
// followed by '\'.
constexpr uint32_t kFileDataPrefixSize = 64;
void FILE_SetDataPrefix(const char* prefix);
const char* FILE_GetDataPrefix();
// "<prefix><name>.<extension>", "<prefix><name>" and "<prefix><name>.raw"
// into out, which holds outSize bytes; a path that does not fit is fatal.
void FILE_MakeDataPath(char* out, uint32_t outSize, const char* name, const char* extension);
void FILE_MakeDataPathNoExt(char* out, uint32_t outSize, const char* name);
void FILE_MakeRawPath(char* out, uint32_t outSize, const char* name);

#pragma once
#include <cstdint>

// The operating-system side of the file loader: opening files by name and
// one asynchronous read at a time. Game code talks to this interface only;
// tests may hand the loader a device of their own.

// An open file; 0 stands for none.
using FileDeviceHandle = uint32_t;

enum FileReadStatus {
    FILEREAD_PENDING,   // the read is still in flight
    FILEREAD_COMPLETE,  // finished; the transferred count is valid
    FILEREAD_FAILED,    // the system refused the read, or no read was started
};

// The longest root folder a device accepts, terminating zero included.
constexpr uint32_t kFileRootSize = 260;

class FileDevice {
public:
    virtual ~FileDevice() = default;
    // Opens an existing regular file for reading; 0 when it cannot be opened.
    // Anything else (a folder, a pipe, a device) is refused without waiting.
    virtual FileDeviceHandle Open(const char* name) = 0;
    // Waits for a read still in flight on the file before closing it.
    virtual void Close(FileDeviceHandle handle) = 0;
    // Starts reading length bytes at the offset into the destination, which
    // must stay untouched until GetResult reports the read finished. Only one
    // read may be in flight; false when the read cannot be started.
    virtual bool Read(FileDeviceHandle handle, uint32_t offset, uint32_t length, void* destination) = 0;
    // Polls the read in flight without waiting. A complete read transfers
    // fewer bytes than asked only at the end of the file (0 at or past it).
    virtual FileReadStatus GetResult(FileDeviceHandle handle, uint32_t* transferred) = 0;
    // 0 when the file cannot be opened.
    virtual uint32_t SizeByName(const char* name) = 0;
    // False when the system cannot give the size.
    virtual bool SizeOfHandle(FileDeviceHandle handle, uint32_t* size) = 0;
    // An empty file counts as missing.
    virtual bool Exists(const char* name) { return SizeByName(name) != 0; }
    // Why the last call that failed (or found no file) failed, in a few words
    // such as the system's own ("No such file or directory"); empty when the
    // device keeps no reason. Valid until the next call.
    virtual const char* ErrorText() const { return ""; }
};

// The device over the host's files. Names are taken in their Windows form:
// '\' separates folders and letters match regardless of case. Every name,
// one that begins with '\' or a drive letter too, is taken from the root
// folder (the working folder when the root is empty), never from the root of
// the file system. Returns null when the root is too long or the reader thread
// cannot be started. Call on the game thread; delete to stop the reader.
FileDevice* HOST_CreateFileDevice(const char* root);

// The host path that matches path regardless of case: each component that
// does not exist as spelled is taken from its folder's entries (the bytewise
// smallest of several, or, with ambiguous given, none: the call fails and
// sets it). False when a component has no match or the result does not fit;
// out holds 4096 bytes.
bool HOST_ResolvePathCase(const char* path, char* out, bool* ambiguous = nullptr);

// Tests that pace a whole game run by frames: polls for a file read or a
// user-file job wait for it to end instead of answering "still running", so
// the frame a load finishes at does not depend on how fast the disk answers
// or when the system runs the reader.
void HOST_SetFileWorkAwaited(bool awaited);
bool HOST_IsFileWorkAwaited();

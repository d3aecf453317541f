#pragma once
#include <cstddef>
#include <cstdint>

// Level code hands services 32-bit addresses of instances, records, names and
// out values. Before a service reads or writes through one it checks that the
// bytes lie in the low region where all game memory lives; an address beyond
// it is refused with a warning and the service goes on as with null.

// True when size bytes at address lie in the low region; otherwise warns,
// naming the service, and answers false.
bool EVENT_IsLevelAddress(const void* address, size_t size, const char* service);

// The pointer when its object lies in the low region; null otherwise (and
// for null, without a warning).
template <class T>
T* EVENT_LevelPointer(T* pointer, const char* service, size_t size = sizeof(T)) {
    return pointer && EVENT_IsLevelAddress(pointer, size, service) ? pointer : nullptr;
}

// A name: its first byte and every byte up to its terminator must lie in the
// low region (the search stops at the region's end); null otherwise.
const char* EVENT_LevelText(const char* text, const char* service);

// Level code hands the services addresses: of its own data, of its event
// variables and of records it got from other services. The services read and
// write through them only when they lie in the low region where all game
// memory is kept (and above the first 64 KB, which are never mapped); any
// other address is refused with a warning naming the service.

// True when the bytes lie in the region; otherwise false with a warning
// (null included).
bool EVENT_CheckLevelPointer(const void* address, size_t bytes, const char* service);
// Copies a name into a buffer of size bytes; a longer name is cut with a
// warning. False, with a warning and an empty buffer, for a name that is
// null or does not lie (up to its end) in the region.
bool EVENT_CopyLevelName(char* out, size_t size, const char* name, const char* service);

#pragma once
#include <cstddef>
#include <cstdint>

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

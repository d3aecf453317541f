/*
 * Tests addresses and names from level code against the low memory region before a service uses
 * them. EVENT_IsLevelAddress and EVENT_LevelText rely on the host's own test, while
 * EVENT_CheckLevelPointer and EVENT_CopyLevelName use InRegion, which adds a lowest address. A
 * refusal writes a warning to the debug output and comes back as false or null, so callers must
 * test the result.
 */
#include "world/eventcode/level_pointers.h"

#include <cstdio>
#include <cstring>

#include "platform/host/host.h"

bool EVENT_IsLevelAddress(const void* address, size_t size, const char* service) {
    if (HOST_IsLowAddress(address, size)) return true;
    char text[192];
    snprintf(text, sizeof text, "WARNING: level code handed %s the address 0x%llX, outside game memory; refused\n",
             service, static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
    HOST_DebugOutput(text);
    return false;
}

const char* EVENT_LevelText(const char* text, const char* service) {
    if (!text || !EVENT_IsLevelAddress(text, 1, service)) return nullptr;
    // The bytes left from the text to the region's end bound the search for the terminator.
    const size_t room = size_t(HOST_LowLimit() - reinterpret_cast<uintptr_t>(text));
    if (memchr(text, 0, room)) return text;
    EVENT_IsLevelAddress(text, room + 1, service);  // runs past the region: warns
    return nullptr;
}

namespace {

constexpr uint64_t kLowestLevelAddress = 0x10000;

bool InRegion(uint64_t address, uint64_t bytes) {
    const uint64_t limit = HOST_LowLimit();
    // The size is compared with the space left instead of adding it to the address, so a huge size
    // cannot wrap round. With a limit of 0x20000, address 0x1FFF0 accepts 16 bytes and refuses 17.
    return address >= kLowestLevelAddress && address <= limit && bytes <= limit - address;
}

void Refuse(const char* service, const char* what, const void* address) {
    char text[192];
    snprintf(text, sizeof text, "WARNING: %s: level code handed %s %p that lies outside the game's memory; refused\n",
             service, what, address);
    HOST_DebugOutput(text);
}

}  // namespace

bool EVENT_CheckLevelPointer(const void* address, size_t bytes, const char* service) {
    if (InRegion(uint64_t(uintptr_t(address)), bytes)) return true;
    Refuse(service, "a record at", address);
    return false;
}

bool EVENT_CopyLevelName(char* out, size_t size, const char* name, const char* service) {
    // Emptied first, so every refusal below leaves a valid empty string; size must be at least 1.
    out[0] = 0;
    const uint64_t start = uint64_t(uintptr_t(name));
    if (!InRegion(start, 1)) {
        Refuse(service, "a name at", name);
        return false;
    }
    // The name is read byte by byte up to its end, never past the region.
    const uint64_t room = HOST_LowLimit() - start;
    size_t length = 0;
    while (length < room && name[length]) ++length;
    if (length == room) {
        Refuse(service, "a name running on from", name);
        return false;
    }
    // One byte is kept for the terminator: with size 8, a name of 7 characters fits whole and one
    // of 10 keeps its first 7.
    const size_t kept = length < size ? length : size - 1;
    for (size_t i = 0; i < kept; ++i) out[i] = name[i];
    out[kept] = 0;
    if (kept < length) {
        char text[192];
        snprintf(text, sizeof text, "WARNING: %s: the name \"%s...\" is longer than %zu characters and is cut\n", service,
                 out, size - 1);
        HOST_DebugOutput(text);
    }
    return true;
}

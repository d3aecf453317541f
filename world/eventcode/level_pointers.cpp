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
    const size_t room = size_t(HOST_LowLimit() - reinterpret_cast<uintptr_t>(text));
    if (memchr(text, 0, room)) return text;
    EVENT_IsLevelAddress(text, room + 1, service);  // runs past the region: warns
    return nullptr;
}

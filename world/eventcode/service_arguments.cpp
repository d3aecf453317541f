#include "world/eventcode/service_arguments.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/guest/guest.h"
#include "platform/host/host.h"

void EVENT_Warn(const char* format, ...) {
    char text[320];
    int n = snprintf(text, sizeof text, "WARNING: ");
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text + n, sizeof text - size_t(n) - 1, format, arguments);
    va_end(arguments);
    strcat(text, "\n");
    HOST_DebugOutput(text);
}

bool EVENT_IsReadable(const void* p, size_t size, const char* service) {
    if (!p) return false;
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    if (address > UINT32_MAX || GUEST_AccessibleBytes(uint32_t(address)) < size) {
        EVENT_Warn("%s was handed %p, outside the memory level code may use; refused", service, p);
        return false;
    }
    return true;
}

const char* EVENT_Text(const char* text, const char* service) {
    if (!text) return nullptr;
    const uintptr_t address = reinterpret_cast<uintptr_t>(text);
    const uint64_t room = address > UINT32_MAX ? 0 : GUEST_AccessibleBytes(uint32_t(address));
    if (room == 0 || strnlen(text, size_t(room)) == room) {
        EVENT_Warn("%s was handed a text at %p that does not lie in the memory level code may use; refused",
                   service, static_cast<const void*>(text));
        return nullptr;
    }
    return text;
}

const char* EVENT_FileName(const char* name, const char* service) {
    name = EVENT_Text(name, service);
    if (!name) return nullptr;
    if (strpbrk(name, "/\\:") || strstr(name, "..")) {
        EVENT_Warn("%s was handed the name \"%.64s\", which would leave the game's folders; refused", service, name);
        return nullptr;
    }
    return name;
}

void EVENT_CopyName(char* out, size_t size, const char* name, const char* service) {
    const size_t length = strlen(name);
    if (length >= size)
        EVENT_Warn("%s was handed the name \"%.64s...\", longer than %zu characters; it is cut", service, name,
                   size - 1);
    const size_t kept = length < size ? length : size - 1;
    memcpy(out, name, kept);
    out[kept] = 0;
}

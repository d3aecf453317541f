#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

struct Instance;

// What level code hands to services is outside input: a pointer is read only
// when what it points at lies in the memory level code may use, and a name
// that becomes a file path stays inside the game's folders. A refusal warns,
// naming the service.

// Prints "WARNING: " and the formatted line on the debug output.
void EVENT_Warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether size bytes at p may be read; null is refused without a warning
// (services give null their own meaning), anything else outside with one.
bool EVENT_IsReadable(const void* p, size_t size, const char* service);
// Whether the engine may write size bytes at p for level code: memory level
// code may write itself, or a record of a loaded unit's data (which level
// code may only read, and services change for it). Null is refused without
// a warning, anything else with one.
bool EVENT_IsWritable(void* p, size_t size, const char* service);
// The pointer when its object may be read (a pointer to const) or written
// (any other), else null.
template <class T>
T* EVENT_Readable(T* p, const char* service, size_t size = sizeof(T)) {
    if constexpr (std::is_const_v<T>)
        return EVENT_IsReadable(p, size, service) ? p : nullptr;
    else
        return EVENT_IsWritable(p, size, service) ? p : nullptr;
}
// The record when it is one of the instance pool, else null (null without a
// warning). Light-weight records are refused too: they end before the fields
// that only full instances have.
Instance* EVENT_Instance(Instance* instance, const char* service);
// The record when it is one of the instance pool or of the light-weight pool.
Instance* EVENT_AnyInstance(Instance* instance, const char* service);
// The text when it lies wholly in that memory, its terminator included;
// null otherwise (null stays null without a warning).
const char* EVENT_Text(const char* text, const char* service);
// A name that becomes part of a file path: a readable text without a path
// separator, a drive colon or "..". Null is refused without a warning.
const char* EVENT_FileName(const char* name, const char* service);
// Copies a name into a buffer of size bytes; a longer one is cut with a
// warning. A name that is not a readable text (EVENT_Text) leaves the buffer
// empty and answers false.
bool EVENT_CopyName(char* out, size_t size, const char* name, const char* service);

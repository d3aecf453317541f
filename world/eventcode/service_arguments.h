#pragma once
#include <cstddef>
#include <cstdint>

// What level code hands to services is outside input: a pointer is read only
// when what it points at lies in the memory level code may use, and a name
// that becomes a file path stays inside the game's folders. A refusal warns,
// naming the service.

// Prints "WARNING: " and the formatted line on the debug output.
void EVENT_Warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether size bytes at p may be read; null is refused without a warning
// (services give null their own meaning), anything else outside with one.
bool EVENT_IsReadable(const void* p, size_t size, const char* service);
// The text when it lies wholly in that memory, its terminator included;
// null otherwise (null stays null without a warning).
const char* EVENT_Text(const char* text, const char* service);
// A name that becomes part of a file path: a readable text without a path
// separator, a drive colon or "..". Null is refused without a warning.
const char* EVENT_FileName(const char* name, const char* service);
// Copies a name into a buffer of size bytes; a longer one is cut with a
// warning.
void EVENT_CopyName(char* out, size_t size, const char* name, const char* service);

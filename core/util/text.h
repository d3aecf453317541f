#pragma once
#include <cstddef>
#include <cstdint>

// Names of units, objects and cinematics compare without regard to the case
// of ASCII letters. Both answer <0, 0 or >0 like strcmp; the second looks at
// no more than n bytes of either.
int UTIL_CompareNoCase(const char* a, const char* b);
int UTIL_CompareNoCaseN(const char* a, const char* b, size_t n);

// A whole decimal number that makes up the whole text (a leading '+' or '-'
// allowed) and lies from low to high. False, with the value untouched, for
// anything else: no digits, other characters, or a number out of the range
// however many digits it has.
bool UTIL_ParseWholeNumber(const char* text, int64_t low, int64_t high, int32_t* value);

// A name that may become part of a file path without leaving its folder: not
// null, and without a path separator ("/" or "\\"), a drive colon or "..".
bool UTIL_IsPlainFileName(const char* name);

#pragma once
#include <cstddef>

// Names of units, objects and cinematics compare without regard to the case
// of ASCII letters. Both answer <0, 0 or >0 like strcmp; the second looks at
// no more than n bytes of either.
int UTIL_CompareNoCase(const char* a, const char* b);
int UTIL_CompareNoCaseN(const char* a, const char* b, size_t n);

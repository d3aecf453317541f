/*
 * Compares names without regard to ASCII case, parses decimal numbers within a range and tests
 * file names for path parts.
 */
#include "core/util/text.h"

#include <cstring>

namespace {

int Lower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

}  // namespace

int UTIL_CompareNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // Compared as unsigned char, so bytes from 0x80 up sort after ASCII even where char is
        // signed.
        const int d = Lower(static_cast<unsigned char>(*a)) - Lower(static_cast<unsigned char>(*b));
        // With d equal to 0, a zero in a means that b ends here too.
        if (d != 0 || *a == 0) return d;
    }
}

int UTIL_CompareNoCaseN(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const int d = Lower(static_cast<unsigned char>(a[i])) - Lower(static_cast<unsigned char>(b[i]));
        if (d != 0 || a[i] == 0) return d;
    }
    return 0;
}

bool UTIL_ParseWholeNumber(const char* text, int64_t low, int64_t high, int32_t* value) {
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    if (!*text) return false;
    // Beyond this the number lies outside every range of 32-bit values.
    constexpr int64_t kBeyond = int64_t(1) << 33;
    int64_t magnitude = 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') return false;
        // Later digits are still checked but no longer added, so the magnitude stays below 10 *
        // 2^33 and cannot overflow.
        if (magnitude < kBeyond) magnitude = magnitude * 10 + (*text - '0');
    }
    const int64_t number = negative ? -magnitude : magnitude;
    if (number < low || number > high || number < INT32_MIN || number > INT32_MAX) return false;
    *value = int32_t(number);
    return true;
}

bool UTIL_IsPlainFileName(const char* name) {
    return name && !strpbrk(name, "/\\:") && !strstr(name, "..");
}

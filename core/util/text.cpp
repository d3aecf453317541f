#include "core/util/text.h"

namespace {

int Lower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

}  // namespace

int UTIL_CompareNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const int d = Lower(static_cast<unsigned char>(*a)) - Lower(static_cast<unsigned char>(*b));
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

#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// Cinematic data read from a span of bytes, never past its end: blocks and
// channel headers and records alike. Words lie little-endian, at any
// alignment.
struct CineBytes {
    const uint8_t* base;
    const uint8_t* end;
    const uint8_t* cursor;

    CineBytes(const void* data, size_t size)
        : base(static_cast<const uint8_t*>(data)), end(base + size), cursor(base) {}
    uint32_t Offset() const { return uint32_t(cursor - base); }
    size_t Left() const { return cursor < end ? size_t(end - cursor) : 0; }
    // Copies n bytes and moves past them; false, nothing read, when fewer
    // are left.
    bool Take(void* out, size_t n) {
        if (Left() < n) return false;
        memcpy(out, cursor, n);
        cursor += n;
        return true;
    }
};

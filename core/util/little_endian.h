/*
 * Builds and splits integers by shifting single bytes; the signed and float forms go through the
 * unsigned ones of the same width. No bounds are checked, so the caller must ensure that offset
 * plus width fits the buffer.
 */
#pragma once
#include <cstdint>
#include <cstring>

// Fields of byte images that are stored as they lie in files (saved games,
// profiles): little-endian whatever the host, at any alignment.

inline uint8_t LE_Get8(const uint8_t* base, uint32_t offset) {
    return base[offset];
}

inline uint16_t LE_Get16(const uint8_t* base, uint32_t offset) {
    const uint8_t* p = base + offset;
    return uint16_t(p[0] | p[1] << 8);
}

inline int16_t LE_GetS16(const uint8_t* base, uint32_t offset) {
    return int16_t(LE_Get16(base, offset));
}

inline uint32_t LE_Get32(const uint8_t* base, uint32_t offset) {
    const uint8_t* p = base + offset;
    // Widened before the shift: a promoted int would reach its sign bit with a top byte of 0x80 or
    // more.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline int32_t LE_GetS32(const uint8_t* base, uint32_t offset) {
    return int32_t(LE_Get32(base, offset));
}

inline float LE_GetFloat(const uint8_t* base, uint32_t offset) {
    const uint32_t bits = LE_Get32(base, offset);
    float value;
    // Copies the bit pattern; a pointer cast would break the aliasing rules.
    memcpy(&value, &bits, sizeof value);
    return value;
}

inline void LE_Put8(uint8_t* base, uint32_t offset, uint32_t value) {
    base[offset] = uint8_t(value);
}

// Keeps the low 16 bits only: 0x12345 is stored as 45 23.
inline void LE_Put16(uint8_t* base, uint32_t offset, uint32_t value) {
    uint8_t* p = base + offset;
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

inline void LE_Put32(uint8_t* base, uint32_t offset, uint32_t value) {
    uint8_t* p = base + offset;
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

inline void LE_PutFloat(uint8_t* base, uint32_t offset, float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    LE_Put32(base, offset, bits);
}

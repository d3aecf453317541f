#pragma once
#include <cstddef>
#include <cstdint>

// A texture block: a self-describing texel image, little-endian, whose texels
// follow the 24-byte header directly. Texture sections of resource files
// start with the same header.
constexpr uint32_t kTextureBlockMagic = 0x39444350;  // "PCD9"

// Flags: the axes that repeat (a clear bit clamps); the texture keeps the
// other bits. Bits 3 and 4 of a texture section's flags choose its texel
// encoding (render/port/texture_slots.h).
constexpr uint16_t kTextureWrapU = 0x1;
constexpr uint16_t kTextureWrapV = 0x2;
constexpr uint16_t kTextureWrapW = 0x4;

struct TextureBlockHeader {
    uint32_t magic;          // 0
    uint32_t format;         // 4: texel format
    uint32_t word8;          // 8: not read by the renderer (4 in the built-in blocks)
    uint32_t word12;         // 12: not read (0)
    uint16_t width;          // 16: level 0
    uint16_t height;         // 18
    uint8_t byte20;          // 20: not read (32)
    uint8_t levelsMinusOne;  // 21
    uint16_t flags;          // 22
};
static_assert(sizeof(TextureBlockHeader) == 24);
static_assert(offsetof(TextureBlockHeader, format) == 4);
static_assert(offsetof(TextureBlockHeader, width) == 16);
static_assert(offsetof(TextureBlockHeader, levelsMinusOne) == 21);
static_assert(offsetof(TextureBlockHeader, flags) == 22);

// The formats texture data may carry: the 32- and 16-bit colour formats,
// A8L8, A8 and DXT1 to DXT5.
bool TEXBLOCK_IsTexelFormat(uint32_t format);
// The most levels a size allows: halving both sides down to 1 by 1.
uint32_t TEXBLOCK_MaxLevels(uint32_t width, uint32_t height);
// Bytes of all levels, largest first, each halving width and height but not
// below 1; 0 for a format that is no texel format, a size of 0 or more
// levels than the size allows.
uint32_t TEXBLOCK_TexelBytes(uint32_t format, uint32_t width, uint32_t height, uint32_t levels);

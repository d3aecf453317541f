#pragma once
#include <cstdint>

// The mode word: the 32-bit draw state of every port primitive.
//   bits 0-10 texture slot, 11 wireframe, 12 alpha test off, 13-16 blend
//   mode, 17-19 shading class, 20 fog off, 21 cull clockwise, 22/23 wrap U/V,
//   29 stencil replace, 30 stencil equal with diffuse alpha, 31 alpha
//   reference 16.
enum ModeWordBit : uint32_t {
    MW_SLOT_MASK = 0x7FF,
    MW_WIREFRAME = 0x800,
    MW_NO_ALPHA_TEST = 0x1000,
    MW_BLEND_SHIFT = 13,
    MW_BLEND_MASK = 0x1E000,
    MW_CLASS_SHIFT = 17,
    MW_CLASS_MASK = 0xE0000,
    MW_NO_FOG = 0x100000,
    MW_CULL = 0x200000,
    MW_WRAP_U = 0x400000,
    MW_WRAP_V = 0x800000,
    MW_STENCIL_REPLACE = 0x20000000,
    MW_STENCIL_EQUAL = 0x40000000,
    MW_ALPHA_REF_16 = 0x80000000,
};
// The bits the apply compares.
constexpr uint32_t kModeWordApplied = 0xE0F1FFFF;

// Port draw flags (16 bits) of the list operations.
enum PortDrawFlag : uint32_t {
    DRAW_BLEND_MASK = 0x000F,
    DRAW_CULL = 0x0010,
    DRAW_KEY_65000 = 0x0040,
    DRAW_NO_FOG = 0x0080,
    DRAW_BIT30 = 0x0200,
    DRAW_BATCHED = 0x0400,
    DRAW_NO_ALPHA_TEST = 0x2000,
};
constexpr float kOverlayKey = 65000.0f;

inline uint32_t MW_BlendMode(uint32_t word) {
    return (word & MW_BLEND_MASK) >> MW_BLEND_SHIFT;
}
inline uint32_t MW_ShadingClass(uint32_t word) {
    return (word & MW_CLASS_MASK) >> MW_CLASS_SHIFT;
}

uint32_t GFX_MakeModeWord(int32_t slot, uint32_t flags);
// Sets only the device states whose bits changed since the last word.
void GFX_ApplyModeWord(uint32_t word);
void GFX_InvalidateModeWord();
// The device's colour-write mask is request & limit; its alpha-test enable
// likewise.
void GFX_SetColorWrite(uint32_t request);
void GFX_SetColorWriteLimit(uint32_t limit);
void GFX_SetAlphaTest(uint8_t request);
void GFX_SetAlphaTestLimit(uint8_t limit);
// Per byte: (a (4096 - w) + b w) >> 12.
uint32_t GFX_BlendColors(uint32_t a, uint32_t b, int32_t weight);
// The word as the debug menu's switches change it (untextured: no slot;
// wireframe: bit 11).
uint32_t GFX_DebugModeWord(uint32_t word);

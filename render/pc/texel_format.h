#pragma once
#include <cstdint>

// The texel formats textures are supplied in, and the substitute each gets
// when the device cannot store it (or a setting forbids it): texels are then
// converted on upload, DXT blocks decoded.

enum TexelChannel { TEXCH_A, TEXCH_R, TEXCH_G, TEXCH_B };

struct TexelFormat {
    uint32_t format;
    uint32_t masks[4];   // alpha, red, green, blue
    uint8_t shifts[4];   // position of each mask's lowest bit
    uint32_t scales[4];  // 16.16 factors from this format's channels to the substitute's
    uint8_t sizeClass;   // bytes per texel; DXT1 counts 2, DXT2 to DXT5 count 4
    TexelFormat* substitute;
};

// Bytes of one level in the format; formats without a fixed rule are sized
// by their bytes per texel; 0 for formats this system does not know.
uint32_t TEXFMT_LevelSize(uint32_t width, uint32_t height, uint32_t format);
// The descriptor of the format, or the table's terminating entry (format 0).
TexelFormat* TEXFMT_Find(uint32_t format);
// The substitute of the format's descriptor when it has one, else the
// descriptor.
TexelFormat* TEXFMT_Effective(uint32_t format);
// False when a setting forbids the format (32-bit formats, hardware DXT) or
// the device cannot store it as a texture.
bool TEXFMT_IsUsable(const TexelFormat* format);
// Takes a reference on the substitutes, choosing them when it is the first;
// a format nothing can stand in for is fatal.
void TEXFMT_Setup();
// Gives a reference back; the last one clears every substitute.
void TEXFMT_Release();
void TEXFMT_SetSubstitute(TexelFormat* source, TexelFormat* chosen);
// Converts n texels of the source format into its substitute.
void TEXFMT_Convert(const TexelFormat* source, void* destination, const void* texels, uint32_t n);
// True for DXT1 to DXT5.
bool TEXFMT_IsDxt(uint32_t format);

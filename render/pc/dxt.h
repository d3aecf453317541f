#pragma once
#include <cstdint>

// Software decoding of DXT1, DXT3 and DXT5 blocks (DXT2 as DXT3, DXT4 as
// DXT5) into A8R8G8B8, R5G6B5, A1R5G5B5 or A4R4G4B4 texels, for devices that
// cannot store the compressed formats. Endpoints are widened by plain
// shifting (0xFFFF gives 0xFFF8FCF8), not by copying their high bits.

// Decodes the blocks that hold bytes [firstByte, firstByte + byteCount) of a
// compressed image (image points at its first block) into a picture of the
// same size whose rows lie pitch bytes apart. Each block goes to its own
// place for any width; texels outside the image are not written. Other
// destination formats write nothing.
void DXT_DecodeBlocks(const uint8_t* image, uint32_t firstByte, uint32_t byteCount, uint32_t imageWidth,
                      uint32_t imageHeight, uint32_t destFormat, uint8_t* destination, uint32_t pitch, uint32_t fourCC);

// One block's parts; width and height are the visible texels, at most 4.
// The colour part writes whole texels (alpha zero unless opaque); the alpha
// parts then add their alpha.
void DXT_DecodeColourBlock(const uint8_t* block, uint32_t destFormat, uint8_t* destination, uint32_t pitch,
                           uint32_t width, uint32_t height, bool opaqueMode);
void DXT_DecodeExplicitAlphaBlock(const uint8_t* block, uint32_t destFormat, uint8_t* destination, uint32_t pitch,
                                  uint32_t width, uint32_t height);
void DXT_DecodeInterpolatedAlphaBlock(const uint8_t* block, uint32_t destFormat, uint8_t* destination, uint32_t pitch,
                                      uint32_t width, uint32_t height);

// The four colours of a colour part as destination texels; opaqueMode is DXT1
// decoding (three colours and transparent black when c0 <= c1).
void DXT_ColourPalette(const uint8_t* block, uint32_t destFormat, bool opaqueMode, uint32_t palette[4]);
// The eight alphas of an interpolated alpha part.
void DXT_AlphaPalette(const uint8_t* block, uint8_t alphas[8]);

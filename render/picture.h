#pragma once
#include <cstdint>

constexpr uint32_t kPictureMagic = 0x494D4721;  // "!GMI" in memory order
constexpr int kPictureTileSlots = 16;

// A picture loaded for drawing on the screen. Every picture is one tile of
// its own size, so columns and rows are 1.
struct Picture {
    uint32_t magic;
    int32_t columns;
    int32_t rows;
    int32_t format;  // 0 A1R5G5B5, 1 R5G6B5, 2 A4R4G4B4, 3 A8R8G8B8
    int32_t width;
    int32_t height;
    int32_t tileWidth;
    int32_t tileHeight;
    int32_t texelShift;                    // 2 for 4-byte texels, else 1
    int32_t tileSlots[kPictureTileSlots];  // row x 4 + column; entry 0 is the picture's slot
};

// The picture file: little-endian 32-bit fields, texels from the data offset,
// width x height of them, 4 bytes each for format 3 and 2 bytes otherwise,
// rows top to bottom.
struct PictureFileHeader {
    uint32_t unused0;
    uint32_t dataOffset;
    uint32_t unused8;
    uint32_t format;
    uint32_t unused16;
    uint32_t width;
    uint32_t height;
};
static_assert(sizeof(PictureFileHeader) == 28);

// Reads the picture file "<data prefix><name>.raw" through the current file
// system and builds a picture of its size and format. A file that cannot be
// read, or whose texels do not fit in it, is a warning and gives null.
Picture* SKUTEX_LoadImage(const char* name);
// A full-screen picture from a picture file already in memory (splash
// screens); null when the bytes do not hold one.
Picture* SKUTEX_LoadTexture(const void* image, uint32_t size);
// Null is ignored.
void SKUTEX_FreeTexture(const Picture* picture);

// Draws the picture into the rectangle whose corner and size are fractions
// of the screen ((0, 0, 1, 1) is the whole screen). Colour channels and alpha
// are fractions, 1.0 full intensity; alpha -1 draws without blending. A
// record that is not a picture is a fatal error.
void SKUTEX_DrawTexture(const Picture* picture, float x, float y, float width, float height, float depth, float blue,
                        float green, float red, float alpha, bool batched);

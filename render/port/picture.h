#pragma once
#include <cstdint>

constexpr uint32_t kPictureMagic = 0x494D4721;  // "!GMI" in memory order
constexpr int kPictureTileSlots = 16;

struct PortInputVertex;

// A picture: a picture file turned into a texture slot and drawn as a
// textured quad. The tile size is the picture's own, so there is one tile.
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
    // Per tile the quad's corners (top-left, top-right, bottom-left,
    // bottom-right, 32 bytes each) with their texture extents.
    float tileQuads[kPictureTileSlots][4][8];
};

// The picture file: little-endian 32-bit fields, texels from the data offset,
// width x height of them, 4 bytes each for format 3 and 2 otherwise, rows
// top to bottom.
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

// Reads "<data prefix><name>.raw" whole; a missing or bad file is fatal
// ("Unable to load image: %s").
Picture* SKUTEX_LoadImage(const char* name);
// A picture from a file already in memory; null when the bytes do not hold
// one: texels inside the file, format 0 to 3, sizes 1 to the device's limit.
Picture* SKUTEX_LoadFromMemory(const void* file, uint32_t size);
// The record and its slot's texture of that size and format.
Picture* SKUTEX_LoadTexture(int32_t width, int32_t height, int32_t texelShift, int32_t format);
void SKUTEX_UploadImage(Picture* picture, const void* texels);
// x, y, width, height are fractions of the screen ((0, 0, 1, 1) the whole
// screen); channels 0 to just under 2 (1.0 full); alpha -1 opaque. A
// record that is not a picture is fatal.
void SKUTEX_DrawTexture(const Picture* picture, float x, float y, float width, float height, float depth, float blue,
                        float green, float red, float alpha, bool batched);
void SKUTEX_DrawTextureSimple(const Picture* picture, float x, float y, float width, float height, float depth,
                              float blue, float green, float red);
void SKUTEX_GetSize(const Picture* picture, int32_t* width, int32_t* height);
int32_t SKUTEX_GetTileSlot(const Picture* picture, int32_t tile);
// Null is ignored.
void SKUTEX_FreeTexture(const Picture* picture);

// One full-screen quad of slot 0 in the colour (opaque when its alpha byte
// is 0x80, else blended), batched.
void GFX_FillScreen(float depth, uint32_t colour);
struct UIScreen;
// Shows the picture name_1 over the whole screen, with the screen (when
// given) drawn over it, until input action 58 is pressed, mouse button 1 is
// pressed or the program must quit; then frees the picture and closes the
// screen when it is the top one.
void PIC_ShowSequence(const char* name, UIScreen* screen);
// The port's screen fade with no hold.
void FX_StartScreenFade(int32_t percent, int32_t frames);

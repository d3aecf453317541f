/*
 * Turns picture files into small records of size and format, and draws such a record as one
 * textured quad. Loading by name reads the whole file, passes the bytes to the in-memory loader
 * and frees them again, since the record keeps no pointer into them. Drawing checks the record's
 * magic number, converts screen fractions to the -1 to 1 range and packs the colour for the quad
 * list.
 */
#include "render/picture.h"

#include <cstdio>
#include <cstring>

#include "core/files/file_system.h"
#include "core/memory/allocator.h"
#include "platform/host/host.h"
#include "platform/pc/fatal_error.h"
#include "render/quad_list.h"

namespace {

uint32_t Channel(float value) {
    // Full intensity is 128, so 0.5 gives 64 and 1.0 gives 0x80. The value is masked, not clamped:
    // 2.0 would give 256 and end as 0.
    return uint32_t(int32_t(value * 128.0f)) & 0xFF;
}

constexpr uint32_t kFormatA8R8G8B8 = 3;

void WarnImage(const char* name) {
    char line[160];
    snprintf(line, sizeof line, "Unable to load image: %s\n", name);
    HOST_DebugOutput(line);
}

}  // namespace

// The texels wait for the texture slots; until then every picture draws
// with slot 0.
Picture* SKUTEX_LoadTexture(const void* image, uint32_t size) {
    PictureFileHeader header{};
    if (!image || size < sizeof header) return nullptr;
    // Copied out because the image pointer may have any alignment.
    memcpy(&header, image, sizeof header);
    const uint64_t texel = header.format == kFormatA8R8G8B8 ? 4 : 2;
    const uint64_t bytes = uint64_t(header.width) * header.height * texel;
    // The upper bounds let both sides fit int32_t and also keep the sum in 64 bits: two sides of
    // 0x7FFFFFFF times 4, plus any 32-bit offset, still do not wrap.
    const bool valid = header.format <= kFormatA8R8G8B8 && header.width > 0 && header.height > 0 &&
                       header.width <= 0x7FFFFFFF && header.height <= 0x7FFFFFFF &&
                       uint64_t(header.dataOffset) + bytes <= size;
    if (!valid) return nullptr;
    Picture* picture = static_cast<Picture*>(MEM_Alloc(sizeof(Picture)));
    // Clearing the record also sets all its tile slots to 0.
    memset(picture, 0, sizeof *picture);
    picture->magic = kPictureMagic;
    picture->columns = 1;
    picture->rows = 1;
    picture->format = int32_t(header.format);
    picture->width = picture->tileWidth = int32_t(header.width);
    picture->height = picture->tileHeight = int32_t(header.height);
    picture->texelShift = header.format == kFormatA8R8G8B8 ? 2 : 1;
    return picture;
}

Picture* SKUTEX_LoadImage(const char* name) {
    char path[kFileDataPrefixSize + 128];
    snprintf(path, sizeof path, "%s%s.raw", FILE_GetDataPrefix(), name);
    FileSystem* fileSystem = FILE_GetFileSystem();
    const uint32_t size = fileSystem ? fileSystem->Size(path) : 0;
    char* file = fileSystem ? FILE_ReadWholeFile(path, nullptr, fileSystem) : nullptr;
    // An unread file arrives as null with size 0, which the loader refuses, so both kinds of
    // failure meet in the one warning below.
    Picture* picture = SKUTEX_LoadTexture(file, file ? size : 0);
    if (file) MEM_Free(file);
    if (!picture) WarnImage(name);
    return picture;
}

void SKUTEX_FreeTexture(const Picture* picture) {
    if (picture) MEM_Free(const_cast<Picture*>(picture));
}

// The device texture has the picture's own size here, so the one tile spans
// the rectangle exactly.
void SKUTEX_DrawTexture(const Picture* picture, float x, float y, float width, float height, float depth, float blue,
                        float green, float red, float alpha, bool batched) {
    const bool opaque = alpha == -1.0f;
    const uint32_t colour =
        Channel(red) | Channel(green) << 8 | Channel(blue) << 16 | (opaque ? 0x80u : Channel(alpha)) << 24;
    if (!picture || picture->magic != kPictureMagic) PC_FatalError("SKUTEX_DrawTexture: Illegal image-handle given!\n");

    // A fraction f becomes 2f - 1: x 0.25 with width 0.5 runs from -0.5 to 0.5.
    const float left = 2.0f * x - 1.0f;
    const float top = 2.0f * y - 1.0f;
    const float spanX = 2.0f * width;
    const float spanY = 2.0f * height;
    QuadVertex quad[kQuadVertexCount] = {};
    for (int corner = 0; corner < kQuadVertexCount; ++corner) {
        // Bit 0 of the corner number picks the horizontal side and bit 1 the vertical one, so
        // corner 2 has u 0 and v 1.
        const float u = float(corner & 1);
        const float v = float(corner >> 1);
        quad[corner] = QuadVertex{left + u * spanX, top + v * spanY, depth, colour, u, v, {0, 0}};
    }
    const uint32_t flags = (batched ? QUAD_BATCHED : 0) | (opaque ? 0 : QUAD_ALPHA_BLEND);
    GFX_DrawQuadList(flags, picture->tileSlots[0], quad, 1);
}

#include "platform/host/png_file.h"

#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/host/user_files.h"

bool HOST_WritePng(const char* path, const uint32_t* texels, uint32_t width, uint32_t height) {
    if (!width || !height) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    // 0xAARRGGBB words are blue, green, red, alpha in memory.
    image.format = PNG_FORMAT_BGRA;
    // Encoded in memory and written as a whole beside the path: the library's
    // own file writer opens the path as it is and removes it on a failure.
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, texels, int32_t(width * 4), nullptr) || size > UINT32_MAX)
        return false;
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, texels, int32_t(width * 4), nullptr)) return false;
    return HOST_ReplaceFile(path, bytes.data(), uint32_t(size));
}

const char* HOST_GetScreenshotPath() {
    const char* path = getenv("HALCYRA_SCREENSHOT");
    return path && *path ? path : nullptr;
}

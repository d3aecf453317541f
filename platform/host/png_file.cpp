#include "platform/host/png_file.h"

#include <png.h>

#include <cstdlib>

bool HOST_WritePng(const char* path, const uint32_t* texels, uint32_t width, uint32_t height) {
    if (!width || !height) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    // 0xAARRGGBB words are blue, green, red, alpha in memory.
    image.format = PNG_FORMAT_BGRA;
    return png_image_write_to_file(&image, path, 0, texels, int32_t(width * 4), nullptr) != 0;
}

bool HOST_ReadPng(const char* path, std::vector<uint32_t>* texels, uint32_t* width, uint32_t* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    image.format = PNG_FORMAT_BGRA;
    texels->assign(size_t(image.width) * image.height, 0);
    if (!png_image_finish_read(&image, nullptr, texels->data(), int32_t(image.width * 4), nullptr)) {
        png_image_free(&image);
        return false;
    }
    *width = image.width;
    *height = image.height;
    return true;
}

const char* HOST_GetScreenshotPath() {
    const char* path = getenv("HALCYRA_SCREENSHOT");
    return path && *path ? path : nullptr;
}

#pragma once
#include <cstdint>

// PNG files of 0xAARRGGBB texels, the top row first (screenshots and test
// pictures).
bool HOST_WritePng(const char* path, const uint32_t* texels, uint32_t width, uint32_t height);

// HALCYRA_SCREENSHOT: the file the last frame shown before the program ends
// goes to; null when unset or empty.
const char* HOST_GetScreenshotPath();

#pragma once
#include <cstdint>
#include <vector>

// Builds a picture file (.raw): the header, then the texels at the data
// offset, 4 bytes each for format 3 and 2 bytes otherwise. The texels are
// given whole; an empty vector writes zeros.
std::vector<uint8_t> PICTURE_Write(uint32_t width, uint32_t height, uint32_t format,
                                   const std::vector<uint8_t>& texels = {});

/*
 * Lays a header and the texels after it into one buffer that can be written out as a picture file.
 */
#include "tools/render/picture_writer.h"

#include <algorithm>
#include <cstring>

#include "render/port/picture.h"

std::vector<uint8_t> PICTURE_Write(uint32_t width, uint32_t height, uint32_t format,
                                   const std::vector<uint8_t>& texels) {
    PictureFileHeader header{};
    header.dataOffset = sizeof header;
    header.format = format;
    header.width = width;
    header.height = height;
    const size_t texelBytes = size_t(width) * height * (format == 3 ? 4 : 2);
    std::vector<uint8_t> bytes(sizeof header + texelBytes, 0);
    memcpy(bytes.data(), &header, sizeof header);
    // Too few texels leave a tail of zeros and surplus ones are cut, so the size always agrees
    // with the header.
    if (!texels.empty()) memcpy(bytes.data() + sizeof header, texels.data(), std::min(texels.size(), texelBytes));
    return bytes;
}

// Texels in every format textures are supplied in, on a card that stores
// only A8R8G8B8 and A4R4G4B4: the device texture converts them, or decodes
// the DXT blocks, into its substitute, for whole and partial writes and
// every level. The input's first 8 bytes choose the texture: width and
// height (1 to 256), the format, the levels and where a partial write
// starts; the rest are the texels.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/util/little_endian.h"
#include "render/pc/device_manager.h"
#include "render/pc/device_texture.h"
#include "render/pc/texel_format.h"
#include "tests/fuzz/fuzz_device.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

const uint32_t kFormats[] = {HOST_FMT_A8R8G8B8, HOST_FMT_X8R8G8B8, HOST_FMT_R5G6B5, HOST_FMT_X1R5G5B5,
                             HOST_FMT_A1R5G5B5, HOST_FMT_A4R4G4B4, HOST_FMT_A8,     HOST_FMT_A8L8,
                             HOST_FMT_DXT1,     HOST_FMT_DXT2,     HOST_FMT_DXT3,   HOST_FMT_DXT4,
                             HOST_FMT_DXT5};
constexpr uint32_t kFormatCount = sizeof kFormats / sizeof kFormats[0];
constexpr size_t kHead = 8;

std::vector<uint8_t>* g_texels;

}  // namespace

void FUZZ_Start() {
    RecordAdapter adapter = RECORD_DefaultAdapter();
    adapter.textureFormats = {HOST_FMT_A8R8G8B8, HOST_FMT_A4R4G4B4};
    FUZZ_StartRecordingDevice(adapter);
    g_texels = new std::vector<uint8_t>;
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    if (size < kHead) return;
    const uint32_t width = 1 + LE_Get16(data, 0) % 256;
    const uint32_t height = 1 + LE_Get16(data, 2) % 256;
    const uint32_t format = kFormats[data[4] % kFormatCount];
    const uint32_t levels = 1 + data[5] % 4;
    PCDeviceTexture texture(width, height, format, levels, TEXKIND_STATIC, 18);
    const uint32_t total = texture.TotalSize();
    g_texels->assign(total, 0);
    memcpy(g_texels->data(), data + kHead, std::min<size_t>(size - kHead, total));
    texture.SetTexels(g_texels->data());
    // A later write of part of the texels, as streaming updates do.
    const uint32_t offset = total ? LE_Get16(data, 6) % total : 0;
    texture.WriteTexels(g_texels->data() + offset, offset, total - offset);
}

void FUZZ_Finish(const char*) {
}

void FUZZ_WriteSeeds() {
    auto seed = [](const char* name, uint16_t width, uint16_t height, uint8_t format, uint8_t levels, uint32_t bytes) {
        std::vector<uint8_t> file(kHead + bytes);
        LE_Put16(file.data(), 0, uint16_t(width - 1));
        LE_Put16(file.data(), 2, uint16_t(height - 1));
        file[4] = format;
        file[5] = uint8_t(levels - 1);
        LE_Put16(file.data(), 6, 16);
        for (uint32_t i = 0; i < bytes; ++i) file[kHead + i] = uint8_t(i * 37 + 11);
        FUZZ_WriteSeed(name, file);
    };
    seed("565-8x8.tex", 8, 8, 2, 1, 8 * 8 * 2);
    seed("dxt1-8x4-two-levels.tex", 8, 4, 8, 2, 16 + 8 + 8);
    seed("dxt5-5x7.tex", 5, 7, 12, 1, 4 * 16);
    seed("a8-3x3.tex", 3, 3, 6, 1, 9);
}

// Texture blocks handed to the renderer: the header is checked against the
// block's length, the texture made and its levels copied, then released at
// the frame's end.
#include <cstring>

#include "core/memory/allocator.h"
#include "render/pc/device_manager.h"
#include "render/pc/pc_texture.h"
#include "render/pc/render_device.h"
#include "tests/fuzz/fuzz_device.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/render/texture_writer.h"

namespace {

PCRenderDevice* g_renderer;

}  // namespace

void FUZZ_Start() {
    FUZZ_StartRecordingDevice();
    g_renderer = PCRenderDevice::Create(nullptr, 64, 64, false);
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    // The renderer takes blocks of the global allocator.
    void* block = MEM_Alloc(uint32_t(size ? size : 1));
    memcpy(block, data, size);
    PCTexture* texture = g_renderer->CreatePCTexture(block, uint32_t(size));
    texture->GetSize();
    texture->GetFormatClass();
    texture->Release();
}

void FUZZ_Finish(const char*) {
    // Releases what the input made (a damaged block's half-made texture
    // stays on the renderer's list until it goes).
    g_renderer->EndFrame();
}

void FUZZ_WriteSeeds() {
    auto seed = [](const char* name, TextureDesc desc) { FUZZ_WriteSeed(name, TEXKIT_Block(desc)); };
    TextureDesc white;
    white.texels = {0xFF, 0xFF, 0xFF, 0xFF};
    seed("white-1x1.pcd", white);
    TextureDesc dxt1;
    dxt1.format = HOST_FMT_DXT1;
    dxt1.width = dxt1.height = 2;
    dxt1.flags = 3;
    dxt1.texels.assign(8, 0x9C);
    seed("dxt1-2x2.pcd", dxt1);
    TextureDesc dxt5;
    dxt5.format = HOST_FMT_DXT5;
    dxt5.width = dxt5.height = 16;
    dxt5.levels = 5;
    dxt5.texels.assign(256 + 64 + 16 + 16 + 16, 0x27);
    seed("dxt5-16x16-five-levels.pcd", dxt5);
    TextureDesc wide;
    wide.format = 25;  // A1R5G5B5
    wide.width = 32;
    wide.height = 2;
    wide.levels = 6;
    wide.texels.assign(128 + 32 + 8 + 4 + 2 + 2, 0x81);
    seed("1555-32x2-six-levels.pcd", wide);
}

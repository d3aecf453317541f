// Full-screen pictures (".raw" files of the data folder: the cursor, splash
// screens): read whole through the file system, checked and made into a
// picture with its slot texture on a recording device; a bad file is fatal.
#include "core/files/file_system.h"
#include "render/port/picture.h"
#include "render/port/texture_slots.h"
#include "tests/fuzz/fuzz_device.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/render/picture_writer.h"

void FUZZ_Start() {
    FILE_SetDataPrefix("pc-w\\");
    FUZZ_UseMemoryFiles();
    FUZZ_StartRecordingDevice();
    GFX_InitTextureSlots();
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    FUZZ_PutFile("pc-w\\splash.raw", data, size);
    SKUTEX_FreeTexture(SKUTEX_LoadImage("splash"));
}

void FUZZ_Finish(const char* fatal) {
    if (fatal) FUZZ_RenewFileLoader();
    FUZZ_ClearFiles();
}

void FUZZ_WriteSeeds() {
    FUZZ_WriteSeed("8888-4x2.raw", PICTURE_Write(4, 2, 3, std::vector<uint8_t>(4 * 2 * 4, 0x80)));
    FUZZ_WriteSeed("4444-3x3.raw", PICTURE_Write(3, 3, 2, std::vector<uint8_t>(3 * 3 * 2, 0x7F)));
}

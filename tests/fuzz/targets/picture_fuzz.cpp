// Full-screen pictures (".raw" files of the data folder: the cursor, splash
// screens): read whole through the file system and made into a picture.
#include "core/files/file_system.h"
#include "render/picture.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/render/picture_writer.h"

void FUZZ_Start() {
    FILE_SetDataPrefix("pc-w\\");
    FUZZ_UseMemoryFiles();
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

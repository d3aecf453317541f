// Stream images: the input is an image as a unit's data holds one (a
// 2048-byte header and chunks), compacted in place and played as a
// CinePlayback read directly from it.
#include <cstring>

#include "cine/cine_player.h"
#include "cine/cinematics.h"
#include "cine/playback.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/cine/cine_writer.h"

namespace {

uint8_t* s_image;

}  // namespace

void FUZZ_Start() {
    QENCine_Init();
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    s_image = new uint8_t[size ? size : 1];
    if (size) memcpy(s_image, data, size);
    CINE_StartPlayback("fuzz", 1, false, true, 0, s_image, size);
    for (int i = 0; i < 8 && CINE_GetCurrentPlayback(); ++i) CINE_ServiceCurrentPlayback();
    CINE_StopCurrentPlayback();
}

void FUZZ_Finish(const char*) {
    CINE_StopCurrentPlayback();
    delete[] s_image;
    s_image = nullptr;
}

void FUZZ_WriteSeeds() {
    CineKitChannel c;
    c.cameraCount = 1;
    for (int32_t f = 0; f < 4; ++f) c.frames.push_back({f, std::vector<float>(11, float(f)), "0 line\r"});
    FUZZ_WriteSeed("image", CINEKIT_StreamImage(c, 120, false, MULCHUNK_SKIP));
    FUZZ_WriteSeed("shared", CINEKIT_StreamImage(c, 120, true));
}

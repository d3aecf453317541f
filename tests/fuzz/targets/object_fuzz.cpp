// Object data: the pendulum's file (models, segments, animations with their
// frame events and anim-graph programs), loaded through the object tracker
// as the start unit asks for it, and checked when it arrives.
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/fuzz_world.h"
#include "tools/demo/demo_data.h"

namespace {

constexpr char kPath[] = "PC-W\\pendulum.drm";

}  // namespace

void FUZZ_Start() {
    FUZZ_StartWorld();
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    FUZZ_ServeWorld(kPath, data, size);
    FUZZ_LoadStartUnit(kDemoStartUnit);
}

void FUZZ_Finish(const char* fatal) {
    FUZZ_ResetWorld(fatal);
}

void FUZZ_WriteSeeds() {
    FUZZ_WriteSeed("pendulum.drm", FUZZ_WorldFile(kPath));
    FUZZ_WriteSeed("crate.drm", FUZZ_WorldFile("PC-W\\crate.drm"));
    FUZZ_WriteSeed("nyra.drm", FUZZ_WorldFile("PC-W\\nyra.drm"));
}

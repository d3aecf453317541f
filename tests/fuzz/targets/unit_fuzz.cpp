// Unit data: the start unit's file, checked when it arrives, then linked
// (portals, signals, level code, markers and waves) with its objects loaded.
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/fuzz_world.h"
#include "tools/demo/demo_data.h"
#include "tools/eventcode/module_writer.h"
#include "tools/units/unit_writer.h"

namespace {

constexpr char kPath[] = "PC-W\\demo_hall.drm";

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
    FUZZ_WriteSeed("demo-hall.drm", FUZZ_WorldFile(kPath));
    FUZZ_WriteSeed("demo-yard.drm", FUZZ_WorldFile("PC-W\\demo_yard.drm"));
}

// The force-feedback library "padshocklib.tfb": read at start-up from the
// data folder, then every effect it names is played to its end.
#include <cstring>

#include "core/files/file_system.h"
#include "platform/pc/force_feedback.h"
#include "platform/pc/padshock_format.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/input/padshock_writer.h"

namespace {

constexpr char kPath[] = "pc-w\\padshocklib.tfb";

// The names the loaded library's directory holds, as the game would ask
// for them.
void PlayEveryEffect(const uint8_t* data, size_t size) {
    if (size < sizeof(PadShockHeader)) return;
    PadShockHeader header;
    memcpy(&header, data, sizeof header);
    for (uint32_t i = 0; i < header.effectCount && i < 8; ++i) {
        PadShockDirectoryEntry entry;
        memcpy(&entry, data + sizeof header + i * sizeof entry, sizeof entry);
        char name[kPadShockNameSize];
        memcpy(name, data + entry.effectOffset + offsetof(PadShockEffect, name), sizeof name);
        const int32_t handle = PADSHOCK_Create(0, name, nullptr);
        PADSHOCK_Start(handle);
        PADSHOCK_SetRate(handle, 1.5f);
    }
    for (int step = 0; step < 40; ++step) PADSHOCK_Update(1.0f / 15.0f);
    PADSHOCK_StopAll(true);
    for (int step = 0; step < 10; ++step) PADSHOCK_Update(0.5f);
}

}  // namespace

void FUZZ_Start() {
    FILE_SetDataPrefix("pc-w\\");
    FUZZ_UseMemoryFiles();
    PADSHOCK_Enable();
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    FUZZ_PutFile(kPath, data, size);
    PADSHOCK_Init();
    // Only a library the loader takes is played: its directory is then known
    // to be sound.
    PadShockLibrary* taken = PADSHOCK_LoadLibrary(data, uint32_t(size));
    if (!taken) return;
    PADSHOCK_FreeLibrary(taken);
    PlayEveryEffect(data, size);
}

void FUZZ_Finish(const char* fatal) {
    if (fatal) FUZZ_RenewFileLoader();
    PADSHOCK_Shutdown();
    FUZZ_ClearFiles();
}

void FUZZ_WriteSeeds() {
    PadShockWriterTrack linear;
    linear.points = {{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 0.0f}};
    PadShockWriterTrack step;
    step.type = PADSHOCK_TRACK_STEP;
    step.points = {{0.0f, 0.7f}, {0.5f, 0.2f}};
    std::vector<PadShockWriterEffect> effects(3);
    effects[0].name = "thud";
    effects[0].tracks = {step};
    effects[1].name = "engine";
    effects[1].loop = true;
    effects[1].loopStart = 0.5f;
    effects[1].loopEnd = 1.0f;
    effects[1].tracks = {linear};
    effects[2].name = "Ramp";
    effects[2].tracks = {linear, step};
    std::vector<uint8_t> bytes;
    std::string error;
    PADSHOCK_WriteLibrary(effects, &bytes, &error);
    FUZZ_WriteSeed("three-effects.tfb", bytes);
    effects.resize(1);
    PADSHOCK_WriteLibrary(effects, &bytes, &error);
    FUZZ_WriteSeed("one-effect.tfb", bytes);
}

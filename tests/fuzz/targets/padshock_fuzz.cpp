// The force-feedback library "padshocklib.tfb": read at start-up from the
// data folder, then every effect it names is played, on a scripted pad, to
// its end.
#include <cstring>
#include <vector>

#include "core/files/file_system.h"
#include "platform/pc/force_feedback.h"
#include "platform/pc/input_devices.h"
#include "platform/pc/padshock_format.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/platform/pc/fake_host_input.h"
#include "tools/input/padshock_writer.h"

namespace {

constexpr char kPath[] = "pc-w\\padshocklib.tfb";

FakeHostInput* s_host;

bool AnyActive() {
    for (const PadShockPad& pad : g_padShockPads)
        for (const PadShockSlot& slot : pad.slots)
            if (slot.active) return true;
    return false;
}

// The names the loaded library's directory holds, as the game would ask
// for them; every other effect first runs backwards for a while.
void PlayEveryEffect(const uint8_t* data, size_t size) {
    if (size < sizeof(PadShockHeader)) return;
    PadShockHeader header;
    memcpy(&header, data, sizeof header);
    std::vector<int32_t> handles;
    for (uint32_t i = 0; i < header.effectCount && i < 8; ++i) {
        PadShockDirectoryEntry entry;
        memcpy(&entry, data + sizeof header + i * sizeof entry, sizeof entry);
        char name[kPadShockNameSize];
        memcpy(name, data + entry.effectOffset + offsetof(PadShockEffect, name), sizeof name);
        const int32_t handle = PADSHOCK_Create(0, name, nullptr);
        PADSHOCK_Start(handle);
        PADSHOCK_SetRate(handle, i % 2 ? -0.5f : 1.5f);
        handles.push_back(handle);
    }
    for (int step = 0; step < 40; ++step) PADSHOCK_Update(1.0f / 15.0f);
    for (int32_t handle : handles) PADSHOCK_SetRate(handle, 1.5f);
    PADSHOCK_StopAll(true);
    // Released, an effect ends at the last point of a track that drives a
    // motor: steps that double reach any time a float holds. One without
    // such a track plays until it is stopped.
    float step = 0.5f;
    for (int i = 0; i < 300 && AnyActive(); ++i, step *= 2.0f) PADSHOCK_Update(step);
    PADSHOCK_StopAll(false);
}

}  // namespace

void FUZZ_Start() {
    FILE_SetDataPrefix("pc-w\\");
    FUZZ_UseMemoryFiles();
    PADSHOCK_Enable();
    s_host = new FakeHostInput;
    s_host->PlugPad(0);
    INPUT_SetHostInput(s_host);
    INPUT_Init();
    INPUT_Rescan();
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
    // Tracks of one point, and levels far outside the motors' range.
    PadShockWriterTrack lone;
    lone.type = PADSHOCK_TRACK_STEP;
    lone.points = {{1.0f, -1e30f}};
    PadShockWriterTrack high;
    high.points = {{3.0f, 1e30f}};
    high.scale = 1e30f;
    effects.resize(2);
    effects[0].name = "lone";
    effects[0].tracks = {lone, high};
    effects[1].name = "wide";
    effects[1].tracks = {high};
    PADSHOCK_WriteLibrary(effects, &bytes, &error);
    FUZZ_WriteSeed("single-points.tfb", bytes);
}

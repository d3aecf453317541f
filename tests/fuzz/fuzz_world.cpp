/*
 * Packs the demo world once, then serves it afresh for each input with one file optionally
 * replaced. The calls go in order: FUZZ_StartWorld, then for each input FUZZ_ServeWorld,
 * FUZZ_LoadStartUnit and FUZZ_ResetWorld, which also clears the served files.
 */
#include "tests/fuzz/fuzz_world.h"

#include <map>

#include "platform/pc/pc_main.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_sections.h"
#include "tests/world/units/world_reset.h"
#include "tools/archive/archive_writer.h"
#include "tools/demo/demo_data.h"
#include "tools/units/world_kit.h"

namespace {

// The files the data kit packs for the world, by archive name.
std::map<std::string, std::vector<uint8_t>>& WorldFiles() {
    // Lives as long as the process, because FUZZ_PutFile keeps pointers into these vectors.
    static std::map<std::string, std::vector<uint8_t>> files;
    if (files.empty()) {
        ArchiveWriter archive;
        std::string error;
        WORLDKIT_Add(DEMO_World(), &archive, &error);
        for (const ArchiveInput& input : archive.GetInputs()) files[input.name] = input.data;
    }
    return files;
}

}  // namespace

void FUZZ_StartWorld() {
    FILE_SetDataFolder("PC-W");
    FUZZ_UseMemoryFiles();
    worldtest::ResetTracker();
    INSTANCE_InitPool();
    WorldFiles();
}

void FUZZ_ServeWorld(const char* replacedName, const uint8_t* data, size_t size) {
    for (const auto& [name, bytes] : WorldFiles()) FUZZ_PutFile(name.c_str(), bytes.data(), bytes.size());
    // Comes after the loop so that it overwrites the entry of the same name.
    if (replacedName) FUZZ_PutFile(replacedName, data, size);
}

void FUZZ_LoadStartUnit(const char* name) {
    STREAM_LoadObjectLists();
    STREAM_LoadUnit(name, nullptr, 1);
    FUZZ_PumpFiles();
}

// As a test's world is emptied; files a fatal error stopped half-way are
// dropped as FUZZ_UnloadSectionFiles says.
void FUZZ_ResetWorld(const char* fatal) {
    worldtest::DropUnitsAndObjects();
    FUZZ_UnloadSectionFiles(fatal);
    worldtest::FreeWorldLists();
    worldtest::ResetTracker();
    INSTANCE_InitPool();
    // Renewing carries the file table over to the new device, so the files are cleared afterwards.
    if (fatal) FUZZ_RenewFileLoader();
    FUZZ_ClearFiles();
}

std::vector<uint8_t> FUZZ_WorldFile(const std::string& name) {
    return WorldFiles()[name];
}

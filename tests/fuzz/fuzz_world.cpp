#include "tests/fuzz/fuzz_world.h"

#include <map>

#include "core/game_variables.h"
#include "core/resources/section_file.h"
#include "platform/pc/pc_main.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_sections.h"
#include "tools/archive/archive_writer.h"
#include "tools/demo/demo_data.h"
#include "tools/units/world_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/object_names.h"
#include "world/units/enter_units.h"
#include "world/units/object_lists.h"
#include "world/units/object_tracker.h"
#include "world/units/signals.h"
#include "world/units/stream_units.h"

namespace {

std::map<std::string, std::vector<uint8_t>>& WorldFiles() {
    static std::map<std::string, std::vector<uint8_t>> files;
    if (files.empty()) {
        const WorldKit kit = DEMO_World();
        std::string error;
        std::vector<uint8_t> bytes;
        for (const UnitDesc& unit : kit.units)
            if (UNIT_Build(unit).Write(&bytes, &error)) files[WORLDKIT_DataName(kit.edition, unit.name)] = bytes;
        std::vector<std::pair<int32_t, std::string>> names;
        for (const ObjectDesc& object : kit.objects) {
            if (OBJFILE_Build(object).Write(&bytes, &error))
                files[WORLDKIT_DataName(kit.edition, object.name)] = bytes;
            names.emplace_back(object.id, object.name);
        }
        const std::string folder = "\\ZOVE\\" + kit.edition + "\\";
        const std::string text = OBJNAMES_Build(names);
        files[folder + "objectlist.txt"] = std::vector<uint8_t>(text.begin(), text.end());
        files[folder + "objlist.dat"] = OBJLIST_Build(kit.rows);
    }
    return files;
}

void ResetTracker() {
    g_gameTracker.currentUnitId = -1;
    g_gameTracker.unitName[0] = 0;
    g_gameTracker.drawUnitData = nullptr;
    g_gameTracker.drawCount = 0;
    g_gameTracker.playerInstance = nullptr;
    g_gameTracker.playerObjectId = 0;
    g_gameTracker.playerCharacterId = 0;
    g_gameTracker.cineJump = 0;
}

}  // namespace

void FUZZ_StartWorld() {
    FILE_SetDataFolder("PC-W");
    FUZZ_UseMemoryFiles();
    ResetTracker();
    INSTANCE_InitPool();
    WorldFiles();
}

void FUZZ_ServeWorld(const char* replacedName, const uint8_t* data, size_t size) {
    for (const auto& [name, bytes] : WorldFiles()) FUZZ_PutFile(name.c_str(), bytes.data(), bytes.size());
    if (replacedName) FUZZ_PutFile(replacedName, data, size);
}

void FUZZ_LoadStartUnit(const char* name) {
    STREAM_LoadObjectLists();
    STREAM_LoadUnit(name, nullptr, 1);
    FUZZ_PumpFiles();
}

// As a test's world is emptied: instances while their objects are there,
// then units and objects, persistent ones too.
void FUZZ_ResetWorld(const char* fatal) {
    while (g_instanceActiveList) INSTANCE_Remove(g_instanceActiveList, 0, 1);
    STREAM_DumpAllExcept(INT32_MIN, false);
    for (ObjectTrackerEntry& entry : g_objectTracker)
        if (entry.state == OBJSTATE_LOADED && entry.data) entry.data->flags &= ~kObjectPersistent;
    for (ObjectTrackerEntry& entry : g_objectTracker)
        if (entry.state != OBJSTATE_FREE && entry.state != OBJSTATE_RELEASED) OBJECT_Release(&entry);
    STREAM_FreeDumped();
    FUZZ_UnloadSectionFiles(fatal);
    STREAM_FreeObjectLists();
    OBJECT_FreeNameList();
    STREAM_ResetEnterUnit();
    SIGNAL_ClearFired();
    ResetTracker();
    INSTANCE_InitPool();
    if (fatal) FUZZ_RenewFileLoader();
    FUZZ_ClearFiles();
}

std::vector<uint8_t> FUZZ_WorldFile(const std::string& name) {
    return WorldFiles()[name];
}

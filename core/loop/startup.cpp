#include <cstdio>
#include <cstring>
#include <vector>

#include "anim/anim_registry.h"
#include "audio/dialogue/dialogue_manager.h"
#include "audio/playing_sounds.h"
#include "audio/sound.h"
#include "audio/sound_info.h"
#include "audio/stream/multiplex_stream.h"
#include "camera/camera.h"
#include "cine/cinematics.h"
#include "core/files/file_system.h"
#include "core/general_data.h"
#include "core/loop/level_start.h"
#include "core/loop/main_loop.h"
#include "core/resources/section_bounds.h"
#include "core/resources/section_file.h"
#include "platform/host/host.h"
#include "platform/pc/controllers.h"
#include "platform/pc/fatal_error.h"
#include "player/player.h"
#include "player/blend/state_pair_table.h"
#include "player/player_machine.h"
#include "render/port/font.h"
#include "render/port/port.h"
#include "render/port/texture_slots.h"
#include "ui/debug/debug_menu_items.h"
#include "ui/hud/fade_groups.h"
#include "ui/hud/hud.h"
#include "ui/menus/control_bindings.h"
#include "ui/screens/title_backdrop.h"
#include "ui/screens/screen_set.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"
#include "world/save/saved_memory.h"
#include "world/scene/unit_scene_glue.h"
#include "world/units/light_format.h"
#include "world/units/object_format.h"
#include "world/units/object_lists.h"
#include "world/units/object_tracker.h"

namespace {

constexpr char kGeneralBank[] = "generalbank";
constexpr char kSoundInfo[] = "globalsoundinfo";

// The two objects hold data for the whole run: whatever their flags say,
// they are never released, so nothing is left pointing into freed data.
ObjectData* TakeLoadedObject(ObjectTrackerEntry* entry, const char* name) {
    ObjectData* data = entry->state == OBJSTATE_LOADED ? entry->data : nullptr;
    if (!data || !data->dataBlock) PC_FatalError("The object %s holds no data.\n", name);
    data->flags |= kObjectPersistent;
    return data;
}

template <class T>
T* Field(uint8_t* record, uint32_t offset) {
    return reinterpret_cast<Ptr32<T>*>(record + offset)->Get();
}

// The names of the units where saving is not allowed: the count's names lie
// inside the file, and a name that fills its 32 bytes is cut to end there.
void CheckNoSaveList(const SectionBounds& bounds, uint8_t* data) {
    int32_t count;
    memcpy(&count, data + kGeneralNoSaveCountOffset, sizeof count);
    char* names = Field<char>(data, kGeneralNoSaveNamesOffset);
    if (!names) return;
    bounds.Array(names, int64_t(count) * kGeneralNoSaveNameSize, "no-save unit list");
    for (int32_t n = 0; n < count; ++n) names[uint32_t(n) * kGeneralNoSaveNameSize + kGeneralNoSaveNameSize - 1] = 0;
}
void CheckTitleBackdrops(const SectionBounds& bounds, uint8_t* data);
// The heads-up fade groups: a count and an array of record addresses. An id
// past the HUD's levels is reported; the HUD leaves such a group alone.
void CheckFadeGroups(const SectionBounds& bounds, uint8_t* data) {
    int32_t count;
    memcpy(&count, data + kGeneralFadeGroupCountOffset, sizeof count);
    Ptr32<HudFadeGroup>* groups = Field<Ptr32<HudFadeGroup>>(data, kGeneralFadeGroupsOffset);
    if (!groups) return;
    bounds.Array(groups, count, "heads-up fade groups");
    for (int32_t n = 0; n < count; ++n) {
        const HudFadeGroup* group = bounds.Record(groups[n].Get(), "heads-up fade group", false);
        if (group->id >= kHudFadeLevelCount) {
            char line[96];
            snprintf(line, sizeof line, "WARNING: heads-up fade group %d of the general data is ignored\n", group->id);
            HOST_DebugOutput(line);
        }
    }
}

// The general data is read by offset all through the run: every block the
// engine reads must lie inside the object's file before it is used.
// The engine writes into some of its records (the fade groups' timers, the
// names it cuts), so no two records may share bytes.
void CheckGeneralData(const ObjectTrackerEntry* entry, uint8_t* data) {
    std::vector<SectionRange> ledger;
    const SectionBounds bounds(entry->file, "object", kGeneralBank, &ledger);
    // The record is read as 32-bit words and addresses.
    bounds.Bytes(data, kGeneralGameDataSize, 4, "general game data");
    bounds.Record(Field<GeneralIntegrityBlock>(data, kGeneralIntegrityOffset), "integrity block", false);
    bounds.Array(Field<uint8_t>(data, kGeneralTextNumbersOffset),
                 Field<uint8_t>(data, kGeneralTextNumbersOffset) ? kGeneralTextNumbersSize : 0,
                 "control-name text numbers");
    int32_t chapters;
    memcpy(&chapters, data + kGeneralChapterCountOffset, sizeof chapters);
    if (uint8_t* table = Field<uint8_t>(data, kGeneralChapterTableOffset)) {
        bounds.Array(table, int64_t(chapters) * kChapterRowSize, "chapter table");
        for (int32_t c = 0; c < chapters; ++c)
            for (int32_t n = 0; n < kChapterObjectiveCount; ++n)
                bounds.Record(GENERAL_GetObjective(table + uint32_t(c) * kChapterRowSize, n), "objective", true);
    }
    int32_t levels;
    memcpy(&levels, data + kGeneralLevelCountOffset, sizeof levels);
    if (uint8_t* table = Field<uint8_t>(data, kGeneralLevelTableOffset)) {
        bounds.Array(table, int64_t(levels) * kLevelRowSize, "level table");
        for (int32_t l = 0; l < levels; ++l)
            for (int32_t n = 0; n < kLevelUnitNameCount; ++n)
                bounds.Terminated(GENERAL_GetLevelUnitName(table + uint32_t(l) * kLevelRowSize, n), "level unit name");
    }
    if (uint8_t* list = Field<uint8_t>(data, kGeneralRewardListOffset)) {
        bounds.Array(reinterpret_cast<uint32_t*>(list), kRewardListRewardsOffset / 4, "reward list");
        int32_t rewards;
        memcpy(&rewards, list + kRewardListCountOffset, sizeof rewards);
        auto* slots = reinterpret_cast<Ptr32<RewardRecord>*>(list + kRewardListRewardsOffset);
        bounds.Array(slots, rewards, "reward list");
        for (int32_t r = 0; r < rewards; ++r) bounds.Record(slots[r].Get(), "reward", false);
    }
    for (int32_t n = 0; n < kGeneralSpecialCount; ++n) {
        bounds.Record(Field<int16_t>(data, kGeneralSpecialIdsOffset + 4 * uint32_t(n)), "special id", true);
        bounds.Record(Field<int16_t>(data, kGeneralSpecialValuesOffset + 4 * uint32_t(n)), "special value", true);
    }
    // The player-object list is a 16-bit count and the ids; the substitution
    // table is read up to entry 2 + the last position of that list.
    int16_t* players = bounds.Record(Field<int16_t>(data, kGeneralPlayerObjectListOffset), "player-object list", true);
    const int64_t playerCount = players ? players[0] : 0;
    if (players) bounds.Array(players, 1 + playerCount, "player-object list");
    int16_t* substitutes = bounds.Record(Field<int16_t>(data, kGeneralSubstitutionOffset), "substitution table", true);
    if (substitutes) bounds.Array(substitutes, 2 + playerCount, "substitution table");
    for (int32_t n = 0; n < kGeneralLightSetCount; ++n) {
        GlobalLightSet* set = Field<GlobalLightSet>(data, kGeneralLightSetsOffset + 4 * uint32_t(n));
        if (bounds.Record(set, "light set", true)) bounds.Array(set->lights.Get(), set->count, "light-set lights");
    }
    bounds.Record(Field<GeneralDripTuning>(data, kGeneralDripTuningOffset), "overlay drip tuning", true);
    bounds.Record(Field<GeneralAlternateOverlay>(data, kGeneralAlternateOverlayOffset), "alternate overlay tuning", true);
    if (GeneralDifficultyRow* rows = Field<GeneralDifficultyRow>(data, kGeneralDifficultyRowsOffset))
        bounds.Array(rows, kGeneralDifficultyRowCount, "difficulty rows");
    CheckNoSaveList(bounds, data);
    CheckTitleBackdrops(bounds, data);
    CheckFadeGroups(bounds, data);
    bounds.CheckDisjoint();
}

// The restart unit of each level row lies in the row itself: a name that
// fills its field is cut so that it ends inside the row.
void CutLevelNames(uint8_t* data) {
    int32_t levels;
    memcpy(&levels, data + kGeneralLevelCountOffset, sizeof levels);
    uint8_t* table = Field<uint8_t>(data, kGeneralLevelTableOffset);
    for (int32_t l = 0; table && l < levels; ++l) {
        uint8_t* name = table + uint32_t(l) * kLevelRowSize + kLevelNameOffset;
        if (!memchr(name, 0, kLevelNameSize)) {
            HOST_DebugOutput("WARNING: a level's restart unit fills its field and is cut\n");
            name[kLevelNameSize - 1] = 0;
        }
    }
}

// The title backdrops lie inside the data; their names are cut at their
// last byte.
void CheckTitleBackdrops(const SectionBounds& bounds, uint8_t* data) {
    TitleBackdrop* records = Field<TitleBackdrop>(data, kGeneralTitleBackdropsOffset);
    if (!records) return;
    int32_t count;
    memcpy(&count, data + kGeneralTitleBackdropCountOffset, sizeof count);
    bounds.Array(records, count, "title backdrops");
    for (int32_t n = 0; n < count; ++n) {
        TitleBackdrop& record = records[n];
        record.unitName[sizeof record.unitName - 1] = 0;
        record.characterName[sizeof record.characterName - 1] = 0;
        bounds.Record(record.cameraData.Get(), "title backdrop camera data", true);
    }
}

void TakeGeneralData(ObjectTrackerEntry* bank, ObjectTrackerEntry* soundInfo) {
    uint8_t* general = TakeLoadedObject(bank, kGeneralBank)->dataBlock;
    CheckGeneralData(bank, general);
    CutLevelNames(general);
    g_generalGameData = general;
    GENERAL_SetSourceFile(bank->file);
    g_playerObjectList = Field<int16_t>(general, kGeneralPlayerObjectListOffset);
    g_playerSubstitutionTable = Field<int16_t>(general, kGeneralSubstitutionOffset);
    uint8_t* sound = TakeLoadedObject(soundInfo, kSoundInfo)->dataBlock;
    SOUND_RegisterSoundInfo(sound, SECTION_BytesFrom(sound, soundInfo->file));
}

}  // namespace

void GAMELOOP_LoadGeneralData() {
    ObjectTrackerEntry* bank = OBJECT_RequestByName(kGeneralBank);
    ObjectTrackerEntry* soundInfo = OBJECT_RequestByName(kSoundInfo);
    FILE_GetFileSystem()->WaitAll();
    TakeGeneralData(bank, soundInfo);
}

void GAMELOOP_Startup() {
    STREAM_LoadObjectLists();
    GFX_InitTextureSlots();
    ANIM_ResetRegistry();
    SOUND_Init();
    g_dialogueManager.Reset();
    MultiplexStream::Init();
    SCENE_CreateWorld();
    GAMELOOP_LoadGeneralData();
    FONT_Init();
    PAD_Init();
    PAD_LoadKeyBindings();
    GAMELOOP_ResetTrackerForLevel();
    CAMERA_Init(&g_camera);
    if (g_mainLoop.soundOff) SOUND_StopAllInstances(0);
    DEBUGMENU_Create(&g_gameTracker.menuStack);
    SAVE_InitSavedMemory();
    MENU_SelectTitleBackdrop(0);
    UI_Init();
    UI_InitElements();
    UI_CreateScreenSet();
    UI_ClearTextSlots();
    HUD_InitFadeGroups();
    // The pads were started above; starting them again would read the
    // force-feedback library and the bindings twice. The control names go to
    // the text slots cleared since.
    PAD_ApplyControlNames();
    MENU_InitInputDevice();
    MENU_BuildStickPresets();
    QENCine_Init();
    PLAYER_CreateStateMachine();
    // The global states have their ids by now: the state-pair rows that
    // name them can be written.
    PLAYER_InitStatePairTable();
    if (g_mainMenuFlag)
        g_uiScreenSet->LoadGeneralAndFrontEnd(kUIArenaFrontEnd);
    else
        g_uiScreenSet->LoadGeneral(kUIArenaInGame);
}

// The general bank "generalbank": loaded at start-up through the object
// tracker with the sound information, checked, and taken for the run; then
// the rest of start-up that reads it (the new game's first chapter, the
// title backdrop, the heads-up fade groups, the control names) and every
// reader of its records, and the start unit loads with its player objects.
#include <string>

#include "audio/sound_info.h"
#include "core/general_data.h"
#include "core/loop/data_integrity.h"
#include "core/loop/main_loop.h"
#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "player/player_switch.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/fuzz_world.h"
#include "tools/demo/demo_data.h"
#include "tools/units/general_bank.h"
#include "tools/units/world_kit.h"
#include "ui/hud/fade_groups.h"
#include "ui/screens/title_backdrop.h"
#include "world/progress/collectables.h"
#include "world/progress/rewards.h"
#include "world/save/saved_memory.h"
#include "world/units/object_lists.h"

namespace {

constexpr char kPath[] = "PC-W\\generalbank.drm";
// Past every table's end, so that the readers' own limits are reached.
constexpr int32_t kReadPast = 64;
constexpr int32_t kTextNumbers = 400;

void ReadRecords() {
    GAMELOOP_CheckDataIntegrity();
    for (int32_t c = -1; c < kReadPast; ++c) {
        const uint8_t* row = GENERAL_GetChapterRow(c);
        if (!row) continue;
        for (int32_t n = 0; n < kChapterObjectiveCount; ++n) GENERAL_GetObjective(row, n);
        for (int32_t kind = 0; kind < 3; ++kind) COLLECT_GetChapterTotal(kind, c);
    }
    for (int32_t l = -1; l <= GENERAL_GetLevelCount(); ++l)
        if (const uint8_t* row = GENERAL_GetLevelRow(l)) {
            GENERAL_GetLevelName(row);
            for (int32_t n = 0; n < kLevelUnitNameCount; ++n) GENERAL_GetLevelUnitName(row, n);
        }
    for (int32_t i = -1; i < kTextNumbers; ++i) GENERAL_GetTextNumber(i);
    int16_t id, value;
    for (int32_t n = -1; n < kReadPast; ++n) {
        GENERAL_GetChapterEndValue(n, &value);
        GENERAL_GetSpecial(n, &id, &value);
    }
    GENERAL_IsNoSaveUnit(kDemoStartUnit);
    GENERAL_IsNoSaveUnit("demo_yard");
    float height;
    GENERAL_GetKillHeight(&height);
    GENERAL_GetSecondPlayerObjectId();
    GENERAL_GetCharacterSwitchCounter();
    GENERAL_GetPlayerBlurWord();
    GENERAL_GetDripTuning();
    GENERAL_GetAlternateOverlay();
    GENERAL_GetCameraBlock();
    for (int32_t n = 0; n < kGeneralLightSetCount; ++n) GENERAL_GetLightSet(n);
    for (int32_t scheme = 0; scheme < 4; ++scheme) PAD_GetActionTable(scheme);
    for (int32_t n = -1; n <= TITLE_GetBackdropCount(); ++n) TITLE_GetBackdrop(n);
    for (int32_t n = 0; n < kHudFadeLevelCount + 2; ++n) HUD_TriggerFadeGroup(n);
    const void* rewards = GENERAL_GetRewardList();
    COLLECT_CountMetRewards(rewards);
    COLLECT_RefreshRewardUnlocks(rewards);
    COLLECT_UpdateCompletion();
    if (g_playerObjectList)
        for (int32_t p = 0; p <= g_playerObjectList[0]; ++p) PLAYER_NextCostume(g_playerObjectList[p]);
}

// The demo's bank with more of every list: three player objects, chapter
// ends, a character-switch counter and an empty reward list.
std::vector<uint8_t> FullBank() {
    GeneralBankDesc bank = DEMO_GeneralBank();
    bank.playerObjects.push_back(bank.playerObjects.front());
    bank.playerObjects.push_back(1);
    bank.chapterEnds = {7, 8};
    bank.characterSwitchCounter = 4;
    bank.rewardCount = 0;
    bank.chapters.push_back({"second", "demo_yard"});
    bank.fadeGroups.push_back({27, 0.1f, 0.2f, 0.3f});
    std::vector<uint8_t> bytes;
    std::string error;
    OBJFILE_Build(GENERALBANK_Object(4, bank)).Write(&bytes, &error);
    return bytes;
}

}  // namespace

void FUZZ_Start() {
    FUZZ_StartWorld();
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    FUZZ_ServeWorld(kPath, data, size);
    STREAM_LoadObjectLists();
    GAMELOOP_LoadGeneralData();
    SAVE_InitSavedMemory();
    MENU_SelectTitleBackdrop(0);
    HUD_InitFadeGroups();
    PAD_ApplyControlNames();
    ReadRecords();
    FUZZ_LoadStartUnit(kDemoStartUnit);
}

void FUZZ_Finish(const char* fatal) {
    // Nothing may point into the bank once its object goes.
    g_generalGameData = nullptr;
    g_playerObjectList = nullptr;
    g_playerSubstitutionTable = nullptr;
    GENERAL_SetSourceFile(nullptr);
    SOUND_ReleaseSoundInfo();
    HUD_InitFadeGroups();
    FUZZ_ResetWorld(fatal);
}

void FUZZ_WriteSeeds() {
    FUZZ_WriteSeed("generalbank.drm", FUZZ_WorldFile(kPath));
    FUZZ_WriteSeed("generalbank-full.drm", FullBank());
}

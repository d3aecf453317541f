/*
 * Keeps a fixed table of numbered floats and gives some rows a callback that carries a new value
 * into sound, graphics, controller, language, profile or saved-memory state. Changes go through
 * GAMEVAR_Set, which runs the callback first and stores the value afterwards, so a callback that
 * needs the new value in the table stores it itself. Some callbacks set further rows in turn.
 * Beside the table stand a snapshot of the option rows, which can be compared and put back, and a
 * small array of counters. The remaining functions copy rows to other rows or publish profile
 * fields as rows.
 */
#include "core/game_variables.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/sound_groups.h"
#include "core/general_data.h"
#include "core/math/angles.h"
#include "core/util/little_endian.h"
#include "platform/host/host.h"
#include "platform/pc/controllers.h"
#include "platform/pc/force_feedback.h"
#include "platform/pc/pc_main.h"
#include "platform/pc/settings.h"
#include "platform/pc/window.h"
#include "render/port/port.h"
#include "ui/localization.h"
#include "ui/menus/menu_tables.h"
#include "world/game_tracker.h"
#include "world/progress/collectables.h"
#include "world/save/saved_memory.h"

float g_countdownMark;
float g_mouseFactor;

namespace {

using Callback = uint8_t (*)(float);

// The callback is never null: BuildTable gives each row DoNothing before it assigns the special
// ones, so GAMEVAR_Set calls it without a test.
struct GameVariable {
    float value;
    Callback callback;
};

// Both ends count: 47 - 1 + 1 = 47 rows, and row r lies at s_snapshot[r - 1].
constexpr int32_t kOptionCount = kOptionLastRow - kOptionFirstRow + 1;
constexpr int32_t kProfileLevelRows = 15;
constexpr int32_t kLevelCounterRows = 15;

// The contents of s_snapshot mean something only while this is true.
bool s_snapshotHeld;
float s_snapshot[kOptionCount];
int16_t s_counters[kGameCounterCount];

// Row 0 is a real row here, although GAMEVAR_GetItemCountVariable returns 0 for "no row".
bool IsRow(int32_t row) {
    return row >= 0 && row < kGameVariableCount;
}

// The integer of a value as the game's x86 conversion gives it: truncated,
// and 0x80000000 for values no 32-bit integer holds.
int32_t Truncate(float x) {
    return MATH_TruncateToInt32(x);
}

// Stores into the table without the callback.
void Store(int32_t row, float x) {
    // Callbacks use this on their own row, because a notifying set there would call the same
    // callback again without end.
    GAMEVAR_Set(row, x, false);
}

// Little-endian fields of the profile data and the saved-memory images.
// The images exist from start-up on; a change notified before then stays in
// the table alone, with a warning.
bool Exists(const uint8_t* base, uint32_t offset) {
    if (base) return true;
    char text[160];
    snprintf(text, sizeof text,
             "WARNING: a game variable changed before the saved game exists; byte %u of its image is not written\n",
             unsigned(offset));
    HOST_DebugOutput(text);
    return false;
}

// The cast wraps negative values instead of clamping them: -1 is passed on as 0xFFFFFFFF.
void Put8(uint8_t* base, uint32_t offset, int32_t value) {
    if (Exists(base, offset)) LE_Put8(base, offset, uint32_t(value));
}

void Put16(uint8_t* base, uint32_t offset, int32_t value) {
    if (Exists(base, offset)) LE_Put16(base, offset, uint32_t(value));
}

void Put32(uint8_t* base, uint32_t offset, int32_t value) {
    if (Exists(base, offset)) LE_Put32(base, offset, uint32_t(value));
}

// Changes one flag and keeps the other bits of the byte: with bit 0x02, 0x05 becomes 0x07 when
// switched on, and 0x07 becomes 0x05 when switched off.
void PutBit(uint8_t* base, uint32_t offset, uint8_t bit, bool on) {
    if (!Exists(base, offset)) return;
    base[offset] = on ? uint8_t(base[offset] | bit) : uint8_t(base[offset] & ~bit);
}

// 0 where an image does not exist.
int32_t Get8(const uint8_t* base, uint32_t offset) {
    return base ? LE_Get8(base, offset) : 0;
}

int16_t Get16(const uint8_t* base, uint32_t offset) {
    return base ? LE_GetS16(base, offset) : 0;
}

uint32_t Get32(const uint8_t* base, uint32_t offset) {
    return base ? LE_Get32(base, offset) : 0;
}

// The id at 1-based position p of the player-object list; false when the list
// does not reach that far.
bool PlayerObjectAt(int32_t p, int32_t* id) {
    if (g_playerObjectList == nullptr || p < 1 || p > g_playerObjectList[0]) return false;
    *id = g_playerObjectList[p];
    return true;
}

// Returns 1 like most of the real callbacks, so a notifying set of a plain row gives the same
// result as one of theirs.
uint8_t DoNothing(float) {
    return 1;
}

// The three volumes do not lie in the profile in row order: rows 1, 2 and 3 go to offsets 52, 48
// and 56.
uint8_t OnSfxVolume(float x) {
    const int32_t v = Truncate(x);
    SOUND_SetSfxVolume(v);
    Put32(g_profileData, 52, v);
    return 1;
}

uint8_t OnMusicVolume(float x) {
    const int32_t v = Truncate(x);
    SOUND_SetMusicVolume(v);
    Put32(g_profileData, 48, v);
    return 1;
}

uint8_t OnVoiceVolume(float x) {
    const int32_t v = Truncate(x);
    SOUND_SetVoiceVolume(v);
    Put32(g_profileData, 56, v);
    return 1;
}

// The graphics options are built from the table, so the value must be in it
// before they are applied.
uint8_t OnGraphicsFloat(int32_t row, float x) {
    // The result of applying the options goes back to the caller of GAMEVAR_Set, but a 0 does not
    // undo the change: the value is already stored here and is stored again afterwards.
    Store(row, x);
    return PC_ApplyGraphicsOptions();
}

uint8_t OnGraphicsFloat1(float x) {
    return OnGraphicsFloat(GV_GRAPHICS_FLOAT1, x);
}

uint8_t OnGraphicsFloat2(float x) {
    return OnGraphicsFloat(GV_GRAPHICS_FLOAT2, x);
}

// Editions other than the first show subtitles in their own language.
uint8_t OnSubtitleLanguage(float x) {
    // In the other editions x does not reach the profile: field 28 takes a copy of field 26, while
    // the table row still ends up with x.
    if (g_pcSkuIndex == 0) {
        Put16(g_profileData, 28, Truncate(x));
    } else {
        Put16(g_profileData, 28, Get16(g_profileData, 26));
    }
    return 1;
}

// The horizontal and vertical options use opposite signs. The initial values 1 for rows 12 and 14
// and -1 for rows 13 and 15 therefore all mean "not inverted" and give a profile byte of 0.
uint8_t OnInvertCameraX(float x) {
    Put8(g_profileData, 34, x < 0.0f);
    return 1;
}

uint8_t OnInvertCameraY(float x) {
    Put8(g_profileData, 35, x > 0.0f);
    return 1;
}

uint8_t OnInvertAimX(float x) {
    Put8(g_profileData, 36, x < 0.0f);
    return 1;
}

uint8_t OnInvertAimY(float x) {
    Put8(g_profileData, 37, x > 0.0f);
    return 1;
}

// Switching vibration on gives a short test pulse; the table still holds the
// old value here, which tells a change from a repeat.
uint8_t OnVibration(float x) {
    if (x != 0.0f) {
        PADSHOCK_Enable();
        if (x != GAMEVAR_Get(GV_VIBRATION)) PADSHOCK_SetDirectMotor2(180, 61440);
        PutBit(g_profileData, 0, 0x02, true);
    } else {
        PADSHOCK_Disable();
        PutBit(g_profileData, 0, 0x02, false);
    }
    return 1;
}

uint8_t OnCombatMode(float x) {
    const int32_t v = Truncate(x);
    Put8(g_savedMemoryLive, kSaveCombatMode, v);
    Put8(g_savedMemoryMirror, kSaveCombatMode, v);
    return 1;
}

// Automatic widescreen: the aspect nearest to the display mode's, 4:3 first.
int32_t ChooseWidescreenMode() {
    // Returns the mode numbers OnWidescreen switches on. 1920 x 1200 gives 1.6, exactly 16:10, so
    // 3; 1280 x 1024 gives 1.25, which is 0.083 from 4:3 and at least 0.35 from the others, so 1.
    // 4:3 must be strictly nearest to win, and a tie between the wide modes goes to 16:10.
    int32_t width;
    int32_t height;
    PC_GetDisplayModeSize(&width, &height);
    const float r = static_cast<float>(width) / static_cast<float>(height);
    const float to43 = fabsf(4.0f / 3.0f - r);
    const float to169 = fabsf(16.0f / 9.0f - r);
    const float to1610 = fabsf(1.6f - r);
    if (to43 < to169 && to43 < to1610) return 1;
    return to169 < to1610 ? 2 : 3;
}

uint8_t OnWidescreen(float x) {
    int32_t mode = Truncate(x);
    // Only the local copy is resolved. The row keeps 0, so the display mode is looked at afresh
    // each time this callback runs.
    if (mode == 0) mode = ChooseWidescreenMode();
    switch (mode) {
        case 1:
            GFX_SetWidescreen1610(false);
            GFX_SetWidescreenMode(false);
            HOST_DebugOutput("Widescreen mode: 4:3\n");
            break;
        case 2:
            GFX_SetWidescreen1610(false);
            GFX_SetWidescreenMode(true);
            HOST_DebugOutput("Widescreen mode: 16:9\n");
            break;
        case 3:
            GFX_SetWidescreen1610(true);
            GFX_SetWidescreenMode(true);
            HOST_DebugOutput("Widescreen mode: 16:10\n");
            break;
        default:
            break;
    }
    // The follower gets the value as chosen, 0 for automatic, not the resolved mode. Its own
    // callback is DoNothing, so the chain ends there.
    GAMEVAR_Set(GV_WIDESCREEN_FOLLOWER, x, true);
    return 1;
}

uint8_t OnControlScheme(float x) {
    const int32_t v = Truncate(x);
    Put16(g_profileData, 24, v);
    // Before the pad code is initialised the choice reaches only the profile and the table.
    if (PAD_IsInitialised()) PAD_SetActionTable(v);
    return 1;
}

uint8_t OnProfileOption33(float x) {
    Put8(g_profileData, 38, Truncate(x));
    Store(GV_PROFILE_OPTION_33, x);
    return 1;
}

// Rows 33, 34 and 36 map to profile bytes 38, 40 and 39, so the offset cannot be worked out from
// the row number.
uint8_t OnProfileOption34(float x) {
    Put8(g_profileData, 40, Truncate(x));
    return 1;
}

uint8_t OnDifficulty(float x) {
    Put16(g_profileData, 32, Truncate(x));
    return 1;
}

uint8_t OnProfileOption36(float x) {
    Put8(g_profileData, 39, Truncate(x));
    return 1;
}

// The statistics screens show the enemy deaths and item pickups of the level
// row 53 selects. The header keeps 15 levels; other values show level 0, as
// negative ones do.
uint8_t OnStatisticsLevel(float x) {
    // Stored early so that the row already holds the new level while the nested sets and
    // COLLECT_Publish run.
    Store(GV_STATISTICS_LEVEL, x);
    uint8_t* live = g_savedMemoryLive;
    if (live == nullptr) return 1;
    const int32_t v = Truncate(x);
    // Both images take the unbounded value and only the counter lookup uses the bounded one: 17 is
    // written as 17, but the counters shown are those of level 0.
    Put16(live, kSaveLevel, v);
    Put16(g_savedMemoryMirror, kSaveLevel, v);
    // Each level has a pair of 32-bit counters, deaths first and pickups 4 bytes later, so level 3
    // reads at +24 and +28. As floats they are exact up to 16777216.
    const int32_t k = GAMEVAR_StatisticsLevel(x);
    GAMEVAR_Set(GV_LEVEL_DEATHS, static_cast<float>(Get32(live, kSaveLevelCounters + 8 * k)), true);
    GAMEVAR_Set(GV_LEVEL_PICKUPS, static_cast<float>(Get32(live, kSaveLevelCounters + 4 + 8 * k)), true);
    COLLECT_Publish(0);
    return 1;
}

uint8_t OnSeparateMode(float x) {
    Put8(g_savedMemoryLive, kSaveSeparateMode, Truncate(x));
    return 1;
}

// Outside the separate mode and the hub the default character is forced.
uint8_t OnCharacterChoice(float x) {
    int32_t v = Truncate(x);
    // Only the profile field and the character looked up below are forced to 100. The follower row
    // and row 59 itself still receive x.
    if (GAMEVAR_Get(GV_SEPARATE_MODE) == 0.0f && !MENU_GetConditionCallback(21)(0)) {
        Put16(g_profileData, 42, 100);
        v = 100;
    } else {
        Put16(g_profileData, 42, v);
    }
    GAMEVAR_Set(GV_CHARACTER_FOLLOWER, x, true);
    int32_t id;
    // Choice 100 is list position 1 and 109 is position 10; 103 gives position 4. A choice outside
    // that range, a position past the end of the list or an id of 0 leaves the current character
    // as it is.
    if (v >= 100 && v <= 109 && PlayerObjectAt(v - 99, &id) && id != 0) {
        g_gameTracker.playerCharacterId = id;
        Put16(g_savedMemoryLive, kSavePlayerCharacter, id);
    }
    return 1;
}

uint8_t OnLanguage(float x) {
    LOCALS_SetLanguage(Truncate(x));
    return 1;
}

uint8_t OnMouseSensitivity(float x) {
    // The setting keeps whole steps, while the factor uses the full float: 10 gives 16.2, and 10.5
    // gives 17.0 with a setting of 10.
    g_pcSettings.MouseSensitivity = Truncate(x);
    g_mouseFactor = x * 1.6f + 0.2f;
    return 1;
}

uint8_t OnInvertAxis(int32_t axis, float x) {
    // Without a mapping for pad 0 the value is kept in the table alone, and the callback still
    // returns 1.
    if (ControllerMapping* mapping = PAD_GetMapping(0)) mapping->SetInverted(axis, x != 0.0f);
    return 1;
}

uint8_t OnInvertAxis2(float x) {
    return OnInvertAxis(2, x);
}

uint8_t OnInvertAxis3(float x) {
    return OnInvertAxis(3, x);
}

// Runs in constant evaluation, where an index outside the array is an error, so a wrong row number
// in the lists below stops the build.
constexpr std::array<GameVariable, kGameVariableCount> BuildTable() {
    std::array<GameVariable, kGameVariableCount> table{};
    for (GameVariable& row : table) row = {0.0f, DoNothing};

    struct Initial {
        int32_t row;
        float value;
    };
    // Only rows that do not start at 0 are listed. These values are placed without running
    // callbacks, so a subsystem learns of one only when its row is later set with notify.
    const Initial initials[] = {
        {1, 128},   {2, 128},   {3, 128},   {5, 5},     {11, -1},  {12, 1},   {13, -1},  {14, 1},  {15, -1},
        {31, 1},    {34, 1},    {35, 1},    {54, 1},    {64, 1},   {58, 100}, {59, 100}, {61, -1}, {62, -1},
        {123, 295}, {130, 100}, {132, 100}, {134, 100}, {454, -1}, {455, -1}, {487, 1},  {490, 1}, {495, 1},
        {492, -1},  {504, 10},  {511, 1},   {514, 1},   {569, 1},  {517, -1},
    };
    for (const Initial& initial : initials) table[initial.row].value = initial.value;

    table[GV_SFX_VOLUME].callback = OnSfxVolume;
    table[GV_MUSIC_VOLUME].callback = OnMusicVolume;
    table[GV_VOICE_VOLUME].callback = OnVoiceVolume;
    table[GV_GRAPHICS_FLOAT1].callback = OnGraphicsFloat1;
    table[GV_GRAPHICS_FLOAT2].callback = OnGraphicsFloat2;
    table[GV_SUBTITLE_LANGUAGE].callback = OnSubtitleLanguage;
    table[GV_INVERT_CAMERA_X].callback = OnInvertCameraX;
    table[GV_INVERT_CAMERA_Y].callback = OnInvertCameraY;
    table[GV_INVERT_AIM_X].callback = OnInvertAimX;
    table[GV_INVERT_AIM_Y].callback = OnInvertAimY;
    table[GV_VIBRATION].callback = OnVibration;
    table[GV_COMBAT_MODE].callback = OnCombatMode;
    table[GV_WIDESCREEN].callback = OnWidescreen;
    table[GV_CONTROL_SCHEME].callback = OnControlScheme;
    table[GV_PROFILE_OPTION_33].callback = OnProfileOption33;
    table[GV_PROFILE_OPTION_34].callback = OnProfileOption34;
    table[GV_DIFFICULTY].callback = OnDifficulty;
    table[GV_PROFILE_OPTION_36].callback = OnProfileOption36;
    table[GV_STATISTICS_LEVEL].callback = OnStatisticsLevel;
    table[GV_SEPARATE_MODE].callback = OnSeparateMode;
    table[GV_CHARACTER_CHOICE].callback = OnCharacterChoice;
    table[GV_LANGUAGE].callback = OnLanguage;
    table[GV_MOUSE_SENSITIVITY].callback = OnMouseSensitivity;
    table[GV_INVERT_AXIS2].callback = OnInvertAxis2;
    table[GV_INVERT_AXIS3].callback = OnInvertAxis3;
    return table;
}

// Built at compile time, so the table is ready before any initialiser runs.
constinit std::array<GameVariable, kGameVariableCount> s_table = BuildTable();

}  // namespace

// The value is stored whatever the callback returned, so a result of 0 reports but does not
// refuse. The store comes last and overwrites anything the callback put into the same row.
uint8_t GAMEVAR_Set(int32_t row, float value, bool notify) {
    if (!IsRow(row)) return 0;
    const uint8_t result = notify ? s_table[row].callback(value) : 0;
    s_table[row].value = value;
    return result;
}

float GAMEVAR_Get(int32_t row) {
    return IsRow(row) ? s_table[row].value : 0.0f;
}

int32_t GAMEVAR_GetInt(int32_t row) {
    return Truncate(GAMEVAR_Get(row));
}

// Truncation comes before the range test: 14.9 selects level 14, -0.5 selects 0, and 15 or a value
// too large for an integer falls back to 0.
int32_t GAMEVAR_StatisticsLevel(float value) {
    const int32_t v = Truncate(value);
    return v >= 0 && v < kLevelCounterRows ? v : 0;
}

// The B and C blocks change places on the way: for level 3, rows 440 to 443 take rows 363, 403,
// 383 and 423.
void GAMEVAR_ShowLevelStatistics() {
    const int32_t level = GAMEVAR_StatisticsLevel(GAMEVAR_Get(GV_STATISTICS_LEVEL));
    GAMEVAR_Set(GV_END_SCREEN_STATS, GAMEVAR_Get(GV_LEVEL_STATS_A + level), true);
    GAMEVAR_Set(GV_END_SCREEN_STATS + 1, GAMEVAR_Get(GV_LEVEL_STATS_C + level), true);
    GAMEVAR_Set(GV_END_SCREEN_STATS + 2, GAMEVAR_Get(GV_LEVEL_STATS_B + level), true);
    GAMEVAR_Set(GV_END_SCREEN_STATS + 3, GAMEVAR_Get(GV_LEVEL_STATS_D + level), true);
}

void GAMEVAR_SetCounter(int32_t index, int16_t value) {
    if (index >= 0 && index < kGameCounterCount) s_counters[index] = value;
}

int16_t GAMEVAR_GetCounter(int32_t index) {
    return index >= 0 && index < kGameCounterCount ? s_counters[index] : 0;
}

void GAMEVAR_StartCountdown(float value) {
    GAMEVAR_Set(GV_COUNTDOWN, value, true);
    g_countdownMark = 10.0f;
}

// A second call replaces the held snapshot, so the earlier values can no longer be restored.
void GAMEVAR_SnapshotOptions() {
    s_snapshotHeld = true;
    for (int32_t i = 0; i < kOptionCount; ++i) s_snapshot[i] = s_table[kOptionFirstRow + i].value;
}

// The display mode and vibration are preset quietly: the graphics callbacks
// then apply the snapshot's mode, and the vibration callback sees no change
// and gives no test pulse.
void GAMEVAR_RestoreOptions() {
    if (!s_snapshotHeld) return;
    // The loop below goes in row order, and the graphics callbacks of rows 4 and 5 run before rows
    // 28 to 30 are reached. Without this step they would work from the old display mode.
    for (int32_t row : {GV_VIBRATION, GV_DISPLAY_WIDTH, GV_DISPLAY_HEIGHT, GV_DISPLAY_REFRESH}) {
        Store(row, s_snapshot[row - kOptionFirstRow]);
    }
    for (int32_t i = 0; i < kOptionCount; ++i) GAMEVAR_Set(kOptionFirstRow + i, s_snapshot[i], true);
    s_snapshotHeld = false;
}

// Rows 37 to 47 are restored but never reported as changed. The exact float comparison works
// because the snapshot is a plain copy.
bool GAMEVAR_IsOptionChanged(int32_t row) {
    if (!s_snapshotHeld || row < kOptionFirstRow || row > kOptionCompareLastRow) return false;
    return s_table[row].value != s_snapshot[row - kOptionFirstRow];
}

bool GAMEVAR_AreOptionsChanged() {
    for (int32_t row = kOptionFirstRow; row <= kOptionCompareLastRow; ++row) {
        if (GAMEVAR_IsOptionChanged(row)) return true;
    }
    return false;
}

// Copies and leaves the sources as they are: row 52 to 55, row 277 to 278, and rows 145 to 150 to
// rows 139 to 144.
void GAMEVAR_CommitLevelValues() {
    GAMEVAR_Set(GV_PREVIOUS_CHAPTER, GAMEVAR_Get(GV_CHAPTER), true);
    GAMEVAR_Set(278, GAMEVAR_Get(277), true);
    for (int32_t row = 139; row <= 144; ++row) GAMEVAR_Set(row, GAMEVAR_Get(row + 6), true);
}

// Together the loops clear rows 461 to 480 without a gap; the last one fills in 461, 471 and 476.
// Rows 454 and 455 return to -1, their initial value in BuildTable, not to 0.
void GAMEVAR_ResetChapterValues() {
    for (int32_t row = 462; row <= 470; ++row) GAMEVAR_Set(row, 0.0f, true);
    for (int32_t row = 472; row <= 475; ++row) GAMEVAR_Set(row, 0.0f, true);
    for (int32_t row = 477; row <= 480; ++row) GAMEVAR_Set(row, 0.0f, true);
    GAMEVAR_Set(456, 0.0f, true);
    GAMEVAR_Set(454, -1.0f, true);
    GAMEVAR_Set(455, -1.0f, true);
    for (int32_t row : {461, 466, 471, 476}) GAMEVAR_Set(row, 0.0f, true);
}

// Profile level row k starts at 476 + 24k: its separate-mode completion byte
// at +4, its level time in seconds at +16.
void GAMEVAR_PublishLevelBytes() {
    // Level 2 is read from byte 528 into row 302. Without profile data Get8 gives 0, so the rows
    // are cleared rather than left.
    for (int32_t k = 0; k < kProfileLevelRows; ++k) {
        GAMEVAR_Set(300 + k, static_cast<float>(Get8(g_profileData, 480 + 24 * k)), true);
    }
}

void GAMEVAR_PublishLevelTimes() {
    for (int32_t k = 0; k < kProfileLevelRows; ++k) {
        GAMEVAR_Set(280 + k, static_cast<float>(Get32(g_profileData, 492 + 24 * k)), true);
    }
    GAMEVAR_PublishLevelBytes();
}

// Slots 8 to 39 map to rows 87 to 118. Slot 7 has no row, and a caller must test for 0 before
// using the result, since a set of row 0 would be stored.
int32_t GAMEVAR_GetItemCountVariable(int32_t slot) {
    if (slot == 5) return 83;
    if (slot == 6) return 84;
    if (slot >= 8 && slot <= 39) return slot + 79;
    return 0;
}

// Values other than 3 come back unbounded, so a caller must check the range before indexing with
// the result, as GENERAL_GetDifficultyRow does.
int32_t GAMEVAR_GetDifficultyIndex() {
    const int32_t difficulty = Truncate(GAMEVAR_Get(GV_DIFFICULTY));
    return difficulty == 3 ? 1 : difficulty;
}

void GAMEVAR_SetCharacterChoice(int32_t chapter) {
    const uint8_t* row = GENERAL_GetChapterRow(chapter);
    if (row == nullptr) return;
    const int32_t character = Get16(row, kChapterCharacterIdOffset);

    int32_t choice = 100;
    // Position 1 needs no search, as its choice is the default 100. A match at position 4 gives
    // 103, which OnCharacterChoice turns back into position 4; the first match wins.
    for (int32_t p = 2; p <= 10; ++p) {
        int32_t id;
        if (PlayerObjectAt(p, &id) && id == character) {
            choice = 100 + p - 1;
            break;
        }
    }
    // Goes through the callback, which may still force the default character depending on the
    // mode.
    GAMEVAR_Set(GV_CHARACTER_CHOICE, static_cast<float>(choice), true);
}

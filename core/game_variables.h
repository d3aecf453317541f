#pragma once
#include <cstdint>

// The game's common blackboard: 575 numbered float values, each with a change
// callback that pushes a new value into the subsystem owning it. Level code,
// menus and data files address the rows by number.
constexpr int32_t kGameVariableCount = 575;

// The user options: snapshotted and restored as a block.
constexpr int32_t kOptionFirstRow = 1;
constexpr int32_t kOptionLastRow = 47;
// Rows compared by the option-change tests.
constexpr int32_t kOptionCompareLastRow = 36;

// Rows with a meaning of their own in the engine.
enum GameVariableRow : int32_t {
    GV_SFX_VOLUME = 1,  // volumes 0 to 128
    GV_MUSIC_VOLUME = 2,
    GV_VOICE_VOLUME = 3,
    GV_GRAPHICS_FLOAT1 = 4,
    GV_GRAPHICS_FLOAT2 = 5,
    GV_SUBTITLE_LANGUAGE = 11,
    GV_INVERT_CAMERA_X = 12,  // negative = inverted
    GV_INVERT_CAMERA_Y = 13,  // positive = inverted
    GV_INVERT_AIM_X = 14,     // negative = inverted
    GV_INVERT_AIM_Y = 15,     // positive = inverted
    GV_VIBRATION = 16,
    GV_COMBAT_MODE = 17,
    GV_WIDESCREEN = 18,  // 0 automatic, 1 4:3, 2 16:9, 3 16:10
    GV_CONTROL_SCHEME = 19,
    GV_DISPLAY_WIDTH = 28,
    GV_DISPLAY_HEIGHT = 29,
    GV_DISPLAY_REFRESH = 30,
    GV_PROFILE_OPTION_33 = 33,
    GV_PROFILE_OPTION_34 = 34,
    GV_DIFFICULTY = 35,
    GV_PROFILE_OPTION_36 = 36,
    GV_CHAPTER = 52,
    GV_STATISTICS_LEVEL = 53,
    GV_NEXT_CHAPTER = 54,
    GV_PREVIOUS_CHAPTER = 55,
    GV_SEPARATE_CHAPTER = 56,
    GV_SEPARATE_MODE = 57,
    GV_CHARACTER_FOLLOWER = 58,
    GV_CHARACTER_CHOICE = 59,  // 100 + player-object list position - 1
    GV_LOAD_PROGRESS = 124,
    GV_LOAD_PROGRESS_KEPT = 125,
    GV_COUNTDOWN = 126,        // frame units
    GV_COUNTDOWN_DISPLAY = 127,
    GV_LEVEL_STATS_A = 360,  // four blocks of per-level statistics, one row per level
    GV_LEVEL_STATS_B = 380,
    GV_LEVEL_STATS_C = 400,
    GV_LEVEL_STATS_D = 420,
    GV_END_SCREEN_STATS = 440,  // 440 to 443: the level's statistics the end screen shows
    GV_LEVEL_DEATHS = 481,  // the two counters of the level row 53 selects
    GV_LEVEL_PICKUPS = 482,
    GV_LANGUAGE = 503,
    GV_MOUSE_SENSITIVITY = 504,
    GV_INVERT_AXIS2 = 505,
    GV_INVERT_AXIS3 = 506,
    GV_WIDESCREEN_FOLLOWER = 507,
    GV_TIME_TRIAL_SECONDS = 549,
};

// Stores a value. With notify set the row's callback runs first with the new
// value, so it still sees the old one in the table. Returns the callback's
// result, or notify. Rows outside the table are ignored.
uint8_t GAMEVAR_Set(int32_t row, float value, bool notify);
// 0 for rows outside the table.
float GAMEVAR_Get(int32_t row);
// The value truncated toward zero; values outside 32 bits give INT32_MIN, as
// the conversion instruction does.
int32_t GAMEVAR_GetInt(int32_t row);

// The level a value of row 53 selects: its whole part when it names one of
// the 15 levels, else level 0.
int32_t GAMEVAR_StatisticsLevel(float value);
// Rows 440 to 443 := the statistics of the level row 53 selects (rows 360,
// 400, 380 and 420 plus the level); the level is bounded as above, so a
// value from the data never reaches past the statistics blocks.
void GAMEVAR_ShowLevelStatistics();

// The 16-bit counter table (progress counters 1 to 10, hint texts, ...);
// indexes outside it are ignored and read as 0.
constexpr int32_t kGameCounterCount = 16;
void GAMEVAR_SetCounter(int32_t index, int16_t value);
int16_t GAMEVAR_GetCounter(int32_t index);

// Row 126 := value through its callback; the tick mark starts at 10.
void GAMEVAR_StartCountdown(float value);
// The next whole value of row 126 below which its tick sound plays; the
// platform tick lowers it.
extern float g_countdownMark;

// Mouse movement scale: MouseSensitivity x 1.6 + 0.2.
extern float g_mouseFactor;

// The option snapshot taken around cinematic jumps and by the menus.
void GAMEVAR_SnapshotOptions();
// Puts the snapshot back through the callbacks and forgets it; nothing when
// no snapshot is held.
void GAMEVAR_RestoreOptions();
// With a snapshot held: whether rows 1 to 36 differ from it.
bool GAMEVAR_AreOptionsChanged();
bool GAMEVAR_IsOptionChanged(int32_t row);

// Moves the level values of the finished level into their committed rows.
void GAMEVAR_CommitLevelValues();
void GAMEVAR_ResetChapterValues();
// Rows 280 + k := level k's time and rows 300 + k := its separate-mode
// completion byte, from the profile data's 15 level rows. Rows 295 to 299
// and 315 to 319 have no level behind them and are left alone.
void GAMEVAR_PublishLevelTimes();
// The completion bytes alone.
void GAMEVAR_PublishLevelBytes();

// The row holding the count of item slot 5 to 39; 0 for a slot without one.
int32_t GAMEVAR_GetItemCountVariable(int32_t slot);
// Row 35 as an index of per-difficulty tuning: 0, 1, 2, with 3 counting as 1.
int32_t GAMEVAR_GetDifficultyIndex();
// Row 59 := the choice matching the chapter's character in the player-object
// list (100 when none matches); nothing for a chapter outside the table.
void GAMEVAR_SetCharacterChoice(int32_t chapter);

// The condition table: the truth tests page items name by number to grey or
// hide themselves, which game code also calls by number.
#include <cctype>
#include <cmath>

#include "cine/cinematics.h"
#include "cine/playback.h"
#include "core/fade_channels.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/loop/game_frame.h"
#include "core/loop/main_loop.h"
#include "platform/pc/input_devices.h"
#include "platform/pc/settings.h"
#include "player/player.h"
#include "player/equipment/equipment.h"
#include "render/pc/device_manager.h"
#include "render/pc/graphics_settings.h"
#include "ui/hud/fade_groups.h"
#include "ui/hud/hud_text.h"
#include "ui/menus/control_bindings.h"
#include "ui/menus/menu_tables.h"
#include "ui/menus/page.h"
#include "ui/screens/screen_set.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"
#include "world/progress/rewards.h"
#include "world/save/profile_data.h"
#include "world/save/save_manager.h"
#include "world/save/saved_memory.h"

namespace {

// The player's weapon slots and the grapple's, as the conditions name them.
constexpr int32_t kSlotFirstWeapon = 0, kSlotFirstPair = 1, kSlotSecondPair = 2, kSlotSingle = 3,
                  kSlotGrapple = 4;

constexpr uint32_t kDebugMenusEnabled = 0x40000;  // debug flag word 4
constexpr uint32_t kUnlockAll = 0x400000;         // debug flag word 4
constexpr uint32_t kSkipAllowed = 0x800000;       // the tracker's flag word
constexpr uint32_t kSavingBlocked = 0x4;          // the tracker's second flag word
constexpr uint32_t kWeaponRecordBit = 1u << 23;   // of a weapon record's flag word

constexpr int32_t kVarWeaponSecond2 = 44;
constexpr int32_t kVarWeaponSecond3 = 45;
constexpr int32_t kVarHudWeapon = 51;
constexpr int32_t kVarChapter = 52;
constexpr int32_t kVarStatisticsLevel = 53;
constexpr int32_t kVarSeparateMode = 57;
constexpr int32_t kVarHudSlot = 67;
constexpr int32_t kVarCountdown = 126;
constexpr int32_t kVarLevelDone = 300;
constexpr int32_t kVarMode = 508;
constexpr int32_t kVarMode1 = 509;
constexpr int32_t kVarMode2 = 510;

constexpr int32_t kLastChapterRow = 4;
constexpr int32_t kFadeGroupLast = 27;
constexpr int32_t kProfileListFull = 64;

// Lets ChapterOpen and ChapterSelectable answer without asking the profile.
bool UnlockAll() {
    return (g_gameTracker.debugFlags4 & kUnlockAll) != 0;
}

bool InFrontEnd() {
    return g_mainLoop.state == MAINSTATE_FRONT_END;
}

float Var(int32_t row) {
    return GAMEVAR_Get(row);
}

// Conditions that take a game variable's index from the data answer false
// for an index outside the table instead of reading row 0's stand-in value.
bool IsVariable(int32_t row) {
    return row >= 0 && row < kGameVariableCount;
}

// The hub areas are the units named "ma" and a digit, in any case.
bool InHubArea() {
    // "ma1" and "MA3b" match, "map" does not. Each test runs only if the one before it held, so a
    // shorter name is not read past its end. The casts are needed because the character functions
    // do not accept negative values.
    const char* name = g_gameTracker.unitName;
    return tolower(static_cast<unsigned char>(name[0])) == 'm' &&
           tolower(static_cast<unsigned char>(name[1])) == 'a' && isdigit(static_cast<unsigned char>(name[2]));
}

bool InNoSaveUnit() {
    return GENERAL_IsNoSaveUnit(g_gameTracker.unitName);
}

// Any one of three signs is enough: a requested cinematic, a source that is playing, or an active
// cinematic. CanSave, CanSkip, CanLoad and others share this answer, so a change here moves them
// all.
bool CinematicBusy() {
    if (g_gameTracker.cineJump) return true;
    if (const CineSource* source = g_gameTracker.cinePlayback.Get(); source && source->IsPlaying()) return true;
    return QENCine_IsCineActive();
}

// A negative chapter argument stands for the saved chapter.
int32_t ChapterArgument(int32_t k) {
    return k < 0 ? SAVE_GetCurrentChapter() : k;
}

// The range is checked before the profile is asked, so a negative saved chapter, which
// ChapterArgument passes through, counts as locked.
bool ChapterUnlocked(int32_t k) {
    return k >= 0 && k <= kLastChapterRow && PROFILE_IsLevelUnlocked(k);
}

// Not the same as an empty table entry: inverted, this one answers true, while MENU_TestCondition
// answers false for an empty entry either way.
uint32_t Never(int32_t) {
    return 0;
}

uint32_t Always(int32_t) {
    return 1;
}

uint32_t DebugMenusEnabled(int32_t) {
    return (g_gameTracker.debugFlags4 & kDebugMenusEnabled) != 0;
}

uint32_t PageActive(int32_t id) {
    UIPage* page = g_uiScreenSet ? g_uiScreenSet->FindPage(id) : nullptr;
    return page && page->IsActive();
}

// A no-save unit, a cinematic, the blocking flag or a negative saved chapter each rule saving out.
// While the separate mode is on and its countdown is above 0, saving is possible only with screen
// 8 or 15 on the stack.
uint32_t CanSave(int32_t) {
    if (InNoSaveUnit() || CinematicBusy() || (g_gameTracker.gameFlags2 & kSavingBlocked)) return 0;
    if (SAVE_GetCurrentChapter() < 0) return 0;
    if (Var(kVarSeparateMode) != 0.0f && Var(kVarCountdown) > 0.0f)
        return UI_IsScreenOnStack(8) || UI_IsScreenOnStack(15);
    return 1;
}

uint32_t NotInCinematicOrNoSaveUnit(int32_t) {
    return !CinematicBusy() && !InNoSaveUnit();
}

uint32_t SeparateMode(int32_t) {
    return Var(kVarSeparateMode) != 0.0f;
}

uint32_t CinematicRequested(int32_t) {
    return g_gameTracker.cineJump != 0;
}

uint32_t CanSkip(int32_t) {
    const bool allowed = (g_gameTracker.gameFlags & kSkipAllowed) != 0;
    // In the front end the flag alone is enough. Elsewhere a cinematic must also be under way,
    // with no skip block and no fade to black still rising.
    if (InFrontEnd() && allowed) return 1;
    if (!CinematicBusy()) return 0;
    return allowed && !g_gameTracker.skipBlock && !GAMELOOP_IsFadeChannelRising(FADE_BLACK);
}

uint32_t IsCinematicBusy(int32_t) {
    return CinematicBusy();
}

uint32_t EarlyChapter(int32_t) {
    return Var(kVarChapter) < 2.0f;
}

// The saved chapter itself does not count: with chapter 3 saved, 2 answers true and 3 answers
// false.
uint32_t BeforeSavedChapter(int32_t k) {
    return k < SAVE_GetCurrentChapter();
}

uint32_t NotZero(int32_t argument) {
    return argument != 0;
}

uint32_t IsInFrontEnd(int32_t) {
    return InFrontEnd();
}

uint32_t HubAreaAtZero(int32_t argument) {
    return argument == 0 && InHubArea();
}

uint32_t SavingFromMenu(int32_t) {
    return g_gameTracker.pauseHold != 0;
}

// With chapter 3 saved, an argument of -1 tests chapter 3. ProfileChapterUnlocked, by contrast,
// hands its argument to the profile as it is and ignores the unlock flag.
uint32_t ChapterOpen(int32_t k) {
    return UnlockAll() || ChapterUnlocked(ChapterArgument(k));
}

uint32_t ProfileChapterUnlocked(int32_t k) {
    return PROFILE_IsLevelUnlocked(k);
}

uint32_t ChapterHardDone(int32_t k) {
    return PROFILE_IsChapterCompletedMode2(k);
}

uint32_t ChapterAllLevelsDone(int32_t k) {
    return PROFILE_IsChapterFullyCompleted(k);
}

uint32_t GameCompleted(int32_t) {
    return PROFILE_IsGameCompleted();
}

uint32_t PlayerExists(int32_t) {
    return gPlayer != nullptr;
}

// The slot is fixed in the table, so one template serves conditions 31 to 35 and the argument from
// the page data is ignored.
template <int32_t Slot>
uint32_t HandHeld(int32_t) {
    return PLAYER_IsSlotHeld(Slot);
}

// A weapon that is empty while its ammunition type has a reserve.
uint32_t NeedsReload(int32_t argument) {
    switch (argument) {
        case 1:
            return PLAYER_GetFirstPairReserve() != 0 && PLAYER_GetFirstPairAmmo() == 0;
        case 2:
            return PLAYER_GetSecondPairReserve() != 0 && PLAYER_GetSecondPairAmmo() == 0;
        case 3:
            return PLAYER_GetSingleWeaponReserve() != 0 && PLAYER_GetSingleWeaponAmmo() == 0;
        default:
            return 0;
    }
}

uint32_t EquipmentFull(int32_t entry) {
    return PLAYER_IsItemCountFull(entry);
}

uint32_t VariableZero(int32_t row) {
    return IsVariable(row) && Var(row) == 0.0f;
}

uint32_t VariableBelow100(int32_t row) {
    return IsVariable(row) && Var(row) < 100.0f;
}

// A group outside 1 to 27 counts as hidden, and its number never reaches HUD_GetFadeLevel.
uint32_t FadeGroupHidden(int32_t group) {
    return group < 1 || group > kFadeGroupLast || HUD_GetFadeLevel(group) <= 0.0f;
}

uint32_t OptionsChanged(int32_t) {
    return GAMEVAR_AreOptionsChanged();
}

uint32_t GameOver(int32_t) {
    return g_gameTracker.exitRequest == EXIT_GAME_OVER || g_gameTracker.exitRequest == EXIT_GAME_OVER_SCREENS;
}

uint32_t RewardUnlocked(int32_t id) {
    return STATS_IsRewardUnlocked(int16_t(id));
}

uint32_t CounterSet(int32_t n) {
    return n >= 1 && n <= 13 && GAMEVAR_GetCounter(n) != 0;
}

// Reads one of sixteen flags from the live save. With a flag word of 5, n = 0 and n = 2 answer 1
// and n = 1 answers 0. Without a live save every flag counts as clear.
uint32_t ProgressFlagSet(int32_t n) {
    if (n < 0 || n > 15 || !g_savedMemoryLive) return 0;
    return (LE_Get16(g_savedMemoryLive, kSaveProgressFlags) >> n) & 1;
}

// Stricter than CanSave: the separate mode rules it out altogether, so the exception for screens 8
// and 15 makes no difference here.
uint32_t CanSaveNow(int32_t argument) {
    return CanSave(argument) && Var(kVarSeparateMode) == 0.0f && SAVE_HasRoomToSave();
}

uint32_t CanLoad(int32_t) {
    return !CinematicBusy() && SAVE_IsIdle() && SAVE_GetSaveCount() > 0;
}

uint32_t ProfileReady(int32_t) {
    return SAVE_IsProfileReady();
}

// Not the plain opposite of ProfilesFull, as both answer false until the profiles are ready. After
// that 63 profiles leave room and 64 are full.
uint32_t ProfileRoom(int32_t) {
    return SAVE_IsProfileReady() && SAVE_GetProfileCount() < kProfileListFull;
}

uint32_t ProfilesFull(int32_t) {
    return SAVE_IsProfileReady() && SAVE_GetProfileCount() >= kProfileListFull;
}

uint32_t ChapterSelectable(int32_t k) {
    // Comes before the unlock flag, so chapter 0 stays unselectable in a hub area even with
    // everything unlocked. Only a literal 0 is caught, not a -1 that stands for saved chapter 0.
    if (k == 0 && InHubArea()) return 0;
    if (UnlockAll()) return 1;
    return ChapterUnlocked(ChapterArgument(k));
}

uint32_t SavedChapterLocked(int32_t) {
    return !InFrontEnd() && !UnlockAll() && !ChapterUnlocked(SAVE_GetCurrentChapter());
}

// The graphics options by the game variable they mirror, 21 + n; option 3 is
// the anti-aliasing, which answers whether the adapter offers any.
uint32_t GraphicsOptionUsable(int32_t option) {
    const PCDeviceManager* manager = g_pcDeviceManager;
    if (!manager) return 0;
    if (option == 3) {
        const AdapterInfo* adapter = manager->GetCurrentAdapter();
        return adapter && adapter->antiAliasingFlags != 0;
    }
    // A copy, so that switching an option on for the trial does not touch the settings in use. The
    // question is whether the present settings would still be valid with that one option on.
    GraphicsSettings settings = g_pcSettings.graphics;
    switch (option) {
        case 0:
            settings.useShader20 = 1;
            break;
        case 1:
            settings.enableFullscreenEffects = 1;
            break;
        case 2:
            // Shadows are usable only while the fullscreen effects are already on, so they are
            // refused before any trial.
            if (!settings.enableFullscreenEffects) return 0;
            settings.enableShadows = 1;
            break;
        case 4:
            settings.enableDepthOfField = 1;
            break;
        case 5:
            settings.enableReflection = 1;
            break;
        case 6:
            settings.enableWaterFX = 1;
            break;
        default:
            break;
    }
    return RENDER_ValidateSettings(manager, &settings);
}

uint32_t InputDeviceListed(int32_t) {
    return INPUT_GetDeviceCount() > 0;
}

// Compares with a tolerance of 0.001, so a value such as 2.0005 still counts as 2. The number is
// fixed in the table for conditions 75 to 79, and the argument names the variable.
template <int32_t Whole>
uint32_t VariableIs(int32_t row) {
    return IsVariable(row) && std::fabs(Var(row) - float(Whole)) <= 0.001f;
}

// True when variable 508 is anything but 0, or when variable 509 is exactly 1.
uint32_t Mode0Or1(int32_t) {
    return Var(kVarMode) != 0.0f || Var(kVarMode1) == 1.0f;
}

uint32_t ModeNot1(int32_t) {
    return Var(kVarMode) != 1.0f;
}

uint32_t ModeNot2(int32_t) {
    return Var(kVarMode) != 2.0f;
}

uint32_t ModeZero(int32_t) {
    return Var(kVarMode) == 0.0f;
}

uint32_t ModeNotZero(int32_t) {
    return Var(kVarMode) != 0.0f;
}

uint32_t ModeOrSecond(int32_t) {
    return Var(kVarMode) != 0.0f || Var(kVarMode2) > 1.0f;
}

uint32_t RewardAvailable(int32_t id) {
    return STATS_IsRewardAvailable(int16_t(id));
}

uint32_t GameModeIs(int32_t mode) {
    return mode == g_gameTracker.playState;
}

uint32_t HasProfileName(int32_t) {
    return SAVE_HasProfileName();
}

uint32_t PromptWaitsForControl(int32_t) {
    return g_hudText.IsKind4();
}

// A slot that gives no weapon flags answers false, the same as one whose bit is clear.
bool HasWeaponBit(int32_t slot) {
    uint32_t flags = 0;
    return PLAYER_GetSlotWeaponFlags(slot, &flags) && (flags & kWeaponRecordBit);
}

// A weapon slot's ammunition test with the choice number m.
bool HasAmmunition(int32_t slot, int32_t m) {
    int32_t loaded = 0, reserve = 0;
    switch (slot) {
        case kSlotFirstPair:
            loaded = PLAYER_GetFirstPairAmmo(), reserve = PLAYER_GetFirstPairReserve();
            break;
        case kSlotSecondPair:
            loaded = PLAYER_GetSecondPairAmmo(), reserve = PLAYER_GetSecondPairReserve();
            break;
        default:
            loaded = PLAYER_GetSingleWeaponAmmo(), reserve = PLAYER_GetSingleWeaponReserve();
            break;
    }
    // An empty weapon still passes if its record has the bit set or if the current weapon is
    // choice m. WeaponHud passes its own argument as m, so the order of its rows has to match the
    // weapon numbers.
    return loaded != 0 || reserve != 0 || HasWeaponBit(slot) || PLAYER_GetCurrentWeapon() == m;
}

uint32_t WeaponHud(int32_t argument) {
    const bool second2 = Var(kVarWeaponSecond2) != 0.0f;
    const bool second3 = Var(kVarWeaponSecond3) != 0.0f;
    // Each argument from 0 to 5 picks a row. The second pair and the single weapon have two rows
    // each, and a choice variable decides which of the two applies: variable 44 for the second
    // pair, 45 for the single weapon.
    struct Row {
        int32_t slot;
        int32_t secondWanted;  // -1 either, 0 not chosen, 1 chosen
        bool second3;
    };
    static constexpr Row kRows[] = {
        {kSlotFirstWeapon, -1, false},          {kSlotFirstPair, -1, false}, {kSlotSecondPair, 0, false},
        {kSlotSingle, 0, true},       {kSlotSecondPair, 1, false}, {kSlotSingle, 1, true},
    };
    if (argument < 0 || argument > 5) return 0;
    const Row& row = kRows[argument];
    if (!PLAYER_IsSlotHeld(row.slot)) return 0;
    // The first weapon only has to be held; its ammunition is not looked at.
    if (argument == 0) return 1;
    // With variable 44 set to 1, argument 4 passes because it wants the choice, and argument 2
    // fails because it wants it unset. A row with -1 skips the test.
    if (row.secondWanted >= 0 && (row.second3 ? second3 : second2) != (row.secondWanted == 1)) return 0;
    return HasAmmunition(row.slot, argument);
}

// Covers slots 0 to 3; the grapple's slot lies after them and does not count as a weapon.
bool AnyWeaponHeld() {
    for (int32_t slot = kSlotFirstWeapon; slot <= kSlotSingle; ++slot)
        if (PLAYER_IsSlotHeld(slot)) return true;
    return false;
}

// Forms a pair with WeaponWithoutHudSlot, split by whether variable 67 is -1. With no weapon held
// both answer false.
uint32_t WeaponWithHudSlot(int32_t) {
    return AnyWeaponHeld() && Var(kVarHudSlot) != -1.0f;
}

uint32_t WeaponWithoutHudSlot(int32_t) {
    return AnyWeaponHeld() && Var(kVarHudSlot) == -1.0f;
}

uint32_t HudWeaponIs(int32_t argument) {
    return argument == GAMEVAR_GetInt(kVarHudWeapon);
}

// Both forms answer 0 when the slot gives no flags, so the one for a clear bit is not simply the
// opposite of the one for a set bit.
template <int32_t Slot, bool Set>
uint32_t WeaponBit(int32_t) {
    uint32_t flags = 0;
    if (!PLAYER_GetSlotWeaponFlags(Slot, &flags)) return 0;
    return ((flags & kWeaponRecordBit) != 0) == Set;
}

uint32_t LevelDone(int32_t) {
    const float level = Var(kVarStatisticsLevel);
    // Written as a negated range so that a value that is not a number is turned away too, before
    // it is converted to an integer.
    if (!(level >= 0.0f && level < 15.0f)) return 0;
    // Level 3 reads variable 303. The range check keeps the index between 300 and 314.
    return Var(kVarLevelDone + int32_t(level)) != 0.0f;
}

uint32_t NoSaveOrSkip(int32_t argument) {
    return InNoSaveUnit() || CanSkip(argument);
}

uint32_t HubOrSeparate(int32_t) {
    return InHubArea() || Var(kVarSeparateMode) != 0.0f;
}

uint32_t SkipBlocked(int32_t) {
    return g_gameTracker.skipBlock != 0;
}

constexpr MenuCondition F = Never;
constexpr MenuCondition T = Always;

// The position is the condition's number, which page items and MENU_ConditionArgument rely on, so
// an entry may be replaced but not inserted or removed in the middle. F and T hold the places of
// numbers with a fixed answer, and number 0 has no test.
constexpr MenuCondition kConditions[kMenuConditionCount] = {
    nullptr, DebugMenusEnabled, F, F, F, T, F, T, T, PageActive,  // 0-9
    CanSave, NotInCinematicOrNoSaveUnit, SeparateMode, CinematicRequested, CanSkip, IsCinematicBusy,
    EarlyChapter, BeforeSavedChapter, F, NotZero,  // 10-19
    IsInFrontEnd, HubAreaAtZero, F, SavingFromMenu, ChapterOpen, ProfileChapterUnlocked, ChapterHardDone,
    ChapterAllLevelsDone, GameCompleted, PlayerExists,  // 20-29
    F, HandHeld<kSlotGrapple>, HandHeld<kSlotFirstWeapon>, HandHeld<kSlotFirstPair>,
    HandHeld<kSlotSecondPair>, HandHeld<kSlotSingle>, NeedsReload, EquipmentFull, VariableZero,
    VariableBelow100,  // 30-39
    FadeGroupHidden, OptionsChanged, GameOver, T, F, F, F, F, F, F,  // 40-49
    RewardUnlocked, CounterSet, ProgressFlagSet, F, F, F, F, F, F, F,  // 50-59
    F, CanSaveNow, CanLoad, ProfileReady, ProfileRoom, ProfilesFull, ChapterSelectable, SavedChapterLocked, F,
    F,  // 60-69
    F, F, GraphicsOptionUsable, InputDeviceListed, F, VariableIs<1>, VariableIs<2>, VariableIs<3>, VariableIs<4>,
    VariableIs<5>,  // 70-79
    Mode0Or1, ModeNot1, ModeNot2, ModeZero, ModeNotZero, ModeOrSecond, SeparateMode, SeparateMode, F,
    RewardAvailable,  // 80-89
    T, F, F, F, F, MENU_ConditionStickPresets, GameModeIs, F, F, F,  // 90-99
    F, HasProfileName, F, F, PromptWaitsForControl, WeaponHud, WeaponWithHudSlot, WeaponWithoutHudSlot,
    HudWeaponIs, WeaponBit<kSlotSingle, true>,  // 100-109
    WeaponBit<kSlotSingle, false>, WeaponBit<kSlotSecondPair, true>,
    WeaponBit<kSlotSecondPair, false>, WeaponBit<kSlotFirstPair, true>,
    WeaponBit<kSlotFirstPair, false>, LevelDone, NoSaveOrSkip, HubOrSeparate, SkipBlocked,  // 110-118
};

// Starts out all null; a null entry means that the fixed table's test applies.
MenuCondition s_overrides[kMenuConditionCount];

}  // namespace

MenuCondition MENU_GetConditionCallback(int32_t n) {
    if (n < 0 || n >= kMenuConditionCount) return nullptr;
    return s_overrides[n] ? s_overrides[n] : kConditions[n];
}

// Passing a null condition brings the table's own test back. A number outside the table is
// ignored.
void MENU_OverrideCondition(int32_t n, MenuCondition condition) {
    if (n >= 0 && n < kMenuConditionCount) s_overrides[n] = condition;
}

// Picks which field of the page item's data a test receives, so the case numbers must follow the
// table: 37 to 39 are the equipment and variable tests, 50 the reward and 51 the counter. The
// tests at 109 to 114 ignore their argument, so the choice made for them matters only to an
// override.
int32_t MENU_ConditionArgument(int32_t condition, const MenuConditionArgs& args) {
    switch (condition) {
        case 37:
        case 38:
        case 39:
        case 109:
        case 110:
        case 111:
        case 112:
        case 113:
        case 114:
            return args.first;
        case 50:
            return args.second;
        case 51:
            return args.third;
        default:
            return args.value;
    }
}

bool MENU_TestCondition(int32_t condition, const MenuConditionArgs& args, bool invert) {
    const MenuCondition test = MENU_GetConditionCallback(condition);
    if (!test) return false;
    // Only the low byte of the answer counts, so a test returning 256 would be taken as false. The
    // inversion is applied after this, and only when a test exists.
    const bool answer = (test(MENU_ConditionArgument(condition, args)) & 0xFF) != 0;
    return answer != invert;
}

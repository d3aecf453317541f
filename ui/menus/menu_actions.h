#pragma once
#include <cstdint>

// What the menu actions keep between calls and what game code calls of
// them directly: the new-game and chapter starts, the world unload, the
// cheat toggles and the small flow flags the rows set.

struct UIPage;

// The menu's flow bytes, as the rows set them. Nothing reads loadContinue,
// the two save-flow bytes or the resume target back.
struct MenuFlowState {
    uint8_t loadContinue;  // the next start comes from a load
    uint8_t saveFlowA;
    uint8_t saveFlowB;
    uint8_t resumeTarget;  // where the pause menu came from
    // The pending chapter request of rows 90 and 91: a chapter number and
    // the unit to start it in (or "debug").
    int32_t requestChapter;
    char requestUnit[32];
    // The entry row 92 chose; this build's profile record has no word for
    // it, so it lasts for the run.
    int32_t selectedEntry;
};
extern MenuFlowState g_menuFlow;

// The cheats: game variables 37 to 47 mirrored in bits 21 to 31 of the
// profile's cheat word, and the switches the toggles flip.
struct MenuCheatState {
    uint32_t cheatWord;  // bits 21 to 31; kept for the run, the profile record has no word for it
    uint8_t oneShotKill;
    uint32_t combatCameraSwitch;  // bit 0
};
extern MenuCheatState g_menuCheats;

// Begins and ends a black frame, drops every stream unit, the objects no
// unit needs and every effect, then shows five black frames.
void MENU_UnloadWorld();
// A new game at a chapter: the game state is reset keeping the difficulty
// and the options ("saveoptions" snapshots them again), the chapter's start
// unit with its carried items is selected and loading starts (through row
// 19 for chapter 0). 0 for codes other than accept or an unknown chapter.
int32_t MENU_StartNewGame(UIPage* page, void* item, int32_t chapter, const char* text, int32_t code);
// Row 25: starts chapter c, or the unit the text names ("debug" resets the
// game first and keeps the chapter's start unit).
int32_t MENU_StartChapter(UIPage* page, void* item, int32_t chapter, const char* text, int32_t code);
// Cheat toggle n (1 to 12): fires event 174 at the player, flips the switch
// of the toggles that have one. Answers n - 1, or for toggle 1 the new
// one-shot state.
int32_t MENU_ToggleCheat(int32_t n);
// The shared negative answer of the question screens: pops the top screen
// with the flag, else closes it with its transition.
void UI_AnswerQuestionNo(int32_t popAtOnce);
// The next value of a single-bit option (0, or one bit of 1 to 64) among the
// bits of the mask: down goes to the next lower bit (from 0 the highest of
// 64 down), up to the next higher (from 0 the lowest, past 64 back to 0).
uint32_t MENU_NextSingleBit(uint32_t value, uint32_t mask, bool down);
// The sound the row-17 preview plays (0 none).
int32_t MENU_GetPreviewSound();
// The row-17 preview, the ring's last choice and the flow state forgotten.
void MENU_ResetActions();

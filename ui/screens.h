#pragma once
#include <cstdint>

// The screen stack: at most 6 open screens, the top one taking input.

// Flag bits of a screen.
constexpr uint32_t UISCREEN_NO_GAME_OVERLAYS = 1u << 20;  // the game's overlays stay hidden under it

constexpr int32_t kUIScreenStackSize = 6;

// Gives a screen its flags. The screen sets loaded from the user interface's
// data declare theirs here; a screen never declared has none.
void UI_DefineScreen(int32_t id, uint32_t flags);

// Opens the screen on top; false when 6 are open.
bool UI_PushScreen(int32_t id, int32_t skipInput);
void UI_PopScreen();
void UI_PopAllScreens();
bool UI_IsMenuOpen();
bool UI_IsScreenOnStack(int32_t id);
// 0 when no screen is open.
int32_t UI_GetTopScreenId();
// True when no screen is open or the top one lets the game draw its
// overlays (fades, flashes, letterbox bars).
bool UI_AllowsScreenOverlays();

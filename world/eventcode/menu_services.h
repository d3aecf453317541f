#pragma once
#include <cstdint>

#include "core/memory/ptr32.h"

// Screens that level code opens: menus by name, the quit question, the
// chapter-end screen, and the screen fade.

// What level code hands EVENT_OpenMenuByName: a record whose first field is
// the menu's name.
struct MenuNameRecord {
    Ptr32<const char> name;
};

// Names compare without regard to case; an unknown or null name opens
// nothing. "LevelComplete" and "LevelLoadComplete" complete the level first.
void EVENT_OpenMenuByName(const MenuNameRecord* record);
// The localized text in a message box whose confirmation ends play into the
// front end (EVENT_QuitToFrontEnd).
void EVENT_ShowQuitMessage(int32_t textId);
void EVENT_QuitToFrontEnd(int32_t argument);
// Screen 4800, with the end screen's counter from the general data's
// chapter-end entry.
void EVENT_OpenChapterEndScreen(int32_t index);
// Fade channel 11 to black and back, over 20 frames.
void EVENT_FadeOutScreen();
void EVENT_FadeInScreen();

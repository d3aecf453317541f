#pragma once
#include <cstdint>

// The numbered menu actions that game code calls without a page, all of
// the form (element, value, chapter index, text, code).
using MenuAction = int32_t (*)(void* element, int32_t value, int32_t chapter, const char* text, int32_t code);

constexpr int32_t kMenuActionStartFromFrontEnd = 25;
constexpr int32_t kMenuActionStartInPlay = 34;

// Action n; actions 25 (from the front end) and 34 (in play) start play at
// the text's unit. An action the menus do not have yet does nothing.
MenuAction MENU_GetActionCallback(int32_t n);
// A new game at a chapter: the game is reset keeping the difficulty, the
// text "saveoptions" snapshots the options first, and the chapter is
// selected with its carried items and loaded.
int32_t MENU_StartChapterAction(void* element, int32_t value, int32_t chapter, const char* text, int32_t code);

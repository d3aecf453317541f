#pragma once
#include <cstdint>

// The numbered callbacks the UI data names: the data carries no code, only
// row numbers into these fixed tables.

struct UIPage;
struct UIPageItem;
struct UIDynamicList;
struct UIElement;

// An action: the page whose item fired (null when game code calls it), the
// item or list row (may be null), the item's parameter, its text parameter
// (may be null) and the navigation code. Non-zero means handled.
using MenuAction = int32_t (*)(UIPage* page, void* item, int32_t parameter, const char* text, int32_t code);
// A special runs once a frame from the UI update until it answers non-zero.
using MenuSpecial = int32_t (*)(int32_t parameter);
// A condition; only the low byte of the answer counts.
using MenuCondition = uint32_t (*)(int32_t argument);
using MenuListFiller = bool (*)(UIDynamicList* list, UIPage* page);
using MenuTextFiller = bool (*)(UIElement* element);

constexpr int32_t kMenuActionCount = 97;
constexpr int32_t kMenuSpecialCount = 24;
constexpr int32_t kMenuConditionCount = 119;
constexpr int32_t kMenuListFillerCount = 15;
constexpr int32_t kMenuTextFillerCount = 2;

// Rows game code calls by number.
constexpr int32_t kMenuActionStartLoading = 19;
constexpr int32_t kMenuActionStartFromFrontEnd = 25;
constexpr int32_t kMenuActionStartInPlay = 34;

// Row n of each table. A number outside a table answers the table's shared
// do-nothing entry (actions), null (specials, conditions) or the always-true
// filler; the UI data check refuses pages naming such numbers, so only game
// code can ask for them.
MenuAction MENU_GetActionCallback(int32_t n);
MenuSpecial MENU_GetSpecialCallback(int32_t n);
MenuCondition MENU_GetConditionCallback(int32_t n);
MenuListFiller MENU_GetListFiller(int32_t n);
MenuTextFiller MENU_GetTextFiller(int32_t n);

// The shared action of the empty rows: does nothing, answers 0.
int32_t MENU_ActionNothing(UIPage* page, void* item, int32_t parameter, const char* text, int32_t code);
// The shared filler: fills nothing, answers true.
bool MENU_FillNothing(UIDynamicList* list, UIPage* page);

// A condition with its three 16-bit-or-32-bit arguments as a page item
// stores them: which one is passed depends on the condition's number. False
// for condition 0 (no condition) and numbers outside the table; the invert
// flag negates the answer.
struct MenuConditionArgs {
    int32_t value;     // the 32-bit argument
    int16_t first;     // 16-bit arguments
    int16_t second;
    int16_t third;
};
int32_t MENU_ConditionArgument(int32_t condition, const MenuConditionArgs& args);
bool MENU_TestCondition(int32_t condition, const MenuConditionArgs& args, bool invert);

// Tests: condition n answers with the given callback instead; null gives
// the table's own back.
void MENU_OverrideCondition(int32_t n, MenuCondition condition);

// The cinematic name action 15 keeps for special 7: names of 32 characters
// or more clear it.
void MENU_SetPendingCinematic(const char* name);
const char* MENU_GetPendingCinematic();
// Forgets the character switch's step and the pending cinematic.
void MENU_ResetSpecials();

// Asks play to resume: the resume request bit of the tracker's flags.
void MENU_RequestResume();

#pragma once
#include <cstdint>

struct UIDynamicList;
struct UIElement;
struct UIPage;

// The list fillers of the dynamic lists (unlockables, gear, the dialogue
// log, saves and profiles) and the scrolling text's dialogue log filler.
bool MENU_FillUnlockables(UIDynamicList* list, UIPage* page);
bool MENU_FillGear(UIDynamicList* list, UIPage* page);
bool MENU_FillDialogueLog(UIDynamicList* list, UIPage* page);
bool MENU_FillSavesToWrite(UIDynamicList* list, UIPage* page);
bool MENU_FillSavesToLoad(UIDynamicList* list, UIPage* page);
bool MENU_FillProfiles(UIDynamicList* list, UIPage* page);
bool MENU_FillDialogueLogText(UIElement* list);

// The tracker's unlock-all debug flag (debug word 4).
constexpr uint32_t kUnlockAllFlag = 0x400000;
// The gear list's equipment slots.
constexpr int32_t kFirstGearSlot = 4;
constexpr int32_t kLastGearSlot = 39;

// General text k: the localized text whose number is entry k of the
// general data's text-number table.
const char* MENU_GeneralText(int32_t k);

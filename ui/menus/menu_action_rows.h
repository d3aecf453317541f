#pragma once
#include <cstdint>

// The rows of the action table, split over the files of their theme; only
// the table and the rows that chain to each other see these.

struct UIPage;

namespace menurow {

#define MENU_ROW(name) int32_t name(UIPage* page, void* item, int32_t parameter, const char* text, int32_t code)

// Screens, pages and messages (menu_actions.cpp).
MENU_ROW(DeactivatePage);        // 1
MENU_ROW(ActivatePage);          // 2
MENU_ROW(PopScreens);            // 3
MENU_ROW(CloseClearing574);      // 4
MENU_ROW(PushScreen);            // 5
MENU_ROW(UnloadAndPush);         // 6
MENU_ROW(MessageFirst);          // 7
MENU_ROW(MessageSecond);         // 8
MENU_ROW(PopIfPositive);         // 40, 46
MENU_ROW(PushAlternate);         // 41
MENU_ROW(PopWhile4015);          // 43
MENU_ROW(PopTwice);              // 44, 74
MENU_ROW(PopSettingMessage);     // 45
MENU_ROW(PopQuietInMenu);        // 47
MENU_ROW(DisplayModePicker);     // 55
MENU_ROW(DeactivateOwnPage);     // 69
MENU_ROW(RingChoice);            // 70
MENU_ROW(RingClosing);           // 71
MENU_ROW(PopConfirm);            // 83

// Pictures, cinematics, sounds and movies (menu_actions_media.cpp).
MENU_ROW(ShowPicture);           // 14
MENU_ROW(KeepCinematic);         // 15
MENU_ROW(SkipCinematic);         // 16
MENU_ROW(PreviewSound);          // 17
MENU_ROW(StopPreviewAndClose);   // 18
MENU_ROW(PlayMovie);             // 36
MENU_ROW(StopPreviewAndLeave);   // 85
MENU_ROW(RestoreFrontEndStream); // 86
MENU_ROW(StopSaveSoundAndClose); // 88

// Game flow (menu_actions_game.cpp).
MENU_ROW(FadeOutToEnd);          // 9
MENU_ROW(FadeOutQuietly);        // 10
MENU_ROW(WriteSettingsAndQuit);  // 11
MENU_ROW(Quit);                  // 12
MENU_ROW(StartLoading);          // 19
MENU_ROW(StartArea);             // 21
MENU_ROW(ContinueOrNewGame);     // 22
MENU_ROW(FirstChapter);          // 26
MENU_ROW(StartInPlay);           // 34
MENU_ROW(RestartChapter);        // 35
MENU_ROW(EndToChapterSelect);    // 37
MENU_ROW(Resume);                // 50
MENU_ROW(PauseIntoMenu);         // 72
MENU_ROW(EndOrResume);           // 89
MENU_ROW(StoreChapterRequest);   // 90
MENU_ROW(StartChapterRequest);   // 91
MENU_ROW(NextArea);              // 93
MENU_ROW(RestartAtArea);         // 96

// Saves, options and cheats (menu_actions_options.cpp).
MENU_ROW(SaveConfirmation);      // 23
MENU_ROW(OpenDeviceToLoad);      // 24
MENU_ROW(OpenDeviceToPlay);      // 28
MENU_ROW(Load);                  // 29
MENU_ROW(SaveFlowA);             // 30
MENU_ROW(SaveFlowB);             // 31
MENU_ROW(Save);                  // 32
MENU_ROW(OpenDevice);            // 33
MENU_ROW(SaveStateEight);        // 51
MENU_ROW(WriteProfileSettings);  // 78
MENU_ROW(PopSettingFirstFlag);   // 79
MENU_ROW(AnswerSaveMessage);     // 80
MENU_ROW(LoadQuietly);           // 81
MENU_ROW(ChapterEntryPickUp);    // 87
MENU_ROW(Difficulty);            // 20
MENU_ROW(CancelOptions);         // 38
MENU_ROW(AcceptOptions);         // 39
MENU_ROW(ApplyGraphics);         // 52
MENU_ROW(RevertGraphics);        // 53
MENU_ROW(ToggleOption21);        // 58
MENU_ROW(CycleOption24);         // 59
MENU_ROW(SelectEntry);           // 92
MENU_ROW(OneCheat);              // 82
MENU_ROW(ApplyCheats);           // 94
MENU_ROW(StoreCheats);           // 95

#undef MENU_ROW

// Shared steps.
// The page's press effect, its confirm sound and the start of its
// deactivation, when the page is active.
void PressAndDeactivate(UIPage* page);
// Stops the row-17 preview sound and forgets its handle.
void StopPreview();
// The preview stopped, its id and the silenced stream's name forgotten.
void ForgetPreview();
// The ring's last choice: 255 none.
extern uint8_t g_ringLastChoice;

}  // namespace menurow

// Game sub-mode 6: paused in a menu.
bool MENU_PausedInMenu();

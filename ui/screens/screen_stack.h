#pragma once
#include <cstdint>

#include "ui/screens/message_records.h"

struct UIScreen;

// The front door of the user interface: game code opens and closes screens
// by id on a stack of at most six (only the top one takes input; see-through
// screens let the ones below update and draw too), up to three overlay
// screens of the heads-up display live beside it, and one background screen
// draws below it. It also keeps the 32 text slots and the pending callback.

constexpr int32_t kUIStackSize = 6;
constexpr int32_t kUIOverlayCount = 3;
constexpr int32_t kUITextSlotCount = 32;

// Screens the engine asks for by id.
constexpr int32_t kUIScreenPadLost = 3000;
constexpr int32_t kUIScreenPadLost2 = 3002;
constexpr int32_t kUIScreenPadLost3 = 3003;
constexpr int32_t kUIOverlayHud = 5000;
constexpr int32_t kUIOverlayHud1 = 5001;
constexpr int32_t kUIOverlayHud2 = 5002;
constexpr int32_t kUIScreenMessageBox = 6000;
constexpr int32_t kUIScreenQuestion = 6021;
constexpr int32_t kUIScreenQuitFrontEnd = 4701;
constexpr int32_t kUIScreenQuitPlay = 4702;

// The text slots the message screens use.
constexpr int32_t kUIMessageTextSlot = 17;
constexpr int32_t kUIQuestionFirstSlot = 18;
constexpr int32_t kUIQuestionSecondSlot = 19;

// Start-up: empty stack, overlays and background; no pending callback; the
// message records reserved.
void UI_Init();

// --- Stack ---------------------------------------------------------------
// True when the screen was opened and pushed; false (stack unchanged) for a
// seventh screen, an id no screen has, or a screen that fails to open.
bool UI_PushScreen(int32_t id, int32_t skipInput);
void UI_PopScreen();
// Starts the top screen's closing transition; UI_Update pops it once done.
void UI_CloseTopScreen();
// Pops every screen, then closes and forgets the background screen.
void UI_PopAllScreens();
// Closes every open screen: the stack, the background and the overlays.
// The records of open screens belong to the screen set that gave them, so
// a screen set that goes away runs this first; closing one later would
// read released data.
void UI_CloseAllScreens();
bool UI_IsMenuOpen();
bool UI_IsScreenOnStack(int32_t id);
// 0 when the stack is empty.
int32_t UI_GetTopScreenId();
UIScreen* UI_GetTopScreen();
bool UI_TopScreenHasPage();
bool UI_IsClosingTopScreen();
// True when the stack is empty or the top screen is still opening.
bool UI_IsTopScreenOpening();
// True when the stack is empty or the top screen lets the game draw its
// screen overlays (fades, flashes, letterbox bars).
bool UI_TopScreenFlag20Clear();
bool UI_IsTopScreenCloseDone();
// Whether the world is drawn behind the menus: never without a current
// unit, nor under a background or stack screen that hides it.
bool UI_WantsWorldView();
// Stack depth, for tests and the debug draw.
int32_t UI_GetStackDepth();
UIScreen* UI_GetStackScreen(int32_t index);

// --- Background screen ----------------------------------------------------
// The same id again changes nothing; 0 closes it.
void UI_SetBackgroundScreen(int32_t id);
// 0 when there is none.
int32_t UI_GetBackgroundScreenId();

// --- Overlays ---------------------------------------------------------------
void UI_OpenOverlay(int32_t id);
// Only the last overlay can be closed.
void UI_CloseOverlay(int32_t id);
void UI_CloseAllOverlays();
bool UI_IsOverlayOpen(int32_t id);
void UI_DrawOverlays();
void UI_UpdateOverlays();

// --- Message screens --------------------------------------------------------
// Screen 6000 with the text in slot 17; its first button calls the callback
// with the value. False when the screen cannot open.
bool UI_ShowMessageBox(const char* text, UIButtonCallback callback, int32_t value, int32_t seeThrough);
// Screen 6021 with the texts in slots 18 and 19; its buttons call the two
// callbacks, the update callback runs each frame until it answers true.
bool UI_ShowQuestion(const char* firstText, const char* secondText, UIButtonCallback first, int32_t firstValue,
                     UIButtonCallback second, int32_t secondValue, UIUpdateCallback update, int32_t updateValue,
                     int32_t seeThrough);

// --- Text slots -------------------------------------------------------------
// A slot holds a text or a float an element publishes; other indices than 0
// to 31 are ignored (set answers the index anyway).
int32_t UI_SetTextSlot(int32_t index, const char* text);
void UI_SetTextSlotValue(int32_t index, const float* value);
// The slot's text; "" when it holds no text.
const char* UI_GetTextSlot(int32_t index);
// The slot's text or float; null when it holds the other kind, nothing, or
// lies outside 0 to 31.
const char* UI_GetTextSlotText(int32_t index);
const float* UI_GetTextSlotValue(int32_t index);
void UI_ClearTextSlots();
// Puts retarget(text) in place of every text the slots hold and of those the
// message records keep for them (the localization table moving its texts).
using UITextRetarget = const char* (*)(const char* text);
void UI_RetargetTextSlots(UITextRetarget retarget);

// --- Other ------------------------------------------------------------------
// Run once a frame by UI_Update until it answers non-zero; installing the
// same callback with the same value changes nothing.
using UIPendingCallback = int32_t (*)(int32_t value);
void UI_SetPendingCallback(UIPendingCallback callback, int32_t value);
UIPendingCallback UI_GetPendingCallback();
// Each answers the previous value.
bool UI_SetDrawSuppressed(bool suppressed);
bool UI_SetPadCheckSuppressed(bool suppressed);
// True when screen 3000 is shown or was just pushed.
bool UI_HandlePadDisconnect();
// The time of the last push (for the idle timers of the menus).
uint64_t UI_GetLastActivityMs();

// Once a frame (and from the front end): the pending callback, the pad
// check, the screens from the top down.
void UI_Update();
// The background and the stack from the top down, each lower screen 50
// deeper.
void UI_Draw();

// The heads-up display's top layer, from level code: the first opens
// overlay 5002 and shows fade group 15 with it, the second only opens it;
// false closes it (when it is the last overlay).
void UI_SetOverlay5002(int32_t on);
void UI_OpenOverlay5002Direct(int32_t on);

// Items that game code names by id (the 16-bit word at the start of an item
// record): the first item with the id on the pages of the stack's screens,
// from the top screen down and into sub-pages; null when none has it.
// Activating runs the item's action once as if it were confirmed (nothing
// for a greyed item), installing its special when the action answers
// non-zero.
struct UIPageItem;
void UI_InitElements();
UIPageItem* UI_FindScreenElement(int32_t id);
void UI_ActivateElement(UIPageItem* item);

#pragma once
#include <cstdint>

// The screen stack: at most 6 open screens, the top one taking input; one
// background screen behind them, overlay screens over the game, and the
// message box.

// Flag bits of a screen.
constexpr uint32_t UISCREEN_NO_GAME_OVERLAYS = 1u << 20;  // the game's overlays stay hidden under it
constexpr uint32_t UISCREEN_HIDES_WORLD = 1u << 21;       // the world is not drawn while it is open

constexpr int32_t kUIScreenStackSize = 6;

// Screens the game itself asks for.
constexpr int32_t kUIScreenMessageBox = 6000;
constexpr int32_t kUIScreenQuitFrontEnd = 4701;
constexpr int32_t kUIScreenQuitPlay = 4702;

// A screen of the loaded user-interface data, by its 16-bit id. Its tracks,
// widgets and elements come with that data: until then drawing it draws
// nothing.
struct UIScreen {
    uint16_t id;
    void Draw() const;
};

// Clears the screen table; sets up the element list.
void UI_Init();
void UI_InitElements();

// Gives a screen its flags. The screen sets loaded from the user interface's
// data declare theirs here; a screen never declared has none.
void UI_DefineScreen(int32_t id, uint32_t flags);

// Opens the screen on top; false when 6 are open.
bool UI_PushScreen(int32_t id, int32_t skipInput);
void UI_PopScreen();
// Closes the top screen through its closing transition (these screens have
// none yet: it goes at once).
void UI_CloseTopScreen();
// Closes every stack screen and the background screen.
void UI_PopAllScreens();
bool UI_IsMenuOpen();
// Busy while a screen is open and the top one is still closing; whether the
// top screen's close has finished.
bool UI_IsMenuBusy();
bool UI_HasTopScreenClosed();
// The special the UI runs once a frame, before the screens update, until it
// answers non-zero. Installing the same one with the same parameter again
// changes nothing.
using UISpecial = int32_t (*)(int32_t parameter);
void UI_SetPendingCallback(UISpecial special, int32_t parameter);
UISpecial UI_GetPendingCallback();
bool UI_IsScreenOnStack(int32_t id);
// 0 when no screen is open.
int32_t UI_GetTopScreenId();
// True when no screen is open or the top one lets the game draw its
// overlays (fades, flashes, letterbox bars).
bool UI_AllowsScreenOverlays();
// False when no unit is current or an open screen hides the world.
bool UI_IsWorldVisible();

// The single background screen; 0 closes it.
void UI_SetBackgroundScreen(int32_t id);
int32_t UI_GetBackgroundScreen();
// Overlay screens drawn over the game.
void UI_OpenOverlay(int32_t id);
bool UI_IsOverlayOpen(int32_t id);
void UI_CloseAllOverlays();
// Empties the modal stack.
void UI_ClearModalStack();
// Locks the UI's input; answers the previous value.
bool UI_SetInputLock(bool locked);

// Opens message screen 6000; the callback gets its argument when the box is
// dismissed, and closes the box itself (a box without a callback closes on
// its own). False when it cannot open.
using UIMessageCallback = void (*)(int32_t argument);
bool UI_ShowMessageBox(const char* text, UIMessageCallback callback, int32_t argument, int32_t flag);
// The text of the message box last shown.
const char* UI_GetMessageText();

// Deactivates the top screen and sets the suspend flag, which the next push
// or pop clears.
void UI_SuspendTopScreen();
bool UI_IsSuspended();

// A screen element by id, and running its action once. The elements come
// with the screens' data: until then no element is found.
struct UIElement;
UIElement* UI_FindScreenElement(int32_t id);
void UI_ActivateElement(UIElement* element);

// The 32 text slots that text elements display; slots outside 0 to 31 are
// ignored, and null reads as empty.
constexpr int32_t kUITextSlotCount = 32;
void UI_ClearTextSlots();
void UI_SetTextSlot(int32_t slot, const char* text);
// The slot's text; "" when it holds none.
const char* UI_GetTextSlot(int32_t slot);
// A slot also carries a float an element publishes (a text's drawn height)
// in place of a text.
void UI_SetTextSlotValue(int32_t slot, const float* value);
// The slot's text or float; null when it holds the other kind, nothing, or
// lies outside 0 to 31.
const char* UI_GetTextSlotText(int32_t slot);
const float* UI_GetTextSlotValue(int32_t slot);

// The per-frame update, the draw of the screens, and the draw of the overlay
// screens over the game.
void UI_Update();
void UI_Draw();
void UI_DrawOverlays();

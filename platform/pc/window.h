#pragma once
#include <cstdint>

struct HostEvent;

// The game's one window; null until the shell creates it. The renderer, the
// fatal path and the shell all use this one handle.
extern void* g_pcMainWindow;

// Creates the window "Orvanta: Halcyra" (class "ORVANTA") over the adapter of
// the graphics settings, puts the pointer at its centre and keeps the pointer
// inside it. The handle stays null when the window cannot be made.
void PC_CreateMainWindow();
void PC_HideMainWindow();
// Destroys the window and forgets it; nonzero when there was one.
int32_t PC_DestroyMainWindow();
// Sets a window's text from UTF-8, as the system's UTF-16 text would hold it:
// at most 1023 units, cut between characters, ill-formed bytes shown as
// U+FFFD.
void PC_SetWindowTextUtf8(void* window, const char* text);
// Width and height of the display mode of the graphics settings.
void PC_GetDisplayModeSize(int32_t* width, int32_t* height);

// Handles one event of the window. Closing never closes the window itself:
// the game asks the player first, and ends only through the quit message.
void PC_WindowProc(const HostEvent& event);

// False while another program has the focus.
bool PC_IsApplicationActive();

// True once after a close request that ends the program (no main state has
// menus to ask yet); the message pump turns it into quit.
bool PC_TakeQuitRequest();

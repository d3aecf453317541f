#pragma once
#include <cstdint>

// The camera's input options, kept in game variables 12 to 15: true inverts
// the camera's x (12) and y (13) axis and the aim's x (14) and y (15) axis.
// Rows 12 and 14 hold -1 for true and 1 for false, rows 13 and 15 the other
// way round.
void CAMERA_SetOption12(bool on);
void CAMERA_SetOption13(bool on);
void CAMERA_SetOption14(bool on);
void CAMERA_SetOption15(bool on);
bool CAMERA_GetOption12();
bool CAMERA_GetOption13();
bool CAMERA_GetOption14();
bool CAMERA_GetOption15();

// The global input word whose bit 0x8000000 option 13 clears (true) or sets.
extern uint32_t g_cameraInputWord;
constexpr uint32_t kCameraInputOption13Off = 0x8000000;

// Whether a long hold of the look button starts the free turn.
extern bool g_cameraFreeTurnOption;

#pragma once
#include <cstdint>

// The outermost shell: start-up, the main loop and the orderly shut-down.

// The language edition found at start: 0 "PC-W", 1 "PC-PLCZ", 2 "PC-RUSS".
extern int32_t g_pcSkuIndex;
// Set by "-relaunchmce"; read after the program has finished.
extern uint8_t g_pcRelaunchFlag;

// Exit codes. Refusals at start-up get codes of their own so that a script can
// tell them from a normal end.
enum PCExitCode : int32_t {
    PC_EXIT_OK = 0,
    PC_EXIT_ANOTHER_INSTANCE = 1,
    PC_EXIT_SAVE_REFUSED = 4,      // the save or profile named on the command line is unusable
    PC_EXIT_NO_DEVICE = 5,         // no graphics device
    PC_EXIT_SETUP_CANCELLED = 6,   // setup dialog cancelled or data disc not found
    PC_EXIT_WINDOW_FAILED = 7,     // window or device could not be set up, setup cancelled
    PC_EXIT_ACCESS_REFUSED = -1,
};

// Runs the whole program on a command line (lower-cased in place).
int32_t PC_Main(char* commandLine);

int32_t PC_IsAnotherInstanceRunning();
uint8_t PC_ActivateOtherInstance();
uint8_t PC_RelaunchMediaCenter();
// Whether the edition folder holds the general resource bank.
uint8_t PC_EditionHasGeneralBank(const char* folder);
void FILE_SetDataFolder(const char* folder);
const char* FILE_GetDataFolder();
// Returns the button pressed (PC_IDOK, PC_IDCANCEL).
int32_t PC_ShowMessageBox(void* window, const char* text, const char* caption, uint32_t style);
const char* PC_GetLocalizedText(int number);
int32_t PC_RunSetupIfNeeded(int32_t ignored, int32_t force);
int32_t PC_FindDataDisc(char* rootOut);

// Message box styles that the shell uses.
constexpr uint32_t PC_MB_OK = 0x0;
constexpr uint32_t PC_MB_OKCANCEL = 0x1;
constexpr uint32_t PC_MB_ICONERROR = 0x10;
constexpr int32_t PC_IDOK = 1;
constexpr int32_t PC_IDCANCEL = 2;

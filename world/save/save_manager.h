#pragma once
#include <cstdint>

#include "core/memory/ptr32.h"
#include "platform/host/user_files.h"
#include "world/save/save_files.h"

// The save manager owns everything on disk: the saved-games folder in the
// documents folder ("Pelloran/Orvanta - Halcyra"), one folder per profile
// with its profile file and save files, the autosave, and the settings value
// that remembers the last profile. Each file operation is one whole-file job
// that the tick polls; each step the player sees is a numbered state of one
// state machine that the tick advances (save_manager_states.cpp). Main
// thread only.

constexpr int32_t kSaveMaxEntries = 50;
constexpr uint32_t kSaveNameSize = 256;       // a name in UTF-8, with its zero
constexpr int32_t kSaveNameCharacters = 96;   // the longest save or folder name listed
constexpr int32_t kProfileNameCharacters = 64;
constexpr char kSavedGamesPublisher[] = "Pelloran";
constexpr char kSavedGamesFolder[] = "Orvanta - Halcyra";
constexpr char kAutosaveFileName[] = "autosave.ZOVSave";
constexpr char kProfileNameSetting[] = "MRUProfileName";

enum SaveCommandLineMode : int32_t {
    SAVECMD_NONE = 0,
    SAVECMD_PROFILE = 1,  // a profile (or its autosave) was named
    SAVECMD_SAVE = 2,
};

// A listed save (name without the extension) or profile (its folder's name).
struct SaveEntry {
    char name[kSaveNameSize];
    int64_t time;  // the save's last write; a profile's sort time
    char displayText[128];
    char dateText[32];
    uint8_t valid;  // a save's header read and verified; a profile's autosave holds a game
    int16_t chapter;
    uint32_t playSeconds;
    uint8_t completion;
};

using SaveCallback = void (*)(int32_t argument);

// The five arguments of a menu action run after the save check.
struct SaveMenuAction {
    void* element;
    int32_t value;
    int32_t chapter;
    char text[64];
    int32_t code;
};

struct SaveManager {
    int32_t commandLineMode;
    int32_t ioState;  // SaveIoState
    const uint8_t* ioBuffer;
    uint32_t ioLength;
    bool listing;
    int32_t saveCount;
    SaveEntry saves[kSaveMaxEntries];
    int32_t profileCount;
    SaveEntry profiles[kSaveMaxEntries];
    bool startupFinished;
    int32_t state;
    int32_t returnState;
    bool savingDisabled;
    bool gameImagePresent;  // the save image came from a readable autosave or save
    bool gameImageEmpty;    // its saved-memory part is filler
    bool pendingActionDone;
    bool saveListChanged;
    bool profileListChanged;
    bool pendingProfileWrite;
    bool pendingAutosave;
    bool autosaveRunning;
    char folder[kHostPathSize];        // the saved-games folder, no trailing '/'
    char autosavePath[kHostPathSize];  // of the current profile
    char nameBuffer[kSaveNameSize];    // a new save's or profile's name
    uint8_t saveImage[kSaveFileSize];
    uint8_t* readBuffer;  // a whole save file being read
    uint8_t headerBlock[kSaveFileHeaderBlockSize];
    int32_t selectedSave;
    uint8_t profileImage[kProfileFileSize];
    uint8_t secondProfileImage[kProfileFileSize];  // while another profile is read or made
    char profileName[kSaveNameSize];  // empty: no profile in use
    char profileText[64];             // the name fitted for text slot 26
    char profileLongText[192];        // and for slot 27
    int32_t selectedProfile;
    char commandLineProfile[kSaveNameSize];
    char commandLineSave[kSaveNameSize];         // without the extension
    char commandLineUnit[kSaveRestartUnitSize];  // where that save's game restarts
    SaveMenuAction action;
    char messageText[256];
    SaveCallback yes;
    int32_t yesArgument;
    SaveCallback no;
    int32_t noArgument;
    bool deferCallback;
    SaveCallback kept;  // the deferred callback state 7 calls
    int32_t keptArgument;
    int32_t opKind;  // the save screens' record came from a new game (3) or not (0)
};

// The save screens' working record, which the tracker points at: 512 bytes
// from the game's heap with its state word and the profile data's address
// and size.
struct SaveOpRecord {
    uint32_t state;
    Ptr32<uint8_t> profileData;
    uint32_t profileSize;
    uint8_t spare[500];
};
static_assert(sizeof(SaveOpRecord) == 512);

// --- Creation and the tick ------------------------------------------------------------
// Creates the one manager (start-up, before the command line is read) with
// the saved-games folder made where missing; later calls start it afresh.
void SAVE_CreateManager();
SaveManager* SAVE_GetManager();
// Takes over a save ("-SAVEGAME") or profile ("-PROFILE") named on the
// command line: it must lie in its profile's folder of the saved-games
// folder, by its full path, and be a save or profile file of ours. False
// when the one named cannot be used.
bool SAVE_ParseCommandLine(const char* commandLine);
// Once the data is open: false, with the reason on the debugger output, when
// the save taken from the command line restarts in a unit the data does not
// hold. Nothing has been copied from it then.
bool SAVE_CheckCommandLineSave();
// The unit a save file's game restarts in can be loaded: its resource file
// is in the data. A save that names none (an empty one) starts where the game
// is. False, with the reason on the debugger output, otherwise.
bool SAVE_CanStartFrom(const uint8_t* saveFile);
// The platform tick's part: polls the file job, steps the autosave and runs
// one step of the state machine.
void SAVE_Tick();
void SAVE_PollIo();
void SAVE_AutosaveStep();
// The file job is idle (I/O state 0, 7 or 8).
bool SAVE_IsIdle();
// The start-up sequence has finished (the front end reached or the save
// named on the command line found).
bool SAVE_IsStartupFinished();
int32_t SAVE_GetState();

// --- Queries of the user interface ------------------------------------------------------
int32_t SAVE_GetSaveCount();
int32_t SAVE_GetProfileCount();
const char* SAVE_GetSaveDisplayText(int32_t index);
const char* SAVE_GetProfileDisplayText(int32_t index);
// Game variables 498 to 502 and text slot 29 from a listed entry.
void SAVE_ShowSaveEntry(int32_t index);
void SAVE_ShowProfileEntry(int32_t index);
bool SAVE_HasProfileName();
// A profile is in use and no file job is pending.
bool SAVE_IsProfileReady();
bool SAVE_HasGame();
bool SAVE_HasCompletedGame();
// The profile image holds a game image.
bool PROFILE_HasSavedGame();
bool SAVE_CanCreateSave();
bool SAVE_HasRoomToSave();
bool SAVE_CanCreateProfile();
bool SAVE_TakeSaveListChanged();
bool SAVE_TakeProfileListChanged();

// --- Operations: each starts the state machine -----------------------------------------
void SAVE_BeginNewProfile();
void SAVE_LoadProfile(int32_t index);
void SAVE_AskDeleteProfile(int32_t index);
void SAVE_StartFirstRun();
void SAVE_EnterFrontEnd();
void SAVE_AskOverwriteSave(int32_t index);
void SAVE_AskDeleteSave(int32_t index);
void SAVE_AskLoadSave(int32_t index);
void SAVE_RequestSave();
void SAVE_ContinueGame();
void SAVE_ContinueFromProfile();
void SAVE_RunAfterSaveCheck(void* element, int32_t value, int32_t chapter, const char* text, int32_t code);
void SAVE_OpenSaveMenu();
void SAVE_OpenSaveMenuInGame();
// The profile and the autosave need writing.
void SAVE_MarkDirty();
// The callback of every question and message: the state becomes its
// argument.
void SAVE_SetState(int32_t state);

// --- The states and the save screens (save_manager_states.cpp) -------------------------
void SAVE_Step(SaveManager* manager);
// Starts play from the header: the chapter's character, then menu action 34
// in play or 25 elsewhere with the restart unit.
void SAVE_StartGame();
void SAVE_OpNewGame();
void SAVE_OpBeginProfile();
int32_t SAVE_OpFinish(int32_t answer, int32_t type);
// The menu actions that leave the save screens free the record.
void SAVE_FreeOpRecord();

// --- What the states share with the manager -------------------------------------------
// The localized text of a message index of the general data's table, and
// the same with a name in place of its first "%s" (kept by the manager).
const char* SAVE_GetMessageText(int32_t index);
const char* SAVE_FormatMessage(int32_t index, const char* name);
// The text of a message index that names a profile or a save, or the
// built-in name while the table lacks it: a folder or file is never named
// after a missing text.
const char* SAVE_GetNameText(int32_t index, const char* builtIn);
// A name the player typed or the disk holds that may be used for a profile
// folder or a save file: not empty, not "." or "..", no '/', '\\' or
// control character, at most maxCharacters characters and its file name
// within the system's limit.
bool SAVE_IsUsableName(const char* name, int32_t maxCharacters);
// Paths of the saved-games folder; false when they do not fit or name no
// place inside the folder.
bool SAVE_MakeProfilePath(const char* profile, char* path);
bool SAVE_MakeSavePath(const char* profile, const char* save, char* path);
bool SAVE_MakeProfileFilePath(const char* profile, char* path);
void SAVE_ListProfiles();
void SAVE_ListSaves();
// Fits a name to a fraction of the screen's width in the current font.
void SAVE_FitText(const char* name, float fraction, char* out, uint32_t size);
// The file jobs: the I/O state becomes the job's, or 7 when it cannot start.
void SAVE_StartRead(const char* path, uint32_t fileSize, uint8_t* buffer, uint32_t length, int32_t ioState);
void SAVE_StartWrite(const char* path, const uint8_t* data, uint32_t size, int32_t ioState);
// Polls until the file job is idle.
void SAVE_WaitIo();
// Free space on the saved-games folder's file system (enough when unknown).
uint64_t SAVE_GetFreeSpace();
// The space check before saving: false (after showing its message, which
// then leads to afterState, or with flag and no save to overwrite to state
// 2) when a save cannot be made.
bool SAVE_CheckSpace(int32_t afterState, bool flag);
// Makes the named profile the current one.
void SAVE_SetCurrentProfile(const char* name);
// Shows a question or a message whose answers lead to the states given; the
// machine waits in state 0 meanwhile. False when it cannot be shown.
bool SAVE_AskQuestion(const char* text, int32_t yesState, int32_t noState);
bool SAVE_ShowMessage(const char* text, int32_t nextState);

// The save manager's state machine: every step the player sees of saving,
// loading and choosing a profile, one step per tick.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/game_variables.h"
#include "core/loop/main_loop.h"
#include "core/memory/allocator.h"
#include "platform/host/host.h"
#include "platform/host/registry.h"
#include "platform/pc/settings.h"
#include "platform/pc/controllers.h"
#include "ui/debug/debug_menu_items.h"
#include "ui/menus/menu_actions.h"
#include "ui/screens/title_backdrop.h"
#include "ui/menus/menu_tables.h"
#include "ui/screens/screen_stack.h"
#include "ui/screens/text_entry_record.h"
#include "world/game_tracker.h"
#include "world/save/profile_data.h"
#include "world/save/save_manager.h"
#include "world/save/saved_memory.h"

namespace {

// Also the least size of the buffer handed to ReadProfileSetting, which passes this limit to the
// registry read.
constexpr uint32_t kProfileNameSettingSize = 128;
constexpr uint32_t kPausedForSaveMenu = 0x20000000;
// States 4 and 31 set this bit in the same assignment that clears kPausedForSaveMenu, so the two
// change together.
constexpr uint32_t kResumeRequested = 0x40000000;
constexpr uint32_t kFlags2FrontEndBit = 0x4;
constexpr uint32_t kFlags2SaveScreensDone = 0x2000;
constexpr int32_t kConditionFrontEnd = 20;
constexpr int32_t kScreenPause = 8;
constexpr int32_t kScreenSaveMenu = 4600;
constexpr int32_t kScreenSaveDevice = 4601;
constexpr int32_t kScreenSaving = 4603;
constexpr int32_t kScreenFrontEnd = 1001;
constexpr int32_t kScreenFrontEndSaved = 1023;
constexpr int32_t kElementAfterLoad = 1056;
constexpr int32_t kScreenNewGame = 4017;
constexpr int32_t kScreenBeginProfile = 4025;
// SAVE_OpFinish pops the stack until none of these is left on it; a new save screen that it should
// close has to be added here.
constexpr int32_t kSaveScreens[] = {4016, 4010, 4018, 4025, 4015, 4006, 4026, 4032};
constexpr int32_t kProfileNameVariable = 122;
constexpr int32_t kEntryChapterVariable = 498;
constexpr int32_t kEntrySecondsVariable = 499;
constexpr int32_t kEntryCompletionVariable = 500;
constexpr int32_t kNewGameKind = 3;
// When every number is taken, the last name tried stays in nameBuffer as the suggestion, and
// TakeTypedName still checks it like a typed one.
constexpr int32_t kLastUniqueNumber = 9999;

// Names of new profiles and saves while the localization table lacks them.
constexpr char kBuiltInProfileName[] = "Profile";
constexpr char kBuiltInSaveName[] = "Save";

// Message indexes of the general data's table.
enum SaveMessage : int32_t {
    MSG_LOAD_FAILED = 60,
    MSG_BAD_SAVE_NAME = 105,
    MSG_SAVED = 109,
    MSG_LOADED = 154,
    MSG_FIRST_PROFILE = 253,
    MSG_NEW_PROFILE = 254,
    MSG_NEW_SAVE = 255,
    MSG_PROFILE_NOT_MADE = 256,
    MSG_NO_PROFILE = 257,
    MSG_BAD_PROFILE_NAME = 258,
    MSG_PROFILE_NOT_READ = 259,
    MSG_AUTOSAVE_UNREADABLE = 260,
    MSG_REPLACE_PROFILE = 262,
    MSG_OVERWRITE_SAVE = 263,
};

// nextState is the state number to go on with after the message; 0 is the resting state, in which
// SAVE_Step does nothing.
bool Message(int32_t index, int32_t nextState) {
    return SAVE_ShowMessage(SAVE_GetMessageText(index), nextState);
}

// Several states poll this every tick before they push a screen, show a message or start play, so
// that they do not act while the top screen is still closing.
bool MenusSettled() {
    return !UI_IsMenuOpen() || !UI_IsClosingTopScreen();
}

// Tells about the last file operation only once it has ended. The guard at the top of SAVE_Step
// sees to that, so a state that starts a job leaves the result to its successor.
bool Succeeded(const SaveManager* m) {
    return m->ioState == SAVEIO_DONE;
}

// Only the first byte of the image is compared with the filler, so a real saved memory must not
// begin with that value.
bool IsEmptyImage(const uint8_t* saveFile) {
    return saveFile[kSaveFileImage] == kSaveFiller;
}

int32_t SavedChapter(const SaveManager* m) {
    return SAVE_IsEmptySave(m->saveImage) ? 0 : LE_GetS16(m->saveImage, kSaveFileChapter);
}

// States 20 and 55 wait until the switch requested here is idle before they go on.
void ChooseBackdrop(const SaveManager* m) {
    MENU_SelectTitleBackdrop(SavedChapter(m));
    MENU_RequestBackdropSwitch();
}

// A save image's game: its saved memory goes into the mirror and is
// restored, keeping the level state.
void RestoreSaveImage(SaveManager* m) {
    // Without a mirror nothing is restored, and the caller is not told.
    if (!g_savedMemoryMirror) return;
    memcpy(g_savedMemoryMirror, m->saveImage + kSaveFileImage, kSavedMemorySize);
    SAVE_RestoreGameState(1);
}

// The version is read from the file's own bytes, so the whole file must have been read first;
// callers test Succeeded before this.
bool VersionMatches(const uint8_t* saveFile) {
    return LE_Get16(saveFile, kSaveVersion) == SAVE_GetVersion();
}

// Reads into a separate buffer so that the save image stays as it was until the next state has
// looked at the result. That state must call FreeReadBuffer on success and on failure alike. A
// failed allocation is reported through ioState, so it looks the same as a failed read.
void ReadWholeSave(SaveManager* m, const char* path) {
    if (!m->readBuffer) m->readBuffer = static_cast<uint8_t*>(MEM_Alloc(kSaveFileSize));
    if (!m->readBuffer) {
        m->ioState = SAVEIO_FAILED;
        return;
    }
    SAVE_StartRead(path, kSaveFileSize, m->readBuffer, kSaveFileSize, SAVEIO_READ_SAVE);
}

void FreeReadBuffer(SaveManager* m) {
    MEM_Free(m->readBuffer);
    // ReadWholeSave allocates only when the pointer is null, so a pointer left standing would be
    // used after the free.
    m->readBuffer = nullptr;
}

// The read save becomes the save image.
void TakeReadSave(SaveManager* m) {
    memcpy(m->saveImage, m->readBuffer, kSaveFileSize);
}

// False for an index outside the list, for example -1 or saveCount itself; the path may be used
// only when this returns true.
bool SelectedSavePath(const SaveManager* m, char* path) {
    return m->selectedSave >= 0 && m->selectedSave < m->saveCount &&
           SAVE_MakeSavePath(m->profileName, m->saves[m->selectedSave].name, path);
}

// The result may point into the profile list, so use it before SAVE_ListProfiles runs again, as
// state 56 does.
const char* SelectedProfileName(const SaveManager* m) {
    return m->selectedProfile >= 0 && m->selectedProfile < m->profileCount ? m->profiles[m->selectedProfile].name
                                                                           : "";
}

// The name is kept in nameBuffer because TakeProfile makes the current profile from it and the
// failure message of state 50 shows it. The file goes into the second image, which leaves the
// current profile's image alone if the read fails.
void ReadProfile(SaveManager* m, const char* name) {
    char path[kHostPathSize];
    snprintf(m->nameBuffer, sizeof m->nameBuffer, "%s", name);
    if (!SAVE_MakeProfileFilePath(name, path)) {
        m->ioState = SAVEIO_FAILED;
        return;
    }
    SAVE_StartRead(path, kProfileFileSize, m->secondProfileImage, kProfileFileSize, SAVEIO_READ_PROFILE);
}

// A profile's folder is made and the image written as its profile file.
void WriteNewProfile(SaveManager* m, const uint8_t* image) {
    char folder[kHostPathSize];
    char path[kHostPathSize];
    // The conditions run from left to right: both paths are built before the folder is made, and
    // the folder must be there before the file is written into it.
    if (!SAVE_MakeProfilePath(m->nameBuffer, folder) || !SAVE_MakeProfileFilePath(m->nameBuffer, path) ||
        !HOST_MakeFolder(folder)) {
        m->ioState = SAVEIO_FAILED;
        return;
    }
    SAVE_StartWrite(path, image, kProfileFileSize, SAVEIO_WRITE_PROFILE);
}

void WriteSaveImage(SaveManager* m, const char* path, int32_t ioState) {
    SAVE_StartWrite(path, m->saveImage, kSaveFileSize, ioState);
}

// True only for a name that was read and is not empty. The key is closed whether or not the read
// worked.
bool ReadProfileSetting(char* name) {
    const HostRegKey key = HOST_RegOpenKey(HOST_REG_CURRENT_USER, PC_SETTINGS_KEY);
    if (!key) return false;
    const bool read = HOST_RegReadString(key, kProfileNameSetting, name, kProfileNameSettingSize);
    HOST_RegCloseKey(key);
    return read && name[0];
}

// "%s %d" of the default name with the first number from 1 that is free.
void UniqueProfileName(SaveManager* m) {
    const char* base = SAVE_GetNameText(MSG_NEW_PROFILE, kBuiltInProfileName);
    for (int32_t n = 1; n <= kLastUniqueNumber; ++n) {
        snprintf(m->nameBuffer, sizeof m->nameBuffer, "%s %d", base, n);
        char path[kHostPathSize];
        // A name that gives no path ends the search too; it is left as the suggestion and checked
        // again when the player confirms it.
        if (!SAVE_MakeProfilePath(m->nameBuffer, path) || HOST_GetPathInfo(path).kind == HOST_PATH_MISSING) return;
    }
}

// Looks for a free number in the list of saves, not on disk, so SAVE_ListSaves must have run for
// the current profile.
void UniqueSaveName(SaveManager* m) {
    const char* base = SAVE_GetNameText(MSG_NEW_SAVE, kBuiltInSaveName);
    for (int32_t n = 1; n <= kLastUniqueNumber; ++n) {
        snprintf(m->nameBuffer, sizeof m->nameBuffer, "%s %d", base, n);
        const size_t length = strlen(m->nameBuffer);
        bool taken = false;
        // Only the candidate's length is compared, so a longer listed name that begins with it
        // counts as taken. With just "Save 10" in the list, "Save 1" matches its first six
        // characters and is passed over, and "Save 2" is chosen.
        for (int32_t i = 0; i < m->saveCount && !taken; ++i) taken = strncmp(m->saves[i].name, m->nameBuffer, length) == 0;
        if (!taken) return;
    }
}

// The name the player typed for a save (in the current profile) or a
// profile folder: nothing while the entry is open; a cancel closes it. A
// place of the kind that may be replaced asks first, a free one goes on, and
// a name that cannot be used or names anything else shows the name message.
void TakeTypedName(SaveManager* m, bool profile, int32_t question, int32_t replaceState, int32_t badMessage,
                   int32_t freeState) {
    const UITextEntry* entry = UI_GetTextEntry();
    if (entry->result == 0) return;
    if (entry->result != 1) {
        UI_PopScreen();
        m->state = 0;
        return;
    }
    UI_GetTextEntryText(m->nameBuffer, sizeof m->nameBuffer);
    char path[kHostPathSize];
    const bool named = profile ? SAVE_IsUsableName(m->nameBuffer, kProfileNameCharacters) &&
                                     SAVE_MakeProfilePath(m->nameBuffer, path)
                               : SAVE_IsUsableName(m->nameBuffer, kSaveNameCharacters) &&
                                     SAVE_MakeSavePath(m->profileName, m->nameBuffer, path);
    // An unusable name is given the kind OTHER, which is neither replaceable nor missing, so it
    // ends in the name message; path is not read in that case.
    const HostPathKind kind = named ? HOST_GetPathInfo(path).kind : HOST_PATH_OTHER;
    if (kind == (profile ? HOST_PATH_FOLDER : HOST_PATH_FILE))
        SAVE_AskQuestion(SAVE_FormatMessage(question, m->nameBuffer), replaceState, 0);
    else if (kind != HOST_PATH_MISSING)
        Message(badMessage, 0);
    else
        m->state = freeState;
}

// The mirror as a save file under the path, with the saving screen shown;
// state 29 takes the result.
void WriteSave(SaveManager* m, bool named, const char* path) {
    // State 30 pops this screen after a good write and state 29 after a failed one, so a new way
    // out of these states must pop it as well.
    UI_PushScreen(kScreenSaving, 0);
    SAVE_BuildSaveFile(m->saveImage);
    if (named)
        WriteSaveImage(m, path, SAVEIO_WRITE_SAVE);
    else
        m->ioState = SAVEIO_FAILED;
    m->state = 29;
    // Runs state 29 at once. If the write is still going, the guard in SAVE_Step returns and a
    // later tick takes the result.
    SAVE_Step(m);
}

// The profile just read or made becomes the current one, with its saves.
void TakeProfile(SaveManager* m, int32_t nextState) {
    // nameBuffer must still hold the name of the profile in the second image. The current profile
    // is set before its saves are listed.
    PROFILE_Apply(m->secondProfileImage, m->profileImage);
    SAVE_SetCurrentProfile(m->nameBuffer);
    SAVE_ListSaves();
    m->state = nextState;
}

// Ends a question with the chosen answer. Both answers are cleared first, so neither can run a
// second time; the chosen one arrives by value and survives that.
void RunCallback(SaveManager* m, SaveCallback callback, int32_t argument) {
    m->yes = nullptr;
    m->no = nullptr;
    if (!m->deferCallback) {
        UI_PopScreen();
        m->state = 0;
        // Called last, after the state is back at 0, so that a state or a new question set by the
        // callback is not overwritten.
        if (callback) callback(argument);
        return;
    }
    // The deferred way only starts closing the screen; the callback is kept, and state 7 calls it
    // once the screen is gone.
    UI_CloseTopScreen();
    m->kept = callback;
    m->keptArgument = argument;
    m->state = 7;
}

// --- The save screens' record ----------------------------------------------------------

SaveOpRecord* CreateOpRecord() {
    // The tracker owns one record at a time. Freeing the old one first also leaves the tracker's
    // pointer null if the allocation below fails.
    SAVE_FreeOpRecord();
    SaveOpRecord* record = static_cast<SaveOpRecord*>(MEM_Alloc(sizeof(SaveOpRecord)));
    if (!record) return nullptr;
    memset(record, 0, sizeof *record);
    record->state = 3;
    // The record only points at the live profile data, so freeing the record leaves the data
    // itself alone.
    record->profileData = g_profileData;
    record->profileSize = kProfileDataSize;
    g_gameTracker.saveOpRecord = record;
    return record;
}

bool InFrontEnd() {
    return MENU_GetConditionCallback(kConditionFrontEnd)(0);
}

// Looks at the whole stack, so a save screen covered by another screen still counts.
bool AnySaveScreenOpen() {
    for (int32_t screen : kSaveScreens)
        if (UI_IsScreenOnStack(screen)) return true;
    return false;
}

}  // namespace

// Runs one state per call, and most states only name the next one for a later tick. States 8 to 20
// are the start-up, 23 to 31 save, 39 to 43 and 57 to 62 load, and 44 to 56 handle profiles. A
// file operation is split in two: one state starts it, the next reads ioState. The local path does
// not last between calls, so each state builds its own.
void SAVE_Step(SaveManager* m) {
    if (!m) return;
    // One file operation at a time: a state waits while the file job or the
    // autosave is busy with the images.
    const int32_t state = m->state;
    // The exempt states are the resting one and those that finish a question. They start no file
    // operation themselves, so a question can close while an autosave is running.
    if (state != 0 && state != 5 && state != 6 && state != 7 && (!SAVE_IsIdle() || m->autosaveRunning)) return;
    GameTracker& tracker = g_gameTracker;
    char path[kHostPathSize];
    switch (state) {
        case 1:
            // Takes the top screen away and goes on at returnState; state 3 leads to the same
            // place without popping, once the menus have settled.
            UI_PopScreen();
            m->state = m->returnState;
            break;
        case 2:
            if (MenusSettled()) m->state = 0;
            break;
        case 3:
            if (MenusSettled()) m->state = m->returnState;
            break;
        case 4:
            // Returns from the save menus to play: the hold and the pause bit go, the resume is
            // requested, and the pads are cleared so that menu input is not carried over.
            tracker.pauseHold = 0;
            tracker.gameFlags = (tracker.gameFlags & ~kPausedForSaveMenu) | kResumeRequested;
            PAD_ClearAll();
            m->state = 0;
            break;
        case 5:
            RunCallback(m, m->yes, m->yesArgument);
            break;
        case 6:
            RunCallback(m, m->no, m->noArgument);
            break;
        case 7:
            if (!UI_IsMenuOpen() || !UI_IsClosingTopScreen()) {
                // Copied and cleared before the call, because the callback may itself lead to
                // another kept callback.
                const SaveCallback kept = m->kept;
                m->kept = nullptr;
                m->state = 0;
                if (kept) kept(m->keptArgument);
            }
            break;

        // The first run: a profile is found or made, its autosave read.
        case 8:
            // The defaults are put in force first, so the profile image built from them describes
            // a fresh profile.
            PROFILE_Reset(1);
            SAVE_ResetGameState(1);
            PROFILE_BuildFile(m->profileImage, 1);
            GAMEVAR_SnapshotOptions();
            m->state = 9;
            break;
        case 9: {
            SAVE_ListProfiles();
            if (m->profileCount > 0) {
                char name[kSaveNameSize] = {};
                // Any command line mode takes the profile from the command line and leaves the
                // registry unasked, even if the name given there is empty.
                if (m->commandLineMode != SAVECMD_NONE)
                    snprintf(name, sizeof name, "%s", m->commandLineProfile);
                else if (!ReadProfileSetting(name))
                    name[0] = 0;
                if (!name[0]) {
                    // With profiles on disk but none named, the game does not pick one: after the
                    // message, state 16 goes on without saving.
                    Message(MSG_NO_PROFILE, 16);
                    break;
                }
                ReadProfile(m, name);
                m->state = 11;
                break;
            }
            // No profile exists yet, so one with the default values is written under the first
            // profile's name. WriteNewProfile takes that name from nameBuffer.
            PROFILE_BuildFile(m->profileImage, 1);
            snprintf(m->nameBuffer, sizeof m->nameBuffer, "%s",
                     SAVE_GetNameText(MSG_FIRST_PROFILE, kBuiltInProfileName));
            WriteNewProfile(m, m->profileImage);
            m->state = 10;
            break;
        }
        case 10: {
            const bool ok = Succeeded(m);
            if (ok) {
                // TakeProfile is not needed here: the profile just written was built from the
                // values already in force, so only the name and the saves are missing.
                SAVE_SetCurrentProfile(m->nameBuffer);
                SAVE_ListSaves();
                m->state = 12;
            } else {
                Message(MSG_PROFILE_NOT_MADE, 16);
                SAVE_ListProfiles();
            }
            break;
        }
        case 11:
            if (Succeeded(m))
                TakeProfile(m, 12);
            else
                Message(MSG_NO_PROFILE, 16);
            break;
        case 12:
            // A profile without an autosave file gets a blank one from state 13; state 51 makes
            // the same choice for a profile picked later.
            if (HOST_GetPathInfo(m->autosavePath).kind == HOST_PATH_FILE) {
                ReadWholeSave(m, m->autosavePath);
                m->state = 15;
            } else {
                m->state = 13;
            }
            break;
        case 13:
            SAVE_BuildBlankFile(m->saveImage);
            WriteSaveImage(m, m->autosavePath, SAVEIO_WRITE_AUTOSAVE);
            m->state = 14;
            break;
        case 14:
            // A failed write is only noted here. The start-up goes on to the front end either way.
            m->gameImagePresent = Succeeded(m);
            m->gameImageEmpty = true;
            SAVE_ListSaves();
            m->state = 19;
            break;
        // An empty autosave is accepted as present, as one just written or
        // read with a chosen profile is: otherwise no checkpoint of this run
        // would ever be autosaved.
        case 15: {
            const bool read = Succeeded(m);
            if (read) {
                // The save image is overwritten even if the version turns out wrong; that does no
                // harm, as state 13 then builds a blank one over it.
                TakeReadSave(m);
                m->gameImageEmpty = IsEmptyImage(m->saveImage);
                // A filled image needs the running game's version, while an empty one passes with
                // any version because nothing is restored from it.
                m->gameImagePresent = VersionMatches(m->saveImage) || m->gameImageEmpty;
            }
            FreeReadBuffer(m);
            if (read && m->gameImagePresent) {
                if (!m->gameImageEmpty) RestoreSaveImage(m);
                m->state = 19;
            } else {
                Message(MSG_AUTOSAVE_UNREADABLE, 13);
            }
            break;
        }
        case 16:
            // Start-up without a profile: the names are cleared, saving is disabled, and a blank
            // save image in memory takes the place of an autosave file.
            if (!MenusSettled()) break;
            SAVE_BuildBlankFile(m->saveImage);
            m->profileName[0] = 0;
            m->profileText[0] = 0;
            m->profileLongText[0] = 0;
            m->savingDisabled = true;
            m->gameImagePresent = true;
            m->gameImageEmpty = true;
            m->state = 19;
            break;
        // A save named on the command line is offered once it is listed; one
        // the list does not hold ends the start-up as without it.
        case 17: {
            for (int32_t i = 0; i < m->saveCount; ++i) {
                if (strcasecmp(m->saves[i].name, m->commandLineSave) != 0) continue;
                // Both are set before the question is asked, and the function returns right after
                // it, so the state that the question sets is kept.
                m->startupFinished = true;
                m->state = 0;
                SAVE_AskLoadSave(i);
                return;
            }
            // Without this, state 19 would see the save mode again and send the machine back here
            // without end.
            m->commandLineMode = SAVECMD_NONE;
            m->state = 19;
            break;
        }
        case 18:
            // Reached when the save from the command line fails to load. It opens the front end as
            // state 19 does, but with one more screen to pop and the command line mode dropped
            // first.
            UI_PopScreen();
            UI_PopScreen();
            m->commandLineMode = SAVECMD_NONE;
            ChooseBackdrop(m);
            m->startupFinished = true;
            m->state = 20;
            SAVE_Step(m);
            break;
        case 19:
            if (m->commandLineMode == SAVECMD_SAVE) {
                m->state = 17;
                break;
            }
            UI_PopScreen();
            ChooseBackdrop(m);
            m->startupFinished = true;
            m->state = 20;
            // Tries state 20 in the same tick; if a file operation is still running, the guard
            // returns and state 20 waits for a later tick.
            SAVE_Step(m);
            break;
        case 20:
            tracker.gameFlags2 &= ~kFlags2FrontEndBit;
            // The state stays at 20 until the backdrop has switched, so the front end is not
            // pushed over a change in progress.
            if (!MENU_IsBackdropSwitchIdle()) break;
            SAVE_ListProfiles();
            // Without a profile the game is put back from the save image in memory. With one,
            // states 15 and 41 have already restored it before state 19 leads here.
            if (m->savingDisabled && !IsEmptyImage(m->saveImage)) RestoreSaveImage(m);
            m->gameImageEmpty = IsEmptyImage(m->saveImage);
            if (!m->gameImageEmpty) {
                // These variables are set only from a filled image; with an empty one they keep
                // their earlier values.
                GAMEVAR_Set(kEntryChapterVariable, float(LE_GetS16(m->saveImage, kSaveFileChapter)), true);
                GAMEVAR_Set(kEntrySecondsVariable, float(LE_Get32(m->saveImage, kSaveFilePlaySeconds)), true);
                GAMEVAR_Set(kEntryCompletionVariable, float(LE_Get8(m->saveImage, kSaveFileCompletion)), true);
            }
            UI_PushScreen(kScreenFrontEnd, 0);
            // The byte asks once for the saved screen on top of the front end. It is cleared here
            // so that the next visit opens the front end alone.
            if (tracker.frontEndSaveByte) {
                UI_PushScreen(kScreenFrontEndSaved, 0);
                if (UIPageItem* item = UI_FindScreenElement(kElementAfterLoad)) UI_ActivateElement(item);
                tracker.frontEndSaveByte = 0;
                tracker.cineJump = 0;
            }
            m->state = 0;
            break;

        // Saving.
        case 23:
            if (MenusSettled()) m->state = 24;
            break;
        case 24:
            UI_PushScreen(kScreenSaveMenu, 0);
            m->state = 0;
            break;
        // An existing save is replaced as a whole when the new one is on
        // disk: nothing is deleted first.
        case 25: {
            const bool named = SelectedSavePath(m, path);
            WriteSave(m, named, path);
            break;
        }
        case 26:
            UniqueSaveName(m);
            // If the text entry cannot be opened, the machine rests instead of waiting in state 27
            // for an answer.
            m->state = UI_BeginTextEntry(kUIScreenSaveNameEntry, m->nameBuffer, kSaveNameCharacters) ? 27 : 0;
            break;
        case 27:
            // Replacing and creating share state 28, because the write itself takes the place of
            // an existing file.
            TakeTypedName(m, false, MSG_OVERWRITE_SAVE, 28, MSG_BAD_SAVE_NAME, 28);
            break;
        case 28: {
            const bool named = SAVE_MakeSavePath(m->profileName, m->nameBuffer, path);
            WriteSave(m, named, path);
            break;
        }
        case 29:
            if (Succeeded(m)) {
                // The profile file is brought up to date only after the save has been written, so
                // a failed save leaves it untouched. If no path can be made, the step is skipped
                // and the save is still reported.
                PROFILE_BuildFile(m->profileImage, 0);
                if (SAVE_MakeProfileFilePath(m->profileName, path))
                    SAVE_StartWrite(path, m->profileImage, kProfileFileSize, SAVEIO_WRITE_PROFILE);
                m->state = 30;
            } else {
                // The saving screen has to go before the message is shown; on success state 30
                // does this.
                UI_PopScreen();
                Message(MSG_BAD_SAVE_NAME, 0);
            }
            break;
        case 30: {
            char line[2 * kSaveNameSize + 64];
            snprintf(line, sizeof line, "Save manager: the game is saved as \"%s\" of profile \"%s\"\n", m->nameBuffer,
                     m->profileName);
            HOST_DebugOutput(line);
            UI_PopScreen();
            SAVE_ListSaves();
            Message(MSG_SAVED, 31);
            break;
        }
        case 31:
            // There are three ways back. Outside play just one screen is popped. With the pause
            // screen on the stack, all screens go and play resumes at once. Otherwise the top
            // screen is closed and state 4 resumes play.
            if (g_mainLoop.state != MAINSTATE_PLAY) {
                UI_PopScreen();
                m->state = 0;
            } else if (UI_IsScreenOnStack(kScreenPause)) {
                UI_PopAllScreens();
                tracker.gameFlags = (tracker.gameFlags & ~kPausedForSaveMenu) | kResumeRequested;
                m->state = 0;
            } else {
                UI_CloseTopScreen();
                m->state = 4;
            }
            break;
        case 32: {
            if (SelectedSavePath(m, path)) {
                HOST_DeleteFile(path);
                const int32_t i = m->selectedSave;
                // Closes the gap in the list. With five saves and number 1 deleted, 5 - 1 - 1 = 3
                // entries move down from 2..4 to 1..3; for the last entry the count is 0 and
                // nothing moves.
                memmove(&m->saves[i], &m->saves[i + 1], sizeof(SaveEntry) * size_t(m->saveCount - i - 1));
                --m->saveCount;
            }
            m->saveListChanged = true;
            // With the last save gone, the screen on top is popped as well; otherwise state 2 lets
            // the menus settle first.
            if (m->saveCount == 0 && UI_IsScreenOnStack(kScreenSaveDevice)) {
                UI_PopScreen();
                m->state = 0;
            } else {
                m->state = 2;
            }
            break;
        }
        case 33:
            UI_PopScreen();
            m->state = 34;
            break;
        case 34:
            if (SAVE_CheckSpace(0, false)) m->state = 35;
            break;
        case 35:
            UI_PopScreen();
            m->state = 36;
            break;
        case 36:
            // Set to rest before the call, so that a state chosen while the new game starts is not
            // overwritten afterwards.
            m->state = 0;
            MENU_StartNewGame(static_cast<UIPage*>(m->action.element), nullptr, m->action.chapter, m->action.text,
                              m->action.code);
            m->pendingActionDone = true;
            break;
        case 37:
            if (MenusSettled()) m->state = 38;
            break;
        case 38:
            m->state = 0;
            RestoreSaveImage(m);
            SAVE_StartGame();
            break;

        // Loading a save from the list.
        case 39:
            UI_PopScreen();
            m->state = 40;
            break;
        case 40:
            // A selection without a path is marked as a failed read, so state 41 reports it like
            // any other bad save.
            if (SelectedSavePath(m, path))
                ReadWholeSave(m, path);
            else
                m->ioState = SAVEIO_FAILED;
            UI_PopScreen();
            UI_PushScreen(kScreenSaving, 0);
            m->state = 41;
            break;
        // A save is taken only when its game can start: nothing is copied
        // from one that cannot, and the autosave stays as it was.
        case 41: {
            UI_PopScreen();
            // The order matters: readBuffer may be null or only partly filled unless the read
            // succeeded, so the version and the content are looked at last.
            const bool ok = Succeeded(m) && VersionMatches(m->readBuffer) && SAVE_CanStartFrom(m->readBuffer);
            if (ok) {
                TakeReadSave(m);
                RestoreSaveImage(m);
                // The loaded game also becomes the profile's autosave. The save image must hold it
                // by now, since the write takes its bytes from there.
                WriteSaveImage(m, m->autosavePath, SAVEIO_WRITE_AUTOSAVE);
                m->gameImageEmpty = SAVE_IsEmptySave(m->saveImage);
                m->state = 42;
            } else {
                Message(MSG_LOAD_FAILED, 2);
            }
            FreeReadBuffer(m);
            break;
        }
        case 42:
            if (!MenusSettled()) break;
            // ioState still holds the result of the autosave write that state 41 started, so this
            // tells whether the loaded game reached the disk.
            m->gameImagePresent = Succeeded(m);
            m->state = 43;
            break;
        case 43:
            Message(MSG_LOADED, 19);
            break;

        // Profiles.
        case 44:
            UniqueProfileName(m);
            m->state = UI_BeginTextEntry(kUIScreenProfileNameEntry, m->nameBuffer, kProfileNameCharacters) ? 45 : 0;
            break;
        case 45:
            // An existing profile goes through state 46, which empties its folder first; a free
            // name starts at 47.
            TakeTypedName(m, true, MSG_REPLACE_PROFILE, 46, MSG_BAD_PROFILE_NAME, 47);
            break;
        case 46:
            if (SAVE_MakeProfilePath(m->nameBuffer, path)) HOST_DeleteFolderFiles(path);
            m->state = 47;
            break;
        case 47:
            // The current profile is kept in profileImage before the reset, so that state 48 can
            // put it back if the new one cannot be written. The new profile is built from the
            // defaults into the second image; building it before the reset would copy the old
            // values into it.
            PROFILE_BuildFile(m->profileImage, 0);
            PROFILE_Reset(1);
            SAVE_ResetGameState(1);
            GAMEVAR_SnapshotOptions();
            PROFILE_BuildFile(m->secondProfileImage, 1);
            WriteNewProfile(m, m->secondProfileImage);
            m->state = 48;
            break;
        case 48:
            if (Succeeded(m)) {
                TakeProfile(m, 51);
            } else {
                // Applies the image kept by state 47, which undoes the reset of the profile.
                PROFILE_Apply(m->profileImage, m->profileImage);
                Message(MSG_BAD_PROFILE_NAME, 0);
                SAVE_ListProfiles();
            }
            break;
        case 49:
            UI_PopScreen();
            ReadProfile(m, SelectedProfileName(m));
            m->state = 50;
            break;
        case 50:
            if (Succeeded(m)) {
                TakeProfile(m, 51);
            } else {
                SAVE_ShowMessage(SAVE_FormatMessage(MSG_PROFILE_NOT_READ, m->nameBuffer), 0);
            }
            break;
        case 51:
            // Shared by new and chosen profiles: both need their autosave read, or a blank one
            // made, before the backdrop can show their chapter.
            if (HOST_GetPathInfo(m->autosavePath).kind == HOST_PATH_FILE) {
                ReadWholeSave(m, m->autosavePath);
                m->state = 54;
            } else {
                m->state = 52;
            }
            break;
        case 52:
            SAVE_BuildBlankFile(m->saveImage);
            WriteSaveImage(m, m->autosavePath, SAVEIO_WRITE_AUTOSAVE);
            m->gameImageEmpty = true;
            m->state = 53;
            break;
        case 53:
            m->gameImagePresent = Succeeded(m);
            SAVE_ListSaves();
            UI_PopScreen();
            ChooseBackdrop(m);
            m->state = 55;
            break;
        // An empty autosave is taken without being restored: its filler
        // would stand in for the game.
        case 54: {
            const bool ok = Succeeded(m);
            if (ok) {
                TakeReadSave(m);
                m->gameImageEmpty = IsEmptyImage(m->saveImage);
                if (!m->gameImageEmpty) RestoreSaveImage(m);
                m->gameImagePresent = true;
                ChooseBackdrop(m);
                m->state = 55;
            } else {
                // After the message, state 52 writes a blank autosave over the one that could not
                // be read.
                Message(MSG_AUTOSAVE_UNREADABLE, 52);
            }
            FreeReadBuffer(m);
            break;
        }
        case 55:
            if (MENU_IsBackdropSwitchIdle()) m->state = 0;
            break;
        case 56:
            // The name comes from the list, so the files are deleted before the list is read
            // again.
            if (SAVE_MakeProfilePath(SelectedProfileName(m), path)) HOST_DeleteFolderFiles(path);
            SAVE_ListProfiles();
            m->state = 0;
            break;

        // Loading a save after the question.
        case 57:
            UI_PopScreen();
            m->state = 58;
            break;
        case 58:
            // In play the space check is skipped. Elsewhere it is handed state 59, which waits for
            // the menus to settle and then joins the same path at 60.
            if (g_mainLoop.state == MAINSTATE_PLAY || SAVE_CheckSpace(59, false)) m->state = 60;
            break;
        case 59:
            if (MenusSettled()) m->state = 60;
            break;
        case 60:
            if (SelectedSavePath(m, path))
                ReadWholeSave(m, path);
            else
                m->ioState = SAVEIO_FAILED;
            m->state = 61;
            break;
        case 61: {
            const bool ok = Succeeded(m) && VersionMatches(m->readBuffer) && SAVE_CanStartFrom(m->readBuffer);
            if (ok) {
                TakeReadSave(m);
                // Unlike state 41, the game is not restored here but in state 62, once the
                // autosave write has ended.
                WriteSaveImage(m, m->autosavePath, SAVEIO_WRITE_AUTOSAVE);
                m->state = 62;
            } else {
                // A save from the command line fails before the front end has been opened, so
                // state 18 has to open it; otherwise the menus are already there and only need to
                // settle.
                Message(MSG_LOAD_FAILED, m->commandLineMode == SAVECMD_SAVE ? 18 : 2);
            }
            FreeReadBuffer(m);
            break;
        }
        case 62:
            m->gameImagePresent = Succeeded(m);
            m->gameImageEmpty = IsEmptyImage(m->saveImage);
            // Set before play starts, so that the next tick clears the pause bit and requests the
            // resume.
            m->state = 4;
            // Must come before SAVE_StartGame, which takes the chapter and the restart unit from
            // the restored state.
            RestoreSaveImage(m);
            SAVE_StartGame();
            break;
        default:
            break;
    }
}

// Starts play from the game state in force, so callers restore a save first. The chapter and the
// restart unit are read from that state and handed to a menu action.
void SAVE_StartGame() {
    UI_PopAllScreens();
    g_mainLoop.bytes[kNextLevelPendingByte] = 1;
    const int32_t chapter = SAVE_GetCurrentChapter();
    GAMEVAR_SetCharacterChoice(chapter);
    char unit[kSaveRestartUnitSize] = {};
    // The buffer starts out zeroed and at most its size less one is copied, so the name always
    // ends in a zero, even if the saved field has none. Without live memory the name stays empty.
    if (g_savedMemoryLive)
        memcpy(unit, g_savedMemoryLive + kSaveRestartUnit, strnlen(reinterpret_cast<const char*>(
                                                                     g_savedMemoryLive + kSaveRestartUnit),
                                                                 kSaveRestartUnitSize - 1));
    char line[96];
    snprintf(line, sizeof line, "Save manager: play starts at unit \"%s\", chapter %d\n", unit, chapter);
    HOST_DebugOutput(line);
    // Starting from within play and starting from the front end are different menu actions, though
    // they take the same arguments.
    const int32_t action = g_mainLoop.state == MAINSTATE_PLAY ? kMenuActionStartInPlay : kMenuActionStartFromFrontEnd;
    MENU_GetActionCallback(action)(nullptr, 0, chapter, unit, 5);
}

// Begins the save screens for a new game: everything is reset before the record is made and the
// first screen is pushed.
void SAVE_OpNewGame() {
    SaveManager* m = SAVE_GetManager();
    GAMEVAR_ResetChapterValues();
    PROFILE_Reset(1);
    SAVE_ResetGameState(1);
    CreateOpRecord();
    // SAVE_OpFinish reads this mark to decide where a declined answer returns to.
    if (m) m->opKind = kNewGameKind;
    UI_PopAllScreens();
    DEBUGMENU_CompletePop(g_gameTracker.menuStack);
    UI_PushScreen(kScreenNewGame, 0);
}

void SAVE_OpBeginProfile() {
    SaveManager* m = SAVE_GetManager();
    PROFILE_UpdateFromOptions();
    // Only the new game mark is dropped; any other kind stays as it is.
    if (m && m->opKind == kNewGameKind) m->opKind = 0;
    CreateOpRecord();
    GAMEVAR_Set(kProfileNameVariable, 0.0f, true);
    UI_PushScreen(kScreenBeginProfile, 0);
}

// Takes the answer of the last save screen. Types other than 5 and 7 are left alone and return 0;
// the rest return 1. The answer counts only for type 5, where anything but 1 starts the screens
// over.
int32_t SAVE_OpFinish(int32_t answer, int32_t type) {
    SaveManager* m = SAVE_GetManager();
    if (type != 5 && type != 7) return 0;
    // The count limits the loop to the stack's size, so it ends even if a save screen stays on the
    // stack after a pop.
    for (int32_t i = 0; i < kUIStackSize && AnySaveScreenOpen(); ++i) UI_PopScreen();
    // Read once after the save screens are gone and kept, because the calls below change the
    // screens again.
    const bool frontEnd = InFrontEnd();
    if (frontEnd) {
        PROFILE_Reset(1);
        SAVE_ResetGameState(1);
    } else {
        SAVE_SnapshotGameState(1);
    }
    GameTracker& tracker = g_gameTracker;
    if (type == 5 && answer != 1) {
        if (frontEnd) GAMEVAR_ResetChapterValues();
        SAVE_FreeOpRecord();
        if (frontEnd || (m && m->opKind == kNewGameKind)) {
            UI_PopAllScreens();
            // This sets the new game mark and makes a fresh record itself, so neither is touched
            // afterwards.
            SAVE_OpNewGame();
        } else {
            SAVE_OpBeginProfile();
            if (m) m->opKind = 0;
        }
        return 1;
    }
    // In the front end the record is kept; it goes when the next one is made or SAVE_FreeOpRecord
    // is called.
    if (!frontEnd) {
        SAVE_FreeOpRecord();
        // The resume is requested only if no menu is left open, while the pause bit is cleared in
        // both cases.
        if (!UI_IsMenuOpen()) tracker.gameFlags |= kResumeRequested;
        tracker.gameFlags &= ~kPausedForSaveMenu;
    }
    tracker.gameFlags2 |= kFlags2SaveScreensDone;
    tracker.pauseHold = 0;
    if (m) m->opKind = 0;
    return 1;
}

void SAVE_FreeOpRecord() {
    if (SaveOpRecord* record = g_gameTracker.saveOpRecord) MEM_Free(record);
    // Cleared so that a second call finds nothing to free, which lets CreateOpRecord call this
    // every time.
    g_gameTracker.saveOpRecord = nullptr;
}

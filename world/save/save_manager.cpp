/*
 * Holds the lists of profiles and saves, the save chosen on the command line, the autosave and the
 * helpers of a numbered state machine, all in one SaveManager reached through s_manager. Each tick
 * polls the single file job, then steps the autosave, then runs one state; a finished job leaves
 * its result in ioState for whoever started it. The menu operations mostly just set a state,
 * either at once or through a question whose answers carry state numbers. Listing and the
 * command-line check instead wait for their reads in place. SAVE_CreateManager comes before
 * everything else, and saving stays disabled until SAVE_SetCurrentProfile has run.
 */
#include "world/save/save_manager.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/loop/main_loop.h"
#include "core/memory/allocator.h"
#include "core/util/command_line.h"
#include "platform/host/host.h"
#include "platform/host/registry.h"
#include "platform/pc/settings.h"
#include "render/port/font.h"
#include "ui/localization.h"
#include "ui/menus/menu_tables.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"
#include "world/save/game_progress.h"
#include "world/save/profile_data.h"
#include "world/save/saved_memory.h"
#include "world/units/stream_units.h"

namespace {

constexpr uint32_t kMinimumSaveSpace = 97280;
constexpr uint32_t kMinimumProfileSpace = kProfileFileSize;
constexpr int32_t kSlotProfileText = 26;
constexpr int32_t kSlotProfileLongText = 27;
constexpr int32_t kSlotDate = 29;
constexpr int32_t kEntryChapterVariable = 498;
constexpr int32_t kEntrySecondsVariable = 499;
constexpr int32_t kEntryCompletionVariable = 500;
constexpr int32_t kEntryValidVariable = 502;
constexpr int32_t kConditionInHub = 21;
constexpr int32_t kScreenSaveDevice = 4601;
constexpr int32_t kScreenPauseSave = 4626;
// The longest file name the system takes, and the save files' extension.
constexpr size_t kFileNameLimit = 255;
// sizeof counts the closing zero, which is taken off to leave the length strlen would give.
constexpr size_t kExtensionLength = sizeof kSaveFileExtension - 1;

// Messages of the space check.
constexpr int32_t kMessageNoSpace = 235;
constexpr int32_t kMessageTooManySaves = 236;
constexpr int32_t kMessageNoSpaceNoSave = 237;

SaveManager* s_manager;

// The length test comes first so that the tail pointer cannot fall before the start of a text
// shorter than the ending.
bool EndsWithNoCase(const char* text, const char* end) {
    const size_t length = strlen(text);
    const size_t endLength = strlen(end);
    return length >= endLength && strcasecmp(text + length - endLength, end) == 0;
}

// Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 only follow a character's
// first byte. "é" is stored as C3 A9 and counts once.
int32_t CountCharacters(const char* text) {
    int32_t characters = 0;
    for (const char* c = text; *c; ++c)
        if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80) ++characters;
    return characters;
}

// Copies at most size - 1 bytes without cutting a character.
void CopyWhole(char* out, uint32_t size, const char* text) {
    // A length of size - 1 means the text fits exactly or goes on. If it fits, text[length] is the
    // closing zero and nothing is taken back; otherwise the length steps back to the first byte of
    // the character being cut. With size 4 and "abé" (61 62 C3 A9), length starts at 3, text[3] is
    // A9, so it drops to 2 and "ab" is copied. size must be at least 1.
    size_t length = strnlen(text, size - 1);
    if (length == size - 1)
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    memcpy(out, text, length);
    out[length] = 0;
}

void FormatDate(int64_t time, char* out, uint32_t size) {
    const HostLocalTime local = HOST_GetLocalTime(time);
    snprintf(out, size, "%d/%d/%d, %d:%02d", local.day, local.month, local.year, local.hour, local.minute);
}

// Inserted before the first entry that is strictly older: the newest come
// first and equal times keep the order found.
void InsertByTime(SaveEntry* entries, int32_t* count, const SaveEntry& entry) {
    // The array needs a free place, because the move shifts the tail up by one; both listing
    // callbacks check the count beforehand. With times 90, 70, 70, 40 a new 70 lands at index 3
    // and only the 40 moves. The entry must not lie in the array itself, since the move could
    // change it before it is copied.
    int32_t at = 0;
    while (at < *count && entries[at].time >= entry.time) ++at;
    memmove(&entries[at + 1], &entries[at], sizeof(SaveEntry) * size_t(*count - at));
    entries[at] = entry;
    ++*count;
}

// A save file's header block, read and verified: the chapter, play time and
// completion the lists show.
bool ReadHeaderBlock(SaveManager* m, const char* path, SaveEntry* entry) {
    // Only the header block is transferred, although the whole file's size is passed along, so the
    // poll compares the transferred bytes with the block's length. On failure the entry is left
    // untouched and keeps the zeros its caller gave it.
    SAVE_StartRead(path, kSaveFileSize, m->headerBlock, kSaveFileHeaderBlockSize, SAVEIO_READ_SAVE_HEADER);
    SAVE_WaitIo();
    if (m->ioState != SAVEIO_DONE) return false;
    entry->chapter = LE_GetS16(m->headerBlock, kSaveFileChapter);
    entry->playSeconds = LE_Get32(m->headerBlock, kSaveFilePlaySeconds);
    entry->completion = LE_Get8(m->headerBlock, kSaveFileCompletion);
    return true;
}

// The writes under way finish before a folder is listed; an autosave that
// has not begun waits for the state machine to be idle.
void WaitForWrites(SaveManager* m) {
    // Polling alone would not end this loop: autosaveRunning is cleared only by SAVE_AutosaveStep,
    // which may first start the profile write that follows the autosave. Both are therefore driven
    // here until the whole sequence is over.
    while (m->autosaveRunning || !SAVE_IsIdle()) {
        SAVE_PollIo();
        SAVE_AutosaveStep();
        // Sleeps only while a job is in flight; the steps between jobs follow one another without
        // delay.
        if (!SAVE_IsIdle()) HOST_SleepMicroseconds(500);
    }
}

bool ListProfileEntry(const HostFolderEntry& found, void* context) {
    SaveManager* m = static_cast<SaveManager*>(context);
    // A full list returns false, whereas an entry that is merely skipped returns true so that the
    // rest are still looked at.
    if (m->profileCount == kSaveMaxEntries) return false;
    if (found.info.kind != HOST_PATH_FOLDER || !SAVE_IsUsableName(found.name, kSaveNameCharacters)) return true;
    char path[kHostPathSize];
    // A folder counts as a profile only when it holds a profile file, so other folders here are
    // passed over.
    if (!SAVE_MakeProfileFilePath(found.name, path) || HOST_GetPathInfo(path).kind != HOST_PATH_FILE) return true;
    SaveEntry entry{};
    CopyWhole(entry.name, sizeof entry.name, found.name);
    entry.time = HOST_GetPathInfo(path).modified;
    // The path buffer is reused for the autosave, which is possible because the profile file's
    // time has already been taken. An existing autosave replaces that time for sorting, even if
    // its contents turn out to be unreadable.
    if (SAVE_MakeSavePath(found.name, "autosave", path)) {
        const HostPathInfo autosave = HOST_GetPathInfo(path);
        if (autosave.kind == HOST_PATH_FILE) entry.time = autosave.modified;
        // A missing, wrongly sized or unverified autosave does not keep the profile off the list;
        // it only leaves valid at 0. An autosave that reads well but holds an empty save also
        // gives 0.
        if (autosave.kind == HOST_PATH_FILE && autosave.size == kSaveFileSize && ReadHeaderBlock(m, path, &entry))
            entry.valid = !SAVE_IsEmptySave(m->headerBlock);
    }
    SAVE_FitText(entry.name, 0.25f, entry.displayText, sizeof entry.displayText);
    FormatDate(found.info.modified, entry.dateText, sizeof entry.dateText);
    InsertByTime(m->profiles, &m->profileCount, entry);
    return true;
}

bool ListSaveEntry(const HostFolderEntry& found, void* context) {
    SaveManager* m = static_cast<SaveManager*>(context);
    if (m->saveCount == kSaveMaxEntries) return false;
    // The autosave belongs to the profile as a whole and is kept out of the list of saves.
    if (found.info.kind != HOST_PATH_FILE || strcmp(found.name, kAutosaveFileName) == 0 ||
        !EndsWithNoCase(found.name, kSaveFileExtension))
        return true;
    SaveEntry entry{};
    const size_t length = strlen(found.name) - kExtensionLength;
    // Checked before the copy, and strictly below the array's size, so that the zero left by the
    // entry's initialization still ends the name.
    if (length >= sizeof entry.name) return true;
    memcpy(entry.name, found.name, length);
    if (!SAVE_IsUsableName(entry.name, kSaveNameCharacters)) return true;
    entry.time = found.info.modified;
    char path[kHostPathSize];
    // A save with the wrong size or a bad header is listed all the same, with valid at 0. SaveAt
    // returns it like the others, so it can still be overwritten or deleted.
    if (found.info.size == kSaveFileSize && SAVE_MakeSavePath(m->profileName, entry.name, path))
        entry.valid = ReadHeaderBlock(m, path, &entry);
    CopyWhole(entry.displayText, sizeof entry.displayText, entry.name);
    FormatDate(found.info.modified, entry.dateText, sizeof entry.dateText);
    InsertByTime(m->saves, &m->saveCount, entry);
    return true;
}

void ShowEntry(const SaveEntry* entry) {
    // For a missing or unreadable entry only the valid variable and the date are reset. The
    // chapter, seconds and completion variables keep their earlier values, so a screen has to look
    // at the valid variable first.
    if (!entry || !entry->valid) {
        GAMEVAR_Set(kEntryValidVariable, 0.0f, true);
        UI_SetTextSlot(kSlotDate, nullptr);
        return;
    }
    GAMEVAR_Set(kEntryValidVariable, 1.0f, true);
    GAMEVAR_Set(kEntryChapterVariable, float(entry->chapter), true);
    GAMEVAR_Set(kEntrySecondsVariable, float(entry->playSeconds), true);
    GAMEVAR_Set(kEntryCompletionVariable, float(entry->completion), true);
    UI_SetTextSlot(kSlotDate, entry->dateText);
}

// Gives null while a listing refills the array, and for an index out of range such as the -1 that
// selectedSave starts with. The pointer holds only until the next listing, which reorders the
// entries in place.
const SaveEntry* SaveAt(int32_t index) {
    SaveManager* m = s_manager;
    return m && !m->listing && index >= 0 && index < m->saveCount ? &m->saves[index] : nullptr;
}

const SaveEntry* ProfileAt(int32_t index) {
    SaveManager* m = s_manager;
    return m && !m->listing && index >= 0 && index < m->profileCount ? &m->profiles[index] : nullptr;
}

// Replaces the state whatever it was; callers that must not interrupt a running state check for 0
// themselves.
void StartAt(int32_t state) {
    if (s_manager) s_manager->state = state;
}

// --- The command line ---------------------------------------------------------------

// The restart unit's name as the save holds it (its field need not end).
void SaveUnit(const uint8_t* saveFile, char* unit) {
    // Clearing the whole buffer gives an empty save an empty unit, and also supplies the closing
    // zero, since at most kSaveRestartUnitSize - 1 bytes are copied over it.
    memset(unit, 0, kSaveRestartUnitSize);
    if (SAVE_IsEmptySave(saveFile)) return;
    const char* field = reinterpret_cast<const char*>(saveFile + kSaveFileImage + kSaveRestartUnit);
    memcpy(unit, field, strnlen(field, kSaveRestartUnitSize - 1));
}

// A save that names no unit (an empty one) starts where the game is.
bool UnitCanStart(const char* unit) {
    return !unit[0] || STREAM_UnitExists(unit);
}

// Where a save's game would restart when its unit is not in the data.
void WhyNotStartable(const char* unit, char* why, size_t size) {
    snprintf(why, size, "its game restarts in the unit \"%s\", which the data does not hold", unit);
}

// The file named must be whole and of ours: its size and checksums. The
// unit a save's game restarts in is kept for the check once the data is
// open.
bool IsOurFile(const char* path, int32_t mode) {
    SaveManager* m = s_manager;
    const uint32_t size = mode == SAVECMD_SAVE ? kSaveFileSize : kProfileFileSize;
    uint8_t* buffer = static_cast<uint8_t*>(MEM_Alloc(size));
    if (!buffer) return false;
    // The I/O state passed here also tells SAVE_VerifyFile which kind of file to check once the
    // read completes, so it has to match the mode.
    SAVE_StartRead(path, size, buffer, size, mode == SAVECMD_SAVE ? SAVEIO_READ_SAVE : SAVEIO_READ_PROFILE);
    SAVE_WaitIo();
    const bool ours = m->ioState == SAVEIO_DONE;
    // The result is taken and cleared, so no state later finds this read's success in ioState and
    // takes it for its own.
    m->ioState = SAVEIO_IDLE;
    if (ours && mode == SAVECMD_SAVE) SaveUnit(buffer, m->commandLineUnit);
    MEM_Free(buffer);
    return ours;
}

void Refuse(const char* path, const char* why) {
    char text[512];
    // The path is cut to 300 bytes so that a long one does not push the reason out of the message.
    snprintf(text, sizeof text, "The saved game named on the command line cannot be used: %.300s: %s\n", path, why);
    HOST_DebugOutput(text);
}

}  // namespace

// --- Creation and the tick -------------------------------------------------------------

void SAVE_CreateManager() {
    // The block is allocated once and kept; a later call clears it and sets it up again, so
    // everything the manager held is lost then.
    if (!s_manager) s_manager = static_cast<SaveManager*>(MEM_Alloc(sizeof(SaveManager)));
    if (!s_manager) {
        HOST_DebugOutput("WARNING: no memory for the save manager\n");
        return;
    }
    SaveManager* m = s_manager;
    memset(m, 0, sizeof *m);
    // Stays true until a profile is made current, because before that there is no folder to write
    // an autosave or save into.
    m->savingDisabled = true;
    m->gameImageEmpty = true;
    m->selectedSave = -1;
    m->selectedProfile = -1;
    char documents[kHostPathSize];
    // On this exit the folder stays empty from the clearing above. The path builders test for that
    // and return false, so no path is ever built without a root.
    if (!HOST_GetDocumentsFolder(documents, sizeof documents)) {
        HOST_DebugOutput("WARNING: no documents folder can be found; nothing can be saved\n");
        return;
    }
    char publisher[kHostPathSize];
    // snprintf returns the length it would have needed, so a value at or above the buffer's size
    // means the path was cut. The folder is then emptied, as a shortened path could name some
    // other place.
    if (snprintf(publisher, sizeof publisher, "%s/%s", documents, kSavedGamesPublisher) >= int(sizeof publisher) ||
        snprintf(m->folder, sizeof m->folder, "%s/%s", publisher, kSavedGamesFolder) >= int(sizeof m->folder)) {
        m->folder[0] = 0;
        return;
    }
    // Parents are made before children. The first two results are not looked at; only the
    // innermost folder decides whether the warning is printed.
    HOST_MakeFolder(documents);
    HOST_MakeFolder(publisher);
    if (!HOST_MakeFolder(m->folder)) {
        char text[kHostPathSize + 64];
        snprintf(text, sizeof text, "WARNING: the saved-games folder %s cannot be made\n", m->folder);
        HOST_DebugOutput(text);
    }
}

bool SAVE_CheckCommandLineSave() {
    SaveManager* m = s_manager;
    // True also when there is nothing to check: no manager, no save named, or a save without a
    // unit.
    if (!m || m->commandLineMode != SAVECMD_SAVE || UnitCanStart(m->commandLineUnit)) return true;
    char why[kSaveRestartUnitSize + 96];
    WhyNotStartable(m->commandLineUnit, why, sizeof why);
    char what[2 * kSaveNameSize + 16];
    snprintf(what, sizeof what, "%s/%s%s", m->commandLineProfile, m->commandLineSave, kSaveFileExtension);
    Refuse(what, why);
    // Forgetting the mode makes the rest of the start-up see no save named on the command line.
    m->commandLineMode = SAVECMD_NONE;
    return false;
}

bool SAVE_CanStartFrom(const uint8_t* saveFile) {
    char unit[kSaveRestartUnitSize];
    SaveUnit(saveFile, unit);
    if (UnitCanStart(unit)) return true;
    char why[kSaveRestartUnitSize + 96];
    WhyNotStartable(unit, why, sizeof why);
    char line[sizeof why + 64];
    snprintf(line, sizeof line, "Save manager: the save cannot be loaded: %s\n", why);
    HOST_DebugOutput(line);
    return false;
}

SaveManager* SAVE_GetManager() {
    return s_manager;
}

bool SAVE_ParseCommandLine(const char* commandLine) {
    SaveManager* m = s_manager;
    char saveNamed[kHostPathSize];
    char profileNamed[kHostPathSize];
    bool saveFound = false;
    bool profileFound = false;
    const bool saveTaken = CMDLINE_GetPath(commandLine, "-SAVEGAME", saveNamed, sizeof saveNamed, &saveFound);
    const bool profileTaken =
        CMDLINE_GetPath(commandLine, "-PROFILE", profileNamed, sizeof profileNamed, &profileFound);
    // Naming nothing is not an error. From here on each refusal returns before commandLineMode is
    // set, so a refused file leaves the mode as it was.
    if (!saveFound && !profileFound) return true;
    // A profile named as well wins.
    int32_t mode = profileFound ? SAVECMD_PROFILE : SAVECMD_SAVE;
    const char* named = profileFound ? profileNamed : saveNamed;
    char path[kHostPathSize];
    if (!m || !m->folder[0] || !(profileFound ? profileTaken : saveTaken)) {
        Refuse("", m && m->folder[0] ? "no file is named" : "there is no saved-games folder");
        return false;
    }
    // The path as typed: an exact match first, then one regardless of case
    // when it is the only one.
    bool ambiguous = false;
    if (!HOST_GetFullPath(named, path, sizeof path, &ambiguous)) {
        Refuse(named, ambiguous ? "several files match it when case is ignored" : "no such file");
        return false;
    }
    // Splits the full path from its end. For "/x/Red/Gate.2.ZOVSave" the last '.' gives the base
    // "Gate.2", and stepping back from the last '/' gives the profile "Red". A file directly under
    // the root gives a profile of length 0 and is refused below.
    const char* slash = strrchr(path, '/');
    const char* fileName = slash + 1;
    const char* dot = strrchr(fileName, '.');
    const char* folderEnd = slash;
    const char* profileStart = folderEnd;
    while (profileStart > path && profileStart[-1] != '/') --profileStart;
    char profile[kSaveNameSize];
    char base[kSaveNameSize];
    const size_t profileLength = size_t(folderEnd - profileStart);
    const size_t baseLength = dot ? size_t(dot - fileName) : 0;
    if (!dot || profileLength == 0 || profileLength >= sizeof profile || baseLength >= sizeof base) {
        Refuse(path, "not a save or profile file");
        return false;
    }
    memcpy(profile, profileStart, profileLength);
    profile[profileLength] = 0;
    memcpy(base, fileName, baseLength);
    base[baseLength] = 0;
    // A save may have any base name, but a profile file must be called "Profile.ZOVProfile", both
    // regardless of case.
    const bool named_ok = mode == SAVECMD_SAVE ? strcasecmp(dot, kSaveFileExtension) == 0
                                               : strcasecmp(dot, ".ZOVProfile") == 0 && strcasecmp(base, "Profile") == 0;
    if (!named_ok || !SAVE_IsUsableName(profile, kProfileNameCharacters) ||
        !SAVE_IsUsableName(base, kSaveNameCharacters)) {
        Refuse(path, "not a save or profile file");
        return false;
    }
    // It must lie in its profile's folder of the saved-games folder.
    char folder[kHostPathSize];
    char expected[kHostPathSize];
    // The folder is resolved by the same function as the file, so the two can be compared byte for
    // byte. Rebuilding the path from its parts and asking for an exact match refuses files that
    // lie deeper, higher or elsewhere.
    if (!HOST_GetFullPath(m->folder, folder, sizeof folder) ||
        snprintf(expected, sizeof expected, "%s/%s/%s%s", folder, profile, base, dot) >= int(sizeof expected) ||
        strcmp(expected, path) != 0) {
        Refuse(path, "it does not lie in a profile's folder of the saved games");
        return false;
    }
    // Comes last because it reads the whole file, which is pointless for one whose name or place
    // already rules it out.
    if (!IsOurFile(path, mode)) {
        Refuse(path, "it is not a whole save or profile file");
        return false;
    }
    // Naming an autosave amounts to naming its profile. The unit stored by IsOurFile stays behind,
    // but SAVE_CheckCommandLineSave ignores it in this mode.
    if (mode == SAVECMD_SAVE && strcmp(base, "autosave") == 0) mode = SAVECMD_PROFILE;
    m->commandLineMode = mode;
    CopyWhole(m->commandLineProfile, sizeof m->commandLineProfile, profile);
    CopyWhole(m->commandLineSave, sizeof m->commandLineSave, mode == SAVECMD_SAVE ? base : "");
    char text[2 * kSaveNameSize + 96];
    if (mode == SAVECMD_SAVE)
        snprintf(text, sizeof text, "Save manager: the command line names the save \"%s\" of profile \"%s\"\n",
                 m->commandLineSave, m->commandLineProfile);
    else
        snprintf(text, sizeof text, "Save manager: the command line names the profile \"%s\"\n", m->commandLineProfile);
    HOST_DebugOutput(text);
    return true;
}

void SAVE_Tick() {
    SaveManager* m = s_manager;
    if (!m) return;
    // Polling first lets the autosave and the state see a job that finished since the last tick at
    // once. The autosave goes before the state so that a pending one can begin while the state is
    // still 0.
    SAVE_PollIo();
    SAVE_AutosaveStep();
    SAVE_Step(m);
}

void SAVE_PollIo() {
    SaveManager* m = s_manager;
    if (!m || SAVE_IsIdle()) return;
    uint32_t transferred = 0;
    const HostFileJobState job = HOST_PollFileJob(&transferred);
    if (job == HOST_FILEJOB_PENDING) return;
    // A short transfer counts as a failure. The state still names the kind of job when it is
    // handed to SAVE_VerifyFile, so it may be overwritten only afterwards, and the buffer must
    // stay alive until then.
    if (job == HOST_FILEJOB_DONE && transferred == m->ioLength)
        m->ioState = SAVE_VerifyFile(m->ioState, m->ioBuffer) ? SAVEIO_DONE : SAVEIO_FAILED;
    else
        m->ioState = SAVEIO_FAILED;
}

// One file operation at a time: an autosave begins only while the file job
// and the state machine are idle, so it never takes the place of another
// operation's result or writes an image a state is building.
void SAVE_AutosaveStep() {
    SaveManager* m = s_manager;
    if (!m || !SAVE_IsIdle()) return;
    // A full sequence takes several calls: one builds the images and starts the autosave, the next
    // idle one starts the profile write, and a last one finds nothing pending and clears
    // autosaveRunning. A failed autosave does not hold up the profile write, since a failed job
    // counts as idle.
    if (m->autosaveRunning) {
        if (m->pendingProfileWrite) {
            char path[kHostPathSize];
            if (!m->savingDisabled && SAVE_MakeProfileFilePath(m->profileName, path))
                SAVE_StartWrite(path, m->profileImage, kProfileFileSize, SAVEIO_WRITE_PROFILE);
            // Cleared even when no write was started, otherwise the sequence would come back here
            // forever and WaitForWrites would never end.
            m->pendingProfileWrite = false;
            return;
        }
        m->autosaveRunning = false;
        return;
    }
    if (!m->pendingAutosave || m->state != 0) return;
    // With saving disabled the images are still rebuilt in memory, just not written. With saving
    // enabled but no game image present, both images stay as they are, and a pending profile write
    // stores the existing profile image.
    if (m->savingDisabled || m->gameImagePresent) {
        PROFILE_BuildFile(m->profileImage, 0);
        // When condition 21 holds or the separate mode is on, the save image and the autosave file
        // keep their last contents and only the profile image is refreshed.
        if (!MENU_GetConditionCallback(kConditionInHub)(0) && GAMEVAR_Get(GV_SEPARATE_MODE) == 0.0f) {
            SAVE_BuildSaveFile(m->saveImage);
            if (!m->savingDisabled) SAVE_StartWrite(m->autosavePath, m->saveImage, kSaveFileSize, SAVEIO_WRITE_AUTOSAVE);
        }
    }
    // The sequence runs in every case, so a pending profile write is always
    // taken up and a listing never waits for it in vain.
    m->autosaveRunning = true;
    m->pendingAutosave = false;
}

bool SAVE_IsIdle() {
    const SaveManager* m = s_manager;
    // A finished or failed job counts as idle and its result stays readable until the next job
    // replaces it. Having no manager counts as idle too, so waiting loops end.
    return !m || m->ioState == SAVEIO_IDLE || m->ioState == SAVEIO_FAILED || m->ioState == SAVEIO_DONE;
}

bool SAVE_IsStartupFinished() {
    return s_manager && s_manager->startupFinished;
}

int32_t SAVE_GetState() {
    return s_manager ? s_manager->state : 0;
}

// --- Queries ------------------------------------------------------------------------------

int32_t SAVE_GetSaveCount() {
    return s_manager && !s_manager->listing ? s_manager->saveCount : 0;
}

int32_t SAVE_GetProfileCount() {
    return s_manager && !s_manager->listing ? s_manager->profileCount : 0;
}

const char* SAVE_GetSaveDisplayText(int32_t index) {
    const SaveEntry* entry = SaveAt(index);
    return entry ? entry->displayText : "";
}

const char* SAVE_GetProfileDisplayText(int32_t index) {
    const SaveEntry* entry = ProfileAt(index);
    return entry ? entry->displayText : "";
}

void SAVE_ShowSaveEntry(int32_t index) {
    ShowEntry(SaveAt(index));
}

void SAVE_ShowProfileEntry(int32_t index) {
    ShowEntry(ProfileAt(index));
}

bool SAVE_HasProfileName() {
    return s_manager && s_manager->profileName[0];
}

bool SAVE_IsProfileReady() {
    return SAVE_HasProfileName() && SAVE_IsIdle();
}

bool SAVE_HasGame() {
    return s_manager && s_manager->gameImagePresent && !s_manager->gameImageEmpty;
}

bool SAVE_HasCompletedGame() {
    return SAVE_HasGame() &&
           (LE_Get8(s_manager->saveImage + kSaveFileImage, kSaveStateFlags) & (SAVEHDR_GAME_COMPLETED | 0x80));
}

bool PROFILE_HasSavedGame() {
    return s_manager && PROFILE_FileHasGame(s_manager->profileImage);
}

bool SAVE_CanCreateSave() {
    const SaveManager* m = s_manager;
    // Needs both the space and a free place in the list, as this makes an additional file.
    return m && !m->savingDisabled && SAVE_GetFreeSpace() >= kMinimumSaveSpace && m->saveCount < kSaveMaxEntries;
}

bool SAVE_HasRoomToSave() {
    const SaveManager* m = s_manager;
    // One existing save is enough even on a full disk, because it can be overwritten.
    return m && !m->savingDisabled && (SAVE_GetFreeSpace() >= kMinimumSaveSpace || m->saveCount > 0);
}

bool SAVE_CanCreateProfile() {
    const SaveManager* m = s_manager;
    // savingDisabled is deliberately not part of this test: it is true until a profile is current,
    // so testing it would prevent the first profile from being made.
    return m && SAVE_GetFreeSpace() >= kMinimumProfileSpace && m->profileCount < kSaveMaxEntries;
}

bool SAVE_TakeSaveListChanged() {
    if (!s_manager) return false;
    // Reading the flag clears it, so each change is reported to one caller only.
    const bool changed = s_manager->saveListChanged;
    s_manager->saveListChanged = false;
    return changed;
}

bool SAVE_TakeProfileListChanged() {
    if (!s_manager) return false;
    const bool changed = s_manager->profileListChanged;
    s_manager->profileListChanged = false;
    return changed;
}

// --- Operations ----------------------------------------------------------------------------

void SAVE_BeginNewProfile() {
    StartAt(44);
}

void SAVE_LoadProfile(int32_t index) {
    SaveManager* m = s_manager;
    // Ignored unless the machine is at rest, so a second request cannot replace the selection of a
    // load already under way.
    if (!m || m->state != 0) return;
    m->selectedProfile = index;
    m->state = 49;
}

void SAVE_AskDeleteProfile(int32_t index) {
    SaveManager* m = s_manager;
    const SaveEntry* entry = ProfileAt(index);
    if (!m || !entry) return;
    m->selectedProfile = index;
    // The profile in use cannot be deleted: message 261 appears in place of the question and leads
    // back to state 0.
    if (strcmp(entry->name, m->profileName) == 0) {
        SAVE_ShowMessage(SAVE_GetMessageText(261), 0);
        return;
    }
    SAVE_AskQuestion(SAVE_FormatMessage(249, entry->name), 56, 0);
}

void SAVE_StartFirstRun() {
    StartAt(8);
}

void SAVE_EnterFrontEnd() {
    StartAt(20);
}

void SAVE_AskOverwriteSave(int32_t index) {
    SaveManager* m = s_manager;
    if (!m) return;
    // With no entry at the index there is nothing to overwrite, so state 26 follows without a
    // question and selectedSave keeps its value.
    if (!SaveAt(index)) {
        m->state = 26;
        return;
    }
    m->selectedSave = index;
    SAVE_AskQuestion(SAVE_GetMessageText(234), 25, 0);
}

void SAVE_AskDeleteSave(int32_t index) {
    SaveManager* m = s_manager;
    if (!m || !SaveAt(index)) return;
    m->selectedSave = index;
    SAVE_AskQuestion(SAVE_GetMessageText(248), 32, 0);
}

void SAVE_AskLoadSave(int32_t index) {
    SaveManager* m = s_manager;
    if (!m) return;
    m->selectedSave = index;
    // The question is asked only when a game is held that loading would replace. Declining leads
    // to state 18 if the command line named a save, otherwise to state 1.
    if (!SAVE_HasGame()) {
        m->state = 58;
        return;
    }
    const bool inPlay = g_mainLoop.state == MAINSTATE_PLAY;
    SAVE_AskQuestion(SAVE_GetMessageText(inPlay ? 251 : 250), 57, m->commandLineMode == SAVECMD_SAVE ? 18 : 1);
}

void SAVE_RequestSave() {
    SaveManager* m = s_manager;
    if (!m) return;
    if (!UI_IsScreenOnStack(8)) g_gameTracker.pauseHold = 1;
    // Set when play is running and there is no save to overwrite; if space is short, the message
    // then leads to state 2 instead of 23.
    const bool flag = g_mainLoop.state == MAINSTATE_PLAY && m->saveCount == 0;
    if (SAVE_CheckSpace(23, flag)) m->state = 24;
}

void SAVE_ContinueGame() {
    SaveManager* m = s_manager;
    if (!m) return;
    if (m->savingDisabled) {
        // With saving disabled the state is run at once instead of waiting for the next tick.
        m->state = 38;
        SAVE_Step(m);
        return;
    }
    if (SAVE_CheckSpace(37, false)) m->state = 38;
}

void SAVE_ContinueFromProfile() {
    SaveManager* m = s_manager;
    if (!m || !g_savedMemoryMirror) return;
    // The mirror is filled before the state is restored and play starts. Whether the profile image
    // holds a game is not tested here; PROFILE_HasSavedGame answers that.
    memcpy(g_savedMemoryMirror, m->profileImage + kProfileFileImage, kSavedMemorySize);
    SAVE_RestoreGameState(1);
    SAVE_StartGame();
}

void SAVE_RunAfterSaveCheck(void* element, int32_t value, int32_t chapter, const char* text, int32_t code) {
    SaveManager* m = s_manager;
    if (!m) return;
    // The arguments are kept because the action runs in a later state, after this call has
    // returned. The text is copied, cut to 63 bytes at most with null becoming empty, but the
    // element is kept as a bare pointer and must outlive the question.
    m->action.element = element;
    m->action.value = value;
    m->action.chapter = chapter;
    CopyWhole(m->action.text, sizeof m->action.text, text ? text : "");
    m->action.code = code;
    if (SAVE_HasGame())
        SAVE_AskQuestion(SAVE_GetMessageText(252), 33, 1);
    else
        m->state = 34;
}

void SAVE_OpenSaveMenu() {
    UI_PushScreen(kScreenSaveDevice, 0);
}

void SAVE_OpenSaveMenuInGame() {
    UI_PushScreen(kScreenPauseSave, 0);
}

void SAVE_MarkDirty() {
    if (!s_manager) return;
    // Nothing is written here; SAVE_AutosaveStep takes the flags up when the file job is idle and
    // the state is 0. Several calls before that lead to one write of each file.
    s_manager->pendingProfileWrite = true;
    s_manager->pendingAutosave = true;
}

void SAVE_SetState(int32_t state) {
    StartAt(state);
}

// --- What the states share -------------------------------------------------------------------

const char* SAVE_GetMessageText(int32_t index) {
    return LOCALS_GetText(GENERAL_GetTextNumber(index));
}

const char* SAVE_GetNameText(int32_t index, const char* builtIn) {
    return LOCALS_GetTextOr(GENERAL_GetTextNumber(index), builtIn);
}

// The data's text is shown as it stands; only its first "%s" takes the
// name, so no other conversion in it can read what is not there.
const char* SAVE_FormatMessage(int32_t index, const char* name) {
    // The result lives in the manager's single buffer and is overwritten by the next call. "Delete
    // %s?" with "Red" is put together from "Delete ", "Red" and "?".
    SaveManager* m = s_manager;
    const char* format = SAVE_GetMessageText(index);
    const char* place = strstr(format, "%s");
    size_t at = 0;
    const auto put = [&](const char* text, size_t length) {
        // at never exceeds the buffer's size minus one, so this unsigned subtraction cannot wrap.
        // Text that does not fit is cut, leaving room for the closing zero.
        if (length > sizeof m->messageText - 1 - at) length = sizeof m->messageText - 1 - at;
        memcpy(m->messageText + at, text, length);
        at += length;
    };
    put(format, place ? size_t(place - format) : strlen(format));
    if (place) {
        put(name, strlen(name));
        put(place + 2, strlen(place + 2));
    }
    m->messageText[at] = 0;
    return m->messageText;
}

bool SAVE_IsUsableName(const char* name, int32_t maxCharacters) {
    const size_t length = strlen(name);
    // Refusing a leading '.' covers "." and ".." as well as hidden names. The limit here is in
    // bytes and includes the extension; the one at the end is in characters, and a name must meet
    // both.
    if (length == 0 || name[0] == '.' || length + kExtensionLength > kFileNameLimit) return false;
    for (const char* c = name; *c; ++c) {
        // Without the unsigned type, bytes of non-ASCII characters could be negative and would be
        // refused as control characters.
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u < 0x20 || u == 0x7F || u == '/' || u == '\\') return false;
    }
    return CountCharacters(name) <= maxCharacters;
}

bool SAVE_MakeProfilePath(const char* profile, char* path) {
    const SaveManager* m = s_manager;
    if (!m || !m->folder[0] || !SAVE_IsUsableName(profile, kSaveNameCharacters)) return false;
    // The buffer must hold kHostPathSize bytes. When this returns false it may contain a cut path
    // that must not be used.
    return snprintf(path, kHostPathSize, "%s/%s", m->folder, profile) < int(kHostPathSize);
}

bool SAVE_MakeSavePath(const char* profile, const char* save, char* path) {
    const SaveManager* m = s_manager;
    if (!m || !m->folder[0] || !SAVE_IsUsableName(profile, kSaveNameCharacters) ||
        !SAVE_IsUsableName(save, kSaveNameCharacters))
        return false;
    return snprintf(path, kHostPathSize, "%s/%s/%s%s", m->folder, profile, save, kSaveFileExtension) <
           int(kHostPathSize);
}

bool SAVE_MakeProfileFilePath(const char* profile, char* path) {
    const SaveManager* m = s_manager;
    if (!m || !m->folder[0] || !SAVE_IsUsableName(profile, kSaveNameCharacters)) return false;
    return snprintf(path, kHostPathSize, "%s/%s/%s", m->folder, profile, kProfileFileName) < int(kHostPathSize);
}

void SAVE_ListProfiles() {
    SaveManager* m = s_manager;
    if (!m) return;
    // The listing reads headers through the same single file job, so a write still under way would
    // lose its buffer and result to the first header read.
    WaitForWrites(m);
    m->listing = true;
    m->profileCount = 0;
    if (m->folder[0]) HOST_ListFolder(m->folder, ListProfileEntry, m);
    m->listing = false;
    m->profileListChanged = true;
}

void SAVE_ListSaves() {
    SaveManager* m = s_manager;
    if (!m) return;
    WaitForWrites(m);
    m->listing = true;
    m->saveCount = 0;
    char folder[kHostPathSize];
    // Without a current profile the list simply ends up empty, and it is still reported as
    // changed.
    if (m->profileName[0] && SAVE_MakeProfilePath(m->profileName, folder)) HOST_ListFolder(folder, ListSaveEntry, m);
    m->listing = false;
    m->saveListChanged = true;
}

// Characters go in one at a time; the first that makes the text too wide
// stays, followed by "...".
void SAVE_FitText(const char* name, float fraction, char* out, uint32_t size) {
    // The width is a share of 512 units times the screen scale, so 0.25 allows 128 units at a
    // scale of 1.
    const float limit = fraction * 512.0f * FONT_GetScreenScale();
    uint32_t length = 0;
    out[0] = 0;
    for (const char* c = name; *c;) {
        uint32_t bytes = 1;
        while (c[bytes] && (static_cast<unsigned char>(c[bytes]) & 0xC0) == 0x80) ++bytes;
        // The 4 keeps room for "..." and its zero. With a size of 128, characters are accepted up
        // to 124 bytes in all; a name stopped by this limit ends without dots.
        if (length + bytes + 4 > size) break;
        memcpy(out + length, c, bytes);
        length += bytes;
        out[length] = 0;
        c += bytes;
        if (FONT_GetStringWidth(FONT_GetDefault(), out) > limit) {
            memcpy(out + length, "...", 4);
            return;
        }
    }
}

void SAVE_StartRead(const char* path, uint32_t fileSize, uint8_t* buffer, uint32_t length, int32_t ioState) {
    SaveManager* m = s_manager;
    // The manager remembers one buffer and one length, so a job may be started only when the
    // previous one is idle. The buffer must stay valid until SAVE_PollIo has checked the result.
    m->ioBuffer = buffer;
    m->ioLength = length;
    m->ioState = HOST_StartFileRead(path, fileSize, buffer, length) ? ioState : SAVEIO_FAILED;
}

void SAVE_StartWrite(const char* path, const uint8_t* data, uint32_t size, int32_t ioState) {
    SaveManager* m = s_manager;
    m->ioBuffer = data;
    m->ioLength = size;
    // An empty path fails without starting a job, which covers an autosavePath left empty because
    // its name was unusable.
    m->ioState = path[0] && HOST_StartFileWrite(path, data, size) ? ioState : SAVEIO_FAILED;
}

void SAVE_WaitIo() {
    while (!SAVE_IsIdle()) {
        // Only the poll moves ioState on, so the wait has to call it itself; the tick does not run
        // meanwhile.
        SAVE_PollIo();
        if (!SAVE_IsIdle()) HOST_SleepMicroseconds(500);
    }
}

uint64_t SAVE_GetFreeSpace() {
    uint64_t bytes = 0;
    // An unknown amount is reported as the largest value, so a failed query never blocks saving.
    if (!s_manager || !s_manager->folder[0] || !HOST_GetFreeSpace(s_manager->folder, &bytes)) return UINT64_MAX;
    return bytes;
}

bool SAVE_CheckSpace(int32_t afterState, bool flag) {
    SaveManager* m = s_manager;
    if (m->savingDisabled) return true;
    if (SAVE_GetFreeSpace() < kMinimumSaveSpace) {
        const bool noSave = m->saveCount == 0;
        // The state is put to rest before the message; if the box cannot be shown,
        // SAVE_ShowMessage moves straight on to the state given.
        m->state = 0;
        SAVE_ShowMessage(SAVE_GetMessageText(noSave ? kMessageNoSpaceNoSave : kMessageNoSpace),
                         noSave && flag ? 2 : afterState);
        return false;
    }
    if (m->saveCount >= kSaveMaxEntries) {
        m->state = 0;
        SAVE_ShowMessage(SAVE_GetMessageText(kMessageTooManySaves), afterState);
        return false;
    }
    return true;
}

void SAVE_SetCurrentProfile(const char* name) {
    SaveManager* m = s_manager;
    char text[kSaveNameSize];
    // A name keeps its first 64 characters.
    CopyWhole(text, sizeof text, name);
    // The cut falls on the first byte of the 65th character, so no partial character remains.
    // Working on a local copy also allows the name passed in to be the manager's own profileName.
    for (int32_t characters = 0, i = 0; text[i]; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++characters > kProfileNameCharacters) {
            text[i] = 0;
            break;
        }
    }
    CopyWhole(m->profileName, sizeof m->profileName, text);
    char line[kSaveNameSize + 48];
    snprintf(line, sizeof line, "Save manager: profile \"%s\"\n", m->profileName);
    HOST_DebugOutput(line);
    SAVE_FitText(m->profileName, 0.25f, m->profileText, sizeof m->profileText);
    SAVE_FitText(m->profileName, 0.425f, m->profileLongText, sizeof m->profileLongText);
    UI_SetTextSlot(kSlotProfileText, m->profileText);
    UI_SetTextSlot(kSlotProfileLongText, m->profileLongText);
    if (!SAVE_MakeSavePath(m->profileName, "autosave", m->autosavePath)) m->autosavePath[0] = 0;
    if (const HostRegKey key = HOST_RegCreateKey(HOST_REG_CURRENT_USER, PC_SETTINGS_KEY)) {
        HOST_RegWriteString(key, kProfileNameSetting, m->profileName);
        HOST_RegCloseKey(key);
    }
    // From here on autosaves and profile writes reach the disk, which is why the name and the
    // autosave path are set first.
    m->savingDisabled = false;
}

bool SAVE_AskQuestion(const char* text, int32_t yesState, int32_t noState) {
    SaveManager* m = s_manager;
    // The box's buttons only set state 5 or 6; where the answers really lead is kept in yes and no
    // with their arguments. If the box cannot be shown, nothing is changed and the state stays as
    // it was.
    if (!UI_ShowQuestion(text, nullptr, SAVE_SetState, 5, SAVE_SetState, 6, nullptr, 0, 0)) return false;
    m->yes = SAVE_SetState;
    m->yesArgument = yesState;
    m->no = SAVE_SetState;
    m->noArgument = noState;
    m->deferCallback = false;
    m->state = 0;
    return true;
}

bool SAVE_ShowMessage(const char* text, int32_t nextState) {
    SaveManager* m = s_manager;
    if (!UI_ShowMessageBox(text, SAVE_SetState, 5, 0)) {
        // Unlike a question, a message that cannot be shown needs no answer, so the machine goes
        // on to the next state instead of waiting for a button.
        m->state = nextState;
        return false;
    }
    m->yes = SAVE_SetState;
    m->yesArgument = nextState;
    m->no = nullptr;
    m->deferCallback = false;
    m->state = 0;
    return true;
}

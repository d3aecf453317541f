#include "world/save/game_progress.h"

#include <cctype>

#include "core/trace/call_record.h"
#include "world/game_tracker.h"
#include "world/save/saved_memory.h"

namespace {

int32_t s_chapterEndLatch;

int32_t ChapterOfCode(const char* code, int32_t number) {
    if (!code || !code[0] || !code[1] || code[2]) return -1;
    const char a = char(tolower(static_cast<unsigned char>(code[0])));
    const char b = char(tolower(static_cast<unsigned char>(code[1])));
    if (a == 'm' && b == 'a') return 0;
    if (a == 'p' && b == 'u') return 1;
    if (a == 'g' && b == 'r') return 2;
    if (a == 'e' && b == 'g') return 3;
    if (a == 'l' && b == 'c') return 4;
    if (a != 'c' || b != 'n') return -1;
    if (number == -1 || (number >= 1 && number <= 3)) return 1;
    if (number == 4) return 2;
    if (number >= 5 && number <= 7) return 3;
    if (number == 8 || number == 9) return 4;
    return 1;
}

}  // namespace

void SAVE_SetChapterFromUnitName(const char* code, int32_t number) {
    TRACE_NoteCall("SAVE_SetChapterFromUnitName");
    int32_t chapter = ChapterOfCode(code, number);
    if (chapter < 0) {
        chapter = 0;
        g_gameTracker.loadingMode = 2;
    }
    if (SavedMemoryHeader* live = SAVE_LiveHeader()) live->chapter = int16_t(chapter);
    if (SavedMemoryHeader* mirror = SAVE_MirrorHeader()) mirror->chapter = int16_t(chapter);
}

// The statistics and the profile come with the saved games.
void SAVE_CompleteLevel() {
    TRACE_NoteCall("SAVE_CompleteLevel");
}

void SAVE_CompleteChapter() {
    TRACE_NoteCall("SAVE_CompleteChapter");
}

void SAVE_CompleteGame() {
    TRACE_NoteCall("SAVE_CompleteGame");
}

int32_t SAVE_ChapterEndLatch(int32_t command) {
    if (command == 0 || command == 1) s_chapterEndLatch = command;
    return s_chapterEndLatch;
}

bool SAVE_IsSaveSoundPlaying() {
    return false;
}

void SAVE_StopSaveSound() {
    TRACE_NoteCall("SAVE_StopSaveSound");
}

bool PROFILE_IsGameCompleted() {
    return false;
}

void SAVE_ApplyLevelValue() {
    TRACE_NoteCall("SAVE_ApplyLevelValue");
}

// The profile's level and collectable lists come with the profile data.
bool PROFILE_IsLevelUnlocked(int32_t) {
    return false;
}

bool PROFILE_IsIntroCollected(int32_t) {
    return false;
}

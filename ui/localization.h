#pragma once
#include <cstdint>

// The localization table: every text the player sees, by number, from the
// file "local\locals.bin" of the edition folder in the current language.
//
// "locals.bin", little-endian:
//   u32 not read
//   s32 text count n
//   n x u32 offset of text i from the file's start; 0: no text
//   the texts, zero-terminated UTF-8
constexpr uint32_t kLocalsHeaderSize = 8;
constexpr int32_t kLocalsNoLanguage = 11;

// The UTF-8 text of localized message number, valid until the next load;
// "ERROR OUT OF TABLE RANGE" when no table is loaded or the number lies
// outside it. An entry without a text reads as "", an unreadable one as
// "Invalid UTF8 encoding".
const char* LOCALS_GetText(int number);

// True when a table is loaded and holds that number.
bool LOCALS_HasText(int number);
// The table's text of that number, or the built-in one while no table holds
// it: texts shown before the table is loaded, and names made from texts,
// never read "ERROR OUT OF TABLE RANGE".
const char* LOCALS_GetTextOr(int number, const char* builtIn);

// Reads the table of the archive's current language, replacing the loaded
// one: its text pointers die, except those the UI's text slots hold, which
// move to the new table's texts of the same numbers. A missing file, a
// negative count or an offset array running past the file is fatal. Waits
// for the file system.
void LOCALS_LoadTable();
// The same in steps, for the archive's language switch, which must not wait
// on a read: the request goes to the file system at once; while it reads,
// the loaded table stays readable; once it has arrived, finishing puts the
// new table in its place (or ends in the fatal error).
void LOCALS_RequestTable();
bool LOCALS_TableArrived();
void LOCALS_FinishTable();
// Gives up a request under way (a switch started again).
void LOCALS_DropRequest();

// Selects the language (0 English ... 10 Czech; -1 is taken as 0): the
// archive gets the mask 1 << language, with bit 31 while the language flag is
// clear, which reloads this table and every language-dependent resource; the
// control names and the font are set up again. The current language does
// nothing; 11, no language, until the first call, so that call always
// switches.
void LOCALS_SetLanguage(int32_t language);
int32_t LOCALS_GetLanguage();

// Stores the flag (set while the graphics port draws on its shader path) and
// hands the archive the mask of the current language and the new flag.
void LOCALS_SetLanguageFlag(bool flag);
bool LOCALS_GetLanguageFlag();
// The archive mask of a language under the flag: 1 << language, with bit 31
// while the flag is clear.
inline uint32_t LOCALS_LanguageMask(int32_t language, bool flag) {
    return (1u << (uint32_t(language) & 31)) | (flag ? 0u : 0x80000000u);
}

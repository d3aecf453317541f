#pragma once
#include <cstdint>

// The UTF-8 text of localized message number; "ERROR OUT OF TABLE RANGE"
// when no table is loaded or the number lies outside it.
const char* LOCALS_GetText(int number);

// True when a table is loaded and holds a text of that number.
bool LOCALS_HasText(int number);
// The table's text of that number, or the built-in one while no table holds
// it: texts shown before the table is loaded, and names made from texts,
// never read "ERROR OUT OF TABLE RANGE".
const char* LOCALS_GetTextOr(int number, const char* builtIn);

// Makes count texts the loaded table; the texts must live until the next
// table replaces them. Null drops the table.
void LOCALS_UseTable(const char* const* texts, int32_t count);

// Selects the language of the localization table by the shell's language
// number (0 English ... 10 Czech); 11, no language, until the first call.
void LOCALS_SetLanguage(int32_t language);
int32_t LOCALS_GetLanguage();

// Reloads the table in the current language after the archive's language
// mask has changed.
void LOCALS_LoadTable();

// Stores whether the graphics port draws on its shader path and re-applies
// the archive's language mask: bit 31 is set while the flag is clear.
void LOCALS_SetLanguageFlag(bool flag);
bool LOCALS_GetLanguageFlag();

#pragma once
#include <cstdint>

// The registry the game keeps its settings in, held in one settings file:
// $XDG_CONFIG_HOME/Ostrevane/Orvanta Halcyra/settings.ini (else under
// ~/.config). Every key is one section of the file; the game's own key
// "SOFTWARE\Ostrevane\Orvanta: Halcyra" is the section [CurrentUser] or
// [LocalMachine], its subkeys [CurrentUser\Graphics] and so on, and any other
// key keeps its path after the root's name. A value's text gives its type:
//   Name = 10                  a 32-bit whole number (DWORD), also -1 or 0x1F
//   Name = "text"              a string; \\ \n \r \t and \xHH inside
//   Name = hex:00ff10          binary data
//   Name = text                any other text is a string too
// The local machine is read-only; its installation values (FullInstall 1,
// LanguageString "English") exist without a file and the file may override
// them. Trouble never stops the program; it is reported with a "WARNING:"
// line on standard error: a missing or unreadable file reads as empty, a
// line that is not a setting is skipped, and reading a value of the wrong
// type fails, so the caller keeps its default. A file larger than 16 MB (far
// more than the game writes) is not read: the defaults stand, and the file is
// written over only when a value the game has written this run changes. The
// file is read at the first open and kept in memory. Main thread only.

enum HostRegRoot : int32_t {
    HOST_REG_CURRENT_USER,
    HOST_REG_LOCAL_MACHINE,
};

enum HostRegType : int32_t {
    HOST_REG_DWORD,
    HOST_REG_STRING,
    HOST_REG_BINARY,
    HOST_REG_INVALID,  // a number beyond 32 bits or hex: text that is not hexadecimal
};

// An open key; 0 stands for none.
using HostRegKey = uint32_t;

// The folder that holds settings.ini; null goes back to the default under
// $XDG_CONFIG_HOME. The file is read again at the next open. Call with no
// key open.
void HOST_SetSettingsFolder(const char* folder);
// The settings file's full path; empty when no folder can be found.
const char* HOST_GetSettingsPath();

// Opens an existing key for reading; 0 when it does not exist.
HostRegKey HOST_RegOpenKey(HostRegRoot root, const char* path);
// Opens a key for writing, creating it when missing; 0 for the local machine
// and for paths a section name cannot hold ('[', ']' or a line break).
HostRegKey HOST_RegCreateKey(HostRegRoot root, const char* path);
// Closing a key that changed the settings writes the file, all or nothing: a
// temporary file is written and renamed over the old one. False when the
// file could not be written (the old one is left as it was).
bool HOST_RegCloseKey(HostRegKey key);

// Reads fail when the value is missing or of another type; a string or
// binary value larger than the buffer fails too (nothing is cut short).
bool HOST_RegReadDword(HostRegKey key, const char* name, uint32_t* value);
// size counts the terminating zero.
bool HOST_RegReadString(HostRegKey key, const char* name, char* buffer, uint32_t size);
bool HOST_RegReadBinary(HostRegKey key, const char* name, void* buffer, uint32_t size, uint32_t* length);

// Writes need a key from HOST_RegCreateKey. Value names may not be empty,
// start or end with a blank, start with ';' or '#', or hold '=', ':', '[',
// ']' or a line break.
bool HOST_RegWriteDword(HostRegKey key, const char* name, uint32_t value);
bool HOST_RegWriteString(HostRegKey key, const char* name, const char* text);
bool HOST_RegWriteBinary(HostRegKey key, const char* name, const void* data, uint32_t length);

// The key's values in file order: the name of value number index (with its
// terminating zero in nameSize) and its type; false past the last value or
// when the name does not fit.
bool HOST_RegEnumValue(HostRegKey key, uint32_t index, char* name, uint32_t nameSize, HostRegType* type);

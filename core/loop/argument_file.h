#pragma once
#include <cstdint>

struct GameTracker;

// The argument file "\ZOVE\game\pc\ZOVE.arg": its first line names the start
// unit and carries the options; the command line's words are appended to
// that line. Options on later lines are not seen.

constexpr char kArgumentFileName[] = "\\ZOVE\\game\\pc\\ZOVE.arg";
constexpr int32_t kOptionValueSize = 256;

// Reads the argument file from the operating-system files, else from the
// archive, and applies its options; without a file the start unit stays
// empty and the options keep their defaults. Returns 0.
int32_t GAMELOOP_ParseOptions(char* startUnitName, GameTracker* tracker, const char* commandLine);

// The position after the option in the text, or null. Bytes compare with bit
// 0x20 set on both sides; the search ends at the text's first line feed or
// carriage return, and a mismatch starts the option again at the next text
// character.
const char* GAMELOOP_FindOption(const char* option, const char* text);
// The value after an option, at most 255 characters: one character after
// the option is skipped, then spaces, tabs, double quotes and equals signs;
// the value ends at a line end, space, tab or double quote. Empty when the
// option is absent.
void GAMELOOP_GetOptionValue(const char* text, const char* option, char value[kOptionValueSize]);
// The letters and underscores at the start of the text.
void GAMELOOP_ParseUnitLetters(const char* text, char* out, int32_t outSize);
// The digits after the first run of other characters; empty when a '-'
// comes before the first digit.
void GAMELOOP_ParseUnitNumber(const char* text, char* out, int32_t outSize);
// The value of a unit name's digits (as GAMELOOP_ParseUnitNumber gives
// them): 0 for none, -1 for a number too large to name a unit.
int32_t GAMELOOP_UnitNumberValue(const char* digits);

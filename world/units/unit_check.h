#pragma once

struct SectionFile;
struct StreamUnitData;

// Checks every record of a loaded unit that loading, linking, moving and
// dumping follow, against the sections of the unit's file: counts, pointers
// and the lists ending with 0. A fault ends the program with a message
// naming the unit. The version is checked first, with its own message.
// Run-time links the file may hold (portal destinations) are cleared.
void STREAM_CheckUnitData(StreamUnitData* data, const SectionFile* file, const char* unitName);

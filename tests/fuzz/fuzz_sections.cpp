/*
 * Unloads the first listed file until none remains, then pumps only if the error text permits it.
 */
#include "tests/fuzz/fuzz_sections.h"

#include <cstring>

#include "core/resources/section_file.h"
#include "tests/fuzz/fuzz_files.h"

void FUZZ_UnloadSectionFiles(const char* fatal) {
    while (SectionFile* file = SECTION_FirstFile()) SECTION_Unload(&file);
    if (!fatal || strncmp(fatal, "Bad relocation in ", 18) == 0) FUZZ_PumpFiles();
}

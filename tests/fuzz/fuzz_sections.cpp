#include "tests/fuzz/fuzz_sections.h"

#include <cstring>

#include "core/resources/section_file.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

// The loader's errors about the header, raised before its sections have
// resources.
bool RaisedByTheHeader(const char* fatal) {
    const char* const texts[] = {"is truncated", "Wrong mkloadob version", "does not arrive in the first read",
                                 "which no resolver loads", "cannot hold its header"};
    for (const char* text : texts)
        if (strstr(fatal, text)) return true;
    return false;
}

}  // namespace

void FUZZ_UnloadSectionFiles(const char* fatal) {
    while (SectionFile* file = SECTION_FirstFile()) SECTION_Unload(&file);
    if (!fatal || !RaisedByTheHeader(fatal)) FUZZ_PumpFiles();
}

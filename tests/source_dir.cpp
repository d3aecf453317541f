/*
 * Returns the source folder's path, taken from the macro HALCYRA_SOURCE_DIR.
 */
#include "tests/source_dir.h"

const char* HALCYRA_SourceDir() {
    return HALCYRA_SOURCE_DIR;
}

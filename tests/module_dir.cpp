/*
 * Turns the HALCYRA_MODULE_DIR macro, which the build must define, into a function result.
 */
#include "tests/module_dir.h"

const char* HALCYRA_ModuleDir() {
    return HALCYRA_MODULE_DIR;
}

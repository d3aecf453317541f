/*
 * Supplies addressable do-nothing and constant-result functions, and formats messages for the
 * fatal-error exit.
 */
#include "core/util/trivial_functions.h"

#include <cstdarg>
#include <cstdio>

#include "platform/pc/fatal_error.h"

namespace {

constexpr int kDebugFatalTextSize = 256;

}  // namespace

void UTIL_DoNothing() {}

bool UTIL_ReturnFalse() {
    return false;
}

int32_t UTIL_ReturnZero() {
    return 0;
}

void DEBUG_FatalError(const char* format, ...) {
    char text[kDebugFatalTextSize];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Passed through "%s" so that percent signs in the finished text are not read as conversions.
    PC_FatalError("%s", text);
}

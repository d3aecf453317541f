/*
 * Formats a message into a fixed 512-byte stack buffer, cutting long text at 510 characters so the
 * newline and zero byte still fit.
 */
#include "audio/audio_warning.h"

#include <cstdarg>
#include <cstdio>

#include "platform/host/host.h"

void AUDIO_Warn(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(text, sizeof text - 1, format, args);
    va_end(args);
    const size_t end = n < 0 ? 0 : size_t(n) < sizeof text - 2 ? size_t(n) : sizeof text - 2;
    text[end] = '\n';
    text[end + 1] = 0;
    HOST_DebugOutput(text);
}

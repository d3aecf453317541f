/*
 * Formats a call into a stack buffer and hands it to the recorder, cutting the line at 255
 * characters.
 */
#include "core/trace/call_record.h"

#include <cstdarg>
#include <cstdio>

CallRecorder g_callRecorder;

void TRACE_NoteCallf(const char* format, ...) {
    if (!g_callRecorder) return;
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    TRACE_NoteCall(line);
}

#pragma once

// Tests watch the order in which the loop and the frame reach the other
// subsystems: every service the frame calls notes its name here. Nothing is
// recorded unless a test has put a recorder in place, so the game pays one
// test of a pointer per call. The name lives only during the call.
using CallRecorder = void (*)(const char* name);

extern CallRecorder g_callRecorder;

inline void TRACE_NoteCall(const char* name) {
    if (g_callRecorder) g_callRecorder(name);
}

// The same with the call's arguments in the line ("MUSIC_Play 0 theme 60
// 60"), for stand-ins whose callers are tested for what they pass on. The
// line is only formatted while a recorder is in place.
void TRACE_NoteCallf(const char* format, ...) __attribute__((format(printf, 1, 2)));

#pragma once

// A warning of the audio layer about outside data (stream files, music
// banks, sequences) on the debug output, with a line end added. Safe from
// the kit's threads.
void AUDIO_Warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

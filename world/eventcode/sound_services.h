#pragma once
#include <cstdint>

// The level's sound streams and music, as the frame and the end of play use
// them.

// Stores the level's music name and plays it in music slot 0 when it is not
// empty; answers the music layer's result.
int32_t EVENT_SetMusic(const char* name);
const char* EVENT_GetMusicName();
// The level's wave stream, once per frame.
void EVENT_UpdateWaveStream();
// Stops every sound stream of the level.
void EVENT_StopAllSoundStreams();
// The level's eight sound streams and 64 positional sounds, once per frame
// before the level code runs.
void EVENT_ServiceSoundStreams();
void EVENT_ServicePositionalSounds();
// Forgets the background wave stream (current and pending names, the stream)
// and sets its volume back to 4096.
void EVENT_ResetWaveStream();

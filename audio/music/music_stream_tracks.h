#pragma once
#include <cstdint>

struct MusicState;

// The stream tracks of a music that has a ".mul" stream: each track takes
// one or two of the stream's channels in order and carries a volume, a pan
// and a fade that meta events set and ramp (codes 96 to 104). Their levels
// reach the stream's channels as gains; the stream hands them to the driver
// on its tick. Everything here runs under the music lock.

// Copies the bank's track records for the state to ramp, gives the
// stream's channels their groups and silences them until levels are
// applied. A group index outside the table becomes the music-stream group.
void MUSIC_StartStreamTracks(MusicState* state);
// The time since the last advance as the stream has played it, in seconds:
// 0 before it starts and when it went back.
float MUSIC_StreamStep(MusicState* state);
// Steps the ramps (seconds) and the fades (one step per advance).
void MUSIC_AdvanceStreamTracks(MusicState* state, float seconds);
// Gains of the stream's channels from the state's volume and the tracks;
// tracks in the music-stream group's subtree also follow the global fade.
void MUSIC_ApplyStreamLevels(MusicState* state, float globalFade);
// Meta codes 96 to 104 with their arguments; false for other codes.
bool MUSIC_StreamTrackMeta(MusicState* state, uint8_t code, const uint8_t* p);

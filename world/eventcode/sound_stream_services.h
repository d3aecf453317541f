#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct MultiplexStream;

// The level's eight sound streams: multiplexed stream files that level code
// and the instances create, start, place and poll by id. Sound and cinematic
// streams share the records and one id counter; ids are odd, so 0 names
// none, and a stale id simply misses.
constexpr int32_t kSoundStreamRecords = 8;
// Frames a held stream (open, not started) lives without a query.
constexpr float kSoundStreamKeepAlive = 450.0f;
constexpr int32_t kFirstSoundStreamId = 9043;

struct SoundStreamRecord {
    Vector position;          // only while placed
    MultiplexStream* stream;  // null: the record is free
    int32_t id;
    int32_t owner;   // unit id, 0 none: the stream goes when its unit is dumped
    int32_t volume;  // -1 full, else 0 to 127
    int32_t range;   // only while placed
    uint8_t placed;
    float keepAlive;  // frames
};

enum SoundStreamKind : int32_t { SOUNDSTREAM_SOUND = 0, SOUNDSTREAM_CINE = 1 };

// Level code's services.
int32_t EVENT_CreateSoundStreamDefault(const char* name, int32_t owner);
bool EVENT_IsSoundStreamActive(int32_t id);
void EVENT_StartSoundStreamQuiet(int32_t id);
void EVENT_DestroySoundStream(int32_t id);
bool EVENT_IsSoundStreamHeld(int32_t id);
// Makes the id the current stream (also an unknown one) and starts it.
void EVENT_PlaySoundStream(int32_t id);
// mark > 0: the stream's time is past mark; mark <= 0: at most -mark frames
// remain. True for an unknown id.
bool EVENT_HasSoundStreamReached(int32_t id, int32_t mark);
void EVENT_SetSoundStreamFlag(int32_t id, int32_t on);
int32_t EVENT_CountStreamChannelsInGroup(int32_t group);
// Plays a created stream at a full or light-weight instance through the
// instances' stream slots; a stream handed with no instance is released, as
// one without a free slot is.
void EVENT_PlayInstanceSoundStream(Instance* instance, int32_t id, int32_t volume, int32_t radius);

// The engine's side. Creation is refused (0) while the sound is off or every
// record is in use, and for a name that would leave the stream folders; a
// name that opens under none of the stream folders ends the game. The last
// two arguments are the instances' and are not used.
int32_t EVENT_CreateSoundStream(const char* name, int32_t owner, int32_t, int32_t);
// A cinematic stream opens under its own name only, into the cinematic sound
// group; a sound stream tries its name as given and in the stream folders.
int32_t EVENT_CreateStream(const char* name, int32_t owner, SoundStreamKind kind);
SoundStreamRecord* EVENT_FindSoundStream(int32_t id);
// Volume -1 becomes 127.
void EVENT_PlaceSoundStream(int32_t id, const Vector& position, int32_t volume, int32_t range);
// Releases without touching the current stream id.
void EVENT_ReleaseSoundStreamQuiet(int32_t id);
bool EVENT_AnySoundStream();
// Seconds; 0 for an unknown id.
float EVENT_GetSoundStreamLength(int32_t id);
float EVENT_GetSoundStreamTime(int32_t id);
MultiplexStream* EVENT_GetSoundStreamObject(int32_t id);
// The name the stream was opened under ("" for an unknown id).
const char* EVENT_GetSoundStreamName(int32_t id);
// The stream EVENT_PlaySoundStream started last (0 none).
int32_t EVENT_GetCurrentSoundStreamId();
// End of play and level start: every stream and the wave stream released.
void EVENT_StopAllSoundStreams();
// Once per frame before the level code: held streams age, ended streams and
// streams of dumped units go (the level music comes back when the current
// one goes), the rest get their levels.
void EVENT_ServiceSoundStreams();

#pragma once
#include <cstdint>

struct Instance;
struct StreamSignal;
struct StreamUnitData;

// Level code's cinematics, movies, camera settings and time scale. Most
// forward to the cinematic system and the camera; the cinematic frame clock,
// the placement of a cinematic's instance and the cinematic streams are
// their own.

// What EVENT_GetCineFrame answers for a cinematic that has finished or has
// not started.
constexpr int32_t kCineFrameFinished = 0x7FFFFFFF;
constexpr int32_t kCineFrameNotStarted = int32_t(0x80000001u);

int32_t EVENT_StartBlockingCine(const char* name, int32_t value);
int32_t EVENT_StartAmbientCine(const char* name, int32_t value);
int32_t EVENT_QueueCineByName(const char* name);
int32_t EVENT_StopCinematic();
void EVENT_DetachFromCine(const char* name, Instance* instance);
int32_t EVENT_StartCine(const char* name);
bool EVENT_IsCinePending(const char* name);
bool EVENT_IsCineActive();
void EVENT_SetCineStreamFlag(int32_t on);
// Elapsed frames of the named cinematic (empty or null: the current one).
int32_t EVENT_GetCineFrame(const char* name);
int32_t EVENT_GetCineStartFrame(const char* name);
int32_t EVENT_CreateCineStream(const char* name, int32_t owner);
bool EVENT_IsCineStreamActive(int32_t id);

// Where a cinematic places an instance: added to its anchor intro's
// position, and a rotation in turns.
struct CineOffsetRecord {
    float x, y, z;
    float turnsX, turnsY, turnsZ;
};
static_assert(sizeof(CineOffsetRecord) == 24);
void EVENT_SetCinematicPosition(Instance* instance, int32_t unitId, int32_t introId, const CineOffsetRecord* offset);
// 1 when the intro has a live instance with segment matrices to bind.
int32_t EVENT_BindCineEntity(void* entity, int32_t introId, int32_t value);
int32_t EVENT_UnbindCineEntity(void* entity, int32_t introId, int32_t value);

// Plays a movie for the level: all sound is paused and the controller state
// pushed while it plays to its end, and popped after it.
void EVENT_PlayMovie(const char* name);

void EVENT_CenterCameraBehindTarget();
// value 0 or 31 is the standard view; frames 0 change it at once.
void EVENT_SetCameraFov(int32_t value, int32_t frames);
void EVENT_ResetCameraSettings();
// A signal of the unit used as a camera marker: operation 0 pushes its
// current choice of camera settings under the signal's id, 1 starts its unit
// link, 2 pops the current choice and pushes choice count - 1 (count 1 or
// 2) when the pop found it; other operations answer operation - 2.
int32_t EVENT_CameraSettingsByMarker(StreamSignal* record, StreamUnitData* data, int32_t operation, int32_t count);

// The time scale moves to percent over frames (0: at once); the first keeps
// the sound at its rate, the second lets it follow.
void EVENT_SetTimeScale(int32_t percent, int32_t frames);
void EVENT_SetTimeScaleWithSound(int32_t percent, int32_t frames);
void EVENT_SetPauseLock(uint8_t on);
void EVENT_SetFadeHeldFlag(int32_t on);

// The cinematic system's side: a stream with a record is ready when its
// cinematic channel is (each ask keeps it alive); without one, while the
// current playback plays.
bool EVENT_IsSoundStreamCineReady(int32_t id);
// The same for the cinematic system's stream; false without one.
bool EVENT_IsCineStreamReady();
// The next stream service stops the tracker's cinematic playback.
void EVENT_StopCineStreamNextFrame();
// Whether a stop was asked for; the request is cleared.
bool EVENT_TakeCineStreamStopRequest();

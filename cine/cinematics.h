#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

struct GameTracker;
struct Camera;
struct Instance;
struct StreamUnitData;
struct CineData;

// The cinematic system's control layer: the loaded cinematics, the queue
// level code fills, the one player, the multiplexed stream a cinematic may be
// tied to, the trigger hand-shake and camera mode 12.

// Settings (enabled 1, paused 0, scriptMessages 1).
struct CineSettings {
    uint8_t enabled;
    uint8_t paused;
    uint8_t scriptMessages;
};
extern CineSettings g_cineSettings;

void QENCine_Init();
void QENCine_Shutdown();
// A unit's cinematic blocks: registered when it has loaded, dropped when it
// goes, moved with it.
void QENCine_OnUnitLoaded(StreamUnitData* data);
void QENCine_OnUnitDumped(StreamUnitData* data);
void QENCine_RelocateUnit(StreamUnitData* data, const Vector& offset);

// True when queued.
bool QENCine_StartBlockingCine(const char* name, int32_t loop);
bool QENCine_StartAmbientCine(const char* name, int32_t loop);
// Starts the named cinematic's stream at once.
void QENCine_StartCine(const char* name);
bool QENCine_HasStream(const char* name);
// The first "Cinematic" event at or after t and its key time; null when none.
class CineEvent;
CineEvent* QENCine_FindCine(const CineData* cine, float t, float* keyTime);
bool QENCine_IsPending(const char* name);
bool QENCine_IsCineActive();
bool QENCine_IsStreamPlaying();
bool QENCine_IsStreamSoundPlaying();
bool QENCine_IsNamedStreamActive(const char* name);
// Creates the cinematic stream of a name for a unit (nothing when the unit
// is not loaded) with its three parameters.
void QENCine_StartStream(const char* name, int32_t unitId, bool takeCamera, bool restoreObjects, int32_t endTrigger,
                         float keyTime);
void QENCine_PlayStream();
void QENCine_ReleaseStream();
void QENCine_ForgetStream(int32_t id);
bool QENCine_StopCurrent();
bool QENCine_StopCine(const char* name);
bool QENCine_StopAll();
const char* QENCine_GetCurrentName();
void QENCine_UnbindInstance(Instance* instance);
int32_t QENCine_UnbindInstanceFromCine(const char* name, Instance* instance);
void QENCine_Update(GameTracker* tracker);
void QENCine_StartTrigger(int32_t unitId, const char* name);
bool QENCine_PollTrigger();
// No trigger hand-shake is pending (after polling it).
bool QENCine_IsTriggerDone();
// The cinematic's stream plays.
bool QENCine_IsCineSoundPlaying();
bool QENCine_IsEnabled();
bool QENCine_IsPaused();
void QENCine_SetStreamDrivesTime(bool on);
bool QENCine_StreamDrivesTime();
void QENCine_DrawDebugLine(const char* name, float time);

// Camera mode 12.
void CINE_CameraFromCine(Camera* camera);
void CINE_EnterCameraMode();
void CINE_LeaveCameraMode();
// The zoom read-out of a projection distance (the overlay's variable 119).
void CINE_ZoomReadout(float distance, float range);

// Helpers of the event handlers.
void CINE_SetIntroHidden(int32_t introId, bool hidden);
void CINE_PlayInstanceAnim(Instance* instance, int32_t mode, int32_t anim, int32_t blend, int32_t startFrame);
void CINE_InstanceSound(Instance* instance, int32_t start, int32_t entry);
void CINE_PlaySound2D(int32_t soundId);
void CINE_CallUnitTrigger(int32_t unitId, int32_t trigger);
void CINE_CameraShake(int32_t frames, int32_t intensity, bool rumble);
void CINE_CameraShakeEnvelope(int32_t fadeIn, int32_t hold, int32_t fadeOut, int32_t intensity, bool rumble);
void CINE_StopCameraShake();
void CINE_UpdateAnimRateFromMotion(Instance* instance, const Vector& moved);
// Ends every effect a cinematic started: the marked primitives at once, then
// the marked records of the effects manager.
void CINE_EndOwnedEffects();
// The skip-fade flag shared with the user interface's skip routine.
void EVENT_SetSkipFadeFlag(bool on);
bool EVENT_GetSkipFadeFlag();

// What the level services read: the stream of the cinematic being played
// (0 none), the last cinematic stream that finished, the current name.
struct CineStreamState {
    int32_t streamId;
    int32_t lastFinishedStreamId;
    int32_t lastStreamId;
    char currentName[64];
    char streamName[52];
    float streamStartTime;
    float streamLength;  // seconds
    bool streamDrivesTime;
    float lastStreamTime;
};
extern CineStreamState g_cineStreamState;

#pragma once
#include <cstdint>

struct GameTracker;

// The cinematic system as the main loop, the frame and the level services
// use it.

// Registers the cinematic event types once; shuts the system down.
void QENCine_Init();
void QENCine_Shutdown();
// The per-frame cinematic update.
void QENCine_Update(GameTracker* tracker);
// Looks a cinematic up and starts its stream at once.
void QENCine_StartCine(const char* name);
// Queues a blocking cinematic by name (stopping a busy player first), or an
// ambient one; 1 when queued.
int32_t QENCine_StartBlockingCine(const char* name, int32_t value);
int32_t QENCine_StartAmbientCine(const char* name, int32_t value);
// Calls the cinematic's level-code trigger in the unit.
void QENCine_CallCineTrigger(int32_t unitId, const char* name);
// A cinematic plays, is queued or holds the screen.
bool QENCine_IsCineActive();
// The named cinematic waits in the queue or plays.
bool QENCine_IsPending(const char* name);
// The cinematic's level-code trigger has finished.
bool QENCine_IsTriggerDone();
// The current cinematic's sound plays.
bool QENCine_IsCineSoundPlaying();
// Releases the current cinematic stream and clears its state.
void QENCine_ReleaseStream();

// What the cinematic system keeps of its streams for the level services: the
// id of the stream of the cinematic being played (0 none), the id of the
// last cinematic stream that finished, and the current cinematic's name.
struct CineStreamState {
    int32_t streamId;
    int32_t lastFinishedStreamId;
    char currentName[64];
};
extern CineStreamState g_cineStreamState;
// Forgets the stream id when it is this one.
void CINE_ForgetStream(int32_t id);

// Tests: until the system exists, nothing waits or plays unless a test says
// so; the starts put their names in the queue.
void QENCine_ScriptPending(const char* name, bool pending);
void QENCine_ScriptActive(bool active);

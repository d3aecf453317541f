#pragma once
#include <cstdint>

struct GameTracker;

// The cinematic system as the main loop and the frame use it.

// Registers the cinematic event types once; shuts the system down.
void QENCine_Init();
void QENCine_Shutdown();
// The per-frame cinematic update.
void QENCine_Update(GameTracker* tracker);
// Looks a cinematic up and starts its stream at once.
void QENCine_StartCine(const char* name);
// Queues a blocking cinematic by name; 1 when queued.
int32_t QENCine_StartBlockingCine(const char* name, int32_t value);
// Calls the cinematic's level-code trigger in the unit.
void QENCine_CallCineTrigger(int32_t unitId, const char* name);
// A cinematic plays, is queued or holds the screen.
bool QENCine_IsCineActive();
// The cinematic's level-code trigger has finished.
bool QENCine_IsTriggerDone();
// The current cinematic's sound plays.
bool QENCine_IsCineSoundPlaying();
// Releases the current cinematic stream and clears its state.
void QENCine_ReleaseStream();

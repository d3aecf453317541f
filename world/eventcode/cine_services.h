#pragma once

// Plays a movie for the level: all sound is paused and the controller state
// pushed while it plays to its end, and popped after it.
void EVENT_PlayMovie(const char* name);

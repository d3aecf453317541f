#pragma once

// Plays a movie by name in its own loop (skipped on a button, paused while
// the application is inactive); answers whether it was skipped.
bool MOVIE_Play(const char* name);

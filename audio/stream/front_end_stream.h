#pragma once

// The one background stream of the menus: asked for by name each time a
// screen shows, it keeps playing while the name (in any case) stays the
// same, and is replaced or stopped otherwise. Null or empty stops it.
void GAMELOOP_PlayFrontEndStream(const char* name);

struct MultiplexStream;
// The stream playing now, or null.
MultiplexStream* GAMELOOP_GetFrontEndStream();
// The name it was asked for; "" while none plays.
const char* GAMELOOP_GetFrontEndStreamName();

#pragma once

// SDL's video, counted: every successful HOST_StartVideo is matched by one
// HOST_StopVideo. Without a display SDL's offscreen or dummy driver stands in.
// Only platform/host uses this.
bool HOST_StartVideo();
void HOST_StopVideo();

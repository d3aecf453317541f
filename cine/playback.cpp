#include "cine/playback.h"

// Cinematics come with their own subsystem; until then none plays.
void CINE_ServicePlayback() {}

#pragma once

// Services the current cinematic playback handle when there is one; called
// by the platform tick.
void CINE_ServicePlayback();

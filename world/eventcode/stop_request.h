#pragma once

// The level event code's stop request: raised by the cinematic skip, taken
// once by whoever ends the event code's current state.
void EVENT_RequestStop();
// True once after a request (the request is cleared).
bool EVENT_TakeStopRequest();

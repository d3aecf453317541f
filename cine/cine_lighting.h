#pragma once

// The cinematic system's hold on the scene's lighting.

// True while the cinematic lighting switches are on or the current
// cinematic lights the scene itself: the unit lights then follow its light
// set.
bool CINE_LightingOverride();
// The current cinematic's light set name, or null.
const char* CINE_GetLightSetName();
// Tests set what the cinematic system answers (name may be null).
void CINE_SetLightingOverride(bool on, const char* lightSetName);

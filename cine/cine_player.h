#pragma once
#include <cstdint>

struct Instance;

// The cinematic player as the units and the level services use it. The
// player comes with the cinematic system: until then cinematics are off
// unless a test switches them on; every request is noted with what it was
// handed.

// When cinematics are on, looks the name up in the loaded cinematic list and
// hands it to the player: 1, else 0.
int32_t CINE_PlayByName(const char* name);
// Stops the running cinematic: 1, or 0 while cinematics are off.
int32_t CINE_StopPlayer();
// Binds a live instance (with segment matrices) to a cinematic entity, or
// releases it.
void CINE_BindEntity(void* entity, Instance* instance, int32_t value);
void CINE_UnbindEntity(void* entity, Instance* instance, int32_t value);
// For every channel of the named cinematic, releases the channel entity
// bound to the instance.
void CINE_DetachInstance(const char* name, Instance* instance);

// Tests: cinematics on or off.
void CINE_ScriptEnabled(bool enabled);

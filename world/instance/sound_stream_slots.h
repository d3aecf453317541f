#pragma once

// The two sound-stream slots of the instances (in the game tracker): their
// per-frame update.
void STREAMSLOT_UpdateAll();
// Empties both slots (engine start).
void STREAMSLOT_Clear();

struct Instance;

// The sounds that follow an instance: moved with it each frame, freed with
// all their nodes when it goes.
void INSTANCE_UpdateAttachedSounds(Instance* instance);
void INSTANCE_FreeAttachedSounds(Instance* instance);

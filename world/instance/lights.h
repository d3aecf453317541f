#pragma once

#include "core/math/vector.h"

// Moves the fixed-position dynamic lights when the world origin moves.
void LIGHT_MoveWorldLights(const Vector& offset);
// The per-frame update of the dynamic lights.
void LIGHT_UpdateAll();
// While the scene draws the world: each frame, after the scene lights of the
// last frame were released, a scene light for every dynamic light whose
// owner's unit is loaded and shown (SCENE_MakeFrameLight).
void LIGHT_AddSceneLights();

struct Instance;

// Every dynamic light slot freed (level start).
void LIGHT_InitAll();
// The dynamic lights of an instance and its references to light slots,
// removed with it.
void LIGHT_RemoveInstanceLights(Instance* instance);

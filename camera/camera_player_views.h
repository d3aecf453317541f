#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Camera;
struct Instance;

// The views tied to the player: the look view (mode 5) closes in on her head
// and turns with the stick, the aim view (13) sits over her shoulder, and the
// held-object view (14) looks through what she holds.

void CAMERA_LookModeUpdate(Camera* camera);
void CAMERA_AimModeUpdate(Camera* camera);
void CAMERA_HeldObjectUpdate(Camera* camera);
// The aim view's stick and mouse input.
void CAMERA_AimInput(Camera* camera, Instance* player);
// Pulls the look angles toward the nearest target candidate in the windows.
void CAMERA_AimAssist(Vector* lookAngles);
void CAMERA_ClearAimAssist();
int32_t CAMERA_GetAimBlendTime(const Camera* camera);
// The instance's position raised by its height; the look speeds are cleared.
void CAMERA_SetFocusFromInstance(Instance* instance, Vector* out);

// The eye of the first-person view: her position raised by her height
// (query 101) into the record and into the camera's focus, where the look
// mode's eye sits; the look's offsets and their speeds start at rest.
void CAMERA_SetEyePoint(Instance* instance, Vector* record);

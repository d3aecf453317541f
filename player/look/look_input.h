#pragma once
#include <cstdint>

struct Camera;
struct Instance;
struct MarkupLink;

// The look input the camera's follow step hands the followed instance: pad
// and mouse look turned into a bend of the heroine's spine and a change of
// her heading; and the snapping of a height to the rungs of a climbable
// link.

// The camera's entry: for an instance that takes look input (query 1,
// bit 0), PLAYER_ApplyLookInput. twist and headingShare are the camera's
// floats: the twist accumulates, the heading share is written every call.
void PLAYER_LookInputHook(Instance* instance, float* twist, float* headingShare, Camera* camera);
void PLAYER_ApplyLookInput(Instance* instance, float* twist, float* headingShare, Camera* camera);

// The height of the rung nearest a height on a climbable link, no lower
// than `reserve` rungs above its bottom and no higher than its top.
float PLAYER_SnapToRung(const MarkupLink* link, float height, int32_t reserve);
// The same from the link's top, its rung count and the rungs' spacing.
float PLAYER_SnapToRungs(float top, int32_t rungs, float step, float height, int32_t reserve);

#pragma once
#include <cstdint>

#include "tools/units/object_writer.h"

// The strap hanging from under the edge of the lamp's head: a knot and a
// chain of links, each a segment of the lamp's model (the knot segment 1,
// link k segment k + 1), held in their bind pose by a still animation. The
// lamp's one soft body (started at birth: the object's physical flag) is a
// chain of particles, the first pinned to the knot; every link's segment is
// rebuilt from the two particles at its ends, so the drawn strap hangs,
// swings as the lamp is carried, and sways.
constexpr int32_t kDemoStrapLinks = 4;
constexpr float kDemoStrapLinkLength = 15.0f;
// The knot in the lamp's own coordinates: under the head (its underside
// 120 up), 10 out from the post's axis (the post is 6 wide a side).
constexpr float kDemoStrapKnot[3] = {10.0f, 0.0f, 120.0f};
// Its gravity, drag and sway amplitude as the definition holds them.
constexpr float kDemoStrapGravity = 1.0f;
constexpr float kDemoStrapDrag = 0.05f;
constexpr float kDemoStrapSway = 0.05f;

// Adds the strap's segments (after the lamp's own segment 0), its boxes,
// the still animation and its soft body to the lamp, and flags the lamp so
// its soft part starts at birth.
void DEMO_AddLampStrap(ObjectDesc* lamp);

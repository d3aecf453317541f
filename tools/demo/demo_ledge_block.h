#pragma once
#include "tools/units/collision_mesh_writer.h"
#include "tools/units/unit_writer.h"

// The yard's block to jump to and hang from: a box 240 high over x 860 to
// 980 and y -380 to -250, standing on the floor in the yard's south-east
// corner. Its top north edge is a ledge she hangs from facing south, and a
// ladder runs up its west face, its first point the top, its normal
// pointing west.
// Both are the unit's markup.
constexpr float kDemoBlockX0 = 860.0f, kDemoBlockX1 = 980.0f, kDemoBlockY0 = -380.0f, kDemoBlockY1 = -250.0f;
constexpr float kDemoBlockTop = 240.0f;
// The ladder's width, and where its middle runs up the west face: toward
// the face's south end, which the yard's south wall keeps her from passing.
constexpr float kDemoLadderWidth = 60.0f;
constexpr float kDemoLadderY = -300.0f;

// Adds its faces to the yard's floor mesh (a floor at height 0) and its
// markup to the yard.
void DEMO_AddLedgeBlock(UnitDesc* yard, CollisionMeshDesc* floor);

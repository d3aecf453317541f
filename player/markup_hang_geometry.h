#pragma once

#include "core/math/vector.h"
#include "world/markup/markup.h"

struct Instance;
struct MarkupLink;

// The geometry of hanging from markup, as the probes call it until it
// exists: the root is taken at the hand point, and no ledge lies below.
Vector PLAYER_RootForHandPoint(const MarkupLink* link, const Vector& handPoint);
bool PLAYER_FindLedgeBelowHang(Instance* instance, Vector* out);

struct NearLedgeResult;
// The ledges near her that the obstacle logic offers: none yet.
int32_t PLAYER_FindNearLedges(Instance* instance, NearLedgeResult* best, NearLedgeResult* second);

#pragma once
#include "tools/nav/nav_writer.h"

// The demo's navigation meshes. The hall's floor (x 304 to 1000, y -400 to
// 400) without its two pillars, a west region and an east one; the yard's two
// regions either side of a 200-unit gap, joined by a leap of kind 2 both
// ways. Each has a seam node "door" naming the other's.
NavKitMesh NAVKIT_DemoHall();
NavKitMesh NAVKIT_DemoYard();

constexpr int16_t kDemoLeapKind = 2;

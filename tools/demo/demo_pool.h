#pragma once
#include <cstdint>

#include "tools/units/object_writer.h"
#include "tools/units/unit_writer.h"

// The yard's pool: the floor dug 300 deep over x 500 to 800 and y -150 to
// 150, its rim a ledge she climbs out onto, the unit's water plane and one
// water volume named "pool" (family 33) whose surface stands at -40. The
// volume's intro owns the box of its water and the rim.
constexpr int16_t kDemoPoolObjectId = 76;
constexpr int32_t kDemoPoolIntro = 76;
constexpr float kDemoPoolX0 = 500.0f, kDemoPoolX1 = 800.0f, kDemoPoolY0 = -150.0f, kDemoPoolY1 = 150.0f;
constexpr float kDemoPoolBottom = -300.0f;
constexpr float kDemoPoolSurface = -40.0f;

ObjectDesc DEMO_PoolObject();
// Digs the pool into the yard's floor mesh (a floor at height 0) and puts
// its volume, markup and water plane into the yard.
void DEMO_AddPool(UnitDesc* yard, CollisionMeshDesc* floor);

#pragma once
#include <cstdint>

#include "tools/fx/effect_data_writer.h"
#include "tools/units/object_writer.h"

// The demo's effects: the `particle` object with the sprites the effects
// draw (a soft dot, a spark, a puff, frames 0 to 2 of its model's animated
// texture list), and the lamp's smoke column and falling sparks, started by
// its birth commands.
constexpr int16_t kDemoParticleObjectId = 12;

ObjectDesc DEMO_ParticleObject();
KitEffectData DEMO_LampEffects();
// Gives the lamp its effect data, the birth commands that start both rows
// and the particle object as a dependency.
void DEMO_AddLampEffects(ObjectDesc* lamp);

#pragma once
#include <cstdint>

#include "tools/units/object_writer.h"
#include "tools/units/unit_writer.h"

// The mirror double in the yard (object 132, intro 132): the heroine's
// likeness under the class name "doppelganger", standing west of where she
// starts. It faces away from her, takes her poses, and fires its own
// handgun (the general data's weapon entry for the double) whenever she
// fires hers, at her aim point reflected through the middle of the two.
constexpr int16_t kDemoDoubleObject = 132;
constexpr int32_t kDemoDoubleIntro = 132;
constexpr int16_t kDemoDoubleAnimId = 1240;

// The double's object from the heroine's plain object (her model, before
// her animations and tuning are added): not one of the player's objects,
// no tuning, and one still pose so that its sections pose its model.
ObjectDesc DEMO_YardDouble(const ObjectDesc& heroine);
UnitIntroDesc DEMO_YardDoubleIntro();

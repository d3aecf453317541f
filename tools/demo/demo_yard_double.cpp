/*
 * Derives the double from a copy of the heroine's object, so changes to her model carry over, then
 * replaces what would make it act as her; the intro places it 150 along x.
 */
#include "tools/demo/demo_yard_double.h"

#include <string>

#include "anim/anim_format.h"
#include "tools/anim/anim_writer.h"
#include "world/units/object_format.h"

ObjectDesc DEMO_YardDouble(const ObjectDesc& heroine) {
    ObjectDesc twin = heroine;
    twin.name = "doppelganger";
    twin.id = kDemoDoubleObject;
    twin.flags &= ~kObjectCharacter;
    twin.dataBlock = nullptr;
    AnimBlockDesc still;
    still.frameCount = 1;
    still.ticksPerFrame = 100;
    // The copied model keeps her segment count, so the pose needs an entry for each.
    still.segments.resize(size_t(heroine.segments));
    std::string error;
    twin.animations = {{kDemoDoubleAnimId, ANIMKIT_BuildBlock(still, &error)}};
    AnimEntryDesc row;
    // An index into twin.animations, not an animation id.
    row.anims = {0};
    row.playMode = ANIM_PLAY_LOOP;
    twin.animEntries = {ANIMKIT_Entry(row)};
    return twin;
}

UnitIntroDesc DEMO_YardDoubleIntro() {
    return UnitIntroDesc{kDemoDoubleObject, kDemoDoubleIntro, {150.0f, 0.0f, 0.0f}, 0};
}

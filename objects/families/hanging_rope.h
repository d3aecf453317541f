#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "objects/physical_objects.h"

struct MarkupLink;
struct RopeProxy;
class SectionBounds;

// A rope the heroine grabs and swings on (family 31): it hangs from where
// it is placed down its length, its top fixed in the world and its bottom
// free, and binds its intro's markup as a rope's (kind 0x80000), which is
// how her rope states find it. Its rope is strung on the first frame (or
// at once when the grapple makes one) and stepped with every other rope.
struct HangingRopeData {
    PhysObData head;
    // 8 to 48: the rope's settings in the order the rope description keeps
    // them.
    float gravity;            // 8
    float carried[2];         // 12
    float hangingDamping;     // 20
    float climbSpeedDamping;  // 24
    float insetBottom;        // 28: the lower bound of the climb position
    float insetTop;           // 32
    float density;            // 36
    float windStrength;       // 40
    float jointSoftness;      // 44
    float referenceLength;    // 48
    int32_t soundId;          // 52: 0 none
    float length;             // 56: from the top straight down
};
static_assert(sizeof(HangingRopeData) == 60);
static_assert(offsetof(HangingRopeData, gravity) == 8);
static_assert(offsetof(HangingRopeData, insetBottom) == 28);
static_assert(offsetof(HangingRopeData, soundId) == 52);
static_assert(offsetof(HangingRopeData, length) == 56);

constexpr int16_t kFamilyHangingRope = 31;
constexpr uint32_t kQueryRopeProxy = 219;
constexpr uint32_t kQueryRopeMarkup = 338;

// Init, or uninit at removal (the rope goes back to the physics world, the
// markup is released).
void PHYSOB_RopeInit(Instance* instance, GameTracker* tracker);
// Strings the rope when it has none yet: from the instance down the data's
// length. The grapple strings its own line first with PHYSOB_RopeBuildBetween.
RopeProxy* PHYSOB_RopeBuild(Instance* instance);
// A rope between two points, its top fixed, its bottom free; null when one
// exists already or the rope is refused.
RopeProxy* PHYSOB_RopeBuildBetween(Instance* instance, const Vector& top, const Vector& bottom);
void PHYSOB_RopeProcess(Instance* instance, GameTracker* tracker);
uint64_t PHYSOB_RopeQuery(Instance* instance, uint32_t code);
MessagePair* PHYSOB_RopeState(Instance* instance, MessagePair* message);
// The rope's strung proxy and bound markup; null for none or another
// family.
RopeProxy* PHYSOB_RopeProxyOf(const Instance* instance);
MarkupLink* PHYSOB_RopeMarkupOf(const Instance* instance);

// The load check: lengths, insets and settings finite, the length
// positive and longer than the two insets.
void PHYSOB_CheckRopeData(const SectionBounds& bounds, const HangingRopeData* data);

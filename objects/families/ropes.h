#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"
#include "objects/physical_objects.h"
#include "world/units/unit_format.h"

struct ContactDefList;
struct MarkupLink;
struct RopeProxy;
class SectionBounds;

// Family 31: a rope she grabs and swings on, hanging in a level or strung
// by her grapple. Its rope is built from the object's settings and the
// placement's ends (fixed in the world, free, or on another object's body),
// up to two planes it may not cross and a contact sound; the level markup
// of its intro is bound as a rope's (kind 0x80000) and its box follows the
// rope, which is how her rope states find it.

// The object's data block: +8 to +48 go to the rope description field by
// field, +52 is its contact sound (the rope joint's), null for none.
struct RopeData {
    PhysObData head;
    float gravity;            // 8
    float carried[2];         // 12
    float hangingDamping;     // 20
    float climbSpeedDamping;  // 24
    float insetB;             // 28: the lower end's
    float insetA;             // 32: the upper end's
    float density;            // 36
    float windStrength;       // 40
    float jointSoftness;      // 44
    float referenceLength;    // 48
    Ptr32<const ContactDefList> sound;  // 52
};
static_assert(sizeof(RopeData) == 56);
static_assert(offsetof(RopeData, gravity) == 8);
static_assert(offsetof(RopeData, insetB) == 28);
static_assert(offsetof(RopeData, insetA) == 32);
static_assert(offsetof(RopeData, referenceLength) == 48);
static_assert(offsetof(RopeData, sound) == 52);

// The placement's extra record (intro kinds 12 and 16), offsets from the
// start of the payload.
struct RopePlacement {
    uint8_t modelSettings[24];
    uint8_t topMode;     // 24: kRopeEnd*
    uint8_t bottomMode;  // 25
    uint16_t topIntro;   // 26: the object the top hangs on (mode 2)
    uint8_t topPart;     // 28: 255 = part 0
    uint8_t topMarker;   // 29
    uint16_t bottomIntro;  // 30: mode 2 the object, else the placement at the bottom; 0 = 4200 below
    uint8_t bottomPart;    // 32
    uint8_t bottomMarker;  // 33
    uint16_t planeIntro[2];  // 34: placements the rope may not cross; 0 none
    int32_t carried0;        // 40
    int32_t carried1;        // 44: set when not 0
    float soundSpeeds[2];    // 48
};
static_assert(sizeof(RopePlacement) == 56);
static_assert(offsetof(RopePlacement, topMode) == 24);
static_assert(offsetof(RopePlacement, topIntro) == 26);
static_assert(offsetof(RopePlacement, bottomIntro) == 30);
static_assert(offsetof(RopePlacement, planeIntro) == 34);
static_assert(offsetof(RopePlacement, carried0) == 40);
static_assert(offsetof(RopePlacement, soundSpeeds) == 48);

constexpr uint8_t kRopeEndFixedMode = 0;
constexpr uint8_t kRopeEndFreeMode = 1;
constexpr uint8_t kRopeEndAttachedMode = 2;

constexpr int16_t kFamilyRope = 31;
// Without a placement (or a bottom placement) a rope hangs this far.
constexpr float kRopeHangLength = 4200.0f;

// Init, or uninit at removal (the rope goes back to the physics world, the
// markup is released).
void PHYSOB_RopeInit(Instance* instance, GameTracker* tracker);
// Builds the rope when it has none yet; null while an attached end's object
// is not there (tried again the next frame).
RopeProxy* PHYSOB_RopeBuild(Instance* instance);
// The grapple's line: a rope between two points, its top fixed, its bottom
// free; null when one exists already.
RopeProxy* PHYSOB_RopeBuildBetween(Instance* instance, const Vector& top, const Vector& bottom);
void PHYSOB_RopeProcess(Instance* instance, GameTracker* tracker);
uint64_t PHYSOB_RopeQuery(Instance* instance, uint32_t code);
MessagePair* PHYSOB_RopeState(Instance* instance, MessagePair* message);
// Intro kinds 12 and 16: the placement's model override.
void PHYSOB_RopeIntroData(Instance* instance, void* placement);
// The instance whose body an end hangs on: the named part (255 = part 0)
// when the object lists it with a body, else the object when it has a body,
// else null.
Instance* PHYSOB_RopeAttachBody(const RopePlacement* placement, bool top, Instance* object);
// A model marker's world position on the instance (its owner's lists when
// it is a part), or the instance's position when no marker carries the id.
Vector PHYSOB_RopeMarkerPoint(int32_t markerId, Vector* out, const Instance* instance);
// The load check: settings finite, insets not negative, the sound's list
// in the file.
void PHYSOB_CheckRopeData(const SectionBounds& bounds, const RopeData* data);

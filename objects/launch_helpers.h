#pragma once
#include <cstdint>

#include "core/math/quaternion.h"
#include "core/math/vector.h"

struct Instance;

// Two small services for objects that are flung or turned: the launch gives
// an instance the velocity of a ballistic path (along a heading, at another
// instance, at a point, along a direction, or copied from data); the
// settling turn rolls a landed instance over a set time until one of its
// axes lies along the floor's normal.

// How a family launches an instance. The thrown props' record shares this
// layout and keeps its own fields in the words marked unread.
struct LaunchDescription {
    Instance* target;    // mode 1
    Vector targetPoint;  // mode 2
    Vector direction;    // mode 3
    Vector velocity;     // mode 4
    float unread0[3];
    uint32_t unread1;
    int16_t mode;  // 0 heading, 1 instance, 2 point, 3 direction, 4 copied
    int16_t unread2;
    float speed;
    float verticalAcceleration;  // mode 4
    uint32_t unread3[3];
    float verticalSpeed;  // modes 0 and 3
};

// The settling turn's record: the family answers query 63 with its address
// and fills the first five fields when the object lands.
struct SettleRecord {
    int32_t axis;  // 0-2 rows 0-2 of the segment-0 matrix, 3-5 the same negated
    int32_t parameter;  // the family's own; the turn does not read it
    float duration;     // frames; 0 ends the turn at once
    float elapsed;      // 0 starts a turn
    float probeLength;  // 0: the turn ends at its first step
    Quaternion start;
    Quaternion end;
    Vector target;  // the floor's normal, taken at the first step
};

// The settling turn clears this header flag once it has run its time.
constexpr uint32_t kPhysObSettling = 0x200000;
// The probe's filter word: terrain and solid geometry ahead of the turned axis.
constexpr uint32_t kSettleProbeFlags = 0x442411E3;

// parent: the instance the object hangs from; out receives the target in
// mode 1 (may be null).
void PHYSOB_SetupLaunch(Instance* parent, const LaunchDescription* description, Instance* instance, Instance** out);
void PHYSOB_AimAtInstance(Instance* instance, Instance* target, float speed);
// The vertical speed that, under the instance's vertical acceleration,
// brings it to the point's height when its horizontal motion reaches the
// point along the faster horizontal axis; 0 when it has no motion along
// that axis or the point lies level with it on that axis.
void PHYSOB_VerticalSpeedToPoint(Instance* instance, const Vector& point);
// One step of the settling turn; answers its duration (0 without a record).
float PHYSOB_SettleRoll(Instance* instance);
// True when the line from the instance along direction (turned by the
// orientation, length units long) meets no terrain or box.
bool PHYSOB_ProbeOrientation(Instance* instance, const Quaternion& orientation, const Vector& direction,
                             float length);

#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"

struct Instance;

// The message payloads of projectiles and the weapons that fire them, as
// they lie in the message ring and in level code's memory: instances in
// 32-bit words.

// Message 0x80005b: the launch a projectile takes in its ready state.
// Zero-filled; the launch operations leave unset what they do not name.
struct ProjectileLaunch {
    Vector targetPoint;  // zero when none
    Vector velocity;
    Ptr32<Instance> launcher;        // 32
    Ptr32<Instance> targetInstance;  // 36
    int32_t targetSegment;           // 40
    float gravity;                   // 44
    float damage;                    // 48
    int32_t hitType;                 // 52
    int32_t radius;                  // 56
    int32_t height;                  // 60
    int32_t hitParamA;               // 64
    int32_t hitParamB;               // 68
    int32_t homingTime;              // 72: frames
    float homingStrength;            // 76
    int16_t reactionKind;            // 80
    int16_t reactionAngle;           // 82: degrees
    int16_t reactionStrength;        // 84
    int16_t homingDelay;             // 86
    int32_t hitParamC;               // 88
    int8_t hitParamD;                // 92
    // Non-zero: the velocity's horizontal length (its y when x and z are
    // zero) is a forward speed along the projectile's own facing.
    uint8_t relativeSpeed;  // 93
    uint8_t spare94[2];
    float damageScale;  // 96
    int32_t hitParamE;  // 100
    float flightTime;   // 104: negative takes the data's
    float steerSpeed;   // 108
    int16_t steerFlags;  // 112
    uint8_t spare114[14];
};
static_assert(sizeof(ProjectileLaunch) == 128);
static_assert(offsetof(ProjectileLaunch, launcher) == 32);
static_assert(offsetof(ProjectileLaunch, reactionKind) == 80);
static_assert(offsetof(ProjectileLaunch, damageScale) == 96);
static_assert(offsetof(ProjectileLaunch, steerFlags) == 112);

// Message 0x80005a: a kinematic projectile's contact of the frame.
struct ProjectileImpact {
    Vector plane;    // normal and distance
    Vector pushOut;  // 16
    Ptr32<Instance> projectile;  // 32
    Ptr32<Instance> struck;      // 36: null for the world or a contact that cannot hook
    int32_t segment;             // 40: the projectile's own
    Ptr32<const void> shape;     // 44: its own collision shape record
};
static_assert(sizeof(ProjectileImpact) == 48);
static_assert(offsetof(ProjectileImpact, struck) == 36);

// Message 0x800146: a threat warning.
constexpr uint32_t kWarnCollisionCourse = 1;
constexpr uint32_t kWarnSlowAndNear = 6;
struct ProjectileWarning {
    Ptr32<Instance> projectile;
    Ptr32<Instance> launcher;
    uint32_t bits;
    uint32_t spare12;
    Vector aimPoint;  // 16: the warned instance's
};
static_assert(sizeof(ProjectileWarning) == 32);
static_assert(offsetof(ProjectileWarning, aimPoint) == 16);

// Message 0x800120: a trigger pull, filled by the holder's code (level code
// among them).
struct FireRecord {
    uint8_t spare0;
    uint8_t hitParameter;  // 1
    uint8_t spare2[14];
    Vector aim;         // 16
    float spread;       // 32: degrees; 0 none, above 180 any way, negative exactly that
    float speed;        // 36: firing kind 3
    float damage;       // 40: per bullet; no hit message unless above 0
    int32_t damageKind;  // 44
    uint32_t spare48;
    Ptr32<Instance> target;  // 52: may be null
    uint16_t spare56;
    uint16_t heightOffset;       // 58
    uint16_t maxVerticalSpeed;   // 60
    uint16_t spare62;
};
static_assert(sizeof(FireRecord) == 64);
static_assert(offsetof(FireRecord, aim) == 16);
static_assert(offsetof(FireRecord, target) == 52);
static_assert(offsetof(FireRecord, heightOffset) == 58);

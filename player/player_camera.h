#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// What the camera reads of the player character: her control flags, the
// camera data of the object she holds and of her aim, her water, and the
// operations of her look and aim views. The player's own code fills these;
// until then they hold what tests and the demo put there.

// Control flags the camera reads.
constexpr uint32_t PLAYERCTRL_LOCK_CLIMB = 0x40000;
constexpr uint32_t PLAYERCTRL_HANG = 0x1000000;
constexpr uint32_t PLAYERCTRL_CLIMB = 0x2000000;

// The camera data of the object the player holds.
struct PlayerHeldCamera {
    Instance* object;  // the held instance, null when nothing is held
    float viewHeight;
    Vector viewOffset;
    float aimAngles[2];  // the object's own aim yaw and the player state's
    uint8_t kind;        // 3: the view keeps no pitch
    float zoomFactor;       // the projection's factor while held
    int16_t zoomFrames[2];  // 0 in the first: at once; the second: the ramp's length
    int16_t blendLength;    // the mode's blend timer
    uint32_t settingsId;    // the object's own camera settings, 0 none
    float pitch;            // the player state's pitch of the held object
    bool aimingKind;        // the object aims: the assist searches category 0 only
};

// The camera data of the player's aim.
struct PlayerAimCamera {
    Vector offset;  // the eye's offset from the focus
    float pointHeight;
    float lookDistance;
    int16_t blendTime;
    float ease[2];  // the blend's two Bezier control values
    float zoom;     // the projection's factor while aiming
    int16_t zoomFrames;
    float pitch;   // the aim's pitch
    float tuning;  // below 0: no camera lock
    Vector point;  // the aim point
    float yawSpeed, pitchSpeed;  // degrees per frame
    float pitchLimits[2];        // degrees, lowest first
};

// The aim assist's windows (radians) and the current lock.
struct PlayerAimAssist {
    float yawInner, yawOuter, pitchInner, pitchOuter;
    float yawCurve, pitchCurve;  // the weights' curve values
    Instance* lock;              // the candidate locked last frame
    float offsets[2];            // its yaw and pitch offsets
    Vector lookAngles;           // the look angles the assist last gave
};

// Target candidates by category.
constexpr int32_t kPlayerTargetCategories = 9;
constexpr int32_t kPlayerTargetsPerCategory = 8;
struct PlayerTargetList {
    Instance* items[kPlayerTargetsPerCategory];
    int32_t count;
};

struct PlayerCameraData {
    uint32_t controlFlags;
    int32_t mode;  // the player's mode; 6 swings the camera's flags
    PlayerHeldCamera held;
    PlayerAimCamera aim;
    bool hasWater;        // the water record exists
    uint32_t waterFlags;  // 0x20000000: its surface flag
    float waterLevel;
    float rateValue;  // scales the settings' transition time
    float stickHeading;
    Instance* interactionTarget;
    uint32_t interactionFlags;
    bool swimming;
    int32_t climbKind;
    int32_t flagValue;  // the player flag value (25: the water settings)
    float lockDistance;
    Instance* weaponTarget;
    Instance* lockedTarget;
    bool canLook;
    int32_t lookCalls;  // begun minus ended looks
    PlayerAimAssist assist;
    PlayerTargetList targets[kPlayerTargetCategories];
    // Whether a probe from a point reaches a candidate; null: every one is seen.
    bool (*candidateVisible)(const Vector& origin, const Vector& point, const Instance* candidate);
};

// The player record's camera data; null until the player exists.
PlayerCameraData* PLAYER_CameraData();

float PLAYER_GetLockDistance();
Instance* PLAYER_GetWeaponTargetInstance();
bool PLAYER_CanLook(Instance* player);
void PLAYER_BeginLook(Instance* player);
void PLAYER_EndLook(Instance* player);
// A bend of her spine by a twist held within its limits, and a turn of her
// heading by the heading share (the camera's look input).
struct PlayerSpineTwist {
    float* value;
    float* headingShare;
    float minimum, maximum;
    float turnMinimum, turnMaximum;
};
void PLAYER_TwistSpine(Instance* instance, const PlayerSpineTwist& twist);
bool PLAYER_TestControlFlag29();
// The candidates of one category (none outside the categories).
Instance* const* PLAYER_GetTargetList(int32_t category, int32_t* count);
// A candidate's aim point; unchanged when it is gone or hidden.
void PLAYER_GetCandidateAimPoint(Vector* out, const Instance* candidate);
bool PLAYER_IsCandidateVisible(const Vector& origin, const Vector& point, const Instance* candidate);

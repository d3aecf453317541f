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
    float viewHeight;
    Vector viewOffset;
    float aimAngles[2];
    uint8_t kind;
    float zoomFactor;       // the projection's factor while held
    int16_t zoomFrames[2];  // 0 in the first: at once; the second: the ramp's length
    int16_t blendLength;    // the mode's blend timer
    uint32_t settingsId;    // the object's own camera settings, 0 none
    float pitch;            // the held object's pitch
};

// The camera data of the player's aim.
struct PlayerAimCamera {
    Vector offset;  // the eye's offset from the focus
    float pointHeight;
    float lookDistance;
    int16_t blendTime;
    float zoom;  // the projection's factor while aiming
    int16_t zoomFrames;
    float pitch;   // the aim's pitch
    float tuning;  // below 0: no camera lock
    Vector point;  // the aim point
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
    Vector carrierVelocity;
    float lockDistance;
    Instance* weaponTarget;
    Instance* lockedTarget;
    bool canLook;
    int32_t lookCalls;  // begun minus ended looks
};

// The player record's camera data; null until the player exists.
PlayerCameraData* PLAYER_CameraData();

void PLAYER_GetCarrierVelocity(Vector* out);
float PLAYER_GetLockDistance();
Instance* PLAYER_GetWeaponTargetInstance();
bool PLAYER_CanLook(Instance* player);
void PLAYER_BeginLook(Instance* player);
void PLAYER_EndLook(Instance* player);
void PLAYER_LookInput(Instance* player, float* yaw, float* pitch, void* data);
bool PLAYER_TestControlFlag29();
// The player's state number, -1 without a state machine.
int32_t PLAYER_GetStateNumber();
